// The cockpit test program: starts the video from vmcode.ovl and loads the
// 3D world's scene from the current folder (t3.dat, objects.dat, w3.wld,
// scene.pal, shades.tab, the cockpit picture cockpit.scr into the work
// page, the panel sets esntl256.bmp and optnl256.bmp, the panel bitmaps
// epart.bmp, the head-up display's hud.bmp) and the start-up fonts. Two
// enemy ground units stand on the hill's western slope. The own aircraft
// flies east toward the slope in the cockpit view: every frame the
// lower panel, the world, the target display (a unit boxed, its close-up,
// name and range in the panel's window), the head-up display, the radar
// warning scope with a locking missile site and an infrared missile, the
// cockpit map and the pull-up warning, then the window's frame. A key
// later the same flight goes on in the FRONT outside view with the data
// panel below. A key later the cockpit flight runs once more from the
// start, low, where the slope near ahead sounds the pull-up warning; then
// it ends, printing what the displays kept after the outside view (the
// missile flags handed on, the map's origin, the target and the head-up
// display's last speed, altitude and heading) and the frames the warning
// sounded in the low flight.
#include "v32sim/engine/bitmap.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/screen.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hud.h"
#include "v32sim/game/main.h"
#include "v32sim/game/map.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/rwr.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/tad.h"
#include "v32sim/game/units.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/horizon.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/time.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

constexpr uint8_t SKY = 63, GROUND = 3;
constexpr uint16_t CUBE = 4, PYRAMID = 5;
constexpr int16_t FRAMES = 32, EAST_STEP = 32;

void shutdown() { main_shutdown(); }

void wait_key() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
}

int32_t keys[DOBJ_DRAW_MAX];
int16_t warned;  // frames the pull-up warning sounded
uint8_t full_work_page() { return 1; }

struct Scene {
    Viewport* view;
    CameraPose* pose;
    DisplayObject* own;
    DisplayObject* site;     // the search radar of a missile unit, still locking
    DisplayObject* missile;  // an infrared missile
};

void world(Viewport* view) {
    r3_set_view(view);
    const Angles a = r3_camera_angles;
    hz_draw(SKY, GROUND, uint16_t(a.pitch), uint16_t(a.roll));
    dobj_draw_count = world_visible_list(view, dobj_draw_list, dobj_draw_count, 1);
    world_split_flat();
    objsort_by_distance(view, dobj_draw_list, dobj_draw_count, keys);
    r3_render_list(view, dobj_draw_list, dobj_draw_count);
}

// Frames of the flight in the view mode: the aircraft a step east, the
// threats keeping their places beside it, the displays in the frame's
// order.
void fly(const Scene& s, int16_t mode, int16_t frames) {
    view_set_mode(mode, s.view, s.own, 0);
    for (int16_t f = 0; f < frames; ++f) {
        s.own->position.x += EAST_STEP;
        s.pose->position = s.own->position;
        s.pose->angles = s.own->attitude;
        s.site->position = LVec3{s.own->position.x - 6000, s.own->position.y + 9000, 0};
        s.missile->position = LVec3{s.own->position.x + 2000, s.own->position.y - 7000, 400};
        s.own->draw_flags = uint8_t(view_state.cockpit ? s.own->draw_flags | DOBJ_HIDDEN
                                                        : s.own->draw_flags & ~DOBJ_HIDDEN);
        // After the view change the displays redraw all they show until
        // both pages have it, as the flight's frame counts down.
        const int16_t first = f < panel_redraw_count ? int16_t(panel_redraw_count - f) : int16_t(0);
        view_update(0, 0, 0);
        view_setup_viewport(s.view);
        view_draw_panel(first);
        world(s.view);
        rwr_add_threat(s.site, RWR_SEARCH_RADAR);
        rwr_add_threat(s.missile, RWR_IR_MISSILE);
        sim_ground_ahead();
        if (sim_pull_up_timer == 3) ++warned;
        tad_update(first);
        hud_draw(first);
        rwr_draw(first);
        if (view_state.mode == 0) map_draw(first);
        view_draw_frame(1);
        rwr_reset();
        dirty_flush(0);
    }
}

