// The introduction's own pieces: DEMO.POS read into the landing's frame
// count (a missing key or a value that is not a number gives 200, A below
// 0 counts as 0), the slide list, and the landing scene on a booted
// machine: the cockpit composed from taba.cmp's four rectangles, A frames
// of ATER.3DW at 10 a second, the palette faded in after the first frame
// only (never with A = 0); the other stages; the sample files' worlds
// running their scripts and their films streaming on a hard disk.
#include "orv/engine3d/actors.h"
#include "orv/engine3d/scene_draw.h"
#include "orv/present/intro.h"
#include "orv/present/tests/present_fixture.h"
#include "orvlib/gx/delta.h"
#include "orvlib/gx/pack.h"
#include "orvlib/stk.h"
#include "pc/core/bus.h"
#include "tools/orv/intro_files.h"
#include "tools/orv/model3d_builder.h"
#include "tools/orv/present_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using presenttest::PresentFixture;
using tools::Bytes;

TEST(DemoPositions, LandingFramesFromTheFile) {
    struct Case {
        const char* text;
        int16_t e, a;
    } cases[] = {
        {"E=5 A=12", 5, 12},
        {"A=12\r\nE=5\r\n", 5, 12},
        {"A=0", 200, 0},
        {"E=5", 5, 200},            // no A
        {"", 200, 200},             // neither
        {"E=x A=y", 200, 200},      // not numbers
        {"A= 30", 200, 30},         // %d skips the spaces
        {"A=-7", 200, 0},           // below 0: no frame
        {"A=+9", 200, 9},
        {"A=99999", 200, 32767},    // held at the widest
        {"XA=3 A=4", 200, 3},       // the first A= counts
        {"A", 200, 200},            // a key cut short
    };
    for (const Case& c : cases) {
        const DemoPositions d = pres_read_demo_positions(c.text);
        EXPECT_EQ(d.e, c.e) << c.text;
        EXPECT_EQ(d.a, c.a) << c.text;
    }
}

TEST(SlideList, ThirtyTwoPicturesInTheirOrder) {
    std::set<std::string> seen;
    for (const char* name : pres_slide_names) seen.insert(name);
    EXPECT_EQ(seen.size(), size_t(PRES_SLIDE_COUNT));
    EXPECT_STREQ(pres_slide_names[0], "URS1.CMP");
    EXPECT_STREQ(pres_slide_names[7], "URS8.CMP");
    EXPECT_STREQ(pres_slide_names[8], "URS10.CMP");  // no URS9
    EXPECT_EQ(seen.count("URS9.CMP"), 0u);
    EXPECT_STREQ(pres_slide_names[19], "ATER1.CMP");
    EXPECT_STREQ(pres_slide_names[29], "ATER.CMP");
    EXPECT_STREQ(pres_slide_names[31], "ATER3.CMP");
}

class Scenes : public PresentFixture {
protected:
    void SetUp() override {
        PresentFixture::SetUp();
        scn_choose_engine();
        r3d_set_cpu_class(0);
        memcpy(saved_rgb, gx_default_rgb, sizeof saved_rgb);
        gx_palette_init();
        // taba.cmp: the four pieces in colours of their own (14 elsewhere).
        Bytes taba(size_t(320) * 100, 14);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x) {
                uint8_t c = 14;
                if (y <= 53) c = 10;
                else if (x >= 288 && y >= 55) c = 11;
                else if (x >= 88 && x <= 111 && y >= 55 && y <= 68) c = 12;
                else if (x >= 64 && x <= 86 && y >= 55 && y <= 68) c = 13;
                taba[size_t(y * 320 + x)] = c;
            }
        disk->put("TABA.CMP", tools::encode_cmp(taba));
        disk->put("ORV.256", tools::build_pack({{"TABA.PAL", Bytes(768, 40)}, {"TAB2.PAL", Bytes(768, 30)}}));
        // The station's backdrop TAB2: BACK.CMP (colour 3) under its object 0.
        put_assets();
        disk->put("TAB2.DEC", tools::build_dec("BACK.CMP", {"SPR.RXY"}, {{{1, 2, 5, 100, 20, 0}}}));
        tools::Model3DFile box;
        box.radius = 200;
        tools::add_box(box, {0, -60, 0}, {100, 60, 100}, 44);
        disk->put("BOX.3D", tools::build_model3d(box));
        tools::World3DFile w;
        w.version = 14;
        w.view_words[0] = 8000;
        w.view_words[7] = 9;  // sky
        w.view_words[8] = 6;  // ground
        w.names = {"BOX.3D"};
        tools::World3DInstance in;
        in.name = 0;
        in.class_id = 1;
        in.y = 100;
        in.z = 900;
        w.instances.push_back(in);
        disk->put("ATER.3DW", tools::build_world3d(w));
        disk->put("STAT2.3DW", tools::build_world3d(w));
        pack_open("ORV.256");
        tmr_set_fps(10);
    }
    void TearDown() override {
        pack_close();
        gx_palette_done();
        memcpy(gx_default_rgb, saved_rgb, sizeof saved_rgb);
        PresentFixture::TearDown();
    }
    uint8_t saved_rgb[768];
};

