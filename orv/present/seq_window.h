// The windowed sequence player: a .SEQ sequence played inside a rectangle
// of the screen over a fixed backdrop, the top-left corner of the sprite
// sheet SALCON3 (the control centre's launch film DEC1.SEQ in its 128 x 80
// window). It is the full-screen player's frame loop with the window's
// differences: the whole work surface restored from the backdrop each
// frame, sprites drawn in window coordinates, the scenes loaded only when
// asked, and from frame 77 on a black backdrop at 15 frames a second.
#pragma once
#include "orv/present/seq.h"
#include "orvlib/gx/sprite.h"

#include <cstdint>

struct SeqWindow {
    int16_t x, y, w, h;
    RxyRect* list;         // the set SALCON3, or null when it did not load
    GxSurface* sheet;
    uint8_t scenes_loaded;
};
extern SeqWindow seq_window;

SeqFile* seq_win_load(const char* name, int16_t load_assets, int16_t load_scenes);
int16_t seq_win_run(SeqFile* sequence, uint16_t flags, PaletteDesc* palette, int16_t x, int16_t y, int16_t w,
                    int16_t h);
void seq_win_free(SeqFile* sequence, int16_t free_assets);
int16_t seq_win_play(const char* name, uint16_t flags, PaletteDesc* palette, int16_t x, int16_t y, int16_t w,
                     int16_t h, int16_t load_scenes);
void seq_win_draw_frame();
