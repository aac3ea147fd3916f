/*
 * Runs the scripted objects of a 3D scene. scn_actors_init() pairs objects with the script blocks
 * whose key matches them, and scn_actors_step() then advances the scene by one step: it tests the
 * camera against the trigger zones, gives each enabled actor in range at most one script
 * instruction followed by its movement and morphing, and last advances the keyframe sequences. All
 * of this works on the global scn_actors, so init has to come before step. scn_actors_free() puts
 * the actors' saved poses back before it releases their memory. The event hook reports starts,
 * stops and script events and answers script queries.
 */
#include "orv/engine3d/actors.h"

#include "orv/engine3d/draw.h"
#include "orv/engine3d/scene_scan.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"

#include <cstring>

SceneActors scn_actors = {};

namespace {

// Stands in until another hook is installed; because it answers true, opcode 24 goes on to its
// next instruction instead of skipping it.
bool answer_true(int16_t, int16_t, Actor*) { return true; }

// Multiplies as unsigned so that an overflow wraps, where a signed product would be undefined
// behaviour.
inline int32_t mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int16_t neg16(int16_t v) { return r3d_low16(-int32_t(v)); }
inline int16_t abs16(int16_t v) { return v < 0 ? neg16(v) : v; }

// An operand's low 16 bits as an angle the tables and the right-angle
// test take: 0 to 359.
int16_t angle_of(int32_t v) {
    // The remainder takes the sign of the operand, so -90 stays -90 here and becomes 270 on the
    // next line.
    const int16_t a = int16_t(r3d_low16(v) % 360);
    return a < 0 ? int16_t(a + 360) : a;
}
// A turn rate: reduced modulo 360, its sign kept.
int16_t rate_of(int32_t v) { return int16_t(r3d_low16(v) % 360); }

SceneWorld* world() { return scn_actors.world; }
bool valid_instance(int32_t i) { return world() && i >= 0 && i < int32_t(world()->object_count); }
Object3D* instance_object(int32_t i) { return valid_instance(i) ? world()->objects[i] : nullptr; }
Pose3D* instance_pose(int32_t i) {
    Object3D* o = instance_object(i);
    return o ? o->pose : nullptr;
}
// An instance outside the world gets -32768 as its class, so the lookup needs no separate error
// path.
int16_t class_of(int16_t instance) { return valid_instance(instance) ? world()->class_ids[instance] : int16_t(-32768); }

// Positions go through locals: the records' fields lie on 2-byte boundaries.
struct Vec3 {
    // The array sits in a struct so that vec_of() can return it by value.
    int32_t v[3];
};
void position_of(const Pose3D* p, int32_t* v) { r3d_get_pose_position(p, &v[0], &v[1], &v[2]); }
inline Vec3 vec_of(int32_t x, int32_t y, int32_t z) { return {{x, y, z}}; }
void move_to(Pose3D* p, const int32_t* v) { r3d_set_pose_position(p, v[0], v[1], v[2]); }
// A null pose is accepted, which lets move() pass its linked pose without testing it first.
void move_by(Pose3D* p, const int32_t* d) {
    if (!p) return;
    int32_t v[3];
    position_of(p, v);
    for (int k = 0; k < 3; ++k) v[k] = r3d_add32(v[k], d[k]);
    move_to(p, v);
}

// The pose's orientation: its matrix, or the turn its yaw makes.
void orientation_of(const Pose3D* p, int16_t* m) {
    if (p->kind == POSE_FULL) {
        memcpy(m, p->matrix, sizeof p->matrix);
        return;
    }
    if (p->kind == POSE_YAW) return r3d_axis_rotation(1, p->yaw, m);
    // The compact kind counts its yaw in steps of two degrees: 45 steps make 90.
    if (p->kind == POSE_COMPACT) return r3d_axis_rotation(1, int16_t(p->yaw_steps * 2), m);
    // Other kinds get the identity matrix; indices 0, 4 and 8 are its diagonal.
    for (int i = 0; i < 9; ++i) m[i] = i % 4 == 0 ? R3D_ONE : 0;
}

// s along the third column of the matrix (the forward axis).
void forward_step(const Pose3D* p, int32_t s, int32_t* d) {
    int16_t m[9];
    orientation_of(p, m);
    // Matrix elements carry 14 fractional bits, so an element of 16384 passes s through unchanged
    // and 8192 halves it. The product wraps at 32 bits, which limits how large s can be.
    for (int r = 0; r < 3; ++r) d[r] = mul32(s, m[3 * r + 2]) >> 14;
}

// The camera and the own position are tested against the trigger zones
// by their x and z; a zone's box moves with its anchor.
bool zone_contains(const TriggerZone& z, int32_t x, int32_t zz) {
    int32_t x1 = z.x1, z1 = z.z1, x2 = z.x2, z2 = z.z2;
    // An anchor of -1 means a fixed box. If the anchor has no pose, the stored corners are used as
    // they are.
    if (z.anchor != -1) {
        if (const Pose3D* a = instance_pose(z.anchor)) {
            int32_t v[3];
            position_of(a, v);
            x1 = r3d_add32(x1, v[0]);
            x2 = r3d_add32(x2, v[0]);
            z1 = r3d_add32(z1, v[2]);
            z2 = r3d_add32(z2, v[2]);
        }
    }
    return x1 <= x && x <= x2 && z1 <= zz && zz <= z2;
}

// An instance can own several actors, one for each matching script block, and f runs on every one
// of them.
void for_class(int16_t class_id, void (*f)(Actor&)) {
    for (int16_t i = 0; i < scn_actors.actor_count; ++i)
        if (class_of(scn_actors.actors[i].instance) == class_id) f(scn_actors.actors[i]);
}

// Clears the wait but leaves pc alone, so a stopped script resumes at the instruction after the
// one it last ran. It also cuts short a running wait, and it does not lift the disabled flag.
void start_actor(Actor& a) {
    scn_actor_event_hook(SCN_EVENT_STARTED, 0, &a);
    a.wait = 0;
}
void stop_actor(Actor& a) {
    scn_actor_event_hook(SCN_EVENT_STOPPED, 0, &a);
    a.wait = SCN_WAIT_STOPPED;
}
// The counterpart of start_actor() for the other switch: it lifts disabled and leaves wait as it
// was, so an actor that is also stopped stays stopped.
void enable_actor(Actor& a) {
    scn_actor_event_hook(SCN_EVENT_STARTED, 0, &a);
    a.disabled = 0;
}

void zone_pass() {
    SceneWorld* w = world();
    if (!w->zones || !scn_actors.camera) return;
    int32_t cam[3];
    position_of(scn_actors.camera, cam);
    for (uint16_t i = 0; i < w->zone_count; ++i) {
        TriggerZone& z = w->zones[i];
        // A zone that is off, or that has no class on either side, is passed over with its inside
        // flag unchanged.
        if (z.off == 0xFF || (z.enter_class == -1 && z.leave_class == -1)) continue;
        if (zone_contains(z, cam[0], cam[2])) {
            // The classes are enabled only when the inside flag changes, not on each step the
            // camera spends in the zone. The flag is kept up to date even when the class for that
            // side is -1.
            if (z.inside == 0 && z.enter_class != -1) for_class(z.enter_class, enable_actor);
            z.inside = 1;
        } else {
            if (z.inside != 0 && z.leave_class != -1) for_class(z.leave_class, enable_actor);
            z.inside = 0;
        }
    }
}

// Opcodes 32 to 35: whether the next instruction is skipped.
bool zone_edge_skips(Actor& a, uint8_t op, int16_t id) {
    // Opcodes 32 and 33 test the actor's own pose, 34 and 35 the camera. The even ones let the
    // next instruction run on entering, the odd ones on leaving.
    const Pose3D* p = op <= 33 ? a.object->pose : scn_actors.camera;
    bool found = false;
    if (p && world()->zones) {
        int32_t v[3];
        position_of(p, v);
        for (uint16_t i = 0; i < world()->zone_count && !found; ++i) {
            const TriggerZone& z = world()->zones[i];
            found = z.off != 0xFF && z.zone_id == id && zone_contains(z, v[0], v[2]);
        }
    }
    const bool entering = op == 32 || op == 34;
    // The actor has a single inside flag for all four opcodes and all zone ids. With opcode 32,
    // the first test inside the zone sets the flag and returns false, later ones return true, and
    // a test outside clears it. With 33, the first test outside after one inside returns false.
    if (found && a.inside) return true;
    if (!found) {
        const bool skip = entering || a.inside == 0;
        a.inside = 0;
        return skip;
    }
    a.inside = 1;
    return !entering;
}

// Applied to the own pose, and in the same way to the linked one.
template <class F>
void own_and_link(Actor& a, F f) {
    // The two poses are handled independently, so the linked one still changes when the actor has
    // no pose of its own.
    if (a.object->pose) f(a.object->pose);
    if (a.link != -1)
        if (Pose3D* l = instance_pose(a.link)) f(l);
}

void turn_relative(Pose3D* p, int16_t t0, int16_t t1, int16_t t2) {
    // scn_pose_right_angle() gets the angles the pose would end at; when it returns true the three
    // separate rotations are left out.
    if (p->kind == POSE_FULL &&
        scn_pose_right_angle(p, int16_t(p->angle[0] + t0), int16_t(p->angle[1] + t1), int16_t(p->angle[2] + t2)))
        return;
    r3d_rotate_pose(0, t0, p);
    r3d_rotate_pose(1, t1, p);
    r3d_rotate_pose(2, t2, p);
}

void orient_absolute(Pose3D* p, int16_t t0, int16_t t1, int16_t t2) {
    if (p->kind != POSE_FULL) {
        r3d_rotate_pose(1, t1, p);
        return;
    }
    p->angle[0] = t0;
    p->angle[1] = t1;
    p->angle[2] = t2;
    if (scn_pose_right_angle(p, t0, t1, t2)) return;
    // Starting again from the identity keeps the former orientation out of the result. The order
    // of axes 0, 1, 2 matters, since rotations about different axes do not commute.
    for (int i = 0; i < 9; ++i) p->matrix[i] = i % 4 == 0 ? R3D_ONE : 0;
    r3d_rotate_pose(0, t0, p);
    r3d_rotate_pose(1, t1, p);
    r3d_rotate_pose(2, t2, p);
    // Written a second time so that the stored angles end as the ones given, whatever the
    // rotations left there.
    p->angle[0] = t0;
    p->angle[1] = t1;
    p->angle[2] = t2;
}

void blend_if_set(Actor& a, int16_t t) {
    // Blending needs both shapes; with either one missing the vertices stay as they are.
    if (a.morph_a && a.morph_b) scn_blend_vertices(a.object, a.morph_a, a.morph_b, t);
}

// The object of the last instance of the class, else the one given.
Object3D* last_of_class(int32_t class_id, Object3D* otherwise) {
    // The scan does not stop at a match, so a later instance replaces an earlier one. If no
    // instance has the class, the caller keeps the shape it had.
    Object3D* found = otherwise;
    for (uint16_t i = 0; i < world()->object_count; ++i)
        if (int32_t(world()->class_ids[i]) == class_id) found = world()->objects[i];
    return found;
}

void show_class(int16_t class_id, bool show) {
    for (uint16_t i = 0; i < world()->object_count; ++i)
        if (world()->class_ids[i] == class_id && world()->objects[i]) {
            Object3D* o = world()->objects[i];
            o->flags = uint16_t(show ? o->flags | OBJ3D_ACTIVE : o->flags & ~OBJ3D_ACTIVE);
        }
}

void run_instruction(Actor& a) {
    // The reset uses up this step: the first instruction runs on the next one.
    if (a.pc < 0 || a.pc >= a.script_count) {
        // Past the last instruction: the script starts over.
        a.pc = 0;
        return;
    }
    const ActorInstruction ins = a.script[a.pc];
    // pc moves on before the instruction runs. Jumps therefore overwrite it, and the conditional
    // opcodes skip an instruction by adding one more.
    ++a.pc;
    const int32_t a1 = ins.a1, a2 = ins.a2, a3 = ins.a3;
    const int16_t d = ins.d;
    Pose3D* own = a.object->pose;
    switch (ins.opcode) {
    case 1: a.velocity[0] = a1, a.velocity[1] = a2, a.velocity[2] = a3; break;
    case 2: a.acceleration[0] = a1, a.acceleration[1] = a2, a.acceleration[2] = a3; break;
    case 3: {
        const int32_t v[3] = {a1, a2, a3};
        own_and_link(a, [&](Pose3D* p) { move_by(p, v); });
        break;
    }
    // The script pauses for d steps while movement goes on. With 3, the next three steps count
    // down to 0 and the fourth runs the next instruction.
    case 4: a.wait = d; break;
    case 5: {
        const int16_t t0 = angle_of(a1), t1 = angle_of(a2), t2 = angle_of(a3);
        own_and_link(a, [&](Pose3D* p) { turn_relative(p, t0, t1, t2); });
        break;
    }
    case 6: {
        const int16_t t0 = angle_of(a1), t1 = angle_of(a2), t2 = angle_of(a3);
        own_and_link(a, [&](Pose3D* p) { orient_absolute(p, t0, t1, t2); });
        break;
    }
    case 7:
        // Jumps to the first label (opcode 8) whose d matches, searching from the top of the
        // script up to the first 255 or the end. pc lands just after the label.
        for (int16_t k = 0;; ++k) {
            if (k >= a.script_count || a.script[k].opcode == 255) {
                System_Err(-85, "%d", int(d));
                break;
            }
            if (a.script[k].opcode == 8 && a.script[k].d == d) {
                a.pc = int16_t(k + 1);
                break;
            }
        }
        break;
    case 9:
        stop_actor(a);
        // The pending event is sent once, after the stop event, with 1 as its argument if the
        // field held 1 and 0 otherwise.
        if (a.pending) {
            scn_actor_event_hook(SCN_EVENT_PENDING, a.pending == 1, &a);
            a.pending = 0;
        }
        break;
    case 10: for_class(d, start_actor); break;
    case 11: for_class(d, stop_actor); break;
    case 12: {
        const int32_t v[3] = {a1, a2, a3};
        own_and_link(a, [&](Pose3D* p) { move_to(p, v); });
        break;
    }
    case 13: a.object->flags = uint16_t(a.object->flags & ~OBJ3D_ACTIVE); break;
    case 14: a.object->flags |= OBJ3D_ACTIVE; break;
    case 15: a.forward_speed = a1; break;
    case 16:
        a.velocity[0] = a1, a.velocity[1] = a2, a.velocity[2] = a3;
        // A period of 0 switches the oscillation off. The countdown starts in move() on this same
        // step.
        a.oscillation_period = a.oscillation_countdown = d;
        break;
    case 17:
        a.angular_velocity[0] = rate_of(a1);
        a.angular_velocity[1] = rate_of(a2);
        a.angular_velocity[2] = rate_of(a3);
        break;
    case 19:
        // The target is the instruction after this one, so the body runs d times: with 3, opcode
        // 20 jumps back at 2 and 1 and falls through at 0. There is one counter per actor, so an
        // inner loop would overwrite the outer one.
        a.loop_count = d;
        a.loop_target = a.pc;
        break;
    case 20:
        a.loop_count = r3d_sub16(a.loop_count, 1);
        if (a.loop_count != 0) a.pc = a.loop_target;
        break;
    case 21:
        if (own) {
            int32_t step[3];
            forward_step(own, a1, step);
            // The linked pose takes the same vector, along this actor's forward axis and not along
            // its own.
            own_and_link(a, [&](Pose3D* p) { move_by(p, step); });
        }
        break;
    // Returns to the pose saved by scn_actors_init(). The linked pose is left where it is.
    case 22:
        if (own) {
            move_to(own, vec_of(a.saved_position[0], a.saved_position[1], a.saved_position[2]).v);
            if (own->kind == POSE_FULL) {
                memcpy(own->angle, a.saved_angles, sizeof a.saved_angles);
                memcpy(own->matrix, a.saved_matrix, sizeof a.saved_matrix);
            }
        }
        break;
    case 23: scn_actor_event_hook(SCN_EVENT_SCRIPT, d, &a); break;
    case 24:
        if (!scn_actor_event_hook(SCN_EVENT_QUERY, d, &a)) ++a.pc;
        break;
    case 25:
        blend_if_set(a, a.morph_t);
        // The blend position stays within 0 to 31. Reaching an end also sets morph_step to 1 or
        // -1, the change of sign that opcode 26 watches for.
        a.morph_t = r3d_add16(a.morph_t, d);
        if (a.morph_t < 0) {
            a.morph_t = 0;
            a.morph_step = 1;
        } else if (a.morph_t >= 32) {
            a.morph_t = 31;
            a.morph_step = -1;
        }
        break;
    case 26:
        // Skips the next instruction unless morph_step has changed since the last look, so that
        // instruction runs once per change.
        if (a.morph_seen == a.morph_step)
            ++a.pc;
        else
            a.morph_seen = a.morph_step;
        break;
    case 27:
        a.auto_mode = d != 0;
        a.morph_step = a.morph_seen = d;
        break;
    case 28:
        a.morph_a = last_of_class(a1, a.morph_a);
        a.morph_b = last_of_class(a2, a.morph_b);
        a.morph_t = 0;
        a.auto_mode = 0;
        a.morph_step = a.morph_seen = 1;
        break;
    case 29:
        blend_if_set(a, d);
        a.morph_t = d;
        break;
    case 30: show_class(d, true); break;
    case 31: show_class(d, false); break;
    case 32:
    case 33:
    case 34:
    case 35:
        if (zone_edge_skips(a, ins.opcode, d)) ++a.pc;
        break;
    case 36:
        // Holds the script until animate() brings the blend to either end. Only its vertex branch
        // ends this wait, so both shapes should be set by opcode 28 first, and d must not be 0 or
        // the position never moves.
        a.wait = SCN_WAIT_MORPH;
        a.auto_mode = 1;
        a.morph_step = a.morph_seen = d;
        break;
    case 37:
        // An invalid instance leaves the former link in place.
        if (valid_instance(d)) a.link = d;
        break;
    case 38: a.link = -1; break;
    case 40: {
        // A negative target means the camera and 0 the actor's own pose, so instance 0 cannot be
        // named as a target here.
        const int16_t target = r3d_low16(a2);
        if (target <= 0 || valid_instance(target)) scn_motion_start(r3d_low16(a1), target, own, uint8_t(d));
        break;
    }
    case 41: scn_motion_stop(d); break;
    case 43:
        // For a sprite the morph fields change meaning: morph_t and morph_step hold the two end
        // frames and morph_seen the one being approached. Clearing morph_a is what sends animate()
        // into its frame branch.
        if (SpriteModel* s = scn_sprite_model(a.object->model)) {
            s->near_frames[0] = r3d_low16(a1);
            a.morph_t = r3d_low16(a1);
            a.auto_mode = uint8_t(d);
            a.morph_step = a.morph_seen = r3d_low16(a2);
            a.morph_a = a.morph_b = nullptr;
        }
        break;
    case 255: a.pc = 0; break;
    default: break;  // 0, 8 (a label), 18, 39, 42, 44 to 254
    }
}

void animate(Actor& a) {
    if (!a.morph_a) {
        // Frame animation, of a sprite model only.
        SpriteModel* s = scn_sprite_model(a.object->model);
        if (!s) return;
        int16_t& frame = s->near_frames[0];
        // Outside mode 1 the frame runs back and forth. With ends 2 and 5 it goes 2, 3, 4, 5, then
        // the goal switches to 2 and it goes 4, 3, 2 and up again.
        if (frame == a.morph_seen) {
            if (a.auto_mode == 1)
                a.auto_mode = 0;
            else
                a.morph_seen = a.morph_seen == a.morph_t ? a.morph_step : a.morph_t;
        }
        frame = frame > a.morph_seen ? r3d_sub16(frame, 1) : r3d_add16(frame, 1);
        return;
    }
    // Blends first and advances afterwards, so the new position shows on the next step. From 30
    // with a step of 4 the position becomes 34, is held at 31, and the step turns to -4.
    blend_if_set(a, a.morph_t);
    a.morph_t = r3d_add16(a.morph_t, a.morph_step);
    if (a.morph_t < 0) {
        a.morph_t = 0;
        a.morph_step = abs16(a.morph_step);
        // A script waiting on the morph goes on at the next step, so the end shape is blended now
        // instead of one step later, and the automatic morph stops there.
        if (a.wait == SCN_WAIT_MORPH) {
            blend_if_set(a, 0);
            a.wait = 0;
            a.auto_mode = 0;
        }
    }
    if (a.morph_t >= 32) {
        a.morph_t = 31;
        a.morph_step = neg16(abs16(a.morph_step));
        if (a.wait == SCN_WAIT_MORPH) {
            blend_if_set(a, 31);
            a.wait = 0;
            a.auto_mode = 0;
        }
    }
}

void move(Actor& a) {
    if (a.auto_mode) animate(a);
    // The countdown is lowered before the movement. With a period of 5 set by opcode 16, the first
    // leg makes four moves and each later leg five.
    if (a.oscillation_period != 0) {
        a.oscillation_countdown = r3d_sub16(a.oscillation_countdown, 1);
        if (a.oscillation_countdown == 0) {
            a.oscillation_countdown = a.oscillation_period;
            for (int k = 0; k < 3; ++k) a.velocity[k] = r3d_sub32(0, a.velocity[k]);
        }
    }
    Pose3D* own = a.object->pose;
    if (!own) return;
    Pose3D* linked = a.link != -1 ? instance_pose(a.link) : nullptr;
    // Taken before this step's turn, so the actor advances along the direction it faced when the
    // step began.
    if (a.forward_speed != 0) {
        int32_t step[3];
        forward_step(own, a.forward_speed, step);
        move_by(own, step);
        move_by(linked, step);
    }
    // Acceleration is added before the velocity is used: from rest with an acceleration of 2, the
    // moves are 2, 4, 6.
    for (int k = 0; k < 3; ++k) a.velocity[k] = r3d_add32(a.velocity[k], a.acceleration[k]);
    auto turn = [&](Pose3D* p) {
        for (int16_t axis = 0; axis < 3; ++axis)
            if (a.angular_velocity[axis] != 0) r3d_rotate_pose(axis, a.angular_velocity[axis], p);
    };
    turn(own);
    const Vec3 velocity = vec_of(a.velocity[0], a.velocity[1], a.velocity[2]);
    move_by(own, velocity.v);
    if (linked) {
        move_by(linked, velocity.v);
        turn(linked);
    }
}

// Beyond its radius and the depth bias from the camera, in x or in z.
bool too_far(const Actor& a) {
    // An actor without a pose or model, or a scene without a camera, is not subject to the
    // distance test.
    if (!scn_actors.camera || !a.object->pose || !a.object->model) return false;
    int32_t cam[3], v[3];
    position_of(scn_actors.camera, cam);
    position_of(a.object->pose, v);
    // Computed in 64 bits so that neither the sum nor the negation of the lowest 32-bit value
    // overflows.
    const int64_t range = int64_t(a.object->model->radius) + r3d_depth_bias;
    for (int k = 0; k < 3; k += 2) {
        const int64_t dist = r3d_sub32(cam[k], v[k]);
        if ((dist < 0 ? -dist : dist) > range) return true;
    }
    return false;
}

void free_motion(int16_t slot) {
    SceneActors& s = scn_actors;
    // The last motion fills the gap, which keeps the table dense but changes its order; a caller
    // walking it must look at the same slot again. When the freed slot was the last one, the copy
    // is cleared right away and the final test finds null.
    mem_free(s.motions[slot]);
    --s.motion_count;
    s.motions[slot] = s.motions[s.motion_count];
    s.motions[s.motion_count] = nullptr;
    if (s.motions[slot]) s.motions[slot]->slot = slot;
}

}  // namespace

