/*
 * Runs a mission's flight as a set of states, one handler call per dispatch. sim_bind_hooks
 * connects the player and the displays, and sim_setup then loads the mission and requests the
 * flight state. sim_dispatch stores the input where the handlers read it and takes up a state
 * requested through sim_set_state. In flight each pass advances the world in sim_step, draws it in
 * sim_draw_frame, waits out the frame and passes the measured time on to the next one. The panel
 * states poll their own screens until they return to flight or clear sim_continue, after which
 * sim_teardown releases what setup made.
 */
#include "v32sim/game/sim.h"

#include "chunk/farmem.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/screen.h"
#include "v32sim/engine/ticks.h"
#include "v32sim/engine/timer.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/cannon.h"
#include "v32sim/game/decoys.h"
#include "v32sim/game/enhance.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hud.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/map.h"
#include "v32sim/game/message.h"
#include "v32sim/game/mouse.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/pyro.h"
#include "v32sim/game/rwr.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/status.h"
#include "v32sim/game/tad.h"
#include "v32sim/game/units.h"
#include "v32sim/game/util.h"
#include "v32sim/game/weapons.h"
#include "v32sim/world/camera.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/ground.h"
#include "v32sim/world/horizon.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/random.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/time.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"

#include <cstdio>

uint8_t sim_full_work_page = 0;
int16_t sim_panel_full_draw = 0;
uint16_t sim_shade_table = 0;

int16_t sim_key = 0, sim_flags = 0, sim_x = 0, sim_y = 0;
SimState sim_requested_state = nullptr, sim_current_state = nullptr;
int16_t sim_continue = 0;
int16_t sim_redraw_request = 0, sim_redraw_countdown = 0;
int16_t sim_skip_step = 0, sim_flip_skip = 0;
int16_t sim_frame_ticks = 0;
int32_t sim_end_countdown = SIM_END_START;
int16_t sim_throttle = 0;
int16_t sim_reset_view_pending = 0, sim_release_request = 0, sim_crash_view = 0;
int16_t sim_shake_amplitude = 0, sim_flash_index = 0;
uint8_t sim_flash_colour = 0;
Viewport* sim_viewport = nullptr;
CameraPose* sim_own_pose = nullptr;
char sim_object_table[SIM_TABLE_NAME] = "eshape.tbl";
int16_t sim_terrain_count_kept = 0;
LerpStepper sim_detail_map;

// These stay null until sim_bind_hooks fills them, so each call tests its hook first.
void (*sim_player_setup_hook)() = nullptr;
void (*sim_player_step_hook)() = nullptr;
void (*sim_gear_key_hook)() = nullptr;
int16_t (*sim_aircraft_down_hook)() = nullptr;
void (*main_load_panel_sets_hook)() = nullptr;
void (*main_free_panel_sets_hook)() = nullptr;
void (*main_free_optional_set_hook)() = nullptr;
void (*main_alloc_empty_set_hook)() = nullptr;
int16_t (*main_colour_scheme_hook)() = nullptr;
uint8_t* (*main_palette_hook)() = nullptr;
void (*tad_init_hook)() = nullptr;
void (*tad_next_target_hook)() = nullptr;
void (*tad_update_hook)(int16_t r) = nullptr;
void (*hud_draw_hook)(int16_t r) = nullptr;
void (*rwr_reset_hook)() = nullptr;
void (*rwr_clear_threats_hook)() = nullptr;
void (*rwr_draw_hook)(int16_t r) = nullptr;
void (*map_init_hook)() = nullptr;
void (*map_draw_hook)(int16_t r) = nullptr;

SimAction sim_look, sim_view_toggle, sim_trigger, sim_release;
int16_t sim_button_scheme = 0;
int16_t sim_button_previous = 0;
int16_t sim_stick_kept_x = 0, sim_stick_kept_y = 0;

