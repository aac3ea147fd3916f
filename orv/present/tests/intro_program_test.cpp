// The introduction program intro under pcrun, from a drive with its files
// from our builders and stand-ins for GO and ORVDEMO: Escape at the logo
// ends the show at once in text mode with the sound stopped and starts GO;
// SPACE held in the sun skips the flight and INTRO.SEQ; a key ends
// INTRO.SEQ and the launch film early, yet not the show; the mouse in the
// station scene ends it; with no key the whole show plays (DEMO.POS asks
// for 30 landing frames) and ends in ORVDEMO, the same on two runs, its
// stages at fixed times; the breaths on the Sound Blaster, none without a
// sample device.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/intro_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

// The stages of the whole show on the profile at386 with the word ADLIB,
// at fixed virtual times, by the hash of their PNG. They change when the
// files, the drawing or the timing change: run the test with
// ORV_KEEP_INTRO set, look at the pictures in whole/shots and copy the
// values the failure prints.
struct Shot {
    const char* name;
    const char* at;
    const char* png;  // made on the profile the table names
};
constexpr Shot kAt386Shots[] = {
    {"sun", "9s", "ed716e1753c30f08"},
    {"logo_page", "23s", "3c4a53b01e568cbe"},
    {"computer_screens", "35s", "1bce8f20256e67af"},
    {"launch_window", "50s", "b7a611f2b4bdb06d"},
    {"station", "71s", "02cda71421e34df9"},
    {"landing", "91s", "2831793f7add1941"},
    {"first_slide", "97s", "663ac9d150fa1aad"},
};

// The two 3D scenes on the 286 (the engine's 16-bit projection and
// back-face sums, the slower processor's own times).
constexpr Shot kAt286Shots[] = {
    {"station", "75s", "6ba3ea9dc2568aea"},
    {"landing", "95s", "9e2b81719648d65e"},
};

struct Frame {
    double t;
    std::string size, hash;
};

std::vector<Frame> frames_of(const std::string& log) {
    std::vector<Frame> v;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        unsigned n;
        unsigned long long ps;
        char size[32], hash[32];
        if (std::sscanf(line.c_str(), "%u %llu %31s %31s", &n, &ps, size, hash) == 4)
            v.push_back({double(ps) / 1e12, size, hash});
    }
    return v;
}

// The virtual second of the exec of a program in the log; -1 when none.
double exec_time(const std::string& exec_log, const std::string& program) {
    const size_t at = exec_log.find("exec " + program);
    if (at == std::string::npos) return -1;
    const size_t line = exec_log.rfind('\n', at);
    return std::stod(exec_log.substr(line == std::string::npos ? 0 : line + 1));
}
double go_time(const std::string& exec_log) { return exec_time(exec_log, "GO.EXE"); }

// The first time a frame of that hash was shown; -1 when never.
double first_shown(const std::vector<Frame>& frames, const std::string& hash) {
    for (const Frame& f : frames)
        if (f.hash == hash) return f.t;
    return -1;
}
std::string shown_at(const std::vector<Frame>& frames, double t) {
    std::string h;
    for (const Frame& f : frames)
        if (f.t <= t) h = f.hash;
    return h;
}

// A PNG's width, from its header.
uint32_t png_width(const std::string& png) {
    if (png.size() < 24) return 0;
    const auto b = [&](size_t i) { return uint32_t(uint8_t(png[i])); };
    return b(16) << 24 | b(17) << 16 | b(18) << 8 | b(19);
}

// The Sound Blaster's direct samples in a port log of 22Ch: bursts of
// them (gaps under 50 ms inside one), each with its start, end and the
// samples it held.
struct Burst {
    double start, end;
    int samples;
};
std::vector<Burst> dsp_bursts(const std::string& log) {
    std::vector<Burst> v;
    std::istringstream in(log);
    bool data_next = false;
    for (std::string line; std::getline(in, line);) {
        double t;
        unsigned port, value;
        if (std::sscanf(line.c_str(), "%lf %x %x", &t, &port, &value) != 3 || port != 0x22C) continue;
        if (data_next) {
            data_next = false;
            continue;
        }
        if (value != 0x10) continue;
        data_next = true;
        if (v.empty() || t - v.back().end > 0.05) v.push_back({t, t, 0});
        v.back().end = t;
        ++v.back().samples;
    }
    return v;
}

