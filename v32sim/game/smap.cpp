/*
 * Builds the list of map units from the mission's entries and runs the panel that draws them,
 * picks among them and steps through them. snario_build_map_units fills slot 0 with the own
 * aircraft, adds the entries and passes the list to smap_open, which must run before smap_frame. A
 * frame first draws through the region handlers, which share the units pointer and smap_selected,
 * and then acts on mouse and keys. The frame that returns 0 has copied the selection to smap_kept;
 * snario_take_map_selection turns that copy into the target that snario_selected_target_pos
 * follows.
 */
#include "v32sim/game/smap.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/enhance.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/util.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/world.h"

#include <cstring>

MapUnit smap_units[SMAP_MAX_UNITS];
int16_t smap_unit_count = 0;
int16_t smap_selected = -1;
MapUnit* smap_own = nullptr;
uint8_t smap_range_circles = 0;
uint8_t smap_first_frame = 0, smap_exit = 0;
// A copy of the record, not a pointer into the list, so it stays valid when the list is built
// again.
MapUnit smap_kept;
Viewport* smap_viewport = nullptr;
DisplayObject** smap_shapes = nullptr;
int16_t smap_shape_count = 0;
int32_t (*smap_aa_range_hook)(const MissionObject* unit) = nullptr;
MissionObject* snario_map_target = nullptr;
const MissionGroup* snario_map_target_group = nullptr;

