// The 3D engine's scan conversion on any polygons: up to 100 points of any
// coordinates, into surfaces of every layout and any size (256 colours in
// memory and over a host buffer as a screen, 2-bit memory surfaces, EGA
// planes with and without the mask plane, the EGA screen through the
// graphics controller, a CGA or Hercules screen whose fill ends the
// program: back to the target through the fatal hook), with the far flag,
// the parity, the processor class and the adapter setting from the input;
// the polygon output with its clip to any view rectangle, the view line,
// and a converter of the input's own that leaves any tables and row range
// to the fillers. The surfaces lie between guard bytes, which must stay.
#include "orvlib_harness.h"

#include "orv/engine3d/draw.h"
#include "orv/engine3d/polyfill.h"
#include "orv/engine3d/variant.h"
#include "orvlib/gx/surface.h"
#include "pc/core/memory.h"

#include <vector>

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t u8() { return n ? (--n, *p++) : 0; }
    int16_t s16() { return int16_t(uint16_t(u8() | u8() << 8)); }
};

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

// The converter of the input's own: tables and range as the input says.
Reader* converter_input = nullptr;
void input_converter(int16_t, GxPoint*) {
    int16_t* l = r3d_edge_table(0);
    int16_t* r = r3d_edge_table(1);
    for (int i = 0; i < R3D_EDGE_ROWS; ++i) {
        l[i] = converter_input->s16();
        r[i] = converter_input->s16();
    }
    r3d_set_edge_row_range(converter_input->s16(), converter_input->s16());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_orv::boot_once();
    Reader in{data, len};
    static const uint16_t kTypes[] = {19, 5, 7, 13};
    const uint8_t layout = in.u8();
    const uint16_t type = kTypes[layout & 3];
    const bool mask = layout & 4;
    const bool screen = layout & 8;
    uint16_t w = uint16_t(in.u8() | (in.u8() & 1) << 8);  // 0..511
    uint16_t h = uint16_t(in.u8() | (in.u8() & 1) << 8);
    // The library's 256-colour screen has the one size of mode 13h.
    if (screen && type == 19) w = 320, h = 200;
    const uint32_t size = gx_surface_size(int16_t(w), int16_t(h), mask, int16_t(type));
    std::vector<uint8_t> bytes(size + 2 * kGuard, kGuardByte);
    GxSurface s{};
    s.width = w;
    s.height = h;
    s.planes = uint8_t((type == 19 ? 1 : 4) | (mask ? 0x80 : 0));
    s.type = uint16_t(type | (screen ? 0 : GX_MEMORY_SURFACE));
    s.pixels = bytes.data() + kGuard;
    if (type == 13)
        s.plane_size = uint16_t(uint32_t(w / 8) * h);
    else if (type != 19 && mask)
        s.plane_size = uint16_t(size / 2);
    // The EGA screen is the adapter's, through the graphics controller.
    if (screen && type == 13) s.pixels = pc::mem_at(0xA0000u);
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
        const uint8_t mode = in.u8();
        static const int16_t kDisplays[] = {19, 13, 5, 7};
        lib_config.display_type = kDisplays[mode & 3];
        lib_config.cpu_class = mode & 4 ? 3 : 0;
        r3d_far_flag = (mode >> 3) & 1;
        r3d_set_fill_parity((mode >> 4) & 1);
        const bool own_converter = mode & 0x20;
        r3d_variant.scene_scan_converter = own_converter || (mode & 0x40);
        if (own_converter) {
            converter_input = &in;
            r3d_edge_builder = input_converter;
        }
        for (int polygon = 0; polygon < 4 && in.n; ++polygon) {
            GxPoint points[GX_POLY_MAX_OUT + 1] = {};
            const int16_t n = int16_t(in.u8() % (GX_POLY_MAX_OUT + 1));
            for (int16_t i = 0; i < n; ++i) points[i] = {in.s16(), in.s16()};
            const uint8_t colour = in.u8();
            const uint8_t road = in.u8() & 3;
            if (road == 0) {
                r3d_fill_polygon(n, points, colour, &s);
            } else if (road == 1) {
                r3d_view = {in.s16(), in.s16(), 0, 0, in.s16(), in.s16()};
                // The drawer's point lists hold the clipper's whole result.
                r3d_emit_polygon(n < 20 ? n : int16_t(20), points, colour, &s, 0, 1);
            } else if (road == 2) {
                r3d_view = {in.s16(), in.s16(), 0, 0, in.s16(), in.s16()};
                r3d_draw_view_line(&s, points[0].x, points[0].y, points[1].x, points[1].y, colour);
            } else {
                r3d_emit_polygon(n, points, colour, &s, 0, 0);
            }
        }
    }
    r3d_variant = R3D_PLAY_VARIANT;
    r3d_edge_builder = r3d_build_edges;
    r3d_far_flag = 0;
    r3d_fill_state.target_set = false;
    fuzz_orv::end_input();
    for (size_t i = 0; i < kGuard; ++i)
        if (bytes[i] != kGuardByte || bytes[kGuard + size + i] != kGuardByte) abort();
    return 0;
}
