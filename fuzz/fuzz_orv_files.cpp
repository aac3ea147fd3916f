// The simulation library's loaders on any bytes, one target each
// (FUZZ_LOADER): 0 an STK archive, every member loaded, sized, opened, read
// and sought, in both modes; 1 a picture pack, every entry asked for as a
// picture (into a surface of exact host memory), loaded through the
// loader hook and unpacked, and as a palette; 2 a .LET font, its text drawn
// both ways; 3 a sprite set, the input split into its .RXY list and its
// .CMP sheet, the sprites drawn.
#include "orvlib_harness.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Surfaces over host memory of exactly their size, so that a write past
// one is a finding. The blocks are kept outside the frames a fatal error
// jumps over, and given back at the end of each input.
std::vector<std::unique_ptr<uint8_t[]>> host_blocks;

struct HostSurface {
    GxSurface s{};
    HostSurface(uint16_t w, uint16_t h) {
        host_blocks.emplace_back(new uint8_t[size_t(w) * h]());
        s.width = w;
        s.height = h;
        s.planes = 1;
        s.type = 19 + GX_MEMORY_SURFACE;
        s.pixels = host_blocks.back().get();
    }
};

[[maybe_unused]] void archive() {
    stk_open("FUZZ");
    uint16_t n = stk_archive.count < 24 ? stk_archive.count : 24;
    for (uint16_t i = 0; i < n; ++i) {
        char name[14];
        memcpy(name, stk_archive.directory[i].name, 13);
        name[13] = 0;
        // A member named CON would read the keyboard, which never answers here.
        if (fuzz_orv::is_device(name)) continue;
        lib_config.break_mode = int16_t(i & 1);
        load_extra = i & 2 ? 7 : 0;
        if (uint8_t* p = file_load(name)) mem_free(p);
        file_size(name);
        int16_t h = file_open(name, FILE_READ);
        if (h >= 0) {
            uint8_t buf[512];
            file_read(h, buf, sizeof buf);
            file_seek(h, int32_t(i) * 7 - 20, int16_t(i % 3));
            file_read(h, buf, 100);
            file_close(h);
        }
    }
    stk_close();
}

[[maybe_unused]] void pack() {
    pack_open("FUZZ.256");
    uint16_t n = pack_state.count < 16 ? pack_state.count : 16;
    for (uint16_t i = 0; i < n; ++i) {
        char name[14];
        memcpy(name, pack_state.directory[i].name, 13);
        name[13] = 0;
        HostSurface s(uint16_t(1 + i * 21), uint16_t(1 + i * 3));
        gx_load_picture(name, &s.s);
        size_t len = strlen(name);
        if (len >= 3) memcpy(name + len - 3, "CMP", 3);
        if (uint8_t* p = file_load(name)) {
            gx_unpack_picture(p, uint32_t(file_loaded_size), 320, s.s.height, 0, 0, 0, &s.s);
            mem_free(p);
        }
        memcpy(name, pack_state.directory[i].name, 13);
        name[13] = 0;
        pack_load_palette(name);
    }
    pack_close();
}

[[maybe_unused]] void font() {
    Font* f = font_load("FUZZ.LET");
    if (!f) return;
    HostSurface s(64, 24);
    char text[] = {' ', 'A', char(0x80), char(0xFF), 0x01, 0};
    gx_draw_text(text, -3, 2, 15, 1, 0, &s.s, f);
    gx_draw_text(text, 5, -4, 14, 0, 1, &s.s, f);
    font_free(f);
    gx_font_to_surface(1, "FUZZ.LET", 15, 2, 1);
    gx_font_surface_text(1, text, 0, 0, 1, &s.s);
    gx_font_surface_free(1);
}

[[maybe_unused]] void sprites() {
    RxyRect* list = nullptr;
    GxSurface* sheet = nullptr;
    spr_load_set("fuzz", &list, &sheet);
    HostSurface s(80, 60);
    for (RxyRect* r = list; sheet && r && r->x1 != RXY_END; ++r)
        if (r->x1 != RXY_EMPTY) gx_blit(sheet, &s.s, r->x1, r->y1, r->x2, r->y2, r->x1, r->y1, GX_TRANSPARENT);
    spr_release_set(list, sheet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    fuzz_orv::boot_once();
#if FUZZ_LOADER == 0
    fuzz_orv::write_host("FUZZ.STK", data, len);
#elif FUZZ_LOADER == 1
    fuzz_orv::write_host("FUZZ.256", data, len);
    fuzz_orv::write_host("ENTRY.CMP", data, len < 64 ? len : 64);
#elif FUZZ_LOADER == 2
    fuzz_orv::write_host("FUZZ.LET", data, len);
#else
    // The first byte is the list's length; the sheet's picture follows it.
    size_t n = len ? (size_t(data[0]) < len - 1 ? size_t(data[0]) : len - 1) : 0;
    fuzz_orv::write_host("FUZZ.RXY", data + (len ? 1 : 0), n);
    fuzz_orv::write_host("FUZZ.CMP", data + (len ? 1 : 0) + n, len ? len - 1 - n : 0);
#endif
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
#if FUZZ_LOADER == 0
        archive();
#elif FUZZ_LOADER == 1
        pack();
#elif FUZZ_LOADER == 2
        font();
#else
        sprites();
#endif
    }
    fuzz_orv::end_input();
    host_blocks.clear();
    return 0;
}
