/*
 * The port handlers let the program set up and watch the four channels, while dma_fetch moves a
 * channel on by one byte for each call. Both work on the same DmaState, reached through st.
 * Handlers that touch moving registers call mixer_sync first, so transfers due before the access
 * happen under the old settings. bind chooses the state and has to come before boot, which resets
 * whichever state is bound.
 */
#include "pc/chipset/dma.h"

#include "pc/core/bus.h"
#include "pc/core/image.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/sound/mixer.h"

namespace pc {

namespace {

DmaState fallback{};
// Points at the fallback until bind supplies a state, so it is never null.
DmaState* st = &fallback;

// The index is the channel number, so the order matters: channel 2's page is at 81h.
constexpr uint16_t kPagePorts[4] = {0x87, 0x83, 0x81, 0x82};

int channel_of_page(uint16_t port) {
    for (int i = 0; i < 4; ++i)
        if (kPagePorts[i] == port) return i;
    return -1;
}

// One flip-flop serves all channels, for reads and writes alike. From 1234h the first read gives
// 34h and the second 12h; a stray single access swaps the halves of what follows.
uint8_t byte_of(uint16_t v) {
    uint8_t b = st->flip_flop ? uint8_t(v >> 8) : uint8_t(v);
    st->flip_flop ^= 1;
    return b;
}

void set_byte(uint16_t& v, uint8_t b, bool high) {
    v = high ? uint16_t((v & 0x00FF) | (b << 8)) : uint16_t((v & 0xFF00) | b);
}

uint8_t dma_read(void*, uint16_t port) {
    // The counts move as the cards play: bring them up to now first.
    mixer_sync();
    // Even ports are addresses and odd ones counts, two for each channel: port 5 is channel 2's
    // count.
    if (port < 8) {
        DmaChannel& c = st->ch[port >> 1];
        return byte_of((port & 1) ? c.cur_count : c.cur_addr);
    }
    switch (port) {
    case 0x08: {
        uint8_t v = st->status;
        st->status &= 0xF0;  // reading clears the terminal-count bits
        return v;
    }
    case 0x0D: return st->temp;
    default: return 0xFF;
    }
}

void dma_write(void*, uint16_t port, uint8_t v) {
    mixer_sync();
    if (port < 8) {
        DmaChannel& c = st->ch[port >> 1];
        // A write sets the base and the current register alike.
        bool high = st->flip_flop;
        st->flip_flop ^= 1;
        if (port & 1) {
            set_byte(c.base_count, v, high);
            // The whole base is copied after each half. With a base of 1234h, writing 78h makes
            // both registers 1278h, and then 56h makes both 5678h.
            c.cur_count = c.base_count;
        } else {
            set_byte(c.base_addr, v, high);
            c.cur_addr = c.base_addr;
        }
        return;
    }
    switch (port) {
    case 0x08: st->command = v; break;
    case 0x09:
        // Bits 0-1 name the channel and bit 2 sets or clears: 06h sets channel 2's request, status
        // bit 6.
        st->status = (v & 4) ? uint8_t(st->status | (0x10 << (v & 3)))
                             : uint8_t(st->status & ~(0x10 << (v & 3)));
        break;
    case 0x0A: st->ch[v & 3].masked = (v >> 2) & 1; break;
    case 0x0B: st->ch[v & 3].mode = uint8_t(v & 0xFC); break;
    case 0x0C: st->flip_flop = 0; break;
    case 0x0D:  // master clear
        // Modes, pages, addresses and counts survive a master clear.
        for (auto& c : st->ch) c.masked = 1;
        st->flip_flop = 0;
        st->status = 0;
        st->command = 0;
        st->temp = 0;
        break;
    case 0x0E:
        for (auto& c : st->ch) c.masked = 0;
        break;
    case 0x0F:
        for (int i = 0; i < 4; ++i) st->ch[i].masked = (v >> i) & 1;
        break;
    default: break;
    }
}

uint8_t page_read(void*, uint16_t port) {
    int ch = channel_of_page(port);
    return ch < 0 ? 0xFF : st->ch[ch].page;
}

void page_write(void*, uint16_t port, uint8_t v) {
    int ch = channel_of_page(port);
    if (ch < 0) return;
    // Bytes due before this write must still come from the old page.
    mixer_sync();
    st->ch[ch].page = v;
}

} // namespace

uint8_t dma_memory(uint32_t a) {
    if (a < kMemSize) return *mem_at(a);
    // Extended memory follows directly after the first kMemSize bytes, so the offset into xms() is
    // what remains.
    uint64_t off = uint64_t(a) - kMemSize;
    if (attached() && off < image().xms_size()) return image().xms()[off];
    return 0xFF;
}

uint32_t dma_address(int ch) {
    const DmaChannel& c = st->ch[ch & 3];
    return (uint32_t(c.page) << 16) | c.cur_addr;
}

bool dma_masked(int ch) { return st->ch[ch & 3].masked != 0; }

int dma_fetch(int ch) {
    DmaChannel& c = st->ch[ch & 3];
    // A masked channel is left untouched: no address, count or status changes.
    if (c.masked) return -1;
    uint8_t b = dma_memory(dma_address(ch));
    st->temp = b;
    // Bit 5 of the mode counts downwards. The 16-bit result wraps without a carry into the page:
    // FFFFh goes to 0000h of the same 64 KB.
    c.cur_addr = (c.mode & 0x20) ? uint16_t(c.cur_addr - 1) : uint16_t(c.cur_addr + 1);
    // The test uses the value before the decrement, so a count of N transfers N + 1 bytes: a count
    // of 1 ends on the second fetch.
    if (c.cur_count-- == 0) {  // the count passed zero: terminal count
        st->status = uint8_t(st->status | (1u << (ch & 3)));
        // Auto-initialise reloads from the base registers, and the channel stays unmasked and
        // starts over.
        if (c.mode & 0x10) {
            c.cur_addr = c.base_addr;
            c.cur_count = c.base_count;
        } else {
            c.masked = 1;
        }
    }
    return b;
}

namespace dma_internal {

void bind(DmaState* state) { st = state ? state : &fallback; }

void boot() {
    *st = DmaState{};
    for (auto& c : st->ch) c.masked = 1;
}

void register_ports() {
    PortDevice dev{"dma", dma_read, dma_write, nullptr, false};
    pc::register_ports(0x00, 16, dev);
    PortDevice pages{"dma pages", page_read, page_write, nullptr, false};
    for (uint16_t p : kPagePorts) pc::register_ports(p, 1, pages);
}

} // namespace dma_internal

} // namespace pc
