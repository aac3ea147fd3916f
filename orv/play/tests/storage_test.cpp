// The storage module's screen by scripted clicks over the view's panel:
// where stores go, which item the computer offers, the crew places, the
// time a store takes and the months it sets, the experiments' rewards and
// refusals, satellites coming back in order, modules built on leaving,
// the slots that are not usable, and the view's panel put back.
#include "orv/play/storage.h"
#include "orv/play/tests/view_fixture.h"
#include "orv/station/calendar.h"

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

// Tests start from an empty store room and hold, and act on it through run(), which plays scripted
// clicks in a child and hands the returned built flag to a check. Set pim_state before calling
// run().
class Storage : public ViewPanelFixture {
protected:
    // The base set-up goes first, so the values written here are the ones a test starts from.
    void SetUp() override {
        ViewPanelFixture::SetUp();
        PimState& s = pim_state;
        // Slots 0 to 3 are usable, so a first store lands in slot 3 and a second in slot 2.
        s.cargo_slots = 4;
        for (int i = 0; i < 16; ++i) {
            s.cargo[i] = 0;
            // -1 means no month count is running. It is not the same as 0, which means the months
            // have passed.
            s.cargo_months[i] = -1;
        }
        s.hold_count = 0;
        s.crew_count = 0;
        s.crew_items[0] = s.crew_items[1] = -1;
    }
    // The count doubles as the write index. Entries past it keep their old contents, so the count
    // alone says what the hold contains; a full hold is 8 items.
    void hold(std::initializer_list<int16_t> items) {
        pim_state.hold_count = 0;
        for (int16_t i : items) pim_state.hold_items[pim_state.hold_count++] = i;
    }
    // Runs the screen under the script, then check (0 when it holds).
    int run(const std::string& script, const std::function<int(uint8_t)>& check) {
        panel_moved = true;
        // The last click is on the quit button, so a visit with an empty script still leaves the
        // screen and runs whatever leaving does.
        return child("wait 2s\n" + script + click_at(300, 193), [&] {
            // Taken before the screen opens, to be compared with the count after it closes.
            const int32_t surfaces = gx_surface_count;
            uint8_t built = 0;
            try {
                built = cpt_storage_screen();
            } catch (const libtest::Fatal& f) {
                // Printed and turned into a code here. Codes 89 to 92 come from run() itself,
                // while the checks use 10 upwards, so the number tells which side failed.
                fprintf(stderr, "fatal %d %s\n", f.code, f.text.c_str());
                return 89;
            }
            if (gx_surface_count != surfaces) return 90;  // the panel's surfaces made again, the screen's freed
            if (!panel_scene || !panel_sheet || !view_surface || !radar_work) return 91;
            // A picture left in a save slot means something saved under a panel was not released
            // on leaving.
            for (int n = 0; n < UI_SAVE_SLOTS; ++n)
                if (ui_save_slots[n].picture) return 92;
            return check(built);
        });
    }
};

// The hold is two columns of four, at x 34 and 54, with rows 17 apart from y 80; the 5 added lands
// inside the box. Item 5 gives x 54 + 5 = 59 and y 80 + 17 + 5 = 102. Valid for i from 0 to 7.
std::string hold_click(int i) {
    const int x = (i < 4 ? 34 : 54) + 5, y = 80 + 17 * (i % 4) + 5;
    return click_at(x, y);
}
std::string slot_click(int s) { return click_at(cargo_places[s].x + 5, cargo_places[s].y + 5); }
const std::string kPick = click_at(94, 146), kNext = click_at(150, 143), kLeave = click_at(94, 170);

