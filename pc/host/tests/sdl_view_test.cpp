// The window as a person meets it: the picture fits the window at 4:3 (or
// square pixels) by whole multiples where it can; the window's own pixels,
// read back from SDL, are the headless capture's scaled; host keys reach
// the program as set-1 scan codes, with the combinations for Ctrl-Break and
// Print Screen and the PC's key repeat; and pcrun's window ends with the
// chain and hands on its exit code. Tests that need a display skip without
// one (CI runs them under Xvfb).
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/io/input_ring.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/render.h"
#include "pc/bios/vga_bios.h"
#include "pc/io/viewer.h"
#include "tools/machine/link_file.h"

#include "pc/testing/machine_fixture.h"
#include "pc/testing/pcrun_runner.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// No sound card in a test: SDL's silent driver, unless the caller chose one.
const bool kQuietSound = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

struct FitCase {
    const char* label;
    int win_w, win_h, w, h;
    bool square;
    pc::ViewRect expect;
};

TEST(ViewerFit, PicturesKeepTheirShapeByWholeMultiplesWhereTheWindowAllows) {
    const FitCase cases[] = {
        {"mode 13h, 4:3, three times across", 960, 720, 320, 200, false, {0, 0, 960, 720}},
        {"mode 13h, 4:3, a wide window centres it", 1280, 720, 320, 200, false, {160, 0, 960, 720}},
        {"mode 13h, 4:3, not a whole multiple: largest multiple", 1000, 800, 320, 200, false,
         {20, 40, 960, 720}},
        {"mode 13h, square pixels", 960, 720, 320, 200, true, {0, 60, 960, 600}},
        {"text 720x400, 4:3 once", 960, 720, 720, 400, false, {120, 90, 720, 540}},
        {"640x480 into a smaller window: scaled down", 400, 300, 640, 480, false, {0, 0, 400, 300}},
        {"a window too tall: width decides", 640, 1000, 640, 400, false, {0, 260, 640, 480}},
        {"no window", 0, 0, 320, 200, false, {0, 0, 0, 0}},
        {"no picture", 640, 480, 0, 0, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        pc::ViewRect r = pc::viewer_fit(c.win_w, c.win_h, c.w, c.h, c.square);
        EXPECT_EQ(r.x, c.expect.x) << c.label;
        EXPECT_EQ(r.y, c.expect.y) << c.label;
        EXPECT_EQ(r.w, c.expect.w) << c.label;
        EXPECT_EQ(r.h, c.expect.h) << c.label;
    }
}

// The bytes the program's keyboard handler reads from port 60h.
std::vector<uint8_t> kbd_bytes;
void kbd_handler(pc::Regs&) {
    kbd_bytes.push_back(pc::inb(0x60));
    pc::outb(0x20, 0x20);
}

class Window : public pc_test::MachineTest {
protected:
    void SetUp() override {
        if (!pc::display_present()) GTEST_SKIP() << "no display (run under xvfb-run)";
        MachineTest::SetUp();
    }
    void TearDown() override {
        viewer.reset();
        MachineTest::TearDown();
    }
    void open(bool square = false) {
        viewer = std::make_unique<pc::Viewer>();
        pc::ViewerOptions o;
        o.program = "TEST";
        o.square_pixels = square;
        o.mouse = true;
        o.sound = true;
        std::string error;
        ASSERT_TRUE(viewer->open(pc::image(), o, &error)) << error;
        pc::input_ring_internal::connect();  // as if the program attached now
    }
    static void run_for(uint64_t ps) {
        uint64_t end = pc::now_ps() + ps;
        while (pc::now_ps() < end) pc::idle();
    }
    // A known picture: mode 13h, a pattern of every colour, a palette of
    // our own.
    static void draw_test_picture() {
        ASSERT_TRUE(pc::video_set_mode(0x13));
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 320; ++x)
                pc::pokeb(0xA0000 + y * 320 + x, uint8_t((x / 5) ^ (y * 3)));
        pc::outb(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            pc::outb(0x3C9, uint8_t(i & 63));
            pc::outb(0x3C9, uint8_t((i * 7) & 63));
            pc::outb(0x3C9, uint8_t(63 - (i & 63)));
        }
    }
    static void push_key(SDL_Scancode s, bool down, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = s;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // The viewer takes what the host sent, and the program its safe points.
    std::vector<uint8_t> keys_reaching_the_program() {
        kbd_bytes.clear();
        pc::FarPtr old9 = pc::get_vector(0x09);
        pc::cli();
        pc::set_vector(0x09, pc::make_stub(kbd_handler));
        pc::sti();
        for (int i = 0; i < 4; ++i) viewer->step(0);
        run_for(50 * pc::kPsPerMs);
        pc::set_vector(0x09, old9);
        return kbd_bytes;
    }
    std::unique_ptr<pc::Viewer> viewer;
};

TEST_F(Window, TheWindowsPixelsAreTheHeadlessCaptureScaled) {
    for (bool square : {false, true}) {
        SCOPED_TRACE(square ? "square pixels" : "4:3");
        open(square);
        draw_test_picture();
        run_for(40 * pc::kPsPerMs);  // retraces: the frames the window takes
        ASSERT_GT(pc::frame_counter(), 0u);
        for (int i = 0; i < 5 && viewer->shown_frame() != pc::frame_counter(); ++i) viewer->step(10);
        auto capture = std::make_unique<pc::FrameBuffer>();
        pc::render_now(*capture);  // what the PNG capture writes
        ASSERT_EQ(capture->h.width, 320u);
        ASSERT_EQ(capture->h.height, 200u);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        ASSERT_TRUE(viewer->read_window(&rgb, &w, &h));
        pc::ViewRect r = viewer->picture_rect();
        ASSERT_GT(r.w, 0);
        EXPECT_EQ(r.w % 320, 0) << "a whole multiple across";
        if (square)
            EXPECT_EQ(r.h, r.w * 200 / 320);
        else
            EXPECT_EQ(r.w * 3, r.h * 4);
        size_t wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* got = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                uint8_t want[3] = {0, 0, 0};  // the border
                if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                    uint32_t sx = uint32_t(x - r.x) * 320 / uint32_t(r.w);
                    uint32_t sy = uint32_t(y - r.y) * 200 / uint32_t(r.h);
                    const uint8_t* p = capture->h.palette[capture->pixels[sy * 320 + sx]];
                    want[0] = p[0];
                    want[1] = p[1];
                    want[2] = p[2];
                }
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << "of " << w << "x" << h;
        EXPECT_NE(viewer->title().find("TEST"), std::string::npos) << viewer->title();
        EXPECT_NE(viewer->title().find("Ctrl+Alt+G"), std::string::npos) << viewer->title()
            << ": the title says how the mouse is given back";
        viewer.reset();
    }
}

