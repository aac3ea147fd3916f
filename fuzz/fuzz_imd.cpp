// An IMD animation of any bytes after the first two (the palette mode and
// the seed of the frame order): opened from drive C:, every frame read in
// a shuffled order (the orders the reader can seek: frame 0, the next
// frame, or any with a frame table) into a memory surface with
// imd_show_frame to the mode-20 screen, then again straight onto that
// screen; the move with the coordinate table between the two.
#include "video_harness.h"

#include "scriptplay/base/imd.h"

#include <algorithm>
#include <vector>

namespace {

void play(ImdObject* o, uint32_t seed) {
    std::vector<int16_t> order;
    for (uint16_t f = 0; f < std::min<uint16_t>(o->frames, 64); ++f) order.push_back(int16_t(f));
    for (size_t i = order.size(); i > 1; --i) {
        seed = seed * 1103515245u + 12345u;
        std::swap(order[i - 1], order[(seed >> 16) % i]);
    }
    order.push_back(int16_t(o->frames));  // outside the frames
    for (int16_t n : order) {
        const bool reachable = n == 0 || n == o->current_frame || o->frame_table || int32_t(n) >= int32_t(o->frames);
        if (!reachable) continue;
        imd_frame(o, n);
        if (o->destination && (o->destination->mode & VID_MEMORY)) imd_show_frame(o, n, o->x, o->y);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_sp::boot_once();
    fuzz_sp::start_input();
    if (len >= 2 && len < 200000 && setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        imd_open_hook = nullptr;
        fuzz_sp::write_host("F.IMD", data + 2, len - 2);
        const uint8_t palette_mode = uint8_t(data[0] % 3);
        const uint32_t seed = data[1];
        vid_surface_create(20, 320, 200, VID_DESCRIBE_SCREEN);
        for (int pass = 0; pass < 2; ++pass) {
            ImdObject* o = imd_open("f", nullptr, palette_mode);
            if (!o) break;
            Surface* work = nullptr;
            if (pass == 0) {
                imd_move(o, 0, 0);
                work = vid_surface_create(19, int16_t(std::min<uint16_t>(o->width, 400)),
                                          int16_t(std::min<uint16_t>(o->height, 200)), 0);
                o->destination = work;
            } else {
                imd_move(o, int16_t(o->x + 3), int16_t(o->y - 2));
                o->destination = &vid_screen;
            }
            imd_frame_buffer_size = uint32_t(imd_largest_frame) + 500;
            imd_unpack_buffer_size = uint32_t(imd_largest_unpacked) + 500;
            imd_frame_buffer = static_cast<uint8_t*>(ram_alloc(int32_t(imd_frame_buffer_size)));
            imd_unpack_buffer = static_cast<uint8_t*>(ram_alloc(int32_t(imd_unpack_buffer_size)));
            if (imd_frame_buffer && imd_unpack_buffer && (pass == 1 || work)) play(o, seed);
            if (imd_frame_buffer) ram_free(imd_frame_buffer);
            if (imd_unpack_buffer) ram_free(imd_unpack_buffer);
            imd_frame_buffer = imd_unpack_buffer = nullptr;
            if (work) vid_surface_free(work);
            imd_close(o);
        }
    }
    imd_frame_buffer = imd_unpack_buffer = nullptr;
    fuzz_sp::end_input();
    return 0;
}
