// Fonts from our font writer, loaded through the file layer and drawn
// through our drivers: fixed and proportional fonts, the slots and the
// current font, the loader's failures giving back what they took, text
// through slot 1 opaque and transparent, the styles pixel by pixel, a
// string cut at the window's edge, and the six start-up fonts.
#include "video_fixture.h"

#include "chunk/chunk.h"

namespace {

using Picture = std::vector<std::string>;
namespace fs = std::filesystem;

// 'A' and 'B', 3 x 3.
constexpr const char* kFixed =
    "fixed 3 3\n"
    "char 'A'\n#.#\n.#.\n#.#\n"
    "char 'B'\n###\n#..\n###\n";
// 'A' 2 wide, 'B' 4 wide, 'C' left out (0 wide), 'D' 1 wide; underline row 1.
constexpr const char* kProportional =
    "proportional 3 1\n"
    "char 'A'\n##\n#.\n##\n"
    "char 'B'\n#..#\n.##.\n#..#\n"
    "char 'D'\n#\n#\n#\n";
// One glyph wider than a byte.
constexpr const char* kWide = "fixed 10 2\nchar 'W'\n#........#\n.########.\n";
// A tall bar for the italic lean.
constexpr const char* kBar = "fixed 1 4\nchar 'I'\n#\n#\n#\n#\n";

// The four fonts are written to disk before each test but none is loaded, so slot numbers start at
// 1. Text is colour 4 on 2; tests that need to see which pixels were left alone clear the screen
// to 9.
class Fonts : public v32test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        ASSERT_EQ(start(), 8);
        clear();
        font("fixed.fnt", kFixed);
        font("prop.fnt", kProportional);
        font("wide.fnt", kWide);
        font("bar.fnt", kBar);
        draw_state.text_colour = 4;
        draw_state.text_background = 2;
    }
    // Loaded and selected.
    static int16_t use(const char* name) {
        const int16_t n = gr_load_font(name);
        // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_NE(n, 0) << name;
        EXPECT_EQ(gr_select_font(n), n);
        return n;
    }
    static void window(int16_t x0, int16_t x1, int16_t y0, int16_t y1) {
        draw_state.clip_enable = 1;
        draw_state.clip_x_min = x0, draw_state.clip_x_max = x1;
        draw_state.clip_y_min = y0, draw_state.clip_y_max = y1;
    }
};

TEST_F(Fonts, FixedAndProportionalFontsLoadIntoTheLowestFreeSlot) {
    // Baselines for ownership: a fixed font takes one near heap block and a proportional one takes
    // DOS memory, and after the frees both figures must be back where they started.
    const int heap = sys_heap_blocks();
    const uint16_t dos = pc::dos::largest_block();
    EXPECT_EQ(gr_load_font("fixed.fnt"), 1);
    EXPECT_EQ(sys_heap_blocks(), heap + 1) << "a fixed font in a near block";
    EXPECT_EQ(pc::dos::largest_block(), dos);
    EXPECT_EQ(gr_load_font("prop.fnt"), 2);
    EXPECT_LT(pc::dos::largest_block(), dos) << "a proportional font in a DOS block";
    EXPECT_EQ(sys_heap_blocks(), heap + 1);
    EXPECT_EQ(gr_font_loaded(1), 1);
    EXPECT_EQ(gr_font_loaded(2), 1);
    EXPECT_EQ(gr_font_loaded(3), 0);
    EXPECT_EQ(gr_font_loaded(0), 0);
    EXPECT_EQ(gr_font_loaded(20), 0);
    EXPECT_EQ(gr_font_width(1), 3);
    EXPECT_EQ(gr_font_height(1), 3);
    EXPECT_EQ(gr_font_width(2), 4) << "the widest glyph";
    EXPECT_EQ(gr_font_height(2), 3);
    EXPECT_EQ(draw_state.font_first[2], 'A');
    // The range 'A' to 'D' counts four glyphs: the picture leaves 'C' out, but it keeps its place
    // in the tables with width 0.
    EXPECT_EQ(draw_state.font_count[2], 4);
    EXPECT_EQ(draw_state.font_underline[2], 1);
    EXPECT_EQ(draw_state.font_underline[1], 2) << "a fixed font's bottom row";
    EXPECT_EQ(gr_font_width(0), 0) << "nothing selected yet";

    gr_free_font(1);
    EXPECT_EQ(gr_font_loaded(1), 0);
    EXPECT_EQ(sys_heap_blocks(), heap);
    EXPECT_EQ(gr_load_font("wide.fnt"), 1) << "the slot freed is taken again";
    gr_free_font(1);
    gr_free_font(2);
    EXPECT_EQ(pc::dos::largest_block(), dos);
    gr_free_font(2);  // twice: nothing
    gr_free_font(0);
    EXPECT_EQ(pc::dos::largest_block(), dos);
}

