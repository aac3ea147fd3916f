// The flight input poll: the mouse steering in flight, the joystick over
// the keyboard, the key commands (Shift+Tab, Enter, the repeated Tab in a
// panel, Alt+Q), the panel pointer on a slider and at its limits, DOS 2
// without the mouse; and the stick-button schemes.
#include "game_fixture.h"

#include "v32sim/game/flight.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/input.h"
#include "v32sim/game/mouse.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/sound.h"
#include "pc/bios/mouse.h"
#include "pc/chipset/joystick.h"
#include "pc/dos/dos.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Feeds raw scan codes, mouse places and stick values to the emulated machine, then checks what
// the flight input poll makes of them. The tests call inp_poll or inp_panel_poll and compare the
// returned key, flags and deflections, or the globals behind the panel pointer, with what is
// expected. A key stays down until its release code is fed, so the order of the keys calls within
// a test matters. The stick-button schemes stand apart and hand button bits straight to
// sim_button_logic.
class Input : public v32test::GameTest {
protected:
    // Puts every test in flight state with the mouse and both joysticks allowed, no panel regions
    // and the repeat timer at 0, since the tests change these globals and do not all restore them.
    void SetUp() override {
        GameTest::SetUp();
        inp_joystick1_use = inp_joystick2_use = 1;
        inp_mouse_steers = 1;
        inp_panel_state = 0;
        inp_pointer_x = inp_pointer_y = 0;
        inp_briefing = 0;
        mou_use = 1;
        panel_regions = nullptr;
        panel_region_count = 0;
        panel_selected = -1;
        sfx_enabled = 0;
        timer_countdown = 0;
        kb_install(0);
    }
    void TearDown() override {
        kb_remove();
        ms_shutdown();
        GameTest::TearDown();
    }
    struct Poll {
        int16_t key = 0, flags = 0, x = 0, y = 0;
    };
    static Poll poll() {
        Poll p;
        inp_poll(&p.key, &p.flags, &p.x, &p.y);
        return p;
    }
    // Takes pixels and stores the mouse's own units, four to a pixel: (170, 100) becomes ms_x 680
    // and ms_y 400.
    static void mouse_at(int16_t x, int16_t y) {
        ms_x = uint16_t(x * 4);
        ms_y = uint16_t(y * 4);
    }
};

// The deflection is 8 for each pixel off the centre (160, 100), held to -127..127: 170 is 10
// pixels right and gives 80, while 180 would give 160 and gives 127. At the centre no direction
// flag is set.
TEST_F(Input, TheMouseSteersInFlight) {
    ASSERT_EQ(mou_init(), 1);
    struct Case {
        int16_t px, py;
        int16_t flags, x, y;
    } cases[] = {
        {170, 100, INP_RIGHT, 80, 0},
        {180, 100, INP_RIGHT, 127, 0},
        {160, 100, 0, 0, 0},
        {150, 90, INP_LEFT | INP_UP, -80, -80},
        {0, 199, INP_LEFT | INP_DOWN, -127, 127},
    };
    for (const Case& c : cases) {
        mouse_at(c.px, c.py);
        const Poll p = poll();
        EXPECT_EQ(p.flags, c.flags) << c.px << "," << c.py;
        EXPECT_EQ(p.x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(p.y, c.y) << c.px << "," << c.py;
        // The poll puts the mouse back in the centre, so the next one measures only the movement
        // since; otherwise a single nudge would keep steering.
        EXPECT_EQ(ms_x, 160 * 4) << "centred again";
        EXPECT_EQ(ms_y, 100 * 4);
    }
    pc::mouse_set_buttons(3);
    mouse_at(160, 100);
    EXPECT_EQ(poll().flags, INP_BUTTON1 | INP_BUTTON2);
    pc::mouse_set_buttons(0);
    // In panel input mode the mouse does not steer.
    inp_panel_mode();
    mouse_at(170, 100);
    EXPECT_EQ(poll().flags, 0);
}

// mou_usable needs both a later DOS and the use flag. Under 2.11 inp_init installs nothing,
// mou_init answers 0 and the button reads as up. The second toggle at the end turns the flag on
// again.
TEST_F(Input, WithDos2TheMouseIsNeverUsed) {
    pc::dos::set_version(2, 11);
    EXPECT_EQ(mou_usable(), 0);
    inp_init();
    EXPECT_EQ(ms_installed, 0);
    EXPECT_EQ(mou_init(), 0);
    EXPECT_EQ(mou_button(0), 0);
    pc::dos::set_version(5, 0);
    EXPECT_EQ(mou_usable(), 1);
    mou_toggle();
    EXPECT_EQ(mou_usable(), 0) << "the mouse-use flag off";
    mou_toggle();
}

TEST_F(Input, TheJoystickOverridesTheKeyboard) {
    kb_remove();
    reboot("joystick");
    kb_install(0);
    // The keyboard alone: full deflection.
    keys({0x4B});
    Poll p = poll();
    EXPECT_EQ(p.flags, INP_LEFT);
    EXPECT_EQ(p.x, -127);
    EXPECT_EQ(inp_keyboard_steering, 1);
    keys({0x4D});
    p = poll();
    EXPECT_EQ(p.flags, INP_LEFT | INP_RIGHT);
    EXPECT_EQ(p.x, 0) << "both opposite keys";
    keys({0xCD});
    // A stick deflected right over the left key.
    pc::joystick_set(0, 128, 128, 0);
    stick_calibrate();
    pc::joystick_set(0, 230, 128, 1);
    p = poll();
    EXPECT_EQ(p.flags, INP_RIGHT | INP_BUTTON1);
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.x, 127) << "the stick's own deflection";
    EXPECT_EQ(inp_keyboard_steering, 0);
    // Stick use off: the keys again.
    inp_joystick_toggle();
    EXPECT_EQ(inp_joystick_enabled(), 0);
    // The stick is still over to the right with its button down, yet neither shows; the left key,
    // held since the start, steers again.
    p = poll();
    EXPECT_EQ(p.flags, INP_LEFT);
    keys({0xCB});
}

