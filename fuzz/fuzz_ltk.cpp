// An animation library of any bytes: the first two give the LTK file's
// length, the LTK file follows, the ITK file is the rest. Opened from
// drive C:, every animation of its index found by name (palette modes 0
// and 2 in turn) and each frame read in order into a memory surface; one
// animation is read again after the library's close.
#include "video_harness.h"

#include "scriptplay/base/imd.h"
#include "scriptplay/base/ltk.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_sp::boot_once();
    fuzz_sp::start_input();
    for (LtkSlot& s : ltk_slots) s = {0, 0, 0, 0, nullptr};
    imd_open_hook = nullptr;
    ImdObject* kept = nullptr;
    Surface* surface = nullptr;
    if (len >= 2 && len < 200000 && setjmp(fuzz_sp::fatal_jump) == 0) {
        fuzz_sp::video_input();
        const size_t ltk = std::min<size_t>(size_t(data[0] | data[1] << 8), len - 2);
        fuzz_sp::write_host("F.LTK", data + 2, ltk);
        fuzz_sp::write_host("F.ITK", data + 2 + ltk, len - 2 - ltk);
        ltk_open("F");
        imd_frame_buffer_size = imd_unpack_buffer_size = 0;
        const LtkSlot s = ltk_slots[0];
        surface = vid_surface_create(19, 64, 40, 0);
        for (uint16_t i = 0; s.flags && surface && i < std::min<uint16_t>(s.count, 16); ++i) {
            char name[9] = {};
            memcpy(name, s.index[i].name, 8);
            ImdObject* o = imd_open(name, surface, uint8_t((i & 1) * 2));
            if (!o) continue;
            imd_move(o, 0, 0);
            imd_frame_buffer_size = uint32_t(imd_largest_frame) + 500;
            imd_unpack_buffer_size = uint32_t(imd_largest_unpacked) + 500;
            imd_frame_buffer = static_cast<uint8_t*>(ram_alloc(int32_t(imd_frame_buffer_size)));
            imd_unpack_buffer = static_cast<uint8_t*>(ram_alloc(int32_t(imd_unpack_buffer_size)));
            if (imd_frame_buffer && imd_unpack_buffer)
                for (uint16_t f = 0; f <= std::min<uint16_t>(o->frames, 32); ++f) imd_frame(o, int16_t(f));
            if (!kept) {
                kept = o;
            } else {
                imd_close(o);
                if (imd_frame_buffer) ram_free(imd_frame_buffer);
                if (imd_unpack_buffer) ram_free(imd_unpack_buffer);
                imd_frame_buffer = imd_unpack_buffer = nullptr;
            }
        }
        ltk_close_last();
        if (kept && imd_frame_buffer && imd_unpack_buffer) imd_frame(kept, 0);
    }
    imd_close(kept);
    ltk_close_all();
    imd_frame_buffer = imd_unpack_buffer = nullptr;
    fuzz_sp::end_input();
    return 0;
}
