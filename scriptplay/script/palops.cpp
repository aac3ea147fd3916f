/*
 * Takes palette data from the script into the shared pal_tables and gets it shown in one of three
 * ways: a fade at once, scr_palette_apply at once, or scr_palette_pending set for a later update.
 * Operands are read before the video mode is tested, so the script position stays in step on any
 * adapter. The mouse and memory commands take their operands from the same script stream through
 * the expression reader.
 */
#include "scriptplay/script/palops.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/tot.h"

#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

namespace {

void read_bytes(uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = scr_read_u8();
}

// The record pointed at the script's tables, as the update would set it.
void point_record() {
    if (!demo_palette || !pal_tables) return;
    const bool small = display_mode < 19 || (display_mode >= 50 && display_mode <= 99);
    demo_palette->rgb = pc::far_of(small ? pal_tables->rgb16 : pal_tables->rgb256);
    demo_palette->cga = pc::far_of(pal_tables->cga);
    demo_palette->ega = pc::far_of(pal_tables->ega);
}

// The record is aimed at the tables first, because dac_fade_to is handed the record and not the
// tables.
void fade() {
    point_record();
    if (demo_palette) dac_fade_to(demo_palette, 10, 0);
    scr_palette_blanked = 0;
}

// The bytes of a script resource from its data to the end of what holds it.
int32_t resource_room(const uint8_t* p) {
    // Both ranges are half open. An address in neither gives -1, which fails the callers' size
    // tests, so nothing is copied.
    if (script_base && p >= script_base && p < script_base + tot_script_size)
        return int32_t(script_base + tot_script_size - p);
    if (tot_ima && p >= tot_ima && p < tot_ima + tot_ima_size) return int32_t(tot_ima + tot_ima_size - p);
    return -1;
}

// Sixteen zero dither bytes ask for a blank screen and leave the stored table as it was; the two
// leading bytes play no part in that test.
void cga_table(const uint8_t* d, bool fading) {
    bool zeros = true;
    for (int i = 2; i < 18; ++i) zeros = zeros && d[i] == 0;
    if (zeros) {
        vid_clear_surface(&vid_screen);
        scr_cga_blank = 1;
        return;
    }
    scr_cga_blank = 0;
    if (!pal_tables) return;
    // With a fade asked for, the first two entries keep their old values; the dither words change
    // either way.
    if (!fading) {
        pal_tables->cga[0] = d[0];
        pal_tables->cga[1] = d[1];
    }
    for (int i = 0; i < 16; ++i) pal_tables->cga[2 + i] = pal_cga_dither(d[2 + i]);
    scr_palette_apply();
}

}  // namespace

uint16_t pal_cga_dither(uint8_t b) {
    // The low byte swaps the places of the two colours. For 0x12, h is 1 and l is 2: high is 0x11
    // + 0x88 = 0x99 and low is 0x44 + 0x22 = 0x66, giving 0x9966.
    const uint32_t h = b >> 4, l = b & 15;
    const uint8_t high = uint8_t(h * 0x11 + l * 0x44), low = uint8_t(h * 0x44 + l * 0x11);
    return uint16_t(high << 8 | low);
}

void op_palette_load() {
    const uint8_t code = scr_read_u8();
    const bool fading = code & PAL_SUB_FADE;
    const uint8_t v = code & 0x7F;
    const int16_t m = display_mode;
    uint8_t d[48];
    switch (v) {
    case '0':
        read_bytes(d, 48);
        break;
    case '1':
        read_bytes(d, 18);
        // cga_table does its own showing, so this variant returns without a fade or a pending
        // mark.
        if (m == 5 || m == 7) cga_table(d, fading);
        return;
    case '2':
        read_bytes(d, 16);
        if (m == 13 && colour_count != 256 && pal_tables)
            for (int i = 0; i < 16; ++i) pal_tables->ega[i] = d[i];
        break;
    case '3':
        read_bytes(d, 2);
        break;
    case '4':
        read_bytes(d, 48);
        if (m >= 13 && colour_count == 256 && pal_tables) memcpy(pal_tables->rgb16, d, 48);
        break;
    case '5': {
        const int16_t id = int16_t(scr_read_u16());
        if (m < 19) break;
        // A resource shorter than the 256 colours is not taken.
        const uint8_t* r = tot_res_find(id);
        if (r && pal_tables && resource_room(r) >= PAL_RGB_BYTES) memcpy(pal_tables->rgb256, r, PAL_RGB_BYTES);
        break;
    }
    case '6':
        if (m >= 19 && pal_tables) memset(pal_tables->rgb256, 0, PAL_RGB_BYTES);
        break;
    case '=': {
        int first = scr_read_u8(), last = scr_read_u8();
        const int16_t id = int16_t(scr_read_u16());
        // Outside these modes the command ends here, whereas variant '5' still goes on to the fade
        // or the pending mark.
        if (m < 19) return;
        first = std::clamp(first, 0, 255);
        last = std::clamp(last, 0, 255);
        const uint8_t* r = tot_res_find(id);
        // The resource is indexed by colour number, so it must reach as far as last even though
        // only a part is copied. For 16 to 31 it needs 96 bytes, and 48 are copied from offset 48.
        if (r && pal_tables && first <= last && resource_room(r) >= 3 * (last + 1))
            memcpy(pal_tables->rgb256 + 3 * first, r + 3 * first, size_t(3 * (last - first + 1)));
        if (fading)
            fade();
        else
            scr_palette_apply();
        return;
    }
    default:
        break;
    }
    if (fading)
        fade();
    else
        scr_palette_pending = 1;
}

void op_mouse_set() {
    // Both operands are evaluated even without a mouse, or their bytes would be taken for the next
    // command.
    int16_t x = expr_eval(), y = expr_eval();
    scr_scale_coords(0, &x, &y);
    if (input_device == 1) mse_set(x, y);
}

void op_memory_info() {
    const uint16_t a = expr_var_index();
    const uint16_t b = expr_var_index();
    expr_var_put(a, 4, uint32_t(ram_total_free(0)));
    expr_var_put(b, 4, uint32_t(ram_largest_free(0)));
    // Variable 16 is written last, so the size of the variables wins if a script names it as one
    // of the two results.
    expr_var_put(4 * 16, 4, script_vars_size);
}
