// Line spans, circles and mask planes; the fonts (.let fixed and
// proportional, compact) with the glyph search, the glyph drawing of the
// drivers and the string advance; packed pictures with their runs, the
// transparent form, short data and the dominant colour.
#include "base_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/lines.h"
#include "scriptplay/base/video.h"

#include "tools/scriptplay/script_font_writer.h"
#include "tools/scriptplay/gdr_writer.h"

#include <set>
#include <utility>

namespace {

using sptest::BaseFixture;

// Every test gets a fresh driver table, an empty surface count, clipping on and the drivers for
// two surface layouts: mode 19 with one byte per pixel and mode 13 with four bit planes. The
// drivers are read from files written into the test's own folder, so the files must be written
// before gdr_load is called.
class DrawAids : public BaseFixture {
protected:
    void SetUp() override {
        BaseFixture::SetUp();
        // Points each slot back at the default table, so that no driver loaded by an earlier test
        // stays in use.
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_clip_on = 1;
        vid_picture_hook = nullptr;
        display_mode = 19;
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
        gdr_load(19);
        gdr_load(13);
    }
    // Turns a surface into text, one character per pixel, for comparison with a drawn pattern. It
    // reads one byte per pixel and steps by the surface width, so it fits mode 19 only. Colour 0
    // is a dot, while a colour such as 16, whose low four bits are zero, still shows as "0".
    static std::string rows(const Surface* s, int w, int h) {
        const uint8_t* p = pc::mem_at(s->pixels);
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t c = p[y * s->width + x];
                out += c == 0 ? '.' : "0123456789ABCDEF"[c & 15];
            }
            out += '\n';
        }
        return out;
    }
};

// For every row that a line crosses, table A gets the first column of the walk and table B the
// last. Going right to left the first is the larger: the middle row of (4, 0) to (0, 2) gives 3
// and 2, so a user of the tables cannot rely on A <= B.
TEST_F(DrawAids, LineEdges) {
    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2;
        std::vector<std::pair<int16_t, int16_t>> spans;  // rows from the first
        int16_t first_row;
    } cases[] = {
        {"worked example", 0, 0, 4, 2, {{0, 0}, {1, 2}, {3, 4}}, 0},
        {"horizontal", 2, 5, 9, 5, {{2, 9}}, 5},
        {"vertical", 3, 1, 3, 4, {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, 1},
        {"right to left", 4, 0, 0, 2, {{4, 4}, {3, 2}, {1, 0}}, 0},
        {"steep", 0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}}, 0},
        {"upward", 0, 3, 0, 1, {{0, 0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // -99 is no column of any line here, so a row that was never written cannot pass for a
        // correct one.
        for (auto& v : vid_edge_a) v = -99;
        for (auto& v : vid_edge_b) v = -99;
        vid_line_edges(c.x1, c.y1, c.x2, c.y2);
        for (size_t i = 0; i < c.spans.size(); ++i) {
            size_t row = size_t(c.first_row) + i;
            EXPECT_EQ(vid_edge_a[row], c.spans[i].first) << "row " << row;
            EXPECT_EQ(vid_edge_b[row], c.spans[i].second) << "row " << row;
        }
    }
    // Table B lies 400 bytes after table A.
    EXPECT_EQ(reinterpret_cast<const char*>(&vid_edge_b[0]) - reinterpret_cast<const char*>(&vid_edge_a[0]), 400);
    // Rows outside 0..199 are left alone, the others written.
    for (auto& v : vid_edge_a) v = -99;
    // Rows -3 to -1 are dropped and the line still arrives at rows 0 to 2. The call below is cut
    // the same way at the lower end: of rows 198 to 260 only 198 and 199 exist.
    vid_line_edges(5, -3, 5, 2);
    EXPECT_EQ(vid_edge_a[0], 5);
    EXPECT_EQ(vid_edge_a[2], 5);
    vid_line_edges(1, 198, 1, 260);
    EXPECT_EQ(vid_edge_a[199], 1);
}

TEST_F(DrawAids, Circles) {
    struct Case {
        int16_t r;
        std::set<std::pair<int, int>> points;  // relative to the centre
    } cases[] = {
        {0, {{0, 0}}},
        // The walk's first octant: (5, 0), (5, 1), (4, 2), (3, 3).
        {5, {}},
    };
    for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 0}, {5, 1}, {4, 2}, {3, 3}})
        for (int sx : {1, -1})
            for (int sy : {1, -1}) {
                // Mirrors the four points into all eight octants. The set drops the doubles:
                // points on an axis or a diagonal have four images, the others eight, which makes
                // 4 + 8 + 8 + 4 = 24 pixels.
                cases[1].points.insert({sx * x, sy * y});
                cases[1].points.insert({sx * y, sy * x});
            }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        // With the centre at 10 and a radius of 5 the outline spans 5 to 15, so nothing is clipped
        // and the whole set can be compared.
        Surface* s = vid_surface_create(19, 20, 20, 0);
        vid_clear_surface(s);
        vid_circle(s, 10, 10, c.r, 3);
        std::set<std::pair<int, int>> got;
        const uint8_t* p = pc::mem_at(s->pixels);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (p[y * 20 + x] == 3) got.insert({x - 10, y - 10});
        EXPECT_EQ(got, c.points);
        // Near a corner the outline is clipped a pixel at a time.
        vid_circle(s, 0, 0, 5, 4);
        // Around (0, 0) only a quarter is visible. Its ends, (5, 0) and (0, 5), must be drawn
        // although the rest of the circle lies outside.
        EXPECT_EQ(p[5], 4);
        EXPECT_EQ(p[5 * 20], 4);
        vid_surface_free(s);
    }
}

