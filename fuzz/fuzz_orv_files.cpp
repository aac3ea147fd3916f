// The simulation library's loaders on any bytes, one target each
// (FUZZ_LOADER): 0 an STK archive, every member loaded, sized, opened, read
// and sought, in both modes; 1 a picture pack, every entry asked for as a
// picture (into a surface of exact host memory), loaded through the
// loader hook and unpacked, and as a palette; 2 a .LET font, its text drawn
// both ways; 3 a sprite set, the input split into its .RXY list and its
// .CMP sheet, the sprites drawn; 4 an .ANI file over the set S, its first
// frames measured and drawn; 5 a .DEC file over the set S with the
// background B.CMP, its first objects drawn; 6 a .CND film, opened whole
// and streamed, played at a place and along a path reaching past the
// screen's edges.
#include "orvlib_harness.h"

#include "orvlib/gx/anim.h"
#include "orvlib/gx/delta.h"
#include "pc/core/cpu.h"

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

// The set every .ANI and .DEC input may name (as "S.RXY"): three sprites
// and an empty place; and the background "B.CMP" of the scenes.
[[maybe_unused]] void write_set() {
    static const uint8_t rxy[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0,                  // 0..3 x 0..1
                                  0xFF, 0xFF, 0, 0, 0, 0, 0, 0,                 // an empty place
                                  4, 0, 9, 0, 0, 0, 5, 0, 2, 0, 7, 0, 2, 0, 3, 0};  // 4..9 x 0..5, 2..7 x 2..3
    static const uint8_t cmp[] = {0x3F, 0x4F, 0x5F, 0x0F, 0x6F, 0x7F};
    fuzz_orv::write_host("S.RXY", rxy, sizeof rxy);
    fuzz_orv::write_host("S.CMP", cmp, sizeof cmp);
    fuzz_orv::write_host("B.CMP", cmp, sizeof cmp);
}

[[maybe_unused]] void animations() {
    AniFile* a = ani_load("FUZZ");
    if (!a) return;
    HostSurface s(64, 48);
    for (uint16_t i = 0; i < a->count && i < 6; ++i) {
        AniHeader head;
        memcpy(&head, a->animations[i], sizeof head);
        const uint16_t frames = head.frames;
        for (uint16_t f = 0; f < frames && f < 6; ++f) {
            ani_frame_box(int16_t(i), int16_t(f), a);
            ani_draw_frame(int16_t(i), int16_t(f), &s.s, a);
        }
    }
    ani_free(a);
}

[[maybe_unused]] void scenes() {
    DecScene* d = dec_load("FUZZ");
    if (!d) return;
    HostSurface s(320, 200);
    for (uint16_t i = 0; i < d->count && i < 6; ++i) dec_draw(int16_t(i), d, &s.s);
    dec_free(d);
}

[[maybe_unused]] void films(const uint8_t* in, size_t len) {
    static bool mode_set = false;
    if (!mode_set) {
        mode_set = true;
        pc::Regs r;
        r.ax = 0x13;
        pc::int86(0x10, r);
    }
    // Places from the input's last bytes, off every edge by turns.
    const int16_t x = int16_t(len ? int8_t(in[len - 1]) * 3 : 0), y = int16_t(len > 1 ? int8_t(in[len - 2]) : 0);
    for (uint8_t streamed = 0; streamed < 2; ++streamed) {
        dlt_hard_disk = streamed;
        if (uint8_t* data = dlt_open("FUZZ.CND")) {
            // A bounded run: the frame count is the film's own otherwise.
            if (dlt_header.frames > 8) dlt_header.frames = 8;
            dlt_play(data, x, y, 1000, 1);
        }
        if (uint8_t* data = dlt_open("FUZZ.CND")) {
            if (dlt_header.frames > 8) dlt_header.frames = 8;
            int16_t xs[8], ys[8];
            for (int i = 0; i < 8; ++i) {
                xs[i] = int16_t(x + i * 45);
                ys[i] = int16_t(y + i * 30);
            }
            dlt_play_path(data, xs, ys, 8, 1000, 0);
        }
    }
    dlt_hard_disk = 0;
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
#elif FUZZ_LOADER == 4
    write_set();
    fuzz_orv::write_host("FUZZ.ANI", data, len);
#elif FUZZ_LOADER == 5
    write_set();
    fuzz_orv::write_host("FUZZ.DEC", data, len);
#elif FUZZ_LOADER == 6
    fuzz_orv::write_host("FUZZ.CND", data, len);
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
#elif FUZZ_LOADER == 4
        animations();
#elif FUZZ_LOADER == 5
        scenes();
#elif FUZZ_LOADER == 6
        films(data, len);
#else
        sprites();
#endif
    }
    fuzz_orv::end_input();
    host_blocks.clear();
    return 0;
}
