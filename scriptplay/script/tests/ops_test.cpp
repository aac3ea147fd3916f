// The script commands of files, fonts, picture slots, palettes, cycling,
// printing, saved rectangles, the wave and the frame pacing, on scripts
// from our assembler run through scr_exec_blocks on a 320 x 200 screen in
// 256 colours: what they leave in the variables, the slots, the palette
// tables, the DAC, the files and the dirty list, with the bad operands
// the player refuses.
#include "exec_fixture.h"

#include "scriptplay/base/fonts.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/tests/video_fixture.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/frame.h"
#include "scriptplay/script/ops.h"
#include "scriptplay/script/palops.h"
#include "scriptplay/script/wave.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/stk_writer.h"
#include "tools/scriptplay/script_font_writer.h"

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/video/vga.h"

#include <cstring>

namespace {

using sptest::ExecFixture;
using sptest::pixel_at;

// Each test hands a script to go(), which assembles and runs it, and then reads the result from
// the player's globals. Those globals outlive a run, so a test can look at slots, palette and
// dirty list afterwards or start a second script on them. SetUp brings them to one known state and
// TearDown frees what the scripts left in the slots, so the tests don't depend on their order.
class OpsTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_aux_surfaces[0] = vid_aux_surfaces[1] = nullptr;
        vid_clip_on = 1;
        vid_picture_hook = nullptr;
        vid_palette_hook = nullptr;
        called_flag = 0;
        // A fatal failure here ends SetUp at once, and gtest then skips the test body.
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
        gdr_set_line_routine();
        mode(19);
        colour_count = 256;
        pic256_on = 1;
        // demo_palette owns the palette and pal_current only points at it, so TearDown frees the
        // first and just nulls the second. A test that changes the palette has to replace both.
        demo_palette = pal_startup_create(19);
        pal_current = demo_palette;
        memset(pic_slots, 0, sizeof pic_slots);
        memset(pic_bands, 0, sizeof pic_bands);
        // The screen slot borrows the global surface while the back buffer in the next line is
        // allocated. That is why TearDown never frees PIC_SCREEN.
        pic_slots[PIC_SCREEN] = &vid_screen;
        pic_slots[PIC_BACK] = vid_surface_create(19, 320, 200, 0);
        vid_clear_surface(pic_slots[PIC_BACK]);
        draw_rec = DrawRecord{};
        scr_dirty_count = 0;
        scr_clean = 1;
        scr_rects_held = 0;
        scr_palette_pending = scr_cga_blank = scr_palette_blanked = 0;
        split_line = 0;
        scroll_x = scroll_y = 0;
        pal_cycle_clear();
        input_device = 0;
    }
    void TearDown() override {
        // Frees the pictures that scripts or tests put in the other slots. The back buffer is
        // released by itself below, and the whole table is zeroed after it so that no slot keeps a
        // pointer to freed memory.
        for (int16_t n = 0; n < PIC_SLOTS; ++n)
            if (n != PIC_SCREEN && n != PIC_BACK) pic_slot_free(n);
        vid_surface_free(pic_slots[PIC_BACK]);
        memset(pic_slots, 0, sizeof pic_slots);
        // The loop variable is a reference to the pointer, so the null is written into the table
        // itself and the next test finds the slot empty.
        for (FontInfo*& f : font_slots) {
            if (f) fnt_free(f);
            f = nullptr;
        }
        pal_startup_free(demo_palette);
        demo_palette = nullptr;
        pal_current = nullptr;
        pic256_on = 0;
        ExecFixture::TearDown();
    }
    // Sets the player's own mode code and the video mode together, so that the two agree.
    static void mode(int16_t code) {
        display_mode = code;
        vid_set_mode(code);
    }
    // Runs the commands as the main block (with extra statements before it).
    bool go(const std::string& code, const std::string& before = "", const std::string& header = "vars=200 elem=2") {
        // The variables of an earlier run are dropped here, so a test has to read them before its
        // next go(). The text in before lands between the header and the start label, where the
        // tests declare their resources. A script that doesn't load gives false, which the callers
        // turn into a fatal failure.
        reset();
        if (!load(head(header) + before + "start:\nblock {\n" + code + "\n}\n")) return false;
        run();
        return true;
    }
    static Surface* back() { return pic_slots[PIC_BACK]; }
    // A font of cells 8 x 1 whose glyph of c is the bits of c: printed text
    // can be read back from the pixels.
    void bits_font(int slot) {
        // The leftmost pixel is bit 7. 'A' is 41h, so its row is ".#.....#". The codes go from 32
        // to 126, so bit 7 is clear in each of them and the first pixel of a cell shows the
        // background.
        tools::LetFont f;
        f.width = 8;
        f.height = 1;
        f.first = 32;
        for (int c = 32; c < 127; ++c) {
            std::string row;
            for (int b = 7; b >= 0; --b) row += (c >> b) & 1 ? '#' : '.';
            f.glyphs.push_back({row});
        }
        file("BITS.LET", tools::build_let(f));
        char name[] = "BITS.LET";
        font_slots[slot] = fnt_load(name);
        ASSERT_NE(font_slots[slot], nullptr);
    }
    // The reverse of bits_font: eight pixels make one character, high bit first. Only colour 15
    // counts as a set bit, so the text must have been printed in 15 for this to read it back.
    static std::string read_text(int x, int y, int chars) {
        std::string s;
        for (int k = 0; k < chars; ++k) {
            int c = 0;
            for (int b = 0; b < 8; ++b) c = c << 1 | (pixel_at(back(), x + 8 * k + b, y) == 15);
            s += char(c);
        }
        return s;
    }
    static const uint8_t* rgb256() { return pal_tables->rgb256; }
};

