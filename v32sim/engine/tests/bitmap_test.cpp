// Bitmap sets from our writer through the 256-colour driver: sets drawn at
// their size equal to the writer's pixels (with the "BMP:VGA:" and
// "BMP:AMG:" layers), the markers, the packed form (the Part's example,
// and packed sets drawn as unpacked ones), scaled drawing with its
// mirror, flip and cuts, the table of 40, the calls into slots 13 to 15
// and 37, and failures that leave the DOS arena and the near heap as they
// were.
#include "video_fixture.h"

#include "chunk/chunk.h"
#include "tools/chunk/stream_writer.h"
#include "tools/v32sim/picture_writer.h"
#include "v32sim/engine/bitmap.h"

namespace {

using tools::BitmapMarker;
using tools::BitmapPicture;
using tools::BitmapSetOptions;
using tools::Bytes;

// Fills the pixels row by row, left to right, the order in which the tests index them as y * width
// + x. The colour comes from a plain function pointer, so the lambdas given here cannot capture
// anything.
BitmapPicture bitmap(uint16_t w, uint16_t h, uint8_t (*colour)(int x, int y)) {
    BitmapPicture b{w, h, Bytes(size_t(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.pixels[size_t(y) * w + x] = colour(x, y);
    return b;
}

// An empty result is the writer's failure. It is only an EXPECT, as a function that returns a
// value cannot use ASSERT, so the test runs on and meets the empty file again when it loads the
// set.
Bytes set_file(const std::vector<BitmapPicture>& bitmaps, BitmapSetOptions o = {}) {
    std::string error;
    Bytes f = tools::bitmap_set_file(bitmaps, o, &error);
    EXPECT_FALSE(f.empty()) << error;
    return f;
}

BitmapSetOptions marked(BitmapMarker m) {
    BitmapSetOptions o;
    o.marker = m;
    return o;
}

// Sprites of many shapes: transparent borders and holes, long runs, rows
// moved back by more than 64, blank rows, colours of the high nibbles.
std::vector<BitmapPicture> sprites() {
    // The order counts: the packing tests use entry 0 for its known bytes, and the table test uses
    // entry 1. In each sprite the colours other than 0 lie within 15 of the smallest, which
    // PackedSetsDrawAsUnpackedOnes relies on when it expects all of these to be packed.
    return {
        bitmap(10, 1, [](int x, int) { return uint8_t(x >= 2 && x < 8 ? 5 : 0); }),
        bitmap(13, 9,
               [](int x, int y) {
                   const int dx = x - 6, dy = y - 4;
                   return uint8_t(dx * dx + dy * dy <= 16 ? 40 + (x + y) % 9 : 0);
               }),
        bitmap(100, 4, [](int x, int y) { return uint8_t(y % 2 ? (x > 80 ? 7 : 0) : (x < 10 ? 9 : 0)); }),
        bitmap(20, 30, [](int x, int y) { return uint8_t(y < 5 || y > 25 ? (x == 19 ? 33 : 0) : 33 + (y > 15)); }),
        bitmap(17, 3, [](int x, int y) { return uint8_t(x % 5 == 0 ? 0 : 100 + (x * 7 + y) % 14); }),
        bitmap(9, 9, [](int, int) { return uint8_t(0); }),
        bitmap(200, 3, [](int x, int y) { return uint8_t(y == 0 ? (x >= 100 ? 3 : 0) : y == 2 && x >= 120 && x <= 130 ? 4 : 0); }),
        bitmap(300, 1, [](int x, int) { return uint8_t(x < 130 ? 0 : 200); }),
    };
}

// As the recording driver writes a pointer into the machine's memory.
std::string far_text(const void* p) {
    // One address has many segment and offset pairs, so callers turn a record's seg and off into a
    // host pointer first and let far_of split it again. Printing the record's own pair could give
    // other text for the same byte.
    const pc::FarPtr f = pc::far_of(p);
    char t[16];
    std::snprintf(t, sizeof t, "%04X:%04X", f.seg, f.off);
    return t;
}

class Bitmaps : public v32test::VideoTest {
protected:
    // The drawing tests compare all 64,000 bytes of the screen, so the adapter must come up as 8
    // and the page must hold the known pattern before a test body runs.
    void SetUp() override {
        VideoTest::SetUp();
        ASSERT_EQ(start(), 8);
        background();
    }
    // A pattern to draw over, so that what is left alone shows.
    static void background() {
        // Colours 0xE0 to 0xEF, which sprites() never uses. A row is 320 pixels and 320 * 7 is a
        // multiple of 16, so without the i / 320 every row would be alike and a picture drawn one
        // row off could pass; with it each row is shifted by one colour.
        for (uint32_t i = 0; i < 64000; ++i) screen()[i] = uint8_t(0xE0 + (i * 7 + i / 320) % 16);
    }
    // A copy, so that a picture taken before a draw stays as it was when the screen changes.
    static Bytes shown() { return Bytes(screen(), screen() + 64000); }
    // The screen as it is after drawing b with the pixels given at (x, y).
    static Bytes drawn(Bytes s, const BitmapPicture& b, int x, int y, int flags, bool transparent) {
        // The model the driver is held to. It walks the target pixels and looks up the source for
        // each, and s comes by value, so calls can be nested to stack several bitmaps on one
        // picture.
        for (int r = 0; r < b.height; ++r)
            for (int c = 0; c < b.width; ++c) {
                // Bit 0 of the flags turns the bitmap upside down and bit 1 mirrors it. With a
                // width of 10 and flags 2, target column 0 reads source column 9.
                const int sr = flags & 1 ? b.height - 1 - r : r, sc = flags & 2 ? b.width - 1 - c : c;
                const uint8_t v = b.pixels[size_t(sr) * b.width + sc];
                // Only the right and bottom edges are cut, so x and y must not be negative here. A
                // source pixel of 0 is skipped when drawing transparently and written like any
                // other colour otherwise.
                if ((transparent && v == 0) || x + c >= 320 || y + r >= 200) continue;
                s[size_t(y + r) * 320 + x + c] = v;
            }
        return s;
    }
    static int loaded_sets() {
        // An entry of the table is in use when its count is not 0; failed loads must leave this at
        // nothing.
        int n = 0;
        for (const auto& e : bm_sets) n += e.count != 0;
        return n;
    }
    // Finds a leaked handle by taking all CHUNK_FILES of them at once: if a load kept one, the
    // last open here fails. The file opened has to exist, or the answer is false for another
    // reason.
    static bool no_chunk_file_left_open() {
        FileHandle h[CHUNK_FILES];
        bool ok = true;
        // The open stands before the && so that it is tried for every entry even after a failure;
        // each handle is then either null or one to close below.
        for (auto& x : h) ok = (x = chunk_open("vmcode.ovl")) != nullptr && ok;
        for (auto& x : h)
            if (x) chunk_close(x);
        return ok;
    }
};

TEST_F(Bitmaps, ASetIsDrawnAtItsSizeAsTheWriterMadeIt) {
    const std::vector<BitmapPicture> b = sprites();
    put("GAME/s.bmp", set_file(b));
    // Both readings are taken before the load and compared after bm_free_set. The largest block
    // only returns to its size if the set's memory is released and joined to the free space again.
    const uint16_t dos = pc::dos::largest_block();
    const int heap = sys_heap_blocks();
    BitmapSet set = bm_load_set("s.bmp");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(bm_set_count(set), b.size());
    // The set is an array of record pointers with a null after the last one.
    EXPECT_EQ(set[b.size()], nullptr);
    EXPECT_EQ(cs_shared_work, nullptr) << "the work area taken back";
    for (size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(set[i]->width, b[i].width) << i;
        EXPECT_EQ(set[i]->height, b[i].height) << i;
        EXPECT_EQ(set[i]->kind, 0) << i;
        if (i + 1 < b.size()) {
            EXPECT_EQ(set[i] + 1, set[i + 1]) << "consecutive records";
        }
    }
    // The four values are as drawn, turned, mirrored and both.
    for (int flags = 0; flags < 4; ++flags)
        for (size_t i = 0; i < b.size(); ++i) {
            background();
            Bytes before = shown();
            gr_draw_bitmap(set[i], 7, 11, int16_t(flags));
            EXPECT_EQ(shown(), drawn(before, b[i], 7, 11, flags, true)) << i << " flags " << flags;
            // The plain draw goes on top of the first one without clearing, so the expected
            // picture nests two calls. The places are chosen to fit: the widest sprite, 300
            // pixels, ends at column 319 from x 20, and the tallest, 30 rows, ends at row 179 from
            // y 150.
            gr_draw_bitmap_plain(set[i], 20, 150);
            EXPECT_EQ(shown(), drawn(drawn(before, b[i], 7, 11, flags, true), b[i], 20, 150, 0, false)) << i;
        }
    bm_free_set(set);
    EXPECT_EQ(bm_set_count(set), 0);
    EXPECT_EQ(pc::dos::largest_block(), dos);
    EXPECT_EQ(sys_heap_blocks(), heap);
}

TEST_F(Bitmaps, TheLayerByAdapterAndChunk) {
    const std::vector<BitmapPicture> b = {
        bitmap(31, 5, [](int x, int y) { return uint8_t((x * 9 + y * 5) % 256); }),
        bitmap(3, 3, [](int x, int y) { return uint8_t(x * 3 + y); }),
    };
    struct Case {
        const char* label;
        bool amg;
        uint8_t colour256;
        // Used as a mask on the writer's pixels to get the expected ones. A colour of 0x35 stays
        // 0x35 with the VGA layer, becomes 0x15 with the AMG layer and 0x05 when no layer is
        // applied.
        uint8_t keep;  // the bits of each colour the set keeps
    } cases[] = {
        {"the VGA layer", false, 1, 0xFF},
        {"the AMG layer: 32 colours", true, 1, 0x1F},
        {"not a 256-colour adapter", false, 0, 0x0F},
    };
    for (const Case& c : cases) {
        BitmapSetOptions o;
        o.amg = c.amg;
        put("GAME/s.bmp", set_file(b, o));
        // Set before the load, because the layer is merged into the pixels while loading and not
        // when drawing.
        draw_state.colour256 = c.colour256;
        BitmapSet set = bm_load_set("s.bmp");
        ASSERT_NE(set, nullptr) << c.label;
        for (size_t i = 0; i < b.size(); ++i) {
            BitmapPicture want = b[i];
            for (uint8_t& v : want.pixels) v &= c.keep;
            background();
            Bytes before = shown();
            // Drawn plain, so that pixels which the mask turns into 0 are compared too instead of
            // letting the background through.
            gr_draw_bitmap_plain(set[i], 0, 0);
            EXPECT_EQ(shown(), drawn(before, want, 0, 0, 0, false)) << c.label << " " << i;
        }
        bm_free_set(set);
    }
    // draw_state is global, so the flag is put back once the last case has cleared it.
    draw_state.colour256 = 1;
}

TEST_F(Bitmaps, ThePartsPackingExample) {
    put("GAME/s.bmp", set_file({sprites()[0]}, marked(BitmapMarker::Rle)));
    BitmapSet set = bm_load_set("s.bmp");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set[0]->kind, BM_KIND_PACKED);
    // The record's seg and off lead to the bitmap's data in DOS memory; here the ten pixels of the
    // row have become five bytes.
    const uint8_t* p = pc::mem_at(pc::FarPtr(set[0]->seg, set[0]->off));
    EXPECT_EQ(Bytes(p, p + 5), (Bytes{0x05, 0x42, 0x86, 0x00, 0x40}));
    bm_free_set(set);
    // The same through bm_pack_set on an unpacked set.
    put("GAME/u.bmp", set_file({sprites()[0]}));
    set = bm_load_set("u.bmp");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set[0]->kind, 0);
    // The result is the size of the packed data in bytes, and the set is changed in place: the
    // record is read again below, since its address may differ after packing.
    EXPECT_EQ(bm_pack_set(set, 16), 5u);
    p = pc::mem_at(pc::FarPtr(set[0]->seg, set[0]->off));
    EXPECT_EQ(Bytes(p, p + 5), (Bytes{0x05, 0x42, 0x86, 0x00, 0x40}));
    EXPECT_EQ(bm_pack_set(set, 8), 0u) << "only 16 values";
    bm_free_set(set);
}

TEST_F(Bitmaps, PackedSetsDrawAsUnpackedOnes) {
    std::vector<BitmapPicture> b = sprites();
    // What stays unpacked: a pixel too small to gain, colours more than
    // 15 above the smallest.
    b.push_back(bitmap(1, 1, [](int, int) { return uint8_t(9); }));
    // The smallest colour is 20 and the others are 37 to 41, so they lie 17 to 21 above it, out of
    // reach of the packed form.
    b.push_back(bitmap(6, 2, [](int x, int) { return uint8_t(x == 0 ? 20 : 36 + x); }));
    put("GAME/plain.bmp", set_file(b));
    put("GAME/rle.bmp", set_file(b, marked(BitmapMarker::Rle)));
    // Three readings of the largest block give two sizes: dos - with_plain is what the plain set
    // took, and with_plain less the reading after the second load is what the packed one took.
    // Nothing else may allocate between them.
    const uint16_t dos = pc::dos::largest_block();
    BitmapSet plain = bm_load_set("plain.bmp");
    const uint16_t with_plain = pc::dos::largest_block();
    BitmapSet packed = bm_load_set("rle.bmp");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(packed, nullptr);
    EXPECT_GT(with_plain - pc::dos::largest_block(), 0);
    EXPECT_LT(with_plain - pc::dos::largest_block(), dos - with_plain) << "the packed block is shrunk";
    // The two bitmaps added above are the last ones, and they keep kind 0 inside a set that is
    // otherwise packed. Drawing therefore has to go by the kind of each record, not of the set.
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(packed[i]->kind, i + 2 < b.size() ? BM_KIND_PACKED : 0) << i;
    // Each bitmap in each way, inside the page and across its right and
    // bottom edges: the packed set's picture is the writer's, as the plain
    // set's is.
    auto draw = [](const BitmapRecord* r, int flags, bool transparent) {
        // From (310, 195) only 10 columns and 5 rows are left on the page, so larger bitmaps are
        // cut there. The two places never overlap, even for the sprite 300 wide, which ends at
        // column 302 from x 3.
        for (int16_t x : {3, 310}) {
            const int16_t y = x == 3 ? 4 : 195;
            if (transparent)
                gr_draw_bitmap(r, x, y, int16_t(flags));
            else
                gr_draw_bitmap_plain(r, x, y);
        }
    };
    for (int flags = 0; flags < 4; ++flags)
        for (size_t i = 0; i < b.size(); ++i)
            for (bool transparent : {false, true}) {
                background();
                // gr_draw_bitmap_plain takes no flags, so its expected picture is the unturned one
                // in all four rounds.
                const int f = transparent ? flags : 0;
                const Bytes want = drawn(drawn(shown(), b[i], 3, 4, f, transparent), b[i], 310, 195, f, transparent);
                for (BitmapSet s : {plain, packed}) {
                    background();
                    draw(s[i], flags, transparent);
                    EXPECT_EQ(shown(), want) << i << " flags " << flags << (transparent ? " transparent" : " plain")
                                             << (s == plain ? " unpacked" : " packed");
                }
            }
    // Packing a packed set again keeps its bytes.
    const uint32_t size = bm_pack_set(packed, 16);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(bm_pack_set(packed, 16), size);
    for (size_t i = 0; i < b.size(); ++i) {
        background();
        // The plain set can serve as the reference here, as it was checked against the writer's
        // pixels above.
        gr_draw_bitmap(plain[i], 3, 4, 0);
        const Bytes want = shown();
        background();
        gr_draw_bitmap(packed[i], 3, 4, 0);
        EXPECT_EQ(shown(), want) << i << " packed twice";
    }
    bm_free_set(packed);
    bm_free_set(plain);
    EXPECT_EQ(pc::dos::largest_block(), dos);
}

TEST_F(Bitmaps, TheScaleMark) {
    const std::vector<BitmapPicture> b = sprites();
    put("GAME/s.bmp", set_file(b, marked(BitmapMarker::Scl)));
    BitmapSet set = bm_load_set("s.bmp");
    ASSERT_NE(set, nullptr);
    for (size_t i = 0; i < b.size(); ++i) {
        // The marker only changes the kind: at its own size the bitmap must still draw exactly
        // like an unmarked one.
        EXPECT_EQ(set[i]->kind, BM_KIND_SCALED) << i;
        background();
        Bytes before = shown();
        gr_draw_bitmap(set[i], 30, 40, 0);
        EXPECT_EQ(shown(), drawn(before, b[i], 30, 40, 0, true)) << i;
    }
    bm_free_set(set);
}

class Scaled : public Bitmaps {
protected:
    void SetUp() override {
        Bitmaps::SetUp();
        // 2 x 2 blocks of one colour each, 4 across and 3 down.
        blocks = bitmap(8, 6, [](int x, int y) { return uint8_t(1 + x / 2 + 4 * (y / 2)); });
        put("GAME/s.bmp", set_file({blocks}));
        set = bm_load_set("s.bmp");
        ASSERT_NE(set, nullptr);
        // Borrowed from the set: it is valid only until bm_free_set(set), so a test that replaces
        // the set must not use b afterwards.
        b = set[0];
    }
    void TearDown() override {
        // Frees whatever set holds at the end, which may be one the test loaded itself. A null
        // from a failed load is harmless, as bm_free_set accepts it.
        bm_free_set(set);
        Bitmaps::TearDown();
    }
    // Of a fresh background, what gr_draw_bitmap leaves.
    Bytes natural(int16_t x, int16_t y, int16_t flags) {
        // The background is drawn before and after, so the caller gets the expected picture and
        // still finds a fresh pattern to draw the scaled bitmap on.
        background();
        gr_draw_bitmap(b, x, y, flags);
        Bytes s = shown();
        background();
        return s;
    }
    BitmapPicture blocks;
    BitmapSet set = nullptr;
    const BitmapRecord* b = nullptr;
};

TEST_F(Scaled, HalfSizeIsCentredOnThePoint) {
    // 512 is half of BM_SCALE_ONE, so 8 x 6 becomes 4 x 3. Half of that, rounded down, is taken
    // off the point: 100 - 2 = 98 and 50 - 1 = 49. Each 2 x 2 block shrinks to one pixel, so row
    // 2, column 3 must show 1 + 3 + 8 = 12.
    Bytes want = shown();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) want[size_t(49 + r) * 320 + 98 + c] = uint8_t(1 + c + 4 * r);
    bm_draw_scaled(b, 100, 50, 0, 512);
    EXPECT_EQ(shown(), want);
}

TEST_F(Scaled, AtItsSizeMirroredAndTurned) {
    struct Case {
        const char* label;
        int16_t width, height, flags;
        int16_t natural_flags;
    } cases[] = {
        {"its size", 8, 6, 0, 0},
        {"a negative width mirrors", -8, 6, 0, 2},
        {"flag bit 1 mirrors", 8, 6, 2, 2},
        {"a negative height turns", 8, -6, 0, 1},
        {"both", -8, -6, 0, 3},
    };
    for (const Case& c : cases) {
        const Bytes want = natural(40, 30, c.natural_flags);
        // Here the point is the top left corner, also when a size is negative: the bitmap is
        // reversed within the same rectangle and does not extend to the left of x or above y.
        bm_draw_scaled_clip(b, 40, 30, c.flags, c.width, c.height);
        EXPECT_EQ(shown(), want) << c.label;
        background();
    }
    // The same centring at full size: 100 - 8 / 2 = 96 and 50 - 6 / 2 = 47.
    const Bytes want = natural(96, 47, 0);
    bm_draw_scaled(b, 100, 50, 0, BM_SCALE_ONE);
    EXPECT_EQ(shown(), want) << "scale 1,024 around the centre";
}

TEST_F(Scaled, CutToTheWindowAndThePage) {
    struct Case {
        const char* label;
        int16_t x, y;
        int16_t x_min, x_max, y_min, y_max;
        uint8_t clip;
        // Both ends are inclusive, like the limits of the window. Uncut, the bitmap at (95, 20)
        // covers columns 95 to 102 and rows 20 to 25.
        int drawn_from, drawn_to;  // the columns left, -1: nothing
        int rows_from, rows_to;
    } cases[] = {
        {"the right edge of the window", 95, 20, 0, 100, 0, 199, 1, 95, 100, 20, 25},
        {"the left edge", 95, 20, 99, 200, 0, 199, 1, 99, 102, 20, 25},
        {"top and bottom", 95, 20, 0, 319, 22, 23, 1, 95, 102, 22, 23},
        {"two columns left", 95, 20, 0, 96, 0, 199, 1, 95, 96, 20, 25},
        {"one column left: nothing", 95, 20, 0, 95, 0, 199, 1, -1, -1, 0, 0},
        {"no row left: nothing", 95, 20, 0, 319, 30, 40, 1, -1, -1, 0, 0},
        {"clipping off: cut at the page", 316, 196, 0, 100, 0, 100, 0, 316, 319, 196, 199},
    };
    for (const Case& c : cases) {
        // The last case keeps a window of 0 to 100 with clipping switched off, to show that the
        // limits are then ignored and only the page cuts.
        draw_state.clip_x_min = c.x_min, draw_state.clip_x_max = c.x_max;
        draw_state.clip_y_min = c.y_min, draw_state.clip_y_max = c.y_max;
        draw_state.clip_enable = c.clip;
        background();
        Bytes want = shown();
        // A drawn_from of -1 skips the loop, so the expected picture is the background alone.
        // Otherwise the source pixel is found from the bitmap's own corner: with the left limit at
        // 99 and x at 95, the first column shown is source column 4, not 0.
        for (int y = c.rows_from; c.drawn_from >= 0 && y <= c.rows_to; ++y)
            for (int x = c.drawn_from; x <= c.drawn_to; ++x)
                want[size_t(y) * 320 + x] = blocks.pixels[size_t(y - c.y) * 8 + (x - c.x)];
        bm_draw_scaled_clip(b, c.x, c.y, 0, 8, 6);
        EXPECT_EQ(shown(), want) << c.label;
    }
    draw_state.clip_enable = 0;
}

TEST_F(Scaled, EachRowThroughSlot37AndPackedBitmapsNotAtAll) {
    // The fixture's set is given back before the second start. A new one is loaded into the same
    // member below, so that TearDown has a live set to free.
    bm_free_set(set);
    ASSERT_EQ(start(8, "recorder"), 8);
    put("GAME/p.bmp", set_file({blocks}, marked(BitmapMarker::Rle)));
    set = bm_load_set("s.bmp");
    BitmapSet packed = bm_load_set("p.bmp");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed[0]->kind, BM_KIND_PACKED);
    // Loading calls driver slots too, so the log is emptied after both loads and holds nothing but
    // the drawing calls.
    vd_record_clear();
    draw_state.clip_enable = 1;
    draw_state.clip_x_min = 42, draw_state.clip_x_max = 319;
    draw_state.clip_y_min = 0, draw_state.clip_y_max = 199;
    bm_draw_scaled_clip(set[0], 40, 30, 0, 8, 3);
    bm_draw_scaled_clip(packed[0], 40, 30, 0, 8, 3);
    bm_draw_scaled(packed[0], 40, 30, 0, 1024);
    draw_state.clip_enable = 0;
    const std::vector<std::string> lines = log_lines();
    // Three rows from the unpacked bitmap and none from the two calls with the packed one.
    ASSERT_EQ(lines.size(), 3u);
    const pc::FarPtr src(set[0]->seg, set[0]->off);
    for (int r = 0; r < 3; ++r) {
        // Rows 0, 3 and 5 of the source for 3 rows; two columns cut off.
        const uint32_t row = r == 0 ? 0 : r == 1 ? 3 : 5;
        // The source address is the start of the uncut row; the two columns lost to the limit of
        // 42 are passed as a number, followed by the 6 that remain. The target address, by
        // contrast, already begins at column 42. The first and last source rows are both used.
        const std::string want = "37 2 6 " + far_text(pc::mem_at(src) + row * 8) + " " +
                                 far_text(pc::mem_at(pc::FarPtr(0xA000, uint16_t((30 + r) * 320 + 42)))) + " near";
        EXPECT_EQ(lines[size_t(r)], want) << r;
    }
    bm_free_set(packed);
}

