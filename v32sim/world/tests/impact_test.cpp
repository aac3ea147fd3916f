// Ground impact point: the facing and distance test of a plane, the flat
// ground, the order along the line and the first hit inside its area.
#include "shape_fixture.h"

#include "tools/v32sim/terrain_writer.h"
#include "v32sim/files/mem.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/impact.h"

#include <cstring>

namespace {

using namespace v32test;
using tools::TerrainShape;

// Checks how a line from gnd_origin along gnd_direction finds the ground, on single planes, on the
// flat ground at height 0 and on loaded shapes. line() sets the shared line and range, and must
// come before search(), which resets the records, collects the planes that pass the facing and
// distance test, and sorts them to pick the first hit inside its area. When no plane wins, the
// result is the gnd_flat record. terrain() is needed only where carriers have shapes.
class Impact : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ter_table = nullptr;
        ter_count = 0;
        std::memset(&gnd_flat, 0, sizeof gnd_flat);
        gnd_range = 16000;
    }
    void TearDown() override {
        ter_free();
        ShapeTest::TearDown();
    }
    // Shapes: 0 the plateau (its top at 300), 1 a box of +-500 whose one
    // area covers only +-100, 2 a plane facing down at -100, 3 the runway
    // (a flat layer), 4 the hill.
    void terrain() {
        TerrainShape small = tools::terrain_plateau();
        // With the single-area mark cleared, the area's own edges decide. A point at x = 300 is
        // then in the box of the shape but outside its area.
        small.ground.single_area = 0;
        small.ground.areas[0].edges = tools::box_edges(-100, -100, 100, 100);
        small.ground.areas[0].base_height = 600;
        TerrainShape down = tools::terrain_plateau();
        // Normals are in units of 1/16,384, so this one has length 1 and points straight down;
        // only a line coming from below can meet it.
        down.ground.areas[0].normal[2] = -16384;
        down.ground.areas[0].base_height = -100;
        std::vector<TerrainShape> t{tools::terrain_plateau(), small, down, tools::terrain_runway(), tools::terrain_hill()};
        put("GAME/ter.dat", tools::terrain_table_file(t));
        ASSERT_EQ(ts_load_set(0, "ter.dat"), 0);
        ter_load("ter.dat");
    }
    static DisplayObject* carrier(uint16_t shape, LVec3 at) {
        // The object joins no list: the search sees just the carriers handed to it, in the order
        // given.
        auto* o = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
        o->draw_flags = DOBJ_WORLD_SHAPE;
        o->shape = shape;
        o->position = at;
        return o;
    }
    // The record returned is in shared storage that the next search fills again, so read it before
    // then. found receives the number of planes collected, before any is tested against its area.
    static GroundCandidate* search(std::vector<DisplayObject*> carriers, int16_t* found = nullptr) {
        gnd_reset();
        const int16_t n = gnd_collect(carriers.data(), int16_t(carriers.size()), gnd_records, GND_CANDIDATES);
        if (found) *found = n;
        return gnd_sort_project(gnd_table, n);
    }
    // The direction is expected at length 16,384, which makes t a distance in world units. The
    // range goes back to 16,000 unless given.
    static void line(LVec3 origin, Vec3 direction, int16_t range = 16000) {
        gnd_origin = origin;
        gnd_direction = direction;
        gnd_range = range;
    }
};

