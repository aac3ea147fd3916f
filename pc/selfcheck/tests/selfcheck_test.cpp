// The self-check as the main job runs it, with an input script: two runs
// of one script give byte-identical text captures and exec logs, and the
// screen shows the tick counts, the clock's time and the virtual times at
// which the keys arrived, across the exec inside the chain.
#include "pc/core/clock.h"
#include "pc/testing/pcrun_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

struct SelfRun {
    int status = -1;
    std::string capture, exec_log, out;
};

SelfRun run_selfcheck(const std::string& dir, const std::string& tag, const std::string& script) {
    SelfRun r;
    std::string cap = dir + "/cap_" + tag + ".txt", log = dir + "/exec_" + tag + ".log";
    unlink(log.c_str());
    pc_test::Start start;
    start.env = {"PC_SCRIPT=" + script, "PC_TEXT_CAPTURE=" + cap, "PC_EXEC_LOG=" + log};
    pc_test::ProcessRun run = pc_test::run_program(PC_SELFCHECK, {}, start);
    r.status = run.status;
    r.capture = slurp(cap);
    r.exec_log = slurp(log);
    r.out = run.out;
    return r;
}

TEST(SelfCheck, SameScriptTwiceGivesIdenticalCapturesAndExecLogs) {
    std::string dir = ::testing::TempDir();
    std::string script = dir + "/selfcheck_script.txt";
    spit(script,
         "# the self-check's keys\n"
         "wait text \"Esc ends\" timeout 30s\n"
         "press A\n"
         "wait 500ms\n"
         "type \"Hi!\"\n"
         "at 14.25s press F1\n"
         "press Up\n"
         "press Esc\n");
    SelfRun a = run_selfcheck(dir, "a", script);
    SelfRun b = run_selfcheck(dir, "b", script);
    ASSERT_EQ(a.status, 0) << a.out;
    ASSERT_EQ(b.status, 0) << b.out;
    ASSERT_FALSE(a.capture.empty());
    EXPECT_EQ(a.capture, b.capture);
    EXPECT_EQ(a.exec_log, b.exec_log);
    // The screen holds the figures, and the keys came at the script's times.
    // The wait ends at the first event after 10 s, so the span shows 10.0x.
    EXPECT_NE(a.capture.find("BIOS ticks 182 in 10.0"), std::string::npos) << a.capture;
    EXPECT_NE(a.capture.find("periodic interrupts 102"), std::string::npos);
    EXPECT_NE(a.capture.find("key 1E61h 'a' at 11.0"), std::string::npos);
    EXPECT_NE(a.capture.find("key 3B00h '.' at 14.25"), std::string::npos);
    EXPECT_NE(a.capture.find("key 48E0h"), std::string::npos);
    EXPECT_NE(a.capture.find("key 011Bh"), std::string::npos);
    EXPECT_NE(a.capture.find("result: ok"), std::string::npos);
    EXPECT_NE(a.capture.find("rtc 10:00:14"), std::string::npos);
    // One exec inside the chain and the last program's exit.
    EXPECT_NE(a.exec_log.find(" exec PCSELFCHECK --keys --key Y\n"), std::string::npos) << a.exec_log;
    EXPECT_NE(a.exec_log.find(" exit pcselfcheck 0\n"), std::string::npos) << a.exec_log;
}

TEST(SelfCheck, ScriptWithoutItsEndKeyEndsAtTheRunBound) {
    std::string dir = ::testing::TempDir();
    std::string script = dir + "/selfcheck_noesc.txt";
    spit(script, "wait text \"Esc ends\"\npress A\n");
    SelfRun r = run_selfcheck(dir, "bound", script);
    EXPECT_EQ(r.status, pc::kStatusRunBound);
    // The capture is still written, with the key that came.
    EXPECT_NE(r.capture.find("key 1E61h"), std::string::npos) << r.capture;
}

} // namespace
