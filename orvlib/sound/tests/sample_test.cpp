// The sample player: .SND headers, the converter's bytes at the port the
// BIOS names, the timer's divisor and the BIOS's share of the interrupts,
// passes and repeats, sequences, fades in the mixed stream, the speaker's
// thresholds in the timer's speaker log, the Sound Blaster's commands,
// what the end puts back, samples and songs sharing interrupt 8, rate
// changes, the waits and their bound, the hooks, the tone list; and the
// sound devices as gx_init asks them: the Sound Blaster's base and the DSP
// port handed to the player, the speaker's tone on timer channel 2.
#include "sound_fixture.h"

#include "orvlib/fatal.h"
#include "orvlib/gx/surface.h"
#include "pc/chipset/pit.h"
#include "pc/testing/sound_listen.h"

namespace {

using libtest::LibFixture;
using namespace tools;

constexpr double kPitHz = 1193182.0;

class LibSound : public LibFixture {};

TEST_F(LibSound, TheBlasterSearchFindsTheCardItsBaseAndItsDspPort) {
    struct Case {
        const char* profile;
        uint16_t base, dsp_port;
        bool found;
    } cases[] = {
        {"at386", 0x220, 0x22C, true},
        {"noadlib", 0x220, 0x22C, true},
        {"nocard", 0, 0, false},
        {"pas", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        reboot(c.profile);
        snd_blaster_base = 0;
        smp_blaster_port = 0;
        lib_config.sound_detected = SOUND_SPEAKER;
        snd_detect_blaster();
        EXPECT_EQ(snd_blaster_base, c.base);
        EXPECT_EQ(smp_blaster_port, c.dsp_port);
        EXPECT_EQ((lib_config.sound_detected & SOUND_BLASTER) != 0, c.found);
    }
}

TEST_F(LibSound, TheSpeakerToneSetsChannelTwoAndOpensTheGate) {
    struct Case {
        const char* label;
        uint16_t sound_flags;
        int16_t frequency;
        uint32_t reload;  // channel 2's count, 0 when untouched
        uint8_t gate;     // port 61h bits 0-1 afterwards
    } cases[] = {
        {"3,000 Hz", SOUND_SPEAKER, 3000, 397, 3},
        {"5,000 Hz", SOUND_SPEAKER, 5000, 238, 3},
        {"1,000 Hz", SOUND_DAC, 1000, 1193, 3},
        {"the lowest tone", SOUND_SPEAKER, 19, 62799, 3},
        {"below the timer's reach", SOUND_SPEAKER, 18, 0, 0},
        {"no sound", 0, 3000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reboot("at386");
        uint32_t before = pc::pit_reload(2);
        lib_config.sound_flags = c.sound_flags;
        snd_speaker_tone(c.frequency);
        EXPECT_EQ(pc::pit_reload(2), c.reload ? c.reload : before);
        if (c.reload) {
            EXPECT_EQ(pc::pit_mode(2), 3) << "a square wave";
        }
        EXPECT_EQ(pc::port61_bits() & 0x03, c.gate);
        snd_speaker_off();
        EXPECT_EQ(pc::port61_bits() & 0x03, 0);
    }
}

class Samples : public sndtest::SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        lib_config.sound_flags = SOUND_DAC;
        lib_config.speed_class = 1;
        lib_config.dac_port = 1;
        for (uint16_t p : {0x378, 0x278, 0x3E0, 0x22C, 0x40}) pc::watch_port_writes(p);
        bios_ = pc::get_vector(8);
        pc::sti();
    }
    Sample* load(const Bytes& data, uint16_t rate, uint8_t threshold = 0, const char* name = "S.SND") {
        put(name, build_snd(threshold, rate, data));
        return smp_load(name);
    }
    // Lets the player run until it is silent (or the time is up).
    static void play_out(uint64_t limit_ps = 200 * pc::kPsPerSecond) {
        const uint64_t end = pc::now_ps() + limit_ps;
        while (smp_playing && pc::now_ps() < end) pc::idle();
    }
    // The converter's bytes in order.
    static Bytes converter_bytes(uint16_t port = 0x378) {
        Bytes b;
        for (const pc::PortWrite& w : writes_to(port)) b.push_back(w.value);
        return b;
    }
    // Bytes as runs: (value, count).
    static std::vector<std::pair<uint8_t, size_t>> runs(const Bytes& b) {
        std::vector<std::pair<uint8_t, size_t>> r;
        for (uint8_t v : b) {
            if (!r.empty() && r.back().first == v)
                ++r.back().second;
            else
                r.push_back({v, 1});
        }
        return r;
    }
    void expect_idle_machine() {
        EXPECT_EQ(smp_playing, 0);
        EXPECT_EQ(pc::get_vector(8), bios_) << "the vector back";
        EXPECT_EQ(pc::pit_reload(0), 65536u) << "the BIOS's divisor back";
        EXPECT_EQ(pc::port61_bits() & 3, 0) << "the speaker off";
        EXPECT_EQ(tmr_sample_link, nullptr);
    }
    pc::FarPtr bios_;
};

TEST_F(Samples, LoadingReadsTheHeaderAndRefusesWhatCannotPlay) {
    struct Case {
        const char* label;
        Bytes file;
        bool loads;
        uint16_t threshold, rate, divisor, ratio;
        uint32_t length;
    } cases[] = {
        {"threshold 0 is 8", build_snd(0x00, 8000, Bytes(10, 1)), true, 8, 8000, 149, 439, 10},
        {"threshold 85h is 5", build_snd(0x85, 8000, Bytes(10, 1)), true, 5, 8000, 149, 439, 10},
        {"threshold 80h is 0", build_snd(0x80, 8000, Bytes(10, 1)), true, 0, 8000, 149, 439, 10},
        {"11,025 Hz", build_snd(0x7F, 11025, Bytes(3, 1)), true, 127, 11025, 108, 605, 3},
        {"a length past the file is cut to it", build_snd(8, 8000, Bytes(10, 1), 5000), true, 8, 8000, 149, 439, 10},
        {"a length short of the file", build_snd(8, 8000, Bytes(10, 1), 4), true, 8, 8000, 149, 439, 4},
        {"18 Hz: the slowest divisor and a ratio of 1", build_snd(8, 18, Bytes(2, 1)), true, 8, 18, 0, 1, 2},
        {"rate 0 is refused", build_snd(8, 0, Bytes(10, 1)), false, 0, 0, 0, 0, 0},
        {"no bytes is refused", build_snd(8, 8000, {}), false, 0, 0, 0, 0, 0},
        {"a header cut short is refused", cut_short(build_snd(8, 8000, Bytes(10, 1)), 5), false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("T.SND", c.file);
        const int16_t blocks = mem_heaps[0].count;
        Sample* s = smp_load("t.snd");
        EXPECT_EQ(s != nullptr, c.loads);
        if (!s) {
            EXPECT_EQ(mem_heaps[0].count, blocks) << "nothing kept";
            continue;
        }
        EXPECT_EQ(mem_heaps[0].count, blocks + 2) << "the record and the file";
        EXPECT_EQ(uint16_t(s->threshold), c.threshold);
        EXPECT_EQ(uint16_t(s->rate), c.rate);
        EXPECT_EQ(uint16_t(s->divisor), c.divisor);
        EXPECT_EQ(uint16_t(s->ratio), c.ratio);
        EXPECT_EQ(uint32_t(s->length), c.length);
        EXPECT_EQ(*pc::mem_at(pc::FarPtr::from_dword(s->data)), 1) << "the data after the six bytes of the head";
        smp_free(s);
        EXPECT_EQ(mem_heaps[0].count, blocks);
    }
}

TEST_F(Samples, WithoutASampleDeviceNothingLoadsOrPlays) {
    put("T.SND", build_snd(8, 8000, Bytes(10, 1)));
    lib_config.sound_flags = SOUND_DAC;
    Sample* s = smp_load("t.snd");
    ASSERT_NE(s, nullptr);
    for (uint16_t flags : {uint16_t(SOUND_ADLIB), uint16_t(0), uint16_t(SOUND_UNDECIDED)}) {
        SCOPED_TRACE(flags);
        lib_config.sound_flags = flags;
        const int16_t blocks = mem_heaps[0].count;
        EXPECT_EQ(smp_load("gone.snd"), nullptr) << "nothing is read: no fatal error";
        smp_playing = 1;
        smp_play(s, 1, 0);
        EXPECT_EQ(smp_playing, 0);
        Sample* table[] = {s};
        const int16_t seq[] = {0, 1, 0, -1};
        smp_play_sequence(table, seq, 0);
        EXPECT_EQ(smp_playing, 0);
        smp_free(s);
        EXPECT_EQ(mem_heaps[0].count, blocks) << "nothing freed";
        EXPECT_EQ(pc::get_vector(8), bios_);
    }
    lib_config.sound_flags = SOUND_DAC;
    smp_free(s);
}

// The bytes go out XOR 7Fh, one an interrupt, at the first or second
// printer port the BIOS names, or at 3E0h.
TEST_F(Samples, TheConverterGetsEachByteAtThePortTheBiosNames) {
    struct Case {
        const char* label;
        int16_t dac_port;
        uint16_t lpt2;  // the word at 0040:000A
        uint16_t port;  // 0: none written
    } cases[] = {
        {"LPT1 from 0040:0008", 1, 0, 0x378},
        {"LPT2 from 0040:000A", 2, 0x278, 0x278},
        {"3E0h", -1, 0x278, 0x3E0},
        {"no second printer port: silence, not port 0", 2, 0, 0},
    };
    const Bytes data = {0x00, 0x7F, 0x80, 0xFF, 0x12};
    for (int16_t speed : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.label << (speed ? ", fast" : ", slow"));
            lib_config.speed_class = speed;
            lib_config.dac_port = c.dac_port;
            pc::pokew(pc::bda(0x0A), c.lpt2);
            Sample* s = load(data, 8000);
            clear_log();
            pc::watch_port_writes(0);
            smp_play(s, 1, 0);
            play_out();
            const Bytes want = {0x7F, 0x00, 0xFF, 0x80, 0x6D};
            for (uint16_t p : {0x378, 0x278, 0x3E0}) EXPECT_EQ(converter_bytes(p), p == c.port ? want : Bytes{}) << p;
            EXPECT_TRUE(writes_to(0).empty());
            pc::watch_port_writes(0, false);
            expect_idle_machine();
            smp_free(s);
        }
    }
}

