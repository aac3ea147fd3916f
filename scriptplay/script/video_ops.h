// The scripts' video operations: the video mode with a virtual screen
// wider or higher than the display and a split whose lower rows stay
// fixed (128), the scroll animation (129) and set (130), holding and
// flipping pages (135, 136); the CRT controller routines they use (start
// address with pel panning, line compare, offset, page); and the visible
// window following the mouse in the input wait of mode 20.
#pragma once
#include <cstdint>

struct Surface;

// Set by operation 128 with a virtual width in mode 20; toggled by 130.
extern uint8_t scroll_enabled;
// The pixel offset of the page last shown; 1 between operations 135 and
// 136.
extern uint16_t page_shown;
extern uint8_t page_hold;
// The controller's row bytes (0 until crtc_set_offset; operation 128 sets
// them back to 0) and the display's base offset.
extern uint16_t crtc_row_bytes;
extern uint16_t crtc_base;

// Virtual widths are at most this; heights at most what 64 KB a plane
// holds.
inline constexpr int16_t VIDEO_MAX_WIDTH = 960;

void crtc_set_start(int16_t x, int16_t y);
// -1 turns the split off.
void crtc_set_split(int16_t line);
void crtc_set_offset(const Surface* surface);
void crtc_set_page(uint16_t offset);

void xop_video_mode();  // 128
void xop_scroll_to();   // 129
void xop_scroll_set();  // 130
void xop_page_hold();   // 135
void xop_page_flip();   // 136
// The input wait's step: in mode 20 the window follows the mouse.
void hot_wait_scroll();
