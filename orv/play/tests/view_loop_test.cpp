// The station view's visit on a booted machine with the play data: the
// set-up and the frames until the cockpit's leave button, the game time and
// the sound of each frame, the wind-down's place on the orbit and energies,
// the cargo slots STAT1.DEC gives. Runs that need the input script go into
// a child.
#include "orv/play/tests/play_fixture.h"
#include "orv/play/view.h"
#include "orv/station/music.h"
#include "orv/station/text.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "tools/orv/view_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace playtest {
namespace {

class ViewVisit : public PlayFixture {
protected:
    StationView& sv = station_view;
    void SetUp() override {
        PlayFixture::SetUp();
        for (uint8_t& f : systems_ok) f = 1;
        lib_config.input_device = 1;
        lib_config.sound_flags = 0;
        // The frame waits spin as the program's start-up measured it.
        lib_config.rtc_clock_on = 0;
        const uint64_t t0 = pc::now_ps();
        tmr_spin(100000);
        lib_config.loops_per_ms = uint16_t(100000 * pc::kPsPerMs / (pc::now_ps() - t0));
    }
    void TearDown() override {
        if (panel_rects) spr_release_set(panel_rects, panel_sheet);
        panel_rects = nullptr;
        panel_sheet = nullptr;
        PlayFixture::TearDown();
    }
    // The cockpit's sprite set, which the controls draw their indicator
    // from.
    static void panel() {
        spr_load_set("TAB2", &panel_rects, &panel_sheet);
        indicator_cache = -1;
    }
};

// From the lower band the pointer goes up into the top band, onto the
// leave button, and clicks it. The driver's positions are the window's:
// 1 is row 146 in the lower band (window top 145).
constexpr const char* kLeaveScript =
    "wait 1s\n"
    "mouse move 240 1\n"
    "wait 300ms\n"
    "mouse move 240 30\n"
    "wait 300ms\n"
    "mouse button left down\n"
    "wait 300ms\n"
    "mouse button left up\n";

TEST_F(ViewVisit, TheLeaveButtonEndsTheVisitAndTheStateTakesTheEnergiesBack) {
    const int status = child(std::string("wait 5s\n") + kLeaveScript, [&] {
        pack_open("ORV.256");
        pim_state.approach_energy = 80;
        pim_state.life_support = 90;
        pim_state.crew_count = 2;
        pim_state.cargo_slots = 9;
        const int32_t t0 = orb_elapsed_seconds();
        const int16_t surfaces = gx_surface_count;
        const uint64_t start = pc::now_ps();
        if (sta_enter_station_view() != 2) return 10;
        const int32_t seconds = orb_elapsed_seconds() - t0;
        const double wall = double(pc::now_ps() - start) / 1e12;
        // A game second every eleventh frame, at 12 frames a second at
        // most.
        if (seconds < 2 || seconds > int32_t(wall * 12 / 11) + 1) {
            fprintf(stderr, "%d game seconds in %.3f s\n", seconds, wall);
            return 11;
        }
        // 6 a second off 18,000; the approach reserve untouched.
        if (pim_state.life_support != (18000 - 6 * seconds) / 200) return 12;
        if (pim_state.approach_energy != 80) return 13;
        if (pim_state.orbit_pos[24] != 0) return 14;
        // The new game's first module stands on a part of sprite 1.
        if (pim_state.cargo_slots != 4) return 15;
        if (msg_current != 29 || msg_box != 4) return 16;
        if (gx_surface_count != surfaces) return 17;
        if (sv.objects[0] || sv.astronaut_pose) return 18;
        if (mou_cursor.sprite) return 19;
        for (const SaveUnderSlot& s : ui_save_slots)
            if (s.picture) return 20;
        return 0;
    });
    EXPECT_EQ(status, -1);
}

TEST_F(ViewVisit, GreyPlusFliesTheShuttleForwardAlongTheOrbit) {
    const std::string script = std::string("wait 1s\nkey down KPPlus\nwait 3s\nkey up KPPlus\nwait 4s\n") + kLeaveScript;
    const int status = child(script, [&] {
        pack_open("ORV.256");
        pim_state.approach_energy = 100;
        pim_state.orbit_pos[24] = 398;
        if (sta_enter_station_view() != 2) return 10;
        // Thrust builds a frame at a time and the speed stays: thousands
        // of units, and the energy it cost.
        const int16_t p = pim_state.orbit_pos[24];
        if (p != 399 && !(p >= 0 && p < 50)) {
            fprintf(stderr, "orbit point %d\n", p);
            return 11;
        }
        if (pim_state.approach_energy >= 100) return 12;
        return 0;
    }, 60);
    EXPECT_EQ(status, -1);
}

TEST_F(ViewVisit, AGameSecondEveryEleventhFrame) {
    sv.in_shuttle = 1;
    sv.life_reserve = 4006;
    pim_state.crew_count = 2;
    msg_current = msg_box = MSG_NONE;
    const int32_t t0 = orb_elapsed_seconds();
    sta_game_time();  // the first call: the counter was 0
    EXPECT_EQ(orb_elapsed_seconds() - t0, 1);
    EXPECT_EQ(sv.life_reserve, 4000);
    EXPECT_EQ(msg_current, MSG_NONE);
    for (int f = 0; f < 10; ++f) sta_game_time();
    EXPECT_EQ(orb_elapsed_seconds() - t0, 1);
    sta_game_time();
    EXPECT_EQ(orb_elapsed_seconds() - t0, 2);
    EXPECT_EQ(sv.life_reserve, 3994);
    // Below 4000: message 3 in the view's box.
    EXPECT_EQ(msg_current, 3);
    EXPECT_EQ(msg_box, 4);
    // One of the crew: 4 a second; outside, box 3.
    pim_state.crew_count = 1;
    sv.in_shuttle = 0;
    for (int f = 0; f < 11; ++f) sta_game_time();
    EXPECT_EQ(sv.life_reserve, 3990);
    EXPECT_EQ(msg_box, 3);
}

TEST_F(ViewVisit, TheFlightLeavesTheShuttleAtAPointOfTheOrbit) {
    struct Case {
        int16_t point;
        int32_t z;
        int16_t after;
    } cases[] = {{399, 12345, 11}, {399, 1000000, 199}, {0, -1, 0},        {0, -1000, 399},
                 {5, -2000000, 5}, {200, 999, 200},     {10, INT32_MIN, 10 + 400 - (2147483 % 400)}};
    for (const Case& c : cases) EXPECT_EQ(sta_orbit_point_after(c.point, c.z), c.after) << c.point << " " << c.z;
}

TEST_F(ViewVisit, CargoSlotsFromTheLevelsStationDrawing) {
    struct Case {
        int16_t level;
        std::vector<int16_t> modules;
        int16_t slots;
    } cases[] = {
        {0, {1, 0, 0, -1}, 4},                  // sprite 1 only
        {0, {1, 1, 1, -1}, 6},                  // the parts of sprites 4 and 0
        {0, {0, 2, 0, 0, 0, 3, -1}, 6},         // any entry but 0 counts
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1}, 8},
        {0, {1, 1, -1, 1, 1, 1}, 5},            // the end mark is no module
        {9, {1, 1, 1, -1}, 4},                  // no object for the level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        pim_state.level = c.level;
        for (size_t i = 0; i < c.modules.size(); ++i) pim_state.modules[i] = c.modules[i];
        sta_recount_cargo_slots();
        EXPECT_EQ(pim_state.cargo_slots, c.slots);
    }
}

