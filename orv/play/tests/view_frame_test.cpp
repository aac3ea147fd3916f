// One frame's steps of the station view on a booted machine: the tools'
// flights, the 3D view with its stars and hits, the instruments and the
// steering. The scene is built from the orbit table as the view builds it,
// with box models of our own; the cockpit's panel is a sprite set whose
// sprite n is a 4 x 4 block of colour n % 15 + 1.
#include "orv/play/computer.h"
#include "orv/play/tests/play_fixture.h"
#include "orv/play/view.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/sound/sample.h"
#include "orvlib/timer.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "tools/orv/model3d_builder.h"
#include "tools/orv/str_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace playtest {
namespace {

// A cube with edges of twice half. The radius of 2 * half encloses its corners, which lie about
// 1.73 * half from the centre; the collision size is given apart, so a model can look large and be
// hard to hit, or the reverse.
tools::Bytes box(int16_t half, int16_t collision) {
    tools::Model3DFile m;
    tools::add_box(m, {0, 0, 0}, {half, half, half}, 7, 2);
    m.radius = int16_t(half * 2);
    m.collision_size = collision;
    return tools::build_model3d(m);
}

// Sprite n takes the columns 4n to 4n + 3 and the rows 0 to 3, both ends included. The 58 sprites
// fill 232 of the 320 columns, so the modulo never wraps; with more than 80 sprites they would
// overlap.
tools::Bytes panel_sprites_rxy() {
    std::vector<tools::RxyEntry> rects;
    for (int16_t n = 0; n < 58; ++n) rects.push_back({int16_t(4 * n % 320), int16_t(4 * n % 320 + 3), 0, 3});
    return tools::build_rxy(rects);
}
// The sheet for these rectangles, 320 x 4 pixels; the column formula must stay the same as in
// panel_sprites_rxy. Colours run from 1 to 15 and then repeat, so sprites 0 and 15 look alike, and
// 0 is left for the bare sheet.
tools::Bytes panel_sprites_cmp() {
    tools::Bytes px(320 * 4, 0);
    for (int n = 0; n < 58; ++n)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) px[size_t(y * 320 + (4 * n) % 320 + x)] = uint8_t(n % 15 + 1);
    return tools::encode_cmp(px);
}

// Places in the orbit table. The scene has its own order, so index_of must turn them into scene
// indices before sv.objects is used.
constexpr int16_t kSat = 7, kTiny = 9, kStation = 11;

