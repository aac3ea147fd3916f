// The head-up display and the outside views' panel: the values of the
// frame, the digits by pairs and halves, the tapes and their labels, the
// heading scale through north, the caret of the map target, the needle
// per page, the panel drawn whole once and its fields kept per page, and
// the order of the warnings. Every HUD bitmap is filled with its own
// colour (16 + index), so the screen tells which one lies where.
#include "game_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "chunk/farmem.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hud.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/tad.h"
#include "v32sim/game/units.h"
#include "v32sim/game/util.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/views.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using v32test::GameVideoTest;
using tools::Bytes;

// The backgrounds lie below 16, so bitmap_at reports -1 for them and they cannot be taken for a
// bitmap.
constexpr uint8_t kBack = 3, kWork = 4;
constexpr uint8_t kNeedle = 200, kPanelText = 201, kPanelFill = 202, kFrame = 203;

// Indexes 0 to 127 become colours 16 to 143, which stay clear of the tape rows from 150 up.
// bitmap_at does the reverse.
int bm_colour(int index) { return 16 + index; }

// Gives the display a complete world to read: a loaded bitmap set, an object of its own behind
// flight_state, no map target and a cockpit view. Tests change single values, call one drawing
// function and read the pixels back.
class Hud : public GameVideoTest {
protected:
    void SetUp() override {
        GameVideoTest::SetUp();
        ASSERT_EQ(start(), 8);
        start_up_fonts();
        ASSERT_EQ(font_load_all(), 1);
        page_src_front();
        page_dst_front();
        std::vector<tools::BitmapPicture> set;
        for (int i = 0; i < 128; ++i) {
            tools::BitmapPicture b;
            const auto c = uint8_t(bm_colour(i));
            if (i == HUD_BM_SPEED_TAPE || i == HUD_BM_ALTITUDE_TAPE) {
                // The tapes: row r in colour 150 + r.
                b.width = 4, b.height = 100;
                for (int r = 0; r < 100; ++r)
                    for (int x = 0; x < 4; ++x) b.pixels.push_back(uint8_t(150 + r));
            } else if (i >= HUD_BM_DIGITS && i < HUD_BM_DIGITS + 10) {
                // Indexes 0 to 99 are pairs of digits, 8 wide, while these single digits are 4
                // wide. The half digits below are 8 wide with colour 0 on the left, and the tests
                // expect those four pixels to leave the background as it was.
                b.width = 4, b.height = 6, b.pixels.assign(24, c);
            } else if (i >= HUD_BM_HALF_DIGITS && i < HUD_BM_HALF_DIGITS + 10) {
                b.width = 8, b.height = 6;
                for (int r = 0; r < 6; ++r)
                    for (int x = 0; x < 8; ++x) b.pixels.push_back(x < 4 ? 0 : c);
            } else {
                b.width = 8, b.height = 6, b.pixels.assign(48, c);
            }
            set.push_back(b);
        }
        std::string error;
        const Bytes file = tools::bitmap_set_file(set, {}, &error);
        ASSERT_FALSE(file.empty()) << error;
        put("GAME/hud.bmp", file);
        hud_bitmaps = bm_load_set("hud.bmp");
        ASSERT_NE(hud_bitmaps, nullptr);
        for (int n = 0; n < PANEL_COLOURS; ++n) panel_colour_set[1 + n] = uint8_t(210 + n % 40);
        // These four come after the loop, which has just given the same entries filler colours of
        // 210 and above; in the other order they would be lost.
        panel_colour_set[1 + HUD_NEEDLE_COLOUR] = kNeedle;
        panel_colour_set[1 + 1] = kPanelText;
        panel_colour_set[1 + 22] = kPanelFill;
        panel_colour_set[1 + 2] = kFrame;
        own = DisplayObject{};
        flight_state = FlightState{};
        flight_state.object = &own;
        std::memset(hud_page_memory, 0, sizeof hud_page_memory);
        // A needle is erased from the end point remembered for its page. Setting it to the pivot
        // means that the first draw has no old needle to remove.
        for (int p = 0; p < 2; ++p) hud_needle_x[p] = HUD_NEEDLE_X, hud_needle_y[p] = HUD_NEEDLE_Y;
        snario_map_target = nullptr;
        snario_map_target_group = nullptr;
        view_state.cockpit = 1;
        view_state.panel_mode = 0;
        pw_station = 0, pw_locked = 0, pw_available = 1;
        tad_target = -1;
        mission_objects = nullptr;
        mission_object_count = 0;
        clear(kBack);
    }
    // The hooks and pointers are global and would outlive this test's objects, so they are cleared
    // here. The blocks are given back before the base fixture ends the machine they were taken
    // from.
    void TearDown() override {
        if (work_block) fm_free(work_block);
        draw_state.work_page = 0;
        hud_collision_warning_hook = hud_ir_warning_hook = hud_radar_warning_hook = nullptr;
        if (hud_bitmaps) bm_free_set(hud_bitmaps);
        hud_bitmaps = nullptr;
        flight_state.object = nullptr;
        snario_map_target = nullptr;
        panel_region = nullptr;
        GameVideoTest::TearDown();
    }
    // The HUD bitmap whose colour lies at (x, y), -1 for any other colour.
    static int bitmap_at(int x, int y) {
        const int c = at(x, y) - 16;
        return c >= 0 && c < 128 ? c : -1;
    }
    static bool any_of(uint8_t colour, int x, int y, int w, int h) {
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                if (at(c, r) == colour) return true;
        return false;
    }
    static bool only_back(int x, int y, int w, int h) {
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                if (at(c, r) != kBack) return false;
        return true;
    }
    // A work page of its own, filled with kWork: the background the
    // needle is erased from.
    void use_work_page() {
        work_block = fm_alloc(64000, 0, 0);
        ASSERT_NE(work_block, nullptr);
        // The work page is kept as a paragraph number, the offset from the start of memory divided
        // by 16. The block must therefore start on a 16-byte boundary, as the shift drops the low
        // four bits.
        draw_state.work_page = uint16_t((static_cast<uint8_t*>(work_block) - pc::mem_at(0)) >> 4);
        std::memset(work_block, kWork, 64000);
    }
    DisplayObject own{};
    void* work_block = nullptr;
};