TEST_F(DrawAids, MaskPlanes) {
    // 16 x 2 pixels take 2 bytes a row and 4 bytes a plane. The mask is a fifth plane behind the
    // four colour planes, at 4 * n, with a set bit for each pixel of colour 0.
    Surface* s = vid_surface_create(13, 16, 2, VID_WITH_MASK);
    uint8_t* p = pc::mem_at(s->pixels);
    const uint32_t n = s->plane_size;
    memset(p, 0, 5 * n);
    vid_make_mask(s);
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(p[4 * n + i], 0xFF) << "all colour 0";
    // One pixel of colour 8 (plane 3 only) clears its mask bit.
    p[3 * n + 1] = 0x01;
    // Bit 0 of byte 1 is pixel 15 of the first row. It now has colour 8, so only its mask bit goes
    // out and FFh becomes FEh.
    vid_make_mask(s);
    EXPECT_EQ(p[4 * n + 1], 0xFE);
    // The mask decides a transparent copy: a pixel marked colour 0 stays
    // out even when its planes say otherwise.
    Surface* d = vid_surface_create(13, 16, 2, 0);
    vid_clear_surface(d);
    // Sets the mask by hand against the planes: pixel 15 keeps colour 8 but is marked as colour 0.
    // The transparent copy must follow the mask and leave it out, while the opaque copy below
    // ignores the mask.
    p[4 * n + 1] = 0xFF;
    vid_blit(s, d, 0, 0, 15, 1, 0, 0, 1);
    const uint8_t* q = pc::mem_at(d->pixels);
    EXPECT_EQ(q[3 * d->plane_size + 1], 0x00);
    vid_blit(s, d, 0, 0, 15, 1, 0, 0, 0);
    EXPECT_EQ(q[3 * d->plane_size + 1], 0x01) << "opaque copies every pixel";
    // Drawing keeps the mask up to date.
    vid_fill_rect(s, 0, 1, 7, 1, 2);
    // The rectangle covers the first eight pixels of row 1, which is byte 2 of each plane. Its
    // mask byte is cleared without another call of vid_make_mask.
    EXPECT_EQ(p[4 * n + 2], 0x00);
    vid_surface_free(s);
    vid_surface_free(d);

    // A 4-colour surface: a bit pair set for each pixel of colour 0.
    Surface* c = vid_surface_create(5, 8, 1, VID_WITH_MASK);
    uint8_t* q4 = pc::mem_at(c->pixels);
    q4[0] = 0x1B;  // colours 0, 1, 2, 3
    q4[1] = 0x00;
    q4[2] = 0x55;  // a stale mask
    q4[3] = 0x55;
    vid_make_mask(c);
    // 1Bh is the pairs 00 01 10 11. Only the first pixel has colour 0, so only its pair is set: 11
    // 00 00 00 is C0h. The second byte is four pixels of colour 0 and gives FFh.
    EXPECT_EQ(q4[2], 0xC0);
    EXPECT_EQ(q4[3], 0xFF);
    vid_surface_free(c);

    // Modes without room for a mask keep their bytes, and so do the bytes
    // after them.
    for (int16_t mode : {19, 20}) {
        SCOPED_TRACE(mode);
        Surface* a = vid_surface_create(mode, 16, 2, VID_WITH_MASK);
        Surface* b = vid_surface_create(mode, 16, 2, 0);
        const int32_t bytes = vid_surface_bytes(16, 2, 0, mode);
        memset(pc::mem_at(a->pixels), 0, size_t(bytes));
        memset(pc::mem_at(b->pixels), 0x5A, size_t(bytes));
        // The address just behind the pixels of the first surface: its start, 14 bytes of header
        // and the size computed without a mask. A mask written in spite of the mode would land
        // here.
        const uint32_t after = lin(a) + 14 + uint32_t(bytes);
        std::vector<uint8_t> before(64);
        for (uint32_t i = 0; i < 64; ++i) before[i] = pc::peekb(after + i);
        vid_make_mask(a);
        for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(pc::peekb(after + i), before[i]) << i;
        // All pixels have colour 0, for which a mask would hold set bits, so any byte of mask
        // written into the picture would show up as nonzero.
        for (int32_t i = 0; i < bytes; ++i) EXPECT_EQ(pc::mem_at(a->pixels)[i], 0) << i;
        vid_surface_free(b);
        vid_surface_free(a);
    }
}

