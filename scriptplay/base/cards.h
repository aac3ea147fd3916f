// Sound-card detection: the Pro Audio Spectrum (its interrupt control
// register's echo, the first model's serial mixer, the newer models'
// mixer texts through the driver's device), the Sound Blaster (the
// BLASTER word, then a scan of the usual bases for the DSP's answers) and
// the AdLib (its timer test). Each adds its bit to sound_found, and the
// DMA channel and interrupt are set where the command line left them
// open. The start-up turns card_dma and card_irq into their entries of
// the tables (pending.h).
#pragma once
#include <cstdint>

// The entries of the card tables for card_dma and card_irq; null when the
// table has none (set by the start-up).
extern const uint8_t* card_dma_entry;
extern const uint8_t* card_irq_entry;

extern uint8_t pas_version;      // B8Bh AND E0h of the card found
extern uint8_t pas_driver_found; // the driver answered BC04h
extern uint16_t sb_base;         // the Sound Blaster's I/O base, 0 none

int16_t pas_detect();
int16_t sb_detect();
int16_t adl_detect();

// The version byte, or -1 when no card echoes.
int16_t pas_probe();
int16_t pas_init_old();
int16_t pas_serial_command(char letter, uint16_t setting);
int16_t pas_serial_byte(uint8_t b);
int16_t pas_serial_register(uint8_t reg, uint8_t data);
// 1 when the driver's device opened.
int16_t pas_mixer_open();
int16_t pas_mixer_write(const char* text);
int16_t pas_mixer_set(int16_t percent, const char* first, const char* second);
int16_t pas_mixer_defaults();
int16_t pas_mixer_close();

// An FM register with the chip's settling reads.
void adl_write(uint8_t reg, uint8_t value);
