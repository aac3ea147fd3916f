// The history browser's pieces: the index parser (fields, the bytes that
// end them, long fields cut, an odd field, the entry limit), a page's
// lines from the photo texts (LF dropped, a missing name, a text that
// ends early, a long line), the title drawn centred and cut to 20, a
// page's text drawn in its cells, and the flags' languages.
#include "orv/hub/info.h"

#include "orv/hub/tests/hub_fixture.h"
#include "orv/hub/tests/screen_fixture.h"
#include "orvlib/gx/pack.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Parsed {
    std::vector<std::string> titles, names;
};

Parsed parse(const std::string& text, int16_t max = INFO_ENTRIES) {
    static char titles[INFO_ENTRIES][INFO_TITLE_ROOM];
    static char names[INFO_ENTRIES][INFO_NAME_ROOM];
    const int16_t n = info_parse_index(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), titles,
                                       names, max);
    Parsed p;
    for (int16_t i = 0; i < n; ++i) {
        p.titles.push_back(titles[i]);
        p.names.push_back(names[i]);
    }
    return p;
}

TEST(HistoryIndex, FieldsAndWhatEndsThem) {
    const struct {
        std::string text;
        std::vector<std::string> titles, names;
    } cases[] = {
        {"", {}, {}},
        {"\r\n\r\n", {}, {}},
        {"First flight\r\nPHOTO1.CMP\r\nThe station\r\nPAGE2.TXT\r\n", {"First flight", "The station"},
         {"PHOTO1.CMP", "PAGE2.TXT"}},
        // LF alone, no end at all, and a byte from 0x80 up splitting a field.
        {"A\nB", {"A"}, {"B"}},
        {"Caf\xe9 noir\nX.CMP\n", {"Caf"}, {" noir"}},
        // A title without its name is no entry.
        {"One\nONE.CMP\nTwo\n", {"One"}, {"ONE.CMP"}},
        // Fields cut at 39 and 13 characters; the rest of them skipped.
        {std::string(45, 't') + "\n" + std::string(20, 'n') + "\nNext\nN.CMP\n",
         {std::string(39, 't'), "Next"},
         {std::string(13, 'n'), "N.CMP"}},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.titles, c.titles) << c.text;
        EXPECT_EQ(p.names, c.names) << c.text;
    }
}

TEST(HistoryIndex, AtMostTheEntriesAsked) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "T" + std::to_string(i) + "\r\nN" + std::to_string(i) + "\r\n";
    EXPECT_EQ(parse(text).titles.size(), size_t(INFO_ENTRIES));
    EXPECT_EQ(parse(text).titles.back(), "T49");
    EXPECT_EQ(parse(text, 3).names.back(), "N2");
}

struct Page {
    bool found;
    std::vector<std::string> lines;
};

Page page(const std::string& text, const char* name) {
    char lines[INFO_PAGE_LINES][INFO_LINE_ROOM + 1];
    memset(lines, 'x', sizeof lines);
    Page p;
    p.found = info_page_lines(text.data(), uint32_t(text.size()), name, lines) != 0;
    for (auto& l : lines) p.lines.push_back(l);
    return p;
}

TEST(HistoryPages, LinesAfterTheNamesLine) {
    std::string text = "intro\r\n#ONE.TXT here\r\n";
    for (int k = 0; k < 16; ++k) text += "line " + std::to_string(k) + "\r\n";
    Page p = page(text, "ONE.TXT");
    EXPECT_TRUE(p.found);
    for (int k = 0; k < INFO_PAGE_LINES; ++k) EXPECT_EQ(p.lines[size_t(k)], "line " + std::to_string(k));

    // LF bytes are dropped wherever they are; CR alone ends a line.
    p = page("TWO.TXT\ra\nb\rc\r", "TWO.TXT");
    EXPECT_EQ(p.lines[0], "ab");
    EXPECT_EQ(p.lines[1], "c");
    EXPECT_EQ(p.lines[2], "");

    // The first occurrence wins, inside another word too.
    p = page("xTHREE.TXTx\rfirst\rTHREE.TXT\rsecond\r", "THREE.TXT");
    EXPECT_EQ(p.lines[0], "first");
    EXPECT_EQ(p.lines[1], "THREE.TXT");

    // A missing name: all empty. A text that ends inside the page: the
    // lines stop there. A name on the last line with no CR: empty.
    p = page(text, "NONE.TXT");
    EXPECT_FALSE(p.found);
    for (const std::string& l : p.lines) EXPECT_EQ(l, "");
    p = page("END.TXT\r\npartial", "END.TXT");
    EXPECT_EQ(p.lines[0], "partial");
    EXPECT_EQ(p.lines[1], "");
    p = page("LAST.TXT", "LAST.TXT");
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.lines[0], "");
    // A line wider than the area keeps what fits.
    p = page("W.TXT\r" + std::string(80, 'w') + "\rnext\r", "W.TXT");
    EXPECT_EQ(p.lines[0], std::string(INFO_LINE_ROOM, 'w'));
    EXPECT_EQ(p.lines[1], "next");
}

