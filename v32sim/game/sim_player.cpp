// The player aircraft's part of the flight: set-up, the step, the gear,
// ground contact, the crash sequence and the pull-up warning.
#include "v32sim/files/exchange.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/enhance.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/units.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/impact.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/time.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"

// Runs the player aircraft through set-up and one step per call. sim_player_setup needs
// flight_state.object, which the start hook points at the own aircraft; without it set-up and step
// return at once. A step finds the ground, settles contact with it, hands the stick to the damage
// and flight code, then measures the distance ahead for the pull-up warning. sim_crash_state links
// the steps: once it is set without invulnerability, later steps run the crash countdown instead
// of flying, and its end clears sim_continue.
DisplayObject sim_own_object{};
Matrix sim_own_matrix{};
LVec3 sim_restart_position{};
Angles sim_restart_attitude{};
LVec3 sim_previous_position{};
Angles sim_previous_attitude{};
Matrix sim_previous_matrix{};
int16_t sim_gear_word = -1;
int16_t sim_landed = 0;
int16_t sim_crash_state = 0;
int16_t sim_destroyed = 0;
int16_t sim_crash_timer = 0;
int16_t sim_pull_up_timer = 0, sim_pull_up_blink = 0;
uint16_t sim_step_count = 0;
int16_t sim_rudder = 0;
int16_t sim_engine_value = 0;
int32_t sim_ground_height = 0;
int16_t sim_ground_kind = -1;
int32_t sim_ground_distance = 0;

namespace {

constexpr int16_t OPTIONAL_CRASH_ENTRY = 27;
constexpr int16_t STICK_MAX = 256;
constexpr int32_t NOTHING_AHEAD = 1000000;

// The own aircraft's ground contact, kept from step to step.
GroundContact own_contact{};
// Without counters of its own (a shape of fewer channels), the gear state
// is kept here.
uint8_t spare_gear_byte = SIM_GEAR_DOWN;

DisplayObject* own() { return flight_state.object; }

bool invulnerable() { return sim_in.invulnerable != 0; }

bool cockpit_views() { return view_state.mode >= 0 && view_state.mode <= 2; }

void play(int16_t effect) {
    if (sfx_play_hook) sfx_play_hook(effect, nullptr);
}

// The gear state sits inside the shape's animation counters, so it depends on the object's current
// shape: more than 7 channels are needed for byte 7 to exist. The pointer is fetched anew for each
// use, since a change of shape or a registration can move the state.
uint8_t* gear_byte() {
    const DisplayObject* o = own();
    if (o && o->anim_counters && ts_anim_channels(o->shape) > SIM_GEAR_BYTE)
        return r3_near(o->anim_counters) + SIM_GEAR_BYTE;
    return &spare_gear_byte;
}

void save_restart() {
    if (!own()) return;
    sim_restart_position = own()->position;
    sim_restart_attitude = own()->attitude;
}

void build_matrix() {
    if (own() && flight_state.matrix) {
        const Angles a = own()->attitude;
        r3_build_matrix(&a, flight_state.matrix);
    }
}

// Doubled in 32 bits before the clamp, so large values cannot wrap: 100 gives 200, while 200 gives
// 400 and is cut to 256.
int16_t clamp_stick(int16_t v) {
    const int32_t d = int32_t(v) * 2;
    return int16_t(d > STICK_MAX ? STICK_MAX : d < -STICK_MAX ? -STICK_MAX : d);
}

// The ground object under the aircraft: its height and kind, or 0 and -1.
void find_ground() {
    sim_ground_height = 0;
    sim_ground_kind = -1;
    const LVec3 p = own()->position;
    // The length of the two scaled components goes to the contact search as this step's travel.
    const int32_t step = vec2_length(flight_state.scaled[3], flight_state.scaled[4]);
    // Without contact the height stays 0 and the kind -1, which touch_ground treats as ground to
    // roll on at height 0.
    if (!ter_ground_contact(&own_contact, &p, step, world_solid_list, world_solid_count)) return;
    const auto* carrier = reinterpret_cast<const DisplayObject*>(r3_near(own_contact.carrier));
    const ShapeHeader* h = carrier ? ts_shape(carrier->shape) : nullptr;
    sim_ground_height = own_contact.height;
    sim_ground_kind = h ? h->kind : -1;
}

// A crash, or with the invulnerable flag the lift above the ground.
void crash_or_lift() {
    // Without invulnerability just the state is set here; the next step sees it and calls
    // sim_crash, which starts the effects and the timer.
    if (invulnerable()) sim_crash(sim_ground_height);
    else sim_crash_state = 1;
}

void touch_ground() {
    DisplayObject* o = own();
    const int32_t ground = sim_ground_height;
    if (o->position.z >= ground + SIM_WHEEL_HEIGHT) {
        sim_landed = 0;
        return;
    }
    if (!sim_gear_down()) {
        crash_or_lift();
        return;
    }
    // With the gear down these kinds carry the aircraft: it is held 67 above the ground, and the
    // landed flag keeps the touch-down sound from repeating while it rolls.
    if (sim_ground_kind == -1 || sim_ground_kind == 8) {
        if (!sim_landed) {
            play(SIM_SFX_TOUCH_DOWN);
            sim_landed = 1;
        }
        o->position.z = ground + SIM_WHEEL_HEIGHT;
        save_restart();
    } else if (sim_ground_kind == 9) {
        // Soft ground gives way before it counts as a crash. At ground height 300 the limit is
        // 250; at height 100 it would be 50, so the second test takes over and 67 decides. In
        // between the aircraft flies on.
        if (o->position.z < ground - SIM_SOFT_DEPTH || o->position.z < SIM_WHEEL_HEIGHT) sim_crash(ground);
    } else {
        sim_crash(ground);
    }
}

int32_t distance_ahead() {
    const DisplayObject* o = own();
    const LVec3 from = o->position;
    const Angles a = o->attitude;
    LVec3 to = from;
    lvec3_move(&to, &a, SIM_LOOK_AHEAD);
    // A non-zero line_of_sight leads to the ray search among the solid objects, whose origin,
    // direction and range are globals and must be filled before the collecting starts.
    if (line_of_sight(&from, &to, nullptr)) {
        Vec3 direction;
        vec3_from_angles(&direction, &a);
        gnd_origin = from;
        gnd_direction = direction;
        gnd_range = SIM_GROUND_RANGE;
        gnd_reset();
        const int16_t n = gnd_collect(world_solid_list, world_solid_count, gnd_records, GND_CANDIDATES);
        const GroundCandidate* nearest = gnd_sort_project(gnd_table, n);
        return int16_t(uint16_t(uint32_t(nearest->t)));
    }
    if (flight_state.world_velocity.z < 0 && a.pitch < 0) {
        // The cosine, not the sine, of the dive: a warning close to the
        // ground while sinking nose down, as it always was.
        const int64_t d = int64_t(from.z) * 16384 / (fx_cos(uint16_t(-a.pitch)) | 1);
        // The product needs 64 bits, and the clamp brings the quotient back into the int32 result.
        // The | 1 keeps the divisor from being zero.
        return int32_t(d > NOTHING_AHEAD ? NOTHING_AHEAD : d < -NOTHING_AHEAD ? -NOTHING_AHEAD : d);
    }
    // Far beyond the 2,700 of the warning, so this value lets its timer run down.
    return NOTHING_AHEAD;
}

void draw_light(int16_t bitmap) {
    // A missing bitmap draws nothing; otherwise the drawn rectangle is reported as dirty.
    const BitmapRecord* b = view_bitmap(panel_essential_set, bitmap);
    if (!b) return;
    gr_draw_bitmap(b, SIM_PULL_UP_X, SIM_PULL_UP_Y, 0);
    const Rect r{SIM_PULL_UP_X, SIM_PULL_UP_Y, int16_t(b->width), int16_t(b->height)};
    dirty_add(&r);
}

}  // namespace

