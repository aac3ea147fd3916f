// The start program go under pcrun, from a drive with its files from our
// builders: the chain to DVOX1 with its words in the exec log (exit code 1
// while no DVOX1 is there), a key in the sun, a key in the text, the
// AdLib's words, a machine without a mouse driver; the last picture,
// LASER2, by its PNG hash; the frame log the same on two runs.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/present_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

// FNV-1a (64 bits) of the screenshot of LASER2.
constexpr const char* kLaserPngHash = "f5a6edf27c19003f";

class GoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_go.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const fs::path orv = dir_ + "/c/BRISOLT/ORV";
        fs::create_directories(orv);
        std::string error;
        ASSERT_TRUE(tools::write_link_file((orv / "GO.EXE").string(), "go", &error)) << error;
        ASSERT_TRUE(tools::write_present_files(orv.string(), &error)) << error;
    }
    void TearDown() override { fs::remove_all(dir_); }
    void stand_in() {
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/BRISOLT/ORV/DVOX1.EXE", "dvox1_stand_in", &error)) << error;
    }

    struct Run {
        int status;
        std::string out, exec_log, screen, frames, ports;
    };
    // go run with the script and words on a machine profile.
    Run run(const std::string& name, const std::string& script, const std::vector<std::string>& words,
            const std::string& profile = "at386") {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.exec_log = true;
        files.text_capture = true;
        files.screenshots = true;
        std::vector<std::string> args = {"--port-log", files.dir + "/ports.log", "--port-log-ports", "378",
                                         "--headless", "--profile", profile, "--drive", "C=" + dir_ + "/c",
                                         "--cwd", "C:\\BRISOLT\\ORV", "--frame-log", files.dir + "/frames.log",
                                         "--run-bound", "600000", "GO.EXE"};
        args.insert(args.end(), words.begin(), words.end());
        pc_test::PcrunRun r = pc_test::run_pcrun(args, files);
        return {r.status, r.out, r.exec_log, r.screen, read_file(files.dir + "/frames.log"),
                read_file(files.dir + "/ports.log")};
    }
    std::string dir_;
};

// The script's waits: a pixel of each stage (the logo's ring, LASER2's
// beams), each with a time-out that stops the run when the stage does not
// come when it should.
constexpr const char* kToLaser = "wait pixel 160 100 200 timeout 120s\nwait 3s\nscreenshot laser\npress Space\n";

// No key: the whole show, then DVOX1 with the chain's words over the
// picture LASER2; the same frames on a second run.
TEST_F(GoProgram, ShowsThePresentationAndChainsToTheControlCentre) {
    stand_in();
    Run one = run("one", kToLaser, {"SOUND"});
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(pc_test::exec_log_lines(one.exec_log),
              (std::vector<std::string>{"exec GO.EXE  SOUND", "exec DVOX1.EXE  EXTERN PIM VGA MOUSE SOUND  LG_GB NOBREAK",
                                        "exit DVOX1 0"}));
    const std::string png = read_file(dir_ + "/one/shots/laser.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kLaserPngHash);
    ASSERT_FALSE(one.frames.empty());
    Run two = run("two", kToLaser, {"SOUND"});
    ASSERT_EQ(two.status, 0) << two.out;
    EXPECT_EQ(two.frames, one.frames);
    EXPECT_EQ(read_file(dir_ + "/two/shots/laser.png"), png);
}

// Until the control centre is on the drive, the chain fails and go ends
// with 1.
TEST_F(GoProgram, WithoutTheControlCentreEndsWithOne) {
    Run r = run("alone", "", {"SOUND"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log),
              (std::vector<std::string>{"exec GO.EXE  SOUND", "fail DVOX1.EXE 2", "exit GO 1"}));
}

// A key in the sun: the flight and INTRO.SEQ skipped, the logo within a
// second and a half; a key in the text: LASER2 once the line (here the
// first page's pause) is over, pages before the text's end. The AdLib's word brings the
// speaker's beside it.
TEST_F(GoProgram, KeysAndWords) {
    stand_in();
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> words;
        std::string chain;
    } cases[] = {
        {"sun", "wait 3s\npress A\nwait pixel 204 70 9 timeout 1500ms\n", {"SOUND"},
         "EXTERN PIM VGA MOUSE SOUND  LG_GB NOBREAK"},
        {"text", "wait pixel 204 70 9 timeout 60s\nwait 3s\npress A\nwait pixel 160 100 200 timeout 3500ms\n",
         {"SOUND"}, "EXTERN PIM VGA MOUSE SOUND  LG_GB NOBREAK"},
        {"adlib", "", {"ADLIB"}, "EXTERN PIM VGA MOUSE SOUND ADLIB  LG_GB NOBREAK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run r = run(c.name, std::string(c.script) + kToLaser, c.words);
        ASSERT_EQ(r.status, 0) << r.out;
        const auto log = pc_test::exec_log_lines(r.exec_log);
        ASSERT_EQ(log.size(), 3u) << r.exec_log;
        EXPECT_EQ(log[1], "exec DVOX1.EXE  " + c.chain);
    }
}

// No mouse driver: the four lines on the text screen, then DVOX1 all the
// same.
TEST_F(GoProgram, WithoutAMouseTheRequirementsThenTheControlCentre) {
    stand_in();
    Run r = run("nomouse", "wait text \"640 kO de RAM\" timeout 10s\nwait 200ms\nscreenshot lines\npress Space\n", {"SOUND"}, "nomouse");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string lines = read_file(dir_ + "/nomouse/shots/lines.txt");
    for (const char* l : {"Pour utiliser ce programme, il vous faut", "  --> Une carte VGA",
                          "  --> Une souris Microsoft ou compatible", "  --> 640 kO de RAM"})
        EXPECT_NE(lines.find(l), std::string::npos) << l;
    const auto log = pc_test::exec_log_lines(r.exec_log);
    ASSERT_EQ(log.size(), 3u) << r.exec_log;
    EXPECT_EQ(log[1].substr(0, 16), "exec DVOX1.EXE  ");
}

}  // namespace
namespace {

// Where the converter fell silent for a second or more (the time of the
// last write before the silence), from the port log; -1 when never.
double first_silence(const std::string& ports) {
    std::istringstream in(ports);
    double last = -1;
    for (std::string line; std::getline(in, line);) {
        const double t = std::stod(line);
        if (last >= 0 && t - last >= 1.0) return last;
        last = t;
    }
    return -1;
}

// The samples on the printer-port converter (SCARD): the sun's play from
// the start; a key in the sun stops them and CHH.SND does not start (the
// converter is silent until the logo's samples); without a key CHH.SND
// goes on from the sun's end through the flight.
TEST_F(GoProgram, AKeyInTheSunStartsNoChh) {
    stand_in();
    Run key = run("key", std::string("wait 3s\npress A\n") + kToLaser, {"SCARD"});
    ASSERT_EQ(key.status, 0) << key.out;
    ASSERT_FALSE(key.ports.empty());
    const double quiet = first_silence(key.ports);
    EXPECT_GT(quiet, 3.0);
    EXPECT_LT(quiet, 3.6);
    Run plain = run("plain", kToLaser, {"SCARD"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    // The sun ends after 250 frames at 20 a second (it began after 0.4 s
    // of start-up); CHH.SND goes on well past it (about a second, by the
    // machine's pace of the start-up).
    EXPECT_GT(first_silence(plain.ports), 0.4 + 12.5 + 0.5);
}

}  // namespace
