// The world test program: starts the video from vmcode.ovl, loads the
// terrain table ter.dat (its shapes and ground table), the object shapes
// objects.dat and the world file w3.wld from the current folder, adds
// three moving objects and draws the world from three fixed cameras, one
// view a key: each frame through the visible list, the split lists, the
// draw order and the render pass. world.log gets each frame's camera,
// its list counts and its draw order as the render pass is given it. It
// ends with 0 in the text mode of its start.
#include "chunk/farmem.h"
#include "v32sim/engine/adapter.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/world.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

// The palette: the sky behind, the terrain shapes' flat colours (the
// runway 8, the hill 2, the plateau 6, the ridge 4) and the shaded ramps
// of the object shapes around 32 and 48.
void palette() {
    auto* pal = static_cast<uint8_t*>(fm_alloc(768, 0, FM_ZERO));
    static const uint8_t flat[][4] = {
        {1, 22, 34, 54}, {2, 14, 36, 10}, {4, 30, 32, 12}, {6, 40, 26, 14}, {8, 26, 26, 28}};
    for (const auto& f : flat)
        for (int c = 0; c < 3; ++c) pal[f[0] * 3 + c] = f[c + 1];
    static const uint8_t hue[2][3] = {{63, 20, 10}, {63, 63, 10}};
    for (int h = 0; h < 2; ++h)
        for (int s = 0; s < 16; ++s)
            for (int c = 0; c < 3; ++c) pal[(32 + h * 16 + s - 8) * 3 + c] = uint8_t(hue[h][c] * (s + 4) / 20);
    gr_drv_set_palette(pal);
    fm_free(pal);
}

void shutdown() {
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

pc::dosc::FILE* log_file;
int32_t keys[DOBJ_DRAW_MAX];

// The draw order as the render pass has it.
void log_order(DisplayObject** list, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        const DisplayObject* o = list[i];
        pc::dosc::fprintf(log_file, "  %d shape %u at %ld %ld %ld key %ld\n", int(i), unsigned(o->shape),
                          long(o->position.x), long(o->position.y), long(o->position.z), long(keys[i]));
    }
}

void log_after(DisplayObject**, int16_t count) { pc::dosc::fprintf(log_file, "  drawn %d\n", int(count)); }

struct Camera {
    LVec3 eye;
    Angles angles;  // pitch, roll, heading
};

// The runway from its south end, low; the whole scene from above the
// runway, looking north and down; the plateau and the runway from the
// east, looking west.
constexpr Camera CAMERAS[3] = {
    {{0, -3000, 400}, {-0x0100, 0, 0}},
    {{0, -6000, 9000}, {-0x1400, 0, 0}},
    {{26000, 4000, 1200}, {-0x0200, 0, 0x4000}},
};

void frame(Viewport* view, CameraPose* camera, int16_t n) {
    camera->position = CAMERAS[n].eye;
    camera->angles = CAMERAS[n].angles;
    dobj_draw_count = world_visible_list(view, dobj_draw_list, dobj_draw_count, 1);
    world_split_flat();
    objsort_by_distance(view, dobj_draw_list, dobj_draw_count, keys);
    pc::dosc::fprintf(log_file, "frame %d camera %ld %ld %ld angles %d %d %d\n", int(n + 1),
                      long(camera->position.x), long(camera->position.y), long(camera->position.z),
                      int(camera->angles.pitch), int(camera->angles.roll), int(camera->angles.heading));
    pc::dosc::fprintf(log_file, "  visible %d solid %d terrain %d\n", int(dobj_draw_count), int(world_solid_count),
                      int(world_terrain_count));
    r3_set_view(view);
    draw_state.clip_enable = 0;
    draw_state.fill_enable = 1;
    draw_state.fill_colour = draw_state.line_colour = 1;
    gr_fill_rect(view->window_x, view->window_y, view->window_width, view->window_height);
    r3_render_list(view, dobj_draw_list, dobj_draw_count);
}

void moving_object(uint16_t shape, LVec3 at, Angles attitude) {
    auto* o = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
    if (o && dobj_init(o, shape, &at)) o->attitude = attitude;
}

int world_main(int, char**) {
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        shutdown();
        pc::dosc::printf("no video driver\n");
        return 1;
    }
    palette();
    ts_init(2, 1);
    ts_radius_hook = ts_radius;
    ts_load_set(0, "ter.dat");
    ter_load("ter.dat");
    ts_load_set(1, "objects.dat");
    if (ts_sets[0].count != 4 || ts_sets[1].count != 2 || ter_count != 4) {
        shutdown();
        pc::dosc::printf("no shapes\n");
        return 1;
    }
    log_file = pc::dosc::fopen("world.log", "w");
    if (!log_file) {
        shutdown();
        pc::dosc::printf("no log\n");
        return 1;
    }
    world_init_detail_ranges();
    world_set_detail(255);
    world_load("w", 3);
    // The moving objects: a cube over the runway, a pyramid before the
    // hill and a cube behind it.
    moving_object(4, {300, 2000, 300}, {0, 0, 0x1000});
    moving_object(5, {-1500, 12000, 600}, {0, 0, 0x0800});
    moving_object(4, {0, 23500, 200}, {0, 0, 0x2000});

    auto* camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    Viewport* view = ts_new_viewport(camera);
    auto* shades = static_cast<uint8_t*>(sys_calloc(256, 1));
    shades[32] = shades[48] = 8;
    view->shade_table = sys_near_offset(shades);
    view->window_x = 0, view->window_y = 0, view->window_width = 320, view->window_height = 200;
    draw_state.drawing_page = draw_state.front_page;
    render_before_hook = log_order;
    render_after_hook = log_after;

    for (int16_t n = 0; n < 3; ++n) {
        frame(view, camera, n);
        pc::Regs r;
        r.ah = 0x00;
        pc::int86(0x16, r);
    }
    pc::dosc::fclose(log_file);
    shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32WORLD", world_main); }
