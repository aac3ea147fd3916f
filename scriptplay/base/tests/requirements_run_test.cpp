// The requirements test program under pcrun, headless, with an input
// script that waits for the screen, takes it and presses a key: the screen
// of a missing mouse driver, of a missing VGA, and none on a machine that
// has both; the exit codes show which way each run went.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/scriptplay/ask_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Line n (1-based) of a text capture.
std::string line(const std::string& capture, int n) {
    std::istringstream in(capture);
    std::string l;
    for (int i = 0; i < n && std::getline(in, l); ++i) {
    }
    return l;
}

// The column (in characters) where text starts on a line of a capture,
// or -1; the capture is UTF-8, the text plain ASCII.
int column(const std::string& utf8_line, const std::string& text) {
    size_t at = utf8_line.find(text);
    if (at == std::string::npos) return -1;
    int col = 0;
    for (size_t i = 0; i < at; ++i)
        if ((uint8_t(utf8_line[i]) & 0xC0) != 0x80) ++col;
    return col;
}

class ReqRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sptest_req.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/GAME.EXE", "sptest_req", &error)) << error;
        std::vector<tools::AskMessage> m = {
            {80, "CONFIGURATION"}, {85, "Liberez~de~la~place"}, {88, "Une touche pour sortir"},
            {89, "Il faut un pilote de souris"}, {90, "Il faut une carte VGA"}};
        ASSERT_TRUE(tools::write_file(dir_ + "/c/ALL.ASK", tools::build_ask(m, {1, false, true})));
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

TEST_F(ReqRun, TheScreensOfTheProfiles) {
    struct Case {
        const char* profile;
        const char* line6;   // row 6 of the screen the script took, "" none
        int status;
        const char* output;  // in what the run printed
    } cases[] = {
        {"nomouse", "Il faut un pilote de souris", 0, ""},
        {"ega", "Il faut une carte VGA", 0, ""},
        {"at386", "", 1, "Requirements met, display mode 19."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + c.profile;
        fs::create_directories(files.dir);
        files.script = *c.line6 ? "wait text \"CONFIGURATION\" timeout 5s\nscreenshot req\npress Space\n"
                                : "wait 200ms\n";
        files.text_capture = true;
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--profile", c.profile, "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\",
             "--run-bound", "10000", "GAME.EXE"},
            files);
        EXPECT_EQ(r.status, c.status) << r.out;
        if (*c.line6) {
            ASSERT_EQ(r.shots.count("req"), 1u) << r.out;
            const std::string shot = r.shots["req"];
            // The title in the box, the texts at their places, '~' shown
            // as blanks, the bottom box's message centred on row 22.
            EXPECT_EQ(column(line(shot, 4), "CONFIGURATION"), 35);
            EXPECT_EQ(column(line(shot, 7), c.line6), 15);
            EXPECT_EQ(column(line(shot, 10), "Liberez de la place"), 15);
            EXPECT_EQ(column(line(shot, 23), "Une touche pour sortir"), (80 - 22) / 2);
            EXPECT_EQ(column(line(shot, 1), "\xE2\x96\x91\xE2\x96\x91"), 0);  // the light shade
            // Attributes: the blinking title, the texts, the bottom box.
            EXPECT_EQ(line(shot, 27 + 3).substr(70, 2), "9C");
            EXPECT_EQ(line(shot, 27 + 6).substr(30, 2), "1E");
            EXPECT_EQ(line(shot, 27 + 22).substr(58, 2), "74");
            EXPECT_NE(line(shot, 53).find("hidden"), std::string::npos) << line(shot, 53);
            // The run ends in text mode 3, the screen cleared by the mode.
            EXPECT_NE(line(r.screen, 54).find("mode 03 text"), std::string::npos) << line(r.screen, 54);
            EXPECT_EQ(r.screen.find("CONFIGURATION"), std::string::npos);
        } else {
            EXPECT_EQ(r.shots.count("req"), 0u);
            EXPECT_NE(r.screen.find(c.output), std::string::npos) << r.screen;
        }
    }
}

}  // namespace
