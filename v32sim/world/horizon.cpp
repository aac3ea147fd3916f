/*
 * Turns pitch and roll into a screen line between two points and paints the clip window on both
 * sides of it. hz_draw runs the steps in a fixed order, and they pass results on through the hz_
 * globals: the line is computed, cut to the window, then painted as one rectangle or as rows above
 * and below plus a slanted middle. A level line with banding on skips the cutting. Colours and
 * angles are folded in place, so later steps see those values and not hz_draw's arguments.
 */
#include "v32sim/world/horizon.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/fxmath.h"

uint8_t hz_sky, hz_ground;
uint16_t hz_pitch, hz_roll;
HzPoint hz_a, hz_b;
uint8_t hz_left_colour, hz_right_colour;
uint8_t hz_banded_sky;

namespace {

void swap_colours() {
    const uint8_t c = hz_sky;
    hz_sky = hz_ground;
    hz_ground = c;
}

// More than a quarter turn, with 0xC000 counted in and 0x4000 not. Adding 0x8000 brings such an
// angle to the upright half: 0x4001 becomes 0xC001 and 0xC000 becomes 0x4000.
bool beyond_vertical(uint16_t angle) { return angle >= 0x4001 && angle <= 0xC000; }

void colour(uint8_t c) { draw_state.fill_colour = draw_state.line_colour = c; }

void fill_rows(uint8_t c, int32_t top, int32_t bottom) {
    const DrawState& s = draw_state;
    colour(c);
    gr_fill_rect(s.clip_x_min, int16_t(top), int16_t(s.clip_x_max - s.clip_x_min + 1), int16_t(bottom - top + 1));
}

void fill_columns(uint8_t c, int32_t left, int32_t right) {
    const DrawState& s = draw_state;
    colour(c);
    gr_fill_rect(int16_t(left), s.clip_y_min, int16_t(right - left + 1), int16_t(s.clip_y_max - s.clip_y_min + 1));
}

}  // namespace

void hz_draw(uint8_t sky, uint8_t ground, uint16_t pitch, uint16_t roll) {
    hz_sky = sky;
    hz_ground = ground;
    hz_pitch = pitch;
    hz_roll = roll;
    draw_state.fill_enable = 1;
    draw_state.clip_enable = 0;
    hz_compute_line();
    if (hz_a.y == hz_b.y && hz_banded_sky && draw_state.colour256) {
        hz_fill_sky_ground(sky);
        return;
    }
    const int16_t code = hz_clip_line();
    if (code) {
        hz_fill_all(code);
    } else {
        hz_fill_above_below();
        hz_fill_slant();
    }
}

void hz_compute_line() {
    if (beyond_vertical(hz_pitch)) {
        swap_colours();
        hz_pitch = uint16_t(hz_pitch + 0x8000);
    }
    // Folding the roll turns the pitch by half a turn as well: its sine changes sign, which moves
    // the line to the other side of the centre, while the cosine is made positive below.
    if (beyond_vertical(hz_roll)) {
        swap_colours();
        hz_pitch = uint16_t(hz_pitch + 0x8000);
        hz_roll = uint16_t(hz_roll + 0x8000);
    }
    const int32_t sp = fx_sin(hz_pitch);
    int32_t cp = fx_cos(hz_pitch);
    // At exactly a quarter turn the cosine one angle step away stands in, to avoid dividing by
    // zero.
    if (cp == 0) cp = fx_cos(0x3FFF);
    if (cp < 0) cp = -cp;
    // The shift by 6 here and by 8 below together remove a scale of 16384. With roll 0 and o = 50,
    // dy is (50 * -256) >> 8 = -50, so both ends land 50 rows below r3_centre_y.
    const int16_t ax = int16_t(fx_cos(hz_roll) >> 6), ay = int16_t(fx_sin(hz_roll) >> 6);
    HzPoint a{ax, ay}, b{int16_t(-ax), int16_t(-ay)};
    // Formed in 32 bits and held to the limit, so that near the vertical
    // the line stays on its side of the window.
    int32_t o = int32_t(uint32_t(sp) << r3_zoom) / cp;
    if (o > HZ_OFFSET_LIMIT) o = HZ_OFFSET_LIMIT;
    if (o < -HZ_OFFSET_LIMIT) o = -HZ_OFFSET_LIMIT;
    const int16_t dx = int16_t((o * ay) >> 8), dy = int16_t((o * b.x) >> 8);
    a.x = int16_t(a.x + dx), b.x = int16_t(b.x + dx);
    a.y = int16_t(a.y + dy), b.y = int16_t(b.y + dy);
    hz_a = HzPoint{int16_t(r3_centre_x + a.x), int16_t(r3_centre_y - a.y)};
    hz_b = HzPoint{int16_t(r3_centre_x + b.x), int16_t(r3_centre_y - b.y)};
}