void sim_player_setup() {
    DisplayObject* o = own();
    if (!o) return;
    // Object shapes follow those of set 0, so with 30 shapes in set 0 the aircraft takes shape 34.
    const uint16_t first = ts_set_slots > 0 ? ts_sets[0].count : 0;
    dobj_set_shape(o, uint16_t(first + 4));
    o->draw_flags = uint8_t(o->draw_flags | DOBJ_HIDDEN);
    // The counters come with the registration; the damage states go in them.
    if (!(o->state_flags & DOBJ_IN_USE)) dobj_register(o);
    dmg_update_states();
    if (view_state.viewport) {
        view_state.viewport->zoom = 7;
        view_state.viewport->shade_table = sim_shade_table;
    }
    // The start height alone selects the state: any height but 0 starts flying with full throttle,
    // engine value 200 and gear up; height 0 starts with both values 0 and gear down.
    const bool in_air = o->position.z != 0;
    sim_throttle = in_air ? 256 : 0;
    sim_engine_value = in_air ? 200 : 0;
    enh_apply_model(sim_throttle);
    sim_previous_position = o->position;
    sim_previous_attitude = o->attitude;
    save_restart();
    build_matrix();
    if (flight_state.matrix) sim_previous_matrix = *flight_state.matrix;
    snario_clock = 0;
    sim_step_count = 0;
    sim_landed = sim_crash_state = sim_destroyed = sim_crash_timer = 0;
    sim_pull_up_timer = sim_pull_up_blink = 0;
    sim_gear_word = -1;
    own_contact = GroundContact{};
    *gear_byte() = in_air ? SIM_GEAR_UP : SIM_GEAR_DOWN;
}

