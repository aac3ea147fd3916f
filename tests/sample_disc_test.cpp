// The sample disc as mkdisc writes it: what a user finds in its top folder,
// and a folder of someone's own never written over.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/disc_layout.h"
#include "tools/machine/sample_disc.h"
#include "tools/scriptplay/stk_writer.h"
#include "tools/orv/hub_data.h"
#include "tools/orv/intro_files.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/play_data.h"
#include "tools/orv/present_files.h"
#include "tools/scriptplay/script_demo.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/sound_builder.h"
#include "tools/v32sim/v32_disc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string as_string(const tools::Bytes& b) { return std::string(b.begin(), b.end()); }

class SampleDisc : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sample-disc.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // mkdisc with the arguments (words between blanks); its status and
    // what it said.
    int mkdisc(const std::string& args, std::string* out) {
        std::vector<std::string> words;
        std::istringstream in(args);
        for (std::string w; in >> w;) words.push_back(w);
        pc_test::ProcessRun r = pc_test::run_program(MKDISC, words);
        *out += r.out;
        return r.status;
    }
    fs::path dir_;
};

TEST_F(SampleDisc, HoldsTheInstallerItsTitlesTheirMarksAndReadMe) {
    fs::path disc = dir_ / "disc";
    std::string out;
    ASSERT_EQ(mkdisc(disc.string(), &out), 0) << out;
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(disc)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{".pcattrib", "READ.ME", "INSTALL.EXE", "V32", "Vorlan", "Orv",
                                          "Taruk2", "Hollow", "Murk3", "mission"}));
    EXPECT_EQ(slurp(disc / "INSTALL.EXE"), "PC-LINK 1\r\ninstaller\r\n");
    // The demonstrations' installers are the script player, each with the
    // demonstration beside it.
    EXPECT_EQ(slurp(disc / "Taruk2" / "INSTALL.COM"), "PC-LINK 1\r\nscriptplay\r\n");
    for (const char* d : {"Taruk2", "Hollow", "Murk3"}) {
        SCOPED_TRACE(d);
        if (std::string(d) != "Taruk2") {
            EXPECT_EQ(slurp(disc / d / "INSTALL.EXE"), "PC-LINK 1\r\nscriptplay\r\n");
        }
        EXPECT_EQ(slurp(disc / d / "SETUP.EXE"), "PC-LINK 1\r\nsetup_stand_in\r\n");
        EXPECT_EQ(slurp(disc / d / "MDO.CFG"), as_string(tools::script_demo_config()));
        EXPECT_EQ(slurp(disc / d / "ALL.ASK"), as_string(tools::script_demo_messages()));
        for (const char* gdr : {"LVGA.GDR", "LEGA.GDR", "LCGA.GDR", "L360.GDR", "LVESA.GDR"})
            EXPECT_TRUE(fs::exists(disc / d / gdr)) << gdr;
        // Murk3's has its film scene and the film's library beside it,
        // Hollow's its sequence scene.
        const bool murk3 = std::string(d) == "Murk3", hollow = std::string(d) == "Hollow";
        std::vector<tools::StkMember> members;
        std::string error;
        ASSERT_TRUE(tools::script_demo_archive(&members, &error,
                                               murk3    ? tools::ScriptDemo::murk3
                                               : hollow ? tools::ScriptDemo::hollow
                                                        : tools::ScriptDemo::plain))
            << error;
        EXPECT_EQ(slurp(disc / d / "INTRO.STK"), as_string(tools::build_stk(members)));
        bool film = false, cine = false;
        for (const tools::StkMember& m : members) {
            film = film || m.name == "FILM.TOT";
            cine = cine || m.name == "CINE.TOT";
        }
        EXPECT_EQ(film, murk3);
        EXPECT_EQ(cine, hollow);
        EXPECT_EQ(fs::exists(disc / d / "MURK.LTK"), murk3);
        EXPECT_EQ(fs::exists(disc / d / "MURK.ITK"), murk3);
    }
    for (const char* t : {"V32", "Vorlan", "Orv"})
        for (const auto& f : tools::disc_title_files(t)) EXPECT_EQ(slurp(disc / t / f.name), f.bytes) << f.name;
    // The simulation's start program, its archive, the control centre and
    // the play program with their archive, and the picture pack they share.
    EXPECT_EQ(slurp(disc / "Orv" / "GO.EXE"), "PC-LINK 1\r\ngo\r\n");
    EXPECT_EQ(slurp(disc / "Orv" / "PRESENT.STK"), as_string(tools::present_archive()));
    EXPECT_EQ(slurp(disc / "Orv" / "ALL.ASK"), as_string(tools::build_setup_ask(tools::sample_setup_sections())));
    EXPECT_EQ(slurp(disc / "Orv" / "DVOX1.EXE"), "PC-LINK 1\r\nDVOX1\r\n");
    EXPECT_EQ(slurp(disc / "Orv" / "DVOX4.EXE"), "PC-LINK 1\r\nDVOX4\r\n");
    EXPECT_EQ(slurp(disc / "Orv" / "DISK.STK"), as_string(tools::sample_disk_archive()));
    EXPECT_EQ(slurp(disc / "Orv" / "ORV.256"), as_string(tools::sample_orv_pack()));
    // The introduction, also under the name ORVDEMO, and the files beside
    // the archive.
    EXPECT_EQ(slurp(disc / "Orv" / "INTRO.EXE"), "PC-LINK 1\r\nintro\r\n");
    EXPECT_EQ(slurp(disc / "Orv" / "ORVDEMO.EXE"), "PC-LINK 1\r\nintro\r\n");
    const auto loose = tools::sample_loose_files();
    std::set<std::string> loose_names;
    for (const auto& [name, bytes] : loose) {
        EXPECT_TRUE(loose_names.insert(name).second) << name << " twice";
        EXPECT_EQ(slurp(disc / "Orv" / name), as_string(bytes)) << name;
    }
    EXPECT_EQ(loose_names, (std::set<std::string>{"HIST.256", "DECOL.CND"}));
    EXPECT_FALSE(fs::exists(disc / "Orv" / "SATF.CND")) << "the archive's film is the one played";
    // One version of each file: the archive's names once each, every file
    // of the control centre (the play module's among them) and of intro
    // there, but the take-off's film, which is the centre's, beside it;
    // where both ship a file, the centre's is the one stored.
    const std::string stk = slurp(disc / "Orv" / "DISK.STK");
    ASSERT_GE(stk.size(), 2u);
    const size_t count = uint8_t(stk[0]) | size_t(uint8_t(stk[1])) << 8;
    ASSERT_GE(stk.size(), 2 + 22 * count);
    std::map<std::string, std::pair<std::string, bool>> archive;  // stored bytes, packed
    for (size_t i = 0; i < count; ++i) {
        const char* e = stk.data() + 2 + 22 * i;
        const std::string name(e, strnlen(e, 13));
        auto u32 = [&](int at) {
            uint32_t v = 0;
            for (int b = 3; b >= 0; --b) v = v << 8 | uint8_t(e[at + b]);
            return v;
        };
        const uint32_t size = u32(13), offset = u32(17);
        ASSERT_LE(size_t(offset) + size, stk.size()) << name;
        EXPECT_TRUE(archive.insert({name, {stk.substr(offset, size), e[21] != 0}}).second) << name << " twice";
    }
    std::vector<tools::PlayFile> centre = tools::hub_members();
    for (tools::PlayFile& f : tools::hub_info_files()) centre.push_back(std::move(f));
    for (const tools::PlayFile& f : centre) {
        SCOPED_TRACE(f.name);
        if (f.name == "DECOL.CND") {
            EXPECT_EQ(archive.count(f.name), 0u);
            EXPECT_EQ(slurp(disc / "Orv" / f.name), as_string(f.data));
            continue;
        }
        ASSERT_EQ(archive.count(f.name), 1u);
        const auto& [stored, packed] = archive[f.name];
        EXPECT_EQ(packed, tools::hub_member_packed(f.name));
        EXPECT_EQ(stored, as_string(packed ? tools::pack_stk_data(f.data, false, tools::orv_lzss()) : f.data));
    }
    for (const auto& [name, data] : tools::intro_disk_members(tools::kSampleDemoPositions)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(archive.count(name), 1u);
    }
    // The centre's files take the place of the play program's only where
    // they hold what both read (its texts with more, its station sheet and
    // scene, the positions with the module in service); every other file
    // of the play program is stored as it is.
    const std::set<std::string> replaced = {"ZEDODERI.STR", "3D_POS.STR", "STAT1.RXY", "STAT1.CMP", "STAT1.DEC"};
    for (const tools::PlayFile& p : tools::play_members()) {
        SCOPED_TRACE(p.name);
        for (const tools::PlayFile& f : centre)
            if (f.name == p.name) {
                EXPECT_EQ(f.data == p.data, replaced.count(p.name) == 0);
            }
    }
    // The positions text carries the play program's sections too.
    for (const char* section : {"STATION", "SATEL"})
        EXPECT_NE(archive["3D_POS.STR"].first.find(section), std::string::npos) << section;
    // The flight simulator's start-up fonts beside them, from our font writer.
    for (const auto& [name, bytes] : tools::start_up_fonts()) {
        std::string dos = name;
        for (char& c : dos) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(slurp(disc / "V32" / dos), std::string(bytes.begin(), bytes.end())) << dos;
        EXPECT_FALSE(bytes.empty()) << dos;
    }
    // Its sound driver file and songs, from our sound builders.
    const auto sounds = tools::sample_sound_files();
    ASSERT_EQ(sounds.size(), 4u);
    EXPECT_EQ(slurp(disc / "V32" / "SXCODE.OVL"), as_string(tools::sxcode_file(tools::sxcode_default())));
    EXPECT_EQ(slurp(disc / "V32" / "SOUNDS.SNG"), as_string(tools::song_file(tools::effect_songs())));
    EXPECT_EQ(slurp(disc / "V32" / "FIGHTER.SNG"), as_string(tools::song_file({tools::fighter_song()})));
    EXPECT_EQ(slurp(disc / "V32" / "V32TITLE.SNG"), as_string(tools::song_file({tools::title_song()})));
    // The files of our campaign, each once in V32 under its upper-case
    // name, and the front-end stand-in under its two names beside the
    // simulator.
    std::string error;
    const auto v32 = tools::v32_disc(&error);
    ASSERT_FALSE(v32.empty()) << error;
    std::set<std::string> names;
    for (const auto& f : v32) {
        EXPECT_TRUE(names.insert(tools::sample_v32_name(f.name)).second) << f.name << " twice";
        EXPECT_EQ(slurp(disc / "V32" / tools::sample_v32_name(f.name)), as_string(f.bytes)) << f.name;
    }
    for (const char* name : {"CMP1.VOL", "CMP1.RMF", "VOL1.MAP", "VMCODE.OVL", "MODEL.DAT", "AA.DAT", "EV.BMP"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(slurp(disc / "V32" / "V32.EXE"), "PC-LINK 1\r\nv32front\r\n");
    EXPECT_EQ(slurp(disc / "V32" / "INSTALL.COM"), "PC-LINK 1\r\nv32front\r\n");
    EXPECT_EQ(slurp(disc / "V32" / "V32SIM.EXE"), "PC-LINK 1\r\nv32sim\r\n");
    // Every hidden and system file of the disc, and nothing else, is marked.
    EXPECT_EQ(slurp(disc / ".pcattrib"), "V32\\HIDDEN.DAT=H\nV32\\SYSTEM.DAT=S\n"
                                         "Vorlan\\HIDDEN.DAT=H\nVorlan\\SYSTEM.DAT=S\n"
                                         "Orv\\HIDDEN.DAT=H\nOrv\\SYSTEM.DAT=S\n");
    std::string readme = slurp(disc / "READ.ME");
    EXPECT_EQ(readme, tools::sample_readme());
    EXPECT_NE(readme.find("Titles whose program runs on this disc: Orv Vasta, Demo d'Taruk2, Demo de Hollow Hours, "
                          "Demo de Murkels III.\r\n"),
              std::string::npos)
        << readme;
    for (const auto& t : tools::kSampleTitles) {
        std::string row = std::string("[") + t.key + "] " + t.name + ", folder " + t.folder + ":\r\n    ";
        EXPECT_NE(readme.find(row + t.starts), std::string::npos) << row;
        EXPECT_TRUE(fs::is_directory(disc / t.folder)) << t.folder;
    }
    // Title 1's copy ends with "Taper install pour démarrer.": while its
    // folder holds no INSTALL, READ.ME says so.
    bool install = false;
    for (const auto& e : fs::directory_iterator(disc / "V32")) {
        std::string n = e.path().filename().string();
        for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
        install = install || n.rfind("INSTALL.", 0) == 0;
    }
    EXPECT_EQ(readme.find("[1] V32 Dust Lancer, folder V32:\r\n    nothing yet: the installer's last words say to "
                          "type INSTALL, but this folder holds no INSTALL yet") != std::string::npos,
              !install)
        << readme;
    EXPECT_EQ(readme.find('\n'), readme.find("\r\n") + 1) << "DOS lines";
    for (char c : readme) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST_F(SampleDisc, MkdiscWritesOnlyIntoAMissingOrEmptyFolder) {
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "mine");
    std::ofstream(dir_ / "mine" / "NOTES.TXT") << "my own";
    struct Case {
        const char* label;
        std::string args;
        int status;
        const char* says;  // in its output
        bool disc;         // a disc written there
    };
    const Case cases[] = {
        {"a new folder", (dir_ / "new").string(), 0, "", true},
        {"an empty folder", (dir_ / "empty").string(), 0, "", true},
        {"someone's folder", (dir_ / "mine").string(), 1, "is not empty", false},
        {"no folder", "", 2, "usage: mkdisc FOLDER", false},
        {"two folders", (dir_ / "a").string() + " " + (dir_ / "b").string(), 2, "usage", false},
    };
    for (const Case& k : cases) {
        std::string out;
        EXPECT_EQ(mkdisc(k.args, &out), k.status) << k.label << ": " << out;
        EXPECT_NE(out.find(k.says), std::string::npos) << k.label << ": " << out;
        std::string first = k.args.substr(0, k.args.find(' '));
        if (!first.empty()) {
            EXPECT_EQ(fs::exists(fs::path(first) / "INSTALL.EXE"), k.disc) << k.label;
        }
    }
    EXPECT_EQ(slurp(dir_ / "mine" / "NOTES.TXT"), "my own");
    EXPECT_FALSE(fs::exists(dir_ / "a"));
}

} // namespace