// Called without a null test, so it must always point to a function. Its result matters only for
// SCN_EVENT_QUERY. The built and freeing events pass a null actor, which a replacement has to
// allow for.
bool (*scn_actor_event_hook)(int16_t, int16_t, Actor*) = answer_true;

// The world must not be null. The pointer and counts are overwritten without releasing anything,
// so the former scene has to go through scn_actors_free() first.
void scn_actors_init(SceneWorld* w, Pose3D* camera) {
    SceneActors& s = scn_actors;
    s.motion_count = 0;
    s.camera = camera;
    s.world = w;
    s.actors = nullptr;
    s.actor_count = 0;
    r3d_set_depth_bias(w->view_words[0]);
    if (!w->scripts) return;
    // A first pass counts the actors so they can go into one block. Its match test must stay the
    // same as in the filling pass, or that pass would write past the block.
    int32_t count = 0;
    for (uint16_t j = 0; j < w->object_count; ++j)
        for (const ScriptBlock* b = w->scripts; b; b = b->next)
            if (int16_t(b->key) == w->class_ids[j] || int16_t(b->key) == neg16(int16_t(j))) ++count;
    if (count > 0) {
        s.actors = static_cast<Actor*>(mem_alloc(int32_t(count * int32_t(sizeof(Actor)))));
        if (!s.actors) return;
        memset(s.actors, 0, size_t(count) * sizeof(Actor));
    }
    int16_t n = 0;
    for (uint16_t j = 0; j < w->object_count; ++j)
        for (const ScriptBlock* b = w->scripts; b; b = b->next) {
            // A block applies to a whole class through its class id or to one instance through the
            // negated index: key -5 matches instance 5.
            if (!(int16_t(b->key) == w->class_ids[j] || int16_t(b->key) == neg16(int16_t(j)))) continue;
            Actor& a = s.actors[n++];
            a.object = w->objects[j];
            a.instance = int16_t(j);
            a.script = b->instructions;
            a.script_count = int16_t(b->count);
            a.link = -1;
            // The pose is recorded before any script has moved it; opcode 22 and scn_actors_free()
            // return to this copy.
            if (Pose3D* p = a.object->pose) {
                int32_t v[3];
                position_of(p, v);
                a.saved_position[0] = v[0], a.saved_position[1] = v[1], a.saved_position[2] = v[2];
                if (p->kind == POSE_FULL) {
                    memcpy(a.saved_angles, p->angle, sizeof a.saved_angles);
                    memcpy(a.saved_matrix, p->matrix, sizeof a.saved_matrix);
                    // Actors' poses are never renormalised.
                    p->renorm_period = 0;
                }
            }
        }
    s.actor_count = n;
    scn_actor_event_hook(SCN_EVENT_BUILT, 0, nullptr);
}

