// The program's start under pcrun, from our disc's files in C:\, started
// by the launcher test program in the front end's place: the marker word
// it finds and leaves, the exit codes of the ways out, the developer
// switch, the volume-set option and the system errors of missing files.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/v32sim/v32_disc.h"
#include "tools/v32sim/volume_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

const std::string kHint =
    "You can run V32 Version 1.5 by typing 'V32' from\n"
    "the command line, or by choosing Play V32\n"
    "after running INSTALL.COM";

struct Case {
    const char* label;
    bool disc;                 // our disc's files there (else only the programs)
    const char* missing;       // a disc file taken away, or null
    const char* marker;        // stored before the first run ("-": a fresh machine's)
    int runs;
    std::vector<std::string> words;
    std::vector<std::string> log;  // LAUNCH.LOG, a line a run
    const char* screen;        // in the text screen at the end, or null
};

class StartUpRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/v32_start.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string error;
        files_ = tools::v32_disc(&error);
        ASSERT_FALSE(files_.empty()) << error;
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // The folder of one case, the launcher's log and the text screen.
    void run(const Case& c, int n) {
        const std::string name = "run" + std::to_string(n);
        const std::string drive = dir_ + "/" + name + "/c";
        fs::create_directories(drive);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(drive + "/V32SIM.EXE", "v32sim", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(drive + "/LAUNCH.EXE", "v32test_launch", &error)) << error;
        if (c.disc) {
            for (const auto& f : files_) {
                if (!c.missing || f.name != c.missing) {
                    ASSERT_TRUE(tools::write_file(drive + "/" + f.name, f.bytes));
                }
            }
            ControlPrefs prefs{};
            prefs.campaign = 1;
            prefs.video_mode = 8;
            prefs.sound_device = 6;
            prefs.sound_on = 1;
            prefs.music_on = 1;
            SimInRecord in{};
            in.mission = tools::kDiscMission;
            if (!c.missing || std::string(c.missing) != "CONTROL.PRF") {
                ASSERT_TRUE(tools::write_file(drive + "/CONTROL.PRF", tools::control_prefs_file(prefs)));
            }
            if (!c.missing || std::string(c.missing) != "SIM.IN") {
                ASSERT_TRUE(tools::write_file(drive + "/SIM.IN", tools::sim_in_file(in)));
            }
        }
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        files.text_capture = true;
        std::vector<std::string> args = {"--headless", "--drive", "C=" + drive, "--cwd", "C:\\", "--run-bound", "60000",
                                         "LAUNCH.EXE", c.marker, std::to_string(c.runs), "V32SIM.EXE"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const pc_test::PcrunRun r = pc_test::run_pcrun(args, files);
        EXPECT_EQ(r.status, 0) << r.out;
        std::string want;
        for (const std::string& line : c.log) want += line + "\r\n";
        EXPECT_EQ(read_file(drive + "/LAUNCH.LOG"), want) << r.screen;
        // Each line of the text in its own row (the rows are padded).
        for (size_t at = 0; c.screen && at < std::strlen(c.screen);) {
            size_t end = std::string(c.screen).find('\n', at);
            if (end == std::string::npos) end = std::strlen(c.screen);
            EXPECT_NE(r.screen.find(std::string(c.screen + at, end - at) + " "), std::string::npos) << r.screen;
            at = end + 1;
        }
    }
    std::string dir_;
    std::vector<tools::SceneFile> files_;
};

TEST_F(StartUpRun, TheMarkerTheWaysOutAndTheMissingFiles) {
    const Case cases[] = {
        {"a marker of neither value: refused before any file is opened", false, nullptr, "1234", 1, {},
         {"run 1 code 255 marker 1234"}, kHint.c_str()},
        {"a fresh machine's marker is refused too", false, nullptr, "-", 1, {}, {"run 1 code 255 marker 0000"},
         kHint.c_str()},
        {"the start value: code 1 and the end value; a second start is accepted", true, nullptr, "5356", 2, {},
         {"run 1 code 1 marker 4556", "run 2 code 1 marker 4556"}, nullptr},
        {"the developer switch: the marker neither checked nor cleared, code 0", true, nullptr, "1234", 1,
         {"tqovr"}, {"run 1 code 0 marker 4556"}, nullptr},
        {"the developer switch with mission 3", true, nullptr, "1234", 1, {"tqovr", "-S3"},
         {"run 1 code 0 marker 4556"}, nullptr},
        {"a mission past the campaign's seven", true, nullptr, "1234", 1, {"tqovr", "-S7"},
         {"run 1 code 0 marker 1234"}, "SIM:466 (SIM.IN)"},
        {"-C7 keeps CONTROL.PRF's volume set", true, nullptr, "5356", 1, {"-C7"}, {"run 1 code 1 marker 4556"},
         nullptr},
        {"-C2 replaces it (a set our disc does not have)", true, nullptr, "5356", 1, {"-C2"},
         {"run 1 code 0 marker 0000"}, "SWAP:121 (VOL2.MAP)"},
        {"no CONTROL.PRF", true, "CONTROL.PRF", "5356", 1, {}, {"run 1 code 0 marker 0000"},
         "MAIN:140 (CONTROL.PRF)"},
        {"no SIM.IN", true, "SIM.IN", "5356", 1, {}, {"run 1 code 0 marker 0000"}, "MAIN:152 (SIM.IN)"},
        {"no video driver file", true, "vmcode.ovl", "5356", 1, {}, {"run 1 code 0 marker 0000"}, "MAIN:375 ( )"},
        {"after a system error a second start is refused", true, "SIM.IN", "4556", 2, {},
         {"run 1 code 0 marker 0000", "run 2 code 255 marker 0000"}, kHint.c_str()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        run(c, n++);
    }
}

}  // namespace
