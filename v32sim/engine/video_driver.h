// The drawing interface the library shares with the video driver and the
// game: the drawing state, the screen description the driver fills, the
// driver's 40-slot table loaded from "vmcode.ovl" and the wrappers that
// call its slots, the span block of the fills, the save area of the
// drawing state, and the library's shutdown of its machine services.
// Our driver file and drivers: video_driver_design.md.
#pragma once
#include "chunk/services.h"
#include "pc/core/cpu.h"
#include "pc/core/farptr.h"

#include <cstddef>
#include <cstdint>

inline constexpr int GR_FONT_SLOTS = 20;  // the current font and slots 1 to 19
inline constexpr int GR_ROW_TABLE = 480;
inline constexpr int GR_SLOTS = 40;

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
    uint8_t font_width[GR_FONT_SLOTS];  // of a proportional font its widest glyph
    uint8_t font_height[GR_FONT_SLOTS];
    uint8_t font_first[GR_FONT_SLOTS];
    uint8_t font_count[GR_FONT_SLOTS];
    // Beside the tables (font.h): the underline row, the glyph bits, and
    // of a proportional font its u16 glyph offsets and u8 widths (null
    // for a fixed-width font). Index 0 is the current font, a copy.
    uint8_t font_underline[GR_FONT_SLOTS];
    const uint8_t* font_bits[GR_FONT_SLOTS];
    const uint8_t* font_offsets[GR_FONT_SLOTS];
    const uint8_t* font_widths[GR_FONT_SLOTS];
};
static_assert(offsetof(DrawState, clip_x_min) == 4);
static_assert(offsetof(DrawState, work_page) == 16);
static_assert(offsetof(DrawState, tandy_flag) == 28);
static_assert(offsetof(DrawState, plane_mode) == 33);
static_assert(offsetof(DrawState, scratch) == 34);
static_assert(offsetof(DrawState, font_width) == 50);

extern DrawState draw_state;

// Filled by the driver, read by the library.
struct ScreenDesc {
    uint16_t page_mapping;  // non-zero: the drawing page goes through slot 28
    uint8_t doubling;       // non-zero: twice the logical resolution
    uint16_t width, height;
    uint16_t row_offset[GR_ROW_TABLE];
};

extern ScreenDesc screen_desc;

// A bitmap of a set (10 bytes): where its pixels are, its kind (-2 packed
// by the library, -3 marked for scaling, others the driver's), its size.
struct BitmapRecord {
    uint16_t seg, off;
    int16_t kind;
    uint16_t width, height;
};
static_assert(sizeof(BitmapRecord) == 10);

// The file and memory services handed to the driver, in the driver's
// order.
struct DriverServiceTable {
    int (*sys_open)(const char* name, uint16_t access);
    int (*sys_open_mode)(const char* name, uint16_t access, uint16_t mode);
    int (*sys_read)(int fd, void* buffer, uint16_t count);
    int (*vol_fseek)(FileHandle h, int32_t offset, int whence);
    int32_t (*vol_ftell)(FileHandle h);
    uint16_t (*vol_fwrite)(const void* buffer, uint16_t size, uint16_t count, FileHandle h);
    int (*vol_fputc)(int c, FileHandle h);
    void (*vol_rewind)(FileHandle h);
    int (*sys_close)(int fd);
    FileHandle (*my_fopen)(const char* name, const char* mode);
    uint16_t (*vol_fread)(void* buffer, uint16_t size, uint16_t count, FileHandle h);
    int (*vol_fclose)(FileHandle h);
    void* (*sys_malloc)(uint16_t bytes);
    void* (*sys_calloc)(uint16_t count, uint16_t size);
    int (*vol_fgetc)(FileHandle h);
    void (*sys_free)(void* block);
    char* (*sys_strcat)(char* dest, const char* src);
    char* (*sys_strcpy)(char* dest, const char* src);
    const char* (*sys_strchr)(const char* s, int c);
};
extern const DriverServiceTable driver_services;

// One call into a slot: its numbers in the order the slot lists them,
// then its buffers and tables; a slot that answers a far pointer leaves
// it in out.
struct DriverCall {
    int32_t n[6] = {};
    void* p[3] = {};
    uint8_t numbers = 0, pointers = 0;
    void* out = nullptr;
};
using DriverEntry = int32_t (*)(DriverCall& c);

