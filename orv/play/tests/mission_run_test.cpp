// DVOX4 end to end under pcrun, started as the control centre's chain
// starts it, over a state of mkpim's words: the orbit screen, the view,
// the docking at the storage station and a store, out in the suit with a
// spare part, the repair of a broken satellite, home by the harpoon, the
// recording replayed, the view left, the return to Earth with Y, the
// landing and the score, and the chain to DVOX1 (the launch stand-in).
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/pim_builder.h"
#include "tools/orv/play_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

// The state as mkpim makes it from these words (on top of a new game):
// in the hold a satellite (20), a spare part of type 1 carried by the
// crew, and a module (type 2); on the station's orbit (4, the start-up
// brings the station to point 0) the storage station one point ahead and
// a broken satellite (SAT02, no spin) with a fault of type 1 beside it.
const std::vector<std::string> kStateWords = {
    "hold_count=3",
    "hold_items[0]=532",
    "hold_items[1]=769",
    "hold_items[2]=1282",
    "crew_count=1",
    "crew_items[0]=769",
    "orbit_of[3]=4",
    "orbit_pos[3]=1",
    "orbit_objects[3].kind=3",
    "orbit_objects[3].sat=9",
    "orbit_objects[3].state=2",
    "orbit_objects[3].malfunction=1",
    "orbit_of[5]=4",
    "orbit_pos[5]=1",
    "orbit_objects[5].kind=4",
    "orbit_objects[5].sat=0",
    "orbit_objects[5].state=3",
};

tools::PimImage mission_state() {
    tools::PimImage g = tools::pim_new_game();
    for (const std::string& w : kStateWords) {
        std::string error;
        EXPECT_TRUE(tools::pim_assign(g, w, &error)) << w << ": " << error;
    }
    return g;
}

class Mission : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_mission.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        c_ = dir_ + "/c";
        fs::create_directories(c_);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX4.EXE", "DVOX4", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX1.EXE", "play_launch", &error)) << error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/LAUNCH.EXE", "play_launch", &error)) << error;
        for (const tools::PlayFile& f : tools::play_disc_files())
            ASSERT_TRUE(tools::write_file(c_ + "/" + f.name, f.data));
        ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", mission_state().bytes));
    }
    void TearDown() override {
        if (getenv("ORV_KEEP_MISSION"))
            printf("kept %s\n", dir_.c_str());
        else
            fs::remove_all(dir_);
    }
    pc_test::PcrunRun run(const std::string& name, const std::string& profile, const std::string& script) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = script;
        files.screenshots = true;
        files.exec_log = true;
        return pc_test::run_pcrun({"--headless", "--profile", profile, "--drive", "C=" + c_, "--cwd", "C:\\",
                                   "--frame-log", files.dir + "/frames.log", "--run-bound", "60000", "LAUNCH.EXE",
                                   "VGA", "MOUSE", "NOSOUND", "LG_GB"},
                                  files);
    }
    std::string dir_, c_;
};

// A leg of a flight with the flight keys: Ctrl and an arrow for a thrust
// aside (L, R, U, D), grey + for one forward (F), held that many ms, then
// the brake.
struct Leg {
    char axis;
    int ms;
};

std::string leg(const Leg& l) {
    const std::string hold = "wait " + std::to_string(l.ms) + "ms\n";
    const std::string brake = "press Space for 1s\nwait 500ms\n";
    if (l.axis == 'F') return "key down KPPlus\n" + hold + "key up KPPlus\n" + brake;
    const char* arrow = l.axis == 'L' ? "Left" : l.axis == 'R' ? "Right" : l.axis == 'U' ? "Up" : "Down";
    return std::string("key down Ctrl\nkey down ") + arrow + "\n" + hold + "key up " + arrow + "\nkey up Ctrl\n" +
           brake;
}

// A press long enough for the slow machine's passes.
std::string click(int x, int y, const char* after = "300ms") {
    return "mouse move " + std::to_string(x) + " " + std::to_string(y) +
           "\nwait 100ms\nmouse button left down\nwait 300ms\nmouse button left up\nwait " + after + "\n";
}

