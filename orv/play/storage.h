// The storage module's screen, opened from the cockpit once the shuttle
// has docked at the storage station: the shuttle's hold (eight places and
// the two crew places) on the left, the module's sixteen cargo slots on the
// right. A click moves an item between them through the onboard computer;
// parts and experiments stay their months, experiments taken out after
// them pay their reward, satellites come back in working order, and the
// modules left in the cargo are built into the station on leaving.
#pragma once
#include "orv/play/computer.h"

#include <cstdint>

struct GxSurface;

// The places on the screen, top-left corners of 16 x 16 pixels.
struct StoragePlace {
    int16_t x, y;
};
extern const StoragePlace hold_places[8];
extern const StoragePlace cargo_places[16];
// Module entry number to module type.
extern const int16_t storage_module_type[5];

// The picture of the empty slots (0..3, kept between visits), the cargo
// area as the storage picture shows it with no slot drawn (109 x 50 from
// (179, 67)), and where an empty slot is composed (16 x 16).
extern int16_t slot_blink_phase;
extern GxSurface* cargo_background;
extern GxSurface* slot_scratch;

// 1 when a station module was built on leaving.
uint8_t cpt_storage_screen();
void cpt_draw_hold();
void cpt_draw_cargo_slots(uint8_t full);