// Object angles grow to the left and the compass to the right, at 32 units a degree: 0x4000 is
// west, 270 x 32 = 8640. Pitch is rounded down, so -22.5 becomes -23 while 22.5 becomes 22. Speed
// is 15/8 of the forward value, 253 giving 474, and altitude is twice z.
TEST_F(Hud, ValuesOfTheFrame) {
    struct Case {
        const char* label;
        uint16_t heading;
        int16_t pitch, forward;
        int32_t z;
        int16_t compass, degrees, speed;
        int32_t altitude;
    } cases[] = {
        {"north reads 0", 0, 0, 0, 0, 0, 0, 0, 0},
        {"a step left of north", 5, 0, 0, 0, 11519, 0, 0, 0},
        {"west", 0x4000, 0x1000, 253, 1234, 8640, 22, 474, 2468},
        {"east, read unsigned", 0xC000, -0x1000, 8, 50, 2880, -23, 15, 100},
        {"south", 0x8000, 0x3FFF, -16, 0, 5760, 89, -30, 0},
        {"a step right of north", 0xFFFF, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        own.attitude = {c.pitch, 0, int16_t(c.heading)};
        own.position = {0, 0, c.z};
        flight_state.scaled[1] = c.forward;
        hud_compute_values();
        EXPECT_EQ(hud_heading, c.compass) << c.label;
        EXPECT_EQ(hud_pitch, c.degrees) << c.label;
        EXPECT_EQ(hud_speed, c.speed) << c.label;
        EXPECT_EQ(hud_altitude, c.altitude) << c.label;
        EXPECT_GE(hud_heading, 0);
        EXPECT_LT(hud_heading, HUD_COMPASS_TURN);
    }
}

// At an x that is a multiple of 8 the number starts with a pair. Where x has bit 2 set, as 100 and
// 188 do, the first digit is a half bitmap drawn four pixels further left, and pairs follow from
// the next multiple of 8. A digit left over at the end is a single one.
TEST_F(Hud, DigitsByPairsAndHalves) {
    struct Case {
        const char* text;
        int16_t x;
        std::vector<std::pair<int, int>> cells;  // (x, bitmap) of each 4-pixel cell
    } cases[] = {
        {"45", 96, {{96, 45}, {100, 45}}},
        {"450", 96, {{96, 45}, {100, 45}, {104, HUD_BM_DIGITS}}},
        {"5", 100, {{100, HUD_BM_HALF_DIGITS + 5}}},
        {"355", 188, {{188, HUD_BM_HALF_DIGITS + 3}, {192, 55}, {196, 55}}},
        {"7", 96, {{96, HUD_BM_DIGITS + 7}}},
        {"1234", 100, {{100, HUD_BM_HALF_DIGITS + 1}, {104, 23}, {108, 23}, {112, HUD_BM_DIGITS + 4}}},
    };
    for (const Case& c : cases) {
        clear(kBack);
        util_full_clip();
        hud_draw_number(c.text, c.x, 40);
        for (auto [x, bm] : c.cells)
            for (int dx = 0; dx < 4; ++dx) EXPECT_EQ(bitmap_at(x + dx, 42), bm) << c.text << " at " << x + dx;
        const int end = c.cells.back().first + 4;
        EXPECT_EQ(at(c.x - 1, 42), kBack) << c.text << ": nothing before";
        EXPECT_EQ(at(end, 42), kBack) << c.text << ": nothing after";
    }
}

// Fifty knots take 40 pixels, so the 25 knots past 450 shift the tape by 20. A label of three
// digits is 12 wide and starts at 108 - 12 = 96, with its pair first and the last digit at 104.
TEST_F(Hud, SpeedTapeAt475) {
    flight_state.scaled[1] = 253;  // 474 knots
    own.position = {0, 0, 0};
    hud_compute_values();
    ASSERT_EQ(hud_speed, 474);
    clear(kBack);
    util_full_clip();
    hud_speed_tape(475);
    // Shifted 20 up: the tape's row 7 lies on screen row 0.
    EXPECT_EQ(at(108, 0), 150 + 7);
    EXPECT_EQ(at(108, 40), 150 + 47);
    // The labels 450, 500, 550 right-aligned to x 108, 40 apart from y 33;
    // 400 lies above the screen.
    const struct {
        int y, pair, last;
    } labels[] = {{33, 45, HUD_BM_DIGITS}, {73, 50, HUD_BM_DIGITS}, {113, 55, HUD_BM_DIGITS}};
    for (const auto& l : labels) {
        EXPECT_EQ(bitmap_at(96, l.y + 1), l.pair) << l.y;
        EXPECT_EQ(bitmap_at(103, l.y + 1), l.pair) << l.y;
        EXPECT_EQ(bitmap_at(104, l.y + 1), l.last) << l.y;
        EXPECT_EQ(at(95, l.y + 1), kBack) << l.y;
    }
    EXPECT_EQ(at(100, 153), kBack) << "no fifth label";
}

// At 474 the 24 knots past 450 give 24 x 40 / 50 = 19 pixels, one less than in the test before, so
// the labels lie one row lower. Calling hud_draw brings in its own clip window, whose edges the
// loop checks across the whole width.
TEST_F(Hud, TheHeadUpDisplayKeepsToItsWindow) {
    flight_state.scaled[1] = 253;  // 474 knots: shifted 19 up
    own.position = {0, 0, 500};
    clear(kBack);
    hud_draw(0);
    EXPECT_EQ(at(108, HUD_CLIP_Y0), 150 + 32) << "the tape cut at the window";
    EXPECT_EQ(bitmap_at(96, 34), 45);
    EXPECT_EQ(bitmap_at(96, 74), 50);
    // The bitmap is 8 by 6, so its corners are (156, 49) and (163, 54). Both are read, together
    // with the pixel left of the first.
    EXPECT_EQ(bitmap_at(156, 49), HUD_BM_FLIGHT_PATH) << "centred at (160, 52)";
    EXPECT_EQ(bitmap_at(163, 54), HUD_BM_FLIGHT_PATH);
    EXPECT_EQ(at(155, 49), kBack);
    EXPECT_EQ(bitmap_at(116, 49), HUD_BM_SIDE_LEFT);
    EXPECT_EQ(bitmap_at(196, 49), HUD_BM_SIDE_RIGHT);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(at(x, HUD_CLIP_Y0 - 1), kBack) << x;
        EXPECT_EQ(at(x, 100), kBack) << "nothing below, x " << x;
    }
}

