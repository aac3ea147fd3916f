// The control centre's orbit and station status screens. The orbit
// screen shows the satellites and the storage station on the play
// module's map (its tables, surfaces, hit boxes, selection and click
// latch) with the clock running at the time speed; its computer button
// opens a satellite's sheet, the storage station's inventory or the
// status sheet in its control-centre form. The station status screen
// shows the level's station with the modules in service and an
// inventory panel of the storage module's cargo.
#pragma once
#include "orvlib/gx/sprite.h"

#include <cstdint>

inline constexpr int16_t HUB_INVENTORY_VALUES = 18;
// The numbered text values the inventory panel publishes its figures as.
inline constexpr int16_t HUB_INVENTORY_FIRST = 65;
// The satellite sheet's text room, the commands appended inside it.
inline constexpr uint32_t HUB_SHEET_ROOM = 512;

// The station status screen's inventory panel, counted over the storage
// module's cargo, three a row: satellites (count, 0, their price), the
// experiments (count, their second figures each / 100, their price), the
// modules in service, spare parts and experiments together, spare parts,
// and a row of zeros. Modules stored in the cargo are not counted.
void hub_inventory_figures(int32_t values[HUB_INVENTORY_VALUES]);
// CPTCHX2 while the orbit screen is up: the frame of its sheets.
extern SpriteSet hub_sheet_frames;
// The values as the panel publishes them (the text engine points here).
extern int32_t hub_inventory_values[HUB_INVENTORY_VALUES];

// Runs the orbit screen until its exit button.
void hub_orbit_screen();
// Runs the station status screen until its exit button.
void hub_station_status();

// The pieces, open to tests.
// The status sheet in the control centre's form: its frame (CPTCHX2's
// sprite 0, which the orbit screen has loaded) and hub_quit_button drawn
// first; a map background (and work surface) built after when none
// exists, else the work surface made again from it.
void hub_status_sheet();
// The satellite sheet of orbit object n (its text, state and malfunction)
// and its text: empty for an object out of range.
void hub_satellite_sheet(int16_t n);
void hub_satellite_text(int16_t n, char out[HUB_SHEET_ROOM]);
// The station status screen's inventory panel.
void hub_inventory_panel();
