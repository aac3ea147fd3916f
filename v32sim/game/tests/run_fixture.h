// A test program's disc in a folder of its own under /tmp (kept when a
// test fails, to look at): C: with the program's link file and what the
// test puts beside it, runs of the program under pcrun with an input
// script, and their screenshots by hash.
#pragma once
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

class ProgramRun : public ::testing::Test {
protected:
    struct Options {
        std::string bound = "60000";     // --run-bound, in ms of virtual time
        std::vector<std::string> words;  // the program's command words
        bool frame_log = true;           // dir/<run>/frames.log
        bool text_capture = false;
    };

    // A new folder with C: in it (and C:\CMP1 when asked) and the link file.
    void lay_out_disc(const std::string& exe, const std::string& program, bool campaign_dir = false) {
        char tmpl[] = "/tmp/v32_run.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        exe_ = exe;
        std::filesystem::create_directories(campaign_dir ? c() + "/CMP1" : c());
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c() + "/" + exe, program, &error)) << error;
    }
    void TearDown() override {
        if (!HasFailure() && !dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string c() const { return dir_ + "/c"; }

    // A run in dir/<name> with the script (none when empty); screenshots
    // go to dir/<name>/shots.
    pc_test::PcrunRun run_program(const std::string& name, const std::string& script, const Options& o) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        std::filesystem::create_directories(files.dir);
        files.script = script;
        files.screenshots = !script.empty();
        files.text_capture = o.text_capture;
        std::vector<std::string> args = {"--headless", "--drive", "C=" + c(), "--cwd", "C:\\"};
        if (o.frame_log) args.insert(args.end(), {"--frame-log", files.dir + "/frames.log"});
        args.insert(args.end(), {"--run-bound", o.bound, exe_});
        args.insert(args.end(), o.words.begin(), o.words.end());
        return pc_test::run_pcrun(args, files);
    }
    std::string shot(const std::string& run, const char* name) const {
        return pc_test::png_hash(pc_test::read_file(dir_ + "/" + run + "/shots/" + name + ".png"));
    }

    std::string dir_, exe_;
};
