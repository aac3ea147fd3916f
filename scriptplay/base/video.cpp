/*
 * Sets video modes, creates and frees surfaces, and passes drawing requests to the driver that
 * gdr_entries_of picks from a surface's mode. A mode change runs in a fixed order: the driver is
 * loaded, the adapter programmed, the screen record filled and the palette loaded, since later
 * steps use what earlier ones set up. Drawing calls do the work common to the drivers first, such
 * as clipping, sorting corners or finding a glyph. The VESA search shares its wanted size, its
 * result and its pixel layout with the mode setter and the surface calls through the vid_vesa
 * variables.
 */
#include "scriptplay/base/video.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/video/vga.h"

#include <cstring>
#include <utility>

Surface vid_screen;
int16_t vid_surface_count = 0;
uint8_t vid_clip_on = 0;
uint8_t vid_hw_switch = 1;
int16_t vid_programmed_mode = 0;
Surface* vid_aux_surfaces[2] = {nullptr, nullptr};
int16_t (*vid_picture_hook)(const uint8_t*, int16_t, int16_t, int16_t, int16_t, int16_t, Surface*) = nullptr;
void (*vid_palette_hook)() = pal_load_current;
int16_t vid_vesa_width = 640, vid_vesa_height = 400, vid_vesa_class = 1;
uint16_t vid_vesa_mode = 0;
int16_t vid_vesa_shift = 0;
int16_t vid_vesa_bytes_per_pixel = 1;

