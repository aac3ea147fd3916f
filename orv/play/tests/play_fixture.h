// The fixture of the play program's screens: the station's fixture with the
// play data of our own on C: (loose files, no archive) and its palettes in
// ORV.256, a new game in pim_state, the fonts, the text file and the
// module's palette loaded as start-up loads them. Runs that need the input
// script go into a child (the script lives in the machine's image).
#pragma once
#include "orv/play/computer.h"
#include "orv/play/orbit.h"
#include "orv/play/play.h"
#include "orv/station/calendar.h"
#include "orv/station/tests/station_fixture.h"
#include "orv/station/text.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/text.h"
#include "pc/core/clock.h"
#include "pc/io/script.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/pim_builder.h"
#include "tools/orv/play_data.h"

#include <functional>
#include <string>

namespace playtest {

class PlayFixture : public stationtest::StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        lib_config.colour_count = 256;
        for (const tools::PlayFile& f : tools::play_members()) disk->put(f.name, f.data);
        std::vector<tools::PackEntry> pack;
        for (const tools::PlayFile& p : tools::play_palettes()) pack.push_back({p.name, p.data});
        disk->put("ORV.256", tools::build_pack(pack));
        new_game(tools::pim_new_game());
        orbit_tick_acc = 0;
        orbit_tick = 0;
        msg_current = msg_box = MSG_NONE;
        msg_visible = 0;
        msg_timer = 0;
        clock_rects = nullptr;
        clock_sheet = nullptr;
        play_game_over_hook = nullptr;
        sys_random_seed(1234);
        kbd_install();
        pc::sti();
        panel_font = font_load("MINIFNT.LET");
        bold_font = font_load("MICRONB.LET");
        small_font = font_load("MICROFNT.LET");
        txt_load_str_file("ZEDODERI");
        auto* p = static_cast<PaletteDesc*>(mem_alloc_perm(int32_t(sizeof(PaletteDesc) + 768)));
        p->rgb = reinterpret_cast<uint8_t*>(p) + sizeof(PaletteDesc);
        p->cga_table = gx_default_cga;
        p->ega_table = gx_default_ega;
        play_palette = p;
        pointer_sprite = memory(16, 25, 0);
        orb_selected = orb_clicked = -1;
        orb_click = {};
        fuel_estimate = 0;
        skip_landing = 0;
        first_orbit_entry = 1;
        cpt_rects = nullptr;
        cpt_sheet = nullptr;
    }
    void TearDown() override {
        if (mou_cursor.sprite) mou_free_cursor();
        gx_free_surface(pointer_sprite);
        pointer_sprite = nullptr;
        mem_free(play_palette);
        play_palette = nullptr;
        txt_free_str_file();
        for (Font* f : {panel_font, bold_font, small_font})
            if (f) font_free(f);
        panel_font = bold_font = small_font = nullptr;
        if (lib_config.pack_on) pack_close();
        kbd_remove(1);
        StationFixture::TearDown();
    }
    // The state of a game as its file gives it.
    void new_game(const tools::PimImage& image) {
        disk->put("PIM.PIM", image.bytes);
        pim_read_state();
    }
    // The child's status: -1 when every check passed, else the check's code.
    int child(const std::string& script, const std::function<int()>& f, int seconds = 40) {
        return exit_status([&] {
            pc::set_run_bound(pc::now_ps() + uint64_t(seconds) * 1'000'000'000'000ull, "play");
            std::string error;
            if (!script.empty() && !pc::script_start(script, "play", &error)) {
                fprintf(stderr, "%s\n", error.c_str());
                _exit(50);
            }
            const int r = f();
            if (r) _exit(r);
        });
    }
    // The orbit screen's pieces up without the screen: the tables, SAT1,
    // the background and the work surface.
    void map_up() {
        orb_load_tables();
        spr_load_set("SAT1", &orb_sat_rects, &orb_sat_sheet);
        orb_background = memory(320, 200, 0);
        orb_work = memory(320, 170, 0);
    }
    void map_down() {
        gx_free_surface(orb_work);
        gx_free_surface(orb_background);
        orb_work = orb_background = nullptr;
        spr_release_set(orb_sat_rects, orb_sat_sheet);
        orb_sat_rects = nullptr;
        orb_sat_sheet = nullptr;
        orb_free_tables();
    }
};

}  // namespace playtest
