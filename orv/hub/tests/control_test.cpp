// The control centre's game pieces on the hub's data: a new game at two
// levels (its figures, the orbit places, the station of STAT1 and the
// STATION table), the price tables of DATA, the contracts' deadlines over
// the SAT_ texts (also a text with fewer placeholders than contracts), the
// refund and calendar step of a return, the screen's three figures and the
// words an outside program passes; the STATION table's rows as the play
// program reads them from the same file.
#include "orv/hub/hub.h"
#include "orv/hub/tests/hub_fixture.h"
#include "orv/hub/tests/screen_fixture.h"
#include "orv/play/cockpit.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/text.h"
#include "tools/orv/str_writer.h"
#include "tools/orv/view_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class Control : public hubtest::ScreenFixture {};

TEST_F(Control, NewGameAtEachLevelCode) {
    for (int16_t level : {0, 4, 7}) {
        SCOPED_TRACE(level);
        memset(&pim_state, 0x55, sizeof pim_state);
        pim_state.level = level;
        hub_new_game();
        const PimState& s = pim_state;
        EXPECT_EQ(s.capital, 200000);
        EXPECT_EQ(s.life_support, 50);
        EXPECT_EQ(s.orbit_energy, 50);
        EXPECT_EQ(s.approach_energy, 50);
        EXPECT_EQ(s.load_total, 1450);
        EXPECT_EQ(s.launch_cost, -1500);
        EXPECT_EQ(s.time_speed, -10);
        EXPECT_EQ(s.hold_count, 0);
        EXPECT_EQ(s.cargo_slots, 4);
        EXPECT_EQ(s.used_count, 0);
        EXPECT_EQ(s.best_rank, 0);
        EXPECT_EQ(s.level, level);
        EXPECT_EQ(std::string(s.date_text), "12000001012010");
        EXPECT_EQ(s.hour * 10000 + s.minute * 100 + s.second, 120000);
        EXPECT_EQ(s.day, 1);
        EXPECT_EQ(s.month, 1);
        EXPECT_EQ(s.year, 2010);
        static const int16_t kPos[6] = {0, 66, 133, 200, 266, 333};
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(s.orbit_pos[i], kPos[i % 6] + ((i / 6) % 2 ? 33 : 0)) << i;
            EXPECT_EQ(s.orbit_of[i], i / 6);
            EXPECT_EQ(s.orbit_objects[i].kind, i == 1 ? -2 : -1) << i;
        }
        EXPECT_EQ(s.orbit_objects[24].kind, -2);
        EXPECT_EQ(s.orbit_of[24], 4);
        EXPECT_EQ(s.orbit_objects[31].malfunction, 0);
        EXPECT_EQ(s.orbit_objects[32].malfunction, 0x5555);  // past the 32 contracts: left
        for (int i = 0; i < 6; ++i) EXPECT_EQ(s.hold_items[i], -1);
        EXPECT_EQ(s.hold_items[6], 0x5555);
        EXPECT_EQ(s.crew_items[1], -1);
        for (int16_t c : s.cargo) EXPECT_EQ(c, 0);
        // STAT1's object has five parts: their rectangles are the types.
        for (int i = 0; i < tools::kHubStationParts; ++i) {
            EXPECT_EQ(s.modules[i], i == tools::hub_first_module(level) ? 1 : 0) << i;
            EXPECT_EQ(s.module_type[i], i);
        }
        EXPECT_EQ(s.modules[tools::kHubStationParts], 0);
        EXPECT_EQ(s.modules[tools::kHubStationParts + 1], -1);
        // Object 24's place is not the new game's: 0 in a fresh run.
        pim_state.orbit_pos[24] = 0;
        EXPECT_TRUE(pim_state_valid(s));
        // Its figure: one module in service of n - 1 = 5.
        EXPECT_EQ(hub_station_figure(), 20);
    }
}

