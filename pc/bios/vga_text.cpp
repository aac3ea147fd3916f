/*
 * Draws and reads text and pixels in graphics modes. surface() works out the pixel layout from the
 * current registers; put and get turn a coordinate into an address for that layout, and glyph
 * drawing, scrolling and text search are built on those two. Nothing is cached between calls, so a
 * mode change takes effect at the next one. Text positions come from the data area, which a mode
 * set must have filled. In a text mode the layout is None, and the entry points draw nothing and
 * report false or zero.
 */
#include "pc/bios/vga_text.h"

#include "pc/bios/bios.h"
#include "pc/video/font.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

namespace pc {

namespace {

// How pixels lie in memory: one byte each in the first three, one bit in each of four planes for
// Planar, two bits for Cga4. None stands for a text mode.
enum class Layout { None, Linear, Chained, Unchained, Planar, Cga4 };

// A snapshot taken for one call. pitch is the step from one row to the next in the address unit of
// the layout; for Cga4 it joins rows of the same bank.
struct Surface {
    Layout layout = Layout::None;
    uint32_t width = 0, height = 0, pitch = 0;
};

Surface surface() {
    // Goes by the registers, not the mode number, so a program that reprograms a mode, for example
    // by unchaining 13h, is still drawn correctly in place.
    const VgaState& s = vga_state();
    VgaGeometry g = vga_geometry();
    Surface f;
    if (g.text) return f;
    f.width = uint32_t(g.width);
    f.height = uint32_t(g.height);
    if (g.linear) {
        f.layout = Layout::Linear;
        f.pitch = uint32_t(s.crtc[0x13]) * 8;
    } else if (g.eight_bit) {
        bool chained = s.seq[4] & 0x08;
        f.layout = chained ? Layout::Chained : Layout::Unchained;
        // Chained addresses count pixels, so 28h * 8 = 320. Unchained ones count bytes within a
        // plane, four pixels apart, so 32h * 2 = 100 for 400 pixels.
        f.pitch = uint32_t(s.crtc[0x13]) * (chained ? 8 : 2);
    } else if (s.gc[5] & 0x20) {
        f.layout = Layout::Cga4;
        f.pitch = 80;
    } else {
        f.layout = Layout::Planar;
        f.pitch = uint32_t(s.crtc[0x13]) * 2;
    }
    return f;
}

// Fonts of 8 and 16 rows are used; a mode with 14-line cells takes the taller one.
uint8_t glyph_rows() { return peekw(bda(0x85)) >= 14 ? 16 : 8; }

void put(const Surface& f, uint32_t x, uint32_t y, uint8_t colour) {
    // Points outside the screen are dropped, so callers may draw glyphs that run over an edge. It
    // also covers text modes, where width is 0.
    if (x >= f.width || y >= f.height) return;
    switch (f.layout) {
    case Layout::Linear: vga_linear_write(y * f.pitch + x, colour); return;
    case Layout::Chained: {
        // The low two bits of the address choose the plane, and the rest, with those bits cleared,
        // is the offset in it. Address 5 is plane 1, offset 4.
        uint32_t a = y * f.pitch + x;
        vga_plane_write(int(a & 3), a & ~3u, colour);
        return;
    }
    case Layout::Unchained: vga_plane_write(int(x & 3), y * f.pitch + x / 4, colour); return;
    case Layout::Cga4: {
        // Odd lines lie 2000h above even ones. For x = 5, y = 3 the byte is B8000h + 2000h + 80 +
        // 1 = BA051h and the pixel sits in bits 4-5.
        uint32_t a = 0xB8000 + (y & 1) * 0x2000 + (y / 2) * f.pitch + x / 4;
        int shift = 6 - 2 * int(x & 3);
        uint8_t b = peekb(a);
        // Bit 7 of the colour asks for XOR with what is there; otherwise the pixel's two bits are
        // cleared first and then set.
        uint8_t v = (colour & 0x80) ? uint8_t(b ^ ((colour & 3) << shift))
                                    : uint8_t((b & ~(3 << shift)) | ((colour & 3) << shift));
        pokeb(a, v);
        return;
    }
    case Layout::Planar: {
        uint32_t off = y * f.pitch + x / 8;
        uint8_t bit = uint8_t(0x80 >> (x & 7));
        for (int p = 0; p < 4; ++p) {
            // The byte holds eight neighbouring pixels, so it is read, changed in one bit and
            // written back. With XOR, planes whose colour bit is clear keep their value.
            uint8_t b = vga_plane_byte(p, off);
            bool on = colour & (1 << p);
            if (colour & 0x80) b = on ? uint8_t(b ^ bit) : b;
            else b = on ? uint8_t(b | bit) : uint8_t(b & ~bit);
            vga_plane_write(p, off, b);
        }
        return;
    }
    case Layout::None: return;
    }
}

// The inverse of put: the address arithmetic must stay the same in both, or scrolling and text
// search read the wrong pixels. Outside the screen the result is 0.
uint8_t get(const Surface& f, uint32_t x, uint32_t y) {
    if (x >= f.width || y >= f.height) return 0;
    switch (f.layout) {
    case Layout::Linear: return vga_linear_byte(y * f.pitch + x);
    case Layout::Chained: {
        uint32_t a = y * f.pitch + x;
        return vga_plane_byte(int(a & 3), a & ~3u);
    }
    case Layout::Unchained: return vga_plane_byte(int(x & 3), y * f.pitch + x / 4);
    case Layout::Cga4:
        return uint8_t((peekb(0xB8000 + (y & 1) * 0x2000 + (y / 2) * f.pitch + x / 4) >>
                        (6 - 2 * int(x & 3))) & 3);
    case Layout::Planar: {
        uint32_t off = y * f.pitch + x / 8;
        uint8_t v = 0;
        for (int p = 0; p < 4; ++p)
            if (vga_plane_byte(p, off) & (0x80 >> (x & 7))) v |= uint8_t(1 << p);
        return v;
    }
    case Layout::None: return 0;
    }
    return 0;
}

void draw(const Surface& f, uint16_t col, uint16_t row, uint8_t ch, uint8_t colour) {
    int h = glyph_rows();
    const uint8_t* g = font_glyph(vga_state().codepage, h, ch);
    uint32_t x0 = uint32_t(col) * 8, y0 = uint32_t(row) * uint32_t(h);
    // Bit 7 means XOR in the planar and CGA layouts alone. In the byte-per-pixel layouts it is
    // part of the colour, so 80h-FFh are ordinary colours there.
    bool xor_mode = (colour & 0x80) && f.layout != Layout::Chained && f.layout != Layout::Linear &&
                    f.layout != Layout::Unchained;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = g[y] & (0x80 >> x);
            if (xor_mode) {
                // With XOR the background is left alone, so drawing the same glyph twice restores
                // the picture.
                if (on) put(f, x0 + uint32_t(x), y0 + uint32_t(y), colour);
            } else {
                put(f, x0 + uint32_t(x), y0 + uint32_t(y), on ? colour : 0);
            }
        }
}

// Falls back to 40 when the data area holds zero, which keeps the width from being 0 in the limits
// computed from it.
uint16_t columns() { return peekw(bda(kBdaColumns)) ? peekw(bda(kBdaColumns)) : 40; }
uint16_t rows() { return uint16_t(peekb(bda(kBdaRows)) + 1); }

// Moves the text rows of a window up (or down) by n, filling with colour.
void scroll(const Surface& f, bool up, uint8_t n, uint8_t fill, uint8_t top, uint8_t left,
            uint8_t bottom, uint8_t right) {
    // Limits the window to the screen; one that ends up empty moves nothing.
    uint16_t cols = columns(), rws = rows();
    if (right >= cols) right = uint8_t(cols - 1);
    if (bottom >= rws) bottom = uint8_t(rws - 1);
    if (top > bottom || left > right) return;
    uint32_t h = glyph_rows();
    uint32_t lines = uint32_t(bottom - top + 1);
    // Zero rows, or more than the window has, means clearing all of it. shift then equals the
    // window's height and the fill colour goes everywhere.
    if (n == 0 || n > lines) n = uint8_t(lines);
    uint32_t x0 = uint32_t(left) * 8, x1 = uint32_t(right + 1) * 8;
    uint32_t y0 = uint32_t(top) * h, y1 = uint32_t(bottom + 1) * h, shift = uint32_t(n) * h;
    if (up) {
        // Copies from the top down, so that a source line is read before it is overwritten. The
        // other direction has to run from the bottom up for the same reason.
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                put(f, x, y, y + shift < y1 ? get(f, x, y + shift) : fill);
    } else {
        // Compares before it decrements, so the unsigned loop also ends properly when y0 is 0.
        for (uint32_t y = y1; y-- > y0;)
            for (uint32_t x = x0; x < x1; ++x)
                put(f, x, y, y >= y0 + shift ? get(f, x, y - shift) : fill);
    }
}

// Two bytes per page, the column and then the row. The mask keeps the address within the eight
// pages.
uint32_t cursor_at(uint8_t page) { return bda(uint16_t(kBdaCursor + 2 * (page & 7))); }

void teletype(const Surface& f, uint8_t ch, uint8_t colour) {
    uint8_t page = peekb(bda(0x62));
    uint8_t col = peekb(cursor_at(page)), row = peekb(cursor_at(page) + 1);
    switch (ch) {
    case 0x07: return;  // no bell in graphics modes here
    case 0x08: if (col > 0) --col; break;
    // A line feed keeps the column; returning to the left edge takes a separate 0Dh.
    case 0x0A: ++row; break;
    case 0x0D: col = 0; break;
    default:
        draw(f, col, row, ch, colour);
        if (++col >= columns()) {
            col = 0;
            ++row;
        }
        break;
    }
    // Both a line feed and a wrap can push the row past the end. The screen then moves up one row
    // and the cursor stays on the last.
    if (row >= rows()) {
        row = uint8_t(rows() - 1);
        scroll(f, true, 1, 0, 0, 0, uint8_t(rows() - 1), uint8_t(columns() - 1));
    }
    pokeb(cursor_at(page), col);
    pokeb(cursor_at(page) + 1, row);
}

} // namespace

