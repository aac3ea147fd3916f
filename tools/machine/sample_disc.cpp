#include "tools/machine/sample_disc.h"

#include "tools/machine/disc_layout.h"
#include "tools/machine/link_file.h"
#include "tools/orv/hub_data.h"
#include "tools/orv/intro_files.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/play_data.h"
#include "tools/orv/present_files.h"
#include "tools/scriptplay/script_demo.h"
#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/sound_builder.h"
#include "tools/v32sim/v32_disc.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>

namespace tools {

namespace {

constexpr const char* kDemoStarts =
    "the script player (scriptplay): its scenes switch, call another script and keep their "
    "variables; its title's song plays on the AdLib until the end; its menu (two choices, either "
    "sounding a sample, a name typed) then starts the set-up (our stand-in) with "
    "INSTALL:51 or 52, which shows how it was started until a key is pressed";
constexpr const char* kMurk3Starts =
    "the script player (scriptplay) as for [6], with a film scene after the menu: a comet from its "
    "film library on a screen twice as wide (Escape stops it, and the set-up then gets INSTALL:61 or "
    "62), a scroll over to the screen's other half, then the set-up";

}  // namespace

const SampleTitle kSampleTitles[7] = {
    {"1", "V32 Dust Lancer", "V32",
     "INSTALL.COM, our front-end stand-in, shows the settings (video, sound device, sound, music, joystick, "
     "mouse) and offers Play V32; V32.EXE, the same stand-in, starts the flight simulator (v32sim) on mission 1 "
     "of our campaign, whose start-up runs; the flight itself is not built yet, so it ends at once without a "
     "result",
     false},
    {"2", "Vermo Vorlan", "Vorlan", "nothing: this system does not hold the biplane simulator", false},
    {"3", "Vermo Vorlan Mission Disk", "mission",
     "nothing: the page says how to install the missions, which this system does not hold", false},
    {"4", "Orv Vasta", "Orv",
     "GO.EXE starts the presentation (go): the sun rising, the shuttle's flight and its sequence, the logo "
     "and the introduction's pages (a key skips the flight in the sun, or ends the pages), then the picture "
     "LASER2 and the control centre DVOX1: a new game (or the state back from a mission), the loading bay, "
     "the station and the orbit, the file dialog with the saved games, the language and the history pages; "
     "its launch (the countdown, the take-off) starts the play program DVOX4 (the orbit screen, its computer, "
     "the station view, the return to Earth and the landing), which goes back to DVOX1; F1 or the file "
     "dialog's quit ends the game; INTRO.EXE starts the introduction (intro): the sun, the flight, the logo "
     "and its pages, the control centre's screens and launch film, the station and the landing, the slide "
     "show, then the show again (ORVDEMO.EXE is intro too); Escape or a mouse button ends it and starts GO.EXE",
     true},
    {"5", "Demo d'Taruk2", "Taruk2", kDemoStarts, true},
    {"6", "Demo de Hollow Hours", "Hollow", kDemoStarts, true},
    {"7", "Demo de Murkels III", "Murk3", kMurk3Starts, true},
};

std::string sample_readme() {
    std::string s =
        "THE SAMPLE DISC\r\n"
        "\r\n"
        "Written by our own builder (mkdisc): no file of the original disc is here.\r\n"
        "Start INSTALL.EXE in this folder; keys 1, 2 and 4 copy a title to the\r\n"
        "hard disk, 8 ends.\r\n"
        "\r\n"
        "Titles whose program runs on this disc:";
    std::string running;
    for (const SampleTitle& t : kSampleTitles)
        if (t.runs) running += std::string(running.empty() ? " " : ", ") + t.name;
    s += (running.empty() ? " none yet" : running) + ".\r\n\r\n";
    for (const SampleTitle& t : kSampleTitles)
        s += std::string("[") + t.key + "] " + t.name + ", folder " + t.folder + ":\r\n    " + t.starts +
             ".\r\n";
    return s;
}

Bytes sample_orv_pack() {
    // One pack for the programs that share it: go's entries, then the
    // control centre's and the play module's palettes that go does not
    // have, then intro's that none has (a picture and its palette come
    // from one writer).
    std::vector<PackEntry> pack = present_pack_entries();
    auto add = [&](const std::string& name, const Bytes& data) {
        for (const PackEntry& e : pack)
            if (e.name == name) return;
        pack.push_back({name, data});
    };
    for (const auto& palettes : {hub_palettes(), hub_info_palettes()})
        for (const PlayFile& p : palettes) add(p.name, p.data);
    for (const PackEntry& e : intro_pack_entries()) add(e.name, e.data);
    return build_pack(pack);
}

namespace {

// The control centre's files (the play module's, with the centre's own
// added or in their place) and its information menu's.
std::vector<PlayFile> centre_files() {
    std::vector<PlayFile> files = hub_members();
    for (PlayFile& f : hub_info_files()) files.push_back(std::move(f));
    return files;
}

std::vector<StkMember> disk_members() {
    // The control centre's members as its own archive stores them, then
    // intro's that are not there: where both ship a file, the centre's
    // is the one, and intro shows it.
    std::vector<StkMember> members;
    std::vector<std::string> names;
    for (const PlayFile& m : centre_files()) {
        names.push_back(m.name);
        if (!hub_member_loose(m.name)) members.push_back({m.name, m.data, hub_member_packed(m.name), false, orv_lzss()});
    }
    for (const auto& [name, data] : intro_disk_members(kSampleDemoPositions))
        if (std::find(names.begin(), names.end(), name) == names.end()) members.push_back(archive_member(name, data));
    return members;
}

}  // namespace

Bytes sample_disk_archive() { return build_stk(disk_members()); }

std::vector<std::pair<std::string, Bytes>> sample_loose_files() {
    std::vector<std::pair<std::string, Bytes>> files = {{"HIST.256", intro_slide_pack()}};
    for (const PlayFile& f : centre_files())
        if (hub_member_loose(f.name)) files.push_back({f.name, f.data});
    const std::vector<StkMember> members = disk_members();
    for (auto& [name, data] : intro_films()) {
        bool there = false;
        for (const StkMember& m : members) there = there || m.name == name;
        for (const auto& f : files) there = there || f.first == name;
        if (!there) files.push_back({name, data});
    }
    return files;
}

std::string sample_v32_name(const std::string& name) {
    std::string dos = name;
    for (char& c : dos) c = char(std::toupper(static_cast<unsigned char>(c)));
    return dos;
}

std::vector<std::pair<std::string, Bytes>> sample_sound_files() {
    return {{"SXCODE.OVL", sxcode_file(sxcode_default())},
            {"SOUNDS.SNG", song_file(effect_songs())},
            {"FIGHTER.SNG", song_file({fighter_song()})},
            {"V32TITLE.SNG", song_file({title_song()})}};
}

bool write_sample_disc(const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
        *error = folder + " is not empty: the disc is written into a new folder";
        return false;
    }
    if (!write_disc_layout(folder, "installer", "scriptplay", error)) return false;
    // The demonstrations' installers are the script player, each with its
    // scenes, fonts, drivers and set-up beside it.
    for (const auto& [dir, player] : {std::pair<const char*, const char*>{"Taruk2", "INSTALL.COM"},
                                      {"Hollow", "INSTALL.EXE"},
                                      {"Murk3", "INSTALL.EXE"}}) {
        ScriptDemo demo = ScriptDemo::plain;
        script_demo_named(dir, &demo);
        if (!write_script_demo((std::filesystem::path(folder) / dir).string(), player, error, demo)) return false;
    }
    // The start program of the simulation with its archive and its part of
    // the picture pack.
    const std::string orv = (fs::path(folder) / "Orv").string();
    // ALL.ASK: its sound question is the one go can ask.
    if (!write_link_file(orv + "/GO.EXE", "go", error)) return false;
    if (!write_file(orv + "/PRESENT.STK", present_archive())) {
        *error = "cannot write " + orv + "/PRESENT.STK";
        return false;
    }
    if (!write_file(orv + "/ALL.ASK", build_setup_ask(sample_setup_sections()))) {
        *error = "cannot write " + orv + "/ALL.ASK";
        return false;
    }
    // The flight simulator's six start-up fonts, beside its files.
    for (const auto& [name, bytes] : start_up_fonts()) {
        std::string dos = name;
        for (char& c : dos) c = char(std::toupper(static_cast<unsigned char>(c)));
        const fs::path p = fs::path(folder) / "V32" / dos;
        if (bytes.empty() || !write_file(p.string(), bytes)) {
            *error = "cannot write " + p.string();
            return false;
        }
    }
    // The control centre and the play program it launches, with their
    // data (the archive and the picture pack).
    if (!write_link_file((fs::path(folder) / "Orv" / "DVOX1.EXE").string(), "DVOX1", error)) return false;
    if (!write_link_file((fs::path(folder) / "Orv" / "DVOX4.EXE").string(), "DVOX4", error)) return false;
    // The introduction intro, which also answers to ORVDEMO (the show that
    // follows it is the show again), with its files.
    for (const char* exe : {"INTRO.EXE", "ORVDEMO.EXE"})
        if (!write_link_file((fs::path(folder) / "Orv" / exe).string(), "intro", error)) return false;
    std::vector<std::pair<std::string, Bytes>> files = {{"DISK.STK", sample_disk_archive()},
                                                        {"ORV.256", sample_orv_pack()}};
    for (auto& f : sample_loose_files()) files.push_back(f);
    for (const auto& [name, data] : files) {
        const fs::path p = fs::path(folder) / "Orv" / name;
        if (!write_file(p.string(), data)) {
            *error = "cannot write " + p.string();
            return false;
        }
    }
    // And its sound driver file and songs.
    for (const auto& [name, bytes] : sample_sound_files()) {
        const fs::path p = fs::path(folder) / "V32" / name;
        if (!write_file(p.string(), bytes)) {
            *error = "cannot write " + p.string();
            return false;
        }
    }
    // The flight simulator's files for our own campaign, the front-end
    // stand-in under its two names and the simulator.
    const std::vector<SceneFile> v32 = v32_disc(error);
    if (v32.empty()) return false;
    for (const SceneFile& f : v32) {
        const fs::path p = fs::path(folder) / "V32" / sample_v32_name(f.name);
        if (!write_file(p.string(), f.bytes)) {
            *error = "cannot write " + p.string();
            return false;
        }
    }
    for (const auto& [exe, program] : kSampleV32Links)
        if (!write_link_file((fs::path(folder) / "V32" / exe).string(), program, error)) return false;
    fs::path readme = fs::path(folder) / "READ.ME";
    std::string bytes = sample_readme();
    std::ofstream f(readme, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) {
        *error = "cannot write " + readme.string();
        return false;
    }
    return true;
}

} // namespace tools
