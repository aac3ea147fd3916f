// The fixture of the control centre's screens: the play program's fixture
// (a new game, the fonts, the texts, the palette descriptor) with the
// hub's data of our own on C: and its palettes in ORV.256, opened. Runs
// with an input script go into a child on a fresh machine; the child
// leaves the state, the result, the catalogues' entries and the speaker's
// tones in a block of the image the parent reads.
#pragma once
#include "orv/hub/bay.h"
#include "orv/hub/hub.h"
#include "orv/play/tests/play_fixture.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "pc/chipset/pit.h"
#include "tools/orv/hub_data.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hubtest {

struct ScreenReport {
    PimState state;
    int16_t result;
    int16_t last_entry[BAY_CATALOGUES];
    int16_t tone_count;
    uint32_t tones[48];  // the timer divisors the speaker sounded with
    int16_t surfaces_left, blocks_left;
    char failure[240];
};

class ScreenFixture : public playtest::PlayFixture {
protected:
    void SetUp() override {
        PlayFixture::SetUp();
        for (const tools::PlayFile& f : tools::hub_members()) disk->put(f.name, f.data);
        std::vector<tools::PackEntry> pack;
        for (const tools::PlayFile& p : tools::hub_palettes()) pack.push_back({p.name, p.data});
        disk->put("ORV.256", tools::build_pack(pack));
        pack_open("ORV.256");
        txt_free_str_file();
        txt_load_str_file("ZEDODERI");
        lib_config.sound_flags = SOUND_SPEAKER;
        hub_start_mode = 0;
        hub_synth_kind = hub_synth_item = 0;
        for (int16_t& e : bay_last_entry) e = 0;
        // In the shared heap, so that the child's writes reach the test;
        // the heap's blocks are only 2-aligned, the report's fields want 4.
        report_block_ = mem_alloc(int32_t(sizeof(ScreenReport) + 4));
        report_ = reinterpret_cast<ScreenReport*>((reinterpret_cast<uintptr_t>(report_block_) + 3) & ~uintptr_t(3));
        memset(report_, 0, sizeof(ScreenReport));
        PimState& s = pim_state;
        s.life_support = s.orbit_energy = s.approach_energy = 50;
        s.load_total = 1450;
        s.launch_cost = -1500;
    }
    void TearDown() override {
        mem_free(report_block_);
        PlayFixture::TearDown();
    }
    // The bay's pieces up as its screen has them, without the screen.
    void bay_up() {
        spr_load_set("NAVLD", &bay_navld.list, &bay_navld.sheet);
        bay_frame = dec_load("CPTCHX.DEC");
        spr_load_set("CPTCHX", &bay_pressed.list, &bay_pressed.sheet);
        spr_load_set("CPTCHXAC", &bay_buttons.list, &bay_buttons.sheet);
        spr_load_set("STAT1", &bay_station.list, &bay_station.sheet);
        cpt_rects = bay_pressed.list;
        cpt_sheet = bay_pressed.sheet;
        cpt_station_rects = bay_station.list;
        cpt_station_sheet = bay_station.sheet;
        ui_save_under(BAY_SLOT_HOLD, 29, 40, 76, 142);
        ui_save_under(BAY_SLOT_FIGURES, 0, 187, 115, 199);
    }
    // Every contract due this month, each of the same price.
    static void contracts_due(int16_t price) {
        PimState& s = pim_state;
        for (int i = 0; i < 32; ++i) {
            s.launch_month[i] = s.month;
            s.launch_year[i] = s.year;
            s.sat_price[i] = price;
        }
    }
    // f in a child on a fresh machine with the script running (its first
    // step after the screen has opened and put the mouse where it puts
    // it); the state and the rest copied into the report when f returns.
    int run(const std::string& script, const std::function<void()>& f, int seconds = 60) {
        TearDown();
        SetUp();
        return child(
            script.empty() ? script : "wait 500ms\n" + script,
            [&] {
                pc::sti();
                mou_set_window(0, 0, 319, 199);
                const uint64_t from = pc::pit_state().speaker_events;
                const int16_t surfaces = gx_surface_count, blocks = int16_t(mem_heaps[0].count);
                try {
                    f();
                } catch (const libtest::Fatal& e) {
                    snprintf(report_->failure, sizeof report_->failure, "fatal %d: %s", int(e.code), e.text.c_str());
                    return 2;
                }
                report_->surfaces_left = int16_t(gx_surface_count - surfaces);
                report_->blocks_left = int16_t(mem_heaps[0].count - blocks);
                report_->state = pim_state;
                memcpy(report_->last_entry, bay_last_entry, sizeof bay_last_entry);
                const std::vector<uint32_t> t = tones_since(from);
                report_->tone_count = int16_t(t.size());
                for (size_t i = 0; i < t.size() && i < 48; ++i) report_->tones[i] = t[i];
                return 0;
            },
            seconds);
    }
    void check(bool ok, const std::string& what) const {
        if (!ok && !report_->failure[0]) snprintf(report_->failure, sizeof report_->failure, "%s", what.c_str());
    }
    static std::vector<uint32_t> tones_since(uint64_t from) {
        std::vector<uint32_t> v;
        const pc::PitState& pit = pc::pit_state();
        bool on = false;
        uint32_t reload = 0;
        for (uint64_t n = from; n < pit.speaker_events; ++n) {
            const pc::SpeakerEvent& e = pit.speaker_log[n % pc::kSpeakerLogSize];
            if ((e.port61 & 3) == 3) {
                on = true;
                reload = e.reload2;
            } else if (on) {
                on = false;
                v.push_back(reload);
            }
        }
        return v;
    }
    std::vector<uint32_t> tones() const {
        return std::vector<uint32_t>(report_->tones, report_->tones + std::min<int>(report_->tone_count, 48));
    }
    static uint32_t hz(int f) { return 1193182u / uint32_t(f); }
    ScreenReport* report_ = nullptr;
    void* report_block_ = nullptr;
};

// The dialogs' places on the screen (the frame's origin is (64, 4)).
struct At {
    int x, y;
};
inline constexpr At kTake{90, 146}, kNext{150, 144}, kPrevious{125, 144}, kClose{90, 170}, kFilm{90, 126},
    kHold{50, 100}, kUnload{90, 158}, kItemNext{148, 144}, kItemPrevious{135, 144};
// A click there and time for the screen to take it.
inline std::string click(At a) {
    return "mouse move " + std::to_string(a.x) + " " + std::to_string(a.y) +
           "\nwait 150ms\nmouse click left\nwait 400ms\n";
}

}  // namespace hubtest
