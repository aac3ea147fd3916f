/*
 * Steps the craft, spins the scene's objects, and draws the radar, the target label and the two
 * gauges, all from the shared `station_view`. Its `in_shuttle` flag decides whether radar,
 * contacts and panel positions follow the shuttle or the astronaut. The shuttle's true position is
 * the 32-bit `shuttle_pos`; `sta_update_motion` copies its low 16 bits into the scene pose that
 * the radar and the contact test read. The objects array holds `object_count` scene objects
 * followed by four more slots, so loops that stop at `object_count` leave those four out.
 */
#include "orv/play/view.h"

#include "orv/engine3d/math3d.h"
#include "orv/play/play.h"
#include "orv/station/calendar.h"
#include "orv/station/resources.h"
#include "orvlib/system.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/keyboard.h"
#include "orv/station/state.h"
#include "orvlib/gx/text.h"
#include "orvlib/mouse.h"

#include <cstdio>

// The fields that keep their values from one visit to the next start as
// a run's first visit finds them.
StationView station_view = [] {
    // Value initialisation zeroes the whole struct, so only fields with a nonzero start are set
    // below.
    StationView v{};
    v.harpoon_out = 1;
    v.readout_target = 1;
    v.view_distance = 207;
    v.radar_scale = 1000;
    return v;
}();
RadarState radar_state;
GxSurface* radar_work;
GxSurface* radar_background;

namespace {

StationView& sv = station_view;

// The rate steps skip 1 and -1: from -2 one step up is 0, from 2 one
// step down is 0.
int16_t rate_up(int16_t r, int16_t limit) {
    // From 0 this returns 1, which `sta_update_motion` widens to 2 in the same call, so a held
    // command runs 0, 2, 3 and on to the limit.
    r = int16_t(r + 1);
    if (r == -1) r = 0;
    return r > limit ? limit : r;
}
int16_t rate_down(int16_t r, int16_t limit) {
    r = int16_t(r - 1);
    if (r == 1) r = 0;
    return r < limit ? limit : r;
}

// Division truncates toward zero, so 20 goes 10, 5, 2, 0. A leftover 1 must be cleared here:
// `sta_update_motion` would raise it to 2 again and the turn would never stop.
void halve_rates(int16_t* rate) {
    for (int i = 0; i < 3; ++i) {
        rate[i] = int16_t(rate[i] / 2);
        if (rate[i] == 1 || rate[i] == -1) rate[i] = 0;
    }
}

// The brake: rates, thrusts and velocities halved, 10 of the reserve.
void brake(int16_t* rate, int16_t* thrust, int32_t* vel) {
    halve_rates(rate);
    for (int i = 0; i < 3; ++i) {
        thrust[i] = int16_t(thrust[i] / 2);
        vel[i] /= 2;
    }
    // The price is a flat 10 whatever the speed. Callers check only that the reserve is above 0,
    // so 6 would become -4 without the floor.
    sv.approach_reserve = int16_t(sv.approach_reserve - 10);
    if (sv.approach_reserve < 0) sv.approach_reserve = 0;
}

// Halving makes 2 the smallest rate that turns anything, which is why 1 and -1 are kept out of the
// rates. Rotations do not commute, so the order roll, pitch, yaw is part of the result.
void turn(Pose3D* pose, const int16_t* rate) {
    r3d_rotate_pose(2, int16_t(rate[STA_ROLL] / 2), pose);
    r3d_rotate_pose(0, int16_t(rate[STA_PITCH] / 2), pose);
    r3d_rotate_pose(1, int16_t(rate[STA_YAW] / 2), pose);
}

// Thrust along the craft's own axes: forward on column 2, y on column 1,
// x on column 0 of its matrix, each product / 16384.
void accelerate(const Pose3D* pose, const int16_t* thrust, int32_t* vel) {
    // The matrix is 14-bit fixed point with 16384 as 1.0: a forward thrust of 100 along an axis
    // whose entry is 16384 adds 100 to that velocity on each call.
    const int16_t* m = pose->matrix;
    for (int a = 0; a < 3; ++a) {
        int32_t d = r3d_mul(thrust[STA_FORWARD], m[3 * a + 2]) / 16384;
        d = r3d_add32(d, r3d_mul(thrust[STA_THRUST_Y], m[3 * a + 1]) / 16384);
        d = r3d_add32(d, r3d_mul(thrust[STA_THRUST_X], m[3 * a + 0]) / 16384);
        vel[a] = r3d_add32(vel[a], d);
    }
}

int16_t abs16(int16_t v) { return v < 0 ? int16_t(-v) : v; }

}  // namespace

