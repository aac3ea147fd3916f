// A packed 16-colour picture of any bytes: the first four bytes give its
// width, height and place, the rest are the runs, drawn opaque and
// transparent into memory surfaces of the four formats (the picture's
// bytes in a block of their own, so that short data ends at the block).
#include "video_harness.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_sp::boot_once();
    fuzz_sp::start_input();
    if (len >= 4 && len < 60000 && setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        const int16_t w = int16_t(data[0] % 90), h = int16_t(data[1] % 70);
        const int16_t x = int16_t(int8_t(data[2])), y = int16_t(int8_t(data[3]));
        auto* runs = static_cast<uint8_t*>(ram_alloc(int32_t(len - 4)));
        if (runs) {
            memcpy(runs, data + 4, len - 4);
            for (int16_t mode : {19, 13, 20, 5}) {
                Surface* s = vid_surface_create(mode, 64, 48, mode == 5 ? VID_WITH_MASK : 0);
                if (!s) continue;
                vid_draw_packed(runs, w, h, x, y, 0, s);
                vid_draw_packed(runs, w, h, int16_t(x + 7), int16_t(y - 5), 1, s);
                vid_surface_free(s);
            }
            ram_free(runs);
        }
    }
    fuzz_sp::end_input();
    return 0;
}