// Labels stand for tens of feet, so 105 means 1050, and they are 40 pixels apart for 50 feet. 105
// is drawn as the half digit 1 and the pair 05, which is bitmap 5; 95 is a half 9 and a single 5.
TEST_F(Hud, AltitudeTapeInTensOfFeet) {
    clear(kBack);
    util_full_clip();
    hud_altitude_tape(1030);  // r 30: the tape from y -3, labels 110, 105, 100, 95
    EXPECT_EQ(at(204, 0), 150 + 3);
    // 212 has bit 2: the first digit is the half bitmap at 208.
    EXPECT_EQ(bitmap_at(212, 38), HUD_BM_HALF_DIGITS + 1);
    EXPECT_EQ(bitmap_at(216, 38), 5);
    EXPECT_EQ(bitmap_at(212, 78), HUD_BM_HALF_DIGITS + 1);
    EXPECT_EQ(bitmap_at(216, 78), 0);
    EXPECT_EQ(bitmap_at(212, 118), HUD_BM_HALF_DIGITS + 9);
    EXPECT_EQ(bitmap_at(216, 118), HUD_BM_DIGITS + 5);
    clear(kBack);
    // Below zero the remainder keeps its sign: 30 puts the top at -3 and -40 puts it 70 x 4 / 5 =
    // 56 pixels higher, at -59. The label -5 then comes on at y 61, its minus being a drawn line
    // and not a bitmap.
    hud_altitude_tape(-40);  // r -40: from y -59 the labels 10, 5, 0, -5
    EXPECT_EQ(bitmap_at(212, 22), HUD_BM_HALF_DIGITS);
    EXPECT_EQ(at(212, 63), HUD_COLOUR) << "the minus line";
    EXPECT_EQ(at(213, 63), HUD_COLOUR);
    EXPECT_EQ(at(214, 63), kBack);
    EXPECT_EQ(bitmap_at(216, 62), HUD_BM_DIGITS + 5) << "after the minus line at 216";
}