// The landing flown by what its panel shows (the tour's way, from any
// start the play data's ATTER.POS gives): below 100 the shallowest glide
// and the gear, three turns of 15 degrees beside the runway, the steepest
// glide at the track plot's third column before it, the brake below 30.
// The glide and gear keys are held long enough for the slow machine's
// frames, some three times as far apart as the at386's.
std::string flown_landing() {
    const std::string turn =
        "key down Right\nwait pixel 101 196 10 timeout 60s\nkey up Right\n"
        "key down Left\nwait pixel 94 196 10 timeout 60s\nkey up Left\n";
    return "wait pixel 44 160 13 timeout 300s\nscreenshot landing\npress Down for 2s\npress Enter for 600ms\n"
           "wait area 242 177 315 177 10 timeout 300s\n" + turn + turn + turn +
           "wait area 302 164 302 193 10 timeout 300s\npress Up for 1s\nwait pixel 51 164 13 timeout 300s\n"
           "key down Space\nwait 2s\nkey up Space\nwait 1s\nscreenshot score\npress Enter\n";
}

// The station's place beside the shuttle and so the legs depend on the
// machine: the scene's random places follow from the seed the library
// takes from the ROM and the clock, and from the draws the orbit screen's
// idle passes make before the view.
struct Flight {
    std::vector<Leg> to_station, to_satellite;
};

// The mission: the orbit screen's view button; in the cockpit the
// recorder on and the flight keys (F9); the legs to the docking place
// (600 before the storage station, beside it); the dock button; in the
// storage screen the hold's first item (the satellite) and the computer's
// pick, which stores it; out of it, the legs that put the shuttle 400
// before the broken satellite; the suit button and the spare part the
// computer offers; out (the suit's panel up), the brake, the repair
// button, the harpoon back to the shuttle (the cockpit's zoom mark again);
// the replay played and left; the leave button; the orbit screen's return
// button, Y, the landing and the score.
std::string mission_script(const Flight& f) {
    std::string s = "wait pixel 72 176 6 timeout 20s\nwait 1500ms\nscreenshot orbit\n" + click(210, 172, "0ms");
    s += "wait pixel 283 165 3 timeout 30s\nwait 1500ms\nscreenshot view\n" + click(300, 47) + "press F9\nwait 500ms\n";
    for (const Leg& l : f.to_station) s += leg(l);
    s += "screenshot approach\nmouse move 70 1\nwait 300ms\n" + click(70, 30, "0ms");
    // The storage screen's leave button, then the pointer once the screen
    // has faded in.
    s += "wait pixel 300 193 15 timeout 30s\nmouse move 120 170\nwait pixel 118 180 9 timeout 30s\n"
         "screenshot storage\n";
    s += click(39, 85, "0ms") + "wait pixel 75 142 7 timeout 30s\nwait 500ms\n";
    s += click(94, 146, "0ms") + "wait pixel 75 142 8 timeout 30s\nwait 1s\nscreenshot stored\n";
    s += click(300, 193, "0ms") + "wait pixel 283 165 3 timeout 30s\nwait 1s\n";
    for (const Leg& l : f.to_satellite) s += leg(l);
    s += "screenshot aligned\nmouse move 280 1\nwait 300ms\n" + click(280, 20, "3s") + click(94, 146, "0ms");
    s += "wait pixel 50 170 7 timeout 60s\npress Space for 1s\nwait 500ms\nscreenshot suit\n";
    s += "mouse move 46 199\nwait 300ms\n" + click(46, 5, "1s") + "screenshot repaired\n";
    s += click(30, 5, "0ms") + "wait pixel 283 165 3 timeout 30s\nwait 1s\nscreenshot back\n";
    s += "mouse move 296 199\nwait 300ms\n" + click(296, 39, "1s") + click(112, 50, "1s") + "screenshot replay\n" +
         click(296, 39, "1s");
    s += "mouse move 240 1\nwait 300ms\n" + click(240, 30, "0ms");
    s += "wait pixel 72 176 6 timeout 30s\nwait 1500ms\nscreenshot left\n" + click(79, 180, "3s");
    return s + "press Y for 300ms\nwait pixel 0 146 14 timeout 20s\n" + flown_landing();
}