TEST_F(OpsTest, PictureSlotsAndResourcePictures) {
    // E6 in a half-resolution script doubles the size; E7 frees; slots
    // outside the table or owned by the run are left, operands consumed.
    ASSERT_TRUE(go("op E6 word 3 ; word 20 ; word 10 ; word 1\nop E6 word 60 ; word 8 ; word 8 ; word 0\n"
                   "op E6 word 21 ; word 8 ; word 8 ; word 0\nassign v:1 = 7",
                   "", "vars=200 elem=2 level=3"));
    ASSERT_NE(pic_slots[3], nullptr);
    EXPECT_EQ(pic_slots[3]->width, 40);
    EXPECT_EQ(pic_slots[3]->height, 20);
    EXPECT_TRUE(pic_slots[3]->planes & VID_MASK_PLANE);
    EXPECT_EQ(pic_slots[21], back()) << "the back buffer stays";
    // The assignment stands behind the refused commands, so it runs correctly only if their
    // operands were consumed to the last byte. Many scripts below end with such an assignment for
    // the same reason.
    EXPECT_EQ(var(1), 7);
    ASSERT_TRUE(go("op E7 word 3\nop E7 word 77\nassign v:1 = 8"));
    EXPECT_EQ(pic_slots[3], nullptr);
    EXPECT_EQ(var(1), 8);

    // A0 with w = 1: transparent into the back buffer; w = 6: opaque into
    // slot 2. D1 draws at (0, 0) of its slot. A picture whose data end
    // early draws nothing.
    const std::string res = "res pixels 1230 0450\nres w=4 h=4 hex 1F\n";
    // Switched off for the rest of this test; SetUp turns it on again for the next one.
    pic256_on = 0;
    vid_fill_rect(back(), 0, 0, 9, 9, 9);
    pic_slot_new(2, 19, 8, 4, 0);
    vid_fill_rect(pic_slots[2], 0, 0, 7, 3, 9);
    ASSERT_TRUE(go("op A0 word 0 ; 2 ; 1 ; word 1\nop A0 word 0 ; 1 ; 1 ; word 6\nop D1 word 0 ; word 5 ; word 0\n"
                   "op A0 word 1 ; 5 ; 5 ; word 0\nassign v:1 = 1",
                   res));
    // Resource 0 holds the rows 1230 and 0450 and is drawn at (2, 1). Its zeros leave the 9 of the
    // background standing, at the end of the first row and at the start of the second.
    EXPECT_EQ(sptest::picture(back(), 7, 3), "9999999\n9912399\n9994599\n");
    // The same picture at (1, 1), opaque: here the zeros replace the 9 and show as dots.
    EXPECT_EQ(sptest::picture(pic_slots[2], 6, 4), "999999\n9123.9\n9.45.9\n999999\n");
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(pixel_at(back(), 5, 5), 9) << "the short picture drew nothing";
    EXPECT_EQ(scr_dirty_count, 1);
    // The picture covers columns 2 to 5 and rows 1 to 2. The columns are widened to a 16-pixel
    // boundary, 0 to 15, while the rows stay exact. The draw into slot 2 and the short picture at
    // (5, 5) add nothing.
    EXPECT_EQ(std::vector<int16_t>({scr_dirty_left[0], scr_dirty_top[0], scr_dirty_right[0], scr_dirty_bottom[0]}),
              std::vector<int16_t>({0, 1, 15, 2}));
}

