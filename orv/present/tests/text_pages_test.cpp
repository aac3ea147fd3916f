// The text pages: a table of scripts through pres_text_line, each page's
// lines found on the text surface at each flush (where, how wide, in which
// font); the two flushes: the first makes the page and shows nothing, a
// later one reveals the page and waits (go's 2,000 ms and no abort check,
// the introduction's 1,000 ms and its check).
#include "orv/present/tests/present_fixture.h"

#include "orvlib/gx/text.h"

#include <string>

namespace {

using namespace presenttest;

// Glyphs 8 wide: the small font's rows 0..5 of 8 solid, the big one's
// 0..13 of 16; the space empty.
Bytes solid_font(uint8_t height, uint8_t rows) {
    Bytes glyphs;
    for (int c = 32; c < 128; ++c)
        for (int r = 0; r < height; ++r) glyphs.push_back(c != 32 && r < rows ? 0xFF : 0);
    return tools::build_let(8, height, 32, 127, glyphs);
}

struct Line {
    int x1, y1, x2, y2;
    bool operator==(const Line&) const = default;
};
using Page = std::vector<Line>;

std::string text(const std::vector<Page>& pages) {
    std::string s;
    for (const Page& p : pages) {
        s += "[";
        for (const Line& l : p)
            s += "(" + std::to_string(l.x1) + "," + std::to_string(l.y1) + "-" + std::to_string(l.x2) + "," +
                 std::to_string(l.y2) + ")";
        s += "]";
    }
    return s;
}

class TextPages : public PresentFixture {
protected:
    void SetUp() override {
        PresentFixture::SetUp();
        disk->put("SMALL.LET", solid_font(8, 6));
        disk->put("BIG.LET", solid_font(16, 14));
        pres_page.small_font = small_ = font_load("SMALL.LET");
        pres_page.big_font = big_ = font_load("BIG.LET");
    }
    void TearDown() override {
        pres_free_page();
        font_free(small_);
        font_free(big_);
        PresentFixture::TearDown();
    }
    // The bands of rows holding colour 13 on the text surface, each with
    // its leftmost and rightmost pixel.
    static Page lines_on_text() {
        Page p;
        const GxSurface* t = pres_page.text;
        for (int y = 0; y < 200; ++y) {
            int x1 = -1, x2 = -1;
            for (int x = 0; x < 320; ++x)
                if (t->pixels[y * 320 + x] == 13) {
                    if (x1 < 0) x1 = x;
                    x2 = x;
                }
            if (x1 < 0) continue;
            if (!p.empty() && p.back().y2 == y - 1 && p.back().x1 == x1 && p.back().x2 == x2)
                p.back().y2 = y;
            else
                p.push_back({x1, y, x2, y});
        }
        return p;
    }
    static std::vector<Page>& pages() {
        static std::vector<Page> v;
        return v;
    }
    // The script run to its end with a flush that records the page; the
    // last page is what is left on the text surface.
    void run(const std::string& script) {
        pages().clear();
        pres_page.flush = pres_flush_page;
        pres_page.not_first = 0;
        pres_put_line(0, nullptr);
        pres_page.not_first = 1;
        pres_page.flush = [] {
            pages().push_back(lines_on_text());
            gx_clear(pres_page.text);
        };
        std::vector<char> bytes(script.begin(), script.end());
        bytes.push_back(0);
        for (char* p = bytes.data(); p;) p = pres_text_line(p);
        pages().push_back(lines_on_text());
        // The interpreter puts back every byte it changed.
        EXPECT_EQ(std::string(bytes.data(), script.size()), script);
    }
    Font* small_ = nullptr;
    Font* big_ = nullptr;
};

TEST_F(TextPages, Scripts) {
    // Five small glyphs: 40 pixels, 6 rows; five big: 40, 14 rows.
    struct Case {
        const char* label;
        std::string script;
        std::vector<Page> want;
        int16_t lines;  // the line counter at the end
    } cases[] = {
        {"an empty line advances one line", "\r\nABCDE\r\n", {{{140, 8, 179, 13}}}, 2},
        {"a lone LF-less CR line too", "\rABCDE\r", {{{140, 8, 179, 13}}}, 2},
        {"#C alone advances one line", "#C\r\nABCDE\r\n", {{{140, 8, 179, 13}}}, 2},
        {"#A then text starts the next page with it", "ABCDE\r\n#AFGHIJ\r\n",
         {{{140, 0, 179, 5}}, {{140, 0, 179, 5}}}, 1},
        {"#A CR LF: an empty first line", "ABCDE\r\n#A\r\nFGHIJ\r\n", {{{140, 0, 179, 5}}, {{140, 8, 179, 13}}}, 2},
        {"an unknown code is skipped", "#Z#GABCDE\r\n", {{{0, 0, 39, 5}}}, 1},
        {"left, right, centred", "#GABCDE\r\n#DABCDE\r\n#CABCDE\r\n",
         {{{0, 0, 39, 5}, {280, 8, 319, 13}, {140, 16, 179, 21}}}, 3},
        {"alignment stays until changed", "#DAB\r\nABCD\r\n", {{{304, 0, 319, 5}, {288, 8, 319, 13}}}, 2},
        {"a last line without CR is drawn and ends", "ABC\r\nABCDE", {{{148, 0, 171, 5}, {140, 8, 179, 13}}}, 2},
        {"mixed fonts: each line at its own height", "#pABCDE\r\n#pFGHIJ\r\n#PABCDE\r\n#pAB\r\n",
         {{{140, 0, 179, 5}, {140, 8, 179, 13}, {152, 24, 167, 29}, {140, 32, 179, 45}}}, 4},
        {"#F ends the script", "ABCDE\r\n#F\r\nFGHIJ\r\n", {{{140, 0, 179, 5}}}, 1},
        {"#F after other codes ends it too", "#G#FABCDE\r\n", {{}}, 0},
        {"#F inside a line is text", "AB#FC\r\n", {{{140, 0, 179, 5}}}, 1},
        {"a NUL where a line begins ends it", "ABCDE\r\n", {{{140, 0, 179, 5}}}, 1},
        {"a line below the surface is not drawn", std::string(25, '\r') + "ABCDE\r\n", {{}}, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pres_page.font = nullptr;
        pres_page.left = pres_page.right = 0;
        pres_page.line = 0;
        run(c.script);
        EXPECT_EQ(text(pages()), text(c.want));
        EXPECT_EQ(pres_page.line, c.lines);
    }
}

// The first flush makes the three surfaces from the screen and shows
// nothing, at once; a later one reveals background and text together and
// waits: go 2,000 ms without looking at the keys, the introduction 1,000
// ms and then its abort check.
TEST_F(TextPages, Flushes) {
    struct Case {
        const char* label;
        void (*flush)();
        double wait_ms;
        int checks;
    } cases[] = {{"go", go_flush_page, 2000, 0}, {"intro", pres_flush_page, 1000, 1}};
    static int checks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pres_free_page();
        checks = 0;
        pres_abort_check = [] { ++checks; };
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) gx_screen->pixels[y * 320 + x] = uint8_t(20 + (x + y) % 50);
        const std::vector<uint8_t> picture = screen_bytes();
        pres_page.flush = c.flush;
        pres_page.not_first = 0;
        gx_screen_blits = 0;
        uint64_t t0 = pc::now_ps();
        pres_put_line(0, nullptr);
        EXPECT_LT(ms_since(t0), 100.0) << "no wait";
        EXPECT_EQ(gx_screen_blits, 0u);
        ASSERT_NE(pres_page.page, nullptr);
        EXPECT_EQ(checks, 0);
        pres_page.not_first = 1;
        pres_page.font = nullptr;
        pres_page.left = pres_page.right = 0;
        char line[] = "ABCDE";
        pres_text_line(line);
        paint(0);
        bios_key(0x1E61);
        t0 = pc::now_ps();
        pres_put_line(0, nullptr);
        const double ms = ms_since(t0);
        EXPECT_GT(ms, c.wait_ms);
        EXPECT_LT(ms, c.wait_ms + 400);
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(kbd_poll(), 0x1E61) << "the key is left for the caller";
        // The page: the picture of the first flush, the line over it.
        EXPECT_EQ(px(140, 0), 13);
        EXPECT_EQ(px(139, 0), picture[139]);
        EXPECT_EQ(px(0, 100), picture[100 * 320]);
        EXPECT_EQ(pres_page.line, 0);
        // The text surface is empty again.
        EXPECT_EQ(count(pres_page.text, 13), 0);
    }
}

// The script loader leaves a 0 behind the file's bytes.
TEST_F(TextPages, TheScriptIsLoadedWithAZeroBehindIt) {
    disk->put("S.TXT", Bytes{'#', 'G', 'A', 'B'});
    char* s = pres_load_script("S.TXT");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), "#GAB");
    pres_text_line(s);
    mem_free(s);
}

}  // namespace
