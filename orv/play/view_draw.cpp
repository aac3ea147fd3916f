/*
 * Draws the strip of space above the panel and the position readouts, and settles what the bolt
 * and harpoon run into. sta_draw_view builds stars and scene in view_surface, then runs the
 * collision tests, so a hit changes the models only for the next frame, and finally copies the
 * strip to the screen. Object indices cover object_count ordinary objects followed by four tool
 * slots. sta_draw_instruments writes straight to the screen and uses caches to redraw only what
 * changed.
 */
#include "orv/engine3d/draw.h"
#include "orv/engine3d/math3d.h"
#include "orv/engine3d/merge.h"
#include "orv/play/computer.h"
#include "orv/play/play.h"
#include "orv/play/recorder.h"
#include "orv/play/view.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <initializer_list>

namespace {

StationView& sv = station_view;
PimState& S = pim_state;

constexpr uint8_t kF5 = 0x3F, kF6 = 0x40;

void beep(int16_t pitch) {
    if (beep_enabled) snd_beep(pitch);
}

// Slot 0 is the bolt, 2 the shuttle and 3 the harpoon; scans take object_count + 4 to include
// these slots.
Object3D* tool(int16_t k) { return sv.objects[sv.object_count + k]; }
int16_t shuttle_index() { return int16_t(sv.object_count + 2); }

bool active(int16_t i) { return sv.objects[i] && (sv.objects[i]->flags & OBJ3D_ACTIVE); }

// Gives null for an index outside space_count or a source outside 0 to 63, so callers need test
// only the pointer.
const OrbitObject* orbit_object_of(int16_t i) {
    if (i < 0 || i >= sv.space_count) return nullptr;
    const int16_t s = sv.object_source[i];
    return s >= 0 && s < 64 ? &S.orbit_objects[s] : nullptr;
}

void move_stars() {
    const int16_t* rate = sv.in_shuttle ? sv.shuttle_rate : sv.astronaut_rate;
    const int16_t dx = int16_t(-rate[STA_YAW] / 2), dy = int16_t(rate[STA_PITCH] / 2);
    const int16_t r = int16_t(rate[STA_ROLL] / 2);
    const int32_t c = r3d_cos(r), s = r3d_sin(r);
    for (int16_t k = 0; k < sv.star_count; ++k) {
        int16_t& x = sv.star_x[k];
        int16_t& y = sv.star_y[k];
        x = int16_t(x + dx);
        y = int16_t(y + dy);
        if (r != 0) {
            const int32_t u = x - 160, v = y - 150;
            // Both results come from the old x and y, so neither may be stored until both are
            // known. Sine and cosine carry 14 fraction bits, and the centre of the turn lies below
            // the strip's 92 rows.
            const int16_t nx = int16_t(((u * c + v * s) >> 14) + 160);
            const int16_t ny = int16_t(((-u * s + v * c) >> 14) + 150);
            x = nx;
            y = ny;
        }
        if (x > 319) {
            x = int16_t(x - 320);
            y = sys_random(92);
        }
        if (y > 91) {
            y = int16_t(y - 92);
            x = sys_random(320);
        }
        if (x < 0) {
            x = int16_t(x + 320);
            y = sys_random(92);
        }
        if (y < 0) {
            y = int16_t(y + 92);
            x = sys_random(320);
        }
        gx_put_pixel(x, y, 5, view_surface);
    }
}

void draw_scene() {
    const int16_t count = int16_t(sv.object_count + 4);
    Pose3D* shuttle = sta_shuttle_pose();
    tool(3)->flags &= uint16_t(~OBJ3D_ACTIVE);
    if (sv.in_shuttle) {
        r3d_draw_scene(count, sv.objects, shuttle, view_surface, sv.view_distance, nullptr, 0, 0);
        rec_feed();
        return;
    }
    // Seen from outside the shuttle lies across the suit's view.
    r3d_rotate_pose(1, 90, shuttle);
    r3d_rotate_pose(0, 90, shuttle);
    r3d_rotate_pose(0, 90, shuttle);
    r3d_draw_scene(count, sv.objects, sv.astronaut_pose, view_surface, sv.view_distance, nullptr, 0, 0);
    // The turns are undone in reverse order, since turns about different axes do not commute and
    // the pose must come out as it went in.
    r3d_rotate_pose(0, -90, shuttle);
    r3d_rotate_pose(0, -90, shuttle);
    r3d_rotate_pose(1, -90, shuttle);
}

// Every vertex coordinate times random(100) / 100 in 16 bits.
void shrink(Object3D* o) {
    // Each coordinate gets its own random factor, so the model is crumpled, not scaled evenly. The
    // radius is recomputed because bolt_hit judges destruction by it.
    Model3D* m = o->model;
    for (int32_t k = 0; k < int32_t(m->vertex_count) * 3; ++k)
        m->vertices[k] = int16_t(r3d_low16(r3d_mul(m->vertices[k], sys_random(100))) / 100);
    m->radius = r3d_object_radius(o);
}

// Takes the index of what the bolt struck. Debris goes at one hit; ordinary objects shrink hit by
// hit until their radius is below 10, and only then are switched off.
void bolt_hit(int16_t h) {
    orb_message_box(-1, 4);
    const bool debris = h < sv.object_count && sv.object_source[h] == STA_DEBRIS_SOURCE;
    const OrbitObject* oo = orbit_object_of(h);
    const bool station = oo && oo->kind == 4;
    if (debris) {
        sv.objects[h]->flags &= uint16_t(~OBJ3D_ACTIVE);
        if (sv.debris_count > 0) --sv.debris_count;
        sv.target = shuttle_index();
        sta_draw_target_label();
    } else if (station) {
        // A hit on the storage station puts every module out of service.
        for (int16_t i = 0; i < 32 && S.modules[i] != -1; ++i) S.modules[i] = 0;
    }
    if (!debris) {
        shrink(sv.objects[h]);
        if (h < sv.object_count && !station) {
            if (oo) S.orbit_objects[sv.object_source[h]].state = 0;
            if (sv.object_spin[h] > 0) sv.object_spin[h] = int16_t(sv.object_spin[h] - 5);
        }
        if (sv.objects[h]->model->radius < 10) {
            mus_play_theme();
            if (h < sv.object_count) {
                sv.objects[h]->flags &= uint16_t(~OBJ3D_ACTIVE);
                if (sv.object_source[h] != -1 && oo) {
                    S.orbit_objects[sv.object_source[h]].kind = -1;
                    for (int16_t k = 0; k < 20; ++k) beep(int16_t(1000 + 100 * k));
                }
            }
            if (sv.target != shuttle_index() && !active(sv.target)) sta_next_target();
        }
    }
    for (int16_t p : {3000, 1000, 4000}) beep(p);
    sv.bolt_frames = 0;
    tool(0)->flags &= uint16_t(~OBJ3D_ACTIVE);
}

void run_bolt() {
    Object3D* bolt = tool(0);
    Object3D* shuttle = tool(2);
    const uint16_t kept = shuttle->flags;
    // Bolt and shuttle leave the active set for the search, as neither is a wanted hit.
    shuttle->flags &= uint16_t(~OBJ3D_ACTIVE);
    bolt->flags &= uint16_t(~OBJ3D_ACTIVE);
    const int16_t h = r3d_find_collision(bolt, sv.objects, int16_t(sv.object_count + 4), r3d_low16(bolt_vel[0]),
                                         r3d_low16(bolt_vel[1]), r3d_low16(bolt_vel[2]));
    shuttle->flags = kept;
    // This must come before bolt_hit, which ends the flight by switching the bolt off again.
    bolt->flags |= OBJ3D_ACTIVE;
    if (h != -1) bolt_hit(h);
}

void run_harpoon() {
    Object3D* harpoon = tool(3);
    const uint16_t kept = harpoon->flags;
    harpoon->flags &= uint16_t(~OBJ3D_ACTIVE);
    const int16_t h = r3d_find_collision(harpoon, sv.objects, int16_t(sv.object_count + 4), harpoon_vel[0],
                                         harpoon_vel[1], harpoon_vel[2]);
    harpoon->flags = kept;
    // Reaching the shuttle is the success case, so its slot keeps its flags during the search. A
    // miss and a hit on anything else both leave the harpoon out.
    if (h == shuttle_index()) {
        sv.harpoon_out = 0;
        for (int16_t k = 0; k < 10; ++k) beep(int16_t(500 * k));
        sv.returning = 1;
    } else {
        sv.harpoon_out = 1;
    }
}

// The readouts' caches: the colour they were drawn in, their values, and
// the target gauge's in each mode.
struct InstrumentCache {
    int16_t frame;
    int16_t colour;
    int32_t value[3];
    int16_t gauge[2];
};
InstrumentCache instruments{0, -1, {}, {-1, -1}};

}  // namespace

