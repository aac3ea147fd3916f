// The weapons range test program: starts the video from vmcode.ovl in 256
// colours (mode 13h), reads AA.DAT and campaign 1's mission 2 of the
// current folder (the range) and flies the player's aircraft on a fixed
// path up the y axis, 400 up at 250 units a frame, for 600 frames at the
// nominal frame scale. On the way it fires the cannon at the trucks
// (frames 40 to 60, the nose 8 degrees down), locks and releases each
// station in turn on its target, and drops a flare and chaff by turns
// every 8 frames past the SA-9, the SA-6 and the AA site. Each frame the
// mission's rules and clock, the units, the weapons, the shells, the
// decoys and the explosions step; range.log gets a line a frame (the
// frame, the station with its lock, each weapon in flight as kind.state,
// the destroyed bits of the units from entry 2, the seven damage
// percentages, the barrel heat and the jam). After every 100 frames the
// range around the aircraft is drawn from above and the program waits for
// a key. It ends with 0.
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/aa.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/cannon.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/decoys.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/missiles.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/units.h"
#include "v32sim/game/weapons.h"
#include "v32sim/world/time.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

namespace {

constexpr int FRAMES = 600, SHOT_EVERY = 100;
constexpr int32_t SPEED = 250, HEIGHT = 400, START_Y = -10000;
constexpr uint8_t BLACK = 0, FRIEND = 10, ENEMY = 12, WRECK = 8, PLAYER = 15, SHELL = 14, IMPACT = 15,
                  AT_PLAYER = 13, OURS = 11, FLARE = 14, CHAFF = 7, BLAST = 9;

// The stores: MAVERICK 2, LGB, ROCKEYE, DURANDAL and SIDEWINDER 1, no
// ECM pod, 1,350 rounds, 30 chaff and 30 flares.
int16_t stock[9] = {2, 1, 1, 1, 1, 0, 1350, 30, 30};
MissionObject* shown;  // the target display's target

// Each station's turn: selected at the frame, released five later, at
// the unit shown on the target display.
struct Turn {
    int frame;
    uint8_t station;
    int16_t unit;
};
constexpr Turn TURNS[] = {{80, PW_MAVERICK, 5}, {110, PW_LGB, 6}, {140, PW_ROCKEYE, 7}, {170, PW_DURANDAL, 10},
                          {200, PW_SIDEWINDER, 11}};

void wait_key() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
}

LVec3 centre;
// 80 world units a pixel around the aircraft, +y up the screen.
void mark(const LVec3& p, int16_t size, uint8_t colour) {
    const int32_t x = 160 + (p.x - centre.x) / 80, y = 100 - (p.y - centre.y) / 80;
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return;
    draw_state.fill_colour = draw_state.line_colour = colour;
    gr_fill_rect(int16_t(x - size / 2), int16_t(y - size / 2), size, size);
}

void draw_range(const DisplayObject* aircraft) {
    centre = aircraft->position;
    draw_state.fill_enable = 1;
    draw_state.fill_colour = draw_state.line_colour = BLACK;
    gr_fill_rect(0, 0, 320, 200);
    for (int16_t n = 2; n < mission_object_count; ++n) {
        const MissionObject* u = &mission_objects[n];
        const uint8_t colour = (u->status & UNIT_DESTROYED) ? WRECK : unit_is_enemy(u) ? ENEMY : FRIEND;
        mark(*unit_position(u), 5, colour);
    }
    for (const DecoyPool* pool : {&decoy_flares, &decoy_chaff})
        for (const DisplayObject75& r : pool->records)
            if (r.obj.state_flags & DOBJ_IN_USE) mark(r.obj.position, 2, pool == &decoy_flares ? FLARE : CHAFF);
    for (const DisplayObject52& r : dobj_ring) {
        if (!(r.obj.state_flags & DOBJ_IN_USE)) continue;
        mark(r.obj.position, gun_shell(&r).state == GUN_FLYING ? 1 : 3, gun_shell(&r).state == GUN_FLYING ? SHELL
                                                                                                          : IMPACT);
    }
    for (const WeaponSlot& s : wpn_table)
        if ((s.flags & WPN_IN_USE) && s.kind != 0) mark(s.object->position, 3, s.kind == 1 ? AT_PLAYER : OURS);
    if (pw_blast.active) mark(pw_blast.position, 9, BLAST);
    mark(aircraft->position, 7, PLAYER);
}