// Makes a whole station view without the play data: models and panel files go on the disk first,
// then the orbit table is filled, then the scene, surfaces and fonts are loaded from them. The
// tests call single frame steps on the result and read the shared globals.
class ViewFrame : public PlayFixture {
protected:
    StationView& sv = station_view;
    void SetUp() override {
        PlayFixture::SetUp();
        for (const char* name : {"FREE.3D", "SAT03.3D", "EXPLO02.3D", "EXPLO03.3D", "EXPLO04.3D", "EXPLO05.3D",
                                 "BOLT.3D", "VCR.3D", "NAVET.3D", "HARPON.3D", "SAS1A.3D", "SAS2A.3D", "SAS3A.3D",
                                 "HABIMOD.3D"})
            disk->put(name, box(5, 10));
        // The large box has radius 200 and survives a laser hit. The small one below has radius
        // 10, the least a satellite may have, so a single hit destroys it.
        disk->put("SAT01.3D", box(100, 50));
        disk->put("SAT02.3D", box(5, 20));
        disk->put("STORMOD.3D", box(100, 50));
        disk->put("STATION.STR", tools::str_file({tools::str_section(2, "STRUCT_", 0, "1000,1000,0\n1000,1000,0\n")}));
        disk->put("TAB2.RXY", panel_sprites_rxy());
        disk->put("TAB2.CMP", panel_sprites_cmp());
        disk->put("TAB2.DEC", tools::build_dec("", {"TAB2.RXY"}, {{}}));
        pim_state.level = 0;
        // The whole table gets kind -2 first, so that the scene holds just the objects placed
        // further down.
        for (int i = 0; i < 64; ++i) pim_state.orbit_objects[i] = OrbitObject{-2, int16_t(i), 3, 0, 1};
        for (int i = 0; i < 25; ++i) {
            pim_state.orbit_of[i] = 1;
            pim_state.orbit_pos[i] = 0;
        }
        pim_state.orbit_objects[24].kind = 5;
        pim_state.hold_count = 0;
        // Two modules in service and one entry of -1, which a hit on the station must leave as it
        // is.
        pim_state.modules[0] = 1;
        pim_state.modules[1] = 1;
        pim_state.modules[2] = -1;
        pim_state.module_type[0] = 0;
        for (int16_t& f : orbit_debris_flag) f = 0;
        // A satellite 3,000 ahead, a small one 6,000 ahead, the station
        // 9,000 ahead.
        place(kSat, 1, 3);
        place(kTiny, 3, 6);
        place(kStation, 4, 9);
        // The view is assigned, not replaced, so the reference sv stays valid. This must come
        // before the load, which fills in the objects and their counts.
        station_view = StationView{};
        sta_load_shuttle_objects();
        // The loaded distance is kept, but x and y are set to 0, so everything lies straight ahead
        // and a bolt flying along z meets it.
        for (int16_t i = 0; i < sv.object_count; ++i) r3d_set_object_position16(sv.objects[i], 0, 0, pose(i)->z);
        sv.in_shuttle = 1;
        sv.rotate_mode = 1;
        sv.flight_keys = 1;
        sv.readout_target = 1;
        // The slot of the shuttle itself, two past the scene's objects; the target also returns
        // here when the object aimed at is gone and no other follows.
        sv.target = int16_t(sv.object_count + 2);
        sv.radar_scale = 1000;
        sv.approach_reserve = 20000;
        sv.life_reserve = 20000;
        for (uint8_t& f : systems_ok) f = 1;
        view_surface = memory(320, 92, 0);
        radar_background = memory(58, 44, 0);
        radar_work = memory(58, 44, 0);
        zoom_slider = memory(8, 23, 0);
        panel_scene = dec_load("TAB2.DEC");
        spr_load_set("TAB2", &panel_rects, &panel_sheet);
        gx_font_to_surface(1, "MINIFNT.LET", 15, 92, 0);
        gx_font_to_surface(2, "MINIFNT.LET", 14, 92, 0);
        indicator_cache = -1;
        virtual_key = 0;
        panel_pressed = 0;
        lib_config.input_device = 1;
        tmr_set_fps(12);
    }
    void TearDown() override {
        // The keys are global and would still be held when the next test starts.
        for (volatile uint8_t& k : kbd_keys) k = 0;
        gx_font_surface_free(1);
        gx_font_surface_free(2);
        dec_free(panel_scene);
        spr_release_set(panel_rects, panel_sheet);
        // The pointers are globals that outlive the test, so they are cleared once their memory is
        // given back.
        panel_scene = nullptr;
        panel_rects = nullptr;
        panel_sheet = nullptr;
        sta_free_objects();
        for (GxSurface** s : {&view_surface, &radar_background, &radar_work, &zoom_slider}) {
            gx_free_surface(*s);
            *s = nullptr;
        }
        PlayFixture::TearDown();
    }
    // One point is 1,000 units along z, so 3 points put an object 3,000 ahead. The change counts
    // only if made before the scene is loaded.
    static void place(int16_t i, int16_t kind, int16_t points) {
        pim_state.orbit_objects[i].kind = kind;
        pim_state.orbit_pos[i] = points;
    }
    // The scene index of orbit object i.
    int16_t index_of(int16_t source) const {
        // A plain search through the sources of the scene's objects. An object that is not in the
        // scene gives -1, so the tests assert the result before indexing with it where that
        // matters.
        for (int16_t i = 0; i < sv.space_count; ++i)
            if (sv.object_source[i] == source) return i;
        return -1;
    }
    Pose3D* pose(int16_t i) const { return sv.objects[i]->pose; }
    // The tools lie in the same array, right after the scene's objects: 0 is the bolt, 2 the
    // shuttle seen from outside, 3 the harpoon.
    Object3D* tool(int16_t k) const { return sv.objects[sv.object_count + k]; }
    // Reads the surface as 320 * 92 bytes in one run, so it must keep the size given in SetUp.
    static int view_pixels(uint8_t colour) {
        int n = 0;
        for (int i = 0; i < 320 * 92; ++i) n += view_surface->pixels[i] == colour;
        return n;
    }
    static int view_pixels_not(uint8_t colour) { return 320 * 92 - view_pixels(colour); }
    // The speaker's beeps since the log was cleared, as the timer divisors
    // they set.
    static std::vector<uint16_t> beeps() {
        std::vector<uint16_t> v;
        const std::vector<pc::PortWrite>& log = pc::port_write_log();
        // A divisor is written as low byte, then high byte, so the log is read in pairs: 1000 Hz
        // gives 1193, written as 0xA9 and 0x04. A lone last byte is skipped. Writes to another
        // watched port would upset the pairing.
        for (size_t i = 0; i + 1 < log.size(); i += 2)
            if (log[i].port == 0x42) v.push_back(uint16_t(log[i].value | log[i + 1].value << 8));
        return v;
    }
};

