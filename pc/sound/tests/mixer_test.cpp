// The mixed stream as a listener gets it: the speaker's tones and toggled
// samples, the printer-port converters, the stream's timing against
// virtual time, the WAV file and the ring, and a sound that goes on
// across an attach.
#include "pc/testing/sound_listen.h"

#include "pc/chipset/pit.h"
#include "pc/sound/wav.h"

#include <cstdlib>
#include <unistd.h>

namespace {

using namespace sound_test;

class Mixer : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void TearDown() override { pc::shutdown(); }
};

void speaker_tone(uint16_t divisor) {
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 0x03));
    pc::outb(0x43, 0xB6);
    pc::outb(0x42, uint8_t(divisor));
    pc::outb(0x42, uint8_t(divisor >> 8));
}

TEST_F(Mixer, SpeakerToneIsASquareWaveOfTheTimersFrequency) {
    struct Case {
        const char* label;
        uint32_t hz;
    };
    const Case cases[] = {{"1 kHz", 1000}, {"440 Hz", 440}, {"3 kHz", 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Capture cap;
        cap.start();
        uint16_t divisor = uint16_t(1193181 / c.hz);
        speaker_tone(divisor);
        run_for(500 * pc::kPsPerMs, &cap);
        pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03));
        ASSERT_GE(cap.s.size(), 24000u);
        double expect = 1193181.0 / divisor;
        // Skip the DC blocker's settling.
        EXPECT_NEAR(frequency(cap.s, 4800, 24000), expect, expect * 0.002);
        // A square wave sits near its two levels nearly all the time.
        if (c.hz <= 1000) {
            double peak = 0;
            for (size_t i = 4800; i < 24000; ++i) peak = std::max(peak, std::fabs(double(cap.s[i])));
            size_t near = 0;
            for (size_t i = 4800; i < 24000; ++i)
                if (std::fabs(std::fabs(double(cap.s[i])) - peak) < peak * 0.15) ++near;
            EXPECT_GT(near, size_t((24000 - 4800) * 0.9));
            EXPECT_GT(peak, 6000);
        }
        run_for(300 * pc::kPsPerMs);
    }
}

TEST_F(Mixer, SpeakerOffIsSilent) {
    speaker_tone(1193);
    run_for(50 * pc::kPsPerMs);
    pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03));
    run_for(500 * pc::kPsPerMs);  // the blocker settles
    Capture cap;
    cap.start();
    run_for(200 * pc::kPsPerMs, &cap);
    EXPECT_LT(rms(cap.s, 0, cap.s.size()), 50);
}

TEST_F(Mixer, SpeakerBitTogglesAreHeardAtTheirTimes) {
    // A sample player's way: gate off, data bit toggled at each sample.
    pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03));
    Capture cap;
    cap.start();
    uint64_t t0 = pc::now_ps();
    uint8_t bits = 0;
    for (int i = 0; i < 1000; ++i) {  // 500 us per half period: 1 kHz
        bits ^= 0x02;
        pc::outb(0x61, uint8_t((pc::inb(0x61) & ~0x03) | bits));
        pc::advance_to(t0 + uint64_t(i + 1) * 500 * pc::kPsPerUs);
    }
    cap.take();
    EXPECT_NEAR(frequency(cap.s, 4800, cap.s.size()), 1000.0, 3.0);
    EXPECT_GT(rms(cap.s, 4800, cap.s.size()), 5000);
}

