// World objects: detail ranges by level, the range test, the visible list
// and its countdown, the split lists, the bucket sort and the draw order.
#include "shape_fixture.h"

#include "tools/v32sim/terrain_writer.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/world.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

using namespace v32test;

// Base of the fixtures below. It gives each test 300 zeroed objects and resets the module globals
// that outlive a test: the counts, the countdown, the terrain table pointer and the detail level.
class World : public ShapeTest {
protected:
    // The ranges are set up first and then brought to detail 255, so a test that sets no level
    // runs with a far range of 45 * 1,024 = 46,080.
    void SetUp() override {
        ShapeTest::SetUp();
        ter_table = nullptr;
        ter_count = 0;
        world_static_count = world_countdown = 0;
        world_solid_count = world_terrain_count = 0;
        dobj_active_count = dobj_draw_count = 0;
        std::memset(objects, 0, sizeof objects);
        world_init_detail_ranges();
        world_set_detail(255);
    }
    // The active and draw lists hold pointers into this fixture's objects, so their counts go back
    // to 0 before the objects are gone.
    void TearDown() override {
        ter_free();
        dobj_active_count = dobj_draw_count = 0;
        ShapeTest::TearDown();
    }
    // Shapes 0..3 the terrain (runway of flat layer 1, hill of kind 1,
    // plateau, ridge of kind 8 with flat layer 2), 4 an object shape of
    // flat layer 3 past the ground table, 5 a plain object shape.
    void world_shapes() {
        // Index 3 is the ridge. Moving it to layer 2, with the runway on layer 1, gives the
        // draw-order test two flat layers to tell apart.
        std::vector<tools::TerrainShape> t = tools::test_terrain();
        t[3].shape.flat_layer = 2;
        put("GAME/ter.dat", tools::terrain_table_file(t));
        ASSERT_EQ(ts_load_set(0, "ter.dat"), 0);
        ter_load("ter.dat");
        tools::ShapeDesc layered = tools::shape_plane(100, 3);
        layered.flat_layer = 3;
        // Loaded as set 1 after the terrain in set 0, so its two shapes take the numbers that
        // follow the four terrain shapes.
        load(1, {layered, tools::shape_cube(50, 5)});
    }
    // Fills a slot of the array and answers its address. Fields not named here keep what they
    // held, and using an index again changes the object that earlier pointers refer to.
    DisplayObject* object(int i, uint16_t shape, LVec3 at, uint8_t flags = DOBJ_WORLD_SHAPE, int32_t radius = 0) {
        DisplayObject* o = &objects[i];
        o->draw_flags = flags;
        o->shape = shape;
        o->position = at;
        o->radius = radius;
        return o;
    }
    static void draw_list(std::initializer_list<DisplayObject*> list) {
        dobj_draw_count = 0;
        for (DisplayObject* o : list) dobj_draw_list[dobj_draw_count++] = o;
    }
    // Room for the 250-entry cases, which go past the 200 entries that the split lists and the
    // sort handle.
    DisplayObject objects[300];
};

// The expected far ranges fit a straight line from 10 at level 10 to 45 at level 245: level 127
// gives 10 + 117 * 35 / 235 = 27. Levels outside 0..255 are stored as the nearer bound.
TEST_F(World, TheRangesFollowTheDetailLevel) {
    struct Case {
        int16_t level, stored;
        int32_t far_range;  // in units of 1,024
    } cases[] = {{0, 0, 10}, {-7, 0, 10}, {10, 10, 10}, {127, 127, 27}, {245, 245, 45}, {255, 255, 45}, {900, 255, 45}};
    for (const Case& c : cases) {
        world_set_detail(c.level);
        EXPECT_EQ(world_detail, c.stored) << c.level;
        for (int k = 0; k < WORLD_KINDS; ++k) {
            EXPECT_EQ(world_ranges[k].far_range, c.far_range << 10) << c.level << " kind " << k;
            EXPECT_EQ(world_ranges[k].near_range, 1024) << c.level;
            // Kind 0 has the lower threshold, so it stays in view at a smaller apparent size than
            // the other kinds.
            EXPECT_EQ(world_ranges[k].threshold, k == 0 ? -5 : 1) << c.level;
        }
    }
}