// The AdLib's key-on bit of each voice, write by write, from a port log
// of 388h and 389h.
struct KeyOn {
    double t;
    int voice;
    bool on;
};
std::vector<KeyOn> adlib_keys(const std::string& log) {
    std::vector<KeyOn> v;
    std::istringstream in(log);
    unsigned reg = 0;
    for (std::string line; std::getline(in, line);) {
        double t;
        unsigned port, value;
        if (std::sscanf(line.c_str(), "%lf %x %x", &t, &port, &value) != 3) continue;
        if (port == 0x388) reg = value;
        else if (port == 0x389 && reg >= 0xB0 && reg <= 0xB8) v.push_back({t, int(reg - 0xB0), (value & 0x20) != 0});
    }
    return v;
}

class IntroProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_intro.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const fs::path orv = dir_ + "/c/BRISOLT/ORV";
        fs::create_directories(orv);
        std::string error;
        ASSERT_TRUE(tools::write_link_file((orv / "INTRO.EXE").string(), "intro", &error)) << error;
        ASSERT_TRUE(tools::write_link_file((orv / "GO.EXE").string(), "dvox1_stand_in", &error)) << error;
        ASSERT_TRUE(tools::write_link_file((orv / "ORVDEMO.EXE").string(), "dvox1_stand_in", &error)) << error;
        ASSERT_TRUE(tools::write_intro_files(orv.string(), "E=5 A=30\r\n", &error)) << error;
    }
    void TearDown() override {
        if (getenv("ORV_KEEP_INTRO"))
            printf("kept %s\n", dir_.c_str());
        else
            fs::remove_all(dir_);
    }
    struct Run {
        int status;
        std::string out, exec_log, dir;
        std::vector<Frame> frames;
        std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
    };
    // Options go before the program; WAV and PORTS stand for the run's
    // files run.wav and ports.log.
    Run run(const std::string& name, const std::string& script, const std::vector<std::string>& words,
            const std::vector<std::string>& options = {}, const std::string& profile = "at386") {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.exec_log = true;
        files.text_capture = true;
        files.screenshots = true;
        std::vector<std::string> args = {"--headless", "--profile", profile, "--drive", "C=" + dir_ + "/c",
                                         "--cwd", "C:\\BRISOLT\\ORV", "--frame-log", files.dir + "/frames.log",
                                         "--run-bound", "900000"};
        for (const std::string& o : options) {
            if (o == "WAV") args.push_back(files.dir + "/run.wav");
            else if (o == "PORTS") args.push_back(files.dir + "/ports.log");
            else args.push_back(o);
        }
        args.push_back("INTRO.EXE");
        args.insert(args.end(), words.begin(), words.end());
        pc_test::PcrunRun r = pc_test::run_pcrun(args, files);
        return {r.status, r.out, r.exec_log, files.dir, frames_of(read_file(files.dir + "/frames.log"))};
    }
    std::string dir_;
};

