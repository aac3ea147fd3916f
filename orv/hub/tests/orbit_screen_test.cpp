// The control centre's orbit and station status screens by scripted
// clicks and keys, what they leave read back: the storage station hidden
// without a module in service, the player's station never on the map, the
// computer button's sheets (the status sheet in its own frame with the
// quit button), the speed's bounds, Ctrl+T+R a day a pass, the quit
// button made where the 10,000-byte block was, everything given back; the
// satellite sheet's text with its bound; the level's station with its
// modules in service, Ctrl + left Shift switching one, the inventory
// panel's values.
#include "orv/hub/orbit.h"

#include "orv/hub/tests/screen_fixture.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "pc/core/cpu.h"
#include "tools/orv/str_writer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using hubtest::At;
using hubtest::click;
using hubtest::ScreenFixture;

// Screen points in the 320 by 200 picture that the scripts click. kEmpty has a second use besides
// clearing a selection: clicking it closes the satellite sheet and the inventory, which have no
// quit button. kQuit falls inside the button's picture, whose corner is at (72, 164).
constexpr At kMapExit{55, 180}, kComputer{102, 173}, kSpeedDown{309, 180}, kSpeedUp{309, 169}, kQuit{98, 170},
    kEmpty{20, 20}, kStatusExit{248, 190}, kInventory{296, 190};

// What the screens showed, seen at each mouse read. Packed: the block
// it lives in need not be aligned.
#pragma pack(push, 1)
struct Seen {
    // The flags in this record are only ever raised while a screen runs, so one sighting at one
    // mouse read is enough and what is drawn later cannot take it back.
    uint8_t quit_button;   // hub_quit_button's picture at (72, 164)
    uint8_t sheet_frame;   // CPTCHX2's frame at (64, 4)
    uint8_t station_box;   // the player's station pickable
    void* quit_at;         // where hub_quit_button was made
    // The day at the previous mouse read, and how often a read found a different one. Unequal days
    // count as a change, so the step from day 30 to day 1 counts like the others.
    int16_t last_day, day_changes;
    // The value of orb_frames at the latest change of day, from which the distance to the next
    // change is measured.
    uint16_t change_frames;
    uint8_t two_days_a_pass;
};
#pragma pack(pop)

// Watches a screen from inside its own loop: it sits on the mouse interrupt, so each time the
// screen asks for the mouse it looks at the picture and the state and notes them in seen. Call
// install() just before the screen, with pim_state.day already set, and set seen to null
// afterwards to stop the watching; the handler itself stays in place and goes on passing calls
// along.
struct MouseHook {
    static inline pc::FarPtr bios{};
    static inline Seen* seen = nullptr;
    static void handler(pc::Regs& r) {
        // Function 3 of interrupt 33h reads the pointer's position and buttons. Other calls pass
        // through unwatched, as do reads made with no record or before there is a screen surface
        // to look at.
        if (seen && r.ax == 3 && gx_screen) {
            if (hub_quit_button) {
                seen->quit_at = hub_quit_button;
                // The left of it: the pointer stays by the computer button.
                bool same = true;
                // Compares up to 11 rows of 20 columns, x 72 to 91, with the button's own pixels.
                // The screen steps 320 bytes a row and the button its own width; the height test
                // keeps a lower button from being read past its end.
                for (int y = 0; y < 11 && y < hub_quit_button->height; ++y)
                    for (int x = 0; x < 20; ++x)
                        same = same && gx_screen->pixels[(164 + y) * 320 + 72 + x] ==
                                           hub_quit_button->pixels[y * hub_quit_button->width + x];
                if (same) seen->quit_button = 1;
            }
            // The pixels (65, 5) and (255, 5) lie near the two ends of the frame's top edge. Both
            // must have colour 3, so that one stray pixel of that colour does not pass for the
            // frame.
            if (gx_screen->pixels[5 * 320 + 65] == 3 && gx_screen->pixels[5 * 320 + 255] == 3) seen->sheet_frame = 1;
            if (orb_hit_boxes[ORB_STATION][0] != -1) seen->station_box = 1;
            if (pim_state.day != seen->last_day) {
                // The first change has no earlier one to measure from, hence the test of
                // day_changes. The subtraction is cut to 16 bits so that it survives the counter
                // wrapping: a change at frame 65535 and the next at frame 0 are 1 apart and raise
                // the flag, while one at frame 1 is 2 apart and does not.
                if (seen->day_changes && uint16_t(orb_frames - seen->change_frames) < 2) seen->two_days_a_pass = 1;
                seen->change_frames = orb_frames;
                seen->last_day = pim_state.day;
        // Stays so unless the map makes the station pickable.
        orb_hit_boxes[ORB_STATION][0] = -1;
                ++seen->day_changes;
            }
        }
        // Hands the call on to the handler that was there before; without this the screen would
        // get no pointer position or buttons and the script's clicks would be lost.
        pc::chain(bios, r);
    }
    static Seen* install() {
        seen = stationtest::shared_record<Seen>();
        memset(seen, 0, sizeof *seen);
        // Starts from the present day so that the first mouse read is not taken for a change. A
        // test that sets the day must do so before install().
        seen->last_day = pim_state.day;
        // Stays so unless the map makes the station pickable.
        orb_hit_boxes[ORB_STATION][0] = -1;
        // The old vector has to be saved before the new one goes in, as the handler chains through
        // bios from its first call.
        bios = pc::get_vector(0x33);
        pc::set_vector(0x33, pc::make_stub(handler));
        return seen;
    }
};