TEST_F(Bitmaps, FortySetsAtMost) {
    put("GAME/s.bmp", set_file({sprites()[1]}));
    BitmapSet sets[BM_SETS];
    for (int i = 0; i < BM_SETS; ++i) {
        // With 40 entries the first set goes to entry 39, the next to 38 and so on down to 0,
        // which the last line of the loop confirms.
        EXPECT_EQ(bm_free_slot(), BM_SETS - 1 - i) << "the highest free entry";
        sets[i] = bm_load_set("s.bmp");
        ASSERT_NE(sets[i], nullptr) << i;
        EXPECT_EQ(bm_sets[BM_SETS - 1 - i].set, sets[i]);
    }
    EXPECT_EQ(bm_free_slot(), -1);
    // Measured with the table full, so that the refused load is seen to return any memory it may
    // have taken.
    const uint16_t dos = pc::dos::largest_block();
    const int heap = sys_heap_blocks();
    EXPECT_EQ(bm_load_set("s.bmp"), nullptr) << "the 41st";
    EXPECT_EQ(pc::dos::largest_block(), dos);
    EXPECT_EQ(sys_heap_blocks(), heap);
    // Set 5 sits in entry 40 - 1 - 5 = 34. Freeing it opens a gap in the middle of the table, and
    // the next load has to find that gap.
    bm_free_set(sets[5]);
    EXPECT_EQ(bm_free_slot(), BM_SETS - 1 - 5);
    sets[5] = bm_load_set("s.bmp");
    EXPECT_NE(sets[5], nullptr);
    for (BitmapSet s : sets) bm_free_set(s);
    EXPECT_EQ(loaded_sets(), 0);
    // Anything that is no registered set is left alone.
    BitmapRecord* none[1] = {nullptr};
    bm_free_set(none);
    bm_free_set(nullptr);
    EXPECT_EQ(bm_set_count(none), 0);
}

