/*
 * Runs the orbit map: the station, satellites and other objects move along their orbits while the
 * player selects them, changes the speed of time, opens the computer or fires the engines.
 * orb_screen loads the tables and sprites, loops until the player leaves, and returns where to go
 * next. In each pass the objects are composed in orb_work over a copy of orb_background, the clock
 * is ticked, and a latched click is matched with the hit boxes that the drawing filled in. The
 * clock raises orbit_tick, and the next drawing moves the objects and clears it. Screens that need
 * memory free the surfaces and must rebuild them, background first.
 */
#include "orv/play/orbit.h"

#include "orv/play/computer.h"
#include "orv/play/play.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"

#include <cstddef>
#include <cstring>

int16_t* orb_ell_x = nullptr;
int16_t* orb_ell_y = nullptr;
RxyRect* orb_sat_rects = nullptr;
GxSurface* orb_sat_sheet = nullptr;
GxSurface* orb_background = nullptr;
GxSurface* orb_work = nullptr;
// Left, top, right and bottom for each object, rewritten at every drawing. A left of -1 marks an
// object that was not drawn and cannot be picked.
int16_t orb_hit_boxes[PIM_ORBIT_USED][4] = {};
int16_t orb_selected = -1;
int16_t orb_clicked = -1;
OrbitClick orb_click = {};
// Counted in burn steps, six to a unit of orbit_energy. 0 means no estimate has been made, and -1
// during a manoeuvre keeps the cost part off the fuel gauge.
int16_t fuel_estimate = 0;
int16_t orb_thrust_a = 0, orb_thrust_b = 0;
uint8_t skip_landing = 0;
int16_t orb_station_x = 0, orb_station_y = 0;
uint16_t orb_frames = 0;
int16_t orb_burn_counts[2] = {};
// While this is 0, each drawing sets the station's kind back to 5.
uint8_t orb_station_kind_kept = 0;