// Ten degrees are 32 pixels, with a tick at each five. The angle 909 is 355 degrees, so 350 lies
// 16 pixels left of the centre and 360, shown as 0, 16 to the right. Labels of two digits start 3
// pixels before their tick and those of three digits 6; 0 is written with the pair 00.
TEST_F(Hud, HeadingScaleWrapsThroughNorth) {
    struct Case {
        const char* label;
        uint16_t angle;
        std::vector<int> ticks;                  // x of the ticks in the window
        std::vector<std::pair<int, int>> marks;  // (x, bitmap) at y 81
    } cases[] = {
        // 355 degrees: 340 at 112 (cut), 350 at 144, 0 at 176, 10 at 208 (cut).
        {"355", 909, {128, 144, 160, 176, 192},
         {{138, 35}, {145, 35}, {146, HUD_BM_DIGITS}, {173, 0}, {180, 0}}},
        // North: 350 at 128, 0 at 160, 10 at 192.
        {"north", 0, {128, 144, 160, 176, 192}, {{122, 35}, {130, HUD_BM_DIGITS}, {157, 0}, {189, 10}}},
        // East, read unsigned: 80 at 128, 90 at 160, 100 at 192.
        {"east", 0xC000, {128, 144, 160, 176, 192}, {{125, 80}, {157, 90}, {186, 10}, {194, HUD_BM_DIGITS}}},
    };
    for (const Case& c : cases) {
        clear(kBack);
        own.attitude = {0, 0, int16_t(c.angle)};
        hud_compute_values();
        hud_heading_scale(hud_heading);
        for (int x : c.ticks)
            for (int y = 86; y <= 90; ++y) EXPECT_EQ(at(x, y), HUD_COLOUR) << c.label << " tick " << x;
        for (auto [x, bm] : c.marks) EXPECT_EQ(bitmap_at(x, 81), bm) << c.label << " at " << x;
        for (int y = 0; y < 200; ++y) {
            // Columns 119 and 200 are just outside the window, so the labels that it cuts, such as
            // the 340 near 112, must leave nothing there.
            EXPECT_EQ(at(119, y), kBack) << c.label << ": left of the scale, y " << y;
            EXPECT_EQ(at(200, y), kBack) << c.label << ": right of the scale, y " << y;
        }
        EXPECT_EQ(at(151, 91), HUD_COLOUR);
        EXPECT_EQ(at(160, 91), kBack) << "the gap of the base lines";
        EXPECT_EQ(at(168, 91), HUD_COLOUR);
    }
}

