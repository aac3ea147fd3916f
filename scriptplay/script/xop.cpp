/*
 * Runs one sub-operation per call of xop_dispatch: it takes the number byte, remembers it and
 * jumps through a table built from constants. Handlers get no arguments and return nothing; they
 * take operands from the script position that all readers share, so each must consume exactly its
 * own operands, even when it refuses the work, or the next command would start in the wrong place.
 * Push and pop also share xop_stack and its position, which persist between calls.
 */
#include "scriptplay/script/xop.h"

#include "scriptplay/script/cine.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/layers.h"
#include "scriptplay/script/objects.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tilemap.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/walk.h"
#include "scriptplay/script/imd_script.h"
#include "scriptplay/script/video_ops.h"

#include <array>
#include <cstring>

int16_t scr_flags = 0;
int16_t scr_spare = 0;
uint8_t xop_sheet_fonts[XOP_SHEET_FONTS][4] = {
    {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
uint8_t xop_stack[XOP_STACK_BYTES];
// Index of the next free byte, so the top item's size byte is at xop_stack_pos - 1.
uint16_t xop_stack_pos = 0;
uint8_t xop_number = 0;

namespace {

void xop_nothing() {}

void xop_set_flags() { scr_flags = expr_eval(); }
void xop_set_spare() { scr_spare = expr_eval(); }

// 32 and 35: the expression into result_number or result_string.
void xop_evaluate() {
    // The kind is dropped here; what counts is the result that expr_parse leaves in the globals.
    uint8_t kind = 0;
    expr_parse(TK_END, &kind);
}

// Both references are parsed only to move the script position past them; the indexes are
// discarded.
void xop_two_references() {
    expr_var_index();
    expr_var_index();
}

// Numbers other than 0 to 3 are read and ignored.
void xop_sheet_font_set() {
    uint16_t n = scr_read_u16();
    uint8_t entry[4];
    // Each of the four values takes a 16-bit word in the script, but only its low byte is kept.
    for (uint8_t& b : entry) b = uint8_t(scr_read_u16());
    if (n < XOP_SHEET_FONTS) memcpy(xop_sheet_fonts[n], entry, 4);
}

void xop_sheet_font_clear() {
    uint16_t n = scr_read_u16();
    if (n < XOP_SHEET_FONTS) memset(xop_sheet_fonts[n], 255, 4);
}

// A counted name (count below 128), or bit 7 and a string expression; a
// name of more than 19 characters (or an expression that gives no string)
// is refused: its operands are read and no script is called.
void xop_call() {
    char name[XOP_NAME_ROOM];
    size_t len = 0;
    bool fits = true;
    uint8_t first = scr_read_u8();
    if (first & 0x80) {
        fits = expr_eval_store(nullptr) == KIND_STRING;
        len = strnlen(result_string, sizeof result_string);
        if (len > size_t(XOP_NAME_CHARS)) fits = false;
        if (fits) memcpy(name, result_string, len);
    } else {
        for (unsigned k = 0; k < first; ++k) {
            char c = char(scr_read_u8());
            // Storing stops at the limit while len goes on counting, so the whole name is consumed
            // and its excess noticed: 25 characters store 19, leave len at 25 and clear fits.
            if (len < size_t(XOP_NAME_CHARS)) name[len] = c;
            ++len;
        }
        if (len > size_t(XOP_NAME_CHARS)) fits = false;
    }
    // Read before the refusal below, so that a refused call also leaves the script position after
    // its last operand.
    uint8_t flags = scr_read_u8();
    if (!fits) return;
    name[len] = 0;
    tot_call(name, flags);
}

void xop_return() {
    // Separate statements fix the reading order; as arguments of one call the two reads could run
    // in either order.
    auto k = int16_t(scr_read_u16());
    auto n = int16_t(scr_read_u16());
    tot_return(k, n);
}

// A push that does not fit in the stack, or an item of more than 255
// bytes (its size byte could not hold it), is refused; its operands are
// still read.
bool room_for(uint32_t size) { return size <= 255 && xop_stack_pos + size + 1 <= XOP_STACK_BYTES; }

void xop_push() {
    unsigned n = scr_read_u8();
    for (unsigned k = 0; k < n; ++k) {
        // Looks at the next token without consuming it, as both branches parse it themselves. At
        // the end of the script it counts as 0.
        uint8_t t = script_pos && !(script_end && script_pos >= script_end) ? *script_pos : 0;
        if (t == TK_STRVAR || t == TK_STRARRAY) {
            uint32_t at = expr_var_index();
            scr_read_u8();
            // A string goes on the stack at its full element size, whatever its text length: an
            // element value of 5 pushes 20 bytes and a size byte.
            uint32_t size = 4u * tot_string_element;
            if (!room_for(size)) continue;
            for (uint32_t i = 0; i < size; ++i) xop_stack[xop_stack_pos + i] = uint8_t(expr_var_get(at + i, 1));
            xop_stack_pos = uint16_t(xop_stack_pos + size);
            xop_stack[xop_stack_pos++] = uint8_t(size);
        } else {
            uint8_t kind = 0;
            expr_parse(TK_END, &kind);
            // An expression that gives a string is pushed as the number 0.
            uint32_t v = kind == KIND_STRING ? 0 : uint32_t(result_number);
            if (!room_for(4)) continue;
            // Low byte first: 258 is stored as 2, 1, 0, 0, then the size byte 4. With the check
            // above, this fits from position 295 at most.
            for (int i = 0; i < 4; ++i) xop_stack[xop_stack_pos++] = uint8_t(v >> (8 * i));
            xop_stack[xop_stack_pos++] = 4;
        }
    }
}

// A pop from an empty stack leaves the variable as it is.
void xop_pop() {
    unsigned n = scr_read_u8();
    for (unsigned k = 0; k < n; ++k) {
        uint32_t at = expr_var_index();
        if (xop_stack_pos == 0) continue;
        uint8_t size = xop_stack[xop_stack_pos - 1];
        // The item and its size byte must lie within the used part, or the subtraction below would
        // go under zero: at position 3, a size of 4 is skipped.
        if (uint32_t(size) + 1 > xop_stack_pos) continue;
        auto from = uint16_t(xop_stack_pos - 1 - size);
        // The stored size, not the variable's type, sets how many bytes are written, so variables
        // must be popped in the reverse order of their pushes.
        for (uint32_t i = 0; i < size; ++i) expr_var_put(at + i, 1, xop_stack[from + i]);
        xop_stack_pos = from;
    }
}

constexpr std::array<XopHandler, XOP_COUNT> make_table() {
    std::array<XopHandler, XOP_COUNT> t{};
    // Every entry gets a handler first, so the dispatcher can call through the table without a
    // null test.
    for (auto& h : t) h = xop_nothing;
    t[0] = xop_cine_load;
    t[1] = xop_cine_play;
    t[2] = xop_cine_free;
    t[7] = xop_cursor_init;
    t[8] = xop_cursor_anim_set;
    t[9] = xop_cursor_anim_clear;
    t[10] = xop_set_flags;
    t[11] = xop_set_spare;
    // A lambda without captures converts to a plain function pointer and supplies the fixed
    // argument that the handler type has no place for.
    t[16] = [] { xop_anim_layer_load(0); };
    t[17] = [] { xop_anim_layer_free(-1); };
    t[18] = xop_obj_draw_frame;
    t[19] = xop_cine_control;
    t[20] = xop_obj_table_init;
    t[21] = xop_obj_table_free;
    t[22] = obj_update_all;
    t[23] = xop_obj_set_coords;
    t[24] = xop_anim_frame_info;
    t[25] = xop_obj_bounds;
    t[26] = [] { xop_static_layer_load(0); };
    t[27] = [] { xop_static_layer_free(-1); };
    t[28] = xop_static_layer_draw;
    t[29] = xop_map_layers;
    t[32] = xop_evaluate;
    t[35] = xop_evaluate;
    t[37] = xop_two_references;
    t[48] = xop_sheet_font_set;
    t[49] = xop_sheet_font_clear;
    t[64] = xop_call;
    t[65] = xop_return;
    t[66] = xop_push;
    t[67] = xop_pop;
    t[80] = xop_map_load;
    t[81] = tile_map_free;
    t[82] = xop_obj_target;
    t[83] = xop_obj_cell;
    t[84] = xop_obj_stop;
    t[85] = xop_obj_set_state;
    t[86] = xop_obj_place;
    t[128] = xop_video_mode;
    t[129] = xop_scroll_to;
    t[130] = xop_scroll_set;
    t[131] = xop_imd_play;
    t[132] = xop_imd_info;
    t[133] = xop_ltk_open;
    t[134] = xop_ltk_close;
    t[135] = xop_page_hold;
    t[136] = xop_page_flip;
    return t;
}

}  // namespace

const std::array<XopHandler, XOP_COUNT> xop_table = make_table();

void xop_dispatch() {
    uint8_t k = scr_read_u8();
    // Set before the handler runs, so that it can see its own number; numbers beyond the table are
    // recorded too.
    xop_number = k;
    if (k < XOP_COUNT) xop_table[k]();
}