namespace {

PimState& S = pim_state;

constexpr uint8_t kScanEsc = 0x01, kScanCtrl = 0x1D, kScanT = 0x14, kScanI = 0x17, kScanY = 0x15, kScanN = 0x31;
constexpr int16_t kBarLeft = 28, kBarPixels = 58;
constexpr int16_t kWorkHeight = 170, kShownRows = 165;

// Sprites of the satellite models by state 0 to 3.
constexpr int16_t kSatelliteSprites[4][4] = {{15, 12, 13, 14}, {7, 4, 5, 6}, {17, 8, 9, 16}, {3, 2, 1, 0}};

// Owner of the single block both orbit tables point into. Free this one and not the table
// pointers.
uint8_t* ell_block = nullptr;

void beep(int16_t f) {
    if (beep_enabled) snd_beep(f);
}

bool is_vga() { return lib_config.display_type == 19; }

// The station's picture seen from one of eight sides along its orbit.
int16_t station_sprite(int16_t pos) {
    // The first sector wraps round point 0: positions 380 and 10 both give sprite 32. The others
    // are 50 points wide.
    if (pos <= 25 || pos >= 375) return 32;
    if (pos <= 75) return 27;
    if (pos <= 125) return 26;
    if (pos <= 175) return 25;
    if (pos <= 225) return 31;
    if (pos <= 275) return 28;
    if (pos <= 325) return 29;
    return 30;
}

// Rectangle n of SAT1, or null.
const RxyRect* sat_rect(int16_t n) {
    if (!orb_sat_rects || n < 0) return nullptr;
    // Walking from the start finds the end marker before n is reached, so too large an index gives
    // null and not a read past the list.
    for (int16_t i = 0; i <= n; ++i)
        if (orb_sat_rects[i].x1 == RXY_END) return nullptr;
    const RxyRect* r = &orb_sat_rects[n];
    return r->x1 == RXY_EMPTY ? nullptr : r;
}

// Updates the mouse and latches a first press.
void latch_press() {
    mou_poll(nullptr, nullptr, nullptr);
    // Further presses are ignored until orb_screen clears the latch. The position is stored with
    // the press, because the pointer may have moved on by the time the click is handled.
    if (mou_buttons && !orb_click.latched) {
        orb_click = {1, mou_buttons, mou_x, mou_y};
        beep(5000);
    }
}

void clamp_bar(int16_t& v) {
    if (v < 0) v = 0;
    if (v > 100) v = 100;
}

// A bar of value (0..100) from the left end in colour.
void bar(int16_t y1, int16_t y2, int16_t from, int16_t to, uint8_t colour) {
    clamp_bar(from);
    clamp_bar(to);
    // The right end is exclusive. A value of 50 covers 28 to 56 and 100 covers 28 to 85, while two
    // values falling on the same pixel draw nothing.
    const int16_t x1 = int16_t(kBarLeft + from * kBarPixels / 100), x2 = int16_t(kBarLeft + to * kBarPixels / 100);
    if (x2 > x1) gx_fill_rect(gx_screen, x1, y1, int16_t(x2 - 1), y2, colour);
}

// SAT1's sprite 15 marks the gauge.
void marker(int16_t y) {
    if (sat_rect(15)) ui_draw_sheet_sprite(15, orb_sat_sheet, orb_sat_rects, 30, y, 1, gx_screen, 0);
}

void free_background() {
    if (orb_background) gx_free_surface(orb_background);
    orb_background = nullptr;
}

void make_background() {
    orb_background = gx_create_surface(lib_config.display_type, 320, 200, 0);
    gx_clear(orb_background);
    orb_draw_map(orb_background);
}

void draw_gauges() {
    orb_draw_fuel_gauge();
    orb_draw_thrust_gauges(orb_thrust_a, orb_thrust_b);
}

// A negative time_speed is the number of seconds that pass per call. Zero or a positive value is a
// number of calls to wait between single seconds: 4 lets four calls go by and advances one second
// on the fifth, 0 advances on each. Both ways feed orbit_tick_acc, which sets the pace of the
// objects.
void tick(bool quiet) {
    auto orbit_due = [&](bool repeat) {
        const int16_t v = orbit_tick_acc;
        orbit_tick_acc = int16_t(orbit_tick_acc + 1);
        if (v < ORB_TICK_SPAN) return;
        // A quiet tick still drains the accumulator, so the calendar runs on while the objects
        // stand still, and those moves are not made up later.
        if (!quiet) orbit_tick = 1;
        // The fast mode can add several spans at once, so it subtracts until less than one is
        // left. However many there were, orbit_tick is raised once.
        do orbit_tick_acc = int16_t(orbit_tick_acc - ORB_TICK_SPAN);
        while (repeat && orbit_tick_acc >= ORB_TICK_SPAN);
    };
    if (S.time_speed < 0) {
        const int16_t s = int16_t(-S.time_speed);
        orbit_tick_acc = int16_t(orbit_tick_acc + s);
        const int16_t hours = int16_t(s / 3600);
        // A speed of -3725 splits into 1 hour, 62 - 60 = 2 minutes and 5 seconds.
        orb_advance_calendar(hours, int16_t(s / 60 - 60 * hours), int16_t(s % 60), 0, 0, 0, 1);
        orbit_due(true);
    } else {
        const int16_t before = S.frame_countdown;
        S.frame_countdown = int16_t(S.frame_countdown - 1);
        if (before > 0) return;
        S.frame_countdown = S.time_speed;
        orb_advance_calendar(0, 0, 1, 0, 0, 0, 1);
        orbit_due(false);
    }
    orb_draw_clock(1);
}

// The satellite sheet of the orbit screen's computer button.
void satellite_sheet(int16_t object) {
    RxyRect *rects = nullptr, *ac_rects = nullptr;
    GxSurface *sheet = nullptr, *ac_sheet = nullptr;
    spr_load_set("CPTCHX", &rects, &sheet);
    spr_load_set("CPTCHXAC", &ac_rects, &ac_sheet);
    ui_draw_sheet_sprite(0, sheet, rects, 64, 4, 1, gx_screen, 8);
    for (int16_t y : {140, 152, 164}) ui_draw_sheet_sprite(4, ac_sheet, ac_rects, 72, y, 1, gx_screen, 0);
    txt_set_window(gx_screen, panel_font, small_font, 77, 25, 251, 111);
    const OrbitObject& o = S.orbit_objects[object];
    static char text[2048];
    cpt_satellite_text(o.sat, &o, text, sizeof text);
    if (text[0]) txt_draw_formatted(text, 0);
    mou_wait_press();
    mou_wait_release();
    ui_restore_under(8);
    spr_release_set(ac_rects, ac_sheet);
    spr_release_set(rects, sheet);
}

void status_sheet() {
    RxyRect *rects = nullptr, *ac_rects = nullptr;
    GxSurface *sheet = nullptr, *ac_sheet = nullptr;
    spr_load_set("CPTCHX", &rects, &sheet);
    spr_load_set("CPTCHXAC", &ac_rects, &ac_sheet);
    ui_draw_sheet_sprite(0, sheet, rects, 64, 4, 1, gx_screen, 8);
    ui_draw_sheet_sprite(4, ac_sheet, ac_rects, 72, 140, 1, gx_screen, 0);
    ui_draw_sheet_sprite(4, ac_sheet, ac_rects, 72, 152, 1, gx_screen, 0);
    ui_draw_sheet_sprite(3, ac_sheet, ac_rects, 72, 164, 1, gx_screen, 0);
    cpt_status_screen(1);
    spr_release_set(ac_rects, ac_sheet);
    spr_release_set(rects, sheet);
}

void computer_button() {
    mus_stop();
    const int16_t sel = orb_selected;
    // An index outside the table, including -1 for no selection, becomes kind -1 and ends at the
    // status sheet.
    const int16_t kind = sel >= 0 && sel < PIM_ORBIT_USED ? S.orbit_objects[sel].kind : int16_t(-1);
    // The sheets need room: the map's surfaces go and come back after.
    orb_free_work();
    if (is_vga()) free_background();
    if (kind >= 0 && kind <= 3) {
        satellite_sheet(sel);
    } else if (kind == 4) {
        cpt_inventory_screen();
    } else if (kind == 5) {
        spr_load_set("STAT2", &cpt_station_rects, &cpt_station_sheet);
        mou_set_cursor(pointer_sprite, 4, 1);
        cpt_computer_screen(CPT_EVERY_KIND, 0, 0, 0, 1, 1);
        mou_free_cursor();
        spr_release_set(cpt_station_rects, cpt_station_sheet);
        cpt_station_rects = nullptr;
        cpt_station_sheet = nullptr;
    } else {
        status_sheet();
    }
    // orb_make_work overwrites its pointer without freeing, so a surface that came into being
    // meanwhile is dropped first. With none, the call does nothing.
    orb_free_work();
    if (!orb_background) make_background();
    orb_make_work();
}

// The burn's window: the MAFEU animation over its background, shown.
struct Burn {
    AniFile* ani;
    GxSurface* window;
    GxSurface* window_back;
    int16_t frame;
};

void burn_frame(Burn& b, int16_t animation) {
    // Restoring the clean background first removes the previous frame. The frame is finished off
    // screen and then copied in one go to (72, 48).
    gx_blit(b.window_back, b.window, 0, 0, 170, 99, 0, 0, 0);
    const uint8_t* head = b.ani->animations[animation];
    uint16_t frames = 0;
    memcpy(&frames, head + offsetof(AniHeader, frames), 2);
    // The check for frames also guards the remainder against division by zero.
    if (frames) ani_draw_frame(animation, int16_t(b.frame % frames), b.window, b.ani);
    b.frame = int16_t(b.frame + 1);
    gx_blit(b.window, gx_screen, 0, 0, 170, 99, 72, 48, 0);
}

bool has_animation(const Burn& b, int16_t n) { return n < int16_t(b.ani->count); }

// Gauge a (or b) run down from its value to 0 with animation 2.
void run_down(Burn& b, bool gauge_a, int16_t from, int16_t other, bool dip, int16_t energy_after) {
    for (int16_t v = from; v >= 0; --v) {
        gx_wait_retrace(lib_config.display_type);
        if (has_animation(b, 2)) burn_frame(b, 2);
        if (gauge_a)
            orb_draw_thrust_gauges(v, other);
        else
            orb_draw_thrust_gauges(other, v);
        if (dip) {
            S.orbit_energy = int16_t(energy_after - v / 6);
            orb_draw_fuel_gauge();
        }
    }
    if (dip) {
        S.orbit_energy = energy_after;
        orb_draw_fuel_gauge();
    }
}

// One burn toward target; the count n reached while the button was held.
int16_t burn(Burn& b, int16_t target, int16_t other, bool first, Sample* sample) {
    orb_message_box(first ? 2 : 12, 1);
    for (int16_t v = 0; v <= target; ++v) {
        gx_wait_retrace(lib_config.display_type);
        if (first)
            orb_draw_thrust_gauges(v, 0);
        else
            orb_draw_thrust_gauges(other, v);
    }
    // Waiting for the release first stops a button still held from an earlier click or burn from
    // starting this one.
    mou_wait_release();
    mou_wait_press();
    orb_message_box(-1, 1);
    if (sample)
        smp_play(sample, 0, 0);
    else
        mus_play("INTRO");
    const int16_t energy0 = S.orbit_energy;
    int16_t n = 0;
    tmr_set_fps(10);
    for (;;) {
        mou_poll(nullptr, nullptr, nullptr);
        if (!(mou_buttons & 1)) break;
        burn_frame(b, 0);
        if (fast_cpu) gx_retrace_delay(2);
        if (first)
            orb_draw_thrust_gauges(target, n);
        else
            orb_draw_thrust_gauges(other, n);
        // Worked out from the starting energy at each step, so the rounding of n / 6 does not add
        // up: steps 0 to 5 cost nothing, step 6 costs 1.
        S.orbit_energy = int16_t(energy0 - n / 6);
        orb_draw_fuel_gauge();
        orb_clock_tick_quiet();
        tmr_wait_frame();
        n = int16_t(n + 1);
        if (n >= 100 || S.orbit_energy <= 0) break;
    }
    if (sample) smp_stop(10);
    return n;
}

void rebuild_after_firing() {
    if (is_vga()) {
        free_background();
        make_background();
    }
    GxSurface* picture = gx_create_surface(lib_config.display_type, 320, 200, 0);
    GxSurface* screen = gx_screen;
    // The drawing routines write to gx_screen, so it points at picture while the new map is put
    // together unseen. It must be restored before the dissolve, which brings the picture onto the
    // real screen.
    gx_screen = picture;
    gx_blit(orb_background, picture, 0, 0, 319, 199, 0, 0, 0);
    orb_thrust_a = orb_thrust_b = 0;
    draw_gauges();
    orb_make_work();
    orb_draw_objects();
    tick(false);
    orb_free_work();
    gx_screen = screen;
    memcpy(play_palette->rgb, pack_load_palette("SAT1.PAL"), 768);
    gx_dissolve16(picture, 64, play_palette);
    gx_free_surface(picture);
    orb_make_work();
}

}  // namespace

