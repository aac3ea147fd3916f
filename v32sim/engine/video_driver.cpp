/*
 * Brings up one video driver and sends drawing calls through its slot table. gr_video_init picks a
 * mode code, gr_load_driver reads the matching image out of a chunk file into gr_driver_block, and
 * vd_enter yields a table whose entries are copied into gr_table as native routines. The gr_
 * wrappers then pack their arguments into a DriverCall and reach a routine by slot number. Until a
 * driver is loaded, and after a failed load, the slots hold gr_null_entry, so drawing calls do
 * nothing and return 0. Clip window, colours and pages live in draw_state, which the driver is
 * handed as well.
 */
#include "v32sim/engine/video_driver.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "chunk/stream.h"
#include "v32sim/engine/adapter.h"
#include "v32sim/engine/divtrap.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/timer.h"
#include "v32sim/engine/vga_driver.h"
#include "v32sim/files/volume.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"

#include <cstring>

DrawState draw_state = {
    0, 0, 0, 0,       // text colour, background, style, clip enable
    0, 319, 0, 199,   // the clip window
    1, 0, 0, 0,       // fill enable, fill colour, line colour, second fill colour
    0, 0, 0, 0, 0,    // the pages
    {0, 0}, 0, 0, 0, 0, 0, 0,
    {}, {}, {}, {}, {},  // scratch, the font tables
    {}, {}, {}, {},      // underline rows, glyph bits, offsets, widths
};

ScreenDesc screen_desc = {0, 0, 320, 200, {}};

// Filled by position, so the order here must follow the members of DriverServiceTable.
const DriverServiceTable driver_services = {
    sys_open,   sys_open_mode, sys_read,   vol_fseek,  vol_ftell,  vol_fwrite, vol_fputc,
    vol_rewind, sys_close,     my_fopen,   vol_fread,  vol_fclose, sys_malloc, sys_calloc,
    vol_fgetc,  sys_free,      sys_strcat, sys_strcpy, sys_strchr,
};

int32_t gr_null_entry(DriverCall&) { return 0; }

namespace {
// Fills each slot with a callable entry, which is why the callers of gr_table need no null test.
constexpr VideoDriverTable null_table() {
    VideoDriverTable t{};
    for (int k = 0; k < GR_SLOTS; ++k) {
        t.slot[k] = GR_NULL_ENTRY;
        t.entry[k] = gr_null_entry;
    }
    return t;
}
}  // namespace

VideoDriverTable gr_table = null_table();
uint8_t* gr_driver_block = nullptr;
uint8_t* gr_span_block = nullptr;

void gr_reset_slots() { gr_table = null_table(); }

uint16_t gr_data_segment() { return pc::dos::psp(); }

namespace {

// The driver tags by video-mode code 1 to 12.
constexpr const char* kTags[13] = {nullptr, "CGA:", "EGA:", "TAN:", "HER:", "MCG:", "BAD:",
                                   "BAD:",  "VGA:", "EVG:", "HVG:", "HEG:", "NEW:"};

// Takes the address of the pointer so that it is nulled with the free; a second release does
// nothing.
void release_block(uint8_t** block) {
    if (*block) fm_free(*block);
    *block = nullptr;
}

}  // namespace

