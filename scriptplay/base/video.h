// The script player's video layer: surfaces (the screen record and memory
// surfaces in the memory manager's blocks), the clipping of blits and
// fills, the mode setter that programs the adapter for a video mode code,
// and the calls that hand every drawing to the GDR driver of the surface's
// mode (gdr.h). Memory surfaces live in the machine image, so their far
// addresses are the machine's; the screen record is the program's own.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

struct FontInfo;

// 14 bytes; a memory surface's pixels follow the header in its block.
struct Surface {
    uint16_t width;
    uint16_t height;
    uint8_t reserved;
    uint8_t planes;      // 1 or 4; +80h with a mask plane
    uint16_t mode;       // video mode code; +80h for a memory surface
    pc::FarPtr pixels;   // video memory for the screen, else header + 14
    uint16_t plane_size;
};
static_assert(sizeof(Surface) == 14);

inline constexpr int16_t VID_DESCRIBE_SCREEN = 0x80;
inline constexpr int16_t VID_SCREEN_RECORD = 0x01;
inline constexpr int16_t VID_WITH_MASK = 0x02;
inline constexpr int16_t VID_HEADER_ONLY = 0x20;
inline constexpr uint16_t VID_MEMORY = 0x80;
inline constexpr uint8_t VID_MASK_PLANE = 0x80;

// The screen record; its width and height are also the screen size
// (mse_screen_width and mse_screen_height follow them).
extern Surface vid_screen;
// Surfaces created and not freed (the shutdown reports them).
extern int16_t vid_surface_count;
// The clipping switch of vid_blit and vid_fill_rect (start-up turns it on).
extern uint8_t vid_clip_on;
// The hardware switch: off, the first clearing mode change leaves the
// adapter as another program left it.
extern uint8_t vid_hw_switch;
// The last code programmed into the adapter.
extern int16_t vid_programmed_mode;
// The two 320 x 200 surfaces of codes 5 and 7 that the first palette load
// uses.
extern Surface* vid_aux_surfaces[2];
// Installed by the 256-colour pictures: non-zero when it drew the picture.
extern int16_t (*vid_picture_hook)(const uint8_t* data, int16_t width, int16_t height, int16_t x,
                                   int16_t y, int16_t blit_mode, Surface* surface);
// The palette load of a clearing mode change: pal_load_current (palette.h).
extern void (*vid_palette_hook)();

// The VESA search's wanted size and colour class (1: 8 bits a pixel, 2:
// 15 or 16, 3: 24 or more), the mode it found (0 none), the shift of the
// window granularity (64 KB / granularity = 2^shift) and the bytes of its
// pixel (the memory surfaces of code 24; LVESA draws a byte a pixel).
extern int16_t vid_vesa_width, vid_vesa_height, vid_vesa_class;
extern uint16_t vid_vesa_mode;
extern int16_t vid_vesa_shift;
extern int16_t vid_vesa_bytes_per_pixel;

Surface* vid_surface_create(int16_t mode, int16_t width, int16_t height, int16_t flags);
void vid_surface_free(Surface* surface);
int32_t vid_surface_bytes(int16_t width, int16_t height, int16_t mask, int16_t mode);
int16_t vid_clamp(int16_t value, int16_t limit);

void vid_blit(Surface* source, Surface* destination, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
              int16_t dest_x, int16_t dest_y, int16_t blit_mode);
void vid_fill_rect(Surface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void vid_line(Surface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void vid_put_pixel(int16_t x, int16_t y, int16_t colour, Surface* surface);
void vid_draw_glyph(int16_t character, int16_t x, int16_t y, FontInfo* font, int16_t blit_mode,
                    int16_t foreground, int16_t background, Surface* surface);
void vid_clear_surface(Surface* surface);
void vid_draw_packed(const uint8_t* data, int16_t width, int16_t height, int16_t x, int16_t y,
                     int16_t blit_mode, Surface* surface);
void vid_rect_op(Surface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// +3Ch of the current mode's driver: a table of 16 words.
void gdr_call_3c(const uint16_t* table);

// The colour that the packed picture's runs favour (0 for the
// destinations that take none).
int16_t vid_dominant_colour(const uint8_t* data, int16_t width, int16_t height, const Surface* surface);

// Programs the adapter for a code and describes the screen; below -1 the
// same code keeping video memory; -1 text mode 3. Code 16 is the player's
// 640 x 400 screen in 16 colours (BIOS mode 0Eh in 400 lines), not the
// BIOS's 640 x 350 mode 10h.
void vid_set_mode(int16_t mode);
// The screen size of a code (0 x 0 for codes without a screen surface).
void vid_mode_size(int16_t mode, int16_t* width, int16_t* height);
// The VESA search: the best mode for the wanted size and class.
void vid_find_vesa_mode();

// The name of the file that saves the planes while a VESA mode is set
// again.
inline constexpr const char* VID_SAVE_FILE = "VIDEO.INF";
