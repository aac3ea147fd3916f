/*
 * Gives the game's screens their common services: file names and loads, timed waits, page copies,
 * boxes and number texts. The waits all run on the one timer_countdown, so starting a wait
 * replaces whatever count was still running. The drawing helpers work through the shared
 * draw_state, and util_show_page and util_framed_box put back the fields they save. Names and
 * numbers come back in static buffers, whose text lasts until the next call that uses the same
 * buffer.
 */
#include "v32sim/game/util.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/joystick.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/screen.h"
#include "v32sim/engine/timer.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/main.h"
#include "v32sim/game/sim.h"
#include "v32sim/world/pages.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"

namespace {

char name_text[UTIL_NAME_BYTES];
char itoa_text[UTIL_NUMBER_BYTES];
char ltoa_text[UTIL_NUMBER_BYTES];

// The digits of |value| with its sign, right-aligned to width in out.
char* pad_number(char* out, int32_t value, int16_t width, char pad) {
    // Holds the longest case, ten digits and a sign. The digits come out lowest first and are
    // copied out backwards below.
    char digits[12];
    int n = 0;
    // Negating in unsigned arithmetic also holds for -2,147,483,648, whose positive value does not
    // fit in int32_t.
    uint32_t m = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        digits[n++] = char('0' + m % 10u);
        m /= 10u;
    } while (m != 0);
    // The sign goes in last so that it comes out before the digits. Padding is put before the
    // sign: -5 at width 4 with '0' reads "00-5".
    if (value < 0) digits[n++] = '-';
    int w = width > UTIL_NUMBER_BYTES - 1 ? UTIL_NUMBER_BYTES - 1 : width;
    int k = 0;
    while (k < w - n) out[k++] = pad;
    while (n > 0) out[k++] = digits[--n];
    out[k] = 0;
    return out;
}

}  // namespace

char* util_change_ext(const char* name, const char* extension) {
    int k = 0;
    // Stops at the first dot, so "ewld.pic" with "scr" gives "ewld.scr". A name of 79 characters
    // or more fills the buffer and gets neither dot nor extension.
    while (name[k] && name[k] != '.' && k < UTIL_NAME_BYTES - 1) {
        name_text[k] = name[k];
        ++k;
    }
    if (k < UTIL_NAME_BYTES - 1) name_text[k++] = '.';
    for (int i = 0; extension[i] && k < UTIL_NAME_BYTES - 1; ++i) name_text[k++] = extension[i];
    name_text[k] = 0;
    return name_text;
}

// The buffer must have room for size * count bytes. The file is closed before the count is
// checked, and a file longer than asked for is no error.
void util_load_file(void* buffer, uint16_t size, uint16_t count, const char* name) {
    FileHandle h = my_fopen(name, "rb");
    if (!h) system_error_exit("util.c", 237, name);
    uint16_t got = vol_fread(buffer, size, count, h);
    vol_fclose(h);
    if (got != count) system_error_exit("util.c", 239, name);
}

// Without the timer nothing counts timer_countdown down, so a loop waiting on its raw value could
// hang. Answering 0 ends such loops at once.
uint16_t util_countdown() { return timer_installed ? timer_countdown : 0; }

// A result other than 0 means input came before the time ran out. A key is noticed by the queue's
// count alone and stays queued for the caller to read.
uint16_t util_wait_input() {
    for (;;) {
        uint16_t left = util_countdown();
        if (left == 0 || kb_queue_count != 0) return left;
        // Buttons 0 and 1 are the first stick's.
        if (stick_present[0] && (stick_button(0) || stick_button(1))) return left;
        // The mouse counts while its driver is set up (the input module
        // sets it up only when the mouse may be used).
        if (ms_installed && (ms_button(0) || ms_button(1))) return left;
        pc::idle();
    }
}

void util_flush_keys() {
    while (kb_get_key() != 0) {
    }
}

uint16_t util_wait_ticks(int16_t n) {
    // Multiplied in 16 bits, so n must stay at 5,041 or below: 5,042 wraps to a count of 10. The
    // count starts before the flush, so flushing uses up part of the wait.
    timer_countdown = uint16_t(13u * uint16_t(n));
    util_flush_keys();
    return util_wait_input();
}

void util_full_clip() {
    draw_state.clip_x_min = 0;
    // The limits are the last pixels inside the window, hence 319 and 199 rather than 320 and 200.
    draw_state.clip_x_max = 319;
    draw_state.clip_y_min = 0;
    draw_state.clip_y_max = 199;
    draw_state.clip_enable = 1;
}

