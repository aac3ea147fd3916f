/*
 * Creates and frees drawing surfaces, sets the video mode and passes each drawing call to the
 * function table of its surface's adapter type. The screen and memory surfaces share one record
 * layout, so the same calls serve both. Blits, fills and single pixels are cut to the surface
 * before they reach a driver, blits and fills only when clipping is configured. gx_screen_open has
 * to run first, because the mode set refills the descriptor it allocates and the work surfaces
 * borrow it. gx_surface_count rises with creation and falls with gx_free_surface, so the two must
 * be paired.
 */
#include "orvlib/gx/surface.h"

#include "orvlib/gx/palette.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <cstring>
#include <utility>

GxSurface* gx_screen = nullptr;
int16_t gx_surface_count = 0;
int16_t gx_screen_width = 0, gx_screen_height = 0;
uint32_t gx_screen_blits = 0;
GxSurface* gx_work_surfaces[2] = {nullptr, nullptr};
int16_t gx_bios_mode = 3;
uint8_t gx_intro_variant = 0;
bool (*gx_load_hook)(const char*, GxSurface*) = nullptr;
bool (*gx_unpack_hook)(const uint8_t*, uint32_t, int16_t, int16_t, uint16_t, GxSurface*) = nullptr;

namespace {

// A driver's entry points.
struct GxDriver {
    void (*fill)(GxSurface*, int16_t, int16_t, int16_t, int16_t, uint8_t);
    void (*blit)(GxSurface*, GxSurface*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint16_t);
    void (*glyph)(uint8_t, int16_t, int16_t, const Font*, uint16_t, uint8_t, uint8_t, GxSurface*);
    void (*unpack)(const uint8_t*, uint32_t, uint16_t, uint16_t, int16_t, int16_t, uint16_t, GxSurface*);
    void (*put_pixel)(int16_t, int16_t, uint8_t, GxSurface*);
};

// Filled by position, so the order here must follow the fields of GxDriver.
constexpr GxDriver kVga{vga_fill_rect, vga_blit, vga_draw_glyph, vga_unpack_picture, vga_put_pixel};
// The CGA, Hercules and EGA drivers take their arguments and draw nothing.
constexpr GxDriver kNoDriver{
    [](GxSurface*, int16_t, int16_t, int16_t, int16_t, uint8_t) {},
    [](GxSurface*, GxSurface*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, uint16_t) {},
    [](uint8_t, int16_t, int16_t, const Font*, uint16_t, uint8_t, uint8_t, GxSurface*) {},
    [](const uint8_t*, uint32_t, uint16_t, uint16_t, int16_t, int16_t, uint16_t, GxSurface*) {},
    [](int16_t, int16_t, uint8_t, GxSurface*) {},
};
constexpr const GxDriver& kCgaHercules = kNoDriver;
constexpr const GxDriver& kEga = kNoDriver;

const GxDriver& driver_of(const GxSurface* s) {
    // Dropping the memory bit lets a memory surface share the screen's driver: a stored type of
    // 147 (19 + 128) becomes 19.
    switch (s->type & ~GX_MEMORY_SURFACE) {
    case 19: return kVga;
    case 5:
    case 7: return kCgaHercules;
    default: return kEga;
    }
}

struct ScreenSize {
    int16_t type, width, height;
};
// Looked up by the configured display type, not by the mode. The size survives the folding of 14,
// 16 and 18 into type 13: type 18 gives a descriptor of type 13 that is still 640 x 480.
constexpr ScreenSize kScreenSizes[] = {
    {5, 320, 200}, {7, 320, 200}, {13, 320, 200}, {14, 640, 200},
    {16, 640, 350}, {18, 640, 480}, {19, 320, 200},
};

void bios_set_mode(uint8_t mode) {
    pc::Regs r;
    r.ah = 0;
    r.al = mode;
    pc::int86(0x10, r);
}

// Needs gx_screen in place: the first entry is the screen descriptor itself, counted once more but
// not allocated. Only the second takes memory.
void make_work_surfaces(int16_t type, int16_t second_flags) {
    gx_work_surfaces[0] = gx_create_surface(type, 320, 200, GX_RETURN_SCREEN);
    gx_work_surfaces[1] = gx_create_surface(type, 320, 200, second_flags);
}

void free_work_surfaces() {
    if (!gx_work_surfaces[0] && !gx_work_surfaces[1]) return;
    GxSurface* a = gx_work_surfaces[0];
    GxSurface* b = gx_work_surfaces[1];
    // Both globals are cleared before the frees, so they never point at a released block. Freeing
    // the first only lowers the count when it is the screen.
    gx_work_surfaces[0] = gx_work_surfaces[1] = nullptr;
    if (a) gx_free_surface(a);
    if (b) gx_free_surface(b);
}

// The empty glyph drawn for a character outside the font: the longest
// glyph a font can give (255 rows of two bytes).
constexpr uint8_t kEmptyGlyph[512] = {};

}  // namespace

