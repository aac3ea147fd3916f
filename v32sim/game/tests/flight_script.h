// The flight test's fixed script: a take-off roll, the rotation, a climb,
// a turn at 60 degrees of bank, a stall and its recovery, the descent and
// the touchdown, flown frame by frame at the frame-time scale 256 through
// the damage stage and the flight model. The pilot is a few fixed rules
// on the state (hold this pitch, this bank), so the same run always gives
// the same flight. The test program draws it; the game's tests check it.
#pragma once
#include "v32sim/game/damage.h"
#include "v32sim/game/flight.h"
#include "v32sim/world/random.h"
#include "v32sim/world/time.h"

#include <cstdint>
#include <cstring>

namespace flight_script {

enum Phase : uint8_t { ROLL, ROTATE, CLIMB, TURN, ROLL_OUT, STALL, RECOVER, DESCEND, FLARE, STOPPED };
inline const char* const phase_names[] = {"roll", "rotate", "climb", "turn", "roll out",
                                          "stall", "recover", "descend", "flare", "stopped"};

// One frame's record.
struct Sample {
    int32_t x, y, z;
    int16_t pitch, roll, heading;
    int16_t speed, climb;
    uint8_t flags, severity, phase;
    int16_t stick_x, stick_y;  // after the damage
};
inline bool same(const Sample& a, const Sample& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.pitch == b.pitch && a.roll == b.roll &&
           a.heading == b.heading && a.speed == b.speed && a.climb == b.climb && a.flags == b.flags &&
           a.severity == b.severity && a.phase == b.phase && a.stick_x == b.stick_x && a.stick_y == b.stick_y;
}

inline constexpr int MAX_FRAMES = 1400;
inline constexpr int16_t DEG = 182;  // angle units a degree

struct Run {
    Sample samples[MAX_FRAMES];
    int count = 0;
    uint8_t severity = 0;   // at the touchdown
    uint8_t flags_seen = 0;  // every flag that was set on some frame
    int touchdown = -1;      // the frame
};

inline int16_t clamp16(int32_t v, int32_t m) { return int16_t(v < -m ? -m : v > m ? m : v); }

// The pilot: the controls for the phase, and the phase's end.
struct Pilot {
    Phase phase = ROLL;
    int frames = 0;  // in the phase
    int16_t turn_start = 0;

    void next(Phase p) {
        phase = p;
        frames = 0;
    }
    // The stick that gives the shaped deflection d (the model squares it).
    static int16_t unshape(int32_t d) {
        const int32_t m = d < 0 ? -d : d;
        int32_t r = 0;
        while ((r + 1) * (r + 1) <= m * 256 && r < 256) ++r;
        return int16_t(d < 0 ? -r : r);
    }
    // Stick y toward a pitch, stick x toward a bank: a rate a third of the
    // error (a sixth for the bank), less the rate already flown.
    static int16_t hold_pitch(const FlightState& s, int32_t target) {
        const int32_t rate = (target - s.object->attitude.pitch) / 3 - s.pitch_rate / 2;
        return unshape(clamp16(rate * 256 / 400, 256));
    }
    static int16_t hold_bank(const FlightState& s, int32_t target) {
        const int32_t rate = (target - s.object->attitude.roll) / 6 - s.roll_rate / 2;
        return unshape(clamp16(rate * 256 / 1200, 256));
    }
    // The pitch that brings the climb rate (world z velocity) to the target.
    static int32_t pitch_for_climb(const FlightState& s, int32_t climb, int32_t base) {
        const int32_t t = base + (climb - s.world_velocity.z) * 10;
        return t < -10 * DEG ? -10 * DEG : t > 10 * DEG ? 10 * DEG : t;
    }
    // The throttle that holds a speed.
    static int16_t throttle_for(const FlightState& s, int32_t speed) {
        const int32_t t = 100 + (speed - s.body_velocity.y) / 2;
        return int16_t(t < 0 ? 0 : t > 256 ? 256 : t);
    }

