/*
 * Reveals a picture in interlaced passes while a palette fade advances with the copied rows. Rows
 * and fade steps are tied by a counter that survives between calls, so a new call may take its
 * first fade step early. A fade that outlasts the rows is finished at the end.
 */
#include "orv/present/interlace.h"

#include "orvlib/system.h"
#include "orvlib/timer.h"

int16_t gx_interlace_counter = 0;
// Computed by a call with a palette and kept for the calls without.
static int16_t rows_per_step = 0;

namespace {

int16_t adapter() { return int16_t(lib_config.display_type); }

}  // namespace

uint8_t gx_interlace_reveal(GxSurface* source, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t sx,
                            int16_t sy, int16_t delay, PaletteDesc* palette) {
    uint8_t finished = 1;
    if (palette) {
        gx_fade_to(palette, 1, -1);
        finished = 0;
        // The step falls on the row after the counter has reached this value: 200 rows and 50 fade
        // steps give 4, hence one step every fifth row.
        rows_per_step = int16_t((y2 - y1 + 1) / gx_fade_steps());
    }
    gx_wait_retrace(adapter());
    // Each pass falls between rows already drawn, so the picture gets finer evenly instead of
    // filling from the top.
    static constexpr int16_t kOffsets[8] = {0, 4, 2, 6, 1, 7, 3, 5};
    for (int16_t o : kOffsets) {
        for (int32_t r = y1 + o; r < y2; r += 8) {
            const int16_t row = int16_t(sy + (r - y1));
            gx_blit(source, gx_screen, sx, row, int16_t(sx + (x2 - x1)), row, x1, int16_t(r), 0);
            if (gx_interlace_counter >= rows_per_step) {
                gx_interlace_counter = 0;
                if (!finished) finished = uint8_t(gx_fade_step(0));
            } else {
                ++gx_interlace_counter;
            }
        }
        tmr_delay(delay);
        gx_wait_retrace(adapter());
    }
    // The passes stop before y2, so the bottom row appears only with this copy.
    gx_blit(source, gx_screen, sx, sy, int16_t(sx + (x2 - x1)), int16_t(sy + (y2 - y1)), x1, y1, 0);
    while (!finished) {
        gx_wait_retrace(adapter());
        finished = uint8_t(gx_fade_step(0));
    }
    return finished;
}

void gx_interlace_show(GxSurface* source, int16_t delay, PaletteDesc* palette) {
    gx_interlace_reveal(source, 0, 0, 319, 199, 0, 0, delay, palette);
}
