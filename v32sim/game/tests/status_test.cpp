// The stores and status screen: the gauge states by health, the load,
// the leave on a key or button let go, and the stores text with and
// without unlimited stores, the ECM and the gun's heat.
#include "game_fixture.h"

#include "v32sim/engine/panel_look.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/status.h"
#include "v32sim/game/units.h"
#include "v32sim/game/wloade.h"
#include "v32sim/world/pages.h"

#include <string>
#include <vector>

namespace {

using v32test::GameVideoTest;

// ink() looks for the character '9', so the text colour must stay 9 unless ink() is changed with
// it. The background must be a different colour.
constexpr uint8_t kText = 9, kBack = 3;

// Kept outside the fixture so that the hooks, lambdas without captures, can return them and a test
// can change them between draws.
int16_t heat = 0, jammed = 0;

// The fixture for the stores and status screen. It starts the video with the real start-up fonts
// and the first weapon preset. Tests draw the screen, read a box of pixels with ink(), and compare
// it with the same text drawn by alone(), so no glyph shapes are written out here.
class Status : public GameVideoTest {
protected:
    void SetUp() override {
        GameVideoTest::SetUp();
        ASSERT_EQ(start(), 8);
        start_up_fonts();
        ASSERT_EQ(font_load_all(), 1);
        // Reading and drawing both go to the front page, where ink() and alone() work.
        page_src_front();
        page_dst_front();
        // Both panel colours become the text colour, so ink() finds text drawn in either of them.
        panel_colour_set[8] = kText, panel_colour_set[18] = kText;
        sim_in.unlimited_stores = 0;
        dmg_reset();
        wload_preset(0);
        status_camera = nullptr, status_viewport = nullptr, status_model = nullptr;
        heat = 0, jammed = 0;
        status_gun_heat_hook = [] { return heat; };
        status_gun_jammed_hook = [] { return jammed; };
        unit_shape_base = 0;
        clear(kBack);
    }
    void TearDown() override {
        // The hooks and pointers are global and would otherwise reach into the next test.
        status_gun_heat_hook = nullptr;
        status_gun_jammed_hook = nullptr;
        status_camera = nullptr, status_viewport = nullptr, status_model = nullptr;
        panel_regions = nullptr;
        panel_region_count = 0;
        GameVideoTest::TearDown();
    }
    // The text pixels of a box, '#' for the text colour.
    static std::vector<std::string> ink(int x, int y, int w, int h) {
        // Every pixel that is not in the text colour becomes '.', so the background and any
        // artwork do not affect a comparison.
        std::vector<std::string> rows = picture(x, y, w, h);
        for (auto& r : rows)
            for (char& c : r) c = c == '9' ? '#' : '.';
        return rows;
    }
    // Looks for the text colour only; a box with other colours in it still counts as blank.
    static bool blank(int x, int y, int w, int h) {
        for (const auto& r : ink(x, y, w, h))
            if (r.find('#') != std::string::npos) return false;
        return true;
    }
    // The same text drawn alone in the font.
    static std::vector<std::string> alone(const char* t, int16_t font, int x, int y, int w, int h) {
        // The whole screen is kept and put back, so a test can call this in the same check as
        // ink(), in whichever order the two are evaluated. The selected font, text colour and text
        // style stay changed.
        const std::vector<uint8_t> kept(screen(), screen() + 64000);
        clear(kBack);
        gr_select_font(font);
        draw_state.text_colour = kText;
        draw_state.text_style = GR_TEXT_TRANSPARENT;
        gr_draw_text(t, int16_t(x), int16_t(y));
        std::vector<std::string> r = ink(x, y, w, h);
        std::copy(kept.begin(), kept.end(), screen());
        return r;
    }
};

TEST_F(Status, GaugeStates) {
    // System 0 has three states: 66 and above gives 0, 33 to 65 gives 1, and 32 or less gives 2.
    // System 4 changes from 1 to 0 at 50. System 6 is still only in state 1 at health 0.
    struct Case {
        int16_t system, health, state;
    } cases[] = {
        {0, 100, 0}, {0, 66, 0}, {0, 65, 1}, {0, 33, 1}, {0, 32, 2}, {3, 0, 2},
        {4, 49, 1},  {4, 50, 0}, {6, 0, 1},  {5, 100, 0},
    };
    for (const Case& c : cases) {
        dmg_reset();
        dmg_percent[c.system] = c.health;
        status_gauge_states();
        EXPECT_EQ(status_gauge[c.system], c.state) << c.system << " at " << c.health;
    }
}

TEST_F(Status, TotalLoad) {
    // All counts are cleared first, so only the three set below add to the load.
    for (int16_t& c : wload_counts) c = 0;
    wload_counts[WLOAD_GUN] = 1350, wload_counts[WLOAD_CHAFF] = 30, wload_counts[WLOAD_FLARE] = 30;
    EXPECT_EQ(status_total_load(), 3600);
    EXPECT_EQ(status_load, 3600);
    wload_preset(0);
    // 14822, the same figure that the stores text must show after this preset.
    EXPECT_EQ(status_total_load(), 900 + 13922);
}

TEST_F(Status, LeavesOnceLetGo) {
    // Each step is one status_frame() call; an answer of 1 keeps the screen open. It closes on the
    // first frame without input after a button or key was down, so the press itself still answers
    // 1. A button already held at opening counts too.
    struct Step {
        int16_t buttons, key, answer;
    };
    struct Case {
        const char* label;
        std::vector<Step> steps;
    } cases[] = {
        {"a button held at opening", {{1, 0, 1}, {1, 0, 1}, {0, 0, 0}}},
        {"a key", {{0, 0, 1}, {0, 0, 1}, {0, 0x1F, 1}, {0, 0, 0}}},
        {"nothing", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        status_open();
        int n = 0;
        for (const Step& s : c.steps) EXPECT_EQ(status_frame(0, 0, s.buttons, s.key), s.answer) << c.label << " " << n++;
        status_close();
        EXPECT_EQ(status_model, nullptr);
    }
}

TEST_F(Status, StoresText) {
    status_draw_stores();
    EXPECT_EQ(ink(42, 128, 20, 6), alone("1350", font_4x6, 42, 128, 20, 6));
    EXPECT_EQ(ink(42, 144, 20, 6), alone("30", font_4x6, 42, 144, 20, 6));
    EXPECT_EQ(ink(142, 128, 20, 6), alone("OK", font_4x6, 142, 128, 20, 6));
    // The box is 22 wide because the five digits of 14822 take 20 pixels in the 4x6 font.
    EXPECT_EQ(ink(142, 144, 22, 6), alone(std::to_string(900 + 13922).c_str(), font_4x6, 142, 144, 22, 6));
    EXPECT_EQ(ink(134, 136, 20, 6), alone("LOAD", font_4x6, 134, 136, 20, 6));
    EXPECT_EQ(ink(142, 160, 30, 6), alone("COOL", font_4x6, 142, 160, 30, 6));
    // 300 is the last heat shown as COOL and 301 the first shown as HOT. A jam takes precedence
    // over both, even at a heat of 5000.
    struct Case {
        int16_t heat, jammed;
        const char* word;
    } cases[] = {{300, 0, "COOL"}, {301, 0, "HOT"}, {0, 1, "JAMMED"}, {5000, 1, "JAMMED"}};
    for (const Case& c : cases) {
        heat = c.heat, jammed = c.jammed;
        // The screen is wiped so that no pixels of the previous word are left in the box.
        clear(kBack);
        status_draw_stores();
        EXPECT_EQ(ink(142, 160, 30, 6), alone(c.word, font_4x6, 142, 160, 30, 6)) << c.word;
    }
    // Without the pod the ECM line must change from OK to LOST.
    wload_counts[WLOAD_ECM_POD] = 0;
    clear(kBack);
    status_draw_stores();
    EXPECT_EQ(ink(142, 128, 20, 6), alone("LOST", font_4x6, 142, 128, 20, 6));
}

TEST_F(Status, UnlimitedStores) {
    sim_in.unlimited_stores = 1;
    status_draw_stores();
    // The value returned is the font that was selected before the call, which shows what the
    // drawing left behind.
    EXPECT_EQ(gr_select_font(0), font_4x6) << "4x6 again after the mark";
    // Two characters of the 6x6 font, 12 pixels wide, stand in place of a number.
    const auto mark = [](int x, int y) { return alone("|}", font_6x6, x, y, 14, 6); };
    EXPECT_EQ(ink(42, 128, 14, 6), mark(42, 128));
    EXPECT_EQ(ink(42, 144, 14, 6), mark(42, 144));
    EXPECT_EQ(ink(42, 160, 14, 6), mark(42, 160));
    EXPECT_FALSE(blank(134, 120, 50, 14)) << "the ECM line is drawn";
    EXPECT_TRUE(blank(134, 136, 60, 30)) << "no LOAD and no AVENGER HEAT";
    // The counts of the weapon column too.
    clear(kBack);
    status_open();
    status_frame(0, 0, 0, 0);
    // The front page is selected again after the frame, so that ink() reads the finished screen.
    page_src_front();
    page_dst_front();
    // The five counts stand 29 rows apart: y 40, 69, 98, 127 and 156.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ink(228, 40 + 29 * i, 14, 6), mark(228, 40 + 29 * i)) << i;
    status_close();
}

TEST_F(Status, CountsOfTheWeaponColumn) {
    status_open();
    status_frame(0, 0, 0, 0);
    page_src_front();
    page_dst_front();
    // The counts of preset 0 from SetUp(), each with two digits and a leading zero.
    const char* want[5] = {"06", "02", "03", "02", "02"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ink(228, 40 + 29 * i, 14, 6), alone(want[i], font_6x6, 228, 40 + 29 * i, 14, 6)) << i;
    status_close();
}

}  // namespace