// Steps through the space objects, then the shuttle, then back to object 0. With object_count 5
// and space_count 3, the step after 2 is 7, and the step after 7 is 0. The loop ends because the
// shuttle's slot is accepted whether active or not.
void sta_next_target() {
    const int16_t n = sv.object_count;
    for (;;) {
        int16_t t = int16_t(sv.target + 1);
        if (t == sv.space_count) t = int16_t(n + 2);
        if (t > n + 2) t = 0;
        if (t == n || t == n + 1) t = int16_t(n + 2);
        sv.target = t;
        if (t == n + 2 || active(t)) break;
        const OrbitObject* o = orbit_object_of(t);
        if (o && sv.object_source[t] != STA_DEBRIS_SOURCE && o->kind == -1) break;
    }
    sta_draw_target_label();
}

void sta_draw_view() {
    if (kbd_keys[kF5]) sv.view_distance = r3d_add16(sv.view_distance, 1);
    if (kbd_keys[kF6] && sv.view_distance > 1) --sv.view_distance;
    gx_fill_rect(view_surface, 0, 0, 319, 91, 0);
    move_stars();
    bool near = true;
    // A shuttle 32000 or more away on any axis leaves only the stars in the picture; bolt and
    // harpoon are still run.
    for (int32_t p : sv.shuttle_pos) near = near && p > -32000 && p < 32000;
    if (near) draw_scene();
    if (sv.bolt_frames > 0) run_bolt();
    if (sv.harpoon_out && sv.harpoon_frames > 0) run_harpoon();
    if (sv.in_shuttle && sv.laser_armed) ui_draw_sheet_sprite(16, panel_sheet, panel_rects, 153, 39, 1, view_surface, 0);
    tmr_wait_frame();
    if (!(sv.flight_keys && lib_config.input_device == 0)) mou_update_cursor();
    // The strip fills screen rows 53 to 144, directly above the panel at row 145.
    gx_blit(view_surface, gx_screen, 0, 0, 319, 91, 0, 53, 0);
}