// Distances are taken less the radius: 51,000 - 50,000 = 1,000 is under 1,024 and passes at once.
// Between the two ranges the zoom plus the bit length of the radius, less that of the distance,
// must reach the kind's threshold: 64 has 7 bits and 16,384 has 15, so zoom 7 gives -1.
TEST_F(World, TheRangeTestByDistanceAndApparentSize) {
    struct Case {
        const char* label;
        int16_t level, kind, zoom;
        int32_t radius, distance;
        int16_t drawn;
    } cases[] = {
        {"within 1,024 less the radius, tiny", 255, 1, 0, 0, 1023, 1},
        {"a large radius brings it near", 0, 1, 0, 50000, 51000, 1},
        {"past the far range", 255, 0, 15, 1, 45 * 1024 + 2, 0},
        {"past it at detail 0", 0, 0, 15, 1, 10 * 1024 + 2, 0},
        {"between, kind 0: 7 + 7 - 15 >= -5", 255, 0, 7, 64, 16384, 1},
        {"between, kind 1: not >= 1", 255, 1, 7, 64, 16384, 0},
        {"between, kind 0 at zoom 1: -7 < -5", 255, 0, 1, 64, 16384, 0},
        {"a kind past the table uses kind 10's", 255, 40, 7, 64, 16384, 0},
    };
    for (const Case& c : cases) {
        // The level comes first because it rewrites the ranges that the test reads.
        world_set_detail(c.level);
        world_zoom = c.zoom;
        DisplayObject o{};
        o.radius = c.radius;
        EXPECT_EQ(world_in_range(&o, c.kind, c.distance), c.drawn) << c.label;
    }
    world_eye = LVec3{100, -100, 5};
    const LVec3 p{-400, 900, 99999};
    // The offsets from the eye are 500 in x and 1,000 in y. The answer is the larger of them, not
    // their sum of 1,500 or the true 1,118, and the z of 99,999 plays no part.
    EXPECT_EQ(world_distance(&p), 1000);
}

// A rebuild leaves the countdown at 15. The next 15 calls lower it and hand back the old list, and
// the call that finds it at 0 rebuilds.
TEST_F(World, TheVisibleListIsRebuiltEverySixteenthFrame) {
    world_shapes();
    // Three static objects: near, far, near but drawn on screen before;
    // one dynamic object far away.
    DisplayObject* near = object(0, 5, {0, 2000, 0});
    // Starts with the on-screen bit set, to show below that a rebuild which leaves an object out
    // also clears that bit.
    DisplayObject* far = object(1, 5, {0, 100000, 0}, DOBJ_WORLD_SHAPE | DOBJ_ON_SCREEN);
    DisplayObject* near2 = object(2, 5, {500, 0, 0});
    DisplayObject* dynamic = object(3, 5, {0, 900000, 0}, 0);
    for (DisplayObject* o : {near, far, near2, dynamic}) dobj_active_list[dobj_active_count++] = o;
    // The first three active entries count as static and are tested for range. The fourth lies
    // past that count and is listed at any distance.
    world_static_count = 3;
    look_from({0, 0, 0});
    DisplayObject* out[DOBJ_DRAW_MAX] = {};
    // SetUp left the countdown at 0, so this call rebuilds and the previous count of 77 has no
    // effect.
    int16_t n = world_visible_list(view, out, 77, 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0], near);
    EXPECT_EQ(out[1], near2);
    EXPECT_EQ(out[2], dynamic);
    EXPECT_EQ(far->draw_flags, DOBJ_WORLD_SHAPE);
    EXPECT_EQ(world_countdown, 15);
    // The far one comes near: not seen for 15 frames, then at once.
    far->position = LVec3{0, 3000, 0};
    for (int frame = 1; frame <= 15; ++frame) {
        // The count goes in and comes back unchanged, and the array is left alone, so the caller
        // has to keep both from one frame to the next.
        EXPECT_EQ(world_visible_list(view, out, n, 0), n) << frame;
        EXPECT_EQ(out[1], near2) << frame;
    }
    EXPECT_EQ(world_countdown, 0);
    // The rebuild follows the order of the active list, which puts the object that came near
    // between the other two static ones.
    EXPECT_EQ(world_visible_list(view, out, n, 0), 4);
    EXPECT_EQ(out[1], far);
    // Forced, at once again, with the eye moved.
    camera->position = LVec3{0, 200000, 0};
    // The last argument forces a rebuild although the countdown was just set to 15. From y =
    // 200,000 the static objects are 197,000 or more away, past the 46,080 limit, which leaves the
    // dynamic one.
    EXPECT_EQ(world_visible_list(view, out, 4, 1), 1);
    EXPECT_EQ(out[0], dynamic);
    // The rebuild also copies the camera's position to world_eye, from which the distances are
    // measured.
    EXPECT_EQ(world_eye.y, 200000);
}

