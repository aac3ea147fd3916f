// The frame hash through xxHash (XXH3): the one place pc/ meets it.
#include "pc/video/render.h"

// The state's layout, for one kept in static storage.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>
#include <xxh_x86dispatch.h>

namespace pc {

uint64_t frame_hash(const FrameBuffer& f) {
    uint8_t size[8];
    for (int i = 0; i < 4; ++i) {
        size[i] = uint8_t(f.h.width >> (8 * i));
        size[4 + i] = uint8_t(f.h.height >> (8 * i));
    }
    size_t n = size_t(f.h.width) * f.h.height;
    if (n > sizeof f.pixels) n = sizeof f.pixels;
    // The state is large and only this thread renders.
    static XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update_dispatch(&state, size, sizeof size);
    XXH3_64bits_update_dispatch(&state, f.pixels, n);
    XXH3_64bits_update_dispatch(&state, f.h.palette, sizeof f.h.palette);
    return XXH3_64bits_digest(&state);
}

uint64_t bytes_hash(const void* p, size_t n, uint64_t seed) {
    return XXH3_64bits_withSeed_dispatch(p, n, seed);
}

} // namespace pc
