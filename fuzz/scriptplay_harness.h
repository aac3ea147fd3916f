// The script player's layer under fuzzing: one booted machine with drive C:
// in a temporary folder, fresh arenas for each input, and System_Err's road
// taken back to the harness (through the shutdown hook) instead of ending
// the process, with every file and slot closed afterwards.
#pragma once
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/scene.h"

#include "machine_harness.h"
#include "pc/dos/dos.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_sp {

inline std::jmp_buf fatal_jump;
inline std::string folder;

inline void back_to_harness() { std::longjmp(fatal_jump, 1); }

inline void boot_once() {
    static bool booted = false;
    if (booted) return;
    booted = true;
    folder = fuzz_machine::boot_with_drive_c("SCRIPTPL");
    boot_shutdown_hook = back_to_harness;
}

// The executor between runs as a fresh scene has it (no loops, blocks,
// calls or pending switch), with a bound on the commands it runs.
inline void reset_executor(uint32_t step_limit) {
    leave_flag = 0;
    block_break = 0;
    scr_first_loop_depth = 0;
    scr_first_loop_exit = -1;
    loop_depth = &scr_first_loop_depth;
    loop_exit = &scr_first_loop_exit;
    scr_first_rect_count = 0;
    scr_rect_count = &scr_first_rect_count;
    call_depth = call_current = 0;
    next_script[0] = 0;
    scr_nesting = 0;
    scr_steps = 0;
    scr_step_limit = step_limit;
    expr_nesting = 0;
}

// Bytes as an assembler item's operands: "hex" and the bytes, or an
// empty fill.
inline std::string hex_item(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s = n ? " hex" : " fill 0 0";
    for (size_t i = 0; i < n; ++i) {
        s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline void write_host(const char* name, const uint8_t* data, size_t len) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f) abort();
    if (len) std::fwrite(data, 1, len, f);
    std::fclose(f);
}

inline void start_input() {
    sys_err_running = 0;
    mem_flags = MEM_QUIET;
    ram_high = 0;
    ram_busy = 0;
    break_flag = 0;
    expr_nesting = 0;
    ram_init(1000);
}

// Everything closed and given back, whatever state a fatal error left.
inline void end_input() {
    for (auto& a : arc_slots) {
        if (a.directory) pc::dos::close(uint16_t(a.handle));
        a = {nullptr, 0, 0};
    }
    for (auto& m : arc_members) m.position = 0xFFFFFFFFu;
    for (int i = 0; i < fio_open_count; ++i) pc::dos::close(uint16_t(fio_open_handles[i]));
    fio_open_count = 0;
    ram_done();
    sys_err_running = 0;
}

}  // namespace fuzz_sp