// Shared set-up for the map's tests: objects at known places, the click points worked out from the
// same tables that the map uses, and a map otherwise empty.
class OrbitScreen : public ScreenFixture {
protected:
    // Where object n stands on the map.
    At where(int16_t n) {
        // orb_point is called between loading and freeing the tables, so where() can be used
        // before a run without leaving them loaded. It reads the object's orbit and position from
        // pim_state, which must be filled in first.
        orb_load_tables();
        int16_t x = 0, y = 0;
        orb_point(n, &x, &y);
        orb_free_tables();
        return {x, y};
    }
    // A satellite on orbit 2, the storage station on orbit 3.
    static void place_objects() {
        // A test calls this twice: before the run, so that where() gives the points to click, and
        // again inside it, so that the objects stand at those same points when the screen draws
        // them.
        pim_state.orbit_of[5] = 2;
        pim_state.orbit_pos[5] = 100;
        pim_state.orbit_of[ORB_STORAGE] = 3;
        pim_state.orbit_pos[ORB_STORAGE] = 200;
    }
    // Where the screen's own 10,000-byte block goes: after the tables.
    static void* block_place() {
        orb_load_tables();
        // Takes a block of the same size after the same tables and frees it at once, which leaves
        // its address as the place the screen's own block should get. The answer holds only while
        // the heap stays as it is, so it is asked for just before the screen starts.
        void* block = mem_alloc(10000);
        mem_free(block);
        orb_free_tables();
        return block;
    }
    // The map with nothing but the objects a test puts there.
    static void empty_map() {
        // Kind -2 stands for no object to show. The long countdown keeps the clock from ticking by
        // itself during a script, so a change in the date or countdown comes from what the script
        // did.
        for (int i = 0; i < PIM_ORBIT_USED; ++i) pim_state.orbit_objects[i].kind = -2;
        pim_state.time_speed = 40;
        pim_state.frame_countdown = 30000;
    }
};

