// A font file of any bytes, read as a .let font and as a compact one: every
// character code drawn into memory surfaces of the four formats, a string
// drawn with the advance widths, the font freed.
#include "video_harness.h"

#include "scriptplay/base/fonts.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_sp::boot_once();
    fuzz_sp::start_input();
    for (const char* file : {"FUZZ.LET", "FUZZ.CRF"}) {
        fuzz_sp::write_host(file, data, len);
        if (setjmp(fuzz_sp::fatal_jump) == 0) {
            fuzz_sp::video_input();
            char name[16];
            strcpy(name, file);
            if (FontInfo* f = fnt_load(name)) {
                for (int16_t mode : {19, 13, 20, 5}) {
                    Surface* s = vid_surface_create(mode, 40, 24, mode == 13 ? VID_WITH_MASK : 0);
                    if (!s) continue;
                    for (int32_t c = 0; c < 300; ++c)
                        vid_draw_glyph(int16_t(c), int16_t(c % 50 - 10), int16_t(c % 30 - 8), f, int16_t(c & 1),
                                       15, 1, s);
                    vid_draw_glyph(int16_t(0x8123), 0, 0, f, 0, 3, 0, s);
                    vid_draw_string("The fuzz \x80\xFF~", -3, 2, 7, 0, 0, s, f);
                    vid_surface_free(s);
                }
                fnt_free(f);
            }
        }
    }
    fuzz_sp::end_input();
    return 0;
}
