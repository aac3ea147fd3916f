// The test card under pcrun: the program draws it into the screen surface,
// the script takes a screenshot and presses Esc; the PNG is the expected
// picture, the frame hash log is the same on two runs and its last frame
// is the expected one.
#include "card_hashes.h"
#include "tools/link_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint64_t fnv1a(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string hex(uint64_t v) {
    char b[17];
    snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

class GxCard : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvlib_card.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/GXCARD.EXE", "gxtest_card", &error)) << error;
        std::ofstream(dir_ + "/input.txt") << "wait 500ms\nscreenshot card\npress Esc\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One run with its own capture folder and frame log; pcrun's status.
    int run(const std::string& name) {
        fs::create_directories(dir_ + "/" + name);
        pid_t pid = fork();
        if (pid == 0) {
            for (const char* v : {"PC_IMAGE_FD", "PC_BIN_DIR", "PC_EXEC_LOG", "DISPLAY", "WAYLAND_DISPLAY"})
                unsetenv(v);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            std::string exe = std::string(PC_BIN) + "/pcrun";
            std::vector<std::string> all = {exe, "--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\",
                                            "--script", dir_ + "/input.txt", "--capture-dir",
                                            dir_ + "/" + name, "--frame-log", dir_ + "/" + name + "/frames.log",
                                            "--run-bound", "5000", "GXCARD.EXE"};
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    std::string dir_;
};

TEST_F(GxCard, TheCardIsDrawnTheSameOnEveryRun) {
    ASSERT_EQ(run("one"), 0);
    ASSERT_EQ(run("two"), 0);
    const std::string png = read_file(dir_ + "/one/card.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(hex(fnv1a(png)), kCardPngHash);
    EXPECT_EQ(read_file(dir_ + "/two/card.png"), png);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
    // The last frame (number, time, size, hash) shows the card.
    std::istringstream in(log);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(last.substr(last.rfind(' ') + 1), kCardFrameHash);
    EXPECT_NE(last.find(" 320x200 "), std::string::npos) << last;
}

}  // namespace