// An object can be in both lists, as the hill is: a flat layer of 0 puts a terrain shape in the
// solid list, and a kind other than 0 puts it in the terrain-kind list.
TEST_F(World, TheSplitListsShareOneArea) {
    world_shapes();
    DisplayObject* runway = object(0, 0, {0, 0, 0});   // flat layer 1, kind 0: neither
    DisplayObject* hill = object(1, 1, {0, 0, 0});     // kind 1, flat 0: both
    DisplayObject* plateau = object(2, 2, {0, 0, 0});  // solid
    DisplayObject* ridge = object(3, 3, {0, 0, 0});    // kind 8 on a flat layer: terrain-kind
    DisplayObject* unit = object(4, 1, {0, 0, 0}, 0);  // not a world shape
    DisplayObject* missing = object(5, 99, {0, 0, 0}); // no shape
    DisplayObject* hill2 = object(6, 1, {0, 0, 0});
    draw_list({runway, hill, plateau, ridge, unit, missing, hill2});
    world_split_flat();
    ASSERT_EQ(world_solid_count, 3);
    ASSERT_EQ(world_terrain_count, 3);
    // The solid entries come first, in draw order. The terrain-kind ones follow them in the same
    // array in reverse: drawn as hill, ridge, hill2, stored as hill2, ridge, hill.
    DisplayObject* expected[] = {hill, plateau, hill2, hill2, ridge, hill};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(world_solid_list[i], expected[i]) << i;
    // 250 solid objects: the area's 200 entries taken, no more.
    dobj_draw_count = 0;
    // Shape 2 belongs in the solid list alone, so these objects use up the area by themselves.
    for (int i = 0; i < 250; ++i) dobj_draw_list[dobj_draw_count++] = object(i, 2, {0, 0, 0});
    world_split_flat();
    EXPECT_EQ(world_solid_count, 200);
    EXPECT_EQ(world_terrain_count, 0);
    // The entries kept are the first 200 of the draw list, so the last one is object 199.
    EXPECT_EQ(world_solid_list[199], &objects[199]);
}

// The shift is the smallest that brings the largest key to 198 or below, but at most 9: 1,000 >> 2
// is 250 and too big, 1,000 >> 3 is 125. A bucket is the key shifted, held at 199, so from 101,888
// = 199 * 512 upward the keys share the last one.
TEST_F(World, TheShiftAndBucketOfAKey) {
    const struct {
        int32_t largest;
        int16_t shift;
    } shifts[] = {{0, 0}, {198, 0}, {199, 1}, {1000, 3}, {101887, 9}, {50000000, 9}};
    for (const auto& c : shifts) EXPECT_EQ(sort_choose_shift(c.largest), c.shift) << c.largest;
    const struct {
        int32_t key;
        int16_t shift, bucket;
    } buckets[] = {{50, 0, 50}, {1000, 3, 125}, {101887, 9, 198}, {101888, 9, 199}, {101888, 0, 199}, {5000000, 9, 199}};
    for (const auto& c : buckets) EXPECT_EQ(sort_bucket_of(c.key, c.shift), c.bucket) << c.key;
}