TEST_F(OpsTest, FilesOfVariablesAndPictures) {
    // The third operand chooses what is moved. A positive number is a count of bytes at the
    // variable, and 0 is the whole variable block. A negative number -n is picture slot n - 1, so
    // -5 means slot 4, and a further -1000 puts the 768 bytes of palette in front: -1022 is the
    // palette and slot 21. Variable 1 gets the outcome after the transfer, which is why it is 0
    // even when the whole block, itself included, was read.
    struct Case {
        const char* label;
        const char* code;
        std::vector<std::pair<uint32_t, int32_t>> vars;
    } cases[] = {
        {"an empty name: variable 1 the size, no file", "op CD \"\" ; ref v:30 ; 100 ; 0", {{1, 100}}},
        {"an empty name with the palette", "op CD \"\" ; ref v:30 ; -1022 ; 0", {{1, 768 + 320 * 200}}},
        {"all variables read", "op CD \"VARS.BIN\" ; ref v:0 ; 0 ; 0", {{1, 0}, {5, 0x17161514}}},
        {"bytes at a variable, from an offset", "op CD \"VARS.BIN\" ; ref v:30 ; 4 ; 8", {{1, 0}, {30, 0x0B0A0908}}},
        {"o = -1 reads at the end: nothing", "op CD \"VARS.BIN\" ; ref v:30 ; 4 ; -1", {{1, 1}, {30, 0}}},
        {"a short read leaves 1", "op CD \"SHORT.BIN\" ; ref v:30 ; 8 ; 0", {{1, 1}, {30, 0x33221100}}},
        {"a missing file leaves 1", "op CD \"NONE.BIN\" ; ref v:30 ; 4 ; 0", {{1, 1}, {30, 0}}},
        {"past the variable block: nothing", "op CD \"VARS.BIN\" ; ref v:199 ; 8 ; 0", {{1, 1}, {199, 0}}},
        {"a slot past the table: nothing", "op CD \"VARS.BIN\" ; ref v:0 ; -61 ; 0 \nassign v:2 = 5", {{1, 1}, {2, 5}}},
        {"an empty slot: nothing", "op CD \"VARS.BIN\" ; ref v:0 ; -5 ; 0", {{1, 1}}},
        {"a name past the root fails", "op CE \"..\\\\..\\\\OUT.BIN\" ; ref v:0 ; 4 ; 0", {{1, 1}}},
        {"a drive not mapped fails", "op CE \"Q:\\\\OUT.BIN\" ; ref v:0 ; 4 ; 0", {{1, 1}}},
    };
    // 200 variables of 4 bytes. Byte i holds i modulo 256, so variable 5, at byte 20, reads as
    // 17161514h in little-endian order.
    tools::Bytes vars(800);
    for (size_t i = 0; i < vars.size(); ++i) vars[i] = uint8_t(i);
    for (const Case& c : cases) {
        // Written anew for each case, so that no case depends on what an earlier one did to the
        // files.
        file("VARS.BIN", vars);
        file("SHORT.BIN", {0x00, 0x11, 0x22, 0x33});
        ASSERT_TRUE(go(c.code));
        for (auto& v : c.vars) EXPECT_EQ(var(v.first), v.second) << c.label << ": variable " << v.first;
        // Holds for the refused and short transfers as well: a failure must not leave a file open.
        EXPECT_EQ(fio_open_count, 0) << c.label;
    }
    // Neither of the two refused names ended up as a file in the root.
    EXPECT_EQ(host("OUT.BIN"), "<none>");

    // CE on a longer file writes in place and keeps the rest; a new file
    // is made.
    file("LONG.BIN", tools::Bytes(10, 0xEE));
    // Each file command overwrites variable 1, so the first two results are copied to variables 2
    // and 3 before the next command. The last write, at offset -1, goes to the end of the file and
    // lengthens it.
    ASSERT_TRUE(go("assign v:30 = 0x44434241\nop CE \"LONG.BIN\" ; ref v:30 ; 4 ; 2\n"
                   "assign v:2 = v:1\nop CE \"NEW.BIN\" ; ref v:30 ; 2 ; 0\n"
                   "assign v:3 = v:1\nop CE \"LONG.BIN\" ; ref v:30 ; 2 ; -1"));
    EXPECT_EQ(var(2), 0);
    EXPECT_EQ(var(3), 0);
    EXPECT_EQ(var(1), 0);
    // Two bytes kept, four written at offset 2, four kept and two appended make 12. The literal is
    // split because a hex escape takes in every hex digit that follows, and the A of "ABCD" would
    // be read as part of it.
    EXPECT_EQ(host("LONG.BIN"), std::string("\xEE\xEE" "ABCD" "\xEE\xEE\xEE\xEE" "AB"));
    EXPECT_EQ(host("NEW.BIN"), "AB");

    // The palette first, then slot 0: -1001.
    tools::Bytes pic(768 + 16);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = uint8_t(i % 64);
    file("PIC.BIN", pic);
    pic_slot_new(0, 19, 4, 4, 0);
    ASSERT_TRUE(go("op CD \"PIC.BIN\" ; ref v:0 ; -1001 ; 0"));
    EXPECT_EQ(var(1), 0);
    // The file's palette is in the table but not yet shown; the flag leaves that to a later
    // update.
    EXPECT_EQ(scr_palette_pending, 1);
    EXPECT_EQ(rgb256()[767], uint8_t(767 % 64));
    // Pixel (3, 3) is byte 15 of the picture, which starts at byte 768 of the file. 783 modulo 64
    // is 15.
    EXPECT_EQ(pixel_at(pic_slots[0], 3, 3), uint8_t((768 + 15) % 64));
    pic_slot_free(0);

    // 64,002 bytes go in four pieces of 16,000: variable 1 stays 1.
    tools::Bytes big(64002);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    file("BIG.BIN", big);
    // 3 x 21,334 is 64,002 bytes, two more than the four pieces carry.
    ASSERT_TRUE(go("op E6 word 0 ; word 3 ; word 21334 ; word 0\nop CD \"BIG.BIN\" ; ref v:0 ; -1 ; 0"));
    ASSERT_NE(pic_slots[0], nullptr);
    EXPECT_EQ(pic_slot_bytes(0), 64002);
    EXPECT_EQ(var(1), 1);
    const uint8_t* px = pc::mem_at(pic_slots[0]->pixels);
    EXPECT_EQ(px[63999], uint8_t(63999 * 7));
    // The file has 7 at this place (64,001 x 7 modulo 256), so a 0 shows that the byte was never
    // filled.
    EXPECT_EQ(px[64001], 0) << "the last two bytes are not read";

    // The screen goes in strips of 25 rows, and succeeds when all moved.
    tools::Bytes screen(64000);
    // The value depends on both the row and the column, so a strip stored at the wrong row or
    // shifted sideways would not match. The largest is 199 + 6, which still fits a byte.
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(i / 320 + i % 7);
    file("SCREEN.BIN", screen);
    // -21 is slot 20, the screen. 25 rows of 320 are 8,000 bytes, so the picture takes eight
    // strips, and the pixel checked below lies in the last one.
    ASSERT_TRUE(go("op CD \"SCREEN.BIN\" ; ref v:0 ; -21 ; 0\nassign v:2 = v:1\nop CE \"COPY.BIN\" ; ref v:0 ; -21 ; 0"));
    EXPECT_EQ(var(2), 0);
    EXPECT_EQ(var(1), 0);
    EXPECT_EQ(pixel_at(&vid_screen, 5, 199), uint8_t(199 + (199 * 320 + 5) % 7));
    EXPECT_EQ(host("COPY.BIN"), std::string(screen.begin(), screen.end()));
}

