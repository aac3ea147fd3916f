// The rows of 3D_POS.STR as the docking and the repair read them: the
// input is the file. It is loaded; STATION is read with four columns and
// SATEL with three (a missing section is the text engine's fatal error,
// which comes back here); a table the reader refuses must read as every
// row missing (1000); and a craft put exactly where each row docks it is
// in place, one 50 further is not. The text is freed and nothing stays
// allocated.
#include "orv/play/cockpit.h"
#include "orv/station/text.h"

#include "orvlib_harness.h"

#include <cstring>

namespace {

std::jmp_buf op_jump;
void back_to_op(int16_t, const char*) { std::longjmp(op_jump, 1); }

template <class F>
void guarded(F&& f) {
    sys_fatal_hook = back_to_op;
    if (setjmp(op_jump) == 0) f();
    sys_fatal_nesting = 0;
}

void check(const PositionRows& rows, bool ok) {
    for (int16_t r = 0; r < STA_POSITION_ROWS; ++r) {
        const uint16_t v[3] = {rows.x[r], rows.y[r], rows.z[r]};
        if (!ok && (v[0] != 1000 || v[1] != 1000 || v[2] != 1000 || rows.w[r] != 1000)) __builtin_trap();
        int16_t off[3];
        bool near = true;
        for (int a = 0; a < 3; ++a) {
            const int32_t o = (int32_t(int16_t(v[a])) - 1000) * 5 / 2;
            near = near && o > -16000 && o < 16000;
            off[a] = int16_t(o);
        }
        if (!near) continue;
        const int16_t object[3] = {0, 0, 0};
        const int16_t at[3] = {int16_t(-2 * off[0]), int16_t(-2 * off[1]), int16_t(-2 * off[2])};
        if (!sta_in_place(object, at, v)) __builtin_trap();
        const int16_t past[3] = {int16_t(at[0] - 50), at[1], at[2]};
        if (sta_in_place(object, past, v)) __builtin_trap();
    }
}

void run() {
    txt_file = StrTextFile{};
    txt_load_str_file("fuzz");
    if (!txt_file.text) return;
    static PositionRows rows;
    bool ok = false;
    guarded([&] {
        ok = sta_read_position_rows("STATION", true, &rows);
        check(rows, ok);
    });
    guarded([&] {
        ok = sta_read_position_rows("SATEL", false, &rows);
        for (int16_t r = 0; r < STA_POSITION_ROWS; ++r)
            if (rows.w[r] != 1000) __builtin_trap();  // three columns: the fourth untouched
        check(rows, ok);
    });
    txt_free_str_file();
    if (mem_heaps[0].count || mem_heaps[1].count || gx_surface_count) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_orv::boot_once();
    fuzz_orv::write_host("FUZZ.STR", data, len);
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
        run();
    }
    fuzz_orv::end_input();
    return 0;
}