namespace {

constexpr int16_t kB1 = 0x10, kB2 = 0x20, kBoth = 0x30;

void off(SimAction& a) { a = SimAction{0, 0}; }
void activate(SimAction& a) { a.active = 1; }
// Activating and consuming are separate marks: activate leaves a consumed mark in place, and off
// clears both.
void consume(SimAction& a) { a.consumed = 1; }

// Button 1 fires and button 2 works the view. The stick position is kept when button 2 goes down;
// moving away from it while holding starts the look and consumes the view toggle, so a later
// release activates a toggle already marked consumed. Releasing without movement activates it
// unmarked.
void scheme1(int16_t now, int16_t before, int16_t x, int16_t y) {
    const bool moved = x != sim_stick_kept_x || y != sim_stick_kept_y;
    auto remember = [&] { sim_stick_kept_x = x, sim_stick_kept_y = y; };
    if (now == 0) {
        // The toggle stays active for the call that sees the release; the next call with no button
        // has 0 as its previous state and clears it.
        if (before == kB2) activate(sim_view_toggle);
        else if (before != kBoth) off(sim_view_toggle);
        off(sim_look);
        off(sim_trigger);
    } else if (now == kB1) {
        if (before == kB2) {
            activate(sim_view_toggle);
            off(sim_look);
        }
        activate(sim_trigger);
    } else if (now == kB2) {
        if (before == 0) {
            remember();
            consume(sim_trigger);
        } else if (before == kB1) {
            off(sim_trigger);
            remember();
            consume(sim_trigger);
        } else if (before == kB2) {
            if (moved) {
                consume(sim_view_toggle);
                activate(sim_look);
            }
        } else {
            consume(sim_view_toggle);
            off(sim_trigger);
        }
    } else {
        if (before == 0) {
            remember();
            consume(sim_trigger);
        } else if (before == kB1) {
            remember();
            activate(sim_trigger);
            consume(sim_view_toggle);
        } else if (before == kB2) {
            consume(sim_trigger);
            consume(sim_view_toggle);
            if (moved) activate(sim_look);
        } else {
            consume(sim_view_toggle);
            if (moved) {
                consume(sim_trigger);
                activate(sim_look);
            }
        }
    }
}

}  // namespace

void sim_button_logic(int16_t flags, int16_t x, int16_t y) {
    const int16_t now = int16_t(flags & kBoth), before = sim_button_previous;
    if (sim_button_scheme == 0) {
        sim_trigger = SimAction{uint8_t(now & kB1 ? 1 : 0), 0};
        // Release is set only in the call where button 2 goes down, while the trigger stays on as
        // long as button 1 is held.
        sim_release = SimAction{uint8_t((now & kB2) && !(before & kB2) ? 1 : 0), 0};
    } else {
        scheme1(now, before, x, y);
    }
    // Stored after either scheme has run, because both compare the new buttons with the previous
    // ones.
    sim_button_previous = now;
}

void sim_button_mode(int16_t scheme) {
    sim_button_scheme = scheme ? 1 : 0;
    if (sim_button_scheme) {
        off(sim_look), off(sim_view_toggle), off(sim_trigger), off(sim_release);
    } else {
        // Forgetting button 2 makes one that is still held count as a new press at the next call.
        sim_button_previous = int16_t(sim_button_previous & ~kB2);
    }
}

void sim_view_sound() { sfx_frame(&r3_eye, view_state.mode >= 3 ? 1 : 0); }

