/*
 * Plays a prepared sample through the card's DMA channel, one block at a time. sb_play and
 * pas_play fill the single dma_transfer record, program the first block and hook the card's
 * interrupt; sb_irq or pas_irq then runs at a block's end, where next_block picks the following
 * block, a repeat or the end. Once a block has started, the record's page is moved one ahead, and
 * cut_next relies on that. The play functions read the card entries unchecked, so
 * dma_entries_known must hold before either is called.
 */
#include "scriptplay/base/dma_play.h"

#include "scriptplay/base/cards.h"
#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"

DmaTransfer dma_transfer{};
uint8_t sb_dsp_ready = 0;
uint32_t sb_start_after = 0;

namespace {

// DMA entry fields.
enum : int { D_CHANNEL, D_PAGE, D_ADDRESS, D_COUNT, D_MASK, D_MODE, D_FLIP, D_UNMASK, D_MASK_VALUE, D_PLAY };
// Interrupt entry fields.
enum : int { I_ENABLE = 2, I_DISABLE = 3, I_VECTOR = 4 };

constexpr uint16_t kPasStatus = 0xB89, kPasFilter = 0xB8A, kPasIntCtl = 0xB8B, kPasCross = 0xF8A;

uint8_t dma_port(int field) { return card_dma_entry[field]; }
uint8_t irq_vector() { return card_irq_entry[I_VECTOR]; }

void dma_mask() { pc::outb(dma_port(D_MASK), dma_port(D_MASK_VALUE)); }
void dma_unmask() { pc::outb(dma_port(D_MASK), dma_port(D_UNMASK)); }
// A 0 bit in the controller's mask register lets a line through, so enabling ANDs and disabling
// ORs. Reading the register first keeps the other lines as they were.
void pic_enable() { pc::outb(0x21, uint8_t(pc::inb(0x21) & card_irq_entry[I_ENABLE])); }
void pic_disable() { pc::outb(0x21, uint8_t(pc::inb(0x21) | card_irq_entry[I_DISABLE])); }
void eoi() { pc::outb(0x20, 0x20); }

// The flip-flop is reset first so that the address and count bytes land as low, then high. The
// controller moves count + 1 bytes, hence length - 1: a full 0x10000-byte block becomes 0xFFFF and
// fits 16 bits. The channel is unmasked last, when every register is set.
void program_block() {
    const DmaTransfer& t = dma_transfer;
    const uint16_t count = uint16_t(t.length - 1u);
    pc::outb(dma_port(D_FLIP), 0);
    pc::outb(dma_port(D_MODE), dma_port(D_PLAY));
    pc::outb(dma_port(D_ADDRESS), uint8_t(t.offset));
    pc::outb(dma_port(D_ADDRESS), uint8_t(t.offset >> 8));
    pc::outb(dma_port(D_PAGE), uint8_t(t.page));
    pc::outb(dma_port(D_COUNT), uint8_t(count));
    pc::outb(dma_port(D_COUNT), uint8_t(count >> 8));
    dma_unmask();
}

// The first block from the sample's start: to its end or to its page's.
void cut_first() {
    DmaTransfer& t = dma_transfer;
    t.page = t.first_page;
    t.offset = t.first_offset;
    uint32_t rest = 0;
    t.length = dma_first_block(uint32_t(t.page) << 16 | t.offset, t.total, &rest);
    t.remaining = rest;
}

// The block after the current one: offset 0 of the page that follows.
void cut_next() {
    // The page is left alone because it was advanced when the last block started. A sample of
    // 0x3000 bytes at 0x2F000 plays 0x1000 bytes on page 2, then 0x2000 from offset 0 of page 3.
    DmaTransfer& t = dma_transfer;
    t.offset = 0;
    t.length = t.remaining < 0x10000u ? t.remaining : 0x10000u;
    t.remaining -= t.length;
}

void store_transfer(const SampleRecord* r, uint16_t repeat) {
    DmaTransfer& t = dma_transfer;
    t.first_page = r->page;
    // Here the record's divisor field supplies the low 16 bits of the sample's physical address,
    // not a timer divisor.
    t.first_offset = r->dig.divisor;
    t.total = r->dig.length;
    t.repeat = repeat;
    t.irq_count = 0;
    t.byte_count = 0;
    cut_first();
}

// A record may hold its rate negated: with rate 0, a stored -8000 gives 8000.
int16_t record_rate(const SampleRecord* r, int16_t rate) {
    if (rate > 0) return rate;
    return r->rate < 0 ? int16_t(-r->rate) : r->rate;
}

// After a block has played: true with the next block cut (or the sample
// begun again), false when this was the last play.
bool next_block() {
    DmaTransfer& t = dma_transfer;
    t.byte_count += t.length;
    if (t.remaining > 0) {
        cut_next();
        return true;
    }
    pcm_done_count = uint16_t(pcm_done_count + 1u);
    // A repeat of 3 counts down 3, 2, 1 and stops after the third play; 0 is never decremented and
    // so loops for ever.
    if (t.repeat == 1) return false;
    if (t.repeat > 0) t.repeat = uint16_t(t.repeat - 1u);
    cut_first();
    return true;
}

// An interrupt after the watchdog declared a stall proves the transfer is alive, so the marks go
// back to running DMA output.
void undo_stall() {
    if (!pcm_dma_stalled) return;
    pcm_dma_stalled = 0;
    pcm_dma_running = 1;
    pcm_state = 2;
}

void end_playback() {
    pic_disable();
    pcm_irq_unhook(irq_vector());
    pcm_dma_running = 0;
    pcm_state = 0;
}

void sb_irq(pc::Regs&) {
    undo_stall();
    dma_transfer.irq_count = uint16_t(dma_transfer.irq_count + 1u);
    dma_mask();
    // Reading this port acknowledges the card's interrupt; without it the card would keep its
    // request up.
    pc::inb(uint16_t(sb_base + 0x0E));
    if (!next_block()) {
        end_playback();
    } else {
        program_block();
        const uint16_t count = uint16_t(dma_transfer.length - 1u);
        // If the DSP refuses a byte, no further interrupt would come to end the play, so it is
        // ended here.
        if (!sb_write_dsp(0x14) || !sb_write_dsp(uint8_t(count)) || !sb_write_dsp(uint8_t(count >> 8))) {
            dma_mask();
            end_playback();
        } else {
            dma_transfer.page = uint16_t(dma_transfer.page + 1u);
        }
    }
    pc::inb(uint16_t(sb_base + 0x0E));
    eoi();
}

// A full 0x10000-byte block is written as 0, which a counter of the 8253 kind takes as 65,536.
// Unlike the DMA count, this one is not reduced by one.
void pas_block_count() {
    const uint16_t n = uint16_t(dma_transfer.length);
    pc::outb(0x138B, 0x74);
    pc::outb(0x1389, uint8_t(n));
    pc::outb(0x1389, uint8_t(n >> 8));
}

void pas_irq(pc::Regs&) {
    // Without this status bit the interrupt is not a block's end: it is only acknowledged, and the
    // transfer record stays untouched.
    if (!(pc::inb(kPasStatus) & 0x08)) {
        eoi();
        return;
    }
    undo_stall();
    dma_transfer.irq_count = uint16_t(dma_transfer.irq_count + 1u);
    eoi();
    pc::outb(kPasStatus, 0);
    dma_mask();
    if (!next_block()) {
        pic_disable();
        pcm_irq_unhook(irq_vector());
        pc::outb(kPasIntCtl, 0);
        pcm_dma_running = 0;
        pcm_state = 0;
        return;
    }
    program_block();
    pas_block_count();
    dma_unmask();
    dma_transfer.page = uint16_t(dma_transfer.page + 1u);
    pc::outb(kPasFilter, 0xF1);
    pc::outb(kPasIntCtl, 0x08);
}

}  // namespace

