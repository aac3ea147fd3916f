#include "orv/hub/vfx.h"

#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/system.h"

#include <initializer_list>

int16_t vfx_cycle_lists[VFX_CYCLE_LISTS][VFX_CYCLE_ENTRIES];

namespace {

// Below this video type there is no 256-colour palette to cycle.
constexpr int16_t kFirstPaletteType = 13;
constexpr uint8_t kOutlineColour = 15;

struct Box {
    int16_t x1, y1, x2, y2;
};

int16_t at_step(int16_t from, int32_t d, int32_t i, int32_t steps) {
    return int16_t(int32_t(from) + d * i / steps);
}

// A rectangle of the screen put back from the copy of the area around it
// taken at (ox, oy).
void put_back(GxSurface* saved, int16_t ox, int16_t oy, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    gx_blit(saved, gx_screen, int16_t(x1 - ox), int16_t(y1 - oy), int16_t(x2 - ox), int16_t(y2 - oy), x1, y1, 0);
}

void erase_outline(GxSurface* saved, int16_t ox, int16_t oy, const Box& b) {
    put_back(saved, ox, oy, b.x1, b.y1, b.x2, b.y1);
    put_back(saved, ox, oy, b.x1, b.y2, b.x2, b.y2);
    put_back(saved, ox, oy, b.x1, b.y1, b.x1, b.y2);
    put_back(saved, ox, oy, b.x2, b.y1, b.x2, b.y2);
}

void draw_outline(const Box& b) {
    gx_fill_rect(gx_screen, b.x1, b.y1, b.x2, b.y1, kOutlineColour);
    gx_fill_rect(gx_screen, b.x1, b.y2, b.x2, b.y2, kOutlineColour);
    gx_fill_rect(gx_screen, b.x1, b.y1, b.x1, b.y2, kOutlineColour);
    gx_fill_rect(gx_screen, b.x2, b.y1, b.x2, b.y2, kOutlineColour);
}

// The rectangle blacked out and put back at once, then again after a
// retrace.
void flash(GxSurface* saved, int16_t ox, int16_t oy, const Box& b) {
    gx_fill_rect(gx_screen, b.x1, b.y1, b.x2, b.y2, 0);
    put_back(saved, ox, oy, b.x1, b.y1, b.x2, b.y2);
    gx_wait_retrace(lib_config.display_type);
    put_back(saved, ox, oy, b.x1, b.y1, b.x2, b.y2);
}

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

void vfx_swap_words(int16_t* a, int16_t* b) {
    const int16_t t = *a;
    *a = *b;
    *b = t;
}

void vfx_cycle_palette(int16_t n) {
    if (lib_config.display_type < kFirstPaletteType) return;
    if (n < 0 || n >= VFX_CYCLE_LISTS) return;
    const int16_t* list = vfx_cycle_lists[n];
    // Anything but a palette index ends the list as its -1 does.
    auto index_at = [&](int i) { return i < VFX_CYCLE_ENTRIES && list[i] >= 0 && list[i] <= 255 ? list[i] : -1; };
    const int16_t first = index_at(0);
    if (first < 0) return;
    uint8_t r = gx_current_r[first], g = gx_current_g[first], b = gx_current_b[first];
    gx_wait_retrace(lib_config.display_type);
    // The EGA value passed is the red component: on the EGA that table holds
    // the attribute value, which so travels with its colour.
    for (int i = 1; index_at(i) >= 0; ++i) {
        const int16_t e = index_at(i);
        const uint8_t sr = gx_current_r[e], sg = gx_current_g[e], sb = gx_current_b[e];
        gx_set_palette_entry(e, r, g, b, r, lib_config.display_type);
        r = sr;
        g = sg;
        b = sb;
    }
    gx_set_palette_entry(first, r, g, b, r, lib_config.display_type);
}

void vfx_zoom_box(int16_t fx1, int16_t fy1, int16_t fx2, int16_t fy2, int16_t tx1, int16_t ty1, int16_t tx2,
                  int16_t ty2) {
    if (fx1 > fx2) vfx_swap_words(&fx1, &fx2);
    if (fy1 > fy2) vfx_swap_words(&fy1, &fy2);
    if (tx1 > tx2) vfx_swap_words(&tx1, &tx2);
    if (ty1 > ty2) vfx_swap_words(&ty1, &ty2);
    const int32_t d1 = int32_t(tx1) - fx1, d2 = int32_t(ty1) - fy1, d3 = int32_t(tx2) - fx2, d4 = int32_t(ty2) - fy2;
    int32_t steps = magnitude(d1);
    for (int32_t d : {d2, d3, d4})
        if (magnitude(d) > steps) steps = magnitude(d);
    if (steps >= 4) steps >>= 2;
    if (steps == 0) return;
    const int16_t ox = fx1 < tx1 ? fx1 : tx1, oy = fy1 < ty1 ? fy1 : ty1;
    const int16_t ex = fx2 > tx2 ? fx2 : tx2, ey = fy2 > ty2 ? fy2 : ty2;
    GxSurface* saved =
        gx_create_surface(lib_config.display_type, int16_t(int32_t(ex) - ox + 1), int16_t(int32_t(ey) - oy + 1), 0);
    // No room for the copy (LIB_RETURN_FAILURES): no effect rather than
    // one that could not put the screen back.
    if (!saved) return;
    gx_blit(gx_screen, saved, ox, oy, ex, ey, 0, 0, 0);
    flash(saved, ox, oy, {fx1, fy1, fx2, fy2});
    Box last{};
    for (int32_t i = 0; i < steps; ++i) {
        const Box now{at_step(fx1, d1, i, steps), at_step(fy1, d2, i, steps), at_step(fx2, d3, i, steps),
                      at_step(fy2, d4, i, steps)};
        gx_wait_retrace(lib_config.display_type);
        if (i > 0) erase_outline(saved, ox, oy, last);
        draw_outline(now);
        last = now;
    }
    erase_outline(saved, ox, oy, last);
    flash(saved, ox, oy, {tx1, ty1, tx2, ty2});
    gx_free_surface(saved);
}

void vfx_zoom_close(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int16_t cx = int16_t((int32_t(x1) + x2) / 2), cy = int16_t((int32_t(y1) + y2) / 2);
    vfx_zoom_box(x1, y1, x2, y2, cx, cy, cx, cy);
}

void vfx_zoom_open(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int16_t cx = int16_t((int32_t(x1) + x2) / 2), cy = int16_t((int32_t(y1) + y2) / 2);
    vfx_zoom_box(cx, cy, cx, cy, x1, y1, x2, y2);
}