namespace {

// Scan codes of the flight's keys.
enum : int16_t {
    kKey1 = 0x02, kKey9 = 0x0A, kKey0 = 0x0B, kKeyMinus = 0x0C, kKeyEquals = 0x0D, kKeyBackspace = 0x0E,
    kKeyQ = 0x10, kKeyP = 0x19, kKeyOpen = 0x1A, kKeyClose = 0x1B, kKeyS = 0x1F, kKeyD = 0x20,
    kKeyF = 0x21, kKeyG = 0x22, kKeyH = 0x23, kKeyJ = 0x24, kKeyK = 0x25, kKeyL = 0x26,
    kKeySemicolon = 0x27, kKeyC = 0x2E, kKeyB = 0x30, kKeyM = 0x32, kKeyF1 = 0x3B, kKeyF7 = 0x41,
    kKeyF8 = 0x42, kKeyF9 = 0x43, kKeyF10 = 0x44, kKeyPadMinus = 0x4A, kKeyPadPlus = 0x4E,
};

constexpr int16_t kThrottles[9] = {0, 43, 86, 128, 160, 184, 208, 232, 256};
constexpr int16_t kStations = 5;
constexpr uint8_t kFlashFirst = 50;
constexpr int16_t kLookStick = 64;
constexpr int16_t kGearSound = 21;
constexpr int16_t kCrashView = 6;
constexpr int16_t kTrackView = 8;
constexpr int16_t kResultWorld = 1, kResultWindow = 2, kResultWait = 3, kResultLeave = 4, kResultEnd = 5;
constexpr uint32_t kWorkPageBytes = 64320;
constexpr int16_t kOptionsWorld = 2, kOptionsWindow = 3, kOptionsWait = 4;

void* work_block = nullptr;
int32_t sort_keys[DOBJ_DRAW_MAX];

DisplayObject* own_object() { return flight_state.object; }

int16_t set_view(int16_t mode, int16_t tracked) {
    // Answers 0, no change, until sim_setup has made a viewport.
    return sim_viewport ? view_set_mode(mode, sim_viewport, own_object(), tracked) : 0;
}

int16_t pointer_buttons() { return int16_t((inp_pointer_b1 ? 1 : 0) | (inp_pointer_b2 ? 2 : 0)); }

// The panel states' poll: the pointer, Tab and Shift+Tab, the panel's
// update (whole on its first frame) and drawing. Answers the panel result.
int16_t panel_poll(bool enter_is_button1) {
    // The poll comes first, since the panel update below reads the pointer after it. The
    // whole-draw flag is cleared at the end, so it holds for one pass.
    inp_panel_poll(sim_flags, sim_key);
    if (sim_key == INP_KEY_TAB) panel_select_next();
    if (sim_key == INP_KEY_SHIFT_TAB) panel_select_prev();
    const int16_t button1 = inp_pointer_b1 || (enter_is_button1 && sim_key == INP_KEY_ENTER) ? 1 : 0;
    const int16_t result = panel_update(inp_pointer_x, inp_pointer_y, button1, sim_panel_full_draw);
    panel_draw(0);
    sim_panel_full_draw = 0;
    return result;
}

// The picture under the options panel drawn again, unshown; the panel is
// then drawn whole over it.
void redraw_behind_panel() {
    sim_draw_frame(panel_redraw_count, 0);
    sim_panel_full_draw = 1;
}

void back_to_flight() { sim_set_state(sim_flight_frame, nullptr, 0); }

void enter_screen(SimState handler) { sim_set_state(handler, nullptr, 0); }

void cycle_station(int16_t step) {
    // Adding the station count keeps the remainder from going negative: station 0 stepped by -1
    // gives 4.
    pw_select_station(int16_t((pw_station + step + kStations) % kStations));
}

void hz_colours(uint8_t* sky, uint8_t* ground) {
    int16_t scheme = main_colour_scheme_hook ? main_colour_scheme_hook() : 0;
    // A colour scheme outside 0 to 2 falls back to 0, so the campaign's colour tables are not read
    // past their entries.
    if (scheme < 0 || scheme > 2) scheme = 0;
    *sky = uint8_t(campaign_info.sky_colour[scheme] & 0xFF);
    *ground = uint8_t(campaign_info.ground_colour[scheme] & 0xFF);
}

}  // namespace

void sim_detail_scale_init() { lerp_setup(&sim_detail_map, 0, 0, PANEL_SLIDER_MAX, 255); }

int16_t sim_detail_scale(int16_t slider) { return lerp_eval(&sim_detail_map, slider); }

void sim_load_tables(int16_t terrain) {
    char name[UTIL_NAME_BYTES], path[UTIL_NAME_BYTES];
    std::snprintf(name, sizeof name, "trr%dV32.TBL", int(terrain));
    std::snprintf(path, sizeof path, "%s", enh_campaign_path(name));
    ter_load(path);
    ts_load_set(0, path);
    // The shape base is taken from the terrain set's count at the first load and kept for later
    // missions. It must follow ts_load_set, and the effects' shape numbers are built on it.
    if (!sim_terrain_count_kept) {
        unit_shape_base = ts_sets[0].count;
        sim_terrain_count_kept = 1;
    }
    // The enhanced panel reads "dshape.tbl" instead. The name is changed in place, so it stays
    // changed for later loads.
    if (panel_is_enhanced()) sim_object_table[0] = 'd';
    ts_load_set(1, sim_object_table);
}

void sim_free_tables() {
    ts_free_set(0);
    ts_free_set(1);
    ter_free();
}

int16_t sim_load_cockpit() { return gr_load_screen(main_mode_file_name("cp", "scr")) != GR_SCREEN_FAILED ? 1 : 0; }

