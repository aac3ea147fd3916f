// The units' frame: the two alternating checks, the behaviours, the
// movement by state and the display objects kept on the units.
#include "v32sim/game/attack.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/route.h"
#include "v32sim/game/units.h"
#include "v32sim/files/mem.h"
#include "v32sim/world/approach.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"

// Its lowest bit decides which half of the active units runs the visibility check in a pass and
// which half the route check.
uint16_t unit_frame_count;
// Set by unit_update_all before a unit's steps. The checks, behaviours and movements take no unit
// argument and work on this one.
MissionObject* unit_current;
int16_t unit_wanted_pitch;
// Indexed by projectile slot, not by unit, so an entry has meaning only while the unit holds that
// slot.
int16_t unit_lock_countdown[DOBJ_PROJECTILES];
int16_t unit_reload_timer[DOBJ_PROJECTILES];
uint32_t unit_draw_callback;

void (*npc_hits_advance_hook)() = nullptr;
void (*atk_missile_unit_hook)() = nullptr;
void (*atk_launch_missile_hook)() = nullptr;
void (*aa_gun_hook)() = nullptr;
int16_t (*atk_patrol_hook)(int16_t immediate) = nullptr;
void (*atk_fly_to_target_hook)() = nullptr;
void (*atk_fly_to_target_alt_hook)() = nullptr;
int16_t (*gun_shell_test_hook)(MissionObject* unit, int16_t low) = nullptr;
int16_t (*pw_blast_test_hook)(MissionObject* unit) = nullptr;
void (*rwr_symbol_hook)(int16_t type, const DisplayObject* obj) = nullptr;

namespace {

constexpr int32_t VISIBILITY[15] = {24606, 24606, 24606, 24606, 34448, 68897, 68897, 98425,
                                    24606, 24606, 24606, 24606, 24606, 24606, 24606};

// Carries the result from unit_find_linked to unit_link_object, which must follow before another
// search replaces it.
MissionObject* linked_unit;  // the last search's match

bool is_air(uint8_t kind) { return kind == UNIT_HELICOPTER || kind == UNIT_AIRCRAFT; }

// The player's aircraft (entry 1) as the units see it.
const LVec3* player_position() { return &mission_objects[1].position; }

void update_ground_object(MissionObject* u, DisplayObject75* o) {
    if (gun_shell_test_hook && gun_shell_test_hook(u, 1)) return;
    Angles a = o->obj.attitude;
    a.heading = u->attitude.heading;
    o->obj.attitude = a;
    o->obj.position = u->position;
    dobj_ground_tilt(o, u->position.z, u->speed);
    const Angles rates = o->attitude_rates;
    // Read again after the tilt call, so that the older copy does not overwrite an attitude set
    // there. The sums wrap at 16 bits, as angles do.
    a = o->obj.attitude;
    a.pitch = int16_t(a.pitch + rates.pitch);
    a.roll = int16_t(a.roll + rates.roll);
    o->obj.attitude = a;
}

void update_air_object(MissionObject* u, DisplayObject75* o) {
    const bool helicopter = unit_kind(u) == UNIT_HELICOPTER;
    // Helicopters bank up to 45 degrees (8192) and jets up to 67.5 (0x3000), and jets approach
    // their pitch and roll at four times the rate.
    const int16_t bank = helicopter ? 8192 : 0x3000, rate = helicopter ? 256 : 1024;
    const bool low = u->position.z == 0;
    if (rwr_symbol_hook) rwr_symbol_hook(low ? 5 : 3, &o->obj);
    if (gun_shell_test_hook && gun_shell_test_hook(u, low ? 1 : 0)) return;
    Angles a = o->obj.attitude;
    a.heading = u->attitude.heading;
    acc_approach_scaled(&a.pitch, unit_wanted_pitch, rate);
    // Heading changes within 255 units either way count as straight flight and level the wings.
    const int16_t roll = route_heading_change > 255 ? int16_t(-bank) : route_heading_change < -255 ? bank : 0;
    acc_approach_scaled(&a.roll, roll, rate);
    o->obj.attitude = a;
    o->obj.position = u->position;
    const int32_t ground = ground_height_at(o, u->speed);
    // Over a known ground contact the object stays at least 300 above the ground, otherwise at 67
    // or higher. Only the display object is lifted; the unit keeps its own height.
    const int32_t lowest = o->ground_contact.descriptor ? ground + 300 : 67;
    if (o->obj.position.z < lowest) o->obj.position.z = lowest;
    if (sfx_play_hook) {
        const LVec3 at = o->obj.position;
        sfx_play_hook(helicopter ? 11 : 15, &at);
    }
}

// The tests are in order of priority and one behaviour at most runs: a missile unit that also has
// a site flag acts as a missile unit.
void run_behaviour(MissionObject* u) {
    const uint8_t wc = type_threat_class(u);
    if (u->status & UNIT_MISSILE_UNIT) {
        // Only the missile classes have the tables the behaviour reads.
        if (wc >= 4 && wc <= 7 && atk_missile_unit_hook) atk_missile_unit_hook();
    } else if (u->mission_flags & UNIT_SITE_MISSILE) {
        if (atk_launch_missile_hook) atk_launch_missile_hook();
    } else if (u->mission_flags & UNIT_SITE_GUN) {
        if (aa_gun_hook) aa_gun_hook();
    } else if (atk_patrol_hook) {
        atk_patrol_hook(1);
    }
}

// The movement value is a set of bits tested from the route bits (2 and 4) upwards. A stopped unit
// on an attack has 1 | 8 = 9 and flies the attack, 1 alone stands still, and 0 asks for the next
// route step.
void run_movement(MissionObject* u) {
    const uint8_t m = u->movement;
    if (m & 6) route_follow();
    else if (m & 8) {
        if (atk_fly_to_target_hook) atk_fly_to_target_hook();
    } else if (m & 16) {
        if (atk_fly_to_target_alt_hook) atk_fly_to_target_alt_hook();
    } else if (m == 0) route_step_done();
    else if (m != 1) system_error_exit("actor.c", ACTOR_BAD_STATE, nullptr);
}

}  // namespace

