// Fonts from .LET files and the two ways of drawing text.
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "orvlib/gx/text.h"
#include "tools/orv/orv_formats.h"

namespace {

using libtest::Disk;
using tools::Bytes;

// Builds small .LET files on a test disk, loads them, and compares the drawn text with rows of hex
// digits in which a dot is colour 0. Text is drawn in two ways: straight from a loaded font, bit
// by bit, or by copying cells from a surface prepared in a font slot. The slots are global and own
// heap blocks, so they are emptied after each test, and the heap count shows whether loads and
// frees balance.
class GxText : public gxtest::GxDiskFixture {
protected:
    void TearDown() override {
        // The slots go before the base class tears down. A test may have freed some already or
        // stopped halfway, so this also runs on empty slots.
        for (int16_t i = 0; i < GX_FONT_SLOTS; ++i) gx_font_surface_free(i);
        GxDiskFixture::TearDown();
    }
    // A font of 'A' and 'B' 4 pixels wide and 2 high: A is a bar on its
    // top row, B a dot at the bottom right.
    static Bytes small_font() { return tools::build_let(4, 2, 'A', 'B', {0xF0, 0x00, 0x00, 0x10}); }
};

TEST_F(GxText, FontsLoadWithTheirGlyphSizes) {
    // A row takes whole bytes: width 9 needs 2, times 8 rows is 16 a glyph. Widths run from 1 to
    // 16, and a height of 0 still loads.
    struct Case {
        const char* label;
        Bytes file;
        int16_t code;  // 1: loads
        uint16_t glyph_bytes;
    } cases[] = {
        {"width 8 height 8", tools::build_let(8, 8, 32, 33, Bytes(16, 0xAA)), 1, 8},
        {"width 9 height 8", tools::build_let(9, 8, 32, 33, Bytes(32, 0xAA)), 1, 16},
        {"width 16 height 1", tools::build_let(16, 1, 0, 255, Bytes(512, 1)), 1, 2},
        {"width 1 height 0", tools::build_let(1, 0, 65, 90, {}), 1, 0},
        {"glyphs cut short", tools::build_let(8, 8, 32, 33, Bytes(15, 0xAA)), -1, 0},
        {"the header cut short", {8, 8, 32}, -1, 0},
        {"width 0", tools::build_let(0, 8, 32, 32, Bytes(8, 0)), -1, 0},
        {"width 17", tools::build_let(17, 8, 32, 32, Bytes(24, 0)), -1, 0},
        {"last below first", tools::build_let(8, 8, 33, 32, Bytes(8, 0)), -1, 0},
    };
    for (auto& c : cases) {
        // Each file is tried twice: a bad one ends in the fatal error -1, or with the flag set
        // comes back as null and the run goes on.
        for (bool soft : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (soft ? " (returned)" : ""));
            lib_config.lib_flags = soft ? LIB_RETURN_FAILURES : 0;
            disk->put("TEST.LET", c.file);
            Font* f = nullptr;
            auto o = Disk::run([&] { f = font_load("test.let"); });
            if (c.code == 1) {
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->glyph_bytes, c.glyph_bytes);
                EXPECT_EQ(f->glyph_width, c.file[0]);
                EXPECT_EQ(f->first_char, c.file[2]);
                EXPECT_EQ(f->glyphs[0], c.file.size() > 4 ? c.file[4] : f->glyphs[0]);
                font_free(f);
            } else {
                EXPECT_EQ(f, nullptr);
                EXPECT_EQ(o.code, soft ? 1 : c.code);
                if (!soft) {
                    // The error text names the file in capitals, though it was asked for in small
                    // letters.
                    EXPECT_EQ(o.text, "TEST.LET");
                }
            }
            // A load that fails midway must also give back what it had allocated.
            EXPECT_EQ(mem_heaps[0].count, 0);
        }
    }
}

TEST_F(GxText, TextIsDrawnAGlyphWidthApart) {
    disk->put("SMALL.LET", small_font());
    Font* f = font_load("SMALL.LET");
    ASSERT_NE(f, nullptr);
    // Cells are 4 wide from x 1, so A covers 1 to 4 and B 5 to 8, and B's dot lands on x 8 of the
    // second row. The 7s are pixels left untouched.
    struct Case {
        const char* label;
        const char* text;
        uint16_t flags;
        std::vector<std::string> rows;
    } cases[] = {
        {"nothing for an empty text", "", 0, {"7777777777", "7777777777"}},
        {"B right of A", "AB", 0, {"7FFFF11117", "71111111F7"}},
        {"transparent: only set bits", "AB", GX_TEXT_TRANSPARENT, {"7FFFF77777", "77777777F7"}},
        {"a character outside the font is an empty cell", "CA", 0, {"71111FFFF7", "7111111117"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = memory(10, 2, 7);
        gx_draw_text(c.text, 1, 0, 15, 1, c.flags, s, f);
        EXPECT_EQ(rows(s), c.rows);
        gx_free_surface(s);
    }
    font_free(f);
}

TEST_F(GxText, AFontSlotHoldsEveryCharacterAndCopiesWholeCells) {
    disk->put("SMALL.LET", small_font());
    gx_font_to_surface(1, "small.let", 15, 2, 0);
    gx_font_to_surface(2, "SMALL.LET", 15, 0, 1);
    // A reference, so the check at the end sees the slot as the free left it.
    const FontSlot& slot = gx_font_slots[1];
    ASSERT_NE(slot.surface, nullptr);
    // Two characters of 4 pixels side by side.
    EXPECT_EQ(slot.surface->width, 8);
    EXPECT_EQ(slot.surface->height, 2);
    EXPECT_EQ(rows(slot.surface), (std::vector<std::string>{"FFFF2222", "2222222F"}));
    EXPECT_EQ(mem_heaps[0].count, 2);  // the slots' surfaces; every font load freed
    struct Case {
        const char* label;
        int16_t slot;
        uint16_t mode;
        std::vector<std::string> rows;
    } cases[] = {
        {"mode 0: the whole cell with its background", 1, 0, {"72222FFFF", "7222F2222"}},
        {"mode 0 on background 0", 2, 0, {"7....FFFF", "7...F...."}},
        {"transparent: the background of 0 skipped", 2, GX_TRANSPARENT, {"77777FFFF", "7777F7777"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = memory(9, 2, 7);
        // "BA" reverses the order of the cells on the surface, so each cell must be found by its
        // character.
        gx_font_surface_text(c.slot, "BA", 1, 0, c.mode, s);
        EXPECT_EQ(rows(s), c.rows);
        gx_free_surface(s);
    }
    gx_font_surface_free(1);
    gx_font_surface_free(2);
    EXPECT_EQ(slot.surface, nullptr);
    EXPECT_EQ(mem_heaps[0].count, 0);
}

}  // namespace
