/*
 * Sets the video mode and moves the picture by programming the VGA's CRT and attribute controllers
 * directly. The operations take their operands from the script, keep the scroll position and the
 * split in globals and pass the position to crtc_set_start, which turns pixels into a display
 * address and a fine pan. That conversion depends on crtc_row_bytes and crtc_base, so
 * crtc_set_offset has to run before a virtual screen is scrolled. hot_wait_scroll takes the same
 * path to let the window follow the mouse.
 */
#include "scriptplay/script/video_ops.h"

#include "scriptplay/base/adlib.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/scene.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"

#include <algorithm>
#include <cstring>

uint8_t scroll_enabled = 0;
uint16_t page_shown = 0;
uint8_t page_hold = 0;
uint16_t crtc_row_bytes = 0;
uint16_t crtc_base = 0;

namespace {

// Input status register: bit 0 is set during any blanking, bit 3 during the vertical retrace.
constexpr uint16_t kStatus = 0x3DA;

void crtc_write(uint8_t index, uint8_t value) {
    pc::outb(0x3D4, index);
    pc::outb(0x3D5, value);
}
uint8_t crtc_read(uint8_t index) {
    pc::outb(0x3D4, index);
    return pc::inb(0x3D5);
}
// Index and value go through the same port in turn, so callers hold interrupts off: another access
// in between would swap their roles. Bit 5 of the index (0x33 is register 0x13) keeps the display
// on.
void attribute_write(uint8_t index, uint8_t value) {
    pc::inb(kStatus);  // the flip-flop to its index state
    pc::outb(0x3C0, index);
    pc::outb(0x3C0, value);
}

void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }

// The display start of a scroll position: below a split the upper part
// is shown from further down.
int16_t shown_y(int16_t y) { return split_line > 0 ? int16_t(y + 200 - split_line) : y; }

// One axis of the scroll animation: toward the target by |step|, the
// target itself once within one step (a step of 0 goes there at once).
int16_t step_toward(int16_t v, int16_t target, int16_t step) {
    if (v == target) return v;
    const int32_t s = step < 0 ? -int32_t(step) : step;
    if (s == 0) return target;
    // The sum is made in 32 bits so it cannot wrap. A rest shorter than one step joins the last
    // move: from 10 to 25 by 10, next is 20, only 5 short, so 25 is taken at once.
    int32_t next = v + (target > v ? s : -s);
    if (std::abs(next - target) < s) next = target;
    return int16_t(next);
}

}  // namespace

void crtc_set_start(int16_t x, int16_t y) {
    // From mode 20 on, one address holds 4 pixels and the pan counts half pixels, so x is doubled
    // first: x 5, y 2 and 80 row bytes give address 160 + 1 and pan 2.
    const int32_t xx = display_mode >= 20 ? 2 * int32_t(x) : x;
    uint32_t start;
    uint8_t pan;
    if (crtc_row_bytes) {
        start = uint32_t(int32_t(y) * crtc_row_bytes + xx / 8);
        pan = uint8_t(xx & 7);
    } else if (display_mode >= 20) {
        // Without row bytes the unchained modes step by the screen's width.
        start = uint32_t(int32_t(y) * (vid_screen.width / 4) + xx / 8);
        pan = uint8_t(xx & 7);
    } else {
        start = uint32_t(int32_t(y) * 80 + (2 * xx) / 8);
        pan = uint8_t((2 * xx) & 7);
    }
    start += crtc_base;
    // The start address is latched at the vertical retrace, while the pan acts at once. Both
    // branches therefore write the address during the picture and the pan in the next vertical
    // blank; otherwise one frame would mix the old and new positions.
    if (music_state != 0 || pcm_state == 1) {
        // The sound runs from the timer: interrupts off only briefly.
        while (pc::inb(kStatus) & 0x08) {}
        pc::cli();
        crtc_write(0x0C, uint8_t(start >> 8));
        crtc_write(0x0D, uint8_t(start));
        pc::sti();
        while (!(pc::inb(kStatus) & 0x08)) {}
        pc::cli();
        attribute_write(0x33, pan);
        pc::sti();
        return;
    }
    pc::cli();
    while (pc::inb(kStatus) & 0x01) {}
    crtc_write(0x0C, uint8_t(start >> 8));
    crtc_write(0x0D, uint8_t(start));
    // A blank longer than 16 status reads is the vertical one.
    for (;;) {
        // Horizontal blanks set the same status bit but end after few reads, so the count starts
        // anew at each blank.
        while (!(pc::inb(kStatus) & 0x01)) {}
        int reads = 0;
        while ((pc::inb(kStatus) & 0x01) && reads <= 16) ++reads;
        if (reads > 16) break;
    }
    attribute_write(0x33, pan);
    pc::sti();
}