int32_t unit_visibility_range(const MissionObject* unit) {
    const uint8_t k = unit_kind(unit);
    return k < 15 ? VISIBILITY[k] : 24606;
}

MissionObject* unit_at(uint16_t index) {
    return index < uint16_t(mission_object_count) ? &mission_objects[index] : nullptr;
}

// Gives the current unit a display object when it comes near the player and takes it away when it
// is far. An object appears below the range and goes above it, so at exactly the range the present
// state is kept. UNIT_HOLD prevents the first and forces the second.
void unit_visibility_check() {
    MissionObject* u = unit_current;
    const uint8_t kind = unit_kind(u);
    const LVec3 me = *player_position(), at = *unit_position(u);
    const int32_t d = fx_dist2d(&me, &at);
    const int32_t range = unit_visibility_range(u);
    const bool hold = (u->mission_flags & UNIT_HOLD) != 0;
    DisplayObject* linked = unit_linked_object(u);
    DisplayObject75* o = unit_display_object(u);
    const bool shown = kind == UNIT_FIXED ? u->display_object != UNIT_NO_OBJECT : o != nullptr;
    if (!shown) {
        if (d >= range || hold) return;
        if (kind == UNIT_FIXED) {
            if (!linked) return;
            // A fixed unit is drawn through its linked world object, so this is a mere shown mark
            // and not a projectile slot.
            u->display_object = 1;
            linked->draw_flags |= DOBJ_WANTS_BOX;
            linked->draw_callback = unit_draw_callback;
            return;
        }
        // Destroyed aircraft and helicopters are not shown again, while destroyed ground units can
        // be.
        if ((u->status & UNIT_DESTROYED) && is_air(kind)) return;
        const LVec3 p = u->position;
        const int16_t slot = dobj_new_projectile(unit_shape_number(u), &p);
        // Without a free slot the unit stays hidden and a later check tries again.
        if (slot < 0) return;
        DisplayObject75* n = &dobj_projectiles[slot];
        if (unit_is_enemy(u)) n->obj.state_flags |= 0x08;
        n->obj.draw_flags |= DOBJ_WANTS_BOX;
        n->obj.draw_callback = unit_draw_callback;
        n->obj.attitude = u->attitude;
        u->display_object = uint8_t(slot);
        // The slot may still hold the timers of its previous user, so a missile unit starts with
        // its own lock and reload values.
        if (kind == UNIT_MOBILE_SAM || kind == UNIT_SAM_SITE) {
            const uint8_t wc = type_threat_class(u);
            unit_lock_countdown[slot] = atk_lock_initial(wc);
            unit_reload_timer[slot] = atk_reload(wc);
        }
        return;
    }
    const uint8_t state = kind == UNIT_FIXED ? (linked ? linked->state_flags : 0) : o->obj.state_flags;
    // An object with this flag is kept even when the unit is out of range or held.
    if (state & UNIT_MISSILE_INCOMING) return;
    if (d <= range && !hold) return;
    if (kind == UNIT_FIXED) {
        if (linked) {
            linked->draw_flags &= uint8_t(~DOBJ_WANTS_BOX);
            linked->draw_callback = 0;
        }
    } else {
        dobj_remove(&o->obj);
    }
    u->display_object = UNIT_NO_OBJECT;
}