namespace {

// Modes 14, 16 and 18 are stored as 13.
int16_t stored_mode(int16_t mode) { return (mode == 14 || mode == 16 || mode == 18) ? 13 : mode; }

// Rounds the width up so that rows fill whole units: 321 becomes 324 in modes 5, 7 and 20 to 23,
// and 328 in mode 13. The mode must have been through stored_mode first, or 14, 16 and 18 would
// miss the rounding of 13.
uint16_t adjusted_width(int16_t mode, int16_t width) {
    uint16_t w = uint16_t(width);
    if (mode == 5 || mode == 7 || (mode >= 20 && mode <= 23)) return uint16_t((w + 3u) & ~3u);
    if (mode == 13) return uint16_t((w + 7u) & ~7u);
    return w;
}

void set_screen_size(int16_t w, int16_t h) {
    mse_screen_width = w;
    mse_screen_height = h;
}

void out(uint16_t port, uint8_t v) { pc::outb(port, v); }
uint8_t in(uint16_t port) { return pc::inb(port); }
void reg(uint16_t port, uint8_t index, uint8_t v) {
    out(port, index);
    out(uint16_t(port + 1), v);
}
uint8_t reg_read(uint16_t port, uint8_t index) {
    out(port, index);
    return in(uint16_t(port + 1));
}

bool bios_mode(uint8_t n) {
    pc::Regs r;
    r.ax = n;
    pc::int86(0x10, r);
    return true;
}

bool vesa_set(uint16_t mode) {
    pc::Regs r;
    r.ax = 0x4F02;
    r.bx = mode;
    pc::int86(0x10, r);
    return r.ax == 0x004F;
}

// Turns off odd/even and chain-4 addressing and switches the CRTC from doubleword to byte mode, so
// that the four planes can be selected one by one at A000h. The read-modify-write steps leave the
// other bits of those registers as the mode set them.
void unchain() {
    reg(0x3CE, 5, uint8_t(reg_read(0x3CE, 5) & ~0x10));
    reg(0x3CE, 6, uint8_t((reg_read(0x3CE, 6) & ~0x02) | 0x04));
    reg(0x3D4, 0x14, uint8_t(reg_read(0x3D4, 0x14) & ~0x40));
    reg(0x3D4, 0x17, uint8_t(reg_read(0x3D4, 0x17) | 0x40));
    reg(0x3C4, 4, 0x06);
}

void mode_20(bool keep) {
    bios_mode(0x12);
    bios_mode(keep ? 0x93 : 0x13);
    unchain();
}

constexpr uint8_t kCrtc360[17][2] = {
    {0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
    {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
    {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}};

void mode_21(bool keep) {
    mode_20(keep);
    reg(0x3C4, 4, 0x06);
    // Value 1 holds the sequencer in reset while the clock selection changes at 3C2h; value 3 lets
    // it run again.
    reg(0x3C4, 0, 0x01);
    out(0x3C2, 0xE7);
    reg(0x3C4, 0, 0x03);
    // Bit 7 of CRTC register 11h write-protects registers 0 to 7, so it has to be cleared before
    // the table is sent. The table's own entry for 11h sets the bit again, which is why the
    // entries for 0 to 7 must stay ahead of it.
    reg(0x3D4, 0x11, uint8_t(reg_read(0x3D4, 0x11) & ~0x80));
    for (const auto& p : kCrtc360) reg(0x3D4, p[0], p[1]);
}

// The four planes through a file while the VESA mode is set again with
// clearing.
void mode_23_through_file() {
    char name[16];
    strcpy(name, VID_SAVE_FILE);
    int16_t h = fio_dos_open(name, FIO_CREATE);
    static uint8_t plane[65535];
    if (h != -1) {
        for (uint8_t p = 0; p < 4; ++p) {
            // Reading takes a plane number in the graphics controller's register 4, while writing
            // below takes a bit mask in the sequencer's register 2: plane 2 is value 2 here and
            // value 4 there.
            reg(0x3CE, 4, p);
            pc::video_read(plane, 0xA0000, 65535);
            fio_write(h, plane, 65535);
        }
        fio_dos_close(h);
    }
    // Without bit 15 the mode number asks for a clear, and the mode set also brings back the
    // chained layout, so unchain must run before the planes are written back.
    vesa_set(vid_vesa_mode);
    unchain();
    h = fio_dos_open(name, FIO_READ);
    if (h != -1) {
        for (uint8_t p = 0; p < 4; ++p) {
            reg(0x3C4, 2, uint8_t(1 << p));
            uint16_t n = fio_dos_read(h, plane, 65535);
            // Writes as many bytes as the file returned, so a short read leaves the rest of the
            // plane as the mode set left it.
            pc::video_write(0xA0000, plane, n);
        }
        // Opens all four planes to writing again; otherwise later drawing would reach plane 3
        // alone.
        reg(0x3C4, 2, 0x0F);
        fio_dos_close(h);
    }
    pc::dos::remove(name);
}

void program(int16_t mode, bool clear, int16_t previous) {
    const bool keep = !clear;
    switch (mode) {
    case 7: gdr_entries_of(7).enter_graphics(); return;
    case 3:
        // Leaving mode 7 for text goes through the table in driver slot 3, the counterpart of
        // enter_graphics above, instead of a BIOS mode set.
        if (previous == 7) {
            gdr_slots[3].table->leave_graphics();
            return;
        }
        // Bit 7 of a BIOS mode number asks for video memory to be left uncleared: 83h is mode 3
        // with its contents kept.
        bios_mode(keep ? 0x83 : 0x03);
        return;
    case 16:
        // The player's own screen: mode 0Eh with maximum scan line 0, its
        // 200 lines become 400.
        bios_mode(keep ? 0x8E : 0x0E);
        // The word write puts the low byte 09h in the index port and the high byte 00h in the data
        // port that follows it.
        pc::outw(0x3D4, 0x0009);
        return;
    case 20: mode_20(keep); return;
    case 21: mode_21(keep); return;
    case 22: bios_mode(keep ? 0x96 : 0x16); return;
    case 23:
        // Bit 15 of a VESA mode number asks for memory to be kept. When that request is refused,
        // the planes take the detour through the file; a refused clearing request has nothing to
        // save and simply returns.
        if (!vesa_set(uint16_t(vid_vesa_mode | (keep ? 0x8000 : 0)))) {
            if (keep) mode_23_through_file();
            return;
        }
        unchain();
        return;
    case 24: {
        // The search must come first: it sets the mode number used on the next line and the size
        // that vid_mode_size reports for code 24 afterwards.
        vid_find_vesa_mode();
        vesa_set(uint16_t(vid_vesa_mode | (keep ? 0x8000 : 0)));
        return;
    }
    default: bios_mode(uint8_t((mode & 0x7F) | (keep ? 0x80 : 0))); return;
    }
}

} // namespace

void vid_mode_size(int16_t mode, int16_t* width, int16_t* height) {
    int16_t w = 0, h = 0;
    switch (mode) {
    case 5: case 7: case 13: case 19: case 20: w = 320; h = 200; break;
    case 21: w = 360; h = 240; break;
    case 22: w = 400; h = 480; break;
    case 14: w = 640; h = 200; break;
    case 16: w = 640; h = 400; break;
    case 18: w = 640; h = 480; break;
    case 23: w = 640; h = 400; break;
    case 24: w = vid_vesa_width; h = vid_vesa_height; break;
    default: break;
    }
    *width = w;
    *height = h;
}

// Counts pixel bytes without the header. A 640 x 400 surface of mode 16 takes 80 * 400 * 4 =
// 128,000 bytes, and a fifth plane for the mask makes it 160,000. In mode 5, 320 x 200 takes
// 16,000, doubled by a mask. Modes 19 to 24 ignore the mask argument.
int32_t vid_surface_bytes(int16_t width, int16_t height, int16_t mask, int16_t mode) {
    const uint32_t w = uint16_t(width), h = uint16_t(height);
    const uint32_t m = mask ? 1 : 0;
    mode = stored_mode(mode);
    if (mode == 19) return int32_t(w * h);
    if (mode == 24) return int32_t(w * h * uint32_t(vid_vesa_bytes_per_pixel));
    if (mode >= 20 && mode <= 23) return int32_t((w + 3) / 4 * h * 4);
    if (mode == 5 || mode == 7) return int32_t((w + 3) / 4 * h * (m + 1));
    return int32_t((w + 7) / 8 * h * (m + 4));
}

Surface* vid_surface_create(int16_t mode, int16_t width, int16_t height, int16_t flags) {
    mode = stored_mode(mode);
    const uint16_t w = adjusted_width(mode, width);
    // Describing the screen refills the shared record and the mouse limits without allocating, and
    // does not count as a created surface.
    if (flags & VID_DESCRIBE_SCREEN) {
        vid_screen.mode = uint16_t(mode);
        vid_screen.width = w;
        vid_screen.height = uint16_t(height);
        vid_screen.pixels = (mode == 5 || mode == 7) ? pc::FarPtr(0xB800, 0) : pc::FarPtr(0xA000, 0);
        vid_screen.planes = (mode >= 19 && mode <= 23) ? 1 : 4;
        vid_screen.plane_size = 0;
        set_screen_size(int16_t(w), height);
        return &vid_screen;
    }
    // Counted before the outcome is known. vid_surface_free takes one off even for a null pointer
    // or the screen record, so each create that passes this point needs its own free to keep the
    // count level.
    vid_surface_count = int16_t(uint16_t(vid_surface_count) + 1u);
    if (flags & VID_SCREEN_RECORD) return &vid_screen;
    const bool mask = flags & VID_WITH_MASK;
    Surface* s;
    int32_t bytes = vid_surface_bytes(int16_t(w), height, mask, mode);
    // With this flag the block ends after the header, so the pixel address set below has no
    // storage behind it.
    if (flags & VID_HEADER_ONLY) {
        s = static_cast<Surface*>(ram_alloc(sizeof(Surface)));
    } else {
        s = static_cast<Surface*>(ram_alloc(int32_t(sizeof(Surface)) + bytes));
    }
    if (!s) return nullptr;
    s->width = w;
    s->height = uint16_t(height);
    s->reserved = 0;
    s->mode = uint16_t(mode | VID_MEMORY);
    s->pixels = pc::far_of(reinterpret_cast<uint8_t*>(s) + sizeof(Surface));
    if (mode >= 20 && mode <= 23) {
        s->planes = 4;
        // One plane's share of the four: 320 x 200 in mode 20 has 64,000 bytes and a plane size of
        // 16,000, which fits the 16-bit field where the total might not.
        s->plane_size = uint16_t(uint32_t(bytes) / 4);
    } else if (mode == 19 || mode == 24) {
        s->planes = 1;
        s->plane_size = 0;
    } else if (mode == 5 || mode == 7) {
        s->planes = 4;
        // With a mask the block is half pixels and half mask, so the plane size is also the
        // distance from one to the other.
        s->plane_size = mask ? uint16_t(uint32_t(bytes) / 2) : 0;
    } else {
        s->planes = 4;
        s->plane_size = uint16_t(uint32_t(w / 8) * uint16_t(height));
    }
    if (mask) s->planes |= VID_MASK_PLANE;
    return s;
}

void vid_surface_free(Surface* surface) {
    vid_surface_count = int16_t(uint16_t(vid_surface_count) - 1u);
    // The screen record is static storage and must not go to ram_free; for it and for null, just
    // the count changes.
    if (surface && surface != &vid_screen) ram_free(surface);
}

int16_t vid_clamp(int16_t value, int16_t limit) {
    if (value < 0) return 0;
    if (value >= limit) return int16_t(limit - 1);
    return value;
}

void vid_blit(Surface* src, Surface* dst, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx,
              int16_t dy, int16_t blit_mode) {
    if (vid_clip_on) {
        // Clipping works in 32 bits because sums and differences of 16-bit coordinates can leave
        // the 16-bit range. After the swaps, the destination point belongs to the top left corner
        // of the source.
        int32_t a = x1, b = y1, c = x2, d = y2, px = dx, py = dy;
        if (a > c) std::swap(a, c);
        if (b > d) std::swap(b, d);
        const int32_t sw = src->width, sh = src->height, tw = dst->width, th = dst->height;
        if (c < 0 || d < 0 || a >= sw || b >= sh) return;
        // What is cut from the source's left edge moves the destination by as much: a = -5 with px
        // = 10 becomes a = 0 with px = 15, so the remaining pixels land where they would have
        // anyway.
        if (a < 0) {
            px -= a;
            a = 0;
        }
        if (b < 0) {
            py -= b;
            b = 0;
        }
        if (c >= sw) c = sw - 1;
        if (d >= sh) d = sh - 1;
        // The reverse case: px = -3 skips three source columns and starts at column 0. This may
        // push a past c, when the whole picture lies left of the destination, which the test below
        // catches.
        if (px < 0) {
            a -= px;
            px = 0;
        }
        if (py < 0) {
            b -= py;
            py = 0;
        }
        if (c < a || d < b || px >= tw || py >= th) return;
        // The last column and row written are the destination's last ones.
        if (px + (c - a) >= tw) c -= px + (c - a) - (tw - 1);
        // For a height of 200, py = 190 and rows 0 to 19, the last row would be 209; d drops by
        // 209 - 199 = 10 to 9, and the last row written is 199.
        if (py + (d - b) >= th) d -= py + (d - b) - (th - 1);
        x1 = int16_t(a);
        y1 = int16_t(b);
        x2 = int16_t(c);
        y2 = int16_t(d);
        dx = int16_t(px);
        dy = int16_t(py);
    }
    // The driver comes from the source's mode, not the destination's. With clipping off the
    // coordinates reach it unchanged.
    gdr_entries_of(src->mode).blit(src, dst, x1, y1, x2, y2, dx, dy, blit_mode);
}

void vid_fill_rect(Surface* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    if (vid_clip_on) {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        const int16_t w = int16_t(s->width), h = int16_t(s->height);
        // Rectangles wholly outside must leave before the clamping: columns -5 to -2 would both
        // clamp to 0 and paint a line along the left edge.
        if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0)) return;
        if ((x1 >= w && x2 >= w) || (y1 >= h && y2 >= h)) return;
        x1 = vid_clamp(x1, w);
        x2 = vid_clamp(x2, w);
        y1 = vid_clamp(y1, h);
        y2 = vid_clamp(y2, h);
    }
    gdr_entries_of(s->mode).fill(s, x1, y1, x2, y2, colour);
}