// Returns at once: the slots before a driver is in.
int32_t gr_null_entry(DriverCall& c);
inline constexpr pc::FarPtr GR_NULL_ENTRY = pc::kIretPtr;

// The 40 far entry points, and the native routine each resolves to.
struct VideoDriverTable {
    pc::FarPtr slot[GR_SLOTS];
    DriverEntry entry[GR_SLOTS];
};
extern VideoDriverTable gr_table;

// The loaded driver's DOS block (null: none) and the span block of the
// fills (832 << doubling bytes, the spans one paragraph in).
extern uint8_t* gr_driver_block;
extern uint8_t* gr_span_block;

// Sets the video up: the request kept, the display bits saved, the adapter
// detected, the driver loaded from file (a name or an open chunk file) and
// entered, the data segment published at 0000:04F0, second page := back,
// drawing page := front, the span block. The video-mode code, 0 without a
// driver.
int16_t gr_video_init(int16_t requested, int16_t unused, const void* file);
// The driver image of a code from file into a new DOS block (the old one
// freed); null when the chunk, the stream, the memory or the size fails,
// and every slot is gr_null_entry again.
uint8_t* gr_load_driver(int16_t code, const void* file);
// Every slot back on gr_null_entry.
void gr_reset_slots();
// The program's data segment as published at 0000:04F0.
uint16_t gr_data_segment();

// Keyboard, mouse, timer and divide trap handed back, in that order, each
// only when installed; the text mode is gr_restore_video_mode's.
void gr_shutdown();

// One save area, not nested: clip enable and window, drawing and second
// page, the current font's number, text colour, background and style; the
// restore selects the font again.
void gr_save_state();
void gr_restore_state();

// ---- The slot wrappers: the caller's arguments unchanged ----
int32_t gr_call_slot(int slot, DriverCall& c);

void gr_draw_bitmap_plain(const BitmapRecord* bitmap, int16_t x, int16_t y);
void gr_copy_to_screen(int16_t x, int16_t y, int16_t width, int16_t height);
void gr_save_rect(void* buffer, int16_t x, int16_t y, int16_t width, int16_t height);
uint32_t gr_rect_size(int16_t width, int16_t height);
void gr_restore_rect(const void* buffer, int16_t x, int16_t y, int16_t width, int16_t height);
void gr_set_page(int16_t page);
void gr_copy_from_screen(int16_t x, int16_t y, int16_t width, int16_t height);
void gr_put_rows4(const void* buffer, int16_t x, int16_t y, int16_t width, int16_t rows);
void gr_put_rows_high(const void* buffer, int16_t x, int16_t y, int16_t width, int16_t rows);
// -1 without the driver when clipping is on and the point is outside the
// window.
int16_t gr_get_pixel(int16_t x, int16_t y);
int16_t gr_plot(int16_t x, int16_t y, uint8_t colour);
void gr_flash_colour(uint8_t colour);
// first row, row count, then a (left x, right x) pair per row, u16 each
void gr_fill_spans(const void* spans);
void gr_draw_bitmap(const BitmapRecord* bitmap, int16_t x, int16_t y, int16_t flags);

// The slots the library's own routines call.
void gr_drv_glyph(const void* bits, int16_t width, int16_t height, int16_t x, int16_t y);  // 1
void gr_drv_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1);                          // 2
void gr_drv_span(pc::FarPtr row, int16_t x, int16_t count, uint8_t colour, uint8_t colour2);  // 10
uint32_t gr_drv_bitmap_bytes(BitmapRecord** bitmaps, uint16_t* scratch_bytes);           // 13
void gr_drv_bitmap_layout(BitmapRecord** bitmaps, void* pixels, uint32_t decoded, void* scratch,
                          uint32_t bytes);                                                // 14
void gr_drv_bitmap_merge(const void* high, void* dest, uint16_t count);                   // 15
void* gr_drv_load_palette(FileHandle file, int16_t slot);                                 // 19
void gr_drv_set_palette(const void* palette);                                             // 20
uint16_t gr_drv_page_segment(uint16_t page);                                              // 28
void gr_drv_dac(int16_t first, int16_t count, const void* rgb);                           // 34
void gr_drv_scaled_row(const void* source, pc::FarPtr dest, int16_t first, int16_t count,
                       const uint16_t* columns);                                          // 37