namespace {

constexpr const char* kModule = "smap.c";
constexpr const char* kSnario = "snario.c";
constexpr int16_t kKeyM = 0x32, kKeyS = 0x1F, kKeyR = 0x13, kKeyP = 0x19, kKeyN = 0x31;
constexpr int16_t kResultExit = 4, kResultPrevious = 6, kResultNext = 7;

// The list given to smap_open; drawing, picking and stepping go through this pointer rather than
// through smap_units.
MapUnit* units = smap_units;
// The buttons of the last frame, kept so that smap_frame can tell a release from a button that was
// never down.
int16_t previous_buttons = 0;
CameraPose* camera = nullptr;

// By kind 0..14; kind 15 and above take the default.
constexpr uint8_t kSymbols[15] = {2, 3, 2, 2, 3, 4, 4, 1, 5, 4, 2, 2, 5, 2, 2};
constexpr uint8_t kDefaultSymbol = 2;

// The own aircraft by heading quadrant, rows top to bottom.
constexpr const char* kOwn[4][5] = {
    {"..#..", "..#..", "#####", "..#..", ".###."},
    {"..#..", "..#.#", "#####", "..#.#", "..#.."},
    {".###.", "..#..", "#####", "..#..", "..#.."},
    {"..#..", "#.#..", "#####", "#.#..", "..#.."},
};

uint8_t colour(int16_t n) { return panel_colour(n); }

bool shown(const MapUnit& u) { return !(u.flags & SMAP_HIDDEN); }

// World x to screen column: x = 12000 scales to 8 and lands at 113 + 8 = 121.
int16_t screen_x(int32_t x) { return int16_t(SMAP_CENTRE_X + smap_scale(x)); }
// World y grows upwards and screen rows grow downwards, hence the minus: y = 12000 gives row 83 -
// 8 = 75.
int16_t screen_y(int32_t y) { return int16_t(SMAP_CENTRE_Y - smap_scale(y)); }

// Pixels outside the map window are dropped here, so a symbol near the edge is cut off instead of
// spilling over the frame or the grid labels.
void plot(int16_t x, int16_t y, uint8_t c) {
    if (x < SMAP_X0 || x > SMAP_X1 || y < SMAP_Y0 || y > SMAP_Y1) return;
    gr_plot(x, y, c);
}

void map_clip() {
    DrawState& d = draw_state;
    d.clip_enable = 1;
    d.clip_x_min = SMAP_X0, d.clip_x_max = SMAP_X1;
    d.clip_y_min = SMAP_Y0, d.clip_y_max = SMAP_Y1;
}

void text(const char* t, int16_t x, int16_t y, uint8_t c) {
    draw_state.text_colour = c;
    draw_state.text_style = GR_TEXT_TRANSPARENT;
    gr_draw_text(t, x, y);
}

// Drawn twice: entry 0 one pixel lower, then entry 1.
void label(const char* t, int16_t x, int16_t y) {
    text(t, x, int16_t(y + 1), colour(0));
    text(t, x, y, colour(1));
}

// Stops the program on an index past the group table, so callers can use the result without a null
// test.
const MissionGroup* group_at(uint16_t index) {
    if (index >= uint16_t(snario_group_count)) system_error_exit(kSnario, SNARIO_BAD_GROUP, nullptr);
    return &snario_groups[index];
}

// The first member of the group not destroyed; null when none is.
MissionObject* first_alive(const MissionGroup* g) {
    for (uint16_t i = 0; i < g->member_count; ++i) {
        // A group stores a run of positions in the index list, not units, so a member is found in
        // two steps: the list word, then the unit it numbers.
        MissionObject* u = snario_unit(snario_list_word(uint16_t(g->first_member + i)));
        if (!(u->status & UNIT_DESTROYED)) return u;
    }
    return nullptr;
}

// Anti-aircraft guns ask the hook when one is set; other units, and guns without a hook, use the
// maximum range of their type's threat class.
int32_t weapon_range(const MissionObject* u) {
    if (unit_kind(u) == UNIT_AA_GUN && smap_aa_range_hook) return smap_aa_range_hook(u);
    return atk_range_max(type_threat_class(u));
}

// Line i of the route text, null past the pool.
const char* route_line(const MapUnit& u, int16_t i) {
    if (!u.route_text || !snario_pool) return nullptr;
    const char* end = reinterpret_cast<const char*>(snario_pool) + snario_pool_size;
    const char* l = u.route_text;
    // Skips i terminated strings. Reaching the pool's end before a terminator means that the line
    // does not exist.
    for (int16_t k = 0; k < i; ++k) {
        while (l < end && *l) ++l;
        if (l >= end) return nullptr;
        ++l;
    }
    // The line is handed out only when its terminator also lies inside the pool; otherwise drawing
    // it would read past the end.
    for (const char* p = l; p < end; ++p)
        if (!*p) return l;
    return nullptr;
}

// A label, its value and unit text on one line of the information panel.
void info_line(int16_t y, const char* name, const char* value, const char* unit) {
    int16_t x = 230;
    text(name, x, y, colour(16));
    // The value starts one space width after the name and the unit follows the value directly, so
    // the columns shift with the text widths.
    x = int16_t(x + gr_text_width(name) + gr_text_width(" "));
    text(value, x, y, colour(17));
    if (unit) text(unit, int16_t(x + gr_text_width(value)), y, colour(17));
}

// Handler shared by the three buttons. It tells them apart by panel_current, the index in
// smap_regions: 5 is PREVIOUS, 6 is NEXT and the remaining one is EXIT. The click only sets
// panel_result; smap_frame acts on it.
void button() {
    panel_draw_toggle();
    panel_draw_label(panel_region->text);
    if (panel_events & PANEL_CLICK)
        panel_result = panel_current == 5 ? kResultPrevious : panel_current == 6 ? kResultNext : kResultExit;
}

void title() { panel_draw_label(panel_region->text); }

// Asks for a full redraw in the next frame; smap_frame clears the flag right after drawing, so it
// must be set after that point.
void redraw_later() { sim_panel_full_draw = 1; }

}  // namespace

// The order matters: button compares panel_current with positions 5 and 6, so moving or inserting
// rows before them changes what the buttons do.
PanelRegion smap_regions[SMAP_REGIONS] = {
    {0, 0, 320, 200, panel_draw_frame, 0x40, 0, nullptr, 0, 0},
    {SMAP_X0, SMAP_Y0, SMAP_X1 - SMAP_X0 + 1, SMAP_Y1 - SMAP_Y0 + 1, smap_map_region, 0x40, 0, nullptr, 0, 0},
    {226, 12, 88, 128, smap_info_region, 0x40, 0, nullptr, 0, 0},
    {8, 158, 212, 36, smap_route_region, 0x40, 0, nullptr, 0, 0},
    {230, 180, 80, 13, button, 0x74, 2, "EXIT", 0, 4},
    {230, 148, 80, 13, button, 0x74, 2, "PREVIOUS", 0, 4},
    {230, 164, 80, 13, button, 0x74, 2, "NEXT", 0, 4},
    {226, 3, 88, 8, title, 0x40, 0, "STRATEGIC MAP", 0, 0},
};

