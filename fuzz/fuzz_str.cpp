// The text resources on any .STR file: the input is the file. It is loaded;
// every key found in it is looked up, each TEXT body drawn into windows over
// an exact-size surface (inside it, near its bottom, left of it) with an
// 8 x 8 and a 16 x 20 font, copied out, and each body parsed as a number
// list into exact-size arrays of two and of six columns. The fatal errors a
// file can raise (a key without its "[", a bad list) come back here; the
// text is freed and nothing stays allocated.
#include "orv/station/text.h"

#include "orvlib_harness.h"
#include "tools/orv/orv_formats.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::jmp_buf op_jump;
void back_to_op(int16_t, const char*) { std::longjmp(op_jump, 1); }

// Runs f; a fatal error inside it ends f, not the input.
template <class F>
void guarded(F&& f) {
    sys_fatal_hook = back_to_op;
    if (setjmp(op_jump) == 0) f();
    sys_fatal_nesting = 0;
}

void write_fonts() {
    tools::Bytes small, big;
    for (int c = 32; c < 128; ++c)
        for (int r = 0; r < 8; ++r) small.push_back(uint8_t(c * (r + 1)));
    for (int c = 0; c < 256; ++c)
        for (int r = 0; r < 40; ++r) big.push_back(uint8_t(c ^ (r * 37)));
    const tools::Bytes a = tools::build_let(8, 8, 32, 127, small), b = tools::build_let(16, 20, 0, 255, big);
    fuzz_orv::write_host("F0.LET", a.data(), a.size());
    fuzz_orv::write_host("F1.LET", b.data(), b.size());
}

struct Key {
    int16_t kind;
    std::string name;
};

// Every "TEXT ", "GRAPH " or "DATA " in the loaded text, with the name
// after it up to the line's end.
std::vector<Key> keys_in(const char* text) {
    static const char* const prefix[3] = {"TEXT ", "GRAPH ", "DATA "};
    std::vector<Key> keys;
    for (const char* p = text; *p && keys.size() < 24; ++p)
        for (int16_t k = 0; k < 3; ++k) {
            const size_t n = strlen(prefix[k]);
            if (strncmp(p, prefix[k], n)) continue;
            std::string name;
            for (const char* q = p + n; *q && *q != 13 && *q != 10 && name.size() < 70; ++q) name += *q;
            keys.push_back({k, name});
        }
    return keys;
}

void run() {
    txt_file = StrTextFile{};
    txt_window = TextWindow{};
    txt_load_str_file("fuzz");
    if (!txt_file.text) return;
    Font* f0 = font_load("F0.LET");
    Font* f1 = font_load("F1.LET");
    std::vector<uint8_t> pixels(320u * 200u);
    GxSurface s{};
    s.width = 320;
    s.height = 200;
    s.planes = 1;
    s.type = 19 + GX_MEMORY_SURFACE;
    s.pixels = pixels.data();
    static int32_t values[3] = {-12, 2808000, -2147483647 - 1};
    for (int16_t i = 0; i < 128; i += 3) txt_set_entry(i, &values[i % 3]);
    for (int16_t i = 0; i < 16; ++i) txt_set_colour_map(i, int16_t(i * 17));
    const struct {
        int16_t x0, y0, x1, y1;
    } windows[] = {{0, 0, 319, 199}, {100, 180, 160, 199}, {-30, 10, 40, 60}};
    int w = 0;
    for (const Key& k : keys_in(txt_file.text)) {
        for (int16_t number : {int16_t(-1), int16_t(1)}) {
            char* body = nullptr;
            guarded([&] { body = txt_find_section(k.kind, k.name.c_str(), number); });
            if (!body) continue;
            if (k.kind != 2) {
                const auto& r = windows[w++ % 3];
                txt_set_window(&s, f0, f1, r.x0, r.y0, r.x1, r.y1);
                txt_draw_formatted(body, 0);
            }
            std::vector<char> line(129);
            txt_copy_to_bracket(body, line.data(), 128);
            std::vector<uint16_t> a[6];
            for (auto& v : a) v.assign(16, 0);
            guarded([&] { txt_parse_numbers(body, a[0].data(), a[1].data(), nullptr, nullptr, nullptr, nullptr, 16); });
            guarded([&] {
                txt_parse_numbers(body, a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(),
                                  16);
            });
        }
    }
    txt_free_str_file();
    font_free(f0);
    font_free(f1);
    if (mem_heaps[0].count || mem_heaps[1].count || gx_surface_count) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_orv::boot_once();
    static bool fonts = (write_fonts(), true);
    (void)fonts;
    fuzz_orv::write_host("FUZZ.STR", data, len);
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
        run();
    }
    fuzz_orv::end_input();
    return 0;
}
