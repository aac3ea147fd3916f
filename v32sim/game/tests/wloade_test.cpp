// The store counts and the stations: placing with the mirror station,
// the ECM pod's one place, the station under the pointer, the presets and
// their counts and weight, taking stores in flight and the unloading of a
// damaged wing.
#include "game_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/input.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/util.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/wloade.h"
#include "v32sim/world/time.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using v32test::GameTest;
using Codes = std::array<int16_t, WLOAD_STATIONS>;
using Counts = std::array<int16_t, WLOAD_KINDS>;

// Both sides of each check are shared globals, so every test here starts from nine empty stations,
// zero counts, sound systems and the nominal time scale. Without this a test would inherit the
// load and the damage left by the one before.
class Stores : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (int16_t& c : wload_station_code) c = WLOAD_EMPTY;
        for (int16_t& c : wload_counts) c = 0;
        wload_choice = 0;
        sim_in.unlimited_stores = 0;
        dmg_reset();
        time_reset();
    }
    // wload_bind_hooks fills global pointers that outlive a test, so they are set back to null
    // before the base fixture ends.
    void TearDown() override {
        wload_fill_stocks_hook = nullptr;
        wload_preset_hook = nullptr;
        wload_drop_unfit_hook = nullptr;
        GameTest::TearDown();
    }
    static Codes codes() {
        Codes c;
        for (int i = 0; i < WLOAD_STATIONS; ++i) c[i] = wload_station_code[i];
        return c;
    }
    // Writes the codes directly, past the rules of wload_place. The counts are not rebuilt from
    // the codes: the weight is taken from wload_counts as it stands, so use this where only the
    // codes are checked.
    static void set_codes(const Codes& c) {
        for (int i = 0; i < WLOAD_STATIONS; ++i) wload_station_code[i] = c[i];
        wload_total_weight = wload_total(wload_counts);
    }
    static Counts counts() {
        Counts c;
        for (int i = 0; i < WLOAD_KINDS; ++i) c[i] = wload_counts[i];
        return c;
    }
};

constexpr int16_t E = WLOAD_EMPTY;

// Stations pair as s and 8 - s. Code 0 is put on both stations of a pair, code 1 only on the one
// named, unless it replaces a mirrored code: over code 0 on station 2 it also takes station 6.
// Clearing follows the code being removed, so code 0 leaves both stations and code 4 on station 1
// leaves station 7 alone.
TEST_F(Stores, PlacingAndClearing) {
    struct Case {
        const char* label;
        Codes before;
        int16_t choice, station;
        Codes after;
    } cases[] = {
        {"MAVERICKS on 2 goes to 6", {E, E, E, E, E, E, E, E, E}, 0, 2, {E, E, 0, E, E, E, 0, E, E}},
        {"MAVERICK over MAVERICKS replaces 6", {E, E, 0, E, E, E, 0, E, E}, 1, 2, {E, E, 1, E, E, E, 1, E, E}},
        {"MAVERICK alone is not mirrored", {E, E, E, E, E, E, E, E, E}, 1, 2, {E, E, 1, E, E, E, E, E, E}},
        {"CLEAR on 6 clears 2", {E, E, 0, E, E, E, 0, E, E}, WLOAD_CLEAR, 6, {E, E, E, E, E, E, E, E, E}},
        {"CLEAR of an unmirrored code", {E, 4, E, E, E, E, E, 4, E}, WLOAD_CLEAR, 1, {E, E, E, E, E, E, E, 4, E}},
        {"LGB on the centre station", {E, E, E, E, E, E, E, E, E}, 2, 4, {E, E, E, E, 2, E, E, E, E}},
        {"a class that refuses", {E, E, E, E, E, E, E, E, E}, 0, 0, {E, E, E, E, E, E, E, E, E}},
        {"SIDEWINDER on 0", {E, E, E, E, E, E, E, E, E}, 6, 0, {6, E, E, E, E, E, E, E, E}},
        {"second ECM POD refused", {5, E, E, E, E, E, E, E, E}, 5, 8, {5, E, E, E, E, E, E, E, E}},
        {"ECM POD again on its own station", {5, E, E, E, E, E, E, E, E}, 5, 0, {5, E, E, E, E, E, E, E, E}},
        {"ECM POD over a SIDEWINDER", {6, E, E, E, E, E, E, E, E}, 5, 0, {5, E, E, E, E, E, E, E, E}},
    };
    // Each case writes all nine stations first, so the cases do not depend on their order.
    for (const Case& c : cases) {
        set_codes(c.before);
        wload_choice = c.choice;
        wload_place(c.station);
        EXPECT_EQ(codes(), c.after) << c.label;
    }
}