// Needs orb_background in place and no orb_work still held, since the old pointer is overwritten.
void orb_make_work() {
    orb_work = gx_create_surface(lib_config.display_type, 320, kWorkHeight, 0);
    gx_blit(orb_background, orb_work, 0, 0, 319, kWorkHeight - 1, 0, 0, 0);
}

void orb_free_work() {
    if (orb_work) gx_free_surface(orb_work);
    orb_work = nullptr;
}

void orb_load_tables() {
    uint8_t* data = file_load(ORB_ELL_NAME);
    if (!data) return;
    // One load split into the two tables; a short file would leave them
    // reading past the block.
    if (file_loaded_size < int32_t(ORB_ELL_SIZE)) {
        mem_free(data);
        System_Err(-1, "%s", ORB_ELL_NAME);
        return;
    }
    ell_block = data;
    orb_ell_x = reinterpret_cast<int16_t*>(data);
    orb_ell_y = reinterpret_cast<int16_t*>(data + ORB_ELL_TABLE);
    for (uint32_t i = 0; i < ORB_ELL_TABLE / 2; ++i) {
        int16_t y;
        memcpy(&y, data + ORB_ELL_TABLE + 2 * i, 2);
        // The shift is applied in place once per load, so the drawing code can use the y values as
        // they are.
        y = int16_t(y - ORB_ELL_Y_SHIFT);
        memcpy(data + ORB_ELL_TABLE + 2 * i, &y, 2);
    }
}