int16_t hz_outcode(int16_t x, int16_t y) {
    const DrawState& s = draw_state;
    int16_t code = x < s.clip_x_min ? 1 : x > s.clip_x_max ? 2 : 0;
    code = int16_t(code | (y < s.clip_y_min ? 4 : y > s.clip_y_max ? 8 : 0));
    return code;
}

int16_t hz_clip_line() {
    const DrawState& s = draw_state;
    for (;;) {
        int16_t a = hz_outcode(hz_a.x, hz_a.y), b = hz_outcode(hz_b.x, hz_b.y);
        if (a & b) return int16_t(a & b);
        if ((a | b) == 0) return 0;
        // Only hz_a is moved, so an inside hz_a first changes places with hz_b. In a window of
        // 0..319 by 0..199, (-100, 50) and (400, 150) end as hz_b (0, 70) and hz_a (319, 134).
        if (a == 0) {
            const HzPoint t = hz_a;
            hz_a = hz_b;
            hz_b = t;
            a = b;
        }
        const int32_t ax = hz_a.x, ay = hz_a.y, bx = hz_b.x, by = hz_b.y;
        // The divisor is not zero: with equal x both ends would share the side bit and the loop
        // would have returned. The same holds for y.
        if (a & 3) {
            const int32_t x = (a & 1) ? s.clip_x_min : s.clip_x_max;
            hz_a.y = int16_t(ay + (by - ay) * (x - ax) / (bx - ax));
            hz_a.x = int16_t(x);
        } else {
            const int32_t y = (a & 4) ? s.clip_y_min : s.clip_y_max;
            hz_a.x = int16_t(ax + (bx - ax) * (y - ay) / (by - ay));
            hz_a.y = int16_t(y);
        }
    }
}

void hz_fill_all(int16_t outcode) {
    uint8_t c;
    // With the roll below 0x8000 the line rises to the right, so a window to the right of it is
    // ground and one to the left is sky.
    if (outcode & 1) c = hz_roll < 0x8000 ? hz_ground : hz_sky;
    else if (outcode & 2) c = hz_roll < 0x8000 ? hz_sky : hz_ground;
    else if (outcode & 4) c = hz_ground;
    else c = hz_sky;
    fill_rows(c, draw_state.clip_y_min, draw_state.clip_y_max);
}

void hz_fill_above_below() {
    // hz_clip_line may have swapped the ends. With equal x nothing is swapped here, so the order
    // it left them in chooses the side colours of a vertical line.
    if (hz_a.x > hz_b.x) {
        const HzPoint t = hz_a;
        hz_a = hz_b;
        hz_b = t;
    }
    hz_left_colour = hz_ground;
    hz_right_colour = hz_sky;
    if (hz_a.y > hz_b.y) {
        hz_left_colour = hz_sky;
        hz_right_colour = hz_ground;
    }
    const int16_t top = hz_a.y < hz_b.y ? hz_a.y : hz_b.y;
    const int16_t bottom = hz_a.y < hz_b.y ? hz_b.y : hz_a.y;
    if (top > draw_state.clip_y_min) fill_rows(hz_sky, draw_state.clip_y_min, top);
    if (bottom < draw_state.clip_y_max) fill_rows(hz_ground, bottom, draw_state.clip_y_max);
}

