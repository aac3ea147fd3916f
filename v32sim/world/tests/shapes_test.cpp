// Shape sets and the shape renderer: the global index, the whole-block
// check at load, the level of detail and its size, hidden channels,
// sprites and dots, the part order and the animation counters.
#include "shape_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "chunk/farmem.h"

#include <algorithm>

namespace {

using namespace v32test;
using tools::ShapeDesc;

class Shapes : public ShapeTest {
protected:
    // A small shape that tells itself by its radius.
    static ShapeDesc tagged(int16_t radius) {
        ShapeDesc d = tools::shape_dot(radius, 1);
        d.radius = radius;
        return d;
    }
};

TEST_F(Shapes, TheGlobalIndexRunsThroughTheSetsInOrder) {
    // Slot 1 stays empty between two filled ones. It takes up no index, so slot 2 starts at 2,
    // right after the two shapes of slot 0.
    load(0, {tagged(10), tagged(11)});
    load(2, {tagged(20), tagged(21), tagged(22)});
    struct Case {
        uint16_t index;
        int16_t radius;  // 0: no shape
    } cases[] = {{0, 10}, {1, 11}, {2, 20}, {3, 21}, {4, 22}, {5, 0}, {0xFFFF, 0}};
    // An index without a shape must give both a null header and a radius of 0. The first such
    // index is 5, the total of 2 + 3.
    for (const Case& c : cases) {
        const ShapeHeader* h = ts_shape(c.index);
        EXPECT_EQ(h != nullptr, c.radius != 0) << c.index;
        if (h) {
            EXPECT_EQ(h->radius, c.radius);
        }
        EXPECT_EQ(ts_radius(c.index), c.radius);
    }
    EXPECT_EQ(ts_anim_channels(5), 0);
    EXPECT_EQ(ts_anim_limit(5, 0), 0);
    // The index equal to the total draws nothing.
    look_from({0, 0, 0});
    draw(4, {0, 1000, 0});
    EXPECT_EQ(circles.size(), 1u);
    draw(5, {0, 1000, 0});
    EXPECT_EQ(circles.size(), 1u);
}

TEST_F(Shapes, TheTablesStartEmptyAndSetsFree) {
    // These are the values ts_init(5, 5) leaves in the fixture's five slots. A size factor of 256
    // leaves sizes as they are, since it is applied in 256ths, and a sprite set of -1 makes
    // sprites use the global bitmap index.
    for (int16_t k = 0; k < 5; ++k) {
        const ShapeSet s = ts_sets[k];
        EXPECT_EQ(s.block, 0u);
        EXPECT_EQ(s.count, 0);
        EXPECT_EQ(s.size_factor, 256);
        EXPECT_EQ(s.size_limit, 256);
        EXPECT_EQ(s.sprite_set, -1);
    }
    const uint16_t largest = pc::dos::largest_block();
    load(1, tools::test_shapes());
    EXPECT_LT(pc::dos::largest_block(), largest);
    // Loading into a full slot gives the old block back: after three more
    // loads and the free, all the memory is there again.
    for (int i = 0; i < 3; ++i) load(1, tools::test_shapes());
    // Changed from its default so that the check after ts_free_set sees the setting put back, not
    // only the block released.
    ts_sets[1].size_factor = 3;
    ts_free_set(1);
    EXPECT_EQ(pc::dos::largest_block(), largest);
    EXPECT_EQ(ts_sets[1].block, 0u);
    EXPECT_EQ(ts_sets[1].size_factor, 256);
    ts_init(0, -3);  // at least one slot each
    EXPECT_EQ(ts_set_slots, 1);
    EXPECT_EQ(ts_bitmap_slots, 1);
}

TEST_F(Shapes, DamagedSetsAreRefusedAndTheSlotKeepsItsSet) {
    // With slot 0 empty this shape has global index 0, so ts_radius(0) giving 77 below shows that
    // the old set still answers.
    load(1, {tagged(77)});
    const ShapeSet before = ts_sets[1];
    const uint16_t largest = pc::dos::largest_block();
    struct Case {
        const char* label;
        tools::Bytes block;
    } cases[] = {
        {"a header offset past the block", tools::damaged_shape_set_block(tools::ShapeDamage::TableOffsetPastBlock)},
        {"a part count past the block", tools::damaged_shape_set_block(tools::ShapeDamage::PartsPastBlock)},
        {"no level of detail", tools::damaged_shape_set_block(tools::ShapeDamage::NoLod)},
        {"a corner index past its table", tools::damaged_shape_set_block(tools::ShapeDamage::CornerPastTable)},
        {"a child loop", tools::damaged_shape_set_block(tools::ShapeDamage::ChildLoop)},
        {"child lists 17 deep", tools::damaged_shape_set_block(tools::ShapeDamage::TooDeep)},
        {"no end of the offset table", tools::Bytes{8, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("GAME/bad.dat", tools::build_chunk_file({tools::chunk_leaf("DAT:", c.block)}));
        // ts_load_set answers 0 here just as it does in the fixture's load after a success, so the
        // answer does not tell a refusal. The slot does, by keeping its block, count and radius.
        EXPECT_EQ(ts_load_set(1, "bad.dat"), 0);
        const ShapeSet after = ts_sets[1];
        EXPECT_EQ(after.block, before.block);
        EXPECT_EQ(after.count, 1);
        EXPECT_EQ(ts_radius(0), 77);
        EXPECT_EQ(pc::dos::largest_block(), largest) << "the refused block is given back";
    }
    // A missing chunk or file is no different.
    put("GAME/other.dat", tools::build_chunk_file({tools::chunk_leaf("GID:", tools::Bytes{1, 2, 3, 4})}));
    EXPECT_EQ(ts_load_set(1, "other.dat"), 0);
    EXPECT_EQ(ts_load_set(1, "none.dat"), 0);
    EXPECT_EQ(ts_sets[1].block, before.block);
    // The undamaged forms load.
    put("GAME/good.dat", tools::shape_set_file(tools::test_shapes()));
    EXPECT_EQ(ts_load_set(2, "good.dat"), 0);
    EXPECT_EQ(ts_sets[2].count, 6);
}

TEST_F(Shapes, ChildListsNestSixteenDeepAndNoMore) {
    // A chain of parts, each the only child of the one before, each a
    // square of its own colour: 16 nested child lists load and draw every
    // part, 17 are refused.
    auto chain = [](int lists) {
        // The fifth entry is no corner but the polygon's normal, named by index 4. It points to
        // -y, back at a camera that looks along +y.
        std::vector<tools::ShapeVertex> v = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}, {0, -2048, 0}};
        tools::ShapePart leaf;
        // Built from the innermost part outward: the pass with k == lists has no child, and each
        // later pass wraps the part before it. That makes lists + 1 parts, coloured from 100 at
        // the root to 100 + lists at the bottom.
        for (int k = lists; k >= 0; --k) {
            tools::ShapePart p;
            p.vertices = v;
            tools::ShapePrimitive q;
            q.polygons = {polygon(0x80, uint8_t(100 + k), 4, {0, 1, 2, 3})};
            p.frames = {q};
            if (k < lists) p.children = {leaf};
            leaf = p;
        }
        ShapeDesc d = one_part(v, {}, 50);
        d.lods[0].parts = {leaf};
        return d;
    };
    load(0, {chain(16)});
    look_from({0, 0, 0});
    draw(0, {0, 1000, 0});
    EXPECT_EQ(fills.size(), 17u);
    put("GAME/deep.dat", tools::shape_set_file({chain(17)}));
    EXPECT_EQ(ts_load_set(1, "deep.dat"), 0);
    EXPECT_EQ(ts_sets[1].count, 0);
}

TEST_F(Shapes, TheLevelOfDetailBySize) {
    // r = 100 at depth 740: s = 100 * 128 / 640 = 20; at 356, 50.
    ShapeDesc d = tagged(100);
    // Three equal levels, told apart by their thresholds alone. A threshold is the largest size
    // its level serves, and the first one not below the size wins: 20 takes level 1, 25 takes
    // level 2, and 50, above all three, takes the last.
    d.lods = {d.lods[0], d.lods[0], d.lods[0]};
    d.lods[0].threshold = 10, d.lods[1].threshold = 20, d.lods[2].threshold = 40;
    load(0, {d});
    // The size is multiplied by factor / 256 and then held to the limit: 20 * 512 / 256 = 40
    // becomes 30. With a factor of -1 the depth does not count and the limit itself is the size,
    // 15 even at depth 6000.
    struct Case {
        const char* label;
        int16_t factor, limit;
        int32_t depth;
        int16_t size, lod;
    } cases[] = {
        {"exactly a threshold", 256, 256, 740, 20, 1},
        {"above every threshold: the last", 256, 256, 356, 50, 2},
        {"below the first", 256, 256, 1380, 10, 0},
        {"factor -1: the fixed size", -1, 30, 740, 30, 2},
        {"factor -1 far away", -1, 15, 6000, 15, 1},
        {"half size", 128, 256, 356, 25, 2},
        {"held to the limit", 512, 30, 740, 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ts_sets[0].size_factor = c.factor;
        ts_sets[0].size_limit = c.limit;
        look_from({0, 0, 0});
        draw(0, {0, c.depth, 0});
        EXPECT_EQ(r3_obj_size, c.size);
        EXPECT_EQ(r3_obj_lod, c.lod);
    }
}

TEST_F(Shapes, CullingAndTheWindowClippingFlag) {
    load(0, {tools::shape_dot(100, 1)});
    // With radius 100 the size at depth 2000 is 100 * 128 / 1900 = 6. At depth 150 the near side
    // would be at 50, but the expected size is 100 * 128 / 128, so the divisor is held at 128. At
    // depth 20 the far side reaches only 120, short of that plane, and the object is dropped
    // although its centre is ahead of the eye.
    struct Case {
        const char* label;
        LVec3 at;
        bool drawn;
        uint8_t clip;
        int16_t size;
    } cases[] = {
        {"across the near plane: clipped, sized at n", {0, 150, 0}, true, 1, 100},
        {"wholly behind", {0, 20, 0}, false, 0, 0},
        {"inside the window", {0, 2000, 0}, true, 0, 6},
        {"across the right edge", {2400, 2000, 0}, true, 1, 6},
        {"wholly right", {3000, 2000, 0}, false, 0, 0},
        {"wholly left", {-3000, 2000, 0}, false, 0, 0},
        {"wholly above", {0, 2000, 2000}, false, 0, 0},
        {"wholly below", {0, 2000, -2000}, false, 0, 0},
    };
    // At depth 2000 the right edge lies at 160 / 128 * 2000 = 2500 and the top at 100 / 128 * 2000
    // = 1562. A centre at 2400 with radius 100 reaches the edge; 3000 sideways and 2000 upward are
    // more than a radius beyond.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ObjectDrawRecord o{};
        o.position = c.at;
        look_from({0, 0, 0});
        // The test calls r3_to_camera and r3_lod_scale itself instead of r3_draw_object, so it
        // fills in the renderer's globals about the shape by hand. The view is set first because
        // the position is converted for that camera.
        r3_shape_shift = 0;
        r3_obj_radius = 100;
        r3_obj_set = 0;
        r3_to_camera(&o);
        // 9 is neither of the expected flags, so a flag left unwritten by r3_lod_scale would show.
        r3_window_clipping = 9;
        ASSERT_EQ(r3_lod_scale() != 0, c.drawn);
        if (!c.drawn) continue;
        EXPECT_EQ(r3_window_clipping, c.clip);
        EXPECT_EQ(r3_obj_size, c.size);
    }
}

TEST_F(Shapes, AHiddenChannelHidesItsPartAndItsChildren) {
    load(0, {tools::shape_animated(100, 40)});
    EXPECT_EQ(ts_anim_channels(0), 1);
    EXPECT_EQ(ts_anim_limit(0, 0), 2);
    EXPECT_EQ(ts_anim_limit(0, 1), 0);
    // The counters come from the near heap because the draw record holds them as a near offset,
    // where 0 stands for no counters.
    uint8_t* counters = static_cast<uint8_t*>(sys_calloc(1, 1));
    // Counter 1 moves the base by 5 columns, which is 50 units at depth 1280, where a column is
    // 1280 / 128 = 10. Counter 3 is past the limit of 2 and shows the same base as 1. 0xFF hides
    // the part, and its child of colour 41 goes with it.
    struct Case {
        uint8_t counter;
        std::vector<uint8_t> colours;
        int16_t base_left;  // the base square's left column
    } cases[] = {{0, {41, 40}, 150}, {1, {41, 40}, 155}, {3, {41, 40}, 155}, {0xFF, {}, 0}};
    for (const Case& c : cases) {
        counters[0] = c.counter;
        fills.clear();
        look_from({0, 0, 500});
        draw(0, {0, 1280, 0}, {0, 0, 0}, counters);
        std::vector<uint8_t> colours;
        for (const Fill& f : fills) colours.push_back(f.fill);
        EXPECT_EQ(colours, c.colours) << int(c.counter);
        // The child first: its parent's primitive comes after its children.
        if (fills.size() == 2) {
            EXPECT_EQ(*std::min_element(fills[1].x.begin(), fills[1].x.end()), c.base_left) << int(c.counter);
        }
    }
    // Without counters the frame is 0.
    fills.clear();
    draw(0, {0, 1280, 0});
    EXPECT_EQ(fills.size(), 2u);
}

TEST_F(Shapes, PartsSortedByDecreasingKeyTiesInListOrder) {
    // Five parts, each one polygon of its own colour; the sort normal
    // (0, 1, 0) makes the key the sort point's y plus 1000 (the object's
    // distance ahead).
    auto part = [](uint8_t colour, uint8_t normal, int16_t y) {
        tools::ShapePart p;
        p.vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}, {0, 1, 0}, {0, y, 0}, {0, -2048, 0}};
        p.sort_normal = normal;
        p.sort_point = 5;
        tools::ShapePrimitive q;
        q.polygons = {polygon(0x80, colour, 6, {0, 1, 2, 3})};
        p.frames = {q};
        return p;
    };
    ShapeDesc d = tools::shape_dot(50, 1);
    d.flags = 0x40;
    // The keys are 1000, 1300, 1000, none and 1500, so the order is 5, 2, then 1 and 3 as listed.
    // Part 4 comes last although its y of 900 would make the largest key, 1900: with 0xFF for its
    // sort normal the point does not count.
    d.lods[0].parts = {part(1, 4, 0), part(2, 4, 300), part(3, 4, 0), part(4, 0xFF, 900), part(5, 4, 500)};
    ShapeDesc unsorted = d;
    unsorted.flags = 0;
    load(0, {d, unsorted});
    look_from({0, 0, 0});
    struct Case {
        uint16_t shape;
        std::vector<uint8_t> order;
    } cases[] = {{0, {5, 2, 1, 3, 4}}, {1, {1, 2, 3, 4, 5}}};
    for (const Case& c : cases) {
        fills.clear();
        draw(c.shape, {0, 1000, 0});
        std::vector<uint8_t> order;
        for (const Fill& f : fills) order.push_back(f.fill);
        EXPECT_EQ(order, c.order) << c.shape;
    }
}