void scn_actors_step(bool refresh) {
    SceneActors& s = scn_actors;
    if (!s.world) return;
    zone_pass();
    for (int16_t i = 0; i < s.actor_count; ++i) {
        Actor& a = s.actors[i];
        if (a.disabled) continue;
        // Out of range, an actor is frozen as a whole: its script, wait and movement all resume
        // where they were once it is near again.
        if (a.wait != SCN_WAIT_STOPPED && too_far(a)) continue;
        int32_t before[3] = {0, 0, 0};
        if (a.object->pose) position_of(a.object->pose, before);
        if (a.wait == 0)
            run_instruction(a);
        else if (a.wait != SCN_WAIT_STOPPED && a.wait != SCN_WAIT_MORPH)
            a.wait = r3d_sub16(a.wait, 1);
        // The instruction just run may have stopped the actor; it then does not move on this step
        // either.
        if (a.wait == SCN_WAIT_STOPPED) continue;
        move(a);
        if (refresh && a.object->pose) {
            int32_t after[3];
            position_of(a.object->pose, after);
            // The object is refreshed only if its position changed over the step, whether through
            // the script or through move().
            if (memcmp(before, after, sizeof after) != 0) {
                r3d_world_refresh_object(s.world->objects, s.camera, a.instance);
                if (valid_instance(a.link)) r3d_world_refresh_object(s.world->objects, s.camera, a.link);
            }
        }
    }
    // A finished motion is replaced by the last one in the table, so the slot number advances only
    // when the motion goes on.
    for (int16_t slot = 0; slot < s.motion_count;) {
        if (scn_motion_step(slot, refresh))
            ++slot;
        else
            free_motion(slot);
    }
}