// Shapes of three rows and four columns. A and B differ in every row, so a wrong glyph cannot
// pass, even in a test that looks at one row only.
tools::GlyphRows letter(char c) {
    switch (c) {
    case 'A': return {".##.", "#..#", "####"};
    case 'B': return {"###.", "#.##", "###."};
    default: return {"#...", "....", "...#"};
    }
}

TEST_F(DrawAids, Fonts) {
    tools::LetFont fixed;
    fixed.width = 4;
    fixed.height = 3;
    fixed.first = 'A';
    fixed.glyphs = {letter('A'), letter('B')};
    file("FIX.LET", tools::build_let(fixed));
    tools::LetFont prop = fixed;
    prop.widths = {5, 2};
    file("PROP.LET", tools::build_let(prop));
    tools::CrfFont one;
    one.width = 4;
    one.height = 3;
    // The stored code has bit 15 set, and the search must still find it under plain 300. Code 44
    // is tried as well: it equals the low byte of 300, so a comparison of single bytes would
    // wrongly draw it.
    one.glyphs = {{uint16_t(0x8000 | 300), letter('A')}};
    file("ONE.CRF", tools::build_crf(one));
    tools::CrfFont empty;
    empty.width = 4;
    empty.height = 3;
    file("NONE.CRF", tools::build_crf(empty));
    tools::CrfFont many;
    many.width = 4;
    many.height = 3;
    // Five codes in rising order, with B's shape only at 40. Code 45 lies between two entries, so
    // the search has to end without a match and draw nothing.
    for (uint16_t code : {10, 20, 30, 40, 50}) many.glyphs.push_back({code, letter(code == 40 ? 'B' : 'A')});
    file("MANY.CRF", tools::build_crf(many));

    // Glyphs stand at columns 0, 5 and 10. On a surface 12 wide the third is cut after two
    // columns, which is why B shows only "##", "#." and "##" in the second case. A code without a
    // glyph leaves its place blank.
    struct Case {
        const char* label;
        const char* file;
        std::vector<int16_t> codes;  // drawn one after another, 5 pixels apart
        const char* expected;        // 12 x 3
        uint8_t last;
    } cases[] = {
        {"fixed", "FIX.LET", {'A', 'B', 'C'}, ".##..###....\n#..#.#.##...\n####.###....\n", 'B'},
        {"outside first..last draws nothing", "FIX.LET", {'@', 'C', 'B'}, "..........##\n..........#.\n..........##\n", 'B'},
        {"compact, bit 15 in the file", "one.crf", {300, 301, 44}, ".##.........\n#..#........\n####........\n", 0},
        {"empty compact font", "none.crf", {0, 1}, "............\n............\n............\n", 0},
        {"compact search", "many.crf", {40, 10, 45}, "###...##....\n#.##.#..#...\n###..####...\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char name[20];
        strcpy(name, c.file);
        FontInfo* f = fnt_load(name);
        ASSERT_NE(f, nullptr);
        // For a .let font this is the code of the last glyph; a compact font leaves it 0, which
        // tells here how the file was read.
        EXPECT_EQ(f->last, c.last) << "lower-case crf read as compact";
        Surface* s = vid_surface_create(19, 12, 3, 0);
        vid_clear_surface(s);
        int16_t x = 0;
        for (int16_t code : c.codes) {
            vid_draw_glyph(code, x, 0, f, 1, 7, 0, s);
            x = int16_t(x + 5);
        }
        std::string want = c.expected;
        for (char& ch : want)
            if (ch == '#') ch = '7';
        EXPECT_EQ(rows(s, 12, 3), want);
        vid_surface_free(s);
        fnt_free(f);
    }
    // The count would be higher if fnt_free gave back only the record or only the file data.
    EXPECT_EQ(ram_counts[0], 2) << "fonts give back file and record: the two drivers are left";
}

TEST_F(DrawAids, StringAdvance) {
    tools::LetFont fixed;
    fixed.width = 4;
    fixed.height = 3;
    fixed.first = 'A';
    fixed.glyphs = {letter('A'), letter('B')};
    file("FIX.LET", tools::build_let(fixed));
    fixed.widths = {5, 2};
    file("PROP.LET", tools::build_let(fixed));
    // In the proportional font A advances by 5 although it is drawn 4 wide, so column 4 is never
    // touched and stays a dot. B advances by 2, so the next A begins at column 7 and its
    // background covers the rest of B.
    struct Case {
        const char* file;
        const char* expected;  // "ABA" on 14 x 1, opaque, background 1
    } cases[] = {
        // Row 0 of "ABA": the fixed font at 0, 4, 8; the proportional one
        // at 0, 5, 7 (each glyph drawn 4 wide, later ones over earlier ones).
        {"FIX.LET", "177177711771.."},
        {"PROP.LET", "1771.771771..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        char name[20];
        strcpy(name, c.file);
        FontInfo* f = fnt_load(name);
        Surface* s = vid_surface_create(19, 14, 1, 0);
        vid_clear_surface(s);
        vid_draw_string("ABA", 0, 0, 7, 1, 0, s, f);
        EXPECT_EQ(rows(s, 14, 1), std::string(c.expected) + "\n");
        vid_surface_free(s);
        fnt_free(f);
    }
}

TEST_F(DrawAids, ShortFontFilesAreReadNoFurther) {
    tools::LetFont fixed;
    fixed.width = 4;
    fixed.height = 3;
    fixed.first = 'A';
    fixed.glyphs = {letter('A'), letter('B')};
    tools::Bytes b = tools::build_let(fixed);
    b.resize(b.size() - 2);  // 'B' loses its last two rows
    file("CUT.LET", b);
    char name[] = "CUT.LET";
    FontInfo* f = fnt_load(name);
    Surface* s = vid_surface_create(19, 4, 3, 0);
    vid_clear_surface(s);
    vid_draw_glyph('B', 0, 0, f, 1, 7, 0, s);
    // Each row of a glyph is one byte, so the shortened file still holds B's first row. The
    // missing two rows come out blank.
    EXPECT_EQ(rows(s, 4, 3), "777.\n....\n....\n");
    vid_surface_free(s);
    fnt_free(f);

    // A record that fnt_load did not make reads no further than the block
    // that holds its glyphs: the rows past it stay blank, whatever follows.
    auto* block = static_cast<uint8_t*>(ram_alloc(3));
    // Full of set bits, so that a read running on into this block would draw pixels where blank
    // rows are expected.
    auto* other = static_cast<uint8_t*>(ram_alloc(64));
    memset(other, 0xFF, 64);
    const int32_t room = ram_bytes_after(block);
    // The block may hold more than the three bytes asked for. The test needs it to end before the
    // 16 rows of the glyph do, or no row would lie past its end.
    ASSERT_GT(room, 0);
    ASSERT_LT(room, 16);
    memset(block, 0xFF, size_t(room));
    auto* hand = static_cast<FontInfo*>(ram_alloc(sizeof(FontInfo)));
    *hand = FontInfo{pc::far_of(block), 8, 16, 'A', 'A', 16, 8, pc::FarPtr()};
    Surface* t = vid_surface_create(19, 8, 16, 0);
    vid_clear_surface(t);
    // Eight pixels a row make one byte, so row y is byte y of the block. Rows below room are drawn
    // from its FFh bytes, and the rest must stay 0.
    vid_draw_glyph('A', 0, 0, hand, 1, 7, 0, t);
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(pc::mem_at(t->pixels)[y * 8], y < room ? 7 : 0) << "row " << y;
    vid_surface_free(t);
    ram_free(hand);
    ram_free(other);
    ram_free(block);
}

// The high half of a byte is the colour. With bit 3 set the low three bits plus one are the
// length: 59h is two pixels of 5, 0Bh four of 0. With bit 3 clear another byte belongs to the
// length: 30h 06h is seven pixels of 3. A run goes on into the next row, and the picture ends
// after w * h pixels, so spare bytes are ignored.
TEST_F(DrawAids, PackedPictures) {
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
        int16_t w, h, blit_mode;
        int16_t mode;  // 19 or 13
        const char* expected;  // 6 x 3 from (1, 0), on colour 9
        int16_t dominant;
    } cases[] = {
        {"short runs, rows wrap", {0x59, 0x0B, 0x68, 0x18}, 4, 2, 0, 19, "955..9\n9..619\n999999\n", 0},
        {"long run", {0x30, 0x06, 0x78, 0x00}, 4, 2, 0, 19, "933339\n933379\n999999\n", 0},
        {"transparent", {0x59, 0x0B, 0x68, 0x18}, 4, 2, 1, 19, "955999\n999619\n999999\n", 0},
        {"short data stops inside a run", {0x59, 0x38, 0x08, 0x30}, 4, 2, 0, 19, "9553.9\n999999\n999999\n", 0},
        {"planar, dominant colour", {0x2A, 0x58, 0x2B, 0x18}, 4, 2, 0, 13, "922259\n922229\n999999\n", 2},
        {"planar, transparent", {0x2A, 0x08, 0x2B, 0x18}, 4, 2, 1, 13, "922299\n922229\n999999\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Surface* s = vid_surface_create(c.mode, 8, 3, 0);
        // Colour 9 is used by no run, so it shows which pixels a transparent picture left out and
        // where short data stopped. In the last mode 19 case 30h lacks its second byte and nothing
        // more is drawn.
        vid_fill_rect(s, 0, 0, 7, 2, 9);
        auto* data = static_cast<uint8_t*>(ram_alloc(int32_t(c.data.size())));
        memcpy(data, c.data.data(), c.data.size());
        // On the mode 19 surface the answer is 0 even for the long run, where colour 3 covers
        // seven of eight pixels. Only the planar cases expect a real colour: 2, with seven pixels.
        EXPECT_EQ(vid_dominant_colour(data, c.w, c.h, s), c.dominant);
        vid_draw_packed(data, c.w, c.h, 1, 0, c.blit_mode, s);
        std::string got;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 6; ++x) {
                uint8_t v;
                if (c.mode == 19) {
                    v = pc::mem_at(s->pixels)[y * 8 + x];
                } else {
                    v = 0;
                    // Each row of this 8 pixel wide surface is one byte per plane, so row y is
                    // byte y. Plane p supplies bit p of the colour, and the leftmost pixel is the
                    // highest bit.
                    for (int p = 0; p < 4; ++p)
                        v = uint8_t(v | (((pc::mem_at(s->pixels)[p * s->plane_size + y] >> (7 - x)) & 1) << p));
                }
                got += v == 0 ? '.' : "0123456789ABCDEF"[v];
            }
            got += '\n';
        }
        std::string want = c.expected;
        // The picture starts at x = 1; column 0 stays 9.
        EXPECT_EQ(got, want);
        ram_free(data);
        vid_surface_free(s);
    }
    // Runs the dominant pass counts as 0 pixels long: it reads no more runs
    // than the picture has pixels (2 x 2 here: five bytes, no further).
    Surface* s = vid_surface_create(13, 8, 3, 0);
    // These runs have zero in their low three bits, so a sum of lengths without the added one
    // never reaches the four pixels of the picture. The pass has to end by its count of runs.
    const uint8_t zero_runs[5] = {0x18, 0x18, 0x38, 0x38, 0x38};
    EXPECT_EQ(vid_dominant_colour(zero_runs, 2, 2, s), 3);
    vid_surface_free(s);
}

}  // namespace