// The cases sit on both sides of a border: 30 is still station 0 and 31 is station 1. The stations
// are not equally wide, so x cannot simply be divided, and 320, one past the last column, still
// gives station 8.
TEST_F(Stores, StationUnderX) {
    struct Case {
        int16_t x, station;
    } cases[] = {{0, 0}, {30, 0}, {31, 1}, {60, 1}, {61, 2}, {141, 3}, {142, 4}, {192, 4}, {193, 5},
                 {297, 7}, {298, 8}, {319, 8}, {320, 8}};
    for (const Case& c : cases) EXPECT_EQ(wload_station_at(c.x), c.station) << c.x;
}

// A count is the sum of what each station's code adds. Code 0 adds three, so stations 2 and 6 give
// the six of preset 0, and code 6 on station 0 alone gives both SIDEWINDERS. The gun and the last
// two kinds have the same counts in every preset.
TEST_F(Stores, Presets) {
    wload_preset(0);
    EXPECT_EQ(counts(), (Counts{6, 2, 3, 2, 2, 1, 1350, 30, 30}));
    // 6 * 464 + 2 * 1970 + 3 * 476 + 2 * 595 + 2 * 650 + 580 is 11222, and 1350 rounds at 2 each
    // add 2700.
    EXPECT_EQ(wload_total_weight, 13922);
    EXPECT_EQ(wload_station_stores[2], 3);
    EXPECT_EQ(wload_station_stores[0], 2);
    struct Case {
        int16_t preset;
        Counts want;
    } cases[] = {
        {1, {6, 2, 5, 0, 2, 1, 1350, 30, 30}},
        {2, {6, 0, 9, 0, 2, 1, 1350, 30, 30}},
        {3, {6, 3, 0, 2, 2, 1, 1350, 30, 30}},
        // Preset 4 is code 0 on every station, and so is any number outside 0..4.
        {4, {27, 0, 0, 0, 0, 0, 1350, 30, 30}},
        {5, {27, 0, 0, 0, 0, 0, 1350, 30, 30}},
        {-1, {27, 0, 0, 0, 0, 0, 1350, 30, 30}},
        {300, {27, 0, 0, 0, 0, 0, 1350, 30, 30}},
    };
    // Nine stations of three make the 27. A preset is not held to the rule of wload_place, which
    // refuses code 0 on station 0.
    for (const Case& c : cases) {
        wload_preset(c.preset);
        EXPECT_EQ(counts(), c.want) << c.preset;
        EXPECT_EQ(wload_total_weight, wload_weight(wload_counts)) << c.preset;
    }
}

// The stock hook gives ten of each kind, and the preset hook then replaces those counts by what
// the stations hold, even with unlimited stores set.
TEST_F(Stores, UnlimitedStoresCountTheStations) {
    wload_bind_hooks();
    sim_in.unlimited_stores = 1;
    wload_fill_stocks_hook();
    EXPECT_EQ(counts(), (Counts{10, 10, 10, 10, 10, 10, 10, 10, 10}));
    wload_preset_hook(0);
    EXPECT_EQ(counts(), (Counts{6, 2, 3, 2, 2, 1, 1350, 30, 30}));
    // Nothing is taken, and the answer is always 1.
    for (int16_t k = 0; k < WLOAD_KINDS; ++k) EXPECT_EQ(wload_take_store(k), 1) << k;
    // A count of zero shows that the answer 1 does not come from the count, and that the count is
    // not taken below it.
    wload_counts[WLOAD_LGB] = 0;
    EXPECT_EQ(wload_take_store(WLOAD_LGB), 1);
    EXPECT_EQ(wload_counts[WLOAD_LGB], 0);
    EXPECT_EQ(wload_counts[WLOAD_GUN], 1350);
}

