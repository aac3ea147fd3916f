// The computer screens: the readouts, the satellite sheet's text with its
// state and malfunction, which calls count as from the 3D view, the lists
// a kind pages through, paging both ways and the pick, the film button's
// room, the monthly income, the station's percentage, the status sheet's
// satellite list and its screen, the inventory's values 65 to 82.
#include "orv/play/tests/play_fixture.h"
#include "orvlib/gx/delta.h"
#include "orvlib/memory.h"

#include <cstring>
#include <vector>

namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
// These definitions are external, as are those in cockpit_test.cpp, so each of the two files needs
// a program of its own.
int module_entry(int, char**) { return 0; }

namespace {

using playtest::PlayFixture;

class Computer : public PlayFixture {};

// A readout is five characters: a sign, or a space for zero, and four digits. Values beyond 6000
// either way read OVER. The lowest 32-bit number is among the cases because it has no positive
// counterpart, so a plain change of sign would overflow.
TEST_F(Computer, TheReadoutText) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {{42, "+0042"},     {-6000, "-6000"}, {0, " 0000"},     {6000, "+6000"}, {6001, " OVER"},
                 {-6001, " OVER"}, {-1, "-0001"},    {999, "+0999"},    {2000000000, " OVER"},
                 {-2147483647 - 1, " OVER"}};
    for (const Case& c : cases) {
        char out[8];
        // Filled with x so that a missing end mark shows up as extra characters in the comparison.
        memset(out, 'x', sizeof out);
        cpt_readout_text(c.value, out);
        EXPECT_STREQ(out, c.text) << c.value;
    }
}

// The sign of a kind tells where the call comes from: 3 is from the view, and -3 asks for the same
// kind from elsewhere. Kinds with the cargo flag are never from the view, nor is the value for all
// kinds.
TEST_F(Computer, OnlyAPositiveKindBelowTheCargoFlagIsACallFromTheView) {
    struct Case {
        int16_t kind;
        bool view;
    } cases[] = {{2, true},  {3, true},  {4094, true},  {CPT_EVERY_KIND, false}, {0, false},
                 {-3, false}, {CPT_CARGO + 2, false}, {CPT_CARGO + 5, false}, {int16_t(0x7FFF), false}};
    for (const Case& c : cases) EXPECT_EQ(cpt_from_view(c.kind), c.view) << c.kind;
}

// The entries returned are slot numbers in the hold or the cargo, not item codes, and the list
// pointer says which of the two they index. Empty places are -1 in this hold and 0 in this cargo,
// and both are passed over.
TEST_F(Computer, TheListsAKindPagesThrough) {
    PimState& s = pim_state;
    s.hold_count = 5;
    const int16_t hold[8] = {item_code(2, 5), item_code(3, 1), -1, item_code(2, 7), item_code(5, 0), item_code(2, 9),
                             -1, -1};
    memcpy(s.hold_items, hold, sizeof hold);
    // The fourth cargo item is of kind 4 as well, but lies beyond the three usable slots and must
    // not be listed.
    s.cargo_slots = 3;
    const int16_t cargo[16] = {item_code(4, 2), 0, item_code(4, 1), item_code(4, 0)};
    memcpy(s.cargo, cargo, sizeof cargo);
    struct Case {
        int16_t kind;
        bool cargo;
        std::vector<int16_t> entries;
    } cases[] = {
        {2, false, {0, 3}},  // the hold's first five only
        {-2, false, {0, 3}},
        {3, false, {1}},
        {5, false, {4}},
        {4, false, {}},
        {CPT_EVERY_KIND, false, {0, 1, 3, 4}},
        {CPT_CARGO + 4, true, {0, 2}},  // the usable slots only
        {CPT_CARGO + 2, true, {}},
    };
    for (const Case& c : cases) {
        const int16_t* list = nullptr;
        int16_t idx[16];
        const int16_t n = cpt_entries(c.kind, &list, idx);
        EXPECT_EQ(std::vector<int16_t>(idx, idx + n), c.entries) << c.kind;
        EXPECT_EQ(list, c.cargo ? s.cargo : s.hold_items);
    }
    // Counts out of range are kept within the lists.
    s.hold_count = 200;
    s.hold_items[6] = item_code(2, 1);
    const int16_t* list = nullptr;
    int16_t idx[16];
    EXPECT_EQ(cpt_entries(2, &list, idx), 4);
    s.cargo_slots = -4;
    EXPECT_EQ(cpt_entries(CPT_CARGO + 4, &list, idx), 0);
}

