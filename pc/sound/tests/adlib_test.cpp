// The AdLib as the programs meet it: the timer presence tests, the status
// bits, and notes heard in the stream (frequency, envelope, key-off,
// sidebands, the chip used as a converter).
#include "pc/testing/sound_listen.h"

#include "pc/sound/adlib.h"
#include "pc/core/cpu.h"

namespace {

using namespace sound_test;

class Adlib : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void TearDown() override { pc::shutdown(); }
};

// The timer test with its status reads: s1 after the reset, s2 after
// timer 1 ran for the given number of reads.
bool detect(int wait_reads, bool strict_s1) {
    // 60h masks both timers and 80h clears their flags, in two writes, so s1 should show no flag
    // left from earlier use.
    opl(0x04, 0x60);
    opl(0x04, 0x80);
    uint8_t s1 = pc::inb(0x388);
    // The timer counts up from FFh, so it overflows after a single 80 microsecond count.
    opl(0x02, 0xFF);
    opl(0x04, 0x21);
    // The reads are the delay: each one moves the clock on by its I/O cost, so the count of reads
    // decides whether the timer has had time to overflow.
    for (int i = 0; i < wait_reads; ++i) pc::inb(0x388);
    uint8_t s2 = pc::inb(0x388);
    opl(0x04, 0x60);
    opl(0x04, 0x80);
    bool s1_ok = strict_s1 ? s1 < 0x20 : (s1 & 0xE0) == 0;
    // C0h is the common flag, bit 7, with timer 1's flag, bit 6. Bit 5 belongs to timer 2, which
    // was masked, and must stay clear.
    return s1_ok && (s2 & 0xE0) == 0xC0;
}