TEST_F(ViewVisit, AtMostSixteenCargoSlots) {
    // A level whose every part is storage.
    std::vector<tools::DecPartSpec> parts;
    for (int i = 0; i < 20; ++i) parts.push_back({1, 4, 1, 0, 0, 1});
    disk->put("STAT1.DEC", tools::build_dec("", {"STAT2.RXY"}, {parts}));
    pim_state.level = 0;
    for (int i = 0; i < 20; ++i) pim_state.modules[i] = 1;
    pim_state.modules[20] = -1;
    sta_recount_cargo_slots();
    EXPECT_EQ(pim_state.cargo_slots, 16);
}

TEST_F(ViewVisit, WithoutSoundTheSirenSoundsAtMostEvery40Seconds) {
    const int status = child("", [&] {
        lib_config.sound_flags = SOUND_ADLIB;
        hard_disk_flag = 1;
        mus_start();
        sv.in_shuttle = 1;
        sv.approach_reserve = 3999;
        sv.life_reserve = 20000;
        int starts = 0;
        bool was = false;
        // Two minutes and a half of frames.
        for (int f = 0; f < 12 * 150; ++f) {
            sta_view_sound();
            const bool siren = strcmp(mus_state.track, "SIRENE1") == 0;
            starts += siren && !was;
            was = siren;
            pc::advance(83'000'000'000ull);
        }
        mus_shutdown();
        return starts == 4 ? 0 : 40 + starts;
    }, 400);
    EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace playtest

namespace playtest {
namespace {

TEST_F(ViewVisit, BelowTenOfApproachReserveTheFlyingCraftStopsTurning) {
    struct Case {
        uint8_t in_shuttle;
        int16_t reserve;
        bool stopped;
    } cases[] = {{1, 9, true}, {1, 10, false}, {0, 0, true}, {0, 10, false}};
    panel();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in_shuttle) + " " + std::to_string(c.reserve));
        sv.in_shuttle = c.in_shuttle;
        sv.flight_keys = 1;
        sv.approach_reserve = c.reserve;
        for (int a = 0; a < 3; ++a) sv.shuttle_rate[a] = sv.astronaut_rate[a] = int16_t(4 + a);
        sta_steer();
        const int16_t* flying = c.in_shuttle ? sv.shuttle_rate : sv.astronaut_rate;
        const int16_t* other = c.in_shuttle ? sv.astronaut_rate : sv.shuttle_rate;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(flying[a], c.stopped ? 0 : 4 + a) << a;
            EXPECT_EQ(other[a], 4 + a) << a;
        }
    }
}

