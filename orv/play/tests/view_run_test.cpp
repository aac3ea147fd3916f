// The station view's test program under pcrun, over a new game of our
// state builder with a satellite, a free part and the storage station on
// the station's orbit, and the play data of our own (DISK.STK, ORV.256):
// the cockpit and the scene ahead, grey + held for a while, the leave
// button; the state written with the station moved on along its orbit; a
// docking at the storage station and a store there.
// The screenshots are the expected pictures and the frame log the same on
// two runs; on the slow and the no-AdLib machines too.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/pim_builder.h"
#include "tools/orv/play_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

// FNV-1a (64 bits) of the screenshots' PNGs on the at386.
constexpr const char* kViewPngHash = "71b69647afb90554";
constexpr const char* kFlownPngHash = "73523ab7e7a98469";

// The zoom mark shows once the cockpit is up; then grey + for four
// seconds, and the pointer from the lower band into the top one, onto the
// leave button.
constexpr const char* kFlightScript =
    "wait pixel 283 165 3 timeout 20s\n"
    "wait 1500ms\n"
    "screenshot view\n"
    "key down KPPlus\n"
    "wait 4s\n"
    "key up KPPlus\n"
    "wait 2s\n"
    "screenshot flown\n"
    "mouse move 240 1\n"
    "wait 300ms\n"
    "mouse move 240 30\n"
    "wait 300ms\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 2s\n";

class ViewRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orv_view.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        c_ = dir_ + "/c";
        fs::create_directories(c_);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c_ + "/STNVIEW.EXE", "stntest_view", &error)) << error;
        for (const tools::PlayFile& f : tools::play_disc_files())
            ASSERT_TRUE(tools::write_file(c_ + "/" + f.name, f.data));
        tools::PimImage g = tools::pim_new_game();
        // On the station's orbit (4, the start-up puts it at point 0): a
        // working satellite 3 points ahead, the storage station 8 ahead,
        // a free part 2 behind.
        const struct {
            int object, kind, point;
        } near[] = {{2, 1, 3}, {3, 4, 8}, {4, -1, 398}};
        for (const auto& o : near) {
            g.set("orbit_of", o.object, 4);
            g.set("orbit_pos", o.object, o.point);
            g.set("orbit_objects.kind", o.object, o.kind);
            g.set("orbit_objects.sat", o.object, 7);
            g.set("orbit_objects.state", o.object, 3);
        }
        state_ = g;
    }
    void TearDown() override {
        if (getenv("ORV_KEEP_VIEW"))
            printf("kept %s\n", dir_.c_str());
        else
            fs::remove_all(dir_);
    }

    pc_test::PcrunRun run(const std::string& name, const std::string& profile = "at386",
                          const std::string& sound = "NOSOUND") {
        EXPECT_TRUE(tools::write_file(c_ + "/PIM.PIM", state_.bytes));
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = kFlightScript;
        files.screenshots = true;
        return pc_test::run_pcrun({"--headless", "--profile", profile, "--drive", "C=" + c_, "--cwd", "C:\\",
                                   "--frame-log", files.dir + "/frames.log", "--run-bound", "60000", "STNVIEW.EXE",
                                   "VGA", "MOUSE", sound, "LG_GB"},
                                  files);
    }
    tools::PimImage written() const {
        tools::PimImage image;
        const std::string bytes = read_file(c_ + "/PIM.PIM");
        image.bytes.assign(bytes.begin(), bytes.end());
        return image;
    }
    std::string dir_, c_;
    tools::PimImage state_;
};

// The frames the program showed: the frame log (a line a displayed frame,
// 70 a second, with its virtual time in picoseconds and its picture's
// hash) gives the pictures that differ from the one before; those less
// than 40 ms apart are one frame of the program's, drawn across two
// displayed frames.
struct Shown {
    int frames = 0;
    double first = 0, last = 0;
};
Shown shown(const std::string& log) {
    std::istringstream in(log);
    std::string line, previous;
    Shown s;
    double at = -1;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string number, time, size, hash;
        words >> number >> time >> size >> hash;
        const double t = atof(time.c_str()) / 1e12;
        if (hash != previous && !previous.empty() && size == "320x200") {
            if (s.frames == 0) s.first = t;
            if (at < 0 || t - at > 0.04) {
                ++s.frames;
                s.last = t;
            }
            at = t;
        }
        previous = hash;
    }
    return s;
}