bool video_draw_char(uint16_t col, uint16_t row, uint8_t ch, uint8_t colour) {
    Surface f = surface();
    if (f.layout == Layout::None) return false;
    draw(f, col, row, ch, colour);
    return true;
}

bool video_teletype(uint8_t ch, uint8_t colour) {
    Surface f = surface();
    if (f.layout == Layout::None) return false;
    teletype(f, ch, colour);
    return true;
}

// Needs no test for a text mode: the empty surface has width 0, so put drops the point.
void video_put_pixel(uint32_t x, uint32_t y, uint8_t colour) { put(surface(), x, y, colour); }
uint8_t video_get_pixel(uint32_t x, uint32_t y) { return get(surface(), x, y); }

namespace {

// The cell shows the glyph: its set bits in one colour, the others in
// another (a glyph with no bits set: the whole cell in one colour).
bool cell_shows(const Surface& f, uint32_t x0, uint32_t y0, int h, const uint8_t* g) {
    // -1 means that no such pixel has been seen yet. Colours from get are 0-255, so the two cannot
    // be confused.
    int fg = -1, bg = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 8; ++x) {
            int& want = (g[y] & (0x80 >> x)) ? fg : bg;
            int v = get(f, x0 + uint32_t(x), y0 + uint32_t(y));
            if (want < 0) want = v;
            else if (want != v) return false;
        }
    // A cell in a single colour fails here if the glyph has both set and clear bits. For a blank
    // glyph fg is still -1, so a uniform cell passes.
    return fg != bg;
}

} // namespace