TEST_F(Shapes, SpritesOfABoundBitmapSet) {
    ASSERT_EQ(start(8), 8);
    std::string error;
    std::vector<tools::BitmapPicture> pictures = {{8, 8, tools::Bytes(64, 3)}, {16, 8, tools::Bytes(128, 4)}};
    put("GAME/spr.bmp", tools::bitmap_set_file(pictures, {}, &error));
    put("GAME/one.bmp", tools::bitmap_set_file({{4, 4, tools::Bytes(16, 5)}}, {}, &error));
    // The one bitmap in slot 0 shifts the global index: 0 is its picture, and 1 and 2 are the two
    // of slot 2. A bound shape set counts from the start of its own bitmap set instead.
    ASSERT_NE(ts_load_bitmap_set(0, "one.bmp"), nullptr);
    BitmapSet set = ts_load_bitmap_set(2, "spr.bmp");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(ts_bitmap_sets[2].count, 2);
    load(0, {tools::shape_sprite(0, 0), tools::shape_sprite(1, 0), tools::shape_sprite(2, 0),
             tools::shape_sprite(-1, 0)});
    struct Case {
        const char* label;
        int16_t sprite_set;
        uint16_t shape;
        const BitmapRecord* drawn;
    } cases[] = {
        {"bound to set 2: index 0", 2, 0, set[0]},
        {"bound to set 2: index 1", 2, 1, set[1]},
        {"bound to set 2: index 2 equals its count", 2, 2, nullptr},
        {"bound: a negative index", 2, 3, nullptr},
        {"global: index 1 is set 2's first", -1, 1, set[0]},
        {"global: index 2", -1, 2, set[1]},
        {"global: past the last", -1, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ts_sets[0].sprite_set = c.sprite_set;
        bitmaps.clear();
        look_from({0, 0, 0});
        draw(c.shape, {0, 1280, 0});
        if (!c.drawn) {
            EXPECT_TRUE(bitmaps.empty());
            continue;
        }
        ASSERT_EQ(bitmaps.size(), 1u);
        EXPECT_EQ(bitmaps[0].what, c.drawn);
        EXPECT_EQ(bitmaps[0].a, 160);
        EXPECT_EQ(bitmaps[0].b, 100);
        EXPECT_EQ(draw_state.clip_enable, 1);
    }
    // With world size 0 the object's size s (r = 100 at depth 1280: 10)
    // over half the larger side: scale 10 * 1024 / 4 for the 8 x 8 bitmap.
    ts_sets[0].sprite_set = 2;
    bitmaps.clear();
    draw(0, {0, 1280, 0});
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].c, 10 * 1024 / 4);
    ts_free_bitmap_set(2);
    EXPECT_EQ(ts_bitmap_sets[2].count, 0);
    // The handle is asked after its slot was freed, so the free must have emptied the set itself
    // and not just the slot.
    EXPECT_EQ(bm_set_count(set), 0);
    ts_free_bitmap_set(0);
}