void orb_free_tables() {
    if (ell_block) mem_free(ell_block);
    ell_block = nullptr;
    orb_ell_x = orb_ell_y = nullptr;
}

// On false, x and y are left as they were. That covers tables not loaded as well as an object,
// orbit or position out of range.
bool orb_point(int16_t object, int16_t* x, int16_t* y) {
    if (!orb_ell_x || object < 0 || object >= PIM_ORBIT_USED) return false;
    const int16_t k = S.orbit_of[object], p = S.orbit_pos[object];
    if (k < 0 || k >= ORB_ORBITS || p < 0 || p >= ORB_POINTS) return false;
    const uint32_t i = uint32_t(k) * ORB_POINTS + uint32_t(p);
    // The block is aligned on 2 bytes only.
    memcpy(x, reinterpret_cast<const uint8_t*>(orb_ell_x) + 2 * i, 2);
    memcpy(y, reinterpret_cast<const uint8_t*>(orb_ell_y) + 2 * i, 2);
    return true;
}

void orb_draw_map(GxSurface* surface) {
    DecScene* scene = dec_load("SAT2.DEC");
    if (scene) {
        dec_draw(0, scene, surface);
        dec_free(scene);
    }
    if (!orb_ell_x) return;
    for (int16_t k = 0; k < ORB_ORBITS; ++k)
        for (int16_t p = 0; p < ORB_POINTS; p = int16_t(p + 10)) {
            const uint32_t i = uint32_t(k) * ORB_POINTS + uint32_t(p);
            int16_t x, y;
            memcpy(&x, reinterpret_cast<const uint8_t*>(orb_ell_x) + 2 * i, 2);
            memcpy(&y, reinterpret_cast<const uint8_t*>(orb_ell_y) + 2 * i, 2);
            if (x >= 0 && y >= 0 && x < int16_t(surface->width) && y < int16_t(surface->height))
                gx_put_pixel(x, y, k == ORB_HOME_ORBIT ? 9 : 4, surface);
        }
}

int16_t orb_object_sprite(int16_t object) {
    if (object < 0 || object >= PIM_ORBIT_USED) return -1;
    const OrbitObject& o = S.orbit_objects[object];
    switch (o.kind) {
    case -1: return 11;
    case 0:
    case 1:
    case 2:
    case 3: return o.state >= 0 && o.state <= 3 ? kSatelliteSprites[o.kind][o.state] : int16_t(-1);
    case 4: return 10;
    case 5: return station_sprite(S.orbit_pos[object]);
    // Any other kind, such as the -2 of an empty storage, has no sprite, so the object is neither
    // drawn nor given a hit box.
    default: return -1;
    }
}