TEST_F(ViewRun, TheShuttleFliesForwardAndTheStationMovesOn) {
    pc_test::PcrunRun r = run("one");
    ASSERT_EQ(r.status, 0) << r.out;
    const tools::PimImage after = written();
    ASSERT_EQ(after.bytes.size(), tools::kPimSize);
    const int point = after.get("orbit_pos", 24);
    EXPECT_GT(point, 2);
    EXPECT_LT(point, 40);
    EXPECT_EQ(after.get("orbit_of", 24), 4);
    EXPECT_LT(after.get("approach_energy"), state_.get("approach_energy"));
    EXPECT_LT(after.get("life_support"), state_.get("life_support"));
    const std::string view = read_file(dir_ + "/one/shots/view.png");
    const std::string flown = read_file(dir_ + "/one/shots/flown.png");
    ASSERT_FALSE(view.empty());
    ASSERT_FALSE(flown.empty());
    EXPECT_EQ(pc_test::png_hash(view), kViewPngHash);
    EXPECT_EQ(pc_test::png_hash(flown), kFlownPngHash);

    pc_test::PcrunRun again = run("two");
    ASSERT_EQ(again.status, 0) << again.out;
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
    EXPECT_EQ(read_file(dir_ + "/two/shots/flown.png"), flown);
    // At most twelve pictures a second (frames in which nothing in sight
    // moved show none, so fewer are seen).
    const Shown s = shown(log);
    ASSERT_GT(s.last, s.first);
    const double rate = (s.frames - 1) / (s.last - s.first);
    EXPECT_LE(rate, 12.2) << s.frames;
    EXPECT_GE(rate, 6.0) << s.frames;
}

TEST_F(ViewRun, OnTheSlowAndTheNoAdlibMachines) {
    for (const char* profile : {"slow", "noadlib"}) {
        SCOPED_TRACE(profile);
        pc_test::PcrunRun r = run(profile, profile, std::string(profile) == "noadlib" ? "SOUND" : "NOSOUND");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_GT(written().get("orbit_pos", 24), 0);
        EXPECT_FALSE(read_file(dir_ + "/" + profile + "/shots/flown.png").empty());
    }
}

// No life support left: the first game second ends the game, with exit 1
// and no state file (the start-up's read took it).
TEST_F(ViewRun, LifeSupportRunningOutEndsTheGame) {
    state_.set("life_support", 0, 0);
    state_.set("crew_count", 0, 2);
    pc_test::PcrunRun r = run("over");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(fs::exists(c_ + "/PIM.PIM"));
}

// The panels and the recorder by script: the recorder on, a flight with
// grey +, the replay played then left, out in the suit with the spare part
// the computer offers, the harpoon home to the cockpit, the leave button.
constexpr const char* kPanelScript =
    "wait pixel 283 165 3 timeout 20s\n"
    "wait 1500ms\n"
    "mouse move 300 47\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 300ms\n"
    "key down KPPlus\n"
    "wait 3s\n"
    "key up KPPlus\n"
    "wait 1s\n"
    "mouse move 296 39\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 1s\n"
    "mouse move 112 50\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 200ms\n"
    "screenshot replay\n"
    "wait 2s\n"
    "screenshot unwritten\n"
    "mouse move 296 39\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 1s\n"
    "mouse move 240 1\n"
    "wait 300ms\n"
    "mouse move 280 20\n"
    "wait 300ms\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 2s\n"
    "mouse move 94 146\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 10s\n"
    "screenshot suit\n"
    "mouse move 30 199\n"
    "wait 300ms\n"
    "mouse move 30 5\n"
    "wait 300ms\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 8s\n"
    "screenshot back\n"
    "mouse move 240 1\n"
    "wait 300ms\n"
    "mouse move 240 30\n"
    "wait 300ms\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 2s\n";

