// mkscriptdemo: the demonstration its --demo word names, written into the
// folder (Murk3's with its film scene and film library), and the words it
// refuses.
#include "pc/testing/pcrun_runner.h"
#include "tools/scriptplay/script_demo.h"
#include "tools/scriptplay/stk_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built program once per case and compares what it leaves in the folder with the archive
// made in this process by the library calls. A case with status 2 stands for a refused command
// line.
TEST(MkScriptDemo, TheDemonstrationItsWordNames) {
    char tmpl[] = "/tmp/mkscriptdemo.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    struct Case {
        const char* label;
        std::vector<std::string> words;  // "@" is the folder
        int status;
        tools::ScriptDemo demo;
        const char* player;
    } cases[] = {
        {"no word: Hollow's", {"@"}, 0, tools::ScriptDemo::hollow, "GAME.EXE"},
        {"Hollow", {"--demo", "Hollow", "@", "INSTALL.EXE"}, 0, tools::ScriptDemo::hollow, "INSTALL.EXE"},
        {"TARUK2 in capitals", {"--demo", "TARUK2", "@", "INSTALL.COM"}, 0, tools::ScriptDemo::plain, "INSTALL.COM"},
        {"murk3", {"--demo", "murk3", "@"}, 0, tools::ScriptDemo::murk3, "GAME.EXE"},
        {"a demonstration it does not know", {"--demo", "Vorlan", "@"}, 2, tools::ScriptDemo::plain, ""},
        {"--demo without a folder", {"--demo", "Murk3"}, 2, tools::ScriptDemo::plain, ""},
        {"too many words", {"@", "GAME.EXE", "MORE"}, 2, tools::ScriptDemo::plain, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder name per case, not created here: the program has to make it, and a refused
        // call is seen by its absence.
        const fs::path folder = dir / std::to_string(k++);
        std::vector<std::string> words;
        for (const std::string& w : c.words) words.push_back(w == "@" ? folder.string() : w);
        pc_test::ProcessRun r = pc_test::run_program(MKSCRIPTDEMO, words);
        EXPECT_EQ(r.status, c.status) << r.out;
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(folder));
            continue;
        }
        std::vector<tools::StkMember> members;
        std::string error;
        ASSERT_TRUE(tools::script_demo_archive(&members, &error, c.demo)) << error;
        // The archives must agree byte for byte, so a member, an order or a packing that differs
        // between the program and script_demo_archive fails here.
        EXPECT_EQ(pc_test::read_file((folder / "INTRO.STK").string()), [&] {
            const tools::Bytes b = tools::build_stk(members);
            return std::string(b.begin(), b.end());
        }());
        // The player file is a small text that holds the word scriptplay, under the file name
        // given as the last word, or GAME.EXE without one.
        EXPECT_EQ(pc_test::read_file((folder / c.player).string()), "PC-LINK 1\r\nscriptplay\r\n");
        // The film files belong to this demonstration alone; the other two must not have them.
        const bool murk3 = c.demo == tools::ScriptDemo::murk3;
        EXPECT_EQ(fs::exists(folder / "MURK.LTK"), murk3);
        EXPECT_EQ(fs::exists(folder / "MURK.ITK"), murk3);
        // Hollow's sequence scene with its ".EXT" items in the archive.
        int cine = 0;
        // Both names count one, so 2 means that the scene and its items are there, and 0 that
        // neither is.
        for (const tools::StkMember& m : members) cine += m.name == "CINE.TOT" || m.name == "CINE.EXT";
        EXPECT_EQ(cine, c.demo == tools::ScriptDemo::hollow ? 2 : 0);
    }
    fs::remove_all(dir);
}

TEST(MkScriptDemo, EachMenuEndsInItsOwnScene) {
    // The menu switches to FILM (Murk3) or CINE (Hollow) instead of
    // "install", which the plain one's menu switches to.
    struct Case {
        tools::ScriptDemo demo;
        size_t scripts;
        const char* next;
        const char* last;  // the scene the menu switches to
    } cases[] = {
        {tools::ScriptDemo::plain, 3, "next \"install\"", nullptr},
        {tools::ScriptDemo::murk3, 4, "next \"film\"", "name FILM\n"},
        {tools::ScriptDemo::hollow, 4, "next \"cine\"", "name CINE\n"},
    };
    // Script 2 is the menu and script 3, where there is one, the scene it leads to; the menu must
    // name its own target and neither of the other two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        const std::vector<std::string> v = tools::script_demo_sources(c.demo);
        ASSERT_EQ(v.size(), c.scripts);
        EXPECT_NE(v[2].find(c.next), std::string::npos);
        for (const char* other : {"next \"install\"", "next \"film\"", "next \"cine\""}) {
            if (std::string(other) != c.next) {
                EXPECT_EQ(v[2].find(other), std::string::npos) << other;
            }
        }
        if (!c.last) continue;
        // rfind from position 0 tests for a prefix: the script must open with its name line.
        EXPECT_EQ(v[3].rfind(c.last, 0), 0u);
        EXPECT_EQ(v[3].find('@'), std::string::npos) << "every placeholder filled";
        EXPECT_NE(v[3].find("next \"install\""), std::string::npos) << "then the set-up";
        tools::TotFiles f;
        std::string error;
        // Assembling the filled-in text catches a value that leaves it malformed.
        EXPECT_TRUE(tools::assemble_tot(v[3], &f, &error)) << error;
    }
    EXPECT_EQ(tools::script_demo_comet().frames.size(), size_t(tools::kScriptDemoCometFrames));
}

}  // namespace
