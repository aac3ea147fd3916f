// The set-up questions under pcrun: a program started as go starts (the
// mouse and the VGA preset, flags 1) on drive C with an ALL.ASK made by
// our writer, answered by an input script; the text screen taken while
// the sound question waits, compared cell by cell, characters and
// attributes; what gx_init settled, as the program wrote it down.
#include "ask_screen.h"

#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/orv_formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using asktest::Cells;

const std::vector<std::string> kEnglish = {"Sound card", "No sound",   "PC speaker",  "Printer port converter",
                                           "AdLib card", "Sound Blaster", "Your choice ?"};

class LibAskRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvlib_ask.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/ASKTEST.EXE", "libtest_ask", &error)) << error;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The sections, "#", then what follows it (never searched).
    void put_ask(const std::vector<tools::SetupSection>& sections,
                 const std::vector<tools::SetupSection>& after = {}) {
        tools::Bytes b = tools::build_setup_ask(sections);
        const tools::Bytes rest = tools::build_setup_ask(after, false);
        b.insert(b.end(), rest.begin(), rest.end());
        std::ofstream(dir_ + "/c/ALL.ASK", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // The program under pcrun on a profile with its words, the script's
    // screenshots and the text screen at the end.
    pc_test::PcrunRun run(const std::string& profile, const std::string& script,
                          const std::vector<std::string>& words = {}) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/run";
        fs::create_directories(files.dir);
        files.script = script;
        files.screenshots = files.text_capture = true;
        std::vector<std::string> args = {"--headless", "--profile", profile, "--drive", "C=" + dir_ + "/c",
                                         "--cwd", "C:\\", "--run-bound", "2000", "ASKTEST.EXE"};
        args.insert(args.end(), words.begin(), words.end());
        return pc_test::run_pcrun(args, files);
    }
    std::string asked() {
        std::string s = pc_test::read_file(dir_ + "/c/ASKED.TXT");
        return s.substr(0, s.find_first_of("\r\n"));
    }
    // The sound screen of a section's lines, "[D]" and "[E]" as their
    // cards are there.
    static Cells sound_screen(const std::vector<std::string>& l, bool adlib, bool blaster) {
        Cells want;
        want.text(5, 3, 14, l[0]);
        const char* labels[] = {"[A]", "[B]", "[C]", "[D]", "[E]"};
        const char* grey[] = {"|a|", "|b|", "|c|", "|d|", "|e|"};
        const bool there[] = {true, true, true, adlib, blaster};
        for (int i = 0; i < 5; ++i) {
            const int row = 6 + 2 * i;
            want.text(10, row, there[i] ? 12 : 7, there[i] ? labels[i] : grey[i]);
            want.text(14, row, there[i] ? 3 : 7, l[size_t(i) + 1]);
        }
        want.text(30, 20, 7, l[6]);
        return want;
    }
    // The script's steps to the screenshot "sound" of a whole screen: its
    // prompt, the last text drawn, then a moment for the key wait.
    static std::string wait_for(const std::string& prompt) {
        return "wait text \"" + prompt + "\"\nwait 100ms\nscreenshot sound\n";
    }
    static std::string cursor(const std::string& capture) {
        size_t at = capture.find("\ncursor ");
        return at == std::string::npos ? "" : capture.substr(at + 1, capture.find(' ', at + 12) - at - 1);
    }
    std::string dir_;
};

