// The PC speaker as the sound stream hears it: timer channel 2's output
// ANDed with port 61h bit 1, channel 2 gated by bit 0. The timer keeps a
// time-stamped log of every change of these inputs (pc/chipset/pit.h); the speaker
// replays it, so a tone and a sample toggled out through bit 1 both keep
// their timing to the timer's input clock.
#pragma once
#include <cstdint>

namespace pc {

struct SpeakerState {
    uint64_t log_read;      // the next entry of the timer's speaker log
    uint64_t start_ps;      // when channel 2's current count began
    uint32_t reload;        // channel 2's count, 1 to 65,536
    uint8_t port61;         // bits 0 (gate) and 1 (data)
    uint8_t mode;           // channel 2's mode
    uint8_t reserved[2];
};

// The cone's full swing in the stream, before the DC blocker centres it.
inline constexpr double kSpeakerLevel = 16000.0;

namespace speaker_internal {
void bind(SpeakerState* state);
void boot();  // takes the timer's state as it is
// The speaker's level (0 or kSpeakerLevel) integrated over [a, b), in
// level x picoseconds.
double integrate(uint64_t a, uint64_t b);
// True when the level stays as it is until the timer's inputs change; the
// level then goes to *level.
bool steady(double* level);
}

} // namespace pc
