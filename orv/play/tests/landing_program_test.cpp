// The landing's test program under pcrun: the play data with an ATTER.POS
// of the test's (120 units up, 440 before the runway, facing it), the
// state of a new game with the capital given. A landing with the gear down
// and the brake held from the runway's place on the track plot on, and one
// with the gear forgotten: their pictures by PNG hash, the frame log the
// same on two runs, the program's frames 30 a second of virtual time; the
// game over below 0; the landing on the slow machine too.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/landing_files.h"
#include "tools/orv/pim_builder.h"
#include "tools/orv/play_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// The expected pictures. They change when the landing's files, the drawing
// or the frame hash change: run this test with ORV_KEEP_LANDING set, look
// at the new screenshots in the folder it keeps, and copy the values the
// failure prints.
constexpr const char* kLandedPngHash = "28a9d50b07f50449";
constexpr const char* kFailedPngHash = "fa640e126dc264c1";

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

constexpr uint16_t kSeed = 777;

// What the library's generator gives first for sys_random (500) after
// the seed: how far along x the flight starts beyond its offset.
int16_t first_random_500(uint16_t seed) {
    const uint32_t state = uint32_t(seed) * 22695477u + 1u;
    return int16_t(((state >> 16) & 0x7FFF) * 500u / 32768u);
}

// Gear down once the panel is up, the brake held from the runway's place
// on the track plot on until the shuttle is at rest; the picture the
// landing leaves.
const std::string kLanding =
    "wait pixel 0 146 14 timeout 20s\nkey down Enter\nwait pixel 305 176 10 timeout 30s\nkey up Enter\n"
    "key down Space\nwait 3s\nkey up Space\nwait 500ms\nscreenshot landed\npress Enter\n";
// No key: down with the gear up after some 3.5 s; the failure screen once
// it is over (the shake and the wait done).
const std::string kFailure = "wait 9s\nscreenshot failed\npress Enter\n";

// The landing flown by what the panel shows, as the headless tour flies
// it from the sample disc's start (heading 315, 500 to 999 units aside at
// random): below 100 on the altimeter (its hundreds a 0) the shallowest
// glide and the gear; at the track plot's row of 45 to 90 units beside
// the runway three turns of 15 degrees, each right until the bank marker
// stands at 7 and left until it is back at 1; at the plot's third column
// before the runway's place the steepest glide; below 30 (tens a 2) the
// brake held.
const std::string kTurn =
    "key down Right\nwait pixel 101 196 10 timeout 5s\nkey up Right\n"
    "key down Left\nwait pixel 94 196 10 timeout 5s\nkey up Left\n";
const std::string kFlownByThePanel =
    "wait pixel 0 146 14 timeout 20s\nwait pixel 44 160 13 timeout 30s\npress Down for 500ms\n"
    "press Enter for 200ms\nwait area 242 177 315 177 10 timeout 30s\n" + kTurn + kTurn + kTurn +
    "wait area 302 164 302 193 10 timeout 30s\npress Up for 300ms\nwait pixel 51 164 13 timeout 20s\n"
    "key down Space\nwait 2s\nkey up Space\nwait 1s\nscreenshot landed\npress Enter\n";

class LandingProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_landing.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        c_ = dir_ + "/c";
        fs::create_directories(c_);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/LNDTEST.EXE", "lndtest_landing", &error)) << error;
        disc(-120, -440);
    }
    // The play data with the start that many units up and before the
    // runway, on its centre line.
    void disc(int16_t up, int16_t before) {
        const int16_t r = int16_t(first_random_500(kSeed) + 500);
        tools::LandingStart start;
        start.offset[0] = int16_t(-r);
        start.offset[1] = up;
        start.offset[2] = before;
        std::vector<tools::PlayFile> members = tools::play_members();
        for (tools::PlayFile& m : members)
            if (m.name == "ATTER.POS") m.data = tools::landing_positions(start);
        for (const tools::PlayFile& f : tools::play_disc_files(members))
            ASSERT_TRUE(tools::write_file(c_ + "/" + f.name, f.data));
    }
    void TearDown() override {
        if (getenv("ORV_KEEP_LANDING"))
            printf("kept %s\n", dir_.c_str());
        else
            fs::remove_all(dir_);
    }
    void state(int32_t capital) {
        tools::PimImage image = tools::pim_new_game();
        image.set("capital", 0, capital);
        ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", image.bytes));
    }
    int32_t capital_left() const {
        const std::string bytes = read_file(c_ + "/PIM.PIM");
        if (bytes.size() != tools::kPimSize) return -1;
        tools::PimImage image;
        image.bytes.assign(bytes.begin(), bytes.end());
        return image.get("capital");
    }
    // The play data as the sample disc has them, its ATTER.POS too.
    void sample_disc() {
        for (const tools::PlayFile& f : tools::play_disc_files())
            ASSERT_TRUE(tools::write_file(c_ + "/" + f.name, f.data));
    }
    pc_test::PcrunRun run(const std::string& name, const std::string& script, const std::string& profile = "at386",
                          const std::vector<std::string>& words = {std::to_string(kSeed), "0"}) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.screenshots = true;
        std::vector<std::string> args = {"--headless", "--profile", profile, "--drive", "C=" + c_, "--cwd", "C:\\",
                                         "--frame-log", files.dir + "/frames.log", "--run-bound", "60000",
                                         "LNDTEST.EXE", "VGA", "MOUSE", "NOSOUND"};
        args.insert(args.end(), words.begin(), words.end());
        return pc_test::run_pcrun(args, files);
    }
    std::string dir_, c_;
};