TEST_F(Shapes, DotsSizedByDepthAndColourMapped) {
    load(0, {tools::shape_dot(40, 96)});
    uint8_t* map = table(0);
    map[96] = 200;
    // The radius is 40 * 128 / depth: 4 at 1280 and 8 at 640. Positions scale the same way around
    // 160, 100: -640 * 128 / 640 = -128 gives x 32, and a height of 320 gives 64 rows up, y 36.
    struct Case {
        const char* label;
        LVec3 at;
        uint16_t map;
        int16_t radius, x, y;
        uint8_t colour;
    } cases[] = {
        {"ahead", {0, 1280, 0}, 0, 4, 160, 100, 96},
        {"nearer, left and up", {-640, 640, 320}, 0, 8, 32, 36, 96},
        {"mapped", {0, 1280, 0}, 1, 4, 160, 100, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        view->colour_map = c.map ? sys_near_offset(map) : 0;
        circles.clear();
        look_from({0, 0, 0});
        draw(0, c.at);
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_EQ(circles[0].a, c.radius);
        EXPECT_EQ(circles[0].b, c.x);
        EXPECT_EQ(circles[0].c, c.y);
        EXPECT_EQ(draw_state.fill_colour, c.colour);
        EXPECT_EQ(draw_state.fill_enable, 1);
    }
}

TEST_F(Shapes, TheOdometerAndTheGear) {
    // Slot 0 holds one terrain shape, so object shapes start at 1.
    load(0, {tagged(5)});
    std::vector<ShapeDesc> objects(36, tagged(6));
    objects[20].limits = {3, 2, 0};
    objects[35].limits = {2, 0, 4};
    load(1, objects);
    anim_alloc_hook = nullptr;
    DisplayObject o{};
    o.shape = 21;
    anim_alloc(&o);
    ASSERT_NE(o.anim_counters, 0);
    uint8_t* c = r3_near(o.anim_counters);
    // Limits 3 and 2 let channel 0 count 0 to 2 and channel 1 count 0 to 1, the first carrying
    // into the second as it wraps. After 3 * 2 = 6 steps all are 0 again, and the seventh starts
    // over.
    const std::vector<std::vector<uint8_t>> want = {{1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                                    {2, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    for (const auto& w : want) {
        anim_advance(&o, 0);
        EXPECT_EQ(std::vector<uint8_t>(c, c + 3), w);
    }
    c[0] = 2, c[1] = 1;
    anim_clear(&o);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 3), (std::vector<uint8_t>{0, 0, 0}));
    DisplayObject q{};
    q.shape = 36;
    anim_alloc(&q);
    uint8_t* d = r3_near(q.anim_counters);
    // Limit 2 gives 1, then a wrap to 0 whose carry is lost at channel 1, then 1 again. Channel 2
    // is not reached, though its limit is 4.
    for (int i = 0; i < 3; ++i) anim_advance(&q, 0);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 3), (std::vector<uint8_t>{1, 0, 0})) << "channel 1's limit 0 stops the carry";
    // Other shapes' counters are their owners'.
    DisplayObject other{};
    // Shape 22 borrows o's counters, so a step taken for it would show in c[0], which anim_clear
    // left at 0. This has to come before anim_release(&o) gives the counters back.
    other.shape = 22;
    other.anim_counters = o.anim_counters;
    anim_advance(&other, 0);
    EXPECT_EQ(c[0], 0);
    anim_release(&o);
    anim_release(&q);

    // The aircraft (first + 4): counter 7 steps while the gear word is
    // not -1, toward 5 when the gear goes down, and the word ends at 1 or 5.
    static int16_t gear_word;
    static uint8_t aircraft[8];
    static int16_t down;
    DisplayObject jet{};
    jet.shape = 5;
    anim_advance(&jet, 0);  // no hooks: nothing moves
    sim_gear_word_hook = [] { return &gear_word; };
    sim_gear_down_hook = [] { return down; };
    ac_anim_counters_hook = [] { return aircraft; };
    gear_word = 0, down = 1, aircraft[7] = 2;
    anim_advance(&jet, 0);
    EXPECT_EQ(aircraft[7], 3);
    anim_advance(&jet, 0);
    anim_advance(&jet, 0);
    EXPECT_EQ(aircraft[7], 5);
    EXPECT_EQ(gear_word, -1);
    anim_advance(&jet, 0);
    EXPECT_EQ(aircraft[7], 5) << "nothing pending";
    gear_word = 0, down = 0;
    for (int i = 0; i < 4; ++i) anim_advance(&jet, 0);
    EXPECT_EQ(aircraft[7], 1);
    EXPECT_EQ(gear_word, -1);
}

TEST_F(Shapes, TheDisplayObjectsReachTheShapesThroughTheirHooks) {
    load(0, {tools::shape_animated(100, 40), tagged(33)});
    const int blocks = sys_heap_blocks();
    DisplayObject o{};
    dobj_active_count = dobj_draw_count = 0;
    ASSERT_NE(dobj_init(&o, 0, nullptr), nullptr);
    // The unary plus makes a plain value of the field, so EXPECT_EQ, which takes references, does
    // not bind to the field itself.
    EXPECT_EQ(+o.radius, 100 * 2);
    EXPECT_NE(o.anim_counters, 0);
    EXPECT_EQ(sys_heap_blocks(), blocks + 1);
    dobj_remove(&o);
    EXPECT_EQ(sys_heap_blocks(), blocks);
    DisplayObject p{};
    dobj_set_shape(&p, 1);
    EXPECT_EQ(+p.radius, 33);
    // The counts are globals that outlast the test while o and p are locals, so they go back to 0
    // before those objects are gone.
    dobj_active_count = dobj_draw_count = 0;
}

}  // namespace
