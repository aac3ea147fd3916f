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
        {"no word: Hollow's", {"@"}, 0, tools::ScriptDemo::plain, "GAME.EXE"},
        {"Hollow", {"--demo", "Hollow", "@", "INSTALL.EXE"}, 0, tools::ScriptDemo::plain, "INSTALL.EXE"},
        {"TARUK2 in capitals", {"--demo", "TARUK2", "@", "INSTALL.COM"}, 0, tools::ScriptDemo::plain, "INSTALL.COM"},
        {"murk3", {"--demo", "murk3", "@"}, 0, tools::ScriptDemo::murk3, "GAME.EXE"},
        {"a demonstration it does not know", {"--demo", "Vorlan", "@"}, 2, tools::ScriptDemo::plain, ""},
        {"--demo without a folder", {"--demo", "Murk3"}, 2, tools::ScriptDemo::plain, ""},
        {"too many words", {"@", "GAME.EXE", "MORE"}, 2, tools::ScriptDemo::plain, ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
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
        EXPECT_EQ(pc_test::read_file((folder / "INTRO.STK").string()), [&] {
            const tools::Bytes b = tools::build_stk(members);
            return std::string(b.begin(), b.end());
        }());
        EXPECT_EQ(pc_test::read_file((folder / c.player).string()), "PC-LINK 1\r\nscriptplay\r\n");
        const bool murk3 = c.demo == tools::ScriptDemo::murk3;
        EXPECT_EQ(fs::exists(folder / "MURK.LTK"), murk3);
        EXPECT_EQ(fs::exists(folder / "MURK.ITK"), murk3);
    }
    fs::remove_all(dir);
}

TEST(MkScriptDemo, MurkelsScenesEndInItsFilm) {
    // The menu switches to FILM instead of "install"; the others' menus
    // end the run.
    const std::vector<std::string> plain = tools::script_demo_sources(tools::ScriptDemo::plain);
    const std::vector<std::string> murk3 = tools::script_demo_sources(tools::ScriptDemo::murk3);
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(murk3.size(), 4u);
    EXPECT_NE(plain[2].find("next \"install\""), std::string::npos);
    EXPECT_EQ(plain[2].find("next \"film\""), std::string::npos);
    EXPECT_NE(murk3[2].find("next \"film\""), std::string::npos);
    EXPECT_EQ(murk3[3].rfind("name FILM\n", 0), 0u);
    EXPECT_EQ(murk3[3].find('@'), std::string::npos) << "every placeholder filled";
    EXPECT_EQ(tools::script_demo_comet().frames.size(), size_t(tools::kScriptDemoCometFrames));
}

}  // namespace