TEST_F(ViewRun, ThePanelsAndTheRecorderByScript) {
    state_.set("hold_count", 0, 1);
    state_.set("hold_items", 0, 0x301);
    state_.set("crew_count", 0, 1);
    state_.set("crew_items", 0, 0x301);
    auto go = [&](const std::string& name) {
        EXPECT_TRUE(tools::write_file(c_ + "/PIM.PIM", state_.bytes));
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = kPanelScript;
        files.screenshots = true;
        return pc_test::run_pcrun({"--headless", "--profile", "at386", "--drive", "C=" + c_, "--cwd", "C:\\",
                                   "--frame-log", files.dir + "/frames.log", "--run-bound", "90000", "STNVIEW.EXE",
                                   "VGA", "MOUSE", "NOSOUND", "LG_GB"},
                                  files);
    };
    pc_test::PcrunRun r = go("panels");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string replay = read_file(dir_ + "/panels/shots/replay.png");
    const std::string suit = read_file(dir_ + "/panels/shots/suit.png");
    const std::string back = read_file(dir_ + "/panels/shots/back.png");
    // Eight recordings of the flight (every sixth frame of four seconds);
    // played on past them, the view is all noise.
    EXPECT_NE(replay, read_file(dir_ + "/panels/shots/unwritten.png"));
    ASSERT_FALSE(replay.empty());
    ASSERT_FALSE(suit.empty());
    ASSERT_FALSE(back.empty());
    EXPECT_NE(replay, suit);
    EXPECT_NE(suit, back);
    // The part went out and came back with the astronaut: still in the hold.
    const tools::PimImage after = written();
    EXPECT_EQ(after.get("hold_count"), 1);
    EXPECT_EQ(after.get("hold_items", 0), 0x301);
    pc_test::PcrunRun again = go("again");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file(dir_ + "/again/frames.log"), read_file(dir_ + "/panels/frames.log"));
}

// Docking by the flight keys (F9): the storage station one point ahead,
// and in this run's scene (its random places follow from the library's
// seed) 76 to the right and 50 up; right, up and forward to its docking
// place, 600 before it, each with the brake after it; the dock button in
// the top band. The storage screen (its leave button, then the pointer
// once it has faded in), the hold's satellite clicked and the computer's
// pick; out of it, the view's panel again, the leave button.
constexpr const char* kDockScript =
    "wait pixel 283 165 3 timeout 20s\nwait 1500ms\npress F9\nwait 500ms\n"
    "key down Ctrl\nkey down Right\nwait 1000ms\nkey up Right\nkey up Ctrl\npress Space for 1s\nwait 500ms\n"
    "key down Ctrl\nkey down Up\nwait 900ms\nkey up Up\nkey up Ctrl\npress Space for 1s\nwait 500ms\n"
    "key down KPPlus\nwait 1750ms\nkey up KPPlus\npress Space for 1s\nwait 500ms\n"
    "mouse move 70 1\nwait 300ms\nmouse move 70 30\nwait 100ms\nmouse click left\n"
    "wait pixel 300 193 15 timeout 30s\nmouse move 120 170\nwait pixel 118 180 9 timeout 30s\nscreenshot storage\n"
    "mouse move 39 85\nwait 100ms\nmouse click left\nwait pixel 75 142 7 timeout 30s\nwait 500ms\n"
    "mouse move 94 146\nwait 100ms\nmouse click left\nwait pixel 75 142 8 timeout 30s\nwait 1s\nscreenshot stored\n"
    "mouse move 300 193\nwait 100ms\nmouse click left\nwait pixel 283 165 3 timeout 30s\nwait 1s\nscreenshot back\n"
    "mouse move 240 1\nwait 300ms\nmouse move 240 30\nwait 100ms\nmouse click left\nwait 2s\n";

constexpr const char* kStoragePngHash = "5aa3a40d996729a8";
constexpr const char* kStoredPngHash = "2882f5cb181d3882";

