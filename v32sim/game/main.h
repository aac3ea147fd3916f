// The program's ways out: the emergency exit that the machine services
// reach, and the system-error handler that every game module calls when
// a file or a block of memory is missing.
#pragma once
#include <cstdint>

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