TEST_F(Input, KeyCommands) {
    // Shift+Tab.
    keys({0x2A, 0x0F, 0x8F});
    EXPECT_EQ(poll().key, INP_KEY_SHIFT_TAB);
    keys({0xAA, 0x0F, 0x8F});
    EXPECT_EQ(poll().key, INP_KEY_TAB);
    // Enter: button 2 in flight, button 1 in a panel.
    keys({0x1C});
    EXPECT_EQ(poll().flags, INP_BUTTON2);
    inp_set_panel_state();
    EXPECT_EQ(poll().flags, INP_BUTTON1);
    keys({0x9C});
    // Rudder keys only in flight.
    keys({0x33});
    EXPECT_EQ(poll().flags, 0);
    inp_set_flight_state();
    EXPECT_EQ(poll().flags, INP_RUDDER_LEFT);
    keys({0xB3});
}

TEST_F(Input, HoldingDownInAPanelRepeatsTab) {
    inp_set_panel_state();
    keys({0x50});
    EXPECT_EQ(poll().key, INP_KEY_DOWN) << "the key itself first";
    // countdown is set before the poll, key is what the poll returns and after is what it leaves.
    // The Tab comes only at 0, which also reloads 45; at 45 or 1 the poll returns no key and does
    // not touch the count.
    struct Step {
        uint16_t countdown;
        int16_t key;
        uint16_t after;
    } steps[] = {{0, INP_KEY_TAB, 45}, {45, 0, 45}, {1, 0, 1}, {0, INP_KEY_TAB, 45}};
    for (const Step& s : steps) {
        timer_countdown = s.countdown;
        EXPECT_EQ(poll().key, s.key) << s.countdown;
        EXPECT_EQ(timer_countdown, s.after) << s.countdown;
    }
    keys({0xD0, 0x48});
    // Takes the Up key itself, as the first poll did for Down, so that the next one shows the
    // repeat alone.
    poll();
    timer_countdown = 0;
    EXPECT_EQ(poll().key, INP_KEY_SHIFT_TAB) << "up repeats Shift+Tab";
    keys({0xC8});
    inp_set_flight_state();
    keys({0x50});
    poll();
    timer_countdown = 0;
    EXPECT_EQ(poll().key, 0) << "not in flight";
    keys({0xD0});
}

