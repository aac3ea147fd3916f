// Full screens: 320 x 200 pictures (the cockpit, the title and briefing
// pictures) stored in chunk files as 4-bit pixels, "SCR:BIN:", with an
// optional second layer that makes them 256-colour ("SCR:VGA:", the high
// nibbles) or 32-colour ("SCR:AMG:", one bit a pixel adding 16). Each is a
// compressed stream, read in pieces through a near buffer and handed to
// the driver a run of whole rows at a time (slots 17 and 18), which puts
// them in the work page.
#pragma once
#include <cstdint>

inline constexpr uint16_t GR_SCREEN_ROW_BYTES = 160;  // two pixels a byte
inline constexpr uint16_t GR_SCREEN_PLANE_ROW = 40;   // one bit a pixel
inline constexpr uint16_t GR_SCREEN_BUFFER = 20480;   // halved down to one row while the heap refuses
inline constexpr int16_t GR_SCREEN_ROWS = 200;

// Results of gr_load_screen.
inline constexpr int16_t GR_SCREEN_FAILED = 0;
inline constexpr int16_t GR_SCREEN_BASE = 1;  // the 4-bit picture alone
inline constexpr int16_t GR_SCREEN_VGA = 5;   // with "SCR:VGA:"
inline constexpr int16_t GR_SCREEN_AMG = 6;   // with "SCR:AMG:"

// A chunk file's name or an open chunk file. Sets the EGA write mode, puts
// the base picture, then on a 256-colour adapter the first layer found.
// 0 when the base picture could not be put whole; 5 or 6 as soon as that
// layer's chunk is there, even when its stream then fails (the base
// picture stays). A file opened here is closed again.
int16_t gr_load_screen(const void* file);

// n bytes of one bit plane into 4n bytes of 4-bit pixels, two a byte (the
// left one high), 1 where the bit is set; from the end backward, so that
// source and destination may be the same buffer.
void gr_expand_bitplane(const uint8_t* source, uint8_t* dest, uint16_t n);