bool dma_entries_known() {
    // Channels 5 to 7 take 16-bit steps the byte-wise programming does not
    // make: such a card plays no DMA sample.
    return card_dma_entry && card_irq_entry && card_dma_entry[D_CHANNEL] <= 3;
}

uint32_t dma_first_block(uint32_t physical, uint32_t total, uint32_t* rest) {
    const uint32_t room = 0x10000u - (physical & 0xFFFFu);
    const uint32_t first = total < room ? total : room;
    if (rest) *rest = total - first;
    return first;
}

int16_t sb_write_dsp(uint8_t byte) {
    const uint16_t port = uint16_t(sb_base + 0x0C);
    // Counting from 40000 to 0xFFFF bounds the wait. Clearing sb_dsp_ready on a timeout makes the
    // next sb_play reset the card first.
    for (uint16_t n = 40000; pc::inb(port) & 0x80; ++n) {
        if (n == 0xFFFF) {
            sb_dsp_ready = 0;
            return 0;
        }
    }
    pc::outb(port, byte);
    return 1;
}

int16_t sb_reset(int16_t identify) {
    bool on = pc::save_interrupts();
    pc::cli();
    pc::outb(uint16_t(sb_base + 6), 1);
    // The reads only pass time, since the DSP needs the reset line held for a few microseconds.
    for (int i = 0; i < 10; ++i) pc::inb(uint16_t(sb_base + 6));
    pc::outb(uint16_t(sb_base + 6), 0);
    // A card that never answers must not hold the program: the wait is
    // bounded as the detection's.
    auto read = [] {
        for (int i = 0; i < 512; ++i)
            if (pc::inb(uint16_t(sb_base + 0x0E)) & 0x80) break;
        return pc::inb(uint16_t(sb_base + 0x0A));
    };
    bool ok = read() == 0xAA;
    // Command E0h returns the complement of the byte sent, so AAh must come back as 55h.
    if (ok && identify) ok = sb_write_dsp(0xE0) && sb_write_dsp(0xAA) && read() == 0x55;
    if (ok) ok = sb_write_dsp(0xD1);
    pc::restore_interrupts(on);
    if (!ok) return 0;
    if (identify) sb_start_after = tick_counter_get() + 500u;
    sb_dsp_ready = 1;
    return 1;
}