void sim_setup() {
    time_reset();
    time_set_rate(SIM_FRAME_RATE);
    panel_icons_init();
    if (control_prefs.sound_on == 1) panel_toggle_icon(PANEL_SOUND_LABEL);
    if (control_prefs.joystick_on == 1)
        panel_toggle_icon(PANEL_JOYSTICK_LABEL);
    else
        inp_joystick_toggle();
    if (control_prefs.mouse_on == 1)
        panel_toggle_icon(PANEL_MOUSE_LABEL);
    else
        mou_toggle();

    snario_load();
    msg_init();
    // A mission outside the table is refused by the start-up already.
    const int16_t mission = snario_mission;
    // Mission numbers outside 0 to 6 use terrain 0.
    const int16_t terrain = mission >= 0 && mission < 7 ? campaign_info.terrain[mission] : 0;
    sim_load_tables(terrain);
    if (main_load_panel_sets_hook) main_load_panel_sets_hook();
    pyro_init();
    if (tad_init_hook) tad_init_hook();

    uint8_t* palette = main_palette_hook ? main_palette_hook() : nullptr;
    // With one colour set the palette goes in before the cockpit is loaded; otherwise it waits
    // until the cleared page has been shown, further down.
    if (main_one_colour_set && palette) gr_set_palette(palette);
    page_src_front();
    if (!sim_load_cockpit()) {
        // If the cockpit fails to load, the optional panel set is exchanged for an empty one and
        // the load tried once more. A second failure ends the program.
        if (main_free_optional_set_hook) main_free_optional_set_hook();
        if (main_alloc_empty_set_hook) main_alloc_empty_set_hook();
        if (!sim_load_cockpit()) system_error_exit("sim.c", SIM_MODULE_COCKPIT, nullptr);
    }

    world_load(enh_campaign_path("w"), terrain);
    enh_stop_song();
    enh_free_song();
    if (control_prefs.music_on == 0) enh_toggle_music();

    panel_options[kOptionsWorld].value = panel_options[kOptionsWindow].value = SIM_DETAIL_START;
    world_set_detail(255);
    view_set_window_detail(255);
    if (rwr_reset_hook) rwr_reset_hook();
    if (map_init_hook) map_init_hook();
    wpn_reset();
    pw_reset();
    gun_reset();
    decoys_reset();
    inp_mouse_center();
    if (!sim_own_pose) sim_own_pose = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    // The viewport is built on the pose, so the pose must exist first. Both are reused if they are
    // already there.
    if (!sim_viewport && sim_own_pose) sim_viewport = ts_new_viewport(sim_own_pose);
    if (sim_viewport) sim_viewport->shade_table = sim_shade_table;
    sim_throttle = 0;
    sim_crash_view = 0;
    sim_release_request = 0;
    sim_reset_view_pending = 0;
    sim_shake_amplitude = 0;
    sim_flash_index = 0;
    // Called after the resets above, so whatever the player setup changes in them stands.
    if (sim_player_setup_hook) sim_player_setup_hook();

    // The work page is always the whole screen; in video code 5 it is a
    // block of its own.
    if (draw_state.video_mode == 5) {
        work_block = fm_alloc(kWorkPageBytes, 0, 0);
        if (!work_block) system_error_exit("sim.c", SIM_MODULE_WORK_PAGE, nullptr);
        // The drawing code addresses the work page by segment, so the block's segment is stored,
        // while the pointer is kept for freeing.
        draw_state.work_page = pc::far_of(work_block).seg;
    }
    sim_full_work_page = 1;

    page_dst_front();
    page_clear();
    util_show_page();
    if (!main_one_colour_set && palette) gr_set_palette(palette);

    sim_redraw_request = 1;
    sim_requested_state = sim_flight_frame;
    // A null current state differs from the requested one, so the first dispatch enters the flight
    // properly and sets its input mode.
    sim_current_state = nullptr;
    sim_continue = 1;
    sim_end_countdown = SIM_END_START;
}

void sim_teardown() {
    sim_flash_colour = 0;
    gr_flash_colour(0);
    enh_set_music(control_prefs.music_on);
    sim_free_tables();
    if (main_free_panel_sets_hook) main_free_panel_sets_hook();
    snario_debrief();
    // The viewport goes before the pose it was built on. Both pointers are cleared, so the next
    // sim_setup makes new ones.
    ts_free_viewport(sim_viewport);
    sim_viewport = nullptr;
    if (sim_own_pose) sys_free(sim_own_pose);
    sim_own_pose = nullptr;
    if (work_block) {
        fm_free(work_block);
        work_block = nullptr;
    }
}

int16_t sim_dispatch(int16_t key, int16_t flags, int16_t x, int16_t y) {
    sim_key = key, sim_flags = flags, sim_x = x, sim_y = y;
    // A requested state takes effect here, at the start of the next pass, so a handler that asks
    // for a change still finishes its own. Leaving the flight stops its sounds, and the input mode
    // is changed before the new handler runs.
    if (sim_requested_state != sim_current_state) {
        if (sim_current_state == sim_flight_frame) sfx_stop_all();
        sim_current_state = sim_requested_state;
        if (sim_current_state == sim_flight_frame)
            inp_set_flight_state();
        else
            inp_set_panel_state();
    }
    if (sim_current_state) sim_current_state();
    return sim_continue;
}

