/*
 * Emulates the card's DSP behind four ports, with its state in one SbState reached through st.
 * Writes to base+0Ch go to dsp_write, which gathers data bytes until run_command can act; answers
 * wait in a ring for reads of base+0Ah. Playback has two halves: integrate fetches the DMA bytes
 * whose time has come, and the scheduled block_end raises the interrupt and starts the next
 * automatic block. Both reckon from the same base time and period, so sound and interrupt agree.
 * Port writes and block_end call mixer_sync before they change the transfer.
 */
#include "pc/sound/sblaster.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/chipset/dma.h"
#include "pc/core/machine.h"
#include "pc/sound/mixer.h"
#include "pc/chipset/pic.h"

namespace pc {

namespace {

SbState fallback{};
SbState* st = &fallback;
// Kept outside SbState: reset_process_state forgets the handle, and resume makes a new event from
// the state's times.
EventId end_event = kNoEvent;

void answer(uint8_t v) {
    if (st->answer_count == sizeof st->answers) return;  // the DSP's queue is full
    st->answers[(st->answer_head + st->answer_count) % sizeof st->answers] = v;
    st->answer_count += 1;
}

// Start of byte k, which must not be below dma_base_done as the subtraction is unsigned. After a
// pause at byte 100, byte 102 starts two periods after the continue.
uint64_t byte_ps(uint32_t k) { return st->dma_base_ps + uint64_t(k - st->dma_base_done) * st->period_ps; }
uint64_t block_end_ps() { return byte_ps(st->dma_length); }

void block_end(void*);

// The card holds its interrupt line up until base+0Eh is read, so an
// interrupt not acknowledged gives the controller no new edge.
void raise_irq() {
    if (st->irq_pending) return;
    st->irq_pending = 1;
    irq_raise(st->irq);
}

void schedule_end() {
    cancel(end_event);
    if (st->dma_on && !st->dma_paused) end_event = schedule(block_end_ps(), block_end, nullptr);
}

void start_block(uint32_t length, uint64_t at) {
    st->dma_on = 1;
    st->dma_paused = 0;
    st->dma_length = length;
    st->dma_done = 0;
    st->dma_base_done = 0;
    st->dma_base_ps = at;
    // Fixed for the whole block, so a 40h command sent meanwhile counts from the next block. Time
    // constant 83h gives 256 - 131 = 125 microseconds, or 8,000 bytes a second.
    st->period_ps = uint64_t(256 - st->time_constant) * kPsPerUs;
}

void block_end(void*) {
    end_event = kNoEvent;
    mixer_sync();
    // mixer_sync has just fetched the bytes due by now, so a block that has really ended has
    // dma_done equal to dma_length.
    if (!st->dma_on || st->dma_paused || st->dma_done < st->dma_length) return;
    // Taken before start_block overwrites the base. Starting the next block at this exact end
    // keeps automatic blocks free of gaps and drift.
    uint64_t end = block_end_ps();
    if (st->dma_auto && !st->dma_auto_end)
        start_block(uint32_t(st->block_size) + 1, end);
    else
        st->dma_on = 0;
    raise_irq();
    schedule_end();
}

void halt_dma() {
    cancel(end_event);
    st->dma_on = 0;
    st->dma_paused = 0;
}

void reset_dsp() {
    halt_dma();
    st->answer_count = 0;
    st->cmd = 0;
    st->speaker_on = 0;
    st->level = 0x80;
    st->dma_auto = 0;
    st->irq_pending = 0;
    answer(0xAA);
}

// Data bytes each command takes after it.
uint8_t args_of(uint8_t cmd) {
    switch (cmd) {
    case 0x10: case 0x40: case 0xE0: case 0xE4: return 1;
    case 0x14: case 0x48: return 2;
    default: return 0;
    }
}

void run_command() {
    const uint8_t* a = st->args;
    switch (st->cmd) {
    case 0x10: st->level = a[0]; break;
    case 0x14:
        st->dma_auto = 0;
        // The length arrives less one, low byte first: FFh, 07h means 07FFh + 1 = 2048 bytes.
        start_block(uint32_t(a[0] | (a[1] << 8)) + 1, now_ps());
        schedule_end();
        break;
    case 0x1C:
        st->dma_auto = 1;
        st->dma_auto_end = 0;
        start_block(uint32_t(st->block_size) + 1, now_ps());
        schedule_end();
        break;
    case 0x20: answer(0x80); break;  // nothing on the input: the centre
    case 0x40: st->time_constant = a[0]; break;
    case 0x48: st->block_size = uint16_t(a[0] | (a[1] << 8)); break;
    case 0xD0:
        if (st->dma_on && !st->dma_paused) {
            cancel(end_event);
            st->dma_paused = 1;
        }
        break;
    case 0xD4:
        if (st->dma_on && st->dma_paused) {
            st->dma_paused = 0;
            // The byte at dma_done now starts at the present moment, so the time spent paused
            // shifts the rest of the block and its end.
            st->dma_base_ps = now_ps();
            st->dma_base_done = st->dma_done;
            schedule_end();
        }
        break;
    // Only sets the flag: the running block plays out, and block_end then stops instead of
    // starting another.
    case 0xDA: st->dma_auto_end = 1; break;
    case 0xD1: st->speaker_on = 1; break;
    case 0xD3: st->speaker_on = 0; break;
    case 0xD8: answer(st->speaker_on ? 0xFF : 0x00); break;
    case 0xE0: answer(uint8_t(~a[0])); break;
    case 0xE1: answer(2); answer(1); break;
    case 0xE4: st->test_reg = a[0]; break;
    case 0xE8: answer(st->test_reg); break;
    case 0xF2: raise_irq(); break;
    default: break;  // not a command of this DSP
    }
    st->cmd = 0;
}

void dsp_write(uint8_t v) {
    // While a command waits for data, a byte is data even if it equals a command code.
    if (st->cmd) {
        st->args[st->args_have++] = v;
        if (st->args_have < st->args_needed) return;
        run_command();
        return;
    }
    st->cmd = v;
    st->args_needed = args_of(v);
    st->args_have = 0;
    if (st->cmd == 0) return;  // command 0 does nothing
    if (st->args_needed == 0) run_command();
}

uint8_t sb_read(void*, uint16_t port) {
    switch (port - st->base) {
    case 0x0A:
        if (st->answer_count) {
            st->last_read = st->answers[st->answer_head];
            st->answer_head = uint8_t((st->answer_head + 1) % sizeof st->answers);
            st->answer_count -= 1;
        }
        return st->last_read;
    case 0x0C: return 0x7F;  // always ready for the next byte
    case 0x0E:
        st->irq_pending = 0;
        return st->answer_count ? 0xFF : 0x7F;
    default: return 0xFF;
    }
}

void sb_write(void*, uint16_t port, uint8_t v) {
    switch (port - st->base) {
    case 0x06:
        if (v & 1) {
            st->reset_high = 1;
        } else if (st->reset_high) {
            st->reset_high = 0;
            mixer_sync();
            reset_dsp();
        }
        break;
    case 0x0C:
        mixer_sync();
        dsp_write(v);
        break;
    default: break;
    }
}

// 80h is the centre: FFh gives 127 x 128 = 16256 and 00h gives -16384. With the speaker off the
// transfer still runs and interrupts, unheard.
double dac(uint8_t level) { return st->speaker_on ? (int(level) - 128) * 128.0 : 0.0; }

} // namespace

namespace sblaster_internal {

void bind(SbState* state) { st = state ? state : &fallback; }

void boot() {
    *st = SbState{};
    const Profile& p = profile();
    st->base = p.sb_base;
    st->irq = p.sb_irq;
    st->dma = p.sb_dma;
    st->level = 0x80;
    st->time_constant = 0x83;  // about 8 kHz until a program sets one
}

void register_ports() {
    if (!st->base) return;
    PortDevice dev{"sound blaster", sb_read, sb_write, nullptr, false};
    for (uint16_t off : {0x06, 0x0A, 0x0C, 0x0E}) pc::register_ports(uint16_t(st->base + off), 1, dev);
}

void resume() { schedule_end(); }

void reset_process_state() { end_event = kNoEvent; }

double integrate(uint64_t a, uint64_t b) {
    double sum = 0;
    uint64_t pos = a;
    while (pos < b) {
        uint64_t seg = b;
        if (st->dma_on && !st->dma_paused && st->dma_done < st->dma_length) {
            uint64_t next = byte_ps(st->dma_done);
            // Takes each byte already due before adding any sound. A negative fetch keeps the old
            // level, yet the byte counts, so the block still ends on time.
            if (next <= pos) {
                int v = dma_fetch(st->dma);
                if (v >= 0) st->level = uint8_t(v);
                st->dma_done += 1;
                continue;
            }
            if (next < seg) seg = next;
        }
        sum += dac(st->level) * double(seg - pos);
        pos = seg;
    }
    return sum;
}

bool steady(double* level) {
    if (st->dma_on && !st->dma_paused && st->dma_done < st->dma_length) return false;
    *level = dac(st->level);
    return true;
}

} // namespace sblaster_internal

} // namespace pc