// Dereferences the slot unchecked, so the shuttle's object must be in place and `object_count`
// settled before any caller runs.
Pose3D* sta_shuttle_pose() { return sv.objects[sv.object_count + 2]->pose; }

void sta_update_motion() {
    Pose3D* shuttle = sta_shuttle_pose();
    Pose3D* suit = sv.astronaut_pose;
    // The position is advanced at the end of this function but copied to the pose here, so the
    // shuttle's pose trails `shuttle_pos` by one call.
    r3d_set_object_position16(sv.objects[sv.object_count + 2], r3d_low16(sv.shuttle_pos[0]),
                              r3d_low16(sv.shuttle_pos[1]), r3d_low16(sv.shuttle_pos[2]));
    // The command is not cleared here; while it stays set, it acts again on every call.
    switch (sv.command) {
    case STA_CMD_ROLL_UP: sv.shuttle_rate[STA_ROLL] = rate_up(sv.shuttle_rate[STA_ROLL], 20); break;
    case STA_CMD_ROLL_DOWN: sv.shuttle_rate[STA_ROLL] = rate_down(sv.shuttle_rate[STA_ROLL], -20); break;
    case STA_CMD_BRAKE:
        if (sv.approach_reserve > 0) brake(sv.shuttle_rate, sv.shuttle_thrust, sv.shuttle_vel);
        break;
    case STA_CMD_STOP_TURN: halve_rates(sv.shuttle_rate); break;
    case STA_CMD_SUIT_ROLL_UP: sv.astronaut_rate[STA_ROLL] = rate_up(sv.astronaut_rate[STA_ROLL], 20); break;
    case STA_CMD_SUIT_ROLL_DOWN:
        sv.astronaut_rate[STA_ROLL] = rate_down(sv.astronaut_rate[STA_ROLL], -20);
        break;
    case STA_CMD_SUIT_BRAKE:
        if (sv.approach_reserve > 0) brake(sv.astronaut_rate, sv.astronaut_thrust, sv.astronaut_vel);
        break;
    case STA_CMD_SUIT_FORWARD:
        if (sv.astronaut_thrust[STA_FORWARD] < 1000) ++sv.astronaut_thrust[STA_FORWARD];
        break;
    case STA_CMD_SUIT_BACK:
        if (sv.astronaut_thrust[STA_FORWARD] > -1000) --sv.astronaut_thrust[STA_FORWARD];
        break;
    default: break;
    }
    // Lifts a rate of 1 or -1, from a step above or set elsewhere, to the smallest one that
    // survives the halving in `turn`.
    for (int16_t* r : {sv.shuttle_rate, sv.astronaut_rate})
        for (int i = 0; i < 3; ++i) {
            if (r[i] == 1) r[i] = 2;
            if (r[i] == -1) r[i] = -2;
        }
    turn(shuttle, sv.shuttle_rate);
    turn(suit, sv.astronaut_rate);
    if (!sv.in_shuttle) {
        accelerate(suit, sv.astronaut_thrust, sv.astronaut_vel);
        // Walks x, y and z as an array, so the three must stay adjacent `int16_t` members in that
        // order. The suit has no 32-bit position of its own; its pose is the position.
        int16_t* p = &suit->x;
        for (int a = 0; a < 3; ++a) p[a] = r3d_add16(p[a], r3d_low16(sv.astronaut_vel[a] / 5));
    }
    // An empty reserve stops only the acceleration: the position step below still runs, so the
    // shuttle coasts on at its last velocity.
    if (sv.approach_reserve > 0) {
        accelerate(shuttle, sv.shuttle_thrust, sv.shuttle_vel);
        const int16_t* t = sv.shuttle_thrust;
        if (t[0] != 0 || t[1] != 0 || t[2] != 0) {
            // The cost is a third of the summed thrusts: 30, 0, 0 takes 10 per call, while a sum
            // below 3 takes nothing.
            int32_t cost = (int32_t(abs16(t[0])) + abs16(t[1]) + abs16(t[2])) / 3;
            sv.approach_reserve = r3d_low16(sv.approach_reserve - cost);
        }
    }
    for (int a = 0; a < 3; ++a) sv.shuttle_pos[a] = r3d_add32(sv.shuttle_pos[a], sv.shuttle_vel[a] / 5);
}

