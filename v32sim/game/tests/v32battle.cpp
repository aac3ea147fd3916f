// The battle test program: starts the video from vmcode.ovl in 256
// colours, loads campaign 1's mission 1 of the current folder without a
// briefing and runs 600 frames of the units at the nominal frame scale
// with the player's aircraft held where the mission puts it. Each frame
// the mission's rules and clock, the units, the site missiles, the
// weapons in flight and the explosions step; battle.log gets a line a
// frame (the frame, the destroyed bits and the movement states of the
// units from entry 2). After every 150 frames the field is drawn from
// above (friendly units green, enemy red, wrecks grey, the player white,
// missiles yellow) and the program waits for a key. It ends with 0.
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/main.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/units.h"
#include "v32sim/game/weapons.h"
#include "v32sim/world/time.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

constexpr int FRAMES = 600, SHOT_EVERY = 150;
constexpr uint8_t BLACK = 0, FRIEND = 10, ENEMY = 12, WRECK = 8, PLAYER = 15, MISSILE = 14;

void wait_key() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
}

// 100 world units a pixel, the origin at the centre, +y up the screen.
void mark(const LVec3& p, int16_t size, uint8_t colour) {
    const int32_t x = 160 + p.x / 100, y = 100 - p.y / 100;
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
    draw_state.fill_colour = draw_state.line_colour = colour;
    gr_fill_rect(int16_t(x - size / 2), int16_t(y - size / 2), size, size);
}

void draw_field() {
    draw_state.fill_enable = 1;
    draw_state.fill_colour = draw_state.line_colour = BLACK;
    gr_fill_rect(0, 0, 320, 200);
    for (int16_t n = 2; n < mission_object_count; ++n) {
        const MissionObject* u = &mission_objects[n];
        const uint8_t colour = (u->status & UNIT_DESTROYED) ? WRECK : unit_is_enemy(u) ? ENEMY : FRIEND;
        mark(*unit_position(u), 5, colour);
    }
    mark(mission_objects[1].position, 7, PLAYER);
    for (const DisplayObject& d : wpn_displays)
        if (d.state_flags & DOBJ_IN_USE) mark(d.position, 3, MISSILE);
    for (const EnemyMissile& e : atk_missiles)
        if (e.obj.state_flags & DOBJ_IN_USE) mark(e.obj.position, 3, MISSILE);
}

int battle_main(int, char**) {
    main_bind_services();
    control_prefs.campaign = 1;
    sim_in.mission = 1;
    sim_in.skip_briefing = 1;
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        main_shutdown();
        pc::dosc::printf("no video driver\n");
        return 2;
    }
    draw_state.drawing_page = draw_state.front_page;
    pc::dosc::FILE* log = pc::dosc::fopen("battle.log", "w");
    if (!log) system_error_exit("v32battle.c", 1, "battle.log");
    time_reset();
    atk_scale_table();
    pyro_init();
    wpn_reset();
    unit_bind_hooks();
    atk_bind_hooks();
    unit_shape_base = 1000;
    snario_load();
    const LVec3 held = mission_objects[1].position;
    for (int f = 0; f < FRAMES; ++f) {
        mission_objects[1].position = held;
        ++snario_clock;
        snario_update();
        atk_update_missiles();
        wpn_update_all();
        pyro_update();
        ++unit_frame_count;
        pc::dosc::fprintf(log, "%d", f);
        for (int16_t n = 2; n < mission_object_count; ++n)
            pc::dosc::fprintf(log, " %d:%d", int(mission_objects[n].status & UNIT_DESTROYED),
                              int(mission_objects[n].movement));
        pc::dosc::fprintf(log, "\n");
        if ((f + 1) % SHOT_EVERY == 0) {
            draw_field();
            wait_key();
        }
    }
    pc::dosc::fclose(log);
    main_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32BATL", battle_main); }
