/*
 * Turns hits on the player's aircraft into lost health per system, and that loss into worse
 * flying. dmg_apply lowers one entry of dmg_percent, then refreshes the looks and the carried
 * stores. dmg_degrade_and_fly reads the same array each frame, spoils the controls and the
 * parameter block, and hands both to flight_frame. dmg_random_system and dmg_vector pick a system
 * and place its hit point without changing any health.
 */
#include "v32sim/game/damage.h"

#include "v32sim/files/exchange.h"
#include "v32sim/game/approach.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/random.h"

int16_t dmg_percent[DMG_SYSTEMS] = {100, 100, 100, 100, 100, 100, 100};
const int16_t dmg_armour[DMG_SYSTEMS] = {5, 5, 3, 3, 3, 3, 8};
const int16_t dmg_weapon_strength[DMG_WEAPONS] = {3, 4, 2, 3, 3, 2};
const uint8_t dmg_system_kind[DMG_SYSTEMS] = {3, 3, 3, 3, 2, 2, 2};
const Vec3 dmg_hit_points[DMG_SYSTEMS] = {{-125, 0, 0},  {125, 0, 0},    {-25, -25, 25},
                                          {25, -25, 25}, {-25, -125, 50}, {25, -125, 50},
                                          {0, 0, 0}};
const int16_t dmg_random_table[20] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6, 6, 6};
int16_t dmg_last_system = 0;
uint8_t dmg_hit_count = 0;
DmgDegradation dmg_degradation = {100, 100, {}, {}};
void (*wload_drop_unfit_hook)() = nullptr;

namespace {

Vec3 hit_vector;

int16_t random12() { return int16_t(random16() & 0x0FFF); }

// -60, 0 or +60 with the chances 40, 21 and 39 in a hundred.
int16_t three_way() {
    const int16_t r = int16_t(random12() % 100);
    return r < 40 ? int16_t(-60) : r > 60 ? int16_t(60) : int16_t(0);
}

// One frame of a disturbance; answers this frame's offset. A pulse that
// starts acts from the next frame on.
template <class Value>
int16_t pulse(DmgPulse& p, int16_t length, Value value) {
    int16_t offset = 0;
    const bool out = --p.countdown <= 0;
    if (out) p.countdown = 0;
    if (p.on) {
        offset = p.value;
        if (out) {
            p.on = 0;
            p.countdown = int16_t(random12() % 12);
        }
    } else if (out) {
        p.on = 1;
        // The countdown is lowered before it is tested, so 0 and 1 both give one active frame: a
        // length of 6 yields 1 to 5 frames, a length of 3 yields 1 or 2, and the pause set above
        // lasts 1 to 11.
        p.countdown = int16_t(random12() % length);
        p.value = value();
    }
    return offset;
}

// The stick replaced by the offset with the chance of the healthy
// average (as the original has it), else moved by it.
void disturb(int16_t* stick, int16_t offset, int16_t average) {
    if (offset == 0) return;
    // 41 spreads a percentage over the 12-bit random range: at 50 the limit is 2050 of 4096, about
    // half, and at 100 it is 4100, which every draw is below.
    if (random12() < int32_t(average) * 41) {
        *stick = offset;
    } else {
        const int32_t v = int32_t(*stick) + offset;
        *stick = int16_t(v < -256 ? -256 : v > 256 ? 256 : v);
    }
}

}  // namespace

// Lift and thrust already lost stay in the parameter block; enh_apply_model restores them by
// copying the loaded model again.
void dmg_reset() {
    for (int16_t& p : dmg_percent) p = 100;
    dmg_last_system = 0;
    dmg_hit_count = 0;
    dmg_degradation = DmgDegradation{100, 100, {}, {}};
}

void dmg_apply(int16_t weapon, int16_t system) {
    // Only the mission's first call is ignored: the count stops at 255
    // rather than wrapping back to a harmless 0.
    const bool first = dmg_hit_count == 0;
    if (dmg_hit_count < 255) ++dmg_hit_count;
    if (first) return;
    if (sim_in.invulnerable != 0) return;
    if (weapon < 0 || weapon >= DMG_WEAPONS || system < 0 || system >= DMG_SYSTEMS) return;
    // Weapon index 1 on a wing costs 4 * 100 / 5 = 80 points; a strength of 3 on an engine or tail
    // costs 100, its whole health in one hit.
    const int16_t amount = int16_t(dmg_weapon_strength[weapon] * 100 / dmg_armour[system]);
    acc_approach(&dmg_percent[system], 0, amount);
    dmg_update_states();
    if (wload_drop_unfit_hook) wload_drop_unfit_hook();
}

