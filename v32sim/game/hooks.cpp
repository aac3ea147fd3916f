/*
 * Defines the storage for the hook pointers and the briefing flag that the header declares. The
 * pointers start as null constants, so a test of one is valid even before other static
 * initialisers have run, and this code needs nothing from the modules that bind them.
 */
#include "v32sim/game/hooks.h"

int16_t (*msg_queue_hook)(const char* text, int16_t lines, int16_t priority, int16_t kind) = nullptr;
char* (*msg_expand_hook)(char* dest, const char* text) = nullptr;
void (*wload_fill_stocks_hook)() = nullptr;
void (*wload_open_hook)(int16_t preset) = nullptr;
void (*wload_preset_hook)(int16_t preset) = nullptr;
int16_t (*wload_frame_hook)(int16_t x, int16_t y, int16_t buttons, int16_t key) = nullptr;
void (*wload_close_hook)() = nullptr;
void (*inp_poll_hook)(int16_t* key, int16_t* flags, int16_t* x, int16_t* y) = nullptr;
void (*inp_panel_poll_hook)(int16_t flags, int16_t key) = nullptr;
void (*inp_panel_mode_hook)() = nullptr;
void (*inp_flight_mode_hook)() = nullptr;
void (*inp_mouse_center_hook)() = nullptr;
void (*inp_set_pointer_hook)(int16_t shape) = nullptr;
// Has no initialiser, but namespace-scope storage starts at zero, so the flag reads 0 until
// something sets it.
uint8_t inp_briefing;
int16_t (*sfx_play_hook)(int16_t effect, const LVec3* position) = nullptr;
void (*unit_update_all_hook)() = nullptr;
void (*music_song_start_hook)(const char* name) = nullptr;
void (*music_song_stop_hook)() = nullptr;
int16_t (*stores_take_hook)(int16_t store) = nullptr;
int16_t (*stores_stock_hook)(int16_t store) = nullptr;
void (*sim_shake_hook)() = nullptr;