void unit_update_object() {
    MissionObject* u = unit_current;
    DisplayObject75* o = unit_display_object(u);
    if (!o) return;
    const uint8_t kind = unit_kind(u);
    if (kind == UNIT_FIXED || kind > UNIT_SCUD) return;
    if (pw_blast_test_hook && pw_blast_test_hook(u)) return;
    if (is_air(kind)) update_air_object(u, o);
    else update_ground_object(u, o);
}

void unit_update_all() {
    if (npc_hits_advance_hook) npc_hits_advance_hook();
    if (mission_object_count < 2) return;
    for (int16_t n = 2; n < mission_object_count; ++n) {
        MissionObject* u = &mission_objects[n];
        unit_current = u;
        // The units behind this one plus the frame count give the parity. With five entries and an
        // even frame count, units 2 and 4 check visibility and unit 3 its route; an odd count
        // swaps them.
        const uint16_t after = uint16_t(mission_object_count - 1 - n);
        // Both values are wishes for one unit and one frame. Left standing, they would pitch or
        // bank the next unit.
        unit_wanted_pitch = 0;
        route_heading_change = 0;
        if (u->status & UNIT_ACTIVE) {
            if (((after + unit_frame_count) & 1) == 0) unit_visibility_check();
            else unit_route_check();
            if (!(u->status & UNIT_DESTROYED) && unit_kind(u) != UNIT_FIXED) {
                run_behaviour(u);
                run_movement(u);
            }
            // The object is updated after the movement so that it shows this frame's position.
            // Destroyed units skip the movement but still come here.
            if (unit_kind(u) != UNIT_FIXED) unit_update_object();
        } else if (u->status & UNIT_PASSIVE) {
            unit_visibility_check();
            if (unit_kind(u) != UNIT_FIXED) unit_update_object();
        }
    }
}

// Looks for the fixed unit that stands for a world object of this shape and place. The first match
// wins, and unit_link_object then completes the link.
int16_t unit_find_linked(uint16_t shape, const LVec3* position) {
    linked_unit = nullptr;
    const ShapeHeader* h = ts_shape(shape);
    const uint8_t kind = h ? h->kind : 0;
    if (kind != 2 && kind != 4 && kind != 5 && kind != 7 && kind != 8 && kind != 9) return 0;
    // The world object as the only candidate of the ground-contact test.
    auto* probe = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
    if (!probe) return 0;
    probe->draw_flags = DOBJ_WORLD_SHAPE;
    probe->shape = shape;
    probe->position = *position;
    DisplayObject* candidates[1] = {probe};
    const LVec3 where = *position;
    for (int16_t n = 2; n < mission_object_count && !linked_unit; ++n) {
        MissionObject* u = &mission_objects[n];
        if (unit_kind(u) != UNIT_FIXED) continue;
        const LVec3 p = u->position;
        GroundContact c{};
        // Equal positions match at once; otherwise the unit's point must have ground contact with
        // the probe, the one candidate offered.
        if ((p.x == where.x && p.y == where.y && p.z == where.z) || ter_ground_contact(&c, &p, 0, candidates, 1))
            linked_unit = u;
    }
    mem_cfree(probe);
    return linked_unit ? 1 : 0;
}

void unit_link_object(DisplayObject* obj) {
    if (!linked_unit) return;
    // For a fixed unit the target field holds the data segment offset of its world object. The
    // other units keep their target unit there, and fixed units never run a behaviour that would
    // overwrite it.
    linked_unit->target = sys_near_offset(obj);
}

void unit_bind_hooks() {
    unit_update_all_hook = unit_update_all;
    unit_find_linked_hook = unit_find_linked;
    unit_link_object_hook = unit_link_object;
    // A negative or too large index gives the zero position.
    unit_position_hook = [](int16_t index) {
        const MissionObject* u = index >= 0 ? unit_at(uint16_t(index)) : nullptr;
        return u ? *unit_position(u) : LVec3{};
    };
}