// Returns the image, still owned by gr_driver_block, or null with the slots reset. file is either
// an open chunk handle or a file name. Code 4, for example, sets the width to 640 and loads as
// code 1, so the chunk looked up is "OVL:CGA:".
uint8_t* gr_load_driver(int16_t code, const void* file) {
    // Codes 4, 12 and 13 are served by other drivers on other screen sizes.
    if (code == 4) {
        code = 1;
        screen_desc.width = 640;
    } else if (code == 12) {
        code = 11;
        screen_desc.height = 350;
    } else if (code == 13) {
        screen_desc.height = 480;
        code = 1;
        screen_desc.width = 640;
    }
    // A handle passed in by the caller stays open on success and on failure alike; only one opened
    // here is closed here.
    const bool given = chunk_is_open(file);
    FileHandle h = given ? const_cast<void*>(file) : nullptr;
    int stream = -1;
    // What fails from here on leaves no driver and closes what was opened
    // here, so that no chunk file or stream is lost.
    auto fail = [&]() -> uint8_t* {
        // The stream reads through the chunk file, so it is closed first. A failure before the old
        // block is released leaves that block allocated; gr_video_init frees it when it gets null.
        if (stream >= 0) cs_close(stream);
        if (h && !given) chunk_close(h);
        gr_reset_slots();
        return nullptr;
    };
    // Keeps the index into kTags within 1 to 12; entry 0 is null and must not reach the copy
    // below.
    if (code < 1 || code > 12) return fail();
    if (!given && file) h = chunk_open(static_cast<const char*>(file));
    if (!h) return fail();
    char path[9] = "OVL:";
    // Five bytes are the four of the tag and its terminator, which exactly fill path: code 8 gives
    // "OVL:VGA:".
    std::memcpy(path + 4, kTags[code], 5);
    if (chunk_find(h, path, 1) == CHUNK_FAIL) return fail();
    stream = cs_open(0, h, "r", chunk_length(h));
    if (stream < 0) return fail();
    // The old image goes before the new one is allocated, so the two are never held together. From
    // here on a failure leaves gr_driver_block null.
    release_block(&gr_driver_block);
    // An image must fit its 16-bit size: a longer one would be read short.
    const uint32_t size = cs_size(stream);
    if (size > 0xFFFFu || size == 0) return fail();
    gr_driver_block = static_cast<uint8_t*>(fm_alloc(size, 0, 0));
    if (!gr_driver_block) return fail();
    // A short read frees the block, so a partly filled image is never entered.
    if (cs_read(stream, gr_driver_block, size) != int32_t(size)) {
        release_block(&gr_driver_block);
        return fail();
    }
    cs_close(stream);
    if (!given) chunk_close(h);
    return gr_driver_block;
}

// Returns the mode code in use, or 0 when no driver could be set up. The second argument is
// ignored.
int16_t gr_video_init(int16_t requested, int16_t, const void* file) {
    gr_requested_mode = uint8_t(requested);
    gr_saved_display_bits = gr_bios_display_bits();
    int16_t code = gr_detect_adapter(requested);
    draw_state.video_mode = uint8_t(code);
    bool loaded = false;
    if (code != 0) {
        uint8_t* block = gr_load_driver(code, file);
        pc::FarPtr table;
        // Only the segment is passed on, and the image is entered at offset 0 of it, so the block
        // has to begin there.
        if (block) table = vd_enter(pc::far_of(block).seg, &draw_state, &driver_services);
        if (!table.is_null()) {
            for (int k = 0; k < GR_SLOTS; ++k) {
                // Entries are four bytes each, so slot 10 is read at table + 40. Only the offset
                // is taken from the entry; the segment is that of the table.
                pc::FarPtr e = pc::FarPtr::from_dword(pc::peekd(table.linear() + 4u * uint32_t(k)));
                gr_table.slot[k] = pc::FarPtr(table.seg, e.off);
                gr_table.entry[k] = vd_resolve(gr_table.slot[k]);
            }
            loaded = true;
        } else {
            gr_reset_slots();
            release_block(&gr_driver_block);
        }
    }
    pc::pokew(0x4F0, gr_data_segment());
    // Copied after vd_enter, since the driver receives draw_state and may set the pages there.
    // Drawing starts on the front page.
    draw_state.second_page = draw_state.back_page;
    draw_state.drawing_page = draw_state.front_page;
    if (loaded) {
        release_block(&gr_span_block);
        // 832 bytes, or 1664 when screen_desc.doubling is set.
        gr_span_block = static_cast<uint8_t*>(fm_alloc(uint32_t(832) << (screen_desc.doubling ? 1 : 0), 0, 0));
        // The fills write through the span block: without it there is no
        // driver to draw with.
        if (!gr_span_block) {
            gr_reset_slots();
            release_block(&gr_driver_block);
            loaded = false;
        }
    }
    if (!loaded) draw_state.video_mode = 0;
    // Set even when no driver was loaded.
    vol_display_ready = 1;
    return draw_state.video_mode;
}

