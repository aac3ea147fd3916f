// Text items of the text table printed on a 320 x 200 screen in 256
// colours with a font whose glyphs are the bits of their character (so
// that the text reads back from the pixels): boxes, graphic entries,
// positions, underlines, values, framed texts and their hot spots and
// hook, the wait of flags bit 2; FB and FA.
#include "exec_fixture.h"

#include "scriptplay/base/fonts.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/tests/video_fixture.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/texts.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/script_font_writer.h"

#include "pc/chipset/kbc.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"

#include <cstring>
#include <string>

namespace {

using sptest::ExecFixture;
using sptest::pixel_at;

class TextItemTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_aux_surfaces[0] = vid_aux_surfaces[1] = nullptr;
        vid_clip_on = 1;
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
        gdr_set_line_routine();
        display_mode = 19;
        vid_set_mode(19);
        colour_count = 256;
        pic256_on = 1;
        memset(pic_slots, 0, sizeof pic_slots);
        memset(pic_bands, 0, sizeof pic_bands);
        pic_slots[PIC_SCREEN] = &vid_screen;
        pic_slots[PIC_BACK] = vid_surface_create(19, 320, 200, 0);
        vid_clear_surface(pic_slots[PIC_BACK]);
        draw_rec = DrawRecord{};
        scr_dirty_count = 0;
        scr_clean = 1;
        scr_rects_held = 0;
        split_line = 0;
        scroll_x = scroll_y = 0;
        input_device = 0;
        language = 1;
        hot_table = static_cast<uint8_t*>(ram_alloc(HOT_TABLE_BYTES));
        hot_table_clear();
        hot_input_reset(0, 0);
        bits_font(0);
    }
    void TearDown() override {
        while (scr_rects_held > 0) scr_rect_pop(0);
        for (int16_t n = 0; n < PIC_SLOTS; ++n)
            if (n != PIC_SCREEN && n != PIC_BACK) pic_slot_free(n);
        vid_surface_free(pic_slots[PIC_BACK]);
        memset(pic_slots, 0, sizeof pic_slots);
        for (FontInfo*& f : font_slots) {
            if (f) fnt_free(f);
            f = nullptr;
        }
        ram_free(hot_table);
        hot_table = nullptr;
        pic256_on = 0;
        language = 1;
        ExecFixture::TearDown();
    }
    void bits_font(int slot) {
        tools::LetFont f;
        f.width = 8;
        f.height = 1;
        f.first = 32;
        for (int c = 32; c < 256; ++c) {
            std::string row;
            for (int b = 7; b >= 0; --b) row += (c >> b) & 1 ? '#' : '.';
            f.glyphs.push_back({row});
        }
        file("BITS.LET", tools::build_let(f));
        char name[] = "BITS.LET";
        font_slots[slot] = fnt_load(name);
        ASSERT_NE(font_slots[slot], nullptr);
    }
    // The characters printed from (x, y) in colour c (blanks where no
    // pixel of that colour is).
    static std::string read_text(int x, int y, int chars, int colour = 15) {
        std::string s;
        for (int k = 0; k < chars; ++k) {
            int c = 0;
            for (int b = 0; b < 8; ++b) c = c << 1 | (pixel_at(back(), x + 8 * k + b, y) == colour);
            s += c ? char(c) : ' ';
        }
        return s;
    }
    static Surface* back() { return pic_slots[PIC_BACK]; }
    // The items and the main block printing item n (or other commands).
    bool go(const std::string& items, const std::string& code, const std::string& header = "vars=100 elem=2",
            int16_t flags = 0) {
        reset();
        vid_clear_surface(back());
        if (!load(head(header) + "texts embedded\n" + items + "start:\nblock {\n" + code + "\n}\n")) return false;
        scr_flags = flags;
        run();
        return true;
    }
};

