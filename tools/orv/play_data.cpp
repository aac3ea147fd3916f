/*
 * Makes game data in memory from code alone: sprite sheets, whole pictures, palettes, fonts,
 * texts, animations and scenes. A Painter gives the colour of one pixel inside a rectangle;
 * Sheet::put runs it over the sheet and records the rectangle, and Sheet::add_to turns both into a
 * .RXY and .CMP pair of one name. Picture does the same work for full screens, without rectangles.
 * play_members gathers the members in one list, and play_disc_files packs such a list into
 * DISK.STK and the palettes into ORV.256. Scenes and animations refer to sprites by number and to
 * sheets by file name, so a sheet and its users have to change together.
 */
#include "tools/orv/play_data.h"

#include "pc/video/font.h"
#include "tools/orv/ell_writer.h"
#include "tools/orv/landing_files.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/song_builder.h"
#include "tools/scriptplay/stk_writer.h"
#include "tools/orv/str_writer.h"
#include "tools/orv/view_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace tools {

namespace {

using Painter = std::function<uint8_t(int i, int j, int w, int h)>;

// A sprite sheet 320 pixels wide in the sixteen colours of .CMP, with the
// rectangle list of its sprites.
struct Sheet {
    // Rows in px. put does not check against it, so a rectangle needs y + h <= height and x + w <=
    // 320.
    int height;
    Bytes px;
    // Indexed by sprite number, not by order of drawing; {-1, 0, 0, 0} marks a number with no
    // sprite.
    std::vector<RxyEntry> rects;
    explicit Sheet(int h) : height(h), px(size_t(320) * size_t(h), 0) {}
    // Sprite number n at (x, y), w x h; numbers skipped are empty places.
    void put(size_t n, int x, int y, int w, int h, const Painter& paint) {
        while (rects.size() <= n) rects.push_back({-1, 0, 0, 0});
        // The painter gets coordinates counted from the sprite's own corner. Its zeros are written
        // too, so a sprite placed over another wipes it out within the whole rectangle. The mask
        // holds the colour to 0..15.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) px[size_t(y + j) * 320 + size_t(x + i)] = uint8_t(paint(i, j, w, h) & 0x0F);
        // Left, right, top, bottom, with both ends included: a sprite 16 wide and 25 high at (200,
        // 0) gives 200, 215, 0, 24.
        rects[n] = {int16_t(x), int16_t(x + w - 1), int16_t(y), int16_t(y + h - 1)};
    }
    // Both files take the same stem, and scenes and animations name the .RXY one.
    void add_to(std::vector<PlayFile>& files, const std::string& name) const {
        files.push_back({name + ".RXY", build_rxy(rects)});
        files.push_back({name + ".CMP", encode_cmp(px)});
    }
};

// A whole-screen picture.
struct Picture {
    Bytes px = Bytes(320 * 200, 0);
    // The corners are included and nothing is clipped: x2 must stay below 320 and y2 below 200.
    void fill(int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) px[size_t(y) * 320 + size_t(x)] = c;
    }
    // Each character takes an 8 x 8 cell, the first with its top left corner at (x, y). Only the
    // strokes are written, so the ground shows through; nothing is clipped.
    void text(const std::string& s, int x, int y, uint8_t c) {
        for (size_t k = 0; k < s.size(); ++k)
            for (int r = 0; r < 8; ++r) {
                // The cast keeps a character above 127 from becoming a negative index where char
                // is signed.
                const uint8_t row = pc::kFont8x8[0][uint8_t(s[k])][r];
                for (int b = 0; b < 8; ++b)
                    if (row & (0x80 >> b)) px[size_t(y + r) * 320 + size_t(x + int(k) * 8 + b)] = c;
            }
    }
};

