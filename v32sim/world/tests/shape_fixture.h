// The fixture of the 3D world's tests: the drawing tests' machine (drive
// C:, the video started when a test wants bitmaps), the shape tables set
// up, a camera and a viewport in the near heap, and the renderer's
// outlets recorded: every polygon handed to gr_fill_polygon with its
// colours, every circle and every scaled bitmap.
#pragma once
#include "../../engine/tests/video_fixture.h"

#include "tools/v32sim/shape_set_writer.h"
#include "v32sim/engine/draw.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/polygons.h"
#include "v32sim/world/shapes.h"

#include <string>
#include <vector>

namespace v32test {

struct Fill {
    std::vector<int16_t> x, y;
    uint8_t fill, line, filled;
};
struct Drawn {
    int16_t a, b, c, d;  // a circle's radius, x, y; a bitmap's x, y, scale
    const void* what;
};

inline std::vector<Fill> fills;
inline std::vector<Drawn> circles, bitmaps;

class ShapeTest : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        fills.clear();
        circles.clear();
        bitmaps.clear();
        r3_fill_polygon_hook = [](int16_t n, const int16_t* xs, const int16_t* ys) {
            fills.push_back(Fill{std::vector<int16_t>(xs, xs + n), std::vector<int16_t>(ys, ys + n),
                                 draw_state.fill_colour, draw_state.line_colour, draw_state.fill_enable});
        };
        r3_fill_circle_hook = [](int16_t r, int16_t x, int16_t y) { circles.push_back(Drawn{r, x, y, 0, nullptr}); };
        r3_draw_bitmap_hook = [](const BitmapRecord* b, int16_t x, int16_t y, int16_t, int16_t scale) {
            bitmaps.push_back(Drawn{x, y, scale, 0, b});
        };
        sim_gear_word_hook = nullptr;
        sim_gear_down_hook = nullptr;
        ac_anim_counters_hook = nullptr;
        draw_state.colour256 = 1;
        ts_init(5, 5);
        camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
        view = ts_new_viewport(camera);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        r3_fill_polygon_hook = gr_fill_polygon;
        r3_fill_circle_hook = gr_fill_circle;
        r3_draw_bitmap_hook = bm_draw_scaled;
        anim_alloc_hook = nullptr;
        anim_release_hook = nullptr;
        ts_radius_hook = nullptr;
        VideoTest::TearDown();
    }

    // The shapes as a file under C:\GAME loaded into the slot.
    void load(int16_t slot, const std::vector<tools::ShapeDesc>& shapes) {
        const std::string name = "s" + std::to_string(slot) + "_" + std::to_string(serial++) + ".dat";
        put("GAME/" + name, tools::shape_set_file(shapes));
        ASSERT_EQ(ts_load_set(slot, name.c_str()), 0);
        ASSERT_EQ(ts_sets[slot].count, shapes.size());
    }
    // The camera at the eye, level unless angles are given, then the view.
    void look_from(LVec3 eye, Angles angles = {0, 0, 0}) {
        camera->position = eye;
        camera->angles = angles;
        r3_set_view(view);
    }
    void draw(uint16_t shape, LVec3 at, Angles attitude = {0, 0, 0}, uint8_t* counters = nullptr) {
        ObjectDrawRecord o{};
        o.shape = shape;
        o.position = at;
        o.angles = attitude;
        o.anim_counters = counters ? sys_near_offset(counters) : 0;
        r3_draw_object(&o);
    }
    // A near table of 256 bytes.
    static uint8_t* table(uint8_t fill = 0) {
        auto* t = static_cast<uint8_t*>(sys_calloc(256, 1));
        for (int i = 0; i < 256; ++i) t[i] = fill;
        return t;
    }

    CameraPose* camera = nullptr;
    Viewport* view = nullptr;
    int serial = 0;
};

// A one-part shape of one polygon list.
inline tools::ShapeDesc one_part(std::vector<tools::ShapeVertex> vertices, std::vector<tools::ShapePolygon> polygons,
                                 int16_t radius) {
    tools::ShapeDesc d;
    d.radius = radius;
    const int16_t box[6] = {int16_t(-radius), int16_t(-radius), int16_t(-radius), radius, radius, radius};
    for (int k = 0; k < 6; ++k) d.box[k] = box[k];
    tools::ShapePart p;
    p.vertices = std::move(vertices);
    tools::ShapePrimitive q;
    q.polygons = std::move(polygons);
    p.frames = {q};
    d.lods = {tools::ShapeLod{256, {p}}};
    return d;
}

inline tools::ShapePolygon polygon(uint8_t flags, uint8_t colour, uint8_t normal, std::vector<uint8_t> corners) {
    tools::ShapePolygon g;
    g.flags = flags;
    g.line256 = g.fill256 = colour;
    g.line = g.fill = uint8_t(colour & 15);
    g.normal = normal;
    g.corners = std::move(corners);
    return g;
}

}  // namespace v32test