// The type test comes before the kind table, so type 30 gets symbol 4 whatever its kind. No path
// returns 0, which leaves that value to mark the own aircraft alone.
uint8_t smap_symbol_of(const MissionObject* unit) {
    if (unit->type == SMAP_TYPE_ALWAYS_RANGE) return 4;
    const uint8_t k = unit_kind(unit);
    return k < 15 ? kSymbols[k] : kDefaultSymbol;
}

// The product is formed in 64 bits because d * 128 leaves 32 bits once d reaches 16777216.
// Division truncates towards zero, so equal distances on both sides of the centre give equal
// offsets: 20000 gives 14 and -20000 gives -14.
int32_t smap_scale(int32_t d) { return int32_t(int64_t(d) * 128 / SMAP_HEIGHT); }

// Rebuilds the whole list from the current state of the mission, so positions and losses are those
// at the moment of opening. It ends by calling smap_open itself.
void snario_build_map_units() {
    MapUnit& own = smap_units[0];
    own = MapUnit{};
    own.name = "V32";
    own.symbol = 0;
    if (mission_object_count > 1) {
        own.unit = &mission_objects[1];
        own.position = mission_objects[1].position;
        own.heading = mission_objects[1].attitude.heading;
    }
    // The flight model's object, when there is one, overrides the position and heading taken from
    // the mission record.
    if (flight_state.object) {
        own.position = flight_state.object->position;
        own.heading = flight_state.object->attitude.heading;
    }
    own.speed = enh_engine.controller.value;
    int16_t n = 1;
    // Slot 0 is taken, so 44 entries fit; the loop stops there rather than write past the array.
    for (int16_t i = 0; i < snario_map_entry_count && n < SMAP_MAX_UNITS; ++i) {
        const MapEntry& e = snario_map_entries[i];
        MapUnit& m = smap_units[n++];
        m = MapUnit{};
        MissionObject* u = nullptr;
        bool alive = false;
        // A group is shown by its first surviving member, and moves to the next one when that is
        // lost.
        if (e.kind == 2) {
            m.group = group_at(e.index);
            u = first_alive(m.group);
            alive = u != nullptr;
            // With the whole group lost the record is still filled from the first member, but
            // alive stays false and the entry is hidden below. An empty group leaves u null.
            if (!u && m.group->member_count) u = snario_unit(snario_list_word(m.group->first_member));
            m.name = "PATROL";
        } else if (e.kind == 1) {
            u = snario_unit(e.index);
            alive = !(u->status & UNIT_DESTROYED);
            m.name = unit_type_row(u->type)->name;
        }
        m.unit = u;
        if (u) {
            m.symbol = smap_symbol_of(u);
            if (!unit_is_enemy(u)) m.flags |= SMAP_FRIENDLY;
            m.position = *unit_position(u);
            m.heading = u->attitude.heading;
            m.speed = u->speed;
            m.range = weapon_range(u);
        } else {
            m.symbol = kDefaultSymbol;
        }
        if (!m.name) m.name = "";
        // Hidden entries keep their slot; drawing, picking and stepping pass over them through
        // shown.
        if (!e.shown || !alive || e.hidden) m.flags |= SMAP_HIDDEN;
        m.route_lines = e.label;
        // An offset past the pool becomes null, and route_line then reports no lines at all.
        m.route_text = e.text < uint16_t(snario_pool_size) ? reinterpret_cast<const char*>(snario_pool) + e.text : nullptr;
    }
    smap_open(dobj_active_list, dobj_active_count, smap_units, n);
}

