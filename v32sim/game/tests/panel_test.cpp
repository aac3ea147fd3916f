// Panels: the events of a region by pointer and button, origin chaining,
// the keyboard selection, the sliders, what panel_draw copies, and the
// panel graphics by video code and campaign with their system errors.
#include "game_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/input.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/sound.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tools::Bytes;

// Drives the panel code through its globals: a test installs a list of regions, moves the pointer
// or the button with panel_update or the selection calls, and reads back events, slider values,
// knob places and page pixels. The regions, the pointer and the sound switches are shared state,
// and panel_options is edited in place by the code under test, so reset_panels runs both before
// and after each test. An update comes before a draw, because panel_draw copies out what the last
// panel_update redrew. The graphics test goes another way and loads files one by one to see which
// is asked for next.
void reset_panels() {
    panel_regions = nullptr;
    panel_region_count = 0;
    panel_selected = -1;
    panel_cursor = nullptr;
    panel_cursor_save = nullptr;
    panel_cursor_last = Rect{0, 0, 0, 0};
    panel_bitmaps = nullptr;
    panel_palette_kept = 0;
    panel_copy_palette_hook = nullptr;
    inp_pointer_x = inp_pointer_y = 0;
    sfx_voices = nullptr;
    sfx_enabled = 0;
    sfx_one_shot_count = sfx_continuous_count = 0;
    // The sliders keep their values in the panel_options table itself, so a test that drags one
    // would otherwise hand its value to the next. The tests count on 62, 62 and 31 at the start.
    panel_options[2].value = 62, panel_options[3].value = 62, panel_options[4].value = 31;
    // A knob of 0 stands for one not drawn yet; the selection then works out the knob's place from
    // the value.
    for (int k = 2; k <= 4; ++k) panel_options[k].knob = 0;
    // Puts back the label texts that the icon handlers change in the same table.
    panel_icons_init();
}

class Panels : public v32test::GameVideoTest {
protected:
    void SetUp() override {
        GameVideoTest::SetUp();
        reset_panels();
    }
    void TearDown() override {
        // The cursor is withdrawn by the panel code's own call while panel_cursor_save is still
        // set; reset_panels merely overwrites both pointers with null.
        panel_set_cursor(nullptr, 0);
        reset_panels();
        GameVideoTest::TearDown();
    }
};

// The events the recording handler saw, one update each.
std::vector<uint8_t> seen;
// Copies the event byte at the moment of the call, so the size of the list also tells how often
// the handler ran.
void record_events() { seen.push_back(panel_events); }

