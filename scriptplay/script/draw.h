// The drawing operations of the scripts: one routine, draw_op, draws from
// one program-wide record into one of the 50 picture slots (scene.h). It
// turns script coordinates into screen ones, adds the scroll offset, the
// drawing origin and the split screen, works on tall slots band by band,
// and lists what changed on the back buffer; scr_screen_update copies
// those rectangles to the screen once a frame and sets a waiting palette.
// Here too: the bands of the picture slots, the stack of saved screen
// rectangles, the five drawing commands (D2, E4, D3, D4, D6) and the small
// readers and the allocation wrapper of the script operations.
#pragma once
#include <cstdint>

struct Surface;

// Every caller fills the fields its operation uses, then calls draw_op.
struct DrawRecord {
    const char* text;  // operation 6, zero-terminated
    int16_t font;
    int16_t colour;
    int16_t back_colour;
    int16_t blit_mode;  // 0 opaque, 1 transparent
    int16_t dest;
    int16_t source;
    int16_t dest_y, dest_x;
    int16_t height, width;      // or the second corner (y, x), or the radius (width)
    int16_t source_y, source_x; // source_x: the picture number of operation 5
};
extern DrawRecord draw_rec;

// Operations, in the low four bits of draw_op's argument.
inline constexpr int16_t DRAW_BLIT = 0, DRAW_PIXEL = 1, DRAW_FILL = 2, DRAW_LINE = 3, DRAW_CIRCLE = 4,
                         DRAW_PICTURE = 5, DRAW_TEXT = 6, DRAW_FRAME = 7, DRAW_BOX = 8, DRAW_RECT = 9,
                         DRAW_BLIT_TOO = 10;
// With this bit the drawing origin is left out.
inline constexpr int16_t DRAW_NO_ORIGIN = 0x10;

// The bands of the picture slots: the height of each band (the slot's
// height when it has one band) and bands 1 to 3 (band 0 is the slot).
inline constexpr int PIC_BANDS = 4;
inline constexpr int32_t PIC_BAND_BYTES = 65000;
extern int16_t pic_band_height[50];
extern Surface* pic_bands[50][PIC_BANDS - 1];

// The saved rectangles: at most 20, each x, y, width and height in screen
// units as asked, entry n owning slot 30 + n.
inline constexpr int SCR_RECTS = 20;
inline constexpr int16_t PIC_SAVED = 30;
struct SavedRect {
    int16_t x, y, width, height;
};
extern SavedRect scr_rects[SCR_RECTS];
extern int16_t scr_rects_held;

// The dirty rectangles of the back buffer, inclusive corners, sorted by
// top; the clean flag says nothing was drawn since the last update.
inline constexpr int SCR_DIRTY = 30;
extern int16_t scr_dirty_left[SCR_DIRTY], scr_dirty_top[SCR_DIRTY], scr_dirty_right[SCR_DIRTY],
    scr_dirty_bottom[SCR_DIRTY];
extern int16_t scr_dirty_count;
extern uint8_t scr_clean;

// A palette waits for the next update; the colours are blacked out; the
// CGA screen is held blank by a dither table of zeros (no updates in
// video modes 5 and 7 then).
extern uint8_t scr_palette_pending;
extern uint8_t scr_palette_blanked;
extern uint8_t scr_cga_blank;

// The first row of the lower part of a split screen (0: no split); the
// split is active while it is above 0.
extern int16_t split_line;

// The coordinate mode: the script's format level, 1 or less read as 2.
// Only in mode 2 are script coordinates screen pixels.
int16_t scr_coord_mode();

void draw_op(int16_t op);
// Kind 0 doubles, 1 halves, 2 makes 2v + 1; nothing in coordinate mode 2.
void scr_scale_coords(int16_t kind, int16_t* a, int16_t* b);

// A slot too tall for one band is split into up to four; one that would
// need more stays empty. Every band starts cleared to colour 0.
void pic_slot_new(int16_t n, int16_t mode, int16_t width, int16_t height, int16_t flags);
void pic_slot_free(int16_t n);
// The surface of slot n that holds row y (its band), with the row in it.
Surface* pic_slot_band(int16_t n, int16_t y, int16_t* row_in_band);

// 1 when the rectangle was saved (not with the stack full or while the
// executor leaves the script): callers count only those.
int16_t scr_rect_push(int16_t x, int16_t y, int16_t width, int16_t height);
void scr_rect_pop(int16_t restore);
// The end of a script level: its saved rectangles popped with restoring.
void scr_rect_level_end();

void scr_dirty_add(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void scr_screen_update();
void scr_palette_apply();
void scr_palette_blank();

uint16_t scr_peek_u16(const uint8_t* p);
uint32_t scr_peek_u32(const uint8_t* p);
void* scr_alloc(int32_t size);

// The packed 16-colour picture drawn run by run as filled rectangles into
// slot n (band by band), never reading past size bytes; returns 0 when
// the data ended before width x height pixels.
int16_t scr_packed_draw(const uint8_t* data, int32_t size, int16_t width, int16_t height, int16_t x,
                        int16_t y, int16_t blit_mode, int16_t n);
// The bytes of packed data that width x height pixels take, or -1 when
// size bytes hold fewer.
int32_t scr_packed_length(const uint8_t* data, int32_t size, int16_t width, int16_t height);

// The drawing commands.
void op_copy_rect();  // D2
void op_pixel();      // E4
void op_fill_rect();  // D3
void op_line();       // D4
void op_circle();     // D6