// Takes out the keyboard, mouse, timer and divide trap handlers; the slot table and the two blocks
// are left as they are.
void gr_shutdown() {
    kb_remove();
    ms_shutdown();
    timer_remove();
    divtrap_remove();
}

// ---- The save area ----

namespace {
// Room for one state: a second save overwrites the first, and a restore needs a save before it.
// Fill and line colours are not kept.
struct SavedState {
    uint8_t clip_enable;
    int16_t clip_x_min, clip_x_max, clip_y_min, clip_y_max;
    uint16_t drawing_page, second_page;
    int16_t font;
    uint8_t text_colour, text_background, text_style;
} saved;
}  // namespace

void gr_save_state() {
    const DrawState& s = draw_state;
    // Filled by position, in the member order of SavedState. The font is whatever
    // gr_select_font(0) returns, and gr_restore_state hands that value back to the same function.
    saved = SavedState{s.clip_enable, s.clip_x_min,  s.clip_x_max,      s.clip_y_min,
                       s.clip_y_max,  s.drawing_page, s.second_page,    gr_select_font(0),
                       s.text_colour, s.text_background, s.text_style};
}

void gr_restore_state() {
    DrawState& s = draw_state;
    s.clip_enable = saved.clip_enable;
    s.clip_x_min = saved.clip_x_min;
    s.clip_x_max = saved.clip_x_max;
    s.clip_y_min = saved.clip_y_min;
    s.clip_y_max = saved.clip_y_max;
    s.drawing_page = saved.drawing_page;
    s.second_page = saved.second_page;
    s.text_colour = saved.text_colour;
    s.text_background = saved.text_background;
    s.text_style = saved.text_style;
    gr_select_font(saved.font);
}

// ---- The wrappers ----

int32_t gr_call_slot(int slot, DriverCall& c) {
    // A slot number out of range gives 0, the same answer as an empty slot.
    if (slot < 0 || slot >= GR_SLOTS) return 0;
    return gr_table.entry[slot](c);
}

namespace {

// A call with its numbers, then its pointers.
int32_t call(int slot, std::initializer_list<int32_t> numbers, std::initializer_list<const void*> pointers = {},
             void** out = nullptr) {
    DriverCall c;
    // Numbers and pointers are counted separately, each in argument order: {x, y, w, h} lands in
    // n[0] to n[3] with numbers at 4. Nothing checks the count against the arrays.
    for (int32_t v : numbers) c.n[c.numbers++] = v;
    for (const void* p : pointers) c.p[c.pointers++] = const_cast<void*>(p);
    int32_t r = gr_call_slot(slot, c);
    if (out) *out = c.out;
    return r;
}

bool outside_window(int16_t x, int16_t y) {
    const DrawState& s = draw_state;
    // The edges belong to the window: with a maximum of 319, x = 319 is inside and 320 outside.
    // With clipping off no point counts as outside.
    return s.clip_enable && (x < s.clip_x_min || x > s.clip_x_max || y < s.clip_y_min || y > s.clip_y_max);
}

}  // namespace

