// The flight recorder: the ring's index both ways, the view's feed (six
// objects at most, the shuttle always, the lamp blinking 4 and 3), the
// camera turning toward the shuttle a degree at a time, noise over an
// unwritten recording and a band of it while not playing, and the deck's
// winding that lasts only while its button is held.
#include "orv/play/recorder.h"
#include "orv/play/tests/view_fixture.h"
#include "pc/core/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }

namespace playtest {
namespace {

class Recorder : public ViewPanelFixture {
protected:
    void SetUp() override {
        ViewPanelFixture::SetUp();
        rec_init();
        sta_open_noise_surface();
    }
    void TearDown() override {
        sta_close_noise_surface();
        rec_release();
        ViewPanelFixture::TearDown();
    }
    Object3D* replay[REC_OBJECTS] = {};
    void make_replay_objects() {
        for (Object3D*& o : replay) {
            o = static_cast<Object3D*>(mem_alloc(int32_t(sizeof(Object3D))));
            o->model = nullptr;
            o->pose = r3d_new_pose(POSE_FULL, 0, 0, 0);
            o->flags = OBJ3D_ACTIVE;
        }
        replay_state.camera = r3d_new_pose(POSE_FULL, 0, 0, 0);
        replay_state.offset[0] = replay_state.offset[1] = 0;
        replay_state.offset[2] = -1000;
    }
    void free_replay_objects() {
        for (Object3D*& o : replay) {
            mem_free(o->pose);
            mem_free(o);
            o = nullptr;
        }
        mem_free(replay_state.camera);
        replay_state.camera = nullptr;
    }
};

TEST_F(Recorder, TheIndexWrapsBothWays) {
    struct Case {
        int16_t index, step, next;
    } cases[] = {{0, -5, 99}, {0, -1, 99}, {3, -5, 99}, {99, 1, 0}, {97, 5, 0}, {50, 0, 50}, {50, 5, 55}, {5, -5, 0}};
    for (const Case& c : cases) EXPECT_EQ(rec_step_index(c.index, c.step), c.next) << c.index << " " << c.step;
}

TEST_F(Recorder, InitEmptiesEveryRecordingAndStoresAreBounded) {
    for (int i = 0; i < REC_COUNT; ++i) {
        EXPECT_EQ(recordings[i].count, 0);
        EXPECT_EQ(std::string(recordings[i].time, 6), "000000");
    }
    rec_store_header(100);
    rec_store_objects(0, 100);
    EXPECT_EQ(rec_lamp, 4);  // ignored: no lamp
    memcpy(pim_state.date_text, "123456", 6);
    sv.shuttle_pos[0] = 70000;
    rec_interval = 9;
    rec_store_header(42);
    EXPECT_EQ(recordings[42].shuttle[0], 70000);
    EXPECT_EQ(recordings[42].interval, 9);
    EXPECT_EQ(std::string(recordings[42].time, 6), "123456");
}

TEST_F(Recorder, TheFeedStoresSixObjectsTheShuttleAlwaysAndTheLampBlinks) {
    // Seven active objects besides the shuttle: four more satellites and
    // the bolt beside the two of the scene.
    for (int16_t k = 0; k < 4; ++k) place(int16_t(15 + k), 1, int16_t(4 + k));
    rebuild();
    sv.objects[sv.object_count]->flags |= OBJ3D_ACTIVE;
    int active = 0;
    for (int16_t i = 0; i < sv.object_count + 4; ++i)
        if (i != sv.object_count + 2 && (sv.objects[i]->flags & OBJ3D_ACTIVE)) ++active;
    ASSERT_EQ(active, 7);
    sv.recording = 1;
    rec_interval = 5;
    rec_index = 0;
    rec_countdown = 0;
    rec_lamp = 4;
    std::vector<uint8_t> lamp;
    rec_feed();
    EXPECT_EQ(rec_index, 1);
    const Recording& r = recordings[0];
    ASSERT_EQ(r.count, 6);
    EXPECT_EQ(r.index[5], sv.object_count + 2);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(r.index[k], k) << k;  // in list order
    EXPECT_EQ(r.position[5][2], sta_shuttle_pose()->z);
    // The lamp: 4, 3, 4, ... a stored object each; the last drawn was 3.
    EXPECT_EQ(gx_screen->pixels[185 * 320 + 295], 3);
    EXPECT_EQ(rec_lamp, 4);
    // The count-down: the next recording five frames on.
    for (int f = 0; f < 5; ++f) rec_feed();
    EXPECT_EQ(rec_index, 1);
    rec_feed();
    EXPECT_EQ(rec_index, 2);
    // Off: nothing stored.
    sv.recording = 0;
    for (int f = 0; f < 20; ++f) rec_feed();
    EXPECT_EQ(rec_index, 2);
    // The index wraps from 99 to 0.
    sv.recording = 1;
    rec_index = 99;
    rec_countdown = 0;
    rec_feed();
    EXPECT_EQ(rec_index, 0);
}

TEST_F(Recorder, TheCameraTurnsAtMostADegreeAnAxisTowardTheShuttle) {
    make_replay_objects();
    replay_state.target[0] = 3000;
    replay_state.target[1] = replay_state.target[2] = 1000;
    Pose3D* cam = replay_state.camera;
    int32_t before = rec_camera_distance(0, 0, 0);
    for (int f = 0; f < 30; ++f) {
        int16_t m[9];
        memcpy(m, cam->matrix, sizeof m);
        rec_aim_camera();
        // A degree turns a Q14 unit vector by at most 16384 x pi / 180
        // per axis; three axes, a little more.
        for (int k = 0; k < 9; ++k) EXPECT_LE(std::abs(cam->matrix[k] - m[k]), 3 * 290) << f;
        const int32_t now = rec_camera_distance(0, 0, 0);
        EXPECT_LE(now, before) << f;
        before = now;
    }
    // Looking at it already: no turn.
    replay_state.target[0] = replay_state.target[1] = 0;
    replay_state.target[2] = 5000;
    cam->x = cam->y = cam->z = 0;
    r3d_init_pose(cam, POSE_FULL, 0, 0, 0);
    rec_aim_camera();
    EXPECT_EQ(cam->matrix[8], 16384);
    free_replay_objects();
}

TEST_F(Recorder, AnUnwrittenRecordingIsNoiseAndNotPlayingDrawsABand) {
    make_replay_objects();
    replay_state.step = 0;
    rec_draw_recording(7, replay);
    EXPECT_EQ(memcmp(view_surface->pixels, noise_surface->pixels, 320 * 92), 0);
    // A written one while playing: no noise, the scene and the clock.
    sv.recording = 1;
    rec_interval = 1;
    rec_index = 7;
    rec_countdown = 0;
    rec_feed();
    replay_state.step = 1;
    rec_draw_recording(7, replay);
    int same = 0;
    for (int row = 0; row < 92; ++row)
        same += memcmp(view_surface->pixels + row * 320, noise_surface->pixels + row * 320, 320) == 0;
    EXPECT_EQ(same, 0);
    // Paused: rows of the noise copied in somewhere.
    replay_state.step = 0;
    int bands = 0;
    for (int k = 0; k < 20; ++k) {
        rec_draw_recording(7, replay);
        for (int o = 0; o < 92; ++o)
            bands += memcmp(view_surface->pixels + o * 320, noise_surface->pixels, 320) == 0;
    }
    EXPECT_GT(bands, 0);
    free_replay_objects();
}

// The deck by script: a wind held then let go falls back to the pause;
// play stays; the replay button leaves.
struct DeckRun {
    const char* label;
    std::string script;
    int16_t step;
};
void PrintTo(const DeckRun& r, std::ostream* os) { *os << r.label; }
class Deck : public Recorder, public testing::WithParamInterface<DeckRun> {};

TEST_P(Deck, WindingLastsWhileHeld) {
    const DeckRun& d = GetParam();
    panel_moved = true;
    const int status = child("wait 500ms\n" + d.script + click_at(300, 184, "1s"), [&] {
        const int32_t surfaces = gx_surface_count;
        rec_replay_screen();
        if (replay_state.step != d.step) {
            fprintf(stderr, "step %d\n", replay_state.step);
            return 10;
        }
        if (gx_surface_count != surfaces) return 11;
        for (int n = 10; n <= 14; ++n)
            if (ui_save_slots[n].picture) return 12;
        return 0;
    });
    EXPECT_EQ(status, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, Deck,
    testing::Values(DeckRun{"rewind_falls_back", "mouse move 86 195\nmouse button left down\nwait 1s\nmouse button left up\nwait 500ms\n", 0},
                    DeckRun{"forward_falls_back", "mouse move 125 195\nmouse button left down\nwait 1s\nmouse button left up\nwait 500ms\n", 0},
                    DeckRun{"play_stays", click_at(112, 195), 1},
                    DeckRun{"pause_after_play", click_at(112, 195) + click_at(99, 195), 0}),
    [](const testing::TestParamInfo<DeckRun>& i) { return std::string(i.param.label); });

}  // namespace
}  // namespace playtest
