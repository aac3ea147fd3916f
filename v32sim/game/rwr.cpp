/*
 * Collects threats for a small round scope and draws them with two missile lamps. rwr_init builds
 * the circle's row edges, which rwr_add_threat needs to reject points outside it. Threats gather
 * while objects update, rwr_draw paints them over a restored background, and rwr_reset hands the
 * missile flags on and empties the list for the next round.
 */
#include "v32sim/game/rwr.h"

#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/units.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/views.h"

uint8_t rwr_left[RWR_ROWS], rwr_right[RWR_ROWS];
RwrThreat rwr_threats[RWR_THREATS];
int16_t rwr_count = 0;
uint8_t rwr_ir_flag = 0, rwr_radar_flag = 0;
uint8_t rwr_ir_handed = 0, rwr_radar_handed = 0;
uint8_t rwr_phase = 0;

namespace {

// One column wider than the circle, because each symbol is two pixels wide and may start on the
// right edge.
constexpr Rect SCOPE{RWR_CENTRE_X - RWR_RADIUS, RWR_CENTRE_Y - RWR_RADIUS, 2 * RWR_RADIUS + 2, 2 * RWR_RADIUS + 1};

// The colours by type: over the scope's markings and over its background.
struct SymbolColours {
    int16_t marking, background;
};
constexpr SymbolColours COLOURS[6] = {{30, 23}, {26, 25}, {26, 25}, {31, 24}, {31, 24}, {30, 23}};
constexpr int16_t SCOPE_BACKGROUND = 32;

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

bool cockpit_view() { return view_state.mode == 0; }

// A search radar blinks while its unit's lock is still counting down.
bool still_locking(const DisplayObject* object) {
    const auto* first = reinterpret_cast<const uint8_t*>(&dobj_projectiles[0]);
    const auto* at = reinterpret_cast<const uint8_t*>(object);
    if (at < first || at >= reinterpret_cast<const uint8_t*>(&dobj_projectiles[DOBJ_PROJECTILES])) return false;
    // The object's address within the projectile array gives its slot, which also indexes the lock
    // countdowns. Objects outside the array were turned away above.
    const auto slot = (at - first) / int32_t(sizeof(DisplayObject75));
    return unit_lock_countdown[slot] != 0;
}

bool symbol_colour(uint8_t c) {
    for (const SymbolColours& s : COLOURS)
        if (c == panel_colour(s.marking) || c == panel_colour(s.background)) return true;
    return false;
}

// The pixel already there decides the colour, so the scope must be restored before the symbols are
// plotted; otherwise last frame's symbols would block the new ones.
void plot(int16_t x, int16_t y, const SymbolColours& s) {
    const uint8_t under = uint8_t(gr_get_pixel(x, y));
    if (under == panel_colour(SCOPE_BACKGROUND)) gr_plot(x, y, panel_colour(s.background));
    // A symbol already there is kept, so none hides another.
    else if (!symbol_colour(under)) gr_plot(x, y, panel_colour(s.marking));
}

// From the cockpit picture in the work page.
void restore(const Rect& r) {
    page_dst_work();
    page_copy_rect(&r);
    page_dst_front();
}

void lamp(int16_t x, uint8_t flag) {
    // A lamp is lit only in phase 0, so it blinks in step with the marked symbols.
    const BitmapRecord* b = view_bitmap(panel_bitmaps, flag && rwr_phase == 0 ? RWR_BM_LIT : RWR_BM_DARK);
    if (!b) return;
    gr_draw_bitmap(b, x, RWR_LAMP_Y, 0);
    const Rect r{x, RWR_LAMP_Y, int16_t(b->width), int16_t(b->height)};
    dirty_add(&r);
}

}  // namespace

