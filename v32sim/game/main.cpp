/*
 * Runs the program from its command line to its exit. main_entry binds the service hooks, settles
 * the options, checks the launch marker and picks the volume; main_init then brings up video,
 * input, sound and tables in a fixed order, and main_run passes polled input to the dispatch hook
 * until that answers 0. Lower layers and mission modules reach each other through function
 * pointers bound here, so the binding has to precede their use. main_shutdown and end_shutdown
 * share one done flag, so whichever comes first does the closing down.
 */
#include "v32sim/game/main.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/divtrap.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/music.h"
#include "v32sim/engine/palette.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/color.h"
#include "v32sim/files/launch_marker.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/aa.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/cannon.h"
#include "v32sim/game/decoys.h"
#include "v32sim/game/enhance.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/input.h"
#include "v32sim/game/message.h"
#include "v32sim/game/missiles.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/sound.h"
#include "v32sim/game/status.h"
#include "v32sim/game/swap.h"
#include "v32sim/game/units.h"
#include "v32sim/game/util.h"
#include "v32sim/game/wloade.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"
#include "pc/core/cpu.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

uint8_t main_shutdown_done = 0;
uint8_t main_one_colour_set = 0;
SimOptions sim_options = {0, 0, -1, -1, -1, 1};
void (*main_sim_setup_hook)() = nullptr;
int16_t (*main_sim_dispatch_hook)(int16_t key, int16_t flags, int16_t x, int16_t y) = nullptr;
void (*main_sim_teardown_hook)() = nullptr;
void (*main_sim_detail_scale_hook)() = nullptr;
uint8_t* main_palette = nullptr;
uint8_t* main_shade_table = nullptr;
uint8_t* main_colour_index = nullptr;
int16_t main_colour_scheme = 1;
BitmapSet main_ev_set = nullptr;
uint8_t main_optional_from_file = 0;

namespace {

// The slot of the shape sets' bitmap tables that the optional set takes.
constexpr int16_t kOptionalSlot = 0;
constexpr int16_t kShapeSets = 5, kBitmapSets = 5;
constexpr int16_t kVideoUnused = 151;
// The terrain number of a mission is a byte of cmpinf.dat's 7; a mission
// outside them stops here, before anything indexes the table.
constexpr int16_t kMissions = 7;
constexpr uint16_t kMissionLine = 466;

// DOS function 4Ch takes the exit code in the low byte of AX and ends the process, so all closing
// down must be finished before this call.
[[noreturn]] void exit_with(uint8_t code) {
    pc::Regs r;
    r.ax = uint16_t(0x4C00 | code);
    pc::int86(0x21, r);
    PC_FAIL("interrupt 21h function 4Ch returned");
}

// Decimal after the option's letter: leading blanks and a sign, then the
// digits up to the first other character; 0 without digits.
int16_t option_number(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    uint16_t n = 0;
    // The sum is kept in 16 unsigned bits and wraps without a check: "70000" gives 4464, and
    // "40000" comes back as -25536.
    for (; *s >= '0' && *s <= '9'; ++s) n = uint16_t(n * 10u + uint16_t(*s - '0'));
    return int16_t(negative ? uint16_t(0u - n) : n);
}

// A word at a fixed memory address, through which the front end and this program tell each other
// how a run began or ended.
uint16_t marker() { return pc::peekw(LAUNCH_MARKER_ADDRESS); }
void set_marker(uint16_t value) { pc::pokew(LAUNCH_MARKER_ADDRESS, value); }

// A 256-byte table of the near heap from its file.
uint8_t* load_table(const char* name) {
    // The block is not freed here; the tables loaded this way stay for the whole run.
    auto* table = static_cast<uint8_t*>(sys_malloc(256));
    if (!table) fatal_error("hmalloc");
    util_load_file(table, 256, 1, name);
    return table;
}

// The shutdown without the start-up video mode: the normal end leaves
// the simulator's picture for the front end.
void end_shutdown() {
    if (main_shutdown_done) return;
    // Set before the work, so that an error exit raised by one of the calls below finds the
    // shutdown already claimed and does not start it again.
    main_shutdown_done = 1;
    sfx_stop_all();
    if (main_sound_shutdown_hook) main_sound_shutdown_hook();
    gr_shutdown();
    vol_shutdown();
}

}  // namespace

