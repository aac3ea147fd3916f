// The text resources on a booted machine with a disk: files made by the
// .STR builder, sections found by key (and the key as the message of a
// missing one), the formatted window drawn into a memory surface with a
// builder-made font whose glyphs carry their own code (an origin dot on
// the top row, the character's bits on the second), the cursor cell, the
// drawing blocks, the number lists, the copy to one line, the typewriter's
// retraces and clicks, and what outside bytes can no longer do (scans past
// the text's end, over-long tokens, values past the tables).
#include "orv/station/text.h"

#include "orvlib/fatal.h"
#include "orvlib/gx/text.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/tests/disk_fixture.h"
#include "orvlib/tests/lib_fixture.h"
#include "pc/core/bus.h"
#include "pc/core/costs.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/str_writer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace libtest {
// These sit in a named namespace and not in the unnamed one below, so that other translation units
// can link to them.
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
// The tests call the text routines directly, so the program's entry has nothing to do.
int module_entry(int, char**) { return 0; }
// The program's own hook: these tests link no music glue.
void mus_error_hook(int16_t, const char*) {}

namespace {

using libtest::Disk;
using tools::Bytes;
using tools::StrSection;

// It differs from 0, the paper a load sets, so that opaque paper and untouched surface can be told
// apart.
constexpr uint8_t kBack = 7;  // the surface's colour before drawing

// The tests draw into a 320 x 200 memory surface and read the characters back from its pixels. The
// window and the loaded text are globals, so SetUp clears both. The base counts are taken once
// fonts and surface exist, so expect_nothing_kept sees just what a test itself left behind.
class Text : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        disk_ = std::make_unique<Disk>();
        libtest::reset_files();
        mem_init(2000);
        lib_config.display_type = 19;
        // Several tests draw past the surface's edges and count on the clipping.
        lib_config.clip_enabled = 1;
        // The typewriter test listens for the clicks on the speaker's ports.
        lib_config.sound_flags = SOUND_SPEAKER;
        txt_file = StrTextFile{};
        txt_window = TextWindow{};
        disk_->put("F8.LET", font8());
        disk_->put("F6.LET", font6());
        f8_ = font_load("F8.LET");
        f6_ = font_load("F6.LET");
        ASSERT_TRUE(f8_ && f6_);
        screen_ = gx_create_surface(19, 320, 200, 0);
        fill(kBack);
        // A loaded text is counted in heap 1, so loading one does not disturb this count of heap
        // 0.
        base_blocks_ = mem_heaps[0].count;
        base_surfaces_ = gx_surface_count;
    }
    void TearDown() override {
        txt_free_str_file();
        gx_free_surface(screen_);
        font_free(f8_);
        font_free(f6_);
        disk_.reset();
        LibFixture::TearDown();
    }
    // 8 x 8, every character: its origin dot, then its code as a row.
    static Bytes font8() {
        Bytes g;
        for (int c = 0; c < 256; ++c) {
            // One byte a row, its top bit leftmost. 'A' is 0x41, so its second row has pixels at x
            // + 1 and x + 7, and the dot at x marks where the cell starts even for a blank.
            Bytes glyph = {0x80, uint8_t(c), 0, 0, 0, 0, 0, 0};
            g.insert(g.end(), glyph.begin(), glyph.end());
        }
        return tools::build_let(8, 8, 0, 255, g);
    }
    // 6 x 10, the origin dot only.
    static Bytes font6() {
        Bytes g;
        for (int c = 32; c < 128; ++c) {
            Bytes glyph(10, 0);
            glyph[0] = 0x80;
            g.insert(g.end(), glyph.begin(), glyph.end());
        }
        return tools::build_let(6, 10, 32, 127, g);
    }
    void fill(uint8_t c) { memset(screen_->pixels, c, 320u * 200u); }
    uint8_t at(int x, int y) const { return screen_->pixels[y * 320 + x]; }
    int count(uint8_t c) const {
        int n = 0;
        for (uint32_t i = 0; i < 320u * 200u; ++i) n += screen_->pixels[i] == c;
        return n;
    }
    struct Cell {
        int x;
        char c;
    };
    // The characters of font 8 whose origin row is y, drawn in ink.
    std::vector<Cell> cells(int y, uint8_t ink = 15) const {
        std::vector<Cell> v;
        // Each ink pixel on row y starts a cell, and the eight pixels below it are read as bits 7
        // to 0: 'X' (0x58) lights x + 1, x + 3 and x + 4. Row y must therefore hold nothing else
        // in that ink. A character whose dot is clipped off is not found.
        for (int x = 0; x < 320; ++x) {
            if (at(x, y) != ink) continue;
            uint8_t code = 0;
            for (int b = 0; b < 8 && x + b < 320; ++b)
                if (at(x + b, y + 1) == ink) code |= uint8_t(0x80 >> b);
            v.push_back({x, char(code)});
        }
        return v;
    }
    // The characters come in order of x, not in the order they were drawn.
    std::string line(int y, uint8_t ink = 15) const {
        std::string s;
        for (const Cell& c : cells(y, ink)) s += c.c;
        return s;
    }
    // Gives -1 when no character starts on the row.
    int first_x(int y, uint8_t ink = 15) const {
        auto v = cells(y, ink);
        return v.empty() ? -1 : v[0].x;
    }
    void load(const std::vector<StrSection>& sections, bool end_mark = true) {
        load_bytes(tools::str_file(sections, end_mark));
    }
    void load_bytes(const Bytes& b) {
        // The old text is freed first, so a test can load again and again without adding blocks to
        // heap 1.
        txt_free_str_file();
        disk_->put("T.STR", b);
        // The name goes in without its extension and in lower case; the loader makes T.STR of it,
        // as the message for a missing file shows.
        txt_load_str_file("t");
    }
    // A window over the whole surface with the two fonts.
    void window(int16_t x0 = 0, int16_t y0 = 0, int16_t x1 = 319, int16_t y1 = 199) {
        txt_set_window(screen_, f8_, f6_, x0, y0, x1, y1);
    }
    // A body drawn from a text of exactly its bytes (a read past it is a
    // finding), closed by the "]" line unless open.
    static void draw(const std::string& body, int16_t mode = 0, bool open = false) {
        std::string t = open ? body : body + "\r\n]\r\n";
        // The vector is exactly as long as the text and its 0, so a memory checker can catch a
        // read one byte too far.
        std::vector<char> exact(t.begin(), t.end());
        exact.push_back(0);
        txt_draw_formatted(exact.data(), mode);
    }
    void expect_nothing_kept() const {
        EXPECT_EQ(mem_heaps[0].count, base_blocks_);
        EXPECT_EQ(gx_surface_count, base_surfaces_);
    }
    std::unique_ptr<Disk> disk_;
    Font* f8_ = nullptr;
    Font* f6_ = nullptr;
    GxSurface* screen_ = nullptr;
    int16_t base_blocks_ = 0, base_surfaces_ = 0;
};