// The answer is the count before the taking, so 1 still means that a store was there and 0 that
// there was none. A caller must not read it as what is left.
TEST_F(Stores, TakingStores) {
    wload_counts[WLOAD_LGB] = 2;
    EXPECT_EQ(wload_take_store(WLOAD_LGB), 2);
    EXPECT_EQ(wload_take_store(WLOAD_LGB), 1);
    EXPECT_EQ(wload_counts[WLOAD_LGB], 0);
    EXPECT_EQ(wload_take_store(WLOAD_LGB), 0) << "exhausted";
    EXPECT_EQ(wload_counts[WLOAD_LGB], 0) << "not below 0";
    // The gun: five rounds at the nominal frame time.
    wload_counts[WLOAD_GUN] = 12;
    // 12 goes to 7, then to 2, and the last taking finds fewer than five rounds and stops at 0.
    // The five depend on the time scale that SetUp resets.
    EXPECT_EQ(wload_take_store(WLOAD_GUN), 12);
    EXPECT_EQ(wload_counts[WLOAD_GUN], 7);
    EXPECT_EQ(wload_take_store(WLOAD_GUN), 7);
    EXPECT_EQ(wload_take_store(WLOAD_GUN), 2);
    EXPECT_EQ(wload_counts[WLOAD_GUN], 0);
    EXPECT_EQ(wload_take_store(WLOAD_GUN), 0);
    // -1 and 9 lie just outside the kinds 0 to 8 and must answer 0 without reaching the counts.
    EXPECT_EQ(wload_take_store(-1), 0);
    EXPECT_EQ(wload_take_store(9), 0);
}

// System 1 governs stations 0 and 1, system 0 stations 8 and 7. From 66 up nothing falls, from 33
// to 65 the outer station is unloaded, and at 32 or less the inner one. One call unloads at most
// one station: with both systems damaged, as at 65 and 20, only system 0's station goes.
TEST_F(Stores, DroppingWhatADamagedWingCannotCarry) {
    struct Case {
        const char* label;
        int16_t system0, system1;
        int16_t station;  // -1: nothing unloaded
    } cases[] = {
        {"both sound", 100, 100, -1},  {"both at 66", 66, 66, -1},   {"system 1 at 50", 100, 50, 0},
        {"system 1 at 20", 100, 20, 1}, {"system 0 at 65", 65, 20, 8}, {"system 0 at 32", 32, 50, 7},
        {"system 0 at 33", 33, 100, 8},
    };
    // The preset is loaded again for each case because the drop changes the codes, the counts and
    // the weight together.
    for (const Case& c : cases) {
        wload_preset(0);
        const Counts before = counts();
        const Codes codes_before = codes();
        dmg_percent[0] = c.system0, dmg_percent[1] = c.system1;
        wload_drop_unfit();
        Codes want = codes_before;
        Counts want_counts = before;
        if (c.station >= 0) {
            // The expected loss is read from the code table, not written out: station 0 holds code
            // 6, which adds two SIDEWINDERS, so that one station takes the count from 2 to 0.
            const WloadCode& w = wload_codes[codes_before[c.station]];
            want[c.station] = WLOAD_EMPTY;
            want_counts[w.kind] = int16_t(want_counts[w.kind] - w.added);
        }
        EXPECT_EQ(codes(), want) << c.label;
        EXPECT_EQ(counts(), want_counts) << c.label;
        EXPECT_EQ(wload_total_weight, wload_weight(wload_counts)) << c.label;
    }
    // Station 0's SIDEWINDERS and station 1's DURANDAL by name.
    wload_preset(0);
    dmg_percent[0] = 100, dmg_percent[1] = 50;
    wload_drop_unfit();
    EXPECT_EQ(wload_counts[WLOAD_SIDEWINDER], 0);
    // No new preset here, so the two drops add up: 13922 less 1300 for the SIDEWINDERS and 595 for
    // one DURANDAL leaves 12027. The other DURANDAL is on station 7, which system 1 does not
    // reach.
    dmg_percent[1] = 20;
    wload_drop_unfit();
    EXPECT_EQ(wload_counts[WLOAD_DURANDAL], 1);
    EXPECT_EQ(wload_total_weight, 13922 - 2 * 650 - 595);
    // An empty station again changes nothing.
    wload_drop_unfit();
    EXPECT_EQ(wload_counts[WLOAD_DURANDAL], 1);
}

