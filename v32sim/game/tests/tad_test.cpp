// The target display: the markers that tell which units were really seen
// (one pixel or the 2 x 2 block), candidates and the target key, a target
// lost to the window or the range replaced at once, the range and name
// texts, the line of sight of undrawn threats one eighth a frame, and
// the drawing of the box, the close-up window and the empty window. The
// scene is drawn for real: cubes of one colour in front of the camera.
#include "unit_fixture.h"

#include "v32sim/engine/panel_look.h"
#include "v32sim/files/mem.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/tad.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/views.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using v32test::UnitTest;

// Distinct colour numbers, so that one pixel read back tells whether the background, a tank or the
// hill was painted there last.
constexpr uint8_t kBack = 3, kTank = 9, kHill = 12;
constexpr uint8_t kWindow = 220, kEmpty = 221, kEnemyName = 222, kFriendName = 223, kRangeText = 224;
// These numbers follow the order of the shapes loaded in SetUp: the 100 cube in the tank colour is
// shape 0, the 500 cube in the hill colour is shape 1.
constexpr uint16_t kCube = 0, kBigCube = 1;
constexpr int kUnits = 13;  // 0 the base, 1 the aircraft, 2..12 tanks

// A loaded mission and a 320 x 140 view. A test places cubes with show(), draws them and runs the
// display with frame(), then reads pixels, flags or tad_target. Unit n uses display object slot n,
// so one number serves for both.
class Tad : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        ASSERT_EQ(start(), 8);
        start_up_fonts();
        ASSERT_EQ(font_load_all(), 1);
        page_src_front();
        page_dst_front();
        r3_fill_polygon_hook = gr_fill_polygon;
        v32test::ShapeTest::load(0, {tools::shape_cube(100, kTank), tools::shape_cube(500, kHill)});
        tools::MissionDesc m = mission();
        // mission() already holds units 0 and 1, so counting from 2 adds eleven tanks and makes
        // thirteen units.
        for (int i = 2; i < kUnits; ++i) m.units.push_back({0x10, 0, 0, 0x40, 1});
        UnitTest::load(m);
        // The index is the colour number plus 1. Window, empty window, the two name colours and
        // the range text get different values, so a test can tell by colour alone which part was
        // drawn.
        panel_colour_set[1 + TAD_COLOUR_WINDOW] = kWindow;
        panel_colour_set[1 + TAD_COLOUR_EMPTY] = kEmpty;
        panel_colour_set[1 + TAD_COLOUR_ENEMY] = kEnemyName;
        panel_colour_set[1 + TAD_COLOUR_FRIEND] = kFriendName;
        panel_colour_set[1 + 1] = kRangeText;
        view_state = ViewState{};
        view_state.cockpit = 1;
        view_window = {0, 319, 0, 139};
        view->window_x = 0, view->window_y = 0, view->window_width = 320, view->window_height = 140;
        own = DisplayObject{};
        own.position = {0, 0, 500};  // above 450: the screen boxes are filled
        flight_state = FlightState{};
        flight_state.object = &own;
        tad_camera = nullptr, tad_viewport = nullptr;
        tad_init();
        // Zeroed after tad_init, so a later check of the counts sees what the test's own frames
        // marked for copying.
        dirty_count = dirty_count_second = 0;
        draw_state.clip_enable = 1;
        clear(kBack);
    }
    void TearDown() override {
        render_before_hook = render_after_hook = nullptr;
        r3_draw_callback_hook = nullptr;
        tad_target_hook = nullptr;
        tad_flight_ended_hook = nullptr;
        tad_camera = nullptr, tad_viewport = nullptr;
        // own is a member of the fixture and ends with it, so the global pointer to it has to be
        // dropped here.
        flight_state.object = nullptr;
        UnitTest::TearDown();
    }
    // Unit n shown with a cube at (x, y): its display object is slot n.
    DisplayObject75* show(int n, int32_t x, int32_t y, uint16_t shape = kCube) {
        // The record is rewritten whole, so TAD_VISIBLE and other flags of an earlier frame are
        // gone after this call.
        DisplayObject75* o = &dobj_projectiles[n];
        *o = DisplayObject75{};
        o->obj.shape = shape;
        o->obj.radius = ts_radius(shape);
        o->obj.position = {x, y, 0};
        o->obj.draw_flags = DOBJ_WANTS_BOX;
        o->obj.draw_callback = TAD_DRAW_CALLBACK;
        // This link is what makes the unit shown; tests hide a unit again by writing
        // UNIT_NO_OBJECT here.
        unit(n)->display_object = uint8_t(n);
        return o;
    }
    // One frame: the scene far to near (the order given), then the update.
    void frame(std::vector<DisplayObject*> list, int16_t pages = 0) {
        // With zero angles the camera looks along +y, so a unit's y is its distance ahead and its
        // x the offset to the side.
        camera->position = own.position;
        camera->angles = {0, 0, 0};
        r3_set_view(view);
        draw_state.clip_enable = 1;
        // Objects are painted in list order, so a nearer one must come later to cover a farther
        // one together with its marker.
        r3_render_list(view, list.data(), int16_t(list.size()));
        // The update has to follow the drawing, because it judges visibility by the markers the
        // scene left in the page.
        tad_update(pages);
    }
    std::vector<DisplayObject*> objects(std::initializer_list<int> units) {
        std::vector<DisplayObject*> l;
        for (int n : units) l.push_back(&dobj_projectiles[n].obj);
        return l;
    }
    static bool visible(int n) { return (dobj_projectiles[n].obj.state_flags & TAD_VISIBLE) != 0; }
    // The area is half open: columns x to x + w - 1 and rows y to y + h - 1.
    static bool any_of(uint8_t colour, int x, int y, int w, int h) {
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                if (at(c, r) == colour) return true;
        return false;
    }
    DisplayObject own{};
};