// Letters are case-sensitive: -C is the volume set and -c a video code. A later option overrides
// an earlier one. -S or -s without digits gives 0, not "none", while a -C outside 1..3 counts as
// not given.
void main_read_options(int16_t argc, char** argv) {
    sim_options = SimOptions{0, 0, -1, -1, -1, 1};
    for (int16_t i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') continue;
        switch (a[1]) {
        case 'C': {
            const int16_t n = option_number(a + 2);
            sim_options.volume_set = n >= 1 && n <= 3 ? n : -1;
            break;
        }
        case 'S': sim_options.mission = option_number(a + 2); break;
        case 's': sim_options.sound_device = option_number(a + 2); break;
        case 'c': sim_options.video_code = 1; break;
        case 'e': sim_options.video_code = 2; break;
        case 'm': sim_options.video_code = 5; break;
        case 'v': sim_options.video_code = 8; break;
        case 'd': sim_options.optional_panels = 0; break;
        default: break;
        }
    }
    // Only the first word is compared, and it must match entirely. It has no leading '-', so the
    // loop above has passed over it.
    if (argc > 1 && std::strcmp(argv[1], MAIN_DEVELOPER_SWITCH) == 0) sim_options.developer = 1;
    main_developer = uint8_t(sim_options.developer);
}

void main_entry(int16_t argc, char** argv) {
    // Kept first, so that any way out finds the display of the start.
    gr_saved_display_bits = gr_bios_display_bits();
    main_bind_services();
    main_read_options(argc, argv);
    if (!sim_options.developer) {
        const uint16_t m = marker();
        // Both values are accepted: LAUNCH_END is what this program itself leaves after a normal
        // end. The shutdown comes before the text so that the message appears on the restored
        // start-up screen.
        if (m != LAUNCH_START && m != LAUNCH_END) {
            main_shutdown();
            pc::dosc::printf("You can run V32 Version 1.5 by typing 'V32' from\n");
            pc::dosc::printf("the command line, or by choosing Play V32\n");
            pc::dosc::printf("after running INSTALL.COM");
            exit_with(0xFF);
        }
        // Cleared at once, so that a run cut short by main_quit does not leave a valid marker
        // behind.
        set_marker(0);
    }
    main_read_control_prefs();
    // The option overrides the saved choice and has to do so before the volume is selected, since
    // main_init loads its files after that.
    if (sim_options.volume_set != -1) control_prefs.campaign = uint8_t(sim_options.volume_set);
    swap_select_volume(control_prefs.campaign);
    main_init();
    main_run();
    swap_probe_disk();
    set_marker(LAUNCH_END);
    // A developer run ends through the silent form of the error exit, with the start-up text mode
    // restored and code 0. A normal run keeps its last picture on the screen and returns code 1.
    if (sim_options.developer) {
        if (main_sound_shutdown_hook) main_sound_shutdown_hook();
        system_error_exit(nullptr, 0, nullptr);
    }
    end_shutdown();
    exit_with(1);
}

