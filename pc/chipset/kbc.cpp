/*
 * Keys enter the ring queue through kbc_send, and a scheduled deliver moves one byte at a time
 * into the output buffer, where a read of port 60h takes it and schedules the next. Answers to
 * commands use the same buffer, or go to the front of the queue when it is full. obf holds this
 * together: while it is set, deliver leaves the buffer alone.
 */
#include "pc/chipset/kbc.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/image.h"
#include "pc/chipset/pic.h"

namespace pc {

static_assert(fits_slot<KbcState>(Slot::Kbc));

namespace {

KbcState fallback{};
KbcState* st = &fallback;
// Kept outside KbcState, because the event belongs to this process while the queue is in the
// image.
EventId deliver_event = kNoEvent;

// A byte on the keyboard's serial line takes about a millisecond.
constexpr uint64_t kByteGapPs = 1 * kPsPerMs;

// Adding kKbcQueueSize - 1 steps back by one without going below zero: from head 0 to 255. When
// the queue is full the byte is dropped.
void push_front(uint8_t b) {
    if (st->count == kKbcQueueSize) return;
    st->head = (st->head + kKbcQueueSize - 1) % kKbcQueueSize;
    st->queue[st->head] = b;
    st->count += 1;
}

void push_back(uint8_t b) {
    if (st->count == kKbcQueueSize) return;
    st->queue[(st->head + st->count) % kKbcQueueSize] = b;
    st->count += 1;
}

void deliver(void*) {
    // Cleared before the tests, so that a later call can schedule again even when nothing is
    // delivered now.
    deliver_event = kNoEvent;
    // The state may have changed since scheduling. A byte held back here waits for the read of
    // port 60h, the enable command or new keys to schedule it again.
    if (st->obf || st->count == 0 || st->disabled) return;
    st->out = st->queue[st->head];
    st->head = (st->head + 1) % kKbcQueueSize;
    st->count -= 1;
    st->obf = 1;
    st->delivered += 1;
    // Bit 0 of the command byte controls the interrupt alone; with it clear, the byte still
    // arrives and can be polled.
    if (st->command & 0x01) irq_raise(1);
}

void schedule_delivery(uint64_t at) {
    // At most one delivery is pending, and its time stands: keys sent during the byte gap do not
    // shorten it.
    if (deliver_event != kNoEvent) return;
    deliver_event = schedule(at, deliver, nullptr);
}

// The controller answers with a byte of its own, ahead of keys.
void answer(uint8_t b) {
    if (st->obf) {
        push_front(b);
    } else {
        st->out = b;
        st->obf = 1;
        if (st->command & 0x01) irq_raise(1);
    }
}

uint8_t kbc_read(void*, uint16_t port) {
    if (port == 0x64) return uint8_t(0x14 | (st->obf ? 0x01 : 0x00));
    uint8_t v = st->out;
    // Reading an empty buffer returns the last byte again and schedules nothing.
    if (st->obf) {
        st->obf = 0;
        if (st->count) schedule_delivery(now_ps() + kByteGapPs);
    }
    return v;
}

void keyboard_byte(uint8_t v) {
    if (st->kbd_expect) {  // the argument of ED, F3 or F0
        st->kbd_expect = 0;
        answer(0xFA);
        return;
    }
    switch (v) {
    case 0xED: case 0xF3: case 0xF0:
        st->kbd_expect = 1;
        answer(0xFA);
        break;
    case 0xEE: answer(0xEE); break;
    case 0xF2:
        answer(0xFA);
        // The byte pushed last comes out first, so ABh is read before 83h.
        push_front(0x83);
        push_front(0xAB);
        break;
    case 0xFF:
        answer(0xFA);
        push_front(0xAA);
        break;
    default: answer(0xFA); break;
    }
}

void kbc_write(void*, uint16_t port, uint8_t v) {
    if (port == 0x64) {
        switch (v) {
        case 0x20: answer(st->command); break;
        case 0x60: case 0xD1: st->expect = v; break;
        case 0xAA: answer(0x55); break;
        case 0xAB: answer(0x00); break;
        case 0xAD: st->disabled = 1; break;
        case 0xAE:
            st->disabled = 0;
            // Deliveries that came due while the interface was disabled were dropped, so a waiting
            // queue needs a new one.
            if (st->count && !st->obf) schedule_delivery(now_ps() + kByteGapPs);
            break;
        case 0xD0: answer(st->output_port); break;
        default: break;
        }
        return;
    }
    // Data for a controller command is taken here and does not reach the keyboard.
    if (st->expect) {
        if (st->expect == 0x60) st->command = v;
        if (st->expect == 0xD1) st->output_port = v;
        st->expect = 0;
        return;
    }
    keyboard_byte(v);
}

} // namespace

bool kbc_send(const uint8_t* bytes, size_t n) {
    // All or nothing, so a multi-byte scan code is never cut: with 250 bytes waiting, 6 more fit
    // and 7 are refused.
    if (st->count + n > kKbcQueueSize) return false;
    for (size_t i = 0; i < n; ++i) push_back(bytes[i]);
    if (!st->obf) schedule_delivery(now_ps());
    return true;
}

size_t kbc_pending() { return st->count + (st->obf ? 1 : 0); }

namespace kbc_internal {

void bind(KbcState* state) { st = state ? state : &fallback; }

void boot() {
    *st = KbcState{};
    st->command = 0x45;  // keyboard interrupt on, translation to set 1
    st->output_port = 0xDF;
}

void register_ports() {
    PortDevice d{"kbc", kbc_read, kbc_write, nullptr, false};
    pc::register_ports(0x60, 1, d);
    pc::register_ports(0x64, 1, d);
}

void resume() {
    // Rebuilds the delivery from the stored queue. With a byte still in the buffer, reading it
    // will do the scheduling.
    if (st->count && !st->obf) schedule_delivery(now_ps() + kByteGapPs);
}

// Forgets the event without cancelling it. An old id left here would make schedule_delivery return
// early, so this has to run before resume.
void reset_process_state() { deliver_event = kNoEvent; }

} // namespace kbc_internal

} // namespace pc