TEST_F(OpsTest, FileSizesArchivesFontsAndTheClock) {
    file("SIZE.BIN", tools::Bytes(1234, 1));
    // DF puts the size in variable 16 and the handle in the variable named. The second DF
    // overwrites the size, so the first is saved in variable 21.
    ASSERT_TRUE(go("op DF \"MISSING.BIN\" ; ref v:20\nassign v:21 = v:16\nop DF \"SIZE.BIN\" ; ref w:44"));
    EXPECT_EQ(var(21), -1);
    EXPECT_LT(var(20), 0);
    EXPECT_EQ(var(16), 1234);
    // DOS keeps handles 0 to 4 for the standard devices, so a file opened by the program gets 5 or
    // more. The number stays in the variable after the file is closed.
    EXPECT_GE(int16_t(expr_var_get(176, 2)), 5) << "a handle";
    EXPECT_EQ(fio_open_count, 0) << "the file is closed again";

    // CB loads into a slot (replacing what is there), CC frees; slot 9 is
    // not one.
    file("BITS.LET", {8, 1, 'a', 'a', 0xFF});
    ASSERT_TRUE(go("op CB \"BITS.LET\" ; word 5\nop CB \"BITS.LET\" ; word 5\nop CB \"BITS.LET\" ; word 9\n"
                   "assign v:1 = 3"));
    ASSERT_NE(font_slots[5], nullptr);
    EXPECT_EQ(font_slots[5]->width, 8);
    EXPECT_EQ(var(1), 3);
    ASSERT_TRUE(go("op CC word 5\nop CC word 12\nassign v:1 = 4"));
    EXPECT_EQ(font_slots[5], nullptr);
    EXPECT_EQ(var(1), 4);

    // CF opens an archive and an empty name closes it.
    tools::StkMember m;
    m.name = "INNER.TXT";
    m.data = {'h', 'i'};
    file("EXTRA.STK", tools::build_stk({m}));
    // INNER.TXT exists only as a member of the archive, so a size of 2 can come from nowhere else.
    // Once the archive is closed the same name gives -1.
    ASSERT_TRUE(go("op CF \"EXTRA.STK\"\nop DF \"INNER.TXT\" ; ref v:20"));
    EXPECT_EQ(var(16), 2);
    ASSERT_TRUE(go("op CF \"\"\nop DF \"INNER.TXT\" ; ref v:20"));
    EXPECT_EQ(var(16), -1);

    // E1 against the DOS clock.
    ASSERT_TRUE(go("cmd E1"));
    // Functions 2Ah and 2Ch return the year in CX, month in DH and day in DL, then the hour in CH,
    // minute in CL and seconds in DH. The script read the clock a moment earlier, so the seconds
    // may differ by one.
    pc::Regs d;
    d.ah = 0x2A;
    pc::int86(0x21, d);
    pc::Regs t;
    t.ah = 0x2C;
    pc::int86(0x21, t);
    EXPECT_EQ(var(5), d.cx);
    EXPECT_EQ(var(6), d.dh);
    EXPECT_EQ(var(7), 0);
    EXPECT_EQ(var(8), d.dl);
    EXPECT_EQ(var(9), t.ch);
    EXPECT_EQ(var(10), t.cl);
    EXPECT_NEAR(var(11), t.dh, 1);
}