TEST_F(Impact, TheFacingAndDistanceTestOfAPlane) {
    // For the slanted line the height 1,000 is divided by 8,192 / 16,384, which gives 2,000. A
    // refused plane gets flag 0x80 and t = 32,767, also when the line runs along it and there is
    // nothing to divide by. The plane 40,000 to the side is refused because of that offset,
    // although it would be met 700 below.
    struct Case {
        const char* label;
        Vec3 normal;
        LVec3 point, origin;
        Vec3 direction;
        int16_t accepted;
        uint8_t flags;
        int32_t t;
    } cases[] = {
        {"straight down onto an up plane", {0, 0, 16384}, {0, 0, 300}, {5, 5, 1000}, {0, 0, -16384}, 1, 0, 700},
        {"at 60 degrees down", {0, 0, 16384}, {0, 0, 0}, {0, 0, 1000}, {0, 14189, -8192}, 1, 0, 2000},
        {"the origin on the plane", {0, 0, 16384}, {0, 0, 300}, {70, -9, 300}, {0, 0, -16384}, 1, 0x40, 0},
        {"the plane turned away", {0, 0, 16384}, {0, 0, 300}, {0, 0, 1000}, {0, 0, 16384}, 0, 0x80, 32767},
        {"the origin behind it", {0, 0, 16384}, {0, 0, 300}, {0, 0, 200}, {0, 0, -16384}, 0, 0x80, 32767},
        {"along the plane", {0, 0, 16384}, {0, 0, 300}, {0, 0, 1000}, {16384, 0, 0}, 0, 0x80, 32767},
        {"a plane too far away", {0, 0, 16384}, {40000, 0, 300}, {0, 0, 1000}, {0, 0, -16384}, 0, 0x80, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GroundCandidate r{};
        r.normal = c.normal;
        r.point = c.point;
        line(c.origin, c.direction);
        EXPECT_EQ(gnd_visible(&r), c.accepted);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(int32_t(r.t), c.t);
        // At distance 0 the hit is the origin itself.
        if (c.flags == 0x40) {
            const LVec3 h = r.hit;
            EXPECT_EQ(int32_t(h.x), int32_t(c.origin.x));
            EXPECT_EQ(int32_t(h.z), 300);
        }
    }
}

TEST_F(Impact, TheFlatGroundAlongTheLine) {
    // Flag 1 marks a hit on the ground and 2 a line that ends at its range. The shallow line would
    // need 1,000 * 16,384 / 100 = 163,840, and is cut to 8,191 but still flagged as a hit. An
    // origin at 0 gives no hit, even straight down.
    struct Case {
        const char* label;
        LVec3 origin;
        Vec3 direction;
        int16_t range;
        int32_t t;
        uint8_t flags;
    } cases[] = {
        {"1,000 up, z = -8192", {0, 0, 1000}, {0, 14189, -8192}, 16000, 2000, 1},
        {"past the range", {0, 0, 1000}, {0, 14189, -8192}, 1500, 1500, 2},
        {"shallow: past 8,191", {0, 0, 1000}, {0, 16383, -100}, 16000, 8191, 1},
        {"level", {0, 0, 1000}, {0, 16384, 0}, 16000, 16000, 2},
        {"rising", {0, 0, 1000}, {0, 14189, 8192}, 12000, 12000, 2},
        {"an origin at 0", {0, 0, 0}, {0, 0, -16384}, 16000, 16000, 2},
        {"an origin at 32,768", {0, 0, 32768}, {0, 0, -16384}, 16000, 16000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        line(c.origin, c.direction, c.range);
        GroundCandidate* g = search({});
        EXPECT_EQ(g, &gnd_flat);
        EXPECT_EQ(int32_t(g->t), c.t);
        EXPECT_EQ(g->flags, c.flags);
        EXPECT_EQ(uint32_t(g->area), 0u);
        EXPECT_EQ(uint16_t(g->carrier), 0);
    }
    // The hit of the first: 2,000 along the line, on the ground.
    line({0, 0, 1000}, {0, 14189, -8192});
    const LVec3 h = search({})->hit;
    EXPECT_EQ(int32_t(h.z), 0);
    // 14,189 * 2,000 >> 14 is 1,732, the fraction dropped.
    EXPECT_EQ(int32_t(h.y), 14189 * 2000 >> 14);
}

TEST_F(Impact, TheFirstHitInsideItsAreaAlongTheLine) {
    terrain();
    DisplayObject* plateau = carrier(0, {0, 0, 0});
    // A twin at the same place gives an equal t, so the sort must keep the order of collection.
    DisplayObject* plateau2 = carrier(0, {0, 0, 0});
    DisplayObject* small = carrier(1, {0, 0, 0});
    DisplayObject* down = carrier(2, {0, 0, 0});
    DisplayObject* runway = carrier(3, {0, 0, 0});
    const Vec3 fall{0, 0, -16384};
    struct Case {
        const char* label;
        std::vector<DisplayObject*> carriers;
        LVec3 origin;
        Vec3 direction;
        // Candidates are counted before the area test, so the small box passed over at x = 300
        // still counts. The downward plane is collected too, but its hit at -100 lies below the
        // flat ground and does not win.
        int16_t candidates;
        DisplayObject* winner;  // null: the flat-ground record
        int32_t t;
    } cases[] = {
        {"onto the plateau", {plateau}, {50, 50, 1000}, fall, 1, plateau, 700},
        {"nearest first: the small top at 600", {plateau, small}, {50, 50, 1000}, fall, 2, small, 400},
        {"in the small box, outside its area: passed over", {small, plateau}, {300, 0, 1000}, fall, 2, plateau, 700},
        {"equal t: collection order", {plateau2, plateau}, {0, 0, 1000}, fall, 2, plateau2, 700},
        {"a flat layer adds none", {runway}, {0, 0, 1000}, fall, 0, nullptr, 1000},
        {"below 0 on a downward plane", {down}, {0, 0, -200}, {0, 0, 16384}, 1, nullptr, 16000},
        {"beyond the range", {plateau}, {0, 0, 1000}, fall, 0, nullptr, 1000},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A range of 600 ends before the plateau at 700, so nothing is collected, and before the
        // flat ground at 1,000 as well, so t becomes the range. The label is compared here and
        // again below; change all three together.
        line(c.origin, c.direction, std::strcmp(c.label, "beyond the range") == 0 ? int16_t(600) : int16_t(16000));
        // Starting at -1 shows that a count of 0 was really written.
        int16_t n = -1;
        GroundCandidate* g = search(c.carriers, &n);
        EXPECT_EQ(n, c.candidates);
        if (c.winner) {
            ASSERT_NE(g, &gnd_flat);
            EXPECT_EQ(uint16_t(g->carrier), sys_near_offset(c.winner));
            EXPECT_EQ(g->flags, GND_HIT);
        } else {
            EXPECT_EQ(g, &gnd_flat);
        }
        if (std::strcmp(c.label, "beyond the range") == 0) c.t = 600;
        EXPECT_EQ(int32_t(g->t), c.t);
    }
}

TEST_F(Impact, ThirtySixAcceptablePlanesGiveThirtyFive) {
    terrain();
    std::vector<DisplayObject*> carriers;
    // The planes are all alike and acceptable, so only the limit can lower the count. With equal t
    // the first carrier wins.
    for (int i = 0; i < 36; ++i) carriers.push_back(carrier(0, {0, 0, 0}));
    line({0, 0, 1000}, {0, 0, -16384});
    int16_t n = 0;
    GroundCandidate* g = search(carriers, &n);
    EXPECT_EQ(n, 35);
    EXPECT_EQ(uint16_t(g->carrier), sys_near_offset(carriers[0]));
    // A shape past the ground table has no descriptor: no candidate.
    gnd_reset();
    // The table has five entries, so shape 9 is past its end.
    DisplayObject* none = carrier(9, {0, 0, 0});
    EXPECT_EQ(gnd_collect(&none, 1, gnd_records, GND_CANDIDATES), 0);
}

}  // namespace
