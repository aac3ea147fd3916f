// The flight model: moves the player's aircraft one frame at a time. The
// stick commands roll and pitch rates that the aircraft approaches with
// limited accelerations; lift, side force, thrust, drag and gravity are
// summed along the aircraft's own axes into a body velocity, and the world
// velocity moves the aircraft's display object. Stall, spin, the ground
// roll, the landing evaluation and overspeed belong to the same step. All
// of it is 16-bit words with 32-bit products, no floating point.
//
// The damage stage (damage.h) alters the controls and calls flight_frame
// once a frame; the mission start calls flight_init.
#pragma once
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/fxmath.h"

#include <cstddef>
#include <cstdint>

// The aircraft's constants, the first 114 bytes of MODEL.DAT, signed
// little-endian words at fixed offsets; the unnamed words are not read.
// Angles in 65,536 a turn, rates a nominal frame.
#pragma pack(push, 1)
struct AircraftParams {
    int16_t unused_0;
    int16_t stall_alpha;        // 2: stall angle of attack
    int16_t lift_coeff;         // 4
    int16_t side_coeff;         // 6: side force
    int16_t unused_8, unused_10;
    int16_t max_thrust;         // 12
    int16_t drag_x;             // 14: at most 800 is used
    int16_t drag_y;             // 16: at most 800 is used
    int16_t drag_z;             // 18: at most 800 is used
    int16_t rolling_drag;       // 20: extra forward drag on the ground
    int16_t roll_accel_out;     // 22: while the roll rate grows away from 0
    int16_t roll_accel_back;    // 24: while it returns toward 0
    int16_t pitch_accel_out;    // 26
    int16_t pitch_accel_back;   // 28
    int16_t roll_rate_max;      // 30: roll rate at full stick
    int16_t pitch_rate_max;     // 32
    int16_t slip_yaw;           // 34: yaw from sideslip
    int16_t roll_bias;          // 36: roll-command bias
    int16_t rudder_rate;        // 38
    int16_t alpha_limiter;      // 40: angle-of-attack limiter gain
    int16_t wings_level_rate;   // 42: automatic wings-levelling
    int16_t slip_bank_limit;    // 44: the working copy sets it to 0
    int16_t throttle_yaw;       // 46
    int16_t unused_48;
    int16_t stall_model;        // 50: the working copy sets it to 1
    int16_t spin_threshold;     // 52
    int16_t spin_roll_rate;     // 54: and the roll-rate limit in a spin
    int16_t gear_height;        // 56: lowest z; at or below it on the ground
    int16_t rest_pitch;         // 58: pitch resting on the wheels, the highest there
    int16_t unused_60;
    int16_t land_speed_max;     // 62: clean landing
    int16_t land_sink_max;      // 64
    int16_t land_roll_max;      // 66
    int16_t land_pitch_max;     // 68
    int16_t land_pitch_min;     // 70
    int16_t settle_rate;        // 72: settling onto the wheels
    int16_t rotation_speed;     // 74: forward speed that lifts the nose
    int16_t nose_full_speed;    // 76: the working copy sets it to 1.5 x rotation speed
    int16_t pitch_ground_drag;  // 78
    int16_t unused_80;          // the working copy sets it to 0
    int16_t unused_82;
    int16_t overspeed;          // 84: 0 none
    int16_t unused_86;
    int32_t ceiling;            // 88: service ceiling, 0 none
    int16_t unused_92;
    int16_t top_speed;          // 94: set by flight_init
    int16_t bank_yaw_right;     // 96: yaw from bank
    int16_t bank_yaw_left;      // 98
    int16_t unused_100, unused_102, unused_104;
    int16_t turn_drag;          // 106
    int16_t snap_threshold;     // 108: wings-level snap, angle units
    int16_t bank_push;          // 110: push reduction in a bank
    int16_t unused_112;
};
#pragma pack(pop)
static_assert(sizeof(AircraftParams) == 114);
static_assert(offsetof(AircraftParams, stall_alpha) == 2 && offsetof(AircraftParams, lift_coeff) == 4 &&
              offsetof(AircraftParams, side_coeff) == 6 && offsetof(AircraftParams, max_thrust) == 12 &&
              offsetof(AircraftParams, drag_x) == 14 && offsetof(AircraftParams, drag_y) == 16 &&
              offsetof(AircraftParams, drag_z) == 18 && offsetof(AircraftParams, rolling_drag) == 20 &&
              offsetof(AircraftParams, roll_accel_out) == 22 && offsetof(AircraftParams, roll_accel_back) == 24 &&
              offsetof(AircraftParams, pitch_accel_out) == 26 && offsetof(AircraftParams, pitch_accel_back) == 28 &&
              offsetof(AircraftParams, roll_rate_max) == 30 && offsetof(AircraftParams, pitch_rate_max) == 32 &&
              offsetof(AircraftParams, slip_yaw) == 34 && offsetof(AircraftParams, roll_bias) == 36 &&
              offsetof(AircraftParams, rudder_rate) == 38 && offsetof(AircraftParams, alpha_limiter) == 40 &&
              offsetof(AircraftParams, wings_level_rate) == 42 && offsetof(AircraftParams, slip_bank_limit) == 44 &&
              offsetof(AircraftParams, throttle_yaw) == 46 && offsetof(AircraftParams, stall_model) == 50 &&
              offsetof(AircraftParams, spin_threshold) == 52 && offsetof(AircraftParams, spin_roll_rate) == 54 &&
              offsetof(AircraftParams, gear_height) == 56 && offsetof(AircraftParams, rest_pitch) == 58 &&
              offsetof(AircraftParams, land_speed_max) == 62 && offsetof(AircraftParams, land_sink_max) == 64 &&
              offsetof(AircraftParams, land_roll_max) == 66 && offsetof(AircraftParams, land_pitch_max) == 68 &&
              offsetof(AircraftParams, land_pitch_min) == 70 && offsetof(AircraftParams, settle_rate) == 72 &&
              offsetof(AircraftParams, rotation_speed) == 74 && offsetof(AircraftParams, nose_full_speed) == 76 &&
              offsetof(AircraftParams, pitch_ground_drag) == 78 && offsetof(AircraftParams, unused_80) == 80 &&
              offsetof(AircraftParams, overspeed) == 84 && offsetof(AircraftParams, ceiling) == 88 &&
              offsetof(AircraftParams, top_speed) == 94 && offsetof(AircraftParams, bank_yaw_right) == 96 &&
              offsetof(AircraftParams, bank_yaw_left) == 98 && offsetof(AircraftParams, turn_drag) == 106 &&
              offsetof(AircraftParams, snap_threshold) == 108 && offsetof(AircraftParams, bank_push) == 110);