// Reaches the drop through the pointer that wload_bind_hooks sets. System 0 at 40 lies in the
// outer band, so station 8 loses the preset's only ECM pod.
TEST_F(Stores, TheDamageModuleCallsTheDrop) {
    wload_bind_hooks();
    wload_preset(0);
    sim_in.invulnerable = 0;
    dmg_percent[0] = 40;
    // This has to stop the test, since the next line calls through the pointer.
    ASSERT_NE(wload_drop_unfit_hook, nullptr);
    wload_drop_unfit_hook();
    EXPECT_EQ(wload_station_code[8], WLOAD_EMPTY);
    EXPECT_EQ(wload_counts[WLOAD_ECM_POD], 0);
}

// A round weighs 2, so 1350 of them make the 2700. The two 30s add nothing, and the second sum
// accordingly has seven terms for nine kinds.
TEST_F(Stores, Weights) {
    int16_t c[WLOAD_KINDS] = {0, 0, 0, 0, 0, 0, 1350, 30, 30};
    EXPECT_EQ(wload_weight(c), 2700);
    int16_t one[WLOAD_KINDS] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(wload_weight(one), 464 + 1970 + 476 + 595 + 650 + 580 + 2);
}

}  // namespace

namespace {

using v32test::GameVideoTest;

// The arming screen on the 256-colour driver with its two bitmap sets.
class Arming : public GameVideoTest {
protected:
    // The video must be running before the fonts are loaded, and the asserts stop the set-up if
    // either fails. Campaign 1 goes with the ewld picture name that the tests' pointer set is
    // stored under.
    void SetUp() override {
        GameVideoTest::SetUp();
        ASSERT_EQ(start(), 8);
        start_up_fonts();
        ASSERT_EQ(font_load_all(), 1);
        control_prefs.campaign = 1;
        std::strcpy(util_picture_ewld, "ewld");
        sim_in.unlimited_stores = 0;
        wload_stores_set = wload_pointer_set = nullptr;
        panel_cursor = nullptr, panel_cursor_save = nullptr;
        for (int16_t& c : wload_station_code) c = WLOAD_EMPTY;
    }
    // A test that stops at a failed assert never reaches wload_close, so the global cursor, set
    // and region pointers are cleared here before the fixture takes the video down.
    void TearDown() override {
        std::strcpy(util_picture_ewld, "ewld");
        wload_stores_set = wload_pointer_set = nullptr;
        panel_cursor = nullptr, panel_cursor_save = nullptr;
        panel_regions = nullptr;
        panel_region_count = 0;
        GameVideoTest::TearDown();
    }
    // Writes both sets as made-up pictures, each filled with a single colour of its own: 100 to
    // 118 for the stores and 150 to 159 for the pointers.
    void sets(const char* pointers = "GAME/ewld256.BMP") {
        std::vector<tools::BitmapPicture> stores, ptrs;
        for (int k = 0; k < 19; ++k) stores.push_back({6, 6, tools::Bytes(36, uint8_t(100 + k))});
        for (int k = 0; k < 10; ++k) ptrs.push_back({4, 4, tools::Bytes(16, uint8_t(150 + k))});
        std::string error;
        put("GAME/wload256.BMP", tools::bitmap_set_file(stores, {}, &error));
        put(pointers, tools::bitmap_set_file(ptrs, {}, &error));
        ASSERT_TRUE(error.empty()) << error;
    }
    static Codes codes() {
        Codes c;
        for (int i = 0; i < WLOAD_STATIONS; ++i) c[i] = wload_station_code[i];
        return c;
    }
    // A press and a release at the point.
    static void click(int16_t x, int16_t y, int16_t buttons = 1) {
        wload_frame(x, y, buttons, 0);
        wload_frame(x, y, 0, 0);
    }
    // The preset is loaded after wload_open, so the tests start from codes 6 4 0 2 3 2 0 4 5. The
    // first frame, with no button or key, must answer 1, which means the screen goes on.
    void open() {
        sets();
        wload_open(0);
        wload_preset(0);
        ASSERT_EQ(wload_frame(0, 0, 0, 0), 1);
    }
};

// The files are supplied one at a time, so each call gets one step further: first the stores set
// is missing, then the pointer set, then the pointer set of campaign 3, for which ewld256.BMP does
// not serve.
TEST_F(Arming, MissingBitmapSets) {
    const std::string head =
        "A system error has occured.  Please write down the\nfollowing data and contact Sovrel Customer Support:\n";
    auto error_of = [&] {
        // Cleared for each call, as the whole screen text is compared and an earlier message would
        // still be in it.
        clear_screen();
        EXPECT_EQ(exit_status([] { wload_open(0); }), 0);
        return screen_text();
    };
    EXPECT_EQ(error_of(), head + "WLOADE:660 (wload256.BMP)\n");
    std::vector<tools::BitmapPicture> one = {{2, 2, tools::Bytes(4, 1)}};
    std::string error;
    put("GAME/wload256.BMP", tools::bitmap_set_file(one, {}, &error));
    EXPECT_EQ(error_of(), head + "WLOADE:666 (ewld256.BMP)\n");
    put("GAME/ewld256.BMP", tools::bitmap_set_file(one, {}, &error));
    control_prefs.campaign = 3;
    EXPECT_EQ(error_of(), head + "WLOADE:666 (dwld256.BMP)\n") << "the enhanced panel's";
}

// wload_pointer is -1 for the normal pointer although that picture has its own index in the set,
// so the number must not be used as an index unchecked. Closing takes the cursor away again.
TEST_F(Arming, OpensWithChoiceZeroAndTheNormalPointer) {
    open();
    EXPECT_EQ(wload_choice, 0);
    EXPECT_EQ(wload_pointer, -1);
    EXPECT_EQ(panel_region_count, WLOAD_REGIONS);
    EXPECT_EQ(panel_cursor, wload_pointer_set[WLOAD_POINTER_NORMAL]);
    EXPECT_EQ(wload_mission_preset, 0);
    wload_close();
    EXPECT_EQ(panel_cursor, nullptr);
}

// The pointer takes the choice's shape only in rows 70 to 126 and only over a station that could
// accept the choice. At x 80 that is station 2, at 10 station 0 and at 310 station 8.
TEST_F(Arming, PointerShapeByTheYRange) {
    open();
    struct Case {
        int16_t choice, x, y, pointer;
    } cases[] = {
        {0, 80, 69, -1}, {0, 80, 70, 0},  {0, 80, 126, 0}, {0, 80, 127, -1},
        {0, 10, 90, -1},  // station 0 takes no MAVERICKS
        {5, 310, 90, 5},  // station 8 holds the ECM pod: it may take it again
        {5, 10, 90, -1},  // while station 8 holds one, not station 0
        {9, 80, 90, -1},  // CLEAR keeps the normal pointer
    };
    for (const Case& c : cases) {
        wload_choice = c.choice;
        wload_frame(c.x, c.y, 0, 0);
        EXPECT_EQ(wload_pointer, c.pointer) << c.choice << " at " << c.x << "," << c.y;
    }
    wload_close();
}

// Clicks count in rows 57 to 118, not in the rows that change the pointer: at y 60 a store can be
// placed under the normal pointer, and at y 120 the shaped pointer places nothing.
TEST_F(Arming, PlacingByTheMouseWithinItsRows) {
    open();
    struct Case {
        int16_t y;
        bool placed;
    } cases[] = {{56, false}, {57, true}, {118, true}, {119, false}};
    for (const Case& c : cases) {
        // An earlier case may have replaced the MAVERICKS on stations 2 and 6, and without them
        // code 1 would not be mirrored.
        wload_preset(0);
        wload_choice = 1;  // MAVERICK over station 2's MAVERICKS
        click(80, c.y);
        EXPECT_EQ(wload_station_code[2] == 1, c.placed) << c.y;
        EXPECT_EQ(wload_station_code[6] == 1, c.placed) << c.y << ": the mirror too";
    }
    // CLEAR placed on station 6 clears both; then button 2 picks up a code.
    wload_preset(0);
    wload_choice = WLOAD_CLEAR;
    click(250, 90);
    EXPECT_EQ(wload_station_code[6], WLOAD_EMPTY);
    EXPECT_EQ(wload_station_code[2], WLOAD_EMPTY);
    EXPECT_EQ(wload_counts[WLOAD_MAVERICK], 0);
    // x 170 is over station 4, which holds code 3. Button 2 makes that code the choice in place of
    // CLEAR.
    click(170, 90, 2);
    EXPECT_EQ(wload_choice, 3) << "station 4's ROCKEYES picked up";
    wload_close();
}

// Enter picks up the code under the pointer down to row 125, one row less than the pointer's
// shape. At 126 the choice stays at the 0 set before. x 40 is station 1, which holds code 4.
TEST_F(Arming, KeysPickAndClear) {
    open();
    struct Case {
        int16_t y;
        int16_t choice;
    } cases[] = {{125, 4}, {126, 0}};
    for (const Case& c : cases) {
        wload_choice = 0;
        wload_frame(40, c.y, 0, INP_KEY_ENTER);
        EXPECT_EQ(wload_choice, c.choice) << "Enter at y " << c.y;
    }
    wload_frame(40, 90, 0, 0x0E);
    EXPECT_EQ(wload_station_code[1], WLOAD_EMPTY) << "Backspace";
    EXPECT_EQ(wload_frame(0, 0, 0, INP_KEY_ESC), 0);
    wload_close();
}

// The choices form a ring of ten, 0 to 9: next goes from 0 to 1, and two steps back go through 0
// to 9. Clearing all stations leaves the gun's rounds, hence a weight of 2700 and not 0.
TEST_F(Arming, Buttons) {
    open();
    // Next and previous cycle the choice.
    click(220, 25);
    EXPECT_EQ(wload_choice, 1);
    click(90, 25);
    click(90, 25);
    EXPECT_EQ(wload_choice, 9);
    // Clear all, then the preset again.
    click(250, 166);
    EXPECT_EQ(codes(), (Codes{E, E, E, E, E, E, E, E, E}));
    EXPECT_EQ(wload_total_weight, 1350 * 2);
    click(250, 149);
    EXPECT_EQ(codes(), (Codes{6, 4, 0, 2, 3, 2, 0, 4, 5}));
    EXPECT_EQ(wload_total_weight, 13922);
    // The button acts when it is let go, so the press comes first and the answer 0 is expected
    // from the release.
    wload_frame(250, 183, 1, 0);
    EXPECT_EQ(wload_frame(250, 183, 0, 0), 0) << "done";
    wload_close();
}

}  // namespace
