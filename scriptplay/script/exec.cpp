/*
 * Runs the script's byte code by recursion on the C++ stack. scr_exec_blocks walks the top-level
 * blocks and scr_exec_block feeds the commands of one block to scr_command_table; the control
 * handlers call back into the two for bodies and calls. script_pos is the shared program counter
 * and is null after a finished block, so a handler that runs a body notes its place first and
 * moves on from there afterwards. Early exits are not returned but left in block_break, *loop_exit
 * and leave_flag, which the block and loop code tests after a handler or body has run.
 */
#include "scriptplay/script/exec.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/script/draw.h"
#include "scriptplay/script/frame.h"
#include "scriptplay/script/ops.h"
#include "scriptplay/script/palops.h"
#include "scriptplay/script/wave.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/input.h"
#include "scriptplay/script/texts.h"
#include "scriptplay/script/sound.h"
#include "scriptplay/script/sound_ops.h"
#include "scriptplay/script/scene.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"

#include <array>
#include <cstddef>

uint8_t leave_flag = 0;
uint8_t block_break = 0;
int16_t scr_first_loop_depth = 0;
int16_t scr_first_loop_exit = -1;
int16_t* loop_depth = &scr_first_loop_depth;
int16_t* loop_exit = &scr_first_loop_exit;
int16_t scr_first_rect_count = 0;
int16_t* scr_rect_count = &scr_first_rect_count;
int16_t draw_origin_x = 0;
int16_t draw_origin_y = 0;
int16_t scroll_x = 0;
int16_t scroll_y = 0;
int scr_nesting = 0;
uint32_t scr_steps = 0;
uint32_t scr_step_limit = 0;
uint8_t scr_command = 0;

