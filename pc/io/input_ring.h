// The input ring: events from a viewer (the window, the terminal view) to
// the running program, in the first 64 KB of the image's rings region. One
// producer (the viewer process), one consumer (the program of the chain
// that is running now); the indexes are atomics, the events plain bytes
// written before the producer's index moves.
//
// The program takes the events at its safe points: while a producer says
// it is there, a scheduled poll every kInputPollPs of virtual time (in real
// time, as soon as the ring's bell wakes the program's pacing sleep, and at
// every safe point) hands keys to the keyboard controller (set-1 bytes, the
// prefixes included), mouse motion and buttons to the mouse driver and the
// sticks to the game port. A key the controller's queue has no room for
// stays in the ring until the next poll: nothing is dropped on that side.
// The producer never waits: a full ring refuses the event (the caller
// says so, or drops motion it can merge into the next one).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr size_t kInputRingOffset = 0;
inline constexpr size_t kInputRingSize = 0x10000;
inline constexpr uint32_t kInputRingCapacity = 2048;  // events, a power of two
inline constexpr uint64_t kInputPollPs = 2'000'000'000;  // 2 ms

enum class InputKind : uint8_t {
    None,
    Key,           // n bytes in data: what the keyboard sends
    MouseMotion,   // dx, dy: mickeys
    MouseButtons,  // data[0]: bit 0 left, 1 right, 2 middle held
    Joystick,      // data[0] stick (0, 1), data[1] x, data[2] y (0..255), data[3] buttons
};

struct InputEvent {
    InputKind kind;
    uint8_t n;
    uint8_t data[6];
    int16_t dx, dy;
    uint32_t reserved;
};
static_assert(sizeof(InputEvent) == 16);

//   0   char[4]  "INP1"
//   4   u32      producer: nonzero while a viewer feeds the ring (atomic)
//   8   u64      write_count (atomic, producer)
//   16  u64      read_count (atomic, consumer)
//   24  u32      bell: bumped (and woken, see host_wait.h) after each push,
//                so that a program sleeping in real time wakes for it
//   64  InputEvent[capacity]: event n at index n % capacity
struct InputRing {
    char magic[4];
    std::atomic<uint32_t> producer;
    std::atomic<uint64_t> write_count;
    std::atomic<uint64_t> read_count;
    std::atomic<uint32_t> bell;
    uint8_t reserved[36];
    InputEvent events[kInputRingCapacity];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(InputRing) <= kInputRingSize);

// The ring inside a rings region (the viewer's view of the image).
InputRing& input_ring_of(uint8_t* rings);

// The producer's side. open marks the ring fed (and empties it); close
// says the producer is gone.
void input_ring_open(InputRing& ring);
void input_ring_close(InputRing& ring);
bool input_ring_push(InputRing& ring, const InputEvent& e);
// Shorthands for the events above.
bool input_ring_key(InputRing& ring, const uint8_t* bytes, size_t n);
bool input_ring_motion(InputRing& ring, int16_t dx, int16_t dy);
bool input_ring_buttons(InputRing& ring, uint8_t buttons);
bool input_ring_joystick(InputRing& ring, int stick, uint8_t x, uint8_t y, uint8_t buttons);

// The consumer's side, in the attached machine: hands every waiting event
// on. Returns how many were taken. The scheduled poll calls it; a harness
// may too.
size_t input_ring_poll();

namespace input_ring_internal {
void connect();              // every attach: the poll, when a producer is there
void reset_process_state();
}

} // namespace pc
