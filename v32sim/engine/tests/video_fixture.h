// The fixture of the drawing tests: the engine on the file layer's machine
// with drive C:, the video started from a vmcode.ovl of our builder (the
// 256-colour driver or the recording one), the drawing state at its start
// values, and no font left behind from one test to the next.
#pragma once
#include "engine_fixture.h"

#include "tools/v32sim/font_writer.h"
#include "tools/v32sim/vmcode_builder.h"
#include "chunk/stream.h"
#include "v32sim/engine/bitmap.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/vga_driver.h"
#include "pc/bios/bios.h"

#include <cstring>
#include <string>
#include <vector>

namespace v32test {

class VideoTest : public EngineOn<FileTest> {
protected:
    static constexpr uint32_t kScreen = 0xA0000;

    void SetUp() override {
        EngineOn<FileTest>::SetUp();
        forget_fonts();
        reset_video();
    }
    void TearDown() override {
        free_fonts();
        reset_video();
        EngineOn<FileTest>::TearDown();
    }
    // The blocks of an earlier machine are gone with it.
    static void reset_video() {
        gr_reset_slots();
        gr_driver_block = nullptr;
        gr_span_block = nullptr;
        DrawState& s = draw_state;
        s.front_page = s.back_page = 0;
        s.second_page = s.drawing_page = s.work_page = 0;
        s.clip_enable = 0;
        s.clip_x_min = 0, s.clip_x_max = 319;
        s.clip_y_min = 0, s.clip_y_max = 199;
        s.colour256 = 0;
        s.plane_mode = 0;
        s.text_style = 0;
        s.text_colour = s.text_background = 0;
        s.fill_enable = 1;
        s.fill_colour = s.line_colour = s.fill_colour2 = 0;
        screen_desc = ScreenDesc{0, 0, 320, 200, {}};
        vd_record_clear();
        forget_pictures();
    }
    // Palettes and bitmap sets of an earlier machine are gone with it.
    static void forget_pictures() {
        for (auto& p : gr_palettes) p = nullptr;
        gr_current_palette = nullptr;
        gr_dac_source = nullptr;
        gr_dac_count = 0;
        gr_cycle_count = 0;
        for (auto& e : bm_sets) e = BitmapSetEntry{};
        cs_shared_work = nullptr;
    }
    // Fonts of this machine given back; the tables of an earlier one dropped.
    static void free_fonts() {
        for (int16_t n = GR_FONT_FIRST_SLOT; n <= GR_FONT_LAST_SLOT; ++n) gr_free_font(n);
        forget_fonts();
    }
    static void forget_fonts() {
        DrawState& s = draw_state;
        for (int n = 0; n < GR_FONT_SLOTS; ++n) {
            s.font_width[n] = s.font_height[n] = s.font_first[n] = s.font_count[n] = s.font_underline[n] = 0;
            s.font_bits[n] = s.font_offsets[n] = s.font_widths[n] = nullptr;
        }
        font_4x6 = font_6x6 = font_6x8 = font_8x6 = font_symbol = font_text = 0;
    }

    void vmcode(const std::vector<tools::VmcodeEntry>& e) { put("GAME/vmcode.ovl", tools::vmcode_file(e)); }
    int16_t start(int16_t request = 8, const char* driver = "vga256") {
        vmcode({{"VGA:", driver}, {"MCG:", driver}});
        return gr_video_init(request, 0, "vmcode.ovl");
    }
    // A font file under C:\GAME from a text picture.
    void font(const std::string& name, const std::string& picture, uint8_t method = 1) {
        std::string error;
        tools::Bytes b = tools::font_file_from_picture(picture, &error, method);
        ASSERT_FALSE(b.empty()) << error;
        put("GAME/" + name, b);
    }
    // The six start-up fonts of the sample disc under C:\GAME.
    void start_up_fonts() {
        for (const auto& [name, bytes] : tools::start_up_fonts()) put("GAME/" + name, bytes);
    }

    static uint8_t* screen() { return pc::mem_at(kScreen); }
    static uint8_t* page(uint16_t seg) { return pc::mem_at(pc::FarPtr(seg, 0)); }
    static uint8_t at(int x, int y) { return screen()[y * 320 + x]; }
    static void clear(uint8_t v = 0) { std::memset(screen(), v, 64000); }
    static uint8_t bios_mode() { return pc::peekb(pc::bda(pc::kBdaVideoMode)); }
    static void set_mode(uint8_t m) {
        pc::Regs r;
        r.ax = m;
        pc::int86(0x10, r);
    }
    static bool all_null() {
        for (int k = 0; k < GR_SLOTS; ++k)
            if (!(gr_table.slot[k] == GR_NULL_ENTRY) || gr_table.entry[k] != gr_null_entry) return false;
        return true;
    }
    // The screen as rows of characters: '.' for colour 0, the colour's
    // digit or letter otherwise (1-9, then A for 10 ...), for pixel tables.
    static std::vector<std::string> picture(int x, int y, int w, int h) {
        std::vector<std::string> rows;
        for (int r = 0; r < h; ++r) {
            std::string s;
            for (int c = 0; c < w; ++c) {
                const uint8_t v = at(x + c, y + r);
                s += v == 0 ? '.' : v < 10 ? char('0' + v) : v < 36 ? char('A' + v - 10) : '*';
            }
            rows.push_back(s);
        }
        return rows;
    }
    // Pixels of colour c on the screen.
    static int count(uint8_t c) {
        int n = 0;
        for (uint32_t i = 0; i < 64000; ++i) n += screen()[i] == c;
        return n;
    }
    // The recording driver's log as lines.
    static std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        std::string cur;
        for (uint32_t i = 0; i < vd_record_length; ++i) {
            if (vd_record_log[i] == '\n') {
                out.push_back(cur);
                cur.clear();
            } else {
                cur += vd_record_log[i];
            }
        }
        return out;
    }
};

}  // namespace v32test