// Maps pixel centres to -1..1 on both axes, so a rectangle that is not square gives an ellipse. At
// 8 x 8, pixel (0, 3) has dx -0.875 and dy -0.125, d is 0.78 and the rim is drawn; the corner (0,
// 0) has d 1.53 and stays 0.
Painter disc(uint8_t inside, uint8_t rim) {
    // Captured by value, because the painter runs after this function has returned and its
    // parameters are gone.
    return [=](int i, int j, int w, int h) -> uint8_t {
        const double dx = (i + 0.5) / w * 2 - 1, dy = (j + 0.5) / h * 2 - 1, d = dx * dx + dy * dy;
        return d > 1 ? 0 : d > 0.55 ? rim : inside;
    };
}

Painter box(uint8_t inside, uint8_t border) {
    return [=](int i, int j, int w, int h) -> uint8_t {
        return i == 0 || j == 0 || i == w - 1 || j == h - 1 ? border : inside;
    };
}

// A button with a word on it.
Painter button(const std::string& word, uint8_t ink, uint8_t paper) {
    return [=](int i, int j, int w, int h) -> uint8_t {
        if (i == 0 || j == 0 || i == w - 1 || j == h - 1) return 15;
        // Centres the word: PICK on a 49 x 11 button starts at x0 = (49 - 32) / 2 = 8 and y0 = 1.
        const int x0 = (w - 8 * int(word.size())) / 2, y0 = (h - 8) / 2;
        // Division rounds toward zero, so the seven columns left of x0 also give k = 0; the test i
        // >= x0 below is what keeps them out of the first letter.
        const int k = (i - x0) / 8;
        if (i >= x0 && k < int(word.size()) && j >= y0 && j < y0 + 8) {
            const uint8_t row = pc::kFont8x8[0][uint8_t(word[size_t(k)])][j - y0];
            if (row & (0x80 >> ((i - x0) % 8))) return ink;
        }
        return paper;
    };
}

// Meant for a sprite of at most eight rows, since j goes straight into the character's rows. Bit 7
// is the leftmost column.
Painter glyph(char c, uint8_t ink) {
    return [=](int i, int j, int, int) -> uint8_t {
        return (pc::kFont8x8[0][uint8_t(c)][j] & (0x80 >> i)) ? ink : 0;
    };
}

// SAT1: the map's objects by kind and state, the station from eight
// sides, the gauge marker and the clock's digits.
Sheet sat1_sheet() {
    // Three bands share the 40 rows: the objects from row 0, the station's views at 12 to 23 and
    // the digits at 28 to 35.
    Sheet s(40);
    // By state 0 to 3: out of order, major and minor breakdown, OK.
    constexpr uint8_t kState[4] = {8, 4, 14, 10};
    // A row for each kind, a column for each state. The sixteen numbers are 0 to 17 without 10 and
    // 11, which the two single sprites further down take.
    constexpr int kSprites[4][4] = {{15, 12, 13, 14}, {7, 4, 5, 6}, {17, 8, 9, 16}, {3, 2, 1, 0}};
    for (int kind = 0; kind < 4; ++kind)
        for (int state = 0; state < 4; ++state) {
            const int n = kSprites[kind][state];
            // Kinds grow from 7 to 10 pixels, and 10 just fills the step between sprites; a larger
            // one would run into its neighbour.
            s.put(size_t(n), n * 10, 0, 7 + kind, 7 + kind, disc(kState[state], uint8_t(9 + kind)));
        }
    s.put(10, 100, 0, 9, 9, box(11, 15));
    s.put(11, 110, 0, 5, 5, disc(0, 7));
    for (int n = 25; n <= 32; ++n)
        s.put(size_t(n), (n - 25) * 14, 12, 12, 12, [n](int i, int j, int, int) -> uint8_t {
            // Odd numbers get a level bar, even ones an upright bar, so the eight views alternate
            // between two drawings. The crossing arm is broken: for odd n, column 6 is full
            // because 6 % 3 is 0, while column 5 has only every third row.
            const bool bar = (n % 2) ? (j >= 5 && j <= 6) : (i >= 5 && i <= 6);
            const bool cross = (n % 2) ? (i >= 5 && i <= 6) : (j >= 5 && j <= 6);
            return bar ? 15 : cross && (i % 3 == 0 || j % 3 == 0) ? 9 : 0;
        });
    // The sprite numbers of the digits are not in sequence: 6 is sprite 51, between 44 for 5 and
    // 45 for 7. The numbers passed over stay empty places in the list.
    const int digits[10] = {34, 35, 36, 42, 43, 44, 51, 45, 46, 47};
    for (int d = 0; d < 10; ++d) s.put(size_t(digits[d]), d * 9, 28, 8, 8, glyph(char('0' + d), 15));
    return s;
}

