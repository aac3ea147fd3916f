// Samples prepared for DMA (unsigned bytes, physical address known, rate
// at least 4,700 Hz) played by an 8-bit channel of the DMA controller: on
// the Sound Blaster through its DSP, on the Pro Audio Spectrum through its
// own sample timer. The transfer is cut into blocks that never cross a
// 64 KB page; each end-of-block interrupt of the card programs the next
// block, repeats the sample or ends the playback. The ports and masks come
// from the card's entries of the tables (card_dma_entry, card_irq_entry).
#pragma once
#include <cstdint>

struct SampleRecord;

struct DmaTransfer {
    uint16_t first_page, first_offset;
    uint32_t total;       // bytes of the sample
    uint32_t remaining;   // after the current block
    uint16_t page, offset;
    uint32_t length;      // of the current block
    uint16_t repeat;      // 0 endless, 1 the last play
    uint16_t irq_count;
    uint32_t byte_count;
};
extern DmaTransfer dma_transfer;

// The Sound Blaster's DSP: answered its reset, and the earliest start
// (millisecond counter) after a reset with identification, 0 none.
extern uint8_t sb_dsp_ready;
extern uint32_t sb_start_after;

// Both entries are known and the channel is one the byte-wise programming
// serves (0 to 3).
bool dma_entries_known();

// Rates of 0 or below take the record's; the Blaster plays at least 4,000
// Hz, the Spectrum at least 4,700.
void sb_play(const SampleRecord* record, uint16_t repeat, int16_t rate);
void sb_stop();
// 1 when the DSP took the byte; 0 after 25,536 busy polls, DSP-ready
// cleared.
int16_t sb_write_dsp(uint8_t byte);
// 1 when the DSP answered (and the identification, when asked).
int16_t sb_reset(int16_t identify);
void pas_play(const SampleRecord* record, uint16_t repeat, int16_t rate);
void pas_stop();

// The first block of a sample at a physical address: its length and the
// bytes after it (tests).
uint32_t dma_first_block(uint32_t physical, uint32_t total, uint32_t* rest);