void orb_draw_objects() {
    if (!orb_station_kind_kept) S.orbit_objects[ORB_STATION].kind = 5;
    gx_blit(orb_background, orb_work, 0, 0, 319, kWorkHeight - 1, 0, 0, 0);
    orb_frames = uint16_t(orb_frames + 1);
    for (int16_t i = 0; i < PIM_ORBIT_USED; ++i) {
        tmr_delay(10);
        // Polled between objects as well as after the last, so a short press during a slow drawing
        // is still caught.
        latch_press();
        int16_t* box = orb_hit_boxes[i];
        const int16_t sprite = orb_object_sprite(i);
        const RxyRect* r = sat_rect(sprite);
        int16_t px, py;
        if (!r || !orb_point(i, &px, &py)) {
            box[0] = -1;
            continue;
        }
        const int16_t w = int16_t(r->x2 - r->x1 + 1), h = int16_t(r->y2 - r->y1 + 1);
        // The old place is taken before the step. The hit box then spans both old and new places,
        // and a click aimed at the picture last shown still counts.
        int16_t ox = int16_t(px - w / 2), oy = int16_t(py - h / 2), ow = w, oh = h;
        if (orbit_tick) {
            int16_t p = int16_t(S.orbit_pos[i] + S.orbit_step[i]);
            // One subtraction is enough for steps of up to a full orbit. A position still out of
            // range is dropped and the old one stays.
            if (p >= ORB_POINTS) p = int16_t(p - ORB_POINTS);
            if (p >= 0 && p < ORB_POINTS) S.orbit_pos[i] = p;
            orb_point(i, &px, &py);
        }
        const int16_t nx = int16_t(px - w / 2), ny = int16_t(py - h / 2);
        if (i == ORB_STATION) {
            // The station's old place is where it was last drawn, as a 16 by 16 square, so
            // orb_screen has to set it before the first drawing.
            ox = orb_station_x;
            oy = orb_station_y;
            ow = oh = 16;
            orb_station_x = nx;
            orb_station_y = ny;
        }
        // The selected object is left out on even frames, which makes it blink. Its hit box is
        // kept on both.
        if (i != orb_selected || (orb_frames & 1))
            ui_draw_sheet_sprite(sprite, orb_sat_sheet, orb_sat_rects, nx, ny, 1, orb_work, 0);
        box[0] = util_min(ox, nx);
        box[1] = util_min(oy, ny);
        box[2] = util_max(int16_t(ox + ow - 1), int16_t(nx + w - 1));
        box[3] = util_max(int16_t(oy + oh - 1), int16_t(ny + h - 1));
    }
    // The pointer goes into work before the copy to the screen, so it arrives together with the
    // objects and does not flicker.
    orb_draw_pointer();
    gx_blit(orb_work, gx_screen, 0, 0, 319, kShownRows - 1, 0, 0, 0);
    latch_press();
    orbit_tick = 0;
}

void orb_draw_pointer() {
    MouseCursor& c = mou_cursor;
    if (!c.sprite || !c.back || !orb_work || mou_y > kShownRows) return;
    const int16_t x = int16_t(mou_x - c.hot_x), y = int16_t(mou_y - c.hot_y);
    // The pixels under the pointer are saved and its place recorded in mou_cursor, the same state
    // the mouse routines use, so the pointer can be taken off again later.
    gx_blit(orb_work, c.back, x, y, int16_t(x + c.w1), int16_t(y + c.h1), 0, 0, 0);
    gx_blit(c.sprite, orb_work, 0, 0, c.w1, c.h1, x, y, GX_TRANSPARENT);
    c.drawn_x = mou_x;
    c.drawn_y = mou_y;
    c.visible = 1;
}

void orb_pick_object(uint8_t take_free) {
    orb_clicked = -1;
    if (!orb_click.latched) return;
    mou_x = orb_click.x;
    mou_y = orb_click.y;
    // The search does not stop at a hit. A hit moves the click to the centre of the box (100 to
    // 115 gives 107), and a later object replaces it only if its own box, with the margin, holds
    // that centre.
    for (int16_t i = 0; i < PIM_ORBIT_USED; ++i) {
        const int16_t* box = orb_hit_boxes[i];
        const int16_t kind = S.orbit_objects[i].kind;
        if (box[0] == -1) continue;
        if (!(kind >= 0 && kind <= 5) && !(kind == -1 && take_free)) continue;
        if (orb_click.x < box[0] - ORB_PICK_MARGIN || orb_click.x > box[2] + ORB_PICK_MARGIN ||
            orb_click.y < box[1] - ORB_PICK_MARGIN || orb_click.y > box[3] + ORB_PICK_MARGIN)
            continue;
        orb_click.x = util_max(0, util_min(319, int16_t((box[0] + box[2]) / 2)));
        orb_click.y = util_max(0, util_min(199, int16_t((box[1] + box[3]) / 2)));
        mou_hide_cursor();
        orb_clicked = i;
    }
}

void orb_clock_tick() { tick(false); }
void orb_clock_tick_quiet() { tick(true); }