// CPTCHX and CPTCHX2: the computer's frame (sprite 0), the pressed buttons
// (1, 3, 25) and the item pictures.
Sheet computer_sheet(uint8_t border) {
    // The frame fills 193 x 181 at the top left, the pressed buttons lie below it from row 182,
    // and the items use the columns from 196 on.
    Sheet s(200);
    s.put(0, 0, 0, 193, 181, [border](int i, int j, int w, int h) -> uint8_t {
        // The border is tested first, so it wins where the areas below reach into it.
        if (i < 2 || j < 2 || i >= w - 2 || j >= h - 2) return border;
        if (i >= 9 && i <= 191 - 0 && j >= 17 && j <= 111) return 1;
        // Two arrow keys side by side, split after column 81.
        if (j >= 135 && j <= 148 && i >= 58 && i <= 108) {
            const bool left = i <= 81;
            // d grows outward from each key's centre, which mirrors one formula into two arrows.
            // At d = -4 the arrow reaches 4 rows either side of row 141, at d = 4 none, so the
            // left tip is at column 65 and the right one at 99.
            const int cx = left ? 69 : 95, d = left ? cx - i : i - cx;
            return (d >= -4 && d <= 4 && std::abs(j - 141) <= 4 - (d + 4) / 2) ? 15 : 7;
        }
        return 8;
    });
    s.put(1, 0, 182, 49, 11, button("PICK", 0, 15));
    s.put(3, 52, 182, 49, 11, button("QUIT", 0, 15));
    s.put(25, 104, 182, 49, 11, button("FILM", 0, 15));
    for (int n = 2; n <= 24; ++n) {
        // 3 is the QUIT button placed above; without this skip the loop would replace its
        // rectangle. Its cell in the grid stays blank.
        if (n == 3) continue;
        const int k = n - 2;
        // Four cells to a row, 31 columns and 26 rows apart. Number 24 has k = 22, so it goes to
        // column 2 of row 5, at (258, 130).
        const int x = 196 + (k % 4) * 31, y = (k / 4) * 26;
        if (n >= 12 && n <= 17)
            s.put(size_t(n), x, y, 16, 16, box(uint8_t(n - 2), 15));
        else if (n >= 18 && n <= 21)  // an empty slot's blink: a frame turning round, hollow
            s.put(size_t(n), x, y, 16, 16, [n](int i, int j, int, int) -> uint8_t {
                const bool edge = i == 0 || j == 0 || i == 15 || j == 15;
                // A quarter of each run of sixteen steps is bright, and each sprite shifts it by
                // four, so 18 to 21 make one full cycle. On 18 the bright pixels have i + j of 0
                // to 3 and 16 to 18 among others; on 19 they have 12 to 15.
                const int at = (i + j + 4 * (n - 18)) % 16;
                return edge ? uint8_t(at < 4 ? 15 : 9) : 0;
            });
        else if (n == 22)  // a slot that is not usable: a cross
            s.put(size_t(n), x, y, 16, 16,
                  [](int i, int j, int, int) -> uint8_t { return i == j || i == 15 - j ? 4 : 0; });
        else if (n == 23 || n == 24)  // a part or an experiment whose time has passed
            s.put(size_t(n), x, y, 16, 16, box(uint8_t(n - 12), 14));
        else
            s.put(size_t(n), x, y, 24, 24, disc(uint8_t(n % 14 + 1), 15));
    }
    return s;
}