int cockpit_main(int, char**) {
    main_bind_services();
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        shutdown();
        pc::dosc::printf("no video driver\n");
        return 1;
    }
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
    panel_bitmaps = bm_load_set("epart.bmp");
    hud_bitmaps = bm_load_set("hud.bmp");
    auto* shades = static_cast<uint8_t*>(sys_calloc(256, 1));
    FileHandle h = my_fopen("shades.tab", "rb");
    const bool shaded = h && vol_fread(shades, 1, 256, h) == 256;
    if (h) vol_fclose(h);
    if (ts_sets[0].count != 4 || ter_count != 4 || !panel_essential_set || !panel_optional_set || !panel_bitmaps ||
        !hud_bitmaps || !shaded || !font_load_all() || gr_load_screen("cockpit.scr") == GR_SCREEN_FAILED) {
        shutdown();
        pc::dosc::printf("no scene\n");
        return 1;
    }
    // The panel colours: the frame's, the scope's (its background the
    // panel's grey), the map's, the data panel's text and fill, the
    // needle's, the target window's and its names'.
    struct Colour {
        int16_t index;
        uint8_t colour;
    };
    const Colour colours[] = {{27, 200}, {28, 201}, {29, 202}, {23, 58}, {24, 54}, {25, 62},
                              {26, 63},  {30, 56},  {31, 52},  {32, 17}, {34, 3},  {47, 63},
                              {1, 23},   {22, 16},  {53, 63},  {39, 16}, {40, 14}, {41, 15}};
    for (const Colour& c : colours) panel_colour_set[1 + c.index] = c.colour;
    sim_full_work_page_hook = full_work_page;
    panel_redraw_count = 2;
    time_reset();
    world_init_detail_ranges();
    world_set_detail(255);
    view_init_window_ramps();
    view_set_window_detail(255);
    view_state.panel_mode = -1;
    world_load("w", 3);
    rwr_init();
    rwr_reset();
    map_init();
    rwr_bind_hooks();
    sim_player_bind_hooks();
    hud_collision_warning_hook = [] { return int16_t(sim_pull_up_timer == 3); };
    hud_ir_warning_hook = [] { return int16_t(rwr_ir_handed); };
    hud_radar_warning_hook = [] { return int16_t(rwr_radar_handed); };
    tad_init();

    auto* own = static_cast<DisplayObject*>(mem_calloc(sizeof(DisplayObject)));
    const LVec3 start{-2100, 20000, 480};
    if (!own || !dobj_init(own, PYRAMID, &start)) {
        shutdown();
        pc::dosc::printf("no aircraft\n");
        return 1;
    }
    own->attitude = Angles{0, 0, int16_t(0xC000)};
    flight_state.object = own;
    flight_state.world_velocity = Vec3{500, 0, 0};
    flight_state.scaled[1] = 256;  // 480 knots
    flight_state.scaled[5] = 50;   // climbing: the needle up
    // The units: 0 a base and 1 the aircraft, neither shown; 2 and 3 the
    // ground units on the slope, their objects in the records after the
    // two threats'.
    struct Unit {
        uint8_t kind, type;
        LVec3 at;
    };
    const Unit units[] = {{UNIT_ENEMY | UNIT_TANK, 0, {-600, 19850, 230}},
                          {UNIT_ENEMY | UNIT_AIR_DEFENCE, 2, {-450, 20350, 300}}};
    mission_object_count = 4;
    mission_objects = static_cast<MissionObject*>(mem_calloc(uint16_t(mission_object_count * sizeof(MissionObject))));
    if (!mission_objects) {
        shutdown();
        pc::dosc::printf("no units\n");
        return 1;
    }
    mission_objects[0].kind = UNIT_FIXED;
    mission_objects[1].kind = UNIT_AIRCRAFT;
    mission_objects[0].display_object = mission_objects[1].display_object = UNIT_NO_OBJECT;
    for (int16_t i = 0; i < 2; ++i) {
        MissionObject& u = mission_objects[2 + i];
        DisplayObject* o = &dobj_projectiles[2 + i].obj;
        u.kind = units[i].kind, u.type = units[i].type, u.position = units[i].at;
        u.display_object = uint8_t(2 + i);
        if (!dobj_init(o, CUBE, &units[i].at)) {
            shutdown();
            pc::dosc::printf("no units\n");
            return 1;
        }
        o->draw_flags = DOBJ_WANTS_BOX;
        o->draw_callback = unit_draw_callback;
    }
    unit_lock_countdown[0] = 2000;
    auto* pose = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    Viewport* view = ts_new_viewport(pose);
    view->shade_table = sys_near_offset(shades);
    const Scene s{view, pose, own, &dobj_projectiles[0].obj, &dobj_projectiles[1].obj};
    draw_state.drawing_page = draw_state.front_page;
    page_src_front();
    page_dst_front();

    fly(s, 0, FRAMES);
    wait_key();
    fly(s, 3, 8);
    wait_key();
    const int ir = rwr_ir_handed, radar = rwr_radar_handed, target = tad_target, speed = hud_speed,
              heading = hud_heading;
    const long map_x = map_origin.x, map_y = map_origin.y, altitude = hud_altitude;
    // The same flight once more, low: the slope near ahead sounds the
    // pull-up warning (too low for the units' boxes; no picture taken).
    warned = 0;
    own->position = LVec3{start.x, start.y, 100};
    fly(s, 0, FRAMES);
    shutdown();
    pc::dosc::printf("ir %d radar %d map %ld %ld warned %d\n", ir, radar, map_x, map_y, int(warned));
    pc::dosc::printf("target %d speed %d alt %ld heading %d\n", target, speed, altitude, heading);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32COCKP", cockpit_main); }
