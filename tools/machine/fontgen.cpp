// Build-time generator of the screen fonts: 8x16 and 8x8 cells for all 256
// bytes of code pages 437 and 850. Letters and symbols are rendered through
// FreeType from a monospaced outline font of the distribution; the box-
// drawing and block characters are drawn here, so that they join from cell
// to cell. Writes a C++ source with the two tables.
//   fontgen FONT.ttf OUT.cpp
#include "pc/video/font_codepages.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

struct Cell {
    int w = 8, h = 16;
    uint8_t rows[16] = {};
    void set(int x, int y) {
        if (x >= 0 && x < w && y >= 0 && y < h) rows[y] |= uint8_t(0x80 >> x);
    }
    void hline(int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x) set(x, y);
    }
    void vline(int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y) set(x, y);
    }
};

// Arms of a box-drawing character: 0 none, 1 single, 2 double (heavy lines
// are drawn single; code pages 437 and 850 have none).
struct Arms {
    uint8_t up, down, left, right;
};

bool box_arms(uint16_t u, Arms& a) {
    struct E {
        uint16_t u;
        Arms a;
    };
    static constexpr E table[] = {
        {0x2500, {0, 0, 1, 1}}, {0x2502, {1, 1, 0, 0}}, {0x250C, {0, 1, 0, 1}},
        {0x2510, {0, 1, 1, 0}}, {0x2514, {1, 0, 0, 1}}, {0x2518, {1, 0, 1, 0}},
        {0x251C, {1, 1, 0, 1}}, {0x2524, {1, 1, 1, 0}}, {0x252C, {0, 1, 1, 1}},
        {0x2534, {1, 0, 1, 1}}, {0x253C, {1, 1, 1, 1}}, {0x2550, {0, 0, 2, 2}},
        {0x2551, {2, 2, 0, 0}}, {0x2552, {0, 1, 0, 2}}, {0x2553, {0, 2, 0, 1}},
        {0x2554, {0, 2, 0, 2}}, {0x2555, {0, 1, 2, 0}}, {0x2556, {0, 2, 1, 0}},
        {0x2557, {0, 2, 2, 0}}, {0x2558, {1, 0, 0, 2}}, {0x2559, {2, 0, 0, 1}},
        {0x255A, {2, 0, 0, 2}}, {0x255B, {1, 0, 2, 0}}, {0x255C, {2, 0, 1, 0}},
        {0x255D, {2, 0, 2, 0}}, {0x255E, {1, 1, 0, 2}}, {0x255F, {2, 2, 0, 1}},
        {0x2560, {2, 2, 0, 2}}, {0x2561, {1, 1, 2, 0}}, {0x2562, {2, 2, 1, 0}},
        {0x2563, {2, 2, 2, 0}}, {0x2564, {0, 1, 2, 2}}, {0x2565, {0, 2, 1, 1}},
        {0x2566, {0, 2, 2, 2}}, {0x2567, {1, 0, 2, 2}}, {0x2568, {2, 0, 1, 1}},
        {0x2569, {2, 0, 2, 2}}, {0x256A, {1, 1, 2, 2}}, {0x256B, {2, 2, 1, 1}},
        {0x256C, {2, 2, 2, 2}},
    };
    for (const E& e : table)
        if (e.u == u) {
            a = e.a;
            return true;
        }
    return false;
}

// Each arm runs from the cell's edge to the centre; a double arm's two
// lines stop where they meet the lines of the arms beside it.
void draw_box(Cell& c, const Arms& a) {
    const int cx = 3, cy = c.h / 2 - 1, last_x = c.w - 1, last_y = c.h - 1;
    const bool vd = a.up == 2 && a.down == 2, hd = a.left == 2 && a.right == 2;
    const bool any_vd = a.up == 2 || a.down == 2, any_hd = a.left == 2 || a.right == 2;
    auto centre_x = [&]() { return vd ? -1 : any_vd ? 1 : 0; };
    auto centre_y = [&]() { return hd ? -1 : any_hd ? 1 : 0; };
    if (a.left == 1) c.hline(cy, 0, cx + centre_x());
    if (a.right == 1) c.hline(cy, cx - centre_x(), last_x);
    if (a.up == 1) c.vline(cx, 0, cy + centre_y());
    if (a.down == 1) c.vline(cx, cy - centre_y(), last_y);
    if (a.left == 2) {
        c.hline(cy - 1, 0, a.up == 2 ? cx - 1 : a.down == 2 ? cx + 1 : cx);
        c.hline(cy + 1, 0, a.down == 2 ? cx - 1 : a.up == 2 ? cx + 1 : cx);
    }
    if (a.right == 2) {
        c.hline(cy - 1, a.up == 2 ? cx + 1 : a.down == 2 ? cx - 1 : cx, last_x);
        c.hline(cy + 1, a.down == 2 ? cx + 1 : a.up == 2 ? cx - 1 : cx, last_x);
    }
    if (a.up == 2) {
        c.vline(cx - 1, 0, a.left == 2 ? cy - 1 : a.right == 2 ? cy + 1 : cy);
        c.vline(cx + 1, 0, a.right == 2 ? cy - 1 : a.left == 2 ? cy + 1 : cy);
    }
    if (a.down == 2) {
        c.vline(cx - 1, a.left == 2 ? cy + 1 : a.right == 2 ? cy - 1 : cy, last_y);
        c.vline(cx + 1, a.right == 2 ? cy + 1 : a.left == 2 ? cy - 1 : cy, last_y);
    }
}

