// The sample disc: everything a person needs to start the disc as a user
// would, written into one folder by mkdisc (and scripts/run). Today that
// is the installer's layout (its titles' files, the marks file of the
// hidden and system files) and READ.ME, which says what each title
// starts. Each program that is built adds its link files and the data our
// own writers make for it here: the flight simulator's files for our own
// campaign with its front-end stand-in in V32, and the script player's demonstration
// (tools/scriptplay/script_demo.h) in the three demonstrations' folders,
// whose installers are the player.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// One title of the installer's menu and where its program stands.
struct SampleTitle {
    const char* key;     // the menu's key
    const char* name;    // as the menu shows it (ASCII)
    const char* folder;  // on the disc
    const char* starts;  // what the installed files start, or why nothing
    bool runs;           // its program is built and starts from the disc
};

// The menu's titles, in the menu's order.
extern const SampleTitle kSampleTitles[7];

// The flight simulator's sound files in V32, by their names there:
// SXCODE.OVL (our drivers under all seven tags), SOUNDS.SNG (the 22
// effects), FIGHTER.SNG and V32TITLE.SNG.
std::vector<std::pair<std::string, std::vector<uint8_t>>> sample_sound_files();

// The flight simulator's programs in V32: the front-end stand-in under its
// two names and the simulator, by the host programs they name.
inline constexpr std::pair<const char*, const char*> kSampleV32Links[3] = {
    {"V32.EXE", "v32front"}, {"INSTALL.COM", "v32front"}, {"V32SIM.EXE", "v32sim"}};
// A file of our campaign (tools/v32sim/v32_disc.h) by its name in V32:
// upper case, as the other titles' files.
std::string sample_v32_name(const std::string& name);

// READ.ME's bytes (ASCII, CR LF).
std::string sample_readme();

// The simulation's picture pack ORV.256, shared by go, the control
// centre, the play module and intro.
Bytes sample_orv_pack();
// The simulation's archive DISK.STK, shared by the control centre, the
// play module and intro: the centre's members (the play module's among
// them) and its information menu's, then intro's that it does not have.
Bytes sample_disk_archive();
// What the programs read in Orv besides PRESENT.STK, DISK.STK and
// ORV.256: HIST.256 (intro's slides, the history browser's pack), the
// take-off's film DECOL.CND, and intro's films that DISK.STK does not hold.
std::vector<std::pair<std::string, Bytes>> sample_loose_files();
// The landing's frames the sample disc's DEMO.POS asks for.
inline constexpr const char* kSampleDemoPositions = "E=5\r\nA=80\r\n";

// Writes the whole sample disc into folder, which must be missing or empty
// (a disc is never written over someone's files).
bool write_sample_disc(const std::string& folder, std::string* error);

} // namespace tools
