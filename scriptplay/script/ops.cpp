/*
 * Carries out script operations for surfaces, pictures, fonts, files, archives, formatted text,
 * saved rectangles and palette cycling. An operation pulls its operands from the script stream in
 * a fixed order, generally before it checks them, so that a refused request still leaves the
 * stream at the next operation. Drawing goes through the shared draw_rec, filled in just before
 * draw_op. File operations report through script variables: variable 1 for transfers, variable 16
 * for sizes. Palette cycles are set up by one operation and turned later by dac_cycle_step.
 */
#include "scriptplay/script/ops.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/machine.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/scene.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/core/bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// A direction of 0 marks an unused entry; first and last mean nothing then.
PalCycle pal_cycles[PAL_CYCLES];

namespace {

// Variables are 4 bytes wide and addressed by byte offset, so variable 16 sits at offset 64.
void put_var(uint32_t n, int32_t v) { expr_var_put(4 * n, 4, uint32_t(v)); }

// Run-owned slots (the screen, the back buffer, the objects' background,
// the cursor sheet and the split copies) are not the script's to make or
// free.
bool script_slot(int32_t n) { return n >= 0 && n < PIC_SLOTS && !(n >= PIC_SCREEN && n <= PIC_SPLIT + 1); }

// A variable reference and the width of what it names, from its token.
struct Ref {
    uint16_t offset;
    int width;
};
Ref read_ref() {
    // The token is looked at before expr_var_index reads past it. Tokens not named below keep the
    // width of 4.
    const uint8_t t = script_pos < script_end ? *script_pos : 0;
    Ref r{expr_var_index(), 4};
    if (t == TK_BYTE_ARRAY || t == TK_BYTE_AT) r.width = 1;
    else if (t == TK_WORD_AT || t == TK_VAR16 || t == TK_ARRAY16) r.width = 2;
    return r;
}

// The string operand, copied out of the result string.
void read_name(char (&name)[EXPR_STRING_ROOM]) {
    // A private copy is needed because the operands that follow go through the evaluator too. The
    // last byte is forced to zero to end an overlong string.
    expr_eval_store(nullptr);
    memcpy(name, result_string, sizeof name);
    name[sizeof name - 1] = 0;
}

int16_t open_quiet(char* name, uint16_t flags) {
    // The whole flag word is saved and put back, so MEM_QUIET stays set afterwards if the caller
    // already had it on.
    const int16_t saved = mem_flags;
    mem_flags = int16_t(mem_flags | MEM_QUIET);
    const int16_t h = fio_open(name, flags);
    mem_flags = saved;
    return h;
}

// The count is handed on as 16 bits, so a caller must split anything above 65,535 bytes. A failed
// read counts as 0 bytes.
int32_t move(int16_t handle, uint8_t* at, int32_t count, bool writing) {
    if (count <= 0) return 0;
    if (writing) return fio_write(handle, at, uint16_t(count));
    const int32_t got = fio_read(handle, at, uint16_t(count));
    return got < 0 ? 0 : got;
}

// CD and CE.
void file_transfer(bool writing) {
    // Moves a block between a file and a picture or the script variables. Operands are the name, a
    // variable reference, a size or slot code and a file position.
    char name[EXPR_STRING_ROOM];
    read_name(name);
    const Ref v = read_ref();
    const int16_t s = expr_eval();
    bool palette = false, strips = false, refused = false;
    int32_t size = 0;
    int32_t sv = s;
    uint8_t* target = nullptr;
    int16_t slot = -1;
    // Negative codes name a picture slot counted from -1, so -21 is slot 20. Below -1000 the
    // palette goes along: -1021 is slot 20 with its palette. 0 means the whole variable block, and
    // a positive code is a byte count at the referenced variable.
    if (sv < 0) {
        if (sv < -1000) {
            palette = true;
            sv += 1000;
        }
        slot = int16_t(-sv - 1);
        if (slot < 0 || slot >= PIC_SLOTS || !pic_slots[slot]) {
            refused = true;
        } else {
            // Pixels held in memory can be moved directly. For other surfaces the size is made
            // negative and the transfer goes through strips.
            size = pic_slot_bytes(slot);
            if (pic_slots[slot]->mode & VID_MEMORY)
                target = pc::mem_at(pic_slots[slot]->pixels);
            else
                strips = true, size = -size;
        }
    } else if (sv == 0) {
        target = script_vars;
        size = int32_t(script_vars_size);
    } else {
        size = sv;
        // Nothing past the variable block.
        if (!script_vars || uint32_t(v.offset) + uint32_t(sv) > script_vars_size)
            refused = true;
        else
            target = script_vars + v.offset;
    }
    const int16_t o = expr_eval();
    // Reading with an empty name asks for the size: variable 1 gets the byte count and no file is
    // opened.
    if (!writing && name[0] == 0 && !refused) {
        put_var(1, size + (palette ? PAL_RGB_BYTES : 0));
        return;
    }
    // Failure is recorded up front, so the early returns below need not report it; a complete
    // transfer replaces it with 0.
    put_var(1, 1);
    if (refused || name[0] == 0) return;
    int16_t h;
    if (writing) {
        // The file is opened as it stands first, and FIO_CREATE is added just when that fails.
        h = open_quiet(name, FIO_READ_WRITE);
        if (h == -1) h = open_quiet(name, FIO_READ_WRITE | FIO_CREATE);
    } else {
        h = open_quiet(name, FIO_READ);
    }
    if (h < 0) return;
    if (!writing) cur_draw_busy();
    if (o >= 0)
        fio_seek(h, o, 0);
    else
        fio_seek(h, -int32_t(o) - 1, 2);
    // The palette lies in the file ahead of the pixels, starting at the position sought. Its bytes
    // are left out of the total that decides success.
    if (palette && pal_current && !pal_current->rgb.is_null()) {
        uint8_t* rgb = pc::mem_at(pal_current->rgb);
        move(h, rgb, PAL_RGB_BYTES, writing);
        if (!writing) scr_palette_pending = 1;
    }
    int32_t total = 0;
    if (strips) {
        Surface* dst = pic_slots[slot];
        const int16_t w = int16_t(dst->width), rows = int16_t(dst->height);
        // One 25-row surface serves as a window onto the picture. If it cannot be created the
        // total stays 0 and variable 1 keeps its failure value.
        Surface* strip = vid_surface_create(display_mode, w, 25, 0);
        if (strip) {
            const int32_t bytes = vid_surface_bytes(w, 25, 0, display_mode);
            uint8_t* px = pc::mem_at(strip->pixels);
            for (int16_t row = 0; row < rows; row = int16_t(row + 25)) {
                // The last strip may be shorter, which keeps the blit inside the picture: 60 rows
                // go as 25, 25 and 10.
                const int16_t n = int16_t(std::min<int32_t>(25, rows - row));
                if (writing) {
                    // Writing fills the strip from the picture before it goes to the file; reading
                    // needs the opposite order.
                    vid_blit(dst, strip, 0, row, int16_t(w - 1), int16_t(row + n - 1), 0, 0, 0);
                    total += move(h, px, bytes, true);
                } else {
                    total += move(h, px, bytes, false);
                    vid_blit(strip, dst, 0, 0, int16_t(w - 1), int16_t(n - 1), 0, row, 0);
                }
            }
            vid_surface_free(strip);
        }
    } else if (size < 64000) {
        total = move(h, target, size, writing);
    } else {
        // Quarters keep larger pictures within the 16-bit count of move(): 128,000 bytes go as
        // four calls of 32,000.
        const int32_t piece = size / 4;
        for (int k = 0; k < 4; ++k) total += move(h, target + k * piece, piece, writing);
    }
    fio_close(h);
    // Strips count against the size they moved, whatever its sign.
    if (total == (size < 0 ? -size : size)) put_var(1, 0);
}

FontInfo* f1_font(int16_t n) { return n >= 0 && n < FONT_SLOTS ? font_slots[n] : nullptr; }

// Draws the gathered text and empties the buffer. The caller must leave one byte free for the
// terminator.
void f1_flush(char* buf, int& len) {
    if (len == 0) return;
    buf[len] = 0;
    DrawRecord& r = draw_rec;
    const FontInfo* f = f1_font(r.font);
    int16_t w = int16_t(len * (f ? f->width : 0)), h = int16_t(f ? f->height : 0);
    scr_scale_coords(1, &w, &h);
    // In blit mode 0 the background is filled first, sized from the character count and the font,
    // since a fill after the text would cover it.
    if (r.blit_mode == 0) {
        r.width = w;
        r.height = h;
        draw_op(DRAW_FILL);
    }
    r.text = buf;
    draw_op(DRAW_TEXT);
    // The buffer belongs to the caller's stack frame, so the pointer must not stay behind in the
    // shared record.
    r.text = nullptr;
    len = 0;
}

void f1_append(char* buf, int& len, const char* piece) {
    for (; *piece; ++piece) {
        // Flushing one short of the buffer size keeps room for the zero that f1_flush adds.
        if (len >= PRT_BUFFER - 1) f1_flush(buf, len);
        buf[len++] = *piece;
    }
}

}  // namespace

