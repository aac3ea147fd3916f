// The video driver loader on any vmcode.ovl: the input is the file. Every
// code is loaded from it, then the video is set up with code 8; a driver
// that came in draws a few pixels and spans. A failed load must leave
// every slot on the null entry, nothing open and no block kept; a driver
// block never passes 65,535 bytes.
#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "machine_harness.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"

#include <cstdio>
#include <string>

namespace {

std::string folder;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    vol_bind_services();
}

bool all_null() {
    for (int k = 0; k < GR_SLOTS; ++k)
        if (!(gr_table.slot[k] == GR_NULL_ENTRY) || gr_table.entry[k] != gr_null_entry) return false;
    return true;
}

// Every chunk file record is free again.
void check_closed() {
    FileHandle h[CHUNK_FILES];
    for (auto& x : h)
        if (!(x = chunk_open("VMCODE.OVL"))) __builtin_trap();
    for (auto& x : h) chunk_close(x);
}

void drop_blocks() {
    if (gr_driver_block) fm_free(gr_driver_block);
    if (gr_span_block) fm_free(gr_span_block);
    gr_driver_block = gr_span_block = nullptr;
    gr_reset_slots();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    std::FILE* f = std::fopen((folder + "/VMCODE.OVL").c_str(), "wb");
    if (!f) __builtin_trap();
    if (len) std::fwrite(data, 1, len, f);
    std::fclose(f);

    const uint16_t largest = pc::dos::largest_block();
    for (int16_t code = 0; code <= 14; ++code) {
        screen_desc.width = 320, screen_desc.height = 200;
        uint8_t* block = gr_load_driver(code, "vmcode.ovl");
        if (!block && (!all_null() || gr_driver_block)) __builtin_trap();
        check_closed();
        drop_blocks();
    }
    if (pc::dos::largest_block() != largest) __builtin_trap();

    screen_desc.width = 320, screen_desc.height = 200;
    if (gr_video_init(8, 0, "vmcode.ovl") == 8) {
        gr_plot(1, 2, 3);
        gr_get_pixel(319, 199);
        gr_drv_span(pc::FarPtr(draw_state.drawing_page, screen_desc.row_offset[5]), 300, 40, 1, 2);
        const uint16_t spans[4] = {199, 1, 0, 319};
        gr_fill_spans(spans);
        gr_copy_to_screen(0, 0, 320, 200);
        gr_set_page(1);
    } else if (!all_null() || gr_driver_block || gr_span_block) {
        __builtin_trap();
    }
    check_closed();
    drop_blocks();
    return 0;
}