TEST_F(Bitmaps, TheDriversSlotsForTheLayout) {
    ASSERT_EQ(start(8, "recorder"), 8);
    // 80,002 pixels: the layer comes in pieces of the buffer's size.
    const std::vector<BitmapPicture> b = {
        bitmap(400, 200, [](int x, int y) { return uint8_t(x * y); }),
        bitmap(1, 2, [](int, int y) { return uint8_t(0x70 + y); }),
    };
    put("GAME/s.bmp", set_file(b));
    vd_record_clear();
    BitmapSet set = bm_load_set("s.bmp");
    ASSERT_NE(set, nullptr);
    std::vector<std::string> lines = log_lines();
    // One call each to slots 13 and 14, then two to slot 15 for the two pieces of the layer.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "13 near near");
    const pc::FarPtr pixels(set[0]->seg, set[0]->off);
    EXPECT_EQ(lines[1], "14 80002 80002 near " + far_text(pc::mem_at(pixels)) + " null");
    // 40,001 high-nibble bytes: 32,767 then 7,234, each piece two pixels a
    // byte further on; the last half byte stays inside the block.
    const uint32_t base = pixels.linear();
    // Follows where the next piece must begin. Linear addresses are compared because the pixels
    // span more than one 64 KB segment, and the segment and offset printed may be split in any
    // way.
    uint32_t next = base;
    for (int k = 0; k < 2; ++k) {
        unsigned count = 0, bs = 0, bo = 0, ds = 0, d_o = 0;
        ASSERT_EQ(std::sscanf(lines[size_t(2 + k)].c_str(), "15 %u %x:%x %x:%x", &count, &bs, &bo, &ds, &d_o), 5)
            << lines[size_t(2 + k)];
        EXPECT_EQ(count, k == 0 ? 32767u : 7234u);
        EXPECT_EQ(pc::FarPtr(uint16_t(ds), uint16_t(d_o)).linear(), next);
        // Each byte of the buffer carries the high nibbles of two pixels: 65,534 for the first
        // piece and 14,468 for the second, 80,002 together.
        next += 2 * count;
    }
    EXPECT_EQ(next, base + 80002);
    // The last pixels are whole.
    gr_draw_bitmap_plain(set[1], 0, 0);
    // These two pixels are the very end of the block. Their high nibble 7 comes from the last byte
    // of the second piece, so a piece cut short would show here.
    EXPECT_EQ(at(0, 0), 0x70);
    EXPECT_EQ(at(0, 1), 0x71);
    bm_free_set(set);
}

