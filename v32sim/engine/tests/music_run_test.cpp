// The music test program under pcrun, headless, into a WAV file on the
// AdLib: the same WAV on two runs, the song's first note (key 69) at
// 440 Hz, every note of the song keyed on at its music tick (from the
// run's port log), and the program's end with 0 at the song's end.
#include "pc/sound/wav.h"
#include "pc/testing/pcrun_runner.h"
#include "pc/testing/sound_listen.h"
#include "tools/machine/link_file.h"
#include "tools/v32sim/sound_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The ticks (from 1) at which a song's tracks of a device start notes.
std::vector<int> note_on_ticks(const tools::Bytes& block, uint8_t device) {
    // Byte 1 of a block is the length of its prefix, so the directory starts after the two header
    // bytes and that prefix.
    const uint8_t* d = block.data() + 2 + block[1];
    size_t p = d[0] == 0xF0 ? 8 : 0;
    // Each device id is followed by six-byte entries up to an FFh, with the track's offset low
    // byte first in bytes 2 and 3. Offsets count from the start of the directory, not of the
    // block. An FFh where an id would stand ends the whole walk.
    std::vector<uint16_t> offsets;
    while (d[p] != 0xFF) {
        const uint8_t id = d[p++];
        for (; d[p] != 0xFF; p += 6)
            if (id == device) offsets.push_back(uint16_t(d[p + 2] | d[p + 3] << 8));
        ++p;
    }
    std::vector<int> ticks;
    for (uint16_t off : offsets) {
        const uint8_t* t = d + off;
        // Byte 12 of the track is the delay before its first event. With a delay of 0 the first
        // event falls on tick 1, the player's first tick.
        int tick = 1 + t[12];
        uint8_t status = 0;
        for (size_t q = 13; t[q] != 0xFC;) {
            // Running status: a byte below 80h is already data of the last status, so the status
            // stays and no byte is used up.
            if (t[q] >= 0x80) status = t[q++];
            // Program changes (Cxh) and channel pressure (Dxh) carry one data byte. Taking two
            // would read the delay as data and put the rest of the track out of step.
            const int bytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            // A note on of velocity 0 is a note off, and the player skips notes of channel 15, so
            // neither is counted.
            if ((status & 0xF0) == 0x90 && t[q + 1] != 0 && (status & 15) != 15) ticks.push_back(tick);
            q += size_t(bytes);
            tick += t[q++];
        }
    }
    // The tracks were walked one after another. Sorting makes ticks[0] the song's earliest note,
    // which the test lines up with the first key-on.
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

class V32Music : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/v32_music.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/V32MUSIC.EXE", "v32test_music", &error)) << error;
        for (const char* f : {"sxcode.ovl", "fighter.sng", "sounds.sng"})
            fs::copy_file(std::string(V32_FILES) + "/" + f, dir_ + "/c/" + f);
    }
    void TearDown() override {
        // A failed test leaves its directory behind, with the WAVs and port logs to look at.
        if (!HasFailure()) fs::remove_all(dir_);
    }
    pc_test::PcrunRun run(const std::string& name) {
        // Each run gets its own directory for its output while both share drive C:, so the second
        // run cannot overwrite the WAV it is compared with.
        fs::create_directories(dir_ + "/" + name);
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name + "/files";
        files.text_capture = true;
        fs::create_directories(files.dir);
        return pc_test::run_pcrun({"--headless", "--wav", dir_ + "/" + name + "/run.wav", "--port-log",
                                   dir_ + "/" + name + "/ports.log", "--port-log-ports", "388-389", "--drive",
                                   "C=" + dir_ + "/c", "--cwd", "C:\\", "--run-bound", "20000", "V32MUSIC.EXE"},
                                  files);
    }
    std::string dir_;
};

TEST_F(V32Music, TheSongPlaysOnTheAdlibAtItsTicksAndPitchTheSameOnEveryRun) {
    pc_test::PcrunRun one = run("one");
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_NE(one.screen.find("marker 1"), std::string::npos) << one.screen;
    EXPECT_NE(one.screen.find("marker 3"), std::string::npos) << one.screen;
    EXPECT_NE(one.screen.find("effect over it"), std::string::npos) << one.screen;
    EXPECT_NE(one.screen.find(": end"), std::string::npos) << one.screen;
    pc_test::PcrunRun two = run("two");
    ASSERT_EQ(two.status, 0) << two.out;
    const std::string wav = pc_test::read_file(dir_ + "/one/run.wav");
    // Two empty or broken WAVs would also be equal, so the first must hold more than 96000 bytes.
    ASSERT_GT(wav.size(), 48000u * 2);
    EXPECT_EQ(pc_test::read_file(dir_ + "/two/run.wav"), wav) << "the same WAV";

    std::vector<double> key_on;
    std::istringstream lines(pc_test::read_file(dir_ + "/one/ports.log"));
    unsigned reg = 0;
    for (std::string line; std::getline(lines, line);) {
        double t;
        unsigned port, value;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf %x %x", &t, &port, &value), 3) << line;
        // A write to 388h selects the register that the next data write goes to. Bit 20h of B0h to
        // B8h is a channel's key-on bit.
        if (port == 0x388) reg = value;
        else if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20)) key_on.push_back(t);
    }
    ASSERT_FALSE(key_on.empty());
    // Every note of the song keyed on within 20 ms of its tick, counted
    // from the first.
    const double tick = 4.0 * 5041 / 1193182;
    // One tick is 4 * 5041 / 1193182 s, about 16.9 ms, so the 20 ms allowed below is little more
    // than one tick.
    const std::vector<int> ticks = note_on_ticks(tools::fighter_song(), 2);
    ASSERT_GT(ticks.size(), 10u);
    for (int k : ticks) {
        // Times are taken from the first key-on, so the program's start-up time does not matter. A
        // note 10 ticks after the first is wanted 0.169 s after it.
        const double want = key_on[0] + (k - ticks[0]) * tick;
        double best = 1e9;
        for (double t : key_on) best = std::min(best, std::abs(t - want));
        EXPECT_LT(best, 0.020) << "the note of tick " << k;
    }

    uint32_t rate;
    std::vector<int16_t> s;
    std::string error;
    ASSERT_TRUE(pc::wav_read(dir_ + "/one/run.wav", &rate, &s, &error)) << error;
    const size_t on = size_t(key_on[0] * rate);
    // The furthest sample read below is a fifth of a second after the key-on, so a quarter of a
    // second must be there.
    ASSERT_LT(on + rate / 4, s.size());
    EXPECT_LT(sound_test::rms(s, on - rate / 20, on), 20.0) << "silent before the song";
    // Measuring starts a thirtieth of a second in, past the attack of the note.
    EXPECT_GT(sound_test::rms(s, on + rate / 30, on + rate / 5), 500.0);
    EXPECT_NEAR(sound_test::frequency(s, on + rate / 30, on + rate / 5), 440.0, 1.0) << "key 69";
}

}  // namespace