TEST_F(Tad, MarkersTellWhatWasSeen) {
    for (uint8_t four : {0, 1}) {
        SCOPED_TRACE(four ? "2 x 2 marker" : "one-pixel marker");
        tad_four_pixel = four;
        clear(kBack);
        show(2, 0, 3000);
        show(3, 0, 1500, kBigCube);  // the hill in front of unit 2
        show(4, 3000, 4000);
        // Far to near: 4000, 3000, 1500. The hill is painted last, over unit 2 and its marker,
        // while unit 4 stands 3000 to the side and stays clear of it.
        frame(objects({4, 2, 3}));
        EXPECT_FALSE(visible(2)) << "covered by the hill";
        EXPECT_TRUE(visible(3));
        EXPECT_TRUE(visible(4));
        const DisplayObject75& o = dobj_projectiles[4];
        EXPECT_EQ(at(o.screen_x, o.screen_y), kTank) << "the marker taken away again";
        // One right and one down is the far corner of the 2 x 2 block, so a marker restored in its
        // first pixel alone would be noticed here.
        EXPECT_EQ(at(o.screen_x + 1, o.screen_y + 1), kTank);
        const DisplayObject75& hill = dobj_projectiles[3];
        EXPECT_EQ(at(hill.screen_x, hill.screen_y), kHill);
        EXPECT_EQ(at(hill.screen_x + 1, hill.screen_y + 1), kHill);
    }
    // Without a marker written nothing is tested.
    tad_four_pixel = 0;
    // The flag is set by hand and the callback removed. A frame that wrote no marker for the unit
    // must leave the flag as it was, not clear it.
    dobj_projectiles[4].obj.state_flags = TAD_VISIBLE;
    dobj_projectiles[4].obj.draw_callback = 0;
    frame(objects({4}));
    EXPECT_TRUE(visible(4));
}