// One visit each (the machine's image is shared with the child): the
// state given, the clicks, then what the state must hold (0 when it does).
struct Visit {
    // Also becomes the test's name, so it must be unique and hold nothing but letters, digits and
    // underscores.
    const char* label;
    std::function<void(PimState&)> given;
    // A function and not a finished string, so cargo_places is read when the test runs and not
    // while the table is being initialised.
    std::function<std::string()> clicks;
    std::function<int(const PimState&, uint8_t built)> check;
};
// Without this, gtest would print the struct's raw bytes in its messages.
void PrintTo(const Visit& v, std::ostream* os) { *os << v.label; }
class Visits : public Storage, public testing::WithParamInterface<Visit> {};

// Does what Storage::hold does, but on the state passed in, because the lambdas in the table have
// no fixture to call.
void hold_of(PimState& s, std::initializer_list<int16_t> items) {
    s.hold_count = 0;
    for (int16_t i : items) s.hold_items[s.hold_count++] = i;
}

TEST_P(Visits, ChangeTheStateAsTheClicksAsk) {
    const Visit& v = GetParam();
    v.given(pim_state);
    // A fixed seed makes the months drawn for a stored part repeatable; the state and the seed
    // must both be set before the child starts.
    sys_random_seed(77);
    PimState before;
    memcpy(&before, &pim_state, sizeof before);
    static PimState* was;
    was = &before;
    const int status = run(v.clicks(), [&](uint8_t built) {
        (void)was;
        const int r = v.check(pim_state, built);
        if (r) {
            const PimState& s = pim_state;
            fprintf(stderr, "hold %d:", s.hold_count);
            // The cast to uint16_t keeps a negative code at four digits: -1 prints as ffff, not
            // ffffffff.
            for (int i = 0; i < 8; ++i) fprintf(stderr, " %04x", uint16_t(s.hold_items[i]));
            fprintf(stderr, "\ncargo:");
            for (int i = 0; i < 16; ++i) fprintf(stderr, " %04x/%d", uint16_t(s.cargo[i]), s.cargo_months[i]);
            fprintf(stderr, "\ncrew %d: %04x %04x capital %d\n", s.crew_count, uint16_t(s.crew_items[0]),
                    uint16_t(s.crew_items[1]), s.capital);
        }
        return r;
    });
    // -1 stands for a child whose function returned 0; another status is the code of the check
    // that failed.
    EXPECT_EQ(status, -1);
}

// Nothing changed but the free slot's months.
int unchanged(const PimState& s, const PimState& before, int16_t months3) {
    // Works on a copy with slot 3's months made equal, then compares the whole struct byte for
    // byte. That covers the clock, the money, the hold and the crew too, so a refusal that used up
    // game time would fail with 31.
    PimState a;
    memcpy(&a, &s, sizeof a);
    a.cargo_months[3] = before.cargo_months[3];
    // Checked apart because the value depends on the case: -1 after the computer was opened to
    // store into the free slot, the old 4 when an item could not be taken out.
    if (s.cargo_months[3] != months3) return 30;
    return memcmp(&a, &before, sizeof a) == 0 ? 0 : 31;
}
// At file scope because the table's check lambdas capture nothing. It holds one visit's state at a
// time.
PimState given_state;
// Wraps a visit's given so that the finished state is copied once f has run. A visit whose check
// reads given_state needs it; otherwise the comparison is with an earlier visit's state.
std::function<void(PimState&)> keep(std::function<void(PimState&)> f) {
    return [f](PimState& s) {
        f(s);
        memcpy(&given_state, &s, sizeof s);
    };
}

// The first argument is the kind: 2 a satellite, 3 a part, 4 an experiment, and 5 further down a
// module.
constexpr int16_t kSat5 = item_code(2, 5), kSat7 = item_code(2, 7), kPart0 = item_code(3, 0),
                  kPart1 = item_code(3, 1), kExp1 = item_code(4, 1), kExp4 = item_code(4, 4);

