// The shapes test program: starts the video from vmcode.ovl, loads the
// shape set shapes.dat and the sprite bitmaps sprites.bmp from the current
// folder and draws, each in its own window with a shade table: a cube
// turning over eight frames, a plane from above and from below, a cube
// across the near plane and a pyramid across a window's left edge, the
// animated part shown, on its second frame and hidden, the sprite and the
// dot. It waits for a key and ends with 0 in the text mode of its start.
#include "chunk/farmem.h"
#include "v32sim/engine/adapter.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/shapes.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

namespace {

// The shapes of the set, in the writer's order.
enum : uint16_t { CUBE, PYRAMID, PLANE, ANIMATED, SPRITE, DOT };

void palette() {
    // Black, then for each base colour 32, 48, 64, 80, 96 a ramp of 16
    // shades around it (the base at 8 of 16).
    auto* pal = static_cast<uint8_t*>(fm_alloc(768, 0, FM_ZERO));
    static const uint8_t hue[6][3] = {{63, 20, 10}, {20, 63, 20}, {20, 30, 63}, {63, 63, 10}, {63, 20, 63}, {10, 63, 63}};
    for (int i = 1; i < 16; ++i) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(i * 4);
    for (int h = 0; h < 6; ++h)
        for (int s = 0; s < 16; ++s)
            for (int c = 0; c < 3; ++c) pal[((h + 1) * 16 + 16 + s - 8) * 3 + c] = uint8_t(hue[h][c] * (s + 4) / 20);
    gr_drv_set_palette(pal);
    fm_free(pal);
}

void shutdown() {
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

Viewport* view;
CameraPose* camera;
uint8_t* counters;

// A window of the screen, cleared, with the camera at eye looking by angles.
void window(int16_t x, int16_t y, int16_t w, int16_t h, LVec3 eye, Angles angles) {
    view->window_x = x, view->window_y = y, view->window_width = w, view->window_height = h;
    camera->position = eye;
    camera->angles = angles;
    r3_set_view(view);
    draw_state.clip_enable = 0;
    draw_state.fill_enable = 1;
    draw_state.fill_colour = draw_state.line_colour = 1;
    gr_fill_rect(x, y, w, h);
}

void object(uint16_t shape, LVec3 at, Angles attitude, uint8_t* anim = nullptr) {
    ObjectDrawRecord o{};
    o.shape = shape;
    o.position = at;
    o.angles = attitude;
    o.anim_counters = anim ? sys_near_offset(anim) : 0;
    r3_draw_object(&o);
}

int shapes_main(int, char**) {
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        shutdown();
        pc::dosc::printf("no video driver\n");
        return 1;
    }
    palette();
    ts_init(5, 5);
    ts_load_set(0, "shapes.dat");
    ts_load_bitmap_set(0, "sprites.bmp");
    if (ts_sets[0].count != 6 || ts_bitmap_sets[0].count == 0) {
        shutdown();
        pc::dosc::printf("no shapes\n");
        return 1;
    }
    camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    view = ts_new_viewport(camera);
    auto* shades = static_cast<uint8_t*>(sys_calloc(256, 1));
    for (int base : {32, 48, 64, 80, 96}) shades[base] = 8;
    view->shade_table = sys_near_offset(shades);
    counters = static_cast<uint8_t*>(sys_calloc(1, 1));
    draw_state.drawing_page = draw_state.front_page;

    // The cube turning over eight frames, an eighth of a turn each.
    for (int16_t k = 0; k < 8; ++k) {
        window(int16_t(k * 40), 0, 39, 48, {0, -1100, 400}, {-0x0E38, 0, 0});
        object(CUBE, {0, 0, 0}, {int16_t(k * 0x0400), 0, int16_t(k * 0x2000)});
    }
    // The plane from above and from below.
    window(0, 50, 79, 60, {0, -600, 300}, {-0x0C00, 0, 0});
    object(PLANE, {0, 0, 0}, {0, 0, 0x1000});
    window(80, 50, 79, 60, {0, -600, -300}, {0x0C00, 0, 0});
    object(PLANE, {0, 0, 0}, {0, 0, 0x1000});
    // A cube across the near plane, and a pyramid across the left edge.
    window(160, 50, 79, 60, {0, -190, 150}, {-0x1000, 0, 0});
    object(CUBE, {0, 0, 0}, {0, 0, 0x0800});
    window(240, 50, 80, 60, {0, -700, 200}, {-0x0800, 0, 0});
    object(PYRAMID, {-200, 0, 0}, {0, 0, 0x0600});
    // The animated part: frame 0, frame 1, hidden (nothing but the window).
    const uint8_t states[3] = {0, 1, 0xFF};
    for (int16_t k = 0; k < 3; ++k) {
        window(int16_t(k * 64), 112, 63, 60, {0, -700, 500}, {-0x1950, 0, 0});
        counters[0] = states[k];
        object(ANIMATED, {0, 0, 0}, {0, 0, 0x0400}, counters);
    }
    // The sprite and the dot.
    window(192, 112, 63, 60, {0, -600, 0}, {0, 0, 0});
    object(SPRITE, {0, 0, 0}, {0, 0, 0});
    window(256, 112, 64, 60, {0, -600, 0}, {0, 0, 0});
    object(DOT, {0, 0, 0}, {0, 0, 0});

    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
    shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32SHAPE", shapes_main); }
