/*
 * Keeps a top-down ground picture in the work page and rebuilds the visible map from it. map_draw
 * decides whether that picture still suits the aircraft, has draw_picture render a new one if not,
 * copies back either the whole window or just the parts drawn over last time, and then adds the
 * symbol and the text. map_origin ties picture and symbol together: draw_picture sets it and
 * map_world_to_map measures from it, so the two must change together. map_init has to run first,
 * since map_draw does nothing without map_viewport.
 */
#include "v32sim/game/map.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/smap.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"

#include <cstring>

Viewport* map_viewport = nullptr;
CameraPose* map_camera = nullptr;
int16_t map_zoom = MAP_ZOOM;
LVec3 map_origin{};
int16_t map_redraw_count = 0;
int16_t map_symbol_x = 0, map_symbol_y = 0;
uint8_t map_background = 0;

namespace {

// World units per map pixel, as a power of two: the camera height 2^11 over the view scale 2^7
// gives 2^4, so 16 units.
int16_t shift() { return int16_t(map_zoom - MAP_VIEW_SHIFT); }

bool inside(const Rect& r, int16_t x, int16_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The screen pages a picture must reach: the frames a view change redraws
// the lower panel on.
int16_t pages() { return panel_redraw_count > 0 ? panel_redraw_count : 1; }

// From the cockpit picture in the work page.
void restore(const Rect& r) {
    page_dst_work();
    page_copy_rect(&r);
    page_dst_front();
    dirty_add(&r);
}

// The ground lists through the map viewport into the work page. Drawn
// object by object rather than as a render pass, so that the main view's
// screen boxes, draw callbacks and render hooks are not disturbed.
void draw_picture(const LVec3& aircraft) {
    // The origin is rounded down to a whole pixel so that it matches the rendered picture exactly.
    // With a shift of 4 the mask clears the low four bits: x = 1000 becomes 992.
    const int32_t mask = ~((int32_t(1) << shift()) - 1);
    map_origin = LVec3{aircraft.x & mask, aircraft.y & mask, 0};
    map_camera->position = LVec3{map_origin.x, map_origin.y, int32_t(1) << map_zoom};
    // A pitch of -0x4000 is a quarter turn down, and heading 0 keeps the picture unrotated
    // whatever way the aircraft flies; map_world_to_map relies on that.
    map_camera->angles = Angles{int16_t(-0x4000), 0, 0};
    const DrawState kept = draw_state;
    page_src_work();
    r3_set_view(map_viewport);
    draw_state.clip_enable = 1;
    page_set_fill(map_background);
    gr_fill_rect(MAP_WINDOW.x, MAP_WINDOW.y, MAP_WINDOW.width, MAP_WINDOW.height);
    const int16_t n = int16_t(world_solid_count + world_terrain_count);
    // Both counts index the one array, so the terrain entries are read straight after the solid
    // ones, and the loop stops at WORLD_SPLIT_MAX even if the sum is larger.
    for (int16_t i = 0; i < n && i < WORLD_SPLIT_MAX; ++i) {
        const DisplayObject* o = world_solid_list[i];
        if ((o->draw_flags & DOBJ_HIDDEN) && !(o->draw_flags & DOBJ_WANTS_BOX)) continue;
        ObjectDrawRecord rec{};
        rec.shape = o->shape;
        rec.position = o->position;
        rec.angles = o->attitude;
        rec.anim_counters = o->anim_counters;
        r3_draw_object(&rec);
    }
    map_draw_corners(&MAP_WINDOW);
    // The rest of the frame draws with the same global state, so the page, clip and fill settings
    // changed for the picture are put back field by field. A further setting changed above needs
    // its own line here.
    draw_state.drawing_page = kept.drawing_page;
    draw_state.second_page = kept.second_page;
    draw_state.clip_enable = kept.clip_enable;
    draw_state.clip_x_min = kept.clip_x_min, draw_state.clip_x_max = kept.clip_x_max;
    draw_state.clip_y_min = kept.clip_y_min, draw_state.clip_y_max = kept.clip_y_max;
    draw_state.fill_enable = kept.fill_enable;
    draw_state.fill_colour = kept.fill_colour, draw_state.line_colour = kept.line_colour;
}

// The strategic map's aircraft symbol, cut to the window.
void draw_symbol(int16_t heading, int16_t x, int16_t y) {
    const char* const* rows = smap_own_rows(heading);
    for (int16_t r = 0; r < 5; ++r)
        for (int16_t k = 0; k < 5; ++k) {
            const int16_t px = int16_t(x - 2 + k), py = int16_t(y - 2 + r);
            if (rows[r][k] == '#' && inside(MAP_WINDOW, px, py)) gr_plot(px, py, panel_colour(MAP_SYMBOL_COLOUR));
        }
}

void draw_grid_text(const LVec3& aircraft) {
    const char* ref = smap_grid_ref(aircraft.x, aircraft.y);
    const int16_t font = gr_select_font(0);
    gr_select_font(font_4x6);
    DrawState& d = draw_state;
    const uint8_t style = d.text_style;
    d.text_colour = panel_colour(MAP_SYMBOL_COLOUR);
    d.text_style = uint8_t(d.text_style | GR_TEXT_TRANSPARENT);
    // A reference of fewer than three characters starts 3 pixels further right, at 154 instead of
    // 151, to sit nearer the middle of its box.
    gr_draw_text(ref, std::strlen(ref) >= 3 ? MAP_GRID_BOX.x : int16_t(MAP_GRID_BOX.x + 3), MAP_GRID_BOX.y);
    d.text_style = style;
    if (font > 0 && font != GR_FONT_UNMATCHED) gr_select_font(font);
}

}  // namespace

void map_init() {
    // The camera and the viewport are allocated once and reused when this runs again. If the
    // camera is refused, no viewport is made and the map stays off.
    if (!map_camera) map_camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    if (map_camera && !map_viewport) map_viewport = ts_new_viewport(map_camera);
    if (map_viewport) {
        map_set_view_shift(map_viewport, MAP_VIEW_SHIFT);
        map_viewport->window_x = MAP_WINDOW.x, map_viewport->window_y = MAP_WINDOW.y;
        map_viewport->window_width = MAP_WINDOW.width, map_viewport->window_height = MAP_WINDOW.height;
    }
    map_background = panel_colour(MAP_BACKGROUND_COLOUR);
    map_zoom = MAP_ZOOM;
    map_redraw_count = 0;
    map_symbol_x = int16_t(MAP_WINDOW.x + MAP_WINDOW.width / 2);
    map_symbol_y = int16_t(MAP_WINDOW.y + MAP_WINDOW.height / 2);
}

void map_set_view_shift(Viewport* viewport, int16_t shift) { viewport->zoom = shift; }

int16_t map_world_to_map(const LVec3* position, int16_t* x, int16_t* y) {
    // The right shift rounds down for negative differences too: 40 units east of the origin gives
    // 160 + 2 = 162, one unit west gives 159. The y difference is taken the other way round
    // because screen rows grow downward.
    const int32_t mx = MAP_WINDOW.x + MAP_WINDOW.width / 2 + ((position->x - map_origin.x) >> shift());
    const int32_t my = MAP_WINDOW.y + MAP_WINDOW.height / 2 + ((map_origin.y - position->y) >> shift());
    // Tested in 32 bits before narrowing, so that a far position cannot wrap round into the
    // window. On 0 the caller's x and y are left as they were.
    if (mx < MAP_WINDOW.x || mx >= MAP_WINDOW.x + MAP_WINDOW.width || my < MAP_WINDOW.y ||
        my >= MAP_WINDOW.y + MAP_WINDOW.height)
        return 0;
    *x = int16_t(mx);
    *y = int16_t(my);
    return 1;
}

void map_draw_corners(const Rect* r) {
    const int16_t right = int16_t(r->x + r->width - 8), bottom = int16_t(r->y + r->height - 3);
    const int16_t at[4][2] = {{r->x, r->y}, {right, r->y}, {r->x, bottom}, {right, bottom}};
    for (int16_t k = 0; k < 4; ++k)
        if (const BitmapRecord* b = view_bitmap(panel_essential_set, int16_t(MAP_BM_CORNER + k)))
            gr_draw_bitmap(b, at[k][0], at[k][1], 0);
}

void map_draw(int16_t force) {
    if (view_state.mode != 0 || !map_viewport || !flight_state.object) return;
    const LVec3 aircraft = flight_state.object->position;
    // A forced picture is asked for with the page count, so that it is
    // drawn at once.
    if (map_redraw_count == 0 && force) map_redraw_count = pages();
    int16_t x = 0, y = 0;
    // The inner square is measured from the last picture's origin: columns 146 to 173 around the
    // centre 160, so 14 pixels east, or 224 units, brings a new picture.
    if (map_redraw_count == 0 && (!map_world_to_map(&aircraft, &x, &y) || !inside(MAP_INNER, x, y)))
        map_redraw_count = pages();
    // The full count marks the first frame of a new picture, the one that renders. With two pages
    // the count runs 2, 1: render and copy, then copy only.
    if (map_redraw_count == pages()) draw_picture(aircraft);
    if (map_redraw_count > 0) {
        restore(MAP_WINDOW);
    } else {
        // The 8-pixel box reaches from 4 before to 3 after the old centre, which covers the 5 by 5
        // symbol. It must be cleared before map_symbol_x and map_symbol_y take the new place.
        const Rect old{int16_t(map_symbol_x - MAP_SYMBOL_BOX / 2), int16_t(map_symbol_y - MAP_SYMBOL_BOX / 2),
                       MAP_SYMBOL_BOX, MAP_SYMBOL_BOX};
        restore(old);
        restore(MAP_GRID_BOX);
    }
    if (map_world_to_map(&aircraft, &x, &y)) {
        draw_symbol(flight_state.object->attitude.heading, x, y);
        map_symbol_x = x, map_symbol_y = y;
    }
    draw_grid_text(aircraft);
    if (map_redraw_count > 0) --map_redraw_count;
}