// Counts pixel bytes without the record. Types 5 and 7 pack four pixels to a byte, type 19 has one
// byte per pixel and ignores the mask, and the rest hold four planes of eight pixels to a byte.
// For 320 x 200 that is 16000, 64000 and 32000 bytes; a mask makes the first 32000 and the last
// 40000.
uint32_t gx_surface_size(int16_t width, int16_t height, int16_t mask, int16_t type) {
    uint32_t w = uint16_t(width), h = uint16_t(height), m = mask ? 1 : 0;
    switch (uint16_t(type) & ~GX_MEMORY_SURFACE) {
    case 5:
    case 7: return (w + 3) / 4 * h * (1 + m);
    case 19: return w * h;
    default: return (w + 7) / 8 * h * (4 + m);
    }
}

GxSurface* gx_create_surface(int16_t type, int16_t width, int16_t height, int16_t flags) {
    // A borrowed screen counts too, since its user gives it back through gx_free_surface. Only
    // filling the descriptor leaves the count alone.
    if (flags != GX_SCREEN_DESCRIPTOR) ++gx_surface_count;
    if (flags & GX_RETURN_SCREEN) return gx_screen;
    if (type == 14 || type == 16 || type == 18) type = 13;
    const bool screen = flags & GX_SCREEN_DESCRIPTOR;
    const bool mask = flags & GX_WITH_MASK;
    uint16_t w = uint16_t(width);
    // Rows must end on a whole byte or plane byte: a width of 321 becomes 324 here and 328 for
    // type 13.
    if (type == 5 || type == 7) w = uint16_t((w + 3u) & ~3u);
    if (type == 13) w = uint16_t((w + 7u) & ~7u);
    GxSurface* s;
    uint32_t data = 0;
    if (screen) {
        // The existing record is refilled in place, so pointers already held to the screen stay
        // valid.
        s = gx_screen;
        if (!s) return nullptr;
        s->pixels = pc::mem_at(type == 5 || type == 7 ? 0xB8000u : 0xA0000u);
        s->planes = type == 19 ? 1 : 4;
        s->type = uint16_t(type);
        gx_screen_width = int16_t(w);
        gx_screen_height = height;
    } else {
        data = gx_surface_size(int16_t(w), height, mask, type);
        // Record and pixels are one block, so a single mem_free releases both.
        s = static_cast<GxSurface*>(mem_alloc(int32_t(data + sizeof(GxSurface))));
        if (!s) {
            // An empty result is no surface: it is not counted as one alive.
            --gx_surface_count;
            return nullptr;
        }
        s->pixels = reinterpret_cast<uint8_t*>(s + 1);
        s->planes = uint8_t((type == 19 ? 1 : 4) | (mask ? 0x80 : 0));
        s->type = uint16_t(uint16_t(type) + GX_MEMORY_SURFACE);
    }
    s->width = w;
    s->height = uint16_t(height);
    // Bytes in one plane: 320 x 200 in type 13 gives 40 * 200 = 8000.
    if (type == 13)
        s->plane_size = uint16_t(uint32_t(w / 8) * uint16_t(height));
    else if ((type == 5 || type == 7) && mask && !screen)
        s->plane_size = uint16_t(data / 2);
    else
        s->plane_size = 0;
    return s;
}