TEST(HistoryLanguages, FlagsAndFiles) {
    const int16_t want[6] = {2, 1, 2, 4, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(info_flag_language[i], want[i]);
    EXPECT_STREQ(info_index_file(0), "ihisfr.dat");
    EXPECT_STREQ(info_index_file(2), "ihisgb.dat");
    EXPECT_STREQ(info_text_file(3), "photo.tsp");
    EXPECT_STREQ(info_text_file(4), "photo.tit");
    EXPECT_STREQ(info_text_file(1), "photo.tde");
}

class HistoryDraw : public hubtest::HubFixture {
protected:
    void TearDown() override {
        panel_font = nullptr;
        info_font = nullptr;
        info_entry_count = 0;
        info_entries[0] = {};
        info_text = nullptr;
        info_text_size = 0;
        HubFixture::TearDown();
    }
};

TEST_F(HistoryDraw, TitleCentredAndCut) {
    panel_font = font_;
    static char title[INFO_TITLE_ROOM] = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    static char name[INFO_NAME_ROOM] = "P.CMP";
    info_entries[0] = {title, name};
    info_entry_count = 1;
    EXPECT_EQ(info_title_x(25), 78);
    EXPECT_EQ(info_title_x(4), 142);
    info_print_title(0);
    EXPECT_STREQ(title, "ABCDEFGHIJKLMNOPQRST");
    // Twenty cells of 7 lit columns from x 78; the fill ends at 239.
    EXPECT_EQ(pixel(78, 0), 2);
    EXPECT_EQ(pixel(78 + 8 * 19 + 6, 0), 2);
    EXPECT_EQ(pixel(78 + 8 * 19 + 7, 0), 0);
    EXPECT_EQ(pixel(78 + 8 * 20, 0), 0);
    // A short title, centred.
    strcpy(title, "ABCD");
    info_print_title(0);
    EXPECT_EQ(pixel(141, 0), 0);
    EXPECT_EQ(pixel(142, 0), 2);
    EXPECT_EQ(pixel(100, 0), 0);
}

TEST_F(HistoryDraw, PageTextInItsCells) {
    info_font = font_;
    static char text[] = "P.TXT\r\nA B\r\n\r\nC\r\n";
    info_text = text;
    info_text_size = uint32_t(strlen(text));
    gx_fill_rect(gx_screen, 0, 0, 319, 199, 9);
    info_print_page_text("P.TXT");
    EXPECT_EQ(pixel(10, 13), 16);
    EXPECT_EQ(pixel(10 + 12, 13), 16);
    EXPECT_EQ(pixel(10 + 12 + 7, 13), 0);
    EXPECT_EQ(pixel(10, 13 + 22), 16);
    EXPECT_EQ(pixel(10, 13 + 11), 0);
    EXPECT_EQ(pixel(318, 172), 0);
    EXPECT_EQ(pixel(319, 172), 9);
    EXPECT_EQ(pixel(0, 13), 9);
    // A page that is not there: the area cleared, nothing drawn.
    info_print_page_text("Q.TXT");
    EXPECT_EQ(pixel(10, 13), 0);
    EXPECT_EQ(pixel(10, 13 + 22), 0);
}

// The flag screen and the browser with input scripts, each in a child.
class HistoryRun : public hubtest::ScreenFixture {
protected:
    struct Seen {
        int16_t language;
        uint8_t chosen;
        uint8_t title[160];  // row 4 of the title area, x 80..239
        uint8_t area[2];     // (11, 13), in the first text cell, and (200, 100)
        int16_t pack_open;
        uint8_t entries_left;
        uint8_t text_left;
    };
    Seen go(const std::string& script, const std::function<void()>& f, const std::string& index = "") {
        auto* out = stationtest::shared_record<Seen>();
        memset(out, 0, sizeof *out);
        const int status = run(script, [&] {
            for (const tools::PlayFile& file : tools::hub_info_files()) disk->put(file.name, file.data);
            disk->put("HIST.256", tools::hub_hist_pack());
            std::vector<tools::PackEntry> pack;
            for (const auto& v : {tools::hub_palettes(), tools::hub_info_palettes()})
                for (const tools::PlayFile& p : v) pack.push_back({p.name, p.data});
            pack_close();
            disk->put("ORV.256", tools::build_pack(pack));
            pack_open("ORV.256");
            if (!index.empty()) disk->put("IHISGB.DAT", std::vector<uint8_t>(index.begin(), index.end()));
            hub_pointer_sprite = pointer_sprite;
            lib_config.language = 2;
            info_language_chosen = 0;
            const int16_t blocks = int16_t(mem_heaps[0].count), surfaces = gx_surface_count;
            f();
            check(mem_heaps[0].count == uint16_t(blocks), "blocks left " + std::to_string(mem_heaps[0].count - blocks));
            check(gx_surface_count == surfaces, "surfaces left");
            out->language = lib_config.language;
            out->chosen = info_language_chosen;
            for (int x = 0; x < 160; ++x) out->title[x] = gx_screen->pixels[4 * 320 + 80 + x];
            out->area[0] = gx_screen->pixels[13 * 320 + 11];
            out->area[1] = gx_screen->pixels[100 * 320 + 200];
            out->pack_open = pack_state.handle >= 0;
            out->entries_left = info_entry_count != 0;
            out->text_left = info_text != nullptr;
        });
        EXPECT_EQ(status, -1) << report_->failure;
        EXPECT_EQ(report_->failure[0], 0) << report_->failure;
        Seen s = *out;
        stationtest::free_shared_record(out);
        return s;
    }
    static std::string at(int x, int y) {
        return "mouse move " + std::to_string(x) + " " + std::to_string(y) +
               "\nwait 100ms\nmouse click left\nwait 1500ms\n";
    }
    // The title's lit columns: how many, the first.
    static std::pair<int, int> lit(const Seen& s) {
        int n = 0, first = -1;
        for (int x = 0; x < 160; ++x)
            if (s.title[x] != 0) {
                ++n;
                if (first < 0) first = x + 80;
            }
        return {n, first};
    }
};

TEST_F(HistoryRun, EachFlagsLanguageAndNoSecondChoice) {
    const int16_t want[6] = {2, 1, 2, 4, 3, 0};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        const tools::HubFlagBox b = tools::hub_flag_box(f);
        // A click beside the flags first changes nothing.
        const Seen s = go("wait 1s\n" + at(5, 5) + at(b.x1 + 20, b.y1 + 15), [] { info_choose_language(); });
        EXPECT_EQ(s.language, want[f]);
        EXPECT_EQ(s.chosen, 1);
    }
    // Chosen once: the flags are not shown again (no click is needed).
    const Seen s = go("", [] {
        info_language_chosen = 1;
        lib_config.language = 4;
        info_choose_language();
    });
    EXPECT_EQ(s.language, 4);
}

