// Surfaces and the drawing dispatch. Every picture is drawn on a GxSurface:
// the screen (a descriptor over the adapter's memory in the image) or a
// block of the heaps with the same pixel layout behind its record. Each
// drawing call goes to the driver of its surface's adapter type (the BIOS
// mode the adapter is driven in): 19, the 256-colour driver; 5 and 7, the
// CGA and Hercules entry points; any other, the EGA's; those two draw
// nothing. Here too: the mode set, the surface count gxclose checks, the
// clipping of blits and fills, the screen surface gx_init makes.
#pragma once
#include "orvlib/gx/font.h"

#include <cstdint>

inline constexpr uint16_t GX_MEMORY_SURFACE = 128;  // added to a memory surface's type
inline constexpr int16_t GX_RETURN_SCREEN = 1;
inline constexpr int16_t GX_WITH_MASK = 2;
inline constexpr int16_t GX_SCREEN_DESCRIPTOR = 0x80;
inline constexpr uint16_t GX_TRANSPARENT = 1;  // mode bit of blits and pictures

// Records live in the heaps, whose blocks are aligned on 2 bytes only
// (sizes are rounded up to even): a record after an odd-sized block
// would otherwise be read misaligned.
#pragma pack(push, 2)
struct GxSurface {
    uint16_t width;       // raised to a multiple of 4 for types 5 and 7, of 8 for 13
    uint16_t height;
    uint8_t planes;       // 1 for type 19, else 4; bit 7 with a mask plane
    uint16_t type;        // adapter type, plus GX_MEMORY_SURFACE in memory
    uint8_t* pixels;      // into the image: video memory, or the bytes behind the record
    uint16_t plane_size;  // type 13: (width / 8) x height; 5 and 7 with a mask: half the data
};
#pragma pack(pop)

// The screen descriptor (programs may point it at a memory surface for a
// while), the surfaces alive, and the screen's size (the mouse range).
extern GxSurface* gx_screen;
extern int16_t gx_surface_count;
extern int16_t gx_screen_width, gx_screen_height;
// The blits gx_blit was asked for with the screen surface as destination
// (how a picture reached the screen: in one copy or in several).
extern uint32_t gx_screen_blits;
// The two work surfaces of a CGA or Hercules screen (the first is the
// screen descriptor itself); null otherwise.
extern GxSurface* gx_work_surfaces[2];
// The BIOS mode gx_set_mode set last (3 for text).
extern int16_t gx_bios_mode;
// The introduction's library: lines leave out their second end point and
// gx_set_mode's second work surface has a mask plane. Its program turns
// it on before it draws.
extern uint8_t gx_intro_variant;

void gx_set_mode(int16_t mode);
GxSurface* gx_create_surface(int16_t type, int16_t width, int16_t height, int16_t flags);
uint32_t gx_surface_size(int16_t width, int16_t height, int16_t mask, int16_t type);
void gx_free_surface(GxSurface* surface);

void gx_blit(GxSurface* src, GxSurface* dst, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
             int16_t dx, int16_t dy, uint16_t mode);
void gx_fill_rect(GxSurface* surface, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void gx_put_pixel(int16_t x, int16_t y, uint8_t colour, GxSurface* surface);
// A character outside the font's range is an empty cell (its background as
// flags say), so the text goes on at the next cell.
void gx_draw_glyph(uint8_t ch, int16_t x, int16_t y, const Font* font, uint16_t flags, uint8_t fg,
                   uint8_t bg, GxSurface* surface);
void gx_clear(GxSurface* surface);
// Decodes a picture stream of size bytes (the stream stops at its end).
void gx_unpack_picture(const uint8_t* data, uint32_t size, uint16_t width, uint16_t height,
                       int16_t x, int16_t y, uint16_t mode, GxSurface* surface);
// Loads a .CMP picture by name into the surface (with the whole-file loader).
void gx_load_picture(const char* name, GxSurface* surface);
int16_t gx_is_hercules();

// The picture pack's picture hook, asked first by gx_load_picture: true
// when it drew the picture.
extern bool (*gx_load_hook)(const char* name, GxSurface* surface);
// The picture pack's unpack hook, asked first by gx_unpack_picture: true
// when it drew the picture.
extern bool (*gx_unpack_hook)(const uint8_t* data, uint32_t size, int16_t x, int16_t y,
                              uint16_t mode, GxSurface* surface);

// The clipping of gx_blit (corners ordered, cut to both surfaces): false
// when nothing remains. The driver applies it too, so a blit called
// directly past a surface's edge is cut there instead of writing past it.
bool gx_clip_blit(const GxSurface* src, const GxSurface* dst, int16_t& x1, int16_t& y1,
                  int16_t& x2, int16_t& y2, int16_t& dx, int16_t& dy);

// gx_init's screen: the descriptor allocated and filled for the configured
// adapter, with the two work surfaces when it is a CGA or Hercules one.
// gxclose's: the work surfaces and the descriptor freed.
void gx_screen_open(bool work_surfaces);
void gx_screen_close();
