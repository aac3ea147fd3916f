// The front-end stand-in under pcrun, in C:\PELVAR\V32 with our disc's
// files: as V32.EXE the exchange files it leaves for the simulator and
// the result page it shows after code 1 (from a SIM.OUT left where the
// mission would leave it), as INSTALL.COM its page of choices and the
// CONTROL.PRF it writes.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/v32sim/v32_disc.h"
#include "tools/v32sim/volume_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;
using tools::Bytes;

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Campaign 1 is common to the settings compared here. The call prefs(0, 2, 1, 1, 0, 1) gives the
// defaults the front end uses when there is no CONTROL.PRF.
ControlPrefs prefs(uint8_t video, uint8_t device, uint8_t sound, uint8_t music, uint8_t joystick, uint8_t mouse) {
    ControlPrefs p{};
    p.campaign = 1;
    p.video_mode = video;
    p.sound_device = device;
    p.sound_on = sound;
    p.music_on = music;
    p.joystick_on = joystick;
    p.mouse_on = mouse;
    return p;
}

// Fields other than the mission and level 1 stay zero. The whole file is compared byte for byte,
// so they count as expected values too.
SimInRecord sim_in_for(int16_t mission) {
    SimInRecord in{};
    in.mission = mission;
    in.level = 1;
    return in;
}

// A mission's result: score 4250, friendly losses, two lines.
Bytes result_file() {
    SimOutRecord r{};
    r.score = 4250;
    r.result = 1;
    const std::string lines = std::string("A GOOD DAY, MAVERICK.") + '\0' + "TANKS DESTROYED" + '\0';
    r.line_count = 2;
    // The count includes the zero that ends each line: 21 + 1 and 15 + 1 make 38. The zeros are
    // appended as characters, since a literal would end at the first one.
    r.text_bytes = uint16_t(lines.size());
    const std::string all = std::string(reinterpret_cast<const char*>(&r), sizeof r) + lines;
    return Bytes(all.begin(), all.end());
}

// Each test gets a temporary directory that holds one subfolder per case, with the C: drive in c
// and the captures in run. The disc's files are built once in SetUp and copied into each folder.
class FrontRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/v32_front.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::string error;
        files_ = tools::v32_disc(&error);
        ASSERT_FALSE(files_.empty()) << error;
    }
    void TearDown() override {
        // After a failure the directory stays, with the screens and files of the run.
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // A fresh title folder: the front end as both its programs, a simulator
    // that ends at once with the end value (the mission's SIM.OUT is the
    // test's), and our disc's files.
    std::string folder(const std::string& name, bool simulator = true) {
        const std::string v32 = dir_ + "/" + name + "/c/PELVAR/V32";
        fs::create_directories(v32);
        std::string error;
        // Both names link to the same program, so what it does depends on the name it is started
        // under. The checks are EXPECT because the ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(tools::write_link_file(v32 + "/V32.EXE", "v32front", &error)) << error;
        EXPECT_TRUE(tools::write_link_file(v32 + "/INSTALL.COM", "v32front", &error)) << error;
        if (simulator) {
            EXPECT_TRUE(tools::write_link_file(v32 + "/V32SIM.EXE", "v32test_sim_end", &error)) << error;
        }
        for (const auto& f : files_) EXPECT_TRUE(tools::write_file(v32 + "/" + f.name, f.bytes));
        return v32;
    }
    // Started from C:\ by its full name, as a person would.
    pc_test::PcrunRun run(const std::string& name, const std::string& program, const std::vector<std::string>& words,
                          const std::string& script) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name + "/run";
        fs::create_directories(files.dir);
        files.script = script;
        files.text_capture = true;
        files.screenshots = true;
        std::vector<std::string> args = {"--headless", "--drive", "C=" + dir_ + "/" + name + "/c", "--cwd", "C:\\",
                                         "--run-bound", "20000", program};
        args.insert(args.end(), words.begin(), words.end());
        return pc_test::run_pcrun(args, files);
    }
    // Reads the text capture that a script line "screenshot" with the same name has left; the run
    // must have ended first.
    std::string shot(const std::string& name, const char* shot) {
        return read_file(dir_ + "/" + name + "/run/shots/" + shot + ".txt");
    }
    std::string dir_;
    std::vector<tools::SceneFile> files_;
};