TEST_F(OpsTest, PrintFormatted) {
    // Wide enough for 80 characters of 8 pixels.
    vid_surface_free(pic_slots[PIC_BACK]);
    pic_slots[PIC_BACK] = vid_surface_create(19, 640, 200, 0);
    bits_font(2);
    // The operands of print are x, y, background, text colour, font slot and then the pieces of
    // text. A piece after @ is a variable, shown as a number or a string by its type.
    struct Case {
        const char* label;
        const char* code;
        const char* text;
        int x;
    } cases[] = {
        {"%d, %ld and %s", "assign w:40 = neg 7\nassign v:21 = 123456\nassign s:30 = \"ok\"\n"
                           "print 8 ; 3 ; 1 ; 15 ; 2 ; \"a\" @w:40 \" b\" @v:21 \" c\" @s:30 \"!\"",
         "a-7 b123456 cok!", 8},
        {"a byte", "assign b:80 = neg 2\nprint 0 ; 3 ; 1 ; 15 ; 2 ; \"x\" @b:80", "x-2", 0},
        {"a long text is drawn in pieces", "print 0 ; 3 ; 1 ; 15 ; 2 ; \"0123456789012345678901234567890123456789\" "
                                           "\"0123456789012345678901234567890123456789\"",
         "01234567890123456789012345678901234567890123456789012345678901234567890123456789", 0},
    };
    for (const Case& c : cases) {
        vid_clear_surface(back());
        ASSERT_TRUE(go(c.code));
        const int n = int(strlen(c.text));
        EXPECT_EQ(read_text(c.x, 3, n), c.text) << c.label;
        // The cell behind the text has colour 0, not the background 1: the fill ends with the last
        // character.
        EXPECT_EQ(pixel_at(back(), c.x + 8 * n, 3), 0) << c.label << ": nothing after";
        // The background fill in colour 1 under the blanks of each glyph.
        EXPECT_EQ(pixel_at(back(), c.x, 3), 1) << c.label;
        EXPECT_EQ(script_pos, nullptr) << c.label << ": the script went on behind C8h";
    }
    // Background 16: transparent.
    vid_fill_rect(back(), 0, 0, 50, 10, 4);
    ASSERT_TRUE(go("print 0 ; 0 ; 16 ; 15 ; 2 ; \"@\"\nassign v:1 = 1"));
    // '@' is 40h, so only its second pixel is set. The other seven keep the 4 that was there
    // before.
    EXPECT_EQ(sptest::picture(back(), 8, 1), "4F444444\n");
    EXPECT_EQ(var(1), 1);
}

TEST_F(OpsTest, SavedRectanglesOfTheScript) {
    vid_fill_rect(back(), 0, 0, 40, 40, 6);
    std::string code;
    // One push more than can be held; the last is refused.
    for (int i = 0; i < 21; ++i) code += "op F5 0 ; 0 ; 8 ; 8\n";
    ASSERT_TRUE(go(code + "assign v:1 = 1"));
    EXPECT_EQ(scr_rects_held, 20);
    EXPECT_EQ(*scr_rect_count, 20) << "only the real pushes count";
    // Cleared so that the 6 found at the end can only come from a saved rectangle.
    vid_clear_surface(back());
    code.clear();
    // Two pops more than there are rectangles. They must do nothing and must not take the counts
    // below 0.
    for (int i = 0; i < 22; ++i) code += "op F6\n";
    // The same level: its count goes on.
    ASSERT_TRUE(load(head() + "start:\nblock {\n" + code + "}\n"));
    run();
    EXPECT_EQ(scr_rects_held, 0);
    EXPECT_EQ(scr_first_rect_count, 0);
    EXPECT_EQ(pixel_at(back(), 7, 7), 6) << "restored";
}