// The one 3D_POS both programs read: the play program finds its docking
// and working points in it as in its own table, and the module in service
// that the control centre puts there.
TEST_F(Control, ThePositionsTableServesBothPrograms) {
    struct Table {
        const char* label;
        tools::Bytes text;
        PositionRows station, satel;
    };
    Table tables[2] = {{"the control centre's", tools::hub_positions_text(), {}, {}},
                       {"the play program's", tools::view_positions_text(), {}, {}}};
    for (Table& t : tables) {
        SCOPED_TRACE(t.label);
        disk->put("3D_POS.STR", t.text);
        txt_load_str_file("3D_POS");
        EXPECT_TRUE(sta_read_position_rows("STATION", true, &t.station));
        EXPECT_TRUE(sta_read_position_rows("SATEL", false, &t.satel));
        txt_free_str_file();
    }
    const Table &hub = tables[0], &play = tables[1];
    for (int level = 0; level < tools::kViewLevels; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(hub.station.x[level], play.station.x[level]);
        EXPECT_EQ(hub.station.y[level], play.station.y[level]);
        EXPECT_EQ(hub.station.z[level], play.station.z[level]);
        EXPECT_EQ(hub.station.w[level], tools::hub_first_module(level));
    }
    EXPECT_EQ(hub.station.z[0], 1000 + tools::kDockBefore / 5);
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(hub.satel.z[row], 1000 + tools::kRepairBefore / 5);
        EXPECT_EQ(hub.satel.z[row], play.satel.z[row]);
        EXPECT_EQ(hub.satel.x[row], play.satel.x[row]);
    }
    // And a new game reads its module in service from it.
    disk->put("3D_POS.STR", tools::hub_positions_text());
    memset(&pim_state, 0, sizeof pim_state);
    pim_state.level = 6;
    hub_new_game();
    EXPECT_EQ(pim_state.modules[tools::hub_first_module(6)], 1);
}

TEST_F(Control, PriceTablesFromData) {
    memset(&pim_state, 0, sizeof pim_state);
    hub_load_prices();
    for (int n = 0; n < 32; ++n) {
        const tools::HubPrices p = tools::hub_sat_prices(n);
        EXPECT_EQ(pim_state.sat_price[n], p.sat_price);
        EXPECT_EQ(pim_state.sat_income[n], p.sat_income);
        EXPECT_EQ(pim_state.sat_divisor[n], p.sat_divisor);
        EXPECT_EQ(pim_state.sat_film[n], p.sat_film);
    }
    EXPECT_EQ(pim_state.exp_price[5], tools::kHubExpPrice + 5);
    EXPECT_EQ(pim_state.exp_row2[0], tools::kHubExpRow2);
    EXPECT_EQ(pim_state.rep_price[2], tools::kHubRepPrice + 2);
    EXPECT_EQ(pim_state.rep_cost[1], tools::kHubRepCost + 1);
    EXPECT_EQ(pim_state.exp_reward[0], 0);
}

TEST_F(Control, DeadlinesWrittenOverThePlaceholders) {
    hub_schedule_satellites();
    bool later_years = false;
    for (int n = 0; n < 32; ++n) {
        const PimState& s = pim_state;
        EXPECT_GE(s.launch_month[n], 1);
        EXPECT_LE(s.launch_month[n], 12);
        EXPECT_GE(s.launch_year[n], 2010);
        EXPECT_LE(s.launch_year[n], 2013);
        later_years = later_years || s.launch_year[n] > 2010;
        EXPECT_EQ(s.launch_open[n], 1);
        char want[32];
        snprintf(want, sizeof want, "%02d/%04d", s.launch_month[n], s.launch_year[n]);
        const std::string body = txt_find_section(0, "SAT_", int16_t(n));
        EXPECT_NE(body.find(std::string("#C3") + want), std::string::npos) << n << ": " << body;
    }
    EXPECT_TRUE(later_years);
}

TEST_F(Control, ScheduleStopsAtTheTextsEnd) {
    // Two contracts' texts, the second's placeholder cut by the text's end.
    std::vector<tools::StrSection> sections = {tools::str_section(0, "SAT_", 0, "A |0/0000 end"),
                                               tools::str_section(0, "SAT_", 1, "B |0")};
    tools::Bytes file = tools::str_file(sections, false);
    disk->put("SHORT.STR", file);
    txt_free_str_file();
    txt_load_str_file("SHORT");
    const uint32_t size = txt_file.size;
    std::string before(txt_file.text, size);
    hub_schedule_satellites();
    std::string after(txt_file.text, size);
    char want[32];
    snprintf(want, sizeof want, "A %02d/%04d end", pim_state.launch_month[0], pim_state.launch_year[0]);
    EXPECT_NE(after.find(want), std::string::npos) << after;
    // The second placeholder takes its month only; nothing past the text.
    char month[32];
    snprintf(month, sizeof month, "B %02d", pim_state.launch_month[1]);
    EXPECT_NE(after.find(month), std::string::npos) << after;
    EXPECT_EQ(txt_file.text[size], 0);
    EXPECT_EQ(after.size(), before.size());
    for (int n = 2; n < 32; ++n) {
        EXPECT_GE(pim_state.launch_month[n], 1);
        EXPECT_LE(pim_state.launch_year[n], 2013);
        EXPECT_EQ(pim_state.launch_open[n], 1);
    }
}

