// The script player's demonstration, as the sample disc holds it in each
// demonstration's folder and as the player's tests start it: intro.stk
// with three assembled scripts, the font list intro.inf, two .let fonts,
// a song and a sample; our GDR files; ALL.ASK with the requirement
// screens' messages in French; MDO.CFG; the player's link and SETUP.EXE,
// the link to the set-up stand-in.
//
// The scenes: INTRO shows its title screen for 2 s (the palette, shapes,
// a resource picture and the name through the drawing commands), keeps 42
// in variable 21, calls CALLED with variables of its own (CALLED pushes
// 7, which INTRO pops into variable 22, and runs INTRO's function 1
// through extended operation 65, which puts 2 into variable 23) and
// switches to SCENE2; its song (TITLE.ADL in music slot 1) starts with
// the title and plays on until the run ends. SCENE2 is a menu of two
// framed choices (a click or the keys 1 and 2, either sounding CLICK.SND)
// and a text field asking a name: it adds the three and the choice less 1
// into variable 58 and, after Enter in the field, switches to "install",
// so that the run ends by starting the set-up with INSTALL:51 (choice 1)
// or 52 (choice 2), which shows how it was started. Murk3's demonstration
// has a film scene after the menu instead: FILM, in code 20 on a screen
// 640 wide, plays COMET of the library MURK.LTK/MURK.ITK beside the
// archive (Escape stops it and adds 10 to the install code), scrolls to
// the screen's right half, goes back to code 16 and switches to
// "install". Hollow's has a sequence scene after the menu: CINE (with
// CINE.EXT), a bat and a ghost crossing over a night composed from a
// static layer, the windows' colours cycling and the wind sounding, until
// Escape or its last frame; then "install".
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/scriptplay/imd_writer.h"
#include "tools/scriptplay/stk_writer.h"
#include "tools/scriptplay/tot_assembler.h"

#include <string>
#include <vector>

namespace tools {

// The install code the demonstration ends with after choice 1.
inline constexpr int kScriptDemoInstallCode = 51;

// CLICK.SND: a quarter of a second of 880 Hz.
inline constexpr uint16_t kScriptDemoClickRate = 11025;
inline constexpr uint32_t kScriptDemoClickCount = 2756;
Bytes script_demo_click();

// The demonstrations: Taruk2's is the plain one; Hollow's has its
// sequence scene after the menu.
enum class ScriptDemo { plain, murk3, hollow };

// Hollow's sequence scene lasts this many frames (at 20 a second) unless
// Escape ends it.
inline constexpr uint16_t kScriptDemoCineFrames = 80;
// A demonstration by its folder's name, in any case; false for others.
bool script_demo_named(const std::string& name, ScriptDemo* demo);

// COMET, Murk3's film: 40 frames of 128 x 80 with their palette.
inline constexpr int kScriptDemoCometFrames = 40;
inline constexpr uint16_t kScriptDemoCometWidth = 128, kScriptDemoCometHeight = 80;
ImdSpec script_demo_comet();

// The scripts' sources, for the assembler.
std::vector<std::string> script_demo_sources(ScriptDemo demo);

// The members of intro.stk (scripts unpacked, the font list, fonts, the
// song and the sample).
bool script_demo_archive(std::vector<StkMember>* members, std::string* error, ScriptDemo demo = ScriptDemo::plain);
// MDO.CFG of the folder: automatic sound, input not decided, no card
// interrupt or channel, VGA, colours from the mode, French.
Bytes script_demo_config();
// ALL.ASK: messages 80 to 90.
Bytes script_demo_messages();

// Writes the folder (created when missing): player is the DOS name of the
// player's link (INSTALL.EXE, INSTALL.COM, GAME.EXE, ...).
bool write_script_demo(const std::string& folder, const std::string& player, std::string* error,
                       ScriptDemo demo = ScriptDemo::plain);

} // namespace tools