void orb_draw_fuel_gauge() {
    gx_fill_rect(gx_screen, kBarLeft, 169, 86, 170, 11);
    const int16_t e = fuel_estimate, energy = S.orbit_energy;
    // With energy 80 and an estimate of 60 the cost is 10: 0 to 70 is drawn in colour 1 and 70 to
    // 80 in colour 5. A cost that would use up all the energy is not marked.
    if (e > 0 && e / 6 < energy) {
        const int16_t remain = int16_t(energy - e / 6);
        bar(169, 170, 0, remain, 1);
        bar(169, 170, remain, energy, 5);
    } else {
        bar(169, 170, 0, energy, 1);
    }
    marker(167);
}

void orb_draw_thrust_gauges(int16_t a, int16_t b) {
    orb_thrust_a = a;
    orb_thrust_b = b;
    gx_fill_rect(gx_screen, kBarLeft, 192, 86, 193, 11);
    gx_fill_rect(gx_screen, kBarLeft, 195, 86, 196, 11);
    bar(192, 193, 0, a, 8);
    bar(195, 196, 0, b, 9);
}

void orb_speed_step(uint8_t up) {
    // A larger time_speed means slower time, so up slows the clock and down speeds it up, through
    // 0 into the negative range.
    if (up && S.time_speed < ORB_SPEED_MAX) S.time_speed = int16_t(S.time_speed + 2);
    if (!up && S.time_speed > ORB_SPEED_MIN) S.time_speed = int16_t(S.time_speed - 2);
    // A countdown of 1 lets the new speed take hold almost at once, without waiting out the old
    // one.
    S.frame_countdown = 1;
}

int16_t orb_fuel_estimate(int16_t object) {
    if (object < 0 || object >= PIM_ORBIT_USED) return 0;
    const int16_t orbits = util_abs(int16_t(S.orbit_of[object] - S.orbit_of[ORB_STATION]));
    int16_t d = int16_t(S.orbit_pos[object] - S.orbit_pos[ORB_STATION]);
    // Distance is measured one way round, so a target just behind the station counts as nearly a
    // full orbit away.
    if (d < 0) d = int16_t(d + ORB_POINTS);
    // Two orbits apart and 100 points ahead gives (600 + 200) / 16 = 50. The result is held within
    // 5 to 99, below the 100 steps at which a burn stops.
    int16_t e = int16_t((orbits * 300 + 2 * d) / 16);
    if (e < 5) e = 5;
    if (e >= 100) e = 99;
    return e;
}

int16_t orb_return_dialog() {
    mou_hide_cursor();
    orb_message_box(-1, 1);
    orb_message_box(30, 1);
    mou_set_cursor(pointer_sprite, 4, 1);
    mou_show_cursor();
    int16_t yes = 0;
    for (;;) {
        kbd_flush();
        mou_update_cursor();
        // Refreshed on each pass, so what counts is whether the right button is down at the moment
        // of the answer.
        skip_landing = (mou_buttons & 2) ? 1 : 0;
        if (kbd_keys[kScanY] || (mou_buttons && mou_in_rect(212, 188, 236, 196))) {
            yes = 1;
            break;
        }
        if (kbd_keys[kScanN] || (mou_buttons && mou_in_rect(260, 188, 276, 196))) break;
        pc::idle();
    }
    mou_wait_release();
    mou_free_cursor();
    orb_message_box(-1, 1);
    return yes;
}