TEST_F(ViewRun, DockedTheStorageScreenStoresTheHoldsSatellite) {
    state_.set("orbit_pos", 3, 1);
    state_.set("hold_count", 0, 1);
    state_.set("hold_items", 0, 532);
    auto go = [&](const std::string& name) {
        EXPECT_TRUE(tools::write_file(c_ + "/PIM.PIM", state_.bytes));
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        files.script = kDockScript;
        files.screenshots = true;
        return pc_test::run_pcrun({"--headless", "--profile", "at386", "--drive", "C=" + c_, "--cwd", "C:\\",
                                   "--frame-log", files.dir + "/frames.log", "--run-bound", "30000", "STNVIEW.EXE",
                                   "VGA", "MOUSE", "NOSOUND", "LG_GB"},
                                  files);
    };
    pc_test::PcrunRun r = go("dock");
    ASSERT_EQ(r.status, 0) << r.out;
    const tools::PimImage after = written();
    ASSERT_EQ(after.bytes.size(), tools::kPimSize);
    // The satellite in the third slot, none left in the hold; the store's
    // half hour on the clock.
    EXPECT_EQ(after.get("cargo", 3), 532);
    EXPECT_EQ(after.get("hold_count"), 0);
    const int64_t minutes = 60 * (after.get("hour") - state_.get("hour")) + after.get("minute") - state_.get("minute");
    EXPECT_GE(minutes, 30);
    EXPECT_LT(minutes, 32);
    const std::string storage = read_file(dir_ + "/dock/shots/storage.png");
    const std::string stored = read_file(dir_ + "/dock/shots/stored.png");
    ASSERT_FALSE(storage.empty());
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(pc_test::png_hash(storage), kStoragePngHash);
    EXPECT_EQ(pc_test::png_hash(stored), kStoredPngHash);
    EXPECT_NE(read_file(dir_ + "/dock/shots/back.png"), stored);
    pc_test::PcrunRun again = go("again");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(read_file(dir_ + "/again/frames.log"), read_file(dir_ + "/dock/frames.log"));
    EXPECT_EQ(written().bytes, after.bytes);
}

// DVOX4 as the control centre starts it (the launch stand-in chains to it
// and stands in for DVOX1 after it): the orbit screen's view button, the
// cockpit, grey + for a while, the leave button, the orbit screen again
// with the station moved on along its orbit, and the return to Earth.
constexpr const char* kDvox4Script =
    "wait pixel 72 176 6 timeout 20s\n"
    "wait 1500ms\n"
    "screenshot orbit\n"
    "mouse move 210 172\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait pixel 283 165 3 timeout 20s\n"
    "wait 1500ms\n"
    "screenshot view\n"
    "key down KPPlus\n"
    "wait 4s\n"
    "key up KPPlus\n"
    "wait 2s\n"
    "mouse move 240 1\n"
    "wait 300ms\n"
    "mouse move 240 30\n"
    "wait 300ms\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait pixel 72 176 6 timeout 20s\n"
    "wait 1500ms\n"
    "screenshot moved\n"
    "mouse move 79 180\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n"
    "wait 3s\n"
    "mouse move 224 192\n"
    "mouse button right down\n"
    "wait 300ms\n"
    "mouse button right up\n"
    "wait 1200ms\n";

TEST_F(ViewRun, Dvox4sViewButtonEntersTheViewAndTheStationMovesOnTheMap) {
    std::string error;
    ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX4.EXE", "DVOX4", &error)) << error;
    ASSERT_TRUE(tools::write_link_file(c_ + "/DVOX1.EXE", "play_launch", &error)) << error;
    ASSERT_TRUE(tools::write_link_file(c_ + "/LAUNCH.EXE", "play_launch", &error)) << error;
    ASSERT_TRUE(tools::write_file(c_ + "/PIM.PIM", tools::pim_new_game().bytes));
    pc_test::PcrunFiles files;
    files.dir = dir_ + "/dvox4";
    fs::create_directories(files.dir);
    files.script = kDvox4Script;
    files.screenshots = true;
    files.exec_log = true;
    pc_test::PcrunRun r = pc_test::run_pcrun({"--headless", "--profile", "at386", "--drive", "C=" + c_, "--cwd", "C:\\",
                                              "--run-bound", "60000", "LAUNCH.EXE", "VGA", "MOUSE", "NOSOUND", "LG_GB"},
                                             files);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> log = pc_test::exec_log_lines(r.exec_log);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3], "exit DVOX1 0");
    const std::string orbit = read_file(files.dir + "/shots/orbit.png");
    const std::string view = read_file(files.dir + "/shots/view.png");
    const std::string moved = read_file(files.dir + "/shots/moved.png");
    ASSERT_FALSE(orbit.empty());
    ASSERT_FALSE(moved.empty());
    EXPECT_NE(view, orbit);
    EXPECT_NE(moved, orbit);
    // The state written at the end keeps the station where the flight
    // left it.
    EXPECT_GT(written().get("orbit_pos", 24), 2);
    EXPECT_LT(written().get("orbit_pos", 24), 40);
}

}  // namespace
