// What the mission and the units ask of modules that come later: the radio
// messages, the arming screen, the input modes, the sound requests, the
// unit update and the music. Each is null until its module binds it; a
// null hook does nothing (a message text is then used as it stands).
#pragma once
#include "v32sim/world/fxmath.h"

#include <cstdint>

// Radio messages: queue a text of some lines (1 when queued); expand the
// pilot's names into dest (answers dest).
extern int16_t (*msg_queue_hook)(const char* text, int16_t lines, int16_t priority, int16_t kind);
extern char* (*msg_expand_hook)(char* dest, const char* text);
// The arming screen, and the nine store stocks set to 10 (unlimited stores).
extern void (*wload_fill_stocks_hook)();
extern void (*wload_open_hook)(int16_t preset);
extern void (*wload_preset_hook)(int16_t preset);
extern int16_t (*wload_frame_hook)(int16_t x, int16_t y, int16_t buttons, int16_t key);
extern void (*wload_close_hook)();
// Input: the per-pass poll (key, flags, stick x and y; each may be null),
// the panel pointer's update, the modes and the briefing flag.
extern void (*inp_poll_hook)(int16_t* key, int16_t* flags, int16_t* x, int16_t* y);
extern void (*inp_panel_poll_hook)(int16_t flags, int16_t key);
extern void (*inp_panel_mode_hook)();
extern void (*inp_flight_mode_hook)();
extern void (*inp_mouse_center_hook)();
extern void (*inp_set_pointer_hook)(int16_t shape);
extern uint8_t inp_briefing;
// A sound effect at a position (null: at the listener); 1 when requested.
extern int16_t (*sfx_play_hook)(int16_t effect, const LVec3* position);
// The units' frame.
extern void (*unit_update_all_hook)();
// The debriefing's song: loaded and started, then stopped.
extern void (*music_song_start_hook)(const char* name);
extern void (*music_song_stop_hook)();
// The stores: one item of a store taken (1 when there was one) and a
// store's stock; null, the stores hold nothing. The screen shake of a hit.
extern int16_t (*stores_take_hook)(int16_t store);
extern int16_t (*stores_stock_hook)(int16_t store);
extern void (*sim_shake_hook)();
