// The program's start: the command line, the start-up's order and what it
// binds and loads, the panel sets of the flight and the system errors on
// the way, with our disc's files in C:\GAME. Each start-up runs in a child
// process (its exit code carries what it found), so that no test sees the
// state of another's.
#include "game_fixture.h"

#include "tools/v32sim/v32_disc.h"
#include "v32sim/files/launch_marker.h"
#include "tools/v32sim/volume_builder.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/music.h"
#include "v32sim/game/aa.h"
#include "v32sim/game/attack.h"
#include "v32sim/game/campaign.h"
#include "v32sim/game/cannon.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/hud.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/missiles.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/rwr.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/snario.h"
#include "v32sim/game/status.h"
#include "v32sim/game/tad.h"
#include "v32sim/game/units.h"
#include "v32sim/game/weapons.h"
#include "v32sim/game/wloade.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/dobj.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/views.h"
#include "v32sim/world/world.h"

#include <unistd.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

using tools::Bytes;

// Follows the program's start from its option words up to a whole run of main_entry. The first
// test calls main_read_options directly; the others use MainStart, which lays the disc's files, a
// CONTROL.PRF and a SIM.IN into C:\GAME, and run start_up or main_entry inside exit_status. The
// child checks the globals and leaves with a number that tells the parent which check failed.
// Where the start-up is to stop, the parent reads the message from the emulated screen. The
// MainStart tests with several cases restart the machine before each one.
struct OptionCase {
    const char* label;
    std::vector<const char*> words;  // after the program's name
    // The values stand in the order developer, video code, volume set, mission, sound device,
    // optional panels. A -1 means that no valid word gave the value; the optional panels start at
    // 1 and -d clears them.
    SimOptions want;
};