void sta_update_rotations() {
    for (int16_t i = 0; i < sv.object_count; ++i) {
        Object3D* o = sv.objects[i];
        if (!o || !(o->flags & OBJ3D_ACTIVE) || !o->pose) continue;
        // Debris tumbles about all three axes at a fixed pace; other objects turn about axis 0
        // alone, at three times their own spin value.
        if (sv.object_source[i] == STA_DEBRIS_SOURCE) {
            r3d_rotate_pose(0, 3, o->pose);
            r3d_rotate_pose(1, 2, o->pose);
            r3d_rotate_pose(2, -4, o->pose);
        } else {
            r3d_rotate_pose(0, int16_t(3 * sv.object_spin[i]), o->pose);
        }
    }
    if (sv.launching) {
        // A launch lasts 60 calls at 30 units each, moving the pose 1800 along z before the
        // counter and flag are cleared for the next one.
        ++sv.launch_frames;
        if (sv.launch_pose) sv.launch_pose->z = r3d_add16(sv.launch_pose->z, 30);
        if (sv.launch_frames >= 60) {
            sv.launch_frames = 0;
            sv.launching = 0;
        }
    }
}

// Both sweep steps must start at 1; with the zeroes of static storage the sweep lines would stand
// still.
void sta_radar_reset() { radar_state = RadarState{0, 0, 0, 1, 0, 1}; }

void sta_radar_plot(const Pose3D* object, const Pose3D* viewer, int16_t colour) {
    int32_t d[3] = {int32_t(object->x) - viewer->x, int32_t(object->y) - viewer->y,
                    int32_t(object->z) - viewer->z};
    const int16_t* m = viewer->matrix;
    int32_t o[3];
    for (int c = 0; c < 3; ++c) {
        int32_t s = 0;
        // Takes the offset along each matrix column, which turns it into the viewer's own axes.
        // The products are formed unsigned so that an overflow wraps instead of being undefined.
        for (int r = 0; r < 3; ++r) s = r3d_add32(s, int32_t(uint32_t(d[r]) * uint32_t(int32_t(m[3 * r + c]))));
        o[c] = s >> 14;
    }
    int16_t scale = sv.radar_scale ? sv.radar_scale : 1;
    // Axes 0 and 1 give the place on the radar, and forward axis 2 only the shape of the mark. At
    // scale 1000, an offset of 5000 on axis 0 lands 5 pixels right of centre, at x 32 in the
    // shuttle.
    int16_t px = r3d_low16(o[0] / scale), py = r3d_low16(o[1] / scale);
    uint8_t c = 8;
    if (colour != -1 && radar_state.blink) c = uint8_t(colour);
    int16_t k = sv.in_shuttle ? 27 : 29;
    int16_t x = int16_t(k + px), y = int16_t(22 + py);
    bool behind = o[2] < 0;
    if (!fast_cpu) {
        // A mark ahead is three pixels wide with one below its middle, a mark behind is a 2 by 2
        // square; the right edge tested here follows that width.
        int16_t right = int16_t(x + (behind ? 1 : 2));
        if (x < 14 || right > 47 || y < 13 || y + 1 > 36) return;
    }
    gx_put_pixel(x, y, c, radar_work);
    gx_put_pixel(int16_t(x + 1), y, c, radar_work);
    if (behind) {
        gx_put_pixel(x, int16_t(y + 1), c, radar_work);
        gx_put_pixel(int16_t(x + 1), int16_t(y + 1), c, radar_work);
    } else {
        gx_put_pixel(int16_t(x + 2), y, c, radar_work);
        gx_put_pixel(int16_t(x + 1), int16_t(y + 1), c, radar_work);
    }
}