void main_init() {
    main_bind_hooks();
    // 1, 2: the video; code 5's work page comes with the flight.
    const int16_t asked = sim_options.developer ? sim_options.video_code : int16_t(control_prefs.video_mode);
    // The video options count only with the developer switch; otherwise the saved preference
    // decides, so -e alone changes nothing. Everything below goes by the mode in draw_state, not
    // by the one asked for.
    if (gr_video_init(asked, kVideoUnused, "vmcode.ovl") == 0) system_error_exit("main.c", 375, nullptr);
    const int16_t code = draw_state.video_mode;
    if (code == 5 && draw_state.work_page) {
        pc::dos::release(draw_state.work_page);
        draw_state.work_page = 0;
    }
    // 3: input, the divide trap, the panels' graphics, the fonts; from
    // here a missing disk can be asked for.
    inp_init();
    divtrap_install();
    panel_load_graphics();
    font_load_all();
    disk_prompts_enabled = 1;
    // 4, 5: music, the pilot, the mission hand-over.
    enh_set_music(control_prefs.music_on);
    msg_load_pilot();
    main_read_sim_in();
    snario_mission_override = sim_options.mission;
    // The command line wins over the mission handed over in SIM.IN. Missions 0..6 pass; -S7 stops
    // here, and so does -S-2, while -S-1 is the same as no option.
    const int16_t mission = sim_options.mission != -1 ? sim_options.mission : sim_in.mission;
    if (mission < 0 || mission >= kMissions) system_error_exit("sim.c", kMissionLine, "SIM.IN");
    // 6, 7: the colour tables and the aircraft.
    main_shade_table = load_table("shades.dat");
    // The simulation keeps this table as a near-heap offset, so it must be allocated there, as
    // load_table does.
    sim_shade_table = sys_near_offset(main_shade_table);
    // With 256 colours the table is not loaded and main_colour_index stays null.
    if (gr_colour_count(code) < 256) main_colour_index = load_table("tid.dat");
    enh_load_model();
    // 8: the display switches of the drawing code.
    dirty_switch = code == 2 || code == 3 || code == 8 ? 1 : 0;
    panel_redraw_count = int16_t(dirty_switch + 1);
    main_one_colour_set = code == 1 ? 1 : 0;
    // A monochrome driver marks the byte after the video-mode code.
    main_colour_scheme = main_one_colour_set ? 2 : draw_state.reserved1 ? 0 : 1;
    draw_state.reserved0[0] = draw_state.reserved0[1] = 1;
    // 9, 10: the sound and the briefing's song.
    const int16_t device = sim_options.sound_device != -1 ? sim_options.sound_device : int16_t(control_prefs.sound_device);
    sfx_init("sxcode.ovl", "sounds.sng", device, 0);
    sfx_set_enabled(control_prefs.sound_on);
    enh_load_song("fighter.sng");
    enh_start_song();
    // 11: the shape tables, the view and detail tables, AA.DAT.
    ts_init(kShapeSets, kBitmapSets);
    view_init_window_ramps();
    if (main_sim_detail_scale_hook) main_sim_detail_scale_hook();
    world_init_detail_ranges();
    atk_scale_table();
    aa_load_table();
    // 12, 13: the main palette and the campaign.
    main_palette = pal_load(1);
    campaign_load_info();
}

// The teardown runs only when the loop ends by itself; main_quit, which inp_poll can call on Alt+Q
// or Ctrl+Esc, leaves the program from inside the loop.
void main_run() {
    if (main_sim_setup_hook) main_sim_setup_hook();
    for (;;) {
        int16_t key = 0, flags = 0, x = 0, y = 0;
        inp_poll(&key, &flags, &x, &y);
        if (!main_sim_dispatch_hook || !main_sim_dispatch_hook(key, flags, x, y)) break;
    }
    if (main_sim_teardown_hook) main_sim_teardown_hook();
}

// The zeroed table gives drawing code a set whose entries are all null instead of a null set. It
// overwrites panel_optional_set, so a set still held must first go through main_free_optional_set.
void main_alloc_empty_set() {
    panel_optional_set = static_cast<BitmapSet>(sys_calloc(MAIN_EMPTY_SET_ENTRIES, sizeof(BitmapRecord*)));
    if (!panel_optional_set) system_error_exit("main.c", 633, nullptr);
    main_optional_from_file = 0;
}

// The two kinds of set come from different allocators, and main_optional_from_file tells which
// release fits. Pointer and flag are cleared afterwards, so a second call does nothing.
void main_free_optional_set() {
    if (main_optional_from_file)
        ts_free_bitmap_set(kOptionalSlot);
    else if (panel_optional_set)
        sys_free(panel_optional_set);
    panel_optional_set = nullptr;
    main_optional_from_file = 0;
}

void main_load_panel_sets() {
    main_ev_set = bm_load_set("ev.bmp");
    panel_essential_set = bm_load_set(main_mode_file_name("esntl", "BMP"));
    if (main_one_colour_set) gr_set_palette(main_palette);
    panel_optional_set = nullptr;
    // Stays null with -d, in video code 5 or when loading fails; all three cases end in the empty
    // table below, so a missing optional file is no error.
    if (sim_options.optional_panels == 1 && draw_state.video_mode != 5)
        panel_optional_set = ts_load_bitmap_set(kOptionalSlot, main_mode_file_name("optnl", "BMP"));
    if (panel_optional_set)
        main_optional_from_file = 1;
    else
        main_alloc_empty_set();
    if (!main_ev_set || !panel_essential_set) system_error_exit("main.c", 680, nullptr);
    if (!main_palette) system_error_exit("main.c", 681, nullptr);
}

