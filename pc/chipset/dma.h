// The 8237 DMA controller's channels 0 to 3 (ports 00h-0Fh) and their page
// registers (87h, 83h, 81h, 82h). The sound cards take their bytes through
// dma_fetch as they play them; the program reads the live current address
// and count back through the flip-flop. A channel that reaches its terminal
// count masks itself (unless it auto-initialises). Addresses are 24 bits:
// page x 64 KB plus the 16-bit address, which wraps inside its page.
// Physical memory is the image's: the first megabyte and the high memory
// area below 110000h, the extended memory from there; past its end a
// transfer reads FFh.
#pragma once
#include <cstdint>

namespace pc {

struct DmaChannel {
    uint16_t base_addr, base_count;
    uint16_t cur_addr, cur_count;
    uint8_t mode;      // the mode register's bits 2-7
    uint8_t page;
    uint8_t masked;
    uint8_t reserved;
};

struct DmaState {
    DmaChannel ch[4];
    uint8_t flip_flop;  // 1: the next address or count byte is the high one
    uint8_t status;     // bits 0-3 terminal count reached, 4-7 requests
    uint8_t command;
    uint8_t temp;
};

// The next byte of a memory-to-device transfer on channel ch, or -1 while
// the channel is masked.
int dma_fetch(int ch);
bool dma_masked(int ch);
// The physical address the channel's next byte comes from.
uint32_t dma_address(int ch);
// A byte of physical memory as the controller sees it (FFh past the end).
uint8_t dma_memory(uint32_t physical);

namespace dma_internal {
void bind(DmaState* state);
void boot();
void register_ports();
}

} // namespace pc
