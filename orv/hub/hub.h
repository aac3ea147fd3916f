// The control centre's own module-wide variables, set up by its entry.
// The resources it shares with the play module's screens (the palette,
// the fonts, the pointer, fast_cpu, beep_enabled, the text file's name)
// are the station's, declared in orv/station/resources.h.
#pragma once
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// 0 normal, 1 after HISTO, 2 after SYNTH; after start-up 1 when the
// loading bay is to open a catalogue at once, else 0.
extern uint8_t hub_start_mode;
// The words "N=" (catalogue kind) and "M=" (its entry); 0 when absent.
extern int16_t hub_synth_kind;
extern int16_t hub_synth_item;
// 16 x 25 with a mask plane: the pointer of the control centre's own
// screen, the file dialog and the history browser.
extern GxSurface* hub_pointer_sprite;
// SANI1: the pressed images of the six buttons.
extern SpriteSet hub_buttons;
// The monthly income of the control-centre screen, recomputed each pass.
extern int32_t hub_month_income;
// The status sheet's quit button of the control centre; made by the
// orbit and station status screens.
extern GxSurface* hub_quit_button;

// The control centre's spine: its entry and the pieces of its start-up,
// its loop and its launch.
// The words an outside program may pass: HISTO, SYNTH, N=<kind>, M=<item>.
void hub_parse_words(int argc, char** argv);
// The program's entry; never returns (the chain to DVOX4, or exit 1).
[[noreturn]] void hub_main(int argc, char** argv);
// 1 when the player launched (PIM.PIM written), 0 when the player quit.
uint8_t hub_control_centre();
// The four lines on the text screen of a machine that cannot run it.
void hub_show_requirements();
extern const char* const hub_requirement_lines[4];
// A new game of the current level, with the station of STAT1.DEC and the
// first module of 3D_POS's STATION table in service.
void hub_new_game();
// The 32 contracts' deadlines, written over the SAT_ texts' placeholders.
void hub_schedule_satellites();
void hub_countdown(int16_t unused);
// DATA's SATEL, EXPER and REPAR tables into the state's price tables.
void hub_load_prices();
// Back from a mission: the energies left refunded, the calendar moved on
// by the level's months.
void hub_return_from_mission();
// The months a return moves the calendar, by level code.
int16_t hub_return_months(int16_t level);
// The screen's three figures, as drawn: the capital and the monthly income
// in 7 characters, the station's share of modules in service in 3.
void hub_capital_text(char out[32]);
void hub_income_text(char out[32]);
void hub_station_text(char out[32]);
int32_t hub_income_figure();
int16_t hub_station_figure();
// The control-centre screen's loop with its six buttons, until a launch
// (PIM.PIM written, 1) or the file dialog's quit (0). The screen, its
// palette and the fonts are the start-up's; hub_start_mode 1 opens the
// loading bay first.
uint8_t hub_loop();
// The launch: 1 when paid (the state written), 0 when the capital cannot
// bear it (the capital flashes from then on).
uint8_t hub_launch();
// 1 while the refused launch's capital flashes.
extern uint8_t hub_capital_flash;
// The buttons: active rectangle, pressed sprite of SANI1 and its place,
// whether the image goes through save-under slot 15.
struct HubButton {
    int16_t x1, y1, x2, y2;
    int16_t sprite, sx, sy;
    uint8_t slot15;
};
inline constexpr HubButton hub_button_table[6] = {
    {6, 167, 58, 194, 0, 0, 165, 0},     {70, 167, 122, 194, 1, 64, 165, 0}, {134, 167, 186, 194, 2, 128, 165, 0},
    {198, 179, 250, 194, 36, 199, 178, 1}, {198, 167, 250, 177, 35, 199, 167, 1}, {262, 167, 314, 194, 4, 256, 165, 0}};