// Takes over the list by pointer, so the caller must keep it alive while the map is open. A list
// without a symbol 0 record ends the program.
void smap_open(DisplayObject** shapes, int16_t shape_count, MapUnit* list, int16_t count) {
    smap_shapes = shapes;
    smap_shape_count = shape_count;
    units = list;
    smap_unit_count = count;
    smap_own = nullptr;
    for (int16_t i = 0; i < count; ++i)
        if (list[i].symbol == 0) {
            smap_own = &list[i];
            break;
        }
    if (!smap_own) system_error_exit(kModule, SMAP_NO_OWN, nullptr);
    // A selection left from an earlier opening is kept if it still names a shown unit; otherwise
    // it falls back to the first record.
    if (smap_selected < 0 || smap_selected >= count || !shown(list[smap_selected])) smap_selected = 0;
    smap_select(0);
    // Camera and viewport are made once and reused until smap_close. If either allocation fails
    // the map still opens, and smap_draw leaves out the rendered world.
    if (!camera) camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    if (camera && !smap_viewport) smap_viewport = ts_new_viewport(camera);
    panel_set_regions(smap_regions, SMAP_REGIONS);
    smap_exit = 0;
    smap_first_frame = 1;
    previous_buttons = 0;
}

void smap_close() {
    // The viewport was made from the camera, so it goes first. Both pointers are cleared, which
    // lets smap_open create them again and makes a second close do nothing.
    if (smap_viewport) ts_free_viewport(smap_viewport);
    smap_viewport = nullptr;
    if (camera) mem_cfree(camera);
    camera = nullptr;
}

// Walks round the list in the given direction until it meets a shown unit. Step 0 only checks the
// current one and gives -1 if it is hidden. The list must hold at least one record, which
// smap_open ensures by insisting on an own aircraft.
int16_t smap_select(int16_t step) {
    const int16_t count = smap_unit_count;
    int16_t index = smap_selected < 0 ? 0 : smap_selected;
    for (int16_t k = 0; k <= count; ++k) {
        // Adding count keeps the remainder from going negative: with 5 units, stepping -1 from 0
        // gives (0 - 1 + 5) % 5 = 4.
        index = int16_t((index + step + count) % count);
        if (shown(units[index])) return smap_selected = index;
    }
    return smap_selected = -1;
}