void sta_draw_radar() {
    if (!fast_cpu) {
        // On a slow machine four calls only count and the fifth draws, so the blink, toggled once
        // per drawing, slows down with it.
        if (radar_state.frame < 4) {
            ++radar_state.frame;
            return;
        }
        radar_state.frame = 0;
    }
    const bool shuttle = sv.in_shuttle != 0;
    if (shuttle)
        mou_hide_in_rect(224, 154, 278, 197);
    else
        mou_hide_in_rect(124, 1, 180, 44);
    const bool vga = lib_config.display_type == 19;
    // Here the plots go onto an empty surface and the background is laid over them at the end, its
    // colour 13 letting them show through. Otherwise the background goes first and the plots on
    // top.
    if (fast_cpu && vga)
        gx_clear(radar_work);
    else
        gx_blit(radar_background, radar_work, 0, 0, 57, 43, 0, 0, 0);
    const Pose3D* viewer = shuttle ? sta_shuttle_pose() : sv.astronaut_pose;
    for (int16_t i = 0; i < sv.object_count; ++i) {
        Object3D* o = sv.objects[i];
        if (!o || !(o->flags & OBJ3D_ACTIVE) || !o->pose) continue;
        sta_radar_plot(o->pose, viewer, i == sv.target ? 3 : -1);
    }
    // The loop above stops before the shuttle's slot, so from outside it is plotted separately,
    // with -1 for no highlight.
    if (!shuttle) sta_radar_plot(sta_shuttle_pose(), viewer, -1);
    radar_state.blink ^= 1;
    if (fast_cpu) {
        RadarState& r = radar_state;
        for (int16_t y = 0; y <= 43; ++y) {
            gx_put_pixel(r.v, y, 3, radar_work);
            gx_put_pixel(int16_t(54 - r.v), y, 3, radar_work);
        }
        for (int16_t x = 0; x <= 53; ++x) {
            gx_put_pixel(x, r.h, 3, radar_work);
            gx_put_pixel(x, int16_t(43 - r.h), 3, radar_work);
        }
        r.v = int16_t(r.v + r.v_step);
        // The tests are for equality, so they rely on steps of 1 or -1. At 54 the line is set back
        // to 53 and reversed, so each end position is drawn twice running.
        if (r.v == -1 || r.v == 54) {
            r.v = r.v == -1 ? 0 : 53;
            r.v_step = int16_t(-r.v_step);
        }
        r.h = int16_t(r.h + r.h_step);
        if (r.h == -1 || r.h == 44) {
            r.h = r.h == -1 ? 0 : 43;
            r.h_step = int16_t(-r.h_step);
        }
    }
    if (fast_cpu && vga) {
        vga_set_transparent(13);
        gx_blit(radar_background, radar_work, 0, 0, 57, 43, 0, 0, GX_TRANSPARENT);
        vga_set_transparent(0);
        gx_blit(radar_work, gx_screen, 0, 0, 53, 43, shuttle ? 225 : 127, shuttle ? 154 : 1, 0);
    } else {
        gx_blit(radar_work, gx_screen, 0, 0, 53, 43, shuttle ? 224 : 124, shuttle ? 154 : 1, 0);
    }
}

void sta_update_proximity() {
    const bool shuttle = sv.in_shuttle != 0;
    const Pose3D* ref = shuttle ? sta_shuttle_pose() : sv.astronaut_pose;
    const int16_t box = shuttle ? 4 : 3;
    int32_t* vel = shuttle ? sv.shuttle_vel : sv.astronaut_vel;
    int16_t* thrust = shuttle ? sv.shuttle_thrust : sv.astronaut_thrust;
    bool bounced = false;
    const int16_t total = int16_t(sv.object_count + 4);
    for (int16_t i = 0; i < total; ++i) {
        const Object3D* o = sv.objects[i];
        if (!o || !(o->flags & OBJ3D_ACTIVE) || !o->pose) continue;
        // Differences of 16-bit coordinates can reach 65535, hence the 32-bit arithmetic.
        int32_t d[3] = {int32_t(o->pose->x) - ref->x, int32_t(o->pose->y) - ref->y, int32_t(o->pose->z) - ref->z};
        for (int32_t& v : d) v = v < 0 ? -v : v;
        // Contact is a box test per axis, not a distance: offsets of 49, 49, 49 count although the
        // straight line is about 85.
        if (d[0] < 50 && d[1] < 50 && d[2] < 50) {
            gx_shake(1);
            orb_message_box(1, box);
            gx_shake(1);
            if (sv.collision_state == 0) {
                if (beep_enabled) snd_beep(400);
                for (int a = 0; a < 3; ++a) sv.saved_velocity[a] = r3d_low16(vel[a]);
                sv.collision_state = 1;
            } else if (sv.collision_state == 1) {
                for (int a = 0; a < 3; ++a) {
                    // The rebound is twice the velocity saved at the first contact, reversed: 100
                    // becomes -200. Thrust is zeroed so that it does not push the craft straight
                    // back.
                    vel[a] = -2 * int32_t(sv.saved_velocity[a]);
                    thrust[a] = 0;
                }
                sv.collision_state = 2;
                bounced = true;
            }
            gx_shake(1);
            if (sys_random(14) == 0) {
                // The draw below repeats until it finds a working system, so it would never end if
                // all entries were 0.
                bool any = false;
                for (uint8_t f : systems_ok) any = any || f;
                if (any) {
                    int16_t j;
                    do j = sys_random(16);
                    while (!systems_ok[j]);
                    // Entries 0 to 7 are hit from the shuttle and 8 to 15 from outside, so a draw
                    // from the other half is shifted by 8: 11 becomes 3 in the shuttle, 3 becomes
                    // 11 outside.
                    if (shuttle && j > 7) j = int16_t(j - 8);
                    if (!shuttle && j < 8) j = int16_t(j + 8);
                    systems_ok[j] = 0;
                    systems_ok[15] = 1;
                    if (beep_enabled)
                        for (int16_t p : {6000, 400, 1000}) snd_beep(p);
                }
            }
        } else {
            if (sv.collision_state != 0) {
                orb_message_box(-1, box);
                gx_shake(0);
                sv.collision_state = 0;
            }
            if (d[0] < 200 && d[1] < 200 && d[2] < 200) orb_message_box(0, box);
        }
    }
    if (!bounced) gx_shake(0);
}