void vid_line(Surface* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
    // Horizontal and vertical lines become fills one pixel thick and so get the clipping of
    // vid_fill_rect. Slanted lines go to the driver with their ends as given.
    if (x1 == x2 || y1 == y2) {
        vid_fill_rect(s, x1, y1, x2, y2, colour);
        return;
    }
    gdr_entries_of(s->mode).line(s, x1, y1, x2, y2, colour);
}

void vid_put_pixel(int16_t x, int16_t y, int16_t colour, Surface* s) {
    // This test does not depend on vid_clip_on, so a pixel outside the surface is dropped even
    // with clipping off.
    if (x < 0 || y < 0 || x >= int32_t(s->width) || y >= int32_t(s->height)) return;
    gdr_entries_of(s->mode).pixel(x, y, colour, s);
}

// A font with a non-zero last takes the character code straight to the driver. Otherwise the
// glyphs form a table sorted by code, with its entry count in the word before it, and a binary
// search finds the entry; a code that is not there draws nothing.
void vid_draw_glyph(int16_t character, int16_t x, int16_t y, FontInfo* font, int16_t blit_mode,
                    int16_t foreground, int16_t background, Surface* s) {
    const GdrEntries& e = gdr_entries_of(s->mode);
    if (font->last != 0) {
        e.glyph(character, x, y, font, blit_mode, foreground, background, s);
        return;
    }
    // An entry is a code word, one further byte and the glyph's bytes. With 16 glyph bytes an
    // entry is 19 long, so entry 5 starts 95 bytes after the base and its image 3 bytes later.
    const uint32_t entry = uint32_t(font->glyph_bytes) + 3;
    const uint32_t base = font->glyphs.linear();
    const uint32_t end = fnt_data_end(font);
    int32_t count = int32_t(pc::peekw(base - 2));
    // Entries cut off by the file's end are not searched.
    if (end != 0 && end >= base) {
        int32_t room = int32_t((end - base) / entry);
        if (count > room) count = room;
    }
    // Signed bounds: an empty font finds nothing.
    int32_t low = 0, high = count - 1;
    const uint16_t c = uint16_t(character);
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        // The top bit of the stored word is masked off and takes no part in the ordering.
        uint16_t key = uint16_t(pc::peekw(base + uint32_t(middle) * entry) & 0x7FFF);
        if (key == c) {
            // The font is pointed at the found image for one call, so that the driver draws it as
            // character 0. The old pointer must be put back, as the next search starts from it.
            pc::FarPtr saved = font->glyphs;
            font->glyphs = pc::FarPtr::normalised(base + uint32_t(middle) * entry + 3);
            e.glyph(0, x, y, font, blit_mode, foreground, background, s);
            font->glyphs = saved;
            return;
        }
        if (c < key)
            high = middle - 1;
        else
            low = middle + 1;
    }
}