void scn_actors_free() {
    SceneActors& s = scn_actors;
    if (!s.actors) return;
    // Sent while the actors still exist and before their poses are put back.
    scn_actor_event_hook(SCN_EVENT_FREEING, 0, nullptr);
    for (int16_t i = 0; i < s.actor_count; ++i) {
        Actor& a = s.actors[i];
        Pose3D* p = a.object->pose;
        if (!p) continue;
        move_to(p, vec_of(a.saved_position[0], a.saved_position[1], a.saved_position[2]).v);
        if (p->kind == POSE_FULL) {
            memcpy(p->angle, a.saved_angles, sizeof a.saved_angles);
            memcpy(p->matrix, a.saved_matrix, sizeof a.saved_matrix);
        }
    }
    // Scripts may have hidden objects with opcodes 13 and 31, including ones that have no actor,
    // so the flag is set again on every object.
    for (uint16_t i = 0; i < s.world->object_count; ++i)
        if (s.world->objects[i]) s.world->objects[i]->flags |= OBJ3D_ACTIVE;
    mem_free(s.actors);
    for (int16_t i = 0; i < s.motion_count; ++i) mem_free(s.motions[i]);
    for (int16_t i = 0; i < SCN_MAX_MOTIONS; ++i) s.motions[i] = nullptr;
    s.motion_count = 0;
    s.actors = nullptr;
    s.actor_count = 0;
}

