// The weapons range test program under pcrun: the range from above after
// every 100 frames by screenshot, what the frame log shows of the weapons,
// and the frame log the same on two runs.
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

// The pictures, looked at once, the aircraft white in the middle, 80
// units a pixel: the T-72 red and the building ahead with the Maverick
// (cyan) on its way (100); the Sidewinder on its way (200); the SA-9 red
// ahead with its missile (magenta) just launched (300); the AA site red
// with the A-6 it shot down grey beside it, a flare below (400); past the
// range, nothing but the aircraft (500, 600).
constexpr int kShots = 6;
constexpr const char* kShotHashes[kShots] = {"42f4ea00567a39bd", "99817406641fe08c", "6418b6f527b76c13",
                                             "3e8751350917d09c", "7e6c146cc17a5282", "7e6c146cc17a5282"};

class RangeRun : public ProgramRun {
protected:
    void SetUp() override {
        lay_out_disc("V32RANGE.EXE", "v32test_range", true);
        const std::string c = this->c();
        fs::copy_file(V32_VMCODE, c + "/vmcode.ovl");
        fs::copy_file(V32_AA, c + "/AA.DAT");
        fs::copy_file(std::string(V32_MISSION_DIR) + "/CMP1/s2.sss", c + "/CMP1/s2.sss");
    }
    pc_test::PcrunRun run(const std::string& name) {
        std::string script;
        for (int i = 1; i <= kShots; ++i)
            script += "wait 2s\nscreenshot f" + std::to_string(100 * i) + "\npress Space\n";
        Options o;
        o.bound = "90000";
        return run_program(name, script, o);
    }
};

std::vector<std::string> lines_of(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = 0, next; at < log.size(); at = next + 1) {
        next = log.find('\n', at);
        std::string line = log.substr(at, next - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // written in text mode
        lines.push_back(line);
    }
    return lines;
}

TEST_F(RangeRun, SixHundredFramesOverTheRange) {
    const pc_test::PcrunRun r = run("one");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string log = read_file(dir_ + "/c/RANGE.LOG");
    ASSERT_FALSE(log.empty()) << r.out;
    const std::vector<std::string> lines = lines_of(log);
    ASSERT_EQ(lines.size(), 600u);
    // A line: frame, station and lock, the weapons as kind.state, "|" and
    // the destroyed bits of units 2 to 15, "|" and the damage, "|" heat
    // and jam.
    auto field = [&](int frame, int n) {
        std::string s = lines[size_t(frame)];
        for (int i = 0; i < n; ++i) s = s.substr(s.find('|') + 1);
        return s.substr(0, s.find('|'));
    };
    auto destroyed = [&](int frame, int unit) { return field(frame, 1)[size_t(unit - 2)] == '1'; };
    // The cannon: 21 frames of fire from frame 40 (630, no jam), the three
    // trucks hit by its impacts.
    EXPECT_EQ(field(39, 3), " 0 0");
    EXPECT_EQ(field(60, 3), " 630 0");
    for (int u : {2, 3, 4}) {
        EXPECT_FALSE(destroyed(39, u)) << u;
        EXPECT_TRUE(destroyed(60, u)) << u;
    }
    for (const std::string& l : lines) EXPECT_EQ(l.back(), '0') << "never jammed: " << l;
    // Each station's target: the tank, the building, the runway, the MiG,
    // and two of the three vehicles under the Rockeye's blast.
    struct Kill {
        int unit, before, by;
    } kills[] = {{5, 85, 110}, {6, 115, 130}, {10, 175, 230}, {11, 205, 230}, {7, 145, 170}, {8, 145, 170}};
    for (const Kill& k : kills) {
        EXPECT_FALSE(destroyed(k.before, k.unit)) << k.unit;
        EXPECT_TRUE(destroyed(k.by, k.unit)) << k.unit;
    }
    EXPECT_FALSE(destroyed(599, 9));
    // Each station released once, the Durandal through its chute (state 5)
    // and rocket (4).
    EXPECT_NE(lines[85].find(" 2.0 "), std::string::npos);
    EXPECT_NE(lines[190].find(" 2.5 "), std::string::npos);
    EXPECT_NE(lines[217].find(" 2.4 "), std::string::npos);
    // The missiles at the aircraft: launched, homing, decoyed, astray; two
    // hits and the AA site's one.
    bool decoyed = false, astray = false;
    for (const std::string& l : lines) {
        decoyed |= l.find(" 1.1 ") != std::string::npos;
        astray |= l.find(" 1.3 ") != std::string::npos;
    }
    EXPECT_TRUE(decoyed);
    EXPECT_TRUE(astray);
    EXPECT_EQ(field(300, 2), " 100 100 100 100 100 100 100 ");
    EXPECT_EQ(field(599, 2), " 60 100 0 100 100 34 100 ");
    // The AA site shot the A-6 down; the SAMs and the site stand.
    EXPECT_TRUE(destroyed(599, 15));
    for (int u : {12, 13, 14}) EXPECT_FALSE(destroyed(599, u)) << u;
    for (int i = 0; i < kShots; ++i) {
        const std::string shot = dir_ + "/one/shots/f" + std::to_string(100 * (i + 1)) + ".png";
        const std::string png = read_file(shot);
        ASSERT_FALSE(png.empty()) << shot;
        EXPECT_EQ(png_hash(png), kShotHashes[i]) << shot;
    }
    const pc_test::PcrunRun again = run("two");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(read_file(dir_ + "/c/RANGE.LOG"), log);
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), read_file(dir_ + "/one/frames.log"));
}

}  // namespace