TEST_F(ViewFrame, TheLaserFlashWaitsForTheBoltThenGivesItsSlotsBack) {
    for (uint8_t armed : {0, 1}) {
        SCOPED_TRACE(armed ? "sight shown: slot 5 stays" : "no sight: slots 4 and 5 back");
        paint_screen();
        // The pixels under the flash are saved before fill paints over them; the empty change list
        // at the end proves that they came back.
        ui_save_under(4, 288, 170, 291, 173);
        if (!armed) ui_save_under(5, 294, 171, 297, 174);
        fill(288, 170, 291, 173, 1);
        sv.laser_armed = armed;
        sv.laser_frames = 2;
        sv.bolt_frames = 3;
        bolt_pos[0] = bolt_pos[1] = 0;
        // Beyond 16 bits on purpose: after one step the position is 70100, but the pose holds
        // 70100 - 65536 = 4564.
        bolt_pos[2] = 70000;
        bolt_vel[0] = 0;
        bolt_vel[1] = -3;
        bolt_vel[2] = 100;
        tool(0)->flags |= OBJ3D_ACTIVE;
        sta_update_tools();
        EXPECT_EQ(sv.laser_frames, 1);
        EXPECT_EQ(sv.bolt_frames, 2);
        // 32-bit flight, the pose the low 16 bits of it.
        EXPECT_EQ(bolt_pos[2], 70100);
        EXPECT_EQ(pose(sv.object_count)->z, int16_t(70100));
        EXPECT_EQ(pose(sv.object_count)->y, -3);
        sta_update_tools();  // the flash reaches 0 while the bolt flies: it stays at 1
        EXPECT_EQ(sv.laser_frames, 1);
        EXPECT_TRUE(tool(0)->flags & OBJ3D_ACTIVE);
        // The flash is handled while the bolt still has its last frame, so the frame that ends the
        // bolt leaves the flash at 1 and the slots are given back one call later.
        sta_update_tools();
        EXPECT_EQ(sv.laser_frames, 1);
        EXPECT_EQ(sv.bolt_frames, 0);
        EXPECT_FALSE(tool(0)->flags & OBJ3D_ACTIVE);
        EXPECT_FALSE(ui_save_slots[4].picture == nullptr);
        sta_update_tools();
        EXPECT_EQ(sv.laser_frames, 0);
        EXPECT_TRUE(ui_save_slots[4].picture == nullptr);
        EXPECT_EQ(changed_in(288, 170, 291, 173), "");
        EXPECT_TRUE(ui_save_slots[5].picture == nullptr);
        EXPECT_EQ(bolt_pos[2], 70300);  // the bolt no longer moves
    }
}

TEST_F(ViewFrame, TheHarpoonFliesOutComesBackAndPullsTheAstronautHome) {
    Pose3D* h = pose(int16_t(sv.object_count + 3));
    sv.in_shuttle = 0;
    sv.harpoon_out = 1;
    // The frames are split in half: 20 steps out at 10 a frame reach 200, and the same 20 steps
    // lead back to 0. harpoon_steps counts the steps out, so it stands at 20 at the turn.
    sv.harpoon_frames = 40;
    harpoon_vel[0] = 0;
    harpoon_vel[1] = 0;
    harpoon_vel[2] = 10;
    tool(3)->flags |= OBJ3D_ACTIVE;
    for (int f = 0; f < 20; ++f) sta_update_tools();
    EXPECT_EQ(h->z, 200);
    EXPECT_EQ(sv.harpoon_steps, 20);
    for (int f = 0; f < 19; ++f) sta_update_tools();
    EXPECT_EQ(h->z, 10);
    EXPECT_TRUE(tool(3)->flags & OBJ3D_ACTIVE);
    sta_update_tools();
    EXPECT_EQ(h->z, 0);
    EXPECT_EQ(sv.harpoon_frames, 0);
    EXPECT_FALSE(tool(3)->flags & OBJ3D_ACTIVE);
    // Hooked on the shuttle: the line pulls the astronaut along it.
    sv.harpoon_out = 0;
    sv.harpoon_frames = 30;
    sv.harpoon_steps = 3;
    sv.returning = 0;
    tool(3)->flags |= OBJ3D_ACTIVE;
    for (int f = 0; f < 2; ++f) sta_update_tools();
    EXPECT_EQ(sv.astronaut_pose->z, 20);
    EXPECT_EQ(sv.harpoon_frames, 28);
    sta_update_tools();
    EXPECT_EQ(sv.astronaut_pose->z, 30);
    EXPECT_EQ(sv.harpoon_frames, 0);
    EXPECT_EQ(sv.harpoon_steps, 0);
    EXPECT_FALSE(tool(3)->flags & OBJ3D_ACTIVE);
    // Since returning is 0, the end of the pull leaves the astronaut outside; the next test sets
    // it to 1.
    EXPECT_EQ(sv.in_shuttle, 0);
}

TEST_F(ViewFrame, TheHarpoonsLastPullPutsTheAstronautBackInTheShuttle) {
    sv.in_shuttle = 0;
    sv.harpoon_out = 0;
    sv.harpoon_frames = 30;
    // One step left, so a single call both finishes the pull and changes back to the cockpit.
    sv.harpoon_steps = 1;
    sv.returning = 1;
    // A command still waiting must not carry over into the cockpit, so a value other than 0 is put
    // here to see it cleared.
    sv.command = 23;
    sv.zoom = 4;
    tool(2)->flags |= OBJ3D_ACTIVE;  // the shuttle is seen from outside
    paint_screen();
    sta_update_tools();
    EXPECT_EQ(sv.in_shuttle, 1);
    EXPECT_EQ(sv.returning, 0);
    EXPECT_EQ(sv.command, 0);
    EXPECT_FALSE(tool(2)->flags & OBJ3D_ACTIVE);
    // The change makes the surfaces anew, so the sizes are checked for the cockpit's view and
    // radar.
    ASSERT_NE(view_surface, nullptr);
    EXPECT_EQ(view_surface->width, 320);
    EXPECT_EQ(view_surface->height, 92);
    ASSERT_NE(radar_work, nullptr);
    EXPECT_EQ(radar_work->height, 44);
    ASSERT_NE(panel_scene, nullptr);
    // The zoom mark at the zoom, the text resources back.
    EXPECT_EQ(pixel(283, 169), 3);
    EXPECT_EQ(pixel(284, 169), 15);
    EXPECT_EQ(pixel(284, 170), 3);
    EXPECT_NE(txt_find_section(0, "MSG_", 22), nullptr);
}