TEST_F(OpsTest, ColourCycling) {
    uint8_t* rgb = pal_tables->rgb256;
    for (int k = 0; k < 256; ++k) rgb[3 * k] = rgb[3 * k + 1] = rgb[3 * k + 2] = uint8_t(k % 64);
    // The size of the first operand picks the range, counted from 1, and its sign the direction:
    // -3 is pal_cycles[2] running backwards. Range 9 is refused, a range of one entry changes
    // nothing, and a last entry of 300 is cut to 255.
    ASSERT_TRUE(go("op F7 word -3 ; 10 ; 12\nop F7 word 2 ; 20 ; 22\nop F7 word 9 ; 1 ; 5\n"
                   "op F7 word 5 ; 40 ; 40\nop F7 word 6 ; 250 ; 300\nassign v:1 = 1"));
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(pal_cycles[2].direction, -1);
    EXPECT_EQ(pal_cycles[1].direction, 1);
    // Emptied so that an entry written by the step can be told from one left alone.
    memset(pc::vga_state().dac, 0, sizeof pc::vga_state().dac);
    // One step forward gives each entry the colour of the one below and the first the colour of
    // the last: 20 to 22 become 22, 20, 21. Backwards, 10 to 12 become 11, 12, 10. In the cut
    // range entry 250 takes the value of 255, which is 255 modulo 64, or 63.
    dac_cycle_step();
    struct Want {
        int k;
        uint8_t v;
    } want[] = {{10, 11}, {11, 12}, {12, 10}, {20, 22}, {21, 20}, {22, 21}, {9, 9}, {13, 13}, {1, 1},
                {40, 40}, {250, 63}, {251, 58}, {254, 61}, {255, 62}};
    for (const Want& w : want) {
        EXPECT_EQ(rgb[3 * w.k], w.v) << w.k;
        EXPECT_EQ(rgb[3 * w.k + 2], w.v) << w.k;
    }
    // The changed entries written straight to the DAC in mode 19.
    EXPECT_EQ(pc::vga_state().dac[12][0], 10);
    EXPECT_EQ(pc::vga_state().dac[10][1], 11);
    EXPECT_EQ(pc::vga_state().dac[21][2], 20);
    EXPECT_EQ(pc::vga_state().dac[1][0], 0) << "outside the ranges";
    // n = 0: all off, the two expressions read.
    ASSERT_TRUE(go("op F7 word 0 ; 1 ; 2\nassign v:1 = 2"));
    EXPECT_EQ(var(1), 2);
    for (const PalCycle& c : pal_cycles) EXPECT_EQ(c.direction, 0);
    dac_cycle_step();
    // Still the value from the first step; a cycle left running would have made it 12.
    EXPECT_EQ(rgb[3 * 10], 11);
}