// The contract's own text comes first, then a colour code and the words for the state. In state 2
// the malfunction picks the words; a number without words leaves the colour code standing alone. A
// null object means no satellite in orbit, and the sheet ends after the contract's text.
TEST_F(Computer, TheSatelliteSheetWithItsStateAndMalfunction) {
    const std::string body = "#JSATELLITE 5\r\n#C1Contract number 5, a satellite of our own\r\n";
    struct Case {
        int16_t state, malfunction;
        std::string appended;
    } cases[] = {
        {0, 0, "#CF#JOUT OF ORDER"},
        {1, 0, "#C3#JMechanical Malfunction"},
        {2, 1, "#C2#JCommunication Malfunction"},
        {2, 2, "#C2#JComputer Malfunction"},
        {3, 1, "#C5#JOK"},
        {2, 3, "#C2"},  // a malfunction with no text
        {2, -1, "#C2"},
        {7, 0, ""},     // a state with none
    };
    for (const Case& c : cases) {
        OrbitObject o{2, 5, c.state, 0, c.malfunction};
        char out[512];
        cpt_satellite_text(5, &o, out, sizeof out);
        EXPECT_EQ(std::string(out), body + c.appended + "\r\n]") << c.state << "/" << c.malfunction;
    }
    char out[512];
    cpt_satellite_text(5, nullptr, out, sizeof out);
    EXPECT_EQ(std::string(out), body + "\r\n]");
    // A satellite number outside the contracts has no text.
    for (int16_t n : {int16_t(-1), int16_t(32), int16_t(200)}) {
        // Something is in the buffer beforehand, so the empty result has to be written and not
        // merely left.
        strcpy(out, "x");
        cpt_satellite_text(n, nullptr, out, sizeof out);
        EXPECT_STREQ(out, "") << n;
    }
    // A text longer than the room keeps its end.
    char small[24];
    OrbitObject o{2, 5, 3, 0, 0};
    cpt_satellite_text(5, &o, small, sizeof small);
    EXPECT_EQ(strlen(small), sizeof small - 1);
    EXPECT_STREQ(small + strlen(small) - 3, "\r\n]");
}

// A satellite in state 3 earns ten times its contract's amount and one in state 1 costs the same;
// states 0 and 2 give nothing. In the mixed case 500 - 500 + 500 leaves 500. Kinds -1, 4 and 5 are
// not counted.
TEST_F(Computer, TheMonthlyIncomeBySatelliteState) {
    for (int i = 0; i < PIM_ORBIT_USED; ++i) pim_state.orbit_objects[i].kind = -1;
    pim_state.sat_income[3] = 50;
    // As a signed 16-bit number this is -25536; read as unsigned it is 40000 again and yields
    // 400000.
    pim_state.sat_income[4] = int16_t(40000);  // read as unsigned
    struct Case {
        std::vector<OrbitObject> objects;
        int32_t income;
    } cases[] = {
        {{{2, 3, 3, 0, 0}}, 500},
        {{{2, 3, 1, 0, 0}}, -500},
        {{{2, 3, 2, 0, 0}}, 0},
        {{{0, 3, 0, 0, 0}}, 0},
        {{{1, 3, 3, 0, 0}, {3, 3, 1, 0, 0}, {0, 3, 3, 0, 0}}, 500},
        {{{2, 4, 3, 0, 0}}, 400000},
        {{{4, 3, 3, 0, 0}, {5, 3, 3, 0, 0}, {-1, 3, 3, 0, 0}}, 0},
        {{{2, 32, 3, 0, 0}, {2, -1, 3, 0, 0}}, 0},  // no contract, no amount
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.objects.size(); ++i) pim_state.orbit_objects[i + 2] = c.objects[i];
        EXPECT_EQ(cpt_monthly_income(), c.income);
        // The places go back to free, so a case with fewer objects does not inherit some from the
        // one before.
        for (size_t i = 0; i < c.objects.size(); ++i) pim_state.orbit_objects[i + 2].kind = -1;
    }
}