void main_free_panel_sets() {
    bm_free_set(main_ev_set);
    bm_free_set(panel_essential_set);
    main_ev_set = panel_essential_set = nullptr;
    main_free_optional_set();
}

// Only opening is tested; nothing is read, so an empty or damaged file counts as present.
int16_t main_file_exists(const char* name) {
    FileHandle h = my_fopen(name, "rb");
    if (!h) return 0;
    vol_fclose(h);
    return 1;
}

// In video code 8 "optnl" and "BMP" give optnl256.BMP, in code 2 optnl16.BMP. The mode must be set
// first, and the name must be used before the next call overwrites the shared buffer.
char* main_mode_file_name(const char* base, const char* extension) {
    const uint8_t code = draw_state.video_mode;
    return color_file_name(base, code == 5 || code == 8 ? 256 : 16, extension);
}

// The keyboard's quit hook is in place before inp_init installs the handler, and the error hooks
// before the preferences file is read, so an early failure already has its way out.
void main_bind_services() {
    vol_bind_services();
    vol_disk_prompt_hook = swap_request_disk;
    vol_system_error_hook = system_error_exit;
    kb_quit_hook = main_quit;
    fatal_shutdown_hook = main_shutdown;
    main_sound_shutdown_hook = music_driver_stop;
    ac_altitude_hook = flight_altitude;
    unit_position_hook = unit_position_at;
    inp_bind_hooks();
    sfx_bind_hooks();
}

void main_bind_hooks() {
    unit_bind_hooks();
    atk_bind_hooks();
    npcw_bind_hooks();
    aa_bind_hooks();
    gun_bind_hooks();
    pw_bind_hooks();
    decoys_bind_hooks();
    wload_bind_hooks();
    enh_bind_hooks();
    msg_bind_hooks();
    status_gun_heat_hook = gun_heat;
    // Functions without captures, which read the variable at the moment of the call. The palette
    // and colour scheme answered further down are set only after this binding, so copying their
    // values here would hand out the early ones.
    status_gun_jammed_hook = [] { return int16_t(gun_jammed_flag); };
    stores_take_hook = wload_take_store;
    stores_stock_hook = [](int16_t store) -> int16_t {
        // A store number outside the table answers 0 in stock instead of reading past
        // wload_counts.
        return store >= 0 && store < WLOAD_KINDS ? wload_counts[store] : int16_t(0);
    };
    // The object asked about is ignored: the same range is answered for every site.
    smap_aa_range_hook = [](const MissionObject*) { return aa_range(); };
    // The flight's own hooks, and what it asks of the start-up's panel
    // sets and colours.
    sim_bind_hooks();
    main_load_panel_sets_hook = main_load_panel_sets;
    main_free_panel_sets_hook = main_free_panel_sets;
    main_free_optional_set_hook = main_free_optional_set;
    main_alloc_empty_set_hook = main_alloc_empty_set;
    main_colour_scheme_hook = [] { return main_colour_scheme; };
    main_palette_hook = [] { return main_palette; };
}

// Unlike end_shutdown, this one also restores the start-up video mode, so text printed afterwards
// can be read.
void main_shutdown() {
    if (main_shutdown_done) return;
    main_shutdown_done = 1;
    if (main_sound_shutdown_hook) main_sound_shutdown_hook();
    gr_shutdown();
    gr_restore_video_mode();
    vol_shutdown();
}

// A one-byte copy of sim_options.developer, refreshed by main_read_options; it reads 0 until the
// command line has been parsed.
uint8_t main_developer = 0;

int16_t main_is_developer() { return main_developer ? 1 : 0; }

// Can be called from any depth, since it does not unwind to main_run. If the shutdown has already
// run, only the DOS exit remains, with 255 in the low byte.
void main_quit() {
    main_shutdown();
    pc::Regs r;
    r.ax = 0x4CFF;
    pc::int86(0x21, r);
    PC_FAIL("interrupt 21h function 4Ch returned");
}