void bind() {
    unit_bind_hooks();
    atk_bind_hooks();
    npcw_bind_hooks();
    aa_bind_hooks();
    gun_bind_hooks();
    pw_bind_hooks();
    decoys_bind_hooks();
    stores_stock_hook = [](int16_t store) -> int16_t { return store >= 0 && store < 9 ? stock[store] : 0; };
    stores_take_hook = [](int16_t store) -> int16_t {
        if (store < 0 || store >= 9 || stock[store] <= 0) return 0;
        --stock[store];
        return 1;
    };
    tad_target_hook = [] { return shown; };
    // No shape set is loaded: every shape counts 60 units across.
    ts_radius_hook = [](uint16_t) -> int32_t { return 60; };
}

void log_frame(pc::dosc::FILE* log, int f) {
    pc::dosc::fprintf(log, "%d s%d%c", f, int(pw_station), pw_locked ? 'L' : '-');
    for (const WeaponSlot& s : wpn_table)
        if (s.flags & WPN_IN_USE) pc::dosc::fprintf(log, " %d.%d", int(s.kind), int(s.state));
    pc::dosc::fprintf(log, " |");
    for (int16_t n = 2; n < mission_object_count; ++n)
        pc::dosc::fprintf(log, "%d", int(mission_objects[n].status & UNIT_DESTROYED));
    pc::dosc::fprintf(log, " |");
    for (int16_t p : dmg_percent) pc::dosc::fprintf(log, " %d", int(p));
    pc::dosc::fprintf(log, " | %d %d\n", int(gun_heat()), int(gun_jammed_flag));
}

int range_main(int, char**) {
    main_bind_services();
    control_prefs.campaign = 1;
    sim_in.mission = 2;
    sim_in.skip_briefing = 1;
    if (gr_video_init(8, 0, "vmcode.ovl") == 0) {
        main_shutdown();
        pc::dosc::printf("no video driver\n");
        return 2;
    }
    draw_state.drawing_page = draw_state.front_page;
    pc::dosc::FILE* log = pc::dosc::fopen("range.log", "w");
    if (!log) system_error_exit("v32range.c", 1, "range.log");
    aa_load_table();
    time_reset();
    atk_scale_table();
    pyro_init();
    wpn_reset();
    gun_reset();
    pw_reset();
    decoys_reset();
    dmg_reset();
    bind();
    unit_shape_base = 1000;
    snario_load();
    static DisplayObject75 aircraft;
    aircraft.obj.position = LVec3{0, START_Y, HEIGHT};
    flight_state.object = &aircraft.obj;
    flight_state.scaled[4] = SPEED;
    for (int f = 0; f < FRAMES; ++f) {
        LVec3 p = aircraft.obj.position;
        p.y = START_Y + SPEED * f;
        aircraft.obj.position = p;
        mission_objects[1].position = p;
        // The nose down at the trucks while the trigger is held.
        const bool firing = f >= 40 && f <= 60;
        aircraft.obj.attitude = Angles{int16_t(firing ? -0x0600 : 0), 0, 0};
        gun_fire_step(firing ? 1 : 0, 1);
        for (const Turn& t : TURNS) {
            if (f == t.frame) {
                pw_select_station(t.station);
                shown = &mission_objects[t.unit];
            }
            if (f == t.frame + 5) pw_release();
        }
        if (f == 230) shown = nullptr;
        if (f >= 250 && f < 460 && f % 8 == 0) (f % 16 == 0 ? flare_drop : chaff_drop)();
        pw_update_lock();
        ++snario_clock;
        snario_update();
        atk_update_missiles();
        wpn_update_all();
        gun_update_shells();
        decoys_update();
        pyro_update();
        ++unit_frame_count;
        log_frame(log, f);
        if ((f + 1) % SHOT_EVERY == 0) {
            draw_range(&aircraft.obj);
            wait_key();
        }
    }
    pc::dosc::fclose(log);
    main_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32RANGE", range_main); }
