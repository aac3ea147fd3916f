// The program: its entry (options, the front end's marker, the start-up
// order, the main loop) and its ways out: the emergency exit that the
// machine services reach, and the system-error handler that every game
// module calls when a file or a block of memory is missing.
#pragma once
#include "v32sim/engine/bitmap.h"

#include <cstdint>

// The command line, read before anything else.
struct SimOptions {
    int16_t developer;        // 1: the first word was the developer switch
    int16_t video_code;       // -c 1, -e 2, -m 5, -v 8; 0 none
    int16_t volume_set;       // -C<n>, 1..3; -1 none
    int16_t mission;          // -S<n>; -1 none
    int16_t sound_device;     // -s<n>; -1 none
    int16_t optional_panels;  // -d clears it
};
extern SimOptions sim_options;
inline constexpr const char MAIN_DEVELOPER_SWITCH[] = "tqovr";
// Every option back at its start value, then the words read.
void main_read_options(int16_t argc, char** argv);

// The program's entry: options, the marker, CONTROL.PRF, the volume set,
// the start-up, the main loop, the end; it never returns.
[[noreturn]] void main_entry(int16_t argc, char** argv);
// The start-up in its thirteen steps, before the mission's set-up.
void main_init();
// The mission's set-up, a dispatch a pass until it answers 0, the end.
void main_run();

// What the main loop runs of the simulation states; null: nothing (a
// dispatch that is not there ends the loop).
extern void (*main_sim_setup_hook)();
extern int16_t (*main_sim_dispatch_hook)(int16_t key, int16_t flags, int16_t x, int16_t y);
extern void (*main_sim_teardown_hook)();
extern void (*main_sim_detail_scale_hook)();

// What the start-up loaded for the mission: the main palette (palette 1
// of the video mode), the shade table and, below 256 colours, the
// colour-index table (256 bytes each, in the near heap).
extern uint8_t* main_palette;
extern uint8_t* main_shade_table;
extern uint8_t* main_colour_index;
// The colour scheme of the pictures: 2 with one colour set, 0 on a
// monochrome display, else 1.
extern int16_t main_colour_scheme;

// The panel bitmap sets: "ev.bmp", esntl<n>.BMP and optnl<n>.BMP (an
// empty table of 50 entries in video code 5, with -d, or when its file
// does not load). Missing: MAIN:680 for the first two, MAIN:681 for the
// main palette, MAIN:633 for the empty table.
inline constexpr int16_t MAIN_EMPTY_SET_ENTRIES = 50;
extern BitmapSet main_ev_set;
extern uint8_t main_optional_from_file;
void main_load_panel_sets();
void main_free_panel_sets();
void main_alloc_empty_set();
void main_free_optional_set();
// 1 when the file opens for reading (it is closed again).
int16_t main_file_exists(const char* name);

// The emergency exit (Ctrl+Esc in the keyboard handler): the start-up
// video mode back, the input, timer and divide-trap vectors back, exit
// code 255.
[[noreturn]] void main_quit();

// The system error: the sound driver shut down, the start-up text mode
// back, three lines naming the module (the last component of path, cut
// at its first '.', upper case), the line and the text ("( )" for a null
// text), the volume layer closed, the vectors back, exit code 0. A null
// path ends silently with code 0.
[[noreturn]] void system_error_exit(const char* path, uint16_t line, const char* text);

// The one shutdown of every way out: the sound driver, the machine
// services (keyboard, mouse, timer, divide trap), the start-up text mode
// and the volume layer, each only when it was set up; it runs once, so
// that a failure inside it cannot run it again.
void main_shutdown();
extern uint8_t main_shutdown_done;

// Binds what the layers below call back, at the program's start before
// any file is opened: the chunk library's file services and far memory
// (vol_bind_services), the volume layer's disk prompt and system error,
// the keyboard's Ctrl+Esc exit, the fatal error's shutdown, the sound
// driver's and the 3D world's own altitude (the flight model's), and the
// input and sound hooks of the mission code.
void main_bind_services();
// Binds what the mission code's modules answer each other (the units, the
// attacks, the enemy missiles, the AA sites, the cannon, the player's
// weapons, the decoys, the stores, the song and the radio); the start-up
// does it first.
void main_bind_hooks();

// The developer switch (set by the start-up from its command line).
extern uint8_t main_developer;
int16_t main_is_developer();

// Shuts the sound driver down (bound to music_driver_stop, which does
// nothing while no driver is loaded; null: nothing to shut down).
extern void (*main_sound_shutdown_hook)();

// The display switches the start-up sets for the drawing code: the
// one-colour-set flag is 1 in video code 1, where a picture's palette is
// set before the picture is drawn.
extern uint8_t main_one_colour_set;

// <base><n>.<extension> with n = 256 in video codes 5 and 8, else 16 (in
// color_file_name's buffer).
char* main_mode_file_name(const char* base, const char* extension);