TEST_F(Scenes, LandingCockpitThenTheFramesItCounts) {
    for (int16_t frames : {int16_t(0), int16_t(12)}) {
        SCOPED_TRACE(frames);
        paint(presenttest::kMarker);
        memset(gx_current_r, 7, sizeof gx_current_r);
        const uint32_t blits = gx_screen_blits;
        const uint64_t t0 = pc::now_ps();
        const int before = blocks();
        pres_landing_scene(frames);
        // Four pieces of the cockpit, then one copy of the view a frame.
        EXPECT_EQ(gx_screen_blits - blits, uint32_t(4 + frames));
        // Later pieces over the first: each corner and the pixel beside it.
        struct Spot {
            int x, y;
            uint8_t c;
        } spots[] = {
            {0, 146, 10},  {319, 199, 10}, {144, 157, 11}, {175, 199, 11}, {176, 199, 10}, {143, 157, 10},
            {24, 186, 12}, {47, 199, 12},  {48, 186, 13},  {70, 199, 13},  {71, 199, 10},  {23, 186, 10},
        };
        for (const Spot& p : spots) EXPECT_EQ(px(p.x, p.y), p.c) << p.x << "," << p.y;
        EXPECT_EQ(blocks(), before);
        if (frames == 0) {
            // No frame: the view never reached the screen, the palette
            // stayed black.
            EXPECT_EQ(px(0, 0), 0);
            EXPECT_EQ(px(160, 100), 0);
            for (int i = 0; i < 256; ++i) ASSERT_EQ(gx_current_r[i], 0) << i;
        } else {
            // Sky above, ground below and the box between them.
            const auto s = screen_bytes();
            EXPECT_NE(find(s, 9, 0, 0, 319, 145).first, -1);
            EXPECT_NE(find(s, 6, 0, 0, 319, 145).first, -1);
            EXPECT_EQ(find(s, presenttest::kMarker, 0, 0, 319, 145).first, -1);
            for (int i = 0; i < 256; ++i) ASSERT_EQ(gx_current_r[i], 40) << i;
            // 12 frames at 10 a second.
            EXPECT_GE(ms_since(t0), 1100.0);
        }
    }
}

