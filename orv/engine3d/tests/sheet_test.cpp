// The uncached sprite sheet: the surface as tall as the lowest rectangle in
// use, rectangles copied pixel for pixel (opaque and transparent), numbers
// outside the list and free records drawing nothing, short and missing
// files, and everything given back.
#include "orv/engine3d/sheet.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "tools/orv/orv_formats.h"

#include <string>
#include <vector>

namespace {

using libtest::Disk;
using tools::Bytes;
using tools::RxyEntry;

// The sheet's picture: colours 0..15 by place, so that every pixel says
// where it came from and some are transparent.
uint8_t sheet_colour(int x, int y) { return uint8_t((x + 3 * y) % 16); }

class SpriteSheetTest : public gxtest::GxDiskFixture {
protected:
    void SetUp() override {
        GxDiskFixture::SetUp();
        surfaces_ = gx_surface_count;
        blocks_ = mem_heaps[0].count;
    }
    void put(const std::string& name, const std::vector<RxyEntry>& rects, uint16_t rows = 64) {
        disk->put(name + ".RXY", tools::build_rxy(rects, 0x0102));
        Bytes pixels(size_t(320) * rows);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = sheet_colour(int(i % 320), int(i / 320));
        disk->put(name + ".CMP", tools::encode_cmp(pixels));
    }
    // What gxclose would find held: nothing beyond what the test began with.
    void nothing_held() const {
        EXPECT_EQ(gx_surface_count, surfaces_);
        EXPECT_EQ(mem_heaps[0].count, blocks_);
    }
    int16_t surfaces_ = 0, blocks_ = 0;
};

TEST_F(SpriteSheetTest, TheSurfaceReachesTheLowestRectangleInUse) {
    struct Case {
        const char* label;
        std::vector<RxyEntry> rects;
        uint16_t height;
        int16_t count;
    } cases[] = {
        {"lowest y2 49", {{0, 9, 0, 9}, {10, 19, 40, 49}, {0, 3, 20, 30}}, 50, 3},
        {"a free record lower down does not count", {{0, 9, 0, 49}, {-1, 0, 0, 63}}, 50, 2},
        {"only free records: one row", {{-1, 5, 5, 40}}, 1, 1},
        {"no records: one row", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("SHEET", c.rects);
        SpriteSheet* s = spr_sheet_load("sheet");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->surface->width, 320);
        EXPECT_EQ(s->surface->height, c.height);
        EXPECT_EQ(s->count, c.count);
        EXPECT_NE(s->surface->planes & 0x80, 0) << "with a mask plane";
        // The picture fills the whole surface, its last row too.
        for (int x = 0; x < 320; x += 37) EXPECT_EQ(gxtest::GxFixture::at(s->surface, x, c.height - 1), sheet_colour(x, c.height - 1));
        spr_sheet_free(s);
        nothing_held();
    }
}

TEST_F(SpriteSheetTest, DrawingCopiesExactlyTheRectangle) {
    put("FLAGS", {{4, 13, 40, 49}, {-1, 0, 0, 0}, {300, 319, 0, 2}, {7, 7, 7, 7}});
    SpriteSheet* s = spr_sheet_load("FLAGS.XYZ");  // the extension is the loader's own
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->surface->height, 50);
    struct Case {
        const char* label;
        int16_t n;
        uint16_t mode;
        int w, h;  // 0: nothing drawn
    } cases[] = {
        {"opaque, down to the last row", 0, 0, 10, 10},
        {"transparent", 0, GX_TRANSPARENT, 10, 10},
        {"at the sheet's right edge", 2, 0, 20, 3},
        {"one pixel", 3, 0, 1, 1},
        {"a free record", 1, 0, 0, 0},
        {"-1", -1, 0, 0, 0},
        {"the count", 4, 0, 0, 0},
        {"past the count", 5, 0, 0, 0},
    };
    const RxyEntry where[] = {{4, 13, 40, 49}, {0, 0, 0, 0}, {300, 319, 0, 2}, {7, 7, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HostSurface dst(40, 30, 0xEE);
        spr_sheet_draw(c.n, s, 5, 6, c.mode, &dst.s);
        int changed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t p = dst.bytes[size_t(y) * 40 + x];
                const bool inside = c.w && x >= 5 && x < 5 + c.w && y >= 6 && y < 6 + c.h;
                if (!inside) {
                    EXPECT_EQ(p, 0xEE) << x << ", " << y;
                    continue;
                }
                const RxyEntry& r = where[c.n];
                const uint8_t want = sheet_colour(r.x1 + x - 5, r.y1 + y - 6);
                EXPECT_EQ(p, (c.mode & GX_TRANSPARENT) && want == 0 ? 0xEE : want) << x << ", " << y;
                changed += p != 0xEE;
            }
        if (c.w && !(c.mode & GX_TRANSPARENT)) {
            EXPECT_EQ(changed, c.w * c.h);
        }
    }
    spr_sheet_draw(0, nullptr, 0, 0, 0, gx_screen);  // no sheet: nothing
    spr_sheet_free(s);
    nothing_held();
}

// A file shorter than its header has no records: a one-row surface that
// draws nothing; a rectangle file or picture missing is the loaders'
// fatal error, or no sheet (nothing held) when failures are returned.
TEST_F(SpriteSheetTest, ShortAndMissingFiles) {
    for (size_t n : {0, 1}) {
        SCOPED_TRACE(n);
        put("CUT", {{0, 9, 0, 9}});
        disk->put("CUT.RXY", Bytes(n, 0x30));
        SpriteSheet* s = spr_sheet_load("CUT");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->count, 0);
        EXPECT_EQ(s->surface->height, 1);
        HostSurface dst(8, 8, 0xEE);
        spr_sheet_draw(0, s, 0, 0, 0, &dst.s);
        EXPECT_EQ(dst.bytes, std::vector<uint8_t>(64, 0xEE));
        spr_sheet_free(s);
        nothing_held();
    }
    // Records cut in the middle: only the whole ones count.
    disk->put("CUT.RXY", tools::cut_short(tools::build_rxy({{0, 1, 0, 20}, {0, 1, 0, 40}}), 2 + 8 + 5));
    SpriteSheet* s = spr_sheet_load("CUT");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(s->surface->height, 21);
    spr_sheet_free(s);
    nothing_held();

    const libtest::Outcome o = Disk::run([] { spr_sheet_load("NONE"); });
    EXPECT_TRUE(o.fatal());
    // The fatal road ends the program: what it left held is not counted.
    surfaces_ = gx_surface_count;
    blocks_ = mem_heaps[0].count;
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    const libtest::Outcome none = Disk::run([&] { EXPECT_EQ(spr_sheet_load("NONE"), nullptr); });
    EXPECT_FALSE(none.fatal()) << none.code << " " << none.text;
    nothing_held();
    disk->put("HALF.RXY", tools::build_rxy({{0, 1, 0, 1}}));
    const libtest::Outcome half = Disk::run([&] { s = spr_sheet_load("HALF"); });  // no picture: the sheet stays clear
    EXPECT_FALSE(half.fatal()) << half.code << " " << half.text;
    if (s) {
        EXPECT_EQ(gxtest::GxFixture::count(s->surface, 0), 320 * 2);
        spr_sheet_free(s);
    }
    nothing_held();
}

}  // namespace