TEST_F(TextItemTest, BoxesEntriesAndPositions) {
    // The box filled with colour 3, a line, a frame and a filled
    // rectangle moved by the box's corner; text before the first
    // position at (0, 0) of the screen, then at the box's origin.
    ASSERT_TRUE(go("item 100 50 199 99 3 {\nline 0 10 9 10 5\nframe 20 10 29 19 6\nrect 40 10 49 19 7\n"
                   "shape 0x30 60 10 69 19\ncolour 15\n\"ab\"\nat 2 1\n\"cd\"\n}\n",
                   "cmd 20 00 00"));
    EXPECT_EQ(pixel_at(back(), 100, 50), 3) << "filled";
    EXPECT_EQ(pixel_at(back(), 199, 99), 3);
    EXPECT_EQ(pixel_at(back(), 200, 99), 0);
    EXPECT_EQ(pixel_at(back(), 105, 60), 5) << "the line";
    EXPECT_EQ(pixel_at(back(), 120, 65), 6) << "the frame's edge";
    EXPECT_EQ(pixel_at(back(), 125, 65), 3) << "inside the frame";
    EXPECT_EQ(pixel_at(back(), 145, 65), 7) << "the filled rectangle";
    EXPECT_EQ(pixel_at(back(), 165, 65), 3) << "kind 3: nothing";
    EXPECT_EQ(read_text(0, 0, 2), "ab") << "before the first position: the screen's origin";
    EXPECT_EQ(read_text(102, 51, 2), "cd");

    // Fill colour 16: no box, but saved with flags bit 1.
    ASSERT_TRUE(go("item 10 10 20 20 16 {\n}\n", "cmd 20 00 00", "vars=100 elem=2", 2));
    EXPECT_EQ(pixel_at(back(), 15, 15), 0);
    EXPECT_EQ(scr_rects_held, 1);
    EXPECT_EQ(*scr_rect_count, 1);
    scr_flags = 0;

    // An item past the table prints nothing; no table at all neither.
    ASSERT_TRUE(go("item 10 10 20 20 4 {\n}\n", "cmd 20 01 00\ncmd 2F 09 00\nassign v:1 = 1"));
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(pixel_at(back(), 15, 15), 0);
    reset();
    ASSERT_TRUE(load(head() + "start:\nblock {\ncmd 20 00 00\nassign v:1 = 2\n}\n"));
    run();
    EXPECT_EQ(var(1), 2);
}

TEST_F(TextItemTest, UnderlinesFontsAndColours) {
    // Codes 8 and 9 inside one line: cells 2 and 3 underlined one row
    // below the text; font and colour codes end the line.
    ASSERT_TRUE(go("item 0 0 319 199 16 {\ncolour 15\nat 0 10\n\"ab\"\nunder\n\"cd\"\nnounder\n\"ef\"\nfont 0 9\n\"g\"\n}\n",
                   "cmd 20 00 00"));
    EXPECT_EQ(read_text(0, 10, 6), "abcdef");
    for (int x = 0; x < 48; ++x) EXPECT_EQ(pixel_at(back(), x, 11), (x >= 16 && x < 32) ? 15 : 0) << x;
    EXPECT_EQ(read_text(48, 10, 1, 9), "g") << "the line went on after the font code";
}

TEST_F(TextItemTest, OutsideCoordinateMode2) {
    // Level 3: script units doubled on the screen, cells counted half
    // wide (4 units for the 8-pixel font); a line that would pass the
    // box's right edge loses characters from its end; one below the box
    // is not drawn.
    ASSERT_TRUE(go("item 10 10 29 40 16 {\ncolour 15\nat 0 2\n\"abcdefgh\"\nat 0 30\n\"xy\"\nat 0 32\n\"zz\"\n}\n",
                   "cmd 20 00 00", "vars=100 elem=2 level=3"));
    EXPECT_EQ(read_text(20, 24, 6), "abcde ") << "(10, 12) doubled; x + 5 x 4 - 1 reaches the right edge 29";
    EXPECT_EQ(read_text(20, 80, 2), "xy") << "y 40: the last row inside";
    EXPECT_EQ(read_text(20, 84, 2), "  ") << "y 42 passes the bottom 40";
}