void dmg_update_states() {
    const DisplayObject* obj = flight_state.object;
    if (!obj) return;
    uint8_t* counters = r3_near(obj->anim_counters);
    if (!counters) return;
    for (int i = 0; i < DMG_SYSTEMS; ++i) {
        const int16_t p = dmg_percent[i];
        counters[i] = dmg_system_kind[i] == 3 ? (p >= 66 ? 0 : p >= 33 ? 1 : 2) : (p >= 50 ? 0 : 1);
    }
}

int16_t dmg_random_system() {
    int16_t s = dmg_random_table[random12() % 20];
    // A repeat moves on to the next index, 6 wrapping to 0. The last system starts at 0, so a
    // first draw of 0 gives 1.
    if (s == dmg_last_system) s = int16_t((s + 1) % DMG_SYSTEMS);
    dmg_last_system = s;
    return s;
}

Vec3* dmg_vector(int16_t system) {
    // An unknown system counts as the fuselage. The result is turned but not moved: it is an
    // offset that leaves out the aircraft's position.
    const Vec3 v = dmg_hit_points[system >= 0 && system < DMG_SYSTEMS ? system : int16_t(DMG_FUSELAGE)];
    if (flight_state.matrix)
        r3_rotate(&v, flight_state.matrix, &hit_vector);
    else
        hit_vector = v;
    return &hit_vector;
}

int16_t dmg_degrade_and_fly(FlightState* state, ControlInput* controls) {
    const int16_t* p = dmg_percent;
    AircraftParams* real = state->params;
    DmgDegradation& d = dmg_degradation;

    // Lift and thrust follow each fall of the averages; the losses
    // compound, each multiplying the already reduced value.
    const int16_t wings = int16_t((p[0] + p[1]) / 2);
    if (wings < d.wing_applied) {
        // With a coefficient of 1000, averages of 80 and then 60 leave 800 and then 480.
        real->lift_coeff = int16_t(int32_t(real->lift_coeff) * wings / 100);
        d.wing_applied = wings;
    }
    const int16_t engines = int16_t((p[2] + p[3]) / 2);
    if (engines < d.engine_applied) {
        real->max_thrust = int16_t(int32_t(real->max_thrust) * engines / 100);
        d.engine_applied = engines;
    }

    int16_t roll = 0, pitch = 0;
    if (p[0] < 50 || p[1] < 50) {
        // The value is drawn as a pulse starts and held until it ends. One weak wing pulls to a
        // fixed side; two weak wings pull at random.
        roll = pulse(d.roll, 6, [&] {
            if (p[0] < 50 && p[1] < 50) return three_way();
            return p[0] < 50 ? int16_t(-120) : int16_t(120);
        });
    }
    if (p[4] < 30 || p[5] < 30) pitch = pulse(d.pitch, 3, three_way);

    const int16_t tails = int16_t((p[4] + p[5]) / 2);
    disturb(&controls->stick_x, roll, wings);
    disturb(&controls->stick_y, pitch, tails);
    // flight_step then centres the rudder in the air, but on the ground takes it from the stick.
    if (tails < 40) controls->rudder = 0;

    int16_t result = 0;
    // One wing or the fuselage below 5 is enough, while tails and engines count as pairs: one dead
    // engine is survivable if the other has 10 or more. The flag is set again each frame because
    // flight_step can clear it.
    if (p[0] < 5 || p[1] < 5 || p[6] < 5 || p[4] + p[5] < 10 || p[2] + p[3] < 10) {
        state->flags |= FLIGHT_DEPARTED;
        real->roll_accel_out = 3000;
        result = 2;
    }
    // This comes last because flight_frame copies the parameter block on entry, so the losses
    // above already count in this frame.
    flight_frame(state, controls);
    return result;
}