TEST_F(OrbitScreen, TheComputerButtonsSheetsAndWhatIsGivenBack) {
    // Done here for where(); the run places them again after emptying the map.
    place_objects();
    const At satellite = where(5), storage = where(ORB_STORAGE);
    struct Case {
        const char* what;
        bool in_service;  // a module of the station
        std::string script;
        int16_t storage_kind;
    } cases[] = {
        {"no module: the storage station hidden, the status sheet", false,
         click(storage) + click(kComputer) + "wait 1s\n" + click(kQuit), -2},
        {"a module in service: the storage's inventory", true, click(storage) + click(kComputer) + click(kEmpty), 4},
        {"a satellite's sheet", false, click(satellite) + click(kComputer) + click(kEmpty), -2},
        {"a click on nothing clears the selection", false,
         click(satellite) + click(kEmpty) + click(kComputer) + "wait 1s\n" + click(kQuit), -2},
        {"only the exit", true, "", 4},
    };
    for (const Case& c : cases) {
        // The two seconds let the screen come up before the first click. The exit is clicked last
        // in each case, since that is what makes hub_orbit_screen return.
        const int status = run("wait 2s\n" + c.script + click(kMapExit), [&] {
            empty_map();
            place_objects();
            PimState& s = pim_state;
            // A satellite: kind 2, satellite 7, state 2, malfunction 1, the same order of values
            // as in the satellite text test below.
            s.orbit_objects[5] = {2, 7, 2, 0, 1};
            // The player's station is given a kind and an orbit, so that the -2 expected at the
            // end shows that the screen took it off the map.
            s.orbit_objects[ORB_STATION].kind = 5;
            s.orbit_of[ORB_STATION] = 4;
            // -1 is no module, 0 a module out of service and a value above 0 one in service.
            // Module 1 is there but out of service in each case, so owning modules is not enough
            // to bring up the storage station.
            for (int16_t& m : s.modules) m = -1;
            s.modules[0] = c.in_service ? 1 : 0;
            s.modules[1] = 0;
            Seen* seen = MouseHook::install();
            void* block = block_place();
            // Counted after the hook's record and the trial block, so that only what the screen
            // itself takes and fails to give back makes a difference.
            const int16_t blocks = int16_t(mem_heaps[0].count);
            hub_orbit_screen();
            // Stops the hook writing before its record is freed below.
            MouseHook::seen = nullptr;
            // The tune the screen started plays on; the clock's digits stay loaded.
            mus_stop();
            // The digits are loaded by the screen and meant to outlast it, so they are released
            // here before the blocks are compared; otherwise they would count as left behind.
            if (clock_rects) {
                spr_release_set(clock_rects, clock_sheet);
                clock_rects = nullptr;
                clock_sheet = nullptr;
            }
            check(mem_heaps[0].count == blocks, "blocks left");
            check(seen->quit_at == block, "the quit button not where the block was");
            stationtest::free_shared_record(seen);
            check(!orb_ell_x && !orb_ell_y && !orb_work && !orb_background && !hub_quit_button,
                  "the tables, surfaces or the button left");
        });
        ASSERT_EQ(status, -1) << c.what << " " << report_->failure;
        EXPECT_EQ(report_->failure, std::string()) << c.what;
        EXPECT_EQ(report_->surfaces_left, 0) << c.what;
        const PimState& s = report_->state;
        // empty_map() left the storage station at -2, so a 4 here was put there by the screen,
        // which does so only with a module in service.
        EXPECT_EQ(s.orbit_objects[ORB_STORAGE].kind, c.storage_kind) << c.what;
        EXPECT_EQ(s.orbit_objects[ORB_STATION].kind, -2) << c.what;
    }
}