// The figure is 100 times the modules marked 1, divided by one less than the number of modules: 1
// of 3 gives 100 / 2 = 50, 3 of 3 give 150, and 1 of 4 gives 33. A single module would mean a
// division by zero, so below two the answer is 0.
TEST_F(Computer, TheStationPercentageAndNoneForFewerThanTwoModules) {
    struct Case {
        std::vector<int16_t> modules;  // before the -1 end mark
        int16_t percentage;
    } cases[] = {{{}, 0}, {{1}, 0}, {{0}, 0}, {{1, 0}, 100}, {{1, 0, 0}, 50}, {{1, 1, 0}, 100},
                 {{1, 1, 1}, 150}, {{0, 0, 0, 0}, 0}, {{1, 0, 0, 0}, 33}};
    for (const Case& c : cases) {
        for (int i = 0; i < 32; ++i) pim_state.modules[i] = 0;
        for (size_t i = 0; i < c.modules.size(); ++i) pim_state.modules[i] = c.modules[i];
        // The end mark goes right behind the case's own modules, as the list has no count beside
        // it.
        pim_state.modules[c.modules.size()] = -1;
        EXPECT_EQ(cpt_station_percentage(), c.percentage) << c.modules.size();
        EXPECT_EQ(play_station_percentage(), c.percentage);
    }
}

