// The introduction program intro under pcrun, from a drive with its files
// from our builders and stand-ins for GO and ORVDEMO: Escape at the logo
// ends the show at once in text mode and starts GO; with no key the whole
// show plays (DEMO.POS asks for 3 landing frames) and ends in ORVDEMO.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/intro_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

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
        ASSERT_TRUE(tools::write_intro_files(orv.string(), "E=5 A=3\r\n", &error)) << error;
    }
    void TearDown() override {
        if (!getenv("ORV_KEEP_INTRO")) fs::remove_all(dir_);
    }
    struct Run {
        int status;
        std::string out, exec_log;
    };
    Run run(const std::string& name, const std::string& script, const std::vector<std::string>& words) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.exec_log = true;
        files.text_capture = true;
        files.screenshots = true;
        std::vector<std::string> args = {"--headless", "--profile", "at386", "--drive", "C=" + dir_ + "/c",
                                         "--cwd", "C:\\BRISOLT\\ORV", "--frame-log", files.dir + "/frames.log",
                                         "--run-bound", "900000", "INTRO.EXE"};
        args.insert(args.end(), words.begin(), words.end());
        pc_test::PcrunRun r = pc_test::run_pcrun(args, files);
        return {r.status, r.out, r.exec_log};
    }
    std::string dir_;
};

// The virtual second of the exec of GO in the log; -1 when none.
double go_time(const std::string& exec_log) {
    const size_t at = exec_log.find("exec GO.EXE");
    if (at == std::string::npos) return -1;
    const size_t line = exec_log.rfind('\n', at);
    return std::stod(exec_log.substr(line == std::string::npos ? 0 : line + 1));
}

TEST_F(IntroProgram, EscapeAtTheLogoStartsGo) {
    Run r = run("esc", "wait pixel 204 70 9 timeout 120s\npress Esc\nwait 2s\nscreenshot go\npress Space\n", {"ADLIB"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto log = pc_test::exec_log_lines(r.exec_log);
    ASSERT_GE(log.size(), 2u) << r.exec_log;
    EXPECT_EQ(log[0].substr(0, 15), "exec INTRO.EXE ");
    EXPECT_EQ(log[1].substr(0, 12), "exec GO.EXE ") << r.exec_log;
    // Well before the computer screens: the show went no further.
    EXPECT_LT(go_time(r.exec_log), 40.0) << r.exec_log;
}

// SPACE held through the sun: no flight, no INTRO.SEQ, the logo within a
// few seconds. "a" at the logo does not end the show; the mouse button
// held 40 s after the logo, in the station scene (about 52 s to 84 s
// of the show), does, at once.
TEST_F(IntroProgram, SpaceInTheSunAndTheMouseInTheStation) {
    struct Case {
        const char* name;
        const char* script;
        double after, before;
    } cases[] = {
        {"space", "wait 2s\nkey down Space\nwait 1s\nkey up Space\nwait pixel 204 70 9 timeout 8s\npress Esc\n", 2.0, 12.0},
        {"mouse",
         "wait pixel 204 70 9 timeout 120s\npress A\nwait 40s\nmouse button left down\nwait 500ms\n"
         "mouse button left up\n",
         55.0, 62.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run r = run(c.name, std::string(c.script) + "wait 2s\npress Space\n", {"ADLIB"});
        ASSERT_EQ(r.status, 0) << r.out;
        const double t = go_time(r.exec_log);
        EXPECT_GT(t, c.after) << r.exec_log;
        EXPECT_LT(t, c.before) << r.exec_log;
    }
}

TEST_F(IntroProgram, TheWholeShowThenOrvdemo) {
    Run r = run("whole", "wait 130s\npress Space\n", {"ADLIB"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto log = pc_test::exec_log_lines(r.exec_log);
    ASSERT_GE(log.size(), 2u) << r.exec_log;
    EXPECT_EQ(log[0].substr(0, 15), "exec INTRO.EXE ");
    EXPECT_EQ(log[1].substr(0, 17), "exec ORVDEMO.EXE ") << r.exec_log;
}

}  // namespace
