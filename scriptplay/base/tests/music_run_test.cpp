// The music test program under pcrun: the port logs of two runs the same,
// the song's first notes keyed on, and the mixed stream sounding while
// the song plays and silent once the fade-out has stopped it.
#include "pc/sound/wav.h"
#include "pc/testing/pcrun_runner.h"
#include "pc/testing/sound_listen.h"
#include "tools/machine/link_file.h"
#include "tools/scriptplay/adl_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the same music program twice in a scratch directory and checks the first run's screen text,
// port log and recorded sound, with the second run there only to compare port logs. The log is
// decoded into timed register writes, and the times of the first key-on and the last write then
// choose which stretches of the WAV are measured. This relies on log times and the recording
// sharing one origin, in seconds.
struct Write {
    double t;
    unsigned reg, value;
};

// The chip's register writes: the index at 388h, then the data at 389h.
std::vector<Write> writes(const std::string& text) {
    // The index carries over from line to line, so several data writes after one index write all
    // go to that register. Lines that do not parse as a time and two hex numbers are skipped.
    std::vector<Write> v;
    std::istringstream in(text);
    std::string line;
    unsigned index = 0;
    while (std::getline(in, line)) {
        double t = 0;
        unsigned port = 0, value = 0;
        if (sscanf(line.c_str(), "%lf %x %x", &t, &port, &value) != 3) continue;
        if (port == 0x388) index = value;
        if (port == 0x389) v.push_back({t, index, value});
    }
    return v;
}

class MusicRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sptest_music.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/MUSIC.EXE", "sptest_music", &error)) << error;
        ASSERT_TRUE(tools::write_file(dir_ + "/c/SONG.ADL", tools::sample_adl_song()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct Run {
        pc_test::PcrunRun r;
        std::string ports;
        std::string wav;
    };
    Run run(const std::string& name) {
        // The name keeps the log, WAV and capture directory of each run apart; both runs share the
        // one C: directory.
        const std::string log = dir_ + "/" + name + ".log", wav = dir_ + "/" + name + ".wav";
        Run out;
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name + ".run";
        files.text_capture = true;
        fs::create_directories(files.dir);
        out.r = pc_test::run_pcrun({"--headless", "--wav", wav, "--port-log", log, "--port-log-ports", "388-389",
                                    "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--run-bound", "20000",
                                    "MUSIC.EXE"},
                                   files);
        out.ports = pc_test::read_file(log);
        out.wav = wav;
        return out;
    }
    std::string dir_;
};

TEST_F(MusicRun, TheSongSoundsTwiceAndFallsSilentAfterItsFadeOut) {
    Run a = run("a");
    Run b = run("b");
    ASSERT_EQ(a.r.status, 1) << a.r.out << a.r.screen;
    EXPECT_NE(a.r.screen.find("playing at 3400 ms: 2"), std::string::npos) << a.r.screen;
    EXPECT_NE(a.r.screen.find("all freed"), std::string::npos) << a.r.screen;
    // Compared as a bool so that a mismatch does not print both logs whole.
    EXPECT_TRUE(a.ports == b.ports) << "the port logs differ";
    const auto w = writes(a.ports);
    // The first pass keys on voices 0 and 1 and the bass drum (BDh bit
    // 10h with the rhythm bit).
    double first_on = -1, bass = -1, last = 0;
    int key_ons_0 = 0;
    for (const Write& x : w) {
        // Bit 20h of B0h is voice 0's key-on. Each write with it set counts, even if the voice was
        // already on.
        if (x.reg == 0xB0 && (x.value & 0x20)) {
            ++key_ons_0;
            if (first_on < 0) first_on = x.t;
        }
        if (bass < 0 && x.reg == 0xBD && (x.value & 0x30) == 0x30) bass = x.t;
        // Ends as the time of the final data write to any register, which the quiet window is
        // measured from.
        last = x.t;
    }
    // Stops here if no key-on was found, as -1 would give a negative sample position below.
    ASSERT_GT(first_on, 0);
    EXPECT_GE(bass, first_on);
    EXPECT_GE(key_ons_0, 2 * 2) << "two notes of voice 0 a pass, two passes";
    uint32_t rate = 0;
    std::vector<int16_t> s;
    std::string error;
    ASSERT_TRUE(pc::wav_read(a.wav, &rate, &s, &error)) << error;
    // Seconds times rate gives a sample index: a key-on at 2.0 s at 44100 Hz measures from about
    // 92610 to 145530.
    const size_t playing_from = size_t((first_on + 0.1) * rate), playing_to = size_t((first_on + 1.3) * rate);
    const size_t quiet_from = size_t((last + 0.3) * rate), quiet_to = size_t((last + 0.8) * rate);
    // The recording must outlast the quiet window, or there would be no samples to judge silence
    // by.
    ASSERT_LT(quiet_to, s.size());
    EXPECT_GT(sound_test::rms(s, playing_from, playing_to), 300.0);
    EXPECT_LT(sound_test::rms(s, quiet_from, quiet_to), 5.0);
}

}  // namespace
