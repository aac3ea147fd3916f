// The calendar and the economy: advances across the day, month and year
// with the incomes they pay, contracts closing with their satellites
// leaving the hold, the four-year end through the game-over hook, the
// income by state, the ageing on a seeded random sequence, the storage
// warnings and their counter, the ranks; the message boxes, the clock and
// the banner by their pixels; the pause and quit keys; the satellite texts
// dated and re-dated.
#include "orv/station/calendar.h"

#include "orv/station/text.h"
#include "orv/station/tests/station_fixture.h"
#include "orvlib/gx/text.h"
#include "orvlib/system.h"
#include "pc/bios/mouse.h"
#include "pc/core/bus.h"
#include "pc/io/script.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/pim_builder.h"
#include "tools/orv/str_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using libtest::Disk;
using libtest::Outcome;
using stationtest::StationFixture;

std::vector<int16_t> game_overs;

struct Date {
    int16_t hour, minute, second, day, month, year;
};

class Calendar : public StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        pim_state = PimState{};
        set_date({12, 0, 0, 1, 1, 2010});
        orbit_tick_acc = 0;
        orbit_tick = 0;
        msg_current = msg_box = MSG_NONE;
        msg_visible = 0;
        msg_timer = 0;
        warn_counter = WARN_COUNTER_START;
        clock_rects = nullptr;
        clock_sheet = nullptr;
        game_overs.clear();
        play_game_over_hook = [](int16_t reason) { game_overs.push_back(reason); };
        sys_random_seed(1234);
        kbd_install();
        pc::sti();
        pc::watch_port_writes(0x42);
        pc::clear_port_write_log();
        mark();
    }
    void TearDown() override {
        play_game_over_hook = nullptr;
        for (Font* f : fonts_) font_free(f);
        kbd_remove(1);
        StationFixture::TearDown();
    }
    static void set_date(const Date& d) {
        PimState& s = pim_state;
        s.hour = d.hour;
        s.minute = d.minute;
        s.second = d.second;
        s.day = d.day;
        s.month = d.month;
        s.year = d.year;
    }
    static Date date() {
        const PimState& s = pim_state;
        return {s.hour, s.minute, s.second, s.day, s.month, s.year};
    }
    // One satellite on orbit earning 10 x income a month while it is OK,
    // and far from its breakdown: the incomes paid show in the capital.
    static void earning_satellite(int obj, int16_t sat, int16_t income) {
        OrbitObject& o = pim_state.orbit_objects[obj];
        o.kind = 2;
        o.sat = sat;
        o.state = 3;
        o.launch_time = orb_elapsed_seconds();
        pim_state.sat_income[sat] = income;
        pim_state.sat_divisor[sat] = 1;
    }
    // The speaker's beeps since the log was cleared, as the timer divisors
    // they set.
    static std::vector<uint16_t> beeps() {
        std::vector<uint16_t> v;
        const std::vector<pc::PortWrite>& log = pc::port_write_log();
        for (size_t i = 0; i + 1 < log.size(); i += 2)
            if (log[i].port == 0x42) v.push_back(uint16_t(log[i].value | log[i + 1].value << 8));
        return v;
    }
    static uint16_t tone(int f) { return uint16_t(1193181 / f); }
    // An 8 x 8 font of the characters 32 to 127 loaded from a .LET written
    // on C:; the characters in inked are solid blocks, the rest blank.
    Font* font(const std::string& name, const std::string& inked) {
        tools::Bytes glyphs;
        for (int c = 32; c <= 127; ++c)
            for (int r = 0; r < 8; ++r) glyphs.push_back(inked.find(char(c)) != std::string::npos ? 0xFF : 0x00);
        disk->put(name, tools::build_let(8, 8, 32, 127, glyphs));
        Font* f = font_load(name.c_str());
        fonts_.push_back(f);
        return f;
    }
    // What is alive now, for nothing_left.
    void mark() {
        surfaces_ = gx_surface_count;
        blocks_ = mem_heaps[0].count;
    }
    // Nothing left alive beyond what was marked.
    void nothing_left() const {
        EXPECT_EQ(gx_surface_count, surfaces_);
        EXPECT_EQ(mem_heaps[0].count, blocks_);
    }
    std::vector<Font*> fonts_;
    int surfaces_ = 0, blocks_ = 0;
};

