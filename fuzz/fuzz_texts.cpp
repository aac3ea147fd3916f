// Text items and input blocks: the input is a whole TOT script with its
// text table inside (the seeds are assembled ones, which the fuzzer
// mutates), run from its main block on a 320 x 200 back buffer with two
// fonts and the hot-spot table, keys pressed at times the input's last
// bytes give, and a bound on the commands and the turns of the waits.
#include "video_harness.h"

#include "scriptplay/base/fonts.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/input.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/texts.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"
#include "tools/scriptplay/script_font_writer.h"

#include "pc/chipset/kbc.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"

#include <cstring>

namespace {

// Both fonts hold codes 32 to 127 with the same glyphs; the first is built before any widths are
// added, the second after. The files are written once and serve every later input.
void write_fonts() {
    static bool written = false;
    if (written) return;
    written = true;
    tools::LetFont f;
    f.first = 32;
    // The bar is c % 9 pixels long over 8 rows: 'A' (65) gets 2, and '$' (36) gets none, a blank
    // glyph.
    for (int c = 32; c < 128; ++c) f.glyphs.push_back(tools::GlyphRows(8, std::string(size_t(c % 9), '#')));
    tools::Bytes fixed = tools::build_let(f);
    fuzz_sp::write_host("F0.LET", fixed.data(), fixed.size());
    // Widths run from 0 to 10, unrelated to the bar drawn: '!' (33) advances by 0 and 'A' by 10.
    for (int c = 32; c < 128; ++c) f.widths.push_back(uint8_t(c % 11));
    tools::Bytes prop = tools::build_let(f);
    fuzz_sp::write_host("F1.LET", prop.data(), prop.size());
}

// The keys: a scan code and its release, at 40 ms steps.
uint8_t g_keys[8][2];
// Kept so that keys still pending when the script ends can be cancelled.
pc::EventId g_events[8];

// The context is a row of g_keys, which is static because the event fires long after it is
// scheduled. Interrupts are enabled so that the key can be taken even if the running code had them
// off.
void press(void* ctx) {
    const auto* k = static_cast<const uint8_t*>(ctx);
    pc::kbc_send(k, 2);
    pc::sti();
}

void reset_executor() {
    fuzz_sp::reset_executor(3000);
    scr_flags = 0;
    draw_origin_x = draw_origin_y = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    // The lower bound also covers the reads from the end of the input: the last byte picks the
    // language and the eight before it the keys.
    if (len < 140 || len > 30000) return 0;
    fuzz_sp::boot_once();
    write_fonts();
    fuzz_sp::write_host("GAME.TOT", data, len);
    fuzz_sp::start_input();
    xop_stack_pos = 0;
    hot_input_blocks_reset();
    prt_hook_reset();
    if (setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        // Set before the surfaces, which are created in this mode.
        display_mode = 19;
        memset(pic_slots, 0, sizeof pic_slots);
        memset(pic_bands, 0, sizeof pic_bands);
        memset(pic_band_height, 0, sizeof pic_band_height);
        memset(xop_sheet_fonts, 255, sizeof xop_sheet_fonts);
        pic_slots[PIC_SCREEN] = vid_surface_create(display_mode, 320, 200, 0);
        pic_slots[PIC_BACK] = vid_surface_create(display_mode, 320, 200, 0);
        char n0[] = "F0.LET", n1[] = "F1.LET";
        font_slots[0] = fnt_load(n0);
        font_slots[1] = fnt_load(n1);
        hot_table = static_cast<uint8_t*>(ram_alloc(HOT_TABLE_BYTES));
        hot_table_clear();
        hot_levels_reset();
        hot_input_reset(0, 0);
        split_line = 0;
        scr_dirty_count = 0;
        scr_rects_held = 0;
        scr_clean = 1;
        language = int16_t(data[len - 1] & 1 ? 2 : 1);
        for (int k = 0; k < 8; ++k) {
            static constexpr uint8_t scans[] = {0x1C, 0x01, 0x1E, 0x0E, 0x4B, 0x4D, 0x50, 0x3B, 0x53, 0x02, 0x34};
            // The byte picks the key, while the time is fixed by k: 13 % 11 is 2, so 0x1E is sent
            // with its release 0x9E. The keys fall at 40, 80 and so on to 320 ms, counted in
            // picoseconds.
            g_keys[k][0] = scans[data[len - 2 - k] % sizeof scans];
            g_keys[k][1] = uint8_t(g_keys[k][0] | 0x80);
            g_events[k] = pc::schedule(pc::now_ps() + uint64_t(40 * (k + 1)) * 1000000000ull, press, g_keys[k]);
        }
        tot_load_scene("game.tot");
        if (script_base && hot_table) {
            uint32_t vars = uint32_t(script_base[TOT_VARIABLES] | script_base[TOT_VARIABLES + 1] << 8);
            // The count comes from the input and can reach 65535, so it is capped at 2000
            // variables, 8000 bytes. A count of 0 still allocates four bytes, so that a null
            // pointer means only a failed allocation.
            script_vars_size = 4 * (vars > 2000 ? 2000 : vars);
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size ? script_vars_size : 4)));
            if (script_vars) {
                memset(script_vars, 0, script_vars_size);
                reset_executor();
                const uint32_t at = uint32_t(script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
                // The main offset is input as well; one at or past the script's end is not run.
                if (at < uint32_t(tot_script_size)) {
                    script_pos = script_base + at;
                    scr_exec_blocks();
                }
            }
        }
    }
    // Everything from here on also runs after a fatal error. A key left scheduled would fire
    // during the next input.
    for (pc::EventId& e : g_events) pc::cancel(e);
    while (scr_rects_held > 0) scr_rect_pop(0);
    // The screen and back slots are skipped here and released as surfaces below. Either may be
    // null if the fatal error came before it was created.
    for (int16_t n = 0; n < PIC_SLOTS; ++n)
        if (n != PIC_SCREEN && n != PIC_BACK) pic_slot_free(n);
    if (pic_slots[PIC_SCREEN]) vid_surface_free(pic_slots[PIC_SCREEN]);
    if (pic_slots[PIC_BACK]) vid_surface_free(pic_slots[PIC_BACK]);
    memset(pic_slots, 0, sizeof pic_slots);
    // Taken by reference, so that the null is stored in the table itself and the next input finds
    // no freed font.
    for (FontInfo*& f : font_slots) {
        if (f) fnt_free(f);
        f = nullptr;
    }
    reset_executor();
    // Comes after the executor's reset, so the zero stands whatever limit that call sets.
    scr_step_limit = 0;
    // The table, the variables and the scene are not freed one by one here; their pointers are
    // cleared so that the next input cannot follow them.
    hot_table = nullptr;
    script_pos = nullptr;
    script_vars = nullptr;
    script_vars_size = 0;
    script_base = nullptr;
    script_end = nullptr;
    tot_texts = tot_resources = tot_ima = tot_ext_index = nullptr;
    tot_texts_loaded = 0;
    tot_ext_handle = -1;
    fuzz_sp::end_input();
    return 0;
}