void vid_clear_surface(Surface* s) {
    vid_fill_rect(s, 0, 0, int16_t(s->width - 1), int16_t(s->height - 1), 0);
}

// Samples the picture's leading runs and scores each colour. The work stops once the runs pass
// about an eighth of the pixels: for 640 x 400 that is above 32,004.
int16_t vid_dominant_colour(const uint8_t* data, int16_t width, int16_t height, const Surface* s) {
    const uint16_t mode = s->mode & 0x7F;
    if (mode == 5 || mode == 7 || mode == 19 || (s->planes & VID_MASK_PLANE)) return 0;
    if (!(mode == 13 || mode == 14 || mode == 16 || mode == 18)) return 0;
    const uint32_t limit = uint32_t(uint16_t(width)) * uint16_t(height) / 8 + 4;
    // A value of -1 marks data outside the machine image and switches the end tests off; the cap
    // on the number of runs still ends the loop.
    int32_t available = pc::in_image(data) ? ram_bytes_after(data) : -1;
    uint32_t score[16] = {};
    uint32_t best = 0, total = 0;
    int16_t colour = 0;
    uint32_t i = 0;
    // Runs of length 0 add nothing: no more runs than the picture has
    // pixels are read, wherever its data lies.
    const uint32_t most = uint32_t(uint16_t(width)) * uint16_t(height) + 1;
    for (uint32_t runs = 0; total <= limit && runs < most; ++runs) {
        if (available >= 0 && i >= uint32_t(available)) break;
        uint8_t b = data[i++];
        uint32_t len;
        // The high four bits are the colour. With bit 3 set the low three bits are the length: 5Bh
        // is 3 pixels of colour 5. With it clear they are the top of an 11-bit length: 52h 10h is
        // 2 * 256 + 16 = 528 pixels.
        if (b & 0x08) {
            len = b & 7;
        } else {
            if (available >= 0 && i >= uint32_t(available)) break;
            len = (uint32_t(b & 7) << 8) + data[i++];
        }
        uint8_t k = b >> 4;
        // The fixed 100 makes the number of runs count as well as their length: three runs of 5
        // score 315, one run of 200 scores 300. On equal scores the later colour wins.
        score[k] += len + 100;
        if (score[k] >= best) {
            best = score[k];
            colour = k;
        }
        total += len;
    }
    return colour;
}