// Without an AdLib: "[D]" shows as a bar, "d" and a bar in grey, and D is
// ignored (the screen stays as it was); C picks the converter and adds it
// to what was found (the speaker and the Blaster before).
TEST_F(LibAskRun, TheSoundScreenWithoutAnAdLib) {
    put_ask({{'S', 2, kEnglish}});
    pc_test::PcrunRun r =
        run("noadlib", wait_for("Your choice ?") + "type \"d\"\nwait 200ms\nscreenshot after_d\ntype \"c\"\n");
    ASSERT_EQ(r.status, 0) << r.out;
    Cells shown;
    ASSERT_TRUE(Cells::of_capture(r.shots["sound"], &shown)) << r.shots["sound"];
    EXPECT_EQ(shown.differs(sound_screen(kEnglish, false, true)), "");
    EXPECT_EQ(shown.ch[11][9], 0x7C) << "the bar is '|'";
    EXPECT_EQ(cursor(r.shots["sound"]), "cursor 44 19") << "column 45, row 20, counted from 0";
    EXPECT_EQ(r.shots["after_d"], r.shots["sound"]) << "D changed nothing";
    EXPECT_EQ(asked(), "sound=2 detected=7 display=19 input=1 language=2");
    Cells end;
    ASSERT_TRUE(Cells::of_capture(r.screen, &end)) << r.screen;
    EXPECT_EQ(end.differs(Cells{}), "") << "the screen cleared after the questions";
}

// A language whose "S" section the file lacks before its "#" falls back to
// the first "S" section of the file, whatever its language.
TEST_F(LibAskRun, TheLanguageOrElseTheFirstSoundSection) {
    const std::vector<std::string> german = {"Soundkarte", "Kein Ton", "Lautsprecher", "Wandler",
                                             "AdLib-Karte", "Sound Blaster", "Ihre Wahl ?"};
    const std::vector<std::string> french = {"Carte son", "Pas de son", "Haut-parleur", "Convertisseur",
                                             "Carte AdLib", "Sound Blaster", "Votre choix ?"};
    const std::vector<std::string> spanish = {"Tarjeta", "a", "b", "c", "d", "e", "?"};
    put_ask({{'S', 1, german}, {'S', 0, french}, {'S', 2, kEnglish}}, {{'S', 3, spanish}});
    struct Case {
        const char* word;
        const std::vector<std::string>& lines;
        int language;
    } cases[] = {
        {"LG_FR", french, 0},
        {"LG_GB", kEnglish, 2},
        {"LG_DE", german, 1},
        {"LG_SP", german, 3},
        {"LG_IT", german, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        pc_test::PcrunRun r = run("at386", wait_for(c.lines[6]) + "type \"a\"\n", {c.word});
        ASSERT_EQ(r.status, 0) << r.out;
        Cells shown;
        ASSERT_TRUE(Cells::of_capture(r.shots["sound"], &shown));
        EXPECT_EQ(shown.differs(sound_screen(c.lines, true, true)), "");
        EXPECT_EQ(asked(), "sound=0 detected=13 display=19 input=1 language=" + std::to_string(c.language));
    }
}

// Started as go starts, on a machine with both cards and a file with all
// four sections, the program asks the sound question alone: its one key
// answers everything (any other screen would wait for a key of its own
// until the run's bound stops it).
TEST_F(LibAskRun, AGoLikeProgramAsksOnlyTheSound) {
    put_ask({{'P', 2, {"Configuration found", "Display   :", "colours", "Input     : mouse",
                       "Input     : keyboard", "Is this right (Y/N) ?"}},
             {'G', 2, {"Display adapter", "colours", "Your choice ?"}},
             {'M', 2, {"Input device", "Mouse", "Keyboard", "Your choice ?"}},
             {'S', 2, kEnglish}});
    pc_test::PcrunRun r = run("at386", wait_for("Your choice ?") + "type \"d\"\n");
    ASSERT_EQ(r.status, 0) << r.out;
    Cells shown;
    ASSERT_TRUE(Cells::of_capture(r.shots["sound"], &shown));
    EXPECT_EQ(shown.differs(sound_screen(kEnglish, true, true)), "");
    EXPECT_EQ(asked(), "sound=9 detected=13 display=19 input=1 language=2");
    // With a sound word there is nothing to ask: no script, no key, and
    // the program ends all the same.
    pc_test::PcrunRun quiet = run("at386", "", {"ADLIB"});
    ASSERT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_EQ(asked(), "sound=8 detected=13 display=19 input=1 language=2");
}

}  // namespace