void orb_fire_manoeuvre(int16_t estimate, int16_t target_orbit, int16_t target_point) {
    // Refused before anything is freed, so the map's surfaces are still usable on return.
    if (S.orbit_energy <= 0) {
        orb_message_box(31, 1);
        return;
    }
    free_background();
    orb_free_work();
    Burn b{};
    b.ani = ani_load("MAFEU.ANI");
    // The animations' origins are screen positions. Subtracting (72, 48) in the loaded copy makes
    // them relative to the window the frames are drawn in.
    for (uint16_t k = 0; k < 3 && k < b.ani->count; ++k) {
        uint8_t* head = b.ani->animations[k];
        int16_t x, y;
        memcpy(&x, head + offsetof(AniHeader, x_origin), 2);
        memcpy(&y, head + offsetof(AniHeader, y_origin), 2);
        x = int16_t(x - 72);
        y = int16_t(y - 48);
        memcpy(head + offsetof(AniHeader, x_origin), &x, 2);
        memcpy(head + offsetof(AniHeader, y_origin), &y, 2);
    }
    const int16_t type = lib_config.display_type;
    GxSurface* composition = gx_create_surface(type, 320, 200, 0);
    gx_clear(composition);
    orb_draw_map(composition);
    if (b.ani->sets > 1 && b.ani->lists[0] && b.ani->sheets[0])
        ui_draw_sheet_sprite(8, b.ani->sheets[0], b.ani->lists[0], 72, 48, 1, composition, 0);
    b.window = gx_create_surface(type, 171, 100, 0);
    b.window_back = gx_create_surface(type, 171, 100, 0);
    gx_blit(composition, b.window_back, 72, 48, 242, 147, 0, 0, 0);
    gx_blit(b.window_back, b.window, 0, 0, 170, 99, 0, 0, 0);
    if (b.ani->count > 0) ani_draw_frame(0, 0, b.window, b.ani);
    gx_blit(b.window, composition, 0, 0, 170, 99, 72, 48, 0);
    memcpy(play_palette->rgb, pack_load_palette("MAFEU.PAL"), 768);
    gx_dissolve16(composition, 64, play_palette);
    gx_free_surface(composition);
    orb_clock_tick_quiet();
    orb_draw_fuel_gauge();
    orb_draw_thrust_gauges(0, 0);

    fuel_estimate = -1;
    // The estimate is split unevenly at random: 60 gives 30 - 5 = 25 plus a draw from
    // sys_random(10). Below 6 it is simply halved, as estimate / 6 would be 0. t2 takes the rest,
    // so 5 becomes 2 and 3.
    const int16_t t1 = estimate < 6 ? int16_t(estimate / 2)
                                    : int16_t(sys_random(int16_t(estimate / 6)) + estimate / 2 - estimate / 12);
    const int16_t t2 = int16_t(estimate - t1);
    Sample* sample = beep_enabled ? smp_load("CHH.SND") : nullptr;

    const int16_t n = burn(b, t1, 0, true, sample);
    // More than 10 steps off in the first burn brings another message and the dip of the fuel
    // gauge, but does not change the destination.
    const bool missed = util_abs(int16_t(t1 - n)) > 10;
    orb_message_box(missed ? 19 : 26, 1);
    run_down(b, true, t1, n, missed, S.orbit_energy);
    if (missed) orb_message_box(-1, 1);
    run_down(b, false, t1, 0, false, S.orbit_energy);

    const int16_t m = burn(b, t2, 0, false, sample);
    if (util_abs(int16_t(t2 - m)) > 5) {
        orb_message_box(21, 1);
        // More than 5 steps off in the second burn puts the station on the home orbit whatever the
        // target was. With t2 = 30, stopping at 25 still reaches the target orbit and stopping at
        // 24 does not.
        target_orbit = ORB_HOME_ORBIT;
    }
    run_down(b, true, t2, m, false, S.orbit_energy);
    run_down(b, false, m, 0, false, S.orbit_energy);
    orb_burn_counts[0] = n;
    orb_burn_counts[1] = m;

    if (sample) {
        smp_stop(0);
        smp_free(sample);
    } else {
        mus_stop();
    }
    ani_free(b.ani);
    gx_free_surface(b.window);
    gx_free_surface(b.window_back);

    if (target_orbit >= 0 && target_orbit < ORB_ORBITS) S.orbit_of[ORB_STATION] = target_orbit;
    // Each step of error in the second burn moves the arrival by 5 points: 25 against 30 lands 25
    // points short. The remainder keeps the sign of a negative sum, hence the correction after it.
    int32_t p = (int32_t(target_point) + 5 * (int32_t(m) - t2)) % ORB_POINTS;
    if (p < 0) p += ORB_POINTS;
    S.orbit_pos[ORB_STATION] = int16_t(p);
    rebuild_after_firing();
}