TEST_F(HistoryRun, PagesTurnedAndTheBrowserClosed) {
    // Next three times from page 0 stays on the last (the 25-character
    // title, cut to 20 from x 78, over its missing text: an empty area).
    Seen s = go("wait 1s\n" + at(60, 5) + at(60, 5) + at(60, 5) + at(280, 5),
                [] {
        info_language_chosen = 1;
        info_menu();
        // What the control centre does after the menu.
        mus_stop();
        mou_free_cursor();
    });
    std::pair<int, int> t = lit(s);
    EXPECT_EQ(s.area[0], 0);
    EXPECT_EQ(s.area[1], 0);
    EXPECT_TRUE(s.pack_open);
    EXPECT_FALSE(s.entries_left);
    EXPECT_FALSE(s.text_left);
    const int last = t.second;
    EXPECT_GE(last, 80);  // 78 and 79 are the first glyph's, outside the sample
    EXPECT_LT(last, 90);
    // Previous on page 0 keeps the picture page (its colour 11 area) and
    // its short title, centred further right.
    s = go("wait 1s\n" + at(10, 5) + at(280, 5), [] {
        info_language_chosen = 1;
        info_menu();
        // What the control centre does after the menu.
        mus_stop();
        mou_free_cursor();
    });
    EXPECT_EQ(s.area[1], 11);
    t = lit(s);
    EXPECT_GT(t.second, 110) << t.first;
    // Next, next, previous: the text page.
    s = go("wait 1s\n" + at(60, 5) + at(60, 5) + at(10, 5) + at(280, 5), [] {
        info_language_chosen = 1;
        info_menu();
        // What the control centre does after the menu.
        mus_stop();
        mou_free_cursor();
    });
    EXPECT_EQ(s.area[1], 0);
    EXPECT_NE(s.area[0], 0) << lit(s).first << " " << lit(s).second;
}

TEST_F(HistoryRun, AnIndexWithoutEntriesClosesAtOnce) {
    const Seen s = go("", [] {
        info_language_chosen = 1;
        info_menu();
        // What the control centre does after the menu.
        mus_stop();
        mou_free_cursor();
    }, "\r\n\r\n");
    EXPECT_TRUE(s.pack_open);
    EXPECT_FALSE(s.entries_left);
    EXPECT_FALSE(s.text_left);
}

}  // namespace
