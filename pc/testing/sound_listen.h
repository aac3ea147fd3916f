// What the sound tests share: a booted machine, a capture of the mixed
// stream taken from the sound ring, and the ears (zero crossings, the
// level over a window, a single-frequency DFT).
#pragma once
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/machine.h"
#include "pc/sound/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace sound_test {

inline void boot(const char* profile) {
    pc::BootOptions o;
    o.profile = profile;
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::boot(o, &error)) << error;
}

// The stream from the moment start() is called.
struct Capture {
    std::vector<int16_t> s;
    uint64_t first = 0;  // stream index of s[0]

    void start() {
        pc::mixer_flush();
        int16_t junk[4096];
        uint64_t at;
        while (pc::sound_ring_read(junk, 4096, &at) > 0) {
        }
        s.clear();
        first = pc::mixer_samples();
    }
    void take() {
        pc::mixer_flush();
        int16_t buf[4096];
        uint64_t at;
        size_t n;
        while ((n = pc::sound_ring_read(buf, 4096, &at)) > 0) s.insert(s.end(), buf, buf + n);
    }
    // The sample that covers virtual time t.
    size_t index_at(uint64_t t_ps) const {
        uint64_t n = uint64_t((unsigned __int128)t_ps * pc::kMixRateHz / pc::kPsPerSecond);
        return n > first ? size_t(n - first) : 0;
    }
};

// Lets virtual time pass as a waiting program does, draining the ring.
inline void run_for(uint64_t ps, Capture* cap = nullptr) {
    uint64_t end = pc::now_ps() + ps;
    uint64_t next_take = pc::now_ps() + pc::kPsPerSecond;
    while (pc::now_ps() < end) {
        uint64_t step = end - pc::now_ps();
        pc::advance(step < 100 * pc::kPsPerUs ? step : 100 * pc::kPsPerUs);
        if (cap && pc::now_ps() >= next_take) {
            cap->take();
            next_take = pc::now_ps() + pc::kPsPerSecond;
        }
    }
    if (cap) cap->take();
}

// Frequency from the rising zero crossings of s[from, to).
inline double frequency(const std::vector<int16_t>& s, size_t from, size_t to) {
    long first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = long(i);
            last = long(i);
            ++count;
        }
    }
    if (count < 2) return 0;
    return (count - 1) * double(pc::kMixRateHz) / double(last - first);
}

// Root mean square of s[from, to).
inline double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < s.size(); ++i, ++n) sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Amplitude of the component at hz in s[from, to) (a single DFT bin).
inline double amplitude_at(const std::vector<int16_t>& s, size_t from, size_t to, double hz) {
    double re = 0, im = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < s.size(); ++i, ++n) {
        double ph = 2 * M_PI * hz * double(i - from) / pc::kMixRateHz;
        re += s[i] * std::cos(ph);
        im += s[i] * std::sin(ph);
    }
    return n ? 2 * std::sqrt(re * re + im * im) / double(n) : 0;
}

// An OPL2 register write as the drivers make it: index, 6 status reads,
// data, 35 status reads.
inline void opl(uint8_t reg, uint8_t value) {
    pc::outb(0x388, reg);
    for (int i = 0; i < 6; ++i) pc::inb(0x388);
    pc::outb(0x389, value);
    for (int i = 0; i < 35; ++i) pc::inb(0x388);
}

} // namespace sound_test