int16_t orb_screen() {
    uint8_t leave = 0, view = 0;
    fuel_estimate = 0;
    int16_t* m = S.modules;
    bool in_service = false;
    // The module list ends at -1 or after 32 entries. One positive entry is enough to make the
    // storage object visible.
    for (int i = 0; i < 32 && m[i] != -1; ++i)
        if (m[i] > 0) in_service = true;
    S.orbit_objects[ORB_STORAGE].kind = in_service ? int16_t(4) : int16_t(-2);
    txt_set_colour_map(1, 9);
    txt_set_colour_map(2, 3);
    txt_set_colour_map(3, 1);
    orb_selected = -1;
    orb_clicked = -1;
    orb_click = {};

    orb_load_tables();
    spr_load_set("SAT1", &orb_sat_rects, &orb_sat_sheet);
    clock_rects = orb_sat_rects;
    clock_sheet = orb_sat_sheet;
    memcpy(play_palette->rgb, pack_load_palette("SAT1.PAL"), 768);
    make_background();
    if (first_orbit_entry) {
        first_orbit_entry = 0;
        mou_set_window(0, 0, 319, 199);
        mou_set_pos(160, 100);
    }
    int16_t px, py;
    if (orb_point(ORB_STATION, &px, &py)) {
        orb_station_x = int16_t(px - 8);
        orb_station_y = int16_t(py - 8);
    }
    gx_fade_to(nullptr, 0, 0);
    orb_message_box(-1, 1);
    gx_blit(orb_background, gx_screen, 0, 0, 319, 199, 0, 0, 0);
    orb_thrust_a = orb_thrust_b = 0;
    draw_gauges();
    // The finished screen, gauges included, becomes the background that later copies start from.
    gx_blit(gx_screen, orb_background, 0, 0, 319, 199, 0, 0, 0);
    orb_make_work();
    mou_set_cursor(pointer_sprite, 4, 1);
    draw_gauges();
    orb_draw_objects();
    orb_clock_tick();
    gx_fade_to(play_palette, 0, 0);

    while (!leave) {
        view = 0;
        while (!orb_click.latched) {
            if (!mus_is_playing()) {
                // Two draws in ten start a tune. Otherwise the next pass draws again, which leaves
                // silences of varying length between tunes.
                const int16_t r = sys_random(10);
                if (r == 0) mus_play("ORV3_1");
                if (r == 1) mus_play("ORV3_2");
            }
            kbd_flush();
            orb_message_refresh();
            latch_press();
            if (S.frame_countdown == 0) {
                draw_gauges();
                orb_draw_objects();
            }
            if (kbd_keys[kScanEsc]) {
                orb_free_work();
                orb_poll_pause_keys(1);
                orb_make_work();
            } else {
                orb_poll_pause_keys(1);
            }
            orb_draw_objects();
            orb_clock_tick();
            // Picking comes after the drawing, which fills the boxes and may itself latch the
            // press, and before the loop test sees the latch.
            orb_pick_object(1);
            const int16_t sel = orb_selected;
            if (kbd_keys[kScanCtrl] && kbd_keys[kScanT] && kbd_keys[kScanI] && sel >= 0 &&
                S.orbit_objects[sel].kind >= 0 && S.orbit_objects[sel].kind < 4) {
                char age[16];
                // Subtracting as unsigned keeps the difference well defined if the seconds have
                // wrapped.
                util_ltoa(int32_t(uint32_t(orb_elapsed_seconds()) - uint32_t(S.orbit_objects[sel].launch_time)), age);
                orb_message_text(age, 1);
            }
            pc::idle();
        }
        mou_free_cursor();
        // The latched press is put back as the current mouse state, so the button tests below
        // judge where the click was made. Clearing the latch allows the next one.
        mou_buttons = orb_click.buttons;
        mou_x = orb_click.x;
        mou_y = orb_click.y;
        orb_click = {};
        // An object under the click takes precedence over the buttons. A click that hits neither
        // clears the selection.
        if (orb_clicked != -1) {
            beep(2000);
            orb_selected = orb_clicked;
        } else if (mou_in_rect(300, 177, 318, 183)) {
            beep(1000);
            mou_wait_release();
            orb_speed_step(0);
        } else if (mou_in_rect(300, 166, 318, 173)) {
            beep(1000);
            mou_wait_release();
            orb_speed_step(1);
        } else if (mou_in_rect(70, 174, 88, 187)) {
            beep(1000);
            if (S.load_total > ORB_LOAD_LIMIT)
                orb_message_box(28, 1);
            else
                leave = uint8_t(orb_return_dialog());
        } else if (mou_in_rect(94, 167, 111, 180)) {
            computer_button();
        } else if (mou_in_rect(6, 168, 23, 180)) {
            if (orb_selected != -1 && orb_selected != ORB_STATION) {
                beep(3000);
                mou_wait_release();
                fuel_estimate = orb_fuel_estimate(orb_selected);
                orb_draw_fuel_gauge();
            }
        } else if (mou_in_rect(6, 184, 23, 197)) {
            if (orb_selected == -1 || orb_selected == ORB_STATION) {
                orb_message_box(32, 1);
            } else {
                beep(3000);
                mus_stop();
                mou_wait_release();
                if (fuel_estimate == 0) fuel_estimate = orb_fuel_estimate(orb_selected);
                orb_fire_manoeuvre(fuel_estimate, S.orbit_of[orb_selected], S.orbit_pos[orb_selected]);
                fuel_estimate = 0;
            }
        } else if (mou_in_rect(201, 166, 218, 179)) {
            beep(1000);
            mou_wait_release();
            view = leave = 1;
        } else {
            orb_selected = -1;
        }
        if (!leave) mou_set_cursor(pointer_sprite, 4, 1);
    }
    orb_message_box(-1, 1);
    orb_message_box(29, 1);
    mou_wait_release();
    mou_free_cursor();
    free_background();
    orb_free_work();
    // The clock borrowed the map's sprites, so its pointers are cleared before the sheet is
    // released.
    clock_rects = nullptr;
    clock_sheet = nullptr;
    spr_release_set(orb_sat_rects, orb_sat_sheet);
    orb_sat_rects = nullptr;
    orb_sat_sheet = nullptr;
    orb_free_tables();
    if (view) return ORB_TO_VIEW;
    return skip_landing ? ORB_TO_EARTH_NO_LANDING : ORB_TO_EARTH;
}
