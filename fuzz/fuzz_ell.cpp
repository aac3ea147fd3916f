// The orbit screen's tables on any ELL.DAT: a file of 16,000 bytes or more
// is one block split into the X and Y tables, every point of the five
// orbits read back as the file holds it (Y less 12) and the map's dots
// drawn inside the surface; a shorter one ends in the fatal error with its
// name and leaves nothing loaded.
#include "orv/play/orbit.h"
#include "orv/station/state.h"

#include "orvlib_harness.h"

#include <csetjmp>
#include <cstring>

namespace {

int16_t file_word(const uint8_t* data, size_t at) { return int16_t(uint16_t(data[at] | data[at + 1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_orv::boot_once();
    fuzz_orv::start_input();
    fuzz_orv::write_host("ELL.DAT", data, size);
    const int32_t blocks = mem_heaps[0].count;
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        orb_load_tables();
        if (size < ORB_ELL_SIZE || !orb_ell_x || !orb_ell_y) abort();
        for (int16_t k = 0; k < ORB_ORBITS; ++k)
            for (int16_t p = 0; p < ORB_POINTS; ++p) {
                pim_state.orbit_of[3] = k;
                pim_state.orbit_pos[3] = p;
                int16_t x = 0, y = 0;
                if (!orb_point(3, &x, &y)) abort();
                const size_t at = 800u * size_t(k) + 2u * size_t(p);
                if (x != file_word(data, at) || y != int16_t(file_word(data, ORB_ELL_TABLE + at) - ORB_ELL_Y_SHIFT))
                    abort();
            }
        pim_state.orbit_pos[3] = ORB_POINTS;
        int16_t x = 0, y = 0;
        if (orb_point(3, &x, &y)) abort();
        GxSurface* map = gx_create_surface(19, 320, 200, 0);
        if (map) {
            orb_draw_map(map);
            gx_free_surface(map);
        }
        orb_free_tables();
    } else {
        if (size >= ORB_ELL_SIZE) abort();
        orb_free_tables();
    }
    if (orb_ell_x || mem_heaps[0].count != blocks) abort();
    fuzz_orv::end_input();
    return 0;
}