void sim_set_state(SimState handler, PanelRegion* regions, int16_t count) {
    // A screen entered from the flight: the step after it skips the
    // player's aircraft once.
    if (handler != sim_flight_frame && sim_requested_state == sim_flight_frame) sim_skip_step = 1;
    sim_requested_state = handler;
    if (regions) {
        panel_set_regions(regions, count);
        sim_panel_full_draw = 1;
        // Panels are often opened from within sim_step, and the same flight frame then goes on to
        // draw. The skip holds back the next picture that would be shown.
        sim_flip_skip = 1;
    }
    sim_redraw_request = 1;
    sim_view_sound();
}

void sim_enter_end_state() {
    // The caption depends on the goals: with them met the battle is over, otherwise it warns that
    // the mission is incomplete.
    if (snario_check_goals(nullptr))
        panel_set_caption("THE BATTLE IS OVER.", "DO YOU WISH TO:");
    else
        panel_set_caption("THE MISSION IS NOT COMPLETE!", "QUITTING NOW LEAVES ALLIES AT RISK!");
    inp_panel_mode();
    sim_set_state(sim_quit_state, panel_end, PANEL_END_REGIONS);
}

void sim_status_state() {
    panel_poll(false);
    if (status_frame(inp_pointer_x, inp_pointer_y, pointer_buttons(), sim_key)) return;
    // Reached once status_frame answers 0. The screen is closed before the input and the state go
    // back to flight.
    status_close();
    inp_flight_mode();
    back_to_flight();
}

void sim_log_state() {
    inp_panel_poll(sim_flags, sim_key);
    if (msg_log_poll(inp_pointer_x, inp_pointer_y, pointer_buttons(), sim_key)) return;
    inp_flight_mode();
    back_to_flight();
}

void sim_map_state() {
    inp_panel_poll(sim_flags, sim_key);
    if (smap_frame(inp_pointer_x, inp_pointer_y, pointer_buttons(), sim_key)) return;
    // The selection is taken over before smap_close ends the map.
    snario_take_map_selection();
    smap_close();
    inp_flight_mode();
    back_to_flight();
}

void sim_options_state() {
    // Both keys leave before the panel is polled, so they do not act on a slider or button.
    if (sim_key == INP_KEY_ESC || sim_key == INP_KEY_ENTER) {
        inp_flight_mode();
        back_to_flight();
        return;
    }
    switch (panel_poll(false)) {
    case kResultWorld:
        // The new detail is set before the picture is redrawn, so the change shows behind the open
        // panel.
        world_set_detail(sim_detail_scale(panel_options[kOptionsWorld].value));
        redraw_behind_panel();
        break;
    case kResultWindow:
        view_set_window_detail(sim_detail_scale(panel_options[kOptionsWindow].value));
        redraw_behind_panel();
        break;
    case kResultWait:
        msg_set_wait(panel_options[kOptionsWait].value);
        break;
    case kResultLeave:
        inp_flight_mode();
        back_to_flight();
        break;
    default:
        break;
    }
}

void sim_quit_state() {
    const int16_t result = panel_poll(true);
    if (result == kResultEnd) {
        // The only way a state ends the mission: sim_dispatch returns this 0 to its caller. Escape
        // or the panel's leave result goes back to the flight.
        sim_continue = 0;
    } else if (sim_key == INP_KEY_ESC || result == kResultLeave) {
        inp_flight_mode();
        back_to_flight();
    }
}

void sim_flight_frame() {
    const uint32_t start = sys_ticks();
    // A changed view has the panel drawn again for panel_redraw_count frames; the countdown is
    // passed to the drawing as r and drops by one at the end of each frame.
    if (sim_step()) sim_redraw_countdown = panel_redraw_count;
    sim_view_sound();
    sfx_clear_positional();
    sim_draw_frame(sim_redraw_countdown, 1);
    // Without the timer (no sound driver) nothing counts: the frames run
    // unpaced.
    uint32_t elapsed = sys_ticks() - start;
    // The unsigned difference stays right when the tick counter wraps.
    while (timer_installed && elapsed < uint32_t(SIM_FRAME_TICKS)) {
        pc::idle();
        elapsed = sys_ticks() - start;
    }
    // A long frame is cut to the maximum, so one stall cannot make the next step cover too much
    // time.
    sim_frame_ticks = int16_t(elapsed > uint32_t(SIM_FRAME_TICKS_MAX) ? SIM_FRAME_TICKS_MAX : elapsed);
    time_update(sim_frame_ticks);
    if (sim_redraw_countdown > 0) --sim_redraw_countdown;
}

