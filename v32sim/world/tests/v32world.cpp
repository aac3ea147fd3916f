// The world test program: starts the video from vmcode.ovl and loads the
// scene from the current folder (the terrain table t3.dat, the object
// shapes objects.dat, the world file w3.wld, the palette scene.pal, the
// shade table shades.tab, the cockpit picture cockpit.scr into the work
// page and the panel sets esntl256.bmp and optnl256.bmp). It adds four
// moving objects (one of them the own aircraft) and draws, one view a key:
// the world from three fixed cameras over the whole screen, then the 3D
// view inside the cockpit: view mode 0 at WINDOW DETAIL 255, 220 and 100,
// the left side view, FRONT with a free-look sweep, VICTIM tracking the
// cube behind the hill, a roll through 0xC000 and a dive at pitch 0xC020.
// Every frame is the lower panel, the horizon, the visible list, the
// split lists, the draw order, the render pass and the window's frame.
// world.log gets each frame's camera, its list counts and its draw order
// as the render pass is given it. It ends with 0 in the text mode of its
// start.
#include "chunk/farmem.h"
#include "v32sim/engine/adapter.h"
#include "v32sim/engine/bitmap.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/screen.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/horizon.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/time.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

// The scene's colours (tools/v32sim/v32_scene.h).
constexpr uint8_t SKY = 63, GROUND = 3;
constexpr uint8_t FRAME_COLOURS[3] = {200, 201, 202};
constexpr uint16_t CUBE = 4, PYRAMID = 5;

void shutdown() {
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

pc::dosc::FILE* log_file;
int32_t keys[DOBJ_DRAW_MAX];
int16_t frame_number;

// The draw order as the render pass has it.
void log_order(DisplayObject** list, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        const DisplayObject* o = list[i];
        pc::dosc::fprintf(log_file, "  %d shape %u at %ld %ld %ld key %ld\n", int(i), unsigned(o->shape),
                          long(o->position.x), long(o->position.y), long(o->position.z), long(keys[i]));
    }
}

void log_after(DisplayObject**, int16_t count) { pc::dosc::fprintf(log_file, "  drawn %d\n", int(count)); }

void wait_key() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
}

// Part of a frame from the horizon on: the sky and ground, the objects in
// their order, the camera and the counts logged.
void world_frame(Viewport* view, const char* name) {
    r3_set_view(view);
    const CameraPose* c = reinterpret_cast<const CameraPose*>(r3_near(view->camera));
    const Angles a = r3_camera_angles;
    hz_draw(SKY, GROUND, uint16_t(a.pitch), uint16_t(a.roll));
    dobj_draw_count = world_visible_list(view, dobj_draw_list, dobj_draw_count, 1);
    world_split_flat();
    objsort_by_distance(view, dobj_draw_list, dobj_draw_count, keys);
    const LVec3 p = c->position;
    const Angles ca = c->angles;
    pc::dosc::fprintf(log_file, "frame %d %s camera %ld %ld %ld angles %d %d %d window %d %d %d %d\n",
                      int(++frame_number), name, long(p.x), long(p.y), long(p.z), int(ca.pitch), int(ca.roll),
                      int(ca.heading), int(view->window_x), int(view->window_y), int(view->window_width),
                      int(view->window_height));
    pc::dosc::fprintf(log_file, "  visible %d solid %d terrain %d\n", int(dobj_draw_count), int(world_solid_count),
                      int(world_terrain_count));
    r3_render_list(view, dobj_draw_list, dobj_draw_count);
}

struct Fixed {
    LVec3 eye;
    Angles angles;  // pitch, roll, heading
};

// The runway from its south end, low; the whole scene from above the
// runway, looking north and down; the plateau and the runway from the
// east, looking west.
constexpr Fixed FIXED[3] = {
    {{0, -3000, 400}, {-0x0100, 0, 0}},
    {{0, -6000, 9000}, {-0x1400, 0, 0}},
    {{26000, 4000, 1200}, {-0x0200, 0, 0x4000}},
};

DisplayObject* moving_object(uint16_t shape, LVec3 at, Angles attitude) {
    auto* o = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
    if (o && dobj_init(o, shape, &at)) {
        o->attitude = attitude;
        return o;
    }
    return nullptr;
}

LVec3 tracked_position;
LVec3 tracked(int16_t) { return tracked_position; }
uint8_t full_work_page() { return 1; }

// The cockpit's views.
struct Cockpit {
    Viewport* view;
    CameraPose* own_pose;
    DisplayObject* own;
};

// A view of frames frames: the mode selected, the own aircraft placed,
// then each frame the camera step (with the stick), the window, the lower
// panel, the world and the frame.
void cockpit_view(const Cockpit& k, const char* name, int16_t mode, int16_t detail, LVec3 at, const Angles* attitudes,
                  int16_t frames, int16_t stick_x) {
    view_set_window_detail(detail);
    k.own->position = at;
    k.own->attitude = attitudes[0];
    k.own_pose->position = at;
    k.own_pose->angles = attitudes[0];
    view_set_mode(mode, k.view, k.own, 0);
    for (int16_t f = 0; f < frames; ++f) {
        k.own->attitude = attitudes[f];
        k.own_pose->angles = attitudes[f];
        // The own aircraft is not drawn from inside it.
        k.own->draw_flags = uint8_t(view_state.cockpit ? k.own->draw_flags | DOBJ_HIDDEN
                                                        : k.own->draw_flags & ~DOBJ_HIDDEN);
        view_update(0, f > 0 ? stick_x : int16_t(0), 0);
        view_setup_viewport(k.view);
        view_draw_panel(0);
        hz_banded_sky = view_state.cockpit ? 0 : 1;
        world_frame(k.view, name);
        view_draw_frame(1);
    }
    wait_key();
}

