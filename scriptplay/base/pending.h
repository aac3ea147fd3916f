// The base layer's routines whose Parts are still to come, as the start-up
// and the shutdown call them: each is one named hook that answers as the
// machine would with nothing of its Part there (no music hooks). A Part
// that lands takes its names out of here and defines them itself.
//
// The sound-card tables are given whole: the start-up turns card_dma and
// card_irq into their entries, and the clock's watchdog gets the count
// port of the DMA entry.
#pragma once
#include <cstdint>

// DMA channels: channel, page, address, count, mask, mode and flip-flop
// ports, unmask value, mask value, playback and record modes, 0.
inline constexpr int SND_DMA_ENTRIES = 6;
inline constexpr uint8_t snd_dma_table[SND_DMA_ENTRIES][12] = {
    {0, 0x87, 0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x00, 0x04, 0x48, 0x44, 0},
    {1, 0x83, 0x02, 0x03, 0x0A, 0x0B, 0x0C, 0x01, 0x05, 0x49, 0x45, 0},
    {3, 0x82, 0x06, 0x07, 0x0A, 0x0B, 0x0C, 0x03, 0x07, 0x4B, 0x47, 0},
    {5, 0x8B, 0xC4, 0xC6, 0xD4, 0xD6, 0xD8, 0x01, 0x05, 0x49, 0x45, 0},
    {6, 0x89, 0xC8, 0xCA, 0xD4, 0xD6, 0xD8, 0x02, 0x06, 0x4A, 0x46, 0},
    {7, 0x8A, 0xCC, 0xCE, 0xD4, 0xD6, 0xD8, 0x03, 0x07, 0x4B, 0x47, 0},
};
// Interrupts: the number (u16), the PIC's enable mask (AND into 21h), its
// disable bits (OR into 21h), the vector (u16).
inline constexpr int SND_IRQ_ENTRIES = 4;
inline constexpr uint8_t snd_irq_table[SND_IRQ_ENTRIES][6] = {
    {2, 0, 0xFB, 0x04, 0x0A, 0},
    {3, 0, 0xF7, 0x08, 0x0B, 0},
    {5, 0, 0xDF, 0x20, 0x0D, 0},
    {7, 0, 0x7F, 0x80, 0x0F, 0},
};

// The AdLib music's hooks, set once a song has started: stop (with a fade
// of so many ticks, 0 at once) and reset. Null until then.
extern void (*adl_stop_hook)(int16_t ticks);
extern void (*adl_reset_hook)();