TEST_F(Control, ReturnRefundsAndMovesTheCalendar) {
    static const int16_t kMonths[8] = {3, 3, 2, 0, 2, 0, 1, 1};
    for (int16_t level = 0; level < 8; ++level) EXPECT_EQ(hub_return_months(level), kMonths[level]) << level;
    EXPECT_EQ(hub_return_months(8), 0);
    pim_state.level = 4;
    pim_state.life_support = 20;
    pim_state.orbit_energy = 30;
    pim_state.approach_energy = 40;
    pim_state.capital = 100000;
    pim_state.day = 1;
    pim_state.month = 1;
    pim_state.year = 2010;
    for (int i = 0; i < 32; ++i) pim_state.launch_year[i] = 2013;  // no contract closes
    hub_return_from_mission();
    EXPECT_EQ(pim_state.month, 3);
    EXPECT_EQ(pim_state.year, 2010);
    // The refund, and no satellite to pay monthly.
    EXPECT_EQ(pim_state.capital, 109000);
}

TEST_F(Control, ScreenFigures) {
    char text[32];
    pim_state.capital = 200000;
    hub_capital_text(text);
    EXPECT_STREQ(text, ":200000");
    pim_state.capital = 123456789;
    hub_capital_text(text);
    EXPECT_STREQ(text, "3456789");

    for (int i = 0; i < PIM_ORBIT_USED; ++i) pim_state.orbit_objects[i].kind = -1;
    pim_state.sat_income[3] = 40;
    pim_state.sat_income[4] = 25;
    pim_state.orbit_objects[0] = {2, 3, 1, 0, 0};  // major breakdown: a loss
    pim_state.orbit_objects[5] = {1, 4, 3, 0, 0};  // working: a gain
    pim_state.orbit_objects[6] = {4, 3, 3, 0, 0};  // the storage station: nothing
    pim_state.orbit_objects[7] = {0, 4, 2, 0, 0};  // minor breakdown: nothing
    hub_month_income = hub_income_figure();
    EXPECT_EQ(hub_month_income, -150);
    hub_income_text(text);
    EXPECT_STREQ(text, ":::/150");
    pim_state.orbit_objects[0].state = 3;
    hub_month_income = hub_income_figure();
    hub_income_text(text);
    EXPECT_STREQ(text, "::::650");

    struct Station {
        std::vector<int16_t> modules;
        int16_t figure;
    } cases[] = {
        {{1, 0, 0, 1, 0, -1}, 50}, {{1, 1, -1}, 200}, {{1, -1}, 0}, {{-1}, 0}, {{0, 1, 1, 1, 0, 0, 0, 0, -1}, 42},
    };
    for (const Station& c : cases) {
        for (size_t i = 0; i < c.modules.size(); ++i) pim_state.modules[i] = c.modules[i];
        EXPECT_EQ(hub_station_figure(), c.figure);
    }
    pim_state.modules[0] = 1;
    pim_state.modules[1] = 0;
    pim_state.modules[2] = -1;
    hub_station_text(text);
    EXPECT_STREQ(text, "100");
    pim_state.modules[0] = 0;
    hub_station_text(text);
    EXPECT_STREQ(text, "::0");
}