void smap_draw() {
    DrawState& d = draw_state;
    const int16_t scheme = main_one_colour_set ? 2 : 1;
    if (smap_viewport && camera) {
        // The camera hangs over the map's origin at the same SMAP_HEIGHT that smap_scale divides
        // by. Changing one without the other would shift the symbols against the terrain.
        camera->position = {0, 0, SMAP_HEIGHT};
        // A full turn is 0x10000, so -0x4000 is a quarter turn down and the view is vertical.
        camera->angles = {int16_t(-0x4000), 0, 0};
        smap_viewport->zoom = 7;
        smap_viewport->window_x = SMAP_X0, smap_viewport->window_y = SMAP_Y0;
        smap_viewport->window_width = SMAP_X1 - SMAP_X0 + 1, smap_viewport->window_height = SMAP_Y1 - SMAP_Y0 + 1;
        smap_viewport->shade_table = sim_shade_table;
    }
    map_clip();
    d.fill_enable = 1;
    d.fill_colour = d.fill_colour2 = d.line_colour = uint8_t(campaign_info.ground_colour[scheme] & 0xFF);
    gr_fill_rect(SMAP_X0, SMAP_Y0, SMAP_X1 - SMAP_X0 + 1, SMAP_Y1 - SMAP_Y0 + 1);
    if (smap_viewport && smap_shapes && smap_shape_count > 0) {
        r3_set_view(smap_viewport);
        r3_render_list(smap_viewport, smap_shapes, smap_shape_count);
    }
    // The clip is set again after the world is rendered, so that circles and selection boxes stay
    // within the map window whatever the renderer left in the draw state.
    map_clip();
    const bool code1 = d.video_mode == 1;
    for (int16_t i = 0; i < smap_unit_count; ++i) {
        const MapUnit& u = units[i];
        if (!shown(u)) continue;
        const int16_t x = screen_x(u.position.x), y = screen_y(u.position.y);
        const bool enemy = !(u.flags & SMAP_FRIENDLY);
        // In video mode 1 enemies share colour 47 with the own aircraft, which leaves the shape to
        // tell them apart; otherwise they get 45.
        const uint8_t c = u.symbol == 0 ? colour(47) : !enemy ? colour(46) : colour(code1 ? 47 : 45);
        smap_draw_symbol(u.symbol, u.heading, x, y, c);
        if (u.symbol == 4 && smap_range_circles) {
            d.fill_enable = 0;
            d.line_colour = enemy && code1 ? colour(45) : c;
            // The range is scaled like a distance on the map: 20000 gives a radius of 14 pixels.
            // With filling off only the outline is drawn.
            gr_fill_circle(int16_t(smap_scale(u.range)), x, y);
        }
        if (i == smap_selected) {
            d.fill_enable = 0;
            d.line_colour = 0;
            // Seven pixels square around the point, which just encloses the largest symbol of five
            // by five.
            gr_fill_rect(int16_t(x - 3), int16_t(y - 3), 7, 7);
        }
    }
    d.clip_enable = 0;
    // The grid labels lie outside the map window, so clipping is switched off and its bounds go
    // back to the full 320 by 200 screen first.
    d.clip_x_min = 0, d.clip_x_max = 319, d.clip_y_min = 0, d.clip_y_max = 199;
    // The grid's letters above and below, its numbers at both sides.
    gr_select_font(font_6x6);
    for (char letter = 'A'; letter <= 'U'; ++letter) {
        const char t[2] = {letter, 0};
        // K stands at world x 0. A is ten cells to the left: -120000 scales to -86, so its centre
        // is column 113 - 86 = 27.
        const int16_t x = int16_t(screen_x(int32_t(letter - 'K') * SMAP_GRID) - gr_text_width(t) / 2);
        label(t, x, 15);
        label(t, x, 145);
    }
    for (int16_t row = 1; row <= 13; ++row) {
        // Row 7 stands at world y 0 and row 1 at 72000, matching smap_grid_ref. The 3 centres the
        // six-pixel letters on the line.
        const int16_t y = int16_t(screen_y(72000 - int32_t(row - 1) * SMAP_GRID) - 3);
        if (row < 10) {
            const char t[2] = {char('0' + row), 0};
            label(t, 208, y);
            label(t, 12, y);
        } else {
            // Two-digit rows are drawn as separate digits four pixels apart; on the left the last
            // digit stays in column 12 under the single ones.
            const char t1[2] = {'1', 0}, t2[2] = {char('0' + row - 10), 0};
            label(t1, 208, y);
            label(t2, 212, y);
            label(t1, 8, y);
            label(t2, 12, y);
        }
    }
}

// Adding an eighth of a turn centres each quadrant on its direction: headings from -0x2000 up to
// 0x1FFF give picture 0, and 0x2000 already gives picture 1.
const char* const* smap_own_rows(int16_t heading) { return kOwn[(uint16_t(heading + 0x2000) >> 14) & 3]; }