int world_main(int, char**) {
    vol_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        shutdown();
        pc::dosc::printf("no video driver\n");
        return 1;
    }
    // The work page for the cockpit picture.
    uint16_t work = 0, largest = 0;
    if (pc::dos::allocate(4000, &work, &largest) != 0) {
        shutdown();
        pc::dosc::printf("no work page\n");
        return 1;
    }
    draw_state.work_page = work;
    gr_set_palette(gr_load_palette("scene.pal"));
    ts_init(2, 1);
    ts_radius_hook = ts_radius;
    ts_load_set(0, "t3.dat");
    ter_load("t3.dat");
    ts_load_set(1, "objects.dat");
    panel_essential_set = bm_load_set("esntl256.bmp");
    panel_optional_set = bm_load_set("optnl256.bmp");
    auto* shades = static_cast<uint8_t*>(sys_calloc(256, 1));
    FileHandle h = my_fopen("shades.tab", "rb");
    const bool shaded = h && vol_fread(shades, 1, 256, h) == 256;
    if (h) vol_fclose(h);
    log_file = pc::dosc::fopen("world.log", "w");
    if (ts_sets[0].count != 4 || ts_sets[1].count != 2 || ter_count != 4 || !panel_essential_set ||
        !panel_optional_set || !shaded || gr_load_screen("cockpit.scr") == GR_SCREEN_FAILED || !log_file) {
        shutdown();
        pc::dosc::printf("no scene\n");
        return 1;
    }
    for (int k = 0; k < 3; ++k) panel_colour_set[28 + k] = FRAME_COLOURS[k];
    sim_full_work_page_hook = full_work_page;
    unit_position_hook = tracked;
    time_reset();
    world_init_detail_ranges();
    world_set_detail(255);
    view_init_window_ramps();
    view_state.panel_mode = -1;  // no lower panel drawn yet
    world_load("w", 3);
    // The moving objects: a cube over the runway, a pyramid before the
    // hill, a cube behind it, and the own aircraft.
    moving_object(CUBE, {300, 2000, 300}, {0, 0, 0x1000});
    moving_object(PYRAMID, {-1500, 12000, 600}, {0, 0, 0x0800});
    DisplayObject* behind = moving_object(CUBE, {0, 23500, 200}, {0, 0, 0x2000});
    DisplayObject* own = moving_object(PYRAMID, {0, -2500, 300}, {0, 0, 0});
    if (!behind || !own) {
        shutdown();
        pc::dosc::printf("no objects\n");
        return 1;
    }
    tracked_position = behind->position;
    render_before_hook = log_order;
    render_after_hook = log_after;

    // The fixed cameras over the whole screen, the own aircraft hidden.
    auto* fixed_camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    Viewport* fixed = ts_new_viewport(fixed_camera);
    fixed->shade_table = sys_near_offset(shades);
    fixed->window_x = 0, fixed->window_y = 0, fixed->window_width = 320, fixed->window_height = 200;
    draw_state.drawing_page = draw_state.front_page;
    own->draw_flags = uint8_t(own->draw_flags | DOBJ_HIDDEN);
    hz_banded_sky = 1;
    for (const Fixed& f : FIXED) {
        fixed_camera->position = f.eye;
        fixed_camera->angles = f.angles;
        world_frame(fixed, "fixed");
        wait_key();
    }

    // The cockpit: the own pose is the main viewport's camera.
    auto* own_pose = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    Viewport* view = ts_new_viewport(own_pose);
    view->shade_table = sys_near_offset(shades);
    const Cockpit k{view, own_pose, own};
    const LVec3 runway{0, -2500, 300};
    const Angles level[1] = {{0, 0, 0}};
    cockpit_view(k, "cockpit-255", 0, 255, runway, level, 1, 0);
    cockpit_view(k, "cockpit-220", 0, 220, runway, level, 1, 0);
    cockpit_view(k, "cockpit-100", 0, 100, runway, level, 1, 0);
    cockpit_view(k, "left-side", 1, 255, runway, level, 1, 0);
    const Angles cruise[8] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    cockpit_view(k, "front-free-look", 3, 255, {0, 1000, 800}, cruise, 8, 60);
    cockpit_view(k, "victim", 7, 255, {0, 8000, 600}, cruise, 2, 0);
    const Angles roll[3] = {{0, int16_t(0xB000), 0}, {0, int16_t(0xB800), 0}, {0, int16_t(0xC000), 0}};
    cockpit_view(k, "roll", 0, 255, runway, roll, 3, 0);
    const Angles dive[1] = {{int16_t(0xC020), 0, 0}};
    cockpit_view(k, "dive", 0, 255, {0, -2500, 3000}, dive, 1, 0);

    pc::dosc::fclose(log_file);
    shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32WORLD", world_main); }