bool draw_block(Cell& c, uint16_t u) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            bool on;
            switch (u) {
            case 0x2580: on = y < c.h / 2; break;
            case 0x2584: on = y >= c.h / 2; break;
            case 0x2588: on = true; break;
            case 0x258C: on = x < 4; break;
            case 0x2590: on = x >= 4; break;
            case 0x2591: on = (x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1); break;
            case 0x2592: on = (x + y) % 2 == 0; break;
            case 0x2593: on = !((x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1)); break;
            default: return false;
            }
            if (on) c.set(x, y);
        }
    return true;
}

// A glyph the outline font lacks: a hollow box, so that the gap shows.
void draw_missing(Cell& c) {
    c.hline(1, 1, 6);
    c.hline(c.h - 2, 1, 6);
    c.vline(1, 1, c.h - 2);
    c.vline(6, 1, c.h - 2);
}

struct Size {
    int h;
    int px_w, px_h;  // FreeType pixel size: wider than tall fills the 8 columns
    int baseline;    // rows above the baseline
};

bool render_outline(FT_Face face, const Size& s, uint16_t u, Cell& c) {
    FT_UInt gi = FT_Get_Char_Index(face, u);
    if (gi == 0) return false;
    if (FT_Set_Pixel_Sizes(face, FT_UInt(s.px_w), FT_UInt(s.px_h)) != 0) return false;
    if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    int adv = int(g->advance.x >> 6);
    int x0 = g->bitmap_left + (8 - adv) / 2;
    // A glyph wider than the cell is centred on it instead.
    if (int(b.width) > 8 || x0 < 0 || x0 + int(b.width) > 8) x0 = (8 - int(b.width)) / 2;
    int y0 = s.baseline - g->bitmap_top;
    // A tall glyph (an accented capital) is moved down to fit the top, a
    // deep one (the underscore in the small cell) up to fit the bottom.
    if (y0 < 0 && y0 + int(b.rows) <= c.h) y0 = 0;
    if (y0 + int(b.rows) > c.h && int(b.rows) <= c.h) y0 = c.h - int(b.rows);
    for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x)
            if (b.buffer[y * unsigned(b.pitch) + x / 8] & (0x80 >> (x % 8)))
                c.set(x0 + int(x), y0 + int(y));
    return true;
}

int missing = 0;

Cell make_glyph(FT_Face face, const Size& s, uint16_t u) {
    Cell c;
    c.h = s.h;
    if (u == 0x0000 || u == 0x0020 || u == 0x00A0) return c;
    // The soft hyphen shows as a short dash on a PC screen.
    if (u == 0x00AD) u = 0x002D;
    Arms a;
    if (box_arms(u, a)) {
        draw_box(c, a);
        return c;
    }
    if (draw_block(c, u)) return c;
    if (!render_outline(face, s, u, c)) {
        ++missing;
        fprintf(stderr, "fontgen: U+%04X is not in the font; drawn as a box\n", u);
        draw_missing(c);
    }
    return c;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fontgen FONT.ttf OUT.cpp\n");
        return 2;
    }
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0) {
        fprintf(stderr, "fontgen: cannot open the font %s\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "w");
    if (!out) {
        fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
        return 1;
    }
    const Size sizes[] = {{16, 13, 14, 12}, {8, 11, 9, 7}};
    const int pages[] = {437, 850};
    fprintf(out, "// Generated by tools/fontgen from %s. Do not edit.\n", argv[1]);
    fprintf(out, "#include \"pc/video/font.h\"\n\nnamespace pc {\n");
    for (const Size& s : sizes) {
        fprintf(out, "\nconst uint8_t kFont8x%d[2][256][%d] = {\n", s.h, s.h);
        for (int page : pages) {
            fprintf(out, "  { // code page %d\n", page);
            for (int ch = 0; ch < 256; ++ch) {
                Cell c = make_glyph(face, s, pc::codepage_char(page, uint8_t(ch)));
                fprintf(out, "    {");
                for (int y = 0; y < s.h; ++y) fprintf(out, "0x%02X%s", c.rows[y], y + 1 < s.h ? "," : "");
                fprintf(out, "}, // %02X U+%04X\n", ch, pc::codepage_char(page, uint8_t(ch)));
            }
            fprintf(out, "  },\n");
        }
        fprintf(out, "};\n");
    }
    fprintf(out, "\n} // namespace pc\n");
    fclose(out);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return missing > 0 ? 1 : 0;
}
