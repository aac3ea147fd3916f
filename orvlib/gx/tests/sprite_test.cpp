// Pictures and sprite sets: .CMP files loaded into surfaces, .RXY lists,
// the sheets, and the two shared caches.
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "tools/orv/orv_formats.h"

namespace {

using libtest::Disk;
using tools::Bytes;
using tools::RxyEntry;

// Writes small picture and rectangle files to a test disk, loads them through the sprite calls and
// compares the pixels, lists, heights and reference counts that come back. Lists and sheets pass
// through two global caches, which outlive a test, so both are emptied before and after each one.
// A test that loads sets must pair its loads with releases. The surface count and the block count
// of heap 0 then show whether the last release really freed everything.
class GxSprite : public gxtest::GxDiskFixture {
protected:
    void SetUp() override {
        GxDiskFixture::SetUp();
        clear_caches();
    }
    void TearDown() override {
        clear_caches();
        GxDiskFixture::TearDown();
    }
    // Overwrites the entries without freeing what they point to; it only makes the slots empty, so
    // that a name left by one test can't give the next a stale pointer.
    static void clear_caches() {
        for (auto& e : spr_list_cache) e = SprListEntry{};
        for (auto& e : spr_sheet_cache) e = SprSheetEntry{};
    }
    // A set: its list and a sheet picture of rows of colour (row % 15) + 1.
    void put_set(const char* name, const std::vector<RxyEntry>& rects, uint16_t rows = 50) {
        disk->put(std::string(name) + ".RXY", tools::build_rxy(rects, 0x1234));
        Bytes pixels(size_t(320) * rows);
        // Row 0 is colour 1, row 14 colour 15 and row 15 colour 1 again. Colour 0 never occurs, so
        // a pixel's colour tells which row it came from.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 320) % 15 + 1);
        disk->put(std::string(name) + ".CMP", tools::encode_cmp(pixels));
    }
    // An entry counts as used only while its name isn't empty. A result of 0 therefore means that
    // no used entry holds this address, which is how the tests see that a list has left the cache.
    // The pointer is only compared, so it may already be freed.
    static int16_t list_refs(const RxyRect* list) {
        for (auto& e : spr_list_cache)
            if (e.name[0] && e.list == list) return e.refs;
        return 0;
    }
    static int16_t sheet_refs(const GxSurface* s) {
        for (auto& e : spr_sheet_cache)
            if (e.name[0] && e.surface == s) return e.refs;
        return 0;
    }
};

// A .CMP picture fills its surface row by row; one cut short stops at the
// end of its data and leaves the rest of the surface as it was.
TEST_F(GxSprite, PicturesStopAtTheEndOfTheirFile) {
    Bytes pixels(320 * 3);
    // Three runs: 300 pixels of 4, 30 of 6 and 630 of 2. The middle one covers pixels 300 to 329
    // and so crosses the row end at 320. Two rows hold 640 pixels, which leaves 640 - 330 = 310
    // for the last colour.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i < 300 ? 4 : i < 330 ? 6 : 2);
    const Bytes cmp = tools::encode_cmp(pixels);
    struct Case {
        const char* label;
        Bytes file;
        uint16_t rows;
        int c4, c6, c2, untouched;
    } cases[] = {
        {"whole", cmp, 3, 300, 30, 630, 0},
        {"a surface of fewer rows", cmp, 2, 300, 30, 310, 0},
        {"cut inside a long run", tools::cut_short(cmp, cmp.size() - 1), 3, 300, 30, 0, 630},
        {"only the first code", tools::cut_short(cmp, 1), 3, 0, 0, 0, 960},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        disk->put("PIC.CMP", c.file);
        // Colour 9 is in none of the runs, so the pixels still 9 after the load are those it
        // didn't reach. With the last byte cut off, the whole run of 630 stays undrawn.
        HostSurface s(320, c.rows, 9);
        gx_load_picture("pic.cmp", &s.s);
        EXPECT_EQ(count(&s.s, 4), c.c4);
        EXPECT_EQ(count(&s.s, 6), c.c6);
        EXPECT_EQ(count(&s.s, 2), c.c2);
        EXPECT_EQ(count(&s.s, 9), c.untouched);
        EXPECT_EQ(mem_heaps[0].count, 0);
    }
}

// The height is the largest y2 plus one, counting only places in use: y2 of 10 and 40 give 41,
// while the 90 beside x1 = -1 is ignored. No rectangles give 1. The last file keeps 13 bytes after
// its header, one rectangle of 8 and a partial one that is dropped.
TEST_F(GxSprite, ListsEndWithTheTerminatorAndSizeTheirSheet) {
    struct Case {
        const char* label;
        Bytes file;
        int count;
        int16_t height;
    } cases[] = {
        {"2 + 24 bytes: 3 rectangles", tools::build_rxy({{0, 9, 0, 9}, {10, 19, 0, 19}, {20, 29, 0, 4}}), 3, 20},
        {"y2 10, 40 and 90 in an empty place", tools::build_rxy({{0, 9, 0, 10}, {0, 9, 0, 40}, {-1, 9, 0, 90}}), 3, 41},
        {"only the header", {0, 0}, 0, 1},
        {"a rectangle cut short", tools::cut_short(tools::build_rxy({{0, 1, 0, 5}, {0, 1, 0, 50}}), 2 + 8 + 5), 1, 6},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        disk->put("SET.RXY", c.file);
        RxyRect* list = nullptr;
        int16_t height = 0;
        spr_load_rects("set", &list, &height);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(height, c.height);
        // An empty place has x1 = -1, which must differ from the terminator, or the list would
        // seem to end there.
        for (int i = 0; i < c.count; ++i) EXPECT_NE(list[i].x1, RXY_END) << i;
        EXPECT_EQ(list[c.count].x1, RXY_END);
        spr_release_set(list, nullptr);
        // The list is gone by now; only its address is looked up.
        EXPECT_EQ(list_refs(list), 0);
        EXPECT_EQ(mem_heaps[0].count, 0);
    }
    // Fields in the file's order: x1, x2, y1, y2.
    disk->put("ORDER.RXY", tools::build_rxy({{1, 2, 3, 4}}));
    RxyRect* list = nullptr;
    int16_t height = 0;
    spr_load_rects("ORDER", &list, &height);
    EXPECT_EQ(list[0].x1, 1);
    EXPECT_EQ(list[0].x2, 2);
    EXPECT_EQ(list[0].y1, 3);
    EXPECT_EQ(list[0].y2, 4);
    spr_release_set(list, nullptr);
}

TEST_F(GxSprite, TheSheetHoldsThePictureAndSpritesAreItsRectangles) {
    put_set("STAT1", {{0, 3, 2, 3}, {-1, 0, 0, 0}, {10, 11, 0, 39}});
    RxyRect* list = nullptr;
    GxSurface* sheet = nullptr;
    spr_load_set("STAT1", &list, &sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width, 320);
    // The largest y2 is 39, so the sheet has 40 rows although the picture file has 50.
    EXPECT_EQ(sheet->height, 40);
    for (int y = 0; y < 40; ++y) EXPECT_EQ(at(sheet, 100, y), y % 15 + 1) << y;
    // Sprite 0 drawn at (5, 1): rows 2 and 3 of the sheet.
    GxSurface* target = memory(10, 4);
    // The list keeps x1, x2, y1, y2, but the blit takes both coordinates of one corner, then of
    // the other. Columns 0 to 3 land on 5 to 8, and sheet rows 2 and 3, colours 3 and 4, on target
    // rows 1 and 2.
    gx_blit(sheet, target, list[0].x1, list[0].y1, list[0].x2, list[0].y2, 5, 1, 0);
    EXPECT_EQ(rows(target), (std::vector<std::string>{"..........", ".....3333.", ".....4444.", ".........."}));
    gx_free_surface(target);
    spr_release_set(list, sheet);
    EXPECT_EQ(gx_surface_count, 0);
}

TEST_F(GxSprite, SetsAreSharedAndFreedAtTheirLastRelease) {
    put_set("STAT1", {{0, 9, 0, 9}});
    RxyRect *a = nullptr, *b = nullptr;
    GxSurface *sa = nullptr, *sb = nullptr;
    spr_load_set("STAT1", &a, &sa);
    spr_load_set("stat1", &b, &sb);  // any case: the same entry
    EXPECT_EQ(a, b);
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(list_refs(a), 2);
    EXPECT_EQ(sheet_refs(sa), 2);
    spr_release_set(nullptr, sa);  // no list: the sheet is not released either
    EXPECT_EQ(sheet_refs(sa), 2);
    spr_release_set(a, sa);
    EXPECT_EQ(list_refs(a), 1);
    EXPECT_EQ(sheet_refs(sa), 1);
    // Two loads made one surface, and it stays until the second release.
    EXPECT_EQ(gx_surface_count, 1);
    spr_release_set(b, sb);
    EXPECT_EQ(list_refs(a), 0);
    EXPECT_EQ(gx_surface_count, 0);
    EXPECT_EQ(mem_heaps[0].count, 0);
    // One picture asked for at two heights gets two sheets.
    GxSurface *h10 = nullptr, *h20 = nullptr;
    // The height is part of what identifies a cached sheet, so the name alone doesn't make a
    // match.
    spr_load_sheet("STAT1", &h10, 10);
    spr_load_sheet("STAT1", &h20, 20);
    EXPECT_NE(h10, h20);
    spr_release_sheet(h10);
    spr_release_sheet(h20);
    EXPECT_EQ(gx_surface_count, 0);
}

TEST_F(GxSprite, AFullCacheIsFatalAndLongNamesAreCutAlike) {
    for (int i = 0; i < 16; ++i) put_set(("S" + std::to_string(i)).c_str(), {{0, 1, 0, 1}});
    // This set exists on the disk, so its load can fail only for want of a free entry, not for a
    // missing file.
    put_set("EXTRA", {{0, 1, 0, 1}});
    std::vector<SpriteSet> sets(16);
    for (int i = 0; i < 16; ++i) spr_load_set(("S" + std::to_string(i)).c_str(), &sets[size_t(i)].list, &sets[size_t(i)].sheet);
    struct Case {
        const char* label;
        std::function<void()> load;
    } cases[] = {
        {"a 17th list", [] {
             RxyRect* l;
             int16_t h;
             spr_load_rects("EXTRA", &l, &h);
         }},
        {"a 17th sheet", [] {
             GxSurface* s;
             spr_load_sheet("EXTRA", &s, 2);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto o = Disk::run(c.load);
        EXPECT_EQ(o.code, SPR_CACHE_FULL);
        EXPECT_EQ(o.text, SPR_CACHE_FULL_TEXT);
        // Puts the nesting back to zero so that the second case meets its fatal error in the same
        // state as the first.
        sys_fatal_nesting = 0;
    }
    // The refused loads left no surface behind: there are just the 16 sheets of the sets.
    EXPECT_EQ(gx_surface_count, 16);
    for (auto& s : sets) spr_release_set(s.list, s.sheet);
    EXPECT_EQ(gx_surface_count, 0);
    // Names past 15 characters are the same set when their first 15 are
    // (DOS finds the file by its first 8).
    disk->put("ABCDEFGH.RXY", tools::build_rxy({{0, 1, 0, 1}}));
    RxyRect *x = nullptr, *y = nullptr;
    int16_t h = 0;
    // Both names have 17 characters and agree in the first 15, apart from case. The second call
    // finds the first one's entry and raises its count to 2.
    spr_load_rects("ABCDEFGHIJKLMNOPQ", &x, &h);
    spr_load_rects("abcdefghijklmnoZZ", &y, &h);
    EXPECT_EQ(x, y);
    EXPECT_EQ(list_refs(x), 2);
    spr_release_set(x, nullptr);
    spr_release_set(y, nullptr);
    EXPECT_EQ(mem_heaps[0].count, 0);
}

TEST_F(GxSprite, MissingAndDamagedListsFailWithTheirName) {
    // One byte is less than the two-byte header, so the file opens but can't be read as a list.
    // The other name has no file, and its extension is replaced by .RXY in the message.
    disk->put("ONE.RXY", {7});
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {{"ONE", "ONE.RXY"}, {"NONE.X", "NONE.RXY"}};
    for (auto& c : cases) {
        for (bool soft : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (soft ? " (returned)" : ""));
            lib_config.lib_flags = soft ? LIB_RETURN_FAILURES : 0;
            // Both pointers start out non-null, so a null afterwards proves that the failing load
            // stored it. The sheet is checked only when the failure is returned.
            RxyRect* list = reinterpret_cast<RxyRect*>(1);
            GxSurface* sheet = reinterpret_cast<GxSurface*>(1);
            auto o = Disk::run([&] { spr_load_set(c.name, &list, &sheet); });
            EXPECT_EQ(o.code, soft ? 1 : -1);
            if (!soft) {
                EXPECT_EQ(o.text, c.text);
            }
            EXPECT_EQ(list, nullptr);
            if (soft) {
                EXPECT_EQ(sheet, nullptr);
            }
            EXPECT_EQ(mem_heaps[0].count, 0);
            EXPECT_EQ(gx_surface_count, 0);
        }
    }
}

}  // namespace