// 8,000 Hz: divisor 149, and every 439th interrupt reaches the BIOS, which
// so keeps the time of day at 18.2 ticks a second.
TEST_F(Samples, At8000HzTheDivisorIs149AndTheBiosGetsEvery439th) {
    Sample* s = load(snd_sine(500, 11025, 4000), 11025);
    smp_play(s, 0, 8000);
    EXPECT_EQ(pc::pit_reload(0), 149u);
    EXPECT_EQ(smp_engine.ratio, 439);
    EXPECT_EQ(smp_rate, 8000);
    // In step with the new count, then count interrupts and BIOS ticks.
    while (smp_engine.calls < 10) pc::idle();
    while (smp_engine.accumulator != 0) pc::idle();
    const uint32_t calls0 = smp_engine.calls, ticks0 = bios_ticks();
    const uint64_t t0 = pc::now_ps();
    while (smp_engine.calls - calls0 < 439u * 40u) pc::idle();
    EXPECT_EQ(bios_ticks() - ticks0, 40u);
    const double seconds = double(pc::now_ps() - t0) / pc::kPsPerSecond;
    EXPECT_NEAR(40 / seconds, kPitHz / 149 / 439, 0.05);
    EXPECT_NEAR(40 / seconds, 18.2, 0.1);
    smp_stop(0);
    expect_idle_machine();
    smp_free(s);
}