TEST_F(OpsTest, PaletteLoads) {
    // Resource 0: 768 bytes of (i % 40 + 10) as hex digits; resource 1: 30 bytes.
    std::string res = "res hex";
    // The values run from 10 to 49, within the DAC's 6 bits and never 0, so a loaded entry differs
    // from the cleared table.
    for (int i = 0; i < 768; ++i) {
        char b[4];
        snprintf(b, sizeof b, " %02X", 10 + i % 40);
        res += b;
    }
    res += "\nres fill 5 30\n";
    // The entry's first component is checked. "5" gives entry 5 byte 15 of the resource, 10 + 15 =
    // 25. "=" from 3 to 4 gives entry 4 byte 12, so 22: the resource is indexed by the entry's own
    // number, not from the start of the range.
    struct Case {
        const char* label;
        int16_t mode;
        const char* code;
        int entry;        // an entry of the 256-colour table afterwards
        uint8_t value;
        uint8_t pending;
    } cases[] = {
        {"\"1\" in mode 19 skips 18 bytes", 19, "palette 1 hex 1 2 3 4 5 6 7 8 9 A B C D E F 10 11 12\nassign v:1 = 1", 0, 0, 0},
        {"\"=\" in mode 13 skips 4", 13, "palette = byte 0 ; byte 10 ; word 0\nassign v:1 = 1", 0, 0, 0},
        {"\"5\" without fade: stored and pending", 19, "palette 5 word 0\nassign v:1 = 1", 5, 25, 1},
        {"\"5\" with a short resource: nothing", 19, "palette 5 word 1\nassign v:1 = 1", 5, 0, 1},
        {"\"=\" from first to last, at once", 19, "palette = byte 3 ; byte 4 ; word 0\nassign v:1 = 1", 4, 22, 0},
        {"\"=\" past a short resource: nothing", 19, "palette = byte 0 ; byte 255 ; word 1\nassign v:1 = 1", 4, 0, 0},
        {"\"6\" blacks the table", 19, "palette 6\nassign v:1 = 1", 0, 0, 1},
        {"\"0\" skips 48", 19, "palette 0 fill 7 48\nassign v:1 = 1", 0, 0, 1},
        {"\"4\" in mode 19 only stored", 19, "palette 4 fill 7 48\nassign v:1 = 1", 0, 0, 1},
    };
    for (const Case& c : cases) {
        mode(c.mode);
        colour_count = 256;
        // Both tables are cleared for each case. The check of rgb16 behind the loop therefore sees
        // what the last case, "4", stored and nothing from the others.
        memset(pal_tables->rgb256, 0, 768);
        memset(pal_tables->rgb16, 0, 48);
        scr_palette_pending = 0;
        ASSERT_TRUE(go(c.code, res));
        EXPECT_EQ(var(1), 1) << c.label << ": the next command ran";
        EXPECT_EQ(pal_tables->rgb256[3 * c.entry], c.value) << c.label;
        EXPECT_EQ(scr_palette_pending, c.pending) << c.label;
    }
    EXPECT_EQ(pal_tables->rgb16[0], 7) << "\"4\" took its 48 bytes";
    // With fade: the DAC reaches the resource's colours.
    mode(19);
    memset(pal_tables->rgb256, 0, 768);
    memset(pc::vga_state().dac, 0, sizeof pc::vga_state().dac);
    scr_palette_pending = 0;
    ASSERT_TRUE(go("palette fade 5 word 0\nassign v:1 = 1", res));
    EXPECT_EQ(var(1), 1);
    // The fade has written the DAC itself, so nothing is left for a later update to load.
    EXPECT_EQ(scr_palette_pending, 0);
    EXPECT_EQ(pc::vga_state().dac[2][0], 10 + 6 % 40);
    EXPECT_EQ(pc::vga_state().dac[255][2], 10 + 767 % 40);
    // The EGA table in mode 13 with 16 colours.
    mode(13);
    colour_count = 16;
    ASSERT_TRUE(go("palette 2 hex 0 1 2 3 4 5 6 7 38 39 3A 3B 3C 3D 3E 3F"));
    EXPECT_EQ(pal_tables->ega[8], 0x38);
}

