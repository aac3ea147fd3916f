// The mission test program under pcrun with the sample campaign: the
// briefing and the debriefing by screenshot, Esc ending a text list, and
// SIM.OUT byte for byte against the score and lines worked out here from
// the sample mission; after a crash the lines and score without the
// debriefing's pictures.
#include "v32sim/game/tests/run_fixture.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/volume_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;
using tools::Bytes;

// The pictures, looked at once: the briefing's first box over the blue
// picture; the debriefing's first box over the green one.
constexpr const char* kBriefingHash = "d6fa1d3b20a60917";
constexpr const char* kDebriefingHash = "430d7eab9fae2c1d";

class MissionRun : public ProgramRun {
protected:
    void SetUp() override { lay_out(0); }
    void lay_out(uint8_t skip_briefing) {
        lay_out_disc("V32MISS.EXE", "v32test_mission");
        const std::string c = this->c();
        std::string error;
        fs::copy_file(V32_VMCODE, c + "/vmcode.ovl");
        fs::copy(V32_MISSION_DIR, c, fs::copy_options::recursive);
        for (const auto& [name, bytes] : tools::start_up_fonts()) ASSERT_TRUE(tools::write_file(c + "/" + name, bytes));
        ControlPrefs prefs{};
        prefs.campaign = 1;
        prefs.video_mode = 8;
        prefs.sound_on = 1;
        prefs.joystick_on = 0;
        prefs.mouse_on = 1;
        ASSERT_TRUE(tools::write_file(c + "/CONTROL.PRF", tools::control_prefs_file(prefs)));
        SimInRecord in{};
        in.play_mode = 2;
        in.mission = 0;
        in.level = 2;
        in.campaign_flags[20] = 9;
        in.skip_briefing = skip_briefing;
        ASSERT_TRUE(tools::write_file(c + "/SIM.IN", tools::sim_in_file(in)));
    }

    pc_test::PcrunRun run(const std::string& name, const std::string& script, const std::vector<std::string>& words) {
        Options o;
        o.words = words;
        return run_program(name, script, o);
    }
    Bytes sim_out() {
        Bytes b;
        tools::read_file(dir_ + "/c/SIM.OUT", b);
        return b;
    }
};

void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// SIM.OUT as the debriefing must write it.
Bytes expected_sim_out(int32_t score, uint16_t result, std::initializer_list<std::pair<int, uint16_t>> kills,
                       const std::vector<std::string>& lines, std::initializer_list<std::pair<int, uint8_t>> flags) {
    Bytes b;
    put16(b, uint16_t(score));
    put16(b, uint16_t(uint32_t(score) >> 16));
    put16(b, result);
    uint16_t k[8] = {};
    for (const auto& [category, n] : kills) k[category] = n;
    for (uint16_t v : k) put16(b, v);
    b.push_back(uint8_t(lines.size()));
    uint16_t bytes = 0;
    for (const std::string& l : lines) bytes = uint16_t(bytes + l.size() + 1);
    put16(b, bytes);
    uint8_t f[25] = {};
    for (const auto& [i, v] : flags) f[i] = v;
    b.insert(b.end(), f, f + 25);
    for (const std::string& l : lines) {
        b.insert(b.end(), l.begin(), l.end());
        b.push_back(0);
    }
    return b;
}

TEST_F(MissionRun, BriefingKillsAndDebriefing) {
    // The armour (units 2 to 4), the Scud (8) and one of ours (11).
    const std::string script =
        "wait 3s\nscreenshot briefing\npress Esc\n"
        "wait 3s\nscreenshot debriefing\npress Space\nwait 1s\nscreenshot second\npress Esc\n";
    const pc_test::PcrunRun r = run("one", script, {"2", "3", "4", "8", "11"});
    EXPECT_EQ(r.status, 1) << r.out;
    // Goals: the armour's 1,500 and the Scud's 2,000 (the bridge's goal
    // fails when the timer runs out); level 2 keeps them; one loss takes
    // 500: 3,000, times 19 * 10 / 32 + 1 = 6 (destroyed 2 + 2 + 2 + 4 of
    // the enemy's 32).
    EXPECT_EQ(sim_out(), expected_sim_out(18000, 0, {{0, 2}, {1, 2}},
                                          {"MISSION COMPLETE", "ARMOUR DESTROYED", "SCUD DESTROYED"},
                                          {{0, 1}, {1, 1}, {2, 0}, {3, 0}, {20, 9}}));
    const std::string briefing = read_file(dir_ + "/one/shots/briefing.png");
    const std::string debriefing = read_file(dir_ + "/one/shots/debriefing.png");
    ASSERT_FALSE(briefing.empty());
    ASSERT_FALSE(debriefing.empty());
    EXPECT_EQ(png_hash(briefing), kBriefingHash) << dir_ << "/one/shots/briefing.png";
    EXPECT_EQ(png_hash(debriefing), kDebriefingHash) << dir_ << "/one/shots/debriefing.png";
    EXPECT_NE(png_hash(read_file(dir_ + "/one/shots/second.png")), png_hash(debriefing)) << "Space showed the next box";
    // The same run again: the same frames.
    const pc_test::PcrunRun again = run("two", script, {"2", "3", "4", "8", "11"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), read_file(dir_ + "/one/frames.log"));
}

TEST_F(MissionRun, AfterACrashNoDebriefingPictures) {
    // Only the briefing waits for a key: the run ends without another.
    const pc_test::PcrunRun r = run("crash", "wait 3s\npress Esc\n", {"-c", "2", "3", "4"});
    EXPECT_EQ(r.status, 1) << r.out;
    // The armour's 1,500 less the crash's 1,000: 500, not multiplied.
    EXPECT_EQ(sim_out(), expected_sim_out(500, 2, {{0, 2}, {1, 1}}, {"MISSION FAILED", "ARMOUR DESTROYED"},
                                          {{0, 1}, {20, 9}}));
}

TEST_F(MissionRun, WithoutTheBriefingTwoLossesMakeResultOne) {
    fs::remove_all(dir_);
    lay_out(1);
    // No briefing to page: the first picture is the debriefing's.
    const pc_test::PcrunRun r =
        run("skip", "wait 3s\nscreenshot first\npress Esc\n", {"2", "3", "4", "8", "11", "12"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(png_hash(read_file(dir_ + "/skip/shots/first.png")), kDebriefingHash);
    // 3,500 less 1,500 for the two losses: 2,000, not multiplied.
    EXPECT_EQ(sim_out(), expected_sim_out(2000, 1, {{0, 2}, {1, 2}},
                                          {"MISSION COMPLETE", "ARMOUR DESTROYED", "SCUD DESTROYED"},
                                          {{0, 1}, {1, 1}, {20, 9}}));
}

}  // namespace