TEST_F(Control, WordsFromOutsidePrograms) {
    struct Case {
        std::vector<const char*> words;
        uint8_t mode;
        int16_t kind, item;
    } cases[] = {
        {{"DVOX1"}, 0, 0, 0},
        {{"DVOX1", "HISTO"}, 1, 0, 0},
        {{"DVOX1", "SYNTH", "N=2", "M=5"}, 2, 2, 5},
        {{"DVOX1", "SYNTH", "HISTO"}, 1, 0, 0},
        {{"DVOX1", "histo", "SYNTHX", "N=70000"}, 0, int16_t(70000 - 65536), 0},
        {{"HISTO", "M=-3"}, 0, 0, -3},  // the first word is the program's
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
        hub_start_mode = 9;
        hub_parse_words(int(argv.size()), argv.data());
        EXPECT_EQ(hub_start_mode, c.mode) << c.words.size();
        EXPECT_EQ(hub_synth_kind, c.kind);
        EXPECT_EQ(hub_synth_item, c.item);
    }
}

// The control-centre screen's loop with input scripts, each in a child:
// the state as the child left it, PIM.PIM's bytes when written.
class ControlLoop : public hubtest::ScreenFixture {
protected:
    struct Seen {
        int16_t result;
        int16_t written;  // PIM.PIM's size, -1 when absent
        PimState file;    // its state
        int16_t day, month, hour, minute;
        int32_t capital;
        int16_t buttons;  // the remembered mouse buttons after the loop
    };
    Seen loop(const std::string& script, const std::function<void()>& prepare = [] {}, int expect_status = -1) {
        auto* out = stationtest::shared_record<Seen>();
        memset(out, 0, sizeof *out);
        const int status = run(script, [&] {
            hub_pointer_sprite = pointer_sprite;
            spr_load_set("SANI1", &hub_buttons.list, &hub_buttons.sheet);
            lib_config.sound_flags = SOUND_SPEAKER;
            beep_enabled = 1;
            hub_capital_flash = 0;
            disk->remove("PIM.PIM");
            prepare();
            mou_set_window(0, 160, 319, 199);
            mou_set_pos(32, 180);
            out->result = hub_loop();
            out->buttons = mou_buttons;
            mus_stop();
            const std::vector<uint8_t> pim = read_pim();
            out->written = pim.empty() && !exists_pim() ? -1 : int16_t(pim.size());
            if (pim.size() == PIM_FILE_SIZE) pim_decode(out->file, pim.data(), PIM_FILE_SIZE);
            out->day = pim_state.day;
            out->month = pim_state.month;
            out->hour = pim_state.hour;
            out->minute = pim_state.minute;
            out->capital = pim_state.capital;
            spr_release_set(hub_buttons.list, hub_buttons.sheet);
            hub_buttons = {};
        }, 90);
        EXPECT_EQ(status, expect_status) << report_->failure;
        Seen o = *out;
        stationtest::free_shared_record(out);
        return o;
    }
    bool exists_pim() const { return std::filesystem::exists(disk->path("PIM.PIM")); }
    std::vector<uint8_t> read_pim() const {
        std::ifstream f(disk->path("PIM.PIM"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    // A click on the button strip: the mouse window starts at row 160.
    static std::string at(int x, int y, const char* button = "left") {
        return "mouse move " + std::to_string(x) + " " + std::to_string(y - 160) + "\nwait 150ms\nmouse click " + button +
               "\nwait 1500ms\n";
    }
    // The file button, then the dialog's quit once it has opened.
    static std::string quit() { return at(220, 172) + "wait 5s\nmouse move 150 100\nwait 150ms\nmouse click left\nwait 3s\n"; }
};

TEST_F(ControlLoop, QuitFromTheFileDialog) {
    const Seen s = loop("wait 1s\n" + quit());
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.written, -1);
}

TEST_F(ControlLoop, APaidLaunchWritesTheState) {
    const Seen s = loop("wait 1s\n" + at(280, 180), [] {
        pim_state.capital = 200000;
        pim_state.launch_cost = -1500;
    });
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.written, int16_t(PIM_FILE_SIZE));
    EXPECT_EQ(s.file.capital, 185000);
    EXPECT_EQ(s.capital, 185000);
    EXPECT_EQ(s.buttons, 1);
}

TEST_F(ControlLoop, ARightClickLaunchIsRemembered) {
    const Seen s = loop("wait 1s\n" + at(280, 180, "right"));
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.buttons, 2);
}

TEST_F(ControlLoop, SpaceHeldAtLaunchForgetsTheButtons) {
    const Seen s = loop("wait 1s\nkey down Space\n" + at(280, 180, "right") + "key up Space\n");
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.buttons, 0);
}

