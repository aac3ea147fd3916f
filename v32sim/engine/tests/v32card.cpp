// The video test program: starts the video from vmcode.ovl as the
// simulator does and draws a test card through the driver's slots only
// (palette, spans with their second colour, the polygon spans, lines,
// glyphs, clipped plots, a rectangle saved and put back, a picture drawn
// on the back page and copied over, full-screen rows, bitmaps plain,
// transparent and mirrored). It waits for a key and ends with 0 in the
// text mode of its start.
#include "v32sim/engine/adapter.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

namespace {

uint8_t* block(uint32_t bytes) { return static_cast<uint8_t*>(fm_alloc(bytes, 0, FM_ZERO)); }

void text(const char* s, int16_t x, int16_t y) {
    pc::Regs r;
    r.ax = 0x1130;
    r.bh = 3;  // the 8 x 8 font
    pc::int86(0x10, r);
    const uint8_t* font = pc::mem_at(pc::FarPtr(r.es, r.bp));
    for (; *s; ++s, x = int16_t(x + 8)) gr_drv_glyph(font + uint8_t(*s) * 8u, 8, 8, x, y);
}

void palette() {
    // 16 colours of the usual set, then ramps of red, green, blue and grey.
    static const uint8_t base[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    uint8_t* pal = block(768);
    std::memcpy(pal, base, sizeof base);
    for (int i = 16; i < 256; ++i) {
        const uint8_t v = uint8_t((i & 63) == 63 ? 63 : (i & 63));
        const int ramp = (i - 16) / 60;
        uint8_t* p = pal + i * 3;
        p[0] = ramp == 0 || ramp == 3 ? v : 0;
        p[1] = ramp == 1 || ramp == 3 ? v : 0;
        p[2] = ramp == 2 || ramp == 3 ? v : 0;
    }
    gr_drv_set_palette(pal);
    fm_free(pal);
}

// The machine as the program found it: the drivers, the start-up mode, the
// file layer.
void shutdown() {
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

pc::FarPtr row(int16_t y) { return pc::FarPtr(draw_state.drawing_page, screen_desc.row_offset[y]); }

int card_main(int, char**) {
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        shutdown();
        pc::dosc::printf("no video driver\n");
        return 1;
    }
    palette();
    // The background and the colour bars, each bar dithered with the next.
    for (int16_t y = 0; y < 200; ++y) gr_drv_span(row(y), 0, 320, 1, 1);
    for (int16_t i = 0; i < 16; ++i)
        for (int16_t y = 0; y < 14; ++y) {
            gr_drv_span(row(y), int16_t(i * 20), 10, uint8_t(i), uint8_t(i));
            gr_drv_span(row(y), int16_t(i * 20 + 10), 10, uint8_t(i), uint8_t((i + 1) & 15));
        }
    // The ramps, 240 colours one pixel each.
    for (int16_t y = 16; y < 24; ++y)
        for (int16_t x = 0; x < 240; ++x) gr_plot(int16_t(x + 40), y, uint8_t(16 + x));
    // A triangle through the polygon spans.
    draw_state.fill_colour = 14;
    uint16_t spans[2 + 2 * 40];
    spans[0] = 30, spans[1] = 40;
    for (int r = 0; r < 40; ++r) spans[2 + 2 * r] = uint16_t(40 - r), spans[3 + 2 * r] = uint16_t(40 + r);
    gr_fill_spans(spans);
    // Lines fanning out.
    for (int16_t k = 0; k < 8; ++k) {
        draw_state.line_colour = uint8_t(9 + k % 7);
        gr_drv_line(100, 70, int16_t(100 + k * 12), 30);
    }
    // A clipped disc of plots: only the part in the window shows.
    draw_state.clip_enable = 1;
    draw_state.clip_x_min = 200, draw_state.clip_x_max = 250;
    draw_state.clip_y_min = 30, draw_state.clip_y_max = 60;
    for (int16_t y = -20; y <= 20; ++y)
        for (int16_t x = -20; x <= 20; ++x)
            if (x * x + y * y <= 400) gr_plot(int16_t(240 + x), int16_t(50 + y), uint8_t(76 + (x + 20)));
    draw_state.clip_enable = 0;
    // Text, opaque and transparent.
    draw_state.text_colour = 15;
    draw_state.text_background = 4;
    text("V32 VIDEO CARD", 8, 76);
    draw_state.text_style = 1;
    draw_state.text_colour = 14;
    text("through the slots", 136, 76);
    draw_state.text_style = 0;
    // A checker drawn on the back page, copied to the screen.
    draw_state.drawing_page = draw_state.back_page;
    for (int16_t y = 90; y < 130; ++y)
        for (int16_t x = 0; x < 80; x = int16_t(x + 8)) gr_drv_span(row(y), x, 8, ((x / 8 + y / 8) & 1) ? 12 : 10, 0);
    draw_state.drawing_page = draw_state.front_page;
    draw_state.second_page = draw_state.back_page;
    gr_copy_to_screen(0, 90, 80, 40);
    // The bars' first 64 x 14 saved and put back below the checker.
    uint8_t* saved = block(gr_rect_size(64, 14));
    gr_save_rect(saved, 0, 0, 64, 14);
    gr_restore_rect(saved, 8, 134, 64, 14);
    fm_free(saved);
    // Full-screen rows: a band of 4-bit colours with high nibbles added.
    uint8_t rows[160 * 10];
    for (int i = 0; i < 160 * 10; ++i) rows[i] = uint8_t(((i % 160) / 10) * 0x11);
    gr_put_rows4(rows, 0, 186, 320, 10);
    uint8_t high[160 * 4];
    for (int i = 0; i < 160 * 4; ++i) high[i] = 0x22;
    gr_put_rows_high(high, 0, 192, 320, 4);
    // A bitmap laid out by the driver, drawn plain, transparent and mirrored.
    BitmapRecord rec{0, 0, 0, 16, 16};
    BitmapRecord* set[2] = {&rec, nullptr};
    uint16_t scratch = 0;
    const uint32_t bytes = gr_drv_bitmap_bytes(set, &scratch);
    uint8_t* pix = block(bytes);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pix[y * 16 + x] = x > y ? 0 : uint8_t(32 + x + y);
    gr_drv_bitmap_layout(set, pix, bytes, nullptr, bytes);
    gr_draw_bitmap_plain(&rec, 100, 100);
    gr_draw_bitmap(&rec, 130, 100, 0);
    gr_draw_bitmap(&rec, 160, 100, 2);
    gr_draw_bitmap(&rec, 190, 100, 3);
    gr_draw_bitmap(&rec, 312, 100, 0);  // cut at the right edge
    gr_flash_colour(0);

    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
    fm_free(pix);
    shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32CARD", card_main); }