// 320 frames at 10 a second copied to (0, 53) over TAB2, faded in to its
// palette; with SPACE held not one. Without a sample device no breath.
TEST_F(Scenes, StationThreeHundredTwentyFramesOrNoneWithSpace) {
    lib_config.sound_flags = SOUND_ADLIB;
    for (bool space : {false, true}) {
        SCOPED_TRACE(space);
        paint(presenttest::kMarker);
        kbd_keys[0x39] = space ? 1 : 0;
        const uint32_t blits = gx_screen_blits;
        const uint64_t t0 = pc::now_ps();
        const int before = blocks();
        pres_station_scene();
        kbd_keys[0x39] = 0;
        EXPECT_EQ(blocks(), before);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(gx_current_r[i], 30) << i;
        const auto s = screen_bytes();
        // The backdrop above and below the view, its sprite block at (100, 20).
        EXPECT_EQ(px(0, 52), 3);
        EXPECT_EQ(px(0, 145), 3);
        EXPECT_EQ(px(105, 25), 5);
        EXPECT_EQ(find(s, presenttest::kMarker).first, -1);
        if (space) {
            EXPECT_EQ(px(0, 53), 3);  // the view never reached the screen
            EXPECT_LT(ms_since(t0), 1000.0);
        } else {
            EXPECT_GE(gx_screen_blits - blits, 320u);
            // No horizon here: the view filled with 0, then the box.
            EXPECT_EQ(find(s, 9, 0, 53, 319, 144).first, -1);
            EXPECT_NE(find(s, 0, 0, 53, 319, 144).first, -1);
            EXPECT_NE(find(s, 44, 0, 53, 319, 144).first, -1);
            // 320 frames at 10 a second: 32 s.
            EXPECT_GE(ms_since(t0), 31900.0);
            EXPECT_LT(ms_since(t0), 34000.0);
        }
    }
}

// The computer screens: SALCON2, then NAV1 and CPTCHX drawn on black, and
// the film box cleared with W (colour 31) before the first film and after
// each. The films are taller than the box, so that each one's place shows
// below it: satf 40 wide at (157, 30), satl 30 at (157, 30), nave 20 at
// (157, 39), stat 10 at (157, 24).
TEST_F(Scenes, ComputerScreensFilmsAtTheirPlaces) {
    lib_config.sound_flags = 0;
    disk->put("DISK.STK", Bytes{0, 0});
    disk->put("PRESENT.STK", Bytes{0, 0});
    disk->put("SALCON2.CMP", tools::encode_cmp(Bytes(64000, 7)));
    disk->put("NAV1.DEC", tools::build_dec("BACK.CMP", {"SPR.RXY"}, {{{1, 2, 5, 10, 150, 0}}}));
    disk->put("CPTCHX.DEC", tools::build_dec("BACK.CMP", {"SPR.RXY"}, {{{1, 2, 5, 250, 150, 0}}}));
    pack_close();
    disk->put("ORV.256", tools::build_pack({{"SALCON2.PAL", Bytes(768, 20)}, {"CPTCHX.PAL", Bytes(768, 25)}}));
    pack_open("ORV.256");
    stk_open("PRESENT");
    struct Film {
        const char* name;
        uint16_t w, h;
        uint8_t colour;
    } films[] = {{"SATF.CND", 40, 100, 1}, {"SATL.CND", 30, 102, 2}, {"NAVE.CND", 20, 100, 3}, {"STAT.CND", 10, 104, 4}};
    for (const Film& f : films) {
        const Bytes frame(size_t(f.w) * f.h, f.colour);
        disk->put(f.name, tools::build_cnd(f.w, f.h, Bytes(768, 10), {frame, frame}));
    }
    paint(presenttest::kMarker);
    const int before = blocks();
    pres_computer_screens();
    stk_close();
    EXPECT_EQ(blocks(), before);
    struct Spot {
        int x, y;
        uint8_t c;
    } spots[] = {
        {129, 24, 31}, {311, 118, 31}, {200, 70, 31},  // the box, cleared last
        {128, 24, 3},  {312, 118, 3},  {129, 119, 3},  // the backdrop round it
        {192, 125, 1}, {182, 125, 2},  {172, 135, 3},  {162, 125, 4},  {162, 135, 3},
        {197, 125, 3}, {186, 131, 2},  {186, 132, 3},  // past satf's right, satl's last row
        {255, 155, 5}, {15, 155, 3},  // CPTCHX's sprite over NAV1's background
    };
    for (const Spot& p : spots) EXPECT_EQ(px(p.x, p.y), p.c) << p.x << "," << p.y;
}