// The heading is 4 less the orbit's number, so orbit 0 stands first as ORBIT 4 and orbit 3 last as
// ORBIT 1. The total counts five satellites though the one in orbit 4 has no line. An orbit
// without satellites shows OK, and a satellite without a contract or a known state still takes a
// line, left blank.
TEST_F(Computer, TheStatusListShowsOrbitsZeroToThreeWithHeadingsCountingDown) {
    for (int i = 0; i < PIM_ORBIT_USED; ++i) pim_state.orbit_objects[i].kind = -1;
    pim_state.orbit_objects[2] = {2, 6, 3, 0, 0};
    pim_state.orbit_of[2] = 1;
    pim_state.orbit_objects[3] = {1, 7, 1, 0, 0};
    pim_state.orbit_of[3] = 1;
    pim_state.orbit_objects[4] = {3, 8, 0, 0, 0};
    pim_state.orbit_of[4] = 3;
    pim_state.orbit_objects[5] = {2, 9, 2, 0, 0};
    pim_state.orbit_of[5] = 4;  // counted, not listed
    pim_state.orbit_objects[6] = {2, 40, 9, 0, 0};
    pim_state.orbit_of[6] = 0;  // no contract, no state
    CptListLine lines[CPT_LIST_ROOM];
    const int16_t n = cpt_status_list(lines, CPT_LIST_ROOM);
    std::vector<std::string> got;
    for (int16_t i = 0; i < n; ++i) {
        char b[96];
        snprintf(b, sizeof b, "%d %d %s%s%s", lines[i].x, lines[i].colour, lines[i].text, lines[i].state ? " | " : "",
                 lines[i].state ? lines[i].state : "");
        got.push_back(b);
    }
    const std::vector<std::string> want = {
        "1 14 SATELLITES IN ORBIT : 5",
        "60 15 ORBIT 4",
        "1 14 ",
        "0 0 ",
        "60 15 ORBIT 3",
        "1 14 SATELLITE 6 | OK",
        "1 14 SATELLITE 7 | Major BreakDown",
        "0 0 ",
        "60 15 ORBIT 2",
        "0 14 OK",
        "0 0 ",
        "60 15 ORBIT 1",
        "1 14 SATELLITE 8 | Out Of Order",
        "0 0 ",
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(lines[5].state_x, 88);
    EXPECT_EQ(lines[5].state_colour, 5);
    EXPECT_EQ(lines[6].state_colour, 1);
    EXPECT_EQ(lines[12].state_colour, 15);
    // A list that does not fit stops at its room.
    EXPECT_EQ(cpt_status_list(lines, 3), 3);
}

// Nine slots are usable, so the satellite in the tenth is left out. The first three values are the
// satellites' count, 0 and their prices, 130 + 140 = 270. The next three are the experiments'
// count, their exp_row2 amounts in hundreds, 1150 + 1500 giving 26, and their prices, 210 + 250 =
// 460.
TEST_F(Computer, TheInventoryValuesOfTheCargo) {
    PimState& s = pim_state;
    s.cargo_slots = 9;
    const int16_t cargo[16] = {item_code(2, 3), item_code(2, 4),  item_code(4, 1), item_code(4, 5), item_code(5, 0),
                               item_code(5, 3), item_code(3, 2),  0,               item_code(5, 7), item_code(2, 1)};
    memcpy(s.cargo, cargo, sizeof cargo);
    s.sat_price[3] = 130;
    s.sat_price[4] = 140;
    s.exp_row2[1] = 1150;
    s.exp_row2[5] = 1500;
    s.exp_price[1] = 210;
    s.exp_price[5] = 250;
    // A new game's station: one module in service of three.
    int32_t v[18];
    cpt_inventory_figures(v);
    const int32_t want[18] = {2, 0, 270, 2, 26, 460, 1 + 3, 3, 1000 + 4000, 3, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(v[i], want[i]) << "value " << 65 + i;
    // An entry beyond the tables counts, without an amount.
    s.cargo[0] = item_code(2, 99);
    s.cargo[2] = item_code(4, 9);
    cpt_inventory_figures(v);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[2], 140);
    EXPECT_EQ(v[3], 2);
    EXPECT_EQ(v[5], 250);
    EXPECT_EQ(v[4], 15);
}

// The inventory sheet publishes its values where they stay: the text
// engine's numbers 65 to 82 point at them after the sheet has gone.
TEST_F(Computer, TheInventorySheetPublishesItsValuesAsNumbers65To82) {
    pim_state.cargo_slots = 2;
    pim_state.cargo[0] = item_code(2, 3);
    pim_state.cargo[1] = item_code(3, 0);
    pim_state.sat_price[3] = 777;
    // The scripted click is what ends the sheet; the body then looks at what it left behind.
    const int status = child("wait 500ms\nmouse click left\n", [&] {
        const int32_t surfaces = gx_surface_count;
        cpt_inventory_screen();
        // The number table holds pointers, so it is the address that counts: an equal value
        // somewhere else would be lost with the sheet. The codes 10 to 27 tell which of the
        // eighteen is wrong.
        for (int i = 0; i < 18; ++i)
            if (txt_window.number_table[65 + i] != &cpt_inventory_values[i]) return 10 + i;
        if (cpt_inventory_values[0] != 1 || cpt_inventory_values[2] != 777 || cpt_inventory_values[12] != 1) return 30;
        // An unchanged surface count and an empty slot 8 show that the sheet gave back what it
        // took, and the next check that the screen beneath it was restored.
        if (gx_surface_count != surfaces || ui_save_slots[8].picture) return 31;
        if (!changed_in(64, 4, 264, 187).empty()) return 32;
        return 0;
    });
    EXPECT_EQ(status, -1);
}

TEST_F(Computer, TheFilmButtonNeedsMoreThan13312BytesFree) {
    EXPECT_FALSE(cpt_film_room(13312));
    EXPECT_TRUE(cpt_film_room(13313));
    EXPECT_FALSE(cpt_film_room(0));
    EXPECT_TRUE(cpt_film_room(400000));
}

// The onboard computer's buttons from the frame's origin (64, 4): next at
// (150, 143) and previous at (130, 143) (the pointer's tip is 4, 1 further),
// pick at (94, 146), leave at (94, 170), film at (94, 125).
struct PagingCase {
    // One path through the pages; result is the hold's slot number of the item picked, or -1 when
    // the screen is left.
    const char* label;
    std::vector<const char*> clicks;  // "next", "previous", then the end
    int16_t result;
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.label; }
class Paging : public Computer, public testing::WithParamInterface<PagingCase> {};

// A word other than next, previous or pick falls through to the leave button. The waits let the
// screen see the pointer in place before the click, and finish its redraw after it.
std::string click(const char* what) {
    const std::string w = what;
    const char* at = w == "next" ? "150 143" : w == "previous" ? "130 143" : w == "pick" ? "94 146" : "94 170";
    return std::string("mouse move ") + at + "\nwait 100ms\nmouse click left\nwait 300ms\n";
}

TEST_P(Paging, WrapsBothWaysWithinTheKind) {
    const PagingCase& c = GetParam();
    std::string script = "wait 500ms\n";
    for (const char* k : c.clicks) script += click(k);
    PimState& s = pim_state;
    s.hold_count = 5;
    // Kind 2 stands in slots 0, 2 and 4 with kind 3 between, so a step that merely added 1 would
    // land on the wrong kind.
    const int16_t hold[8] = {item_code(2, 5), item_code(3, 1), item_code(2, 7), item_code(3, 0), item_code(2, 9), -1,
                             -1, -1};
    memcpy(s.hold_items, hold, sizeof hold);
    const int status = child(script, [&] {
        // Loaded before the surfaces are counted, as the sheet outlives the screen and would
        // otherwise look like a leak.
        spr_load_set("CPTCHX", &cpt_rects, &cpt_sheet);
        const int32_t surfaces = gx_surface_count;
        // Asked with -2, the same kind as 2 but not as a call from the view.
        const int16_t r = cpt_computer_screen(-2, 0, 1, 0, 1, 1);
        if (r != c.result) {
            fprintf(stderr, "chose %d\n", r);
            return 10;
        }
        if (gx_surface_count != surfaces) return 11;
        for (int n = 0; n < UI_SAVE_SLOTS; ++n)
            if (ui_save_slots[n].picture) return 12;
        if (!changed_in(64, 4, 264, 187).empty()) return 13;
        return 0;
    });
    EXPECT_EQ(status, -1);
}

// The expected slots follow the ring 0, 2, 4: three steps on from 0 come back to 0, one step back
// gives 4, and back, on, on runs 4, 0, 2.
INSTANTIATE_TEST_SUITE_P(
    Clicks, Paging,
    testing::Values(PagingCase{"pick_first", {"pick"}, 0}, PagingCase{"next", {"next", "pick"}, 2},
                    PagingCase{"next_twice", {"next", "next", "pick"}, 4},
                    PagingCase{"next_wraps", {"next", "next", "next", "pick"}, 0},
                    PagingCase{"previous_wraps", {"previous", "pick"}, 4},
                    PagingCase{"there_and_back", {"previous", "next", "next", "pick"}, 2},
                    PagingCase{"leave", {"next", "leave"}, -1}),
    [](const testing::TestParamInfo<PagingCase>& i) { return std::string(i.param.label); });

// No script is needed, since the screen must not wait for a click when there is nothing to show.
// The second call finds no satellite in the cargo either.
TEST_F(Computer, AKindWithNoEntryReturnsAtOnceWithoutDrawing) {
    pim_state.hold_count = 2;
    pim_state.hold_items[0] = item_code(3, 0);
    pim_state.hold_items[1] = item_code(3, 1);
    EXPECT_EQ(cpt_computer_screen(2, 1, 1, 0, 1, 1), -1);
    EXPECT_EQ(cpt_computer_screen(CPT_CARGO + 2, 0, 1, 0, 1, 1), -1);
    EXPECT_EQ(changed_in(0, 0, 319, 199), "");
}

// The film button plays the satellite's film (sat_film of its number)
// when the heap has room: the delta player opened it.
class Film : public Computer, public testing::WithParamInterface<bool> {};

TEST_P(Film, TheFilmButtonPlaysTheItemsFilmWhenThereIsRoom) {
    pim_state.hold_count = 1;
    pim_state.hold_items[0] = item_code(2, 4);
    pim_state.sat_film[4] = 7;  // 7 mod 3: satf.cnd
    {
        // Without room, the heap is filled until its largest free block is at most 64,000 bytes.
        // The screen's own pictures take about 56,000 of that, and the rest is well under the
        // 13,313 a film needs.
        const bool room = GetParam();
        const int status = child("wait 500ms\nmouse move 94 125\nwait 100ms\nmouse click left\nwait 3s\n"
                                 "mouse move 94 170\nwait 100ms\nmouse click left\n",
                                 [&] {
                                     dlt_hard_disk = 1;
                                     spr_load_set("CPTCHX", &cpt_rects, &cpt_sheet);
                                     // Room for the screen's own pictures (about
                                     // 56,000 bytes), less for a film beside them.
                                     if (!room)
                                         while (mem_largest_free_main() > 64000)
                                             mem_alloc(util_lmin(mem_largest_free_main() - 62000, 400000));
                                     // Cleared so that a frame count found afterwards was read
                                     // from a film opened during this visit.
                                     memset(&dlt_header, 0, sizeof dlt_header);
                                     // Playing a film does not choose the item: the screen stays
                                     // open until the second click leaves it, hence -1.
                                     if (cpt_computer_screen(2, 1, 1, 0, 1, 1) != -1) return 10;
                                     const bool played = dlt_header.frames != 0;
                                     if (played != room) return 11;
                                     if (room && dlt_header.width != 96) return 12;
                                     return 0;
                                 });
        EXPECT_EQ(status, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Memory, Film, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& i) { return std::string(i.param ? "room" : "no_room"); });

// The status sheet: the list through its window at (78, 36), the income,
// the quit button at (98, 170) ends it.
TEST_F(Computer, TheStatusSheetShowsItsListAndEndsAtQuit) {
    for (int i = 0; i < PIM_ORBIT_USED; ++i) pim_state.orbit_objects[i].kind = -1;
    pim_state.orbit_objects[2] = {2, 6, 3, 0, 0};
    pim_state.orbit_of[2] = 3;
    pim_state.sat_income[6] = 12;
    const int status = child("wait 500ms\nmouse move 98 170\nwait 100ms\nmouse click left\n", [&] {
        // This does the caller's part. The screen expects slot 8 to hold the picture beneath it
        // and orb_work to exist, and it gives both back before it returns.
        ui_save_under(8, 64, 4, 256, 184);
        orb_work = memory(320, 170, 0);
        const int32_t surfaces = gx_surface_count;
        cpt_status_screen(1);
        if (orb_work) return 10;  // freed: its caller makes it again
        if (gx_surface_count != surfaces - 2) return 11;  // the work surface and slot 8's
        if (ui_save_slots[8].picture || ui_save_slots[7].picture) return 12;
        return 0;
    });
    EXPECT_EQ(status, -1);
}

TEST_F(Computer, TheStatusSheetDrawsTheIncomeAndTheList) {
    for (int i = 0; i < PIM_ORBIT_USED; ++i) pim_state.orbit_objects[i].kind = -1;
    pim_state.orbit_objects[2] = {2, 6, 3, 0, 0};
    pim_state.orbit_of[2] = 3;
    pim_state.sat_income[6] = 12;
    // What the sheet drew, seen while it waits: F1 reaches the game-over
    // hook through the pause keys' poll, which looks at the screen: the
    // list's first line at (78, 36) and the income right-aligned in twelve
    // characters at (120, 27).
    const int drawn = child("wait 500ms\npress F1\n", [&] {
        // Static because the hook is a plain function pointer, so the function given to it cannot
        // capture local variables.
        static GxSurface* want;
        static GxSurface* income;
        want = memory(176, 8, 0);
        gx_draw_text("SATELLITES IN ORBIT : 1", 1, 0, 14, 0, GX_TEXT_TRANSPARENT, want, small_font);
        income = memory(96, 6, 0);
        // Satellite 6 brings 12 a month times 10, so 120 stands behind nine spaces to fill the
        // twelve characters.
        gx_draw_text("         120", 0, 0, 15, 0, GX_TEXT_TRANSPARENT, income, small_font);
        play_game_over_hook = [](int16_t) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 176; ++x) {
                    // Zero pixels of the drawn text are background and are skipped, so the sheet's
                    // own picture behind the letters does not matter.
                    const uint8_t e = want->pixels[y * 176 + x];
                    if (e && gx_screen->pixels[(36 + y) * 320 + 78 + x] != e) _exit(20);
                }
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 96; ++x) {
                    const uint8_t e = income->pixels[y * 96 + x];
                    if (e && gx_screen->pixels[(27 + y) * 320 + 120 + x] != e) _exit(21);
                }
            // Leaves from within the hook, while the sheet is still on the screen. That gives a
            // status of 0, unlike the -1 of a body that returns; 20 means the list's line differs,
            // 21 the income, and 30 that the sheet ended without reaching the hook.
            _exit(0);
        };
        ui_save_under(8, 64, 4, 256, 184);
        cpt_status_screen(1);
        return 30;
    });
    EXPECT_EQ(drawn, 0);
}

}  // namespace