TEST_F(Fonts, AFontFromAnOpenChunkFileLeavesItOpen) {
    FileHandle h = chunk_open("prop.fnt");
    ASSERT_NE(h, nullptr);
    // With a handle passed in, the caller still owns the file, so the loader must not close it;
    // the test does.
    EXPECT_EQ(gr_load_font(h), 1);
    EXPECT_EQ(chunk_is_open(h), 1);
    EXPECT_EQ(chunk_close(h), 1);
}

TEST_F(Fonts, AFailedLoadGivesZeroAndKeepsNothing) {
    tools::FontPicture pic;
    std::string error;
    ASSERT_TRUE(tools::parse_font_picture(kProportional, &pic, &error)) << error;
    // Header (8), stream header (5), then 4 offsets, 4 widths and 9 bytes of bits.
    const tools::Bytes packed = tools::font_payload(pic, 1), stored = tools::font_payload(pic, 0);
    constexpr size_t kStream = 8, kData = kStream + 5;
    auto file = [](const tools::Bytes& payload) { return tools::build_chunk_file({tools::chunk_leaf("FNT:", payload)}); };
    // The payload comes in by value, so each change is made to a fresh copy and the good bytes
    // stay good for the next case.
    auto with = [&](tools::Bytes p, size_t at, uint8_t v) {
        p[at] = v;
        return file(p);
    };
    // Width 254 takes 32 bytes a row, so the header asks for 255 * 255 * 32 = 2,080,800 bytes, far
    // more than a 64K near segment holds.
    tools::Bytes big = {254, 255, 0, 255};  // 255 glyphs of 32 x 255 bytes
    big.resize(4000, 0);
    // The stored font as written loads: each case below is its one fault.
    put("GAME/good.fnt", file(stored));
    EXPECT_EQ(gr_load_font("good.fnt"), 1);
    gr_free_font(1);
    struct Case {
        const char* label;
        bool file;
        tools::Bytes bytes;
        bool hog;  // no DOS memory left
    } cases[] = {
        {"no file", false, {}, false},
        {"no FNT: chunk", true, tools::build_chunk_file({tools::chunk_leaf("TXT:", {1, 2, 3})}), false},
        {"a header cut short", true, file({3, 3}), false},
        {"a fixed font cut short", true, file({3, 3, 65, 2, 1, 2, 3}), false},
        {"a fixed font beyond the near heap", true, file(big), false},
        {"a proportional header cut short", true, file({0xFF, 3, 3}), false},
        {"a stored size that is not the stream's", true, with(packed, 6, uint8_t(packed[6] + 1)), false},
        {"a stream of no method we know", true, with(packed, kStream, 9), false},
        {"a glyph offset past the bits", true, with(stored, kData + 6, 7), false},
        {"a width past the bits", true, with(stored, kData + 8 + 3, 9), false},
        {"no DOS memory for the glyphs", true, file(packed), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Removed first so that the case without a file cannot find one left by another case,
        // whatever the order of the table.
        fs::remove(root / "GAME/bad.fnt");
        if (c.file) put("GAME/bad.fnt", c.bytes);
        uint16_t hog = 0, largest = 0;
        if (c.hog) {
            // The block is taken before the baselines below are read, so they describe memory with
            // it held; it is released only after the comparison.
            ASSERT_EQ(pc::dos::allocate(pc::dos::largest_block(), &hog, &largest), 0);
        }
        const int heap = sys_heap_blocks();
        const uint16_t dos = pc::dos::largest_block();
        EXPECT_EQ(gr_load_font("bad.fnt"), 0);
        EXPECT_EQ(sys_heap_blocks(), heap);
        EXPECT_EQ(pc::dos::largest_block(), dos);
        EXPECT_EQ(gr_font_loaded(1), 0);
        if (hog) pc::dos::release(hog);
        // Every chunk file opened is closed again.
        if (c.file) {
            FileHandle h[CHUNK_FILES];
            // CHUNK_FILES handles can be open at once only if the failed load left none of them in
            // use.
            for (auto& x : h) EXPECT_NE(x = chunk_open("bad.fnt"), nullptr);
            for (auto& x : h) chunk_close(x);
        }
    }
}

TEST_F(Fonts, TheTwentiethFontIsRefused) {
    // Fonts go into slots 1 to 19, as 0 stands for the current font. The refused load has to leave
    // the heap as it was, and slot 7, once freed, is the one taken next, this time by a font of
    // the other kind.
    for (int16_t n = 1; n <= 19; ++n) ASSERT_EQ(gr_load_font("fixed.fnt"), n);
    const int heap = sys_heap_blocks();
    EXPECT_EQ(gr_load_font("fixed.fnt"), 0);
    EXPECT_EQ(sys_heap_blocks(), heap);
    gr_free_font(7);
    EXPECT_EQ(gr_load_font("prop.fnt"), 7);
}

TEST_F(Fonts, SelectingAFontAndAskingWhichIsCurrent) {
    EXPECT_EQ(gr_select_font(0), 0) << "none yet";
    const int16_t a = gr_load_font("fixed.fnt"), b = gr_load_font("prop.fnt");
    EXPECT_EQ(gr_select_font(b), b);
    EXPECT_EQ(gr_select_font(0), b);
    EXPECT_EQ(gr_select_font(0), b) << "asking changes nothing";
    EXPECT_EQ(gr_font_width(0), 4);
    EXPECT_EQ(gr_select_font(5), 0) << "an empty slot";
    EXPECT_EQ(gr_select_font(20), 0);
    EXPECT_EQ(gr_select_font(-1), 0);
    EXPECT_EQ(gr_select_font(0), b) << "a refused selection leaves the current font";
    EXPECT_EQ(gr_select_font(a), a);
    // Entry 0 holds the current font's own fields, and the slot number is found by matching them
    // against the slots. A count of 1 fits neither loaded font, which have 2 and 4 glyphs;
    // selecting again fills entry 0 anew.
    draw_state.font_count[0] = 1;
    EXPECT_EQ(gr_select_font(0), GR_FONT_UNMATCHED) << "a current font that is no slot's";
    gr_select_font(a);
    gr_free_font(b);
    EXPECT_EQ(gr_select_font(0), a) << "freeing another font keeps the current one";
    gr_free_font(a);
    EXPECT_EQ(gr_select_font(0), 0) << "freeing the current font clears it";
    EXPECT_EQ(gr_font_width(0), 0);
}

TEST_F(Fonts, GlyphSizesAndTextWidths) {
    use("prop.fnt");
    int16_t w = -1, h = -1;
    EXPECT_EQ(gr_glyph_size('B', &w, &h), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(gr_glyph_size('C', &w, &h), 1) << "a character left out is in the range, 0 wide";
    EXPECT_EQ(w, 0);
    // '@' and 'E' sit just below 'A' and just above 'D', so both ends of the range are tested at
    // the limit.
    EXPECT_EQ(gr_glyph_size('@', &w, &h), 0);
    EXPECT_EQ(gr_glyph_size('E', &w, &h), 0);
    EXPECT_EQ(gr_text_width("ABD"), 7);
    // 0xC1 is 'A' + 0x80 and negative where char is signed. A lookup that dropped the top bit
    // would add the 2 of 'A' to the expected 6.
    EXPECT_EQ(gr_text_width("A?B\xC1"), 6) << "characters outside the font add nothing";
    EXPECT_EQ(gr_text_width(""), 0);
    EXPECT_EQ(gr_text_width(nullptr), 0);
    draw_state.text_style = GR_TEXT_BOLD;
    EXPECT_EQ(gr_text_width("ABD"), 7) << "bold adds nothing";
}

TEST_F(Fonts, PlainTextGoesThroughSlotOne) {
    vmcode({{"VGA:", "recorder"}});
    ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
    struct Case {
        const char* label;
        const char* font;
        uint8_t style;
        const char* text;
        std::vector<std::string> calls;
        Picture want;  // x 9 to 18, y 10 to 12, over a screen of colour 9
    } cases[] = {
        {"fixed, opaque", "fixed.fnt", 0, "AB", {"1 3 3 10 10 near", "1 3 3 13 10 near"},
         {"9424444999", "9242422999", "9424444999"}},
        {"fixed, transparent", "fixed.fnt", GR_TEXT_TRANSPARENT, "AB", {"1 3 3 10 10 near", "1 3 3 13 10 near"},
         {"9494444999", "9949499999", "9494444999"}},
        {"outside the range: skipped", "fixed.fnt", 0, "A?B", {"1 3 3 10 10 near", "1 3 3 13 10 near"},
         {"9424444999", "9242422999", "9424444999"}},
        {"proportional", "prop.fnt", 0, "ACBD", {}, {"9444224499", "9422442499", "9444224499"}},
        {"nothing", "fixed.fnt", 0, "", {}, {"9999999999", "9999999999", "9999999999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        free_fonts();
        use(c.font);
        // Colour 9 is neither the text colour nor its background, so the pictures tell a gap
        // painted with 2 from one not touched: transparent text leaves 9 there.
        clear(9);
        draw_state.text_style = c.style;
        vd_record_clear();
        gr_draw_text(c.text, 10, 10);
        std::vector<std::string> lines = log_lines();
        if (std::string(c.font) == "prop.fnt") {
            // Its glyphs sit in a DOS block: far addresses.
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[0].substr(0, 10), "1 2 3 10 1");
            EXPECT_EQ(lines[1].substr(0, 10), "1 4 3 12 1");
            EXPECT_EQ(lines[2].substr(0, 10), "1 1 3 16 1");
        } else {
            EXPECT_EQ(lines, c.calls);
        }
        EXPECT_EQ(picture(9, 10, 10, 3), c.want);
    }
    vd_record_clear();
    gr_draw_text(nullptr, 10, 10);
    EXPECT_EQ(vd_record_length, 0u);
}

TEST_F(Fonts, GlyphsWiderThanEightAreDrawnByTheLibrary) {
    vmcode({{"VGA:", "recorder"}});
    ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
    use("wide.fnt");
    draw_state.text_style = GR_TEXT_TRANSPARENT;
    vd_record_clear();
    gr_draw_text("WW", 10, 10);
    const std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) EXPECT_EQ(l.substr(0, 3), "22 ") << "pixels, no glyph call";
    // 'W' has 2 pixels in its top row and 8 in the lower one, and transparent text draws no
    // background, so two glyphs make 20 pixel calls.
    EXPECT_EQ(lines.size(), 2u * (2 + 8));
    EXPECT_EQ(picture(9, 10, 22, 2),
              (Picture{".4........44........4.", "..44444444..44444444.."}));
}

TEST_F(Fonts, StylesPixelByPixel) {
    struct Case {
        const char* label;
        const char* font;
        uint8_t style;
        const char* text;
        Picture want;  // x 9 to 18, y 9 to 13, over colour 9
        int16_t line_colour;  // after the text, -1: as it was (7)
    } cases[] = {
        {"bold: a pixel more a character, and one between", "fixed.fnt", GR_TEXT_BOLD | GR_TEXT_TRANSPARENT, "AB",
         {"9999999999", "9444444449", "9944944999", "9444444449", "9999999999"}, -1},
        {"bold and opaque: the background line a pixel wider", "fixed.fnt", GR_TEXT_BOLD, "AB",
         {"9999999999", "9444444449", "9244244229", "9444444449", "9999999999"}, 2},
        {"opaque through the library: the last line a pixel wider", "fixed.fnt", 0, "A",
         {"9999999999", "9424299999", "9242299999", "9424299999", "9999999999"}, 2},
        {"italic", "bar.fnt", GR_TEXT_ITALIC | GR_TEXT_TRANSPARENT, "I",
         {"9999999999", "9994999999", "9994999999", "9949999999", "9949999999"}, -1},
        {"underline: the bottom row of a fixed font", "fixed.fnt", GR_TEXT_UNDERLINE | GR_TEXT_TRANSPARENT, "A",
         {"9999999999", "9494999999", "9949999999", "9444999999", "9999999999"}, -1},
        {"underline: the row a proportional font names", "prop.fnt", GR_TEXT_UNDERLINE | GR_TEXT_TRANSPARENT, "A",
         {"9999999999", "9449999999", "9449999999", "9449999999", "9999999999"}, -1},
        {"checkered: where x + y is odd", "fixed.fnt", GR_TEXT_CHECKERED | GR_TEXT_TRANSPARENT, "B",
         {"9999999999", "9949999999", "9499999999", "9949999999", "9999999999"}, -1},
        {"checkered and bold: the even pixels move right", "fixed.fnt",
         GR_TEXT_CHECKERED | GR_TEXT_BOLD | GR_TEXT_TRANSPARENT, "B",
         {"9999999999", "9949499999", "9499999999", "9949499999", "9999999999"}, -1},
        {"bold: a character outside the range still moves x by 1", "fixed.fnt", GR_TEXT_BOLD | GR_TEXT_TRANSPARENT,
         "?A", {"9999999999", "9944449999", "9994499999", "9944449999", "9999999999"}, -1},
    };
    // Bold draws a pixel at x and again at x + 1 and moves on by width + 1: 'A' takes 10 to 13 and
    // 'B' starts at 14. The four rows of the italic bar lean by 2, 2, 1 and 1 from the top.
    // Checkered keeps x + y odd: of the top row of 'B', x 10 to 12 at y = 10, just 11 stays, and
    // with bold the other two are drawn at 11 and 13.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        free_fonts();
        use(c.font);
        clear(9);
        // The text, its background and the screen do not use 7, so the check shows whether drawing
        // the background left its colour behind: 2 after opaque text, still 7 after transparent.
        draw_state.line_colour = 7;
        draw_state.text_style = c.style;
        // The plain styles go through the library with clipping on.
        if (c.style <= GR_TEXT_TRANSPARENT) window(0, 319, 0, 199);
        gr_draw_text(c.text, 10, 10);
        draw_state.clip_enable = 0;
        EXPECT_EQ(picture(9, 9, 10, 5), c.want);
        EXPECT_EQ(draw_state.line_colour, c.line_colour < 0 ? 7 : c.line_colour)
            << "the line colour the background line leaves";
    }
}

TEST_F(Fonts, AStringIsCutPixelByPixelAtTheWindowsEdge) {
    use("fixed.fnt");
    const Picture whole = {"9424444999", "9242422999", "9424444999"};
    // Clipping off: the same string whole through the driver.
    clear(9);
    window(0, 14, 0, 199);
    // The bounds still end at 14 but the flag is off, so the whole string shows that text ignores
    // the bounds without it.
    draw_state.clip_enable = 0;
    gr_draw_text("AB", 10, 10);
    EXPECT_EQ(picture(9, 10, 10, 3), whole);
    // On: 'A' lies inside, 'B' crosses x = 14.
    for (int16_t edge : {14, 13, 12, 11}) {
        SCOPED_TRACE(edge);
        clear(9);
        window(0, edge, 0, 199);
        gr_draw_text("AB", 10, 10);
        Picture want = whole;
        // The pictures start at x = 9, hence the index x - 9; columns past the edge keep the 9 of
        // the cleared screen.
        for (std::string& r : want)
            for (int x = edge + 1; x <= 18; ++x) r[size_t(x - 9)] = '9';
        EXPECT_EQ(picture(9, 10, 10, 3), want);
    }
    // And the rows: a window ending on the glyph's middle row. The
    // background line of the glyph the window crosses reaches a pixel
    // past it.
    clear(9);
    window(0, 319, 0, 11);
    gr_draw_text("AB", 10, 10);
    EXPECT_EQ(picture(9, 10, 10, 3), (Picture{"9424444299", "9242422299", "9999999999"}));
    // An italic glyph whose top rows lean past the edge is cut there too.
    free_fonts();
    use("bar.fnt");
    clear(9);
    // The bar's top two rows lean to x = 12, past the edge, and vanish; the lower two, at x = 11,
    // stay.
    window(0, 11, 0, 199);
    draw_state.text_style = GR_TEXT_ITALIC | GR_TEXT_TRANSPARENT;
    gr_draw_text("I", 10, 10);
    EXPECT_EQ(picture(9, 10, 5, 4), (Picture{"99999", "99999", "99499", "99499"}));
}

TEST_F(Fonts, TheStartUpFontsLoadAndFreeTogether) {
    start_up_fonts();
    const int heap = sys_heap_blocks();
    const uint16_t dos = pc::dos::largest_block();
    EXPECT_EQ(font_load_all(), 1);
    EXPECT_EQ(font_4x6, 1);
    EXPECT_EQ(font_6x6, 2);
    EXPECT_EQ(font_6x8, 3);
    EXPECT_EQ(font_8x6, 4);
    EXPECT_EQ(font_symbol, 5);
    EXPECT_EQ(font_text, 6);
    // The text font is not in the table because its glyphs differ in width; its height is checked
    // alone below.
    const struct {
        int16_t* slot;
        int16_t width, height;
    } sizes[] = {{&font_4x6, 4, 6}, {&font_6x6, 6, 6}, {&font_6x8, 6, 8}, {&font_8x6, 8, 6}, {&font_symbol, 8, 8}};
    for (const auto& s : sizes) {
        EXPECT_EQ(gr_font_width(*s.slot), s.width);
        EXPECT_EQ(gr_font_height(*s.slot), s.height);
    }
    EXPECT_EQ(gr_font_height(font_text), 8);
    EXPECT_NE(draw_state.font_offsets[font_text], nullptr) << "text.fnt is proportional";
    // Each draws its characters.
    for (int16_t* slot : {&font_4x6, &font_6x6, &font_6x8, &font_8x6, &font_text}) {
        gr_select_font(*slot);
        clear();
        draw_state.text_style = GR_TEXT_TRANSPARENT;
        gr_draw_text("Disk 2.", 0, 0);
        EXPECT_GT(count(4), 20) << *slot;
        if (*slot != font_text) {
            // In a fixed font the space and the full stop take the full width too, so the seven
            // characters give seven widths.
            EXPECT_EQ(gr_text_width("Disk 2."), 7 * gr_font_width(*slot));
        }
    }
    font_free_all();
    EXPECT_EQ(font_6x6, 0);
    EXPECT_EQ(gr_font_loaded(1), 0);
    EXPECT_EQ(gr_font_loaded(6), 0);
    EXPECT_EQ(sys_heap_blocks(), heap);
    EXPECT_EQ(pc::dos::largest_block(), dos);

    // One missing: the others load, the answer is 0.
    fs::remove(root / "GAME/symbol.fnt");
    // Loading goes on past the missing file and keeps no slot for it, so text.fnt takes 5 instead
    // of 6. The 0 says that the set is incomplete, not that nothing was loaded, and the fonts that
    // did load still have to be freed.
    EXPECT_EQ(font_load_all(), 0);
    EXPECT_EQ(font_symbol, 0);
    EXPECT_EQ(font_text, 5);
    font_free_all();
}

}  // namespace
