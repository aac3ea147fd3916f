// Two small effects of the control centre's picture: palette cycling,
// which rotates the colours of short lists of palette entries (the lamps
// and displays flicker and run), and zoom boxes, a white outline that
// moves and stretches from one rectangle to another (the file dialog's
// panels and buttons opening and closing). The screen is the same after a
// zoom box as before it.
#pragma once
#include <cstdint>

inline constexpr int16_t VFX_CYCLE_LISTS = 16;
inline constexpr int16_t VFX_CYCLE_ENTRIES = 16;
inline constexpr int16_t VFX_CYCLE_END = -1;

// 16 lists of palette indices, each ended by -1 (empty when its first
// entry is -1); a list without its -1 ends at its 16th entry.
extern int16_t vfx_cycle_lists[VFX_CYCLE_LISTS][VFX_CYCLE_ENTRIES];

// Each entry of list n takes the colour of the one before it, the first
// that of the last; nothing without a 256-colour palette.
void vfx_cycle_palette(int16_t n);
// The outline from (fx1, fy1)-(fx2, fy2) to (tx1, ty1)-(tx2, ty2), a step
// a vertical retrace.
void vfx_zoom_box(int16_t fx1, int16_t fy1, int16_t fx2, int16_t fy2, int16_t tx1, int16_t ty1, int16_t tx2,
                  int16_t ty2);
// From the rectangle to its centre point, and from the centre point out.
void vfx_zoom_close(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void vfx_zoom_open(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void vfx_swap_words(int16_t* a, int16_t* b);