// Escape at the logo: GO at once, in text mode, the song stopped; "a"
// pressed during INTRO.SEQ (shown from 19.9 s to 20.4 s) ends the
// sequence (the logo comes sooner, the sequence's last frames never
// shown) and not the show.
TEST_F(IntroProgram, EscapeAtTheLogoStopsTheSoundAndStartsGo) {
    const std::string at_logo = "wait pixel 204 70 9 timeout 120s\npress Esc\nwait 2s\nscreenshot go\npress Space\n";
    Run r = run("esc", at_logo, {"ADLIB"}, {"--port-log", "PORTS", "--port-log-ports", "388-389"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto log = pc_test::exec_log_lines(r.exec_log);
    ASSERT_GE(log.size(), 2u) << r.exec_log;
    EXPECT_EQ(log[0].substr(0, 15), "exec INTRO.EXE ");
    EXPECT_EQ(log[1].substr(0, 12), "exec GO.EXE ") << r.exec_log;
    const double go = go_time(r.exec_log);
    // Well before the computer screens: the show went no further.
    EXPECT_GT(go, 20.0) << r.exec_log;
    EXPECT_LT(go, 40.0) << r.exec_log;
    // Text mode: GO's screen is 720 wide, and so is every frame after
    // the exec.
    EXPECT_EQ(png_width(r.file("shots/go.png")), 720u);
    for (const Frame& f : r.frames) {
        if (f.t > go) {
            ASSERT_EQ(f.size, "720x400") << f.t;
        }
    }

    // The song on the AdLib up to Escape, every voice keyed off when GO
    // starts and none keyed on again.
    const std::vector<KeyOn> keys = adlib_keys(r.file("ports.log"));
    int on_before = 0, on_after = 0;
    bool any_on = false;
    for (const KeyOn& k : keys) {
        if (k.on && k.t > go - 3.0 && k.t < go) ++on_before;
        if (k.on && k.t >= go) ++on_after;
    }
    std::array<bool, 9> voice{};
    for (const KeyOn& k : keys)
        if (k.t < go) voice[size_t(k.voice)] = k.on;
    for (bool v : voice) any_on = any_on || v;
    EXPECT_GT(on_before, 0) << "the song plays at the logo";
    EXPECT_FALSE(any_on) << "a voice still sounds at the exec of GO";
    EXPECT_EQ(on_after, 0);

    Run seq = run("seq_key", "at 20.05s press A\n" + at_logo, {"ADLIB"});
    ASSERT_EQ(seq.status, 0) << seq.out;
    const double sooner = go_time(seq.exec_log);
    EXPECT_GT(sooner, 20.0) << seq.exec_log;
    EXPECT_LT(sooner, go - 0.25) << seq.exec_log;
    std::set<std::string> shown;
    for (const Frame& f : seq.frames) shown.insert(f.hash);
    int late = 0;
    for (const Frame& f : r.frames)
        if (f.t > 20.15 && f.t < 20.35) late += int(!shown.count(f.hash));
    EXPECT_GE(late, 2);
}

// SPACE held through the sun: the logo within a few seconds, and not one
// frame of the flight or of INTRO.SEQ shown (those of a run without a
// key, from their stages' spans, that no other stage shows). "a" during
// DEC1.SEQ (48.3 s to 52.3 s) ends it (DECOL.CND comes sooner). "a" at the logo does
// not end the show; the mouse button held in the station scene (about
// 57 s to 88 s) does, at once.
TEST_F(IntroProgram, WhatSpaceAKeyAndTheMouseEnd) {
    Run plain = run("plain", "wait 56s\npress Esc\nwait 2s\npress Space\n", {"ADLIB"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    std::set<std::string> others, flight;
    // The flight from 13.9 s, INTRO.SEQ to 20.4 s, then the logo's fade.
    for (const Frame& f : plain.frames)
        if (f.t < 12.0 || f.t > 20.4) others.insert(f.hash);
    for (const Frame& f : plain.frames)
        if (f.t > 13.8 && f.t < 20.4 && !others.count(f.hash)) flight.insert(f.hash);
    EXPECT_GT(flight.size(), 60u);

    Run space = run("space", "wait 2s\nkey down Space\nwait 1s\nkey up Space\nwait pixel 204 70 9 timeout 8s\n"
                             "press Esc\nwait 2s\npress Space\n",
                    {"ADLIB"});
    ASSERT_EQ(space.status, 0) << space.out;
    EXPECT_GT(go_time(space.exec_log), 2.0) << space.exec_log;
    EXPECT_LT(go_time(space.exec_log), 12.0) << space.exec_log;
    int seen = 0;
    for (const Frame& f : space.frames) seen += int(flight.count(f.hash));
    EXPECT_EQ(seen, 0);

    // The launch film's DECOL.CND, a frame of it in the run without a key.
    const std::string decol = shown_at(plain.frames, 53.0);
    const double decol_plain = first_shown(plain.frames, decol);
    ASSERT_GT(decol_plain, 50.0);
    Run launch = run("launch", "at 49.5s press A\nwait 6s\npress Esc\nwait 2s\npress Space\n", {"ADLIB"});
    ASSERT_EQ(launch.status, 0) << launch.out;
    const double decol_cut = first_shown(launch.frames, decol);
    EXPECT_GT(decol_cut, 49.5);
    EXPECT_LT(decol_cut, decol_plain - 2.0);

    Run mouse = run("mouse",
                    "wait pixel 204 70 9 timeout 120s\npress A\nwait 40s\nmouse button left down\nwait 500ms\n"
                    "mouse button left up\nwait 2s\npress Space\n",
                    {"ADLIB"});
    ASSERT_EQ(mouse.status, 0) << mouse.out;
    EXPECT_GT(go_time(mouse.exec_log), 58.0) << mouse.exec_log;
    EXPECT_LT(go_time(mouse.exec_log), 70.0) << mouse.exec_log;
}

// With no key the whole show: the exec log INTRO then ORVDEMO; the stages
// at their times; the same frames and sound on a second run; the song on
// the AdLib and not one sample (no write to the Sound Blaster's DSP).
TEST_F(IntroProgram, TheWholeShowThenOrvdemoTheSameOnTwoRuns) {
    std::string script;
    for (const Shot& s : kAt386Shots) script += std::string("at ") + s.at + " screenshot " + s.name + "\n";
    script += "wait 150s\npress Space\n";
    Run one = run("whole", script, {"ADLIB"}, {"--wav", "WAV", "--port-log", "PORTS"});
    ASSERT_EQ(one.status, 0) << one.out;
    const auto log = pc_test::exec_log_lines(one.exec_log);
    ASSERT_GE(log.size(), 2u) << one.exec_log;
    EXPECT_EQ(log[0].substr(0, 15), "exec INTRO.EXE ");
    EXPECT_EQ(log[1].substr(0, 17), "exec ORVDEMO.EXE ") << one.exec_log;
    EXPECT_GT(exec_time(one.exec_log, "ORVDEMO.EXE"), 120.0);
    for (const Shot& s : kAt386Shots)
        EXPECT_EQ(pc_test::png_hash(one.file(std::string("shots/") + s.name + ".png")), s.png) << s.name;
    const std::string ports = one.file("ports.log");
    EXPECT_NE(ports.find(" 0389 "), std::string::npos) << "the AdLib plays";
    // The card is looked for (its reset at 226h), but nothing is put out
    // at its DSP.
    EXPECT_EQ(ports.find(" 022C "), std::string::npos) << "no sample";
    EXPECT_EQ(ports.find(" 022c "), std::string::npos) << "no sample";

    Run two = run("again", script, {"ADLIB"}, {"--wav", "WAV"});
    ASSERT_EQ(two.status, 0) << two.out;
    EXPECT_EQ(two.file("frames.log"), one.file("frames.log"));
    const std::string wav = one.file("run.wav");
    EXPECT_GT(wav.size(), 44100u * 2 * 100);
    EXPECT_EQ(two.file("run.wav"), wav);
}

// The Sound Blaster: in the station scene the breaths alternate EXPI
// (2000 samples) first and INSPI (3000), each after more than 10 frames
// (1 s at 10 a second) with no sample playing.
TEST_F(IntroProgram, TheBreathsOnTheSoundBlaster) {
    Run r = run("blaster", "wait 86s\npress Esc\nwait 2s\npress Space\n", {"BLASTER", "ADLIB"},
                {"--port-log", "PORTS", "--port-log-ports", "22C"});
    ASSERT_EQ(r.status, 0) << r.out;
    const double go = go_time(r.exec_log);
    EXPECT_GT(go, 85.0) << r.exec_log;
    // Those of the station scene; the last one cut short by Escape left out.
    std::vector<Burst> breaths;
    for (const Burst& b : dsp_bursts(r.file("ports.log")))
        if (b.start > 55.0 && b.end < go - 0.1) breaths.push_back(b);
    ASSERT_GE(breaths.size(), 8u);
    for (size_t i = 0; i < breaths.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(breaths[i].samples, i % 2 ? 3000 : 2000);
        if (i) {
            EXPECT_GT(breaths[i].start - breaths[i - 1].end, 1.0);
            EXPECT_LT(breaths[i].start - breaths[i - 1].end, 1.3);
        }
    }
}

// The 286: the library's processor class is the 3D engine's, and the two
// scenes are drawn with its arithmetic at the times of its own speed.
TEST_F(IntroProgram, TheStationAndTheLandingOnA286) {
    std::string script;
    for (const Shot& s : kAt286Shots) script += std::string("at ") + s.at + " screenshot " + s.name + "\n";
    script += "wait 1s\npress Esc\nwait 2s\npress Space\n";
    Run r = run("at286", script, {"ADLIB"}, {}, "at286");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_GT(go_time(r.exec_log), 95.0) << r.exec_log;
    for (const Shot& s : kAt286Shots)
        EXPECT_EQ(pc_test::png_hash(r.file(std::string("shots/") + s.name + ".png")), s.png) << s.name;
}

}  // namespace