// On the at386 the scene puts the storage station 126 to the left and 491
// down of the shuttle's start, the satellite 181 and 231; the slow machine
// (its frames some three times as far apart) 137 right and 296 down, and
// 126 and 126. The legs are held for what reaches them, within the 50 the
// docking and the repair allow. (The cockpit's target buttons and its
// readouts, a target's offset / 5, show the places when they change.)
const Flight kAt386 = {{{'L', 1100}, {'D', 1900}, {'F', 1750}}, {{'L', 1000}, {'U', 1450}}};
const Flight kSlow = {{{'R', 2650}, {'D', 3550}, {'F', 3900}}, {{'L', 3500}, {'U', 3000}}};

// The chain as the exec log shows it: the launch, DVOX4 with the chain's
// words, and DVOX1 with the same words at the end.
const std::vector<std::string> kChainLog = {
    "exec LAUNCH.EXE  VGA MOUSE NOSOUND LG_GB",
    "exec DVOX4.EXE  EXTERN PIM VGA MOUSE NOSOUND LG_GB NOBREAK",
    "exec DVOX1.EXE  EXTERN PIM VGA MOUSE NOSOUND LG_GB NOBREAK",
    "exit DVOX1 0",
};

// The steps' pictures on the at386, FNV-1a (64 bits) of their PNGs. They
// change when the play data, the drawing or the flight change: run with
// ORV_KEEP_MISSION set, look at the shots in the folder kept, and copy the
// values the failure prints.
const std::vector<std::pair<std::string, std::string>> kShots = {
    {"orbit", "c03eace618bc7afd"}, {"view", "f951a5c7a801a86a"}, {"approach", "b16d6abb5cdf75a3"},
    {"storage", "6365d110b7b8e38f"}, {"stored", "6791c8fd9fe222dd"}, {"aligned", "623a3dce4c626559"},
    {"suit", "36481cfef65c1319"}, {"repaired", "cbd6c756a5b79b85"}, {"back", "6ff578fe3859312e"},
    {"replay", "bac1249ecd504c09"}, {"left", "9d80242704bec1c8"}, {"landing", "cd2b4590318eb78d"},
    {"score", "0a64e09dec7e7dcf"},
};

// What the mission leaves in the state file: the satellite stored in the
// third slot (no months for a satellite), the last hold item in its place,
// the part carried back; the broken satellite working since the repair;
// the repair's 10 x rep_cost[1] paid and the landing's 10,000 earned, the
// shuttle's energy spent in part; half an hour of the store and the
// view's game seconds on the clock; the steps done, the station home.
void expect_mission_state(const tools::PimImage& before, const tools::PimImage& after) {
    ASSERT_EQ(after.bytes.size(), tools::kPimSize);
    const int64_t repair = 10 * before.get("rep_cost", 1);
    EXPECT_EQ(after.get("capital"), before.get("capital") - repair + 10000);
    EXPECT_EQ(after.get("cargo", 3), 532);
    EXPECT_EQ(after.get("cargo_months", 3), -1);
    for (int s : {0, 1, 2}) EXPECT_EQ(after.get("cargo", s), 0) << s;
    EXPECT_EQ(after.get("orbit_objects.state", 3), 3);
    EXPECT_GT(after.get("orbit_objects.launch_time", 3), 0);
    EXPECT_EQ(after.get("orbit_objects.kind", 3), 3);
    EXPECT_EQ(after.get("orbit_objects.kind", 5), 4);
    EXPECT_EQ(after.get("hold_count"), 2);
    EXPECT_EQ(after.get("hold_items", 0), 1282);
    EXPECT_EQ(after.get("hold_items", 1), 769);
    EXPECT_EQ(after.get("crew_count"), 1);
    EXPECT_EQ(after.get("crew_items", 0), 769);
    EXPECT_GT(after.get("approach_energy"), 0);
    EXPECT_LT(after.get("approach_energy"), before.get("approach_energy"));
    const int64_t minutes = 60 * (after.get("hour") - before.get("hour")) + after.get("minute") - before.get("minute");
    EXPECT_GE(minutes, 30);
    EXPECT_LT(minutes, 35);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(after.get("orbit_step", i), 0) << i;
    EXPECT_EQ(after.get("orbit_of", 24), 4);
}

