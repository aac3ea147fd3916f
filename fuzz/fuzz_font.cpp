// The font loader on any font file: the input is the file. It is loaded
// under the 256-colour driver; a font that came in is selected and every
// character is drawn in every style, inside the window and across its
// edges, then freed. A failed load must keep no block and leave no chunk
// file open; a freed font gives back everything it took.
#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "machine_harness.h"

#include <cstdio>
#include <string>

namespace {

std::string folder;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) __builtin_trap();
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") != 8) __builtin_trap();
}

void check_closed() {
    FileHandle h[CHUNK_FILES];
    for (auto& x : h)
        if (!(x = chunk_open("FONT.FNT"))) __builtin_trap();
    for (auto& x : h) chunk_close(x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    std::FILE* f = std::fopen((folder + "/FONT.FNT").c_str(), "wb");
    if (!f) __builtin_trap();
    if (len) std::fwrite(data, 1, len, f);
    std::fclose(f);

    const uint16_t largest = pc::dos::largest_block();
    const int heap = sys_heap_blocks();
    const int16_t n = gr_load_font("font.fnt");
    check_closed();
    if (!n) {
        if (pc::dos::largest_block() != largest || sys_heap_blocks() != heap) __builtin_trap();
        return 0;
    }
    if (gr_select_font(n) != n) __builtin_trap();
    // Every character's width; then the font's first characters, the last
    // one and two outside it, in each style alone and all together.
    char all[256];
    for (int i = 0; i < 255; ++i) all[i] = char(i + 1);
    all[255] = 0;
    gr_text_width(all);
    const uint8_t first = draw_state.font_first[0], count = draw_state.font_count[0];
    const char text[] = {char(first), char(first + 1), char(first + 2), char(first + count - 1),
                         char(first + count), char(first - 1 ? first - 1 : 1), 0};
    for (uint8_t style : {0, 1, 2, 3, 4, 8, 16, 31}) {
        draw_state.text_style = style;
        draw_state.clip_x_min = 10, draw_state.clip_x_max = 300;
        draw_state.clip_y_min = 5, draw_state.clip_y_max = 190;
        for (uint8_t clip : {0, 1}) {
            draw_state.clip_enable = clip;
            gr_draw_text(text, -20, -3);
            gr_draw_text(text, 100, 100);
            gr_draw_text(text, 310, 195);
        }
    }
    draw_state.text_style = 0;
    draw_state.clip_enable = 0;
    gr_free_font(n);
    if (gr_select_font(0) != 0 || pc::dos::largest_block() != largest || sys_heap_blocks() != heap) __builtin_trap();
    return 0;
}
