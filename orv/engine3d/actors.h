// The scripted actors of the introduction's scenes: every instance of a
// scene world that a script belongs to (by its class id, or by its
// negated instance number) becomes an actor; each frame a small
// interpreter runs one instruction of every actor that is not waiting,
// integrates its motion, morphs or animates it, tests the trigger zones
// against the camera, and plays the keyframe motions along the world's
// sequences. One set of actors at a time.
#pragma once
#include "orv/engine3d/scene_world.h"

#include <cstdint>

inline constexpr int16_t SCN_MAX_MOTIONS = 8;
// Actor waits besides a frame count.
inline constexpr int16_t SCN_WAIT_STOPPED = -1;
inline constexpr int16_t SCN_WAIT_MORPH = -2;
// Events handed to the hook.
enum : int16_t {
    SCN_EVENT_SCRIPT = 0,
    SCN_EVENT_QUERY = 1,
    SCN_EVENT_STOPPED = 2,
    SCN_EVENT_STARTED = 3,
    SCN_EVENT_BUILT = 4,
    SCN_EVENT_FREEING = 5,
    SCN_EVENT_PENDING = 6,
};

// From the heaps, whose blocks are aligned on 2 bytes only.
#pragma pack(push, 2)
struct Actor {
    Object3D* object;
    int16_t instance;
    ActorInstruction* script;
    int16_t pc;
    int16_t script_count;  // the instructions of its block: past them acts as 255
    int32_t velocity[3];
    int32_t acceleration[3];
    int32_t forward_speed;
    int16_t oscillation_period, oscillation_countdown;
    int16_t angular_velocity[3];
    int16_t loop_count, loop_target;
    int32_t saved_position[3];
    int16_t saved_angles[3];
    int16_t saved_matrix[9];
    int16_t wait;
    // A morph's position t, step and last seen step; a frame animation's
    // first, last and target frame.
    int16_t morph_t, morph_step, morph_seen;
    int16_t link;  // the instance that follows its motion, -1 none
    uint8_t auto_mode;
    uint8_t inside;
    uint8_t pending;
    uint8_t disabled;
    Object3D* morph_a;
    Object3D* morph_b;
};
struct MotionSequence {
    Pose3D* target;
    SequenceDef* sequences;
    Keyframe* keyframes;
    Keyframe* current;
    int16_t sequence;
    int16_t next_key;
    int16_t keys_left;
    uint8_t interpolating;
    int16_t start_matrix[9];
    int32_t start_position[3];
    int16_t step, length;
    int32_t offset[3];
    int16_t slot;
    int16_t instance;  // -1 none
};
struct SceneActors {
    SceneWorld* world;
    Pose3D* camera;
    Actor* actors;  // null when there are none
    int16_t actor_count;
    MotionSequence* motions[SCN_MAX_MOTIONS];
    int16_t motion_count;
};
#pragma pack(pop)

extern SceneActors scn_actors;
// The events' hook (the actor is null for 4 and 5); the introduction's
// does nothing and answers true. A false answer to event 1 skips the
// script's next instruction.
extern bool (*scn_actor_event_hook)(int16_t event, int16_t value, Actor* actor);

void scn_actors_init(SceneWorld* world, Pose3D* camera);
void scn_actors_step(bool refresh);
void scn_actors_free();
void scn_actor_disable(int16_t instance);
void scn_actor_enable(int16_t instance);
// target < 0 the camera, > 0 that instance, 0 the pose given.
void scn_motion_start(int16_t id, int16_t target, Pose3D* pose, uint8_t relative);
// False when the motion has ended.
bool scn_motion_step(int16_t slot, bool refresh);
void scn_motion_stop(int16_t instance);
