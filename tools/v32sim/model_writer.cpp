#include "tools/v32sim/model_writer.h"

#include <cstddef>
#include <cstring>

namespace tools {

namespace {

struct Field {
    const char* name;
    uint16_t offset;  // in the file; the block's offsets, then 114 and 116
    uint8_t bytes;
};

#define FIELD(f) {#f, uint16_t(offsetof(AircraftParams, f)), uint8_t(sizeof(AircraftParams::f))}
const Field fields[] = {
    FIELD(stall_alpha),      FIELD(lift_coeff),      FIELD(side_coeff),       FIELD(max_thrust),
    FIELD(drag_x),           FIELD(drag_y),          FIELD(drag_z),           FIELD(rolling_drag),
    FIELD(roll_accel_out),   FIELD(roll_accel_back), FIELD(pitch_accel_out),  FIELD(pitch_accel_back),
    FIELD(roll_rate_max),    FIELD(pitch_rate_max),  FIELD(slip_yaw),         FIELD(roll_bias),
    FIELD(rudder_rate),      FIELD(alpha_limiter),   FIELD(wings_level_rate), FIELD(slip_bank_limit),
    FIELD(throttle_yaw),     FIELD(stall_model),     FIELD(spin_threshold),   FIELD(spin_roll_rate),
    FIELD(gear_height),      FIELD(rest_pitch),      FIELD(land_speed_max),   FIELD(land_sink_max),
    FIELD(land_roll_max),    FIELD(land_pitch_max),  FIELD(land_pitch_min),   FIELD(settle_rate),
    FIELD(rotation_speed),   FIELD(nose_full_speed), FIELD(pitch_ground_drag), FIELD(overspeed),
    FIELD(ceiling),          FIELD(top_speed),       FIELD(bank_yaw_right),   FIELD(bank_yaw_left),
    FIELD(turn_drag),        FIELD(snap_threshold),  FIELD(bank_push),
    {"gravity", 114, 2},     {"distance_scale", 116, 2},
};
#undef FIELD

void put(Bytes& out, size_t at, int32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

}  // namespace

ModelValues our_model() {
    // Units: angles 65,536 a turn (182 a degree); speeds in velocity units,
    // rates and accelerations a nominal frame (256 of the frame-time scale).
    ModelValues m;
    AircraftParams& p = m.params;
    // Gravity 64 a frame; a velocity v moves the aircraft v x 85 / 1024
    // world units a frame: 100 a frame at the cruise of 1,200.
    m.gravity = 64;
    m.distance_scale = 85;
    // Lift: 194 / 1024 of the speed times (alpha + 896) / 4096. Level at
    // 1,200 needs about 1.4 degrees, at 600 about 7.7; with the full factor
    // (alpha past 17.6 degrees) it holds the weight down to a speed of 338.
    p.lift_coeff = 194;
    // The stall at 19.7 degrees of angle of attack.
    p.stall_alpha = 0x0E00;
    // Side force 1/2 of the speed per 22.5 degrees of sideslip, and the
    // sideways and vertical drag of 160 / 1024 a frame: slips die out in
    // a few frames; the sink of a stalled aircraft settles near 410.
    p.side_coeff = 512;
    p.drag_x = 160;
    p.drag_z = 160;
    // Thrust 94 against a drag of 40 / 1024 of the speed a frame: top speed
    // 94 x 1024 / 40 = 2,406, reached with a time constant of 26 frames.
    p.max_thrust = 94;
    p.drag_y = 40;
    // On the wheels a quarter of the thrust and of the drag, with 12 of
    // rolling drag and up to 64 for a raised nose (24 at the resting
    // pitch): the ground roll tends to about 1,270 with the nose on its
    // rest and passes the rotation speed (300) after some 16 frames at full
    // throttle.
    p.rolling_drag = 12;
    p.pitch_ground_drag = 64;
    // Roll: 1,200 a frame (6.6 degrees) at full stick, reached with 300 a
    // frame while it grows and stopped with 600; no roll bias.
    p.roll_rate_max = 1200;
    p.roll_accel_out = 300;
    p.roll_accel_back = 600;
    p.roll_bias = 0;
    // Pitch: 400 a frame (2.2 degrees) at full stick, 100 and 200.
    p.pitch_rate_max = 400;
    p.pitch_accel_out = 100;
    p.pitch_accel_back = 200;
    // The angle-of-attack limiter pushes a quarter of the excess past 6.6
    // degrees: full back stick still reaches the stall, half of it holds
    // about 12 degrees.
    p.alpha_limiter = 256;
    // Yaw: the nose follows a slip with 256 / 4096 of it, the rudder ramps
    // by 64 a frame; no automatic wings-levelling (the aircraft keeps its
    // bank), no engine yaw.
    p.slip_yaw = 256;
    p.rudder_rate = 64;
    p.wings_level_rate = 0;
    p.throttle_yaw = 0;
    // A bank turns the heading by up to 300 a frame (1.6 degrees) from 60
    // degrees of bank on, either way.
    p.bank_yaw_right = 300;
    p.bank_yaw_left = 300;
    // Turning costs speed: up to 300 of heading a frame add 18 of drag.
    p.turn_drag = 64;
    // The stall model on; a departure with the roll rate 200 / 256 of full
    // stick away from the stick spins at 1,500 a frame.
    p.stall_model = 1;
    p.spin_threshold = 200;
    p.spin_roll_rate = 1500;
    // The wheels: the lowest point 67 above the ground, the nose resting 4.2
    // degrees up, settling at up to 320 a frame (more than the snap
    // threshold, or a bank under it would never level on the wheels); below
    // 1.4 degrees of bank the wings snap level.
    p.gear_height = 67;
    p.rest_pitch = 0x0300;
    p.settle_rate = 320;
    p.snap_threshold = 0x0100;
    // The nose lifts from 300 (and from 450 it pitches down by itself
    // unless held); on the wheels the wing lifts only past 600 with the
    // stick pulled, one and a half times its lift in the air: enough for
    // the weight from 555 at the resting pitch, so the aircraft leaves the
    // ground just past 600 (with the wings at 65 %, near 860).
    p.rotation_speed = 300;
    // A clean landing: below 800, sinking 40 or less, within 11 degrees of
    // bank and between -2.8 and +16.9 degrees of pitch.
    p.land_speed_max = 800;
    p.land_sink_max = 40;
    p.land_roll_max = 0x0800;
    p.land_pitch_max = 0x0C00;
    p.land_pitch_min = -0x0200;
    // Overspeed past 2,600 (a dive beyond the top speed), the ceiling at
    // 60,000.
    p.overspeed = 2600;
    p.ceiling = 60000;
    p.bank_push = 0;
    return m;
}

Bytes model_file(const ModelValues& model) {
    Bytes out(MODEL_FILE_BYTES, 0);
    std::memcpy(out.data(), &model.params, sizeof model.params);
    put(out, 114, model.gravity, 2);
    put(out, 116, model.distance_scale, 2);
    return out;
}

bool model_set(ModelValues* model, const std::string& name, int32_t value) {
    for (const Field& f : fields) {
        if (name != f.name) continue;
        if (f.bytes == 2 && (value < -32768 || value > 32767)) return false;
        Bytes image = model_file(*model);
        put(image, f.offset, value, f.bytes);
        std::memcpy(&model->params, image.data(), sizeof model->params);
        model->gravity = int16_t(image[114] | image[115] << 8);
        model->distance_scale = int16_t(image[116] | image[117] << 8);
        return true;
    }
    return false;
}

std::vector<std::string> model_field_names() {
    std::vector<std::string> names;
    for (const Field& f : fields) names.push_back(f.name);
    return names;
}

}  // namespace tools
