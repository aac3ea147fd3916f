// Screen pages and dirty rectangles: one-line choices of the drawing page
// and the second page (the other side of the driver's copies), clearing
// and copying the screen, and the list of rectangles a frame changed, so
// that only those are copied between the pages. The list is used one of
// two ways, chosen once at start-up by dirty_switch: in switch 0 the frame
// copies its rectangles at the page flip (dirty_add, dirty_flush); in
// switch 1 they are copied from the back page to the visible one at the
// next frame's start (dirty_add_second, dirty_hold).
#pragma once
#include "v32sim/world/rect.h"

#include <cstdint>

// The start-up sets it: 1 for video codes 2, 3 and 8, else 0.
extern int16_t dirty_switch;

inline constexpr int DIRTY_RECTS = 30;
inline constexpr int16_t DIRTY_LAST = 29;  // the place that takes the whole screen in switch 0
inline constexpr Rect DIRTY_SCREEN = {0, 0, 320, 200};

// Storage shared by the two ways; each way has its own count.
extern Rect dirty_list[DIRTY_RECTS];
extern int16_t dirty_count;         // switch 0
extern int16_t dirty_count_second;  // switch 1
extern int16_t dirty_hold_value;    // switch 1: while not 0, the list is dropped instead of copied

// Drawing page := the front, work or back page; second page likewise.
void page_src_front();
void page_src_work();
void page_src_back();
void page_dst_front();
void page_dst_work();
void page_dst_back();

// Fill and line colour := colour, filling on.
void page_set_fill(uint8_t colour);
// The whole screen filled in colour 0.
void page_clear();
// From the second page to the drawing page.
void page_copy_rect(const Rect* r);
void page_copy_screen();

void dirty_add(const Rect* r);
void dirty_add_second(const Rect* r);
void dirty_add_both(const Rect* r);
// Switch 0: the listed rectangles copied (drawing page to second page)
// when copy is not 0; the list emptied either way.
void dirty_flush(int16_t copy);
// Hold := n, then dirty_flush_second.
void dirty_hold(int16_t n);
// Switch 1: unless held, the listed rectangles copied from the back page
// to the drawing page; the list emptied either way.
void dirty_flush_second();
// The rectangle cut to the screen into slot: 1, or 0 when nothing is left.
int16_t dirty_clip_into(Rect* slot, const Rect* r);
