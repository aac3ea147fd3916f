// The strategic map (key M): the mission area from straight above in a
// window of the screen, a lettered and numbered grid, a symbol for the own
// aircraft and each map entry of the mission that is shown, an information
// panel on the selected unit and its route text. The unit selected when
// the map is left becomes the target the weapons and the target display
// are given.
#pragma once
#include "v32sim/game/panel.h"
#include "v32sim/game/snario.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"

#include <cstdint>

// One record a map entry plus the own aircraft.
struct MapUnit {
    const char* name;        // the type's name, "PATROL" for a group
    uint8_t symbol;          // 0 own aircraft, 1..7
    uint8_t flags;           // SMAP_FRIENDLY, SMAP_HIDDEN
    uint8_t route_lines;
    const char* route_text;  // in the string pool: consecutive NUL-terminated lines
    LVec3 position;          // z up
    int16_t heading;
    int16_t speed;
    int32_t range;           // of the unit's weapons
    MissionObject* unit;
    const MissionGroup* group;  // for a group entry, else null
};
inline constexpr uint8_t SMAP_FRIENDLY = 0x04, SMAP_HIDDEN = 0x08;
// The mission's limit is 44 map entries; the array has room for them all
// and the own aircraft.
inline constexpr int SMAP_MAX_UNITS = 45;
inline constexpr int16_t SMAP_NO_OWN = 853;

// The map area and the screen mapping.
inline constexpr int32_t SMAP_AREA_X = 129254, SMAP_AREA_Y = 82000;
inline constexpr int32_t SMAP_HEIGHT = 177898;  // the camera's height; scale(d) = d * 128 / it
inline constexpr int16_t SMAP_CENTRE_X = 113, SMAP_CENTRE_Y = 83;
inline constexpr int16_t SMAP_X0 = 20, SMAP_Y0 = 24, SMAP_X1 = 205, SMAP_Y1 = 141;
inline constexpr int16_t SMAP_PICK = 10;  // |dx| + |dy| closer than this picks
inline constexpr int32_t SMAP_GRID = 12000;
inline constexpr int SMAP_REGIONS = 8;
inline constexpr uint8_t SMAP_TYPE_ALWAYS_RANGE = 30;  // type 30 is always symbol 4

extern MapUnit smap_units[SMAP_MAX_UNITS];
extern int16_t smap_unit_count;
extern int16_t smap_selected;       // -1 none
extern MapUnit* smap_own;
extern uint8_t smap_range_circles;
extern uint8_t smap_first_frame, smap_exit;
extern MapUnit smap_kept;           // the selection when the map closed (zeros: none)
extern PanelRegion smap_regions[SMAP_REGIONS];
extern Viewport* smap_viewport;
// What the map draws the world with: the shape list and the shade table.
extern DisplayObject** smap_shapes;
extern int16_t smap_shape_count;
// The range of an anti-aircraft site's guns; null until the guns land
// (then the range of the site's weapon class is shown).
extern int32_t (*smap_aa_range_hook)(const MissionObject* unit);
// The target the map chose (null none) and its group entry.
extern MissionObject* snario_map_target;
extern const MissionGroup* snario_map_target_group;

// The symbol of a unit's kind (without the enemy bit); kinds past the
// table get symbol 2.
uint8_t smap_symbol_of(const MissionObject* unit);
int32_t smap_scale(int32_t d);
void snario_build_map_units();
void smap_open(DisplayObject** shapes, int16_t shape_count, MapUnit* units, int16_t unit_count);
void smap_close();
// Step -1, 0 or +1 to the next shown unit; -1 when none is shown.
int16_t smap_select(int16_t step);
void smap_draw();
int16_t smap_frame(int16_t x, int16_t y, int16_t buttons, int16_t key);
const MapUnit* smap_selected_unit();
void snario_take_map_selection();
const LVec3* snario_selected_target_pos();
void smap_clamp_position(LVec3* position);
// "K7" and the like, in a static buffer.
const char* smap_grid_ref(int32_t x, int32_t y);
// The own aircraft's symbol for the heading: five rows of five, '#' set
// (the cockpit map draws it too).
const char* const* smap_own_rows(int16_t heading);
// One unit's symbol at its screen point, pixel by pixel in colour c.
void smap_draw_symbol(uint8_t symbol, int16_t heading, int16_t x, int16_t y, uint8_t c);
// The region handlers: the map window, the information panel and the
// route text.
void smap_map_region();
void smap_info_region();
void smap_route_region();
