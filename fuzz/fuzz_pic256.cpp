// A 256-colour picture of any bytes: the first eight give its width and
// height (16 bits each, bounded), its place (8 bits each, signed) and the
// blit mode; the rest are the picture's data, in a block of their own so
// that short data end at the block. Drawn into chained and unchained
// memory surfaces, a wide unchained one, a 16-colour one and the two
// screens as the video layer describes them; then the name hook on a name
// made of the same bytes.
#include "video_harness.h"

#include "scriptplay/base/pic256.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_sp::boot_once();
    fuzz_sp::start_input();
    if (len >= 8 && len < 60000 && setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        const int16_t w = int16_t((data[0] | data[1] << 8) % 1400), h = int16_t((data[2] | data[3] << 8) % 260);
        const int16_t x = int16_t(int8_t(data[4]) * 5), y = int16_t(int8_t(data[5]) * 2);
        const int16_t blit = int16_t(data[6] & 1);
        auto* bytes = static_cast<uint8_t*>(ram_alloc(int32_t(len - 8)));
        if (bytes) {
            memcpy(bytes, data + 8, len - 8);
            struct Target {
                int16_t mode, width, height;
            } targets[] = {{19, 40, 30}, {20, 40, 30}, {20, 1200, 3}, {13, 40, 30}};
            for (const Target& t : targets) {
                Surface* s = vid_surface_create(t.mode, t.width, t.height, 0);
                if (!s) continue;
                pic256_decode(bytes, w, h, x, y, blit, s);
                vid_surface_free(s);
            }
            for (int16_t mode : {19, 20}) {
                vid_surface_create(mode, 320, 200, VID_DESCRIBE_SCREEN);
                pic256_decode(bytes, w, h, int16_t(x * 2), int16_t(y * 2), blit, &vid_screen);
            }
            ram_free(bytes);
        }
        char name[40];
        const size_t n = std::min<size_t>(len - 8, sizeof name - 5);
        for (size_t i = 0; i < n; ++i) name[i] = char(data[8 + i] ? data[8 + i] : '_');
        memcpy(name + n, ".CMP", 5);
        pic256_on = data[7] & 1;
        pic256_rename(name);
    }
    fuzz_sp::end_input();
    return 0;
}