const Visit kVisits[] = {
    {"stores_go_to_slot_3_then_2_the_kinds_first_item_offered",
     [](PimState& s) { hold_of(s, {kSat5, kPart1, kSat7}); },
     [] { return hold_click(2) + kPick + hold_click(0) + kPick; },
     [](const PimState& s, uint8_t built) {
         // Clicking satellite 7 offered satellite 5 first; the last hold
         // item took its place.
         if (built) return 10;
         // The first pick stores satellite 5 from place 0, and satellite 7 moves there from the
         // end: {7, part 1}. The second click, on place 0, stores satellite 7 and the part moves
         // up, leaving one item.
         if (s.cargo[3] != kSat5 || s.cargo[2] != kSat7 || s.cargo[1] != 0 || s.cargo[0] != 0) return 11;
         if (s.hold_count != 1 || s.hold_items[0] != kPart1) return 12;
         // Satellites get no month count, unlike the part in the next visit.
         if (s.cargo_months[3] != -1 || s.cargo_months[2] != -1) return 13;
         return 0;
     }},
    {"a_part_frees_the_last_crew_place_and_stays_6_to_11_months",
     [](PimState& s) {
         hold_of(s, {kPart0, kExp1});
         s.crew_count = 2;
         s.crew_items[0] = kPart0;
         s.crew_items[1] = kExp1;
     },
     [] { return hold_click(0) + kPick; },
     [](const PimState& s, uint8_t) {
         if (s.cargo[3] != kPart0 || s.hold_count != 1 || s.hold_items[0] != kExp1) return 10;
         if (s.cargo_months[3] < 6 || s.cargo_months[3] > 11) return 11;
         // The count falls from 2 to 1 and index 1 is cleared. Here that is the experiment's
         // entry, although the part was the item stored.
         if (s.crew_count != 1 || s.crew_items[1] != -1 || s.crew_items[0] != kPart0) return 12;
         // The stamp must equal the clock as the screen is left, so no game time may pass after it
         // is taken.
         if (s.cargo_stamp[3] != orb_elapsed_seconds()) return 13;
         return 0;
     }},
    {"a_store_takes_30_game_minutes",
     keep([](PimState& s) { hold_of(s, {kSat5}); }),
     [] { return hold_click(0) + kPick; },
     [](const PimState& s, uint8_t) {
         // Minutes since midnight, so a store across midnight gives a negative difference: 23:45
         // to 0:15 is 15 - 1425 = -1410, which is 30 - 24 * 60.
         const int32_t minutes = (s.minute + 60 * s.hour) - (given_state.minute + 60 * given_state.hour);
         return minutes == 30 || minutes == 30 - 24 * 60 ? 0 : 10;
     }},
    {"a_part_stored_with_no_crew_place_held_leaves_the_count_at_0",
     [](PimState& s) { hold_of(s, {kPart1}); },
     [] { return hold_click(0) + kPick; },
     [](const PimState& s, uint8_t) { return s.cargo[3] == kPart1 && s.crew_count == 0 ? 0 : 10; }},
    {"experiment_4_taken_out_early_pays_nothing",
     keep([](PimState& s) {
         s.cargo[3] = kExp4;
         s.cargo_months[3] = 2;
         // 40000 does not fit a signed 16-bit field and is held as -25536; the payment has to read
         // it back as unsigned.
         s.exp_reward[4] = int16_t(uint16_t(40000));
         s.capital = 1000;
     }),
     [] { return slot_click(3) + kPick; },
     [](const PimState& s, uint8_t) {
         if (s.capital != 1000 || s.exp_reward[4] != int16_t(uint16_t(40000))) return 10;
         if (s.cargo[3] != 0 || s.cargo_months[3] != -1) return 11;
         // An experiment taken out needs a crew place as well as room in the hold.
         if (s.hold_count != 1 || s.hold_items[0] != kExp4 || s.crew_count != 1 || s.crew_items[0] != kExp4) return 12;
         return 0;
     }},
    {"experiment_4_after_its_months_pays_10_times_its_reward_once",
     [](PimState& s) {
         s.cargo[3] = kExp4;
         s.cargo_months[3] = 0;
         s.cargo[2] = item_code(4, 3);
         s.cargo_months[2] = 0;
         s.exp_reward[4] = int16_t(uint16_t(40000));
         s.exp_reward[3] = 0;  // paid already
         s.capital = 1000;
     },
     // The computer offers the cargo's first experiment (3) first.
     [] { return slot_click(3) + kNext + kPick + slot_click(2) + kPick; },
     [](const PimState& s, uint8_t) {
         // 1000 + 10 * 40000 = 401000. Read as signed, the reward would have cut the capital to
         // -254360. The reward is then set to 0, which is what stops a second payment; experiment
         // 3, already at 0, adds nothing.
         if (s.capital != 401000 || s.exp_reward[4] != 0) return 10;
         if (s.hold_count != 2 || s.crew_count != 2) return 11;
         return 0;
     }},
    {"a_satellite_taken_out_is_in_working_order_from_now",
     [](PimState& s) {
         s.cargo[1] = item_code(2, 6);
         // State 1 and time 12 are old values that taking the satellite out must replace. The
         // item's number, 6, is also its index in orbit_objects.
         s.orbit_objects[6].state = 1;
         s.orbit_objects[6].launch_time = 12;
         hold_of(s, {kPart1});
     },
     [] { return slot_click(1) + kPick; },
     [](const PimState& s, uint8_t) {
         if (s.orbit_objects[6].state != 3 || s.orbit_objects[6].launch_time != orb_elapsed_seconds()) return 10;
         // The satellite is appended after the part, and takes no crew place.
         if (s.hold_count != 2 || s.hold_items[1] != item_code(2, 6) || s.crew_count != 0) return 11;
         return 0;
     }},
    {"experiment_5_beside_experiment_0_is_refused",
     keep([](PimState& s) {
         s.cargo[0] = item_code(4, 0);
         hold_of(s, {item_code(4, 5)});
         s.crew_count = 1;
     }),
     [] { return hold_click(0) + kPick; },
     [](const PimState& s, uint8_t) { return unchanged(s, given_state, -1); }},
    {"experiment_1_beside_experiment_2_is_refused",
     keep([](PimState& s) {
         s.cargo[0] = item_code(4, 2);
         hold_of(s, {kExp1});
     }),
     [] { return hold_click(0) + kPick; },
     [](const PimState& s, uint8_t) { return unchanged(s, given_state, -1); }},
    {"the_computer_left_without_a_choice",
     keep([](PimState& s) {
         // A count left on the empty slot, so the check can see that opening the computer resets
         // it to -1 even when nothing is chosen.
         s.cargo_months[3] = 4;
         hold_of(s, {kSat5});
     }),
     [] { return hold_click(0) + kLeave; },
     [](const PimState& s, uint8_t) { return unchanged(s, given_state, -1); }},
    {"with_both_crew_places_taken_no_part_comes_out",
     keep([](PimState& s) {
         s.cargo[3] = kPart1;
         s.cargo_months[3] = 4;
         s.crew_count = 2;
     }),
     [] { return slot_click(3) + kPick; },
     [](const PimState& s, uint8_t) { return unchanged(s, given_state, 4); }},
    {"a_full_hold_takes_nothing",
     keep([](PimState& s) {
         // A satellite, which needs no crew place, so the full hold is the one thing that can
         // refuse it.
         s.cargo[3] = item_code(2, 1);
         s.cargo_months[3] = 4;
         s.hold_count = 8;
         for (int i = 0; i < 8; ++i) s.hold_items[i] = item_code(5, 0);
     }),
     [] { return slot_click(3) + kPick; },
     [](const PimState& s, uint8_t) { return unchanged(s, given_state, 4); }},
    {"an_unusable_slot_ignores_clicks",
     keep([](PimState& s) {
         // Index 5 is beyond the four usable slots. The computer does not open, so the pick that
         // follows has nothing to act on.
         s.cargo[5] = item_code(2, 9);
         s.cargo_months[3] = 4;
     }),
     [] { return slot_click(5) + kPick; },
     [](const PimState& s, uint8_t) { return unchanged(s, given_state, 4); }},
    {"module_entry_1_builds_the_first_unbuilt_type_3_module",
     [](PimState& s) {
         // Type 3 is at indexes 0, 2 and 3. Index 0 is already built (1), so index 2 is the first
         // with a 0 and becomes 1, while index 3 stays for another module.
         const int16_t modules[6] = {1, 0, 0, 0, 0, -1}, types[6] = {3, 2, 3, 3, 0, 0};
         memcpy(s.modules, modules, sizeof modules);
         memcpy(s.module_type, types, sizeof types);
         s.cargo[1] = item_code(5, 1);
     },
     [] { return std::string(); },
     [](const PimState& s, uint8_t built) {
         const int16_t want[6] = {1, 0, 1, 0, 0, -1};
         if (built != 1 || memcmp(s.modules, want, sizeof want) != 0) return 10;
         return s.cargo[1] == 0 && s.cargo_months[1] == -1 ? 0 : 11;
     }},
    {"a_module_whose_type_has_none_unbuilt_stays",
     [](PimState& s) {
         // Type 0 is the one type here with no 0 left: index 4 is built and index 5 is -1, which
         // does not count as unbuilt. The module must then stay in its slot and built must be 0.
         const int16_t modules[6] = {1, 0, 0, 0, 1, -1}, types[6] = {3, 2, 3, 3, 0, 0};
         memcpy(s.modules, modules, sizeof modules);
         memcpy(s.module_type, types, sizeof types);
         s.cargo[1] = item_code(5, 4);
     },
     [] { return std::string(); },
     [](const PimState& s, uint8_t built) {
         const int16_t want[6] = {1, 0, 0, 0, 1, -1};
         if (built != 0 || memcmp(s.modules, want, sizeof want) != 0) return 10;
         return s.cargo[1] == item_code(5, 4) ? 0 : 11;
     }},
};
INSTANTIATE_TEST_SUITE_P(Clicks, Visits, testing::ValuesIn(kVisits),
                         [](const testing::TestParamInfo<Visit>& i) { return std::string(i.param.label); });