void pal_cycle_clear() {
    for (PalCycle& c : pal_cycles) c.direction = 0;
}

// Turns the active colour ranges by one place in the current palette and then passes the change to
// the display.
void dac_cycle_step() {
    if (!pal_current || pal_current->rgb.is_null()) return;
    uint8_t* rgb = pc::mem_at(pal_current->rgb);
    bool any = false;
    for (const PalCycle& c : pal_cycles) {
        if (c.direction == 0) continue;
        // Waits for the retrace once, ahead of the first active cycle, and not at all when none is
        // active.
        if (!any) hw_wait_retrace(display_mode);
        any = true;
        const int first = std::clamp<int>(c.first, 0, 255), last = std::clamp<int>(c.last, 0, 255);
        if (first >= last) continue;
        uint8_t keep[3];
        // Upwards, the last colour wraps round to the front: A B C becomes C A B. Downwards it
        // becomes B C A. The wrapped colour is kept aside because the move overwrites it.
        if (c.direction > 0) {
            memcpy(keep, rgb + 3 * last, 3);
            memmove(rgb + 3 * (first + 1), rgb + 3 * first, size_t(3 * (last - first)));
            memcpy(rgb + 3 * first, keep, 3);
        } else {
            memcpy(keep, rgb + 3 * first, 3);
            memmove(rgb + 3 * first, rgb + 3 * (first + 1), size_t(3 * (last - first)));
            memcpy(rgb + 3 * last, keep, 3);
        }
        // From mode 19 on, just the turned colours go to the VGA DAC: the index to port 0x3C8,
        // then red, green and blue to 0x3C9. Lower modes set the whole palette once after the
        // loop.
        if (display_mode >= 19) {
            for (int k = first; k <= last; ++k) {
                pc::outb(0x3C8, uint8_t(k));
                for (int i = 0; i < 3; ++i) pc::outb(0x3C9, rgb[3 * k + i]);
            }
        }
    }
    if (any && display_mode < 19) vid_set_palette(pal_current);
}

