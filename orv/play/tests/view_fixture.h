// The station view as its set-up leaves it, on the play data of our own:
// the scene built from the orbit table (a satellite 3,000 ahead, the
// storage station 9,000 ahead, the shuttle), the cockpit panel TAB2 drawn,
// the view's surfaces made. The panels' tests click on it.
#pragma once
#include "orv/play/tests/play_fixture.h"
#include "orv/play/view.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/timer.h"
#include "pc/core/bus.h"

#include <vector>

namespace playtest {

class ViewPanelFixture : public PlayFixture {
protected:
    StationView& sv = station_view;
    static constexpr int16_t kSat = 7, kStation = 11;
    void SetUp() override {
        PlayFixture::SetUp();
        pack_open("ORV.256");
        pim_state.level = 0;
        for (int i = 0; i < 64; ++i) pim_state.orbit_objects[i] = OrbitObject{-2, int16_t(i), 3, 0, 1};
        for (int i = 0; i < 25; ++i) {
            pim_state.orbit_of[i] = 1;
            pim_state.orbit_pos[i] = 0;
        }
        pim_state.orbit_objects[24].kind = 5;
        pim_state.hold_count = 0;
        for (int16_t& f : orbit_debris_flag) f = 0;
        place(kSat, 1, 3);
        place(kStation, 4, 9);
        station_view = StationView{};
        build();
    }
    void TearDown() override {
        for (volatile uint8_t& k : kbd_keys) k = 0;
        take_down();
        PlayFixture::TearDown();
    }
    // The scene and the panel; take_down undoes it.
    void build() {
        sta_load_shuttle_objects();
        for (int16_t i = 0; i < sv.object_count; ++i) r3d_set_object_position16(sv.objects[i], 0, 0, sv.objects[i]->pose->z);
        sv.in_shuttle = 1;
        sv.rotate_mode = 1;
        sv.flight_keys = 1;
        sv.target = int16_t(sv.object_count + 2);
        sv.radar_scale = 1000;
        sv.approach_reserve = 20000;
        sv.life_reserve = 20000;
        for (uint8_t& f : systems_ok) f = 1;
        view_surface = memory(320, 92, 0);
        radar_background = memory(58, 44, GX_WITH_MASK);
        radar_work = memory(58, 44, 0);
        zoom_slider = memory(8, 23, 0);
        panel_scene = dec_load("TAB2.DEC");
        spr_load_set("TAB2", &panel_rects, &panel_sheet);
        dec_draw(0, panel_scene, gx_screen);
        gx_font_to_surface(1, "MINIFNT.LET", 15, 92, 0);
        gx_font_to_surface(2, "MINIFNT.LET", 14, 92, 0);
        indicator_cache = -1;
        virtual_key = 0;
        panel_pressed = 0;
        lib_config.input_device = 1;
        mou_set_cursor(pointer_sprite, 4, 1);
        tmr_set_fps(12);
    }
    // A child that took the panel down and put it up again left it at
    // other places of the shared heap: the pointers are let go unfreed.
    bool panel_moved = false;
    void take_down() {
        if (panel_moved) {
            panel_scene = nullptr;
            panel_rects = nullptr;
            panel_sheet = nullptr;
            view_surface = radar_background = radar_work = nullptr;
        }
        if (mou_cursor.sprite) mou_free_cursor();
        gx_font_surface_free(1);
        gx_font_surface_free(2);
        dec_free(panel_scene);
        spr_release_set(panel_rects, panel_sheet);
        panel_scene = nullptr;
        panel_rects = nullptr;
        panel_sheet = nullptr;
        if (sv.astronaut_pose) sta_free_objects();
        for (GxSurface** s : {&view_surface, &radar_background, &radar_work, &zoom_slider}) {
            gx_free_surface(*s);
            *s = nullptr;
        }
    }
    // The scene again from the state as the test left it.
    void rebuild() {
        take_down();
        station_view = StationView{};
        build();
    }
    static void place(int16_t i, int16_t kind, int16_t points) {
        pim_state.orbit_objects[i].kind = kind;
        pim_state.orbit_pos[i] = points;
    }
    int16_t index_of(int16_t source) const {
        for (int16_t i = 0; i < sv.space_count; ++i)
            if (sv.object_source[i] == source) return i;
        return -1;
    }
    // The speaker's beeps as the pitches they were asked for, from the
    // timer divisors (watch_beeps first).
    static void watch_beeps() {
        beep_enabled = 1;
        lib_config.sound_flags = SOUND_SPEAKER;
        pc::watch_port_writes(0x42);
        pc::clear_port_write_log();
    }
    static std::vector<uint16_t> beeps() {
        std::vector<uint16_t> v;
        const std::vector<pc::PortWrite>& log = pc::port_write_log();
        for (size_t i = 0; i + 1 < log.size(); i += 2)
            if (log[i].port == 0x42) v.push_back(uint16_t(log[i].value | log[i + 1].value << 8));
        return v;
    }
    static uint16_t pitch(int f) { return uint16_t(1193181 / f); }
};

// A click of the script at (x, y), then a rest.
inline std::string click_at(int x, int y, const char* rest = "300ms") {
    return "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 100ms\nmouse click left\nwait " +
           rest + "\n";
}

}  // namespace playtest
