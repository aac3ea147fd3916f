// The scripts' IMD animation: at most one is current. Operation 131 opens
// it and plays a range of its frames (with a stop key), 132 reads an
// animation's place, frame count and size into variables, 133 and 134
// open and close animation libraries, and the sequence player shows
// single frames of it. Each frame takes part in the screen update, the
// page flipping, the palette and the frame pacing. In mode 20 an IMD file
// is decoded into a work surface of its box and copied to the planes.
#pragma once
#include <cstdint>

struct ImdObject;

extern ImdObject* scr_imd;
extern char scr_imd_name[80];
extern int16_t scr_imd_x, scr_imd_y;
extern uint8_t scr_imd_direct;

// flags: bit 7 straight onto the screen, bit 6 (mode 20) the work surface
// starts with the picture under the box. 1 when an animation is ready.
uint8_t scr_imd_open(const char* name, int16_t x, int16_t y, int16_t first, uint8_t flags, int16_t palette_first,
                     int16_t palette_last);
// Frame n with the palette of type (1, 2, 4, 8, 16, 32 up) due at the
// palette frame (and for 8 at the last), the update and the pacing.
void scr_imd_frames(int16_t n, int16_t type, int16_t palette_first, int16_t palette_last, int16_t palette_frame,
                    int16_t last);
void scr_imd_release();
// The sequence player's frame of an IMD list entry (16 bytes).
void scr_imd_object_frame(const char* name, const uint8_t* entry, uint8_t unused, int16_t counter);

void xop_imd_play();   // 131
void xop_imd_info();   // 132
void xop_ltk_open();   // 133
void xop_ltk_close();  // 134