TEST_F(Bitmaps, FailuresLeaveNothingBehind) {
    const BitmapPicture two = bitmap(2, 2, [](int x, int y) { return uint8_t(1 + x + y); });
    // Writes the count and then the words for widths and heights, all of them 2. The number of
    // pairs is separate from the count so that a file can claim more than it holds: info(3, 2)
    // claims 12 bytes of sizes and has 8.
    auto info = [](uint16_t n, int pairs) {
        Bytes b = {uint8_t(n), uint8_t(n >> 8)};
        for (int i = 0; i < 2 * pairs; ++i) b.push_back(2), b.push_back(0);
        return b;
    };
    // An empty inf or a null bin leaves that chunk out altogether, which is not the same as an
    // empty chunk.
    auto file = [&](const Bytes& inf, const Bytes* bin) {
        std::vector<tools::ChunkNode> c;
        if (!inf.empty()) c.push_back(tools::chunk_leaf("INF:", inf));
        if (bin) c.push_back(tools::chunk_leaf("BIN:", *bin));
        return tools::build_chunk_file({tools::chunk_container("BMP:", c)});
    };
    const Bytes good = tools::encode_stream(2, {1, 2, 2, 3});
    const Bytes longer = tools::encode_stream(0, Bytes(10, 1));
    const Bytes cut = {0, 4, 0, 0, 0, 1, 2};
    const Bytes method = {9, 4, 0, 0, 0, 1, 2, 3, 4};
    struct Case {
        const char* label;
        Bytes file;
    } cases[] = {
        {"no BMP:INF:", file({}, &good)},
        {"widths cut short", file(info(3, 2), &good)},
        {"no bitmaps", file(info(0, 0), &good)},
        {"more bitmaps than the near heap takes", file(info(9000, 9000), &good)},
        {"no BMP:BIN:", file(info(1, 1), nullptr)},
        {"BMP:BIN: longer than the pixel block", file(info(1, 1), &longer)},
        {"BMP:BIN: ending short", file(info(1, 1), &cut)},
        {"a stream of no method", file(info(1, 1), &method)},
        {"pixels past DOS memory", file(Bytes{2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, &good)},
        {"not a chunk file", Bytes{1, 2, 3}},
    };
    for (const Case& c : cases) {
        put("GAME/bad.bmp", c.file);
        // Read again for each case, so that a leak is charged to the file that caused it.
        const uint16_t dos = pc::dos::largest_block();
        const int heap = sys_heap_blocks();
        EXPECT_EQ(bm_load_set("bad.bmp"), nullptr) << c.label;
        EXPECT_EQ(pc::dos::largest_block(), dos) << c.label;
        EXPECT_EQ(sys_heap_blocks(), heap) << c.label;
        // A load can give up at different stages, so everything it takes on the way is checked:
        // DOS memory, near heap, the shared work area, the file handle and the entry in the table.
        EXPECT_EQ(cs_shared_work, nullptr) << c.label;
        EXPECT_TRUE(no_chunk_file_left_open()) << c.label;
        EXPECT_EQ(loaded_sets(), 0) << c.label;
    }
    EXPECT_EQ(bm_load_set("missing.bmp"), nullptr);
    EXPECT_EQ(bm_load_set(nullptr), nullptr);
    // The good one for contrast.
    put("GAME/ok.bmp", file(info(1, 1), &good));
    BitmapSet set = bm_load_set("ok.bmp");
    ASSERT_NE(set, nullptr);
    bm_free_set(set);
    (void)two;
}

TEST_F(Bitmaps, TheLayerStopsAtTheBlockAndWithoutMemory) {
    const BitmapPicture b = bitmap(16, 4, [](int x, int y) { return uint8_t(0x20 + x * 4 + y); });
    // A layer twice as long as the pixels: the pass stops at the block.
    Bytes high = tools::high_nibble_bytes(b.pixels);
    // 64 pixels need 32 bytes of high nibbles, and this makes 64. The second half repeats the
    // first, so going on past the pixels would write beyond their block.
    high.insert(high.end(), high.begin(), high.end());
    Bytes low(b.pixels.size());
    for (size_t i = 0; i < low.size(); ++i) low[i] = b.pixels[i] & 0x0F;
    const Bytes inf = {1, 0, 16, 0, 4, 0};
    const Bytes f = tools::build_chunk_file(
        {tools::chunk_container("BMP:", {tools::chunk_leaf("INF:", inf), tools::chunk_leaf("BIN:", tools::encode_stream(1, low)),
                                         tools::chunk_leaf("VGA:", tools::encode_stream(1, high))})});
    put("GAME/long.bmp", f);
    const uint16_t dos = pc::dos::largest_block();
    BitmapSet set = bm_load_set("long.bmp");
    ASSERT_NE(set, nullptr);
    background();
    Bytes before = shown();
    gr_draw_bitmap_plain(set[0], 0, 0);
    EXPECT_EQ(shown(), drawn(before, b, 0, 0, 0, false));
    bm_free_set(set);
    // In DOS memory the header of the next block follows directly, so writing past the pixels
    // would damage the chain and show up here.
    EXPECT_EQ(pc::dos::largest_block(), dos) << "the arena whole";

    // DOS memory for the pixels but not for the layer's smallest buffer:
    // the set loads without its layer.
    FileHandle h = chunk_open("long.bmp");
    ASSERT_NE(h, nullptr);
    // The 64 pixels need 4 paragraphs. Taking dos - 9 leaves 9, one of which becomes the header of
    // the free rest; the pixel block then uses 4 and another header, and 3 paragraphs, or 48
    // bytes, are left for the layer's buffer.
    uint16_t seg = 0, largest = 0;
    // The pixel block (4 paragraphs and its header) and 3 paragraphs more.
    ASSERT_EQ(pc::dos::allocate(uint16_t(dos - 5 - 4), &seg, &largest), 0);
    set = bm_load_set(h);
    ASSERT_NE(set, nullptr);
    // Without the layer only the low nibbles arrive, so 0x25 is expected as 0x05. The load still
    // counts as a success.
    BitmapPicture lows = b;
    for (uint8_t& v : lows.pixels) v &= 0x0F;
    background();
    before = shown();
    gr_draw_bitmap_plain(set[0], 0, 0);
    EXPECT_EQ(shown(), drawn(before, lows, 0, 0, 0, false));
    bm_free_set(set);
    // Released after the set, so that all the pieces can join into one block for the last check.
    pc::dos::release(seg);
    chunk_close(h);
    EXPECT_EQ(pc::dos::largest_block(), dos);
}

TEST_F(Bitmaps, FromAnOpenFileTheReadingStateIsPutBack) {
    put("GAME/s.bmp", set_file(sprites(), marked(BitmapMarker::Rle)));
    FileHandle h = chunk_open("s.bmp");
    ASSERT_NE(h, nullptr);
    BitmapSet set = bm_load_set(h);
    ASSERT_NE(set, nullptr);
    // Given a handle, the loader leaves the file open, and closing it stays with the caller.
    EXPECT_EQ(chunk_is_open(h), 1);
    ChunkFileState s;
    ASSERT_NE(chunk_get_state(&s, h), nullptr);
    EXPECT_STREQ(s.path, "BMP:VGA:") << "the last pixel chunk";
    // The saved state and the file itself must agree on the position, or the next read through the
    // handle would start in the wrong place.
    EXPECT_EQ(vol_ftell(h), int32_t(s.position));
    // The file reads on as before: its chunks are found again.
    EXPECT_NE(chunk_find(h, "BMP:RLE:", 1), CHUNK_FAIL);
    // The marker chunk has no contents; it counts by being there.
    EXPECT_EQ(chunk_length(h), 0u);
    chunk_close(h);
    bm_free_set(set);
}

}  // namespace