// MODEL.DAT: the block, then the gravity acceleration G and the distance
// scale K (a velocity v moves the aircraft v K / 1024 world units a
// nominal frame).
inline constexpr int MODEL_FILE_BYTES = 118;

// The model's globals: the block in use and the two constants after it.
extern AircraftParams flight_params;
extern int16_t flight_gravity;
extern int16_t flight_distance_scale;

// Flags.
inline constexpr uint8_t FLIGHT_DEPARTED = 0x01;      // stalled or spinning: the controls do nothing
inline constexpr uint8_t FLIGHT_STALL_WARNING = 0x02;
inline constexpr uint8_t FLIGHT_SPIN = 0x04;
inline constexpr uint8_t FLIGHT_NEAR_OVERSPEED = 0x08;
inline constexpr uint8_t FLIGHT_OVERSPEED = 0x10;     // never cleared again

// The player aircraft's dynamic state.
struct FlightState {
    DisplayObject* object;    // moved here
    AircraftParams* params;   // the working copy during a step
    Matrix* matrix;           // the orientation, shared with the renderer
    int16_t scaled[6];        // body x, y, z and world x, y, z velocity times K >> 10
    int16_t roll_rate;        // angle units a nominal frame
    int16_t pitch_rate;
    int16_t alpha;            // angle of attack, last computed
    int16_t rudder;           // -256..256
    int16_t lift_memory;      // 0x8000 none
    int16_t side_memory;      // 0x8000 none
    int16_t velocity_carry[3];  // 1/1024 of the body velocity integration
    int16_t drag_carry[3];      // 1/1024 of the drag terms
    int16_t turn_memory;      // heading change of the last step
    Vec3 body_velocity;       // x sideways, y forward speed, z
    Vec3 world_velocity;
    int16_t position_carry[3];  // 1/1024 of the position integration
    uint8_t flags;
    uint8_t landing_severity;   // 0 none, 1 rough, 2 hard, 3 crash; only raised
    int16_t top_speed;          // the mission start copies offset 94 here
};

// The per-frame controls, built by the frame and altered by the damage.
struct ControlInput {
    int16_t stick_x;    // roll, -256..256
    int16_t stick_y;    // pitch, -256..256, positive pulls the nose up
    int16_t rudder;     // 0 centred
    int16_t throttle;   // 0..256
};

// The one state of the mission.
extern FlightState flight_state;

// The input poll's keyboard-steering flag: 1 when the last poll took the
// directions from the keyboard, which softens the roll and pitch
// accelerations.
extern uint8_t inp_keyboard_steering;

void flight_init(FlightState* state, DisplayObject* object, AircraftParams* params, Matrix* matrix, int16_t throttle);
// The frame's steps on a working copy of the block: one, or two at half
// the scale when the frame is a nominal frame or longer.
void flight_frame(FlightState* state, const ControlInput* controls);
void flight_step(FlightState* state, const ControlInput* controls);

// The own aircraft's altitude (flight_state's object; 0 without one), for
// the 3D world's hook.
int32_t flight_altitude();