std::string copy_out(const char* body, int16_t max = 128) {
    // max + 1 bytes is all the copy may use: max characters and the 0. With max 0 the buffer is a
    // single byte.
    std::vector<char> buffer(size_t(max) + 1, 'x');
    txt_copy_to_bracket(body, buffer.data(), max);
    return buffer.data();
}

// --- Loading and lookup ------------------------------------------------------

TEST_F(Text, SectionsAreFoundByTheirKeys) {
    load({{0, "STATUSBAR", -1, {"the longer key first"}},
          {0, "STATUS", -1, {"status"}},
          {0, "MSG_", 3, {"three"}},
          {0, "OUTER", -1, {"TEXT INNER", "[", "inner"}},
          {2, "SATEL", -1, {"1,2,"}},
          {1, "PLAN", -1, {"#> C: 1 #"}},
          {0, "MSG_", 12, {"twelve"}}});
    // A number is written with four digits and -1 means none. The key matches as a prefix, so in
    // file order STATUS finds STATUSBAR first and MSG_ without a number finds MSG_0003. Bodies are
    // searched as well, which is how INNER turns up inside OUTER.
    struct Case {
        const char* label;
        int16_t kind;
        const char* name;
        int16_t number;
        const char* body;  // null: not found
        const char* key;
    } cases[] = {
        {"numbered: four digits", 0, "MSG_", 3, "three", nullptr},
        {"two digits written as four", 0, "MSG_", 12, "twelve", nullptr},
        {"no delimiter: the earlier, longer key wins", 0, "STATUS", -1, "the longer key first", nullptr},
        {"the whole longer key", 0, "STATUSBAR", -1, "the longer key first", nullptr},
        {"DATA", 2, "SATEL", -1, "1,2,", nullptr},
        {"GRAPH", 1, "PLAN", -1, "#> C: 1 #", nullptr},
        {"a key inside another body", 0, "INNER", -1, "inner", nullptr},
        {"that body", 0, "OUTER", -1, "TEXT INNER[inner", nullptr},
        {"another number", 0, "MSG_", 4, nullptr, "TEXT MSG_0004"},
        {"another kind", 2, "MSG_", 3, nullptr, "DATA MSG_0003"},
        {"unnumbered where only numbered ones are", 0, "MSG_", -1, "three", nullptr},
        {"missing", 1, "STATUS", -1, nullptr, "GRAPH STATUS"},
        {"a per cent sign stays itself", 0, "%s%d", -1, nullptr, "TEXT %s%d"},
        {"a kind that is none of the three", 3, "STATUS", -1, nullptr, "STATUS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        char* body = nullptr;
        auto o = Disk::run([&] { body = txt_find_section(c.kind, c.name, c.number); });
        if (c.body) {
            ASSERT_FALSE(o.fatal()) << o.text;
            // The pointer leads into the loaded text, where the body runs on to its closing line;
            // copy_out cuts it there and joins its lines.
            EXPECT_EQ(copy_out(body), c.body);
        } else {
            EXPECT_EQ(o.code, -21);
            // The message is the key as it was looked for. It must be passed on as plain text, or
            // the case %s%d would be taken as a format.
            EXPECT_EQ(o.text, c.key);
        }
    }
}

TEST_F(Text, LookupsEndAtTheTextsEnd) {
    struct Case {
        const char* label;
        std::string text;
        const char* name;
        const char* key;  // null: found, the body empty
    } cases[] = {
        // A key with no "[" after it once walked on past the text.
        {"a key with no [ after it", "TEXT A\r\n[\r\nx\r\n]\r\nTEXT LAST\r\n", "LAST", "TEXT LAST"},
        {"a [ only after the ^Z", "TEXT LAST\r\n\x1a[\r\nx\r\n]\r\n", "LAST", "TEXT LAST"},
        {"a key only after the ^Z", "TEXT A\r\n[\r\nx\r\n]\r\n\x1aTEXT B\r\n[\r\ny\r\n]\r\n", "B", "TEXT B"},
        {"a key only after a 0", std::string("TEXT A\r\n[\r\nx\r\n]\r\n") + '\0' + "TEXT B\r\n[\r\ny\r\n]\r\n", "B",
         "TEXT B"},
        {"a [ as the last byte", "TEXT LAST\r\n[", "LAST", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // These texts are malformed on purpose, so they go in as raw bytes and not through the
        // section builder.
        load_bytes(Bytes(c.text.begin(), c.text.end()));
        char* body = nullptr;
        auto o = Disk::run([&] { body = txt_find_section(0, c.name, -1); });
        if (c.key) {
            EXPECT_EQ(o.code, -21);
            EXPECT_EQ(o.text, c.key);
        } else {
            ASSERT_FALSE(o.fatal());
            // With the [ as the last byte the body starts at the text's closing 0, so it is found
            // but empty.
            EXPECT_EQ(*body, 0);
        }
    }
    // Nothing loaded: not found either.
    txt_free_str_file();
    auto o = Disk::run([] { txt_find_section(0, "STATUS", -1); });
    EXPECT_EQ(o.code, -21);
    EXPECT_EQ(o.text, "TEXT STATUS");
    // A key past 63 characters is cut there.
    load({{0, "S", -1, {"s"}}});
    const std::string name(80, 'N');
    o = Disk::run([&] { txt_find_section(0, name.c_str(), 7); });
    EXPECT_EQ(o.code, -21);
    // "TEXT " takes 5 of the 63 characters and leaves 58 for the name, so the digits of the number
    // 7 are cut off as well.
    EXPECT_EQ(o.text, "TEXT " + std::string(58, 'N'));
}

TEST_F(Text, TheTextEndsAtItsFirstZOrZeroOrItsLastByte) {
    const Bytes one = tools::str_file({{0, "A", -1, {"a"}}}, false);
    const Bytes two = tools::str_file({{0, "B", -1, {"b"}}}, false);
    // Both sections are built without the end mark, so the bytes in mid alone decide whether the
    // second one is reached.
    auto join = [&](const Bytes& mid) {
        Bytes b = one;
        b.insert(b.end(), mid.begin(), mid.end());
        b.insert(b.end(), two.begin(), two.end());
        return b;
    };
    struct Case {
        const char* label;
        Bytes file;
        bool second_found;
        uint32_t text_length;
    } cases[] = {
        {"^Z between", join({26}), false, uint32_t(one.size())},
        {"0 between", join({0}), false, uint32_t(one.size())},
        {"neither: to the last byte", join({}), true, uint32_t(one.size() + two.size())},
        {"the builder's ^Z at the end", tools::str_file({{0, "A", -1, {"a"}}, {0, "B", -1, {"b"}}}), true,
         uint32_t(one.size() + two.size())},
        {"an empty file", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        load_bytes(c.file);
        ASSERT_NE(txt_file.text, nullptr);
        // The text is cut with a 0 at its first end mark, while size stays that of the whole file.
        // An empty file still gives a text, of length 0.
        EXPECT_EQ(strlen(txt_file.text), c.text_length);
        EXPECT_EQ(txt_file.size, c.file.size());
        auto o = Disk::run([] { txt_find_section(0, "B", -1); });
        EXPECT_EQ(o.fatal(), !c.second_found);
    }
}

TEST_F(Text, LoadingResetsTheWindowAndFreeingGivesTheBlockBack) {
    load({{0, "A", -1, {"a"}}});
    window(10, 20, 100, 120);
    int32_t v = 5;
    txt_set_entry(3, &v);
    txt_set_colour_map(4, 9);
    // Entry 4 of the map is 9, so #B4 and #C4 set paper and ink to 9. The x moves the cursor from
    // 10 to 10 + 8 = 18.
    draw("#M0#B4#C4x");
    EXPECT_EQ(txt_window.draw_mode, 0);
    EXPECT_EQ(txt_window.ink, 9);
    EXPECT_EQ(txt_window.paper, 9);
    // The next text goes on where the last one left the cursor.
    EXPECT_EQ(txt_window.cursor_x, 18);
    // A value that is not 0, so that the reset by the next load can be seen.
    txt_shared_value = 77;
    const int16_t perm = mem_heaps[1].count;
    txt_free_str_file();
    EXPECT_EQ(txt_file.text, nullptr);
    EXPECT_EQ(mem_heaps[1].count, perm - 1);
    load({{0, "A", -1, {"a"}}});
    EXPECT_EQ(mem_heaps[1].count, perm);
    const TextWindow& w = txt_window;
    EXPECT_EQ(w.x0, 0);
    EXPECT_EQ(w.y0, 0);
    EXPECT_EQ(w.x1, 319);
    EXPECT_EQ(w.y1, 199);
    EXPECT_EQ(w.cursor_x, 0);
    EXPECT_EQ(w.cursor_y, 0);
    EXPECT_EQ(w.draw_mode, 1);
    EXPECT_EQ(w.ink, 15);
    EXPECT_EQ(w.paper, 0);
    EXPECT_EQ(txt_shared_value, 0);
    for (int16_t n = 0; n < 16; ++n) EXPECT_EQ(w.colour_map[n], n);
    // An entry nobody has set points at the shared value, so drawing it gives 0 and follows no
    // null pointer.
    for (int32_t* e : w.number_table) EXPECT_EQ(e, &txt_shared_value);
    // The target and the fonts stay.
    EXPECT_EQ(w.target, screen_);
    EXPECT_EQ(w.font[1], f6_);
}

TEST_F(Text, FilesThatCannotBeLoaded) {
    struct Case {
        const char* label;
        uint32_t size;  // of T.STR; 0: none there
        bool soft;
        int16_t code;  // 1: loaded
        const char* text;
    } cases[] = {
        {"65,503 bytes load", 65503, false, 1, ""},
        // Once read with a count that wrapped into a block too small.
        {"65,504 bytes are refused with the caller's name", 65504, false, -20, "t"},
        {"100,000 bytes", 100000, false, -20, "t"},
        {"missing: the file layer's error", 0, false, -1, "T.STR"},
        {"missing, failures returned: nothing loaded", 0, true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        txt_free_str_file();
        lib_config.lib_flags = c.soft ? LIB_RETURN_FAILURES : 0;
        if (c.size) {
            // No byte is an end mark, so a file that loads must give a text as long as the file.
            Bytes b(c.size, 'x');
            disk_->put("T.STR", b);
        } else {
            disk_->remove("T.STR");
        }
        // Counted after the old text is freed: a load that succeeds adds one block, and one that
        // fails must add none.
        const int16_t perm = mem_heaps[1].count;
        auto o = Disk::run([] { txt_load_str_file("t"); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, c.text);
        // A missing file with failures returned also ends with code 1, so the code alone does not
        // tell that a text is there.
        const bool loaded = c.code == 1 && c.size;
        EXPECT_EQ(txt_file.text != nullptr, loaded);
        EXPECT_EQ(mem_heaps[1].count, perm + (loaded ? 1 : 0));
        if (loaded) {
            EXPECT_EQ(strlen(txt_file.text), c.size);
        }
    }
    lib_config.lib_flags = 0;
}

// --- Copy and numbers ---------------------------------------------------------

TEST_F(Text, BodiesCopyOutAsOneLine) {
    // max counts the bytes taken, line ends among them, and those are dropped afterwards. With max
    // 4 the bytes A, B, CR and LF use it up, and the line is AB.
    struct Case {
        const char* label;
        std::string text;
        int16_t max;
        const char* line;
    } cases[] = {
        {"two lines", "AB\r\nCD\r\n]\r\n", 128, "ABCD"},
        {"cut at max", "ABCDEF\r\n]", 3, "ABC"},
        {"line ends do not count once copied", "AB\r\nCD\r\n]", 4, "AB"},
        // The first byte is taken before the closing line is looked for.
        {"an empty body: the first byte taken", "\r\n]\r\n", 128, "]"},
        {"max 1: the first byte", "XYZ\r\n]", 1, "X"},
        // A buffer of max + 1 bytes: with max 0 only the end.
        {"max 0", "XYZ\r\n]", 0, ""},
        {"no closing line: to the text's end", "open body", 128, "open body"},
        {"an empty text", "", 128, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> exact(c.text.begin(), c.text.end());
        exact.push_back(0);
        EXPECT_EQ(copy_out(exact.data(), c.max), c.line);
    }
}

TEST_F(Text, NumberListsFillTheCallersArrays) {
    // Numbers go across the arrays and then down a row; a comma or a line end stores one. In
    // "1,\r\n2," with one array the comma stores 1 in row 0 and the CR a 0 in row 1, so the 2
    // would need row 2 and a two-row list is refused. Values keep 16 bits: -5 gives 65531, and
    // 70000 gives 70000 - 65536 = 4464.
    struct Case {
        const char* label;
        std::string body;  // closed by the "]" line
        int arrays;
        int16_t rows;
        std::vector<std::vector<int>> expect;  // per array, -1 for untouched
        int16_t code;                          // 1: no fatal error
    } cases[] = {
        {"two rows of three", "1,2,3\r\n4,5,6,", 3, 4, {{1, 4, -1, -1}, {2, 5, -1, -1}, {3, 6, -1, -1}}, 1},
        {"the last value before the closing line is dropped", "1,2,3\r\n4,5,6", 3, 4,
         {{1, 4, -1, -1}, {2, 5, -1, -1}, {3, -1, -1, -1}}, 1},
        {"two arrays: a row wraps", "1,2,3,4,", 2, 4, {{1, 3, -1, -1}, {2, 4, -1, -1}}, 1},
        {"a label sets the row", "5:7,8,", 2, 8, {{-1, -1, -1, -1, -1, 7, -1, -1}, {-1, -1, -1, -1, -1, 8, -1, -1}}, 1},
        {"row-column label", "2-1:9,", 2, 4, {{-1, -1, -1, -1}, {-1, -1, 9, -1}}, 1},
        {"blanks do not end a token", "1 2,\t3 4,", 2, 2, {{12, -1}, {34, -1}}, 1},
        {"an empty line stores 0", "1,\r\n\r\n2,", 1, 4, {{1, 0, 0, 2}}, 1},
        {"signs; low 16 bits", "-5,+7,70000,", 3, 1, {{65531}, {7}, {4464}}, 1},
        {"letters are skipped", "x1y,", 1, 1, {{1}}, 1},
        {"a seventh number", "1,2,3,4,5,6,7,", 6, 1, {{1}, {2}, {3}, {4}, {5}, {6}}, -22},
        // The arrays hold rows entries: a row past them is a bad list.
        {"a row past the arrays", "1\r\n2\r\n3\r\n", 1, 2, {{1, 2}}, -22},
        {"a comma, then the CR: a 0 on the next row", "1,\r\n2,", 1, 2, {{1, 0}}, -22},
        {"a label past the arrays", "9:1,", 1, 4, {{-1, -1, -1, -1}}, -22},
        {"a label's column past six", "0-6:1,", 6, 1, {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}}, -22},
        {"a label's column with no array", "0-2:1,", 2, 1, {{-1}, {-1}}, -22},
        {"up to the row count's last row", "1\r\n2\r\n", 1, 2, {{1, 2}}, 1},
        // 35 zeros and a 7: the token keeps 31 bytes.
        {"an over-long number is cut", std::string(35, '0') + "7,", 1, 1, {{0}}, 1},
        {"an over-long label is cut", std::string(20, '0') + "1:5,", 2, 4, {{5, -1, -1, -1}, {-1, -1, -1, -1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::vector<uint16_t>> a(6);
        uint16_t* p[6] = {};
        for (int i = 0; i < c.arrays; ++i) {
            // 0xFFFF marks an element as untouched, written as -1 in the expected lists. Each
            // array has exactly rows entries, so a store past them lands outside its block.
            a[size_t(i)].assign(size_t(c.rows), 0xFFFF);
            p[i] = a[size_t(i)].data();
        }
        std::string t = c.body + "\r\n]\r\n";
        std::vector<char> exact(t.begin(), t.end());
        exact.push_back(0);
        // Arrays beyond the case's count are null; the columns in use end at the first null one.
        auto o = Disk::run([&] { txt_parse_numbers(exact.data(), p[0], p[1], p[2], p[3], p[4], p[5], c.rows); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, "");
        // Checked after a refusal too: what was stored before the bad item stays, and nothing
        // after it is stored.
        for (size_t i = 0; i < c.expect.size(); ++i)
            for (size_t r = 0; r < c.expect[i].size(); ++r)
                EXPECT_EQ(a[i][r], c.expect[i][r] < 0 ? 0xFFFF : c.expect[i][r]) << "a" << i << "[" << r << "]";
    }
}

TEST_F(Text, NumberListsEndAtTheTextsEnd) {
    // No closing line: the list ends with the text.
    const char open[] = "1,2,\r\n3,";
    std::vector<char> exact(open, open + sizeof open);
    uint16_t a0[4] = {}, a1[4] = {};
    txt_parse_numbers(exact.data(), a0, a1, nullptr, nullptr, nullptr, nullptr, 4);
    EXPECT_EQ(a0[0], 1);
    EXPECT_EQ(a1[0], 2);
    // The 2 filled the second array, so the list had moved on to row 1. The CR stores a 0 there,
    // and the 3 goes to row 2.
    EXPECT_EQ(a0[1], 0);
    EXPECT_EQ(a0[2], 3);
    const char empty[] = "";
    txt_parse_numbers(empty, a0, a1, nullptr, nullptr, nullptr, nullptr, 4);
    // An empty text stores nothing, so the arrays keep the values from before.
    EXPECT_EQ(a0[0], 1);
}

// --- Tokens -------------------------------------------------------------------

TEST_F(Text, TokensAreNumbersOrCommands) {
    // A number gives its value, a command the negative of its first character, and another word 0.
    // The byte that ends a token is taken with it: " 12\t\r\n34 " has 9 bytes and the position
    // ends at 9.
    struct Case {
        const char* label;
        std::string text;
        std::vector<int16_t> tokens;
        size_t end;  // where the parse position is left
    } cases[] = {
        {"numbers", " 12\t\r\n34 ", {12, 34}, 9},
        {"a letter with a colon", "C: 5", {-'C', 5}, 4},
        {"a hash alone and with more", "# #X", {-'#', -'#'}, 4},
        {"a word: 0", "ab,", {0}, 3},
        {"a minus separates", "3-4", {3, 4}, 3},
        {"a TAB inside does not end it", "1\t2 5", {1, 5}, 5},
        {"low 16 bits", "65537 ", {1}, 6},
        {"at the text's end: 0, and the position stays", "", {0, 0}, 0},
        // Collected up to its end, kept up to 127 bytes.
        {"an over-long token is cut", std::string(200, '9') + ":", {-'9'}, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<char> exact(c.text.begin(), c.text.end());
        exact.push_back(0);
        // txt_next_token has no argument; it reads from parse_pos and moves it on, so the calls
        // below continue one another. At the closing 0 the position stays, and further calls give
        // 0 again.
        txt_window.parse_pos = exact.data();
        for (int16_t t : c.tokens) EXPECT_EQ(txt_next_token(), t);
        EXPECT_EQ(size_t(txt_window.parse_pos - exact.data()), c.end);
    }
}

// --- Drawing ------------------------------------------------------------------

TEST_F(Text, CharactersAdvanceWrapAndAlign) {
    // This section is not drawn. Loading it gives the window its default ink 15, transparent paper
    // and fresh tables.
    load({{0, "A", -1, {"a"}}});
    // Centring starts half the window's width from x0, less half of n - 1 cells: 77 + 87 - 4 = 160
    // for OK, 0 + 160 - 8 = 152 for ABC. Right-aligned text starts n cells before x1: 251 - 16 =
    // 235. A 40th character would reach 320, past x1 = 319, so it wraps.
    struct Case {
        const char* label;
        int16_t x0, x1;
        std::string body;
        int y;
        int x;              // the first character's x on row y
        const char* chars;  // row y's characters
    } cases[] = {
        {"centred", 77, 251, "#JOK\r", 0, 160, "OK"},
        {"right-aligned", 77, 251, "#R42\r", 0, 235, "42"},
        {"centred: n - 1 in the second half", 0, 319, "#JABC\r", 0, 152, "ABC"},
        {"39 characters a line", 0, 319, std::string(40, 'A'), 0, 0, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"the 40th starts the next line", 0, 319, std::string(39, 'A') + "B", 8, 0, "B"},
        {"CR to x0, LF one line down", 16, 200, "AB\r\nCD", 8, 16, "CD"},
        {"CR alone stays on the row", 16, 200, "AB\rC", 0, 16, "CB"},
        {"LF alone keeps x", 16, 200, "AB\nC", 8, 32, "C"},
        {"#H to the corner", 16, 200, "\n\nAB#HC", 0, 16, "C"},
        {"#L: tokens from the corner, on after the ending byte", 16, 200, "#L 8 16 XY", 16, 24, "XY"},
        {"#T: one token", 16, 200, "AB#T40,Z", 0, 16, "ABZ"},
        {"#T's character", 16, 200, "AB#T40,Z", 0, 16 + 40, nullptr},
        {"control bytes are skipped", 0, 319, "A\x01\x1f" "B", 0, 0, "AB"},
        {"bytes 128 and above are characters", 0, 319, "\x80\xff", 0, 0, "\x80\xff"},
        {"an unknown command is skipped with its #", 0, 319, "A#ZB##C", 0, 0, "ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(0);
        window(c.x0, 0, c.x1, 199);
        draw(c.body);
        if (c.chars) {
            EXPECT_EQ(line(c.y), c.chars);
        }
        // The case for #T's character has no string to compare, so it asks only that some
        // character starts at x. In "AB\rC" the paper is transparent and A's pixels remain, but
        // 0x43 covers the bits of 0x41, so the cell still reads as C.
        auto v = cells(c.y);
        bool found = false;
        for (const Cell& cell : v) found |= cell.x == c.x;
        EXPECT_TRUE(found) << "no character at x " << c.x;
        if (c.chars) {
            EXPECT_EQ(first_x(c.y), c.x);
        }
    }
    expect_nothing_kept();
}

TEST_F(Text, RightAlignedLinesDoNotWrapUntilTheirCR) {
    load({{0, "A", -1, {"a"}}});
    fill(0);
    window();
    // 45 characters from x = 319 - 360: the first six fall left of the
    // surface, none wraps; after the CR the next line wraps again.
    draw("#R" + std::string(45, 'R') + "\r\n" + std::string(40, 'W'));
    EXPECT_EQ(line(0), std::string(39, 'R'));
    // The seventh character starts at -41 + 6 * 8 = 7. The sixth starts at -1, so its origin dot
    // is cut off and cells does not see it.
    EXPECT_EQ(first_x(0), 7);
    EXPECT_EQ(line(8), std::string(39, 'W'));
    EXPECT_EQ(line(16), "W");
    EXPECT_EQ(first_x(16), 0);
}

TEST_F(Text, NumberEntriesAreDrawnInDecimal) {
    load({{0, "A", -1, {"a"}}});
    // The lowest value is written as a difference because 2147483648 does not fit an int.
    int32_t a = 1234, minus = -12, big = -2147483647 - 1;
    // The table keeps the address and not the value, so the variables have to outlive the drawing.
    txt_set_entry('A', &a);
    txt_set_entry(1, &minus);
    txt_set_entry(127, &big);
    // The byte after & is the entry's index, so 'A' means entry 65. In the last case 37 dots leave
    // room for two digits of 1234 on a 39-character line, and 34 goes to the next.
    struct Case {
        const char* label;
        std::string body;
        std::string chars;
    } cases[] = {
        {"entry 65 by the letter A", "=&A=", "=1234="},
        {"an entry never set: 0", "&B", "0"},
        {"a negative value", "&\x01", "-12"},
        {"the lowest value", "&\x7f", "-2147483648"},
        {"an entry past 127 is skipped", "x&\x80y", "xy"},
        {"a nested text wraps like the rest", std::string(37, '.') + "&A", std::string(37, '.') + "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(0);
        window();
        draw(c.body);
        EXPECT_EQ(line(0), c.chars);
    }
    // The variable is read when the text is drawn.
    a = 7;
    fill(0);
    window();
    draw("&A");
    EXPECT_EQ(line(0), "7");
    expect_nothing_kept();
    // Entries and colour indexes past the tables change nothing.
    txt_set_entry(128, &a);
    txt_set_entry(-1, &a);
    txt_set_colour_map(16, 3);
    txt_set_colour_map(-1, 3);
    for (int16_t n = 0; n < 16; ++n) EXPECT_EQ(txt_window.colour_map[n], n);
}

TEST_F(Text, ColoursFontsAndPaper) {
    load({{0, "A", -1, {"a"}}});
    txt_set_colour_map(5, 3);
    txt_set_colour_map(10, 9);
    txt_set_colour_map(4, 12);
    struct Case {
        const char* label;
        std::string body;
        uint8_t ink;
        const char* chars;
        int paper_pixels;  // of colour 12
    } cases[] = {
        {"#C 5 through the map", "#C5X", 3, "X", 0},
        {"#C A is entry 10", "#CAX", 9, "X", 0},
        {"the default ink", "X", 15, "X", 0},
        // 'X' is 0x58: three bits on its second row, one on its first.
        {"#M 0: opaque paper", "#B4#M0X", 15, "X", 64 - 4},
        {"#B alone leaves transparent paper", "#B4X", 15, "X", 0},
        {"#C with a lower-case digit is skipped", "#CaX", 15, "X", 0},
        {"#C with a digit past F is skipped", "#CGX", 15, "X", 0},
        {"#B past the map is skipped", "#Bz#M0X", 15, "X", 64 - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(kBack);
        window();
        // Set by hand for each case, because ink, paper and mode last from one drawing to the
        // next. Paper 12 is counted below, so a skipped #B has to leave it in place.
        txt_window.ink = 15;
        txt_window.paper = 12;
        txt_window.draw_mode = 1;
        draw(c.body);
        EXPECT_EQ(line(0, c.ink), c.chars);
        // An opaque cell is 8 x 8 = 64 pixels, less the 4 of the X itself. With transparent paper
        // just those 4 pixels of the surface change.
        EXPECT_EQ(count(12), c.paper_pixels);
        // Transparent paper: the rest is as it was.
        if (!c.paper_pixels) {
            EXPECT_EQ(count(kBack), 320 * 200 - 4);
        }
    }
    // "#F1": font 1's 6 x 10 cells; "#F2" is skipped.
    fill(0);
    window();
    // Font 1 moves on 6 pixels a character and 10 a line, so C stands at (0, 10) and D at x 6. D
    // is in font 0 again, 8 wide, and since #F2 is skipped, E follows at 14 in the same font.
    draw("#F1AB\r\nC#F0D#F2E");
    EXPECT_EQ(at(0, 0), 15);
    EXPECT_EQ(at(6, 0), 15);
    EXPECT_EQ(at(0, 10), 15);  // C, a line of 10 down
    auto row10 = cells(10);
    ASSERT_EQ(row10.size(), 3u);
    // The code of the first cell is not checked: font 1 draws no code row, and a pixel of D's
    // falls within the eight columns read for C.
    EXPECT_EQ(row10[1].x, 6);
    EXPECT_EQ(row10[1].c, 'D');
    EXPECT_EQ(row10[2].x, 14);
    EXPECT_EQ(row10[2].c, 'E');
    // A font 1 that is not there is not taken.
    fill(0);
    txt_set_window(screen_, f8_, nullptr, 0, 0, 319, 199);
    draw("#F1AB");
    EXPECT_EQ(line(0), "AB");
}

TEST_F(Text, DrawingBlocksDrawRelativeToTheWindow) {
    load({{0, "A", -1, {"a"}}});
    txt_set_colour_map(2, 6);
    txt_set_colour_map(3, 11);
    struct Pixel {
        int x, y;
        uint8_t c;
    };
    // Coordinates count from the window's corner (30, 40), both ends included. The first case has
    // 11 pixels across, 10 more down since the corner is shared, and a 6 x 6 square of 36. The
    // outline of 4 x 3 has 12 - 2 = 10.
    struct Case {
        const char* label;
        std::string body;
        std::vector<Pixel> pixels;
        std::vector<std::pair<uint8_t, int>> counts;
    } cases[] = {
        {"two segments and a 6 x 6 square",
         "#> C: 2 L: 10 10 20 10 20 20 R: 0 0 5 5 #",
         {{40, 50, 6}, {50, 50, 6}, {50, 60, 6}, {45, 50, 6}, {30, 40, 6}, {35, 45, 6}, {36, 45, kBack}, {39, 50, kBack}},
         {{6, 11 + 10 + 36}}},
        {"an outline", "#> C: 3 B: 1 1 4 3 #",
         {{31, 41, 11}, {34, 41, 11}, {31, 43, 11}, {34, 43, 11}, {32, 42, kBack}, {33, 42, kBack}},
         {{11, 10}}},
        {"a polyline ends at an x of 0", "#> C: 2 L: 5 5 5 9 0 0 #", {{35, 45, 6}, {35, 49, 6}, {30, 40, kBack}},
         {{6, 5}}},
        {"other tokens are skipped", "#> 17 X: 4 C: 2 R: 1 1 1 1 #", {{31, 41, 6}}, {{6, 1}}},
        {"before its C: the ink", "#> R: 0 0 1 0 #", {{30, 40, 15}, {31, 40, 15}}, {{15, 2}}},
        // The text goes on at the byte that ended the "#": here the blank.
        {"text after the block", "#> C: 2 R: 1 1 1 1 # Z", {{31, 41, 6}}, {{6, 1}}},
        {"no # before the text's end", "#> C: 2 R: 0 0 2 0", {{32, 40, 6}}, {{6, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(kBack);
        window(30, 40, 300, 190);
        // The search starts at 2 to pass the # of "#>". Without a closing # the text gets no
        // closing line either, so that the block runs into the text's end.
        const bool open = c.body.find('#', 2) == std::string::npos;
        draw(c.body, 0, open);
        for (const Pixel& p : c.pixels) EXPECT_EQ(at(p.x, p.y), p.c) << p.x << "," << p.y;
        // Counted over the whole surface, so a stray pixel outside the listed points is noticed
        // too.
        for (auto [colour, n] : c.counts) EXPECT_EQ(count(colour), n);
    }
    // The blank after the block draws, then Z: the cursor did not move.
    fill(0);
    window(30, 40, 300, 190);
    draw("#> C: 2 R: 0 0 0 0 # Z");
    EXPECT_EQ(line(40), " Z");
    EXPECT_EQ(first_x(40), 30);
    // A "#" at the line's end: its CR goes on, to x0.
    fill(0);
    window(30, 40, 300, 190);
    // The CR ended the # token but still works as a CR, so C lands on A at x0. Its bits cover A's,
    // and the cell reads as C.
    draw("AB#> #\rC");
    EXPECT_EQ(line(40), "CB");
    expect_nothing_kept();
}

TEST_F(Text, TheCursorCellIsSavedUnderlinedAndPutBack) {
    load({{0, "A", -1, {"a"}}});
    // The pattern has the colours 1 to 13, so the cursor's ink 14 and the cleared cell's 0 cannot
    // be mistaken for it.
    for (int i = 0; i < 320 * 200; ++i) screen_->pixels[i] = uint8_t(i % 13 + 1);
    const std::vector<uint8_t> before(screen_->pixels, screen_->pixels + 320 * 200);
    window(10, 20, 200, 150);
    txt_window.ink = 14;
    // txt_cursor_show saves the pixels under the cursor here before it draws, and txt_cursor_hide
    // puts them back, so the two calls have to come in pairs.
    txt_window.cursor_cell = gx_create_surface(19, 16, 16, 0);
    gx_clear(txt_window.cursor_cell);
    txt_cursor_show();
    // The underline is the last row of the 8 x 8 character, 20 + 7 = 27, and runs from x 10 to 17.
    // The pixels on either side are checked as well.
    for (int x = 9; x <= 18; ++x) EXPECT_EQ(at(x, 27), x >= 10 && x <= 17 ? 14 : before[27 * 320 + x]) << x;
    EXPECT_EQ(at(10, 26), before[26 * 320 + 10]);
    // The cell holds what was on the surface before the line was drawn: its row 7 has the old
    // pixel of row 27.
    EXPECT_EQ(txt_window.cursor_cell->pixels[7 * 16 + 0], before[27 * 320 + 10]);
    txt_cursor_hide();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen_->pixels));
    // At the surface's edges the cell is cut, and still put back.
    for (auto [x, y] : {std::pair{-4, -3}, std::pair{316, 196}, std::pair{-20, 300}}) {
        txt_window.cursor_x = int16_t(x);
        txt_window.cursor_y = int16_t(y);
        txt_cursor_show();
        txt_cursor_hide();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), screen_->pixels)) << x << "," << y;
    }
    gx_free_surface(txt_window.cursor_cell);
    txt_window.cursor_cell = nullptr;
    // Drawing leaves no cursor behind.
    window(10, 20, 200, 150);
    // These bytes move the cursor and set a colour but draw no character, so the whole surface
    // must be as before.
    draw("#C5\n\r#H\n");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen_->pixels));
}

TEST_F(Text, TheTypewriterWaitsARetraceAndClicksEachCharacter) {
    load({{0, "A", -1, {"a"}}});
    pc::watch_port_writes(0x42);
    pc::watch_port_writes(0x61);
    struct Case {
        int16_t mode;
        size_t clicks;
    } cases[] = {{1, 3}, {0, 0}, {2, 0}};
    uint64_t mode1_ps = 0, mode0_ps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fill(0);
        window();
        // The log is cleared for each case, so the counts below belong to one drawing.
        pc::clear_port_write_log();
        const uint64_t t0 = pc::now_ps();
        // Three characters and a blank, which waits but does not click.
        draw("AB C", c.mode);
        const uint64_t spent = pc::now_ps() - t0;
        if (c.mode == 1) mode1_ps = spent;
        if (c.mode == 0) mode0_ps = spent;
        size_t tone_writes = 0, gate_off = 0;
        for (const pc::PortWrite& w : pc::port_write_log()) {
            tone_writes += w.port == 0x42;
            // Bits 0 and 1 of port 0x61 gate the timer into the speaker and switch its output, so
            // a write with both clear is silence.
            gate_off += w.port == 0x61 && !(w.value & 3);
        }
        // 3,000 Hz: the divisor 397, low byte then high.
        EXPECT_EQ(tone_writes, 2 * c.clicks);
        if (c.clicks) {
            std::vector<uint8_t> v;
            for (const pc::PortWrite& w : pc::port_write_log())
                if (w.port == 0x42) v.push_back(w.value);
            EXPECT_EQ(v[0], 397 & 0xFF);
            EXPECT_EQ(v[1], 397 >> 8);
        }
        // The speaker is turned off after every character, in every mode.
        EXPECT_EQ(gate_off, 4u);
        EXPECT_EQ(pc::inb(0x61) & 3, 0);
        EXPECT_EQ(line(0), "AB C");
    }
    // Four retraces at 70 a second.
    EXPECT_GT(mode1_ps, mode0_ps + 3 * 14 * pc::kPsPerMs);
    expect_nothing_kept();
}

TEST_F(Text, DrawingStopsAtTheTextsEndAndClipsAtTheSurface) {
    load({{0, "A", -1, {"a"}}});
    // A null means that the row is not compared. Such a case checks that a command cut off by the
    // text's end returns without reading past it.
    struct Case {
        const char* label;
        std::string text;  // no closing line
        const char* chars;
    } cases[] = {
        {"no closing line", "AB", "AB"},
        {"a # as the last byte", "AB#", "AB"},
        {"#C as the last bytes", "AB#C", "AB"},
        {"an & as the last byte", "AB&", "AB"},
        {"#R, #J, #L and #T at the end", "A#R", nullptr},
        {"#J", "A#J", nullptr},
        {"#L", "A#L 5", nullptr},
        {"#T", "A#T", nullptr},
        {"#> at the end", "A#>", "A"},
        {"an empty text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fill(0);
        window();
        draw(c.text, 0, true);
        if (c.chars) {
            EXPECT_EQ(line(0), c.chars);
        }
    }
    // Text past the surface's bottom and left of it is cut by the glyph
    // routine; the window's bottom is not tested.
    fill(0);
    window(0, 0, 319, 100);
    // The row 196 is past the window's bottom at 100 and is drawn all the same. The two line feeds
    // take DEF to 212, below the surface, where all of it is cut.
    draw("#L 0 196 ABC\r\n\nDEF");
    EXPECT_EQ(line(196), "ABC");
    fill(0);
    window(-4, 0, 319, 199);
    // A starts at -4, so its origin dot is off the surface. B follows at -4 + 8 = 4 and is drawn
    // whole.
    draw("AB");
    EXPECT_EQ(at(4, 0), 15);
    EXPECT_EQ(at(4, 1), 0);  // 'B' = 0x42: its second row at 5 and 10
    EXPECT_EQ(at(5, 1), 15);
    expect_nothing_kept();
}

TEST_F(Text, ATypicalScreenTextFromTheFile) {
    // The three body lines stand 8 pixels apart from the window's top at 10, so rows 10 and 18 are
    // read for the first two. "#L 0 30" counts from the corner and puts the last at x 20, y 40.
    load({{0, "MSG_", 3, {"#C5#JCAPITAL", "#R&A", "#L 0 30 #B4#M0OK"}}});
    int32_t capital = 2808000;
    txt_set_entry('A', &capital);
    txt_set_colour_map(5, 3);
    fill(0);
    window(20, 10, 179, 100);
    txt_draw_formatted(txt_find_section(0, "MSG_", 3), 0);
    // Centred: 20 + 80 - 8 * 6 / 2.
    EXPECT_EQ(line(10, 3), "CAPITAL");
    EXPECT_EQ(first_x(10, 3), 20 + 80 - 24);
    // "#R&A": two bytes, so the digits start 16 left of x1, and they wrap:
    // the nested text clears the no-wrap state.
    EXPECT_EQ(line(18, 3), "28");
    EXPECT_EQ(first_x(18, 3), 179 - 16);
    EXPECT_EQ(line(26, 3), "08000");
    EXPECT_EQ(first_x(26, 3), 20);
    EXPECT_EQ(line(40, 3), "OK");
    EXPECT_EQ(first_x(40, 3), 20);
    // Opaque paper fills two cells of 64 pixels except where ink is: one origin dot and the bits
    // of the code. O (0x4F) has 5 bits and K (0x4B) has 4, which leaves 128 - 6 - 5 = 117.
    EXPECT_EQ(count(4), 2 * 64 - (1 + __builtin_popcount('O')) - (1 + __builtin_popcount('K')));
    expect_nothing_kept();
}

TEST(StrWriter, KeysBodiesAndTheEnd) {
    EXPECT_EQ(tools::str_key(0, "MSG_", 3), "TEXT MSG_0003");
    EXPECT_EQ(tools::str_key(1, "PLAN"), "GRAPH PLAN");
    EXPECT_EQ(tools::str_key(2, "SATEL", 12), "DATA SATEL0012");
    // The builder takes LF and CRLF alike and writes CRLF. The line end that closes the body adds
    // no empty line.
    const Bytes b = tools::str_file({tools::str_section(0, "A", -1, "x\ny\r\n"), tools::str_section(2, "D", 1, "1,")});
    EXPECT_EQ(std::string(b.begin(), b.end()),
              "TEXT A\r\n[\r\nx\r\ny\r\n]\r\nDATA D0001\r\n[\r\n1,\r\n]\r\n\x1a");
    const Bytes open = tools::str_file({{0, "A", -1, {"x"}}}, false);
    // Without the end mark the file ends with the line end after the ], which lets the loading
    // tests join two files into one text.
    EXPECT_EQ(open.back(), '\n');
}

}  // namespace