Sheet computer_buttons() {
    Sheet s(70);
    const char* words[5] = {"FILM", "PICK", "----", "QUIT", ""};
    // Stacked 13 rows apart and 12 high, the last ends at row 63 of the 70. A four-letter word
    // starts 9 columns in.
    for (int n = 0; n < 5; ++n) s.put(size_t(n), 0, n * 13, 50, 12, button(words[n], 15, n == 4 ? 8 : 7));
    return s;
}

// STAT1: the pointer in place 14 (16 x 25); STAT2: the station drawing.
Sheet stat1_sheet() {
    Sheet s(30);
    // The fourteen boxes end at column 193, clear of the pointer at 200. Colours run from 2 to 13
    // and then begin again, so 12 and 13 look like 0 and 1.
    for (int n = 0; n < 14; ++n) s.put(size_t(n), n * 14, 0, 12, 12, box(uint8_t(2 + n % 12), 15));
    s.put(14, 200, 0, 16, 25, [](int i, int j, int, int) -> uint8_t {
        // The slanted edge moves two columns for every three rows. On the last drawn row, 19, it
        // is at 19 * 2 / 3 + 1 = 13, inside the 16 columns; rows 20 to 24 stay 0.
        if (j >= 20 || i > j * 2 / 3 + 1) return 0;
        return i == 0 || i == j * 2 / 3 + 1 || j == 19 ? 15 : 9;
    });
    return s;
}

Sheet stat2_sheet() {
    Sheet s(30);
    // Numbers 0 to 4 are grey and 5 to 9 are yellow with a red border, so the two halves can be
    // told apart.
    for (int n = 0; n < 10; ++n) s.put(size_t(n), n * 26, 0, 24, 24, box(n < 5 ? 7 : 14, n < 5 ? 8 : 12));
    return s;
}

// A scene of one part, sprite 0 of the set at (64, 4). The computer's frame is 193 wide, which
// leaves 64 columns on its left and 63 on its right.
Bytes frame_scene(const std::string& set) {
    return build_dec("", {set + ".RXY"}, {{{1, 0, 0, 64, 4, 1}}});
}

// The map's background: stars, the Earth, the panel and its buttons.
Bytes sat2_picture() {
    Picture p;
    // A fixed seed gives the same stars on every run, so the file's bytes do not vary.
    uint32_t r = 12345;
    for (int k = 0; k < 120; ++k) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The coordinates are
        // taken from the higher bits, because the lowest bits of such a generator repeat after a
        // few steps.
        r = r * 1103515245u + 12345u;
        const int x = int((r >> 8) % 320), y = int((r >> 20) % 160);
        p.px[size_t(y) * 320 + size_t(x)] = (k % 3) ? 7 : 15;
    }
    for (int y = 64; y <= 100; ++y)
        for (int x = 142; x <= 178; ++x) {
            const int dx = x - 160, dy = y - 82;
            // A disc of radius 18 around (160, 82), striped along its diagonals. It comes after
            // the stars and covers those behind it.
            if (dx * dx + dy * dy <= 18 * 18) p.px[size_t(y) * 320 + size_t(x)] = (dx + dy) % 7 == 0 ? 2 : 3;
        }
    // The panel goes down before its windows and buttons, since each fill overwrites what is
    // there. The stars end at row 159, above it.
    p.fill(0, 165, 319, 199, 8);
    p.fill(26, 167, 88, 172, 0);
    p.fill(26, 190, 88, 198, 0);
    const struct {
        int x1, y1, x2, y2;
        uint8_t c;
        const char* label;
    } buttons[] = {{300, 177, 318, 183, 7, "-"}, {300, 166, 318, 173, 7, "+"}, {70, 174, 88, 187, 6, "E"},
                   {94, 167, 111, 180, 5, "C"},  {6, 168, 23, 180, 2, "?"},    {6, 184, 23, 197, 4, "F"},
                   {201, 166, 218, 179, 9, "3"}};
    for (const auto& b : buttons) {
        p.fill(b.x1, b.y1, b.x2, b.y2, b.c);
        // Three pixels back from the middle puts the 8 x 8 cell around it. For C the middle is
        // (102, 173), so the cell starts at (99, 170).
        p.text(b.label, (b.x1 + b.x2) / 2 - 3, (b.y1 + b.y2) / 2 - 3, 15);
    }
    p.fill(225, 167, 294, 182, 0);
    return encode_cmp(p.px);
}

