// The control centre's file dialog: a panel with a name field and the
// buttons new game, load, save, quit and cancel. Load and save open the
// list box on the saved games or on the eleven save slots; new game asks
// for the level in a one-digit field. The dialog only chooses: the name
// and the level stay in module-wide variables and the control centre acts.
// Also the saved games themselves: NAME.INF, the state file's 1,976 bytes.
#pragma once
#include "orvlib/gx/sprite.h"

#include <cstdint>

// The current saved game's name without extension ("ZOZORA" at start).
extern char fdlg_name[64];
// The level field: one digit and its NUL.
extern char fdlg_level_text[2];
// The level digits 1 to 6 shown for the level codes.
inline constexpr int16_t fdlg_level_codes[6] = {0, 1, 2, 4, 6, 7};
// The digit a level code shows; '1' for a code without one.
char fdlg_level_digit(int16_t level);

// The dialog's answers.
inline constexpr int16_t FDLG_NEW = 0, FDLG_LOAD = 1, FDLG_SAVE = 2, FDLG_QUIT = 3, FDLG_CANCEL = 4;
inline constexpr int16_t FDLG_SLOTS = 11, FDLG_ENTRY = 14;
// Save-under slots: the pressed button, the panel, the field frame, the
// level box.
inline constexpr int16_t FDLG_SLOT_BUTTON = 14, FDLG_SLOT_PANEL = 15, FDLG_SLOT_FIELD = 16, FDLG_SLOT_LEVEL = 19;

// CONTROL2 while the dialog is up.
extern SpriteSet fdlg_sprites;

int16_t fdlg_run();
void fdlg_draw_button(int16_t sprite, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t fdlg_list_slots(int16_t x, int16_t y, char* field, const char* pattern);
int16_t fdlg_list_saves(int16_t x, int16_t y, char* field, const char* pattern);
// The zones' routines.
uint8_t fdlg_button_new();
uint8_t fdlg_button_load();
uint8_t fdlg_button_save();
uint8_t fdlg_button_quit();
uint8_t fdlg_button_cancel();
uint8_t fdlg_level_cycle();
uint8_t fdlg_level_ok();
uint16_t fdlg_level_filter(char* buffer, uint16_t key);

// NAME.INF read into the state: a file that does not open reads nothing,
// a short one fills the blocks it covers; one whose counts or indexes the
// screens could not use leaves the state as it was. 1 when read.
uint8_t hub_load_game(const char* name);
// NAME.INF written, or "Not enough place to save..." on the banner.
void hub_save_game(const char* name);
// The save without the banner: 0 saved, 1 not enough room (or no such
// drive), 2 the file could not be written (the old one is left).
int16_t hub_save_file(const char* name);
// The free bytes of the drive a path names (the current one without a
// letter), as MS-DOS's answer makes them, signed; -1 for no such drive.
int32_t hub_free_space(const char* path);
