// The introduction's text pages on any script: loaded whole with its 0
// behind it and read line by line to its end, the lines drawn into the
// page with fonts of two heights (and no font chosen at first).
#include "orv/present/text_pages.h"

#include "orvlib_harness.h"

#include <cstring>
#include <string>

namespace {

// Glyphs 8 wide for 32..127: 8 rows and 16 rows of a pattern.
Font make_font(uint8_t height) {
    static uint8_t glyphs[2][96 * 16];
    uint8_t* g = glyphs[height > 8 ? 1 : 0];
    for (int i = 0; i < 96 * height; ++i) g[i] = uint8_t(0x81 ^ (i * 37));
    return Font{g, 8, height, 32, 127, height};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static Font small = make_font(8), big = make_font(16);
    fuzz_orv::boot_once();
    fuzz_orv::write_host("FUZZ.TXT", data, len);
    pres_page = TextPage{};
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
        gx_screen_open(false);
        pres_page.small_font = &small;
        pres_page.big_font = &big;
        // The lines are read and drawn into the page; its reveal, which
        // waits for the retrace row by row, is not what is fuzzed here and
        // would cost a second of the machine's time a page.
        pres_page.flush = [] {};
        pres_put_line(0, nullptr);
        pres_page.not_first = 1;
        if (char* script = pres_load_script("FUZZ.TXT")) {
            const size_t n = strlen(script);
            const std::string before(script, n);
            for (char* p = script; p;) {
                char* next = pres_text_line(p);
                if (next && (next <= p || next > script + n)) abort();
                p = next;
            }
            // Every byte the reader changed is put back.
            if (before != std::string(script, n)) abort();
            mem_free(script);
        }
        pres_free_page();
    }
    pres_page = TextPage{};
    gx_screen = nullptr;
    fuzz_orv::end_input();
    return 0;
}