void crtc_set_split(int16_t line) {
    uint16_t v;
    if (line == -1) {
        // The largest 10-bit value lies past the last scan line, so the comparison does not match.
        v = 0x3FF;
    } else {
        int32_t l = line;
        if (display_mode >= 20) l *= 2;
        if (crtc_row_bytes == 40 || crtc_row_bytes == 0) l *= 2;
        v = uint16_t(l);
    }
    crtc_write(0x18, uint8_t(v));
    crtc_write(0x07, uint8_t((crtc_read(0x07) & ~0x10) | ((v >> 8) & 1) << 4));
    crtc_write(0x09, uint8_t((crtc_read(0x09) & ~0x40) | ((v >> 9) & 1) << 6));
    pc::cli();
    // Bit 5 of the mode control value stops the pan at the split, so the fixed rows do not shift
    // sideways with the scroll.
    attribute_write(0x30, 0x61);
    pc::sti();
}

void crtc_set_offset(const Surface* s) {
    crtc_row_bytes = uint16_t(display_mode >= 20 ? s->width / 4 : s->width / 8);
    // The offset register counts words: a width of 640 in mode 20 is 160 bytes a row and is
    // written as 80.
    crtc_write(0x13, uint8_t(crtc_row_bytes ? crtc_row_bytes / 2 : 40));
    crtc_base = s->pixels.off;
}

// Takes a ready address: crtc_base is not added, the pan stays as it was and no blank is awaited.
void crtc_set_page(uint16_t offset) {
    pc::cli();
    crtc_write(0x0C, uint8_t(offset >> 8));
    crtc_write(0x0D, uint8_t(offset));
    pc::sti();
}

void xop_video_mode() {
    const uint16_t word = scr_read_u16();
    const int16_t mode = int16_t(word & 0xFF), rows = int16_t(word >> 8);
    // Both operands are read before the early return, so the script goes on after them in either
    // case.
    int16_t width = expr_eval();
    int16_t height = expr_eval();
    if (mode == display_mode && width == -1) return;
    demo_screen_free();
    dac_black();
    memset(dac_shadow, 0, sizeof dac_shadow);
    // Needs the old mode, so it comes before display_mode changes.
    gdr_unload(display_mode);
    crtc_row_bytes = 0;
    crtc_base = 0;
    display_mode = mode;
    vid_set_mode(mode);
    int32_t var15 = display_mode;
    if (mode == 13 && hw_vga_found) var15 = 14;
    if (mode == 16) var15 = 15;
    put_var(15, var15);
    pic256_on = mode >= 19 ? 1 : 0;
    if (width != -1 && mode == 20) {
        scroll_enabled = 1;
        width = std::min<int16_t>(width, VIDEO_MAX_WIDTH);
        if (width < 320) width = 320;
        // One plane holds 65536 bytes: a width of 640 takes 160 a row, which leaves at most 409
        // rows.
        const int32_t most = 65536 / (width / 4);
        if (height <= 0) height = int16_t(vid_screen.height);
        height = int16_t(std::min<int32_t>(height, most));
        vid_screen.width = uint16_t(width);
        vid_screen.height = uint16_t(height);
        mse_screen_width = width;
        mse_screen_height = height;
        crtc_set_offset(&vid_screen);
    }
    mse_set(hot_mouse_x, hot_mouse_y);
    dac_black();
    split_rows = rows;
    split_line = rows ? int16_t(vid_screen.height - rows) : 0;
    demo_screen_init();
    if (demo_split[0]) {
        crtc_set_split(int16_t(200 - rows));
        crtc_set_start(0, rows);
    }
}