int32_t pic_slot_bytes(int16_t slot) {
    if (slot < 0 || slot >= PIC_SLOTS || !pic_slots[slot]) return 0;
    return vid_surface_bytes(int16_t(pic_slots[slot]->width), int16_t(pic_slots[slot]->height), 0, display_mode);
}

// Gives -1 when the file cannot be opened. The handle passed back is already closed, so it tells
// whether the open worked and must not be used for reading.
int32_t file_size_lookup(char* name, int16_t* handle) {
    const int16_t h = open_quiet(name, FIO_READ);
    *handle = h;
    if (h < 0) return -1;
    // Closed again before the size is taken: nothing stays open.
    fio_close(h);
    return fio_file_size(name);
}

void scr_archive_open(const char* name) { arc_open(name); }

void op_surface_new() {
    const int16_t slot = int16_t(scr_read_u16());
    int16_t w = int16_t(scr_read_u16()), h = int16_t(scr_read_u16());
    const int16_t flags = int16_t(scr_read_u16());
    // Checked after the four words are read, so a refused slot does not leave operands in the
    // stream.
    if (!script_slot(slot)) return;
    scr_scale_coords(0, &w, &h);
    pic_slot_new(slot, display_mode, w, h, flags);
}

void op_surface_free() {
    const int16_t slot = int16_t(scr_read_u16());
    if (script_slot(slot)) pic_slot_free(slot);
}

void op_draw_resource() {
    DrawRecord& r = draw_rec;
    r.source_x = int16_t(scr_read_u16());
    r.dest = int16_t(scr_read_u16());
    r.blit_mode = int16_t(scr_read_u16());
    r.dest_x = r.dest_y = 0;
    draw_op(DRAW_PICTURE);
}

void op_draw_resource_at() {
    DrawRecord& r = draw_rec;
    const int16_t id = int16_t(scr_read_u16());
    const int16_t x = expr_eval(), y = expr_eval();
    const uint8_t b = uint8_t(scr_read_u16());
    r.source_x = id;
    r.dest_x = x;
    r.dest_y = y;
    // Bit 0 is the blit mode and the remaining bits are the destination plus one, with 0 standing
    // for picture 101. A value of 7 gives mode 1 and destination 2.
    r.blit_mode = int16_t(b & 1);
    r.dest = b < 2 ? int16_t(101) : int16_t((b >> 1) - 1);
    draw_op(DRAW_PICTURE);
}

void op_font_load() {
    char name[EXPR_STRING_ROOM];
    read_name(name);
    const int16_t slot = int16_t(scr_read_u16());
    if (slot < 0 || slot >= FONT_SLOTS) return;
    // The old font is released and its slot cleared before loading, so the two are not held at
    // once and the slot never points at a freed font.
    if (font_slots[slot]) fnt_free(font_slots[slot]);
    font_slots[slot] = nullptr;
    cur_draw_busy();
    font_slots[slot] = fnt_load(name);
}

