/*
 * Chooses the player's current target from the mission objects and paints its box, close-up, name
 * and range. During each world render, tad_frame_start, tad_draw_hook and tad_after_drawing run in
 * that order and leave the result as TAD_VISIBLE in the objects' state flags. tad_update must come
 * after them, because it picks from those flags and from the screen positions of the same frame.
 * tad_init installs the hooks and has to run first. The marker steps share tad_saved, indexed by
 * the place in the draw list.
 */
#include "v32sim/game/tad.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/util.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/rect.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"

#include <cstring>

int16_t tad_target = -1, tad_next = -1, tad_wrap = -1;
uint8_t tad_request;
int16_t tad_redraw;
uint8_t tad_four_pixel;
int16_t tad_saved[DOBJ_DRAW_MAX][4];
uint8_t tad_markers;
uint8_t tad_linked;
CameraPose* tad_camera = nullptr;
Viewport* tad_viewport = nullptr;
int16_t (*tad_flight_ended_hook)() = nullptr;

namespace {

constexpr LVec3 kOrigin{0, 0, 0};

// Falls back to mission object 1 when the flight has no object, and to the origin when there is no
// such entry, so the result is never null. The pointer leads into live data and follows the
// aircraft.
const LVec3* own_position() {
    if (flight_state.object) return &flight_state.object->position;
    if (mission_objects && mission_object_count > 1) return &mission_objects[1].position;
    return &kOrigin;
}

// The marker's pixels: one, or the 2 x 2 block.
int16_t marker_pixels() { return tad_four_pixel ? 4 : 1; }
// Bit 0 of k steps right and bit 1 steps down: k = 3 is the pixel at (1, 1), in colour 3 when the
// block is in use.
int16_t marker_dx(int16_t k) { return int16_t(k & 1); }
int16_t marker_dy(int16_t k) { return int16_t(k >> 1); }
uint8_t marker_colour(int16_t k) { return tad_four_pixel ? uint8_t(k) : TAD_MARKER_COLOUR; }

bool listed_and_drawn(const DisplayObject* o) {
    return (o->draw_flags & (DOBJ_WANTS_BOX | DOBJ_ON_SCREEN)) == (DOBJ_WANTS_BOX | DOBJ_ON_SCREEN);
}

// The callback field turned into its routine.
void dispatch(uint32_t callback, DisplayObject* obj, int16_t index) {
    // The field holds a number, not an address, so any other value, 0 included, does nothing.
    // close_up relies on that.
    if (callback == TAD_DRAW_CALLBACK) tad_draw_hook(obj, index);
}

const DisplayObject50* boxed(const DisplayObject* o) { return reinterpret_cast<const DisplayObject50*>(o); }

bool in_view(const DisplayObject* o) {
    const Rect r = tad_view_rect();
    return rect_contains(&r, boxed(o)->screen_x, boxed(o)->screen_y) != 0;
}

bool alive(const MissionObject* u) { return !(u->status & UNIT_DESTROYED); }

// The kinds of threat whose sight is tested while they are not drawn:
// enemy jets, missile vehicles, missile sites, gun sites, Scud vehicles.
bool sight_tested(uint8_t kind) {
    // The whole kind is compared, so the same sort of unit without UNIT_ENEMY does not match.
    return kind == (UNIT_ENEMY | UNIT_AIRCRAFT) || kind == (UNIT_ENEMY | UNIT_MOBILE_SAM) ||
           kind == (UNIT_ENEMY | UNIT_SAM_SITE) || kind == (UNIT_ENEMY | UNIT_AA_GUN) ||
           kind == (UNIT_ENEMY | UNIT_SCUD);
}

// Asks of the current target what tad_update asks of its candidates. The index is checked first,
// before it is used on mission_objects.
bool usable(int16_t n) {
    if (n < 0 || n >= mission_object_count) return false;
    const MissionObject* u = &mission_objects[n];
    const DisplayObject* o = tad_unit_object(u);
    return o && (o->draw_flags & DOBJ_ON_SCREEN) && (o->state_flags & TAD_VISIBLE) && in_view(o) && alive(u) &&
           tad_in_range(o);
}

void fill(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour) {
    DrawState& s = draw_state;
    s.fill_enable = 1;
    s.fill_colour = s.line_colour = s.fill_colour2 = colour;
    gr_fill_rect(x, y, width, height);
}

void frame_bitmap() {
    if (const BitmapRecord* b = view_bitmap(panel_bitmaps, TAD_FRAME_BITMAP))
        gr_draw_bitmap(b, TAD_WINDOW_X, TAD_WINDOW_Y, 0);
}

// The target alone, seen from the aircraft's side at a distance that
// fits its shape into the window, the aircraft's roll kept.
void close_up(DisplayObject* o) {
    // Without a camera or viewport the window just keeps its plain background.
    if (!tad_camera || !tad_viewport) return;
    const LVec3 target = o->position;
    Angles a{0, 0, 0};
    angles_between(&a, &target, own_position());
    if (flight_state.object) a.roll = flight_state.object->attitude.roll;
    // The distance grows with the shape: radius 260 gives 260 x 128 / 26 = 1280. The 64-bit step
    // keeps the shift from overflowing, and the cap, reached from radius 6656, keeps the later
    // cast to 16 bits from changing sign.
    int32_t d = int32_t((int64_t(o->radius) << TAD_ZOOM) / TAD_CAMERA_DIVISOR);
    if (d > 32767) d = 32767;
    LVec3 eye = target;
    // A negative distance moves back from the target along the line of sight, towards the
    // aircraft.
    lvec3_move(&eye, &a, int16_t(-d));
    tad_camera->position = eye;
    tad_camera->angles = a;
    // Its screen box and its hook belong to the view ahead.
    DisplayObject50 kept;
    // Only an object with DOBJ_WANTS_BOX is copied at the longer record's size; copying that much
    // from a plain one would run past its end.
    std::memcpy(&kept, o, (o->draw_flags & DOBJ_WANTS_BOX) ? sizeof kept : sizeof(DisplayObject));
    // With the callback at 0, dispatch passes the object by, so the close-up plots no marker and
    // leaves tad_saved alone.
    o->draw_callback = 0;
    DisplayObject* list[1] = {o};
    r3_set_view(tad_viewport);
    draw_state.clip_enable = 1;
    r3_render_list(tad_viewport, list, 1);
    // The size comes from the kept flags, since rendering may have changed those in the object.
    // This also brings the draw callback back.
    std::memcpy(o, &kept, (kept.obj.draw_flags & DOBJ_WANTS_BOX) ? sizeof kept : sizeof(DisplayObject));
    util_full_clip();
}

void draw_target(const MissionObject* u, DisplayObject* o) {
    const DisplayObject50* b = boxed(o);
    const Rect view = tad_view_rect();
    DrawState& s = draw_state;
    s.clip_enable = 1;
    // Clipping to the 3D window keeps a box near its edge from running over the instrument panel.
    s.clip_x_min = view.x, s.clip_x_max = int16_t(view.x + view.width);
    s.clip_y_min = view.y, s.clip_y_max = int16_t(view.y + view.height);
    s.fill_enable = 0;
    s.line_colour = TAD_MARKER_COLOUR;
    // With filling off only the outline is drawn. A centre at (100, 80) puts the corner at (93,
    // 75).
    gr_fill_rect(int16_t(b->screen_x - TAD_BOX_WIDTH / 2), int16_t(b->screen_y - TAD_BOX_HEIGHT / 2), TAD_BOX_WIDTH,
                 TAD_BOX_HEIGHT);
    s.fill_enable = 1;
    util_full_clip();
    fill(TAD_WINDOW_X, TAD_WINDOW_Y, TAD_WINDOW_WIDTH, TAD_WINDOW_HEIGHT, panel_colour(TAD_COLOUR_WINDOW));
    close_up(o);
    frame_bitmap();
    gr_select_font(font_4x6);
    s.text_style = GR_TEXT_TRANSPARENT;
    const char* name = tad_target_name();
    s.text_colour = panel_colour(unit_is_enemy(u) ? TAD_COLOUR_ENEMY : TAD_COLOUR_FRIEND);
    // Half of a 4-pixel letter is 2, so the name is centred on x = 288: five letters start at 278.
    gr_draw_text(name, int16_t(288 - 2 * int16_t(std::strlen(name))), 190);
    const char* range = tad_range_text();
    s.text_colour = panel_colour(1);
    gr_draw_text(range, int16_t(TAD_WINDOW_X + (TAD_WINDOW_WIDTH - gr_text_width(range)) / 2), 154);
}

}  // namespace

