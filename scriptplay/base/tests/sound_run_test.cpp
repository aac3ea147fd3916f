// The sound test program under pcrun on the profiles: the port logs of
// two runs the same, and the mixed stream carrying the sample's and the
// tone's 440 Hz (within 2 %) on the Blaster, the printer-port converter
// and the speaker.
#include "pc/sound/wav.h"
#include "pc/testing/pcrun_runner.h"
#include "pc/testing/sound_listen.h"
#include "tools/machine/link_file.h"
#include "tools/orv/song_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One parsed line of the port log: the time in seconds, then the port and the value, both read as
// hexadecimal.
struct LogLine {
    double t;
    unsigned port, value;
};

std::vector<LogLine> log_lines(const std::string& text) {
    std::vector<LogLine> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        LogLine l{};
        // A line that does not yield all three fields is skipped without an error, so the tests
        // check the size or the times they found.
        if (sscanf(line.c_str(), "%lf %x %x", &l.t, &l.port, &l.value) == 3) v.push_back(l);
    }
    return v;
}

class SoundRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into the array, so this has to be a writable buffer and
        // not a string literal.
        char tmpl[] = "/tmp/sptest_sound.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/SOUND.EXE", "sptest_sound", &error)) << error;
        // 5,512 samples at 11,025 a second last 0.5 s, which covers the window from 0.1 to 0.4 s
        // after the start that is measured below.
        ASSERT_TRUE(tools::write_file(dir_ + "/c/TONE.SND",
                                      tools::build_snd(0, 11025, tools::snd_sine(440, 11025, 5512))));
        ASSERT_TRUE(tools::write_file(dir_ + "/c/TWO.SND",
                                      tools::build_snd(0, 11025, tools::snd_sine(660, 11025, 2756))));
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Run {
        pc_test::PcrunRun r;
        std::string ports;
        std::string wav;
    };
    // The name keeps the log, the stream and the capture directory of each run apart, while drive
    // C: is shared by the runs of a test. The result holds the port log as text but only the path
    // of the stream.
    Run run(const std::string& name, const std::string& profile, const std::string& device) {
        const std::string log = dir_ + "/" + name + ".log", wav = dir_ + "/" + name + ".wav";
        Run out;
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name + ".run";
        files.text_capture = true;
        fs::create_directories(files.dir);
        out.r = pc_test::run_pcrun({"--headless", "--profile", profile, "--wav", wav, "--port-log", log,
                                    // The timer, the speaker, the DMA controller and the PIC, the
                                    // AdLib, the converter, the Blaster and the Spectrum.
                                    "--port-log-ports", "00-0F,20-21,40-43,61,81-87,388-389,378,220-22F,B88-B8B,F88,F8A,1388-138B",
                                    "--drive",
                                    "C=" + dir_ + "/c", "--cwd", "C:\\", "--run-bound", "20000", "SOUND.EXE",
                                    device},
                                   files);
        out.ports = pc_test::read_file(log);
        out.wav = wav;
        return out;
    }
    std::string dir_;
};

// The logs carry times as well as ports and values, so equal logs mean the same accesses at the
// same moments.
TEST_F(SoundRun, PortLogsOfTwoRunsAreTheSame) {
    struct Case {
        const char* profile;
        const char* found;
    } cases[] = {
        {"at386", "found 200F, playing on 4005, DMA 1, interrupt 7"},
        {"pas", "found 201B, playing on 4011, DMA 1, interrupt 7"},
        {"nocard", "found 2003, playing on 0003, DMA -1, interrupt -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        Run a = run(std::string(c.profile) + "_a", c.profile, "AUTO");
        Run b = run(std::string(c.profile) + "_b", c.profile, "AUTO");
        EXPECT_EQ(a.r.status, 1) << a.r.out;
        EXPECT_NE(a.r.screen.find(c.found), std::string::npos) << a.r.screen << a.r.out;
        // TONE.SND alone is one play, and the list entries 0,1 and 1,1 add one each before 0,FFFF
        // ends it: 1 + 1 + 1 = 3.
        EXPECT_NE(a.r.screen.find("plays: 3"), std::string::npos) << a.r.screen;
        EXPECT_NE(a.r.screen.find("all freed"), std::string::npos) << a.r.screen;
        // Two empty logs would also be equal, so the log has to have content.
        EXPECT_GT(log_lines(a.ports).size(), 100u);
        EXPECT_TRUE(a.ports == b.ports) << "the port logs differ";
    }
}

TEST_F(SoundRun, TheStreamCarriesTheFrequency) {
    struct Case {
        const char* label;
        const char* profile;
        const char* device;
        unsigned start_port, start_value;  // the write that starts the sample, 0x100: any value
    } cases[] = {
        {"the Blaster by DMA", "at386", "SB", 0x22C, 0x14},
        {"the printer-port converter", "nocard", "LPT", 0x378, 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Run a = run(c.device, c.profile, c.device);
        ASSERT_EQ(a.r.status, 1) << a.r.out;
        uint32_t rate = 0;
        std::vector<int16_t> s;
        std::string error;
        ASSERT_TRUE(pc::wav_read(a.wav, &rate, &s, &error)) << error;
        const auto lines = log_lines(a.ports);
        double sample_at = -1, tone_at = -1;
        for (const LogLine& l : lines) {
            // The sample counts from its first matching line, but the tone from the last one on
            // port 42h, because the program sounds the speaker after all its samples.
            if (sample_at < 0 && l.port == c.start_port && (c.start_value == 0x100 || l.value == c.start_value))
                sample_at = l.t;
            if (l.port == 0x42) tone_at = l.t;
        }
        ASSERT_GE(sample_at, 0);
        ASSERT_GT(tone_at, sample_at);
        for (auto [what, at] : {std::pair<const char*, double>{"the sample", sample_at}, {"the tone", tone_at}}) {
            SCOPED_TRACE(what);
            // The log's times index the stream directly: a start at 2.0 s and a rate of 44,100
            // give samples 92,610 to 105,840. Both sounds last half a second, so the window ends
            // before they do.
            const size_t from = size_t((at + 0.1) * rate), to = size_t((at + 0.4) * rate);
            ASSERT_LT(to, s.size());
            // The level is checked first, since a frequency measured on near silence would mean
            // nothing.
            EXPECT_GT(sound_test::rms(s, from, to), 300.0);
            EXPECT_NEAR(sound_test::frequency(s, from, to), 440.0, 8.8);
        }
    }
}

}  // namespace