TEST(MainOptions, TheWordsSetTheOptions) {
    // Case matters throughout: -S is a mission and -s the sound device, -C a volume set and -c a
    // video code. A number ends at the first character that is not a digit, so -S-12x4 gives -12
    // and -Sx gives 0. As a mission 0 is kept, but for -C it lies outside 1..3 and the -1 stays.
    const OptionCase cases[] = {
        {"none", {}, {0, 0, -1, -1, -1, 1}},
        {"the developer switch", {"tqovr"}, {1, 0, -1, -1, -1, 1}},
        {"the switch, then a mission", {"tqovr", "-S3"}, {1, 0, -1, 3, -1, 1}},
        {"the switch only as the first word", {"-S3", "tqovr"}, {0, 0, -1, 3, -1, 1}},
        {"the switch's case counts", {"TQOVR"}, {0, 0, -1, -1, -1, 1}},
        {"a volume set in 1..3", {"-C2"}, {0, 0, 2, -1, -1, 1}},
        {"a volume set outside is ignored", {"-C7"}, {0, 0, -1, -1, -1, 1}},
        {"no digits read 0, ignored", {"-C"}, {0, 0, -1, -1, -1, 1}},
        {"the video codes", {"-c"}, {0, 1, -1, -1, -1, 1}},
        {"EGA", {"-e"}, {0, 2, -1, -1, -1, 1}},
        {"MCGA", {"-m"}, {0, 5, -1, -1, -1, 1}},
        {"VGA, the last one given", {"-m", "-v"}, {0, 8, -1, -1, -1, 1}},
        {"no optional panels", {"-d"}, {0, 0, -1, -1, -1, 0}},
        {"a sound device after blanks", {"-s  6"}, {0, 0, -1, -1, 6, 1}},
        {"a signed mission, digits up to a letter", {"-S-12x4"}, {0, 0, -1, -12, -1, 1}},
        {"a mission without digits is 0", {"-Sx"}, {0, 0, -1, 0, -1, 1}},
        {"other letters and words without a dash", {"-x", "S3", "C2", "-"}, {0, 0, -1, -1, -1, 1}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // argv[0] is the program's name, so the words of a case start at argv[1], the one place
        // where tqovr is taken.
        std::vector<char*> argv = {const_cast<char*>("V32SIM.EXE")};
        for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
        // 7 is none of the defaults, so a field that main_read_options failed to set would show up
        // in the comparison.
        sim_options = SimOptions{7, 7, 7, 7, 7, 7};  // each run starts over
        main_read_options(int16_t(argv.size()), argv.data());
        EXPECT_EQ(sim_options.developer, c.want.developer);
        EXPECT_EQ(main_is_developer(), c.want.developer);
        EXPECT_EQ(sim_options.video_code, c.want.video_code);
        EXPECT_EQ(sim_options.volume_set, c.want.volume_set);
        EXPECT_EQ(sim_options.mission, c.want.mission);
        EXPECT_EQ(sim_options.sound_device, c.want.sound_device);
        EXPECT_EQ(sim_options.optional_panels, c.want.optional_panels);
    }
    // There is no child process here, so the developer flag is put back by hand for the tests that
    // run later in this process.
    main_developer = 0;
}

// A machine with all that the start-up reads: the disc's files, preferences for video code 8 and a
// SIM.IN with mission 1. A test overwrites or removes just what it is about and then runs start_up
// in a child.
class MainStart : public v32test::GameVideoTest {
protected:
    void SetUp() override {
        v32test::GameVideoTest::SetUp();
        std::string error;
        const auto files = tools::v32_disc(&error);
        // Without the disc's files none of the tests can run, so the set-up stops here and shows
        // the builder's own message.
        ASSERT_FALSE(files.empty()) << error;
        for (const auto& f : files) put("GAME/" + f.name, f.bytes);
        prefs(8);
        SimInRecord in{};
        in.mission = 1;
        put("GAME/SIM.IN", tools::sim_in_file(in));
    }
    // Writes the whole CONTROL.PRF anew, with only the video code varying. Campaign 1 is the
    // volume that start_up selects unless a -C word overrides it.
    void prefs(uint8_t video) {
        ControlPrefs p{};
        p.campaign = 1;
        p.video_mode = video;
        p.sound_device = 6;  // the silent driver
        p.sound_on = 1;
        p.music_on = 1;
        put("GAME/CONTROL.PRF", tools::control_prefs_file(p));
    }
    // Deletes from the host directory behind C:\GAME. The tests read the file's bytes with host
    // beforehand, so that they can put it back.
    void remove(const std::string& name) { std::filesystem::remove(root / "GAME" / name); }
    // The start-up as main_entry runs it after the marker: CONTROL.PRF,
    // the volume set, main_init.
    static void start_up(std::vector<const char*> words = {}) {
        std::vector<char*> argv = {const_cast<char*>("V32SIM.EXE")};
        for (const char* w : words) argv.push_back(const_cast<char*>(w));
        gr_saved_display_bits = gr_bios_display_bits();
        main_read_options(int16_t(argv.size()), argv.data());
        main_read_control_prefs();
        if (sim_options.volume_set != -1) control_prefs.campaign = uint8_t(sim_options.volume_set);
        swap_select_volume(control_prefs.campaign);
        main_init();
    }
};

// set is taken when the table is built, after start_up has run. name is for the reader of the
// list, since the child reports only the index.
struct Hook {
    const char* name;
    bool set;
};

// The hooks are pointers that the start-up has to fill in before the mission code calls through
// them; a new one belongs in this list too.
TEST_F(MainStart, AfterTheStartUpNoHookOfTheMissionCodeIsNull) {
    const int status = exit_status([] {
        start_up();
        const Hook hooks[] = {
            {"aa_gun_hook", aa_gun_hook != nullptr},
            {"ac_altitude_hook", ac_altitude_hook != nullptr},
            {"anim_alloc_hook", anim_alloc_hook != nullptr},
            {"anim_release_hook", anim_release_hook != nullptr},
            {"atk_fly_to_target_alt_hook", atk_fly_to_target_alt_hook != nullptr},
            {"atk_fly_to_target_hook", atk_fly_to_target_hook != nullptr},
            {"atk_launch_missile_hook", atk_launch_missile_hook != nullptr},
            {"atk_missile_unit_hook", atk_missile_unit_hook != nullptr},
            {"atk_patrol_hook", atk_patrol_hook != nullptr},
            {"ecm_pod_hook", ecm_pod_hook != nullptr},
            {"fatal_shutdown_hook", fatal_shutdown_hook != nullptr},
            {"gun_shell_test_hook", gun_shell_test_hook != nullptr},
            {"inp_chaff_hook", inp_chaff_hook != nullptr},
            {"inp_flare_hook", inp_flare_hook != nullptr},
            {"inp_flight_mode_hook", inp_flight_mode_hook != nullptr},
            {"inp_mouse_center_hook", inp_mouse_center_hook != nullptr},
            {"inp_panel_mode_hook", inp_panel_mode_hook != nullptr},
            {"inp_panel_poll_hook", inp_panel_poll_hook != nullptr},
            {"inp_poll_hook", inp_poll_hook != nullptr},
            {"kb_quit_hook", kb_quit_hook != nullptr},
            {"main_sound_shutdown_hook", main_sound_shutdown_hook != nullptr},
            {"msg_expand_hook", msg_expand_hook != nullptr},
            {"msg_queue_hook", msg_queue_hook != nullptr},
            {"music_no_device_hook", music_no_device_hook != nullptr},
            {"music_song_start_hook", music_song_start_hook != nullptr},
            {"music_song_stop_hook", music_song_stop_hook != nullptr},
            {"npc_hits_advance_hook", npc_hits_advance_hook != nullptr},
            {"npc_launch_at_player_hook", npc_launch_at_player_hook != nullptr},
            {"npc_weapon_vs_player_hook", npc_weapon_vs_player_hook != nullptr},
            {"pw_blast_clear_hook", pw_blast_clear_hook != nullptr},
            {"pw_blast_test_hook", pw_blast_test_hook != nullptr},
            {"pw_update_weapon_hook", pw_update_weapon_hook != nullptr},
            {"sfx_play_hook", sfx_play_hook != nullptr},
            {"smap_aa_range_hook", smap_aa_range_hook != nullptr},
            {"status_gun_heat_hook", status_gun_heat_hook != nullptr},
            {"status_gun_jammed_hook", status_gun_jammed_hook != nullptr},
            {"stores_stock_hook", stores_stock_hook != nullptr},
            {"stores_take_hook", stores_take_hook != nullptr},
            {"ts_radius_hook", ts_radius_hook != nullptr},
            {"unit_find_linked_hook", unit_find_linked_hook != nullptr},
            {"unit_link_object_hook", unit_link_object_hook != nullptr},
            {"unit_position_hook", unit_position_hook != nullptr},
            {"unit_update_all_hook", unit_update_all_hook != nullptr},
            {"vol_disk_prompt_hook", vol_disk_prompt_hook != nullptr},
            {"vol_system_error_hook", vol_system_error_hook != nullptr},
            {"wload_close_hook", wload_close_hook != nullptr},
            {"wload_drop_unfit_hook", wload_drop_unfit_hook != nullptr},
            {"wload_fill_stocks_hook", wload_fill_stocks_hook != nullptr},
            {"wload_frame_hook", wload_frame_hook != nullptr},
            {"wload_open_hook", wload_open_hook != nullptr},
            {"wload_preset_hook", wload_preset_hook != nullptr},
            // The flight's.
            {"sim_shake_hook", sim_shake_hook != nullptr},
            {"sim_reset_view_hook", sim_reset_view_hook != nullptr},
            {"sim_full_work_page_hook", sim_full_work_page_hook != nullptr},
            {"sim_player_setup_hook", sim_player_setup_hook != nullptr},
            {"sim_player_step_hook", sim_player_step_hook != nullptr},
            {"sim_gear_key_hook", sim_gear_key_hook != nullptr},
            {"sim_aircraft_down_hook", sim_aircraft_down_hook != nullptr},
            {"sim_gear_word_hook", sim_gear_word_hook != nullptr},
            {"sim_gear_down_hook", sim_gear_down_hook != nullptr},
            {"ac_anim_counters_hook", ac_anim_counters_hook != nullptr},
            {"ac_start_hook", ac_start_hook != nullptr},
            {"main_load_panel_sets_hook", main_load_panel_sets_hook != nullptr},
            {"main_free_panel_sets_hook", main_free_panel_sets_hook != nullptr},
            {"main_free_optional_set_hook", main_free_optional_set_hook != nullptr},
            {"main_alloc_empty_set_hook", main_alloc_empty_set_hook != nullptr},
            {"main_colour_scheme_hook", main_colour_scheme_hook != nullptr},
            {"main_palette_hook", main_palette_hook != nullptr},
            {"tad_init_hook", tad_init_hook != nullptr},
            {"tad_next_target_hook", tad_next_target_hook != nullptr},
            {"tad_update_hook", tad_update_hook != nullptr},
            {"hud_draw_hook", hud_draw_hook != nullptr},
            {"rwr_reset_hook", rwr_reset_hook != nullptr},
            {"rwr_clear_threats_hook", rwr_clear_threats_hook != nullptr},
            {"rwr_draw_hook", rwr_draw_hook != nullptr},
            {"rwr_symbol_hook", rwr_symbol_hook != nullptr},
            {"map_init_hook", map_init_hook != nullptr},
            {"map_draw_hook", map_draw_hook != nullptr},
            {"hud_collision_warning_hook", hud_collision_warning_hook != nullptr},
            {"hud_ir_warning_hook", hud_ir_warning_hook != nullptr},
            {"hud_radar_warning_hook", hud_radar_warning_hook != nullptr},
            {"tad_flight_ended_hook", tad_flight_ended_hook != nullptr},
        };
        // Stops at the first null, with n counted from 0: status 110 is fatal_shutdown_hook. A
        // process's exit status keeps only 8 bits, so the list can hold 156 entries before 100 + n
        // wraps.
        for (size_t i = 0; i < sizeof hooks / sizeof hooks[0]; ++i)
            if (!hooks[i].set) _exit(int(100 + i));
        // _exit leaves at once, without the exit handlers and static destructors that the child
        // has from the test program.
        _exit(0);
    });
    EXPECT_EQ(status, 0) << "status 100 + n: the n-th hook of the list is null; else the start-up failed:\n"
                         << screen_text();
}

// Sets the state directly in the modules' globals and then asks through the hooks, so a hook bound
// to the wrong function would give a different number.
TEST_F(MainStart, TheStoreAndGunHooksAnswerForTheirModules) {
    const int status = exit_status([] {
        start_up();
        // With unlimited stores off, taking a store has to lower the count, which the 3, 3, 2
        // below relies on.
        sim_in.unlimited_stores = 0;
        wload_counts[2] = 3;
        gun_heat_value = 640;
        gun_jammed_flag = 1;
        // The stock, a store taken (the count before), the stock after.
        if (stores_stock_hook(2) != 3 || stores_take_hook(2) != 3 || stores_stock_hook(2) != 2) _exit(11);
        // The two indices just outside the kinds, -1 and WLOAD_KINDS, count as no stock.
        if (stores_stock_hook(-1) != 0 || stores_stock_hook(WLOAD_KINDS) != 0) _exit(12);
        // The status screen reads the jam without a new jam test.
        if (status_gun_heat_hook() != 640 || status_gun_jammed_hook() != 1 || gun_jammed_flag != 1) _exit(13);
        // The test for 0 is needed as well: with the table not loaded both sides would be 0 and
        // agree.
        if (smap_aa_range_hook(nullptr) != aa_table.range || aa_table.range == 0) _exit(14);
        _exit(0);
    });
    EXPECT_EQ(status, 0) << screen_text();
}

// The two codes differ in one switch and its count: code 8 runs with dirty_switch 1 and
// panel_redraw_count 2, code 5 with 0 and 1. The other expected values are the same for both.
TEST_F(MainStart, TheStartUpSetsTheDisplaySwitchesAndTheTables) {
    struct Case {
        uint8_t video;
        int16_t dirty, one_colour, scheme;
        bool colour_index;  // tid.dat loaded below 256 colours
    };
    // Our driver file has the 256-colour drivers (codes 5 and 8).
    const Case cases[] = {{8, 1, 0, 1, false}, {5, 0, 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.video));
        // A fresh machine for each code, then preferences with that code, since the start-up takes
        // its video mode from CONTROL.PRF here. The exit codes 20 to 27 tell which check failed.
        restart();
        prefs(c.video);
        const int status = exit_status([c] {
            start_up();
            if (draw_state.video_mode != c.video) _exit(20);
            if (dirty_switch != c.dirty || panel_redraw_count != c.dirty + 1) _exit(21);
            if (main_one_colour_set != c.one_colour || main_colour_scheme != c.scheme) _exit(22);
            if (draw_state.reserved0[0] != 1 || draw_state.reserved0[1] != 1) _exit(23);
            // The shade table is held twice, as a pointer and as the near offset of the same
            // block, and the two have to agree.
            if (!main_shade_table || sim_shade_table != sys_near_offset(main_shade_table)) _exit(24);
            // Compares only whether the index is loaded. Both codes here have 256 colours, so it
            // has to stay null.
            if ((main_colour_index != nullptr) != c.colour_index) _exit(25);
            if (!main_palette || !disk_prompts_enabled) _exit(26);
            // cmpinf.dat came from the campaign's volume: every mission on
            // terrain 3.
            if (campaign_info.terrain[tools::kDiscMission] != tools::kDiscTerrain) _exit(27);
            _exit(0);
        });
        EXPECT_EQ(status, 0) << screen_text();
    }
}

