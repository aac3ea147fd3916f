// The drawing tests' fixture: the engine's fixture with the library's
// drawing at its load values (adapter setting VGA, clipping on), the fill
// and drawing state at their start values, and surfaces read back pixel
// by pixel in each layout.
#pragma once
#include "orv/engine3d/draw.h"
#include "orv/engine3d/polyfill.h"
#include "orv/engine3d/tests/engine_fixture.h"
#include "orvlib/gx/vga256.h"

#include <string>
#include <vector>

namespace enginetest {

struct Span {
    int row, left, right;
};

class DrawTest : public Engine3DTest {
protected:
    void SetUp() override {
        Engine3DTest::SetUp();
        lib_config.display_type = 19;
        lib_config.clip_enabled = 1;
        gx_screen = nullptr;
        gx_surface_count = 0;
        gx_work_surfaces[0] = gx_work_surfaces[1] = nullptr;
        gx_bios_mode = 3;
        reset_engine_drawing();
    }
    void TearDown() override {
        reset_engine_drawing();
        gx_surface_count = 0;
        Engine3DTest::TearDown();
    }
    static void reset_engine_drawing() {
        // The fill state as the program starts, taken before any test filled.
        static const R3dFillState start = r3d_fill_state;
        r3d_fill_state = start;
        for (int i = 0; i < R3D_EDGE_ROWS; ++i) r3d_edge_table(0)[i] = r3d_edge_table(1)[i] = R3D_EDGE_EMPTY;
        r3d_edge_builder = r3d_build_edges;
        r3d_view = {0, 0, 0, 0, -1, -1};
        r3d_far_threshold = R3D_FAR_THRESHOLD_START;
        r3d_far_flag = 0;
        r3d_depth_bias = 1000;
        r3d_visible_count = 0;
        r3d_world_camera[0] = 123456;
        r3d_world_camera[1] = r3d_world_camera[2] = 0;
        r3d_world_rebuild = 1;
        r3d_range = R3dRangeController{};
        r3d_sprite_object_hook = [](GxSurface*, int16_t, Object3D*, int16_t, int16_t) {};
        r3d_vertex_hook = [](const int16_t*, int16_t, int16_t, int16_t) -> uint8_t { return 0; };
    }

    // A memory surface of the type (19, 5, 7, 13) with every data byte set to fill.
    static GxSurface* surface(int16_t type, int16_t w, int16_t h, uint8_t fill = 0, int16_t flags = 0) {
        GxSurface* s = gx_create_surface(type, w, h, flags);
        const uint32_t n = gx_surface_size(w, h, flags & GX_WITH_MASK, type);
        for (uint32_t i = 0; i < n; ++i) s->pixels[i] = fill;
        return s;
    }
    // The colour of a pixel in the surface's layout: the byte; the 2-bit
    // value; the EGA planes' bits (the mask plane as bit 4).
    static uint8_t px(const GxSurface* s, int x, int y) {
        const uint16_t t = s->type & ~GX_MEMORY_SURFACE;
        if (t == 19) return s->pixels[y * s->width + x];
        if (t == 5 || t == 7) return (s->pixels[y * (s->width / 4) + x / 4] >> (6 - 2 * (x % 4))) & 3;
        uint8_t c = 0;
        const int planes = s->planes & 0x80 ? 5 : 4;
        for (int p = 0; p < planes; ++p)
            if ((s->pixels[p * s->plane_size + y * (s->width / 8) + x / 8] >> (7 - x % 8)) & 1) c |= uint8_t(1 << p);
        return c;
    }
    // How many pixels hold colour c.
    static int count(const GxSurface* s, uint8_t c) {
        int n = 0;
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) n += px(s, x, y) == c;
        return n;
    }
    // Rows of the picture, one character a pixel ('.' for 0, hex digits,
    // '#' above 15).
    static std::vector<std::string> picture(const GxSurface* s) {
        std::vector<std::string> v;
        for (int y = 0; y < s->height; ++y) {
            std::string r;
            for (int x = 0; x < s->width; ++x) {
                const uint8_t c = px(s, x, y);
                r += c == 0 ? '.' : c < 16 ? "0123456789ABCDEF"[c] : '#';
            }
            v.push_back(r);
        }
        return v;
    }
    // The picture of spans of colour c on a w x h surface otherwise 0.
    static std::vector<std::string> picture_of(int w, int h, const std::vector<Span>& spans, char c) {
        std::vector<std::string> v(size_t(h), std::string(size_t(w), '.'));
        for (const Span& s : spans)
            for (int x = s.left; x <= s.right; ++x) v[size_t(s.row)][size_t(x)] = c;
        return v;
    }
};

}  // namespace enginetest