// std::stable_sort on the untouched keys gives the expected order, so ties must keep their input
// order. With a largest key of 1,023 the shift is 3, and 1,000 and 1,001 both fall in bucket 125:
// order inside a bucket has to come from the keys themselves.
TEST_F(World, TheBucketSortOrdersByDecreasingKeyStably) {
    struct Case {
        const char* label;
        std::vector<int32_t> keys;
    } cases[] = {
        {"one entry", {5}},
        {"equal keys", {7, 7, 7, 7}},
        {"mixed, with ties", {3, 9, 3, 200, 9, 0, 150, 3}},
        {"keys of 101,888 and above", {101888, 500000, 101889, 101888, 2000000, 120000, 101890}},
        {"near and far in one bucket", {1023, 1000, 1022, 1001, 5, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int16_t n = int16_t(c.keys.size());
        std::vector<DisplayObject*> list;
        for (int i = 0; i < n; ++i) list.push_back(&objects[i]);
        // A copy, because the sort rearranges the keys in place along with the list, and the
        // original order is needed for the comparison.
        std::vector<int32_t> keys = c.keys;
        sort_by_key(list.data(), n, keys.data(), *std::max_element(keys.begin(), keys.end()));
        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return c.keys[size_t(a)] > c.keys[size_t(b)]; });
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(list[size_t(i)], &objects[order[size_t(i)]]) << i;
            // The keys must move together with their objects, so that each key still belongs to
            // the entry at its index.
            EXPECT_EQ(keys[size_t(i)], c.keys[size_t(order[size_t(i)])]) << i;
        }
    }
    // 250 entries: the first 200 ordered, the other 50 after them as they were.
    std::vector<DisplayObject*> list;
    std::vector<int32_t> keys;
    for (int i = 0; i < 250; ++i) {
        // 7,919 shares no factor with 1,000, so the 250 keys are all different and well mixed.
        list.push_back(&objects[i]);
        keys.push_back((i * 7919) % 1000);
    }
    // 999 is an upper bound of these remainders and need not be a key in the list.
    sort_by_key(list.data(), 250, keys.data(), 999);
    for (int i = 1; i < 200; ++i) EXPECT_GE(keys[size_t(i - 1)], keys[size_t(i)]) << i;
    for (int i = 200; i < 250; ++i) EXPECT_EQ(list[size_t(i)], &objects[i]) << i;
}

// Flat shapes of the ground table go to the front by layer whatever their distance: the runway at
// 100 is drawn before the cube at 60,000. The rest follow by decreasing distance, and equal
// distances keep the order of the list.
TEST_F(World, FlatLayersFirstHigherFirstThenFarToNear) {
    world_shapes();
    look_from({0, 0, 0});
    DisplayObject* runway = object(0, 0, {0, 100, 0});        // layer 1
    DisplayObject* ridge = object(1, 3, {0, 50000, 0});       // layer 2
    DisplayObject* runway2 = object(2, 0, {0, 90000, 0});     // layer 1
    DisplayObject* layered = object(3, 4, {0, 1000, 0});      // layer 3, but past the table: by distance
    DisplayObject* cube_far = object(4, 5, {60000, 0, 0});
    DisplayObject* hill = object(5, 1, {0, 5000, 0});
    DisplayObject* cube_tie = object(6, 5, {0, -5000, 0});    // the hill's distance
    DisplayObject* list[] = {runway, ridge, cube_far, runway2, layered, hill, cube_tie};
    int32_t keys[7];
    objsort_by_distance(view, list, 7, keys);
    // The flat ones found last to first: runway2, ridge, runway; layer 2
    // first, then the two of layer 1 in that order.
    DisplayObject* expected[] = {ridge, runway2, runway, cube_far, hill, cube_tie, layered};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(list[i], expected[i]) << i;
    // A flat entry's key is replaced by its layer number, so keys of the front part cannot be
    // compared with the distances after it.
    EXPECT_EQ(keys[0], 2);
    EXPECT_EQ(keys[1], 1);
    EXPECT_EQ(keys[4], keys[5]);
    // One entry: no flat part, the list as it was.
    DisplayObject* one[] = {runway};
    objsort_by_distance(view, one, 1, keys);
    EXPECT_EQ(one[0], runway);
    // With a single entry the key stays the distance of 100 and does not become the runway's
    // layer, 1.
    EXPECT_EQ(keys[0], 100);
}

}  // namespace