tools::PimImage image_of(const std::string& bytes) {
    tools::PimImage image;
    image.bytes.assign(bytes.begin(), bytes.end());
    return image;
}

TEST_F(Mission, DocksStoresRepairsReplaysAndLandsTheSameOnTwoRuns) {
    const tools::PimImage before = mission_state();
    pc_test::PcrunRun r = run("one", "at386", mission_script(kAt386));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(pc_test::exec_log_lines(r.exec_log), kChainLog);
    EXPECT_EQ(read_file(c_ + "/LAUNCH.TXT"), "PIM NOBREAK started=1\r\n");
    const std::string state = read_file(c_ + "/PIM.PIM");
    expect_mission_state(before, image_of(state));
    for (const auto& [name, hash] : kShots) {
        const std::string png = read_file(dir_ + "/one/shots/" + name + ".png");
        ASSERT_FALSE(png.empty()) << name;
        EXPECT_EQ(pc_test::png_hash(png), hash) << name;
    }
    // Each step shows something else than the one before.
    for (size_t k = 1; k < kShots.size(); ++k)
        EXPECT_NE(read_file(dir_ + "/one/shots/" + kShots[k].first + ".png"),
                  read_file(dir_ + "/one/shots/" + kShots[k - 1].first + ".png"))
            << kShots[k].first;

    ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", before.bytes));
    pc_test::PcrunRun again = run("two", "at386", mission_script(kAt386));
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file(c_ + "/PIM.PIM"), state);
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
}

// Without AdLib the machine is the at386 in all the mission sees: the same
// flight, frames and state. The slow machine takes its own legs to its
// scene's places and does the same, the same on two runs.
TEST_F(Mission, OnTheNoAdlibAndTheSlowMachines) {
    const tools::PimImage before = mission_state();
    pc_test::PcrunRun at386 = run("at386", "at386", mission_script(kAt386));
    ASSERT_EQ(at386.status, 0) << at386.out;
    const std::string at386_state = read_file(c_ + "/PIM.PIM");
    const struct {
        const char* profile;
        const Flight* flight;
        bool as_at386;
    } kMachines[] = {{"noadlib", &kAt386, true}, {"slow", &kSlow, false}};
    for (const auto& m : kMachines) {
        SCOPED_TRACE(m.profile);
        std::string state, log;
        for (const char* name : {"a", "b"}) {
            const std::string dir = std::string(m.profile) + name;
            ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", before.bytes));
            pc_test::PcrunRun r = run(dir, m.profile, mission_script(*m.flight));
            ASSERT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(pc_test::exec_log_lines(r.exec_log), kChainLog);
            const std::string written = read_file(c_ + "/PIM.PIM");
            expect_mission_state(before, image_of(written));
            const std::string frames = read_file(dir_ + "/" + dir + "/frames.log");
            ASSERT_FALSE(frames.empty());
            if (state.empty()) {
                state = written;
                log = frames;
            } else {
                EXPECT_EQ(written, state);
                EXPECT_EQ(frames, log);
            }
        }
        if (m.as_at386) {
            EXPECT_EQ(log, read_file(dir_ + "/at386/frames.log"));
            EXPECT_EQ(state, at386_state);
        }
    }
}

}  // namespace