TEST_F(Panels, EventsOfARegion) {
    // The region covers 10 to 29 both ways: 29 is the last column inside and 30 the first outside.
    // Mask 0x7F lets through each event bit the steps expect.
    PanelRegion list[1] = {{10, 10, 20, 20, record_events, 0x7F, 0, nullptr, 0, 0}};
    panel_set_regions(list, 1);
    struct Step {
        int16_t x, y, button, redraw;
        uint8_t want;
        const char* label;
    } steps[] = {
        {15, 15, 1, 0, 0x05, "the button goes down inside"},
        {16, 15, 1, 0, 0x09, "held inside"},
        {16, 15, 0, 0, 0x11, "released inside: a click"},
        {16, 15, 0, 0, 0x01, "inside, button up"},
        {29, 29, 1, 0, 0x05, "pressed at the far corner"},
        {30, 29, 1, 0, 0x22, "moved off with the button down: cancelled"},
        {30, 29, 0, 0, 0x02, "released outside: no click"},
        {20, 20, 1, 0, 0x05, "pressed again"},
        {40, 20, 1, 0, 0x22, "off"},
        {20, 20, 1, 0, 0x05, "back with the button still down: a press again"},
        {20, 20, 0, 1, 0x51, "released during a redraw-all"},
        {50, 50, 0, 1, 0x42, "redraw-all outside"},
    };
    // The steps form one sequence and cannot be reordered: whether a button reads as pressed, held
    // or released depends on the step before. The byte is a sum of bits, so 0x51 is redraw-all
    // 0x40, release 0x10 and inside 0x01.
    for (const Step& s : steps) {
        seen.clear();
        panel_update(s.x, s.y, s.button, s.redraw);
        ASSERT_EQ(seen.size(), 1u) << s.label;
        EXPECT_EQ(seen[0], s.want) << s.label;
        // panel_hover holds the index of the region under the pointer, here 0, or -1 when there is
        // none.
        EXPECT_EQ(panel_hover, (seen[0] & PANEL_INSIDE) ? 0 : -1) << s.label;
    }
    // A mask that misses the events keeps the handler quiet.
    list[0].mask = PANEL_REDRAW;
    // The button was up in the last step, so this is a fresh press with events 0x05. None of these
    // bits is in the new mask: the handler is not called and the region is not noted as redrawn.
    seen.clear();
    panel_update(15, 15, 1, 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(panel_redrawn[0], 0);
}

TEST_F(Panels, OriginChainingAndTheTables) {
    panel_set_regions(panel_options, PANEL_OPTIONS_REGIONS);
    struct Row {
        int16_t region;
        Rect want;
    } rows[] = {
        {0, {54, 45, 218, 143}}, {1, {67, 67, 83, 82}},   {2, {70, 72, 78, 18}},  {4, {70, 126, 78, 18}},
        {8, {162, 133, 18, 18}}, {12, {188, 139, 71, 7}}, {13, {153, 157, 24, 26}},
    };
    // panel_walk_to leaves the region's place on the screen in panel_rect, with the chained
    // origins already added; the table itself holds relative places.
    for (const Row& r : rows) {
        panel_walk_to(r.region);
        EXPECT_EQ(panel_rect.x, r.want.x) << r.region;
        EXPECT_EQ(panel_rect.y, r.want.y) << r.region;
        EXPECT_EQ(panel_rect.width, r.want.width) << r.region;
        EXPECT_EQ(panel_rect.height, r.want.height) << r.region;
    }
    EXPECT_EQ(panel_options[2].value, 62);
    EXPECT_EQ(panel_options[3].value, 62);
    EXPECT_EQ(panel_options[4].value, 31);
    // An absolute region starts a new origin.
    PanelRegion list[3] = {{100, 100, 10, 10, nullptr, 0, 0, nullptr, 0, 0},
                           {5, 6, 10, 10, nullptr, 0, PANEL_ABSOLUTE, nullptr, 0, 0},
                           {1, 2, 3, 4, nullptr, 0, 0, nullptr, 0, 0}};
    panel_set_regions(list, 3);
    // Chained to region 0, this region would lie at 105, 106. PANEL_ABSOLUTE drops that origin,
    // and region 2 then counts from the new one: 5 + 1 = 6 and 6 + 2 = 8.
    panel_walk_to(1);
    EXPECT_EQ(panel_rect.x, 5);
    panel_walk_to(2);
    EXPECT_EQ(panel_rect.x, 6);
    EXPECT_EQ(panel_rect.y, 8);
    panel_set_regions(panel_end, PANEL_END_REGIONS);
    panel_walk_to(3);
    EXPECT_EQ(panel_rect.x, 80);
    EXPECT_EQ(panel_rect.y, 70);
}

TEST_F(Panels, KeyboardSelection) {
    // Installing the list takes the pointer to the first selectable
    // region: the first slider's knob.
    EXPECT_EQ(panel_set_regions(panel_options, PANEL_OPTIONS_REGIONS), 1);
    // panel_selected counts within panel_selectable, not within the region list: entry 0 is region
    // 2, the first slider.
    EXPECT_EQ(panel_selected, 0);
    // The slider starts at x 70, its track 4 further in, and the value 62 puts the knob at 136;
    // the pointer goes 3 into the knob, to 139. Vertically it takes the middle of the 18 lines
    // from 72.
    EXPECT_EQ(inp_pointer_x, 62 + 70 + 4 + 3);
    EXPECT_EQ(inp_pointer_y, 72 + 9);
    // From outside every selectable region the first Tab only goes to the
    // nearest (the exit icon), the second advances from there.
    inp_pointer_x = 165, inp_pointer_y = 190;
    EXPECT_EQ(panel_select_next(), 0);
    EXPECT_EQ(panel_selected, 7);
    EXPECT_EQ(inp_pointer_x, 153 + 12);
    EXPECT_EQ(inp_pointer_y, 157 + 13);
    EXPECT_EQ(panel_select_next(), 1);
    EXPECT_EQ(panel_selected, 0);
    EXPECT_EQ(panel_select_next(), 1);
    EXPECT_EQ(panel_selected, 1);
    EXPECT_EQ(panel_select_prev(), 1);
    EXPECT_EQ(panel_select_prev(), 1);
    EXPECT_EQ(panel_selected, 7) << "from the first entry back to the last";
    // Shift+Tab with none selected selects the last.
    panel_selected = -1;
    EXPECT_EQ(panel_select_prev(), 1);
    EXPECT_EQ(panel_selected, 7);
    // A slider whose knob was drawn: the pointer goes to its knob.
    panel_options[3].knob = 100;
    inp_pointer_x = 110, inp_pointer_y = 103;
    // The step starts from the region under the pointer, not from the old panel_selected: that was
    // 7, from which the list would wrap to entry 0, yet region 4 is chosen.
    panel_select_next();
    EXPECT_EQ(panel_selectable[panel_selected], 4) << "the pointer was in region 3";
    panel_select_prev();
    // A knob already drawn at 100 is used as it is, again with 3 added, and the slider's value
    // plays no part.
    EXPECT_EQ(inp_pointer_x, 103);
    // No selectable region: the pointer stays.
    PanelRegion none[2] = {{0, 0, 320, 200, nullptr, 0, 0, nullptr, 0, 0}, {5, 5, 9, 9, nullptr, 0, 0, nullptr, 0, 0}};
    inp_pointer_x = 33, inp_pointer_y = 44;
    EXPECT_EQ(panel_set_regions(none, 2), 0);
    EXPECT_EQ(panel_select_next(), 0);
    EXPECT_EQ(panel_select_prev(), 0);
    EXPECT_EQ(inp_pointer_x, 33);
    EXPECT_EQ(inp_pointer_y, 44);
}

// The pointer holds the knob 4 from its left edge, and the knob stays between 74 and 136, so the
// value is the knob minus 74 and runs from 0 to 62. Pressed at 100, the knob goes to 96, and the
// release stores 96 - 74 = 22. At 147 the knob would be at 143 and is held at 136.
TEST_F(Panels, SlidersStopAtTheirEndsAndChangeOnRelease) {
    ASSERT_EQ(start(), 8);
    panel_set_regions(panel_options, PANEL_OPTIONS_REGIONS);
    // A redraw-all sets the knobs from the values; reset_panels had left them at 0.
    panel_update(0, 0, 0, 1);
    EXPECT_EQ(panel_options[2].knob, 70 + 4 + 62);
    EXPECT_EQ(panel_options[4].knob, 70 + 4 + 31);
    struct Step {
        int16_t x, button;
        int16_t result, value, knob;
        const char* label;
    } steps[] = {
        {100, 1, 0, 62, 96, "pressed: the knob follows"},
        {90, 1, 0, 62, 86, "dragged: the value waits"},
        {100, 0, 1, 22, 96, "released inside: the value"},
        {147, 1, 0, 22, 136, "past the right end"},
        {147, 0, 1, 62, 136, "released: 62"},
        {70, 1, 0, 62, 74, "past the left end"},
        {70, 0, 1, 0, 74, "released: 0"},
        {70, 0, 0, 0, 74, "nothing pressed: nothing changes"},
        {120, 1, 0, 0, 116, "pressed again"},
        {200, 1, 0, 0, 74, "off the region: the knob goes back"},
        {200, 0, 0, 0, 74, "released outside: no change"},
    };
    // Each step carries on from the last. The result is the slider's number when a release inside
    // changes it and 0 otherwise; after a drag off the region the knob returns to the place of the
    // stored value, here 74 for 0.
    for (const Step& s : steps) {
        EXPECT_EQ(panel_update(s.x, 80, s.button, 0), s.result) << s.label;
        EXPECT_EQ(panel_options[2].value, s.value) << s.label;
        EXPECT_EQ(panel_options[2].knob, s.knob) << s.label;
    }
    // Each slider names itself.
    panel_update(110, 80 + 27, 1, 0);
    EXPECT_EQ(panel_update(110, 80 + 27, 0, 0), 2);
    panel_update(110, 80 + 54, 1, 0);
    EXPECT_EQ(panel_update(110, 80 + 54, 0, 0), 3);
    EXPECT_EQ(panel_options[4].value, 106 - 74);
}

// The copies panel_draw makes, as the recording driver logs them.
std::vector<std::string> copies(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // The test is for a prefix: rfind from position 0 can match only at the start. The space after
    // the 4 keeps out entries whose number merely begins with 4.
    for (const std::string& l : lines)
        if (l.rfind("4 ", 0) == 0) out.push_back(l);
    return out;
}

// Draws nothing on purpose: a region counts as redrawn because its handler was called, whatever
// the handler did.
void mark() {}

TEST_F(Panels, DrawCopiesWhatWasRedrawn) {
    ASSERT_EQ(start(8, "recorder"), 8);
    // Region 0 listens only to redraw-all, the other two only to the pointer inside. So the
    // pointer at 35, 35, which is inside region 0 as well, runs region 1 alone, placed at 20 + 10
    // = 30 both ways.
    PanelRegion list[3] = {{20, 20, 100, 80, mark, PANEL_REDRAW, 0, nullptr, 0, 0},
                           {10, 10, 20, 10, mark, PANEL_INSIDE, 0, nullptr, 0, 0},
                           {10, 40, 20, 10, mark, PANEL_INSIDE, 0, nullptr, 0, 0}};
    panel_set_regions(list, 3);
    struct Case {
        int16_t x, y, redraw;
        std::vector<std::string> want;
        const char* label;
    } cases[] = {
        {0, 0, 1, {"4 0 0 320 200"}, "redraw-all: the whole screen once"},
        {35, 35, 0, {"4 30 30 20 10"}, "only the region under the pointer"},
        {0, 0, 0, {}, "nothing ran"},
    };
    for (const Case& c : cases) {
        panel_update(c.x, c.y, 0, c.redraw);
        // Clears the log after the update, so that it holds only what panel_draw itself sends to
        // the driver.
        vd_record_clear();
        panel_draw(0);
        EXPECT_EQ(copies(log_lines()), c.want) << c.label;
    }
    // Region 0 redrawn counts as a full redraw.
    list[0].mask = PANEL_INSIDE;
    // The point 25, 25 is in region 0 but left of and above region 1. The region is only 100 by
    // 80, yet the copy is of all 320 by 200.
    panel_update(25, 25, 0, 0);
    vd_record_clear();
    panel_draw(0);
    EXPECT_EQ(copies(log_lines()), (std::vector<std::string>{"4 0 0 320 200"}));
}

TEST_F(Panels, ThePointerNeverStaysOnTheHandlersPage) {
    ASSERT_EQ(start(), 8);
    std::string error;
    put("GAME/ptr.bmp", tools::bitmap_set_file({{4, 3, Bytes(12, 9)}}, {}, &error));
    BitmapSet set = bm_load_set("ptr.bmp");
    ASSERT_NE(set, nullptr) << error;
    // Handlers draw on the front page (the screen); the back page takes
    // what panel_draw copies.
    const uint16_t back_seg = draw_state.back_page;
    ASSERT_NE(back_seg, draw_state.front_page);
    uint8_t* back = page(back_seg);
    ASSERT_EQ(panel_set_cursor(set[0], 0), 1);
    PanelRegion list[1] = {{0, 0, 320, 200, nullptr, 0, 0, nullptr, 0, 0}};
    panel_set_regions(list, 1);
    clear(3);
    panel_update(100, 50, 0, 1);
    // The draw puts the pointer on the front page, copies to the back page and then restores the
    // front, so the two pages must differ here by exactly the pointer.
    panel_draw(0);
    EXPECT_EQ(back[50 * 320 + 100], 9) << "the pointer copied out";
    EXPECT_EQ(back[50 * 320 + 99], 3);
    EXPECT_EQ(at(100, 50), 3) << "the handlers' page got its background back";
    // Moved: the old place is copied from the clean page.
    panel_update(200, 100, 0, 0);
    panel_draw(0);
    EXPECT_EQ(back[50 * 320 + 100], 3);
    // The picture is 4 by 3, so 203, 102 is its last pixel with the top left corner at 200, 100.
    EXPECT_EQ(back[102 * 320 + 203], 9);
    EXPECT_EQ(at(203, 102), 3);
    // Centred on the pointer, cut at the screen's corner.
    panel_cursor_centred = 1;
    panel_update(0, 0, 0, 1);
    panel_draw(0);
    EXPECT_EQ(panel_cursor_last.x, 0);
    // Centring takes off half the size: 4 / 2 = 2 columns and 3 / 2 = 1 line fall off the screen,
    // which leaves 2 by 2.
    EXPECT_EQ(panel_cursor_last.width, 2);
    EXPECT_EQ(panel_cursor_last.height, 2);
    EXPECT_EQ(back[0], 9);
    EXPECT_EQ(at(0, 0), 3);
    panel_cursor_centred = 0;
    bm_free_set(set);
}

Bytes rgb(uint8_t seed) {
    Bytes b(768);
    // Kept to six bits, as the VGA palette takes them. With seed 8 the bytes run 8, 15, 22 and
    // come back to 0 at index 8, since 8 + 56 = 64.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((seed + i * 7) & 0x3F);
    return b;
}

// The files are wanted in a fixed order, colour set, palette, bitmaps, and each is added only
// after the error that names it. In 256 colours the campaign picks the first letter of the names,
// e for 1 and d for 3; in the other modes the names come from the video code alone, and codes 1
// and 2 share part16.bmp.
TEST_F(Panels, GraphicsByVideoCodeAndCampaign) {
    ASSERT_EQ(start(), 8);
    std::string error;
    const Bytes bitmaps = tools::bitmap_set_file({{2, 2, Bytes(4, 5)}}, {}, &error);
    ASSERT_FALSE(bitmaps.empty()) << error;
    struct Case {
        uint8_t code, colour256, campaign;
        const char *set, *palette, *bitmaps;
        int palette_line, bitmap_line;
    } cases[] = {
        {8, 1, 1, "esimovl.dat", "epart.pal", "epart.bmp", 48, 59},
        {8, 1, 3, "dsimovl.dat", "dpart.pal", "dpart.bmp", 48, 59},
        {2, 0, 3, "simovl16.dat", "part16.pal", "part16.bmp", 75, 85},
        {1, 0, 1, "simovl4.dat", "part4.pal", "part16.bmp", 75, 85},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.set);
        control_prefs.campaign = c.campaign;
        auto run = [&] {
            draw_state.video_mode = c.code;
            draw_state.colour256 = c.colour256;
            panel_load_graphics();
        };
        auto error_of = [&] {
            clear_screen();
            EXPECT_EQ(exit_status(run), 0) << label;
            return screen_text();
        };
        const std::string head =
            "A system error has occured.  Please write down the\nfollowing data and contact Sovrel Customer Support:\n";
        EXPECT_EQ(error_of(), head + "UTIL:237 (" + c.set + ")\n") << label;
        // One leading byte and 56 colours. Colour n is byte n + 1, so panel_colour(55) reads the
        // last byte, 100 + 56 = 156.
        Bytes set(57);
        for (size_t i = 0; i < set.size(); ++i) set[i] = uint8_t(100 + i);
        put(std::string("GAME/") + c.set, set);
        EXPECT_EQ(error_of(), head + "ALERTGFX:" + std::to_string(c.palette_line) + " (" + c.palette + ")\n") << label;
        put(std::string("GAME/") + c.palette, tools::palette_file(std::string(gr_palette_tag(c.code)).substr(4, 3), rgb(c.code), &error));
        EXPECT_EQ(error_of(), head + "ALERTGFX:" + std::to_string(c.bitmap_line) + " (" + c.bitmaps + ")\n") << label;
        put(std::string("GAME/") + c.bitmaps, bitmaps);
        run();
        EXPECT_NE(panel_bitmaps, nullptr) << label;
        EXPECT_EQ(panel_colour_set[0], 100) << label;
        EXPECT_EQ(panel_colour(55), 156) << label;
        EXPECT_EQ(panel_palette_kept, c.colour256) << label;
        if (c.colour256) {
            // The kept 96 bytes go over a picture's palette.
            uint8_t picture[768] = {};
            EXPECT_EQ(panel_copy_palette(picture), panel_palette) << label;
            EXPECT_EQ(std::memcmp(picture, rgb(c.code).data(), 96), 0) << label;
            // The loaded palette has 40 at byte 96, (8 + 96 x 7) & 0x3F, so a 0 here shows that
            // the copy stopped after 32 colours.
            EXPECT_EQ(picture[96], 0) << label;
            draw_state.colour256 = 0;
            EXPECT_EQ(panel_copy_palette(picture), nullptr) << label;
        }
        bm_free_set(panel_bitmaps);
        panel_bitmaps = nullptr;
        panel_palette_kept = 0;
        panel_copy_palette_hook = nullptr;
        // Without the removal the last case would find the part16.bmp of the one before, and its
        // missing-bitmaps error would not come.
        for (const char* f : {c.set, c.palette, c.bitmaps}) std::filesystem::remove(root / "GAME" / f);
    }
    control_prefs.campaign = 0;
}