Rect tad_view_rect() {
    const ViewWindow w = view_window;
    return Rect{w.x0, w.y0, int16_t(w.x1 - w.x0), int16_t(w.y1 - w.y0)};
}

void tad_init() {
    // The camera and viewport are made once and reused by later calls, while the target state
    // below is reset every time.
    if (!tad_camera) tad_camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    if (tad_camera && !tad_viewport) tad_viewport = ts_new_viewport(tad_camera);
    if (tad_viewport) {
        tad_viewport->zoom = TAD_ZOOM;
        tad_viewport->window_x = TAD_WINDOW_X, tad_viewport->window_y = TAD_WINDOW_Y;
        tad_viewport->window_width = TAD_VIEW_WIDTH, tad_viewport->window_height = TAD_VIEW_HEIGHT;
    }
    // A logical pixel of a doubled screen is not one pixel of the page.
    tad_four_pixel = screen_desc.doubling ? 1 : 0;
    render_before_hook = tad_frame_start;
    render_after_hook = tad_after_drawing;
    r3_draw_callback_hook = dispatch;
    // Must be the value dispatch and tad_after_drawing compare with, or no unit gets a marker.
    unit_draw_callback = TAD_DRAW_CALLBACK;
    tad_target_hook = tad_current_target;
    tad_target = tad_next = tad_wrap = -1;
    tad_request = 0;
    tad_redraw = 0;
    tad_markers = 0;
}

