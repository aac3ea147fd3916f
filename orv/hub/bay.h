// The loading bay: the shuttle's hold (eight item places, two crew
// places), three energy gauges and the figures A (load_total, limit 7000)
// and B (ten times launch_cost, negative for a charge), with catalogues of
// what can be taken aboard. Items cost no money here; each adds its load
// value to A. Every change of the figures is tested against the limit and
// the capital and is animated a quarter of what is left a frame.
#pragma once
#include "orvlib/gx/anim.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

inline constexpr int32_t BAY_LOAD_LIMIT = 7000;
inline constexpr int16_t BAY_CATALOGUES = 6;  // indexed by kind, 1..5 used
inline constexpr int16_t BAY_HOLD_PLACES = 8;

// The entries of each catalogue, by kind (1 the energies panel).
inline constexpr int16_t bay_entry_count[BAY_CATALOGUES] = {0, 1, 32, 3, 6, 5};
// What a station module adds to A, by its number.
inline constexpr int16_t bay_module_load[5] = {1000, 600, 600, 4000, 2800};
// A point of life support, orbit energy and approach energy.
inline constexpr int16_t BAY_LIFE_LOAD = 9, BAY_ORBIT_LOAD = 15, BAY_APPROACH_LOAD = 5;

struct BayRect {
    int16_t x1, y1, x2, y2;
};
// The areas of the picture that open each catalogue, by kind.
inline constexpr BayRect bay_catalogue_area[BAY_CATALOGUES] = {
    {0, 0, -1, -1}, {136, 14, 212, 94}, {212, 68, 299, 167}, {286, 14, 314, 74}, {215, 16, 272, 58},
    {132, 129, 212, 190}};
// The hold places' top-left corners; a place is 16 x 16.
inline constexpr int16_t bay_hold_x[BAY_HOLD_PLACES] = {34, 34, 34, 34, 54, 54, 54, 54};
inline constexpr int16_t bay_hold_y[BAY_HOLD_PLACES] = {72, 89, 106, 123, 72, 89, 106, 123};
// The crew places' NAVLD sprites and corners.
inline constexpr int16_t bay_crew_sprite[2] = {6, 8};
inline constexpr int16_t bay_crew_x[2] = {32, 56};
inline constexpr int16_t BAY_CREW_Y = 48;

// The save-under slots of the hold area and the figure strip.
inline constexpr int16_t BAY_SLOT_HOLD = 20, BAY_SLOT_FIGURES = 9;

// The entry each catalogue showed when it was last closed, by kind.
extern int16_t bay_last_entry[BAY_CATALOGUES];
// NAVLD while the screen is up: item pictures 2..5 by kind, the crew
// pictures, the gauges.
extern SpriteSet bay_navld;
// The dialogs' frame scene CPTCHX and the sets the screen loads for them:
// CPTCHX (pressed buttons, item pictures), CPTCHXAC (the buttons) and
// STAT1 (the plain station drawing).
extern DecScene* bay_frame;
extern SpriteSet bay_pressed, bay_buttons, bay_station;

// The loading bay until its exit area is clicked; launch_cost.
int32_t bay_screen();
// Catalogue kind (1 the energies, 2 contracts, 3 spare parts, 4
// experiments, 5 station modules): the entry last taken, -1 when none
// was or nothing was available.
int16_t bay_catalogue(int16_t kind);
// The dialog of hold place s (an item there): paging through the hold,
// unloading or closing.
void bay_item_dialog(int16_t s);

// What an item code (kind in the high byte) adds to A; 0 for a code of
// no known kind or entry.
int32_t bay_load_value(int16_t code);
// Entry e of catalogue kind brought into its entries (an "M=" word from
// outside may name any number; -1 is the last entry).
int16_t bay_wrap_entry(int16_t kind, int16_t e);
// 1 when entry e of the catalogue can be taken: a satellite contract due
// from this month to four months ahead, an item in none of the hold, the
// storage module's cargo and the used items; energies and station modules
// always.
uint8_t bay_entry_available(int16_t kind, int16_t e);
// A change of both figures: load_total falls by dA, launch_cost by dB.
// 0 when refused (A above the limit, with a beep and A flashing; A below
// zero, or a charge the capital cannot bear, silently).
uint8_t bay_apply_costs(int32_t dA, int32_t dB);
// One animation step: a quarter of the pending amount (the last 3 or
// fewer at once) taken off value, and off *pending.
int32_t bay_pay_step(int32_t value, int32_t* pending);
// The value zero-padded to the digit count, panel_font, transparent.
void bay_print_figure(int32_t value, int16_t digits, int16_t x, int16_t y, uint8_t colour);
// The figures and the three gauges, and the hold's pictures.
void bay_draw_gauges();
void bay_draw_cargo();
// The item's picture at the next hold place; nothing with a full hold.
void bay_add_cargo(GxSurface* picture, int16_t code);
// A spare part or an experiment takes the next crew place (kind 3 or 4).
void bay_add_extra(int16_t kind);
// Item s of the hold taken out: its load value off A, a spare part or an
// experiment frees the last crew place taken, the last item moves into
// place s; the hold and the figures drawn again over the hold's slot.
void bay_unload_item(int16_t s);
// A new masked surface holding NAVLD rectangle n; the caller frees it.
GxSurface* bay_cut_picture(int16_t n);
// "Please Wait...Loading..." on a banner whose even rows slide in from
// the left and odd ones from the right, meeting in the middle of rows
// 93 to 106, one step a retrace (2 pixels on a fast machine, else 8).
void bay_loading_banner();
// BACKFI.CCC unpacked into a 320 x 200 surface: a 24-byte header, then a
// packed block whose first 64,000 bytes are the picture. A shorter stream
// is fatal with the file's name.
void bay_unpack_background(GxSurface* surface);
