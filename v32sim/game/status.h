// The stores and status screen (key S): a model of the player's aircraft
// whose parts take the colours of its systems' states, five small rolling
// models of the weapon types with their counts, and the gun, decoy, ECM,
// load and gun-heat figures. A key or a button, once let go, returns to
// the flight.
#pragma once
#include "v32sim/game/panel.h"
#include "v32sim/game/wloade.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"

#include <cstdint>

inline constexpr int STATUS_SYSTEMS = 7;
inline constexpr int STATUS_REGIONS = 4;
inline constexpr uint16_t STATUS_EMPTY_AIRCRAFT = 900;  // pounds
inline constexpr int16_t STATUS_HEAT_COOL = 300;         // at most: "COOL"
inline constexpr int16_t STATUS_ROLL_STEP = 1280;
inline constexpr uint16_t STATUS_AIRCRAFT_SHAPE = 90, STATUS_WEAPON_SHAPE = 70;  // past the first object shape

// The gauge type by system: three states for the first four, two for the rest.
extern const uint8_t status_gauge_type[STATUS_SYSTEMS];
extern int16_t status_gauge[STATUS_SYSTEMS];  // 0 good, 1 damaged, 2 failed
extern uint16_t status_load;                   // the last total load
extern int16_t status_roll;
extern uint8_t status_first_frame, status_pressed, status_leave;
extern CameraPose* status_camera;
extern Viewport* status_viewport;
extern DisplayObject50* status_model;
extern PanelRegion status_regions[STATUS_REGIONS];
// The gun's heat and jam, from the cannon; null until it lands (a cool gun
// that never jams).
extern int16_t (*status_gun_heat_hook)();
extern int16_t (*status_gun_jammed_hook)();

void status_open();
// 0 when leaving, else 1.
int16_t status_frame(int16_t x, int16_t y, int16_t buttons, int16_t key);
void status_close();
// 900 and the counts' weight, in 16 bits; kept in status_load.
uint16_t status_total_load();
void status_gauge_states();
void status_draw();
void status_draw_model();
void status_draw_stores();
// With unlimited stores the endless mark in the "6x6.fnt" font instead.
void status_draw_number(int16_t value, int16_t width, int16_t x, int16_t y);