TEST_F(ViewFrame, StarsDriftWithTheCraftsTurnAndWrapAtTheEdges) {
    sv.shuttle_pos[0] = 40000;  // no scene: stars only
    // Stars move by half the rate: yaw 4 takes x from 100 to 98. A star leaving the view comes
    // back on the other side: 1 - 3 = -2 becomes 318 with the width of 320, and 90 + 3 = 93
    // becomes 1 with the height of 92. The other coordinate is then random.
    struct Case {
        const char* name;
        int16_t roll, pitch, yaw;
        int16_t x, y;
        int16_t x2, y2;  // -1: drawn anew at random on that axis
    } cases[] = {
        {"still", 0, 0, 0, 100, 50, 100, 50},
        {"yaw right: stars go left", 0, 0, 4, 100, 50, 98, 50},
        {"pitch -6: stars go up 3", 0, -6, 0, 100, 50, 100, 47},
        {"off the left edge: back at the right", 0, 0, 6, 1, 20, 318, -1},
        {"off the bottom: back at the top", 0, 6, 0, 200, 90, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sv.star_count = 1;
        sv.star_x[0] = c.x;
        sv.star_y[0] = c.y;
        sv.shuttle_rate[STA_ROLL] = c.roll;
        sv.shuttle_rate[STA_PITCH] = c.pitch;
        sv.shuttle_rate[STA_YAW] = c.yaw;
        sta_draw_view();
        if (c.x2 >= 0) {
            EXPECT_EQ(sv.star_x[0], c.x2);
        }
        if (c.y2 >= 0) {
            EXPECT_EQ(sv.star_y[0], c.y2);
        }
        EXPECT_EQ(view_pixels(5), 1);
        // Checked at the star's own place, so a random coordinate is covered as well; the screen
        // shows the view from row 53 down.
        EXPECT_EQ(view_surface->pixels[sv.star_y[0] * 320 + sv.star_x[0]], 5);
        EXPECT_EQ(pixel(sv.star_x[0], 53 + sv.star_y[0]), 5);
    }
    // A roll of 2 turns them by 1 degree about (160, 150), in Q14.
    sv.star_x[0] = 100;
    sv.star_y[0] = 60;
    sv.shuttle_rate[STA_ROLL] = 2;
    sv.shuttle_rate[STA_PITCH] = sv.shuttle_rate[STA_YAW] = 0;
    sta_draw_view();
    // The star lies at (-60, -90) from the centre, which is below the 92 rows of the view. One
    // degree takes it from (100, 60) to about (98, 61). The shift by 14 rounds down, also for
    // negative sums, so the expected value must use the same shift.
    const int32_t c = r3d_cos(1), s = r3d_sin(1);
    EXPECT_EQ(sv.star_x[0], ((-60 * c + -90 * s) >> 14) + 160);
    EXPECT_EQ(sv.star_y[0], ((60 * s + -90 * c) >> 14) + 150);
    EXPECT_NE(sv.star_x[0], 100);
}

TEST_F(ViewFrame, TheSceneVanishesBeyond32000UnitsOnAnyAxis) {
    // Without stars, a pixel that is not 0 can only come from the scene.
    sv.star_count = 0;
    const int16_t sat = index_of(kSat);
    sta_draw_view();
    const int near = view_pixels_not(0);
    EXPECT_GT(near, 20);  // the satellite 3,000 ahead
    for (int axis = 0; axis < 3; ++axis)
        for (int32_t at : {31999, -31999, 32000, -32000}) {
            SCOPED_TRACE(std::to_string(axis) + ": " + std::to_string(at));
            for (int32_t& p : sv.shuttle_pos) p = 0;
            sv.shuttle_pos[axis] = at;
            // The objects move with the shuttle, so that only the test
            // decides what is seen.
            r3d_set_object_position16(sv.objects[sat], int16_t(axis == 0 ? at : 0), int16_t(axis == 1 ? at : 0),
                                      int16_t(3000 + (axis == 2 ? at : 0)));
            r3d_set_object_position16(tool(2), int16_t(sv.shuttle_pos[0]), int16_t(sv.shuttle_pos[1]),
                                      int16_t(sv.shuttle_pos[2]));
            sta_draw_view();
            EXPECT_EQ(view_pixels_not(0) > 0, at == 31999 || at == -31999);
        }
}

TEST_F(ViewFrame, FiveAndSixMoveTheViewDistanceSixStopsAtOne) {
    sv.view_distance = 3;
    // A held key acts once a frame: F6 takes 3 to 2 and 1, and the three frames left change
    // nothing. F5 then adds one.
    kbd_keys[0x40] = 0xFF;
    for (int f = 0; f < 5; ++f) sta_draw_view();
    EXPECT_EQ(sv.view_distance, 1);
    kbd_keys[0x40] = 0;
    kbd_keys[0x3F] = 0xFF;
    sta_draw_view();
    EXPECT_EQ(sv.view_distance, 2);
}

TEST_F(ViewFrame, StarsAreTenOrTwentyWhenFast) {
    // Past the 32000 limit the scene is not drawn, so pixels of colour 5 can only be stars.
    sv.shuttle_pos[0] = 40000;
    for (uint8_t fast : {0, 1}) {
        fast_cpu = fast;
        sta_scatter_stars();
        EXPECT_EQ(sv.star_count, fast ? 20 : 10);
        for (int16_t k = 0; k < sv.star_count; ++k) {
            EXPECT_TRUE(sv.star_x[k] >= 0 && sv.star_x[k] < 320);
            EXPECT_TRUE(sv.star_y[k] >= 0 && sv.star_y[k] < 92);
        }
        sta_draw_view();
        EXPECT_LE(view_pixels(5), sv.star_count);
        EXPECT_GE(view_pixels(5), sv.star_count - 2);  // two may share a pixel
    }
}

TEST_F(ViewFrame, ALaserHitShrinksPutsOutOfOrderAndSlowsTheSpin) {
    const int16_t sat = index_of(kSat);
    ASSERT_GE(sat, 0);
    const Model3D* m = sv.objects[sat]->model;
    // The hit changes the model's vertices in place, so a copy, three numbers for each vertex, is
    // needed to compare with.
    std::vector<int16_t> before(m->vertices, m->vertices + 3 * m->vertex_count);
    const int16_t radius = m->radius;
    sv.object_spin[sat] = 3;
    sv.star_count = 0;
    // The bolt's last step crosses the satellite.
    sv.bolt_frames = 10;
    tool(0)->flags |= OBJ3D_ACTIVE;
    bolt_vel[0] = bolt_vel[1] = 0;
    bolt_vel[2] = 400;
    // The hit is tested along the last step, not just at its end: with a speed of 400 the bolt
    // went from 2700 to 3100, past the satellite at 3000.
    r3d_set_object_position16(tool(0), 0, 0, 3100);
    sta_draw_view();
    EXPECT_EQ(sv.bolt_frames, 0);
    EXPECT_FALSE(tool(0)->flags & OBJ3D_ACTIVE);
    EXPECT_EQ(pim_state.orbit_objects[kSat].state, 0);
    EXPECT_EQ(sv.object_spin[sat], -2);
    bool smaller = false;
    // No coordinate may grow, but small ones can round to the same value, so it is enough that one
    // of them differs.
    for (int k = 0; k < 3 * m->vertex_count; ++k) {
        EXPECT_LE(std::abs(m->vertices[k]), std::abs(before[k])) << k;
        smaller = smaller || m->vertices[k] != before[k];
    }
    EXPECT_TRUE(smaller);
    EXPECT_LT(m->radius, radius);
    EXPECT_GE(m->radius, 10);
    EXPECT_TRUE(sv.objects[sat]->flags & OBJ3D_ACTIVE);
    EXPECT_EQ(pim_state.orbit_objects[kSat].kind, 1);
    // A miss changes nothing.
    sv.bolt_frames = 10;
    r3d_set_object_position16(tool(0), 2000, 0, 3100);
    sta_draw_view();
    // Drawing the view does not count the bolt's frames down; sta_update_tools does that, so 10
    // remains.
    EXPECT_EQ(sv.bolt_frames, 10);
}

TEST_F(ViewFrame, BelowRadiusTenTheSatelliteBecomesAFreePositionWithTwentyBeeps) {
    // Both settings are needed for the speaker to sound; the beeps are then read from the writes
    // to port 0x42, the data port of timer channel 2.
    beep_enabled = 1;
    lib_config.sound_flags = SOUND_SPEAKER;
    const int16_t tiny = index_of(kTiny);
    ASSERT_GE(tiny, 0);
    sv.target = tiny;
    sv.star_count = 0;
    sv.bolt_frames = 10;
    tool(0)->flags |= OBJ3D_ACTIVE;
    bolt_vel[2] = 400;
    r3d_set_object_position16(tool(0), 0, 0, 6100);
    pc::watch_port_writes(0x42);
    // Cleared right before the frame, so that the log holds the beeps of this hit alone.
    pc::clear_port_write_log();
    sta_draw_view();
    EXPECT_FALSE(sv.objects[tiny]->flags & OBJ3D_ACTIVE);
    EXPECT_EQ(pim_state.orbit_objects[kTiny].kind, -1);
    // Twenty beeps of rising pitch, then the three of every hit.
    std::vector<uint16_t> want;
    // The pitches rise from 1000 to 2900 Hz, so the divisors fall from 1193 to 411. The integer
    // division must match the one behind the port writes.
    for (int k = 0; k < 20; ++k) want.push_back(uint16_t(1193181 / (1000 + 100 * k)));
    for (int p : {3000, 1000, 4000}) want.push_back(uint16_t(1193181 / p));
    EXPECT_EQ(beeps(), want);
    // The target moved on past the destroyed satellite to the next active
    // object, the station.
    EXPECT_EQ(sv.target, index_of(kStation));
    lib_config.sound_flags = 0;
    pc::watch_port_writes(0x42, false);
}

TEST_F(ViewFrame, AHitOnTheStationPutsEveryModuleOutOfServiceAndDebrisIsToldByItsSource) {
    const int16_t st = index_of(kStation);
    ASSERT_GE(st, 0);
    sv.star_count = 0;
    sv.bolt_frames = 10;
    tool(0)->flags |= OBJ3D_ACTIVE;
    bolt_vel[2] = 400;
    r3d_set_object_position16(tool(0), 0, 0, 9100);
    sta_draw_view();
    // Modules in service go to 0, while the entry of -1 is kept.
    EXPECT_EQ(pim_state.modules[0], 0);
    EXPECT_EQ(pim_state.modules[1], 0);
    EXPECT_EQ(pim_state.modules[2], -1);
    EXPECT_EQ(pim_state.orbit_objects[kStation].state, 3);  // the station is no satellite
    // The same object told as debris by its source: it goes, unshrunk.
    sv.object_source[st] = STA_DEBRIS_SOURCE;
    sv.debris_count = 1;
    sv.target = st;
    const int16_t v0 = sv.objects[st]->model->vertices[0];
    // The first hit used up the bolt, so its frames and its active flag are set again.
    sv.bolt_frames = 10;
    tool(0)->flags |= OBJ3D_ACTIVE;
    r3d_set_object_position16(tool(0), 0, 0, 9100);
    sta_draw_view();
    EXPECT_FALSE(sv.objects[st]->flags & OBJ3D_ACTIVE);
    EXPECT_EQ(sv.debris_count, 0);
    EXPECT_EQ(sv.target, sv.object_count + 2);
    EXPECT_EQ(sv.objects[st]->model->vertices[0], v0);
    sv.object_source[st] = kStation;
}

TEST_F(ViewFrame, TheReadoutsAndTheTargetGauge) {
    struct Text {
        // A sign and four digits; zero has a blank for its sign. Up to 6000 either way is shown,
        // and beyond that the word takes the same five places.
        int32_t value;
        const char* text;
    } texts[] = {{7, "+0007"}, {0, " 0000"}, {-6000, "-6000"}, {6000, "+6000"}, {6001, " OVER"}, {-6001, " OVER"}};
    for (const Text& t : texts) {
        char out[8];
        cpt_readout_text(t.value, out);
        EXPECT_STREQ(out, t.text) << t.value;
    }
    fast_cpu = 1;
    const int16_t sat = index_of(kSat);
    struct Case {
        int16_t x, y, z;
        int16_t g;
    } cases[] = {{0, 0, 30600, 48}, {0, -30600, 0, 48}, {0, 0, 29988, 48}, {0, 0, 29375, 47}, {612, 612, 0, 2}, {0, 0, 611, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
        r3d_set_object_position16(sv.objects[sat], c.x, c.y, c.z);
        sv.target = sat;
        paint_screen();
        sta_draw_instruments(1);
        for (int x = 82; x <= 130; ++x) {
            const uint8_t want = x == 82 + c.g ? 3 : 5;
            EXPECT_EQ(pixel(x, 159), want) << x;
            EXPECT_EQ(pixel(x, 160), want) << x;
        }
    }
    // Only what changed is drawn again.
    paint_screen();
    sta_draw_instruments(0);
    EXPECT_EQ(changed_in(0, 150, 319, 199), "");
    // The distance goes from 611 to 1000, which moves the gauge from 0 to 1 as well as changing
    // the z readout.
    r3d_set_object_position16(sv.objects[sat], 0, 0, 1000);
    sta_draw_instruments(0);
    EXPECT_EQ(changed_in(32, 155, 80, 166), "");  // x and y stay 0
    EXPECT_NE(changed_in(32, 179, 80, 190), "");  // z: 200
    EXPECT_NE(changed_in(82, 159, 130, 160), "");
    // Tab's angles are another colour: all three drawn again.
    sv.readout_target = 0;
    paint_screen();
    sta_draw_instruments(0);
    EXPECT_NE(changed_in(32, 155, 80, 166), "");
    // Slow machines: every fifth frame.
    fast_cpu = 0;
    sv.readout_target = 1;
    int drawn = 0;
    // Ten frames hold two turns to draw. The first finds the colour changed back and draws, the
    // second finds the same values and does not.
    for (int f = 0; f < 10; ++f) {
        paint_screen();
        sta_draw_instruments(0);
        drawn += changed_in(32, 155, 80, 190) != "";
    }
    EXPECT_EQ(drawn, 1);  // the colour changed once; then nothing differs
}

TEST_F(ViewFrame, TheKeysStepTheShuttlesRatesAndThrusts) {
    // Rates are in the order roll, pitch, yaw, thrusts forward, y, x; empty braces are zeros. A
    // turning rate that would become -1 on its way up is made 0. With Ctrl the arrows push instead
    // of turn, and thrusts of the other axes go to 0. A failed system leaves rates and thrusts
    // untouched, even those that would otherwise be cleared.
    struct Case {
        const char* name;
        std::vector<uint8_t> keys;
        uint8_t ok_off;  // a systems_ok index cleared, 255 none
        int16_t rate_before[3], thrust_before[3];
        int16_t rate_after[3], thrust_after[3];
        uint8_t rotate_after;
    } cases[] = {
        {"grey + adds forward thrust", {0x4E}, 255, {}, {10, 0, 0}, {}, {11, 0, 0}, 1},
        {"grey + stops at 5000", {0x4E}, 255, {}, {5000, 0, 0}, {}, {5000, 0, 0}, 1},
        {"grey - stops at -2000", {0x4A}, 255, {}, {-2000, 0, 0}, {}, {-2000, 0, 0}, 1},
        {"nothing held: the thrusts go", {}, 255, {0, 0, 4}, {100, 5, 6}, {0, 0, 4}, {0, 0, 0}, 1},
        {"right from yaw -2 skips -1", {0x4D}, 255, {0, 0, -2}, {}, {0, 0, 0}, {}, 1},
        {"right from yaw 0 gives 1", {0x4D}, 255, {}, {}, {0, 0, 1}, {}, 1},
        {"right stops at 10", {0x4D}, 255, {0, 0, 10}, {}, {0, 0, 10}, {}, 1},
        {"left stops at -10", {0x4B}, 255, {0, 0, -10}, {}, {0, 0, -10}, {}, 1},
        {"up lowers the pitch, at least -5", {0x48}, 255, {0, -5, 0}, {}, {0, -5, 0}, {}, 1},
        {"down from pitch -2 skips -1", {0x50}, 255, {0, -2, 0}, {}, {0, 0, 0}, {}, 1},
        {"Ctrl right pushes along x", {0x4D, 0x1D}, 255, {}, {9, 9, 499}, {}, {0, 0, 500}, 0},
        {"Ctrl up pushes along y", {0x48, 0x1D}, 255, {}, {9, -3, 9}, {}, {0, -2, 0}, 0},
        {"Ctrl down stops at -500", {0x50, 0x1D}, 255, {}, {0, -500, 0}, {}, {0, -500, 0}, 0},
        {"right with its system failed: nothing", {0x4D}, 4, {0, 0, 3}, {1, 2, 3}, {0, 0, 3}, {1, 2, 3}, 1},
        {"grey + with its system failed", {0x4E}, 2, {}, {10, 0, 0}, {}, {10, 0, 0}, 1},
        {"grey + beats an arrow", {0x4E, 0x4D}, 255, {}, {}, {}, {1, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (volatile uint8_t& k : kbd_keys) k = 0;
        for (uint8_t s : c.keys) kbd_keys[s] = 0xFF;
        for (uint8_t& f : systems_ok) f = 1;
        if (c.ok_off != 255) systems_ok[c.ok_off] = 0;
        // Six bytes are the three 16-bit values of a row.
        memcpy(sv.shuttle_rate, c.rate_before, 6);
        memcpy(sv.shuttle_thrust, c.thrust_before, 6);
        sv.rotate_mode = 1;
        // Cleared for each row, so that message 22 can only come from this row's failed system.
        msg_current = msg_box = MSG_NONE;
        msg_visible = 0;
        sta_controls();
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(sv.shuttle_rate[a], c.rate_after[a]) << a;
            EXPECT_EQ(sv.shuttle_thrust[a], c.thrust_after[a]) << a;
        }
        EXPECT_EQ(sv.rotate_mode, c.rotate_after);
        EXPECT_EQ(msg_current, c.ok_off != 255 ? 22 : MSG_NONE);
    }
}

TEST_F(ViewFrame, GreyPlusHeldSixThousandFramesAndReleased) {
    kbd_keys[0x4E] = 0xFF;
    // One unit a frame would make 6000, so the last 1000 frames test the limit. Letting go does
    // not wind the thrust down but sets it to 0 in one frame.
    for (int f = 0; f < 6000; ++f) sta_controls();
    EXPECT_EQ(sv.shuttle_thrust[STA_FORWARD], 5000);
    kbd_keys[0x4E] = 0;
    sta_controls();
    EXPECT_EQ(sv.shuttle_thrust[STA_FORWARD], 0);
    // From yaw -2 one frame of right arrow gives 0, the next 1, which the
    // motion step makes 2.
    sv.shuttle_rate[STA_YAW] = -2;
    kbd_keys[0x4D] = 0xFF;
    sta_controls();
    EXPECT_EQ(sv.shuttle_rate[STA_YAW], 0);
    sta_controls();
    EXPECT_EQ(sv.shuttle_rate[STA_YAW], 1);
    sta_update_motion();
    EXPECT_EQ(sv.shuttle_rate[STA_YAW], 2);
}

TEST_F(ViewFrame, TheSuitHasItsOwnRowsAndLimits) {
    sv.in_shuttle = 0;
    kbd_keys[0x4E] = 0xFF;
    // The suit gains one unit a frame like the shuttle but stops at 1000, and the shuttle's own
    // thrust must not move meanwhile.
    for (int f = 0; f < 1100; ++f) sta_controls();
    EXPECT_EQ(sv.astronaut_thrust[STA_FORWARD], 1000);
    EXPECT_EQ(sv.shuttle_thrust[STA_FORWARD], 0);
    kbd_keys[0x4E] = 0;
    kbd_keys[0x4B] = 0xFF;
    systems_ok[11] = 0;
    sta_controls();
    EXPECT_EQ(sv.astronaut_rate[STA_YAW], 0);
    EXPECT_EQ(msg_current, 22);
    EXPECT_EQ(msg_box, 3);
    systems_ok[11] = 1;
    systems_ok[5] = 0;  // the shuttle's left is not the suit's
    sta_controls();
    EXPECT_EQ(sv.astronaut_rate[STA_YAW], -1);
}

TEST_F(ViewFrame, TabSpaceAndTheKeyboardsFlightKeys) {
    // Space brakes the flying craft: rates, thrusts, velocities, 10 of the
    // reserve.
    sv.shuttle_rate[STA_ROLL] = 6;
    sv.shuttle_rate[STA_PITCH] = 3;
    sv.shuttle_vel[2] = 1001;
    sv.approach_reserve = 100;
    kbd_keys[0x39] = 0xFF;
    sta_controls();
    EXPECT_EQ(sv.shuttle_rate[STA_ROLL], 3);
    EXPECT_EQ(sv.shuttle_rate[STA_PITCH], 0);
    EXPECT_EQ(sv.shuttle_vel[2], 500);
    EXPECT_EQ(sv.approach_reserve, 90);
    kbd_keys[0x39] = 0;
    // Keyboard as input: only the panel's commands fly until F9.
    lib_config.input_device = 0;
    sv.flight_keys = 0;
    // This key stays down through all the steps that follow, so the thrust they see comes from the
    // command alone: 3 adds forward thrust, 1 takes it away.
    kbd_keys[0x4E] = 0xFF;
    sta_controls();
    EXPECT_EQ(sv.shuttle_thrust[STA_FORWARD], 0);
    sv.command = 3;
    sta_controls();
    EXPECT_EQ(sv.shuttle_thrust[STA_FORWARD], 1);
    sv.command = 1;
    sta_controls();
    EXPECT_EQ(sv.shuttle_thrust[STA_FORWARD], 0);
    sv.command = 0;
    // With the mouse as input F9 does nothing.
    lib_config.input_device = 1;
    // F9, held with the mouse as input device.
    kbd_keys[0x43] = 0xFF;
    sta_controls();
    EXPECT_EQ(sv.flight_keys, 0);
}

TEST_F(ViewFrame, TheMouseMotionBecomesAVirtualArrowKey) {
    sv.steer_by_mouse = 1;
    steer_centre_x = 160;
    steer_centre_y = 170;
    mou_set_window(0, 0, 319, 199);
    // The larger offset from the centre picks the key, and equal offsets of 10 go to up or down. A
    // move of one unit is ignored. The keys are scan codes: 72 up, 75 left, 77 right, 80 down.
    struct Case {
        int16_t x, y;
        int16_t key;
    } cases[] = {{160, 170, 0}, {161, 171, 0}, {170, 170, 77}, {150, 172, 75}, {162, 180, 80},
                 {160, 160, 72}, {170, 180, 80}, {150, 160, 72}, {170, 160, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        mou_set_pos(c.x, c.y);
        sta_mouse_to_keys();
        EXPECT_EQ(virtual_key, c.key);
        // The pointer is put back to the centre on each call, so the next offset is the motion of
        // one frame; otherwise a single push would keep steering.
        int16_t x, y;
        mou_read(&x, &y, nullptr);
        EXPECT_EQ(x, 160);
        EXPECT_EQ(y, 170);
    }
    // The key counts only while steering by mouse.
    mou_set_pos(170, 170);
    sta_mouse_to_keys();
    EXPECT_EQ(virtual_key, 77);
    // No button held: the mouse pushes.
    EXPECT_EQ(sv.rotate_mode, 0);
    sta_controls();
    EXPECT_EQ(sv.shuttle_thrust[STA_THRUST_X], 1);
    // The virtual key is still 77 here, but with the steering off it is not looked at and the
    // thrust drops to 0.
    sv.steer_by_mouse = 0;
    sta_controls();
    EXPECT_EQ(sv.shuttle_thrust[STA_THRUST_X], 0);
}

}  // namespace
}  // namespace playtest
