// The 256-colour driver: the screen in BIOS mode 13h (320 x 200, a byte a
// pixel at A000:0000 of the image) and memory surfaces of the same layout.
// The dispatch of surface.h clips and calls it; it trusts its coordinates
// except where a routine says it checks them. It holds the transparent
// colour every transparent operation skips.
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"

#include <array>
#include <cstdint>

// Exit code of a fill whose rectangle leaves its surface.
inline constexpr uint8_t GX_FILL_OUTSIDE_EXIT = 119;

// Row offsets of the four adapter layouts (the 256-colour driver uses the
// VGA's for the screen; the others serve drivers that draw nothing).
namespace gx_rows {
constexpr std::array<uint16_t, 200> make(uint16_t (*f)(uint16_t)) {
    std::array<uint16_t, 200> t{};
    for (uint16_t y = 0; y < 200; ++y) t[y] = f(y);
    return t;
}
}  // namespace gx_rows
inline constexpr std::array<uint16_t, 200> gx_rows_cga =
    gx_rows::make([](uint16_t y) { return uint16_t((y / 2) * 80 + (y & 1) * 0x2000); });
inline constexpr std::array<uint16_t, 200> gx_rows_ega =
    gx_rows::make([](uint16_t y) { return uint16_t(y * 40); });
inline constexpr std::array<uint16_t, 200> gx_rows_vga =
    gx_rows::make([](uint16_t y) { return uint16_t(y * 320); });
inline constexpr std::array<uint16_t, 200> gx_rows_herc =
    gx_rows::make([](uint16_t y) { return uint16_t((y / 4) * 90 + (y % 4) * 0x2000); });

extern uint8_t vga_transparent;

// Each drawing call charges its work once, at the machine's speed (a
// single pixel is not charged): a walk that decides each pixel costs its
// steps and the bytes it wrote, over the bus on the screen.
void vga_charge_walk(const GxSurface* surface, uint64_t steps, uint64_t written);

void vga_set_mode();
void vga_set_transparent(uint16_t value);
void vga_put_pixel(int16_t x, int16_t y, uint8_t colour, GxSurface* surface);
void vga_draw_glyph(uint8_t ch, int16_t x, int16_t y, const Font* font, uint16_t flags, uint8_t fg,
                    uint8_t bg, GxSurface* surface);
// The picture stream: code bytes of one colour each (bits 7-4), a short run
// of 1..8 (bit 3 set, bits 2-0 the length - 1) or a long one of 1..2048
// (bits 2-0 and the next byte the length - 1), row by row across row ends.
// It stops at the end of the data, after the last row, or once its rows
// pass the surface's bottom.
void vga_unpack_picture(const uint8_t* data, uint32_t size, uint16_t width, uint16_t height,
                        int16_t x, int16_t y, uint16_t mode, GxSurface* surface);
void vga_blit(GxSurface* src, GxSurface* dst, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
              int16_t dx, int16_t dy, uint16_t mode);
// A corner outside the surface ends the program with exit code 119, after
// the shutdown of a fatal error.
void vga_fill_rect(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   uint8_t colour);