void vid_draw_packed(const uint8_t* data, int16_t width, int16_t height, int16_t x, int16_t y,
                     int16_t blit_mode, Surface* s) {
    // A hook that returns zero has declined the picture, and the mode's driver then draws it with
    // the dominant colour as a hint.
    if (vid_picture_hook && vid_picture_hook(data, width, height, x, y, blit_mode, s)) return;
    int16_t dominant = vid_dominant_colour(data, width, height, s);
    gdr_entries_of(s->mode).packed(data, width, height, x, y, blit_mode, s, dominant);
}

void vid_rect_op(Surface* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    gdr_entries_of(s->mode).rect_op(s, x1, y1, x2, y2);
}

// There is no surface here, so the driver follows display_mode.
void gdr_call_3c(const uint16_t* table) { gdr_entries_of(uint16_t(display_mode)).colour_table(table); }

void vid_find_vesa_mode() {
    // One block serves both queries: the controller's answer in the first 256 bytes and each
    // mode's answer in the second, so the mode queries do not overwrite the first.
    auto* buf = static_cast<uint8_t*>(ram_alloc(512));
    if (!buf) return;
    pc::FarPtr at = pc::far_of(buf);
    pc::Regs r;
    r.ax = 0x4F00;
    r.es = at.seg;
    r.di = at.off;
    pc::int86(0x10, r);
    uint16_t chosen = 0;
    if (r.ax == 0x004F && memcmp(buf, "VESA", 4) == 0) {
        // The far pointer to the mode list is stored offset first, at 14, then segment, at 16. The
        // list ends at FFFFh, and the loop stops after 256 entries if that mark does not come.
        pc::FarPtr list(pc::peekw(at.linear() + 16), pc::peekw(at.linear() + 14));
        uint32_t best_sum = 10000;
        uint16_t best_w = 0, best_h = 0;
        int16_t best_shift = vid_vesa_shift, best_bytes = vid_vesa_bytes_per_pixel;
        for (uint32_t i = 0; i < 256; ++i) {
            uint16_t n = pc::peekw(list.linear() + 2 * i);
            if (n == 0xFFFF) break;
            pc::Regs q;
            q.ax = 0x4F01;
            q.cx = n;
            q.es = at.seg;
            q.di = uint16_t(at.off + 256);
            pc::int86(0x10, q);
            if (q.ax != 0x004F) continue;
            const uint8_t* m = buf + 256;
            uint16_t attr = uint16_t(m[0] | (m[1] << 8));
            // Bits 0, 3 and 4 must all be set: the mode is supported, in colour, and a graphics
            // mode.
            if ((attr & 0x19) != 0x19) continue;
            uint8_t bpp = m[25];
            int16_t cls = bpp == 8 ? 1 : (bpp == 15 || bpp == 16) ? 2 : bpp >= 24 ? 3 : 0;
            if (cls != vid_vesa_class) continue;
            uint16_t w = uint16_t(m[18] | (m[19] << 8)), h = uint16_t(m[20] | (m[21] << 8));
            uint16_t gran = uint16_t(m[4] | (m[5] << 8));
            int16_t shift = 0;
            // Counts the halvings of 64 / granularity: 4 KB gives 16 and a shift of 4, 64 KB gives
            // 1 and a shift of 0. A granularity of 0 is treated like 64, which avoids the
            // division.
            for (uint32_t g = gran ? 64u / gran : 1; g > 1; g >>= 1) ++shift;
            if (vid_vesa_width == -1) {
                // The largest mode gets its bank shift too: a stale one
                // would draw into the wrong banks.
                if (w > best_w || h > best_h) {
                    chosen = n;
                    best_w = w;
                    best_h = h;
                    best_shift = shift;
                    best_bytes = int16_t((bpp + 7) / 8);
                }
                continue;
            }
            if (w < uint16_t(vid_vesa_width) || h < uint16_t(vid_vesa_height)) continue;
            // The excess in width plus the excess in height; smaller modes were skipped above. For
            // a wanted 640 x 400, 640 x 480 scores 80 and beats 800 x 600 with 360. Equal scores
            // keep the earlier mode.
            uint32_t sum = uint32_t(w - uint16_t(vid_vesa_width)) + uint32_t(h - uint16_t(vid_vesa_height));
            if (sum < best_sum) {
                best_sum = sum;
                chosen = n;
                best_w = w;
                best_h = h;
                best_shift = shift;
                best_bytes = int16_t((bpp + 7) / 8);
            }
        }
        vid_vesa_shift = best_shift;
        // The found size replaces the wanted one, including a wanted width of -1, so a later
        // search starts from it. When nothing fits, the size stays and the mode number becomes 0.
        if (chosen) {
            vid_vesa_width = int16_t(best_w);
            vid_vesa_height = int16_t(best_h);
            vid_vesa_bytes_per_pixel = best_bytes;
        }
    }
    vid_vesa_mode = chosen;
    ram_free(buf);
}

