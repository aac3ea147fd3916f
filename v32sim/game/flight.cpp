#include "v32sim/game/flight.h"

#include "v32sim/game/approach.h"
#include "v32sim/world/time.h"

#include <algorithm>

AircraftParams flight_params;
int16_t flight_gravity;
int16_t flight_distance_scale;
FlightState flight_state;

namespace {

AircraftParams work_params;

// Wrapping to the 16 bits of the original's registers.
int16_t w16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
// |a|, with 0x8000 taken as 0x7FFF.
int16_t abs16(int16_t a) { return a == INT16_MIN ? int16_t(0x7FFF) : a < 0 ? int16_t(-a) : a; }
// An absolute angle's distance from level: 0 to 90 degrees.
int16_t fold(int16_t a) { return a <= 0x4000 ? a : int16_t(0x7FFF - a); }
// The signed 16 x 16 product shifted right by n, in a word.
int16_t mul_shr(int32_t a, int32_t b, int n) { return w16((int32_t(int16_t(a)) * int16_t(b)) >> n); }
int16_t clamp_to(int32_t a, int32_t m) { return int16_t(a < -m ? -m : a > m ? m : a); }
int16_t dt(int32_t v) { return time_scale_dither(int16_t(v)); }

Vec3 to_world(const Vec3& body, const Matrix* m) {
    Vec3 out;
    r3_rotate(&body, m, &out);
    return out;
}

Vec3 to_body(const Vec3& world, const Matrix* m) {
    Matrix t = *m;
    r3_transpose(&t);
    Vec3 out;
    r3_rotate(&world, &t, &out);
    return out;
}

// The packed vector's components by index, by value.
int16_t get_axis(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
void set_axis(Vec3& v, int i, int16_t value) {
    if (i == 0) v.x = value;
    else if (i == 1) v.y = value;
    else v.z = value;
}

// A rate toward its target with the acceleration `out` while it grows away
// from 0 and `back` otherwise, scaled down near the target (k of 32..256
// in 1/256 of the full-stick rate) and never past it.
void approach_rate(int16_t* rate, int16_t target, int16_t out, int16_t back, int16_t full) {
    const int16_t r = *rate;
    if (r == target) return;
    const bool up = target > r;
    const bool away = up ? r >= 0 : r <= 0;
    int32_t a = abs16(away ? out : back);
    if (!up) a = -a;
    int32_t k = abs16(fx_div32_sat((int32_t(target) - r) * 256, full));
    k = std::clamp<int32_t>(k, 32, 256);
    a = mul_shr(a, k, 8);
    int32_t n = int32_t(r) + dt(a);
    if (up ? n > target : n < target) n = target;
    *rate = int16_t(n);
}

void evaluate_landing(FlightState* s, const AircraftParams& P, const Angles& att) {
    const int16_t speed = s->body_velocity.y;
    uint8_t sev = s->landing_severity;
    if (att.pitch > P.land_pitch_max || att.pitch < P.land_pitch_min || abs16(att.roll) > P.land_roll_max ||
        speed > P.land_speed_max) {
        const uint8_t v = speed <= P.land_speed_max / 2 ? 1 : speed > P.land_speed_max ? 3 : 2;
        sev = std::max(sev, v);
    }
    const int32_t sink = -int32_t(s->world_velocity.z);
    if (sink > P.land_sink_max) {
        const uint8_t v = sink <= 2 * int32_t(P.land_sink_max) ? 1 : sink > 4 * int32_t(P.land_sink_max) ? 3 : 2;
        sev = std::max(sev, v);
    }
    s->landing_severity = sev;
}

void scale_velocities(FlightState* s) {
    const int16_t k = flight_distance_scale;
    const Vec3 b = s->body_velocity, w = s->world_velocity;
    const int16_t v[6] = {b.x, b.y, b.z, w.x, w.y, w.z};
    for (int i = 0; i < 6; ++i) s->scaled[i] = w16((int32_t(v[i]) * k) >> 10);
}

} // namespace

void flight_init(FlightState* s, DisplayObject* object, AircraftParams* params, Matrix* matrix, int16_t throttle) {
    s->object = object;
    s->params = params;
    s->matrix = matrix;
    s->roll_rate = s->pitch_rate = 0;
    s->flags = 0;
    s->landing_severity = 0;
    s->rudder = 0;
    for (int i = 0; i < 3; ++i) s->velocity_carry[i] = s->drag_carry[i] = s->position_carry[i] = 0;
    s->turn_memory = 0;
    s->body_velocity = Vec3{0, 0, 0};
    s->lift_memory = s->side_memory = int16_t(0x8000);
    const Angles a = object->attitude;
    r3_build_matrix(&a, matrix);
    // No drag along the flight path leaves the speed 0.
    if (params->drag_y != 0)
        s->body_velocity.y = fx_div32_sat(4 * int32_t(throttle) * params->max_thrust, params->drag_y);
    s->world_velocity = to_world(s->body_velocity, matrix);
    // Saturating like the speed: a zero drag gives 32767, or 0 without thrust.
    params->top_speed = fx_div32_sat(int32_t(params->max_thrust) * 1024, params->drag_y);
    scale_velocities(s);
}

void flight_frame(FlightState* s, const ControlInput* controls) {
    AircraftParams* real = s->params;
    work_params = *real;
    work_params.slip_bank_limit = 0;
    work_params.nose_full_speed = w16(int32_t(real->rotation_speed) + real->rotation_speed / 2);
    work_params.unused_80 = 0;
    work_params.stall_model = 1;
    // The keys give full deflection at once: softer accelerations.
    if (inp_keyboard_steering) {
        work_params.roll_accel_out = int16_t(work_params.roll_accel_out / 4);
        work_params.pitch_accel_out = int16_t(work_params.pitch_accel_out / 4);
    }
    s->params = &work_params;
    const int16_t scale = time_scale();
    if (scale > 255) {
        time_set_scale(int16_t(scale >> 1));
        flight_step(s, controls);
        flight_step(s, controls);
        time_set_scale(scale);
    } else {
        flight_step(s, controls);
    }
    // The damage's lasting changes of the real block act from the next frame.
    s->params = real;
}

void flight_step(FlightState* s, const ControlInput* c) {
    const AircraftParams& P = *s->params;
    DisplayObject* obj = s->object;
    const bool ground = obj->position.z <= P.gear_height;
    auto departed = [s] { return (s->flags & FLIGHT_DEPARTED) != 0; };

    // 1. Stick shaping; the attitude and world velocity at entry.
    int16_t sx = mul_shr(c->stick_x, abs16(c->stick_x), 8);
    int16_t sy = mul_shr(c->stick_y, abs16(c->stick_y), 8);
    const Angles a0 = obj->attitude;
    const Vec3 w0 = s->world_velocity;
    Vec3 body = s->body_velocity;
    const int16_t speed = body.y;  // the forward speed at entry
    const int16_t aroll = abs16(a0.roll), apitch = abs16(a0.pitch);

    // 2. Angle of attack: the angle whose tangent is -z over the forward
    // speed (positive when the air meets the wing from below); sideslip the
    // same with x.
    s->alpha = int16_t(fx_atan2(body.y, w16(-int32_t(body.z))));
    int16_t beta = int16_t(fx_atan2(body.y, body.x));
    if (abs16(beta) < 0xB6) beta = 0;

    // 3. Push halved in a bank; pull reduced by the bank.
    if (sy < 0 && aroll > 0x1000 && aroll < 0x6FFF) {
        sy = int16_t(sy - (sy >> 1));
    } else if (P.bank_push != 0 && sy > 0) {
        const int16_t t = int16_t(0x400 - std::min<int16_t>(int16_t(apitch >> 3), 0x400));
        int16_t u = mul_shr(P.bank_push, t, 10);
        u = mul_shr(u, fold(aroll) >> 4, 10);
        sy = w16(int32_t(sy) - mul_shr(sy, u, 10));
    }

    // 4. Roll axis, then the wings-levelling.
    int16_t correction = 0;
    if (!departed() && !ground) {
        const int16_t r = mul_shr(sx, P.roll_bias, 10);
        const int16_t command = sx > 0 ? w16(int32_t(sx) + r) : w16(int32_t(sx) - r);
        const int16_t target = mul_shr(command, P.roll_rate_max, 8);
        approach_rate(&s->roll_rate, target, P.roll_accel_out, P.roll_accel_back, P.roll_rate_max);
        if (P.wings_level_rate != 0 && apitch < 0x2000) {
            int32_t k;
            if (a0.roll > 0)
                k = std::max<int32_t>(-int32_t(a0.roll), dt(-int32_t(P.wings_level_rate)));
            else
                k = std::min<int32_t>(-int32_t(a0.roll) - 1, dt(P.wings_level_rate));
            correction = (k > -10 && k < 10) ? int16_t(0) : int16_t(k);
        }
    }

    // 5. Pitch axis, with the angle-of-attack limiter.
    if (!(ground && speed <= P.rotation_speed)) {
        const int16_t A = abs16(s->alpha);
        int32_t command, E;
        if (A < 0x2EE0) {
            command = sy;
            int32_t L = 0x4B0;
            const int16_t f = fold(aroll);
            if (f > 0x800) L -= f >> 3;
            if (L < 0 || ground) L = 0;
            E = A < L ? 0 : int32_t(s->alpha) - (s->alpha < 0 ? -L : L);
        } else {
            command = 0;
            E = std::max<int32_t>(0x7FFF - A, 200);
            if (s->alpha < 0) E = -E;
        }
        int16_t g = P.alpha_limiter;
        if (ground) g = speed < P.nose_full_speed ? 0 : 300;
        // A departed aircraft feels the whole excess.
        if (!departed()) E = mul_shr(E, g, 10);
        const int16_t cmd = clamp_to(command - E / 4, 512);
        const int16_t target = mul_shr(cmd, P.pitch_rate_max, 8);
        approach_rate(&s->pitch_rate, target, P.pitch_accel_out, P.pitch_accel_back, P.pitch_rate_max);
    }

    // 6. Yaw from bank: the turn rate T.
    int16_t T = 0;
    if (!departed() && !ground && P.bank_yaw_right != 0) {
        const int16_t p = int16_t(apitch / 2 + apitch / 8);
        if (p < 0x2000) {
            const int32_t b = std::min<int32_t>(int32_t(fold(aroll)) * 3 / 2, 0x4000);
            const int16_t sn = mul_shr(fx_sin(uint16_t(b)), 0x2000 - p, 14);
            if (sn > 0) T = mul_shr(a0.roll > 0 ? -int32_t(P.bank_yaw_right) : P.bank_yaw_left, sn, 13);
        }
    }

    // 7. Rudder: it ramps against the pedal's sign, which turns the nose
    // toward the pedal in step 8.
    if (c->rudder != 0) {
        if ((s->rudder > 0 && c->rudder > 0) || (s->rudder < 0 && c->rudder < 0))
            s->rudder = 0;
        else
            s->rudder = clamp_to(int32_t(s->rudder) - (c->rudder > 0 ? dt(P.rudder_rate) : -dt(P.rudder_rate)), 256);
    } else {
        s->rudder = ground ? w16(-int32_t(sx)) : int16_t(0);
    }
    s->rudder = clamp_to(s->rudder, 256);

    // 8. Sideslip yaw. The working copy's offset 44 is 0, so the bank limit
    // it would set is never consulted.
    int16_t body_yaw = 0;
    bool slip_to_body = false;
    {
        const int16_t ab = abs16(beta);
        int32_t y;
        if (ab < 0x2EE0) {
            y = fold(aroll) > 5000 ? beta / 4 : beta;
            const int32_t rudder = ground ? 2 * int32_t(s->rudder) : s->rudder;
            y = y / 4 - 16 * rudder;
        } else {
            y = std::clamp<int32_t>(0x7FFF - ab, 50, 3000) * 2;
            if (beta < 0) y = -y;
        }
        int16_t Y = mul_shr(P.slip_yaw, -y, 12);
        const int16_t quarter = int16_t(P.rotation_speed / 4);
        if (ground && speed < quarter) Y = fx_div32_sat(int32_t(Y) * speed, quarter);
        if (ground || (apitch < 0x800 && aroll < 0x800)) {
            T = w16(int32_t(T) + Y);
        } else {
            body_yaw = Y;
            slip_to_body = Y != 0;
        }
    }

    // 9. Throttle yaw.
    if (c->throttle != 0) {
        int32_t t = T != 0 ? abs16(mul_shr(T, fold(aroll), 14)) : 0;
        t = w16(t + s->pitch_rate);
        if (P.throttle_yaw != 0 && t != 0)
            body_yaw = w16(int32_t(body_yaw) + mul_shr(t, mul_shr(P.throttle_yaw, c->throttle, 8), 10));
    }

    // 10. On the wheels: level the wings, settle the nose onto its rest.
    if (ground) {
        s->flags &= uint8_t(~FLIGHT_DEPARTED);
        int16_t d = clamp_to(-int32_t(a0.roll), P.settle_rate);
        if (abs16(d) < P.snap_threshold)
            s->roll_rate = 0;
        else
            acc_approach(&s->roll_rate, d, dt(P.settle_rate / 4));
        if (speed <= P.rotation_speed) {
            d = clamp_to(int32_t(P.rest_pitch) - a0.pitch, P.settle_rate);
            if (d == 0)
                s->pitch_rate = 0;
            else
                acc_approach(&s->pitch_rate, d, dt(P.settle_rate / 4));
        }
    }

    // 11. Spin. The roll acceleration works against the roll rate's sign,
    // scaled by (k - 128) / 1024 with k = 256 plus the stick toward the
    // spin: with P[22] = 400 and a roll rate of +300, a centred stick gives
    // k = 256 and a change of -400 x 128 / 1024 = -50 a frame (the spin
    // brakes); full right stick k = 512, -150; full left stick k = 0, +50
    // (the spin grows). A negative rate mirrors it (k = 256 - stick x).
    if (departed() && (s->flags & FLIGHT_SPIN)) {
        int32_t a, k;
        if (s->roll_rate > 0) {
            a = -int32_t(P.roll_accel_out);
            k = 256 + sx;
        } else {
            a = P.roll_accel_out;
            k = 256 - sx;
        }
        s->roll_rate = clamp_to(int32_t(s->roll_rate) + dt(mul_shr(a, k - 128, 10)), P.spin_roll_rate);
    }

    // 12. The rates turn the aircraft about its own axes.
    Angles att = a0;
    if (s->pitch_rate != 0 || s->roll_rate != 0 || body_yaw != 0 || correction != 0) {
        const int16_t dp = dt(s->pitch_rate);
        const int16_t dr = w16(int32_t(dt(s->roll_rate)) + correction);
        const int16_t dy = dt(body_yaw);
        const Angles inc{dp, dr, dy};
        Matrix r, p;
        r3_build_matrix(&inc, &r);
        r3_matrix_mul(&r, s->matrix, &p);
        r3_matrix_angles(&p, &att);
        if (ground && body_yaw == 0) att.heading = a0.heading;
    }

    // 13. Wings-level snap.
    if (s->roll_rate == 0 && s->pitch_rate == 0 && !slip_to_body && !departed() && abs16(att.pitch) < 0xE38 &&
        abs16(att.roll) < P.snap_threshold)
        att.roll = 0;

    // 14. The turn, smoothed while it grows.
    if (abs16(T) > s->turn_memory) T = int16_t((3 * int32_t(s->turn_memory) + T) / 4);
    s->turn_memory = T;
    att.heading = w16(int32_t(att.heading) + dt(T));
    if (ground && att.pitch > P.rest_pitch) {
        att.pitch = P.rest_pitch;
        s->pitch_rate = 0;
    }
    obj->attitude = att;

    // 15. The matrix follows an attitude that moved by 16 units or more.
    if (((att.pitch ^ a0.pitch) | (att.roll ^ a0.roll) | (att.heading ^ a0.heading)) & 0xFFF0) {
        r3_build_matrix(&att, s->matrix);
        body = to_body(s->world_velocity, s->matrix);
    }

    // 16. Stall and spin: a departure needs the warning of the step before.
    const bool stalled = abs16(s->alpha) > P.stall_alpha;
    uint8_t f = s->flags;
    if (P.stall_model == 0 || ground) {
        f &= uint8_t(~FLIGHT_DEPARTED);
    } else if (!(f & FLIGHT_DEPARTED)) {
        if (stalled && (f & FLIGHT_STALL_WARNING)) {
            f = uint8_t((f | FLIGHT_DEPARTED) & ~FLIGHT_SPIN);
            s->pitch_rate = 0;
            if (P.spin_threshold != 0) {
                const int32_t d = int32_t(fx_div32_sat(int32_t(s->roll_rate) * 256, P.roll_rate_max)) - sx;
                if ((d < 0 ? -d : d) > P.spin_threshold) {
                    f |= FLIGHT_SPIN;
                    s->roll_rate = d < 0 ? w16(-int32_t(P.spin_roll_rate)) : P.spin_roll_rate;
                }
            }
        }
    } else if (f & FLIGHT_SPIN) {
        if (!stalled && abs16(s->roll_rate) < P.roll_rate_max) f &= uint8_t(~FLIGHT_SPIN);
    } else if (!stalled) {
        f &= uint8_t(~FLIGHT_DEPARTED);
    }
    if (f & FLIGHT_OVERSPEED) f = uint8_t((f | FLIGHT_DEPARTED) & ~FLIGHT_SPIN);
    if (!(f & FLIGHT_DEPARTED) && !ground && abs16(s->alpha) > P.stall_alpha - P.stall_alpha / 4)
        f |= FLIGHT_STALL_WARNING;
    else
        f &= uint8_t(~FLIGHT_STALL_WARNING);
    s->flags = f;
    const bool gone = (f & FLIGHT_DEPARTED) != 0;

    // 17. The lift fades toward the ceiling (4096 full).
    bool faded = false;
    int16_t fade = 4096;
    const int32_t z = obj->position.z;
    const int32_t ceiling = P.ceiling;
    if (ceiling != 0 && z > ceiling - 3346) {
        faded = true;
        fade = int16_t(std::max<int32_t>(ceiling + 750 - z, 0));
    }

    // 18. Lift: on the ground only when pulling well past the rotation speed.
    int16_t acc[3] = {0, 0, 0};
    if (!gone && !stalled && fade != 0 && (!ground || (int32_t(body.y) > 2 * int32_t(P.rotation_speed) && sy > 0))) {
        const int16_t ca = clamp_to(s->alpha, 0x1000);
        const int16_t v = fx_div32_sat(int32_t(body.y) * 16384, fx_cos(uint16_t(ca)));
        int16_t L = mul_shr(v, P.lift_coeff, 10);
        if (ground) L = w16(int32_t(L) + L / 2);
        if (faded) L = mul_shr(L, fade, 12);
        L = mul_shr(L, clamp_to(int32_t(s->alpha) + P.stall_alpha / 4, 0x1000), 12);
        if (s->lift_memory != int16_t(0x8000)) L = int16_t((int32_t(L) + s->lift_memory) / 2);
        s->lift_memory = L;
        acc[2] = w16(int32_t(acc[2]) + L);
    } else {
        s->lift_memory = int16_t(0x8000);
    }

    // 19. Side force.
    if (P.side_coeff != 0 && beta != 0 && !gone && !ground && fade != 0) {
        int16_t S = mul_shr(body.y, P.side_coeff, 10);
        if (faded) S = mul_shr(S, fade, 12);
        S = mul_shr(S, -int32_t(clamp_to(beta, 0x1000)), 12);
        if (s->side_memory != int16_t(0x8000)) S = int16_t((int32_t(S) + s->side_memory) / 2);
        s->side_memory = S;
        acc[0] = w16(int32_t(acc[0]) + S);
    }

    // 20. Thrust, a quarter of it on the wheels.
    int16_t thrust = mul_shr(P.max_thrust, c->throttle, 8);
    if (ground) thrust = int16_t(thrust / 4);
    acc[1] = w16(int32_t(acc[1]) + thrust);

    // 21. Gravity in aircraft axes.
    {
        const Vec3 g = to_body(Vec3{0, 0, w16(-int32_t(flight_gravity))}, s->matrix);
        acc[0] = w16(int32_t(acc[0]) + g.x);
        acc[1] = w16(int32_t(acc[1]) + g.y);
        acc[2] = w16(int32_t(acc[2]) + g.z);
    }

    // 22. Drag, the fractions carried.
    {
        int32_t extra = 0;
        if (ground) {
            extra = P.rolling_drag + ((int32_t(P.pitch_ground_drag) * std::min<int16_t>(abs16(att.pitch), 0x800)) >> 11);
        } else if (!stalled && P.turn_drag != 0 && abs16(att.pitch) < 6000) {
            const int16_t turned = abs16(w16(int32_t(att.heading) - a0.heading));
            extra = (int32_t(std::min<int16_t>(turned, 300)) * P.turn_drag) >> 10;
        }
        int32_t cy = P.drag_y + extra;
        if (ground) cy /= 4;
        const int32_t coeff[3] = {P.drag_x, cy, P.drag_z};
        for (int i = 0; i < 3; ++i) {
            const int32_t total = -(int32_t(get_axis(body, i)) * std::min<int32_t>(coeff[i], 800)) + s->drag_carry[i];
            s->drag_carry[i] = int16_t(total % 1024);
            acc[i] = w16(int32_t(acc[i]) + total / 1024);
        }
    }

    // 23. Integration by the frame-time scale, the fractions carried.
    for (int i = 0; i < 3; ++i) {
        int16_t v = acc[i], fraction = 0;
        time_scale_velocity(&v, &fraction);
        int32_t carry = int32_t(s->velocity_carry[i]) + fraction;
        if (carry >= 1024) {
            v = w16(int32_t(v) + 1);
            carry -= 1024;
        } else if (carry <= -1024) {
            v = w16(int32_t(v) - 1);
            carry += 1024;
        }
        s->velocity_carry[i] = int16_t(carry);
        set_axis(body, i, w16(int32_t(get_axis(body, i)) + v));
    }
    if (body.x > 0) --body.x;
    else if (body.x < 0) ++body.x;
    s->body_velocity = body;
    s->world_velocity = to_world(body, s->matrix);

    // 24. Parked, or moved by the mean of the two world velocities.
    LVec3 pos = obj->position;
    if (ground && c->throttle <= 40 && speed <= 12) {
        s->body_velocity = s->world_velocity = Vec3{0, 0, 0};
    } else {
        const Vec3 w1 = s->world_velocity;
        const int16_t now[3] = {w1.x, w1.y, w1.z}, before[3] = {w0.x, w0.y, w0.z};
        int32_t p[3] = {pos.x, pos.y, pos.z};
        for (int i = 0; i < 3; ++i) {
            const int16_t v = dt((int32_t(now[i]) + before[i]) / 2);
            const int32_t moved = int32_t(v) * flight_distance_scale + s->position_carry[i];
            s->position_carry[i] = int16_t(moved % 1024);
            p[i] = int32_t(uint32_t(p[i]) + uint32_t(moved / 1024));
        }
        pos = LVec3{p[0], p[1], p[2]};
    }

    // 25. Ground contact.
    if (pos.z <= P.gear_height) {
        if (!ground) evaluate_landing(s, P, att);
        pos.z = P.gear_height;
        if (s->world_velocity.z < 0) s->world_velocity.z = 0;
        s->body_velocity = to_body(s->world_velocity, s->matrix);
        s->body_velocity.x = 0;
        s->flags &= uint8_t(~(FLIGHT_DEPARTED | FLIGHT_SPIN | FLIGHT_STALL_WARNING));
    }
    obj->position = pos;

    // 26. Overspeed: bit 4 stays for the mission.
    s->flags &= uint8_t(~FLIGHT_NEAR_OVERSPEED);
    if (P.overspeed != 0) {
        const int16_t v = s->body_velocity.y;
        if (v > P.overspeed)
            s->flags |= FLIGHT_OVERSPEED;
        else if (v > P.overspeed - P.overspeed / 8)
            s->flags |= FLIGHT_NEAR_OVERSPEED;
    }

    // 27.
    scale_velocities(s);
}

int32_t flight_altitude() { return flight_state.object ? flight_state.object->position.z : 0; }
