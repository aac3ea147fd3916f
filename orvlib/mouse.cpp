#include "orvlib/mouse.h"

#include "orvlib/system.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"

int16_t mou_x = 0, mou_y = 0, mou_buttons = 0;
MouseWindow mou_window = {0, 0, 319, 199};
uint8_t cursor_unclamped = 0;
MouseCursor mou_cursor = {};

namespace {

// The library's transparent blit of a sprite (bit 0 transparent).
constexpr uint16_t kSpriteMode = 3;

void driver(uint16_t function, uint16_t cx, uint16_t dx) {
    pc::Regs r;
    r.ax = function;
    r.cx = cx;
    r.dx = dx;
    pc::int86(0x33, r);
}

uint16_t units(int32_t pixels) { return uint16_t(uint32_t(pixels) * 8u); }

// A rectangle of the pointer, corners inclusive.
struct Rect {
    int32_t left, top, right, bottom;
};

Rect sprite_rect(int32_t x, int32_t y) {
    const MouseCursor& c = mou_cursor;
    int32_t l = x - c.hot_x, t = y - c.hot_y;
    return {l, t, l + c.w1, t + c.h1};
}

int16_t s16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

void copy(GxSurface* src, GxSurface* dst, const Rect& r, int32_t dx, int32_t dy, uint16_t mode = 0) {
    gx_blit(src, dst, s16(r.left), s16(r.top), s16(r.right), s16(r.bottom), s16(dx), s16(dy), mode);
}

// The sprite's columns first..last and rows first..last drawn transparently
// with its top-left corner at (x, y) of dst.
void draw_sprite(GxSurface* dst, int32_t x, int32_t y, int32_t first_col, int32_t first_row, int32_t last_col,
                 int32_t last_row) {
    // Nothing left to draw: the blit would swap the corners and draw the rest.
    if (first_col > last_col || first_row > last_row) return;
    copy(mou_cursor.sprite, dst, {first_col, first_row, last_col, last_row}, x + first_col, y + first_row,
         kSpriteMode);
}

int32_t skipped_before(int32_t edge, int32_t origin) { return origin > edge ? origin - edge : 0; }

void save_under(const Rect& r) { copy(gx_screen, mou_cursor.back, r, 0, 0); }

void put_back(const Rect& r) {
    const MouseCursor& c = mou_cursor;
    copy(c.back, gx_screen, {0, 0, c.w1, c.h1}, r.left, r.top);
}

}  // namespace

void mou_read(int16_t* x, int16_t* y, int16_t* buttons) {
    pc::Regs r;
    r.ax = 3;
    pc::int86(0x33, r);
    if (x) *x = int16_t(int16_t(r.cx) >> 3);
    if (y) *y = int16_t(int16_t(r.dx) >> 3);
    if (buttons) *buttons = int16_t(r.bx);
}

void mou_set_range(int16_t x, int16_t y) {
    driver(7, 0, units(gx_screen_width));
    driver(8, 0, units(gx_screen_height));
    driver(0x0F, 7, 7);
    driver(4, units(x), units(y));
}

void mou_set_window(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    mou_window = {x0, y0, x1, y1};
    mou_buttons = 0;
    mou_set_pos(x0, y0);
    cursor_unclamped = 0;
}

void mou_set_pos(int16_t x, int16_t y) {
    mou_x = x;
    mou_y = y;
    mou_set_range(s16(int32_t(x) - mou_window.x0), s16(int32_t(y) - mou_window.y0));
}

int16_t mou_poll(int16_t* x, int16_t* y, int16_t* buttons) {
    int16_t rx = 0, ry = 0, b = 0;
    mou_read(&rx, &ry, &b);
    const MouseWindow& w = mou_window;
    rx = s16(int32_t(rx) + w.x0);
    ry = s16(int32_t(ry) + w.y0);
    // The driver goes back to the clamped position in the window's terms,
    // as mou_set_pos puts it: put at the screen position itself, a window
    // whose origin is off the corner would hold the pointer at its edge
    // for that many pixels of a move back.
    if (rx > w.x1) {
        rx = w.x1;
        mou_set_range(s16(int32_t(rx) - w.x0), s16(int32_t(ry) - w.y0));
    }
    if (ry > w.y1) {
        ry = w.y1;
        mou_set_range(s16(int32_t(rx) - w.x0), s16(int32_t(ry) - w.y0));
    }
    mou_x = rx;
    mou_y = ry;
    mou_buttons = b;
    if (x) *x = rx;
    if (y) *y = ry;
    if (buttons) *buttons = b;
    return (rx != mou_cursor.drawn_x || ry != mou_cursor.drawn_y) ? 1 : 0;
}

int16_t mou_in_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return (x1 <= mou_x && mou_x <= x2 && y1 <= mou_y && mou_y <= y2) ? 1 : 0;
}