TEST_F(Window, HostKeysReachTheProgramAsSet1ScanCodes) {
    open();
    struct Case {
        const char* label;
        SDL_Scancode key;
        uint16_t mod;
        std::vector<uint8_t> bytes;  // down then up
    };
    const Case cases[] = {
        {"A", SDL_SCANCODE_A, 0, {0x1E, 0x9E}},
        {"Enter", SDL_SCANCODE_RETURN, 0, {0x1C, 0x9C}},
        {"the grey Right arrow", SDL_SCANCODE_RIGHT, 0, {0xE0, 0x4D, 0xE0, 0xCD}},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, 0, {0xE0, 0x1C, 0xE0, 0x9C}},
        {"right Ctrl", SDL_SCANCODE_RCTRL, 0, {0xE0, 0x1D, 0xE0, 0x9D}},
        {"Print Screen", SDL_SCANCODE_PRINTSCREEN, 0, {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
        {"Pause: make and break at once", SDL_SCANCODE_PAUSE, 0, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"Ctrl+Pause is Ctrl-Break", SDL_SCANCODE_PAUSE, KMOD_LCTRL, {0xE0, 0x46, 0xE0, 0xC6}},
        {"Ctrl+Alt+B is Ctrl-Break", SDL_SCANCODE_B, KMOD_LCTRL | KMOD_LALT, {0xE0, 0x46, 0xE0, 0xC6}},
        {"Ctrl+Alt+P is Print Screen", SDL_SCANCODE_P, KMOD_LCTRL | KMOD_LALT,
         {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
        {"Ctrl+C is the key C", SDL_SCANCODE_C, KMOD_LCTRL, {0x2E, 0xAE}},
        {"Alt+Enter toggles fullscreen, not a key", SDL_SCANCODE_RETURN, KMOD_LALT, {}},
    };
    for (const auto& c : cases) {
        push_key(c.key, true, c.mod);
        push_key(c.key, false, c.mod);
        EXPECT_EQ(keys_reaching_the_program(), c.bytes) << c.label;
    }
}

TEST_F(Window, AHeldKeyRepeatsAsAPcKeyboardDoes) {
    open();
    push_key(SDL_SCANCODE_X, true);
    std::vector<uint8_t> got = keys_reaching_the_program();
    ASSERT_EQ(got, std::vector<uint8_t>{0x2D});
    // 500 ms, then about 11 a second: 800 ms held give 3 or 4 more makes.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < until) viewer->step(5);
    push_key(SDL_SCANCODE_X, false);
    got = keys_reaching_the_program();
    ASSERT_GE(got.size(), 3u);
    EXPECT_LE(got.size(), 6u);
    for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], 0x2D) << "makes only, no breaks";
    EXPECT_EQ(got.back(), 0xAD);
}

pc::Regs mouse_call(uint16_t ax) {
    pc::Regs r;
    r.ax = ax;
    pc::int86(0x33, r);
    return r;
}

TEST_F(Window, AClickTakesTheMouseItsMotionIsMickeysAndCtrlAltGGivesItBack) {
    open();
    draw_test_picture();
    run_for(40 * pc::kPsPerMs);
    viewer->step(10);
    ASSERT_EQ(mouse_call(0x0000).ax, 0xFFFF);
    pc::Regs p0 = mouse_call(0x0003);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    viewer->step(0);
    ASSERT_NE(viewer->title().find("Ctrl+Alt+G releases the mouse"), std::string::npos)
        << viewer->title();
    run_for(10 * pc::kPsPerMs);
    EXPECT_EQ(mouse_call(0x0003).bx, 0u) << "the click that takes the mouse is not the program's";
    // Across the whole picture is 640 units at the default ratio.
    pc::ViewRect r = viewer->picture_rect();
    ASSERT_GT(r.w, 0);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = r.w / 4;
    e.motion.yrel = 0;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    viewer->step(0);
    run_for(10 * pc::kPsPerMs);
    pc::Regs p = mouse_call(0x0003);
    EXPECT_EQ(int16_t(p.cx) - int16_t(p0.cx), 160);
    EXPECT_EQ(p.bx, 2u) << "the right button";
    EXPECT_EQ(int16_t(mouse_call(0x000B).cx), 160) << "mickeys";
    push_key(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
    push_key(SDL_SCANCODE_LALT, true, KMOD_LCTRL | KMOD_LALT);
    push_key(SDL_SCANCODE_G, true, KMOD_LCTRL | KMOD_LALT);
    push_key(SDL_SCANCODE_G, false, KMOD_LCTRL | KMOD_LALT);
    viewer->step(0);
    EXPECT_NE(viewer->title().find("a click takes the mouse"), std::string::npos) << viewer->title();
    run_for(10 * pc::kPsPerMs);
    EXPECT_EQ(mouse_call(0x0003).bx, 0u) << "given back: no button stays held";
}

TEST_F(Window, TheSoundIsPlayedWithLittleDelayWhateverTheProgramRanAhead) {
    open();
    // A program that ran a second ahead of the window (a burst): the
    // window plays the newest sound and keeps the delay under 50 ms.
    pc::outb(0x43, 0xB6);
    pc::outb(0x42, 0x00);
    pc::outb(0x42, 0x04);
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 3));  // the speaker sounds
    run_for(1000 * pc::kPsPerMs);
    for (int i = 0; i < 5; ++i) viewer->step(0);
    EXPECT_GT(viewer->sound_taken(), 40000u) << "the second's samples were taken";
    EXPECT_LE(viewer->queued_sound_ms(), 30u);
    // Steady: the program and the window take turns as in real time.
    uint32_t worst = 0;
    for (int i = 0; i < 50; ++i) {
        run_for(10 * pc::kPsPerMs);
        viewer->step(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        worst = std::max(worst, viewer->queued_sound_ms());
    }
    EXPECT_LT(worst, 50u);
}

TEST_F(Window, TheWindowEndsWithTheChainAndClosingItSwitchesTheChainOff) {
    // A chain that ends by itself: its status is the window's.
    open();
    pid_t pid = fork();
    if (pid == 0) _exit(5);
    EXPECT_EQ(pc::viewer_run(*viewer, pid), 5);
    // A chain that waits for ever: closing the window kills it, and
    // nothing is left running.
    open();
    pid = fork();
    if (pid == 0) {
        for (;;) pause();
    }
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pc::viewer_run(*viewer, pid), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_NE(kill(pid, 0), 0) << "the chain's process is gone";
}

class JoystickWindow : public Window {
protected:
    void SetUp() override {
        if (!pc::display_present()) GTEST_SKIP() << "no display (run under xvfb-run)";
        boot("joystick");
    }
};

TEST_F(JoystickWindow, AHostGameControllerIsStickAOfTheGamePort) {
    // Whichever window has the focus on the virtual display.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    viewer = std::make_unique<pc::Viewer>();
    pc::ViewerOptions o;
    o.joystick = true;
    std::string error;
    ASSERT_TRUE(viewer->open(pc::image(), o, &error)) << error;
    pc::input_ring_internal::connect();
    // SDL's own virtual controller stands for the host's.
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    int index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    for (int i = 0; i < 5; ++i) viewer->step(1);
    SDL_Joystick* js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    ASSERT_NE(js, nullptr) << "the viewer opened the controller";
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTY, -32768), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_B, 1), 0);
    for (int i = 0; i < 5; ++i) viewer->step(1);
    run_for(10 * pc::kPsPerMs);
    EXPECT_EQ(pc::inb(0x201) & 0x30, 0x10) << "button 2 held reads low, button 1 high";
    // Right and up: the x one-shot runs the longest, the y one the shortest.
    pc::outb(0x201, 0xFF);
    uint32_t nx = 0, ny = 0;
    for (uint32_t n = 0; n < 20000; ++n) {
        uint8_t v = pc::inb(0x201);
        nx += v & 1;
        ny += (v >> 1) & 1;
    }
    EXPECT_GT(nx, 20 * (ny + 1)) << nx << " " << ny;
    SDL_JoystickDetachVirtual(index);
}

