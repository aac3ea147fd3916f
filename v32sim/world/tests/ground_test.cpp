// Ground areas: the table's check at load, the point and height tests,
// the area search with its cache and distance bound, the line of sight
// and vehicles on slopes, and no ground at all without a table.
#include "shape_fixture.h"

#include "tools/v32sim/terrain_writer.h"
#include "v32sim/files/mem.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/world.h"

#include <cstring>

namespace {

using namespace v32test;
using tools::TerrainShape;

// Writes small terrain tables to the game's files, loads them and compares area, height, search,
// sight and tilt results with numbers worked out by hand. terrain() loads one file twice, as shape
// set 0 and as the ground table, so an entry's index is also the shape number that carrier() gives
// a world object. The searches walk world_solid_list up to world_solid_count and report in a
// GroundContact, whose height is the ground's height over an area and a remaining distance
// elsewhere. The globals are cleared before a test and the table is freed after it.
class Ground : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        // A test that does not call terrain() depends on the null table, as the one without any
        // ground does.
        ter_table = nullptr;
        ter_count = 0;
        world_solid_count = world_terrain_count = 0;
    }
    void TearDown() override {
        // The table goes before ShapeTest::TearDown, in the reverse order of setting up, and the
        // zero count drops the list's pointers to this test's objects.
        ter_free();
        world_solid_count = 0;
        ShapeTest::TearDown();
    }
    // The terrain as the shapes of slot 0 and the ground table.
    void terrain(const std::vector<TerrainShape>& shapes) {
        put("GAME/ter.dat", tools::terrain_table_file(shapes));
        // A failed ASSERT here returns from terrain() only and the calling test runs on, so look
        // at the first failure before the later ones.
        ASSERT_EQ(ts_load_set(0, "ter.dat"), 0);
        ASSERT_EQ(ts_sets[0].count, shapes.size());
        ter_load("ter.dat");
        ASSERT_NE(ter_table, nullptr);
        ASSERT_EQ(ter_count, int16_t(shapes.size()));
    }
    // A world object in the near heap carrying the shape, put in the
    // solid list.
    static DisplayObject* carrier(uint16_t shape, LVec3 at, uint8_t flags = DOBJ_WORLD_SHAPE) {
        // The object comes zeroed, so only the fields set below matter. It has to be in the near
        // heap because a contact names its carrier by near offset, which the tests compare with
        // sys_near_offset(). Setting world_solid_count to 0 starts a new list.
        auto* o = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
        o->draw_flags = flags;
        o->shape = shape;
        o->position = at;
        world_solid_list[world_solid_count++] = o;
        return o;
    }
    // The descriptor holds a byte offset from the start of the table and a record takes 16 bytes,
    // so area 2 lies at d->areas + 32. The shape must have a descriptor, and k must be below its
    // number of areas.
    static const GroundArea* area(uint16_t shape, int k) {
        const GroundDescriptor* d = ter_descriptor(shape);
        return reinterpret_cast<const GroundArea*>(ter_table + d->areas + 16 * k);
    }
    // There is one static vehicle, cleared on each call, so a new call also wipes the contact and
    // rates of the pointer returned before. The zeroed contact makes the next ground query start
    // with a search.
    static DisplayObject75* vehicle(LVec3 at, Angles attitude = {0, 0, 0}) {
        static DisplayObject75 v;
        std::memset(&v, 0, sizeof v);
        v.obj.position = at;
        v.obj.attitude = attitude;
        return &v;
    }
};

// The hill made four times larger: 8,000 across, 2,000 high at x = 0.
TerrainShape big_hill() {
    // The unscaled hill reaches 1,000 to each side and 500 up; a shift of 2 multiplies both by
    // four.
    TerrainShape t = tools::terrain_hill();
    t.shape.scale_shift = 2;
    return t;
}