int16_t sim_step() {
    // The request is taken and cleared first. One made during this step, such as by opening a
    // panel, stays for the next.
    int16_t redraw = sim_redraw_request;
    sim_redraw_request = 0;
    // Emptied before anything updates, because objects list themselves again during their updates.
    // This also hands last frame's missile flags on to the head-up display.
    if (rwr_clear_threats_hook) rwr_clear_threats_hook();
    pyro_update();
    if (sim_skip_step)
        sim_skip_step = 0;
    else if (sim_player_step_hook)
        sim_player_step_hook();
    gun_update_shells();
    pw_update_lock();
    // Once the aircraft is down the crash view is chosen a single time, and neither keys nor the
    // trigger are read any more. An invulnerable player keeps flying through the other branch.
    if (sim_aircraft_down_hook && sim_aircraft_down_hook() && !sim_in.invulnerable) {
        if (!sim_crash_view) {
            if (set_view(kCrashView, -1)) redraw = 1;
            if (own_object()) own_object()->draw_flags = uint8_t(own_object()->draw_flags | DOBJ_HIDDEN);
            sim_crash_view = 1;
        }
    } else if (sim_key_commands()) {
        redraw = 1;
    }
    snario_update();
    wpn_update_all();
    atk_update_missiles();
    decoys_update();
    msg_update();
    const bool look = sim_action_on(sim_look);
    // The stick reaches the view only while looking; otherwise it counts as centred.
    view_update(uint8_t(sim_flags), look ? sim_x : 0, look ? sim_y : 0);
    // The countdown runs only while the goals are met, because the second test is not reached
    // without the first.
    if (snario_check_goals(nullptr) && time_count_down_long(&sim_end_countdown)) {
        // With a button held the end panel does not open in this frame. Otherwise it opens, and
        // the countdown is set again for a return to the flight.
        if (sim_flags & (INP_BUTTON1 | INP_BUTTON2)) {
            sim_end_countdown = 0;
        } else {
            sim_end_countdown = SIM_END_AGAIN;
            sim_enter_end_state();
        }
    }
    return redraw;
}

int16_t sim_key_commands() {
    gun_fire_step(sim_action_on(sim_trigger) ? 1 : 0, sim_continue);
    int16_t key = sim_key, changed = 0;
    if (sim_reset_view_pending) {
        // A pending view reset takes the place of this frame's key and acts as F1, the front
        // cockpit view.
        key = kKeyF1;
        sim_reset_view_pending = 0;
    }
    switch (key) {
    case INP_KEY_ESC:
    case kKeyQ:
        sim_enter_end_state();
        break;
    case kKeyMinus:
    case kKeyPadMinus:
        // A step that would pass the end is refused, not cut short: a throttle smaller than one
        // step stays where it is.
        if (sim_throttle >= SIM_THROTTLE_STEP) sim_throttle = int16_t(sim_throttle - SIM_THROTTLE_STEP);
        break;
    case kKeyEquals:
    case kKeyPadPlus:
        if (sim_throttle <= SIM_THROTTLE_MAX - SIM_THROTTLE_STEP)
            sim_throttle = int16_t(sim_throttle + SIM_THROTTLE_STEP);
        break;
    case kKeyBackspace:
        sim_release_request = 1;
        break;
    case INP_KEY_TAB:
        if (tad_next_target_hook) tad_next_target_hook();
        break;
    case kKeyP:
    case kKeyF10:
        inp_panel_mode();
        sim_set_state(sim_options_state, panel_options, PANEL_OPTIONS_REGIONS);
        break;
    case kKeyOpen:
        cycle_station(1);
        break;
    case kKeyClose:
        cycle_station(-1);
        break;
    case kKeyH:
    case kKeyJ:
    case kKeyK:
    case kKeyL:
    case kKeySemicolon:
        // The five keys have neighbouring codes, so H is station 0 and the semicolon station 4.
        pw_select_station(int16_t(key - kKeyH));
        break;
    case kKeyS:
        inp_panel_mode();
        status_open();
        enter_screen(sim_status_state);
        break;
    case kKeyD:
        inp_panel_mode();
        msg_log_open();
        enter_screen(sim_log_state);
        break;
    case kKeyM:
        inp_panel_mode();
        snario_build_map_units();
        enter_screen(sim_map_state);
        break;
    case kKeyF:
        flare_drop();
        break;
    case kKeyC:
        chaff_drop();
        break;
    case kKeyG:
        if (sim_gear_key_hook) sim_gear_key_hook();
        sfx_play(kGearSound, own_object() ? &own_object()->position : nullptr);
        break;
    case kKeyB:
        break;
    case kKeyF8:
        pw_weapon_camera();
        changed = 1;
        break;
    case kKeyF9: {
        MissionObject* target = tad_target_hook ? tad_target_hook() : nullptr;
        // The tracked unit is passed as its index in the mission table. Without a target the view
        // stays as it is.
        if (target && mission_objects) changed = set_view(kTrackView, int16_t(target - mission_objects));
        break;
    }
    default:
        if (key >= kKey1 && key <= kKey9) {
            // Key 1 closes the throttle, key 5 gives 160 and key 9 gives 256.
            sim_throttle = kThrottles[key - kKey1];
        } else if (key >= kKeyF1 && key <= kKeyF7) {
            changed = set_view(int16_t(key - kKeyF1), -1);
        } else if (key != kKey0) {
            // Without a command key the buttons may change the view: modes 0 to 2 toggle to 6, 3
            // to 6 go back to 0, and higher modes do not toggle.
            const int16_t mode = view_state.mode;
            if (sim_action_on(sim_view_toggle) && mode <= 6)
                changed = set_view(mode <= 2 ? int16_t(6) : int16_t(0), -1);
            // The mode is read again, so a toggle to the outside view just made rules out a look.
            // Forward wins over left and right, and the results are joined so that an earlier
            // change is not lost.
            if (sim_action_on(sim_look) && view_state.mode <= 2) {
                if (sim_y < -kLookStick)
                    changed = int16_t(changed | set_view(0, -1));
                else if (sim_x < -kLookStick)
                    changed = int16_t(changed | set_view(1, -1));
                else if (sim_x > kLookStick)
                    changed = int16_t(changed | set_view(2, -1));
            }
        }
        break;
    }
    // Backspace reaches this in the same call, and the request is cleared even when nothing was
    // released.
    if (sim_action_on(sim_release) || sim_release_request) pw_release();
    sim_release_request = 0;
    return changed;
}