// Only notes the request; tad_update acts on it in the cockpit view, and until then it stays
// pending.
void tad_next_target() { tad_request = 1; }

MissionObject* tad_current_target() {
    return tad_target >= 0 && tad_target < mission_object_count ? &mission_objects[tad_target] : nullptr;
}

// Also sets tad_linked, which holds only until the next call, so a caller must read it before
// asking about another unit.
DisplayObject* tad_unit_object(const MissionObject* unit) {
    tad_linked = 0;
    if (!unit) return nullptr;
    if (unit_kind(unit) == UNIT_FIXED) {
        if (unit->display_object == UNIT_NO_OBJECT) return nullptr;
        DisplayObject* linked = unit_linked_object(unit);
        tad_linked = linked ? 1 : 0;
        return linked;
    }
    DisplayObject75* o = unit_display_object(unit);
    return o ? &o->obj : nullptr;
}

int16_t tad_in_range(const DisplayObject* obj) {
    const LVec3 p = obj->position;
    return fx_dist2d(own_position(), &p) <= TAD_RANGE ? 1 : 0;
}

const char* tad_range_text() {
    static char text[16];
    text[0] = 0;
    const MissionObject* u = tad_current_target();
    const DisplayObject* o = u ? tad_unit_object(u) : nullptr;
    if (!o || !alive(u) || !tad_in_range(o)) return text;
    const LVec3 p = o->position;
    // 25 / 41 turns world units into metres: 4100 gives "2500M", and the limit of 16398 gives
    // "9998M". The buffer is shared, so the next call overwrites the text.
    std::strcpy(text, util_ltoa_pad(fx_dist2d(own_position(), &p) * 25 / 41, -1, ' '));
    std::strcat(text, "M");
    return text;
}

const char* tad_target_name() {
    const MissionObject* u = tad_current_target();
    const DisplayObject* o = u ? tad_unit_object(u) : nullptr;
    if (!o || !alive(u) || !tad_in_range(o)) return "";
    const char* name = unit_type_row(u->type)->name;
    return name ? name : "";
}

void tad_frame_start(DisplayObject**, int16_t) { tad_markers = 0; }

void tad_draw_hook(DisplayObject* obj, int16_t index) {
    if (!listed_and_drawn(obj) || index < 0 || index >= DOBJ_DRAW_MAX) return;
    const DisplayObject50* b = boxed(obj);
    for (int16_t k = 0; k < marker_pixels(); ++k) {
        const auto x = int16_t(b->screen_x + marker_dx(k)), y = int16_t(b->screen_y + marker_dy(k));
        // The old pixel must be read before plotting. Where markers overlap, it may be an earlier
        // object's marker.
        tad_saved[index][k] = gr_get_pixel(x, y);
        gr_plot(x, y, marker_colour(k));
    }
    tad_markers = 1;
}