// A nonzero full is needed when the craft changes: suit distances and shuttle angles share colour
// 14, so the value cache alone would not notice. Otherwise a slow machine skips four calls and
// draws on the fifth.
void sta_draw_instruments(uint8_t full) {
    InstrumentCache& c = instruments;
    if (full) {
        c.colour = -1;
        c.gauge[0] = c.gauge[1] = -1;
    } else if (c.frame < 4 && !fast_cpu) {
        ++c.frame;
        return;
    } else {
        c.frame = 0;
    }
    const bool shuttle = sv.in_shuttle != 0;
    const Pose3D* craft = shuttle ? sta_shuttle_pose() : sv.astronaut_pose;
    const Pose3D* target = sv.objects[sv.target]->pose;
    const int32_t d[3] = {int32_t(target->x) - craft->x, int32_t(target->y) - craft->y,
                          int32_t(target->z) - craft->z};
    if (shuttle)
        mou_hide_in_rect(34, 154, 72, 188);
    else
        mou_hide_in_rect(21, 10, 59, 44);
    int32_t value[3];
    int16_t colour = 14;
    if (!shuttle || sv.readout_target) {
        for (int a = 0; a < 3; ++a) value[a] = d[a] / 5;
        if (shuttle) colour = 15;
    } else {
        for (int a = 0; a < 3; ++a) value[a] = craft->angle[a];
    }
    if (colour != c.colour) {
        c.colour = colour;
        // No value is ever what an invalidated cache holds.
        for (int32_t& v : c.value) v = INT32_MIN;
    }
    const int16_t slot = colour == 15 ? 1 : 2;
    for (int a = 0; a < 3; ++a) {
        if (value[a] == c.value[a]) continue;
        c.value[a] = value[a];
        char text[8];
        cpt_readout_text(value[a], text);
        const int16_t x = shuttle ? 32 : 20;
        const int16_t y = int16_t((shuttle ? 155 : 11) + 12 * a);
        gx_font_surface_text(slot, text, x, y, a == 0 ? 0 : 1, gx_screen);
    }
    int32_t sum = 0;
    for (int32_t v : d) sum = r3d_add32(sum, v < 0 ? -v : v);
    // The gauge adds the three absolute distances. Differences of 3000, -6000 and 1000 give 10000
    // / 612 = 16; from 29376 on the mark stays at 48, the bar's last column.
    int16_t g = int16_t(sum / 612 > 48 ? 48 : sum / 612);
    int16_t& cached = c.gauge[shuttle ? 0 : 1];
    if (g == cached) return;
    cached = g;
    const int16_t x0 = shuttle ? 82 : 69, y0 = shuttle ? 159 : 37;
    mou_hide_in_rect(x0, y0, int16_t(x0 + 48), int16_t(y0 + 1));
    gx_fill_rect(gx_screen, x0, y0, int16_t(x0 + 48), int16_t(y0 + 1), 5);
    gx_put_pixel(int16_t(x0 + g), y0, 3, gx_screen);
    gx_put_pixel(int16_t(x0 + g), int16_t(y0 + 1), 3, gx_screen);
}