TEST_F(Samples, RepeatsArePasses) {
    struct Case {
        const char* label;
        int16_t repeat;
        uint16_t passes;
    } cases[] = {
        {"once", 1, 1}, {"three times", 3, 3}, {"-1 once", -1, 1}, {"0 is 32,767 passes", 0, 32767},
    };
    Sample* s = load({0x10, 0x20}, 20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        smp_play(s, c.repeat, 0);
        EXPECT_EQ(smp_engine.repeat, c.repeat == 0 ? 32767 : uint16_t(c.repeat));
        const uint64_t t0 = pc::now_ps();
        play_out();
        EXPECT_EQ(smp_passes, c.passes);
        // Two bytes a pass at the timer's 20,000 Hz (divisor 59).
        EXPECT_NEAR(double(pc::now_ps() - t0) / pc::kPsPerSecond, 2.0 * c.passes * 59 / kPitHz, 1e-4);
        expect_idle_machine();
    }
    smp_free(s);
}

TEST_F(Samples, SequencesPlayTheirPairsInOrder) {
    // Three samples of distinct bytes, lengths and rates.
    Sample* a = load(Bytes(3, 0x10), 8000, 0, "A.SND");
    Sample* b = load(Bytes(2, 0x20), 11025, 0, "B.SND");
    Sample* c = load(Bytes(4, 0x30), 16000, 0, "C.SND");
    Sample* table[] = {a, b, c};
    const uint8_t A = 0x10 ^ 0x7F, B = 0x20 ^ 0x7F, C = 0x30 ^ 0x7F;
    struct Case {
        const char* label;
        std::vector<int16_t> sequence;
        std::vector<std::pair<uint8_t, size_t>> runs;
        bool stops;  // by itself
        std::vector<uint16_t> divisors;  // programmed, in order (the first ones)
    } cases[] = {
        {"0 1, 1 100, -1", {0, 1, 1, 100, -1, -1}, {{A, 3}, {B, 200}}, true, {149, 108, 0}},
        {"0 1, 1 1, 2 1, 0 (again)", {0, 1, 1, 1, 2, 1, 0, 0},
         {{A, 3}, {B, 2}, {C, 4}, {A, 3}, {B, 2}, {C, 4}, {A, 3}, {B, 2}, {C, 4}}, false,
         {149, 108, 74, 149, 108, 74, 149, 108, 74}},
        {"a first pair of count 0 plays twice", {2, 0, 0, 1, -1, -1}, {{C, 8}}, true, {74, 0}},
        {"a sample that did not load ends it", {0, 2, 3, 1, 1, 1}, {{A, 6}}, true, {149, 0}},
    };
    Sample* with_gap[] = {a, b, c, nullptr};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        clear_log();
        smp_play_sequence(with_gap, k.sequence.data(), 0);
        EXPECT_EQ(smp_rate, uint16_t(with_gap[k.sequence[0]]->rate)) << "the first pair's rate";
        if (k.stops) {
            play_out();
        } else {
            // Three rounds of 9 bytes, then stopped.
            while (smp_engine.calls < 27) pc::idle();
            smp_stop(0);
        }
        EXPECT_EQ(runs(converter_bytes()), k.runs);
        // Each pair's sample programs its own divisor.
        std::vector<uint16_t> divisors;
        const std::vector<pc::PortWrite> w = writes_to(0x40);
        for (size_t i = 0; i + 1 < w.size(); i += 2) divisors.push_back(uint16_t(w[i].value | (w[i + 1].value << 8)));
        ASSERT_GE(divisors.size(), k.divisors.size());
        divisors.resize(k.divisors.size());
        EXPECT_EQ(divisors, k.divisors);
        expect_idle_machine();
    }
    (void)table;
    smp_free(a);
    smp_free(b);
    smp_free(c);
}