// The own aircraft is at the origin heading north, so the bearing follows from the target's x and
// y alone. Ten degrees are 32 pixels, as on the heading scale, which puts the caret at 160 + 32 =
// 192. Bearings beyond the scale are held at the nearer end, and exactly behind counts as left.
TEST_F(Hud, CaretOfTheMapTarget) {
    MissionObject target{};
    // With no display object attached, the position comes from the mission object itself, which
    // the cases below move.
    target.display_object = UNIT_NO_OBJECT;
    snario_map_target = &target;
    struct Case {
        const char* label;
        int32_t x, y;
        int caret_x, tolerance;
    } cases[] = {
        {"ahead", 0, 10000, 160, 0},
        {"ten degrees right", 1736, 9848, 192, 1},
        {"ten degrees left", -1736, 9848, 128, 1},
        {"right behind", 0, -10000, HUD_CARET_LEFT, 0},
        {"behind, a little right", 100, -10000, HUD_CARET_RIGHT, 0},
        {"due east", 10000, 0, HUD_CARET_RIGHT, 0},
        {"due west", -10000, 0, HUD_CARET_LEFT, 0},
    };
    for (const Case& c : cases) {
        clear(kBack);
        target.position = {c.x, c.y, 0};
        hud_compute_values();
        util_full_clip();
        hud_target_caret();
        int left = -1;
        // Scanning from right to left leaves the leftmost column of the caret in left; it stays -1
        // if no caret was drawn, which fails the comparison.
        for (int x = 319; x >= 0; --x)
            if (bitmap_at(x, HUD_CARET_Y) == HUD_BM_CARET) left = x;
        EXPECT_NEAR(left, c.caret_x, c.tolerance) << c.label;
    }
    clear(kBack);
    target.status = UNIT_DESTROYED;
    hud_target_caret();
    EXPECT_EQ(count(uint8_t(bm_colour(HUD_BM_CARET))), 0) << "no caret without a target";
}

// The sign and the number are separate drawings: a plus bitmap, a minus line or, at 0, neither.
// For plus_x and minus_x it matters only whether they are negative; the pixels read are fixed.
TEST_F(Hud, PitchReadout) {
    struct Case {
        int16_t pitch;
        int plus_x, minus_x;
        std::vector<std::pair<int, int>> cells;
    } cases[] = {
        {15, 184, -1, {{192, 15}}},
        {7, 184, -1, {{192, HUD_BM_DIGITS + 7}}},
        {-22, -1, 188, {{192, 22}}},
        {0, -1, -1, {{188, HUD_BM_HALF_DIGITS}}},
    };
    for (const Case& c : cases) {
        clear(kBack);
        util_full_clip();
        hud_pitch_readout(c.pitch);
        EXPECT_EQ(bitmap_at(186, 62) == HUD_BM_PLUS, c.plus_x >= 0) << c.pitch;
        EXPECT_EQ(at(189, 62) == HUD_COLOUR, c.minus_x >= 0) << c.pitch;
        for (auto [x, bm] : c.cells) EXPECT_EQ(bitmap_at(x, 61), bm) << c.pitch;
    }
}

