// The scenes' scan converter: its edges into the two tables, its polygons
// through the engine's fill, the rows it leaves alone, and the vertex
// blend of the morphs. Processor class 0.
#include "orv/engine3d/tests/scene_fixture.h"

#include <vector>

namespace {

using enginetest::model_of;
using enginetest::SceneTest;
using enginetest::Span;

// The engine keeps two edge tables with one x for each row, and every test reads them back through
// r3d_edge_table. The tables outlive a scan, so each test that reads them puts known values in
// first or scans afresh.
class SceneScanTest : public SceneTest {
protected:
    // Table entries rows first..last of table t.
    static std::vector<int16_t> rows(int16_t t, int first, int last) {
        std::vector<int16_t> v;
        for (int r = first; r <= last; ++r) v.push_back(r3d_edge_table(t)[r]);
        return v;
    }
    // No x expected below is -7, so a row that still holds -7 after a scan is one that no edge
    // wrote.
    static void clear_tables() {
        for (int i = 0; i < R3D_EDGE_ROWS; ++i) r3d_edge_table(0)[i] = r3d_edge_table(1)[i] = -7;
    }
};

// An edge leaves one x in each row it touches. From (0, 0) to (10, 2) x grows by 5 a row, with
// half a step at either end, so the rows keep their rightmost columns 2, 7 and 10, in both
// directions. From (0, 0) to (2, 10) x grows by 0.2 a row and the nearest column is kept: 0.4 in
// row 2 gives 0, 0.6 in row 3 gives 1.
TEST_F(SceneScanTest, EdgesWriteOneXARow) {
    struct Case {
        const char* label;
        int16_t x0, y0, x1, y1;
        int first;
        std::vector<int16_t> x;
    } cases[] = {
        {"x-major", 0, 0, 10, 2, 0, {2, 7, 10}},
        {"x-major, ends exchanged", 10, 2, 0, 0, 0, {2, 7, 10}},
        {"y-major", 0, 0, 2, 10, 0, {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}},
        {"y-major upwards", 0, 10, 2, 0, 0, {2, 2, 2, 1, 1, 1, 1, 1, 0, 0, 0}},
        {"a diagonal is y-major", 3, 4, 6, 7, 4, {3, 4, 5, 6}},
        {"vertical", 4, 9, 4, 6, 6, {4, 4, 4, 4}},
        {"horizontal: its two ends, the right one last", 9, 5, 2, 5, 5, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear_tables();
        scn_rasterise_edge(c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_EQ(rows(1, c.first, c.first + int(c.x.size()) - 1), c.x);
        // The row after the last one expected must keep its marker, so an edge that runs one row
        // too far fails here.
        EXPECT_EQ(r3d_edge_table(1)[c.first + int(c.x.size())], -7);
        EXPECT_EQ(r3d_edge_table(0)[c.first], -7);  // the other table untouched
    }
}

TEST_F(SceneScanTest, RowsOutsideTheTablesOrTheTargetAreNotWritten) {
    GxSurface* s = surface(19, 64, 50);
    // The target's height of 50 bounds the rows from here on. The edge from -10 to 250 may then
    // write rows 0 to 49 only, though the tables go on past them.
    r3d_set_fill_target(s);
    clear_tables();
    scn_rasterise_edge(5, -10, 5, 250, 0);
    EXPECT_EQ(rows(0, 0, 49), std::vector<int16_t>(50, 5));
    EXPECT_EQ(rows(0, 50, 199), std::vector<int16_t>(150, -7));
    clear_tables();
    // The same cut with a sloping edge, where x changes on the way through the rows left out.
    scn_rasterise_edge(0, -30, 40, 300, 0);
    EXPECT_EQ(rows(0, 50, 199), std::vector<int16_t>(150, -7));
    clear_tables();
    // Row 60 lies in the tables but below the target, and row -1 lies above both. A horizontal
    // edge has only that one row, so nothing at all may be written.
    scn_rasterise_edge(0, 60, 40, 60, 0);
    scn_rasterise_edge(0, -1, 40, -1, 0);
    EXPECT_EQ(rows(0, 0, 199), std::vector<int16_t>(200, -7));
    gx_free_surface(s);
}

TEST_F(SceneScanTest, PolygonsFillThroughTheEngine) {
    // The polygons below test the scenes' converter only while this pointer names it.
    EXPECT_EQ(r3d_edge_builder, scn_scan_polygon);
    struct Case {
        const char* label;
        std::vector<GxPoint> points;
        std::vector<Span> spans;
    } cases[] = {
        {"a triangle", {{0, 0}, {10, 10}, {0, 10}}, {}},
        {"one row", {{2, 5}, {9, 5}, {4, 5}}, {{5, 2, 9}}},
        {"a square with flat top and bottom", {{1, 1}, {8, 1}, {8, 6}, {1, 6}}, {}},
        {"wound the other way", {{1, 6}, {8, 6}, {8, 1}, {1, 1}}, {}},
    };
    // Both ends of a span are filled: row r of the triangle runs from column 0 to r, and the
    // square covers columns 1 to 8 of rows 1 to 6 whichever way it is wound.
    for (int r = 0; r <= 10; ++r) cases[0].spans.push_back({r, 0, r});
    for (int r = 1; r <= 6; ++r) {
        cases[2].spans.push_back({r, 1, 8});
        cases[3].spans.push_back({r, 1, 8});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = surface(19, 16, 12);
        std::vector<GxPoint> p = c.points;
        r3d_fill_polygon(int16_t(p.size()), p.data(), 9, s);
        EXPECT_EQ(picture(s), picture_of(16, 12, c.spans, '9'));
        const R3dRowRange range = r3d_edge_row_range();
        // The first and last spans serve as the bounds because every case lists its spans from the
        // top row down.
        EXPECT_EQ(range.low, c.spans.front().row);
        EXPECT_EQ(range.high, c.spans.back().row);
        gx_free_surface(s);
    }
    // The interlaced filler: every second row of the parity.
    GxSurface* s = surface(19, 16, 12);
    std::vector<GxPoint> p = cases[2].points;
    r3d_set_fill_target(s);
    // Scanned without filling, so that the interlaced filler finds the square's rows 1 to 6 in the
    // tables and parity 1 picks rows 1, 3 and 5.
    scn_scan_polygon(4, p.data());
    r3d_set_fill_parity(1);
    scn_fill_spans_interlaced(4);
    std::vector<Span> odd;
    for (int r = 1; r <= 6; r += 2) odd.push_back({r, 1, 8});
    EXPECT_EQ(picture(s), picture_of(16, 12, odd, '4'));
    // The bounds set by hand: the fillers take the tables as they are.
    scn_set_scan_bounds(8, 9);
    r3d_edge_table(0)[8] = 6, r3d_edge_table(1)[8] = 2;  // out of order: put in order
    // Equal ends still give one pixel, at column 3.
    r3d_edge_table(0)[9] = 3, r3d_edge_table(1)[9] = 3;
    scn_fill_spans(5);
    EXPECT_EQ(picture(s)[8], "..55555.........");
    EXPECT_EQ(picture(s)[9], "...5............");
    gx_free_surface(s);
}

// Each model's share is rounded down by itself. At 8, -1057 keeps 24 parts of 32, which is -793,
// and 1057 adds 8 parts, 264, together -529. With the signs exchanged, 792 - 265 gives 527. A
// coordinate equal in both models stays as it is: 7 in two halves would come to 3 + 3.
TEST_F(SceneScanTest, BlendsAreInThirtySecondsAndCopyAtTheEnds) {
    put("A.3D", tools::build_model3d(model_of({{100, -100, 7}, {-1057, 0, 1057}})));
    put("B.3D", tools::build_model3d(model_of({{300, 100, 7}, {1057, 0, -1057}})));
    put("D.3D", tools::build_model3d(model_of({{0, 0, 0}, {0, 0, 0}, {5, 5, 5}})));
    Object3D* a = scn_load_object("A.3D", POSE_FIXED, 0, 0, 0);
    Object3D* b = scn_load_object("B.3D", POSE_FIXED, 0, 0, 0);
    Object3D* d = scn_load_object("D.3D", POSE_FIXED, 0, 0, 0);
    auto vertices = [&] { return std::vector<int16_t>(d->model->vertices, d->model->vertices + 9); };
    struct Case {
        int16_t t;
        std::vector<int16_t> v;  // the third vertex is beyond A's and B's: kept
    } cases[] = {
        {16, {200, 0, 7, -1, 0, -1, 5, 5, 5}},  // shifts with sign: 528 - 529
        {0, {100, -100, 7, -1057, 0, 1057, 5, 5, 5}},
        {31, {300, 100, 7, 1057, 0, -1057, 5, 5, 5}},
        {8, {150, -50, 7, -529, 0, 527, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // Every case overwrites the same target, and 31 counts as the end: a true 31 parts of 32
        // between 100 and 300 would stop at 293, but 300 is expected.
        scn_blend_vertices(d, a, b, c.t);
        EXPECT_EQ(vertices(), c.v);
    }
    scn_free_object(d);
    scn_free_object(b);
    scn_free_object(a);
}

}  // namespace