// The time in ms of the frame log's last change of picture.
double rest_ms(const std::string& log) {
    std::istringstream in(log);
    std::string number, ps, size, hash, last;
    double at = 0;
    while (in >> number >> ps >> size >> hash) {
        if (hash != last) at = std::stod(ps) / 1e9;
        last = hash;
    }
    return at;
}

TEST_F(LandingProgram, ALandingAndAFailureLookTheSameOnEveryRun) {
    state(200000);
    pc_test::PcrunRun one = run("landed", kLanding);
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(capital_left(), 210000);
    const std::string landed = read_file(dir_ + "/landed/shots/landed.png");
    ASSERT_FALSE(landed.empty());
    EXPECT_EQ(pc_test::png_hash(landed), kLandedPngHash);
    state(200000);
    pc_test::PcrunRun two = run("again", kLanding);
    ASSERT_EQ(two.status, 0) << two.out;
    EXPECT_EQ(read_file(dir_ + "/again/shots/landed.png"), landed);
    const std::string log = read_file(dir_ + "/landed/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/again/frames.log"), log);

    // 30 frames a second of the machine's time: a start 20 units higher
    // and 128 further out is 32 frames more of the same glide (4 units
    // along z and 10/16 down a frame, nothing left over), and the picture
    // comes to rest 1 1/15 s later.
    disc(-140, -568);
    state(200000);
    pc_test::PcrunRun longer = run("longer", kLanding);
    ASSERT_EQ(longer.status, 0) << longer.out;
    EXPECT_NEAR(rest_ms(read_file(dir_ + "/longer/frames.log")) - rest_ms(log), 32000.0 / 30, 15.0);
    disc(-120, -440);

    state(10000);
    pc_test::PcrunRun failed = run("failed", kFailure);
    EXPECT_EQ(failed.status, 2) << failed.out;
    EXPECT_EQ(capital_left(), 0);
    const std::string png = read_file(dir_ + "/failed/shots/failed.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kFailedPngHash);
}

// The panel-flown landing of the tour lands from the nearest start, the
// farthest and some between, on the sample disc's files.
TEST_F(LandingProgram, FlownByThePanelItLandsFromAnyStart) {
    sample_disc();
    // Seeds whose first sys_random (500) is each of these.
    const int16_t starts[] = {0, 130, 280, 401, 499};
    for (int16_t start : starts) {
        uint16_t seed = 1;
        while (seed < 65535 && first_random_500(seed) != start) ++seed;
        ASSERT_EQ(first_random_500(seed), start);
        SCOPED_TRACE(testing::Message() << "500 + " << start << ", seed " << seed);
        state(200000);
        pc_test::PcrunRun r = run("panel", kFlownByThePanel, "at386", {std::to_string(seed)});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(capital_left(), 210000);
    }
}

// A failure that leaves the capital below 0 ends the game: exit 1 and no
// state left.
TEST_F(LandingProgram, AFailureBelowZeroEndsTheGame) {
    state(9999);
    pc_test::PcrunRun r = run("over", "wait 40s\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(fs::exists(c_ + "/PIM.PIM"));
}

// On the slow machine the landing flies the same way, the same on two
// runs. (Its processor still passes the speed test, so the first picture
// comes through the iris there too; the palette set at once is the flow
// test's.)
TEST_F(LandingProgram, OnTheSlowMachine) {
    state(200000);
    pc_test::PcrunRun r = run("slow", kLanding, "slow");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(capital_left(), 210000);
    EXPECT_FALSE(read_file(dir_ + "/slow/shots/landed.png").empty());
    state(200000);
    pc_test::PcrunRun again = run("slow2", kLanding, "slow");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file(dir_ + "/slow2/frames.log"), read_file(dir_ + "/slow/frames.log"));
}

}  // namespace
