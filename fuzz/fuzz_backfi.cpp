// The loading bay's background on any BACKFI.CCC: a file that unpacks to
// the whole picture leaves those 64,000 bytes in the surface and nothing
// past them; one that does not ends in the fatal error with its name. The
// file's blocks are given back either way.
#include "orv/hub/bay.h"
#include "orvlib/memory.h"

#include "orvlib_harness.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_orv::boot_once();
    fuzz_orv::start_input();
    fuzz_orv::write_host("BACKFI.CCC", data, size);
    const int32_t blocks = mem_heaps[0].count;
    // Room past the picture, seen untouched afterwards.
    GxSurface* s = gx_create_surface(19, 320, 210, 0);
    if (!s) abort();
    memset(s->pixels, 0xA5, 320u * 210u);
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        bay_unpack_background(s);
        if (size < 28) abort();
    }
    for (size_t i = 320u * 200u; i < 320u * 210u; ++i)
        if (s->pixels[i] != 0xA5) abort();
    gx_free_surface(s);
    if (mem_heaps[0].count != blocks) abort();
    fuzz_orv::end_input();
    return 0;
}