void gr_draw_bitmap_plain(const BitmapRecord* b, int16_t x, int16_t y) { call(3, {x, y}, {b}); }
void gr_copy_to_screen(int16_t x, int16_t y, int16_t w, int16_t h) { call(4, {x, y, w, h}); }
void gr_save_rect(void* buffer, int16_t x, int16_t y, int16_t w, int16_t h) { call(5, {x, y, w, h}, {buffer}); }
uint32_t gr_rect_size(int16_t w, int16_t h) { return uint32_t(call(6, {w, h})); }
void gr_restore_rect(const void* buffer, int16_t x, int16_t y, int16_t w, int16_t h) {
    call(7, {x, y, w, h}, {buffer});
}
void gr_set_page(int16_t page) { call(8, {page}); }
void gr_copy_from_screen(int16_t x, int16_t y, int16_t w, int16_t h) { call(9, {x, y, w, h}); }
void gr_put_rows4(const void* buffer, int16_t x, int16_t y, int16_t w, int16_t rows) {
    call(17, {x, y, w, rows}, {buffer});
}
void gr_put_rows_high(const void* buffer, int16_t x, int16_t y, int16_t w, int16_t rows) {
    call(18, {x, y, w, rows}, {buffer});
}
int16_t gr_get_pixel(int16_t x, int16_t y) {
    // Only this and gr_plot test the clip window here; the other wrappers pass their coordinates
    // on untested. -1 means outside, while 0 can be a pixel value or an empty slot.
    if (outside_window(x, y)) return -1;
    return int16_t(call(21, {x, y}));
}
int16_t gr_plot(int16_t x, int16_t y, uint8_t colour) {
    if (outside_window(x, y)) return -1;
    return int16_t(call(22, {x, y, colour}));
}
void gr_flash_colour(uint8_t colour) { call(25, {colour}); }
void gr_fill_spans(const void* spans) { call(27, {}, {spans}); }
void gr_draw_bitmap(const BitmapRecord* b, int16_t x, int16_t y, int16_t flags) { call(29, {x, y, flags}, {b}); }

void gr_drv_glyph(const void* bits, int16_t w, int16_t h, int16_t x, int16_t y) { call(1, {w, h, x, y}, {bits}); }
void gr_drv_line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) { call(2, {x0, y0, x1, y1}); }
void gr_drv_span(pc::FarPtr row, int16_t x, int16_t count, uint8_t colour, uint8_t colour2) {
    // The fills' inner call, a row at a time: the frame built in place.
    DriverCall c;
    c.n[0] = x, c.n[1] = count, c.n[2] = colour, c.n[3] = colour2;
    c.numbers = 4;
    c.p[0] = pc::mem_at(row);
    c.pointers = 1;
    // Skips the range test of gr_call_slot, which the fixed slot number 10 does not need.
    gr_table.entry[10](c);
}
uint32_t gr_drv_bitmap_bytes(BitmapRecord** bitmaps, uint16_t* scratch) {
    return uint32_t(call(13, {}, {bitmaps, scratch}));
}
void gr_drv_bitmap_layout(BitmapRecord** bitmaps, void* pixels, uint32_t decoded, void* scratch, uint32_t bytes) {
    // The numbers travel apart from the pointers, so decoded is n[0] and bytes is n[1] although
    // scratch stands between them in the parameters.
    call(14, {int32_t(decoded), int32_t(bytes)}, {bitmaps, pixels, scratch});
}
void gr_drv_bitmap_merge(const void* high, void* dest, uint16_t count) { call(15, {count}, {high, dest}); }
void* gr_drv_load_palette(FileHandle file, int16_t slot) {
    void* out = nullptr;
    // The palette comes back through the out pointer of the call, as the int32_t result need not
    // be wide enough for a native pointer.
    call(19, {slot}, {file}, &out);
    return out;
}
void gr_drv_set_palette(const void* palette) { call(20, {}, {palette}); }
uint16_t gr_drv_page_segment(uint16_t page) {
    return uint16_t(call(28, {page}));
}
void gr_drv_dac(int16_t first, int16_t count, const void* rgb) { call(34, {first, count}, {rgb}); }
void gr_drv_scaled_row(const void* source, pc::FarPtr dest, int16_t first, int16_t count, const uint16_t* columns) {
    call(37, {first, count}, {source, pc::mem_at(dest), columns});
}