namespace {

bool at_end() { return script_end && script_pos >= script_end; }

// Whether n bytes from p lie inside the loaded script.
bool in_script(const uint8_t* p, uint32_t n) {
    // Addresses are compared as integers because p may point outside the script. Taking the offset
    // from the size first keeps the test from wrapping: with size 100, offset 97 and n 4, 4 <= 3
    // fails.
    if (!p || !script_base || tot_script_size <= 0) return false;
    auto at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(script_base);
    return at >= base && at - base <= uint32_t(tot_script_size) && n <= uint32_t(tot_script_size) - (at - base);
}

void count_step() {
    // Steps are counted only while a limit is set, since the && stops before the increment when it
    // is 0.
    if (scr_step_limit != 0 && ++scr_steps >= scr_step_limit) leave_flag = 2;
}

// The position behind the block it stands on (length + 2 bytes), never
// past the script's end.
void skip_block() {
    // Used on a body that was not run as well as on one that was, after the caller has put
    // script_pos back on its type byte. A length field of 10 moves 12 bytes, as the type and count
    // bytes stand before the field.
    if (!script_pos || at_end()) return;
    uint8_t* start = script_pos;
    script_pos += 2;
    uint32_t len = uint32_t(scr_read_u16()) + 2;
    if (script_end && len > uint32_t(script_end - start))
        script_pos = const_cast<uint8_t*>(script_end);
    else
        script_pos = start + len;
}

// A loop's end takes back a loop exit aimed at it.
void take_back_exit() {
    // A break without a recorded depth, such as the one block end raises in a body, stays set and
    // goes on ending the enclosing blocks.
    if (*loop_exit >= 0) {
        block_break = 0;
        *loop_exit = -1;
    }
}

// A case value compared directly when it is a constant: the immediate
// token and its end token. Anything else, even one that begins with an
// immediate, is evaluated.
int32_t case_value() {
    uint8_t t = at_end() || !script_pos ? 0 : *script_pos;
    uint32_t size = t == TK_IMM32 ? 5 : t == TK_IMM16 ? 3 : t == TK_IMM8 ? 2 : 0;
    // The size counts the token itself, so a 16-bit constant has its end token at index 3. The
    // strict > makes sure that this end token lies inside the script too.
    if (size && (!script_end || uint32_t(script_end - script_pos) > size) && script_pos[size] == TK_END) {
        ++script_pos;
        int32_t v = size == 5   ? int32_t(uint32_t(scr_read_u16()) | uint32_t(scr_read_u16()) << 16)
                    : size == 3 ? int16_t(scr_read_u16())
                                : int8_t(scr_read_u8());
        ++script_pos;
        return v;
    }
    expr_eval_store(nullptr);
    return result_number;
}

// --- The control commands -------------------------------------------------

void cmd_nothing(ScrStep&) {}

// The operand is an offset from script_base. Offset 0 gives script_base itself, at which
// scr_exec_blocks stops and sets leave_flag to 1, so such a call leaves the scene.
void cmd_call(ScrStep& s) {
    uint16_t offset = scr_read_u16();
    // An offset outside the script calls nothing.
    uint8_t* target = script_base && offset < uint32_t(tot_script_size) ? script_base + offset : nullptr;
    // As the last command of a top-level block nothing is left to return to, so the running
    // scr_exec_blocks takes over the target. That keeps chains of such calls from using up
    // scr_nesting.
    if (s.jump_when_last()) {
        script_pos = target;
        s.flow = ScrStep::JUMP;
        return;
    }
    uint8_t* behind = script_pos;
    script_pos = target;
    scr_exec_blocks();
    script_pos = behind;
}

// In the script stand the condition, the then block, a marker byte and, if announced, the else
// block. Both blocks have to be stepped over whichever one ran, or the next command would be read
// from inside one of them.
void cmd_if(ScrStep& s) {
    bool c = expr_cond();
    uint8_t* then_at = script_pos;
    if (c && s.jump_when_last()) {
        s.flow = ScrStep::JUMP;
        return;
    }
    if (c) scr_exec_block(SCR_BODY);
    script_pos = then_at;
    skip_block();
    // The marker byte is always there; a high nibble of Ch announces an else.
    if ((scr_read_u8() >> 4) != 0xC) return;
    uint8_t* else_at = script_pos;
    if (!c) {
        if (s.jump_when_last()) {
            s.flow = ScrStep::JUMP;
            return;
        }
        scr_exec_block(SCR_BODY);
        script_pos = else_at;
    }
    skip_block();
}

void cmd_switch(ScrStep& s) {
    uint8_t* chosen = nullptr;
    // op_switch leaves script_pos behind the whole switch and hands the start of the chosen body
    // back apart from it, so that position is the one to return to.
    op_switch(&chosen);
    if (!chosen) return;
    if (s.jump_when_last()) {
        script_pos = chosen;
        s.flow = ScrStep::JUMP;
        return;
    }
    uint8_t* behind = script_pos;
    script_pos = chosen;
    scr_exec_block(SCR_BODY);
    script_pos = behind;
}

void cmd_repeat(ScrStep&) { op_repeat_until(); }
void cmd_while(ScrStep&) { op_while(); }

void cmd_block_end(ScrStep& s) {
    // A top-level block ends by the flow alone. In a body the break has to be raised too, because
    // the blocks around it must end with it.
    if (s.mode != SCR_TOP) block_break = 1;
    s.flow = ScrStep::END;
}

void cmd_loop_exit(ScrStep& s) {
    if (s.mode == SCR_LOOP) {
        block_break = 1;
        s.flow = ScrStep::END;
        return;
    }
    // Outside a loop the command does nothing. Inside one the depth is recorded, so that a
    // top-level block reached by a call from the loop keeps the break alive on its way back to the
    // loop.
    if (*loop_depth == 0) return;
    *loop_exit = *loop_depth;
    block_break = 1;
    s.flow = ScrStep::END;
}

void cmd_origin(ScrStep&) {
    draw_origin_x = expr_eval();
    draw_origin_y = expr_eval();
}

void cmd_new_count(ScrStep& s) {
    // The header's count is one byte, and this restarts it inside the same block. With i back at
    // 0, a new count of 3 runs three more commands, and a count of 0 ends the block at once.
    s.n = scr_read_u8();
    s.i = 0;
}

void cmd_xop(ScrStep&) { xop_dispatch(); }

template <void (*F)()>
void plain(ScrStep&) {
    F();
}

constexpr std::array<ScrHandler, 256> make_table() {
    constexpr ScrHandler groups[12] = {
        cmd_call, cmd_call, plain<prt_text_item>, plain<op_cursor_load>,
        cmd_nothing, cmd_switch, cmd_repeat, cmd_while,
        cmd_if, plain<op_assign>, plain<op_draw_resource_at>, cmd_nothing,
    };
    constexpr ScrHandler high[64] = {
        // C0-CF
        cmd_nothing, plain<op_str_normalise>, plain<op_str_insert>, plain<op_str_cut>,
        plain<op_str_find>, plain<op_str_length>, plain<op_mouse_set>, plain<op_frame_rate>,
        plain<op_frame_end>, plain<op_hotspot_check>, plain<op_cursor_hide>, plain<op_font_load>,
        plain<op_font_free>, plain<op_file_read>, plain<op_file_write>, plain<op_archive_open>,
        // D0-DF
        cmd_loop_exit, plain<op_draw_resource>, plain<op_copy_rect>, plain<op_fill_rect>,
        plain<op_line>, plain<op_str_to_number>, plain<op_circle>, cmd_origin,
        plain<op_sound_play>, plain<op_sound_stop>, [](ScrStep&) { op_sound_load(0); },
        [](ScrStep&) { op_sound_free(-1); }, plain<op_sample_wait>, plain<op_sound_play_list>,
        plain<op_memory_info>, plain<op_file_size>,
        // E0-EF
        cmd_block_end, plain<op_datetime>, plain<op_speaker_tone>, plain<op_speaker_off>,
        plain<op_pixel>, plain<op_wave>, plain<op_surface_new>, plain<op_surface_free>,
        cmd_nothing, cmd_nothing, cmd_nothing, cmd_nothing, cmd_nothing, cmd_nothing, cmd_nothing, cmd_nothing,
        // F0-FF
        cmd_nothing, plain<op_print_formatted>, plain<tot_switch>, plain<op_palette_load>,
        plain<op_wait_input>, plain<op_rect_save>, plain<op_rect_restore>, plain<op_palette_cycle_set>,
        plain<op_hotspot_add>, plain<op_hotspot_remove>, plain<op_text_to_var>, plain<op_hotspot_text>,
        cmd_nothing, cmd_nothing, cmd_xop, cmd_new_count,
    };
    std::array<ScrHandler, 256> t{};
    // Every byte gets a handler, so the dispatch needs no null test. Byte 9Ah, for example, takes
    // groups[9], while D3h takes high[13h].
    for (int b = 0; b < 256; ++b) t[size_t(b)] = b < 0xC0 ? groups[b >> 4] : high[b - 0xC0];
    return t;
}

}  // namespace

