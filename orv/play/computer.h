// The station's computer: framed sheets drawn over the current screen.
// The onboard computer pages through the items of the shuttle's hold or
// of the storage module's cargo (with buttons to pick one, to see its film
// or to leave), the information panel it fills for an item, the storage
// module's inventory and the status sheet of the satellites in orbit; and
// the signed readouts of the instrument panel.
#pragma once
#include "orv/station/state.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// The item code of the hold, the crew places, the cargo and the
// catalogues: kind in the high byte, entry number in the low byte.
using CargoSlot = int16_t;
inline constexpr int16_t ITEM_ENERGIES = 1;  // only the catalogue's and the panel's number
inline constexpr int16_t ITEM_SATELLITE = 2;
inline constexpr int16_t ITEM_SPARE_PART = 3;
inline constexpr int16_t ITEM_EXPERIMENT = 4;
inline constexpr int16_t ITEM_MODULE = 5;
inline constexpr int16_t item_kind(CargoSlot code) { return int16_t((code >> 8) & 0xFF); }
inline constexpr int16_t item_entry(CargoSlot code) { return int16_t(code & 0xFF); }
inline constexpr CargoSlot item_code(int16_t kind, int16_t entry) { return CargoSlot(kind * 256 + entry); }

// cpt_computer_screen's kind: every entry; plus the cargo's flag.
inline constexpr int16_t CPT_EVERY_KIND = 4095;
inline constexpr int16_t CPT_CARGO = 0x1000;
// The film button's need of one free block of the main heap.
inline constexpr int32_t CPT_FILM_MEMORY = 13312;
// Whether a film may play with this largest free block.
inline constexpr bool cpt_film_room(int32_t largest_free) { return largest_free > CPT_FILM_MEMORY; }

// The onboard computer's frame origin (from its frame scene).
extern int16_t panel_x, panel_y;
// The sprite set CPTCHX of the caller (the storage screen's, or the one
// the computer loads itself), and the station sprite set the caller has
// loaded for the station drawing (STAT2 from the orbit screen, STAT1 from
// the storage screen).
extern RxyRect* cpt_rects;
extern GxSurface* cpt_sheet;
extern RxyRect* cpt_station_rects;
extern GxSurface* cpt_station_sheet;
// The station view's panel taken down before a call from the view and put
// back after; nothing while null.
extern void (*cpt_view_panel_down_hook)();
extern void (*cpt_view_panel_up_hook)();
// The inventory's eighteen values, published to the text engine as the
// numbered values 65 to 82: they stay where the engine points.
extern int32_t cpt_inventory_values[18];

int16_t cpt_computer_screen(int16_t kind, uint8_t film, uint8_t pick, uint8_t middle, uint8_t leave,
                            uint8_t direct);
void cpt_info_panel(int16_t index, int16_t kind);
void cpt_inventory_screen();
// quit_button: 0 when the caller drew the quit button itself (the control
// centre's form).
void cpt_status_screen(uint8_t quit_button);
// out holds 6 bytes.
void cpt_readout_text(int32_t value, char* out);

// The pieces of the screens, open to tests.
// A call from the 3D view: a positive kind below the cargo flag, other
// than every kind.
bool cpt_from_view(int16_t kind);
// The list a kind pages through, and the entries of the asked kind in it:
// the count (at most 16) of their indexes into list.
int16_t cpt_entries(int16_t kind, const int16_t** list, int16_t* indexes);
// A satellite's sheet into out (room bytes): its text SAT_<n> up to its
// ']' less its last two commands, the state and malfunction of condition
// (none when null), a line end and "]". An unknown satellite has no text.
void cpt_satellite_text(int16_t n, const OrbitObject* condition, char* out, uint32_t room);
// The inventory's values from the state.
void cpt_inventory_figures(int32_t* values);
// The status sheet's figures: the monthly income, the station percentage.
int32_t cpt_monthly_income();
// A line of the status sheet's satellite list: a text and, for a
// satellite, its state beside it.
struct CptListLine {
    int16_t x;
    uint8_t colour;
    char text[40];
    int16_t state_x;
    uint8_t state_colour;
    const char* state;  // null: none
};
inline constexpr int16_t CPT_LIST_ROOM = 1 + 4 * (PIM_ORBIT_USED + 2);
// The list's lines, 8 pixels apart; their count.
int16_t cpt_status_list(CptListLine* lines, int16_t room);
int16_t cpt_station_percentage();