TEST_F(Panels, OptionIconsToggleTheirLabels) {
    panel_set_regions(panel_options, PANEL_OPTIONS_REGIONS);
    EXPECT_STREQ(panel_options[PANEL_SOUND_LABEL].text, "SOUNDS OFF");
    panel_sound_icon();
    EXPECT_STREQ(panel_options[PANEL_SOUND_LABEL].text, "SOUNDS ON");
    // Bits 0x01 and 0x02 are pointer inside and pointer outside. An update carries one or the
    // other, so a region with this mask is called wherever the pointer is.
    EXPECT_EQ(panel_options[PANEL_SOUND_LABEL].mask, 0x03);
    EXPECT_EQ(sfx_is_enabled(), 1);
    panel_sound_icon();
    EXPECT_STREQ(panel_options[PANEL_SOUND_LABEL].text, "SOUNDS OFF");
    EXPECT_EQ(sfx_is_enabled(), 0);
    // No stick and no mouse: the labels stay.
    panel_joystick_icon();
    panel_mouse_icon();
    EXPECT_STREQ(panel_options[PANEL_JOYSTICK_LABEL].text, "JOYSTICK OFF");
    EXPECT_STREQ(panel_options[PANEL_MOUSE_LABEL].text, "MOUSE OFF");
    // The result is the new state of the switch, so two calls bring it back to off.
    EXPECT_EQ(panel_toggle_icon(PANEL_VIEW_LABEL), 1);
    EXPECT_EQ(panel_toggle_icon(PANEL_VIEW_LABEL), 0);
    panel_icons_init();
    EXPECT_STREQ(panel_options[PANEL_VIEW_LABEL].text, "VIEW OFF");
}

}  // namespace
