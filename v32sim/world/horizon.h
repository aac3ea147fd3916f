// Horizon: before the objects of a frame, the 3D window is painted with
// sky and ground split by the line the camera's pitch and roll put on the
// screen (the heading plays no part). Rectangles and two four-cornered
// polygons make the fill, so it also erases the last frame. In outside
// views on 256 colours a level horizon gets a sky that darkens in bands of
// four rows away from it.
#pragma once
#include <cstdint>

inline constexpr uint8_t HZ_BAND_FIRST = 63;
inline constexpr uint8_t HZ_BAND_LAST = 48;
inline constexpr int16_t HZ_BAND_ROWS = 4;
inline constexpr int32_t HZ_OFFSET_LIMIT = 16000;  // the line's distance from the centre, either way

struct HzPoint {
    int16_t x, y;
};

// Set by hz_draw and its steps: the colours (swapped upside down), the
// attitude as the line was computed, its two ends and the colours on the
// two sides of its slanted part.
extern uint8_t hz_sky, hz_ground;
extern uint16_t hz_pitch, hz_roll;
extern HzPoint hz_a, hz_b;
extern uint8_t hz_left_colour, hz_right_colour;
// Set by the frame before each horizon: 1 in the outside view modes.
extern uint8_t hz_banded_sky;

// Paints the whole clip window (r3_set_view's), centre and zoom the view's.
void hz_draw(uint8_t sky, uint8_t ground, uint16_t pitch, uint16_t roll);
void hz_compute_line();
int16_t hz_outcode(int16_t x, int16_t y);
// 0 with hz_a and hz_b the part inside the window; else the outcode bits
// both ends share.
int16_t hz_clip_line();
void hz_fill_all(int16_t outcode);
void hz_fill_above_below();
void hz_fill_slant();
void hz_fill_sky_ground(uint8_t sky);
// Rows y .. y + height - 1 of the columns x .. x + width - 1: in bands
// when the fill colour is the sky colour as passed, going up (direction
// < 0) or down from the start row; else one rectangle.
void hz_fill_bands(uint8_t sky, int16_t direction, int16_t start, int16_t x, int16_t y, int16_t width,
                   int16_t height);