TEST_F(OpsTest, CgaTables) {
    gdr_load(5);
    mode(5);
    colour_count = 4;
    // The mode 19 palette is replaced by one for mode 5. pal_current has to follow at once, as it
    // still points at the freed one.
    pal_startup_free(demo_palette);
    demo_palette = pal_startup_create(5);
    pal_current = demo_palette;
    // The two digits are CGA colours of 2 bits that alternate from pixel to pixel. 99h is 10 01 10
    // 01 and 66h is 01 10 01 10: the same pattern moved by one pixel. Two equal digits give a
    // plain colour, so 33h is all ones.
    EXPECT_EQ(pal_cga_dither(0x12), 0x9966);
    EXPECT_EQ(pal_cga_dither(0x00), 0x0000);
    EXPECT_EQ(pal_cga_dither(0x33), 0xFFFF);
    // 18 values: the first two are stored as they are, and the 16 behind them go through the
    // dither, so 12h becomes 9966h.
    ASSERT_TRUE(go("palette 1 hex 4 5 12 0 0 0 0 0 0 0 0 0 0 0 0 0 0 33"));
    EXPECT_EQ(pal_tables->cga[0], 4);
    EXPECT_EQ(pal_tables->cga[2], 0x9966);
    EXPECT_EQ(pal_tables->cga[17], 0xFFFF);
    EXPECT_EQ(scr_cga_blank, 0);
    // A fade keeps the two set-up words.
    ASSERT_TRUE(go("palette fade 1 hex 9 9 21 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    EXPECT_EQ(pal_tables->cga[0], 4);
    EXPECT_EQ(pal_tables->cga[2], pal_cga_dither(0x21));
    // All zeros: the screen cleared and held blank until another table.
    vid_fill_rect(&vid_screen, 0, 0, 9, 9, 3);
    ASSERT_TRUE(go("palette 1 fill 0 18"));
    EXPECT_EQ(scr_cga_blank, 1);
    EXPECT_EQ(pixel_at(&vid_screen, 5, 5), 0);
    // The back buffer from SetUp belongs to mode 19, so one for mode 5 takes its place before
    // anything is drawn for this screen.
    pic_slot_free(PIC_BACK);
    pic_slots[PIC_BACK] = vid_surface_create(5, 320, 200, 0);
    vid_fill_rect(back(), 0, 0, 9, 9, 2);
    scr_dirty_add(0, 0, 9, 9);
    scr_screen_update();
    EXPECT_EQ(pixel_at(&vid_screen, 5, 5), 0) << "no update while blank";
    ASSERT_TRUE(go("palette 1 hex 0 0 1 2 3 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    EXPECT_EQ(scr_cga_blank, 0);
    // The test adds no rectangle of its own before this update, yet the picture held back during
    // the blank must now appear.
    scr_screen_update();
    EXPECT_EQ(pixel_at(&vid_screen, 5, 5), 2);
}

TEST_F(OpsTest, MouseMemoryWaveAndFrames) {
    // C6 doubles outside mode 2.
    input_device = 1;
    ASSERT_TRUE(go("op C6 10 ; 20", "", "vars=200 elem=2 level=3"));
    int16_t x = 0, y = 0;
    mse_get(&x, &y, nullptr);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 40);
    // DE: the free bytes, the largest block, the variable block's size.
    ASSERT_TRUE(go("op DE ref v:20 ; ref v:21"));
    EXPECT_EQ(var(20), ram_total_free(0));
    EXPECT_EQ(var(21), ram_largest_free(0));
    EXPECT_EQ(var(16), 800);

    // The wave: offsets 0 to 64, 64 frames, then the picture straight.
    EXPECT_EQ(wave_sine[30], 8192);
    // The table is indexed in degrees and scaled so that 16,384 stands for 1. The sine of 30
    // degrees, 0.5, is thus 8,192.
    EXPECT_EQ(wave_sine[90], 16384);
    EXPECT_EQ(wave_sine[270], -16384);
    // Each row has its own colour, 1 to 200, so a row left displaced or never drawn shows up in
    // the check after the wave.
    for (int16_t i = 0; i < 200; ++i) vid_fill_rect(back(), 0, i, 319, i, int16_t(1 + i % 200));
    scr_dirty_add(0, 0, 319, 199);
    scr_palette_pending = 1;
    EXPECT_EQ(wave_run(back()), 64);
    for (uint8_t o : wave_offsets) EXPECT_LE(o, 64);
    for (int16_t i = 0; i < 200; i += 37) EXPECT_EQ(pixel_at(&vid_screen, 0, i), 1 + i % 200) << i;
    // The wave ends with the whole picture and its palette on the screen, so no rectangle and no
    // palette may be left for the next update.
    EXPECT_EQ(scr_dirty_count, 0);
    EXPECT_EQ(scr_palette_pending, 0);
    EXPECT_EQ(scr_clean, 1);
    // The first frame's offsets: A = 32, phase 0.
    // Kind 3 with n = 2 skips two words; kind 100 reads n and runs it.
    vid_clear_surface(&vid_screen);
    ASSERT_TRUE(go("op E5 word 3 ; word 2 ; word 100 ; word 100\nassign v:1 = 1"));
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(pixel_at(&vid_screen, 0, 0), 0) << "kind 3 drew nothing";

    // Frame pacing: a rate of 0 is 1 frame a second; a late frame keeps its
    // carry and the next wait is shorter by it.
    tick_start();
    pc::sti();
    scr_frame_rate(0);
    EXPECT_EQ(scr_frame_period, 1000);
    scr_frame_rate(20);
    EXPECT_EQ(scr_frame_period, 50);
    // 70 ms against a period of 50: the frame is 20 ms late, and that is the carry expected after
    // the wait. The next wait then lasts 50 - 20 = 30 ms and uses it up.
    tick_delay_ms(70);
    scr_frame_wait();
    EXPECT_NEAR(scr_frame_carry, 20, 2);
    const uint32_t before = tick_ms();
    scr_frame_wait();
    const int32_t waited = int32_t(tick_ms() - before);
    EXPECT_NEAR(waited, 30, 3) << "the period less the carry";
    EXPECT_EQ(scr_frame_carry, 0);
    // More than a second: no wait, no carry.
    tick_delay_ms(1200);
    scr_frame_wait();
    EXPECT_EQ(scr_frame_carry, 0);
    // C7 and C8 from a script: four frames at 10 a second take 300 ms or more.
    const uint32_t start = tick_ms();
    ASSERT_TRUE(go("op C7 10\ncmd C8\ncmd C8\ncmd C8\ncmd C8"));
    const int32_t took = int32_t(tick_ms() - start);
    // Four periods of 100 ms are 400 ms; the bounds leave room for the tick's grain and for the
    // loading of the script.
    EXPECT_GE(took, 390);
    EXPECT_LE(took, 420);
    tick_stop();
}

}  // namespace
