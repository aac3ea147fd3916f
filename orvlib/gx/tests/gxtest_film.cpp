// The film test program: plays FILM.CND (written by the test) twice in
// mode 13h at 2 frames a second: loaded whole with its palette at one
// place, then streamed from the file in 16 KB blocks (the hard-disk
// setting) along a path from the left edge to x = 260, where the right
// edge cuts it. Then it marks the top left corner in colour 64 (the
// script waits for it), waits for a key, frees what it took and ends with
// 0 through gxclose; a film it cannot open ends in a fatal error.
#include "orvlib/fatal.h"
#include "orvlib/gx/delta.h"
#include "orvlib/gx/surface.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

void mus_error_hook(int16_t, const char*) {}

namespace {

constexpr const char* kFilm = "FILM.CND";
constexpr int16_t kFps = 2;
constexpr uint8_t kDone = 64;  // the film palette's red

uint8_t* open_film() {
    uint8_t* data = dlt_open(kFilm);
    if (!data) System_Err(-1, "%s", kFilm);
    return data;
}

}  // namespace

int module_entry(int, char**) {
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    mem_mark();
    gx_set_mode(lib_config.display_type);
    gx_clear(gx_screen);

    dlt_hard_disk = 0;
    uint8_t* data = open_film();
    dlt_play(data, 110, 20, kFps, 1);

    dlt_hard_disk = 1;
    data = open_film();
    const uint16_t n = dlt_header.frames;
    auto* xs = static_cast<int16_t*>(mem_alloc(int32_t(n) * 2));
    auto* ys = static_cast<int16_t*>(mem_alloc(int32_t(n) * 2));
    for (uint16_t i = 0; i < n; ++i) {
        xs[i] = int16_t(n > 1 ? uint32_t(i) * 260u / (n - 1u) : 0);
        ys[i] = int16_t(130 + i % 16);
    }
    dlt_play_path(data, xs, ys, int16_t(n), kFps, 0);
    mem_free(ys);
    mem_free(xs);

    gx_fill_rect(gx_screen, 0, 0, 7, 7, kDone);
    sys_wait_key();
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "GXFILM", lib_main); }