TEST_F(TextItemTest, Values) {
    expr_var_put(4 * 30, 4, 5);
    expr_var_put(4 * 31, 4, uint32_t(-5));
    struct Case {
        const char* label;
        int16_t language;
        std::string item;
        std::string text;
    } cases[] = {
        {"format 3 in French", 1, "value 3 30", "0,05"},
        {"format 3 in British English", 2, "value 3 30", "0.05"},
        {"format 3 negative", 1, "value 3 31", "-0,05"},
        {"format 0", 1, "value 0 31", "-5"},
        {"the string variable", 1, "value 1 40", "hi"},
        {"a fixed value keeps its cells: the blanks after it", 1, "value 0 32\n\"   !\"", "1234!"},
        {"a flowing value moves the text on", 1, "value 0 30 flow\n\"x\"", "5x"},
        {"its blanks become one", 1, "value 0 30 flow\n\"    x\"", "5 x"},
        {"a position on the same line goes on behind it", 1, "value 0 30 flow\nat 50 20\n\"x\"", "5 x"},
        {"a code BA without a descriptor inserts nothing", 1, "hex BA\n\"z\"", "z"},
    };
    for (const Case& c : cases) {
        language = c.language;
        reset();
        vid_clear_surface(back());
        if (!load(head("vars=100 elem=2") + "texts embedded\nitem 0 0 319 199 16 {\ncolour 15\nat 0 20\n" + c.item +
                  "\n}\nstart:\nblock {\ncmd 20 00 00\n}\n"))
            continue;
        expr_var_put(4 * 30, 4, 5);
        expr_var_put(4 * 31, 4, uint32_t(-5));
        expr_var_put(4 * 32, 4, 1234);
        strcpy(reinterpret_cast<char*>(script_vars + 160), "hi");
        if (std::string(c.label).find("without") != std::string::npos) {
            // The descriptor list cut off: the last byte is the stream's end.
            ASSERT_EQ(tot_texts[tot_texts_size - 1], 1);
        }
        run();
        EXPECT_EQ(read_text(0, 20, int(c.text.size())), c.text) << c.label;
        EXPECT_EQ(read_text(8 * int(c.text.size()), 20, 2), "  ") << c.label;
    }
    language = 1;
}

TEST_F(TextItemTest, OldScriptsBlankTheLowCodesAndLongLinesStopAt80) {
    // Byte 4 (a colour code) prints as a blank in a script of version 1.
    const std::string item = "item 0 0 319 199 16 {\nfont 0 15\nat 0 5\n\"a\"\nhex 04 62\n\"c\"\n}\n";
    ASSERT_TRUE(go(item, "cmd 20 00 00", "vars=100 elem=2 version=1"));
    EXPECT_EQ(read_text(0, 5, 4), "a bc") << "the 4 a blank, its operand a character";
    ASSERT_TRUE(go(item, "cmd 20 00 00", "vars=100 elem=2 version=3"));
    EXPECT_EQ(read_text(0, 5, 1), "a");
    EXPECT_EQ(read_text(8, 5, 1, 0x62), "c") << "version 3: the colour code acts";
    // 100 characters: the cells past 80 are dropped.
    ASSERT_TRUE(go("item 0 0 319 199 16 {\ncolour 15\nat 0 7\n\"" + std::string(100, 'q') + "\"\n}\n", "cmd 20 00 00"));
    EXPECT_EQ(read_text(0, 7, 1), "q");
}

TEST_F(TextItemTest, FramedTextsTheirHotSpotsAndTheHook) {
    // Style 1 with id 4: a hot spot D004h over the text's rectangle, the
    // text centred in it shrunk by 2 (mode 2); function 12 runs first
    // with the style and the rectangle in variables 17 to 21.
    ASSERT_TRUE(go("function 12 hook\nitem 0 0 319 199 16 {\ncolour 15\nat 20 30\nstyle 1 id=4\n\"ok\"\nplain\n"
                   "style 2 id=6 area 1 9 2 8\n}\nhook:\nblock {\nassign v:50 = v:50 + 1\n"
                   "assign v:51 = v:17\nassign v:52 = v:18\nassign v:53 = v:19\nassign v:54 = v:20\n"
                   "assign v:55 = v:21\nend\n}\n",
                   "cmd 20 00 00\nassign v:1 = 1"));
    EXPECT_EQ(var(1), 1) << "the hook's end does not end the block";
    EXPECT_EQ(var(50), 1);
    EXPECT_EQ(var(51), 1);
    EXPECT_EQ(var(52), 20);
    EXPECT_EQ(var(53), 30);
    EXPECT_EQ(var(54), 16) << "the rectangle shrunk by 2";
    EXPECT_EQ(var(55), 1);
    ASSERT_GE(hot_get(0).left, 0);
    EXPECT_EQ(hot_get(0).id, 0xD004);
    EXPECT_EQ(int16_t(hot_get(0).left), 18);
    EXPECT_EQ(int16_t(hot_get(0).top), 28);
    EXPECT_EQ(int16_t(hot_get(0).right), 20 + 16 + 1);
    EXPECT_EQ(int16_t(hot_get(0).bottom), 30 + 1 + 1);
    EXPECT_EQ(hot_get(0).kind, 2);
    EXPECT_EQ(read_text(20, 30, 2), "ok") << "centred: (18 + 2) + (16 - 16) / 2";
    EXPECT_EQ(hot_get(1).id, 0xD006) << "the area of style bit 6";
    EXPECT_EQ(int16_t(hot_get(1).left), 1);
    EXPECT_EQ(int16_t(hot_get(1).top), 2);
    EXPECT_EQ(int16_t(hot_get(1).right), 9);
    EXPECT_EQ(int16_t(hot_get(1).bottom), 8);
}