void sim_draw_frame(int16_t r, int16_t flip) {
    page_src_front();
    page_dst_front();
    // The order is the order of overlap: panel, world, the displays on top, then the frame and
    // messages. Only then does sim_flip show the result.
    view_draw_panel(r);
    dirty_hold(r);
    sim_draw_world(r);
    if (tad_update_hook) tad_update_hook(r);
    if (hud_draw_hook) hud_draw_hook(r);
    if (rwr_draw_hook) rwr_draw_hook(r);
    if (view_state.mode == 0 && map_draw_hook) map_draw_hook(r);
    pw_draw_name();
    view_draw_frame(r);
    msg_draw(r);
    sim_flip(r, flip);
}

void sim_flip(int16_t r, int16_t flip) {
    // Redraws behind a panel pass 0 and stop here, which leaves a pending skip in place for the
    // next shown frame.
    if (flip != 1) return;
    if (sim_flip_skip) {
        sim_flip_skip = 0;
        return;
    }
    gr_set_page(0);
    dirty_flush(r);
}

void sim_draw_world(int16_t r) {
    if (!sim_viewport) return;
    // The aircraft's place for the units' aim and the cockpit's camera.
    if (const DisplayObject* own = own_object()) {
        // Record 1 of the mission table carries the aircraft's position and needs a table of at
        // least two records. The viewport was built on the pose set below, so both must be current
        // before the visible list is made.
        if (mission_objects && mission_object_count > 1) mission_objects[1].position = own->position;
        if (sim_own_pose) {
            sim_own_pose->position = own->position;
            sim_own_pose->angles = own->attitude;
        }
    }
    dobj_draw_count = world_visible_list(sim_viewport, dobj_draw_list, dobj_draw_count, 0);
    world_split_flat();
    // The list is ordered by distance before it is rendered, with sort_keys as room for one key
    // per listed object.
    objsort_by_distance(sim_viewport, dobj_draw_list, dobj_draw_count, sort_keys);
    view_setup_viewport(sim_viewport);
    // The slider's detail is applied on redraw frames only; it replaces the 255 that sim_setup
    // starts with.
    if (r) world_set_detail(sim_detail_scale(panel_options[kOptionsWorld].value));
    sim_draw_3d();
}