void op_font_free() {
    const int16_t slot = int16_t(scr_read_u16());
    if (slot < 0 || slot >= FONT_SLOTS) return;
    if (font_slots[slot]) fnt_free(font_slots[slot]);
    font_slots[slot] = nullptr;
}

void op_file_read() { file_transfer(false); }
void op_file_write() { file_transfer(true); }

void op_archive_open() {
    char name[EXPR_STRING_ROOM];
    read_name(name);
    if (name[0])
        scr_archive_open(name);
    else
        arc_close_last();
}

void op_file_size() {
    char name[EXPR_STRING_ROOM];
    read_name(name);
    const Ref v = read_ref();
    int16_t handle = -1;
    // The size goes to variable 16, while the named variable gets the handle in its own width.
    put_var(16, file_size_lookup(name, &handle));
    expr_var_put(v.offset, v.width, uint32_t(int32_t(handle)));
}

void op_datetime() { scr_put_date_time(); }

// Prints text up to the byte 0xC8, where a '.' announces a variable whose value is put in its
// place. Pieces collect in one buffer so that neighbouring text is drawn together.
void op_print_formatted() {
    DrawRecord& r = draw_rec;
    r.dest_x = expr_eval();
    r.dest_y = expr_eval();
    r.back_colour = expr_eval();
    r.colour = expr_eval();
    r.font = expr_eval();
    r.dest = PIC_BACK;
    r.blit_mode = 0;
    // Background 16 stands for none: blit mode 1 makes f1_flush skip the fill.
    if (r.back_colour == 16) {
        r.back_colour = 0;
        r.blit_mode = 1;
    }
    char buf[PRT_BUFFER];
    int len = 0;
    while (script_pos && script_pos < script_end) {
        const uint8_t c = scr_read_u8();
        if (c == 0xC8) break;
        if (c != '.') {
            const char one[2] = {char(c), 0};
            f1_append(buf, len, one);
            continue;
        }
        const uint8_t t = script_pos < script_end ? *script_pos : 0;
        char piece[EXPR_STRING_ROOM + 16];
        piece[0] = 0;
        switch (t) {
        case TK_BYTE_ARRAY:
        case TK_BYTE_AT:
            // Values are narrowed to their signed width before printing, so a byte of 0xFF appears
            // as -1.
            snprintf(piece, sizeof piece, "%d", int(int8_t(expr_var_get(expr_var_index(), 1))));
            break;
        case TK_WORD_AT:
        case TK_VAR16:
        case TK_ARRAY16:
            snprintf(piece, sizeof piece, "%d", int(int16_t(expr_var_get(expr_var_index(), 2))));
            break;
        case TK_VAR:
        case TK_ARRAY32:
            snprintf(piece, sizeof piece, "%ld", long(int32_t(expr_var_get(expr_var_index(), 4))));
            break;
        case TK_STRVAR:
        case TK_STRARRAY: {
            const uint32_t at = expr_var_index();
            size_t n = 0;
            // The copy stops at a zero byte, at the end of the variable block or when the piece is
            // full, whichever comes first.
            while (at + n < script_vars_size && n < EXPR_STRING_ROOM - 1 && script_vars[at + n]) {
                piece[n] = char(script_vars[at + n]);
                ++n;
            }
            piece[n] = 0;
            break;
        }
        default:
            // An unknown token is stepped over and prints nothing.
            scr_read_u8();
            break;
        }
        scr_read_u8();
        f1_append(buf, len, piece);
    }
    // The append step flushes just on a full buffer, so the remainder has to be drawn here.
    f1_flush(buf, len);
}

void op_rect_save() {
    const int16_t x = expr_eval(), y = expr_eval(), w = expr_eval(), h = expr_eval();
    if (scr_rect_push(x, y, w, h)) *scr_rect_count = int16_t(*scr_rect_count + 1);
}

void op_rect_restore() {
    if (*scr_rect_count <= 0) return;
    *scr_rect_count = int16_t(*scr_rect_count - 1);
    // The count has already dropped, mirroring the save, which raises it after a successful push.
    scr_rect_pop(1);
}

void op_palette_cycle_set() {
    const int16_t n = int16_t(scr_read_u16());
    const int16_t first = expr_eval(), last = expr_eval();
    if (n == 0) {
        pal_cycle_clear();
        return;
    }
    // The sign gives the direction and the size the entry from 1, so -3 sets entry 2 turning
    // downwards. Widening to 32 bits first lets -32768 be negated without overflow.
    const int32_t k = n > 0 ? n : -int32_t(n);
    if (k > PAL_CYCLES) return;
    pal_cycles[k - 1] = {first, last, int8_t(n > 0 ? 1 : -1)};
}
