// A 3D test program's disc in a folder of its own, run under pcrun: the
// program's link file and the files a test puts beside it on C:, a run
// that takes one screenshot and presses Esc, and the check that two runs
// drew the same, the expected picture and last frame.
#pragma once
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/orv_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class ProgramDisc : public ::testing::Test {
protected:
    // The folder, C: in it and the program's link file there.
    void make_disc(const std::string& exe, const std::string& program) {
        char tmpl[] = "/tmp/r3d_program.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::create_directories(c());
        exe_ = exe;
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c() + "/" + exe, program, &error)) << error;
    }
    void TearDown() override {
        if (dir_.empty()) return;
        if (getenv("ORV_KEEP_SCENE"))
            printf("kept %s\n", dir_.c_str());
        else
            std::filesystem::remove_all(dir_);
    }
    std::string c() const { return dir_ + "/c"; }
    void put(const std::string& name, const tools::Bytes& bytes) const {
        std::ofstream(c() + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // One run in dir/name: the screenshot `shot` after `wait`, then Esc.
    int run(const std::string& name, const std::string& wait, const std::string& shot, const std::string& bound) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        std::filesystem::create_directories(files.dir);
        files.script = "wait " + wait + "\nscreenshot " + shot + "\npress Esc\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun({"--headless", "--drive", "C=" + c(), "--cwd", "C:\\", "--frame-log",
                                                  files.dir + "/frames.log", "--run-bound", bound, exe_, "sound"},
                                                 files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }

    // Two runs drew the same: the shot is the expected PNG and the frame
    // logs are equal, their last frame the expected one. Gives that line.
    std::string expect_same_on_two_runs(const std::string& wait, const std::string& shot, const std::string& bound,
                                        const char* png_hash, const char* frame_hash) {
        if (run("one", wait, shot, bound) != 0 || run("two", wait, shot, bound) != 0) return "";
        const std::string png = pc_test::read_file(dir_ + "/one/shots/" + shot + ".png");
        EXPECT_FALSE(png.empty());
        EXPECT_EQ(pc_test::png_hash(png), png_hash);
        EXPECT_EQ(pc_test::read_file(dir_ + "/two/shots/" + shot + ".png"), png);
        const std::string log = pc_test::read_file(dir_ + "/one/frames.log");
        EXPECT_FALSE(log.empty());
        EXPECT_EQ(pc_test::read_file(dir_ + "/two/frames.log"), log);
        std::istringstream in(log);
        std::string line, last;
        while (std::getline(in, line)) last = line;
        EXPECT_EQ(last.substr(last.rfind(' ') + 1), frame_hash);
        return last;
    }

    std::string dir_, exe_;
};