// Tab, F9 and F10 act once each press, after the key is released: Tab
// toggles the readouts (or only tells when its system is out); with the
// keyboard as input F9 gives the arrows and thrust keys the craft and F10
// takes them back; with the mouse as input they do nothing. One script a
// process: a case a test.
struct KeyCase {
    const char* name;
    const char* key;
    uint8_t input, flight_keys, tab_system;
    uint8_t readout_after, flight_keys_after;
    int16_t message;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
class ViewKeys : public ViewVisit, public testing::WithParamInterface<KeyCase> {};

TEST_P(ViewKeys, ActOncePerPress) {
    const KeyCase& c = GetParam();
    const std::string script = std::string("wait 100ms\nkey down ") + c.key + "\nwait 300ms\nkey up " + c.key + "\n";
    const int status = child(script, [&] {
        panel();
        sv.in_shuttle = 1;
        sv.readout_target = 1;
        sv.flight_keys = c.flight_keys;
        lib_config.input_device = c.input;
        systems_ok[0] = c.tab_system;
        // A frame's controls every 10 ms for a second.
        for (int f = 0; f < 100; ++f) {
            sta_controls();
            tmr_delay(10);
        }
        if (sv.readout_target != c.readout_after) return 10;
        if (sv.flight_keys != c.flight_keys_after) return 11;
        if (msg_current != c.message) return 12;
        return 0;
    });
    EXPECT_EQ(status, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ViewKeys,
    testing::Values(KeyCase{"tab_toggles_the_readouts", "Tab", 1, 1, 1, 0, 1, MSG_NONE},
                    KeyCase{"tab_with_its_system_out_message_22", "Tab", 1, 1, 0, 1, 1, 22},
                    KeyCase{"f9_on_the_keyboard", "F9", 0, 0, 1, 1, 1, MSG_NONE},
                    KeyCase{"f10_on_the_keyboard", "F10", 0, 1, 1, 1, 0, MSG_NONE},
                    KeyCase{"f9_with_the_mouse", "F9", 1, 0, 1, 1, 0, MSG_NONE},
                    KeyCase{"f10_with_the_mouse", "F10", 1, 1, 1, 1, 1, MSG_NONE}),
    [](const testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

TEST_F(ViewVisit, TheNoiseSurfaceIsAWindowOnTheROM) {
    const int16_t surfaces = gx_surface_count;
    sta_open_noise_surface();
    ASSERT_NE(noise_surface, nullptr);
    EXPECT_EQ(noise_surface->width, 320);
    EXPECT_EQ(noise_surface->height, 200);
    uint8_t* const pixels = noise_surface->pixels;  // the record is packed
    EXPECT_EQ(pixels, pc::mem_at(0xF0000));
    // Not a copy: what the ROM holds is what the surface shows.
    const uint8_t kept = pc::peekb(0xF0000 + 1234);
    pc::pokeb(0xF0000 + 1234, uint8_t(kept ^ 0x5A));
    EXPECT_EQ(pixels[1234], uint8_t(kept ^ 0x5A));
    pc::pokeb(0xF0000 + 1234, kept);
    sta_close_noise_surface();
    EXPECT_EQ(noise_surface, nullptr);
    EXPECT_EQ(gx_surface_count, surfaces);
}

// The number reader stops before the closing line's line end, so the
// station table's lists end with an empty line: every row is kept, the
// last one's z too.
TEST_F(ViewVisit, TheStationTableKeepsItsLastRow) {
    txt_free_str_file();
    txt_load_str_file("STATION");
    for (int16_t level = 0; level < tools::kViewLevels; ++level) {
        SCOPED_TRACE(level);
        uint16_t y[32], x[32], z[32];
        for (int i = 0; i < 32; ++i) y[i] = x[i] = z[i] = 0xFFFF;
        txt_parse_numbers(txt_find_section(2, "STRUCT_", level), y, x, z, nullptr, nullptr, nullptr, 32);
        const int step = 420 + 20 * level;
        for (int i = 0; i < tools::kViewModules; ++i) {
            EXPECT_NE(z[i], 0xFFFF) << i;
            EXPECT_EQ(z[i], i >= 8 ? (i - 7) * step : 0) << i;
        }
        EXPECT_EQ(y[0], 1000);
        EXPECT_EQ(x[0], 1000 - step);
        EXPECT_EQ(x[tools::kViewModules], 0xFFFF);
    }
    txt_free_str_file();
    txt_load_str_file("ZEDODERI");
}

}  // namespace
}  // namespace playtest