CounterState counter_state;

void sta_draw_target_label() {
    const int16_t t = sv.target;
    // Each label is six characters, which with the terminator fits the 8 bytes; the 0 to 31 limit
    // on the number keeps it at two digits.
    char text[8] = {};
    if (t == sv.object_count + 2) {
        snprintf(text, sizeof text, " VADI ");
    } else if (t >= 0 && t < sv.space_count) {
        const int16_t source = sv.object_source[t];
        if (source == STA_DEBRIS_SOURCE) {
            snprintf(text, sizeof text, "DEBRIS");
        } else if (source >= 0 && source < 64) {
            const OrbitObject& o = pim_state.orbit_objects[source];
            if (o.kind == -1) snprintf(text, sizeof text, "FREE_P");
            // A contract number outside the state's range has no label.
            if (o.kind >= 1 && o.kind <= 3 && o.sat >= 0 && o.sat <= 31) snprintf(text, sizeof text, "SAT %02d", o.sat);
            if (o.kind == 4) snprintf(text, sizeof text, "ST_ORB");
        }
    }
    // A target without a label draws nothing, so whatever the panel already shows there stays.
    if (!text[0]) return;
    const bool shuttle = sv.in_shuttle != 0;
    gx_draw_text(text, shuttle ? 84 : 70, shuttle ? 180 : 10, 15, 92, 0, gx_screen, panel_font);
}

void sta_draw_counters(uint8_t final) {
    if (final) return;
    if (!fast_cpu) {
        if (counter_state.frame < 4) {
            ++counter_state.frame;
            return;
        }
        counter_state.frame = 0;
    }
    const bool shuttle = sv.in_shuttle != 0;
    const int16_t shift = shuttle ? 0 : 93;
    const int16_t y = shuttle ? 19 : 5;
    // One pixel stands for 400 units: a reserve of 8000 puts the mark at 123. The cap of 152 keeps
    // the two-pixel mark inside the bar, which ends at 153; the life gauge follows the same rule
    // from 167.
    int16_t approach = int16_t(sv.approach_reserve / 400 + 103);
    if (approach > 152) approach = 152;
    int16_t life = int16_t(sv.life_reserve / 400 + 167);
    if (life > 216) life = 216;
    counter_state.blink ^= 1;
    // Below 4000 the life mark shows only on every other drawing; the bar is still repainted,
    // which erases the old mark.
    const bool life_mark = sv.life_reserve >= 4000 || counter_state.blink;
    const struct {
        int16_t x1, g;
        bool mark;
    } gauges[2] = {{103, approach, true}, {167, life, life_mark}};
    for (const auto& g : gauges) {
        const int16_t x1 = int16_t(g.x1 + shift), x = int16_t(g.g + shift);
        mou_hide_in_rect(x1, y, int16_t(x1 + 50), int16_t(y + 1));
        gx_fill_rect(gx_screen, x1, y, int16_t(x1 + 50), int16_t(y + 1), 5);
        if (!g.mark) continue;
        gx_put_pixel(x, y, 3, gx_screen);
        gx_put_pixel(x, int16_t(y + 1), 3, gx_screen);
        gx_put_pixel(int16_t(x + 1), int16_t(y + 1), 3, gx_screen);
        gx_put_pixel(int16_t(x + 1), y, 15, gx_screen);
    }
}
