// Timer-driven sample output: while a digitised sample plays on a device
// without DMA (the speaker, a converter port, the AdLib used as a
// converter, the Sound Blaster's direct output), channel 0 runs at the
// sample rate and the method's handler owns interrupt 8: one byte per
// interrupt, then a chain to the clock handler, which counts the real time
// through tick_period_us. Samples are signed 8-bit bytes in the machine's
// memory; one sample plays with repeats, or a list of samples does, with
// volume and fades for the methods that take them. The sample Part picks
// the device, sets dac_port, pcm_rate and tick_period_us, and calls here.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

extern uint8_t pcm_state;        // 0 idle, 1 timer output, 2 DMA output
extern uint16_t pcm_done_count;  // plays that reached their end
extern uint8_t pcm_list_looped;  // a list ran through and started again
extern uint16_t speed_flag;      // 1: volume and fades are processed
extern uint16_t pcm_rate;
extern uint16_t dac_port;
// The DMA player's marks: the clock's watchdog sets the stall and clears
// the running mark when a transfer stood still.
extern uint8_t pcm_dma_stalled;
extern uint8_t pcm_dma_running;

// Output methods.
inline constexpr uint8_t DIG_DAC = 0;         // value XOR 7Fh to dac_port
inline constexpr uint8_t DIG_DAC_VOLUME = 1;  // volume and fades, then as 0
inline constexpr uint8_t DIG_SPEAKER = 2;     // port 61h bit 1 against the thresholds
inline constexpr uint8_t DIG_SB = 3;          // DSP command 10h with value XOR 80h
inline constexpr uint8_t DIG_SB_FADE = 5;     // fades, then as 3

// Fade states.
inline constexpr uint8_t DIG_FADE_NONE = 0, DIG_FADE_OUT = 2, DIG_FADE_IN = 3,
                         DIG_FADE_IN_LIST = 4, DIG_FADE_LIST_DONE = 5;

// A list entry and the sample record a table points at.
struct DigListEntry {
    uint16_t index;   // into the sample table
    uint16_t repeat;  // 0 back to the first entry, 0xFFFF the end
} __attribute__((packed));
struct DigSampleRecord {
    uint16_t data_off, data_seg;
    uint32_t length;
    uint16_t divisor;
} __attribute__((packed));

// With a divisor: one sample, its pointer's offset below 32. With divisor
// 0: a positive stop step fades the output out, otherwise it stops at once.
void dig_start(uint16_t divisor, int16_t stop_step, pc::FarPtr sample, uint32_t length,
               uint16_t repeat, int16_t fade_in_step, uint8_t method);
// The list's first entry starts at divisor; a fade flag fades it in.
void dig_start_list(pc::FarPtr table, pc::FarPtr list, int16_t fade_flag, int16_t fade_in_step,
                    uint8_t method, uint16_t divisor);
// The next sample byte; at a play's end the repeats, the list and the
// stop.
uint8_t dig_next_byte();
void dig_pit_set_rate(uint16_t divisor);
void dig_set_volume(uint16_t v);  // 0xFFFF stands for 32,767
void dig_set_threshold(uint8_t t);
uint8_t dig_get_threshold();
void dig_set_sb_port(uint16_t port);
uint16_t dig_get_sb_port();
pc::FarPtr dig_position();
// Debug mode: the clock handler is not installed and the timer runs at
// the BIOS rate outside the output.
void dig_set_tick_off(uint8_t flag);

// The fade state, for the sample Part and tests.
uint8_t dig_fade_state();
int16_t dig_fade_volume();