void hz_fill_slant() {
    const DrawState& s = draw_state;
    if (hz_a.x == hz_b.x) {
        if (hz_a.y == hz_b.y) return;
        fill_columns(hz_left_colour, s.clip_x_min, hz_a.x);
        if (hz_a.x < s.clip_x_max) fill_columns(hz_right_colour, hz_a.x + 1, s.clip_x_max);
        return;
    }
    // The two rectangles of hz_fill_above_below have already finished a level line.
    if (hz_a.y == hz_b.y) return;
    const int16_t ys[4] = {hz_a.y, hz_a.y, hz_b.y, hz_b.y};
    const int16_t left[4] = {s.clip_x_min, hz_a.x, hz_b.x, s.clip_x_min};
    const int16_t right[4] = {s.clip_x_max, hz_a.x, hz_b.x, s.clip_x_max};
    colour(hz_left_colour);
    gr_fill_polygon(4, left, ys);
    colour(hz_right_colour);
    gr_fill_polygon(4, right, ys);
}

void hz_fill_sky_ground(uint8_t sky) {
    DrawState& s = draw_state;
    const int16_t y = hz_a.y;
    // The line was not cut to the window on this path, so y can lie far outside it and the fills
    // must be clipped.
    s.clip_enable = 1;
    const int16_t width = int16_t(s.clip_x_max - s.clip_x_min + 1);
    if (y > s.clip_y_min) {
        colour(hz_sky);
        hz_fill_bands(sky, -1, y, s.clip_x_min, s.clip_y_min, width, int16_t(y - s.clip_y_min + 1));
    }
    // The horizon's row is the ground's, the last row of the window too.
    if (y <= s.clip_y_max) {
        colour(hz_ground);
        hz_fill_bands(sky, 1, y, s.clip_x_min, y, width, int16_t(s.clip_y_max - y + 1));
    }
}

void hz_fill_bands(uint8_t sky, int16_t direction, int16_t start, int16_t x, int16_t y, int16_t width,
                   int16_t height) {
    // Upside down, the swapped colours make the part below the line the sky, so the bands then run
    // downwards. The test must precede the loop, which changes the fill colour.
    if (draw_state.fill_colour != sky) {
        gr_fill_rect(x, y, width, height);
        return;
    }
    const int32_t first = y, last = int32_t(y) + height - 1;
    // Bands wholly outside the window are skipped: the fill would clip
    // them away.
    const int32_t top = first > draw_state.clip_y_min ? first : draw_state.clip_y_min;
    const int32_t bottom = last < draw_state.clip_y_max ? last : draw_state.clip_y_max;
    // One too high, because the loop lowers it first. Going up from row 100, rows 96..99 get 63,
    // 92..95 get 62 and 36..39 get 48, which then stays. Skipped bands lower it too, so a row's
    // colour depends on its distance from the horizon.
    uint8_t c = 64;
    int32_t r = direction < 0 ? int32_t(start) - HZ_BAND_ROWS : start;
    for (;;) {
        if (c > HZ_BAND_LAST) --c;
        const int32_t r0 = r > top ? r : top, r1 = r + HZ_BAND_ROWS - 1 < bottom ? r + HZ_BAND_ROWS - 1 : bottom;
        if (r0 <= r1) {
            colour(c);
            gr_fill_rect(x, int16_t(r0), width, int16_t(r1 - r0 + 1));
        }
        if (direction < 0) {
            r -= HZ_BAND_ROWS;
            if (r + HZ_BAND_ROWS - 1 < top) break;
        } else {
            r += HZ_BAND_ROWS;
            if (r > bottom) break;
        }
    }
}
