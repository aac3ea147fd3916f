// The video layer's test card: the program sets the code its argument
// names (19, 20, or 400 for the player's own 640 x 400 screen, code 16 as
// the start-up does), draws bars, a frame, diagonals, circles, a packed
// picture, opaque and transparent blits of a memory surface and a line of
// text in CARD.LET through the GDR drivers of drive C:, waits for a key
// and ends with 0.
#include "scriptplay/base/config.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/lines.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"

#include <cstdlib>
#include <cstring>

namespace {

int entry(int argc, char** argv) {
    pc::sti();
    ram_reserve = -5000;
    ram_init(1000);
    gdr_set_line_routine();
    vid_clip_on = 1;
    int code = argc > 1 ? atoi(argv[1]) : 19;
    int16_t colours = 256;
    if (code == 400) {
        code = 16;
        colours = 16;
    }
    display_mode = int16_t(code);
    vid_set_mode(int16_t(code));
    Surface* screen = &vid_screen;
    const int16_t w = int16_t(screen->width), h = int16_t(screen->height);
    auto c = [&](int16_t i) { return int16_t(colours == 16 ? i & 15 : i); };
    vid_fill_rect(screen, 0, 0, int16_t(w - 1), int16_t(h - 1), 1);
    for (int16_t i = 0; i < 16; ++i)
        vid_fill_rect(screen, int16_t(i * w / 16), 0, int16_t((i + 1) * w / 16 - 1), int16_t(h / 8), i);
    if (colours == 256)
        for (int16_t i = 0; i < 216; ++i)
            vid_fill_rect(screen, int16_t(i * w / 216), int16_t(h / 8 + 1), int16_t((i + 1) * w / 216 - 1),
                          int16_t(h / 6), int16_t(32 + i));
    vid_line(screen, 0, int16_t(h / 4), int16_t(w - 1), int16_t(h - 1), c(14));
    vid_line(screen, int16_t(w - 1), int16_t(h / 4), 0, int16_t(h - 1), c(13));
    vid_line(screen, 0, int16_t(h - 1), int16_t(w - 1), int16_t(h - 1), 15);
    vid_line(screen, 0, int16_t(h / 4), 0, int16_t(h - 1), 15);
    vid_line(screen, int16_t(w - 1), int16_t(h / 4), int16_t(w - 1), int16_t(h - 1), 15);
    for (int16_t r = 10; r < h / 3; r = int16_t(r + 12)) vid_circle(screen, int16_t(w / 2), int16_t(h * 5 / 8), r, c(int16_t(r / 12 + 9)));
    // A packed picture: 32 x 16 of diagonal stripes in runs of 4, one
    // colour of them 0 (the transparent copy shows the background there).
    static uint8_t runs[128];
    for (int i = 0; i < 128; ++i) runs[i] = uint8_t((((i + i / 8) % 4) * 2 << 4) | 0x08 | 3);
    auto* data = static_cast<uint8_t*>(ram_alloc(sizeof runs));
    memcpy(data, runs, sizeof runs);
    vid_draw_packed(data, 32, 16, 8, int16_t(h / 4 + 8), 0, screen);
    vid_draw_packed(data, 32, 16, int16_t(w - 40), int16_t(h / 4 + 8), 1, screen);
    ram_free(data);
    // A memory surface of the same mode, blitted opaque and transparent,
    // part of it off the screen.
    Surface* m = vid_surface_create(int16_t(code), 24, 24, 0);
    vid_clear_surface(m);
    vid_fill_rect(m, 4, 4, 19, 19, c(12));
    vid_circle(m, 12, 12, 6, c(11));
    vid_blit(m, screen, 0, 0, 23, 23, 8, int16_t(h - 40), 0);
    vid_blit(m, screen, 0, 0, 23, 23, 40, int16_t(h - 40), 1);
    vid_blit(m, screen, 0, 0, 23, 23, int16_t(w - 12), int16_t(h - 12), 1);
    vid_surface_free(m);
    char name[] = "CARD.LET";
    if (FontInfo* f = fnt_load(name)) {
        vid_draw_string("SCRIPTPLAY 0123", int16_t(w / 2 - 60), int16_t(h / 4 + 4), 15, 0, 1, screen, f);
        vid_draw_string("opaque", int16_t(w / 2 - 24), int16_t(h - 16), 0, 7, 0, screen, f);
        fnt_free(f);
    }
    key_get();
    gdr_unload_all();
    ram_done();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "sptest_card", entry); }