Bytes score_picture() {
    Picture p;
    p.fill(0, 0, 319, 199, 1);
    // The black window has to hold the insignia that SCORE.DEC lays over it, at columns 122 to 199
    // and rows 62 to 73.
    p.fill(70, 30, 250, 160, 0);
    p.fill(70, 30, 250, 31, 15);
    p.fill(70, 159, 250, 160, 15);
    return encode_cmp(p.px);
}

// The game-over picture: the landscape in front, the sky (colour 0) behind
// it, where the sun rises.
Bytes navexfd_picture() {
    Picture p;
    for (int x = 0; x < 320; ++x) {
        // Two waves of different length make the ridge. They add at most 14 and 6, so it stays
        // between rows 110 and 150, well below the text.
        const int top = 130 + int(14 * std::sin(x / 23.0)) + int(6 * std::sin(x / 7.0));
        // Three rows of light green crest, then brown with every fifth diagonal green.
        for (int y = top; y < 200; ++y) p.px[size_t(y) * 320 + size_t(x)] = y < top + 3 ? 10 : (x + y) % 5 ? 6 : 2;
    }
    // Nine characters take 72 pixels, and (320 - 72) / 2 = 124 centres them.
    p.text("GAME OVER", 124, 24, 12);
    return encode_cmp(p.px);
}

// The burn window's picture (8) and the flames of animations 0 and 2.
Sheet mafeu_sheet() {
    Sheet s(130);
    // The picture ends at row 99 and the flames start at 102; the tallest is 22 rows and ends at
    // 123, within the 130.
    s.put(8, 0, 0, 171, 100, [](int i, int j, int w, int h) -> uint8_t {
        if (i < 2 || j < 2 || i >= w - 2 || j >= h - 2) return 7;
        if (i >= 60 && i <= 110 && j >= 20 && j <= 56) return (i == 60 || i == 110) ? 15 : 8;
        return 0;
    });
    for (int n = 0; n < 8; ++n)
        s.put(size_t(n), n * 26, 102, 24, 8 + 2 * n, [n](int i, int j, int w, int) -> uint8_t {
            // Widest at the top and narrowing downward. For n = 0 the half width is 12 on row 0
            // and 12 - 84 / 9 = 3 on row 7; the 1 added to the height keeps the last row from
            // shrinking to nothing.
            const int half = (w / 2) - (j * (w / 2)) / (8 + 2 * n + 1);
            return std::abs(i - w / 2) <= half ? (j % 3 ? 14 : 12) : 0;
        });
    return s;
}

Bytes gamovr_ani() {
    AniSpec a{145, 140, true, {}};
    for (int n = 0; n < 8; ++n) {
        // The same size formula as in gamovr_sheet_rows. Each disc is moved back by half of it, -4
        // for the first and -32 for the last, so that all grow around one point; change both
        // places together.
        const int16_t d = int16_t(8 + 8 * n);
        a.frames.push_back({{1, uint8_t(n), int16_t(-d / 2), int16_t(-d / 2)}});
    }
    // What is left of it: an ember.
    a.frames.push_back({{1, 8, -2, -2}});
    return build_ani({"GAMOVR.RXY"}, {a});
}

// The explosion's growing discs, in rows.
Sheet gamovr_sheet_rows() {
    Sheet s(140);
    int x = 0, y = 0, row = 0;
    for (int n = 0; n < 8; ++n) {
        const int d = 8 + 8 * n;
        // A disc that would pass the right edge starts a new row under the tallest of the current
        // one. One column or row is left free between neighbours.
        if (x + d > 320) {
            x = 0;
            y += row + 1;
            row = 0;
        }
        s.put(size_t(n), x, y, d, d, disc(n % 2 ? 14 : 12, 4));
        x += d + 1;
        if (d > row) row = d;
    }
    // The discs' widths and gaps bring the last one to columns 231 to 294, so the ember at 300
    // touches none of them.
    s.put(8, 300, 0, 4, 4, disc(6, 6));
    return s;
}