// Takes only the first actor of the instance. Its pc and wait are kept, so scn_actor_enable() lets
// it go on from the same place.
void scn_actor_disable(int16_t instance) {
    for (int16_t i = 0; i < scn_actors.actor_count; ++i)
        if (scn_actors.actors[i].instance == instance) {
            scn_actor_event_hook(SCN_EVENT_STOPPED, 0, &scn_actors.actors[i]);
            scn_actors.actors[i].disabled = 1;
            return;
        }
}

void scn_actor_enable(int16_t instance) {
    for (int16_t i = 0; i < scn_actors.actor_count; ++i)
        if (scn_actors.actors[i].instance == instance) {
            enable_actor(scn_actors.actors[i]);
            return;
        }
}

void scn_motion_start(int16_t id, int16_t target, Pose3D* pose, uint8_t relative) {
    SceneActors& s = scn_actors;
    if (s.motion_count >= SCN_MAX_MOTIONS) {
        System_Err(1, "Trop de s\x82quences");  // "Trop de séquences", code page 437
        return;
    }
    MotionSequence* m = static_cast<MotionSequence*>(mem_alloc(sizeof(MotionSequence)));
    if (!m) return;
    memset(m, 0, sizeof *m);
    // -1 marks a motion of the camera or of the given pose. scn_motion_step() then refreshes no
    // object for it.
    m->instance = -1;
    if (target < 0) {
        m->target = s.camera;
    } else if (target > 0) {
        m->target = instance_pose(target);
        m->instance = target;
    } else {
        m->target = pose;
    }
    SceneWorld* w = s.world;
    const SequenceDef* def = nullptr;
    for (uint16_t i = 0; w && i < w->sequence_count && !def; ++i)
        if (w->sequences[i].id == id) {
            def = &w->sequences[i];
            m->sequence = int16_t(i);
        }
    // An unknown id, a sequence without keys or nothing to move: dropped.
    if (!def || def->key_count <= 0 || !m->target) {
        mem_free(m);
        return;
    }
    m->sequences = w->sequences;
    m->keyframes = w->keyframes;
    m->next_key = def->first_key;
    m->keys_left = def->key_count;
    // The first key is not interpolated: the target is placed on it at once and the key is used
    // up, so a sequence with one key only places its target.
    m->current = &w->keyframes[def->first_key];
    const Keyframe& k = *m->current;
    const int32_t key[3] = {k.x, k.y, k.z};
    // A relative sequence is shifted so that its first key falls on the given pose. With the pose
    // at x 500 and the first key at 200 the offset is 300, and a later key at 260 lands at 560.
    if (relative && pose) {
        int32_t v[3];
        position_of(pose, v);
        for (int i = 0; i < 3; ++i) m->offset[i] = r3d_sub32(v[i], key[i]);
    }
    int32_t at[3];
    for (int i = 0; i < 3; ++i) at[i] = r3d_add32(key[i], m->offset[i]);
    move_to(m->target, at);
    if (m->target->kind == POSE_FULL) memcpy(m->target->matrix, k.matrix, sizeof k.matrix);
    ++m->next_key;
    --m->keys_left;
    m->slot = s.motion_count;
    s.motions[s.motion_count++] = m;
}

