// The battle test program under pcrun with the battle mission: the field
// from above after 150, 300, 450 and 600 frames by screenshot, and the
// frame log the same on two runs.
#include "v32sim/game/tests/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;

// The pictures, looked at once: the player white in the middle, the three
// T-72s red beside the grey wrecks of the trucks they shot, the Zil's wreck
// below the Hind (red, moving along its route between the pictures), the
// A-6 green, the SA-6 and the missile site red at the top right; the T-80
// at the left drives off once its timer has run (the last picture).
constexpr const char* kShotHashes[4] = {"0360ac7b3d8435f2", "b22a4b3556e8382f", "d17061f212c001e4",
                                        "50535b597af7b725"};

class BattleRun : public ProgramRun {
protected:
    void SetUp() override {
        lay_out_disc("V32BATL.EXE", "v32test_battle", true);
        fs::copy_file(V32_VMCODE, c() + "/vmcode.ovl");
        fs::copy_file(std::string(V32_MISSION_DIR) + "/CMP1/s1.sss", c() + "/CMP1/s1.sss");
    }
    pc_test::PcrunRun run(const std::string& name) {
        std::string script;
        for (int i = 1; i <= 4; ++i)
            script += "wait 2s\nscreenshot f" + std::to_string(150 * i) + "\npress Space\n";
        return run_program(name, script, {});
    }
};

TEST_F(BattleRun, SixHundredFramesDrawnFromAbove) {
    const pc_test::PcrunRun r = run("one");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string log = read_file(dir_ + "/c/BATTLE.LOG");
    ASSERT_FALSE(log.empty()) << r.out;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 600);
    // Units 2 to 14 as destroyed:state; the M1 (13) dies at the site's
    // launch, the trucks (5 to 7) and the Zil (10) by the last frame, the
    // tanks stand; the T-80 (14) waits until the timer at clock 300.
    std::vector<std::string> lines;
    for (size_t at = 0, next; at < log.size(); at = next + 1) {
        next = log.find('\n', at);
        std::string line = log.substr(at, next - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // written in text mode
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 600u);
    auto unit_of = [&](int frame, int unit) {
        std::string s = lines[size_t(frame)];
        for (int i = 0; i < unit - 1; ++i) s = s.substr(s.find(' ') + 1);
        return s.substr(0, s.find(' '));
    };
    EXPECT_EQ(unit_of(0, 13), "1:1");
    EXPECT_EQ(unit_of(0, 5), "0:1");
    for (int u : {5, 6, 7, 10}) EXPECT_EQ(unit_of(599, u), "1:1") << u;
    for (int u : {2, 3, 4}) EXPECT_EQ(unit_of(599, u).substr(0, 2), "0:") << u;
    EXPECT_EQ(unit_of(298, 14), "0:1");
    EXPECT_EQ(unit_of(599, 14), "0:2");
    for (int i = 0; i < 4; ++i) {
        const std::string shot = dir_ + "/one/shots/f" + std::to_string(150 * (i + 1)) + ".png";
        const std::string png = read_file(shot);
        ASSERT_FALSE(png.empty()) << shot;
        EXPECT_EQ(png_hash(png), kShotHashes[i]) << shot;
    }
    const pc_test::PcrunRun again = run("two");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(read_file(dir_ + "/c/BATTLE.LOG"), log);
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), read_file(dir_ + "/one/frames.log"));
}

}  // namespace