// The same clicks as above, judged by what the hook saw on the screen. The wait of a second after
// the computer button gives it mouse reads while the sheet is still up.
TEST_F(OrbitScreen, WhatTheSheetsShow) {
    place_objects();
    const At satellite = where(5), storage = where(ORB_STORAGE);
    struct Case {
        const char* what;
        std::string script;
        bool quit_button, frame;
    } cases[] = {
        {"the status sheet: its frame and the quit button", click(kComputer) + "wait 1s\n" + click(kQuit), true, true},
        {"the storage station hidden: the status sheet", click(storage) + click(kComputer) + "wait 1s\n" + click(kQuit),
         true, true},
        {"a satellite's sheet: no quit button", click(satellite) + click(kComputer) + "wait 1s\n" + click(kEmpty), false,
         true},
        {"no sheet", "", false, false},
    };
    for (const Case& c : cases) {
        const int status = run("wait 2s\n" + c.script + click(kMapExit), [&] {
            empty_map();
            place_objects();
            pim_state.orbit_objects[5] = {2, 7, 2, 0, 1};
            for (int16_t& m : pim_state.modules) m = -1;
            pim_state.modules[0] = 0;
            Seen* s = MouseHook::install();
            hub_orbit_screen();
            MouseHook::seen = nullptr;
            // Compared both ways: the satellite's sheet must come up without the button's picture,
            // and the run without a sheet must show neither button nor frame.
            check(s->quit_button == c.quit_button, "the quit button's picture");
            check(s->sheet_frame == c.frame, "the sheet's frame");
            check(!s->station_box, "the player's station pickable");
            mem_free(s);
        });
        ASSERT_EQ(status, -1) << c.what << " " << report_->failure;
        EXPECT_EQ(report_->failure, std::string()) << c.what;
    }
}

// A click moves the speed by 2 and stops at -50 and 40. From -46 three clicks down give -48, -50,
// -50; from 0 one up and two down give 2, 0, -2.
TEST_F(OrbitScreen, TheSpeedStopsAtItsBoundsAndTicksAtOnce) {
    struct Case {
        int16_t from;
        std::vector<At> clicks;
        int16_t to;
    } cases[] = {
        {-46, {kSpeedDown, kSpeedDown, kSpeedDown}, -50},
        {-50, {kSpeedDown}, -50},
        {36, {kSpeedUp, kSpeedUp, kSpeedUp}, 40},
        {40, {kSpeedUp}, 40},
        {0, {kSpeedUp, kSpeedDown, kSpeedDown}, -2},
    };
    for (const Case& c : cases) {
        std::string script = "wait 2s\n";
        for (At a : c.clicks) script += click(a);
        const int status = run(script + click(kMapExit), [&] {
            empty_map();
            pim_state.time_speed = c.from;
            // Far above any speed, so a countdown of 40 or less afterwards shows that a click
            // restarted it. The cases already at a bound expect this too, though their speed does
            // not change.
            pim_state.frame_countdown = 30000;
            hub_orbit_screen();
        });
        ASSERT_EQ(status, -1) << c.from << " " << report_->failure;
        EXPECT_EQ(report_->state.time_speed, c.to) << c.from;
        // Counting down from 1 the clock ticked and counts from the speed.
        EXPECT_LE(report_->state.frame_countdown, 40) << c.from;
    }
}

// The second case leaves out R, to show that Ctrl and T alone do not move the date.
TEST_F(OrbitScreen, CtrlTRHeldIsADayAPass) {
    struct Case {
        const char* keys_down;
        bool held;
    } cases[] = {{"key down Ctrl\nkey down T\nkey down R\n", true}, {"key down Ctrl\nkey down T\n", false}};
    for (const Case& c : cases) {
        const int status = run(std::string("wait 1s\n") + c.keys_down + "wait 3s\nkey up R\nkey up T\nkey up Ctrl\n" +
                                   click(kMapExit),
                               [&] {
                                   empty_map();
                                   // The date is set before the hook goes in, which takes the
                                   // current day as its starting point.
                                   pim_state.day = 1;
                                   pim_state.month = 3;
                                   Seen* seen = MouseHook::install();
                                   hub_orbit_screen();
                                   MouseHook::seen = nullptr;
                                   check(!seen->two_days_a_pass, "two days in a pass");
                                   // The count is copied into the report because the record is
                                   // freed on the next line and the comparison is made after the
                                   // run.
                                   report_->result = seen->day_changes;
                                   stationtest::free_shared_record(seen);
                               });
        ASSERT_EQ(status, -1) << c.keys_down << report_->failure;
        EXPECT_EQ(report_->failure, std::string());
        // Days went by one a pass while the keys were held (the clock's
        // own seconds at speed 40 add none in these few seconds).
        if (c.held) {
            EXPECT_GE(report_->result, 3);
            // From 1 March into April at most (the calendar has 30 days a month).
            const PimState& st = report_->state;
            // Ties the date reached to the changes seen one by one: 3 April gives (4 - 3) * 30 + 3
            // - 1 = 32, so 32 changes must have been counted. A pass that skipped a day would
            // leave the count short.
            EXPECT_EQ((st.month - 3) * 30 + st.day - 1, report_->result);
        } else {
            EXPECT_EQ(report_->result, 0);
            EXPECT_EQ(report_->state.day, 1);
        }
    }
}