// The slide show over DATA: the 32 pictures of HIST.256 revealed in
// (0, 13) .. (319, 172) a second apart, the last one left on the screen;
// with SPACE held none is loaded. The picture pack is ORV.256 again after.
TEST_F(Scenes, SlideShowThirtyTwoPicturesOrNoneWithSpace) {
    pack_close();
    disk->put("ORV.256", tools::build_pack({{"DATA.PAL", Bytes(768, 20)},
                                            {"DATA.BIN", tools::orv_pack(Bytes(64000, 3))},
                                            {"PROBE.PAL", Bytes(768, 9)}}));
    std::vector<tools::PackEntry> slides;
    for (int i = 0; i < PRES_SLIDE_COUNT; ++i) {
        std::string name = pres_slide_names[i];
        name = name.substr(0, name.find('.')) + ".BIN";
        slides.push_back({name, tools::orv_pack(Bytes(size_t(320) * 160, uint8_t(100 + i)))});
    }
    disk->put("HIST.256", tools::build_pack(slides));
    pack_open("ORV.256");
    for (bool space : {true, false}) {
        SCOPED_TRACE(space);
        paint(presenttest::kMarker);
        kbd_keys[0x39] = space ? 1 : 0;
        const uint64_t t0 = pc::now_ps();
        const int before = blocks();
        pres_slide_show();
        kbd_keys[0x39] = 0;
        EXPECT_EQ(blocks(), before);
        const uint8_t shown = space ? 3 : uint8_t(100 + PRES_SLIDE_COUNT - 1);
        EXPECT_EQ(px(0, 13), shown);
        EXPECT_EQ(px(319, 172), shown);
        EXPECT_EQ(px(0, 12), 3);
        EXPECT_EQ(px(0, 173), 3);
        if (space)
            EXPECT_LT(ms_since(t0), 1000.0);
        else
            EXPECT_GE(ms_since(t0), 32000.0);
        // Faded out at the end; the pack is ORV.256 again.
        for (int i = 0; i < 256; ++i) ASSERT_EQ(gx_current_r[i], 0) << i;
        EXPECT_EQ(pack_load_palette("PROBE.PAL")[0], 9);
    }
}

// The launch film over SALCON2: DEC1.SEQ in the window (108, 2) of 128 x
// 80 to its end, or cut short by any key ("a" after frame 3); DECOL.CND
// at (108, 2) after it either way, with its own palette. The music plays
// on without a sample device.
TEST_F(Scenes, LaunchFilmToItsEndOrCutShortByAKey) {
    lib_config.sound_flags = 0;
    disk->put("SALCON2.CMP", tools::encode_cmp(Bytes(64000, 7)));
    disk->put("SALCON3.RXY", tools::build_rxy({{0, 319, 0, 99}}));
    disk->put("SALCON3.CMP", tools::encode_cmp(Bytes(size_t(320) * 100, 8)));
    tools::SeqSpec film;
    film.scenes = {"SC.DEC"};
    film.animations = {"A.ANI"};
    film.frame_rate = 10;
    film.events = {{0, 0}};
    film.tracks[0] = {{0, 1, 130, 20, 5}, {19, -1, 0, 0, 0}};
    disk->put("DEC1.SEQ", tools::build_seq(film));
    const Bytes decol(size_t(16) * 16, 6);
    disk->put("DECOL.CND", tools::build_cnd(16, 16, Bytes(768, 10), {decol, decol}));
    pack_close();
    disk->put("ORV.256", tools::build_pack({{"SALCON2.PAL", Bytes(768, 20)}}));
    pack_open("ORV.256");
    for (int key_after_frame : {-1, 3}) {
        SCOPED_TRACE(key_after_frame);
        paint(presenttest::kMarker);
        log_frames();
        key_after() = key_after_frame;
        const int before = blocks();
        pres_launch_film();
        EXPECT_EQ(blocks(), before);
        EXPECT_EQ(frame_log().size(), key_after_frame < 0 ? 19u : size_t(key_after_frame + 1));
        EXPECT_EQ(px(0, 199), 7);
        EXPECT_EQ(px(108, 2), 6);
        EXPECT_EQ(px(123, 17), 6);
        EXPECT_EQ(px(124, 2), 8);   // the window's backdrop beside the film
        EXPECT_EQ(px(107, 2), 7);
        // The film's palette, written to the DAC.
        pc::outb(0x3C7, 0);
        EXPECT_EQ(pc::inb(0x3C9), 10);
        kbd_flush();
    }
}