TEST_F(Mixer, ConverterBytesComeOutAtTheirVirtualTimes) {
    struct Case {
        const char* label;
        uint16_t port;
    };
    const Case cases[] = {{"printer port 378h", 0x378}, {"port 3E0h", 0x3E0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Capture cap;
        cap.start();
        uint64_t t0 = pc::now_ps();
        const uint8_t bytes[] = {0xFF, 0x00, 0xC0, 0x80};
        uint64_t at[4];
        for (int i = 0; i < 4; ++i) {
            pc::advance_to(t0 + uint64_t(i + 1) * 3 * pc::kPsPerMs + 7 * pc::kPsPerUs);
            at[i] = pc::now_ps();
            pc::outb(c.port, bytes[i]);
            EXPECT_EQ(pc::inb(c.port), bytes[i]) << "the data latch reads back";
        }
        run_for(3 * pc::kPsPerMs, &cap);
        for (int i = 0; i < 4; ++i) {
            double level = (int(bytes[i]) - 128) * 128.0;
            size_t k = cap.index_at(at[i]);
            // The sample before holds the old level, the ones after the new.
            EXPECT_NEAR(cap.s[k + 1], level, 1.0) << "byte " << i;
            EXPECT_NEAR(cap.s[k + 100], level, 1.0) << "byte " << i;
            double before = i ? (int(bytes[i - 1]) - 128) * 128.0 : 0.0;
            EXPECT_NEAR(cap.s[k - 1], before, 1.0) << "byte " << i;
        }
    }
}

// A render of a silent machine ending exactly where a sample ends, a time
// the stream's rate rounds down (so that it counts one sample short of
// it): that sample is made, the stream goes on unbroken.
TEST_F(Mixer, ASilentStreamRenderedToASampleBoundary) {
    for (int tries = 0; tries < 6; ++tries) {
        pc::mixer_flush();
        const uint64_t j = pc::mixer_samples() + 2;
        if (j % 3 == 0) {
            pc::advance(30 * pc::kPsPerUs);
            continue;
        }
        pc::advance_to(pc::mix_sample_ps(j));
        ASSERT_EQ(pc::now_ps(), pc::mix_sample_ps(j));
        pc::mixer_sync();
        EXPECT_EQ(pc::mixer_samples(), j);
        Capture cap;
        cap.start();
        run_for(20 * pc::kPsPerMs, &cap);
        EXPECT_NEAR(double(cap.s.size()), 960.0, 2.0);
        EXPECT_LT(rms(cap.s, 0, cap.s.size()), 1.0);
        return;
    }
    FAIL() << "no boundary to try";
}

TEST_F(Mixer, StreamCountsVirtualTimeAndSumsTheDevices) {
    uint64_t n0 = pc::mixer_samples();
    uint64_t t0 = pc::now_ps();
    run_for(2 * pc::kPsPerSecond);
    pc::mixer_sync();
    uint64_t expect = uint64_t((unsigned __int128)pc::now_ps() * 48000 / pc::kPsPerSecond) -
                      uint64_t((unsigned __int128)t0 * 48000 / pc::kPsPerSecond);
    EXPECT_EQ(pc::mixer_samples() - n0, expect);
    // Two converters add up.
    Capture cap;
    cap.start();
    pc::outb(0x378, 0x90);
    pc::outb(0x3E0, 0x88);
    run_for(pc::kPsPerMs, &cap);
    EXPECT_NEAR(cap.s.back(), (0x10 + 0x08) * 128.0, 1.0);
}

TEST_F(Mixer, RingSkipsAheadWhenTheConsumerFallsBehind) {
    run_for(4 * pc::kPsPerSecond);  // more than the ring holds, nobody reading
    pc::mixer_flush();
    int16_t buf[1024];
    uint64_t first;
    size_t n = pc::sound_ring_read(buf, 1024, &first);
    EXPECT_EQ(n, 1024u);
    EXPECT_EQ(first, pc::mixer_samples() - pc::kSoundRingCapacity);
}

TEST_F(Mixer, WavFileHoldsTheStreamAndAChainAppendsToIt) {
    pc::shutdown();
    char path[] = "/tmp/orv_mixer_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("PC_WAV", path, 1);
    boot("at386");
    uint64_t n_boot = pc::mixer_samples();
    speaker_tone(1193);
    run_for(300 * pc::kPsPerMs);
    uint64_t samples_first = pc::mixer_samples();
    // The next program of a chain attaches to the same image.
    int image_fd = dup(pc::image().fd());
    ASSERT_GE(image_fd, 0);
    pc::shutdown();
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::attach(image_fd, o, &error)) << error;
    run_for(300 * pc::kPsPerMs);  // the tone goes on: its state is in the image
    pc::mixer_sync();
    uint64_t total = pc::mixer_samples();
    pc::shutdown();
    close(image_fd);
    unsetenv("PC_WAV");

    uint32_t rate = 0;
    std::vector<int16_t> s;
    ASSERT_TRUE(pc::wav_read(path, &rate, &s, &error)) << error;
    unlink(path);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(s.size(), total - n_boot);
    size_t second = size_t(samples_first - n_boot);
    ASSERT_GT(s.size(), second + 9600);
    EXPECT_NEAR(frequency(s, second, second + 9600), 1000.15, 2.0)
        << "the second program keeps the tone";
    boot("at386");  // for TearDown
}

} // namespace