namespace {

using namespace v32test;

// The unit hooks are globals, so they are cleared after each test; otherwise the next test's
// world_load would still call the lambdas.
class WorldFile : public World {
protected:
    void TearDown() override {
        unit_find_linked_hook = nullptr;
        unit_link_object_hook = nullptr;
        World::TearDown();
    }
};

// Each whole record becomes one heap-allocated object, entered as active and static and in the
// draw list. Its fields in order are the shape, three angles and three coordinates.
TEST_F(WorldFile, OneObjectARecordAShortLastOneDropped) {
    tools::Bytes file = tools::world_file({{1, 10, 20, 30, 1000, -2000, 5}, {2, 0, 0, -4, -70000, 80000, 0},
                                           {7, 1, 2, 3, 4, 5, 6}});
    const tools::Bytes whole = file;
    file.resize(file.size() + 7, 0xAB);  // a short record
    // The file name is the name given to world_load, then the number, then .wld: "w" and 3 make
    // w3.wld.
    put("GAME/w3.wld", file);
    // The second record's position has a unit on it.
    static int links;
    // Static, since a lambda that serves as a plain function pointer cannot capture a local.
    links = 0;
    unit_find_linked_hook = [](uint16_t shape, const LVec3* p) -> int16_t { return shape == 2 && p->x == -70000; };
    unit_link_object_hook = [](DisplayObject*) { ++links; };
    const int blocks = sys_heap_blocks();
    world_load("w", 3);
    ASSERT_EQ(world_static_count, 3);
    ASSERT_EQ(dobj_active_count, 3);
    EXPECT_EQ(dobj_draw_count, 3);
    EXPECT_EQ(sys_heap_blocks(), blocks + 3);
    // The link hook runs just for the record on which the find hook answered nonzero, the second.
    EXPECT_EQ(links, 1);
    const struct {
        uint16_t shape;
        Angles attitude;
        LVec3 position;
    } expected[] = {{1, {10, 20, 30}, {1000, -2000, 5}}, {2, {0, 0, -4}, {-70000, 80000, 0}}, {7, {1, 2, 3}, {4, 5, 6}}};
    for (int i = 0; i < 3; ++i) {
        const DisplayObject* o = dobj_active_list[i];
        EXPECT_EQ(o->draw_flags, 0x30) << i;
        EXPECT_EQ(o->state_flags, DOBJ_IN_USE) << i;
        EXPECT_EQ(o->shape, expected[i].shape) << i;
        const Angles a = o->attitude;
        const LVec3 p = o->position;
        // The vectors are compared as raw bytes: three 16-bit angles make 6, three 32-bit
        // coordinates make 12.
        EXPECT_EQ(std::memcmp(&a, &expected[i].attitude, 6), 0) << i;
        EXPECT_EQ(std::memcmp(&p, &expected[i].position, 12), 0) << i;
    }
    (void)whole;
}

// With four slots left, the first four of ten records are loaded and the rest are dropped without
// stopping the program.
TEST_F(WorldFile, LoadingEndsWhenAnObjectCannotBeHad) {
    std::vector<tools::WorldRecord> records(10, tools::WorldRecord{5, 0, 0, 0, 0, 0, 0});
    put("GAME/w1.wld", tools::world_file(records));
    // Room in the active list for four more.
    dobj_active_count = DOBJ_ACTIVE_MAX - 4;
    world_load("w", 1);
    EXPECT_EQ(world_static_count, 4);
    EXPECT_EQ(dobj_active_count, DOBJ_ACTIVE_MAX);
}

// The name is put together from "w" and 9, and has to be on the first text row when the program
// ends with status 255.
TEST_F(WorldFile, AMissingWorldFileStopsTheProgramWithItsName) {
    set_mode(3);
    EXPECT_EQ(exit_status([] { world_load("w", 9); }), 255);
    EXPECT_EQ(screen_row(0), "w9.wld");
}

// Clears the render, callback and altitude hooks, which would otherwise stay set for the tests
// that follow.
class RenderPass : public World {
protected:
    void TearDown() override {
        render_before_hook = render_after_hook = nullptr;
        r3_draw_callback_hook = nullptr;
        ac_altitude_hook = nullptr;
        World::TearDown();
    }
};

struct HookCall {
    char which;
    DisplayObject** list;
    int16_t count;
};
// At namespace scope because the hooks are plain function pointers and cannot capture. The test
// empties both vectors before it draws.
std::vector<HookCall> hook_calls;
std::vector<std::pair<uint32_t, int16_t>> callbacks;

// Four dots with four flag sets: the second is hidden and skipped, the third is hidden but drawn
// for its box, and the fourth is drawn without its callback. That makes three circles and two
// callbacks.
TEST_F(RenderPass, DrawsInListOrderWithTheHooksAroundIt) {
    // Dots that tell themselves by their radius.
    std::vector<tools::ShapeDesc> dots;
    for (int16_t r = 1; r <= 4; ++r) {
        dots.push_back(tools::shape_dot(int16_t(100 * r), 1));
        dots.back().radius = int16_t(100 * r);
    }
    load(0, dots);
    look_from({0, 0, 0});
    // The list points at the obj member, and the pass stores the screen and camera positions in
    // the fields around it for an entry that wants a box.
    static DisplayObject50 boxed[4];
    std::memset(boxed, 0, sizeof boxed);
    const uint8_t flags[] = {0, DOBJ_HIDDEN, DOBJ_HIDDEN | DOBJ_WANTS_BOX, DOBJ_NO_CALLBACK};
    DisplayObject* list[4];
    for (int i = 0; i < 4; ++i) {
        boxed[i].obj.shape = uint16_t(i);
        // All are 1,000 ahead at eye height, each 10 further right, so the boxed one at x = 20
        // lands right of the centre and on the centre row.
        boxed[i].obj.position = LVec3{int32_t(i * 10), 1000, 0};
        boxed[i].obj.draw_flags = flags[i];
        // A different value for each object, so that a recorded callback shows which object it
        // came from.
        boxed[i].obj.draw_callback = 0x1000u + uint32_t(i);
        list[i] = &boxed[i].obj;
    }
    hook_calls.clear();
    callbacks.clear();
    render_before_hook = [](DisplayObject** l, int16_t n) { hook_calls.push_back({'b', l, n}); };
    render_after_hook = [](DisplayObject** l, int16_t n) { hook_calls.push_back({'a', l, n}); };
    r3_draw_callback_hook = [](uint32_t cb, DisplayObject*, int16_t i) { callbacks.push_back({cb, i}); };
    r3_render_list(view, list, 4);
    ASSERT_EQ(circles.size(), 3u);
    // Dots 0, 2 (hidden, but with bit 3) and 3, by their growing sizes.
    EXPECT_LT(circles[0].a, circles[1].a);
    EXPECT_LT(circles[1].a, circles[2].a);
    ASSERT_EQ(hook_calls.size(), 2u);
    EXPECT_EQ(hook_calls[0].which, 'b');
    EXPECT_EQ(hook_calls[1].which, 'a');
    for (const HookCall& h : hook_calls) {
        EXPECT_EQ(h.list, list);
        // The hooks get the whole list with its full count of 4, the skipped entry included.
        EXPECT_EQ(h.count, 4);
    }
    ASSERT_EQ(callbacks.size(), 2u);
    EXPECT_EQ(callbacks[0], std::make_pair(0x1000u, int16_t(0)));
    // The index passed is the position in the list, 2, and not the number of objects drawn so far.
    EXPECT_EQ(callbacks[1], std::make_pair(0x1002u, int16_t(2)));
    // The boxed one is on screen, right of the centre.
    EXPECT_TRUE(boxed[2].obj.draw_flags & DOBJ_ON_SCREEN);
    EXPECT_GT(int16_t(boxed[2].screen_x), r3_centre_x);
    EXPECT_EQ(int16_t(boxed[2].screen_y), r3_centre_y);
    EXPECT_EQ(int32_t(boxed[2].camera_position.y), 1000);
}

// The flag needs both an altitude above 450 and a place on the screen: the last case is high
// enough but 100,000 to the side at 1,000 ahead.
TEST_F(RenderPass, NoOnScreenFlagAtOrBelow450) {
    load(0, {tools::shape_dot(1, 1)});
    look_from({0, 0, 0});
    const struct {
        int32_t altitude;
        bool on_screen;
        int32_t x;
    } cases[] = {{451, true, 0}, {450, false, 0}, {-5, false, 0}, {451, false, 100000}};
    for (const auto& c : cases) {
        static int32_t altitude;
        altitude = c.altitude;
        ac_altitude_hook = [] { return altitude; };
        static DisplayObject50 o;
        std::memset(&o, 0, sizeof o);
        // The on-screen bit is set beforehand, so the false cases prove that the pass clears it
        // and does not merely leave it unset.
        o.obj.draw_flags = DOBJ_WANTS_BOX | DOBJ_ON_SCREEN;
        o.obj.position = LVec3{c.x, 1000, 0};
        DisplayObject* list[] = {&o.obj};
        r3_render_list(view, list, 1);
        EXPECT_EQ((o.obj.draw_flags & DOBJ_ON_SCREEN) != 0, c.on_screen) << c.altitude << " " << c.x;
    }
}

}  // namespace
