// The flight simulator's picture loaders on any file: the input is the
// file, loaded under the 256-colour driver as a palette (FUZZ_LOADER 0,
// then set and cycled), a full screen (1) or a bitmap set (2, each bitmap
// then drawn plain, transparent, mirrored, scaled and clipped, packed and
// drawn again). Whatever the file, every DOS block and near block is given
// back, no chunk file is left open and the streams' work area is taken
// back.
#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "chunk/stream.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/bitmap.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/screen.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "machine_harness.h"

#include <cstdio>
#include <string>

#ifndef FUZZ_LOADER
#define FUZZ_LOADER 0
#endif

namespace {

std::string folder;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    if (!tools::write_file(folder + "/VMCODE.OVL", tools::vmcode_file(tools::vmcode_default()))) __builtin_trap();
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") != 8) __builtin_trap();
    // The working palette is made once and kept, as in the game.
    gr_set_palette(nullptr);
}

void check_closed() {
    FileHandle h[CHUNK_FILES];
    for (auto& x : h)
        if (!(x = chunk_open("PICTURE.DAT"))) __builtin_trap();
    for (auto& x : h) chunk_close(x);
    if (cs_shared_work) __builtin_trap();
}

void palette() {
    uint8_t* p = gr_load_palette("picture.dat");
    if (!p) return;
    gr_set_palette(p);
    gr_palette_entry(0, 256, gr_palettes[0]);
    gr_add_cycle_range(-1, 0, 0);
    gr_add_cycle_range(p[0], int16_t(p[1] & 15), int16_t(int8_t(p[2])));
    gr_add_cycle_range(16, 16, -3);
    gr_apply_cycle_ranges();
    gr_free_palette(p);
    if (gr_current_palette || gr_palettes[1]) __builtin_trap();
}

void screen() {
    for (uint8_t colours : {1, 0}) {
        draw_state.colour256 = colours;
        gr_load_screen("picture.dat");
    }
    draw_state.colour256 = 1;
}

void draw_all(BitmapSet set, uint16_t n) {
    draw_state.clip_x_min = 10, draw_state.clip_x_max = 300;
    draw_state.clip_y_min = 5, draw_state.clip_y_max = 190;
    for (uint16_t i = 0; i < n && i < 64; ++i) {
        const BitmapRecord* b = set[i];
        for (int16_t flags = 0; flags < 4; ++flags) gr_draw_bitmap(b, int16_t(-3 + 100 * flags), 190, flags);
        gr_draw_bitmap_plain(b, 315, -2);
        for (uint8_t clip : {0, 1}) {
            draw_state.clip_enable = clip;
            bm_draw_scaled(b, 160, 100, 0, 512);
            bm_draw_scaled(b, 5, 195, 3, 3000);
            bm_draw_scaled_clip(b, 300, -4, 0, -33, 17);
            bm_draw_scaled_clip(b, -20, 150, 1, 700, -500);
        }
        draw_state.clip_enable = 0;
    }
}

void bitmaps() {
    BitmapSet set = bm_load_set("picture.dat");
    if (!set) return;
    const uint16_t n = bm_set_count(set);
    if (!n || set[n]) __builtin_trap();
    draw_all(set, n);
    bm_pack_set(set, 16);
    draw_all(set, n);
    bm_free_set(set);
    if (bm_set_count(set)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    std::FILE* f = std::fopen((folder + "/PICTURE.DAT").c_str(), "wb");
    if (!f) __builtin_trap();
    if (len) std::fwrite(data, 1, len, f);
    std::fclose(f);

    const uint16_t largest = pc::dos::largest_block();
    const int heap = sys_heap_blocks();
    static void (*const loaders[])() = {palette, screen, bitmaps};
    loaders[FUZZ_LOADER]();
    check_closed();
    if (pc::dos::largest_block() != largest || sys_heap_blocks() != heap) __builtin_trap();
    return 0;
}