void vid_set_mode(int16_t mode) {
    bool clear = true;
    // Codes below -1 carry the keep request in their sign: -19 is mode 19 with memory kept. The
    // test excludes -1, which is the request for text mode.
    if (mode < -1) {
        mode = int16_t(-mode);
        clear = false;
    }
    const int16_t previous = vid_programmed_mode;
    // The first of the pair is the screen record, for which the free just lowers the count; the
    // second owns a memory block. Both go before the new mode creates its own pair.
    if (clear && vid_aux_surfaces[0] && vid_aux_surfaces[1]) {
        vid_surface_free(vid_aux_surfaces[0]);
        vid_surface_free(vid_aux_surfaces[1]);
        vid_aux_surfaces[0] = vid_aux_surfaces[1] = nullptr;
    }
    if (mode == -1) mode = 3;
    vid_programmed_mode = mode;
    // The driver has to be loaded before program runs, since program enters mode 7 through the
    // driver's own entries.
    if (mode != 3 && clear) gdr_load(mode);
    if (!clear || vid_hw_switch) {
        // Without a VESA mode, code 23 is programmed as 20, while vid_programmed_mode keeps the 23
        // that was asked for.
        if (mode == 23 && vid_vesa_mode == 0) mode = 20;
        program(mode, clear, previous);
    }
    int16_t w, h;
    vid_mode_size(display_mode, &w, &h);
    if (clear) {
        vid_hw_switch = 1;
        if (w) vid_surface_create(display_mode, w, h, VID_DESCRIBE_SCREEN);
        if (display_mode == 5 || display_mode == 7) {
            vid_aux_surfaces[0] = vid_surface_create(display_mode, 320, 200, VID_SCREEN_RECORD);
            vid_aux_surfaces[1] = vid_surface_create(display_mode, 320, 200, 0);
        }
        if (mode != 3 && !called_flag && vid_palette_hook) vid_palette_hook();
    } else if (w) {
        // A keeping change leaves the screen record, surfaces and palette alone and renews just
        // the mouse limits.
        set_screen_size(w, h);
    }
}