// Calls the status sheet directly, without the orbit screen around it, so the test has to supply
// the pictures and the button the screen would have made. The script needs only the quit button,
// with no map exit after it.
TEST_F(OrbitScreen, TheStatusSheetBuildsAMapWhenThereIsNone) {
    for (bool with_map : {false, true}) {
        const int status = run("wait 1s\n" + click(kQuit), [&] {
            map_up();
            orb_free_tables();
            orb_load_tables();
            // The work surface is missing in both cases; only the background differs, being
            // missing in one and present in the other.
            gx_free_surface(orb_work);
            orb_work = nullptr;
            if (!with_map) {
                gx_free_surface(orb_background);
                orb_background = nullptr;
            } else {
                // Wiped to colour 0 so that a kept background can be told from a rebuilt one,
                // which would have orbit 4's dots in colour 9.
                gx_clear(orb_background);
            }
            spr_load_set("CPTCHX", &cpt_rects, &cpt_sheet);
            hub_quit_button = gx_create_surface(19, 50, 12, 0);
            gx_clear(hub_quit_button);
            spr_load_set("CPTCHX2", &hub_sheet_frames.list, &hub_sheet_frames.sheet);
            hub_status_sheet();
            check(orb_background && orb_work, "no map after the sheet");
            // A failed check does not stop the function, so the surfaces are tested again before
            // their pixels are read.
            if (orb_background && orb_work) {
                // Built: orbit 4's dots in colour 9 in both; kept: the
                // background as it was, the work surface made from it.
                int16_t x = 0, y = 0;
                // Object 9 serves only to find a point of orbit 4. It is placed after the sheet
                // has closed, so it cannot affect what was drawn.
                pim_state.orbit_of[9] = 4;
                pim_state.orbit_pos[9] = 0;
                orb_point(9, &x, &y);
                const uint8_t dot = orb_background->pixels[y * 320 + x];
                check(dot == (with_map ? 0 : 9), "the background's dot " + std::to_string(dot));
                check(orb_work->pixels[y * 320 + x] == dot, "the work surface's dot");
            }
            // Gives back what this test made or loaded itself and clears the pointers, before
            // map_down() takes the rest.
            gx_free_surface(hub_quit_button);
            hub_quit_button = nullptr;
            spr_release_set(hub_sheet_frames.list, hub_sheet_frames.sheet);
            hub_sheet_frames = {};
            spr_release_set(cpt_rects, cpt_sheet);
            cpt_rects = nullptr;
            cpt_sheet = nullptr;
            map_down();
        });
        ASSERT_EQ(status, -1) << with_map << " " << report_->failure;
        EXPECT_EQ(report_->failure, std::string()) << with_map;
    }
}

class SatelliteText : public ScreenFixture {};