void rwr_init() {
    for (int k = 0; k < RWR_ROWS; ++k) rwr_left[k] = rwr_right[k] = 0;
    // A quarter circle in 128 steps; where several angles fall on one row
    // the last, the narrowest, is kept.
    for (int k = 0; k < 128; ++k) {
        // Step 64, at 45 degrees, gives row 12 and half-width 12; step 70 falls on row 12 again
        // and leaves 11, so that row runs from 86 to 108.
        const uint16_t a = uint16_t(k * 128);
        const int16_t row = int16_t((RWR_RADIUS * int32_t(fx_sin(a))) >> 14);
        const int16_t half = int16_t((RWR_RADIUS * int32_t(fx_cos(a))) >> 14);
        for (const int16_t r : {row, int16_t(-row)}) {
            rwr_left[r + RWR_RADIUS] = uint8_t(RWR_CENTRE_X - half);
            rwr_right[r + RWR_RADIUS] = uint8_t(RWR_CENTRE_X + half);
        }
    }
}

int16_t rwr_add_threat(const DisplayObject* object, uint8_t type) {
    const DisplayObject* own = flight_state.object;
    if (rwr_count >= RWR_THREATS || !object || !own) return 0;
    const LVec3 at = object->position, me = own->position;
    const int32_t dx = at.x - me.x, dy = at.y - me.y;
    // The range is 17 * 1024, so after the shift each part is at most 17 in size and fits the
    // 16-bit vector.
    if (abs32(dx) > RWR_RANGE || abs32(dy) > RWR_RANGE) return 0;
    Vec3 v{int16_t(dx >> RWR_SHIFT), int16_t(dy >> RWR_SHIFT), 0};
    vec2_rotate(&v, uint16_t(-own->attitude.heading));
    // Turning by the negative heading puts what lies ahead at the top; y is negated because screen
    // rows count downward.
    const int16_t x = v.x, y = int16_t(-v.y);
    // A corner of the square range can turn to beyond 17, so the row is checked before it indexes
    // the edge tables.
    if (y >= RWR_RADIUS + 1 || y <= -(RWR_RADIUS + 1)) return 0;
    const int16_t sx = int16_t(x + RWR_CENTRE_X);
    if (sx < rwr_left[y + RWR_RADIUS] || sx > rwr_right[y + RWR_RADIUS]) return 0;
    // Set before the view test, so missile warnings also work in the outside views.
    if (type == RWR_IR_MISSILE) rwr_ir_flag = 1;
    if (type == RWR_RADAR_MISSILE) rwr_radar_flag = 1;
    if (!cockpit_view()) return 0;
    uint8_t listed = type;
    if (type == RWR_SEARCH_RADAR && still_locking(object)) listed |= RWR_BLINK;
    rwr_threats[rwr_count++] = RwrThreat{uint8_t(sx), uint8_t(y + RWR_CENTRE_Y), listed};
    return 1;
}

void rwr_draw(int16_t first) {
    if (sfx_is_enabled() && (rwr_ir_flag || rwr_radar_flag) && sfx_play_hook) sfx_play_hook(RWR_WARNING_EFFECT, nullptr);
    if (!cockpit_view()) return;
    restore(SCOPE);
    // The first frame starts in phase 0, so symbols and lamps show at once after a view change.
    rwr_phase = first ? 0 : uint8_t(rwr_phase ^ 1);
    for (int16_t k = 0; k < rwr_count; ++k) {
        const RwrThreat t = rwr_threats[k];
        if ((t.type & RWR_BLINK) && rwr_phase == 1) continue;
        const uint8_t type = uint8_t(t.type & ~RWR_BLINK);
        if (type >= 6) continue;
        plot(t.x, t.y, COLOURS[type]);
        plot(int16_t(t.x + 1), t.y, COLOURS[type]);
    }
    dirty_add(&SCOPE);
    lamp(RWR_LAMP_IR_X, rwr_ir_flag);
    lamp(RWR_LAMP_RADAR_X, rwr_radar_flag);
}

void rwr_reset() {
    // The flags are copied before they are cleared; readers of the handed values see the previous
    // round.
    rwr_ir_handed = rwr_ir_flag;
    rwr_radar_handed = rwr_radar_flag;
    rwr_count = 0;
    rwr_ir_flag = rwr_radar_flag = 0;
}

void rwr_bind_hooks() {
    rwr_symbol_hook = [](int16_t type, const DisplayObject* obj) { rwr_add_threat(obj, uint8_t(type)); };
}