    ControlInput controls(const FlightState& s) {
        const int32_t z = s.object->position.z;
        const int16_t speed = s.body_velocity.y;
        const int16_t heading = s.object->attitude.heading;
        ++frames;
        switch (phase) {
        case ROLL:
            if (speed > 620) next(ROTATE);
            return {0, 0, 0, 256};
        case ROTATE:
            if (z > 67 + 60) next(CLIMB);
            return {0, 160, 0, 256};
        case CLIMB:
            if (z > 2500) {
                next(TURN);
                turn_start = heading;
            }
            return {hold_bank(s, 0), hold_pitch(s, 10 * DEG), 0, 256};
        case TURN: {
            // Round by half a turn at 60 degrees of bank, the height held.
            const int16_t turned = int16_t(heading - turn_start);
            if (frames > 20 && (turned > 0 ? turned : -turned) > 0x7000) next(ROLL_OUT);
            const int32_t hold = s.scaled[5] < 0 ? 256 : 120;
            return {hold_bank(s, 60 * DEG), clamp16(hold_pitch(s, 2 * DEG) + hold, 256), 0, 256};
        }
        case ROLL_OUT:
            if (frames > 30) next(STALL);
            return {hold_bank(s, 0), hold_pitch(s, 0), 0, 200};
        case STALL:
            // Throttle off, the stick fully back until the aircraft departs
            // and a little after.
            if ((s.flags & FLIGHT_DEPARTED) && frames > 5) next(RECOVER);
            if (frames > 200) next(RECOVER);
            return {hold_bank(s, 0), 256, 0, 0};
        case RECOVER:
            // Nose down with full power until flying fast again, then level.
            if (frames > 40 && speed > 900 && !(s.flags & FLIGHT_DEPARTED)) next(DESCEND);
            return {0, speed < 900 ? hold_pitch(s, -15 * DEG) : hold_pitch(s, 0), 0, 256};
        case DESCEND:
            // Down at a sink of a sixth of the height (200 at most), 30 on
            // the approach, at a speed of 720 with the wings level.
            if (z < 67 + 120) next(FLARE);
            {
                const int32_t sink = (z - 67) / 6;
                const int32_t climb = sink > 200 ? -200 : sink < 30 ? -30 : -sink;
                return {hold_bank(s, 0), hold_pitch(s, pitch_for_climb(s, climb, 3 * DEG)), 0, throttle_for(s, 720)};
            }
        case FLARE:
            // Sinking 10, the power coming off; on the wheels the nose down
            // until the roll-out is slow.
            if (z <= 67 && speed < 100) next(STOPPED);
            if (z > 67) return {hold_bank(s, 0), hold_pitch(s, pitch_for_climb(s, -10, 4 * DEG)), 0, throttle_for(s, 600)};
            return {0, 0, 0, 0};
        case STOPPED:
            return {0, 0, 0, 0};
        }
        return {0, 0, 0, 0};
    }
};

// The whole flight from the runway's start, the left wing damaged to the
// percentage given (100: healthy). Uses and resets the model's globals.
inline void fly(Run* run, const uint8_t* model, int16_t left_wing, int frames = MAX_FRAMES) {
    static AircraftParams params;
    static DisplayObject object;
    static Matrix matrix;
    std::memcpy(&params, model, sizeof params);
    flight_gravity = int16_t(model[114] | model[115] << 8);
    flight_distance_scale = int16_t(model[116] | model[117] << 8);
    std::memcpy(random_table, random_table_initial, sizeof random_table);
    random_i = 24;
    random_j = 55;
    time_reset();
    time_set_scale(256);
    inp_keyboard_steering = 0;
    dmg_reset();
    dmg_percent[DMG_LEFT_WING] = left_wing;
    object = DisplayObject{};
    object.position = LVec3{0, 0, params.gear_height};
    object.attitude = Angles{params.rest_pitch, 0, 0};
    flight_init(&flight_state, &object, &params, &matrix, 0);
    flight_state.top_speed = params.top_speed;

    Pilot pilot;
    run->count = 0;
    run->severity = 0;
    run->flags_seen = 0;
    run->touchdown = -1;
    bool airborne = false;
    for (int f = 0; f < frames && f < MAX_FRAMES; ++f) {
        ControlInput c = pilot.controls(flight_state);
        dmg_degrade_and_fly(&flight_state, &c);
        const FlightState& s = flight_state;
        const LVec3 p = object.position;
        const Angles a = object.attitude;
        Sample& out = run->samples[run->count++];
        out = Sample{p.x, p.y, p.z, a.pitch, a.roll, a.heading, s.body_velocity.y, s.world_velocity.z,
                     s.flags, s.landing_severity, uint8_t(pilot.phase), c.stick_x, c.stick_y};
        run->flags_seen |= s.flags;
        if (p.z > params.gear_height + 30) airborne = true;
        if (airborne && run->touchdown < 0 && p.z <= params.gear_height && pilot.phase >= DESCEND) {
            run->touchdown = f;
            run->severity = s.landing_severity;
        }
        if (pilot.phase == STOPPED) break;
    }
    time_reset();
}

}  // namespace flight_script