std::string sat_body(int n) {
    return "#JSATELLITE " + std::to_string(n) + "\n#C1Contract number " + std::to_string(n) +
           ", a satellite of our own\n#C2Launch before #C3|0/0000";
}

}  // namespace

Bytes play_palette(int tint) {
    Bytes p(768, 0);
    constexpr uint8_t kSixteen[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    // The tint adds tint % 5 to one component, chosen by tint % 3, and stops at 63, the top of the
    // range. Tint 4 turns grey (21, 21, 21) into (21, 25, 21); a multiple of five adds nothing.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[size_t(i * 3 + c)] = uint8_t(std::min(63, kSixteen[i][c] + (c == tint % 3 ? tint % 5 : 0)));
    // 16 to 31 a grey ramp (the message boxes' and the film box's 31 the
    // lightest).
    for (int i = 16; i < 32; ++i)
        for (int c = 0; c < 3; ++c) p[size_t(i * 3 + c)] = uint8_t(12 + (i - 16) * 3);
    for (int i = 32; i < 256; ++i) {
        // Fourteen ramps of sixteen steps, numbered 1 to 14, with v going from 3 to 63. The
        // remainders of the ramp's number choose which components are dimmed: entry 47 is ramp 1
        // with v = 63 and becomes (63, 31, 63).
        const int ramp = (i - 16) / 16, v = ((i - 16) % 16) * 4 + 3;
        p[size_t(i * 3)] = uint8_t(ramp % 2 ? v : v / 2);
        p[size_t(i * 3 + 1)] = uint8_t(ramp % 3 ? v / 2 : v);
        p[size_t(i * 3 + 2)] = uint8_t(ramp % 5 ? v : v / 3);
    }
    return p;
}

Bytes play_font(int height, bool bold) {
    Bytes glyphs;
    for (int c = 32; c < 128; ++c)
        for (int r = 0; r < height; ++r) {
            // height must not pass 8, the rows a character has. A height of 6 keeps the top six
            // and drops the rest.
            const uint8_t row = pc::kFont8x8[0][c][r];
            // Each stroke is also drawn one column to the right, so 0x80 becomes 0xC0; what leaves
            // the eighth column is lost.
            glyphs.push_back(bold ? uint8_t(row | row >> 1) : row);
        }
    // The small font is the narrow one: seven columns of the eight.
    return build_let(height < 8 ? 7 : 8, uint8_t(height), 32, 127, glyphs);
}

Bytes play_text_file() {
    // A text's place in this list is its MSG_ number, so a new one belongs at the end, with the
    // array's size and the loop's bound raised.
    const char* messages[33] = {"Welcome aboard",
                                "Station systems ready",
                                "First burn: hold the button",
                                "Docking ready",
                                "Shuttle docked",
                                "Spacesuit ready",
                                "Satellite in range",
                                "Satellite captured",
                                "Satellite launched",
                                "Repair done",
                                "Wrong spare part",
                                "Hold full",
                                "Second burn: hold the button",
                                "Life support low",
                                "Mechanical failure",
                                "Communication failure",
                                "Computer failure",
                                "Collision",
                                "Debris ahead",
                                "First burn missed",
                                "Storage module full",
                                "Second burn missed: orbit 4",
                                "Done",
                                "Experiment ready",
                                "Experiment paid",
                                "Module built",
                                "First burn on target",
                                "Contract closed",
                                "Shuttle overloaded",
                                "Leaving orbit",
                                "Back to Earth? YES   NO",
                                "No orbit energy left",
                                "Select a target first"};
    std::vector<StrSection> s;
    for (int n = 0; n < 33; ++n) s.push_back(str_section(0, "MSG_", n, messages[n]));
    for (int n = 0; n < 32; ++n) s.push_back(str_section(0, "SAT_", n, sat_body(n)));
    const char* parts[3] = {"#JHULL PLATE\n#C2Mends a mechanical failure", "#JRADIO SET\n#C2Mends a communication failure",
                            "#JCIRCUIT BOARD\n#C2Mends a computer failure"};
    for (int n = 0; n < 3; ++n) s.push_back(str_section(0, "REP_", n, parts[n]));
    for (int n = 0; n < 6; ++n)
        s.push_back(str_section(0, "EXP_", n,
                                "#JEXPERIMENT " + std::to_string(n) + "\n#C2Stays in the storage module\n#C3for months"));
    const char* modules[5] = {"HABITAT", "STORAGE", "SOLAR PANELS", "LABORATORY", "DOCK"};
    for (int n = 0; n < 5; ++n)
        s.push_back(str_section(0, "STAT_", n, std::string("#J") + modules[n] + "\n#C2A module of the station"));
    // These last two sections have names without a number, and -1 is passed in its place.
    s.push_back(str_section(0, "INVENTORY", -1,
                            "#C3#JSTORAGE INVENTORY\n#C2Satellites &A value &C\nExperiments &D crew &E value &F\n"
                            "Modules &G cargo &H value &I\nCrew needed &J\nSpare parts &M"));
    s.push_back(str_section(0, "STATUS", -1, "#C3Income\n\n\n\n\n\n\n\n\n#C2Station    %    Life"));
    return str_file(s);
}

std::vector<PlayFile> play_palettes() {
    std::vector<PlayFile> v;
    int tint = 0;
    // The tint follows the place in this list: SALCON2 gets 0, STAT1 gets 1. A name put in the
    // middle changes the colours of those after it.
    for (const char* name : {"SALCON2.PAL", "STAT1.PAL", "SAT1.PAL", "MAFEU.PAL", "LASER2.PAL", "NAVEXFD.PAL"})
        v.push_back({name, play_palette(tint++)});
    for (const PlayFile& p : view_palettes()) v.push_back(p);
    v.push_back({"TABA.PAL", landing_palette()});
    return v;
}

std::vector<PlayFile> play_members() {
    std::vector<PlayFile> f;
    f.push_back({"MINIFNT.LET", play_font(8, false)});
    f.push_back({"MICRONB.LET", play_font(8, true)});
    f.push_back({"MICROFNT.LET", play_font(6, false)});
    f.push_back({"ZEDODERI.STR", play_text_file()});
    f.push_back({"ELL.DAT", build_ell(sample_ell_orbits())});
    sat1_sheet().add_to(f, "SAT1");
    stat1_sheet().add_to(f, "STAT1");
    stat2_sheet().add_to(f, "STAT2");
    // The two computer sheets differ only in the colour of the frame's border.
    computer_sheet(7).add_to(f, "CPTCHX");
    computer_sheet(3).add_to(f, "CPTCHX2");
    computer_buttons().add_to(f, "CPTCHXAC");
    // The numbers are one apart: scene CPTCHX2 uses the sheet CPTCHX, and scene CPTCHX3 uses
    // CPTCHX2.
    f.push_back({"CPTCHX2.DEC", frame_scene("CPTCHX")});
    f.push_back({"CPTCHX3.DEC", frame_scene("CPTCHX2")});
    f.push_back({"SAT2.CMP", sat2_picture()});
    f.push_back({"SAT2.DEC", build_dec("SAT2.CMP", {"SAT1.RXY"}, {{}})});
    // The insignia: ten stripes, one more for each rank.
    Sheet insignia(12);
    for (int n = 0; n < 10; ++n) insignia.put(size_t(n), n * 8, 0, 6, 12, box(n % 2 ? 14 : 12, 15));
    insignia.add_to(f, "SCORE");
    std::vector<DecPartSpec> parts;
    // Part n shows stripe n, 8 columns after the one before, the same step as on the sheet; each
    // is 6 wide, which leaves 2 between them.
    for (int n = 0; n < 10; ++n) parts.push_back({1, uint8_t(n), 0, int16_t(122 + 8 * n), 62, 1});
    f.push_back({"SCOREBK.CMP", score_picture()});
    f.push_back({"SCORE.DEC", build_dec("SCOREBK.CMP", {"SCORE.RXY"}, {parts})});
    mafeu_sheet().add_to(f, "MAFEU");
    std::vector<std::vector<AniPartSpec>> burning, calm, cooling;
    // Burning runs through the four shorter flames, calm holds the smallest and cooling has the
    // four taller ones. The -12 is half a flame's 24 columns and centres it.
    for (int n = 0; n < 4; ++n) burning.push_back({{1, uint8_t(n), -12, 0}});
    calm.push_back({{1, 0, -12, 0}});
    for (int n = 4; n < 8; ++n) cooling.push_back({{1, uint8_t(n), -12, 0}});
    // The order here gives the animations their numbers: burning 0, calm 1, cooling 2.
    f.push_back({"MAFEU.ANI", build_ani({"MAFEU.RXY"}, {{146, 108, true, burning}, {146, 108, true, calm},
                                                        {146, 108, true, cooling}})});
    gamovr_sheet_rows().add_to(f, "GAMOVR");
    f.push_back({"GAMOVR.ANI", gamovr_ani()});
    Sheet sun(40);
    sun.put(0, 0, 0, 40, 40, disc(14, 12));
    sun.add_to(f, "SOL");
    f.push_back({"SOL.ANI", build_ani({"SOL.RXY"}, {{140, 0, true, {{{1, 0, 40, 0}}}}})});
    f.push_back({"NAVEXFD.CMP", navexfd_picture()});
    const Bytes film_palette = sample_film_palette();
    // Goes up with each film, so the five get 8, 9, 10, 11 and 12 and differ from one another.
    int frames = 8;
    for (const char* name : {"NAVE.CND", "SATS.CND", "SATF.CND", "SATL.CND", "STAT.CND"})
        f.push_back({name, build_cnd(96, 64, film_palette, sample_film_frames(96, 64, uint16_t(frames++)))});
    f.push_back({"CHH.SND", build_snd(0, 5000, snd_sine(180, 5000, 2500))});
    f.push_back({"C7A.SND", build_snd(0, 8000, snd_sine(220, 8000, 3200))});
    f.push_back({"C7B.SND", build_snd(0, 8000, snd_sine(330, 8000, 3200))});
    f.push_back({"C7C.SND", build_snd(0, 8000, snd_sine(440, 8000, 3200))});
    // Built once and stored under four names; a track's .MDY and .TBR come from the same tune and
    // belong together.
    const SongFiles tune = sample_tune();
    for (const char* track : {"ORV3_1", "ORV3_2", "ORV4_6", "INTRO"}) {
        f.push_back({std::string(track) + ".MDY", tune.mdy});
        f.push_back({std::string(track) + ".TBR", tune.tbr});
    }
    for (PlayFile& v : view_members()) f.push_back(std::move(v));
    for (auto& [name, data] : landing_members()) f.push_back({name, data});
    return f;
}

std::vector<PlayFile> play_disc_files() { return play_disc_files(play_members()); }

std::vector<PlayFile> play_disc_files(const std::vector<PlayFile>& archive) {
    std::vector<StkMember> members;
    // The texts and the films are read through the file calls, which take
    // a member as it is stored: those stay unpacked.
    for (const PlayFile& m : archive) {
        // The name needs at least four characters: with fewer, the unsigned subtraction wraps and
        // substr throws. The comparison is case sensitive, so only .STR and .CND in capitals stay
        // unpacked.
        const std::string ext = m.name.substr(m.name.size() - 4);
        members.push_back({m.name, m.data, ext != ".STR" && ext != ".CND", false, orv_lzss()});
    }
    std::vector<PackEntry> pack;
    // The palettes come from play_palettes whatever archive was given, so a caller's own list
    // changes DISK.STK only.
    for (const PlayFile& p : play_palettes()) pack.push_back({p.name, p.data});
    return {{"DISK.STK", build_stk(members)}, {"ORV.256", build_pack(pack)}};
}

}  // namespace tools