TEST_F(SatelliteText, ItsTextLessTwoCommandsThenTheStateWithinItsRoom) {
    const std::string long_body = "#JLONG\n" + std::string(600, 'x') + "\n#C2a#C3b";
    // Section 0 ends in two commands, #C2a and #C3|0/0000, which must be gone from the result;
    // section 1 has a single command; section 2 is longer than the sheet's room.
    disk->put("ZEDODERI.STR", tools::str_file({tools::str_section(0, "SAT_", 0, "#JFIRST\n#C1line\n#C2a#C3|0/0000"),
                                                tools::str_section(0, "SAT_", 1, "#JONE COMMAND"),
                                                tools::str_section(0, "SAT_", 2, long_body)}));
    // The file in use is dropped first, so that the texts come from the one just put on the disk.
    txt_free_str_file();
    txt_load_str_file("ZEDODERI");
    struct Case {
        const char* what;
        int16_t sat, state, malfunction;
        std::string text;
    } cases[] = {
        {"state 2, malfunction 1", 0, 2, 1, "#JFIRST\r\n#C1line\r\n#C2#JCommunication Malfunction\r\n]"},
        {"state 1, malfunction 2", 0, 1, 2, "#JFIRST\r\n#C1line\r\n#C3#JComputer Malfunction\r\n]"},
        {"state 3: no malfunction", 0, 3, 1, "#JFIRST\r\n#C1line\r\n#C5#JOK\r\n]"},
        {"state 0", 0, 0, 0, "#JFIRST\r\n#C1line\r\n#CF#JOUT OF ORDER\r\n]"},
        {"fewer than two commands: kept whole", 1, 3, 0, "#JONE COMMAND\r\n#C5#JOK\r\n]"},
    };
    for (const Case& c : cases) {
        // Kind 2 again, with the case's satellite number choosing the text section. In state 3 the
        // malfunction is set to 1 and must still not appear.
        pim_state.orbit_objects[9] = {2, c.sat, c.state, 0, c.malfunction};
        char out[HUB_SHEET_ROOM];
        hub_satellite_text(9, out);
        EXPECT_EQ(std::string(out), c.text) << c.what;
    }
    // A text past the room: cut, the line end and the bracket inside it.
    pim_state.orbit_objects[9] = {2, 2, 2, 0, 0};
    char out[HUB_SHEET_ROOM + 8];
    // The buffer is 8 bytes longer than the room and filled with z, so a write past the room shows
    // up as a changed byte.
    memset(out, 'z', sizeof out);
    hub_satellite_text(9, out);
    const std::string t(out);
    // The longest text that fits: the closing zero takes the last byte of the room. The line end
    // and bracket must still be there, so the cut has to leave space for them and falls among the
    // x's.
    EXPECT_EQ(t.size(), HUB_SHEET_ROOM - 1);
    EXPECT_EQ(t.substr(0, 13), "#JLONG\r\nxxxxx");
    EXPECT_EQ(t.substr(t.size() - 3), "\r\n]");
    EXPECT_EQ(out[HUB_SHEET_ROOM], 'z');
    // Numbers just below and just above the table's range give an empty text.
    hub_satellite_text(-1, out);
    EXPECT_STREQ(out, "");
    hub_satellite_text(PIM_ORBIT_USED, out);
    EXPECT_STREQ(out, "");
}

class StationStatus : public ScreenFixture {
protected:
    // The corner of part i of the level's station, taken from the table in tools, so that clicks
    // and pixel checks follow the layout of each level.
    static At part_at(int level, int i, int dx = 0) {
        const tools::HubPart p = tools::hub_station_part(level, i);
        return {p.x + dx, p.y};
    }
};

