// The whole landing at the end of a mission, as the program runs it: the
// start-up, then the end of the mission with the landing in the landing
// hook, flown by an input script on a machine of its own (a child). The
// world, the panel, its palette and the tracks are the play data's; each
// case its own ATTER.POS. The viewer starts facing the runway (heading 0)
// so that the cases differ only in where and how it comes down.
#include "orv/play/landing.h"
#include "orv/play/tests/play_fixture.h"
#include "orv/station/music.h"
#include "orvlib/stk.h"
#include "pc/core/clock.h"
#include "pc/io/script.h"
#include "tools/orv/landing_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }

namespace {

constexpr uint16_t kSeed = 4242;
constexpr uint8_t kTrackColour = 10;

// Gear down at once; at the runway's place on the track plot (the viewer
// in the touchdown window by then) Enter let go and Space held, which
// brakes on every second frame.
const std::string kGearAndBrake = "key down Enter\nwait pixel 305 176 10 timeout 60s\nkey up Enter\nkey down Space\n";
const std::string kGearOnly = "key down Enter\n";

struct Result {
    int landed = -1, first_line = 0, third_line = 0, display_type = 0, flight_ms = 0;
    long screen_blits = 0;
};

// What the hook saw, written by the child and read by the test.
std::string result_path;
uint64_t hook_start_ps = 0;

int16_t recording_hook() {
    hook_start_ps = pc::now_ps();
    const uint32_t blits = gx_screen_blits;
    const uint8_t landed = lnd_landing_sequence();
    const long screen_blits = long(gx_screen_blits - blits);
    const int flight_ms = int((pc::now_ps() - hook_start_ps) / 1'000'000'000ull);
    // The failure lines in text colour 9 on the screen the landing left.
    auto lit = [](int y1) {
        int n = 0;
        for (int y = y1; y < y1 + 8; ++y)
            for (int x = 48; x < 48 + 28 * 8; ++x) n += gx_screen->pixels[y * 320 + x] == 9;
        return n;
    };
    std::ofstream(result_path) << int(landed) << ' ' << lit(100) << ' ' << lit(124) << ' '
                               << lib_config.display_type << ' ' << flight_ms << ' ' << screen_blits << '\n';
    return landed;
}

class LandingFlow : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        libtest::reset_files();
        disk_.emplace();
        hooks();
    }
    void fresh_machine() {
        disk_.reset();
        reboot("at386");
        libtest::reset_files();
        disk_.emplace();
        hooks();
    }
    void hooks() {
        sys_fatal_hook = [](int16_t code, const char* text) {
            fprintf(stderr, "fatal %d %s\n", code, text);
            _exit(100 + (code < 0 ? -code : code));
        };
        result_path = disk_->path("RESULT.TXT");
    }
    void TearDown() override {
        disk_.reset();
        LibFixture::TearDown();
    }
    // The play data with ATTER.POS starting the viewer lateral units beside
    // the runway's centre line, 120 units up and 440 before it.
    void data(int16_t lateral, bool gagne = true) {
        sys_random_seed(kSeed);
        const int16_t r = int16_t(sys_random(500) + 500);
        tools::LandingStart start;
        start.offset[0] = int16_t(lateral - r);
        start.offset[1] = -120;
        start.offset[2] = -440;
        start.track_colour = kTrackColour;
        std::vector<tools::PlayFile> members = tools::play_members();
        for (tools::PlayFile& m : members)
            if (m.name == "ATTER.POS") m.data = tools::landing_positions(start);
        if (!gagne) std::erase_if(members, [](const tools::PlayFile& m) { return m.name == "GAGNE.MDY"; });
        for (const tools::PlayFile& f : tools::play_disc_files(members)) disk_->put(f.name, f.data);
        disk_->put("PIM.PIM", tools::pim_new_game().bytes);
    }
    // The end of a mission with the landing flown by script; the child's
    // exit status.
    int fly(const std::string& script, int32_t capital, uint8_t fast = 1) {
        std::filesystem::remove(result_path);
        return exit_status([&] {
            // Started alone: the mode set, the palette black until the reveal.
            std::vector<std::string> words = {"DVOX4.EXE", "PIM", "VGA", "MOUSE", "NOSOUND", "LG_GB", "NOBREAK"};
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            char* out[33];
            lib_parse_args(int(argv.size()), argv.data(), out);
            // The music on the AdLib, without the set-up file's question.
            lib_config.sound_flags = SOUND_ADLIB;
            play_set_hard_disk_flag();
            play_start_up();
            fast_cpu = fast;
            PimState& p = pim_state;
            p.capital = capital;
            p.hold_count = 2;
            p.hold_items[0] = item_code(ITEM_SATELLITE, 5);
            p.hold_items[1] = item_code(ITEM_SPARE_PART, 1);
            p.used_count = 0;
            p.crew_count = 1;
            p.crew_items[0] = 3;
            p.approach_energy = p.orbit_energy = p.life_support = 50;
            landing_state.heading = 0;
            lnd_landing_sequence_hook = recording_hook;
            pc::set_run_bound(pc::now_ps() + 90ull * 1'000'000'000'000ull, "landing");
            std::string error;
            if (!pc::script_start(script, "landing", &error)) {
                fprintf(stderr, "%s\n", error.c_str());
                _exit(50);
            }
            sys_random_seed(kSeed);
            play_end_mission(ORB_TO_EARTH);
            _exit(0);
        });
    }
    Result result() const {
        Result r;
        std::ifstream in(result_path);
        in >> r.landed >> r.first_line >> r.third_line >> r.display_type >> r.flight_ms >> r.screen_blits;
        return r;
    }
    tools::PimImage written() const {
        tools::PimImage image;
        std::ifstream in(disk_->path("PIM.PIM"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        image.bytes.assign(bytes.begin(), bytes.end());
        return image;
    }
    std::optional<libtest::Disk> disk_;
};

TEST_F(LandingFlow, GearDownAndBrakedInTheBoxLands) {
    data(0);
    ASSERT_EQ(fly(kGearAndBrake, 200000), 0);
    const Result r = result();
    EXPECT_EQ(r.landed, 1);
    EXPECT_EQ(r.first_line, 0);
    EXPECT_EQ(r.display_type, 19);
    // GAGNE played: a looping tune, so the wait for its end runs out after
    // 8.5 s, which a disc without the tune does not wait.
    fresh_machine();
    data(0, false);
    ASSERT_EQ(fly(kGearAndBrake, 200000), 0);
    const Result silent = result();
    EXPECT_EQ(silent.landed, 1);
    EXPECT_NEAR(r.flight_ms - silent.flight_ms, 8500, 100);
    const tools::PimImage image = written();
    ASSERT_EQ(image.bytes.size(), tools::kPimSize);
    EXPECT_EQ(image.get("capital"), 210000);
    // Nothing of the hold is lost.
    EXPECT_EQ(image.get("hold_count"), 2);
    EXPECT_EQ(image.get("used_count"), 0);
    EXPECT_EQ(image.get("life_support"), 50);
}

// A slow machine sets the palette at once where a fast one reveals the
// first picture through the iris, ring by ring onto the screen.
TEST_F(LandingFlow, ASlowMachineShowsTheFirstPictureWithoutTheIris) {
    data(0, false);
    ASSERT_EQ(fly(kGearAndBrake, 200000, 1), 0);
    const Result fast = result();
    fresh_machine();
    data(0, false);
    ASSERT_EQ(fly(kGearAndBrake, 200000, 0), 0);
    const Result slow = result();
    EXPECT_EQ(fast.landed, 1);
    EXPECT_EQ(slow.landed, 1);
    // The same flight, the same panel: the iris's thousands of row copies
    // and its half second are the difference.
    EXPECT_GT(fast.screen_blits, slow.screen_blits + 3000);
    EXPECT_LT(slow.screen_blits, 1000);
    EXPECT_GT(fast.flight_ms, slow.flight_ms + 400);
}

// Esc pauses the flight with the banner until a key; the work surface,
// given back for the banner, comes again as a copy of the screen, and the
// landing goes on to its end (gxclose finds no surface left behind).
TEST_F(LandingFlow, EscPausesTheFlightUntilAKey) {
    data(0, false);
    ASSERT_EQ(fly(kGearAndBrake, 200000), 0);
    const Result plain = result();
    fresh_machine();
    data(0, false);
    ASSERT_EQ(fly("key down Enter\nwait 1s\nkey up Enter\npress Esc for 100ms\nwait 3s\npress A for 100ms\n"
                  "wait pixel 305 176 10 timeout 60s\nkey down Space\n",
                  200000),
              0);
    const Result paused = result();
    EXPECT_EQ(paused.landed, 1);
    EXPECT_GT(paused.flight_ms, plain.flight_ms + 2900);
    EXPECT_EQ(written().get("capital"), 210000);
}

TEST_F(LandingFlow, FailuresCostTheFeeTheHoldAndTheEnergies) {
    struct Case {
        const char* name;
        int16_t lateral;
        std::string script;
        int third_line;  // the gear line shown
    } cases[] = {
        {"gear up in the box", 0, "", 1},
        {"100 beside the centre line", 100, kGearOnly, 0},
        {"never braked", 0, kGearOnly, 0},
    };
    int beside_ms = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_machine();  // a machine each: the script lives in its image
        data(c.lateral);
        ASSERT_EQ(fly(c.script, 10000), 0);
        const Result r = result();
        EXPECT_EQ(r.landed, 0);
        EXPECT_GT(r.first_line, 20);
        EXPECT_EQ(r.third_line > 20, c.third_line == 1) << r.third_line;
        EXPECT_EQ(r.display_type, 19);
        if (c.lateral == 100) beside_ms = r.flight_ms;
        // The landing that held in the box fails only when it has rolled
        // out of it, some 200 units (over a second) after the one beside.
        if (c.script == kGearOnly && c.lateral == 0) {
            EXPECT_GT(r.flight_ms, beside_ms + 1000);
        }
        const tools::PimImage image = written();
        ASSERT_EQ(image.bytes.size(), tools::kPimSize);
        EXPECT_EQ(image.get("capital"), 0);  // 10,000 less: the game goes on
        EXPECT_EQ(image.get("hold_count"), 0);
        EXPECT_EQ(image.get("crew_count"), 0);
        EXPECT_EQ(image.get("crew_items", 0), -1);
        EXPECT_EQ(image.get("used_count"), 1);  // the satellite, not the spare part
        EXPECT_EQ(image.get("used_items", 0), item_code(ITEM_SATELLITE, 5));
        EXPECT_EQ(image.get("approach_energy") | image.get("orbit_energy") | image.get("life_support"), 0);
    }
}

TEST_F(LandingFlow, AFailureThatLeavesTheCapitalBelowZeroEndsTheGame) {
    data(0);
    EXPECT_EQ(fly("", 9999), 1);
    EXPECT_FALSE(std::filesystem::exists(disk_->path("PIM.PIM")));
    EXPECT_FALSE(std::filesystem::exists(result_path));
}

}  // namespace
