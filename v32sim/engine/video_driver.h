// The drawing interface the library shares with the video driver and the
// game: the drawing state, the screen description the driver fills, and
// the library's shutdown of its machine services.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int GR_FONT_SLOTS = 20;  // the current font and slots 1 to 19
inline constexpr int GR_ROW_TABLE = 480;

struct DrawState {
    uint8_t text_colour;
    uint8_t text_background;
    uint8_t text_style;  // bit 0 transparent, 1 bold, 2 italic, 3 underline, 4 checkered
    uint8_t clip_enable;
    int16_t clip_x_min, clip_x_max, clip_y_min, clip_y_max;
    uint8_t fill_enable;
    uint8_t fill_colour;
    uint8_t line_colour;
    uint8_t fill_colour2;
    uint16_t work_page;
    uint16_t front_page, back_page;
    uint16_t second_page, drawing_page;
    uint8_t reserved0[2];
    uint8_t tandy_flag;
    uint8_t video_mode;
    uint8_t reserved1;
    uint8_t colour256;
    uint8_t reserved2;
    uint8_t plane_mode;  // 16: a 16-colour planar adapter
    uint16_t scratch[8];  // the rectangle and circle fills' words
    uint8_t font_width[GR_FONT_SLOTS];
    uint8_t font_height[GR_FONT_SLOTS];
    uint8_t font_first[GR_FONT_SLOTS];
    uint8_t font_count[GR_FONT_SLOTS];
};
static_assert(offsetof(DrawState, clip_x_min) == 4);
static_assert(offsetof(DrawState, work_page) == 16);
static_assert(offsetof(DrawState, tandy_flag) == 28);
static_assert(offsetof(DrawState, plane_mode) == 33);
static_assert(offsetof(DrawState, scratch) == 34);

extern DrawState draw_state;

// Filled by the driver, read by the library.
struct ScreenDesc {
    uint16_t page_mapping;  // non-zero: the drawing page goes through slot 28
    uint8_t doubling;       // non-zero: twice the logical resolution
    uint16_t width, height;
    uint16_t row_offset[GR_ROW_TABLE];
};

extern ScreenDesc screen_desc;

// Keyboard, mouse, timer and divide trap handed back, in that order; the
// text mode is gr_restore_video_mode's.
void gr_shutdown();