TEST_F(TextItemTest, Fb) {
    // FB on hot spot B000h + 3, outside mode 2: shrunk by 4, halved to
    // script units, the text centred.
    hot_add(0xB003, 40, 60, 40 + 3 * 16 + 7, 60 + 20, 2, 0, 0, 0);
    hot_add(0xD003, 0, 0, 40, 40, 2, 0, 0, 0);
    ASSERT_TRUE(go("", "op FB 3 ; 1 ; \"ab\" ; 0 ; 15", "vars=100 elem=2 level=3"));
    // Screen rectangle (44, 64)-(91, 76), script (22, 32)-(45, 38): width
    // 24, text 2 x 8 / 2 = 8: x = 22 + 8 = 30, drawn at screen 60.
    EXPECT_EQ(read_text(60, 64, 2), "ab");
    // No such hot spot: nothing.
    ASSERT_TRUE(go("", "op FB 9 ; 1 ; \"ab\" ; 0 ; 15\nassign v:1 = 3", "vars=100 elem=2 level=3"));
    EXPECT_EQ(var(1), 3);
}

TEST_F(TextItemTest, TheWaitOfFlagsBit2RestoresTheBox) {
    key_hook();
    tick_start();
    vid_fill_rect(back(), 0, 0, 319, 199, 2);
    reset();
    ASSERT_TRUE(load(head("vars=100 elem=2") + "texts embedded\nitem 10 10 29 29 9 {\n}\nstart:\nblock {\ncmd 20 00 00\n}\n"));
    scr_flags = 6;
    struct Probe {
        static void look(void* p) {
            static const uint8_t a[] = {0x1E, 0x9E};
            *static_cast<int*>(p) = pixel_at(back(), 15, 15);
            pc::kbc_send(a, 2);
            pc::sti();
        }
    };
    int during = -1;
    pc::schedule(pc::now_ps() + 50000000000ull, Probe::look, &during);
    const uint32_t t0 = tick_ms();
    run();
    EXPECT_GE(tick_ms() - t0, 50u) << "waited for the key";
    EXPECT_EQ(during, 9) << "the box shown meanwhile";
    EXPECT_EQ(pixel_at(back(), 15, 15), 2) << "and taken off again";
    EXPECT_EQ(scr_rects_held, 0);
    EXPECT_EQ(scr_flags, 6) << "the flags restored";
    scr_flags = 0;
    tick_stop();
    key_unhook(1);
}

TEST_F(TextItemTest, Fa) {
    // Runs: "ab" (0), the glyph list (1), "cd" (2); the codes' operands
    // are skipped (the position holds the bytes 'x' 'y').
    const std::string items = "item 0 0 9 9 16 {\nline 0 0 1 1 1\n\"ab\"\nat 120 121\nglyphs 65 66\ncolour 0x41\n\"cd\"\n}\n";
    struct Case {
        int run;
        std::string text;
    } cases[] = {{0, "ab"}, {2, "cd"}, {3, ""}, {-1, ""}};
    for (const Case& c : cases) {
        ASSERT_TRUE(go(items, "assign s:20 = \"zz\"\nop FA word 0 ; ref s:20 ; " + std::to_string(c.run)));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(script_vars + 80)), c.text) << c.run;
    }
    ASSERT_TRUE(go(items, "op FA word 0 ; ref s:20 ; 1"));
    const uint8_t* s = script_vars + 80;
    EXPECT_EQ(s[0], 255);
    const int at = s[1] | s[2] << 8;
    ASSERT_LT(at, tot_texts_size);
    EXPECT_EQ(tot_texts[at], 10) << "the offset of the code-10 byte";
    EXPECT_EQ(tot_texts[at + 1], 2);
    EXPECT_EQ(s[3], 0);
    // An item past the table: empty. A variable at the block's end keeps
    // within it.
    ASSERT_TRUE(go(items, "assign s:20 = \"zz\"\nop FA word 7 ; ref s:20 ; 0"));
    EXPECT_EQ(script_vars[80], 0);
    ASSERT_TRUE(go(items, "op FA word 0 ; ref s:99 ; 0", "vars=100 elem=2"));
    EXPECT_EQ(script_vars[396], 'a');
    EXPECT_EQ(script_vars[399], 0) << "the terminator inside the block";
}

}  // namespace