void util_dissolve(int16_t x, int16_t y, int16_t width, int16_t height) {
    // The rows in 32 bits, so that a box reaching row 32,767 still ends.
    const int32_t end = int32_t(y) + height;
    // On the full screen pass 3 copies rows 3, 13, ... 193, twenty in all. A box under ten rows
    // high still takes ten passes, the later ones copying nothing but waiting all the same.
    for (int32_t pass = 0; pass < 10; ++pass) {
        timer_countdown = 4;
        for (int32_t row = int32_t(y) + pass; row < end; row += 10) gr_copy_to_screen(x, int16_t(row), width, 1);
        while (util_countdown() != 0) pc::idle();
    }
}

void util_show_page() {
    // gr_copy_to_screen takes its source and target from these two fields, so they are borrowed
    // for the dissolve and restored after it.
    const uint16_t drawing = draw_state.drawing_page, second = draw_state.second_page;
    draw_state.drawing_page = draw_state.front_page;
    draw_state.second_page = draw_state.back_page;
    util_dissolve(0, 0, 320, 200);
    draw_state.drawing_page = drawing;
    draw_state.second_page = second;
}

char util_picture_ebr[UTIL_PICTURE_NAME] = "ebr";
char util_picture_scram[UTIL_PICTURE_NAME] = "scram";
char util_picture_edbrf[UTIL_PICTURE_NAME] = "EDBRF";
char util_picture_ewld[UTIL_PICTURE_NAME] = "ewld";

// A null name loads no picture but still does the palette and page work. The colours are freed
// last because either of the two palette calls may need them.
void util_show_picture(char* name, int16_t palette) {
    draw_state.text_style = uint8_t(draw_state.text_style | GR_TEXT_TRANSPARENT);
    if (sim_full_work_page) {
        page_src_work();
        page_clear();
    }
    uint8_t* colours = pal_load(palette);
    if (main_one_colour_set) gr_set_palette(colours);
    if (name) {
        if (panel_is_enhanced()) name[0] = 'd';
        gr_load_screen(main_mode_file_name(name, "scr"));
    }
    if (sim_full_work_page)
        util_show_page();
    else
        page_clear();
    if (!main_one_colour_set) gr_set_palette(colours);
    gr_free_palette(colours);
}

void util_framed_box(int16_t f, int16_t c, int16_t x, int16_t y, int16_t width, int16_t height, int16_t c_is_index) {
    DrawState& s = draw_state;
    // Just these two fields are restored. The caller gets fill_colour back as the box's fill and
    // line_colour as the outermost outline's colour.
    const uint8_t fill_enable = s.fill_enable, dither = s.fill_colour2;
    const uint8_t fill = c_is_index ? panel_colour(c) : uint8_t(c);
    s.fill_enable = 1;
    s.fill_colour = s.fill_colour2 = s.line_colour = fill;
    gr_fill_rect(x, y, width, height);
    s.fill_enable = 0;
    // Each outline grows by one pixel on every side: a 20 by 10 box at (10, 10) gets 22 by 12 at
    // (9, 9), then 24 by 14 at (8, 8), then 26 by 16 at (7, 7).
    for (int16_t k = 1; k <= 3; ++k) {
        s.line_colour = panel_colour(int16_t(f - k));
        gr_fill_rect(int16_t(x - k), int16_t(y - k), int16_t(width + 2 * k), int16_t(height + 2 * k));
    }
    s.fill_enable = fill_enable;
    s.fill_colour2 = dither;
}

int32_t util_to_km(int32_t units) { return units / 1640; }

// Worked in 32 bits because speeds from 328 up would overflow 16 bits once multiplied by 100. A
// speed of 32 gives 100.
int32_t util_to_kph(int16_t speed) { return int32_t(speed) * 100 >> 5; }

// Angle 0 gives 360 and 0x4000 gives 270. Fractions are cut off, so the last 182 angles below a
// full turn give 0.
int16_t util_heading_deg(uint16_t angle) {
    return int16_t((360u * 65536u - uint32_t(angle) * 360u) / 65536u);
}

int16_t util_angle_to_deg(int16_t angle) { return int16_t(int32_t(angle) * 360 / 65536); }

// Separate buffers let one text from here and one from util_ltoa_pad be in use together, but not
// two from the same function.
char* util_itoa_pad(int16_t value, int16_t width, char pad) { return pad_number(itoa_text, value, width, pad); }

char* util_ltoa_pad(int32_t value, int16_t width, char pad) { return pad_number(ltoa_text, value, width, pad); }

DisplayObject50* util_new_model_object(uint16_t shape) {
    auto* model = static_cast<DisplayObject50*>(mem_calloc(sizeof(DisplayObject50)));
    if (!model) return nullptr;
    dobj_set_shape(&model->obj, shape);
    return model;
}

void sys_port_c4_clear() { pc::outb(0xC4, 0); }