TEST_F(Storage, TheRefusalIsOneBeepOf4000AfterTheComputer) {
    pim_state.cargo[0] = item_code(4, 0);
    hold({item_code(4, 5)});
    pim_state.crew_count = 1;
    // Set before run(), so that the child's beeps are recorded from the first click on.
    watch_beeps();
    const int status = run(hold_click(0) + kPick, [&](uint8_t) {
        const std::vector<uint16_t> b = beeps();
        // The store's 2000 and 4000, the computer's pick (1000, 100), the
        // refusal, the quit button's 2000 and 4000.
        const std::vector<uint16_t> want = {pitch(2000), pitch(4000), pitch(1000), pitch(100),
                                            pitch(4000), pitch(2000), pitch(4000)};
        if (b != want) {
            // The recorded values are divisors of the PC timer's 1193181 Hz clock, so dividing
            // again prints a frequency; whole-number division makes it approximate, 596 giving
            // 2001.
            for (uint16_t p : b) fprintf(stderr, "%d ", 1193181 / p);
            return 10;
        }
        return 0;
    });
    EXPECT_EQ(status, -1);
}

// What the screen shows: the hold's items and crew, the usable slots'
// items (an expired part as 23), the unusable slots' cross (sprite 22).
// CPTCHX 12..17 and 23 are boxes of colour n - 2 (23: 11) inside.
TEST_F(Storage, TheHoldAndTheCargoAsDrawn) {
    pim_state.cargo_slots = 3;
    pim_state.cargo[0] = item_code(2, 1);
    pim_state.cargo[1] = item_code(3, 0);
    pim_state.cargo_months[1] = 0;
    pim_state.cargo[2] = 0;
    hold({item_code(5, 0), item_code(4, 0)});
    // The crew count is still 0 from the set-up, yet the place is drawn: the picture follows
    // crew_items, where -1 means empty.
    pim_state.crew_items[0] = item_code(4, 0);
    gx_clear(gx_screen);
    spr_load_set("CPTCHX", &cpt_rects, &cpt_sheet);
    cargo_background = memory(109, 50, 0);
    // Colour 6 marks the background, so a slot that shows 6 inside had the background copied under
    // its picture.
    gx_fill_rect(cargo_background, 0, 0, 108, 49, 6);
    slot_scratch = memory(16, 16, 0);
    // Saved while the screen is still blank. cpt_draw_hold puts this area back before drawing, so
    // saving it after the first draw would keep old items on the screen.
    ui_save_under(16, 31, 53, 74, 148);
    slot_blink_phase = 3;
    cpt_draw_hold();
    cpt_draw_cargo_slots(1);
    auto at = [](int x, int y) { return gx_screen->pixels[y * 320 + x]; };
    EXPECT_EQ(at(hold_places[0].x + 5, hold_places[0].y + 5), 13);  // 15: a module
    EXPECT_EQ(at(hold_places[1].x + 5, hold_places[1].y + 5), 12);  // 14: an experiment
    EXPECT_EQ(at(hold_places[2].x + 5, hold_places[2].y + 5), 0);
    EXPECT_EQ(at(32 + 5, 56 + 5), 14);  // 16: the first crew place
    EXPECT_EQ(at(56 + 5, 56 + 5), 0);
    EXPECT_EQ(at(cargo_places[0].x + 5, cargo_places[0].y + 5), 10);  // 12: a satellite
    EXPECT_EQ(at(cargo_places[1].x + 5, cargo_places[1].y + 5), 11);  // 23: its months past
    // The empty slot: the background with blink picture 18 (the phase
    // wrapped from 3 to 0), hollow inside.
    EXPECT_EQ(slot_blink_phase, 0);
    EXPECT_EQ(at(cargo_places[2].x + 5, cargo_places[2].y + 5), 6);
    EXPECT_EQ(at(cargo_places[2].x, cargo_places[2].y), 15);
    for (int s = 3; s < 16; ++s) {
        EXPECT_EQ(at(cargo_places[s].x + 3, cargo_places[s].y + 3), 4) << s;  // the cross
        EXPECT_EQ(at(cargo_places[s].x + 3, cargo_places[s].y + 5), 0) << s;  // over the screen
    }
    // Without full only the empty slots change: the next blink picture.
    gx_fill_rect(gx_screen, cargo_places[0].x, cargo_places[0].y, cargo_places[0].x + 15, cargo_places[0].y + 15, 2);
    cpt_draw_cargo_slots(0);
    EXPECT_EQ(slot_blink_phase, 1);
    // The marker colour is still there, so the occupied slot was not redrawn; a redraw would have
    // given 10 again.
    EXPECT_EQ(at(cargo_places[0].x + 5, cargo_places[0].y + 5), 2);
    EXPECT_EQ(at(cargo_places[2].x, cargo_places[2].y), 9);  // 19: the bright part moved on
    // The hold redrawn from its slot: an item gone leaves the picture.
    hold({item_code(5, 0)});
    cpt_draw_hold();
    EXPECT_EQ(at(hold_places[1].x + 5, hold_places[1].y + 5), 0);
    ui_drop_save_slot(16);
    gx_free_surface(slot_scratch);
    gx_free_surface(cargo_background);
    // The drawing code shares these globals, so they are cleared once freed and no later test can
    // reach released memory through them.
    slot_scratch = cargo_background = nullptr;
    spr_release_set(cpt_rects, cpt_sheet);
    cpt_rects = nullptr;
    cpt_sheet = nullptr;
}

}  // namespace
}  // namespace playtest