// A plain TEST, without the fixture, because each case boots and shuts down a profile of its own.
TEST(AdlibPresence, TimerTestFindsTheChipOnlyWhereThereIsOne) {
    struct Case {
        const char* profile;
        bool present;
    };
    const Case cases[] = {{"at386", true}, {"slow", true}, {"noadlib", false}, {"nocard", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        boot(c.profile);
        EXPECT_EQ(detect(200, false), c.present) << "200 reads, s1 AND E0h = 0";
        EXPECT_EQ(detect(400, true), c.present) << "400 reads, s1 below 20h";
        pc::shutdown();
    }
}

TEST_F(Adlib, StatusReadsCostTheirIoTimeAndAreNeverSkipped) {
    uint64_t t0 = pc::now_ps();
    for (int i = 0; i < 1000; ++i) pc::inb(0x388);
    // An exact match, not a tolerance: a polling loop that was shortened or skipped ahead would
    // break programs that use status reads as a delay.
    EXPECT_EQ(pc::now_ps() - t0, 1000 * pc::kIoCostPs);
}

TEST_F(Adlib, TimersSetTheirFlagsAtOverflowUnlessMasked) {
    struct Case {
        const char* label;
        uint8_t reg, count, control;
        uint64_t early_us, late_us;  // before and after the overflow
        uint8_t flags;
    };
    // The overflow comes after 256 - count steps, of 80 microseconds for timer 1 and 320 for timer
    // 2: F0h gives 16 x 80 = 1280, and FEh gives 2 x 320 = 640. In the control byte bits 0 and 1
    // start timers 1 and 2, and bits 6 and 5 mask them, so 61h runs timer 1 but hides its flag.
    const Case cases[] = {
        {"timer 1, one count: 80 us", 0x02, 0xFF, 0x21, 70, 90, 0xC0},
        {"timer 1, 16 counts: 1280 us", 0x02, 0xF0, 0x21, 1270, 1290, 0xC0},
        {"timer 2, two counts: 640 us", 0x03, 0xFE, 0x42, 630, 650, 0xA0},
        {"timer 1 masked", 0x02, 0xFF, 0x61, 70, 90, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        pc::outb(0x388, 0x04);
        pc::outb(0x389, 0x60);
        pc::outb(0x389, 0x80);
        pc::outb(0x388, c.reg);
        pc::outb(0x389, c.count);
        // Register 04h is selected before t0 is taken, so only the data write that starts the
        // timer falls between t0 and the start. The 10 microseconds of margin on either side
        // absorb its cost.
        pc::outb(0x388, 0x04);
        uint64_t t0 = pc::now_ps();
        pc::outb(0x389, c.control);
        pc::advance_to(t0 + c.early_us * pc::kPsPerUs);
        EXPECT_EQ(pc::inb(0x388) & 0xE0, 0) << "not yet";
        pc::advance_to(t0 + c.late_us * pc::kPsPerUs);
        EXPECT_EQ(pc::inb(0x388) & 0xE0, c.flags);
        pc::outb(0x388, 0x04);
        pc::outb(0x389, 0x80);
        EXPECT_EQ(pc::inb(0x388) & 0xE0, 0) << "reset clears the flags";
    }
}

// One melodic channel: the modulator silent unless mod_tl says otherwise.
struct Voice {
    uint8_t ch = 0;
    // 241h is 577; in block 4 that is 577 x 49716 / 65536, about 437.7 Hz.
    uint16_t fnum = 0x241;
    uint8_t block = 4;
    uint8_t car_mult = 1, mod_mult = 1;
    uint8_t car_ad = 0xF0, car_sr = 0x04;  // attack 15, decay 0; sustain 0, release 4
    // The largest total level, 63 steps of 0.75 dB or about 47 dB down, which leaves the carrier
    // close to a pure sine.
    uint8_t mod_tl = 63;
    uint8_t mod_ad = 0xF0;
    uint8_t sustained = 1;
};

// Sets up both operators but only the low eight bits of the F-number. The upper two bits, the
// block and the key bit share register B0h, so the pitch is complete only once key has run.
void program(const Voice& v) {
    uint8_t m = pc::kOplSlotOffset[pc::opl_modulator_slot(v.ch)];
    uint8_t c = pc::kOplSlotOffset[pc::opl_carrier_slot(v.ch)];
    // Bit 5 holds the modulator at its sustain level while the key is down, so the depth of
    // modulation does not fade during a measurement.
    opl(uint8_t(0x20 + m), uint8_t(0x20 | v.mod_mult));
    opl(uint8_t(0x40 + m), v.mod_tl);
    opl(uint8_t(0x60 + m), v.mod_ad);
    opl(uint8_t(0x80 + m), 0x04);
    opl(uint8_t(0x20 + c), uint8_t((v.sustained ? 0x20 : 0) | v.car_mult));
    opl(uint8_t(0x40 + c), 0x00);
    opl(uint8_t(0x60 + c), v.car_ad);
    opl(uint8_t(0x80 + c), v.car_sr);
    // Connection bit 0 clear makes the first operator modulate the second, and the feedback field
    // is zero.
    opl(uint8_t(0xC0 + v.ch), 0x00);
    opl(uint8_t(0xA0 + v.ch), uint8_t(v.fnum));
}

void key(const Voice& v, bool on) {
    // Key-off repeats the block and the F-number's top bits, so the note keeps its pitch while it
    // releases. The default voice writes 20h + 10h + 02h = 32h for key-on.
    opl(uint8_t(0xB0 + v.ch), uint8_t((on ? 0x20 : 0) | (v.block << 2) | (v.fnum >> 8)));
}

double note_hz(const Voice& v, int mult) {
    return v.fnum * 49716.0 / double(1u << (20 - v.block)) * mult;
}

TEST_F(Adlib, NoteSoundsAtFnumTimes49716Over2To20MinusBlock) {
    struct Case {
        const char* label;
        uint8_t ch;
        uint16_t fnum;
        uint8_t block, mult;
    };
    const Case cases[] = {
        {"A4 on channel 0", 0, 0x241, 4, 1},
        {"low note on channel 4", 4, 0x158, 2, 1},
        {"high block on channel 8", 8, 0x1C0, 6, 1},
        {"multiplier 2 on channel 3", 3, 0x200, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Voice v;
        v.ch = c.ch;
        v.fnum = c.fnum;
        v.block = c.block;
        v.car_mult = c.mult;
        program(v);
        Capture cap;
        cap.start();
        key(v, true);
        run_for(300 * pc::kPsPerMs, &cap);
        key(v, false);
        double expect = note_hz(v, c.mult);
        // The stream has 48 samples per millisecond, so 2400 to 14400 is the span from 50 to 300
        // ms, past the attack.
        EXPECT_NEAR(frequency(cap.s, 2400, 14400), expect, expect * 0.003);
        EXPECT_GT(rms(cap.s, 2400, 14400), 3000) << "a full-level carrier";
        // The chip is not booted again between cases, so the old note needs this time to die away
        // before the next is measured.
        run_for(2 * pc::kPsPerSecond);  // released
    }
}

TEST_F(Adlib, EnvelopeRisesDecaysToSustainAndReleasesAtKeyOff) {
    Voice v;
    v.car_ad = 0x86;  // attack 8 (about 22 ms), decay 6
    v.car_sr = 0x48;  // sustain 4 (12 dB), release 8
    program(v);
    Capture cap;
    cap.start();
    key(v, true);
    run_for(600 * pc::kPsPerMs, &cap);
    // The capture goes on growing in the same buffer, so its size at this point is the sample
    // index of the key-off.
    size_t key_off = cap.s.size();
    key(v, false);
    run_for(600 * pc::kPsPerMs, &cap);
    auto win = [&](double from_ms, double to_ms) {
        return rms(cap.s, size_t(from_ms * 48), size_t(to_ms * 48));
    };
    double early = win(0, 4), mid_attack = win(8, 12);
    double peak = 0;
    // The decay starts at once after the attack, so the peak is searched for in 2 ms windows over
    // the first 100 ms instead of being read at a fixed time.
    for (double t = 0; t < 100; t += 2) peak = std::max(peak, win(t, t + 2));
    double sustain = win(500, 600);
    EXPECT_LT(early, mid_attack) << "the attack rises";
    EXPECT_LT(mid_attack, peak);
    // 12 dB down is 10^(-12/20), about 0.251.
    EXPECT_NEAR(sustain / peak, 0.251, 0.04) << "12 dB below the peak";
    double rel = rms(cap.s, key_off + 4800, key_off + 9600);  // 100-200 ms after key-off
    EXPECT_LT(rel, sustain * 0.2) << "released";
    EXPECT_LT(rms(cap.s, key_off + 24000, key_off + 28800), 20) << "silent";
}

TEST_F(Adlib, PercussiveEnvelopeDecaysWithoutKeyOff) {
    Voice v;
    // With the carrier's sustain bit clear, the envelope goes on at the release rate although the
    // key stays down; key(v, false) is never called here.
    v.sustained = 0;
    v.car_sr = 0x06;  // sustain 0 dB, then release 6 (about 1.2 s to silence)
    program(v);
    Capture cap;
    cap.start();
    key(v, true);
    run_for(2 * pc::kPsPerSecond, &cap);
    // Compares the first 100 ms with the 100 ms that begin at half a second; a tenth of the level
    // is a fall of 20 dB.
    double a = rms(cap.s, 0, 4800), b = rms(cap.s, 24000, 28800);
    EXPECT_GT(a, 3000);
    EXPECT_LT(b, a * 0.1);
}

TEST_F(Adlib, TwoOperatorNoteShowsItsSidebands) {
    // Carrier at four times the modulator's frequency: fc +- fm at 3 x and
    // 5 x. At 12 dB down the modulator swings the carrier's phase by about
    // pi, so the first sidebands carry about 0.28 of the unmodulated level.
    struct Case {
        const char* label;
        uint8_t mod_tl, mod_ad;
        bool sidebands;
    };
    // The first case has total level 0 but attack rate 0, so the modulator's envelope never opens.
    // In the second, 16 steps of 0.75 dB make the 12 dB.
    const Case cases[] = {{"modulator never attacks", 0, 0x00, false},
                          {"modulator 12 dB down", 16, 0xF0, true}};
    Voice v;
    v.fnum = 0x200;
    v.block = 3;
    v.car_mult = 4;
    v.mod_mult = 1;
    // 200h in block 3 is 512 x 49716 / 131072, about 194.2 Hz, which puts the carrier near 777 Hz
    // and the first sidebands near 583 and 971 Hz.
    double f0 = note_hz(v, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        v.mod_tl = c.mod_tl;
        v.mod_ad = c.mod_ad;
        program(v);
        Capture cap;
        cap.start();
        key(v, true);
        run_for(600 * pc::kPsPerMs, &cap);
        key(v, false);
        double car = amplitude_at(cap.s, 4800, 28800, 4 * f0);
        double low = amplitude_at(cap.s, 4800, 28800, 3 * f0);
        double high = amplitude_at(cap.s, 4800, 28800, 5 * f0);
        if (c.sidebands) {
            EXPECT_GT(low, 1500);
            EXPECT_GT(high, 1500);
            EXPECT_LT(car, 4000) << "the carrier gives up its energy";
        } else {
            EXPECT_GT(car, 3000);
            EXPECT_LT(low, car * 0.02);
            EXPECT_LT(high, car * 0.02);
        }
        run_for(2 * pc::kPsPerSecond);
    }
}

// One operator alone (additive connection, carrier never attacking).
void solo(uint8_t r20, uint8_t wave, uint8_t c0) {
    // Register offsets 0 and 3 are channel 0's two operators. The key must be off and the old note
    // released before this is called again, since an attack starts on the change from key off to
    // key on.
    opl(0x20, r20);
    opl(0x40, 0x00);
    opl(0x60, 0xF0);
    opl(0x80, 0x04);
    opl(0xE0, wave);
    opl(0x63, 0x00);  // the carrier: attack 0, never sounds
    opl(0xC0, c0);
    opl(0xA0, 0x41);
    opl(0xB0, 0x31);  // key on, block 4, F-number 141h: 377 Hz
}

struct Heard {
    int16_t min, max;
    double fundamental, second;
};

Heard listen(double seconds, double f) {
    Capture cap;
    cap.start();
    run_for(uint64_t(seconds * 1e12), &cap);
    // The extremes start at zero, so a waveform without a negative half leaves min at 0 or just
    // below.
    Heard h{0, 0, 0, 0};
    // Skips the first 50 ms so that the start of the note counts in neither the extremes nor the
    // amplitudes.
    for (size_t i = 2400; i < cap.s.size(); ++i) {
        h.min = std::min(h.min, cap.s[i]);
        h.max = std::max(h.max, cap.s[i]);
    }
    h.fundamental = amplitude_at(cap.s, 2400, cap.s.size(), f);
    h.second = amplitude_at(cap.s, 2400, cap.s.size(), 2 * f);
    return h;
}

TEST_F(Adlib, WaveformsNeedTheSelectEnableBit) {
    struct Case {
        const char* label;
        uint8_t enable, wave;
        bool has_negative_half;
    };
    const Case cases[] = {
        {"sine", 0x20, 0, true},
        {"half sine", 0x20, 1, false},
        {"absolute sine", 0x20, 2, false},
        {"quarter pulses", 0x20, 3, false},
        {"half sine without the enable bit plays a sine", 0x00, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Bit 5 of register 01h lets the wave select registers act; with it clear, wave 1 must
        // still sound as a full sine.
        opl(0x01, c.enable);
        solo(0x21, c.wave, 0x01);
        // F-number 141h is 321, so the pitch is 321 x 49716 / 65536, about 243.5 Hz.
        Heard h = listen(0.2, 0x141 * 49716.0 / 65536);
        EXPECT_GT(h.max, 6000);
        if (c.has_negative_half)
            EXPECT_LT(h.min, -6000);
        else
            EXPECT_GT(h.min, -100);
        // Drops the key bit from the 31h that solo wrote and keeps block and F-number, so the next
        // solo makes a fresh key-on.
        opl(0xB0, 0x11);
        run_for(2 * pc::kPsPerSecond);
    }
}

TEST_F(Adlib, FeedbackAddsHarmonics) {
    double f = 0x141 * 49716.0 / 65536;
    solo(0x21, 0, 0x01);
    Heard plain = listen(0.3, f);
    opl(0xB0, 0x11);
    run_for(2 * pc::kPsPerSecond);
    // 0Dh is 1101 in binary: bit 0 keeps the additive connection and bits 1 to 3 hold 6. The
    // operator's output then bends its own phase, which skews the sine and raises its second
    // harmonic.
    solo(0x21, 0, 0x0D);  // feedback 6
    Heard fed = listen(0.3, f);
    EXPECT_LT(plain.second, plain.fundamental * 0.01);
    EXPECT_GT(fed.second, fed.fundamental * 0.1);
}

TEST_F(Adlib, TremoloAndVibratoFollowTheirDepthBits) {
    struct Case {
        const char* label;
        uint8_t r20, bd;
        double level_ratio;  // loudest over softest 10 ms
        double pitch_ratio;  // highest over lowest 20 ms
    };
    // In register 20h bit 7 turns on tremolo and bit 6 vibrato; in BDh the same two bits choose
    // the greater depth. Loudest over softest is 10^(1/20) = 1.122 or 10^(4.8/20) = 1.738. Vibrato
    // swings 14 cents both ways, so the pitch ratio spans 28 cents: 2^(28/1200) = 1.0163.
    const Case cases[] = {
        {"neither", 0x21, 0x00, 1.0, 1.0},
        {"tremolo 1 dB", 0xA1, 0x00, 1.122, 1.0},
        {"tremolo 4.8 dB", 0xA1, 0x80, 1.738, 1.0},
        {"vibrato 14 cents", 0x61, 0x40, 1.0, 1.0163},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        opl(0xBD, c.bd);
        solo(c.r20, 0, 0x01);
        Capture cap;
        cap.start();
        run_for(600 * pc::kPsPerMs, &cap);
        double lo = 1e9, hi = 0, flo = 1e9, fhi = 0;
        // Steps of 10 ms from 50 ms on. Pitch gets a 20 ms window, twice that of the level, as it
        // needs more cycles to be measured closely.
        for (size_t i = 2400; i + 960 <= cap.s.size(); i += 480) {
            double r = rms(cap.s, i, i + 480);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
            double f = frequency(cap.s, i, i + 960);
            flo = std::min(flo, f);
            fhi = std::max(fhi, f);
        }
        // A 10 ms window holds about 2.4 cycles of the 243.5 Hz tone, not a whole number, so even
        // a steady tone's level wavers a little; hence the 6 percent.
        EXPECT_NEAR(hi / lo, c.level_ratio, 0.06 * c.level_ratio);
        EXPECT_NEAR(fhi / flo, c.pitch_ratio, 0.006);
        opl(0xB0, 0x11);
        run_for(2 * pc::kPsPerSecond);
    }
}

TEST_F(Adlib, RhythmBitsStrikeTheFivePercussionSounds) {
    // Every operator: attack 15, decay 4, sustain 0, release 6, level 0.
    for (int slot = 12; slot < 18; ++slot) {
        uint8_t o = pc::kOplSlotOffset[slot];
        opl(uint8_t(0x20 + o), 0x01);
        opl(uint8_t(0x40 + o), 0x00);
        opl(uint8_t(0x60 + o), 0xF4);
        opl(uint8_t(0x80 + o), 0x06);
    }
    opl(0xC6, 0x01);
    for (int ch = 6; ch < 9; ++ch) {
        opl(uint8_t(0xA0 + ch), 0x41);
        // The channels' own key bits stay off, so whatever sounds was struck by the bits of BDh.
        opl(uint8_t(0xB0 + ch), 0x11);  // block 4, key off
    }
    struct Case {
        const char* label;
        uint8_t bit;
    };
    const Case cases[] = {{"bass drum", 0x10}, {"snare drum", 0x08}, {"tom-tom", 0x04},
                          {"cymbal", 0x02},    {"hi-hat", 0x01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Capture cap;
        cap.start();
        opl(0xBD, uint8_t(0x20 | c.bit));
        run_for(50 * pc::kPsPerMs, &cap);
        // Lifts the drum's bit but leaves rhythm mode, bit 5, on, so the sound ends by its release
        // and the next case meets a silent chip.
        opl(0xBD, 0x20);
        run_for(2 * pc::kPsPerSecond, &cap);
        EXPECT_GT(rms(cap.s, 0, 2400), 1000) << "struck";
        EXPECT_LT(rms(cap.s, cap.s.size() - 4800, cap.s.size()), 20) << "released";
    }
    // Without rhythm mode the bits strike nothing.
    Capture cap;
    cap.start();
    // All five drum bits are set and bit 5 is clear.
    opl(0xBD, 0x1F);
    run_for(50 * pc::kPsPerMs, &cap);
    EXPECT_LT(rms(cap.s, 0, cap.s.size()), 20);
}

TEST_F(Adlib, AnyRegisterValuesRenderWithoutFault) {
    // Whatever a program writes, the chip renders it without a fault.
    uint32_t seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    Capture cap;
    cap.start();
    for (int i = 0; i < 20000; ++i) {
        pc::outb(0x388, rnd());
        pc::outb(0x389, rnd());
        // Lets 1 ms pass at every 64th pair of writes, 313 times in all, which makes about 15,000
        // samples and clears the 10,000 demanded below.
        if (i % 64 == 0) run_for(pc::kPsPerMs, &cap);
    }
    cap.take();
    ASSERT_GT(cap.s.size(), 10000u);
    EXPECT_GT(rms(cap.s, 0, cap.s.size()), 100) << "it did sound";
}

TEST_F(Adlib, TotalLevelAndKeyScalingAttenuate) {
    // F-number 3C0h in block 5: key scaling takes 21 - 2 x 6 = 9 dB at the
    // full 6 dB an octave, half of it at 3, a quarter at 1.5.
    struct Case {
        const char* label;
        uint8_t r40;
        double db;
    };
    // The low six bits count steps of 0.75 dB: 8 give 6 dB and 32 give 24 dB. The top two bits
    // choose the key scaling out of numeric order: 80h is 1.5 dB an octave, 40h is 3 and C0h is 6.
    const Case cases[] = {{"level 0", 0x00, 0.0},       {"total level 8", 0x08, 6.0},
                          {"total level 32", 0x20, 24.0}, {"key scaling 1.5 dB", 0x80, 2.25},
                          {"key scaling 3 dB", 0x40, 4.5},   {"key scaling 6 dB", 0xC0, 9.0}};
    double reference = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        opl(0x20, 0x21);
        opl(0x40, c.r40);
        opl(0x60, 0xF0);
        opl(0x80, 0x04);
        opl(0x63, 0x00);
        opl(0xC0, 0x01);
        opl(0xA0, 0xC0);
        opl(0xB0, 0x37);  // key on, block 5, F-number 3C0h
        Capture cap;
        cap.start();
        run_for(100 * pc::kPsPerMs, &cap);
        opl(0xB0, 0x17);
        double level = rms(cap.s, 480, cap.s.size());
        // The first case sets the reference, so the unattenuated one must stay at the head of the
        // table.
        if (reference == 0) reference = level;
        EXPECT_NEAR(20 * std::log10(reference / level), c.db, 0.3);
        run_for(2 * pc::kPsPerSecond);
    }
}

TEST_F(Adlib, WritesToRegistersThatDoNotExistChangeNothing) {
    auto render = [](bool junk) {
        boot("at386");
        Voice v;
        program(v);
        key(v, true);
        Capture cap;
        cap.start();
        // Gaps in the register map: operator offset 16h in 36h, 56h and F6h, for example, or a
        // tenth channel in A9h, B9h and C9h.
        const uint8_t regs[] = {0x00, 0x05, 0x06, 0x07, 0x09, 0x16, 0x1F, 0x36, 0x3E,
                                0x56, 0x7F, 0x9E, 0xA9, 0xAF, 0xB9, 0xBC, 0xC9, 0xF6, 0xFF};
        // Both runs make the same number of writes, the plain one sending 00h to register 08h, so
        // the clock stands at the same point and the two streams can be compared sample by sample.
        for (uint8_t r : regs) opl(junk ? r : 0x08, junk ? 0xFF : 0x00);
        run_for(100 * pc::kPsPerMs, &cap);
        pc::shutdown();
        return cap.s;
    };
    std::vector<int16_t> plain = render(false), with_junk = render(true);
    ASSERT_EQ(plain.size(), with_junk.size());
    EXPECT_TRUE(plain == with_junk);
    EXPECT_GT(rms(plain, 0, plain.size()), 1000);
    // render shut its machine down, so this gives TearDown one to shut down.
    boot("at386");
}

TEST_F(Adlib, ChipUsedAsAConverterReproducesTheWaveform) {
    // The set-up the sample output makes: one operator held at a frozen
    // phase near its peak, its total level then written per sample.
    const uint8_t setup[][2] = {{0x40, 0x3F}, {0x43, 0x3F}, {0x20, 0x21}, {0x60, 0xF0},
                                {0x80, 0xF0}, {0xC0, 0x01}, {0xE0, 0x00}, {0xB0, 0x01},
                                {0x43, 0x00}, {0xA0, 0x8F}, {0xB0, 0x2E}};
    // The last two writes key on F-number 28Fh in block 3, about 248.4 Hz. Its sine reaches the
    // first peak after a quarter period, about 1 ms.
    for (const auto& r : setup) opl(r[0], r[1]);
    // An interrupt during the wait would lengthen it and let the phase run past the peak.
    pc::cli();
    pc::outb(0x43, 0x00);
    uint16_t start = uint16_t(pc::inb(0x40) | (pc::inb(0x40) << 8));
    for (;;) {
        pc::outb(0x43, 0x00);
        uint16_t now = uint16_t(pc::inb(0x40) | (pc::inb(0x40) << 8));
        // The counter runs down, so start - now is the count gone by, and the 16-bit cast keeps it
        // right across a wrap.
        if (uint16_t(start - now) >= 2386) break;
    }
    pc::sti();
    // The key stays on while block and F-number go to zero. A zero F-number adds nothing to the
    // phase, so the operator holds its output where it stands.
    opl(0xB0, 0x20);
    opl(0xA0, 0x00);
    // Selects the total level register once; the loop then needs a single data write per sample.
    pc::outb(0x388, 0x40);

    Capture cap;
    cap.start();
    uint64_t t0 = pc::now_ps();
    constexpr int kRate = 8000, kCount = 4000;
    std::vector<double> expect;
    for (int i = 0; i < kCount; ++i) {
        int8_t s = int8_t(std::lround(100 * std::sin(2 * M_PI * 200.0 * i / kRate)));
        // Turns the signed sample into an attenuation, larger samples giving less. Sample 100 is
        // 64h, becomes 1Bh and gives level 3, or 2.25 dB; sample 0 gives 15; sample -100 is 9Ch,
        // becomes E3h and gives 28, or 21 dB.
        uint8_t v = uint8_t(uint8_t(s) ^ 0x7F);
        uint8_t tl = uint8_t(v >> 3);
        expect.push_back(std::pow(10.0, -0.75 * tl / 20.0));
        // Each time is worked out from t0, so the cost of the writes does not add up to a drift.
        pc::advance_to(t0 + uint64_t(i) * pc::kPsPerSecond / kRate);
        pc::outb(0x389, tl);
    }
    run_for(pc::kPsPerMs, &cap);
    // Average the stream over each converter sample, one chip sample late.
    std::vector<double> got;
    // Stops one short because each span ends where the next sample begins. At 8000 Hz a span is
    // 125 microseconds, or 6 stream samples.
    for (int i = 0; i < kCount - 1; ++i) {
        size_t a = cap.index_at(t0 + uint64_t(i) * pc::kPsPerSecond / kRate) + 1;
        size_t b = cap.index_at(t0 + uint64_t(i + 1) * pc::kPsPerSecond / kRate);
        double sum = 0;
        for (size_t k = a; k < b; ++k) sum += cap.s[k];
        got.push_back(sum / double(b - a));
    }
    double mg = 0, me = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        mg += got[i];
        me += expect[i];
    }
    mg /= double(got.size());
    me /= double(got.size());
    double cov = 0, vg = 0, ve = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        cov += (got[i] - mg) * (expect[i] - me);
        vg += (got[i] - mg) * (got[i] - mg);
        ve += (expect[i] - me) * (expect[i] - me);
    }
    // The correlation ignores gain and offset, so it checks the shape alone; the mean checked next
    // shows that the phase was frozen high on the sine.
    EXPECT_GT(cov / std::sqrt(vg * ve), 0.98) << "the stream follows the written levels";
    EXPECT_GT(mg, 2000) << "the frozen phase is near the sine's peak";
}

} // namespace
