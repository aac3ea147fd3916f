// The flight test program: reads MODEL.DAT from the current folder, flies
// the fixed script (take-off roll, rotation, climb, a turn at 60 degrees of
// bank, a stall, the recovery, the descent and the touchdown) frame by
// frame at the frame-time scale 256, healthy and then with the left wing
// at 30 %, writes every frame of both flights to FLIGHT.LOG, and draws in
// mode 13h the height against time and the ground track from above, with
// each run's landing severity and flags. It waits for a key and ends with
// 0 in the text mode of its start.
#include "flight_script.h"

#include "chunk/farmem.h"
#include "v32sim/engine/adapter.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace flight_script;

// Indexes into the sixteen entries that palette() loads, so the two must change together: YELLOW,
// 14, picks the row {63, 63, 21}, and DARK, 1, the dim blue {0, 0, 24}.
enum : uint8_t { BLACK, GREY = 8, WHITE = 15, GREEN = 10, RED = 12, YELLOW = 14, CYAN = 11, DARK = 1 };

// Components run from 0 to 63, the range of the VGA's colour registers.
void palette() {
    static const uint8_t base[16][3] = {{0, 0, 0},    {0, 0, 24},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    // The buffer covers 256 colours of three bytes. The table fills just the first 48 bytes, and
    // the zeroed rest leaves entries 16 to 255 black.
    auto* pal = static_cast<uint8_t*>(fm_alloc(768, 0, FM_ZERO));
    std::memcpy(pal, base, sizeof base);
    gr_drv_set_palette(pal);
    fm_free(pal);
}

// Also called when the video or the font fails to start, before the message is printed, so that
// the text appears in the restored mode.
void shutdown() {
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

// Leaves its colours behind in draw_state; line() and text() therefore set their own before each
// call.
void box(int16_t x, int16_t y, int16_t w, int16_t h) {
    draw_state.fill_enable = 1;
    draw_state.fill_colour = DARK;
    draw_state.line_colour = GREY;
    gr_fill_rect(x, y, w, h);
}

void line(uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    draw_state.line_colour = colour;
    gr_line(x0, y0, x1, y1);
}

void text(uint8_t colour, const char* s, int16_t x, int16_t y) {
    draw_state.text_colour = colour;
    gr_draw_text(s, x, y);
}

// Entry 0 is the healthy flight, entry 1 the damaged one; colours, the names in draw_results and
// the log's first column use the same index. flight_main fills both before anything reads them.
Run runs[2];
const uint8_t colours[2] = {GREEN, RED};

// Height against time: the frames across, the height up.
void draw_heights(int16_t x0, int16_t y0, int16_t w, int16_t h) {
    box(x0, y0, w, h);
    // Both flights share one scale, taken from the longer run and the greatest height. Starting at
    // 1 keeps the divisions below valid when a run is empty or never leaves the ground.
    int32_t top = 1, frames = 1;
    for (const Run& r : runs) {
        if (r.count > frames) frames = r.count;
        for (int i = 0; i < r.count; ++i)
            if (r.samples[i].z > top) top = r.samples[i].z;
    }
    for (int k = 0; k < 2; ++k) {
        const Run& r = runs[k];
        int16_t px = 0, py = 0;
        for (int i = 0; i < r.count; ++i) {
            const int16_t x = int16_t(x0 + 1 + int32_t(i) * (w - 3) / frames);
            // Height 0 lands two rows above the box's lower end and the top height two rows below
            // its upper edge: with y0 4 and h 92, rows 94 and 6.
            const int16_t y = int16_t(y0 + h - 2 - r.samples[i].z * (h - 4) / top);
            // The first sample has no predecessor, so it just sets the starting point.
            if (i) line(colours[k], px, py, x, y);
            px = x, py = y;
        }
    }
    text(WHITE, "HEIGHT", int16_t(x0 + 3), int16_t(y0 + 3));
}

// The ground track from above, north up, one scale for both axes.
void draw_track(int16_t x0, int16_t y0, int16_t w, int16_t h) {
    box(x0, y0, w, h);
    // The bounds start at zero, so the origin stays in the picture even if no sample is near it.
    int32_t lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
    for (const Run& r : runs)
        for (int i = 0; i < r.count; ++i) {
            const Sample& s = r.samples[i];
            lo_x = s.x < lo_x ? s.x : lo_x, hi_x = s.x > hi_x ? s.x : hi_x;
            lo_y = s.y < lo_y ? s.y : lo_y, hi_y = s.y > hi_y ? s.y : hi_y;
        }
    // The larger extent sets the scale for both axes, which keeps turns undistorted; the minimum
    // of 1 covers an aircraft that never moved.
    int32_t span = hi_x - lo_x > hi_y - lo_y ? hi_x - lo_x : hi_y - lo_y;
    if (span < 1) span = 1;
    // Leaves three pixels free on each side of the shorter dimension: a box of 150 by 96 gives 90.
    const int32_t inner = (w < h ? w : h) - 6;
    const int32_t cx = (lo_x + hi_x) / 2, cy = (lo_y + hi_y) / 2;
    for (int k = 0; k < 2; ++k) {
        const Run& r = runs[k];
        int16_t px = 0, py = 0;
        for (int i = 0; i < r.count; ++i) {
            const Sample& s = r.samples[i];
            // The product is widened to 64 bits before the division, since a distance times the
            // pixel count could exceed 32. An offset of half the span comes out about 45 pixels
            // from the centre.
            const int16_t x = int16_t(x0 + w / 2 + int64_t(s.x - cx) * inner / span);
            // Subtracted because screen rows grow downward while y grows to the north.
            const int16_t y = int16_t(y0 + h / 2 - int64_t(s.y - cy) * inner / span);
            if (i) line(colours[k], px, py, x, y);
            px = x, py = y;
        }
    }
    text(WHITE, "TRACK", int16_t(x0 + 3), int16_t(y0 + 3));
}

void draw_results(int16_t x, int16_t y) {
    static const char* const names[2] = {"HEALTHY", "LEFT WING 30%"};
    static const char* const severities[4] = {"CLEAN", "ROUGH", "HARD", "CRASH"};
    char buffer[40];
    for (int k = 0; k < 2; ++k) {
        const Run& r = runs[k];
        // Each block has four lines ten pixels apart, so a step of 44 leaves a small gap before
        // the second run.
        const int16_t top = int16_t(y + k * 44);
        text(colours[k], names[k], x, top);
        // The mask keeps the index inside the four names; the number beside it is printed
        // unmasked.
        std::snprintf(buffer, sizeof buffer, "LANDING %d %s", r.severity, severities[r.severity & 3]);
        text(WHITE, buffer, x, int16_t(top + 10));
        std::snprintf(buffer, sizeof buffer, "TOUCHDOWN %d", r.touchdown);
        text(WHITE, buffer, x, int16_t(top + 20));
        std::snprintf(buffer, sizeof buffer, "FLAGS %02X%s%s", r.flags_seen,
                      r.flags_seen & FLIGHT_STALL_WARNING ? " WARN" : "", r.flags_seen & FLIGHT_DEPARTED ? " DEP" : "");
        text(YELLOW, buffer, x, int16_t(top + 30));
    }
}

// Every frame of both runs, a line each.
bool write_log() {
    // Opened in binary, so the format string supplies the carriage return itself.
    FileHandle h = my_fopen("FLIGHT.LOG", "wb");
    if (!h) return false;
    bool ok = true;
    char buffer[120];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < runs[k].count; ++i) {
            const Sample& s = runs[k].samples[i];
            const int n = std::snprintf(buffer, sizeof buffer,
                                        "%d %4d %s x%d y%d z%d p%d r%d h%d v%d vz%d f%02X s%d st%d,%d\r\n", k, i,
                                        phase_names[s.phase], s.x, s.y, s.z, s.pitch, s.roll, s.heading, s.speed,
                                        s.climb, s.flags, s.severity, s.stick_x, s.stick_y);
            // After one failed write the short circuit skips all later ones, and the result stays
            // false.
            ok = ok && vol_fwrite(buffer, 1, uint16_t(n), h) == uint16_t(n);
        }
    // The close stands first in the condition so that it happens even after a failed write; a
    // failing close also counts as failure.
    return vol_fclose(h) == 0 && ok;
}

int flight_main(int, char**) {
    vol_bind_services();
    static uint8_t model[MODEL_FILE_BYTES];
    FileHandle h = my_fopen("MODEL.DAT", "rb");
    // A file that can't be opened counts as zero bytes, so the size check below catches both a
    // missing and a short file.
    const uint16_t got = h ? vol_fread(model, 1, MODEL_FILE_BYTES, h) : 0;
    if (h) vol_fclose(h);
    if (got != MODEL_FILE_BYTES) {
        vol_shutdown();
        pc::dosc::printf("no MODEL.DAT\n");
        return 1;
    }
    // The last argument is the left wing's condition in percent.
    fly(&runs[0], model, 100);
    fly(&runs[1], model, 30);
    // Logging comes before the video starts, so a failure here needs no mode restored, just the
    // file side shut down.
    if (!write_log()) {
        vol_shutdown();
        pc::dosc::printf("cannot write FLIGHT.LOG\n");
        return 1;
    }

    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        shutdown();
        pc::dosc::printf("no video driver\n");
        return 1;
    }
    const int16_t font = gr_load_font("6x8.fnt");
    if (font == 0) {
        shutdown();
        pc::dosc::printf("no font\n");
        return 1;
    }
    gr_select_font(font);
    palette();
    // Drawing goes straight to the visible page, so no page flip is needed.
    draw_state.drawing_page = draw_state.front_page;
    draw_state.clip_enable = 0;
    draw_state.fill_enable = 1;
    draw_state.fill_colour = BLACK;
    draw_state.line_colour = BLACK;
    gr_fill_rect(0, 0, 320, 200);
    draw_heights(4, 4, 312, 92);
    draw_track(4, 100, 150, 96);
    draw_results(164, 104);

    pc::Regs r;
    r.ah = 0x00;
    // Interrupt 16h with AH 0 blocks until a key arrives, which holds the picture on screen before
    // the text mode returns.
    pc::int86(0x16, r);
    gr_free_font(font);
    shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32FLITE", flight_main); }