// The screen record is only uncounted here; gx_screen_close releases it.
void gx_free_surface(GxSurface* surface) {
    --gx_surface_count;
    if (surface != gx_screen) mem_free(surface);
}

void gx_set_mode(int16_t mode) {
    // Work surfaces go first, as they belong to the old mode and are made again below for types 5
    // and 7.
    free_work_surfaces();
    int16_t previous = gx_bios_mode;
    if (mode == -1) mode = 3;
    gx_bios_mode = mode;
    if (mode == 7) {
        // The Hercules mode set: nothing.
    } else if (mode == 19) {
        vga_set_mode();
    } else if (mode == 3 && previous == 7) {
        // The Hercules return to text: nothing.
    } else {
        bios_set_mode(uint8_t(mode));
    }
    const int16_t type = lib_config.display_type;
    for (const ScreenSize& z : kScreenSizes)
        if (z.type == type) gx_create_surface(type, z.width, z.height, GX_SCREEN_DESCRIPTOR);
    if (type == 5 || type == 7) make_work_surfaces(type, gx_intro_variant ? GX_WITH_MASK : 0);
    if (mode != 3 && gx_set_palette16_hook) gx_set_palette16_hook(gx_palette);
}

// Cuts the source first, then the target, moving the opposite side by the same amount so each
// remaining pixel keeps its place. The corners are inclusive. The arguments are written only on
// success, so a refused blit leaves them as they were.
bool gx_clip_blit(const GxSurface* src, const GxSurface* dst, int16_t& x1, int16_t& y1, int16_t& x2,
                  int16_t& y2, int16_t& dx, int16_t& dy) {
    // In 32 bits, so that no step wraps what the next one tests.
    int32_t ax = x1, ay = y1, bx = x2, by = y2, tx = dx, ty = dy;
    const int32_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    if (bx < 0 || by < 0) return false;
    if (ax >= sw || ay >= sh) return false;
    // Columns missing on the left push the target right: x1 = -5 with dx = 0 becomes x1 = 0 with
    // dx = 5.
    if (ax < 0) {
        tx -= ax;
        ax = 0;
    }
    if (ay < 0) {
        ty -= ay;
        ay = 0;
    }
    if (bx > sw - 1) bx = sw - 1;
    if (by > sh - 1) by = sh - 1;
    if (tx < 0) {
        ax -= tx;
        tx = 0;
    }
    if (ty < 0) {
        ay -= ty;
        ty = 0;
    }
    // Cutting the left or top may have moved the start past the end.
    if (bx < ax || by < ay) return false;
    if (tx >= dw || ty >= dh) return false;
    // With dx = 310, columns 0 to 19 and a target 320 wide, 10 columns stick out, so the last
    // becomes 9 and lands on 319.
    if (tx + (bx - ax) >= dw) bx -= tx + bx - ax - dw + 1;
    if (ty + (by - ay) >= dh) by -= ty + by - ay - dh + 1;
    x1 = int16_t(ax);
    y1 = int16_t(ay);
    x2 = int16_t(bx);
    y2 = int16_t(by);
    dx = int16_t(tx);
    dy = int16_t(ty);
    return true;
}

void gx_blit(GxSurface* src, GxSurface* dst, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
             int16_t dx, int16_t dy, uint16_t mode) {
    // Counted before clipping, so a blit that is cut away entirely still counts.
    if (dst == gx_screen) ++gx_screen_blits;
    if (lib_config.clip_enabled && !gx_clip_blit(src, dst, x1, y1, x2, y2, dx, dy)) return;
    // The source's type picks the driver, not the target's.
    driver_of(src).blit(src, dst, x1, y1, x2, y2, dx, dy, mode);
}