void xop_scroll_to() {
    int16_t x = expr_eval(), y = expr_eval();
    const int16_t tx = expr_eval(), ty = expr_eval();
    const int16_t sx = expr_eval(), sy = expr_eval();
    // The loop has no timer: crtc_set_start waits for a vertical blank, which paces the steps. The
    // body runs once even when the start equals the target, so the position is still set.
    do {
        x = step_toward(x, tx, sx);
        y = step_toward(y, ty, sy);
        scroll_x = x;
        scroll_y = y;
        crtc_set_start(x, shown_y(y));
    } while (x != tx || y != ty);
}

void xop_scroll_set() {
    const int16_t v = expr_eval();
    if (v == -1) {
        scroll_enabled = scroll_enabled ? 0 : 1;
        // The second operand is evaluated and dropped to keep the script in step.
        expr_eval();
        put_var(2, scroll_x);
        put_var(3, scroll_y);
    } else {
        scroll_x = v;
        scroll_y = expr_eval();
    }
    crtc_set_start(scroll_x, shown_y(scroll_y));
}

void xop_page_hold() {
    // Noted before the update, so that xop_page_flip can tell whether vid_screen has moved to
    // another page since.
    page_shown = vid_screen.pixels.off;
    scr_screen_update();
    page_hold = 1;
}

void xop_page_flip() {
    Surface* back = demo_back_buffer;
    if (vid_screen.pixels.off != page_shown) {
        page_shown = vid_screen.pixels.off;
        if (back)
            vid_blit(back, &vid_screen, 0, 0, int16_t(back->width - 1), int16_t(back->height - 1), 0, 0, 0);
        crtc_set_page(page_shown);
    } else if (back && back != &vid_screen) {
        vid_blit(&vid_screen, back, 0, 0, int16_t(vid_screen.width - 1), int16_t(vid_screen.height - 1), 0, 0, 0);
    }
    page_hold = 0;
}

void hot_wait_scroll() {
    if (display_mode != 20) return;
    constexpr int16_t kVisibleW = 320, kVisibleH = 200;
    const int16_t sw = int16_t(vid_screen.width), sh = int16_t(vid_screen.height);
    if (sw <= kVisibleW && sh <= kVisibleH) return;
    // The start the mouse needs on one axis.
    auto needed = [](int16_t mouse, int16_t start, int16_t frame, int16_t visible, int16_t size) -> int16_t {
        if (mouse < start) return mouse;
        // Mouse 310 with a frame 16 wide and start 0 ends at 326, 6 past the window, so the start
        // becomes 6; it stops at size - visible, the last full window.
        if (mouse + frame > start + visible) return int16_t(std::min<int32_t>(mouse + frame - visible, size - visible));
        return start;
    };
    int16_t nx = scroll_x, ny = scroll_y;
    if (sw > kVisibleW) nx = needed(hot_mouse_x, scroll_x, cur_frame_width, kVisibleW, sw);
    if (sh > kVisibleH) ny = needed(hot_mouse_y, scroll_y, cur_frame_height, kVisibleH, sh);
    const int16_t dx = int16_t(nx - scroll_x), dy = int16_t(ny - scroll_y);
    if (dx == 0 && dy == 0) return;
    if (scroll_enabled) {
        // The window takes the larger half of the gap and the mouse gives up the rest: for dx 6
        // the start goes from 0 to 3 and the mouse from 310 to 307, whose frame ends at 323, just
        // inside. A gap of 1 still scrolls, since dx / 2 is 0.
        scroll_x = int16_t(scroll_x + dx - dx / 2);
        scroll_y = int16_t(scroll_y + dy - dy / 2);
        hot_mouse_x = int16_t(hot_mouse_x - dx / 2);
        hot_mouse_y = int16_t(hot_mouse_y - dy / 2);
        crtc_set_start(scroll_x, shown_y(scroll_y));
        mse_set(hot_mouse_x, hot_mouse_y);
        hot_check(-1);
        return;
    }
    // The window stays; the mouse is held inside it.
    hot_mouse_x = std::clamp<int16_t>(hot_mouse_x, scroll_x, int16_t(scroll_x + kVisibleW - cur_frame_width));
    hot_mouse_y = std::clamp<int16_t>(hot_mouse_y, scroll_y, int16_t(scroll_y + kVisibleH - cur_frame_height));
    mse_set(hot_mouse_x, hot_mouse_y);
}
