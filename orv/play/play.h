// The play program's spine: its entry, the start-up that reads the state
// and loads what every screen shares, the alternation of the orbit screen
// and the 3D station view, the end of a mission (landing, score, the state
// written) and the chain back to the control centre; the game-over road
// with its screen, and the film routine of the computer screens.
#pragma once
#include <cstdint>

// 1 until the orbit screen has been entered once in this run.
extern uint8_t first_orbit_entry;
// Per orbit: 1 when the station view scatters debris around the station.
extern int16_t orbit_debris_flag[6];
// The station view's sixteen control-enable flags.
extern uint8_t systems_ok[16];

// The 3D station view and the landing, filled in by the program that
// links them. While null the view returns 2 at once and the landing 1,
// drawing nothing.
extern int16_t (*sta_enter_station_view_hook)();
extern int16_t (*lnd_landing_sequence_hook)();

// The program's entry: never returns (the chain to DVOX1, or exit 1).
[[noreturn]] void play_entry();
// The whole mission; 0.
int16_t play_main();
// Never returns: the game-over screen, text mode, exit code 1. The
// control centre's order (control_centre 1) keeps its heap mark as it is
// before the screen and releases the heap before the text mode.
[[noreturn]] void play_game_over(int16_t reason, uint8_t control_centre = 0);
void play_score_screen();
void play_game_over_screen();
void play_leave_for_play2(int16_t kind, int16_t item, int16_t unused);

// The pieces, open to tests.
// Start-up (steps 1 to 18 of play_main) and the end of the mission after
// the alternation (result: the orbit screen's last).
void play_start_up();
void play_end_mission(int16_t result);
// The film of an item and its y; null for a kind without one.
const char* play_film_name(int16_t kind, int16_t item, int16_t* y);
// The score screen's figures.
struct PlayScore {
    int16_t crew, satellites, experiments, spare_parts;
    int16_t built, planned;  // modules in service, module count - 1
    int16_t percentage;
    int16_t in_orbit;
    int16_t rank;  // capped at 10
};
PlayScore play_score_figures();
// The station's percentage: in service x 100 / (count - 1), 0 for fewer
// than two modules.
int16_t play_station_percentage();