void tad_after_drawing(DisplayObject** list, int16_t count) {
    if (!tad_markers) return;
    // Runs backwards to undo the markers in the reverse of drawing order: taking off a later
    // marker uncovers an earlier one beneath it, which then still tests as intact.
    for (int16_t i = int16_t(count - 1); i >= 0; --i) {
        if (i >= DOBJ_DRAW_MAX) continue;
        DisplayObject* o = list[i];
        if (o->draw_callback != TAD_DRAW_CALLBACK || !listed_and_drawn(o)) continue;
        const DisplayObject50* b = boxed(o);
        bool intact = true;
        for (int16_t k = 0; k < marker_pixels() && intact; ++k)
            intact = gr_get_pixel(int16_t(b->screen_x + marker_dx(k)), int16_t(b->screen_y + marker_dy(k))) ==
                     marker_colour(k);
        if (!intact) {
            o->state_flags = uint8_t(o->state_flags & ~TAD_VISIBLE);
            continue;
        }
        for (int16_t k = 0; k < marker_pixels(); ++k)
            if (tad_saved[i][k] >= 0)
                gr_plot(int16_t(b->screen_x + marker_dx(k)), int16_t(b->screen_y + marker_dy(k)),
                        uint8_t(tad_saved[i][k]));
        o->state_flags = uint8_t(o->state_flags | TAD_VISIBLE);
    }
}

void tad_update(int16_t pages) {
    // Raises the count but never lowers it, so a clearing still owed to a page is not lost.
    if (tad_redraw < pages) tad_redraw = pages;
    tad_next = tad_wrap = -1;
    const bool cockpit = view_is_cockpit() != 0;
    // Starts at 2, past entry 1, which own_position takes for the player's own aircraft.
    for (int16_t i = 2; i < mission_object_count; ++i) {
        MissionObject* u = &mission_objects[i];
        DisplayObject* o = tad_unit_object(u);
        if (!o || !alive(u) || !tad_in_range(o)) continue;
        if (o->draw_flags & DOBJ_ON_SCREEN) {
            if (!(o->state_flags & TAD_VISIBLE) || !cockpit || !in_view(o)) continue;
            // The wrap candidate is the lowest of all, so a single visible
            // candidate that is already current stays so on the target key.
            if (tad_wrap < 0) tad_wrap = i;
            // The loop climbs, so the first match is the lowest. With 3, 5 and 9 visible and 5
            // current, next is 9 and wrap is 3; with 9 current, next stays -1 and wrap is used.
            if (i > tad_target && tad_next < 0) tad_next = i;
        } else if (((uint16_t(i) ^ unit_frame_count) & 7) == 0 && !tad_linked && sight_tested(u->kind)) {
            const LVec3 to = o->position;
            if (line_of_sight(own_position(), &to, nullptr)) o->state_flags = uint8_t(o->state_flags & ~TAD_VISIBLE);
            else o->state_flags = uint8_t(o->state_flags | TAD_VISIBLE);
        }
    }
    // The candidates go too, or the choice below would take a new target at once.
    if (tad_flight_ended_hook && tad_flight_ended_hook()) tad_target = tad_next = tad_wrap = -1;
    // In other views the target and a pending request are kept as they are.
    if (!cockpit) return;

    if (tad_target >= 0 && !usable(tad_target)) {
        tad_target = tad_next >= 0 ? tad_next : tad_wrap;
        tad_redraw = TAD_SCREEN_PAGES;
        // The replacement also answers a key pressed in this frame; left set, the request would
        // step on once more in the next.
        tad_request = 0;
    } else if (tad_target < 0 || tad_request) {
        const int16_t chosen = tad_next >= 0 ? tad_next : tad_wrap;
        if (chosen != tad_target) tad_redraw = TAD_SCREEN_PAGES;
        tad_target = chosen;
        tad_request = 0;
    }

    util_full_clip();
    MissionObject* u = tad_current_target();
    DisplayObject* o = u ? tad_unit_object(u) : nullptr;
    if (o) {
        draw_target(u, o);
    } else if (tad_redraw > 0) {
        fill(TAD_WINDOW_X, TAD_WINDOW_Y, TAD_WINDOW_WIDTH, TAD_WINDOW_HEIGHT, panel_colour(TAD_COLOUR_EMPTY));
        frame_bitmap();
        // Counts down only while the window is empty; a target's window is repainted every cockpit
        // frame.
        --tad_redraw;
    }
    const Rect window{TAD_WINDOW_X, TAD_WINDOW_Y, TAD_WINDOW_WIDTH, TAD_WINDOW_HEIGHT};
    dirty_add_both(&window);
}