bool video_graphics_has_text(const std::string& bytes) {
    Surface f = surface();
    if (f.layout == Layout::None) return false;
    // An empty string counts as found on any graphics screen.
    if (bytes.empty()) return true;
    int h = glyph_rows();
    uint32_t cols = f.width / 8, rws = f.height / uint32_t(h);
    // Text must fit on one row, as the search does not follow a wrap to the next.
    if (bytes.size() > cols) return false;
    uint16_t cp = vga_state().codepage;
    for (uint32_t r = 0; r < rws; ++r)
        for (uint32_t c = 0; c + bytes.size() <= cols; ++c) {
            size_t k = 0;
            // Stops at the first cell that does not match. Colours are judged cell by cell, so the
            // letters of a match may differ in colour.
            while (k < bytes.size() &&
                   cell_shows(f, (c + uint32_t(k)) * 8, r * uint32_t(h), h,
                              font_glyph(cp, h, uint8_t(bytes[k]))))
                ++k;
            if (k == bytes.size()) return true;
        }
    return false;
}

bool video_graphics_text(Regs& r) {
    Surface f = surface();
    // False passes the function on, since in a text mode nothing here applies.
    if (f.layout == Layout::None) return false;
    switch (r.ah) {
    case 0x06:
    case 0x07: scroll(f, r.ah == 0x06, r.al, r.bh, r.ch, r.cl, r.dh, r.dl); return true;
    case 0x08: r.ax = 0; return true;  // reading a character back from pixels: none found
    case 0x09:
    case 0x0A: {
        uint8_t page = r.bh & 7;
        uint8_t col = peekb(cursor_at(page)), row = peekb(cursor_at(page) + 1);
        // Repeats stop at the right edge, and the cursor position is read but not moved.
        for (uint32_t i = 0; i < r.cx && col + i < columns(); ++i)
            draw(f, uint16_t(col + i), row, r.al, r.bl);
        return true;
    }
    case 0x0B: {
        VgaState& s = vga_state();
        if (r.bh == 0) {
            s.attr[0x11] = uint8_t(r.bl & 0x0F);
            if (f.layout == Layout::Cga4) s.attr[0] = uint8_t(r.bl & 0x0F);
        } else if (r.bh == 1 && f.layout == Layout::Cga4) {
            // BL picks one of two colour sets: an even value gives 12h, 14h, 16h and an odd one
            // 13h, 15h, 17h, the set the mode starts with.
            for (int i = 1; i < 4; ++i) s.attr[i] = uint8_t(0x10 + 2 * i + (r.bl & 1 ? 1 : 0));
        }
        return true;
    }
    case 0x0C: put(f, r.cx, r.dx, r.al); return true;
    case 0x0D: r.al = get(f, r.cx, r.dx); return true;
    case 0x0E: teletype(f, r.al, r.bl); return true;
    default: return false;
    }
}

} // namespace pc