TEST_F(Ground, APointIsInsideUnlessSomeEdgeHasItOutside) {
    tools::GroundAreaDesc a;
    a.edges = tools::box_edges(-100, -100, 100, 100);
    tools::GroundAreaDesc none;  // no edges
    // At (-32768, -32768) each product is 2^30 and their sum 2^31, one more than 32 signed bits
    // hold. A wrapped sum would turn negative and put the point on the wrong side.
    tools::GroundAreaDesc wide;  // one edge whose two products overflow a sum
    wide.edges = {{-32768, -32768, 0, 0}};
    TerrainShape t = tools::terrain_runway();
    t.ground.areas = {a, none, wide};
    terrain({t});
    // Points on the border count as inside: 100 is in and 101 is out. The area with no edges holds
    // no point, not even the origin.
    struct Case {
        int k;
        int16_t x, y;
        int16_t inside;
    } cases[] = {
        {0, 0, 0, 1},     {0, 100, 0, 1},   {0, 100, 100, 1},  {0, -100, -100, 1}, {0, 101, 0, 0},
        {0, -101, 50, 0}, {0, 0, 101, 0},   {0, 50, -101, 0},  {1, 0, 0, 0},       {2, -32768, -32768, 0},
        {2, 1, 1, 1},     {2, -1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ter_point_in_area(area(0, c.k), c.x, c.y), c.inside) << c.k << " " << c.x << "," << c.y;
}

TEST_F(Ground, ThePlaneGivesTheBaseHeightPlusTheScaledSum) {
    tools::GroundAreaDesc a;
    // The height falls as the sum grows: at x = 488 the offset is -512, and 256 * -512 * 128 /
    // 65,536 is -256, which taken from the base 100 gives 356. At x = 1,512 the same step the
    // other way gives -156.
    a.base_height = 100;
    a.k = 128;
    a.a = 256;
    a.x0 = 1000;
    a.y0 = 40;
    tools::GroundAreaDesc b = a;
    b.a = 0;
    b.b = 256;
    tools::GroundAreaDesc flat = a;
    // A factor of 0 leaves the base height everywhere, whatever the slope a says.
    flat.k = 0;
    TerrainShape t = tools::terrain_runway();
    t.ground.areas = {a, b, flat};
    terrain({t});
    struct Case {
        int k;
        int16_t x, y, height;
    } cases[] = {
        {0, 1000, 40, 100},  {0, 1000, -500, 100},  {0, 488, 40, 356}, {0, 1512, 40, -156},
        {1, 0, -472, 356},   {1, 77, 40, 100},      {2, 488, 40, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ter_plane_height(area(0, c.k), c.x, c.y), c.height) << c.k << " " << c.x << "," << c.y;
}

TEST_F(Ground, FindingTheAreaUnderAPoint) {
    TerrainShape flat_hill = tools::terrain_hill();
    // The flat layer puts this hill's ground at 0, and even the carrier's own z of 7 is not added.
    flat_hill.shape.flat_layer = 2;
    terrain({tools::terrain_plateau(), big_hill(), flat_hill});
    DisplayObject* plateau = carrier(0, {10000, 0, 50});
    DisplayObject* hill = carrier(1, {0, 0, 7});
    DisplayObject* layered = carrier(2, {0, 0, 7});
    // Hill heights are found in shape units and scaled back: x = -2,000 is -500, the slope there
    // is (1,000 - 500) / 2 = 250, and 250 * 4 plus the carrier's 7 is 1,007. Both areas hold the
    // ridge line x = 0, so there the order of trying decides. At x = 4,004 the shifted value is
    // 1,001, one past the box.
    struct Case {
        const char* label;
        DisplayObject* on;
        LVec3 at;
        uint8_t cached;  // 0xFF: not tried
        int16_t over;
        uint8_t area;
        int32_t height;
    } cases[] = {
        {"the single area's corner", plateau, {10500, 500, 0}, 0xFF, 1, 0, 350},
        {"its other corner", plateau, {9500, -500, 0}, 0xFF, 1, 0, 350},
        {"past its box", plateau, {10501, 0, 0}, 0xFF, 0, 0, 0},
        {"the hill's west side", hill, {-2000, 0, 0}, 0xFF, 1, 0, 1000 + 7},
        {"its east side", hill, {3000, 100, 0}, 0xFF, 1, 1, 500 + 7},
        {"the ridge line, areas in order", hill, {0, 0, 0}, 0xFF, 1, 0, 2000 + 7},
        {"the ridge line, the cached area first", hill, {0, 0, 0}, 1, 1, 1, 2000 + 7},
        {"a cached area it is not in", hill, {-2000, 0, 0}, 1, 1, 0, 1000 + 7},
        {"past the scaled box", hill, {4004, 0, 0}, 0xFF, 0, 0, 0},
        {"a flat layer's area", layered, {-500, 0, 0}, 0xFF, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GroundContact g{};
        // 12345 is a marker: a miss must clear the descriptor but leave the height as it was.
        g.height = 12345;
        g.area = c.cached == 0xFF ? 0 : c.cached;
        // ter_find_area is called directly here, so the shift for the carrier's shape has to be
        // set first; a value left from the previous case would scale the point wrongly.
        ter_shift = ts_scale_shift(c.on->shape);
        const LVec3 at = c.at;
        EXPECT_EQ(ter_find_area(&g, &at, ter_descriptor(c.on->shape), c.on, c.cached != 0xFF), c.over);
        if (!c.over) {
            EXPECT_EQ(uint32_t(g.descriptor), 0u);
            EXPECT_EQ(int32_t(g.height), 12345);
            continue;
        }
        EXPECT_EQ(uint32_t(g.descriptor), pc::far_of(ter_descriptor(c.on->shape)).dword());
        EXPECT_EQ(uint16_t(g.carrier), sys_near_offset(c.on));
        EXPECT_EQ(uint8_t(g.area), c.area);
        EXPECT_EQ(int32_t(g.height), c.height);
    }
}

TEST_F(Ground, FarFromGroundTheSearchWaitsUntilTheBoundIsUsedUp) {
    terrain({tools::terrain_hill()});
    DisplayObject* hill = carrier(0, {0, 0, 0});
    GroundContact g{};
    const LVec3 at{11000, 0, 0};
    // The zeroed contact holds no distance to use up, so this first call searches and stores the
    // distance to the hill's box. The 3,000 moved is not taken off that fresh value.
    EXPECT_EQ(ter_ground_contact(&g, &at, 3000, world_solid_list, world_solid_count), 0);
    EXPECT_EQ(int32_t(g.height), 10000);  // 11,000 less the half extent
    // The hill now stands under the point: only a search finds it.
    hill->position = LVec3{11000, 0, 0};
    // The stored distance goes 7,000, 4,000, 1,000 without a look at the list, which is why the
    // moved hill stays unnoticed.
    for (int call = 1; call <= 3; ++call) {
        EXPECT_EQ(ter_ground_contact(&g, &at, 3000, world_solid_list, world_solid_count), 0) << call;
        EXPECT_EQ(int32_t(g.height), 10000 - 3000 * call) << call;
    }
    // The size of the move counts, not its sign. Taking 3,000 from the 1,000 left uses up the
    // bound and starts a search; adding it would leave 4,000 and the hill unseen.
    EXPECT_EQ(ter_ground_contact(&g, &at, -3000, world_solid_list, world_solid_count), 1);
    EXPECT_EQ(int32_t(g.height), 500);
    // Kept over it: the named descriptor answers without the list.
    EXPECT_EQ(ter_ground_contact(&g, &at, 3000, world_solid_list, 0), 1);
}

TEST_F(Ground, TheSearchTestsWorldShapesWithAreasAndTheRidgeKind) {
    TerrainShape layered = tools::terrain_hill();
    layered.shape.flat_layer = 1;
    TerrainShape bare = tools::terrain_hill();
    bare.ground.areas.clear();
    // This ridge and the layered hill both have a flat layer, so the difference in their results
    // comes from the kind alone.
    TerrainShape ridge = tools::terrain_ridge();
    ridge.shape.flat_layer = 1;  // kind 8 is tested all the same
    terrain({tools::terrain_hill(), layered, bare, ridge});
    struct Case {
        const char* label;
        uint16_t shape;
        uint8_t flags;
        int16_t over;
        // With no shape that qualifies the height is -1, which tells an empty search from a
        // distance to some box.
        int32_t distance;  // when not over
    } cases[] = {
        {"a world shape with areas", 0, DOBJ_WORLD_SHAPE, 1, 0},
        {"not a world shape", 0, DOBJ_HIDDEN, 0, -1},
        {"a flat layer", 1, DOBJ_WORLD_SHAPE, 0, -1},
        {"no areas", 2, DOBJ_WORLD_SHAPE, 0, -1},
        {"kind 8 on a flat layer", 3, DOBJ_WORLD_SHAPE, 1, 0},
        {"a shape past the table", 4, DOBJ_WORLD_SHAPE, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        world_solid_count = 0;
        carrier(c.shape, {0, 0, 0}, c.flags);
        GroundContact g{};
        const LVec3 at{100, 100, 0};
        EXPECT_EQ(ter_ground_contact(&g, &at, 10, world_solid_list, world_solid_count), c.over);
        if (!c.over) {
            EXPECT_EQ(int32_t(g.height), c.distance);
        }
        EXPECT_EQ(ter_ground_kind(&g), c.over ? (c.shape == 3 ? 8 : 1) : 0);
    }
    // The nearest shape's bound: dx 5,000 and dy 3,000 past the box give
    // 5,000 + 3,000 / 4; the first hit in list order ends the search.
    world_solid_count = 0;
    carrier(0, {0, 0, 0});
    // This one is 13,000 + 750 away, so the nearer bound must survive a farther shape that follows
    // it in the list.
    carrier(0, {20000, 0, 0});
    GroundContact g{};
    const LVec3 far{6000, 4000, 0};
    EXPECT_EQ(ter_ground_contact(&g, &far, 0, world_solid_list, world_solid_count), 0);
    EXPECT_EQ(int32_t(g.height), 5000 + 750);
    DisplayObject* second = carrier(0, {6000, 4000, 0});
    DisplayObject* third = carrier(0, {6000, 4000, 0});
    // Without this the contact would keep its bound of 5,750, and with a move of 0 no search would
    // run.
    std::memset(&g, 0, sizeof g);
    EXPECT_EQ(ter_ground_contact(&g, &far, 0, world_solid_list, world_solid_count), 1);
    EXPECT_EQ(uint16_t(g.carrier), sys_near_offset(second));
    EXPECT_NE(uint16_t(g.carrier), sys_near_offset(third));
}

TEST_F(Ground, TheLineOfSightAndTheHill) {
    terrain({big_hill()});
    DisplayObject* hill = carrier(0, {0, 0, 0});
    // The first case lies wholly inside the hill yet counts as clear because its ends are only
    // 2,000 apart. In the last one the ground at x = -3,000 is 500, above the target's 100, and
    // still does not block: the hill covers just the end of the line.
    struct Case {
        const char* label;
        LVec3 from, to;
        int16_t solids;
        bool blocked;
    } cases[] = {
        {"under 2,048 apart, under the hill", {-1000, 0, 0}, {1000, 0, 0}, 1, false},
        {"across the hill", {-12000, 0, 100}, {12000, 0, 100}, 1, true},
        {"across it the other way, along y", {500, 30000, 100}, {-500, -30000, 100}, 1, true},
        {"above it", {-12000, 0, 5000}, {12000, 0, 5000}, 1, false},
        {"beside it", {-12000, 9000, 100}, {12000, 9000, 100}, 1, false},
        {"without the hill in the list", {-12000, 0, 100}, {12000, 0, 100}, 0, false},
        {"far away first, then across", {-200000, 0, 100}, {12000, 0, 100}, 1, true},
        {"a point under the target only", {-30000, 0, 100}, {-3000, 0, 100}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A count of 0 hides the hill while its pointer stays in the list, so the next case gets
        // it back with a count of 1.
        world_solid_count = c.solids;
        GroundContact* g = line_of_sight(&c.from, &c.to, nullptr);
        EXPECT_EQ(g != nullptr, c.blocked);
        if (g) {
            // The contact returned is the shared ter_sight_contact, so it belongs to the sight
            // test and not to the caller.
            EXPECT_EQ(g, &ter_sight_contact);
            EXPECT_EQ(uint16_t(g->carrier), sys_near_offset(hill));
            EXPECT_GT(int32_t(g->height), 100);
        }
    }
}

TEST_F(Ground, AVehicleLeansIntoTheSlopeFourStepsAtATime) {
    terrain({big_hill()});
    carrier(0, {0, 0, 0});
    // Driving east (heading 0xC000) up the west side (slope 32, facing
    // 0xC0): pitch 32/256 of a turn, no roll.
    DisplayObject75* v = vehicle({-6000, 0, 0}, {0, 0, int16_t(0xC000)});
    int16_t last = 0;
    int steps_on_slope = 0;
    for (int step = 0; step < 60; ++step) {
        // The call sets z and the rates but not the attitude, so the loop adds the pitch rate
        // itself. Were that left out, the lean would never build up.
        const int16_t kind = dobj_ground_tilt(v, 0, 100);
        const Angles r = v->attitude_rates;
        // Angles hold a full turn in 16 bits, so one step is 1/256 of a turn, or 256, and a call
        // may change the pitch by at most 1,024.
        EXPECT_LE(std::abs(r.pitch), 4 << 8) << step;
        EXPECT_EQ(r.roll, 0) << step;
        Angles a = v->obj.attitude;
        a.pitch = int16_t(a.pitch + r.pitch);
        v->obj.attitude = a;
        EXPECT_LE(std::abs(a.pitch - last), 4 << 8);
        last = a.pitch;
        const LVec3 p = v->obj.position;
        if (p.x >= -4000) {
            ++steps_on_slope;
            EXPECT_EQ(kind, 1) << step;
            // Heights come in shape units, four world units each.
            EXPECT_EQ(p.z, (((p.x >> 2) + 1000) >> 1) << 2) << step;
        } else {
            EXPECT_EQ(kind, 0) << step;
            EXPECT_EQ(p.z, 0);
        }
        v->obj.position = LVec3{p.x + 100, p.y, p.z};
    }
    // A lean of 32 at four a call takes eight calls, so fewer steps on the slope could not reach
    // the final pitch.
    EXPECT_GT(steps_on_slope, 8);
    EXPECT_EQ(uint16_t(int16_t(v->obj.attitude.pitch)) >> 8, 32u);
    // Across the slope (heading 0): a roll, no pitch.
    v = vehicle({-2000, 0, 0}, {0, 0, 0});
    dobj_ground_tilt(v, 10, 0);
    EXPECT_EQ(int16_t(v->attitude_rates.pitch), 0);
    EXPECT_EQ(int16_t(v->attitude_rates.roll), -4 << 8);
    // The second argument is a clearance added to the ground's height.
    EXPECT_EQ(int32_t(v->obj.position.z), 10 + 1000);
}

TEST_F(Ground, OverAFlatLayerTheGroundIsAtZero) {
    TerrainShape ridge = tools::terrain_ridge();
    ridge.shape.flat_layer = 1;
    terrain({tools::terrain_runway(), ridge});
    // The runway is no candidate at all; the kind-8 ridge is, on its
    // flat layer at 0.
    carrier(0, {0, 0, 900});
    carrier(1, {20000, 0, 900});
    struct Case {
        const char* label;
        LVec3 at;
        bool over;
    } cases[] = {{"over the runway", {0, 0, 5}, false}, {"over the layered ridge", {20000, 0, 5}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DisplayObject75* v = vehicle(c.at, {0, 0, 0x1000});
        EXPECT_EQ(ground_height_at(v, 0), 0);
        // Both cases give height 0, so only the descriptor tells the ridge's flat layer from no
        // ground found.
        EXPECT_EQ(uint32_t(v->ground_contact.descriptor) != 0, c.over);
        EXPECT_EQ(is_on_ground(v, 0), 0);
        v->obj.position.z = 0;
        EXPECT_EQ(is_on_ground(v, 0), 1);
        // No lean on a flat layer.
        EXPECT_EQ(dobj_ground_tilt(v, 0, 0), c.over ? 8 : 0);
        EXPECT_EQ(int16_t(v->attitude_rates.pitch), 0);
        EXPECT_EQ(int16_t(v->attitude_rates.roll), 0);
        EXPECT_EQ(int32_t(v->obj.position.z), 0);
    }
}

TEST_F(Ground, WithoutATableThereIsNoGround) {
    DisplayObject* o = carrier(0, {0, 0, 0});
    (void)o;
    DisplayObject75* v = vehicle({0, 0, 50});
    EXPECT_EQ(ground_height_at(v, 0), 0);
    EXPECT_EQ(is_on_ground(v, 0), 0);
    // Without a table the ground is at 0, and a vehicle below it counts as on the ground.
    v->obj.position.z = -50;
    EXPECT_EQ(is_on_ground(v, 0), 1);
    GroundContact g{};
    EXPECT_EQ(ter_ground_kind(&g), 0);
    const LVec3 a{-50000, 0, -100}, b{50000, 0, -100};
    EXPECT_EQ(line_of_sight(&a, &b, nullptr), nullptr);
    EXPECT_EQ(ter_descriptor(0), nullptr);
    EXPECT_EQ(dobj_ground_tilt(v, 0, 0), 0);
}

TEST_F(Ground, TheTableIsFreedAndReloaded) {
    const uint16_t largest = pc::dos::largest_block();
    terrain(tools::test_terrain());
    const uint16_t loaded = pc::dos::largest_block();
    EXPECT_LT(loaded, largest);
    // Loading again without a free must release the first table and shapes, or the largest block
    // would not return to its old size below.
    terrain(tools::test_terrain());
    ter_free();
    ts_free_set(0);
    EXPECT_EQ(pc::dos::largest_block(), largest);
    EXPECT_EQ(ter_count, 0);
}

TEST_F(Ground, ABadOrMissingTableStopsTheProgramWithTheName) {
    struct Case {
        const char* label;
        tools::Bytes file;
        const char* message;
    } cases[] = {
        {"an entry past the payload", tools::damaged_terrain_file(tools::GroundDamage::EntryPastPayload), "bad.dat"},
        {"areas past it", tools::damaged_terrain_file(tools::GroundDamage::AreasPastPayload), "bad.dat"},
        {"edges past it", tools::damaged_terrain_file(tools::GroundDamage::EdgesPastPayload), "bad.dat"},
        {"a plane past it", tools::damaged_terrain_file(tools::GroundDamage::PlanePastPayload), "bad.dat"},
        {"areas over the entry list", tools::damaged_terrain_file(tools::GroundDamage::AreasInEntries), "bad.dat"},
        {"a single area of no record", tools::damaged_terrain_file(tools::GroundDamage::SingleAreaPast), "bad.dat"},
        {"33 edges", tools::damaged_terrain_file(tools::GroundDamage::TooManyEdges), "too many edges"},
        {"no GID: chunk", tools::shape_set_file(tools::test_shapes()), "bad.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("GAME/bad.dat", c.file);
        // Setting the text mode for each case keeps the previous message from being read again in
        // row 0.
        set_mode(3);
        EXPECT_EQ(exit_status([] { ter_load("bad.dat"); }), 255);
        EXPECT_EQ(screen_row(0), c.message);
    }
    set_mode(3);
    EXPECT_EQ(exit_status([] { ter_load("none.dat"); }), 255);
    EXPECT_EQ(screen_row(0), "none.dat");
    // The undamaged file loads.
    put("GAME/good.dat", tools::terrain_table_file(tools::test_terrain()));
    // A sound table must still load after all the refused ones.
    ter_load("good.dat");
    EXPECT_EQ(ter_count, 4);
}

}  // namespace