// The mixed stream (as the WAV file gets it): a fade-in of -20 ramps over
// 2 seconds on a fast machine's converter, and starts at full level on a
// slow one, on the speaker and on the Sound Blaster.
TEST_F(Samples, AFadeInRampsOnlyOnAFastMachinesConverter) {
    struct Case {
        const char* label;
        uint16_t flags;
        int16_t speed;
        bool ramps;
    } cases[] = {
        {"converter, fast", SOUND_DAC, 1, true},
        {"converter, slow", SOUND_DAC, 0, false},
        {"speaker", SOUND_SPEAKER | SOUND_DAC, 1, false},
        {"Sound Blaster", SOUND_BLASTER, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lib_config.sound_flags = c.flags;
        lib_config.speed_class = c.speed;
        smp_blaster_port = 0x22C;
        Sample* s = load(snd_sine(400, 8000, 8000, 120), 8000, 20);
        sound_test::Capture cap;
        cap.start();
        smp_play(s, 5, -20);
        EXPECT_EQ(smp_engine.envelope, c.ramps ? SMP_FADE_IN : SMP_PLAIN);
        EXPECT_EQ(smp_engine.step, c.ramps ? 2 : 0) << "32767 / (20 x 8000 / 10)";
        const uint64_t t0 = pc::now_ps();
        sound_test::run_for(3 * pc::kPsPerSecond, &cap);
        smp_stop(0);
        auto level = [&](double at) {
            size_t i = cap.index_at(t0 + uint64_t(at * pc::kPsPerSecond));
            return sound_test::rms(cap.s, i, i + 4800);
        };
        const double full = level(2.4);
        ASSERT_GT(full, 100.0);
        if (c.ramps) {
            EXPECT_NEAR(level(0.45) / full, 0.25, 0.06);
            EXPECT_NEAR(level(0.95) / full, 0.50, 0.06);
            EXPECT_NEAR(level(1.45) / full, 0.75, 0.06);
            EXPECT_NEAR(level(2.1) / full, 1.0, 0.05);
        } else {
            for (double at : {0.05, 0.5, 1.0, 1.5}) EXPECT_NEAR(level(at) / full, 1.0, 0.1) << at;
        }
        smp_free(s);
    }
}

TEST_F(Samples, AStopWithAFadeLoopsTheSampleUntilTheFadeEnds) {
    Sample* s = load(snd_sine(400, 8000, 100, 120), 8000);  // 12.5 ms a pass
    smp_play(s, 1, 0);
    while (smp_engine.calls < 10) pc::idle();
    const uint64_t t0 = pc::now_ps();
    smp_stop(20);
    EXPECT_EQ(smp_engine.envelope, SMP_FADE_OUT);
    EXPECT_EQ(smp_engine.step, -2);
    EXPECT_EQ(smp_playing, 1);
    play_out();
    const double seconds = double(pc::now_ps() - t0) / pc::kPsPerSecond;
    EXPECT_NEAR(seconds, 16383.0 / (kPitHz / 149), 0.01) << "about 2 seconds";
    EXPECT_GT(smp_passes, 150u) << "looping all along";
    expect_idle_machine();
    // The speaker and a slow machine stop at once.
    for (int k = 0; k < 2; ++k) {
        lib_config.sound_flags = k ? SOUND_SPEAKER : SOUND_DAC;
        lib_config.speed_class = int16_t(k ? 1 : 0);
        smp_play(s, 1, 0);
        smp_stop(20);
        expect_idle_machine();
    }
    smp_free(s);
}

// Fade steps: 32767 over tenths x rate / 10, at least 1, and 1 where that
// denominator is 0 (it would divide by zero).
TEST_F(Samples, FadeStepsAndTheirZeroDenominator) {
    struct Case {
        const char* label;
        uint16_t rate;
        int16_t tenths;
        int16_t step;
    } cases[] = {
        {"2 s at 8,000 Hz", 8000, 20, 2},
        {"0.1 s at 8,000 Hz", 8000, 1, 40},
        {"10 s at 11,025 Hz: below 1 gives 1", 11025, 100, 1},
        {"0.1 s at 9 Hz: a zero denominator gives 1", 9, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sample* s = load(Bytes(4000, 0x10), c.rate);
        smp_play(s, 0, int16_t(-c.tenths));
        EXPECT_EQ(smp_engine.step, c.step) << "fade-in";
        smp_stop(c.tenths);
        EXPECT_EQ(smp_engine.step, -c.step) << "fade-out";
        smp_stop(0);
        expect_idle_machine();
        smp_free(s);
    }
}

// Threshold 8: a byte of +7 or more sets the speaker's data bit, -9 or
// less clears it, the bytes between leave it (the timer's speaker log).
TEST_F(Samples, TheSpeakerFollowsItsThresholds) {
    lib_config.sound_flags = SOUND_SPEAKER;
    struct Case {
        const char* label;
        uint8_t threshold;
        Bytes data;
        std::vector<uint8_t> bits;  // bit 1 at each change of port 61h
    } cases[] = {
        {"threshold 8", 0, {7, 0, 6, 0xF7, 0xF8, 100, 0x9C}, {2, 0, 2, 0}},
        {"+6 and -8 change nothing", 8, {6, 0xF8, 6}, {}},
        {"threshold 5, the end clearing the bit", 0x85, {4, 0xFA, 0xFB, 5}, {2, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sample* s = load(c.data, 8000, c.threshold);
        const pc::PitState& pit = pc::pit_state();
        const uint64_t from = pit.speaker_events;
        smp_play(s, 1, 0);
        play_out();
        std::vector<uint8_t> bits;
        std::vector<uint64_t> at;
        for (uint64_t n = from; n < pit.speaker_events; ++n) {
            const pc::SpeakerEvent& e = pit.speaker_log[n % pc::kSpeakerLogSize];
            bits.push_back(e.port61 & 2);
            at.push_back(e.at_ps);
        }
        EXPECT_EQ(bits, c.bits);
        // One change an interrupt at most: 149 timer counts apart or more
        // (but the end's, in the interrupt of the last byte).
        const size_t changes = at.size() - (c.bits.size() == 4 && c.threshold == 0x85 ? 1 : 0);
        for (size_t i = 1; i < changes; ++i) EXPECT_GE(double(at[i] - at[i - 1]) * kPitHz / 1e12, 148.0);
        expect_idle_machine();
        smp_free(s);
    }
}

// The Sound Blaster: speaker on (D1h), 10h and the byte XOR 80h for each
// byte, speaker off (D3h) at the end; without a card the passes take the
// same time and no DSP port is written.
TEST_F(Samples, TheSoundBlastersDirectOutput) {
    const Bytes data = {0x00, 0x7F, 0x80, 0x12};
    double seconds[2] = {0, 0};
    for (int card = 1; card >= 0; --card) {
        SCOPED_TRACE(card ? "a card" : "the word without a card");
        if (!card) {
            reboot_sound("nocard");
            for (uint16_t p : {0x22C, 0x378}) pc::watch_port_writes(p);
            pc::sti();
        }
        lib_config.sound_flags = SOUND_BLASTER;
        lib_config.sound_detected = SOUND_SPEAKER;
        snd_detect_blaster();
        EXPECT_EQ(smp_blaster_port, card ? 0x22C : 0);
        Sample* s = load(data, 8000);
        clear_log();
        smp_play(s, 2, 0);
        const uint64_t t0 = pc::now_ps();
        play_out();
        seconds[card] = double(pc::now_ps() - t0) / pc::kPsPerSecond;
        EXPECT_EQ(smp_passes, 2u);
        Bytes want;
        if (card) {
            want = {0xD1};
            for (int pass = 0; pass < 2; ++pass)
                for (uint8_t b : data) {
                    want.push_back(0x10);
                    want.push_back(uint8_t(b ^ 0x80));
                }
            want.push_back(0xD3);
        }
        EXPECT_EQ(converter_bytes(0x22C), want);
        EXPECT_TRUE(writes_to(0x378).empty());
        // smp_stop on a Blaster says D3h first, then the stop says it again.
        smp_play(s, 0, 0);
        clear_log();
        smp_stop(20);
        EXPECT_EQ(converter_bytes(0x22C), (card ? Bytes{0xD3, 0xD3} : Bytes{}));
        expect_idle_machine();
        smp_free(s);
    }
    EXPECT_NEAR(seconds[0], seconds[1], 1e-4) << "the same pass timing";
}

// The end puts back what ran before: the vector, the BIOS's divisor (not
// start-up's calibration) and the speaker off.
TEST_F(Samples, TheEndPutsBackTheVectorTheDivisorAndPort61) {
    smp_install_hooks();
    ASSERT_NE(smp_rate_hook, nullptr);
    smp_rate_hook(41000);  // as gx_init hands on its calibration
    EXPECT_EQ(smp_standard_divisor, 41000);
    for (uint16_t flags : {SOUND_DAC, SOUND_SPEAKER, SOUND_BLASTER}) {
        SCOPED_TRACE(flags);
        lib_config.sound_flags = flags;
        smp_blaster_port = 0x22C;
        Sample* s = load({0x70, 0x90, 0x70, 0x90}, 8000, 1);
        smp_play(s, 3, 0);
        EXPECT_NE(pc::get_vector(8), bios_);
        EXPECT_EQ(pc::pit_reload(0), 149u);
        play_out();
        expect_idle_machine();
        // The stop hook stops at once, as a fatal error or gxclose call it.
        smp_play(s, 0, 0);
        smp_stop_hook(0);
        expect_idle_machine();
        smp_free(s);
    }
    smp_rate_hook = nullptr;
    smp_stop_hook = nullptr;
}

// A sample while a song plays: the song's handler is below the sample's,
// gets the BIOS's 18.2 calls a second and passes each to the BIOS; a
// tempo change meanwhile waits; the end gives the song its divisor back.
TEST_F(Samples, ASampleInsideASongLeavesTheSongsHandlerAndTempo) {
    lib_config.sound_flags = SOUND_DAC | SOUND_ADLIB;
    opl_init();
    Song* song = nullptr;
    {
        MdySong m;
        m.events.push_back({1, mdy_note_on(0, 60, 100)});
        m.events.push_back({50, mdy_tempo(2, 0)});
        m.events.push_back({1000, mdy_note_off(0)});
        put("S.MDY", build_mdy(m));
        song = song_load("s.mdy");
    }
    song_play(song, nullptr, 1, 0);
    const pc::FarPtr song_handler = pc::get_vector(8);
    EXPECT_EQ(pc::pit_reload(0), 6214u);
    Sample* s = load(Bytes(8000 * 4, 0x10), 8000);  // 4 seconds
    smp_play(s, 1, 0);
    EXPECT_EQ(smp_engine.below, song_handler);
    EXPECT_EQ(pc::pit_reload(0), 149u);
    const uint32_t t0 = bios_ticks();
    const uint64_t p0 = pc::now_ps();
    // The song's tempo change comes 50 ticks in: at 18.2 a second now.
    while (tmr_state.divisor == 6214 && pc::now_ps() - p0 < 10 * pc::kPsPerSecond) pc::idle();
    EXPECT_EQ(tmr_state.divisor, 1193180 / 384) << "the new tempo, kept";
    EXPECT_EQ(pc::pit_reload(0), 149u) << "the sample's rate stays";
    play_out();
    const double seconds = double(pc::now_ps() - p0) / pc::kPsPerSecond;
    EXPECT_NEAR(double(bios_ticks() - t0) / seconds, 18.2, 0.4) << "the time of day does not slow down";
    EXPECT_EQ(smp_playing, 0);
    EXPECT_EQ(pc::get_vector(8), song_handler) << "the song's handler back";
    EXPECT_EQ(pc::pit_reload(0), uint32_t(1193180 / 384)) << "the song's divisor, not the BIOS's";
    EXPECT_TRUE(song_playing);
    song_stop();
    expect_idle_machine();
    song_free(song);
    smp_free(s);
}

// A song started while a sample plays goes in beneath the sample's
// handler; whichever ends first, the other keeps the timer and the vector
// chain is whole.
TEST_F(Samples, ASongInsideASampleLeavesInterrupt8Right) {
    lib_config.sound_flags = SOUND_DAC | SOUND_ADLIB;
    opl_init();
    MdySong m;
    m.events.push_back({1, mdy_note_on(0, 60, 100)});
    m.events.push_back({30, mdy_note_off(0)});
    put("S.MDY", build_mdy(m));
    Song* song = song_load("s.mdy");
    Sample* s = load(Bytes(800, 0x10), 8000);
    for (bool sample_first : {true, false}) {
        SCOPED_TRACE(sample_first ? "the sample ends first" : "the song ends first");
        smp_play(s, 0, 0);
        const pc::FarPtr sample_handler = pc::get_vector(8);
        song_play(song, nullptr, 1, 0);
        EXPECT_EQ(pc::get_vector(8), sample_handler) << "the sample's handler stays on top";
        EXPECT_EQ(pc::pit_reload(0), 149u) << "at the sample's rate";
        EXPECT_EQ(tmr_state.divisor, 6214) << "the song's, waiting";
        EXPECT_EQ(tmr_state.old_vector, bios_);
        // The song runs on the calls the sample passes down.
        const uint16_t c0 = tmr_state.countdown;
        while (tmr_state.countdown == c0) pc::idle();
        if (sample_first) {
            smp_stop(0);
            EXPECT_NE(pc::get_vector(8), bios_);
            EXPECT_EQ(pc::pit_reload(0), 6214u) << "the song's rate";
            EXPECT_TRUE(song_playing);
            song_stop();
        } else {
            song_stop();
            EXPECT_EQ(smp_engine.below, bios_) << "unlinked from beneath the sample";
            EXPECT_EQ(pc::get_vector(8), sample_handler);
            EXPECT_EQ(pc::pit_reload(0), 149u);
            EXPECT_TRUE(smp_playing);
            smp_stop(0);
        }
        expect_idle_machine();
        EXPECT_FALSE(tmr_installed());
    }
    song_free(song);
    smp_free(s);
}

TEST_F(Samples, ARateChangeKeepsThePlaceAmongTheBiosCalls) {
    Sample* s = load(Bytes(20000, 0x10), 8000);
    smp_play(nullptr, 0, 11025);
    EXPECT_EQ(smp_playing, 0) << "nothing plays: nothing changes";
    smp_play(s, 1, 0);
    while (smp_engine.accumulator != 200) pc::idle();
    pc::cli();
    smp_play(nullptr, 0, 11025);
    EXPECT_EQ(pc::pit_reload(0), 108u);
    EXPECT_EQ(smp_engine.ratio, 605);
    EXPECT_EQ(smp_engine.accumulator, 200 * 605 / 439);
    smp_play(nullptr, 0, -5);
    EXPECT_EQ(pc::pit_reload(0), 108u) << "no rate below 1";
    pc::sti();
    EXPECT_EQ(smp_rate, 8000) << "the fades keep the start's rate";
    smp_stop(0);
    expect_idle_machine();
    smp_free(s);
}

// A start waits for the sample that plays; the waits give up when the
// player's handler no longer gets the interrupts, rather than hang.
TEST_F(Samples, StartsWaitForTheEndAndTheWaitsAreBounded) {
    Sample* a = load(Bytes(800, 0x10), 8000, 0, "A.SND");  // 0.1 s
    Sample* b = load(Bytes(8, 0x20), 8000, 0, "B.SND");
    smp_play(a, 2, 0);
    const uint64_t t0 = pc::now_ps();
    clear_log();
    smp_play(b, 1, 0);
    EXPECT_NEAR(double(pc::now_ps() - t0) / pc::kPsPerSecond, 0.2, 0.01) << "after both passes of the first";
    play_out();
    EXPECT_EQ(runs(converter_bytes()).back(), (std::pair<uint8_t, size_t>{0x20 ^ 0x7F, 8}));
    // smp_wait_tick: until the end of the pass.
    smp_play(a, 3, 0);
    smp_wait_tick();
    EXPECT_EQ(smp_passes, 1u);
    EXPECT_EQ(smp_engine.count, 0u);
    smp_wait_tick();
    EXPECT_EQ(smp_passes, 2u);
    EXPECT_EQ(smp_position(), pc::mem_at(pc::FarPtr::from_dword(a->data)) + smp_engine.count);
    smp_stop(0);
    smp_wait_tick();  // nothing plays: at once
    // Someone took the vector from under the player: the wait stops it.
    smp_play(a, 0, 0);
    pc::set_vector(8, bios_);
    const uint64_t t1 = pc::now_ps();
    smp_play(b, 1, 0);
    EXPECT_LT(double(pc::now_ps() - t1) / pc::kPsPerSecond, 1.2);
    play_out();
    smp_free(a);
    smp_free(b);
    expect_idle_machine();
}

TEST_F(Samples, TheMasterVolumeScalesTheFastConverter) {
    Sample* s = load({0x40, 0xC0, 0x7F}, 8000);
    struct Case {
        int16_t volume;
        Bytes out;
    } cases[] = {
        {-1, {0x40 ^ 0x7F, 0xC0 ^ 0x7F, 0x7F ^ 0x7F}},
        {16384, {0x20 ^ 0x7F, 0xE0 ^ 0x7F, 0x3F ^ 0x7F}},
        {0, {0x7F, 0x7F, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        smp_set_volume(c.volume);
        clear_log();
        smp_play(s, 1, 0);
        play_out();
        EXPECT_EQ(converter_bytes(), c.out);
    }
    smp_set_volume(-1);
    EXPECT_EQ(smp_engine.volume, 32767);
    smp_free(s);
}

// gxclose silences the player through its hook and puts interrupt 8 back.
TEST_F(Samples, GxcloseStopsTheSample) {
    smp_install_hooks();
    lib_config.sound_flags = SOUND_SPEAKER;
    mem_done();
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    lib_config.sound_flags = SOUND_DAC;
    Sample* s = load(Bytes(800, 0x10), 8000);
    smp_play(s, 0, 0);
    smp_free(s);  // freed while it plays: stopped first
    EXPECT_EQ(smp_playing, 0);
    s = load(Bytes(800, 0x10), 8000);
    smp_play(s, 0, 0);
    // The blocks must go before gxclose's count; the sample's bytes stay
    // in the image for the handler meanwhile.
    mem_free(pc::mem_at(pc::FarPtr::from_dword(s->data)) - 6);
    mem_free(s);
    gxclose();
    expect_idle_machine();
    // A handler of the program left on interrupt 8 is taken away.
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    pc::set_vector(8, pc::make_stub([](pc::Regs& r) { pc::chain(pc::resident_stub(8), r); }));
    gxclose();
    EXPECT_EQ(pc::get_vector(8), bios_);
    smp_rate_hook = nullptr;
    smp_stop_hook = nullptr;
}

// The tone list: about 1,000 interrupts a second, each entry lasting its
// duration + 1 ms with its sweep, the BIOS every 55th; the end stops.
TEST_F(Samples, TheToneListSweepsAndEnds) {
    lib_config.sound_flags = SOUND_SPEAKER;
    const uint16_t list[] = {1000, 4, 0, 2000, 2, uint16_t(256 * 10), 0xFFFF};
    pc::watch_port_writes(0x42);
    smp_play_tones(list);
    EXPECT_EQ(pc::pit_reload(0), 1193u);
    const uint64_t t0 = pc::now_ps();
    play_out();
    EXPECT_EQ(smp_engine.calls, 5u + 3u);
    EXPECT_NEAR(double(pc::now_ps() - t0) / pc::kPsPerMs, 8.0, 1.1);
    // The tone each interrupt sent to channel 2, before its sweep.
    std::vector<uint16_t> counts;
    const std::vector<pc::PortWrite> w = writes_to(0x42);
    for (size_t i = 0; i + 1 < w.size(); i += 2) counts.push_back(uint16_t(w[i].value | (w[i + 1].value << 8)));
    const std::vector<uint16_t> want = {1193, 1193, 1193, 1193, 1193, 1193181 / 2000, 1193181 / 2010, 1193181 / 2020};
    EXPECT_EQ(counts, want);
    expect_idle_machine();
}


}  // namespace