void sb_play(const SampleRecord* record, uint16_t repeat, int16_t rate) {
    pcm_wait_end();
    int16_t r = record_rate(record, rate);
    if (r < 4000) r = 4000;
    // The DSP's time constant: 11,025 Hz gives 1000000 / 11025 = 90 and 256 - 90 = 166. The 4,000
    // Hz floor keeps the quotient at 250 or less, so the result cannot wrap in its byte.
    const uint8_t constant = uint8_t(256 - 1000000 / int32_t(r));
    if (!sb_dsp_ready) sb_reset(1);
    if (sb_start_after != 0) {
        // A start that comes too soon after an identifying reset is dropped, not queued; the
        // caller has to ask again.
        if (tick_counter_get() < sb_start_after) return;
        sb_start_after = 0;
    }
    store_transfer(record, repeat);
    pcm_irq_hook(irq_vector(), pc::make_stub(sb_irq));
    // Interrupts stay off until the page is advanced and the state set, so that sb_irq cannot cut
    // the next block from a half-updated record.
    pc::cli();
    pc::inb(uint16_t(sb_base + 0x0E));
    const uint16_t count = uint16_t(dma_transfer.length - 1u);
    bool ok = sb_write_dsp(0x40) && sb_write_dsp(constant);
    if (ok) {
        program_block();
        pic_enable();
        ok = sb_write_dsp(0x14) && sb_write_dsp(uint8_t(count)) && sb_write_dsp(uint8_t(count >> 8));
    }
    if (!ok) {
        dma_mask();
        pic_disable();
        pcm_irq_unhook(irq_vector());
        pc::sti();
        return;
    }
    dma_transfer.page = uint16_t(dma_transfer.page + 1u);
    pcm_dma_stalled = 0;
    pcm_dma_running = 1;
    pcm_state = 2;
    pc::sti();
}

void sb_stop() {
    pc::cli();
    pc::inb(uint16_t(sb_base + 0x0E));
    sb_write_dsp(0xD0);
    if (card_dma_entry) dma_mask();
    if (card_irq_entry) pic_disable();
    pc::sti();
    if (card_irq_entry) pcm_irq_unhook(irq_vector());
    pcm_dma_running = 0;
    pcm_state = 0;
}

void pas_play(const SampleRecord* record, uint16_t repeat, int16_t rate) {
    // This has to stay ahead of store_transfer, which overwrites the record that a running play's
    // handler works on.
    pcm_wait_end();
    int16_t r = record_rate(record, rate);
    if (r < 4700) r = 4700;
    const uint16_t divisor = uint16_t(1193000 / int32_t(r));
    store_transfer(record, repeat);
    const DmaTransfer& t = dma_transfer;
    const uint16_t count = uint16_t(t.length - 1u);
    pc::outb(kPasFilter, 0);
    dma_mask();
    pc::outb(kPasCross, 0x80);
    pc::outb(dma_port(D_PAGE), uint8_t(t.page));
    pc::outb(dma_port(D_FLIP), 0);
    pc::outb(kPasIntCtl, 0);
    pc::outb(dma_port(D_ADDRESS), uint8_t(t.offset));
    pc::outb(dma_port(D_ADDRESS), uint8_t(t.offset >> 8));
    pc::outb(dma_port(D_COUNT), uint8_t(count));
    pc::outb(dma_port(D_COUNT), uint8_t(count >> 8));
    pc::outb(dma_port(D_MODE), dma_port(D_PLAY));
    dma_unmask();
    pc::outb(0x138B, 0x36);
    pc::outb(0x1388, uint8_t(divisor));
    pc::outb(0x1388, uint8_t(divisor >> 8));
    pas_block_count();
    pc::outb(kPasCross, 0xF9);
    pc::outb(kPasFilter, 0xF1);
    pc::outb(kPasStatus, 0);
    // The handler is hooked before the controller and then the card are allowed to interrupt, so a
    // block's end finds it in place.
    pcm_irq_hook(irq_vector(), pc::make_stub(pas_irq));
    pic_enable();
    pc::outb(kPasIntCtl, 0x08);
    pcm_dma_stalled = 0;
    pcm_dma_running = 1;
    pcm_state = 2;
    dma_transfer.page = uint16_t(dma_transfer.page + 1u);
}

void pas_stop() {
    pc::cli();
    pcm_state = 0;
    pcm_dma_running = 0;
    pc::outb(kPasFilter, 0x31);
    pc::outb(kPasIntCtl, 0);
    pc::outb(kPasStatus, 0);
    pc::outb(kPasCross, 0x39);
    // Each entry is checked by itself, so a stop also works when the card's tables were never set.
    if (card_irq_entry) pic_disable();
    if (card_dma_entry) dma_mask();
    pc::sti();
    if (card_irq_entry) pcm_irq_unhook(irq_vector());
}
