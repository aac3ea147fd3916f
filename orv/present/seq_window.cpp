/*
 * Runs the shared frame loop of seq_run inside a rectangle of the screen. seq_win_load has to come
 * first, since it fetches the backdrop sheet and settles whether scenes are used. seq_win_run
 * stores the rectangle, which seq_win_draw_frame then uses again, and seq_win_free clears the
 * sheet and the scene flag.
 */
#include "orv/present/seq_window.h"

SeqWindow seq_window{};

namespace {

SeqWindowRun run_of() {
    const SeqWindow& w = seq_window;
    return SeqWindowRun{w.x, w.y, w.w, w.h, w.scenes_loaded, w.sheet};
}

}  // namespace

SeqFile* seq_win_load(const char* name, int16_t load_assets, int16_t load_scenes) {
    seq_window.list = nullptr;
    seq_window.sheet = nullptr;
    spr_load_set("SALCON3", &seq_window.list, &seq_window.sheet);
    // Scenes need the animations too, so both arguments must be set.
    seq_window.scenes_loaded = uint8_t(load_assets && load_scenes);
    return seq_load_file(name, load_assets, seq_window.scenes_loaded);
}

int16_t seq_win_run(SeqFile* sequence, uint16_t flags, PaletteDesc* palette, int16_t x, int16_t y, int16_t w,
                    int16_t h) {
    seq_window.x = x;
    seq_window.y = y;
    seq_window.w = w;
    seq_window.h = h;
    const SeqWindowRun r = run_of();
    return seq_run(sequence, flags, palette, &r);
}

void seq_win_free(SeqFile* sequence, int16_t free_assets) {
    if (sequence) mem_free(sequence);
    if (!free_assets) return;
    seq_free_assets();
    SeqPlayer& p = seq_player;
    // With the set loaded, the player's background is its sheet and goes with the set, so it must
    // not be freed as a surface as well. Without the set, seq_run made a background of its own.
    if (seq_window.list || seq_window.sheet) {
        spr_release_set(seq_window.list, seq_window.sheet);
    } else if (p.background) {
        gx_free_surface(p.background);
    }
    if (p.work) gx_free_surface(p.work);
    p.work = p.background = nullptr;
    seq_window.list = nullptr;
    seq_window.sheet = nullptr;
    seq_window.scenes_loaded = 0;
}

int16_t seq_win_play(const char* name, uint16_t flags, PaletteDesc* palette, int16_t x, int16_t y, int16_t w,
                     int16_t h, int16_t load_scenes) {
    SeqFile* seq = seq_win_load(name, 1, load_scenes);
    if (!seq) return 0;
    const int16_t r = seq_win_run(seq, flags, palette, x, y, w, h);
    seq_win_free(seq, 1);
    return r;
}

void seq_win_draw_frame() {
    const SeqWindowRun r = run_of();
    seq_draw_frame(&r);
}