TEST_F(Calendar, AdvancesNormaliseAndPayTheirMonths) {
    struct Case {
        const char* label;
        Date from;
        int16_t h, m, s, d, mo, y;
        Date want;
        int incomes;
        const char* text;
    } cases[] = {
        {"a second past the year's end", {23, 59, 59, 30, 12, 2011}, 0, 0, 1, 0, 0, 0, {0, 0, 0, 1, 1, 2012}, 1,
         "00000001012012"},
        {"three months without a rollover", {12, 0, 0, 1, 1, 2010}, 0, 0, 0, 0, 3, 0, {12, 0, 0, 1, 4, 2010}, 3,
         "12000001042010"},
        {"three months and a day rollover", {12, 0, 0, 30, 1, 2010}, 0, 0, 0, 1, 3, 0, {12, 0, 0, 1, 5, 2010}, 4,
         "12000001052010"},
        {"three months into the next year", {8, 5, 3, 30, 11, 2010}, 0, 0, 0, 0, 3, 0, {8, 5, 3, 30, 2, 2011}, 3,
         "08050330022011"},
        {"thirty minutes of storage", {23, 45, 0, 30, 6, 2012}, 0, 30, 0, 0, 0, 0, {0, 15, 0, 1, 7, 2012}, 1,
         "00150001072012"},
        {"fifty seconds at once", {10, 59, 30, 4, 9, 2011}, 0, 0, 50, 0, 0, 0, {11, 0, 20, 4, 9, 2011}, 0,
         "11002004092011"},
        {"a day of seconds in one call", {0, 0, 0, 29, 3, 2011}, 0, 0, 86400 / 4, 0, 0, 0, {6, 0, 0, 29, 3, 2011},
         0, "06000029032011"},
        {"hours past midnight", {22, 10, 0, 15, 5, 2011}, 5, 0, 0, 0, 0, 0, {3, 10, 0, 16, 5, 2011}, 0,
         "03100016052011"},
        {"a year", {1, 2, 3, 4, 5, 2010}, 0, 0, 0, 0, 0, 1, {1, 2, 3, 4, 5, 2011}, 0, "01020304052011"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pim_state = PimState{};
        set_date(c.from);
        earning_satellite(5, 9, 7);
        const int32_t before = pim_state.capital;
        orb_advance_calendar(c.h, c.m, c.s, c.d, c.mo, c.y, 1);
        const Date d = date();
        EXPECT_EQ(d.hour, c.want.hour);
        EXPECT_EQ(d.minute, c.want.minute);
        EXPECT_EQ(d.second, c.want.second);
        EXPECT_EQ(d.day, c.want.day);
        EXPECT_EQ(d.month, c.want.month);
        EXPECT_EQ(d.year, c.want.year);
        EXPECT_EQ(pim_state.capital - before, 70 * c.incomes);
        EXPECT_STREQ(pim_state.date_text, c.text);
    }
    EXPECT_TRUE(game_overs.empty());
}

// Each income gives its beep of 7000 when the beeps are on, and none when
// they are off.
TEST_F(Calendar, EachIncomeBeepsWhenBeepsAreOn) {
    beep_enabled = 1;
    orb_advance_calendar(0, 0, 0, 0, 2, 0, 1);
    EXPECT_EQ(beeps(), (std::vector<uint16_t>{tone(7000), tone(7000)}));
    beep_enabled = 0;
    pc::clear_port_write_log();
    orb_advance_calendar(0, 0, 0, 0, 2, 0, 1);
    EXPECT_TRUE(beeps().empty());
}

TEST_F(Calendar, ElapsedSecondsCountMonthsOfThirtyOneDays) {
    struct Case {
        Date at;
        int32_t want;
    } cases[] = {
        {{12, 0, 0, 1, 1, 2010}, 2808000},
        {{0, 0, 0, 24, 11, 2013}, ORB_GAME_END},
        {{23, 59, 59, 23, 11, 2013}, ORB_GAME_END - 1},
        {{0, 0, 0, 0, 0, 2010}, 0},
        {{0, 0, 1, 1, 1, 2009}, 1 + 86400 + 2678400 - 31536000},
    };
    for (const Case& c : cases) {
        set_date(c.at);
        EXPECT_EQ(orb_elapsed_seconds(), c.want) << c.at.day << "/" << c.at.month << "/" << c.at.year;
    }
}

TEST_F(Calendar, TheGameEndsAtMidnightOfTheTwentyFourthOfNovember2013) {
    set_date({23, 59, 58, 23, 11, 2013});
    orb_advance_calendar(0, 0, 1, 0, 0, 0, 1);
    EXPECT_TRUE(game_overs.empty()) << "one second before";
    orb_advance_calendar(0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(game_overs, std::vector<int16_t>{0});
    EXPECT_STREQ(pim_state.date_text, "00000024112013");
}

// A deadline of month 12 of 2011 holds through that month and closes with
// the first advance in 2012; its satellite items leave the hold, the last
// entry moving into each place (and not looked at again).
TEST_F(Calendar, AContractClosesAfterItsDeadlineMonthAndItsSatelliteLeavesTheHold) {
    beep_enabled = 1;
    PimState& s = pim_state;
    for (int n = 0; n < 32; ++n) {
        s.launch_open[n] = 1;
        s.launch_month[n] = 1;
        s.launch_year[n] = 2013;
    }
    s.launch_month[5] = 12;
    s.launch_year[5] = 2011;
    s.launch_month[6] = 11;
    s.launch_year[6] = 2012;
    const int16_t hold[] = {512 + 5, 512 + 6, 768 + 5, 512 + 5, 1024, 512 + 5};
    memcpy(s.hold_items, hold, sizeof hold);
    s.hold_count = 6;
    set_date({23, 59, 58, 30, 12, 2011});
    orb_advance_calendar(0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(s.launch_open[5], 1) << "still in its month";
    EXPECT_EQ(s.hold_count, 6);
    pc::clear_port_write_log();
    orb_advance_calendar(0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(s.year, 2012);
    EXPECT_EQ(s.launch_open[5], 0);
    EXPECT_EQ(s.launch_open[6], 1);
    for (int n = 0; n < 32; ++n)
        if (n != 5) {
            EXPECT_EQ(s.launch_open[n], 1) << n;
        }
    // 517 at 0 takes the last entry (517), which is not looked at again;
    // 517 at 3 then takes 1024.
    ASSERT_EQ(s.hold_count, 4);
    EXPECT_EQ(std::vector<int16_t>(s.hold_items, s.hold_items + 4),
              (std::vector<int16_t>{512 + 5, 512 + 6, 768 + 5, 1024}));
    // Two removals, each a beep of 2000 (and one income's 7000 with the
    // new month).
    const std::vector<uint16_t> b = beeps();
    EXPECT_EQ(std::count(b.begin(), b.end(), tone(2000)), 2);
    // Closed once: the leftover item stays.
    orb_advance_calendar(0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(s.hold_count, 4);
}

TEST_F(Calendar, IncomeByStateTakesTheFigureUnsigned) {
    struct Case {
        const char* label;
        int16_t kind, state, income;
        int32_t change;
    } cases[] = {
        {"OK pays", 1, 3, 120, 1200},
        {"OK pays, model 3", 3, 3, 5, 50},
        {"major breakdown costs", 2, 1, 120, -1200},
        {"minor breakdown: nothing", 2, 2, 120, 0},
        {"out of order: nothing", 2, 0, 120, 0},
        {"a figure above 32767 is unsigned", 1, 3, int16_t(50000), 500000},
        {"and costs unsigned too", 1, 1, int16_t(65535), -655350},
        {"model 0 earns nothing", 0, 3, 120, 0},
        {"the storage station earns nothing", 4, 3, 120, 0},
        {"a free position earns nothing", -1, 3, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pim_state = PimState{};
        pim_state.capital = 1000000;
        OrbitObject& o = pim_state.orbit_objects[24];
        o.kind = c.kind;
        o.sat = 31;
        o.state = c.state;
        pim_state.sat_income[31] = c.income;
        orb_monthly_income();
        EXPECT_EQ(pim_state.capital, 1000000 + c.change);
    }
    // Only objects 0 to 24 are on the map.
    pim_state = PimState{};
    pim_state.orbit_objects[25] = {1, 0, 3, 0, 0};
    pim_state.sat_income[0] = 100;
    orb_monthly_income();
    EXPECT_EQ(pim_state.capital, 0);
}

// The ageing's random spread redrawn at every call, on the library's
// generator: its draws predicted by seeding it the same way.
TEST_F(Calendar, SatellitesAgeByTheirSpreadOnASeededSequence) {
    constexpr int32_t kLife = 3000 * (70000 / 10);  // divisor 10
    struct Case {
        const char* label;
        int16_t level, state;
        int32_t over;  // age minus the threshold the first draw gives
        int16_t want_state;
        int32_t capital_change;
        int draws;
    } cases[] = {
        {"OK, at its lifetime", 0, 3, 0, 3, 0, 2},
        {"OK, past its lifetime", 0, 3, 1, 2, 0, 2},
        {"minor breakdown, at its threshold", 0, 2, 0, 2, 0, 1},
        {"minor breakdown, past it", 0, 2, 1, 1, 0, 1},
        {"major breakdown, at its threshold", 0, 1, 0, 1, 0, 1},
        {"major breakdown, past it: out of order, 20000 charged", 0, 1, 1, 0, -20000, 1},
        {"out of order stays", 0, 0, 100000000, 0, 0, 1},
        {"level 2's span", 2, 2, 1, 1, 0, 1},
        {"level 7's span", 7, 1, 1, 0, -20000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint16_t seed : {1u, 77u, 4321u}) {
            SCOPED_TRACE(seed);
            sys_random_seed(seed);
            const int32_t r = sys_random(60);
            const int16_t m = sys_random(3);
            const uint32_t after = sys_random_state();
            sys_random_seed(seed);
            const int32_t span = c.level <= 1 ? 8035200 : c.level <= 4 ? 5356800 : 2678400;
            const int32_t b = span * (3 - (c.state == 0 ? 3 : c.state));
            const int32_t threshold = kLife + b + b * (r - 20) / 100;
            pim_state = PimState{};
            pim_state.level = c.level;
            pim_state.capital = 50000;
            set_date({12, 0, 0, 1, 1, 2012});
            OrbitObject& o = pim_state.orbit_objects[7];
            o = {2, 4, c.state, orb_elapsed_seconds() - threshold - c.over, 1};
            pim_state.sat_divisor[4] = 10;
            orb_age_satellites();
            EXPECT_EQ(o.state, c.want_state);
            EXPECT_EQ(pim_state.capital, 50000 + c.capital_change);
            EXPECT_EQ(o.malfunction, c.state == 3 ? m : 1) << "drawn while OK only";
            if (c.draws == 2) {
                EXPECT_EQ(sys_random_state(), after);
            }
            if (c.draws == 1) {
                sys_random_seed(seed);
                sys_random(60);
                const uint32_t one = sys_random_state();
                sys_random_seed(seed);
                pim_state.orbit_objects[7] = {2, 4, c.state, 0, 1};
                orb_age_satellites();
                EXPECT_EQ(sys_random_state(), one) << "one draw";
            }
        }
    }
}

// Two satellites of the same lifetime and age: each call draws a spread
// for each, so one breaks down before the other.
TEST_F(Calendar, TwoAlikeSatellitesBreakDownAtDifferentMoments) {
    uint16_t seed = 1;
    int32_t r1 = 0, r2 = 0;
    for (;; ++seed) {
        sys_random_seed(seed);
        r1 = sys_random(60);
        r2 = sys_random(60);
        if (r1 != r2) break;
    }
    const int32_t b = 8035200;
    const int32_t t1 = 21000000 + b + b * (r1 - 20) / 100, t2 = 21000000 + b + b * (r2 - 20) / 100;
    set_date({12, 0, 0, 1, 1, 2012});
    const int32_t age = (t1 < t2 ? t1 : t2) + 1;
    for (int i : {3, 4}) pim_state.orbit_objects[i] = {1, 2, 2, orb_elapsed_seconds() - age, 0};
    pim_state.sat_divisor[2] = 10;
    sys_random_seed(seed);
    orb_age_satellites();
    EXPECT_EQ(pim_state.orbit_objects[3].state, t1 < t2 ? 1 : 2);
    EXPECT_EQ(pim_state.orbit_objects[4].state, t1 < t2 ? 2 : 1);
}

// A divisor of 0 gives no lifetime: the satellite keeps its state, draws
// nothing, and the others age as before.
TEST_F(Calendar, ASatelliteWithoutADivisorDoesNotAge) {
    set_date({12, 0, 0, 1, 1, 2013});
    pim_state.orbit_objects[2] = {3, 8, 3, 0, 2};
    pim_state.orbit_objects[9] = {1, 40, 2, 0, 2};  // no contract 40: nothing to age by
    pim_state.sat_divisor[8] = 0;
    const uint32_t before = sys_random_state();
    orb_age_satellites();
    EXPECT_EQ(pim_state.orbit_objects[2].state, 3);
    EXPECT_EQ(pim_state.orbit_objects[2].malfunction, 2);
    EXPECT_EQ(pim_state.orbit_objects[9].state, 2);
    EXPECT_EQ(sys_random_state(), before);
    // The calendar's advance runs the ageing too.
    orb_advance_calendar(0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(pim_state.orbit_objects[2].state, 3);
}

TEST_F(Calendar, RanksByCapital) {
    struct Case {
        int32_t capital;
        int16_t level;
        const char* title;
    } cases[] = {
        {-5000000, 0, "MOSQUITO"},
        {200000, 0, "MOSQUITO"},
        {210000, 0, "MOSQUITO"},
        {210001, 1, "DRAGON FLY"},
        {226000, 1, "DRAGON FLY"},
        {226001, 2, "SPARROW"},
        {251601, 3, "SKYLARK"},
        {292561, 4, "HAWK"},
        {358096, 4, "HAWK"},
        {358097, 5, "EAGLE"},
        {1828649, 9, "SERAPH"},
        {1828650, 10, "SERAPH LEVEL 2"},
        {5328649, 16, "SERAPH LEVEL 8"},
        {5328650, 17, "SERAPH LEVEL 9"},
        {2000000000, 17, "SERAPH LEVEL 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capital);
        pim_state.capital = c.capital;
        char title[32];
        memset(title, 'Z', sizeof title);
        int16_t level = -1;
        orb_rank_title(title, &level);
        EXPECT_EQ(level, c.level);
        EXPECT_STREQ(title, c.title);
    }
}

// The panel set's digit sprites: sprite n a 2 x 2 square of colour 100 + n
// at (4 n, 0) of the sheet, with a transparent pixel at its (1, 1).
class Clock : public Calendar {
protected:
    void SetUp() override {
        Calendar::SetUp();
        sheet_ = memory(320, 4);
        for (int n = 0; n < 60; ++n) {
            rects_.push_back({int16_t(4 * n), int16_t(4 * n + 1), 0, 1});
            for (int p : {0, 1, 320}) sheet_->pixels[4 * n + p] = uint8_t(100 + n);
        }
        rects_.push_back({RXY_END, 0, 0, 0});
        clock_rects = rects_.data();
        clock_sheet = sheet_;
        mark();
    }
    void TearDown() override {
        gx_free_surface(sheet_);
        Calendar::TearDown();
    }
    GxSurface* sheet_ = nullptr;
    std::vector<RxyRect> rects_;
};

TEST_F(Clock, TheSixDigitsAsTheModesSpriteAtTheirPlaces) {
    struct Case {
        int16_t mode;
        int16_t x[6];
        int16_t y;
        int16_t sprites[6];  // for the digits 1, 2, 3, 4, 5, 6
    } cases[] = {
        {1, {227, 237, 251, 261, 275, 285}, 169, {35, 36, 42, 43, 44, 51}},
        {2, {128, 137, 152, 161, 176, 185}, 29, {7, 8, 9, 10, 11, 12}},
        {3, {221, 230, 245, 254, 269, 278}, 15, {18, 19, 20, 21, 22, 23}},
        {4, {128, 137, 152, 161, 176, 185}, 29, {7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        paint_screen();
        strcpy(pim_state.date_text, "12345629082012");
        orb_draw_clock(c.mode);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(pixel(c.x[i], c.y), 100 + c.sprites[i]) << i;
            EXPECT_EQ(pixel(c.x[i] + 1, c.y + 1), background(c.x[i] + 1, c.y + 1)) << "transparent";
            EXPECT_EQ(pixel(c.x[i] + 2, c.y), background(c.x[i] + 2, c.y));
        }
    }
    // Zeros and nines, and a digit the text does not hold is left out.
    paint_screen();
    strcpy(pim_state.date_text, "09-000");
    orb_draw_clock(1);
    EXPECT_EQ(pixel(227, 169), 100 + 34);
    EXPECT_EQ(pixel(237, 169), 100 + 47);
    EXPECT_EQ(pixel(251, 169), background(251, 169));
    EXPECT_EQ(pixel(261, 169), 100 + 34);
    nothing_left();
}

TEST_F(Clock, ModeZeroWritesTheDateInTheBoldFont) {
    bold_font = font("MICRONB.LET", "0123456789");
    orb_advance_calendar(0, 0, 0, 0, 0, 0, 1);  // date_text rebuilt: 1 January 2010
    orb_draw_clock(0);
    const char* want = "01.01.2010";
    for (int i = 0; i < 10; ++i) {
        const uint8_t c = want[i] == '.' ? 31 : 15;
        EXPECT_EQ(pixel(31 + 8 * i, 18), c) << i;
        EXPECT_EQ(pixel(31 + 8 * i + 7, 25), c) << i;
    }
    EXPECT_EQ(pixel(30, 18), background(30, 18));
    EXPECT_EQ(pixel(111, 18), background(111, 18));
    EXPECT_EQ(pixel(31, 26), background(31, 26));
}

// The pointer is taken off where it lies over the clock, and only there.
TEST_F(Clock, ThePointerIsHiddenOverTheClockOnly) {
    GxSurface* arrow = memory(4, 4, 200);
    struct Case {
        int16_t x, y;
        bool visible;
    } cases[] = {{240, 172, false}, {226 - 4, 168 - 4, true}, {290, 180, false}, {10, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        pc::mouse_move_to(c.x, c.y);
        mou_set_cursor(arrow, 0, 0);
        orb_draw_clock(1);
        EXPECT_EQ(mou_cursor.visible != 0, c.visible);
        mou_free_cursor();
    }
    gx_free_surface(arrow);
}

// The banner runs in a child, its steps seen by the input script: it goes
// on to its key only once the band shows what the banner must draw.
class Banner : public Calendar {
protected:
    // The child's status: -1 when every check passed, else the check's code.
    int banner_run(const std::string& script, const std::function<int()>& f) {
        return exit_status([&] {
            pc::set_run_bound(pc::now_ps() + 20 * 1'000'000'000'000ull, "banner");
            std::string error;
            if (!script.empty() && !pc::script_start(script, "banner", &error)) {
                fprintf(stderr, "%s\n", error.c_str());
                _exit(50);
            }
            mark();
            const int r = f();
            if (r) _exit(r);
        });
    }
    // The band and the rows around it hold the screen's picture again, and
    // nothing the banner made is left.
    int after() const {
        if (!changed_in(0, 80, 319, 120).empty()) return 20;
        if (gx_surface_count != surfaces_ || mem_heaps[0].count != blocks_) return 21;
        if (kbd_poll() != 0) return 22;
        return 0;
    }
};

TEST_F(Banner, OpensScrollsAndClosesAtAKey) {
    panel_font = font("MINIFNT.LET", "A");
    // Style 1: text 1 on 31; line pair 11 (y 89 and 110) in 15, pair 5 (y
    // 95 and 104) in 13. "AB" and its four blanks: a 48-pixel strip at y 96
    // whose first 8 columns are ink at offset 0 and paper once it moves.
    const int status = banner_run(
        "wait pixel 0 89 15 timeout 2s\n"
        "wait pixel 319 110 15 timeout 1s\n"
        "wait pixel 319 95 13 timeout 1s\n"
        "wait pixel 5 104 13 timeout 1s\n"
        "wait pixel 2 99 1 timeout 1s\n"
        "wait pixel 50 103 1 timeout 1s\n"
        "wait pixel 2 99 31 timeout 1s\n"
        "wait pixel 2 99 1 timeout 2s\n"
        "press Space\n",
        [&] {
            orb_banner("AB", 1);
            return after();
        });
    EXPECT_EQ(status, -1);
}

TEST_F(Banner, AMouseButtonEndsItOnceReleased) {
    panel_font = font("MINIFNT.LET", "");
    const int status = banner_run("wait frame 30\nmouse button right down\nwait 300ms\nmouse button right up\n", [&] {
        const uint64_t t0 = pc::now_ps();
        orb_banner("WAIT", 6);
        if (mou_buttons != 0) return 10;
        if (pc::now_ps() - t0 < 300 * pc::kPsPerMs) return 11;
        return after();
    });
    EXPECT_EQ(status, -1);
}

TEST_F(Banner, NothingInTextModeOrWithTooLittleMemory) {
    panel_font = font("MINIFNT.LET", "X");
    EXPECT_EQ(banner_run("", [&] {
                  gx_bios_mode = 3;
                  orb_banner("X", 0);
                  return changed_in(0, 0, 319, 199).empty() ? 0 : 10;
              }),
              -1);
    EXPECT_EQ(banner_run("", [&] {
                  while (mem_largest_free_main() >= 12288) {
                      const int32_t big = mem_largest_free_main() - 12000;
                      mem_alloc(big > 400000 ? 400000 : big);
                  }
                  orb_banner("X", 0);
                  return changed_in(0, 0, 319, 199).empty() ? 0 : 10;
              }),
              -1);
}

// A text longer than the banner's room is cut to it: the strip is made,
// scrolled and freed, nothing written past the banner's buffer.
TEST_F(Banner, ALongTextIsCutToItsRoom) {
    panel_font = font("MINIFNT.LET", "Z");
    const std::string text = std::string(600, 'Z');
    const int status = banner_run("wait pixel 2 99 3 timeout 2s\npress Enter\n", [&] {
        orb_banner(text.c_str(), 2);
        return after();
    });
    EXPECT_EQ(status, -1);
}

// Esc waits for its release, then the banner in the given style: the pause
// text alone, a credit with Ctrl or a Shift. Each text's font inks only
// its first letter, so the band's first cell shows which one scrolls. (A
// machine for each case: the input script lives in its image.)
struct PauseCase {
    const char* label;
    std::vector<uint8_t> held;  // scan codes besides Esc
    const char* inked;
    const char* release;
};
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.label; }
class PauseBanner : public Banner, public testing::WithParamInterface<PauseCase> {};

TEST_P(PauseBanner, EscPausesWithItsBannerAndCtrlOrShiftShowCredits) {
    const PauseCase& c = GetParam();
    panel_font = font("MINIFNT.LET", c.inked);
    // Style 3: ink 3 on 92.
    const std::string script = std::string("wait 200ms\n") + c.release +
                               "key up Esc\n"
                               "wait pixel 2 99 3 timeout 400ms\n"
                               "press Space\n";
    const int status = banner_run(script, [&] {
        for (uint8_t k : c.held) key_down(k);
        key_down(0x01);
        const uint64_t t0 = pc::now_ps();
        if (orb_poll_pause_keys(3) != 0) return 10;
        if (pc::now_ps() - t0 < 200 * pc::kPsPerMs) return 11;  // not before Esc came up
        if (!game_overs.empty()) return 12;
        if (mou_buttons != 0) return 13;
        return after();
    });
    EXPECT_EQ(status, -1);
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseBanner,
                         testing::Values(PauseCase{"pause", {}, "G", ""},
                                         PauseCase{"Ctrl", {0x1D}, "H", "key up 0x1D\n"},
                                         PauseCase{"left_Shift", {0x2A}, "P", "key up 0x2A\n"},
                                         PauseCase{"right_Shift", {0x36}, "P", "key up 0x36\n"},
                                         PauseCase{"Ctrl_and_Shift", {0x1D, 0x2A}, "H",
                                                   "key up 0x1D\nkey up 0x2A\n"}),
                         [](const testing::TestParamInfo<PauseCase>& i) { return std::string(i.param.label); });

TEST_F(Calendar, F1QuitsThroughTheGameOverWithItsReason) {
    struct Case {
        const char* label;
        std::vector<uint8_t> held;
        int16_t reason;
    } cases[] = {
        {"F1", {}, 2},
        {"Ctrl F1", {0x1D}, 0},
        {"left Shift F1", {0x2A}, 1},
        {"right Shift F1", {0x36}, 2},
        {"Ctrl and left Shift F1", {0x1D, 0x2A}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        game_overs.clear();
        for (uint8_t k : c.held) key_down(k);
        key_down(0x3B);
        EXPECT_EQ(orb_poll_pause_keys(1), 0);
        EXPECT_EQ(game_overs, std::vector<int16_t>{c.reason});
        key_down(0xBB);
        for (uint8_t k : c.held) key_down(uint8_t(k | 0x80));
    }
    // No key held: nothing, and the key buffer is emptied.
    game_overs.clear();
    bios_key(0x1E61);
    EXPECT_EQ(orb_poll_pause_keys(1), 0);
    EXPECT_TRUE(game_overs.empty());
    EXPECT_EQ(kbd_poll(), 0);
}

// The texts the calendar shows: message boxes, the storage warning and the
// satellite texts from a builder-made ZEDODERI.STR, drawn with a panel
// font whose printable characters are solid blocks (the blank is blank).
class Texts : public Calendar {
protected:
    void SetUp() override {
        Calendar::SetUp();
        std::string inked;
        for (int c = 33; c < 127; ++c) inked += char(c);
        panel_font = font("MINIFNT.LET", inked);
        using tools::str_section;
        disk->put("ZEDODERI.STR",
                  tools::str_file({
                      str_section(0, "MSG_", 0, "ZERO\n"),
                      str_section(0, "MSG_", 1, "ONE\n"),
                      str_section(0, "MSG_", 3, "OK\n"),
                      str_section(0, "MSG_", 5, "AB\nCD\n"),
                      str_section(0, "MSG_", 22, "GO\n"),
                      str_section(0, "MSG_", 24, "STORE\n"),
                      str_section(0, "SAT_", 3, "SATELLITE 3\nDEADLINE ||/||||\n"),
                      str_section(0, "SAT_", 9, "X|\n"),
                      str_section(0, "SAT_", 12, "AB\n"),
                  }));
        txt_load_str_file("ZEDODERI");
        mark();
    }
    void TearDown() override {
        txt_free_str_file();
        Calendar::TearDown();
    }
    // The body of SAT_<n> as one line.
    static std::string body(const char* text) {
        char b[129];
        txt_copy_to_bracket(text, b, 128);
        return b;
    }
    // A solid run of ink from x1 to x2 on the rows y to y + 7, with the
    // screen's own picture just left and right of it.
    static std::string text_at(int x1, int x2, int y, uint8_t ink) {
        for (int yy = y; yy < y + 8; ++yy) {
            for (int x = x1; x <= x2; ++x)
                if (pixel(x, yy) != ink) return "no ink at " + std::to_string(x) + ", " + std::to_string(yy);
            if (pixel(x1 - 1, yy) != background(x1 - 1, yy)) return "drawn left of the text";
            if (pixel(x2 + 1, yy) != background(x2 + 1, yy)) return "drawn right of the text";
        }
        return "";
    }
    static bool filled(int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                if (pixel(x, y) != c) return false;
        return true;
    }
};

TEST_F(Texts, MessagesAreCentredInTheirBoxes) {
    struct Case {
        const char* label;
        int16_t number, box;
        int x1, x2, y;
        uint8_t ink;
    } cases[] = {
        // x = x1 + (x2 - x1) / 2 - 4 x length
        {"OK in box 1", 3, 1, 198, 213, 188, 1},
        {"two lines joined in box 1", 5, 1, 190, 221, 188, 1},
        {"OK in box 3", 3, 3, 151, 166, 152, 3},
        {"OK in box 4", 3, 4, 151, 166, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        paint_screen();
        msg_current = msg_box = MSG_NONE;
        msg_visible = 0;
        EXPECT_EQ(orb_message_box(c.number, c.box), 1);
        EXPECT_EQ(text_at(c.x1, c.x2, c.y, c.ink), "");
        EXPECT_EQ(msg_current, c.number);
        EXPECT_EQ(msg_box, c.box);
        EXPECT_NE(msg_visible, 0);
        EXPECT_EQ(msg_timer, 40);
    }
}

TEST_F(Texts, TheSameMessageAgainChangesNothing) {
    ASSERT_EQ(orb_message_box(3, 1), 1);
    orb_message_refresh();
    fill(100, 190, 101, 191, 5);  // drawn over inside the box
    EXPECT_EQ(orb_message_box(3, 1), 1);
    EXPECT_EQ(pixel(100, 190), 5) << "neither cleared nor drawn again";
    EXPECT_EQ(msg_timer, 39);
    // In another box it is shown again.
    EXPECT_EQ(orb_message_box(3, 4), 1);
    EXPECT_TRUE(filled(94, 188, 318, 197, 31)) << "box 1 cleared";
    EXPECT_EQ(text_at(151, 166, 2, 3), "");
    EXPECT_EQ(msg_timer, 40);
}

TEST_F(Texts, ZeroAndOneNeverReplaceAShownBox) {
    ASSERT_EQ(orb_message_box(3, 1), 1);
    for (int16_t n : {0, 1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(orb_message_box(n, 1), 0);
        EXPECT_EQ(orb_message_box(n, 3), 0);
        EXPECT_EQ(msg_current, 3);
        EXPECT_EQ(text_at(198, 213, 188, 1), "");
    }
    // Minus one clears the box with its background and shows nothing.
    EXPECT_EQ(orb_message_box(-1, 1), 0);
    EXPECT_TRUE(filled(94, 188, 318, 197, 31));
    EXPECT_EQ(pixel(93, 188), background(93, 188));
    EXPECT_EQ(pixel(94, 198), background(94, 198));
    EXPECT_EQ(msg_visible, 0);
    EXPECT_EQ(msg_current, MSG_NONE);
    // With no box shown they are shown like any other.
    paint_screen();
    EXPECT_EQ(orb_message_box(1, 1), 1);
    EXPECT_EQ(text_at(94 + 112 - 12, 94 + 112 + 11, 188, 1), "");
    EXPECT_EQ(orb_message_box(-1, 1), 0);
    EXPECT_EQ(orb_message_box(0, 3), 1);
    EXPECT_EQ(msg_current, 0);
}

TEST_F(Texts, AnUnknownBoxClearsTheShownOneAndShowsNothing) {
    ASSERT_EQ(orb_message_box(5, 3), 1);
    for (int16_t box : {2, 0, 5, -2}) {
        SCOPED_TRACE(box);
        EXPECT_EQ(orb_message_box(3, box), 0);
        EXPECT_EQ(msg_visible, 0);
    }
    EXPECT_TRUE(filled(66, 152, 253, 160, 92));
    EXPECT_EQ(changed_in(0, 161, 319, 199), "");
}

TEST_F(Texts, BoxesTimeOutAfterFortyRefreshesAndMessage22AfterOne) {
    ASSERT_EQ(orb_message_box(3, 1), 1);
    for (int i = 0; i < 39; ++i) orb_message_refresh();
    EXPECT_EQ(text_at(198, 213, 188, 1), "") << "still shown after 39";
    orb_message_refresh();
    EXPECT_TRUE(filled(94, 188, 318, 197, 31)) << "cleared at the 40th";
    EXPECT_EQ(msg_current, MSG_NONE);
    EXPECT_EQ(msg_box, MSG_NONE);
    EXPECT_EQ(msg_visible, 0);
    paint_screen();
    orb_message_refresh();
    EXPECT_EQ(changed_in(0, 0, 319, 199), "") << "nothing more to clear";

    ASSERT_EQ(orb_message_box(22, 4), 1);
    EXPECT_EQ(msg_timer, 1);
    orb_message_refresh();
    EXPECT_TRUE(filled(10, 2, 309, 10, 92));
    EXPECT_EQ(msg_visible, 0);
    // Shown again once forgotten.
    EXPECT_EQ(orb_message_box(22, 4), 1);
}

TEST_F(Texts, AGivenTextUsesItsOwnRectangleAndAlwaysFortyRefreshes) {
    orb_message_text("OK", 3);
    EXPECT_EQ(text_at(151, 166, 153, 3), "") << "one row lower than the MSG_ texts";
    EXPECT_EQ(msg_timer, 40);
    EXPECT_EQ(msg_current, MSG_NONE);
    // A message in the same box is not taken for it.
    EXPECT_EQ(orb_message_box(3, 3), 1);
    EXPECT_TRUE(filled(66, 160, 253, 161, 92)) << "the given text's rectangle cleared";
    EXPECT_TRUE(filled(151, 152, 166, 159, 3)) << "the message at its own row";
    EXPECT_EQ(pixel(150, 152), background(150, 152));
    orb_message_text("GO", 7);
    EXPECT_EQ(msg_visible, 0) << "an unknown box: cleared, nothing shown";
}

TEST_F(Texts, NothingInTextMode) {
    gx_bios_mode = 3;
    EXPECT_EQ(orb_message_box(3, 1), 1);
    orb_message_text("OK", 1);
    EXPECT_EQ(changed_in(0, 0, 319, 199), "");
    EXPECT_EQ(msg_visible, 0);
}

TEST_F(Texts, AMissingMessageIsTheTextEnginesFatalError) {
    Outcome o = Disk::run([] { orb_message_box(99, 1); });
    EXPECT_EQ(o.code, -21);
    EXPECT_EQ(o.text, "TEXT MSG_0099");
    o = Disk::run([] { orb_satellite_text(31); });
    EXPECT_EQ(o.code, -21);
    EXPECT_EQ(o.text, "TEXT SAT_0031");
}

// The pointer is taken off where it lies over the box, so that the box is
// drawn under it and not into its saved picture.
TEST_F(Texts, ThePointerIsHiddenOverTheBox) {
    GxSurface* arrow = memory(4, 4, 200);
    pc::mouse_move_to(200, 190);
    mou_set_cursor(arrow, 0, 0);
    orb_message_box(3, 1);
    EXPECT_EQ(mou_cursor.visible, 0);
    mou_show_cursor();
    EXPECT_EQ(orb_message_box(-1, 1), 0);
    EXPECT_EQ(mou_cursor.visible, 0);
    mou_free_cursor();
    EXPECT_TRUE(filled(94, 188, 318, 197, 31));
    gx_free_surface(arrow);
}

// The storage check runs at once, then only every tenth call after a box
// (the counter at 90) and, after a banner, every hundredth (at 0). A slot
// past its months is warned at every check until its item leaves.
TEST_F(Texts, TheStorageWarningAndItsCounter) {
    set_date({12, 0, 0, 1, 6, 2012});
    PimState& s = pim_state;
    s.cargo_slots = 4;
    s.cargo[2] = 0x0402;  // an experiment
    s.cargo_stamp[2] = orb_elapsed_seconds() - 7 * 2678400;
    s.cargo_months[2] = 7;
    orb_check_cargo_warning(1);
    EXPECT_EQ(warn_counter, 90);
    EXPECT_EQ(s.cargo_months[2], 0);
    EXPECT_EQ(msg_current, 24);
    EXPECT_EQ(msg_box, 1);
    EXPECT_EQ(text_at(94 + 112 - 20, 94 + 112 + 19, 188, 1), "") << "STORE";
    orb_message_box(-1, 1);
    for (int i = 0; i < 9; ++i) orb_check_cargo_warning(1);
    EXPECT_EQ(warn_counter, 99);
    EXPECT_EQ(msg_visible, 0) << "not checked below 100";
    orb_check_cargo_warning(3);
    EXPECT_EQ(warn_counter, 90);
    EXPECT_EQ(msg_current, 24) << "warned again while it stays";
    EXPECT_EQ(msg_box, 3);
}

TEST_F(Texts, OnlyDueSparePartsAndExperimentsOfUsableSlotsAreWarned) {
    struct Case {
        const char* label;
        int16_t item, months, slot;
        int32_t stored_months_ago;
        bool warned;
    } cases[] = {
        {"an experiment due", 0x0405, 6, 0, 6, true},
        {"a spare part due", 0x0301, 6, 0, 7, true},
        {"an experiment with a month to go", 0x0401, 8, 0, 7, false},
        {"just under its months", 0x0401, 7, 0, 7, true},
        {"a satellite is never warned", 0x0203, 0, 0, 30, false},
        {"a module is never warned", 0x0502, 0, 0, 30, false},
        {"a slot past the usable ones", 0x0401, 6, 4, 9, false},
        {"the last usable slot", 0x0401, 6, 3, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pim_state = PimState{};
        set_date({3, 0, 0, 10, 10, 2012});
        msg_current = msg_box = MSG_NONE;
        msg_visible = 0;
        warn_counter = WARN_COUNTER_START;
        PimState& s = pim_state;
        s.cargo_slots = 4;
        s.cargo[c.slot] = c.item;
        s.cargo_months[c.slot] = c.months;
        s.cargo_stamp[c.slot] = orb_elapsed_seconds() - c.stored_months_ago * 2678400;
        orb_check_cargo_warning(4);
        EXPECT_EQ(msg_current == 24, c.warned);
        EXPECT_EQ(warn_counter, c.warned ? 90 : WARN_COUNTER_START + 1);
        EXPECT_EQ(s.cargo_months[c.slot], c.warned ? 0 : c.months);
    }
}

// Any other style warns with the banner, and the counter starts from 0.
TEST_F(Texts, OtherStylesWarnWithTheBanner) {
    set_date({12, 0, 0, 1, 6, 2012});
    pim_state.cargo_slots = 1;
    pim_state.cargo[0] = 0x0300;
    pim_state.cargo_stamp[0] = orb_elapsed_seconds() - 9 * 2678400;
    pim_state.cargo_months[0] = 6;
    const int status = exit_status([&] {
        std::string error;
        // Style 6: the pair nearest the band's edge (y 89) in colour 92.
        if (!pc::script_start("wait pixel 0 89 92 timeout 2s\npress Space\n", "warning", &error)) _exit(50);
        orb_check_cargo_warning(6);
        if (warn_counter != 0) _exit(10);
        if (pim_state.cargo_months[0] != 0) _exit(11);
        if (msg_visible) _exit(12);
    });
    EXPECT_EQ(status, -1);
}

TEST_F(Texts, ASatelliteTextIsDatedOnceAndReDated) {
    pim_state.launch_month[3] = 4;
    pim_state.launch_year[3] = 2012;
    char* t = orb_satellite_text(3);
    EXPECT_EQ(body(t), "SATELLITE 3DEADLINE 04/2012");
    // The placeholder is used up: a later call keeps the first date.
    pim_state.launch_month[3] = 7;
    EXPECT_EQ(orb_satellite_text(3), t);
    EXPECT_EQ(body(t), "SATELLITE 3DEADLINE 04/2012");
    // Re-dated just before its closing line.
    pim_state.launch_month[3] = 11;
    pim_state.launch_year[3] = 2013;
    orb_satellite_text_date(3);
    EXPECT_EQ(body(t), "SATELLITE 3DEADLINE 11/2013");
    EXPECT_EQ(body(txt_find_section(0, "SAT_", 9)), "X|") << "the next section untouched";
}

// Bodies too short for the date keep their bytes, and so does what
// follows them.
TEST_F(Texts, ShortBodiesAreLeftAlone) {
    for (int n : {9, 12}) {
        pim_state.launch_month[n] = 5;
        pim_state.launch_year[n] = 2011;
    }
    const std::string before(txt_file.text);
    EXPECT_EQ(body(orb_satellite_text(9)), "X|");
    orb_satellite_text_date(12);
    EXPECT_EQ(body(txt_find_section(0, "SAT_", 12)), "AB");
    EXPECT_EQ(std::string(txt_file.text), before);
}

// A body at the end of a text without its closing line or end mark: the
// scans stop at the text's end.
TEST_F(Texts, TheScansStopAtTheTextsEnd) {
    txt_free_str_file();
    tools::Bytes f = tools::str_file({tools::str_section(0, "SAT_", 3, "OK\n")}, false);
    const std::string tail = "TEXT SAT_0020\r\n[\r\nAB|/";
    f.insert(f.end(), tail.begin(), tail.end());
    disk->put("ENDS.STR", f);
    txt_load_str_file("ENDS");
    pim_state.launch_month[20] = 5;
    pim_state.launch_year[20] = 2011;
    const std::string before(txt_file.text);
    EXPECT_STREQ(orb_satellite_text(20), "AB|/");
    orb_satellite_text_date(20);
    EXPECT_EQ(std::string(txt_file.text), before);
}

TEST_F(Texts, ANewGameReadFromItsStateFileIsAtSecond2808000) {
    disk->put("PIM.PIM", tools::pim_new_game().bytes);
    pim_read_state();
    EXPECT_EQ(orb_elapsed_seconds(), 2808000);
    EXPECT_STREQ(pim_state.date_text, "12000001012010");
    // And a calendar advance of nothing spells the same date.
    orb_advance_calendar(0, 0, 0, 0, 0, 0, 1);
    EXPECT_STREQ(pim_state.date_text, "12000001012010");
}

}  // namespace