void sim_draw_3d() {
    // After a crash the aircraft stays hidden in the outside view.
    DisplayObject* own = own_object();
    // The aircraft is hidden in the inside views, modes 0 to 2, and shown in the others.
    if (own && !sim_crash_view) {
        if (view_state.mode <= 2)
            own->draw_flags = uint8_t(own->draw_flags | DOBJ_HIDDEN);
        else
            own->draw_flags = uint8_t(own->draw_flags & ~DOBJ_HIDDEN);
    }
    r3_set_view(sim_viewport);
    // The shake moves the picture centre after the view is set and before horizon and objects are
    // drawn, so they move together.
    sim_shake();
    uint8_t sky, ground;
    hz_colours(&sky, &ground);
    hz_banded_sky = view_state.mode >= 3 ? 1 : 0;
    hz_draw(sky, ground, uint16_t(r3_camera_angles.pitch), uint16_t(r3_camera_angles.roll));
    r3_render_list(sim_viewport, dobj_draw_list, dobj_draw_count);
}

void sim_shake() {
    // This frame uses the old amplitude, while the stored one moves on, even in views that do not
    // shake.
    const int16_t a = sim_shake_amplitude;
    // Once a frame: the sign changes and the size comes 5 nearer 0
    // (20, -15, 10, -5, 0).
    if (a > 0)
        sim_shake_amplitude = int16_t(a > SIM_SHAKE_STEP ? -(a - SIM_SHAKE_STEP) : 0);
    else if (a < 0)
        sim_shake_amplitude = int16_t(-a > SIM_SHAKE_STEP ? -a - SIM_SHAKE_STEP : 0);
    // The end of a shake, or leaving the cockpit, puts a running flash colour back to 0 once and
    // restarts its cycle.
    if (a == 0 || !view_state.cockpit || !sim_viewport) {
        if (sim_flash_colour) gr_flash_colour(0);
        sim_flash_colour = 0;
        sim_flash_index = 0;
        return;
    }
    // The offset is a random 0 to 31 plus the amplitude, four times that vertically: at 20 the
    // centre moves 20 to 51 across and 80 to 111 down.
    r3_centre_x = int16_t(sim_viewport->window_x + (sim_viewport->window_width >> 1) + (random16() & 31) + a);
    r3_centre_y = int16_t(sim_viewport->window_y + (sim_viewport->window_height >> 1) + (random16() & 31) + 4 * a);
    sim_flash_colour = panel_colour(int16_t(kFlashFirst + sim_flash_index));
    // The flash runs through four neighbouring panel colours, 50 to 53, one each frame.
    sim_flash_index = int16_t((sim_flash_index + 1) & 3);
    gr_flash_colour(sim_flash_colour);
}

// A new request during a shake starts it again at full size.
void sim_request_shake() { sim_shake_amplitude = SIM_SHAKE_START; }

// Only noted here; the next sim_key_commands carries it out, and that is not called while a
// vulnerable aircraft is down.
void sim_reset_view() { sim_reset_view_pending = 1; }

namespace {
uint8_t full_work_page() { return sim_full_work_page; }
}  // namespace

namespace {
int16_t aircraft_down() { return int16_t(sim_crash_state != 0 || sim_destroyed != 0); }
}  // namespace

void sim_bind_hooks() {
    sim_shake_hook = sim_request_shake;
    sim_reset_view_hook = sim_reset_view;
    sim_full_work_page_hook = full_work_page;
    // The player aircraft.
    sim_player_bind_hooks();
    sim_player_setup_hook = sim_player_setup;
    sim_player_step_hook = sim_player_step;
    sim_gear_key_hook = sim_gear_key;
    sim_aircraft_down_hook = aircraft_down;
    // The cockpit displays, and what the head-up display's warning line and
    // the target display read of the others.
    tad_init_hook = tad_init;
    tad_next_target_hook = tad_next_target;
    tad_update_hook = tad_update;
    hud_draw_hook = hud_draw;
    rwr_bind_hooks();
    // Setup rebuilds the circle as well as emptying the list, while the hook called each step
    // below only empties it.
    rwr_reset_hook = [] {
        rwr_init();
        rwr_reset();
    };
    rwr_clear_threats_hook = rwr_reset;
    rwr_draw_hook = rwr_draw;
    map_init_hook = map_init;
    map_draw_hook = map_draw;
    hud_collision_warning_hook = [] { return int16_t(sim_pull_up_timer == 3); };
    // The handed flags are read because rwr_reset clears the live ones at the start of each step;
    // these warnings therefore follow the previous frame, while the scope's lamps show the current
    // one.
    hud_ir_warning_hook = [] { return int16_t(rwr_ir_handed); };
    hud_radar_warning_hook = [] { return int16_t(rwr_radar_handed); };
    tad_flight_ended_hook = aircraft_down;
}