// Only symbol 0 turns with the heading; the others look the same in every direction of flight.
void smap_draw_symbol(uint8_t symbol, int16_t heading, int16_t x, int16_t y, uint8_t c) {
    switch (symbol) {
    case 0: {
        const char* const* rows = smap_own_rows(heading);
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 5; ++k)
                if (rows[r][k] == '#') plot(int16_t(x - 2 + k), int16_t(y - 2 + r), c);
        break;
    }
    // A ring of eight pixels with its centre left open.
    case 1:
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) plot(int16_t(x + dx), int16_t(y + dy), c);
        break;
    case 3:
        for (int dx = -1; dx <= 1; ++dx) plot(int16_t(x + dx), y, c);
        plot(int16_t(x + 1), int16_t(y - 1), c);
        plot(int16_t(x + 1), int16_t(y + 1), c);
        break;
    case 4:
    case 7:
        for (int dy = -1; dy <= 1; ++dy) plot(x, int16_t(y + dy), c);
        plot(int16_t(x - 1), int16_t(y + 1), c);
        plot(int16_t(x + 1), int16_t(y + 1), c);
        break;
    case 5:
        plot(x, y, c);
        plot(int16_t(x - 1), y, c), plot(int16_t(x + 1), y, c);
        plot(x, int16_t(y - 1), c), plot(x, int16_t(y + 1), c);
        break;
    default:  // 2, 6 and any other: the point and its diagonals
        plot(x, y, c);
        for (int dy = -1; dy <= 1; dy += 2)
            for (int dx = -1; dx <= 1; dx += 2) plot(int16_t(x + dx), int16_t(y + dy), c);
        break;
    }
}

void smap_map_region() {
    panel_draw_bevel();
    smap_draw();
}

void smap_info_region() {
    panel_draw_value_box();
    if (smap_selected < 0) return;
    const MapUnit& u = units[smap_selected];
    gr_select_font(font_4x6);
    const int16_t h = gr_font_height(0);
    int16_t y = 17;
    // The sign drawn behind the angles, as a one-character string because info_line takes text.
    char deg[2] = {char(0x60), 0};
    info_line(y, "TYPE:", u.name ? u.name : "", nullptr);
    y = int16_t(y + 2 * h);
    info_line(y, "LOCATION:", smap_grid_ref(u.position.x, u.position.y), nullptr);
    y = int16_t(y + 2 * h);
    info_line(y, "HEADING:", util_itoa_pad(util_heading_deg(uint16_t(u.heading)), -1, ' '), deg);
    y = int16_t(y + 2 * h);
    info_line(y, "SPEED:", util_ltoa_pad(util_to_kph(u.speed), -1, ' '), " KPH");
    if (u.symbol == 4) {
        y = int16_t(y + 2 * h);
        info_line(y, "RANGE:", util_ltoa_pad(util_to_km(u.range), -1, ' '), " KM");
    }
    // For the own aircraft bearing and distance from itself mean nothing, so the panel ends here.
    if (&u == smap_own || !smap_own) return;
    y = int16_t(y + 4 * h);
    text("FROM V32...", 230, y, colour(16));
    y = int16_t(y + 2 * h);
    info_line(y, "BEARING:", util_itoa_pad(util_heading_deg(uint16_t(heading_between(&u.position, &smap_own->position))), -1, ' '),
              deg);
    y = int16_t(y + 2 * h);
    info_line(y, "DISTANCE:", util_ltoa_pad(util_to_km(fx_dist2d(&u.position, &smap_own->position)), -1, ' '), " KM");
}

void smap_route_region() {
    panel_draw_value_box();
    if (smap_selected < 0) return;
    const MapUnit& u = units[smap_selected];
    gr_select_font(font_text);
    const int16_t h = gr_font_height(0);
    for (int16_t i = 0; i < u.route_lines; ++i) {
        const char* l = route_line(u, i);
        // The entry may claim more lines than the pool holds; the first missing one ends the text.
        if (!l) break;
        text(l, 11, int16_t(162 + i * h), colour(17));
    }
}

