// The fixture of the drawing tests: a booted machine with the library's
// heaps built and its drawing state at its load values, memory surfaces
// of the 256-colour type, and the screen in mode 13h on demand.
#pragma once
#include "orvlib/gx/line.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/tests/lib_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace gxtest {

class GxFixture : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        reset_drawing();
        lib_config.clip_enabled = 1;
        lib_config.display_type = 19;
        mem_init(512);
    }
    void TearDown() override {
        reset_drawing();
        LibFixture::TearDown();
    }
    static void reset_drawing() {
        gx_screen = nullptr;
        gx_surface_count = 0;
        gx_work_surfaces[0] = gx_work_surfaces[1] = nullptr;
        gx_bios_mode = 3;
        gx_intro_variant = 0;
        gx_palette = gx_default_palette = nullptr;
        gx_set_palette16_hook = gx_set_palette16;
        for (uint8_t* t : {gx_current_r, gx_current_g, gx_current_b, gx_target256_r, gx_target256_g, gx_target256_b})
            memset(t, 0, 256);
        for (uint8_t* t : {gx_target16_r, gx_target16_g, gx_target16_b}) memset(t, 0, 16);
        gx_blinds_counter = gx_iris_counter = gx_crossfade_counter = 0;
        gx_screen_redirected = 0;
        gx_unpack_hook = nullptr;
        vga_transparent = 0;
        sys_fatal_nesting = 0;
    }
    // A 256-colour memory surface filled with one colour.
    static GxSurface* memory(int16_t w, int16_t h, uint8_t fill = 0) {
        GxSurface* s = gx_create_surface(19, w, h, 0);
        for (uint32_t i = 0; i < uint32_t(w) * uint32_t(h); ++i) s->pixels[i] = fill;
        return s;
    }
    // The screen descriptor over mode 13h.
    static GxSurface* screen() {
        gx_screen_open(false);
        gx_set_mode(19);
        return gx_screen;
    }
    static uint8_t at(const GxSurface* s, int x, int y) { return s->pixels[y * s->width + x]; }
    // The surface as rows of hex digits ('.' for 0), for short pictures.
    static std::vector<std::string> rows(const GxSurface* s) {
        std::vector<std::string> v;
        for (int y = 0; y < s->height; ++y) {
            std::string r;
            for (int x = 0; x < s->width; ++x) {
                uint8_t c = at(s, x, y);
                r += c == 0 ? '.' : c < 16 ? "0123456789ABCDEF"[c] : '#';
            }
            v.push_back(r);
        }
        return v;
    }
    // How many pixels of the surface hold colour c.
    static int count(const GxSurface* s, uint8_t c) {
        int n = 0;
        for (uint32_t i = 0; i < uint32_t(s->width) * s->height; ++i) n += s->pixels[i] == c;
        return n;
    }
};

}  // namespace gxtest