// A climb rate of 0 points the needle left. From 150 on it is held just short of straight right,
// so 400 looks the same, and likewise for -150 and -1000 on the lower side. The gap keeps the sign
// readable from which side of the pivot's row the tip lies on.
TEST_F(Hud, NeedleOfTheClimbRate) {
    use_work_page();
    struct Case {
        int16_t climb;
        bool up;
    } cases[] = {{150, true}, {400, true}, {-150, false}, {-1000, false}};
    for (const Case& c : cases) {
        clear(kBack);
        // The page has just been cleared, so the remembered end goes back to the pivot as well;
        // otherwise erasing the previous case's needle would copy work-page pixels into the
        // picture.
        hud_needle_x[0] = HUD_NEEDLE_X, hud_needle_y[0] = HUD_NEEDLE_Y;
        flight_state.scaled[5] = c.climb;
        hud_draw_needle();
        int right = -1, right_y = 0;
        for (int y = 140; y < 182; ++y)
            for (int x = 200; x < 250; ++x)
                if (at(x, y) == kNeedle) {
                    EXPECT_GE(x, HUD_NEEDLE_X) << c.climb;
                    if (x > right) right = x, right_y = y;
                }
        EXPECT_GE(right, 242) << c.climb << ": almost straight right";
        if (c.up) {
            EXPECT_LT(right_y, HUD_NEEDLE_Y) << c.climb;
            EXPECT_GE(right_y, HUD_NEEDLE_Y - 5) << c.climb;
        } else {
            EXPECT_GT(right_y, HUD_NEEDLE_Y) << c.climb;
            EXPECT_LE(right_y, HUD_NEEDLE_Y + 5) << c.climb;
        }
    }
}

// The two pages are drawn in turn, so each one still shows the needle of its own last frame. If
// they shared one remembered end point, the third draw would erase the downward line of page 1 and
// leave the upward one on page 0.
TEST_F(Hud, EachPageErasesItsOwnNeedle) {
    use_work_page();
    clear(kWork);
    std::memset(page(draw_state.back_page), kWork, 64000);
    flight_state.scaled[5] = 150;
    hud_draw_needle();  // page 0 (the front): up
    ASSERT_TRUE(any_of(kNeedle, 227, 150, 20, 10));
    draw_state.drawing_page = draw_state.back_page;
    ASSERT_EQ(hud_page(), 1);
    flight_state.scaled[5] = -150;
    hud_draw_needle();  // page 1: down
    draw_state.drawing_page = draw_state.front_page;
    ASSERT_EQ(hud_page(), 0);
    flight_state.scaled[5] = 0;
    hud_draw_needle();  // page 0 again: its own up needle erased
    EXPECT_FALSE(any_of(kNeedle, 227, 150, 20, 10)) << "the old needle of this page is gone";
    EXPECT_TRUE(any_of(kNeedle, 209, 161, 17, 1)) << "level: the needle points left";
    // The back page is read straight from its memory at 320 bytes a row, since page 0 is the one
    // being drawn to at this point.
    const uint8_t* back = page(draw_state.back_page);
    bool down = false;
    for (int y = 162; y < 170; ++y)
        for (int x = 227; x < 245; ++x) down = down || back[y * 320 + x] == kNeedle;
    EXPECT_TRUE(down) << "page 1 keeps its needle";
}