void gx_fill_rect(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    if (lib_config.clip_enabled) {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        const int16_t w = int16_t(surface->width), h = int16_t(surface->height);
        // Must come before the clamping, which would otherwise turn a rectangle wholly outside
        // into a line along the edge.
        if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= w && x2 >= w) || (y1 >= h && y2 >= h))
            return;
        auto clamp = [](int16_t v, int16_t hi) { return v < 0 ? int16_t(0) : v > hi ? hi : v; };
        x1 = clamp(x1, int16_t(w - 1));
        x2 = clamp(x2, int16_t(w - 1));
        y1 = clamp(y1, int16_t(h - 1));
        y2 = clamp(y2, int16_t(h - 1));
    }
    driver_of(surface).fill(surface, x1, y1, x2, y2, colour);
}

// Checks the bounds even when clipping is switched off.
void gx_put_pixel(int16_t x, int16_t y, uint8_t colour, GxSurface* surface) {
    if (x < 0 || y < 0 || x >= int32_t(surface->width) || y >= int32_t(surface->height)) return;
    driver_of(surface).put_pixel(x, y, colour, surface);
}

void gx_draw_glyph(uint8_t ch, int16_t x, int16_t y, const Font* font, uint16_t flags, uint8_t fg,
                   uint8_t bg, GxSurface* surface) {
    if (ch < font->first_char || ch > font->last_char) {
        // The copy keeps the font's other fields, so the cell has its usual size. Making ch the
        // first character puts its glyph at the start of the blank table.
        Font empty = *font;
        empty.glyphs = kEmptyGlyph;
        empty.first_char = ch;
        driver_of(surface).glyph(ch, x, y, &empty, flags, fg, bg, surface);
        return;
    }
    driver_of(surface).glyph(ch, x, y, font, flags, fg, bg, surface);
}

void gx_clear(GxSurface* surface) {
    gx_fill_rect(surface, 0, 0, int16_t(surface->width - 1), int16_t(surface->height - 1), 0);
}

void gx_unpack_picture(const uint8_t* data, uint32_t size, uint16_t width, uint16_t height, int16_t x,
                       int16_t y, uint16_t mode, GxSurface* surface) {
    // The hook is not given the width and height; when it returns false the driver decodes the
    // same data.
    if (gx_unpack_hook && gx_unpack_hook(data, size, x, y, mode, surface)) return;
    driver_of(surface).unpack(data, size, width, height, x, y, mode, surface);
}

// Polls up to 32768 times and returns 1 at the first change of the bit, or 0 if it stays the same
// throughout.
int16_t gx_is_hercules() {
    // Bit 7 of the status port is the card's vertical retrace.
    uint8_t first = pc::inb(0x3BA) & 0x80;
    for (int i = 0; i < 32768; ++i)
        if ((pc::inb(0x3BA) & 0x80) != first) return 1;
    return 0;
}

void gx_screen_open(bool work_surfaces) {
    gx_screen = static_cast<GxSurface*>(mem_alloc(int32_t(sizeof(GxSurface))));
    if (!gx_screen) return;
    // With display type 0 the record stays all zero, with no pixels, until a later mode set fills
    // it.
    memset(gx_screen, 0, sizeof(GxSurface));
    const int16_t type = lib_config.display_type;
    if (type == 0) return;
    gx_create_surface(type, 320, 200, GX_SCREEN_DESCRIPTOR);
    if (work_surfaces) make_work_surfaces(type, GX_WITH_MASK);
}

void gx_screen_close() {
    // Must run while gx_screen is still set: gx_free_surface recognises the borrowed descriptor by
    // that pointer and would otherwise release it itself.
    free_work_surfaces();
    if (gx_screen) {
        GxSurface* s = gx_screen;
        gx_screen = nullptr;
        mem_free(s);
    }
}
