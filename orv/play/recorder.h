// The shuttle's flight recorder: while it is on, the view stores every few
// frames where the shuttle and the active objects are into a ring of 100
// recordings; the replay viewer plays them back in the view band with a
// camera that follows the shuttle, tape-deck buttons and snow while
// winding.
#pragma once
#include <cstdint>

struct Pose3D;

inline constexpr int16_t REC_COUNT = 100;
inline constexpr int16_t REC_OBJECTS = 6;

#pragma pack(push, 2)
struct Recording {
    int32_t shuttle[3];
    int16_t count;
    int16_t interval;
    char time[6];  // hours, minutes, seconds, two digits each
    int16_t index[REC_OBJECTS];
    int16_t position[REC_OBJECTS][3];
    int16_t matrix[REC_OBJECTS][9];
};
#pragma pack(pop)
static_assert(sizeof(Recording) == 178);

// The block (null while there is none), the recording index, the frame
// count-down, the interval (1, 5, 9 or 13) and the record lamp's colour.
extern Recording* recordings;
extern int16_t rec_index, rec_countdown, rec_interval, rec_lamp;

void rec_init();
void rec_release();
void rec_store_header(int16_t index);
void rec_store_objects(int16_t scene_index, int16_t index);
// The squared distance from the point 1000 units ahead of the camera,
// turned by the three angles, to the recording's shuttle.
int32_t rec_camera_distance(int16_t a0, int16_t a1, int16_t a2);
void rec_replay_screen();

// The view's feed once a frame while recording: every interval frames one
// recording of the active objects and the shuttle.
void rec_feed();
// One frame of the replay's picture: the step's recording into the view
// surface (exposed for tests); camera and objects as the viewer made them.
struct ReplayState {
    Pose3D* camera;
    int16_t offset[3];
    int16_t step;
    int32_t target[3];  // the shuttle's recorded position
};
extern ReplayState replay_state;
// The replay's steps, open to tests: the next index (wrapping 0..99), the
// camera turned toward the recorded shuttle (a degree at most per axis),
// and the recording drawn into the view surface with the six objects
// (noise over the whole view for an empty one).
int16_t rec_step_index(int16_t index, int16_t step);
void rec_aim_camera();
struct Object3D;
void rec_draw_recording(int16_t index, Object3D** replay);
