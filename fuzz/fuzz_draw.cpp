// The script player's drawing on any input: a resource table and a text
// table made of the input's bytes, sheet-font entries, then draw records
// read eight words at a time (operation, slots, positions, sizes, colours,
// font, coordinate mode, flags) and drawn with draw_op into the back
// buffer, a memory screen, a banded slot and the saved-rectangle stack;
// the rest of the input drawn by the packed decoder into the banded slot.
#include "video_harness.h"

#include "scriptplay/base/fonts.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"
#include "tools/scriptplay/script_font_writer.h"

#include <cstring>

namespace {

// Both fonts come from the same FontInfo source: F0 is built while the widths are still empty, F1
// after one width for each glyph has been added, so the order of the two builds matters.
void write_fonts() {
    static bool written = false;
    if (written) return;
    written = true;
    tools::LetFont f;
    f.first = 32;
    // Eight equal rows of 0 to 8 dots: character 32 gets 32 % 9 = 5, character 36 none.
    for (int c = 32; c < 128; ++c) f.glyphs.push_back(tools::GlyphRows(8, std::string(size_t(c % 9), '#')));
    tools::Bytes fixed = tools::build_let(f);
    fuzz_sp::write_host("F0.LET", fixed.data(), fixed.size());
    // Widths run from 0 to 10 regardless of the dots drawn: character 32 has 5 dots but width 10,
    // character 33 has 6 dots and width 0.
    for (int c = 32; c < 128; ++c) f.widths.push_back(uint8_t(c % 11));
    tools::Bytes prop = tools::build_let(f);
    fuzz_sp::write_host("F1.LET", prop.data(), prop.size());
}

int16_t word(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_sp::boot_once();
    fuzz_sp::start_input();
    write_fonts();
    // The minimum of 64 bytes leaves a table of at least 32, so the modulo by its size is never by
    // zero, and room for one record. A fatal error comes back through setjmp as nonzero and skips
    // the whole body, its frees included.
    if (len >= 64 && len < 20000 && setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        display_mode = int16_t(data[0] & 1 ? 13 : 19);
        // Cleared without freeing, since an input ended by a fatal error may have left its
        // pointers here.
        memset(pic_slots, 0, sizeof pic_slots);
        memset(pic_bands, 0, sizeof pic_bands);
        memset(pic_band_height, 0, sizeof pic_band_height);
        pic_slots[PIC_SCREEN] = vid_surface_create(display_mode, 320, 200, 0);
        pic_slots[PIC_BACK] = vid_surface_create(display_mode, 320, 200, 0);
        pic_slot_new(2, display_mode, 200, int16_t(data[1] & 1 ? 400 : 660), int16_t(data[1] & 2));
        char n0[] = "F0.LET", n1[] = "F1.LET";
        font_slots[0] = fnt_load(n0);
        font_slots[1] = fnt_load(n1);
        memcpy(xop_sheet_fonts, data + 2, sizeof xop_sheet_fonts);
        for (auto& s : xop_sheet_fonts)
            if (s[0] != 255) s[0] = uint8_t(s[0] % 30);
        // The script: its resource table at the start, the text table the
        // same bytes; both bounded by the copy's size.
        const size_t table = std::min<size_t>(len / 2, 4000);
        auto* script = static_cast<uint8_t*>(ram_alloc(int32_t(table + 1)));
        if (script) {
            memcpy(script, data, table);
            // A record's text may start at any offset of the table, even the last; this extra zero
            // ends it inside the block.
            script[table] = 0;
            script_base = script;
            tot_script_size = int32_t(table);
            tot_resources = script;
            tot_texts = script;
            tot_texts_size = int32_t(table);
            tot_ext_index = nullptr;
            split_line = 0;
            scr_dirty_count = 0;
            scr_rects_held = 0;
            leave_flag = 0;
            int16_t rects = 0;
            scr_rect_count = &rects;
            // Records of 24 bytes start at 18, at most 40 of them. With 64 bytes of input one
            // record is read, at becomes 42 and the last 22 bytes go to the packed decoder.
            size_t at = 18;
            for (int k = 0; k < 40 && at + 24 <= len; ++k, at += 24) {
                const uint8_t* r = data + at;
                draw_rec.dest = int16_t(r[0] % 128);
                draw_rec.source = int16_t(r[1] % 128);
                draw_rec.dest_x = word(r + 2);
                draw_rec.dest_y = word(r + 4);
                // The remainder keeps its sign, so sizes run from -699 to 699: a word of -1000
                // gives -300.
                draw_rec.width = int16_t(word(r + 6) % 700);
                draw_rec.height = int16_t(word(r + 8) % 700);
                draw_rec.source_x = word(r + 10);
                draw_rec.source_y = word(r + 12);
                draw_rec.colour = int16_t(r[14]);
                draw_rec.back_colour = int16_t(r[15] % 20);
                draw_rec.blit_mode = int16_t(r[16] & 1);
                draw_rec.font = int16_t(int8_t(r[17]) % 10);
                draw_rec.text = reinterpret_cast<const char*>(script + (r[18] | r[19] << 8) % table);
                tot_format_level = int16_t(r[20] % 4);
                scr_flags = int16_t(r[21] & 0x11);
                draw_origin_x = int16_t(int8_t(r[22]));
                draw_origin_y = int16_t(int8_t(r[23]));
                // The top bit of this byte is also the sign of draw_origin_x, so a split line
                // other than 0 comes only with a negative x origin.
                split_line = int16_t(r[22] & 0x80 ? r[23] % 200 : 0);
                // The top three bits choose the action, apart from the two kept in scr_flags: 0x51
                // sets both flags and gives 2, a draw.
                switch (r[21] >> 5) {
                case 0: scr_rect_push(draw_rec.dest_x, draw_rec.dest_y, int16_t(draw_rec.width % 100), int16_t(draw_rec.height % 100)); break;
                case 1: scr_rect_pop(r[20] & 1); break;
                // The low two bits went to tot_format_level, so 43 means operation 10 at level 3.
                default: draw_op(int16_t(r[20] >> 2)); break;
                }
            }
            while (scr_rects_held > 0) scr_rect_pop(1);
            if (at < len)
                scr_packed_draw(data + at, int32_t(len - at), int16_t(data[16] % 200 + 1), int16_t(data[17] % 250 + 1),
                                int16_t(int8_t(data[14])), int16_t(int8_t(data[15]) + 190), int16_t(data[0] >> 7), 2);
            // Until here the count points at a local of this block, which would dangle once the
            // block ends.
            scr_rect_count = &scr_first_rect_count;
            script_base = nullptr;
            tot_script_size = 0;
            tot_resources = tot_texts = nullptr;
            tot_texts_size = 0;
            ram_free(script);
        }
        // The two screens came straight from vid_surface_create, so they are left out here and
        // freed by vid_surface_free.
        for (int16_t n = 0; n < PIC_SLOTS; ++n)
            if (n != PIC_SCREEN && n != PIC_BACK) pic_slot_free(n);
        vid_surface_free(pic_slots[PIC_SCREEN]);
        vid_surface_free(pic_slots[PIC_BACK]);
        memset(pic_slots, 0, sizeof pic_slots);
        for (FontInfo*& f : font_slots) {
            if (f) fnt_free(f);
            f = nullptr;
        }
    }
    fuzz_sp::end_input();
    return 0;
}