TEST_F(FrontRun, V32WritesTheExchangeFilesStartsTheSimulatorAndShowsItsResult) {
    struct Case {
        const char* label;
        std::vector<std::string> words;
        bool prefs_there;
        int16_t mission;
    };
    // These settings differ from the defaults in all six arguments, so a default slipping into a
    // kept file would show.
    const ControlPrefs own = prefs(5, 6, 0, 0, 1, 0);
    const Case cases[] = {
        {"no words, no CONTROL.PRF", {}, false, 1},
        {"a mission's number, CONTROL.PRF kept", {"3"}, true, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "v32_" + std::to_string(n++);
        const std::string v32 = folder(name);
        if (c.prefs_there) {
            ASSERT_TRUE(tools::write_file(v32 + "/CONTROL.PRF", tools::control_prefs_file(own)));
        }
        // What the mission's end leaves for the front end.
        ASSERT_TRUE(tools::write_file(v32 + "/SIM.OUT", result_file()));
        const pc_test::PcrunRun r = run(name, "C:\\PELVAR\\V32\\V32.EXE", c.words,
                                        "wait text \"PRESS A KEY\"\nscreenshot result\npress Space\n");
        EXPECT_EQ(r.status, 0) << r.out << r.screen;
        const std::string page = shot(name, "result");
        for (const char* line : {"SCORE 4250", "RESULT 1: FRIENDLY LOSSES", "A GOOD DAY, MAVERICK.", "TANKS DESTROYED"})
            EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
        // An existing CONTROL.PRF must come through unchanged; a missing one is written with the
        // defaults. SIM.IN carries the mission from the command line, or 1 without a word.
        const ControlPrefs want = c.prefs_there ? own : prefs(0, 2, 1, 1, 0, 1);
        EXPECT_EQ(read_file(v32 + "/CONTROL.PRF"), as_string(tools::control_prefs_file(want)));
        EXPECT_EQ(read_file(v32 + "/SIM.IN"), as_string(tools::sim_in_file(sim_in_for(c.mission))));
        EXPECT_NE(page.find(c.prefs_there ? "SOUND OFF  JOYSTICK ON  MOUSE OFF" : "SOUND ON  JOYSTICK OFF  MOUSE ON"),
                  std::string::npos)
            << page;
    }
}

TEST_F(FrontRun, V32WithoutTheSimulatorEndsWith2) {
    // The folder lacks V32SIM.EXE, so the start itself fails; no page waits for a key and the
    // script can be empty.
    folder("none", false);
    const pc_test::PcrunRun r = run("none", "C:\\PELVAR\\V32\\V32.EXE", {}, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.screen.find("V32: V32SIM.EXE cannot be started."), std::string::npos) << r.screen;
}

// The lines run video, sound device, sound, music, joystick, mouse, Play, Exit. In the first case
// two steps right take the video from 0 to 8, a step left takes the device from 2 to 1, and the
// last three Downs pass from joystick to Exit. Up from the first line wraps round to Exit.
TEST_F(FrontRun, InstallChoosesTheSettingsAndPlays) {
    struct Case {
        const char* label;
        const char* keys;  // script lines after the page is up
        ControlPrefs want;
        bool plays;
    };
    const Case cases[] = {
        // Video to VGA, the sound device back from AdLib to Tandy, music
        // off, the joystick on; Exit.
        {"exit", "press Right\npress Right\npress Down\npress Left\npress Down\npress Down\npress Space\n"
                 "press Down\npress Right\npress Down\npress Down\npress Down\npress Enter\n",
         prefs(8, 1, 1, 0, 1, 1), false},
        {"escape keeps what was chosen", "press Down\npress Right\npress Esc\n", prefs(0, 3, 1, 1, 0, 1), false},
        {"up from the first line is Exit", "press Up\npress Enter\n", prefs(0, 2, 1, 1, 0, 1), false},
        {"play", "press Down\npress Down\npress Right\npress Down\npress Down\npress Down\npress Down\npress Enter\n"
                 "wait text \"PRESS A KEY\"\npress Space\n",
         prefs(0, 2, 0, 1, 0, 1), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "install_" + std::to_string(n++);
        const std::string v32 = folder(name);
        ASSERT_TRUE(tools::write_file(v32 + "/SIM.OUT", result_file()));
        const pc_test::PcrunRun r = run(name, "C:\\PELVAR\\V32\\INSTALL.COM", {},
                                        std::string("wait text \"Play V32\"\nscreenshot page\n") + c.keys);
        EXPECT_EQ(r.status, 0) << r.out << r.screen;
        // This picture was taken before the first key, so it shows the defaults in all cases,
        // whatever is chosen later.
        const std::string page = shot(name, "page");
        for (const char* line : {"VIDEO          DETECT", "SOUND DEVICE   ADLIB", "SOUND          ON", "MOUSE          ON",
                                 "Play V32", "Exit"})
            EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
        EXPECT_EQ(read_file(v32 + "/CONTROL.PRF"), as_string(tools::control_prefs_file(c.want)));
        // The settings are saved on each way out, but SIM.IN is written only when a mission is
        // started.
        EXPECT_EQ(fs::exists(v32 + "/SIM.IN"), c.plays);
    }
}

}  // namespace
