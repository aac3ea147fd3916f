// The landing scene's horizon: where the line falls, the steep cameras,
// the camera upside down, the other video types, the horizon shift, the
// cases without a line, and the four-point clipper. Processor class 0.
#include "orv/engine3d/tests/scene_fixture.h"

#include <string>
#include <vector>

namespace {

using enginetest::SceneTest;

constexpr uint8_t kGround = 2, kSky = 7;

class HorizonTest : public SceneTest {
protected:
    static Pose3D camera(int32_t y, std::array<int16_t, 9> m = {0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000}) {
        Pose3D p{};
        r3d_init_pose(&p, POSE_FULL, 0, 0, 0);
        p.world_y = y;
        memcpy(p.matrix, m.data(), sizeof p.matrix);
        return p;
    }
    // The colour of every row, when the row is one colour; else '?'.
    static std::string rows(const GxSurface* s) {
        std::string v;
        for (int y = 0; y < s->height; ++y) {
            const uint8_t c = px(s, 0, y);
            bool one = true;
            for (int x = 1; x < s->width; ++x) one = one && px(s, x, y) == c;
            v += !one ? '?' : c == kGround ? 'g' : c == kSky ? 's' : '.';
        }
        return v;
    }
    static std::string sky_then_ground(int sky_rows, int all) {
        return std::string(size_t(sky_rows), 's') + std::string(size_t(all - sky_rows), 'g');
    }
    std::string draw(const Pose3D& cam, int16_t shift = 0, int16_t h = 146) {
        GxSurface* s = surface(19, 320, h);
        scn_draw_horizon(&cam, s, 120, kGround, kSky, shift);
        const std::string r = rows(s);
        gx_free_surface(s);
        return r;
    }
};

TEST_F(HorizonTest, ALevelCameraSeesTheLineSevenRowsBelowTheCentre) {
    // Ground points project to x -30 and 30, y 7 (1000 x 120 / 16384): the
    // line on row 73 + 7, sky above and on it, ground below.
    EXPECT_EQ(draw(camera(-1000)), sky_then_ground(81, 146));
    // Shift 64 on 146 rows: the centre 36 rows lower.
    EXPECT_EQ(draw(camera(-1000), 64), sky_then_ground(81 + 36, 146));
    // Upside down (rolled half a turn): ground above, sky below the line at 73 - 7.
    const std::string flipped = draw(camera(-1000, {-0x4000, 0, 0, 0, -0x4000, 0, 0, 0, 0x4000}));
    EXPECT_EQ(flipped, std::string(67, 'g') + std::string(146 - 67, 's'));
}

TEST_F(HorizonTest, ARolledCameraSeesASteepLine) {
    // Rolled 80 degrees: the line runs nearly down the picture, through
    // its centre; each side is one colour, whichever way it is rolled.
    for (int16_t roll : {80, -80}) {
        SCOPED_TRACE(roll);
        Pose3D cam = camera(-1000);
        r3d_rotate_pose(2, roll, &cam);
        GxSurface* s = surface(19, 320, 146);
        scn_draw_horizon(&cam, s, 120, kGround, kSky, 0);
        const uint8_t left = px(s, 0, 73), right = px(s, 319, 73);
        EXPECT_NE(left, right);
        EXPECT_EQ(count(s, kGround) + count(s, kSky), 320 * 146);
        for (int y = 0; y < 146; y += 29) {
            EXPECT_EQ(px(s, 0, y), left) << y;
            EXPECT_EQ(px(s, 319, y), right) << y;
        }
        gx_free_surface(s);
    }
}

TEST_F(HorizonTest, SteepCamerasSeeOneColour) {
    auto with_m12 = [](int16_t m12) { return camera(-1000, {0x4000, 0, 0, 0, 0x4000, m12, 0, 0, 0x4000}); };
    EXPECT_EQ(draw(with_m12(15001)), std::string(146, 'g'));
    EXPECT_EQ(draw(with_m12(-15001)), std::string(146, 's'));
    for (int16_t m12 : {15000, -15000}) {
        SCOPED_TRACE(m12);
        const std::string r = draw(with_m12(m12));
        EXPECT_NE(r.find('s'), std::string::npos);
        EXPECT_NE(r.find('g'), std::string::npos);
    }
}

TEST_F(HorizonTest, WithoutALineTheViewIsTheSideTheCameraLooksTo) {
    // Forward along y only: both ground points are the same point (DX = DY = 0).
    EXPECT_EQ(draw(camera(-1000, {0x4000, 0, 0, 0, 0x4000, 10000, 0, 0, 0})), std::string(146, 'g'));
    EXPECT_EQ(draw(camera(-1000, {0x4000, 0, 0, 0, 0x4000, -10000, 0, 0, 0})), std::string(146, 's'));
    // A ground point at depth 0 does not project.
    EXPECT_EQ(draw(camera(-1000, {0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0})), std::string(146, 'g'));
}

TEST_F(HorizonTest, AnotherVideoTypeFillsTheUpperHalfWhole) {
    // The sky is the whole picture first, then the ground polygon: the
    // line's row is the ground's.
    lib_config.display_type = 13;
    EXPECT_EQ(draw(camera(-1000)), sky_then_ground(80, 146));
}

TEST_F(HorizonTest, TheClipperKeepsCutsAndCancels) {
    struct Case {
        const char* label;
        std::vector<GxPoint> in, out;
    } cases[] = {
        {"inside: unchanged", {{10, 10}, {90, 20}, {80, 90}, {5, 60}}, {{10, 10}, {90, 20}, {80, 90}, {5, 60}}},
        {"covering: the four corners", {{-10, -10}, {200, -10}, {200, 200}, {-10, 200}},
         {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
        {"two crossings left of the top cancel", {{50, 50}, {-20, -30}, {30, -40}}, {{50, 50}, {7, 0}, {38, 0}}},
        {"a side cut", {{-50, 20}, {50, 20}, {50, 80}, {-50, 80}}, {{0, 20}, {50, 20}, {50, 80}, {0, 80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<GxPoint> p = c.in;
        p.resize(SCN_HORIZON_MAX_POINTS);
        const int16_t n = scn_clip_horizon(int16_t(c.in.size()), p.data(), 0, 0, 100, 100);
        p.resize(size_t(n));
        std::vector<std::pair<int, int>> got, want;
        for (const GxPoint& q : p) got.push_back({q.x, q.y});
        for (const GxPoint& q : c.out) want.push_back({q.x, q.y});
        EXPECT_EQ(got, want);
    }
    // An edge that meets three side lines: the general clipper's result
    // for the polygon as it was given.
    std::vector<GxPoint> p = {{-10, 50}, {110, -70}, {110, 120}, {-10, 120}};
    std::vector<GxPoint> general = p;
    general.resize(GX_POLY_MAX_OUT);
    const int16_t m = gx_clip_polygon(4, general.data(), 0, 0, 100, 100);
    ASSERT_GT(m, 2);
    p.resize(SCN_HORIZON_MAX_POINTS);
    ASSERT_EQ(scn_clip_horizon(4, p.data(), 0, 0, 100, 100), m);
    for (int16_t i = 0; i < m; ++i) {
        EXPECT_EQ(p[size_t(i)].x, general[size_t(i)].x) << i;
        EXPECT_EQ(p[size_t(i)].y, general[size_t(i)].y) << i;
    }
}

}  // namespace