// Alternates between two phases, loading a key and moving towards it. False means the keys are
// used up, and the caller then frees the motion.
bool scn_motion_step(int16_t slot, bool refresh) {
    SceneActors& s = scn_actors;
    if (slot < 0 || slot >= s.motion_count) return false;
    MotionSequence& m = *s.motions[slot];
    Pose3D* p = m.target;
    const bool full = p->kind == POSE_FULL;
    if (m.interpolating) {
        const Keyframe& k = *m.current;
        const int32_t key[3] = {k.x, k.y, k.z};
        int32_t at[3];
        // Lands on the key exactly, without rounding. As step starts at 1, a length of 0 or 1 ends
        // here and the divisions below see a length of at least 2.
        if (m.step >= m.length) {
            for (int i = 0; i < 3; ++i) at[i] = r3d_add32(key[i], m.offset[i]);
            move_to(p, at);
            if (full) memcpy(p->matrix, k.matrix, sizeof k.matrix);
            m.interpolating = 0;
        } else {
            for (int i = 0; i < 3; ++i) {
                // Measured from the start position each time, so rounding does not build up. From
                // 100 to 500 in 4 frames the steps give 200, 300 and 400.
                const int32_t span = r3d_sub32(r3d_add32(key[i], m.offset[i]), m.start_position[i]);
                at[i] = r3d_add32(m.start_position[i], mul32(span, m.step) / m.length);
            }
            move_to(p, at);
            if (full)
                for (int i = 0; i < 9; ++i)
                    p->matrix[i] = r3d_add16(m.start_matrix[i],
                                             r3d_low16(mul32(int32_t(k.matrix[i]) - m.start_matrix[i], m.step) / m.length));
            m.step = r3d_add16(m.step, 1);
        }
        if (refresh && valid_instance(m.instance)) r3d_world_refresh_object(s.world->objects, s.camera, m.instance);
    } else {
        // Loading takes a call of its own in which the pose does not move: a key of 4 frames needs
        // five calls, one to load, three in between and one to land.
        if (m.keys_left <= 0) return false;
        m.current = &m.keyframes[m.next_key];
        ++m.next_key;
        --m.keys_left;
        m.interpolating = 1;
        int32_t v[3];
        position_of(p, v);
        m.start_position[0] = v[0], m.start_position[1] = v[1], m.start_position[2] = v[2];
        if (full)
            memcpy(m.start_matrix, p->matrix, sizeof m.start_matrix);
        else
            orientation_of(p, m.start_matrix);
        m.length = m.current->frames;
        m.step = 1;
    }
    // The countdown goes back to its full period on each call, so it does not run down while a
    // sequence drives the pose.
    if (full) p->renorm_countdown = p->renorm_period;
    return true;
}

// Ends the first motion recorded for this instance and leaves the pose where it had got to. The
// loop returns at once because free_motion() has rearranged the table.
void scn_motion_stop(int16_t instance) {
    for (int16_t i = 0; i < scn_actors.motion_count; ++i)
        if (scn_actors.motions[i]->instance == instance) {
            free_motion(i);
            return;
        }
}
