// The 8254 programmable interval timer (ports 40h to 43h) and system
// control port B (61h). Channel 0 raises IRQ 0 at the programmed rate;
// channel 2, gated by port 61h bit 0 and ANDed with bit 1, drives the
// speaker. Every change of the speaker's inputs is kept in a time-stamped
// log in the image, for the sound stream.
//
// The n-th edge of a counter is computed from n, never by adding up a
// rounded period, so tick counts never drift.
#pragma once
#include <cstdint>

namespace pc {

struct PitChannel {
    uint8_t mode;        // 0 to 5
    uint8_t access;      // 1 low byte, 2 high byte, 3 low then high
    uint8_t bcd;         // kept, counted as binary
    uint8_t write_high;  // low then high: the next write is the high byte
    uint8_t read_high;   // low then high: the next read is the high byte
    uint8_t latched;     // a latched count is waiting to be read
    uint8_t counting;    // a count was loaded and runs
    uint8_t has_pending; // a new count waits for the end of the period
    uint16_t latch_value;
    uint16_t low_written;
    uint32_t reload;     // 1 to 65,536
    uint32_t pending;
    uint64_t start_ps;   // when the current count began
    uint64_t edges;      // periods completed since start_ps
};

struct SpeakerEvent {
    uint64_t at_ps;
    uint8_t port61;      // bits 0 (gate) and 1 (data)
    uint8_t mode2;       // channel 2 mode
    uint16_t reserved;
    uint32_t reload2;    // channel 2 count, 1 to 65,536
};

inline constexpr uint32_t kSpeakerLogSize = 512;

struct PitState {
    PitChannel ch[3];
    uint8_t port61;
    uint8_t reserved[7];
    uint64_t speaker_events;  // events written so far; ring index = n % size
    SpeakerEvent speaker_log[kSpeakerLogSize];
};

// The count a read of the channel would give now (unlatched).
uint16_t pit_count(int channel);
// Channel 2's output as port 61h bit 5 shows it.
bool pit_out2();
// Current reload of a channel (1 to 65,536) and its mode, for tests.
uint32_t pit_reload(int channel);
uint8_t pit_mode(int channel);
uint8_t port61_bits();
// The speaker log: events [from, speaker_events) still in the ring.
const PitState& pit_state();

namespace pit_internal {
void bind(PitState* state);
void boot();                 // channel 0 at divisor 0 in mode 3, as the BIOS leaves it
void register_ports();
void resume();               // after attach: schedule the next edge again
void reset_process_state();
}

} // namespace pc