// The outside views' panel: hud_draw outside the cockpit views.
class Panel : public Hud {
protected:
    // The base setup chooses the cockpit view, so the outside view has to be selected after it.
    void SetUp() override {
        Hud::SetUp();
        view_state.cockpit = 0;
        view_state.panel_mode = 3;
        collision = ir = radar = 0;
        // The hooks are plain function pointers, which a lambda can become only without captures.
        // That is why the three warning values are static members, and why they are set to 0 for
        // each test.
        hud_collision_warning_hook = [] { return collision; };
        hud_ir_warning_hook = [] { return ir; };
        hud_radar_warning_hook = [] { return radar; };
        own.position = {0, 0, 1000};
        own.attitude = {0, 0, 0};
    }
    static bool ink(int x, int y, int w, int h) { return any_of(kPanelText, x, y, w, h); }
    // The text pixels of a box, '#' for the text colour.
    static std::vector<std::string> inked(int x, int y, int w, int h) {
        std::vector<std::string> rows;
        for (int r = y; r < y + h; ++r) {
            std::string row;
            for (int k = x; k < x + w; ++k) row += at(k, r) == kPanelText ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    static int16_t collision, ir, radar;
};
int16_t Panel::collision, Panel::ir, Panel::radar;

// The argument 1 asks for the whole panel and 0 for its changing fields. Pixels of colour 7 are
// planted between the two calls: those on the frame, a label and the warning line must survive,
// and the one in the heading's box must go.
TEST_F(Panel, DrawnWholeOnceThenOnlyItsFields) {
    hud_draw(1);
    EXPECT_EQ(at(0, 150), kFrame) << "the frame";
    EXPECT_EQ(at(100, 170), kPanelFill) << "the bevel's inside";
    const int labels[][2] = {{16, 160}, {112, 160}, {16, 166}, {160, 166}, {16, 172}, {160, 172}};
    for (auto [x, y] : labels) EXPECT_TRUE(ink(x, y, 20, 6)) << "label at " << x << "," << y;
    EXPECT_TRUE(ink(136, 154, 60, 6)) << "the view's name";
    EXPECT_TRUE(ink(68, 160, 24, 6)) << "the heading";
    // Marks the next frame must leave alone: the frame, a label, the
    // warning line; and one in the heading's box, which is cleared.
    screen()[150 * 320 + 0] = 7;
    screen()[165 * 320 + 17] = 7;
    screen()[180 * 320 + 100] = 7;
    // The box is 24 wide from x 68, and the short text of heading 0 does not reach x 89, so the
    // fill colour shows there after the redraw.
    screen()[161 * 320 + 89] = 7;
    hud_draw(0);
    EXPECT_EQ(at(0, 150), 7);
    EXPECT_EQ(at(17, 165), 7);
    EXPECT_EQ(at(100, 180), 7) << "no warning change: the line is not cleared";
    EXPECT_EQ(at(89, 161), kPanelFill) << "the field is cleared and drawn again";
}

// The expected texts follow from the values: 0xC000 is east, 90 degrees; z 1234 is 2468 feet,
// shown in tens as 246; forward 80 x 15 / 8 is 150 knots.
TEST_F(Panel, FieldsShowTheFrame) {
    own.attitude = {0, 0, int16_t(0xC000)};  // east
    own.position = {6000, 0, 1234};          // L7
    flight_state.scaled[1] = 80;             // 150 knots
    hud_draw(1);
    // Each field drawn alone in a page of its own colour tells its text.
    struct Case {
        const char* text;
        int x, y;
    } cases[] = {{"90`", 68, 160}, {"246", 143, 160}, {"150", 245, 160}, {"L7", 80, 166}, {"MAVERICK", 204, 166}};
    for (const Case& c : cases) {
        const int w = 4 * int(std::strlen(c.text));
        // The panel's pixels are taken before the page is cleared. The same text is then drawn
        // alone at the same place, and equal patterns mean equal text without reading characters
        // back.
        const std::vector<std::string> shown = inked(c.x, c.y, w, 6);
        clear(kBack);
        draw_state.text_colour = kPanelText;
        draw_state.text_style = GR_TEXT_TRANSPARENT;
        gr_select_font(font_4x6);
        gr_draw_text(c.text, int16_t(c.x), int16_t(c.y));
        EXPECT_EQ(shown, inked(c.x, c.y, w, 6)) << c.text;
        // The page now holds just the text drawn for comparison, so the panel is drawn whole again
        // for the next case.
        hud_draw(1);
    }
}

// Eight characters of 4 pixels reach from 204 to 235 and three only to 215. The drawing on page 1
// stores the length 3 for that page; were it stored for both, page 0 would clear 12 pixels and
// keep the tail of its longer name.
TEST_F(Panel, TextFieldsAreClearedAsWideAsThisPageDrewThem) {
    // Weapon texts: MAVERICK (8) then LGB (3); the box's x 216..251
    // held the end of the longer one.
    hud_draw(1);  // page 0: MAVERICK
    ASSERT_TRUE(ink(216, 166, 20, 6));
    draw_state.drawing_page = draw_state.back_page;
    pw_station = 1;
    hud_draw(1);  // page 1: LGB
    EXPECT_EQ(hud_page_memory[1].weapon_length, 3);
    EXPECT_EQ(hud_page_memory[0].weapon_length, 8);
    draw_state.drawing_page = draw_state.front_page;
    hud_draw(0);  // page 0: LGB, its MAVERICK cleared
    EXPECT_FALSE(ink(216, 166, 36, 6)) << "the longer text this page drew is gone";
    EXPECT_TRUE(ink(204, 166, 12, 6));
    EXPECT_EQ(hud_page_memory[0].weapon_length, 3);
}

// A collision outranks the infrared warning, and that one the radar warning. With none active, a
// whole draw asks for the line to be cleared, while an ordinary frame leaves it alone.
TEST_F(Panel, WarningsInTheirOrder) {
    struct Case {
        int16_t collision, ir, radar, first, warning;
    } cases[] = {
        {0, 0, 0, 0, HUD_WARN_NONE}, {0, 0, 0, 1, HUD_WARN_CLEARING}, {0, 0, 1, 0, HUD_WARN_RADAR},
        {0, 1, 1, 0, HUD_WARN_IR},   {1, 1, 1, 0, HUD_WARN_COLLISION}, {1, 0, 0, 1, HUD_WARN_COLLISION},
        {0, 1, 0, 1, HUD_WARN_IR},
    };
    for (const Case& c : cases) {
        collision = c.collision, ir = c.ir, radar = c.radar;
        EXPECT_EQ(hud_warning(c.first), c.warning) << c.collision << c.ir << c.radar << c.first;
    }
}

// Follows one page from no warning to infrared, then straight to collision and back to none. The
// line is redrawn when the warning differs from the one remembered for the page, and the last
// change has to clear it although only the fields are drawn.
TEST_F(Panel, WarningLineShownCentredAndCleared) {
    hud_draw(1);
    EXPECT_FALSE(ink(16, HUD_WARNING_Y, 288, 6));
    ir = 1;
    hud_draw(0);
    int left = 320, right = -1;
    for (int y = HUD_WARNING_Y; y < HUD_WARNING_Y + 6; ++y)
        for (int x = 16; x < 304; ++x)
            if (at(x, y) == kPanelText) left = std::min(left, x), right = std::max(right, x);
    // Fifteen characters of 4 pixels make 60, so the text starts at 16 + (288 - 60) / 2 = 130. The
    // middle may be up to 3 pixels off, because the outer columns of the characters can be blank.
    gr_select_font(font_4x6);
    const int width = gr_text_width("IR SAM WARNING!");
    ASSERT_GE(right, 0);
    EXPECT_GE(left, 16 + (288 - width) / 2);
    EXPECT_LT(right, 16 + (288 - width) / 2 + width);
    EXPECT_NEAR((left + right) / 2, 160, 3) << "centred between 16 and 304";
    ir = 0, collision = 1;
    hud_draw(0);
    EXPECT_TRUE(ink(16, HUD_WARNING_Y, 288, 6));
    EXPECT_EQ(hud_page_memory[0].warning, HUD_WARN_COLLISION);
    collision = 0;
    hud_draw(0);
    EXPECT_FALSE(ink(16, HUD_WARNING_Y, 288, 6)) << "the warning ended: the line cleared";
}

}  // namespace