void sim_player_step() {
    DisplayObject* o = own();
    if (!o) return;
    sim_button_logic(sim_flags, sim_x, sim_y);
    snario_clock += time_scale_dither(SIM_CLOCK_STEP);
    // Mission object 1 follows the player, with the position from before this step's movement.
    if (mission_objects) mission_objects[1].position = o->position;
    sim_previous_position = o->position;
    sim_previous_attitude = o->attitude;
    if (flight_state.matrix) sim_previous_matrix = *flight_state.matrix;
    ++sim_step_count;
    const bool left = sim_flags & 0x40, right = sim_flags & 0x80;
    // Both rudder bits together cancel out, as do none.
    sim_rudder = int16_t(left == right ? 0 : left ? -1 : 1);
    // sim_crash is called again in each crash step, but a running timer makes it return early, so
    // the effects start once and the countdown goes on.
    if (sim_crash_state && !invulnerable()) {
        sim_crash(sim_ground_height);
        sim_crash_countdown();
        return;
    }
    find_ground();
    touch_ground();
    const bool look = sim_action_on(sim_look);
    // While the look action is on, the stick moves the view and the aircraft gets a centred stick;
    // rudder and throttle still pass through.
    ControlInput controls{int16_t(look ? 0 : clamp_stick(sim_x)), int16_t(look ? 0 : clamp_stick(sim_y)), sim_rudder,
                          sim_throttle};
    const int16_t result = dmg_degrade_and_fly(&flight_state, &controls);
    // A landing severity of 3 or more sets the crash state now; the crash sequence itself begins
    // with the next step.
    if (sim_crash_state == 0 && !invulnerable()) sim_crash_state = flight_state.landing_severity >= 3 ? 1 : 0;
    if (result & 2) sim_destroyed = 1;
    if ((result & 1) && !invulnerable()) sim_crash(sim_ground_height);
    if (sim_crash_state == 0) enh_engine_update(sim_throttle, o, 0);
    // The position is clamped to the map before save_restart, so the restart copy holds the
    // clamped place.
    LVec3 p = o->position;
    smap_clamp_position(&p);
    o->position = p;
    save_restart();
    build_matrix();
    sim_ground_ahead();
}

int16_t sim_gear_down() {
    const uint8_t b = *gear_byte();
    // Byte 3 counts as down with gear word 1 but as up with -1, and then touching the ground is a
    // crash.
    if (b < 2) return 1;
    if (b >= 5) return 0;
    return sim_gear_word == 1 ? 1 : 0;
}

void sim_set_gear_flag(int16_t value) { sim_gear_word = value; }

void sim_gear_key() { *gear_byte() = sim_gear_down() ? SIM_GEAR_UP : SIM_GEAR_DOWN; }

void sim_ground_ahead() {
    if (!own()) return;
    sim_ground_distance = distance_ahead();
    // Held at 3 while the distance is below 2,700, then counted down 2, 1, 0. At 3 the sound plays
    // and the light alternates between bitmaps 19 and 20; at 2 and 1 the unlit bitmap is drawn, so
    // the light does not stay lit.
    if (sim_ground_distance < SIM_PULL_UP) sim_pull_up_timer = 3;
    else if (sim_pull_up_timer > 0) --sim_pull_up_timer;
    if (sim_pull_up_timer == 3) {
        play(SIM_SFX_PULL_UP);
        if (cockpit_views()) {
            sim_pull_up_blink ^= 1;
            draw_light(int16_t(SIM_BM_PULL_UP + sim_pull_up_blink));
        }
        // Below 200 the crash or lift comes without waiting for contact, using the ground height
        // found earlier in the step.
        if (sim_ground_distance < SIM_TOO_LOW) crash_or_lift();
    } else if (sim_pull_up_timer > 0 && cockpit_views()) {
        draw_light(SIM_BM_PULL_UP);
    }
}

void sim_crash(int32_t ground_height) {
    DisplayObject* o = own();
    // Invulnerability turns the crash into a lift to 267 above the given ground, saved as the
    // restart place; crash state, result and timer stay untouched.
    if (invulnerable()) {
        if (o) o->position.z = ground_height + SIM_LIFT_HEIGHT;
        save_restart();
        return;
    }
    // A non-zero timer means the sequence is under way. Without this test the view reset, music
    // toggle and explosion would repeat.
    if (sim_crash_timer) return;
    view_reset();
    enh_toggle_music();
    if (o) {
        const LVec3 at = o->position;
        pyro_start(&at, 0, 0);
    }
    sim_crash_state = 1;
    sim_out.result = 2;
    sim_crash_timer = view_bitmap(panel_optional_set, OPTIONAL_CRASH_ENTRY) ? SIM_CRASH_TIME : 1;
}

void sim_crash_countdown() {
    if (time_count_down(&sim_crash_timer) == 0) {
        play(SIM_SFX_CRASH_END);
        sim_continue = 0;
    }
}

void sim_player_bind_hooks() {
    // Hands out the address, so the caller can change the gear word as well as read it.
    sim_gear_word_hook = [] { return &sim_gear_word; };
    sim_gear_down_hook = sim_gear_down;
    ac_anim_counters_hook = []() -> uint8_t* { return own() ? r3_near(own()->anim_counters) : nullptr; };
    // Has to run before sim_player_setup: it places the aircraft and points flight_state at the
    // object and matrix the other functions work through.
    ac_start_hook = [](const LVec3* position, int16_t heading) {
        sim_own_object.position = *position;
        sim_own_object.attitude = Angles{0, 0, heading};
        flight_state.object = &sim_own_object;
        flight_state.matrix = &sim_own_matrix;
    };
}