// The mission that counts is the one left after the -S override: 9 in SIM.IN passes with -S3,
// while a good 1 is refused with -S7. Without an override 6 passes, and 7 and -1 do not.
TEST_F(MainStart, AMissionOutsideTheCampaignStopsTheStartUp) {
    struct Case {
        int16_t sim_in;
        std::vector<const char*> words;
        // The status to expect: 0 when the system error ends the program, 42 when start_up returns
        // and the override matches the option. A 43 would mean that it returned with another
        // override.
        int want;
    };
    const Case cases[] = {
        {6, {}, 42}, {7, {}, 0}, {-1, {}, 0}, {1, {"tqovr", "-S7"}, 0}, {9, {"tqovr", "-S3"}, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sim_in);
        restart();
        SimInRecord in{};
        in.mission = c.sim_in;
        put("GAME/SIM.IN", tools::sim_in_file(in));
        const int status = exit_status([&c] {
            start_up(c.words);
            _exit(snario_mission_override == sim_options.mission ? 42 : 43);
        });
        EXPECT_EQ(status, c.want);
        if (c.want == 0) {
            // The message names SIM.IN even when the bad mission came from the -S7 word.
            EXPECT_EQ(screen_row(2), "SIM:466 (SIM.IN)");
        }
    }
}

// Takes away one file at a time and looks for the message of the place that stops, with the
// missing file in the brackets. The system error ends the program with status 0, so a 42 would
// mean that start_up got through without the file.
TEST_F(MainStart, MissingFilesOfTheStartUpAreSystemErrors) {
    struct Case {
        const char* file;
        const char* line;
    };
    // VOL1.MAP is the map asked for because prefs writes campaign 1.
    const Case cases[] = {
        {"CONTROL.PRF", "MAIN:140 (CONTROL.PRF)"},
        {"SIM.IN", "MAIN:152 (SIM.IN)"},
        {"VOL1.MAP", "SWAP:121 (VOL1.MAP)"},
        {"shades.dat", "UTIL:237 (shades.dat)"},
        {"AA.DAT", "UTIL:237 (AA.DAT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        restart();
        // Kept in memory and written back at the end of the round, so that each case lacks only
        // its own file.
        const Bytes kept = host("GAME/" + std::string(c.file));
        remove(c.file);
        const int status = exit_status([] {
            start_up();
            _exit(42);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(bios_mode(), 3) << "the start-up's text mode";
        EXPECT_EQ(screen_row(0), "A system error has occured.  Please write down the");
        EXPECT_EQ(screen_row(2), c.line);
        put("GAME/" + std::string(c.file), kept);
    }
}

// The optional set comes from its file only with code 8, no -d and the file present. Otherwise the
// empty table takes its place, and a missing optnl256.BMP is no system error.
TEST_F(MainStart, TheOptionalPanelSetIsLoadedOnlyWhenAskedAndNotInCode5) {
    struct Case {
        const char* label;
        uint8_t video;
        std::vector<const char*> words;
        bool file_there;
        bool from_file;
    };
    const Case cases[] = {
        {"code 8", 8, {}, true, true},
        {"code 8 with -d", 8, {"-d"}, true, false},
        {"code 5", 5, {}, true, false},
        {"code 8, no file", 8, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        prefs(c.video);
        const Bytes kept = host("GAME/optnl256.BMP");
        if (!c.file_there) remove("optnl256.BMP");
        const int status = exit_status([&c] {
            start_up(c.words);
            // Counts the used entries of bm_sets. Only the difference across main_load_panel_sets
            // is tested, so it does not matter how many sets the start-up had registered before.
            auto registered = [] {
                int n = 0;
                for (const BitmapSetEntry& e : bm_sets) n += e.count ? 1 : 0;
                return n;
            };
            const int before = registered();
            // Registers three sets when the optional file is read and two when it is not, as the
            // empty table takes no entry in bm_sets.
            main_load_panel_sets();
            // The optional set's file is read only when it is asked for.
            if (registered() - before != (c.from_file ? 3 : 2)) _exit(35);
            // All three pointers are set either way. Without the file panel_optional_set points to
            // the empty table, so a lookup in it finds a null entry instead of going through a
            // null table.
            if (!main_ev_set || !panel_essential_set || !panel_optional_set) _exit(30);
            if (main_optional_from_file != (c.from_file ? 1 : 0)) _exit(31);
            // The empty table: 50 null entries, no bitmap.
            if (!c.from_file)
                for (int16_t i = 0; i < MAIN_EMPTY_SET_ENTRIES; ++i)
                    if (panel_optional_set[i]) _exit(32);
            if (c.from_file && bm_set_count(panel_optional_set) != 32) _exit(33);
            main_free_panel_sets();
            // Freeing also has to clear the pointers and the from-file flag, whichever kind of
            // optional table was in place.
            if (main_ev_set || panel_essential_set || panel_optional_set || main_optional_from_file) _exit(34);
            _exit(0);
        });
        EXPECT_EQ(status, 0) << screen_text();
        if (!c.file_there) put("GAME/optnl256.BMP", kept);
    }
}

// Unlike the optional set, these files have no fallback. The message has a blank in the brackets
// in place of the name, and both panel sets give the same number, so the screen does not tell
// which of the two is missing.
TEST_F(MainStart, MissingPanelSetsOrPaletteAreSystemErrors) {
    struct Case {
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"ev.bmp", "MAIN:680 ( )"},
        {"esntl256.BMP", "MAIN:680 ( )"},
        {"eCP256.PAL", "MAIN:681 ( )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        restart();
        const Bytes kept = host("GAME/" + std::string(c.file));
        remove(c.file);
        const int status = exit_status([] {
            start_up();
            main_load_panel_sets();
            // Reached only when the load went through without the file; the system error ends the
            // child earlier, with 0.
            _exit(42);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(screen_row(2), c.line);
        put("GAME/" + std::string(c.file), kept);
    }
}

// Goes one step past the start-up: snario_load reads the mission and fills the object, goal, map
// and message tables, which are compared with what our disc's mission contains.
TEST_F(MainStart, OurMissionLoadsFromTheCampaignVolume) {
    SimInRecord in{};
    in.mission = tools::kDiscMission;
    in.skip_briefing = 1;
    put("GAME/SIM.IN", tools::sim_in_file(in));
    const int status = exit_status([] {
        start_up();
        // Static so that the hook below, which can capture nothing, is able to write to it.
        static LVec3 start{};
        // Set after start_up, which binds an ac_start_hook of its own and would replace this one.
        // It only records the place handed over, so the start position can be checked below.
        ac_start_hook = [](const LVec3* at, int16_t) { start = *at; };
        snario_load();
        // The base, the aircraft, two tanks, the missile site, our M1.
        if (mission_object_count != 6) _exit(60);
        // The indices follow the order given above: 4 is the missile site, an enemy, and 5 is the
        // M1, which is not.
        if (!(mission_objects[4].kind & UNIT_ENEMY) || (mission_objects[5].kind & UNIT_ENEMY)) _exit(61);
        if (start.x != 0 || start.y != -6000 || start.z != 1200) _exit(62);
        if (snario_goal_count != 2 || snario_map_entry_count != 3) _exit(63);
        // Every radio text names the pilot by his call name.
        for (int16_t i = 0; i < snario_message_count - 1; ++i)
            if (!std::strstr(snario_string(snario_messages[i].text), "%C")) _exit(64);
        if (std::strcmp(snario_string(snario_map_entries[0].text), "ENEMY ARMOUR\\NORTH OF THE RUNWAY") != 0) _exit(65);
        _exit(0);
    });
    EXPECT_EQ(status, 0) << screen_text();
}

// The whole entry with a stand-in for the simulation's states: the set-up
// once, a dispatch a pass until it answers 0 (or Alt+Q in a pass), the
// teardown once; the code, the marker and the screen each way out leaves.
TEST_F(MainStart, TheEntryRunsTheStatesAndEndsEachWayWithItsCodeAndMarker) {
    struct Case {
        const char* label;
        std::vector<const char*> words;
        bool quit;  // Alt+Q in the third pass
        int status;
        uint16_t marker;
        // teardowns is how often the teardown hook runs, and mode is the BIOS video mode left at
        // the end: 0x13 is the 256-colour picture, 3 is text.
        uint8_t teardowns, mode;
    };
    // Both normal ends run the teardown and leave LAUNCH_END. Alt+Q goes out from within the poll,
    // so the teardown hook does not run and the marker is left at 0.
    const Case cases[] = {
        {"a normal end keeps the simulator's picture", {}, false, 1, LAUNCH_END, 1, 0x13},
        {"the developer's end is silent, in text mode", {"tqovr"}, false, 0, LAUNCH_END, 1, 3},
        {"Alt+Q in flight", {}, true, 255, 0, 0, 3},
    };
    // Byte counters in the emulated machine's low memory. The hooks run in the child, whose
    // ordinary variables are lost when it ends, but the parent can still read these afterwards.
    constexpr uint32_t kSetups = 0x4FC, kPasses = 0x4FD, kTeardowns = 0x4FE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        for (uint32_t a : {kSetups, kPasses, kTeardowns}) pc::pokeb(a, 0);
        // The marker starts at LAUNCH_START, so the value checked at the end must have been
        // written on the way out.
        pc::pokew(LAUNCH_MARKER_ADDRESS, LAUNCH_START);
        static bool quit;
        // Copied to the static because the dispatch hook cannot capture c, and done before the
        // child starts so that the child sees it.
        quit = c.quit;
        const int status = exit_status([&c] {
            main_sim_setup_hook = [] { pc::pokeb(kSetups, uint8_t(pc::peekb(kSetups) + 1)); };
            main_sim_teardown_hook = [] { pc::pokeb(kTeardowns, uint8_t(pc::peekb(kTeardowns) + 1)); };
            // Answers 1 for passes 1 to 4 and 0 at the fifth, so a normal run counts five. With
            // quit, the third pass presses Alt and Q and still answers 1; the next poll then ends
            // the program and the count stays at 3.
            main_sim_dispatch_hook = [](int16_t, int16_t, int16_t, int16_t) -> int16_t {
                const uint8_t pass = uint8_t(pc::peekb(kPasses) + 1);
                pc::pokeb(kPasses, pass);
                if (quit && pass == 3) keys({0x38, 0x10});
                return pass < 5 ? 1 : 0;
            };
            std::vector<char*> argv = {const_cast<char*>("V32SIM.EXE")};
            for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
            // No _exit follows, since the status checked below has to be the code main_entry
            // itself ends with.
            main_entry(int16_t(argv.size()), argv.data());
        });
        EXPECT_EQ(status, c.status) << screen_text();
        EXPECT_EQ(pc::peekw(LAUNCH_MARKER_ADDRESS), c.marker);
        EXPECT_EQ(pc::peekb(kSetups), 1);
        EXPECT_EQ(pc::peekb(kPasses), c.quit ? 3 : 5) << "the poll after the keys quits before a 4th pass";
        EXPECT_EQ(pc::peekb(kTeardowns), c.teardowns);
        EXPECT_EQ(bios_mode(), c.mode);
    }
}

// Asking whether a file exists opens it for a moment, so the number of heap blocks has to be the
// same after two hits and a miss. A block left behind would add up with each question.
TEST_F(MainStart, TheFileTestOpensAndClosesAgain) {
    const int status = exit_status([] {
        start_up();
        const int before = sys_heap_blocks();
        if (main_file_exists("MODEL.DAT") != 1 || main_file_exists("cmpinf.dat") != 1) _exit(50);
        if (main_file_exists("NOSUCH.DAT") != 0) _exit(51);
        if (sys_heap_blocks() != before) _exit(52);
        _exit(0);
    });
    EXPECT_EQ(status, 0) << screen_text();
}

}  // namespace