// Switching turns 0 into 1 and any value above 0 into 0: with modules 1, 0, 2, 0, 0, switching
// numbers 1 and 2 gives 1, 1, 0, 0, 0. The last case clicks where level 2 has its part 4 while
// level 5 is shown, and nothing may change.
TEST_F(StationStatus, TheLevelsStationItsSwitchesAndTheInventory) {
    // The keys are released before the exit is clicked, so that the last click is a plain one.
    const std::string switch_keys = "key down Ctrl\nkey down LShift\n", release = "key up LShift\nkey up Ctrl\n";
    auto on = [](At a) { return click({a.x + 3, a.y + 3}); };
    struct Case {
        const char* what;
        int16_t level;
        std::string script;
        std::vector<int16_t> modules;  // 0..4 after
    } cases[] = {
        {"drawn, nothing switched", 2, "", {1, 0, 2, 0, 0}},
        {"a click alone switches nothing", 2, on(part_at(2, 1)), {1, 0, 2, 0, 0}},
        {"Ctrl + left Shift on module 1 and module 2", 2,
         switch_keys + on(part_at(2, 1)) + on(part_at(2, 2)) + release, {1, 1, 0, 0, 0}},
        {"level 5's station", 5, switch_keys + on(part_at(5, 4)) + release, {1, 0, 2, 0, 1}},
        {"the level's other station is not there", 5, switch_keys + on(part_at(2, 4)) + release, {1, 0, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        const int status = run("wait 2s\n" + c.script + click(kStatusExit), [&] {
            PimState& s = pim_state;
            s.level = c.level;
            // Modules beyond the five stay at -1, which the last check uses to see that switching
            // did not reach past them.
            for (int16_t& m : s.modules) m = -1;
            const int16_t modules[5] = {1, 0, 2, 0, 0};
            memcpy(s.modules, modules, sizeof modules);
            const int16_t blocks = int16_t(mem_heaps[0].count);
            hub_station_status();
            check(mem_heaps[0].count == blocks, "blocks left");
            // In service: the sprite five further on, 6 pixels right.
            for (int i = 0; i < 5; ++i) {
                const At p = part_at(c.level, i);
                // Ten pixels right and five down from the corner lies on the part in both of its
                // drawings, even with the 6 pixel shift: colour 10 in service, 7 out. The modules
                // are read after the screen has returned, so a switched one must also have been
                // redrawn.
                const uint8_t seen = gx_screen->pixels[(p.y + 5) * 320 + p.x + 10];
                check(seen == (s.modules[i] > 0 ? 10 : 7), std::string("module ") + std::to_string(i) + " shows " +
                                                                std::to_string(seen));
            }
        });
        ASSERT_EQ(status, -1) << c.what << " " << report_->failure;
        EXPECT_EQ(report_->failure, std::string()) << c.what;
        const PimState& s = report_->state;
        EXPECT_EQ(std::vector<int16_t>(s.modules, s.modules + 5), c.modules) << c.what;
        EXPECT_EQ(s.modules[5], -1) << c.what;
    }
}

TEST_F(StationStatus, TheInventoryPanelsValues) {
    const int status = run("wait 2s\n" + click(kInventory) + "wait 500ms\n" + click(kEmpty) + click(kStatusExit), [&] {
        PimState& s = pim_state;
        // The high byte of a code is the kind of item and the low byte its number: 2 a satellite,
        // 3 a spare part, 4 an experiment, 5 a module item; 0 is an empty slot.
        const int16_t cargo[7] = {0x203, 0x20A, 0x401, 0x404, 0x302, 0x502, 0};
        memcpy(s.cargo, cargo, sizeof cargo);
        s.cargo_slots = 7;
        for (int i = 0; i < 32; ++i) s.sat_price[i] = int16_t(1000 + i);
        for (int i = 0; i < 6; ++i) {
            s.exp_price[i] = int16_t(500 + i);
            s.exp_row2[i] = 150;
        }
        for (int16_t& m : s.modules) m = -1;
        const int16_t modules[4] = {1, 0, 2, -1};
        memcpy(s.modules, modules, sizeof modules);
        // Cleared first, so that the values compared below can only come from the panel opened in
        // this run.
        memset(hub_inventory_values, 0, sizeof hub_inventory_values);
        hub_station_status();
        // Six rows of three. Satellites 3 and 10 cost 1003 + 1010 = 2013; experiments 1 and 4 cost
        // 501 + 504 = 1005, and their 150s count as 150 / 100 = 1 each, giving 2. Two modules are
        // in service; the module item in the cargo is not added to them. One spare part and two
        // experiments make the 3, and the spare part alone the 1.
        const std::vector<int32_t> want = {2, 0, 2013, 2, 2, 1005, 2, 0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0};
        check(std::vector<int32_t>(hub_inventory_values, hub_inventory_values + HUB_INVENTORY_VALUES) == want,
              "the inventory's values");
    });
    ASSERT_EQ(status, -1) << report_->failure;
    EXPECT_EQ(report_->failure, std::string());
}

}  // namespace