// The sample disc's worlds run their scripts: the station (a full pose)
// turns a degree a frame and the ship drifts 4 a frame; in the landing the
// first block's script starts the world's motion on the camera, which
// comes down and along the runway to its last keyframe and stays there.
TEST_F(Scenes, SampleWorldsTurnDriftAndMoveTheCamera) {
    for (auto& [name, data] : tools::intro_disk_members("A=3")) disk->put(name, data);
    Pose3D* camera = r3d_new_pose_at(POSE_FULL, 0, 0, 0);
    const int before = blocks();
    SceneWorld* world = scn_load_world("STAT2.3DW", 0);
    ASSERT_EQ(world->object_count, 2u);
    scn_actors_init(world, camera);
    Pose3D* hub = world->objects[0]->pose;
    Pose3D* ship = world->objects[1]->pose;
    ASSERT_EQ(hub->kind, POSE_FULL);
    for (int i = 0; i < 90; ++i) scn_actors_step(false);
    EXPECT_GE(hub->angle[1], 89);
    EXPECT_LE(hub->angle[1], 90);
    EXPECT_NE(hub->matrix[0], 0x4000);  // the matrix turned with it
    // Copies: the poses are aligned on 2 bytes only.
    const int32_t ship_x = ship->world_x, camera_z = camera->world_z;
    EXPECT_GE(ship_x, -600 + 4 * 89);
    EXPECT_LE(ship_x, -600 + 4 * 90);
    EXPECT_EQ(camera_z, 0);
    scn_actors_free();
    scn_free_world(world);
    EXPECT_EQ(blocks(), before);

    world = scn_load_world("ATER.3DW", 0);
    scn_actors_init(world, camera);
    int32_t last_z = -1;
    for (int i = 0; i < 240; ++i) {
        scn_actors_step(false);
        // Down and forward, never back.
        const int32_t y = camera->world_y, z = camera->world_z;
        EXPECT_GE(z, last_z) << i;
        EXPECT_GE(y, -160) << i;
        EXPECT_LE(y, -30) << i;
        last_z = z;
        if (i == 40) {
            EXPECT_GT(z, 0);
            EXPECT_LT(z, 600);
        }
    }
    const int32_t y = camera->world_y, z = camera->world_z;
    EXPECT_EQ(y, -30);
    EXPECT_EQ(z, 1500);
    scn_actors_free();
    scn_free_world(world);
    EXPECT_EQ(blocks(), before);
    mem_free(camera);
}

// On a hard disk the films stream a block at a time: go's flight from its
// archive (a packed member would read as no film and play nothing), the
// intro's films from files of their own, so that the archive's member
// CHH.SND loads while DECOL.CND is open, as the launch film does.
TEST_F(Scenes, FilmsStreamAndTheArchiveStaysFree) {
    disk->put("DISK.STK", tools::intro_disk_archive("A=3"));
    disk->put("PRESENT.STK", tools::present_archive());
    for (auto& [name, data] : tools::intro_films()) disk->put(name, data);
    struct Case {
        const char* archive;
        const char* film;
        uint16_t frames;
    } cases[] = {{"PRESENT", "GENEA.CND", 60}, {"DISK", "satf.cnd", 24}, {"DISK", "satl.cnd", 24},
                 {"DISK", "nave.cnd", 24},     {"DISK", "stat.cnd", 24},  {"DISK", "DECOL.CND", 30}};
    dlt_hard_disk = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.film);
        stk_open(c.archive);
        uint8_t* film = dlt_open(c.film);
        ASSERT_NE(film, nullptr);
        EXPECT_GE(dlt_handle, 0);
        EXPECT_EQ(dlt_header.frames, c.frames);
        if (std::string(c.archive) == "DISK") {
            uint8_t* chh = file_load("CHH.SND");
            EXPECT_NE(chh, nullptr);
            if (chh) mem_free(chh);
        }
        const uint64_t t0 = pc::now_ps();
        EXPECT_EQ(dlt_play(film, 0, 0, 12, 1), 0);
        EXPECT_GE(ms_since(t0), (c.frames - 1) * 1000.0 / 12);
        stk_close();
    }
    dlt_hard_disk = 0;
}

}  // namespace
