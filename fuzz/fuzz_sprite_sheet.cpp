// The uncached sprite sheet on any .RXY file: loaded with a picture of its
// own name (its first rows), every record drawn, from -1 to the count + 1,
// opaque and transparent, into a surface of exact host memory, at places
// off its edges by turns; then freed, which gives every block and surface
// back. A fatal error (a surface too tall for the allocator) returns to the
// target through the fatal hook.
#include "orvlib_harness.h"

#include "orv/engine3d/sheet.h"

#include <memory>

namespace {

// A picture of stripes in colours 0..15: rows of short runs.
void write_picture() {
    static const uint8_t cmp[] = {0x0F, 0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F, 0x7F, 0x8F, 0x9F, 0xAF, 0xBF, 0xCF, 0xDF, 0xEF, 0xFF};
    fuzz_orv::write_host("FUZZ.CMP", cmp, sizeof cmp);
}

void sheet() {
    const int16_t surfaces = gx_surface_count, blocks = mem_heaps[0].count;
    SpriteSheet* s = spr_sheet_load("FUZZ");
    if (!s) return;
    constexpr uint16_t kW = 48, kH = 40;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(kW) * kH]());
    GxSurface dst{};
    dst.width = kW;
    dst.height = kH;
    dst.planes = 1;
    dst.type = 19 + GX_MEMORY_SURFACE;
    dst.pixels = bytes.get();
    for (int32_t n = -1; n <= int32_t(s->count) + 1; ++n) {
        const int16_t x = int16_t((n * 13) % 70 - 20), y = int16_t((n * 7) % 60 - 15);
        spr_sheet_draw(int16_t(n), s, x, y, 0, &dst);
        spr_sheet_draw(int16_t(n), s, int16_t(-x), int16_t(y / 2), GX_TRANSPARENT, &dst);
    }
    spr_sheet_free(s);
    if (gx_surface_count != surfaces || mem_heaps[0].count != blocks) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_orv::boot_once();
    fuzz_orv::write_host("FUZZ.RXY", data, len);
    write_picture();
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
        sheet();
    }
    fuzz_orv::end_input();
    return 0;
}
