// A TOT script of any bytes (with an .EXT file from the input's tail) loaded
// as a scene, its resources looked up and loaded, and the expression
// readers run at positions the input picks, on a variable block.
// Bytes 0-1: the script's length; then the script; the rest is GAME.EXT.
#include "scriptplay_harness.h"

#include "scriptplay/script/tot.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    if (len < 2) return 0;
    fuzz_sp::boot_once();
    size_t tot_len = data[0] | size_t(data[1]) << 8;
    if (tot_len > len - 2) tot_len = len - 2;
    fuzz_sp::write_host("GAME.TOT", data + 2, tot_len);
    fuzz_sp::write_host("GAME.EXT", data + 2 + tot_len, len - 2 - tot_len);
    fuzz_sp::start_input();
    if (setjmp(fuzz_sp::fatal_jump) == 0) {
        tot_load_scene("game.tot");
        if (script_base) {
            for (int16_t id = -1; id < 40; ++id) tot_res_find(id);
            for (int16_t id = 29999; id < 30010; ++id) {
                int16_t w, h;
                if (uint8_t* p = tot_res_load_ext(id, &w, &h)) ram_free(p);
            }
            script_vars_size = 1024;
            script_vars = static_cast<uint8_t*>(ram_alloc(int32_t(script_vars_size)));
            if (script_vars) {
                memset(script_vars, 0, script_vars_size);
                for (int32_t k = 0; k < 64 && k < tot_script_size; ++k) {
                    int32_t at = (k * 977 + int32_t(data[2 + size_t(k) % tot_len])) % tot_script_size;
                    uint8_t kind = 0;
                    int16_t v = 0;
                    switch (k % 6) {
                    case 0: script_pos = script_base + at; expr_parse(TK_END, &kind); break;
                    case 1: script_pos = script_base + at; expr_eval(); break;
                    case 2: script_pos = script_base + at; expr_skip(uint8_t(k & 1 ? TK_END : TK_CLOSE)); break;
                    case 3: script_pos = script_base + at; op_assign(); break;
                    case 4: script_pos = script_base + at; expr_eval_store(&v); break;
                    default: script_pos = script_base + at; expr_var_index(); break;
                    }
                }
                ram_free(script_vars);
            }
            script_vars = nullptr;
        }
    }
    // Nothing is freed block by block: a fatal error may have left a chain
    // half changed, and the next input lays the arenas out afresh.
    expr_nesting = 0;
    script_base = nullptr;
    script_end = nullptr;
    tot_texts = tot_resources = tot_ima = tot_ext_index = nullptr;
    tot_texts_loaded = 0;
    tot_ext_handle = -1;
    fuzz_sp::end_input();
    return 0;
}