TEST_F(Tad, TheTargetKeyCyclesThroughTheCandidates) {
    struct Case {
        const char* label;
        std::vector<int> shown;
        int current;
        std::vector<int> after_each_key;
    } cases[] = {
        {"5, 9, 12 with 9 current", {5, 9, 12}, 9, {12, 5, 9}},
        {"no target: the lowest first", {5, 9, 12}, -1, {9, 12, 5}},
        {"one candidate, already current, stays", {9}, 9, {9, 9}},
        {"none", {}, -1, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Units shown by the case before would still count as shown, so the tanks are hidden
        // first.
        for (int n = 2; n < kUnits; ++n) unit(n)->display_object = UNIT_NO_OBJECT;
        std::vector<DisplayObject*> list;
        // Units 5, 9 and 12 land at x -900, 300 and 1200, far enough apart that none covers
        // another.
        for (int n : c.shown) list.push_back(&show(n, (n - 8) * 300, 4000)->obj);
        frame(list);
        // The frame above may already have chosen a target. It is cleared and a second frame run,
        // to see the choice made with no key pressed.
        if (c.current < 0) {
            tad_target = -1;
            tad_request = 0;
            frame(list);
            ASSERT_EQ(tad_target, c.shown.empty() ? -1 : c.shown[0]) << "chosen without the key";
        } else {
            tad_target = int16_t(c.current);
        }
        // From 9 the key moves up to 12, finds nothing higher, wraps to 5 and then reaches 9
        // again. tad_request back at 0 shows that the frame has used up the key press.
        for (int want : c.after_each_key) {
            tad_next_target();
            frame(list);
            EXPECT_EQ(tad_target, want);
            EXPECT_EQ(tad_request, 0);
        }
        tad_target = -1;
    }
}

TEST_F(Tad, ALostTargetIsReplacedAtOnce) {
    struct Case {
        const char* label;
        int32_t x, y;
        int16_t window_x1;  // the 3D window's right edge
        int16_t target;
    } cases[] = {
        {"still in the window", 0, 5000, 319, 5},
        {"beside the view", 8000, 4000, 319, 9},
        {"drawn, but right of the 3D window", 1500, 4000, 199, 9},
        {"at 16,398", 0, 16398, 319, 5},
        {"past 16,398", 0, 16399, 319, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One case narrows the window to 199, so the full width is put back before the first
        // frame.
        view_window = {0, 319, 0, 139};
        show(5, 0, 3000);
        show(9, 600, 4000);
        // Unit 5 starts in front at 3000 and is drawn last. It then moves behind or beside unit 9,
        // which is why the second list is the other way round.
        frame(objects({9, 5}));
        tad_target = 5;
        tad_redraw = 0;
        // Moved in place and not through show(), so the flags from the first frame are still set
        // when the target is judged again.
        dobj_projectiles[5].obj.position = {c.x, c.y, 0};
        view_window.x1 = c.window_x1;
        frame(objects({5, 9}));
        EXPECT_EQ(tad_target, c.target);
        EXPECT_EQ(tad_redraw, c.target != 5 ? TAD_SCREEN_PAGES : 0) << "a change redraws the window on both pages";
    }
    view_window = {0, 319, 0, 139};
    unit(5)->status |= UNIT_DESTROYED;
    // The last case left unit 5 past the range limit. Back at 3000 it is near and in front, so the
    // destroyed bit alone can rule it out.
    show(5, 0, 3000);
    tad_target = 5;
    frame(objects({9, 5}));
    EXPECT_EQ(tad_target, 9) << "destroyed";
    // A non-zero answer drops the target and both candidate numbers, although unit 9 is still
    // drawn.
    tad_flight_ended_hook = [] { return int16_t(1); };
    frame(objects({9, 5}));
    EXPECT_EQ(tad_target, -1) << "the flight has ended";
    EXPECT_EQ(tad_next, -1);
    EXPECT_EQ(tad_wrap, -1);
}

TEST_F(Tad, RangeAndNameTexts) {
    struct Case {
        int32_t y;
        uint8_t status;
        const char* range;
        bool named;
    } cases[] = {
        {4100, 0x40, "2500M", true},
        {41, 0x40, "25M", true},
        {16398, 0x40, "9998M", true},
        {16399, 0x40, "", false},
        {4100, 0x40 | UNIT_DESTROYED, "", false},
    };
    // The texts come straight from tad_target, with no frame in between. 41 units of distance make
    // 25M: 4100 gives 2500, and 16398 gives 9998.8, cut to 9998. The aircraft is 500 up, yet y 41
    // still reads 25M, so height does not count.
    for (const Case& c : cases) {
        show(2, 0, c.y);
        unit(2)->status = c.status;
        tad_target = 2;
        EXPECT_STREQ(tad_range_text(), c.range) << c.y;
        EXPECT_STREQ(tad_target_name(), c.named ? object_types[0].name : "") << c.y;
        // The unit is returned even when it is destroyed or out of range; in those rows just the
        // texts are blank.
        EXPECT_EQ(tad_current_target(), unit(2));
    }
    tad_target = -1;
    EXPECT_STREQ(tad_range_text(), "");
    EXPECT_STREQ(tad_target_name(), "");
    EXPECT_EQ(tad_current_target(), nullptr);
    EXPECT_EQ(tad_target_hook(), nullptr) << "the weapons ask the display";
}

TEST_F(Tad, AHiddenTankIsNotOffered) {
    show(2, 0, 4000);
    show(3, 0, 2000, kBigCube);
    unit(3)->status |= UNIT_DESTROYED;  // the hill is no candidate itself
    frame(objects({2, 3}));
    EXPECT_FALSE(visible(2));
    EXPECT_EQ(tad_target, -1);
    EXPECT_EQ(tad_wrap, -1);
    // Unit 3 keeps its display object but is left off the list, so nothing paints over unit 2's
    // marker.
    frame(objects({2}));  // the hill gone
    EXPECT_EQ(tad_target, 2);
}

TEST_F(Tad, UndrawnThreatsAreTestedByLineOfSight) {
    struct Case {
        const char* label;
        uint8_t kind;
        int unit;
        uint16_t frame;
        bool becomes_visible;
    } cases[] = {
        {"missile site, its frame", 0x16, 5, 5, true},
        {"missile site, the frame 8 later", 0x16, 5, 13, true},
        {"missile site, another frame", 0x16, 5, 6, false},
        {"missile site, 4 frames off", 0x16, 5, 1, false},
        {"jet", 0x14, 10, 2, true},
        {"missile vehicle", 0x15, 3, 3, true},
        {"gun site", 0x19, 4, 4, true},
        {"Scud", 0x1A, 6, 6, true},
        {"tank: not a threat tested", 0x10, 5, 5, false},
        {"friendly missile site", 0x06, 5, 5, false},
    };
    // A unit has its turn when the low three bits of the frame count equal those of its number:
    // unit 5 in frames 5 and 13, unit 10 in frame 2. Frame 1 shares two low bits with unit 5, so
    // that row rules out a turn every four frames.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int n = 2; n < kUnits; ++n) unit(n)->display_object = UNIT_NO_OBJECT;
        unit(c.unit)->kind = c.kind;
        DisplayObject75* o = show(c.unit, 0, 6000);
        o->obj.state_flags = 0;
        unit_frame_count = c.frame;
        // Without a rendered scene no marker can be written, so a flag that appears must come from
        // the line of sight.
        tad_update(2);  // not drawn this frame
        EXPECT_EQ(visible(c.unit), c.becomes_visible);
        EXPECT_EQ(tad_target, -1) << "not drawn: no candidate";
        // The cases share one mission, so the unit is made a tank again for the rows that follow.
        unit(c.unit)->kind = 0x10;
    }
}

TEST_F(Tad, AThreatBehindAHillIsNotVisible) {
    tools::TerrainShape hill = tools::terrain_hill();
    hill.shape.scale_shift = 2;
    put("GAME/ter.dat", tools::terrain_table_file({hill}));
    ASSERT_EQ(ts_load_set(0, "ter.dat"), 0);
    ter_load("ter.dat");
    ASSERT_NE(ter_table, nullptr);
    auto* carrier = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
    carrier->draw_flags = DOBJ_WORLD_SHAPE;
    carrier->position = {0, 0, 0};
    world_solid_list[0] = carrier;
    world_solid_count = 1;
    // Aircraft and threat are both at height 100, 8000 either side of the origin where the hill
    // stands, so the line between them runs through it. Their distance of 16,000 is inside the
    // range limit.
    own.position = {0, -8000, 100};
    unit(5)->kind = 0x16;
    DisplayObject75* o = show(5, 0, 8000);
    o->obj.position.z = 100;
    // Set beforehand, so the blocked test has to take the flag away and not merely fail to set it.
    o->obj.state_flags = TAD_VISIBLE;
    unit_frame_count = 5;
    tad_update(0);
    EXPECT_FALSE(visible(5)) << "blocked";
    // An empty list takes the hill out of the test and also leaves no counted entry for the
    // carrier freed below.
    world_solid_count = 0;
    // Frame 13 is unit 5's next turn after frame 5; in frames 6 to 12 it would not be tested.
    unit_frame_count = 13;
    tad_update(0);
    EXPECT_TRUE(visible(5)) << "the hill gone";
    ter_free();
    mem_cfree(carrier);
}

TEST_F(Tad, TheTargetBoxedAndInTheWindow) {
    DisplayObject75* o = show(2, 300, 4100);
    frame(objects({2}));
    ASSERT_EQ(tad_target, 2);
    // The box is centred on the object's screen point, so half its size is taken off to find the
    // top left corner.
    const int x = o->screen_x - TAD_BOX_WIDTH / 2, y = o->screen_y - TAD_BOX_HEIGHT / 2;
    EXPECT_EQ(at(x, y), TAD_MARKER_COLOUR) << "the box's corner";
    EXPECT_EQ(at(x + TAD_BOX_WIDTH - 1, y + TAD_BOX_HEIGHT - 1), TAD_MARKER_COLOUR);
    EXPECT_NE(at(x + 3, y + 2), TAD_MARKER_COLOUR) << "the box is an outline";
    // The close-up: the window's colour, the tank filling its middle, the
    // name in the enemy colour and the range text.
    EXPECT_EQ(at(TAD_WINDOW_X + 1, TAD_WINDOW_Y + 1), kWindow);
    EXPECT_TRUE(any_of(kTank, 280, 165, 20, 20)) << "the target in the close-up";
    const char* name = object_types[0].name;
    // The name is centred on x 288 at 4 pixels a letter, so half its width is 2 pixels a letter. A
    // name of four letters starts at 280 and is 16 wide.
    const int nx = 288 - 2 * int(std::strlen(name));
    EXPECT_TRUE(any_of(kEnemyName, nx, 190, 4 * int(std::strlen(name)), 6));
    // Rows 152 to 188 lie above the name, so its colour must not appear among them.
    EXPECT_FALSE(any_of(kEnemyName, TAD_WINDOW_X, 152, 63, 37));
    EXPECT_TRUE(any_of(kRangeText, TAD_WINDOW_X, 154, TAD_WINDOW_WIDTH, 6)) << "2500M";
    // The object is the view's again: its hook and its point kept.
    EXPECT_EQ(o->obj.draw_callback, TAD_DRAW_CALLBACK);
    // The close-up draws this same object. A screen point left over from it would lie in the
    // window on the right, not below 256.
    const int16_t sx = o->screen_x;
    EXPECT_LT(sx, 256);
    EXPECT_GE(dirty_switch ? dirty_count_second : dirty_count, 1) << "the window marked for the copy";
}

TEST_F(Tad, AFriendlyTargetIsNamedInTheFriendlyColour) {
    // The type stays that of the tank; the kind alone puts the unit on the friendly side.
    unit(2)->kind = 0x00;
    show(2, 0, 4100);
    frame(objects({2}));
    ASSERT_EQ(tad_target, 2);
    EXPECT_TRUE(any_of(kFriendName, 257, 190, 63, 6));
    EXPECT_FALSE(any_of(kEnemyName, 257, 152, 63, 48));
}

TEST_F(Tad, AFixedTargetIsItsLinkedWorldObject) {
    auto* linked = static_cast<DisplayObject50*>(mem_calloc(sizeof(DisplayObject50)));
    ASSERT_NE(linked, nullptr);
    MissionObject* u = unit(2);
    u->kind = 0x17;
    u->target = sys_near_offset(linked);
    // For this kind the value says just that the unit is shown. It is not used as a slot number:
    // the linked object is returned, not slot 1.
    u->display_object = 1;  // shown
    EXPECT_EQ(tad_unit_object(u), &linked->obj);
    EXPECT_EQ(tad_linked, 1);
    u->display_object = UNIT_NO_OBJECT;
    EXPECT_EQ(tad_unit_object(u), nullptr) << "not shown";
    // target still holds the link, but for a tank kind it is ignored and the slot in
    // display_object counts.
    u->kind = 0x10;
    show(2, 0, 4000);
    EXPECT_EQ(tad_unit_object(u), &dobj_projectiles[2].obj);
    EXPECT_EQ(tad_linked, 0);
    u->display_object = UNIT_NO_OBJECT;
    EXPECT_EQ(tad_unit_object(u), nullptr);
    mem_cfree(linked);
}

TEST_F(Tad, TheEmptyWindowIsClearedOncePerPage) {
    tad_redraw = 0;
    // A count of 2 asks for both pages. This update draws one and leaves 1, the next draws the
    // other and leaves 0.
    frame({}, 2);
    EXPECT_EQ(at(TAD_WINDOW_X + 1, TAD_WINDOW_Y + 1), kEmpty);
    EXPECT_EQ(tad_redraw, 1);
    // Wiping the screen stands in for turning to the other page, where the window has not been
    // drawn yet.
    clear(kBack);
    frame({}, 0);
    EXPECT_EQ(at(TAD_WINDOW_X + 1, TAD_WINDOW_Y + 1), kEmpty) << "the second page";
    EXPECT_EQ(tad_redraw, 0);
    clear(kBack);
    frame({}, 0);
    EXPECT_EQ(at(TAD_WINDOW_X + 1, TAD_WINDOW_Y + 1), kBack) << "then left alone";
}

TEST_F(Tad, OutsideTheCockpitViewNothingIsChosenOrDrawn) {
    show(2, 0, 4000);
    // A view callback means an outside view. The tank is drawn in plain sight, yet it must not
    // become the target.
    view_state.callback = view_place_behind;
    frame(objects({2}));
    EXPECT_EQ(tad_target, -1);
    EXPECT_EQ(tad_wrap, -1);
    EXPECT_FALSE(any_of(kEmpty, TAD_WINDOW_X, TAD_WINDOW_Y, TAD_WINDOW_WIDTH, TAD_WINDOW_HEIGHT));
    view_state.callback = nullptr;
}

}  // namespace