const std::array<ScrHandler, 256> scr_command_table = make_table();

uint8_t scr_read_u8() {
    if (!script_pos || at_end()) return 0;
    return *script_pos++;
}

uint16_t scr_read_u16() {
    // The low byte has its own statement so that it is sure to be read first.
    uint16_t lo = scr_read_u8();
    return uint16_t(lo | uint16_t(scr_read_u8()) << 8);
}

void scr_exec_blocks() {
    // A second turn follows a jump, which leaves a position; a block that ran to its end leaves
    // null and so finishes the sequence.
    while (script_pos && script_pos != script_base && leave_flag == 0) {
        // A block must lie inside the script; a type other than 1 or 2
        // ends the sequence (it would never advance).
        if (!in_script(script_pos, 4)) {
            script_pos = nullptr;
            break;
        }
        uint8_t type = *script_pos;
        if (type == 1) {
            scr_exec_block(SCR_TOP);
        } else if (type == 2) {
            hot_input_block();
        } else {
            script_pos = nullptr;
        }
    }
    if (script_base && script_pos == script_base) leave_flag = 1;
}

void scr_exec_block(int16_t mode) {
    if (!script_pos) return;
    if (scr_nesting >= SCR_NESTING) {
        System_Err(SCR_NESTING_CODE, "Trop de blocs imbriqu\x82s");  // "Trop de blocs imbriqués"
        script_pos = nullptr;
        return;
    }
    ++scr_nesting;
    // A fresh block starts without a break, so one left from earlier cannot stop it after its
    // first command.
    block_break = 0;
    scr_read_u8();
    ScrStep s{0, mode, scr_read_u8(), 0, ScrStep::GO_ON};
    // The length is read and dropped: running goes by the command count, and the length serves
    // skip_block.
    scr_read_u16();
    while (s.n != 0 && leave_flag == 0 && !at_end()) {
        s.byte = scr_read_u8();
        ++s.i;
        s.flow = ScrStep::GO_ON;
        scr_command = s.byte;
        // Counted before the handler is called, so the command that reaches the limit still runs
        // and the loop stops after it.
        count_step();
        scr_command_table[s.byte](s);
        if (s.flow == ScrStep::JUMP) {
            --scr_nesting;
            return;
        }
        if (block_break) {
            // A top-level block takes back a break raised by block end, but not one with a
            // recorded loop exit, which belongs to a loop further out.
            if (mode == SCR_TOP && *loop_exit == -1) block_break = 0;
            break;
        }
        if (s.flow == ScrStep::END || s.i == s.n) break;
    }
    --scr_nesting;
    script_pos = nullptr;
}

