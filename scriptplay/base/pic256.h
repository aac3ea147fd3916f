// The script player's 256-colour pictures. The demonstrations' pictures are
// 16-colour packed pictures (.CMP) with 256-colour variants beside them; at
// start-up the player hooks the whole-file loader (a .CMP name becomes the
// variant's, 2xxx.IMS or xxx.IMS, when such a file exists) and the packed
// picture call of the video layer (256-colour data, raw or LZSS-packed,
// drawn here into chained code-19 or unchained four-plane surfaces of codes
// 20 to 23). pic256_on says whether 256-colour pictures and 256-entry
// palettes are in use.
//
// The data the picture hook takes: the bytes 1, 2, then 2 and width x
// height raw pixels (rows from the top), or 1 and a packed member's form
// (u32 unpacked size, the optional long-match marker 34 12 78 56, the LZSS
// stream). Parts of a picture outside its surface are left out; a packed
// stream stops at its unpacked size and at the end of its data.
#pragma once
#include <cstdint>

struct Surface;

extern uint8_t pic256_on;

// The name hook, the picture hook, and pic256_on = 1.
void pic256_install_hooks();
// Null always: with pic256_on, a name ending in ".CMP" becomes 2xxx.IMS or
// xxx.IMS, whichever opens first, else stays (the first character of the
// file name, after any drive or directory).
void* pic256_rename(char* name);
// 1 when it drew the picture, 0 when the data are not a 256-colour picture
// (or no ring block was to be had).
int16_t pic256_decode(const uint8_t* data, int16_t width, int16_t height, int16_t x, int16_t y,
                      int16_t blit_mode, Surface* surface);

inline constexpr int32_t PIC256_RING_BLOCK = 4370;

// One row of 256-colour pixels, indexed by the surface's x, from which rows
// go to the four planes: room for the widest surface of codes 20 to 23 (a
// virtual width of 960 included).
inline constexpr int16_t VID_LINE_BUFFER = 1024;
extern uint8_t vid_line_buffer[VID_LINE_BUFFER];

// What vid_plane_ranges prepared: each plane's first and last byte column
// (first > last: nothing), the row bytes, the destination and the
// transparency.
struct VidPlaneRange {
    int16_t first;
    int16_t last;
};
extern VidPlaneRange vid_plane_ranges_of[4];

// Prepares the row copy of columns x1..x2 into a four-plane 256-colour
// surface (the columns outside the surface and the line buffer left out).
void vid_plane_ranges(Surface* surface, int16_t x1, int16_t x2, int16_t transparent);
// The line buffer into a row of the prepared surface (nothing for a row
// outside it); with transparency the bytes of value 0 are skipped.
void vid_copy_planes(int16_t row);
