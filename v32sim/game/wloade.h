// The weapon-loading (arming) screen and the store counts: nine stations
// under the wings, ten loads to choose from, the mission's presets, and
// the nine counts by kind that the weapons, decoys, gun and status screen
// draw from during the flight.
#pragma once
#include "v32sim/engine/bitmap.h"
#include "v32sim/game/panel.h"

#include <cstdint>

inline constexpr int WLOAD_STATIONS = 9, WLOAD_KINDS = 9, WLOAD_CODES = 10, WLOAD_PRESETS = 5;
// The kinds.
enum : int16_t {
    WLOAD_MAVERICK,
    WLOAD_LGB,
    WLOAD_ROCKEYE,
    WLOAD_DURANDAL,
    WLOAD_SIDEWINDER,
    WLOAD_ECM_POD,
    WLOAD_GUN,
    WLOAD_CHAFF,
    WLOAD_FLARE,
};
inline constexpr int16_t WLOAD_EMPTY = -1;
inline constexpr int16_t WLOAD_CLEAR = 9;       // the choice that clears a station
inline constexpr int16_t WLOAD_ECM_CODE = 5;
inline constexpr int16_t WLOAD_FIXED_ROUNDS = 1350, WLOAD_FIXED_CHAFF = 30, WLOAD_FIXED_FLARES = 30;
inline constexpr int16_t WLOAD_UNLIMITED_STOCK = 10;
inline constexpr int16_t WLOAD_GUN_BURST = 5;   // rounds a flight step, scaled by the frame time

// A load code: the name shown, the stores it hangs on a station (-1:
// the station's count stays), the kind and how many it adds, and whether
// it goes onto the mirror station 8 - n as well.
struct WloadCode {
    const char* name;
    int16_t stores;
    int16_t kind;
    int16_t added;
    uint8_t mirrored;
};
extern const WloadCode wload_codes[WLOAD_CODES];
extern const int16_t wload_unit_weight[WLOAD_KINDS];
extern const uint8_t wload_station_class[WLOAD_STATIONS];
extern const uint16_t wload_class_accepts[5];  // bit c: code c
extern const int16_t wload_station_bounds[WLOAD_STATIONS];
extern const int16_t wload_presets[WLOAD_PRESETS][WLOAD_STATIONS];

extern int16_t wload_station_code[WLOAD_STATIONS];
extern int16_t wload_station_stores[WLOAD_STATIONS];
extern int16_t wload_counts[WLOAD_KINDS];
extern uint16_t wload_total_weight;
extern int16_t wload_choice;
extern int16_t wload_mission_preset;
extern uint8_t wload_leave, wload_first_frame;

// The station under a screen x (the first whose bound is above it); 8 for
// x of 320 and more.
int16_t wload_station_at(int16_t x);
// 1 when the station's class takes the code.
int16_t wload_accepts(int16_t station, int16_t code);
// 1 when an ECM pod hangs on a station other than the one given.
int16_t wload_ecm_elsewhere(int16_t station);
// The current choice onto the station, with its mirror where the code or
// the old one is mirrored; CLEAR clears it. 1 when something changed.
int16_t wload_place(int16_t station);
// The station emptied, its mirror too when its code is mirrored.
void wload_clear_station(int16_t station);
// The preset's codes (outside 0..4: preset 4, all 0) and a recount.
void wload_preset(int16_t n);
// The stations counted into counts, then the fixed stores; the weight.
uint16_t wload_total(int16_t* counts);
uint16_t wload_weight(const int16_t* counts);
// Unlimited stores: 1 and nothing taken. Otherwise one store (the gun:
// its burst scaled by the frame time) taken without going below 0; the
// count before it, so 0 once the kind is exhausted.
int16_t wload_take_store(int16_t kind);
// After damage: the station a weak wing can no longer carry unloaded.
void wload_drop_unfit();
// Unlimited stores: every stock 10 before the loadout is counted.
void wload_fill_stocks();
// Binds the hooks of the mission and the damage module.
void wload_bind_hooks();

// ---- The screen ----
inline constexpr int WLOAD_REGIONS = 19;
inline constexpr uint16_t WLOAD_NO_STORES = 660, WLOAD_NO_POINTERS = 666, WLOAD_NO_POINTER = 680,
                          WLOAD_FRAME_POINTER = 770;
// The y ranges: placing and picking with the buttons, the pointer's
// shape, and Enter's pick.
inline constexpr int16_t WLOAD_PLACE_Y0 = 57, WLOAD_PLACE_Y1 = 118;
inline constexpr int16_t WLOAD_SHAPE_Y0 = 70, WLOAD_SHAPE_Y1 = 126;
inline constexpr int16_t WLOAD_PICK_Y1 = 125;
inline constexpr int16_t WLOAD_BAND_Y = 60, WLOAD_BAND_ROWS = 60;  // rows 60..119 under the stations
inline constexpr int16_t WLOAD_STATION_Y = 90;                     // the stations' pictures are centred here
inline constexpr int16_t WLOAD_AIRCRAFT_X = 140, WLOAD_AIRCRAFT_Y = 84;
// The store pictures (wload<n>.BMP): a code's picture on the outer
// stations, nine further on stations 3..5, then the aircraft. The
// pointers (ewld<n>.BMP): the normal one, then one a code.
inline constexpr int16_t WLOAD_CENTRE_PICTURES = 9, WLOAD_AIRCRAFT_PICTURE = 18;
inline constexpr int16_t WLOAD_POINTER_NORMAL = 0, WLOAD_POINTER_FIRST = 1;
inline constexpr int16_t WLOAD_PLACE_EFFECT = 13;

extern PanelRegion wload_regions[WLOAD_REGIONS];
extern BitmapSet wload_stores_set, wload_pointer_set;
extern int16_t wload_pointer;  // the pointer shown: -1 the normal one, else the code's
extern uint8_t wload_redraw;

// The picture, the two bitmap sets, the regions, the normal pointer and
// choice 0; the mission's preset kept for the preset button.
void wload_open(int16_t preset);
// 0 when done.
int16_t wload_frame(int16_t x, int16_t y, int16_t buttons, int16_t key);
void wload_draw();
// The choice moved by step (-1, 0 or 1) around 0..9, the counts again.
void wload_next_choice(int16_t step);
void wload_close();