void op_switch(uint8_t** chosen) {
    *chosen = nullptr;
    // The token is peeked at because expr_var_index reads past it, and it decides width and sign:
    // a byte variable holding FFh counts as -1 and matches a case of -1.
    uint8_t ref = at_end() || !script_pos ? 0 : *script_pos;
    uint32_t at = expr_var_index();
    int32_t value = ref == TK_BYTE_ARRAY || ref == TK_BYTE_AT ? int8_t(uint8_t(expr_var_get(at, 1)))
                    : ref == TK_VAR || ref == TK_ARRAY32      ? int32_t(expr_var_get(at, 4))
                                                              : int16_t(uint16_t(expr_var_get(at, 2)));
    if (leave_flag) return;
    for (;;) {
        if (at_end()) return;
        // Each group is a signed count, that many values and one body block; the count -5 ends the
        // list.
        auto n = int8_t(scr_read_u8());
        if (n == -5) break;
        bool here = false;
        for (int k = 0; k < n; ++k) {
            // After a match the remaining values are stepped over without evaluation, so the first
            // match wins and functions in later values are not called.
            if (*chosen || here)
                expr_skip(TK_END);
            else if (case_value() == value)
                here = true;
        }
        if (here) *chosen = script_pos;
        skip_block();
    }
    // A byte with high nibble 4 announces a default body. It is stepped over even when a case was
    // chosen, to bring script_pos behind the switch.
    if (!at_end() && (*script_pos >> 4) == 4) {
        ++script_pos;
        if (!*chosen) *chosen = script_pos;
        skip_block();
    }
}

void op_repeat_until() {
    *loop_depth = int16_t(uint16_t(*loop_depth) + 1u);
    uint8_t* body = script_pos;
    for (;;) {
        count_step();
        scr_exec_block(SCR_LOOP);
        script_pos = body;
        skip_block();
        scr_read_u8();  // the marker
        // The condition stands behind the body and is read even after a break, because reading it
        // is what moves script_pos past the loop.
        bool c = expr_cond();
        if (c || block_break || leave_flag) break;
        script_pos = body;
    }
    *loop_depth = int16_t(uint16_t(*loop_depth) - 1u);
    take_back_exit();
}

void op_while() {
    *loop_depth = int16_t(uint16_t(*loop_depth) + 1u);
    uint8_t* condition = script_pos;
    for (;;) {
        count_step();
        bool c = expr_cond();
        if (leave_flag) return;
        if (!c) {
            skip_block();
            break;
        }
        uint8_t* body = script_pos;
        scr_exec_block(SCR_LOOP);
        script_pos = body;
        skip_block();
        // The body has already been skipped here, so a broken loop goes on at the right place;
        // otherwise the position returns to the condition.
        if (block_break || leave_flag) break;
        script_pos = condition;
    }
    *loop_depth = int16_t(uint16_t(*loop_depth) - 1u);
    take_back_exit();
}