void mou_set_cursor(GxSurface* sprite, int16_t hot_x, int16_t hot_y) {
    mou_free_cursor();
    MouseCursor& c = mou_cursor;
    c.sprite = sprite;
    c.hot_x = hot_x;
    c.hot_y = hot_y;
    c.w1 = s16(int32_t(sprite->width) - 1);
    c.h1 = s16(int32_t(sprite->height) - 1);
    const int16_t type = lib_config.display_type;
    c.back = gx_create_surface(type, int16_t(sprite->width), int16_t(sprite->height), 0);
    c.work = gx_create_surface(type, s16(2 * int32_t(sprite->width)), s16(2 * int32_t(sprite->height)), 0);
    // A surface refused (LIB_RETURN_FAILURES on a full heap): no pointer,
    // rather than drawing through a surface that is not there.
    if (!c.back || !c.work) {
        mou_free_cursor();
        return;
    }
    gx_clear(c.back);
    gx_clear(c.work);
    mou_poll(nullptr, nullptr, nullptr);
    c.drawn_x = mou_x;
    c.drawn_y = mou_y;
    Rect r = sprite_rect(mou_x, mou_y);
    save_under(r);
    draw_sprite(gx_screen, r.left, r.top, skipped_before(r.left, mou_window.x0),
                skipped_before(r.top, mou_window.y0), c.w1, c.h1);
    c.visible = 1;
}

int16_t mou_update_cursor() {
    MouseCursor& c = mou_cursor;
    if (!c.sprite) return 0;
    if (!c.visible) mou_show_cursor();
    int16_t moved = mou_poll(nullptr, nullptr, nullptr);
    if (!moved) return 0;
    const MouseWindow& w = mou_window;
    int32_t x = mou_x, y = mou_y;
    if (!cursor_unclamped) {
        // The picture kept inside the window: against its right and bottom
        // edges where they lie inside the screen, then against its origin.
        if (gx_screen_width - 1 > w.x1 && x - c.hot_x + c.w1 > w.x1) x = w.x1 - c.w1 + c.hot_x;
        if (gx_screen_height - 1 > w.y1 && y - c.hot_y + c.h1 > w.y1) y = w.y1 - c.h1 + c.hot_y;
        if (x - c.hot_x < w.x0) x = w.x0 + c.hot_x;
        if (y - c.hot_y < w.y0) y = w.y0 + c.hot_y;
        mou_x = s16(x);
        mou_y = s16(y);
    }
    Rect now = sprite_rect(x, y);
    Rect old = sprite_rect(c.drawn_x, c.drawn_y);
    // The drawn part: up to the window's right and bottom edges, and
    // without what falls before its origin.
    const int32_t last_col = c.w1 - (now.right > w.x1 ? now.right - w.x1 : 0);
    const int32_t last_row = c.h1 - (now.bottom > w.y1 ? now.bottom - w.y1 : 0);
    const int32_t first_col = skipped_before(now.left, w.x0);
    const int32_t first_row = skipped_before(now.top, w.y0);
    Rect u{now.left < old.left ? now.left : old.left, now.top < old.top ? now.top : old.top,
           now.right > old.right ? now.right : old.right, now.bottom > old.bottom ? now.bottom : old.bottom};
    if (u.right - u.left > 2 * int32_t(c.w1) || u.bottom - u.top > 2 * int32_t(c.h1)) {
        // A jump: the old place restored, the new one saved and drawn.
        put_back(old);
        save_under(now);
        draw_sprite(gx_screen, now.left, now.top, first_col, first_row, last_col, last_row);
    } else {
        // Composed off screen over the union of both places, shown in one blit.
        copy(gx_screen, c.work, u, 0, 0);
        copy(c.back, c.work, {0, 0, c.w1, c.h1}, old.left - u.left, old.top - u.top);
        copy(c.work, c.back,
             {now.left - u.left, now.top - u.top, now.right - u.left, now.bottom - u.top}, 0, 0);
        draw_sprite(c.work, now.left - u.left, now.top - u.top, first_col, first_row, last_col, last_row);
        copy(c.work, gx_screen, {0, 0, u.right - u.left, u.bottom - u.top}, u.left, u.top);
    }
    c.drawn_x = s16(x);
    c.drawn_y = s16(y);
    return moved;
}

void mou_hide_cursor() {
    MouseCursor& c = mou_cursor;
    if (!c.sprite || !c.visible) return;
    put_back(sprite_rect(c.drawn_x, c.drawn_y));
    c.visible = 0;
}

void mou_show_cursor() {
    MouseCursor& c = mou_cursor;
    if (!c.sprite || c.visible) return;
    Rect r = sprite_rect(c.drawn_x, c.drawn_y);
    save_under(r);
    draw_sprite(gx_screen, r.left, r.top, 0, 0, c.w1, c.h1);
    c.visible = 1;
}

void mou_hide_in_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const MouseCursor& c = mou_cursor;
    if (!c.sprite) return;
    Rect r = sprite_rect(c.drawn_x, c.drawn_y);
    if (r.left <= x2 && x1 <= r.right && r.top <= y2 && y1 <= r.bottom) mou_hide_cursor();
}

void mou_free_cursor() {
    MouseCursor& c = mou_cursor;
    mou_hide_cursor();
    if (c.back) gx_free_surface(c.back);
    if (c.work) gx_free_surface(c.work);
    c.back = c.work = nullptr;
    c.sprite = nullptr;
    c.visible = 0;
}

void mou_wait_release() {
    // Through mou_poll, so that the library's buttons read 0 afterwards.
    while (mou_poll(nullptr, nullptr, nullptr), mou_buttons != 0) pc::idle();
}

void mou_wait_press() {
    while (mou_poll(nullptr, nullptr, nullptr), mou_buttons == 0) pc::idle();
}