TEST_F(ControlLoop, AnUnpaidLaunchFlashesTheCapital) {
    const Seen s = loop("wait 1s\n" + at(280, 180) + "wait 1s\n" + quit(), [] {
        pim_state.capital = 10000;
        pim_state.launch_cost = -1500;
    });
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.written, -1);
    EXPECT_EQ(s.capital, 10000);
    const std::vector<uint32_t> t = tones();
    int flashes6000 = 0, flashes8000 = 0;
    for (uint32_t d : t) {
        flashes6000 += d == hz(6000);
        flashes8000 += d == hz(8000);
    }
    // Each frame of the flash alternates the two beeps (the fixture's
    // frame clock is not the program's ten a second: no count of them).
    EXPECT_GE(flashes6000, 4);
    EXPECT_GE(flashes8000, 4);
    EXPECT_LE(flashes6000 - flashes8000, 1);
    EXPECT_LE(flashes8000 - flashes6000, 1);
}

TEST_F(ControlLoop, CtrlTIAdvancesWholeDaysWhileHeld) {
    const Seen s = loop("wait 1s\nkey down Ctrl\nkey down T\nkey down I\nwait 3s\nkey up I\nkey up T\nkey up Ctrl\n" +
                            quit(),
                        [] {
                            pim_state.day = 1;
                            pim_state.month = 1;
                            pim_state.hour = 12;
                            pim_state.minute = 0;
                            for (int i = 0; i < 32; ++i) pim_state.launch_year[i] = 2013;
                        });
    EXPECT_EQ(s.result, 0);
    const int days = (s.month - 1) * 30 + (s.day - 1);
    EXPECT_GE(days, 28);
    EXPECT_EQ(s.hour, 12);
    EXPECT_EQ(s.minute, 0);
    // Ctrl and T alone do nothing.
    const Seen two = loop("wait 1s\nkey down Ctrl\nkey down T\nwait 3s\nkey up T\nkey up Ctrl\n" + quit(), [] {
        pim_state.day = 1;
        pim_state.month = 1;
    });
    EXPECT_EQ(two.day, 1);
    EXPECT_EQ(two.month, 1);
}

// Held for exactly 30 passes of the loop (counted by its keyboard polls,
// one a pass), Ctrl+T+I moves the calendar 30 days, whatever a pass lasts:
// from January 1 to February 1 (the months have 30 days).
TEST_F(ControlLoop, CtrlTIForThirtyPassesIsThirtyDays) {
    const Seen s = loop("wait 5s\n" + quit(), [] {
        pim_state.day = 1;
        pim_state.month = 1;
        pim_state.hour = 12;
        pim_state.minute = 0;
        for (int i = 0; i < 32; ++i) pim_state.launch_year[i] = 2013;
        hubtest::PollHook::install([](int poll) {
            const uint8_t held = poll >= 10 && poll < 40;
            for (uint8_t scan : {0x1D, 0x14, 0x17}) kbd_keys[scan] = held;
        });
    });
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.month, 2);
    EXPECT_EQ(s.day, 1);
    EXPECT_EQ(s.hour, 12);
}

TEST_F(ControlLoop, F1EndsThroughTheGameOverRoad) {
    loop("wait 1s\npress F1\nwait 2s\n", [] { play_game_over_hook = [](int16_t) { _exit(7); }; }, 7);
}

}  // namespace

namespace {

TEST_F(ControlLoop, CountdownFromFiveToZero) {
    const int status = run("", [&] {
        lib_config.sound_flags = SOUND_SPEAKER;
        beep_enabled = 1;
        gx_fill_rect(gx_screen, 260, 0, 300, 40, 9);
        hub_countdown(0);
        check(ui_save_slots[4].picture == nullptr, "slot 4 kept");
        // The last digit taken off again: the screen as it was.
        for (int y = 0; y <= 40; ++y)
            for (int x = 260; x <= 300; ++x)
                if (gx_screen->pixels[y * 320 + x] != 9) check(false, "pixel " + std::to_string(x) + "," + std::to_string(y));
    }, 30);
    EXPECT_EQ(status, -1) << report_->failure;
    EXPECT_EQ(report_->failure[0], 0) << report_->failure;
    const std::vector<uint32_t> want = {hz(6000), hz(6000), hz(6000), hz(6000), hz(6000), hz(6000), hz(3000)};
    EXPECT_EQ(tones(), want);
}

}  // namespace
