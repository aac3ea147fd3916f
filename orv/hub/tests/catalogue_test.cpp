// The loading bay's catalogues and item dialog by scripted clicks, the
// state read back: contracts taken until A would pass the limit, what
// paging skips, the crew places, an experiment's reward, the energies'
// bounds, a catalogue reopening where it closed, nothing available, the
// film button's room, unloading through the dialog; and the screen
// itself: its figures recomputed, SYNTH's catalogue at once, the areas.
#include "orv/hub/tests/screen_fixture.h"
#include "orvlib/gx/delta.h"
#include "orvlib/system.h"

#include <algorithm>

#include <string>
#include <vector>

namespace {

using hubtest::At;
using hubtest::click;
using hubtest::ScreenFixture;
namespace at = hubtest;

class Catalogue : public ScreenFixture {};

// Repeats a script fragment n times; an n of 0 gives an empty script.
std::string times(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The load starts at 1450 and each contract adds 1500, so the limit of 7000 falls between the
// third and the fourth. After each drop the catalogue moves on to the next free contract, which is
// why the same pair of clicks takes 0, 1, 2 and then 3.
TEST_F(Catalogue, ContractsUntilAWouldPassTheLimitRefuseTheLastWhichStaysAvailable) {
    const std::string take_drop = click(at::kTake) + click(at::kHold);
    // Four pairs of clicks are sent although only three contracts fit. The wait leaves the
    // refusal's beep and flashes, 16 retraces or about a quarter of a second, time to end before
    // the click on Close.
    const int status = run(times(take_drop, 4) + "wait 2s\n" + click(at::kClose), [&] {
        beep_enabled = 1;
        contracts_due(1500);
        bay_up();
        report_->result = bay_catalogue(2);
    });
    ASSERT_EQ(status, -1) << report_->failure;
    const PimState& s = report_->state;
    // 1450 + 3 x 1500 = 5950; a fourth would make 7450.
    EXPECT_EQ(s.load_total, 5950);
    // An assertion, so that the places are compared only when all three hold an item.
    ASSERT_EQ(s.hold_count, 3);
    EXPECT_EQ(s.hold_items[0], 0x200);
    EXPECT_EQ(s.hold_items[1], 0x201);
    EXPECT_EQ(s.hold_items[2], 0x202);
    // Contracts count against the load alone: the cost is still the -10 * 150 of the three
    // energies at 50.
    EXPECT_EQ(s.launch_cost, -1500);
    // The refused one is shown still: the catalogue closes on it.
    EXPECT_EQ(report_->last_entry[2], 3);
    // The result is the entry last taken up, even when its drop was refused. A catalogue closed
    // without taking anything gives -1, as the paging test expects.
    EXPECT_EQ(report_->result, 3);
    const std::vector<uint32_t> t = tones();
    // Only the 500 Hz tone is counted, since the list may hold other tones. Exactly one means that
    // the three accepted drops did not sound the refusal.
    EXPECT_EQ(std::count(t.begin(), t.end(), hz(500)), 1);
}

// All cases share one prepared state, so each kind has to skip its own entries and ignore the
// codes of the others. Previous from 0 wraps to the catalogue's end: 31 for contracts, 5 for
// experiments.
TEST_F(Catalogue, PagingSkipsWhatIsTakenAndWhatIsNotDue) {
    struct Case {
        const char* what;
        int16_t kind;
        std::string script;
        int16_t last;
    } cases[] = {
        // 1 in the hold, 2 in the cargo, 3 used, 4 due five months ahead, 5 past.
        {"next from 0", 2, click(at::kNext), 6},
        {"previous from 0", 2, click(at::kPrevious), 31},
        {"next twice", 2, click(at::kNext) + click(at::kNext), 7},
        {"previous from 6", 2, click(at::kNext) + click(at::kPrevious), 0},
        {"spare parts: 1 in the cargo", 3, click(at::kNext), 2},
        {"experiments: 0 used, 1 in the hold", 4, click(at::kPrevious), 5},
        {"modules: nothing skipped", 5, click(at::kNext) + click(at::kNext), 2},
    };
    for (const Case& c : cases) {
        const int status = run(c.script + click(at::kClose), [&] {
            PimState& s = pim_state;
            contracts_due(100);
            // Five months ahead is the first month not offered: seen from November 1999, March
            // 2000 is still on offer and April 2000 is not.
            s.launch_month[4] = int16_t(s.month + 5);
            s.launch_year[5] = int16_t(s.year - 1);
            // A code is kind * 256 + entry, so 0x201 is entry 1 of kind 2 and 0x401 is entry 1 of
            // kind 4.
            s.hold_items[0] = 0x201;
            s.hold_items[1] = 0x401;
            // The count has to cover the codes set above it, because a place past the count is not
            // looked at and its entry would be offered again.
            s.hold_count = 2;
            s.cargo[0] = 0x202;
            s.cargo[1] = 0x301;
            s.cargo_slots = 4;
            s.used_items[0] = 0x203;
            s.used_items[1] = 0x400;
            s.used_count = 2;
            bay_last_entry[4] = 2;  // opened at 2: previous goes to 0, used, then 5
            bay_up();
            report_->result = bay_catalogue(c.kind);
        });
        ASSERT_EQ(status, -1) << report_->failure << c.what;
        EXPECT_EQ(report_->last_entry[c.kind], c.last) << c.what;
        EXPECT_EQ(report_->result, -1) << c.what;
    }
}

// Spare parts and experiments each need one of the two crew places besides room in the load, so
// with both taken the drop changes neither hold nor load. Station modules need no crew place and
// stay on offer while in the hold, so 0x500 can be dropped twice at 1000 each.
TEST_F(Catalogue, DropsByKindWithTheirCrewPlacesAndRewards) {
    struct Case {
        const char* what;
        int16_t kind;
        int16_t crew_before;
        int16_t drops;
        std::vector<int16_t> hold;
        int16_t crew_after;
        int32_t load_after;
    } cases[] = {
        {"a spare part takes crew place 0", 3, 0, 1, {0x300}, 1, 1450 + 300},
        {"two spare parts take both", 3, 0, 2, {0x300, 0x301}, 2, 1450 + 300 + 301},
        {"a third finds no crew place", 3, 0, 3, {0x300, 0x301}, 2, 1450 + 300 + 301},
        {"none with both places taken", 3, 2, 1, {}, 2, 1450},
        {"an experiment", 4, 1, 1, {0x400}, 2, 1450 + 400},
        {"a station module twice", 5, 0, 2, {0x500, 0x500}, 0, 1450 + 2000},
    };
    for (const Case& c : cases) {
        const int status = run(times(click(at::kTake) + click(at::kHold), c.drops) + click(at::kClose), [&] {
            PimState& s = pim_state;
            // Each entry has its own price, so the load also tells which one was dropped: 1450 +
            // 300 + 301 can only be spare parts 0 and 1.
            for (int i = 0; i < 3; ++i) s.rep_price[i] = int16_t(300 + i);
            for (int i = 0; i < 6; ++i) {
                s.exp_price[i] = int16_t(400 + i);
                s.exp_row2[i] = int16_t(150 + i);
                // The rewards start at 0, so that the 150 found later in entry 0 must have come
                // from exp_row2 through the drop, while entry 1 stays 0.
                s.exp_reward[i] = 0;
            }
            s.crew_count = c.crew_before;
            // A crew place holds the kind of the item that took it, or -1 when free. The places
            // are filled to agree with the count, from place 0 up.
            s.crew_items[0] = c.crew_before > 0 ? 3 : -1;
            s.crew_items[1] = c.crew_before > 1 ? 3 : -1;
            bay_up();
            bay_catalogue(c.kind);
        });
        ASSERT_EQ(status, -1) << report_->failure << c.what;
        const PimState& s = report_->state;
        EXPECT_EQ(std::vector<int16_t>(s.hold_items, s.hold_items + s.hold_count), c.hold) << c.what;
        EXPECT_EQ(s.crew_count, c.crew_after) << c.what;
        EXPECT_EQ(s.load_total, c.load_after) << c.what;
        if (c.kind == 3 && c.crew_before == 0) {
            EXPECT_EQ(s.crew_items[0], 3) << c.what;
        }
        if (c.kind == 4) {
            // This case starts with one place taken, so the experiment's kind goes into place 1.
            EXPECT_EQ(s.crew_items[1], 4) << c.what;
            EXPECT_EQ(s.exp_reward[0], 150) << c.what;
            EXPECT_EQ(s.exp_reward[1], 0) << c.what;
        }
    }
}

// One click moves an energy by 10 within 0 to 100. Per unit the load changes by 15 for orbit, 5
// for approach and 9 for life support, and the cost by 10 for each. Orbit up thus gives 1450 + 150
// and -1500 - 100; approach up with life support down gives 1450 + 50 - 90 and leaves the cost as
// it was.
TEST_F(Catalogue, TheEnergyButtonsAndTheirBounds) {
    // The down buttons stand at x 90 and the up buttons at x 238, with the rows 11 pixels apart:
    // orbit, approach, life support.
    constexpr At kOrbitDown{90, 56}, kOrbitUp{238, 56}, kApproachUp{238, 67}, kLifeDown{90, 78};
    struct Case {
        const char* what;
        int16_t orbit;
        std::vector<At> clicks;
        int16_t orbit_after, approach_after, life_after;
        int32_t load_after, cost_after;
    } cases[] = {
        {"orbit up from 50", 50, {kOrbitUp}, 60, 50, 50, 1600, -1600},
        {"at 100 up does nothing", 100, {kOrbitUp}, 100, 50, 50, 1450, -1500},
        {"at 10 down works once", 10, {kOrbitDown, kOrbitDown}, 0, 50, 50, 1300, -1400},
        {"approach up, life down", 50, {kApproachUp, kLifeDown}, 50, 60, 40, 1450 + 50 - 90, -1500},
    };
    for (const Case& c : cases) {
        std::string script;
        for (At a : c.clicks) script += click(a);
        const int status = run(script + click(at::kClose), [&] {
            PimState& s = pim_state;
            s.orbit_energy = c.orbit;
            s.load_total = 1450;  // whatever the energies: the figures the test follows
            bay_up();
            report_->result = bay_catalogue(1);
            // The panel drew inside the frame: left of it, below the
            // gauges and above the figures, nothing changed.
            check(changed_in(0, 12, 63, 186).empty(), "left of the frame: " + changed_in(0, 12, 63, 186));
        });
        ASSERT_EQ(status, -1) << report_->failure << c.what;
        EXPECT_EQ(report_->failure, std::string()) << c.what;
        const PimState& s = report_->state;
        EXPECT_EQ(s.orbit_energy, c.orbit_after) << c.what;
        EXPECT_EQ(s.approach_energy, c.approach_after) << c.what;
        EXPECT_EQ(s.life_support, c.life_after) << c.what;
        EXPECT_EQ(s.load_total, c.load_after) << c.what;
        EXPECT_EQ(s.launch_cost, c.cost_after) << c.what;
        EXPECT_EQ(report_->result, -1) << c.what;
    }
}

TEST_F(Catalogue, ReopensWhereItClosed) {
    // Closed at 2; reopened, what is taken is entry 2.
    const int status = run(click(at::kNext) + click(at::kNext) + click(at::kClose) + "wait 200ms\n" +
                               click(at::kTake) + click(at::kHold) + click(at::kClose),
                           [&] {
                               contracts_due(100);
                               bay_up();
                               bay_catalogue(2);
                               // Moves the pointer away from Close, where the first catalogue's
                               // last click left it.
                               mou_set_pos(10, 10);
                               report_->result = bay_catalogue(2);
                           });
    ASSERT_EQ(status, -1) << report_->failure;
    ASSERT_EQ(report_->state.hold_count, 1);
    EXPECT_EQ(report_->state.hold_items[0], 0x202);
    // The result names the entry taken, whereas the remembered entry below is the one shown at
    // closing.
    EXPECT_EQ(report_->result, 2);
    EXPECT_EQ(report_->last_entry[2], 3);  // the search moved on past the one taken
}

TEST_F(Catalogue, NothingAvailableOnlyCloses) {
    const int status =
        run(click(at::kTake) + click(at::kHold) + click(at::kNext) + click(at::kPrevious) + click(at::kClose), [&] {
            PimState& s = pim_state;
            contracts_due(100);
            // With every launch a year past, no contract is on offer and the search cannot find a
            // place to stop.
            for (int i = 0; i < 32; ++i) s.launch_year[i] = int16_t(s.year - 1);
            bay_last_entry[2] = 9;
            bay_up();
            report_->result = bay_catalogue(2);
            // The frame is put back over what was there.
            check(changed_in(64, 4, 264, 187).empty(), "the frame's place after closing");
        });
    ASSERT_EQ(status, -1) << report_->failure;
    EXPECT_EQ(report_->failure, std::string());
    EXPECT_EQ(report_->result, -1);
    EXPECT_EQ(report_->state.hold_count, 0);
    EXPECT_EQ(report_->state.load_total, 1450);
    // 101 steps from 9 go round the 32 entries three times and five more.
    EXPECT_EQ(report_->last_entry[2], (9 + 101) % 32);
}

TEST_F(Catalogue, TheFilmButtonPlaysOnlyWithRoom) {
    for (bool room : {true, false}) {
        const int status = run(click(at::kFilm) + "wait 3s\n" + click(at::kClose), [&] {
            beep_enabled = 1;
            contracts_due(100);
            bay_up();
            // Holds the blocks that use up memory in the case without room. Each pass takes all
            // but 62000 bytes of the largest free block, at most 400000 at a time: from 600000 it
            // takes 400000, then 138000, and stops with about 62000 left.
            std::vector<void*> taken;
            dlt_hard_disk = 1;
            // Cleared first, so that a frame count other than 0 after the catalogue closes shows
            // that a film's header was read.
            memset(&dlt_header, 0, sizeof dlt_header);
            // Room for the dialog's own save-unders and pointer (about
            // 56,000 bytes), less than a film needs beside them.
            if (!room)
                while (mem_largest_free_main() > 64000)
                    taken.push_back(mem_alloc(util_lmin(mem_largest_free_main() - 62000, 400000)));
            bay_catalogue(2);
            // The result field carries this flag out of the body; the catalogue's own return value
            // is not used here.
            report_->result = int16_t(dlt_header.frames != 0);
            for (void* p : taken) mem_free(p);
        });
        ASSERT_EQ(status, -1) << report_->failure << room;
        const std::vector<uint32_t> t = tones();
        // The film's box is filled with colour 31 when it plays; beside
        // the dialog's frame nothing puts it back.
        EXPECT_EQ(pixel(300, 50) == 31, room) << room;
        EXPECT_EQ(report_->result, int16_t(room ? 1 : 0)) << room;
        ASSERT_GE(t.size(), 2u) << room;
        // The button sounds 1000 Hz and then 100 Hz in both cases, so the tones show that the
        // click arrived even when no film plays.
        EXPECT_EQ(t[0], hz(1000)) << room;
        EXPECT_EQ(t[1], hz(100)) << room;
    }
}

// Unloading moves the last item into the emptied place, so place 2 then holds 0x500 and the order
// of the rest is kept. Only the last case clicks Close; the others end on Unload, which closes the
// dialog by itself.
TEST_F(Catalogue, TheItemDialogPagesAndUnloads) {
    struct Case {
        const char* what;
        int16_t place;
        std::string script;
        std::vector<int16_t> hold;
        int16_t crew_after;
    } cases[] = {
        {"place 2 of five unloaded", 2, click(at::kUnload), {0x200, 0x301, 0x500, 0x403}, 2},
        {"next from 4 wraps to 0", 4, click(at::kItemNext) + click(at::kUnload), {0x500, 0x301, 0x202, 0x403}, 2},
        {"previous from 0 wraps to 4", 0, click(at::kItemPrevious) + click(at::kUnload),
         {0x200, 0x301, 0x202, 0x403}, 2},
        {"a spare part frees the last crew place", 1, click(at::kUnload), {0x200, 0x500, 0x202, 0x403}, 1},
        {"closed", 3, click(at::kClose), {0x200, 0x301, 0x202, 0x403, 0x500}, 2},
    };
    for (const Case& c : cases) {
        const int status = run(c.script, [&] {
            PimState& s = pim_state;
            const int16_t hold[5] = {0x200, 0x301, 0x202, 0x403, 0x500};
            memcpy(s.hold_items, hold, sizeof hold);
            s.hold_count = 5;
            s.crew_count = 2;
            s.crew_items[0] = 3;
            s.crew_items[1] = 4;
            // Far from both limits, 0 and 7000, so the load does not stand in the way of
            // unloading.
            s.load_total = 5000;
            bay_up();
            bay_item_dialog(c.place);
        });
        ASSERT_EQ(status, -1) << report_->failure << c.what;
        const PimState& s = report_->state;
        EXPECT_EQ(std::vector<int16_t>(s.hold_items, s.hold_items + s.hold_count), c.hold) << c.what;
        EXPECT_EQ(s.crew_count, c.crew_after) << c.what;
        EXPECT_EQ(s.crew_items[0], 3) << c.what;
        // A spare part frees the last crew place and not the one holding its own kind: place 0
        // keeps its 3 and the 4 in place 1 becomes -1. Unloading a satellite or a module leaves
        // both places alone.
        EXPECT_EQ(s.crew_items[1], c.crew_after == 2 ? 4 : -1) << c.what;
    }
}

}  // namespace