// pcrun with the window: it comes up, shows the chain and ends with it.
class PcrunWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pc::display_present()) GTEST_SKIP() << "no display (run under xvfb-run)";
        char tmpl[] = "/tmp/pcview.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/hd");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/hd/PROBE.EXE", "dos_probe", &error)) << error;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // The display stays: a window may come up.
    pc_test::PcrunRun pcrun(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        pc_test::Start start;
        start.keep_display = true;
        start.env = env;
        return pc_test::run_pcrun(args, {}, start);
    }
    std::string dir_;
};

// A window nobody can see is no window: SDL's offscreen driver is refused.
TEST_F(PcrunWindow, ADriverThatShowsNoWindowIsRefused) {
    pc_test::PcrunRun r = pcrun({"--window", "--drive", "C=" + dir_ + "/hd", "PROBE.EXE", "exit", "7"},
                                {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("pcrun: --window: cannot open a window on DISPLAY="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("offscreen"), std::string::npos) << r.out;
}

// No sound device (ALSA given a configuration without one): one line, not
// the sound library's search, and the run goes on as with sound.
TEST_F(PcrunWindow, NoSoundDeviceIsOneLineAndTheRunGoesOn) {
    std::string conf = dir_ + "/alsa.conf";
    FILE* f = fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    pc_test::PcrunRun r = pcrun({"--window", "--drive", "C=" + dir_ + "/hd", "PROBE.EXE", "exit", "7"},
                                {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + conf});
    EXPECT_EQ(r.status, 7) << r.out;
    EXPECT_EQ(r.out, "pcrun: no sound device: running silent\n");
}

// A display that names no server: --window ends at once, naming it; left
// to itself pcrun runs as without a display (headless here: no terminal).
TEST(PcrunNoServer, TheWindowIsRefusedAtOnceOrLeftOut) {
    char tmpl[] = "/tmp/pcview.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    fs::create_directories(dir + "/hd");
    std::string error;
    ASSERT_TRUE(tools::write_link_file(dir + "/hd/PROBE.EXE", "dos_probe", &error)) << error;
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"asked for", {"--window"}, 2, "pcrun: --window: cannot open a window on DISPLAY=:97 ("},
        {"not asked for", {}, 3, ""},
        {"a headless run", {"--headless"}, 3, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        pc_test::Start start;
        start.env = {"DISPLAY=:97"};
        std::vector<std::string> args = k.args;
        args.insert(args.end(), {"--drive", "C=" + dir + "/hd", "PROBE.EXE", "exit", "3"});
        auto t0 = std::chrono::steady_clock::now();
        pc_test::PcrunRun r = pc_test::run_pcrun(args, {}, start);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        EXPECT_EQ(r.status, k.status) << r.out;
        // The line and SDL's reason in it, or nothing.
        EXPECT_EQ(r.out.substr(0, k.out.size()), k.out);
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), k.out.empty() ? 0 : 1) << r.out;
    }
    fs::remove_all(dir);
}

TEST_F(PcrunWindow, TheWindowEndsWithTheChainAndPcrunReturnsItsCode) {
    auto t0 = std::chrono::steady_clock::now();
    pc_test::PcrunRun r = pcrun({"--window", "--drive", "C=" + dir_ + "/hd", "PROBE.EXE", "exit", "7"});
    EXPECT_EQ(r.status, 7) << r.out;
    r = pcrun({"--drive", "C=" + dir_ + "/hd", "PROBE.EXE", "exit", "0"});
    EXPECT_EQ(r.status, 0) << "a display: the window is the default\n" << r.out;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

} // namespace