// Runs one frame and returns 1 while the map stays open, 0 once it is left. The input is handled
// after drawing, so a new selection appears in the next frame through redraw_later.
int16_t smap_frame(int16_t x, int16_t y, int16_t buttons, int16_t key) {
    if (key == INP_KEY_TAB) panel_select_next();
    if (key == INP_KEY_SHIFT_TAB) panel_select_prev();
    const int16_t result = panel_update(x, y, buttons, int16_t(smap_first_frame || sim_panel_full_draw));
    panel_draw(0);
    smap_first_frame = 0;
    // Cleared before the input is handled; clearing it later would lose the redraw requests made
    // below.
    sim_panel_full_draw = 0;
    const int16_t before = smap_selected;
    // Picking happens when the buttons are released inside the map window, not when they are
    // pressed.
    if (previous_buttons && !buttons && x >= SMAP_X0 && x <= SMAP_X1 && y >= SMAP_Y0 && y <= SMAP_Y1) {
        int16_t best = -1, best_d = SMAP_PICK;
        for (int16_t i = 0; i < smap_unit_count; ++i) {
            if (!shown(units[i])) continue;
            int16_t dx = int16_t(screen_x(units[i].position.x) - x), dy = int16_t(screen_y(units[i].position.y) - y);
            const int16_t d = int16_t((dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy));
            // The strict comparison keeps the earlier of two equally near units. A release 4
            // columns and 3 rows away counts 7 and picks; 6 and 4 make 10 and do not. With no unit
            // near enough the selection stays.
            if (d < best_d) best = i, best_d = d;
        }
        if (best >= 0) smap_selected = best;
    }
    previous_buttons = buttons;
    if (key == INP_KEY_ESC || key == kKeyM || result == kResultExit) smap_exit = 1;
    if (key == kKeyS || key == kKeyR) {
        smap_range_circles = uint8_t(!smap_range_circles);
        smap_select(0);
        redraw_later();
    }
    if (key == kKeyP || result == kResultPrevious) smap_select(-1);
    if (key == kKeyN || result == kResultNext) smap_select(1);
    if (smap_selected != before) redraw_later();
    if (!smap_exit) return 1;
    // The kept record is written only on the way out, so smap_selected_unit shows the previous
    // choice while the map is open.
    if (smap_selected >= 0) smap_kept = units[smap_selected];
    else smap_kept = MapUnit{};
    return 0;
}

const MapUnit* smap_selected_unit() { return &smap_kept; }

void snario_take_map_selection() {
    // The own aircraft, symbol 0, cannot become the target; choosing it clears the target, as does
    // an entry without a unit.
    snario_map_target = smap_kept.unit && smap_kept.symbol != 0 ? smap_kept.unit : nullptr;
    snario_map_target_group = snario_map_target ? smap_kept.group : nullptr;
}

// Gives the target's position, or null when there is none left. When the target is destroyed and
// came from a group entry, the first surviving member replaces it for good, so later calls start
// from that member.
const LVec3* snario_selected_target_pos() {
    if (!snario_map_target) return nullptr;
    if (!(snario_map_target->status & UNIT_DESTROYED)) return unit_position(snario_map_target);
    if (snario_map_target_group) {
        if (MissionObject* u = first_alive(snario_map_target_group)) {
            snario_map_target = u;
            return unit_position(u);
        }
    }
    return nullptr;
}

// Holds the point inside the mission area and leaves z alone. The limits match the window: 129254
// scales to 92, and 113 + 92 = 205 is its right edge.
void smap_clamp_position(LVec3* p) {
    if (p->x < -SMAP_AREA_X) p->x = -SMAP_AREA_X;
    if (p->x > SMAP_AREA_X) p->x = SMAP_AREA_X;
    if (p->y < -SMAP_AREA_Y) p->y = -SMAP_AREA_Y;
    if (p->y > SMAP_AREA_Y) p->y = SMAP_AREA_Y;
}

// The buffer is shared, so a result lasts only until the next call. For x = 20000, y = -20000 the
// cell offsets are 2 and -2, which gives M9.
const char* smap_grid_ref(int32_t x, int32_t y) {
    static char ref[8];
    // Rounds to the nearest grid line. The half cell is added away from zero because integer
    // division truncates towards it.
    auto q = [](int32_t v) { return v >= 0 ? (v + 6000) / SMAP_GRID : (v - 6000) / SMAP_GRID; };
    const int32_t column = 'K' + q(x), row = 7 - q(y);
    int n = 0;
    ref[n++] = char(column);
    if (row < 0) ref[n++] = '-';
    const int32_t r = row < 0 ? -row : row;
    if (r >= 10) ref[n++] = char('0' + (r / 10) % 10);
    ref[n++] = char('0' + r % 10);
    ref[n] = 0;
    return ref;
}