TEST_F(Input, AltQEndsThroughTheShutdown) {
    // The poll ends its process, here a child, so a flag in memory would be lost with it; a file
    // tells the parent that the hook ran. A leftover file is removed first, or it would pass for a
    // new one.
    const std::string marker = (std::filesystem::temp_directory_path() / "h67-sound-stopped").string();
    std::filesystem::remove(marker);
    // Static because the hook is a plain function pointer, so its lambda can capture nothing.
    static std::string path;
    path = marker;
    main_sound_shutdown_hook = [] {
        if (std::FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
    };
    keys({0x38, 0x10});
    EXPECT_EQ(exit_status([] { poll(); }), 255);
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the sound driver was shut down";
    std::filesystem::remove(marker);
    keys({0x90, 0xB8});
}

TEST_F(Input, AltKeysAndCtrlEsc) {
    static std::string queued;
    queued.clear();
    msg_queue_hook = [](const char* text, int16_t, int16_t, int16_t) -> int16_t {
        queued = text;
        return 1;
    };
    // Alt stays down for both commands, until 0xB8. SetUp left the sound effects off, so Alt+S
    // turns them on.
    keys({0x38, 0x1F, 0x9F});
    const Poll p = poll();
    EXPECT_EQ(p.key, 0) << "an Alt command takes the key";
    EXPECT_EQ(sfx_is_enabled(), 1) << "Alt+S";
    keys({0x2E, 0xAE});
    poll();
    EXPECT_EQ(queued, "      THE JOYSTICK IS NOW CENTERED");
    keys({0xB8});
    msg_queue_hook = nullptr;
    panel_icons_init();
    // The poll's own Ctrl+Esc (the keyboard's exit unbound, the key queued).
    EXPECT_EQ(exit_status([] {
                  kb_quit_hook = nullptr;
                  keys({0x1D, 0x01});
                  poll();
              }),
              255);
}

TEST_F(Input, ThePanelPointer) {
    inp_set_panel_state();
    panel_set_regions(panel_options, PANEL_OPTIONS_REGIONS);
    ASSERT_EQ(panel_selectable[panel_selected], 2);
    const int16_t x0 = inp_pointer_x;
    keys({0x4D});
    inp_panel_poll(0, 0);
    EXPECT_EQ(inp_pointer_x, x0 + 1);
    EXPECT_EQ(inp_pointer_b1, 1) << "right on a slider counts as button 1";
    inp_panel_poll(0, INP_KEY_TAB);
    EXPECT_EQ(inp_pointer_b1, 0) << "not with Tab";
    // Twenty more steps to the right are enough to reach the end: the slider is 78 wide from 70,
    // so its last place is 147.
    for (int i = 0; i < 20; ++i) inp_panel_poll(0, 0);
    EXPECT_EQ(inp_pointer_x, 70 + 78 - 1) << "kept inside the slider";
    keys({0xCD, 0x4B});
    inp_panel_poll(0, 0);
    EXPECT_EQ(inp_pointer_x, 70 + 78 - 2);
    keys({0xCB});
    // Without the keys the pointer goes anywhere, the slider selected or not.
    inp_pointer_x = 200;
    inp_panel_poll(0, 0);
    EXPECT_EQ(inp_pointer_x, 200);
    EXPECT_EQ(inp_pointer_b1, 0);
    // Buttons from the poll's flags.
    struct Case {
        int16_t flags, b1, b2;
    } cases[] = {{0, 0, 0}, {INP_BUTTON1, 1, 0}, {INP_BUTTON2, 1, 1}};
    for (const Case& c : cases) {
        inp_panel_poll(c.flags, 0);
        EXPECT_EQ(inp_pointer_b1, c.b1) << c.flags;
        EXPECT_EQ(inp_pointer_b2, c.b2) << c.flags;
    }
    // Clamped to 0..310 and 0..185.
    inp_set_flight_state();
    // The first row spells out the array type, which the plain brace lists after it take over. The
    // row 311, 186 is one step past each limit.
    for (auto [x, y, wx, wy] : {std::array<int16_t, 4>{-5, -9, 0, 0}, {400, 300, 310, 185}, {311, 186, 310, 185}}) {
        inp_pointer_x = x, inp_pointer_y = y;
        inp_panel_poll(0, 0);
        EXPECT_EQ(inp_pointer_x, wx);
        EXPECT_EQ(inp_pointer_y, wy);
    }
    // The mouse moves the pointer when it moved.
    ASSERT_EQ(mou_init(), 1);
    // Places the mouse itself, 50 pixels being 200 units; the pointer is checked after the poll
    // that follows.
    inp_mouse_move_to(50, 60);
    EXPECT_EQ(ms_x, 200);
    inp_panel_poll(0, 0);
    EXPECT_EQ(inp_pointer_x, 50);
    mouse_at(70, 80);
    inp_panel_poll(0, 0);
    EXPECT_EQ(inp_pointer_x, 70);
    EXPECT_EQ(inp_pointer_y, 80);
    inp_mouse_center();
    EXPECT_EQ(inp_pointer_x, 160);
    EXPECT_EQ(inp_mouse_steers, 1);
}

// Scheme 1 over the 16 (current, previous) pairs, from the actions all on
// but consumed 0 and the stick at the remembered place or moved.
TEST(ButtonSchemes, SchemeOneTable) {
    // now and before are button bits, 0x10 for button 1 and 0x20 for button 2. The pairs 20/20 and
    // 30/30 come twice, with the stick still and moved, which makes 18 rows of the 16 pairs.
    struct Row {
        int16_t now, before;
        bool moved;
        SimAction look, toggle, trigger;
    };
    // Each pair is active, then consumed, so used is an action still active but already spent.
    const SimAction on{1, 0}, off{0, 0}, used{1, 1}, pre{0, 1};
    (void)pre;
    // Start state for every row: look, toggle and trigger all {1, 0}.
    const Row rows[] = {
        {0x00, 0x00, false, off, off, off},     {0x00, 0x10, false, off, off, off},
        {0x00, 0x20, false, off, on, off},      {0x00, 0x30, false, off, on, off},
        {0x10, 0x20, false, off, on, on},       {0x10, 0x00, false, on, on, on},
        {0x10, 0x10, false, on, on, on},        {0x10, 0x30, false, on, on, on},
        {0x20, 0x00, false, on, on, used},      {0x20, 0x10, false, on, on, pre},
        {0x20, 0x20, true, on, used, on},       {0x20, 0x20, false, on, on, on},
        {0x20, 0x30, false, on, used, off},     {0x30, 0x00, false, on, on, used},
        {0x30, 0x10, false, on, used, on},      {0x30, 0x20, true, on, used, used},
        {0x30, 0x30, true, on, used, used},     {0x30, 0x30, false, on, used, on},
    };
    for (const Row& r : rows) {
        sim_button_mode(1);
        sim_look = sim_view_toggle = sim_trigger = on;
        sim_button_previous = r.before;
        sim_stick_kept_x = 5, sim_stick_kept_y = 5;
        sim_button_logic(r.now, r.moved ? 40 : 5, 5);
        const std::string label = std::to_string(r.now) + "/" + std::to_string(r.before);
        EXPECT_EQ(sim_look.active, r.look.active) << label;
        EXPECT_EQ(sim_look.consumed, r.look.consumed) << label;
        EXPECT_EQ(sim_view_toggle.active, r.toggle.active) << label;
        EXPECT_EQ(sim_view_toggle.consumed, r.toggle.consumed) << label;
        EXPECT_EQ(sim_trigger.active, r.trigger.active) << label;
        EXPECT_EQ(sim_trigger.consumed, r.trigger.consumed) << label;
        EXPECT_EQ(sim_button_previous, r.now) << label;
    }
    // Both buttons held from the start, the stick still: no trigger, no look.
    sim_button_mode(1);
    // Round 0 is the 30/00 row of the table and the other four are 30/30, since each call stores
    // its bits as the previous ones.
    sim_button_previous = 0;
    for (int i = 0; i < 5; ++i) {
        sim_button_logic(0x30, 7, -3);
        EXPECT_FALSE(sim_action_on(sim_trigger)) << i;
        EXPECT_FALSE(sim_action_on(sim_look)) << i;
    }
    // Scheme 0: trigger while button 1 is held, release as button 2 goes down.
    sim_button_mode(0);
    // The rounds above left 0x30. With 0x20 gone from it, the next 0x30 reads as button 2 just
    // going down, which gives the release. At the 0x20 after that, button 2 is no longer new and
    // button 1 is up, so both actions are off.
    EXPECT_EQ(sim_button_previous, 0x10) << "button 2 dropped from the previous bits";
    sim_button_logic(0x30, 0, 0);
    EXPECT_TRUE(sim_action_on(sim_trigger));
    EXPECT_TRUE(sim_action_on(sim_release));
    sim_button_logic(0x20, 0, 0);
    EXPECT_FALSE(sim_action_on(sim_trigger));
    EXPECT_FALSE(sim_action_on(sim_release));
}

}  // namespace
