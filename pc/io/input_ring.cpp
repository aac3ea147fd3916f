/*
 * Carries input events through a ring in shared memory, from a producer's push to the devices of
 * the running program. input_ring_push fills a slot and then moves write_count; input_ring_poll
 * passes waiting events to deliver and then moves read_count, which frees the slots. connect
 * chooses what drives the polling: the ring's bell in real time, otherwise a scheduled event that
 * renews itself. It arranges neither unless input_ring_open has already marked a producer present.
 */
#include "pc/io/input_ring.h"

#include "pc/core/clock.h"
#include "pc/core/host_wait.h"
#include "pc/core/image.h"
#include "pc/chipset/joystick.h"
#include "pc/chipset/kbc.h"
#include "pc/core/machine.h"
#include "pc/bios/mouse.h"

#include <cstring>

namespace pc {

namespace {

constexpr char kMagic[4] = {'I', 'N', 'P', '1'};

EventId poll_event = kNoEvent;

InputRing* attached_ring() {
    if (!attached()) return nullptr;
    InputRing& r = input_ring_of(image().rings());
    if (memcmp(r.magic, kMagic, 4) != 0) return nullptr;
    return &r;
}

// Hands one event on; false when its receiver has no room yet.
bool deliver(const InputEvent& e) {
    switch (e.kind) {
    case InputKind::Key: return e.n == 0 || (e.n <= 6 && kbc_send(e.data, e.n));
    case InputKind::MouseMotion: mouse_move_by(e.dx, e.dy); return true;
    case InputKind::MouseButtons: mouse_set_buttons(e.data[0] & 7); return true;
    case InputKind::Joystick:
        // An event for a stick other than 0 or 1 is ignored yet counts as taken, so it cannot hold
        // up those behind it.
        if (e.data[0] < 2) joystick_set(e.data[0], e.data[1], e.data[2], e.data[3] & 3);
        return true;
    default: return true;  // an unknown kind from a newer viewer: skipped
    }
}

void poll(void*) {
    poll_event = kNoEvent;
    // Polling before looking at producer gives events pushed just before a close one more chance;
    // after that the chain of polls ends until connect starts it again.
    input_ring_poll();
    InputRing* r = attached_ring();
    if (r && r->producer.load(std::memory_order_acquire))
        poll_event = schedule(now_ps() + kInputPollPs, poll, nullptr);
}

void take_input() { input_ring_poll(); }

} // namespace

InputRing& input_ring_of(uint8_t* rings) {
    return *reinterpret_cast<InputRing*>(rings + kInputRingOffset);
}

void input_ring_open(InputRing& ring) {
    uint64_t w = ring.write_count.load(std::memory_order_acquire);
    // Catching up with write_count discards what an earlier producer left: at 100 written and 97
    // read, three stale events go.
    ring.read_count.store(w, std::memory_order_release);
    memcpy(ring.magic, kMagic, 4);
    ring.producer.store(1, std::memory_order_release);
}

void input_ring_close(InputRing& ring) { ring.producer.store(0, std::memory_order_release); }

bool input_ring_push(InputRing& ring, const InputEvent& e) {
    uint64_t w = ring.write_count.load(std::memory_order_relaxed);
    uint64_t r = ring.read_count.load(std::memory_order_acquire);
    // The counts keep growing and only the slot index wraps. With w = 2050 and r = 2 the ring is
    // full; once r is 3, the event goes into slot 2.
    if (w - r >= kInputRingCapacity) return false;
    ring.events[w % kInputRingCapacity] = e;
    // The release store must follow the copy into the slot, or the consumer could read a
    // half-written event.
    ring.write_count.store(w + 1, std::memory_order_release);
    ring.bell.fetch_add(1, std::memory_order_release);
    word_wake(ring.bell);
    return true;
}

bool input_ring_key(InputRing& ring, const uint8_t* bytes, size_t n) {
    if (n == 0 || n > 6) return false;
    InputEvent e{};
    e.kind = InputKind::Key;
    e.n = uint8_t(n);
    memcpy(e.data, bytes, n);
    return input_ring_push(ring, e);
}

bool input_ring_motion(InputRing& ring, int16_t dx, int16_t dy) {
    InputEvent e{};
    e.kind = InputKind::MouseMotion;
    e.dx = dx;
    e.dy = dy;
    return input_ring_push(ring, e);
}

bool input_ring_buttons(InputRing& ring, uint8_t buttons) {
    InputEvent e{};
    e.kind = InputKind::MouseButtons;
    e.data[0] = buttons;
    return input_ring_push(ring, e);
}

bool input_ring_joystick(InputRing& ring, int stick, uint8_t x, uint8_t y, uint8_t buttons) {
    if (stick < 0 || stick > 1) return false;
    InputEvent e{};
    e.kind = InputKind::Joystick;
    e.data[0] = uint8_t(stick);
    e.data[1] = x;
    e.data[2] = y;
    e.data[3] = buttons;
    return input_ring_push(ring, e);
}

size_t input_ring_poll() {
    InputRing* ring = attached_ring();
    if (!ring) return 0;
    uint64_t r = ring->read_count.load(std::memory_order_relaxed);
    uint64_t w = ring->write_count.load(std::memory_order_acquire);
    // A count from a broken producer is not trusted past the capacity.
    if (w - r > kInputRingCapacity) r = w - kInputRingCapacity;
    size_t taken = 0;
    while (r != w) {
        InputEvent e = ring->events[r % kInputRingCapacity];
        // Stopping without advancing r keeps the order: mouse and joystick events behind a refused
        // key wait with it.
        if (!deliver(e)) break;  // the keyboard's queue is full: next poll
        ++r;
        ++taken;
    }
    // Stored once for the whole batch, after the copies, so the producer cannot reuse a slot still
    // being read.
    ring->read_count.store(r, std::memory_order_release);
    return taken;
}

namespace input_ring_internal {

void connect() {
    InputRing* r = attached_ring();
    if (!r || !r->producer.load(std::memory_order_acquire)) return;
    // In real time the bell wakes the program as the input comes: no poll
    // needs to wake it every few milliseconds.
    if (real_time()) {
        set_pace_wake(&r->bell, take_input);
        return;
    }
    if (poll_event == kNoEvent) poll_event = schedule(now_ps() + kInputPollPs, poll, nullptr);
}

void reset_process_state() {
    // This only forgets the id, it cancels nothing; it lets the next connect schedule a poll
    // again.
    poll_event = kNoEvent;
    set_pace_wake(nullptr, nullptr);
}

} // namespace input_ring_internal

} // namespace pc
