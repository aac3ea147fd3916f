// The input script: its parser (every step kind, malformed lines reported
// with their line numbers) and its runner on the machine: keys and typed
// text reaching a program through interrupts 9 and 16h at their times, a
// wait for a text on the screen, the run stopped by a bad script or by the
// bound after the script's end, the mouse and joystick steps reaching
// their devices.
#include "pc/bios/bios.h"
#include "pc/bios/bios_video.h"
#include "pc/bios/vga_text.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/core/image.h"
#include "pc/chipset/joystick.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/io/capture.h"
#include "pc/bios/mouse.h"
#include "pc/io/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times on the machine's clock are in picoseconds; the tests write them as multiples of this, so
// 1.5 s is 1500 * kMs.
constexpr uint64_t kMs = pc::kPsPerMs;

// Parses with code page 437. A failed parse is reported but does not end the test, because a
// function that returns a value cannot use ASSERT_TRUE; the caller then gets whatever steps holds.
std::vector<pc::Step> parse_ok(const std::string& src) {
    std::vector<pc::Step> steps;
    std::string error;
    EXPECT_TRUE(pc::script_parse(src, 437, &steps, &error)) << src << ": " << error;
    return steps;
}

// Each row is a script of one line, compared with the fields of the single step it gives. Defaults
// are spelled out in the expected values, such as the 50 ms hold of a press and the 30 s timeout
// of a wait for a pixel.
TEST(ScriptParser, EveryStepKind) {
    struct Case {
        const char* line;
        pc::StepKind kind;
        uint64_t at_ps, duration_ps;
        uint8_t scan;
        bool extended;
        uint16_t x, y;
        uint8_t button;
        const char* text;
    };
    // The mark of a step without "at". Zero would not do, as it is a valid time: the script's very
    // start.
    const uint64_t none = UINT64_MAX;
    // Several kinds share fields. x holds the frame count of "wait frame" and 1 or 0 for a mouse
    // button going down or up. button holds the mouse button's number, the colour of a pixel or
    // area, the mask of joystick buttons (button 2 alone is 2) or whether a drive's disk is
    // present.
    const Case cases[] = {
        {"wait 2s", pc::StepKind::Wait, none, 2000 * kMs, 0, false, 0, 0, 0, ""},
        {"wait 1.5s", pc::StepKind::Wait, none, 1500 * kMs, 0, false, 0, 0, 0, ""},
        {"WAIT 250ms", pc::StepKind::Wait, none, 250 * kMs, 0, false, 0, 0, 0, ""},
        {"wait text \"Appuyez\"", pc::StepKind::WaitText, none, 30000 * kMs, 0, false, 0, 0, 0, "Appuyez"},
        {"wait text \"Probl\xC3\xA8me\" timeout 5s", pc::StepKind::WaitText, none, 5000 * kMs, 0,
         false, 0, 0, 0, "Probl\x8Ame"},
        {"wait frame 70", pc::StepKind::WaitFrame, none, 0, 0, false, 70, 0, 0, ""},
        {"wait pixel 5 7 9", pc::StepKind::WaitPixel, none, 30000 * kMs, 0, false, 5, 7, 9, ""},
        {"wait pixel 319 199 255 timeout 2s", pc::StepKind::WaitPixel, none, 2000 * kMs, 0, false,
         319, 199, 255, ""},
        {"wait area 242 176 315 176 10", pc::StepKind::WaitArea, none, 30000 * kMs, 0, false, 242, 176, 10, ""},
        {"wait area 7 7 7 7 0 timeout 90s", pc::StepKind::WaitArea, none, 90000 * kMs, 0, false, 7, 7, 0, ""},
        {"key down Esc", pc::StepKind::KeyDown, none, 0, 0x01, false, 0, 0, 0, ""},
        {"key up lshift", pc::StepKind::KeyUp, none, 0, 0x2A, false, 0, 0, 0, ""},
        {"press Enter", pc::StepKind::Press, none, 50 * kMs, 0x1C, false, 0, 0, 0, ""},
        {"press Up for 200ms", pc::StepKind::Press, none, 200 * kMs, 0x48, true, 0, 0, 0, ""},
        {"press 0x1E", pc::StepKind::Press, none, 50 * kMs, 0x1E, false, 0, 0, 0, ""},
        {"press 0xE04B", pc::StepKind::Press, none, 50 * kMs, 0x4B, true, 0, 0, 0, ""},
        {"at 1.5s press Esc", pc::StepKind::Press, 1500 * kMs, 50 * kMs, 0x01, false, 0, 0, 0, ""},
        {"type \"Hi \\\"you\\\"\\n\"", pc::StepKind::Type, none, 0, 0, false, 0, 0, 0, "Hi \"you\"\n"},
        {"mouse move 160 100", pc::StepKind::MouseMove, none, 0, 0, false, 160, 100, 0, ""},
        {"mouse button right down", pc::StepKind::MouseButton, none, 0, 0, false, 1, 0, 1, ""},
        {"mouse button left up", pc::StepKind::MouseButton, none, 0, 0, false, 0, 0, 0, ""},
        {"mouse click middle", pc::StepKind::MouseClick, none, 0, 0, false, 0, 0, 2, ""},
        {"joystick 0 255 2", pc::StepKind::Joystick, none, 0, 0, false, 0, 255, 2, ""},
        {"joystick 128 128", pc::StepKind::Joystick, none, 0, 0, false, 128, 128, 0, ""},
        {"drive a: absent", pc::StepKind::Drive, none, 0, 0, false, 0, 0, 0, ""},
        {"drive B: present", pc::StepKind::Drive, none, 0, 0, false, 0, 0, 1, ""},
        {"screenshot title-1.menu", pc::StepKind::Screenshot, none, 0, 0, false, 0, 0, 0, "title-1.menu"},
        {"  press A   # a comment after the step", pc::StepKind::Press, none, 50 * kMs, 0x1E, false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto steps = parse_ok(c.line);
        ASSERT_EQ(steps.size(), 1u);
        const pc::Step& s = steps[0];
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.line, 1u);
        EXPECT_EQ(s.at_ps, c.at_ps);
        // For the kinds compared here, zero means that the step carries no time of its own: a
        // mouse click is parsed with 0, so its 50 ms hold is not stored in the step.
        if (c.kind != pc::StepKind::Type && c.kind != pc::StepKind::Screenshot &&
            c.kind != pc::StepKind::WaitText) {
            EXPECT_EQ(s.duration_ps, c.duration_ps);
        }
        EXPECT_EQ(s.scan, c.scan);
        EXPECT_EQ(s.extended, c.extended);
        if (c.kind == pc::StepKind::MouseMove || c.kind == pc::StepKind::Joystick || c.kind == pc::StepKind::WaitArea) {
            EXPECT_EQ(s.x, c.x);
            EXPECT_EQ(s.y, c.y);
        }
        if (c.kind == pc::StepKind::MouseButton) {
            EXPECT_EQ(s.x, c.x);  // 1 down, 0 up
        }
        EXPECT_EQ(s.button, c.button);
        EXPECT_EQ(s.text, c.text);
    }
    // The table has no columns for the far corner of an area or for the drive letter, so these are
    // parsed once more here.
    auto area = parse_ok("wait area 242 176 315 176 10");
    EXPECT_EQ(area[0].x2, 315);
    EXPECT_EQ(area[0].y2, 176);
    auto drive = parse_ok("drive a: absent");
    // A drive letter is stored in upper case however the script writes it.
    EXPECT_EQ(drive[0].drive, 'A');
}

TEST(ScriptParser, CommentsAndBlankLinesCountInLineNumbers) {
    auto steps = parse_ok("# a script\n\n   \npress A\r\n# more\nwait 1s\n");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].line, 4u);
    EXPECT_EQ(steps[1].line, 6u);
}

TEST(ScriptParser, MalformedLineIsReportedWithItsNumber) {
    struct Case {
        const char* source;
        const char* error;
    };
    // Many rows sit just past a limit: 90000s is 25 hours against the 24 allowed, 0x80 is one
    // above the highest make code, 0xE148 has a prefix other than E0h, and 4096 is one past the
    // last pixel column. A new step kind needs its own rows for missing, surplus and out-of-range
    // words.
    const Case cases[] = {
        {"press A\nfly away", "line 2: unknown step \"fly\""},
        {"wait", "line 1: expected a duration"},
        {"wait 5", "line 1: \"5\" is not a duration"},
        {"wait 5min", "line 1: \"5min\" is not a duration"},
        {"wait 1.s", "line 1: \"1.s\" is not a duration"},
        {"wait 25h", "is not a duration"},
        {"wait 90000s", "line 1: \"90000s\" is not a duration"},
        {"wait 2s 3s", "line 1: unexpected \"3s\""},
        {"\n\npress Hyper", "line 3: unknown key \"Hyper\""},
        {"press 0x80", "unknown key \"0x80\""},
        {"press 0xE148", "unknown key \"0xE148\""},
        {"press 0x1", "unknown key \"0x1\""},
        {"press A for", "line 1: expected a duration"},
        {"key sideways A", "line 1: expected \"key down\" or \"key up\""},
        {"type hello", "line 1: expected a text in double quotes"},
        {"type \"open", "line 1: a quoted text has no closing \""},
        {"type \"bad \\q\"", "line 1: unknown escape \\q"},
        {"type \"caf\xC3\xA9\"", "line 1: the US layout cannot type the byte C3h"},
        {"wait text \"\"", "line 1: the text to wait for is empty"},
        {"wait text \"\xE2\x82\xAC\"", "line 1: code page 437 has no character U+20AC"},
        {"wait text \"\xC3\"", "line 1: malformed UTF-8"},
        {"wait frame 0", "line 1: wait frame takes 1 to 65535 frames"},
        {"wait frame 70000", "is not a number of frames"},
        {"wait pixel 5 7", "line 1: expected a colour"},
        {"wait pixel 5 7 256", "line 1: \"256\" is not a colour (0 to 255)"},
        {"wait area 1 2 3 4", "line 1: expected a colour"},
        {"wait area 1 2 3", "line 1: expected a pixel row"},
        {"wait area 1 2 3 4 5 timeout", "line 1: expected a duration"},
        {"wait area 9 2 8 4 5", "line 1: the area's second corner is left of or above its first"},
        {"wait area 1 9 3 8 5", "line 1: the area's second corner is left of or above its first"},
        {"wait area 0 0 4096 1 5", "line 1: \"4096\" is not a pixel column (0 to 4095)"},
        {"mouse move 10", "line 1: expected a pixel row"},
        {"mouse move 10 5000", "line 1: \"5000\" is not a pixel row (0 to 4095)"},
        {"mouse move -1 5", "line 1: \"-1\" is not a pixel column"},
        {"mouse button thumb down", "line 1: expected left, right or middle"},
        {"mouse button left sideways", "line 1: expected down or up"},
        {"joystick 300 0", "line 1: \"300\" is not a stick position"},
        {"joystick 1 2 3", "line 1: joystick buttons are 1 and 2"},
        {"drive 1: absent", "line 1: \"1:\" is not a drive such as A:"},
        {"drive A: gone", "line 1: expected absent or present"},
        {"screenshot ../escape", "line 1: \"../escape\" is not a screenshot name"},
        {"screenshot .hidden", "is not a screenshot name"},
        {"at 2s wait 1s", "line 1: \"at\" takes a step, not a wait"},
        {"at soon press A", "line 1: \"soon\" is not a duration"},
        {"\"quoted\"", "line 1: unknown step \"quoted\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<pc::Step> steps;
        std::string error;
        EXPECT_FALSE(pc::script_parse(c.source, 437, &steps, &error));
        // The expected text is looked for inside the message, so a row may leave out the line
        // number or the tail.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A failed parse hands back no steps at all, not even the good ones before the bad line,
        // as with "press A" in the first row.
        EXPECT_TRUE(steps.empty());
    }
}

// Boots a machine for each test without a script; the test then starts its own through start.
// Virtual time moves on while the test idles or waits in a BIOS call, and the script's steps run
// during that time.
class Script : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the boot, because attaching to the machine reads both words: a value left
        // in the environment would start another script or set a bound on the run.
        unsetenv("PC_SCRIPT");
        unsetenv("PC_RUN_BOUND_MS");
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
    }
    void TearDown() override { pc::shutdown(); }

    static void start(const std::string& src) {
        std::string error;
        // A failure here leaves start but not the test that called it, which then goes on without
        // a script.
        ASSERT_TRUE(pc::script_start(src, "test", &error)) << error;
    }

    // A program reading keys through interrupt 16h, with the time each came.
    struct Key {
        // AX as interrupt 16h returns it: the scan code in the high byte, the character in the low
        // one.
        uint16_t word;
        uint64_t at_ps;
    };
    // Function 00h waits until a key is there, and the script's steps run during that wait. The
    // time is taken when the call returns, so it tells when the program got the key. Keys already
    // in the BIOS buffer come back at once with the present time. Asking for more keys than the
    // script sends would never return.
    static std::vector<Key> read_keys(size_t n) {
        std::vector<Key> keys;
        while (keys.size() < n) {
            pc::Regs r;
            r.ah = 0x00;
            pc::int86(0x16, r);
            keys.push_back({r.ax, pc::now_ps()});
        }
        return keys;
    }
};

TEST_F(Script, TypedTextReachesTheProgramThroughTheBiosAtTheTypingPace) {
    uint64_t t0 = pc::now_ps();
    start("wait 1s\ntype \"Hi, you!\"\npress Enter\n");
    // Eight typed characters and the Enter from the separate press step. Shift going down and up
    // puts no word of its own in the buffer.
    auto keys = read_keys(9);
    std::string text;
    for (const auto& k : keys) text += char(k.word & 0xFF);
    EXPECT_EQ(text, "Hi, you!\r");
    // 23h is the scan code of the H key, and 48h is the capital letter, which shows that Shift was
    // down when the key came.
    EXPECT_EQ(keys[0].word, 0x2348);  // H with Shift
    EXPECT_EQ(keys[2].word, 0x332C);  // ,
    EXPECT_EQ(keys[8].word, 0x1C0D);
    // The first key a second in, the next ones 60 ms apart (30 held, 30 between).
    EXPECT_GE(keys[0].at_ps - t0, 1000 * kMs);
    // The lower bound proves that the wait held the typing back; the 10 ms above it leave room for
    // the key's way through the keyboard and interrupt 9.
    EXPECT_LT(keys[0].at_ps - t0, 1010 * kMs);
    // Stops before the Enter, which belongs to the next step and does not follow the typing pace.
    for (size_t i = 1; i < 8; ++i) {
        uint64_t gap = keys[i].at_ps - keys[i - 1].at_ps;
        EXPECT_GE(gap, 55 * kMs) << i;
        EXPECT_LE(gap, 65 * kMs) << i;
    }
    while (!pc::script_ended()) pc::idle();
    // After the end, the position is the number of steps, one past the index of the last.
    EXPECT_EQ(pc::script_position(), 3u);
}

TEST_F(Script, AtTimesCountFromTheScriptsStartAndPressHoldsTheKey) {
    // The int 9 handler of a program that keeps a key-down table.
    static uint64_t down_at, up_at;
    // Static, like the two times, because the handler is a lambda without captures and can reach
    // no ordinary local variable.
    static pc::FarPtr old9;
    // Statics keep their values if the test is repeated in one process, so they are set back each
    // time.
    down_at = up_at = 0;
    // Read before the vector is replaced; afterwards it would give the new handler, which would
    // then chain to itself.
    old9 = pc::get_vector(0x09);
    pc::set_vector(0x09, pc::make_stub([](pc::Regs& r) {
        uint8_t code = pc::inb(0x60);
        // A break code is the make code plus 80h, so Esc gives 01h going down and 81h coming up.
        if (code == 0x01) down_at = pc::now_ps();
        if (code == 0x81) up_at = pc::now_ps();
        // Passes the interrupt on to the BIOS handler, which still has to put the keys in its
        // buffer: read_keys below takes both from there.
        pc::chain(old9, r);
    }));
    uint64_t t0 = pc::now_ps();
    // The second step has the earlier time on purpose. Steps keep their order, so A waits until
    // Esc has come up at about 1.7 s and then goes down without further delay.
    start("at 1.5s press Esc for 200ms\nat 1s press A\n");
    while (!pc::script_ended()) pc::idle();
    EXPECT_GE(down_at - t0, 1500 * kMs);
    EXPECT_LT(down_at - t0, 1505 * kMs);
    // The hold is measured between the two interrupts as the program sees them, with 5 ms of room
    // for delivery.
    EXPECT_GE(up_at - down_at, 200 * kMs);
    EXPECT_LT(up_at - down_at, 205 * kMs);
    // A time already passed runs the step at once.
    auto keys = read_keys(2);
    // Esc is read first although A has the earlier time. The A arrives as a small letter, 61h.
    EXPECT_EQ(keys[0].word, 0x011B);
    EXPECT_EQ(keys[1].word, 0x1E61);
}

TEST_F(Script, WaitsUntilATextAppearsOnTheScreen) {
    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
    // Started while the prompt is not yet on the screen, so the first checks find nothing and the
    // step has to keep looking. The prompt comes 3 s in, well within the 20 s.
    start("wait text \"Appuyez sur TAB\" timeout 20s\npress Tab\n");
    // The program shows the prompt 3 s in, then waits for TAB.
    uint64_t t0 = pc::now_ps();
    while (pc::now_ps() - t0 < 3000 * kMs) pc::idle();
    // The prompt goes on after the words sought: finding them within a longer row is enough.
    for (const char* s = "Appuyez sur TAB pour sortir"; *s; ++s) pc::bios_teletype(uint8_t(*s));
    uint64_t shown = pc::now_ps();
    auto keys = read_keys(1);
    EXPECT_EQ(keys[0].word, 0x0F09);
    // Up to 10 ms pass until the next check of the screen; the other 5 allow for the key's way to
    // the program.
    EXPECT_LE(keys[0].at_ps - shown, 15 * kMs);  // seen at the next 10 ms check
}

// In the graphics modes the text is found where the BIOS's characters draw
// it, in any colour on any other, at a text cell; text that only looks
// alike (shifted by a pixel) or in another mode's cells is not.
TEST_F(Script, WaitTextFindsTheBiosCharactersOnAGraphicsScreen) {
    struct Case {
        const char* label;
        uint8_t mode;
        int shift_x;      // pixels the drawn text is moved right after drawing
        uint8_t colour, background;
        bool found;
    } cases[] = {
        {"mode 13h", 0x13, 0, 15, 0, true},
        {"mode 13h on blue", 0x13, 0, 14, 1, true},
        {"mode 12h", 0x12, 0, 12, 0, true},
        {"mode 13h, a pixel off the cells", 0x13, 1, 15, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case needs a new machine, because a chain runs one script and a second start with
        // another text would be refused. SetUp boots it again just as the fixture does.
        pc::shutdown();
        SetUp();
        pc::Regs r;
        r.ax = c.mode;
        pc::int86(0x10, r);
        // A script is started only where the text can be found; in the other case its timeout
        // would end the whole test process.
        if (c.found) start("wait text \"GAME OVER\" timeout 1s\npress Tab\n");
        const char* text = "  GAME OVER ";
        for (int i = 0; text[i]; ++i) pc::video_draw_char(uint16_t(10 + i), 5, uint8_t(text[i]), c.colour);
        uint32_t w = c.mode == 0x13 ? 320 : 640;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = w; x-- > 0;) {
                // x runs from right to left, so with a shift of 1 each pixel is read before its
                // left neighbour's value is written over it. From left to right, the first column
                // would be smeared over the whole line. The leftmost pixels have no source and
                // take column 0.
                uint32_t from = x >= uint32_t(c.shift_x) ? x - uint32_t(c.shift_x) : 0;
                uint8_t v = pc::video_get_pixel(from, y);
                // Pixels of colour 0 become the background and the others keep the character's
                // colour, so the same pass repaints the screen and shifts the text.
                pc::video_put_pixel(x, y, v == 0 ? c.background : v);
            }
        EXPECT_EQ(pc::screen_has_text("GAME OVER"), c.found);
        // One letter differs from what is drawn, so a match needs every character of the text, not
        // just most of them.
        EXPECT_FALSE(pc::screen_has_text("GAME OVEN"));
        if (c.found) {
            auto keys = read_keys(1);
            EXPECT_EQ(keys[0].word, 0x0F09);
        }
    }
}

// Graphics programs without text: a script waits for frames (70 a second
// in mode 13h) or for a pixel to take a colour.
TEST_F(Script, WaitsForFramesAndForAPixel) {
    pc::Regs r;
    r.ax = 0x0013;
    pc::int86(0x10, r);
    uint64_t t0 = pc::now_ps();
    // The pixel's timeout counts from when that step is reached, after the Tab, and not from the
    // start of the script; the colour comes some 2 s into its 5 s.
    start("wait frame 70\npress Tab\nwait pixel 5 7 9 timeout 5s\npress Esc\n");
    auto first = read_keys(1);
    EXPECT_EQ(first[0].word, 0x0F09);
    // Dividing by 1e9 turns picoseconds into milliseconds. 70 frames take about a second, and the
    // tolerance of 16 ms is a little more than one frame of about 14.3 ms.
    EXPECT_NEAR(double(first[0].at_ps - t0) / 1e9, 1000.0, 16.0);
    // The pixel takes colour 9 two seconds later (colour 8 first is not it).
    uint64_t t1 = pc::now_ps();
    while (pc::now_ps() - t1 < 1000 * kMs) pc::idle();
    pc::video_put_pixel(5, 7, 8);
    while (pc::now_ps() - t1 < 2000 * kMs) pc::idle();
    pc::video_put_pixel(5, 7, 9);
    uint64_t shown = pc::now_ps();
    auto second = read_keys(1);
    EXPECT_EQ(second[0].word, 0x011B);
    EXPECT_LE(second[0].at_ps - shown, 15 * kMs);
}

// A wait for an area goes on at the first pixel of it in the colour,
// wherever it is: the corners count; a pixel just outside, or inside in
// another colour, does not.
TEST_F(Script, WaitsForAnyPixelOfAnArea) {
    pc::Regs r;
    r.ax = 0x0013;
    pc::int86(0x10, r);
    struct Point {
        uint16_t x, y;
    };
    struct Case {
        const char* step;
        // Painted before the hit and left on the screen, like everything else drawn here. A new
        // case must therefore have an area that holds no pixel of colour 9 from the cases before
        // it.
        std::vector<Point> misses;  // colour 9 just outside
        Point inside_other;         // colour 8 inside
        Point hit;                  // colour 9 inside
    };
    // The hits are the near corner, the far corner, a point on an area one line high, and an area
    // of a single pixel. In the last one the same pixel first takes colour 8, which must not
    // count, and then 9.
    const Case cases[] = {
        {"wait area 10 5 40 30 9", {{9, 5}, {10, 4}, {41, 30}, {40, 31}}, {25, 17}, {10, 5}},
        {"wait area 50 5 80 30 9", {{81, 30}, {80, 31}, {49, 5}}, {50, 5}, {80, 30}},
        {"wait area 100 60 299 60 9", {{99, 60}, {300, 60}, {200, 59}, {200, 61}}, {150, 60}, {287, 60}},
        {"wait area 0 0 0 0 9", {{1, 0}, {0, 1}}, {0, 0}, {0, 0}},
    };
    std::string script;
    for (const Case& c : cases) script += std::string(c.step) + " timeout 60s\n";
    // The closing wait keeps the script on step 4 while the loop checks the position after the
    // last hit. With the press straight after the areas, the position could have moved on by then.
    start(script + "wait 1s\npress Esc\n");
    uint32_t at = 0;
    // 100 ms cover about ten checks of the screen, enough to trust that a pixel which should not
    // count has been looked at and passed over.
    auto let_time_pass = [] {
        uint64_t t = pc::now_ps();
        while (pc::now_ps() - t < 100 * kMs) pc::idle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        for (const Point& p : c.misses) pc::video_put_pixel(p.x, p.y, 9);
        pc::video_put_pixel(c.inside_other.x, c.inside_other.y, 8);
        let_time_pass();
        // Still on the same step: neither the pixels around the area nor the one inside it in
        // another colour let the script go on.
        EXPECT_EQ(pc::script_position(), at);
        pc::video_put_pixel(c.hit.x, c.hit.y, 9);
        let_time_pass();
        // One step further and no more, so the next area did not match anything already on the
        // screen.
        EXPECT_EQ(pc::script_position(), ++at);
    }
    auto keys = read_keys(1);
    EXPECT_EQ(keys[0].word, 0x011B);
}

TEST_F(Script, AnAreaThatNeverTakesTheColourStopsTheRunAfterTheTimeout) {
    // The statement runs in a child process, where the idle loop has no end of its own: the runner
    // has to stop it once 2 s of virtual time are over. The message is matched as a regular
    // expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
            pc::Regs r;
            r.ax = 0x0013;
            pc::int86(0x10, r);
            start("wait area 0 0 319 199 77 timeout 2s\n");
            for (;;) pc::idle();
        },
        ::testing::ExitedWithCode(pc::kStatusMachineError),
        "input script, line 1: no pixel of \\(0, 0\\) to \\(319, 199\\) took colour 77 in time");
}

TEST_F(Script, TextThatNeverAppearsStopsTheRunAfterTheTimeout) {
    EXPECT_EXIT(
        {
            start("press A\nwait text \"READY\" timeout 2s\n");
            for (;;) pc::idle();
        },
        ::testing::ExitedWithCode(pc::kStatusMachineError),
        "input script, line 2: the text \"READY\" did not appear on the screen in time");
}

// Writes in binary, so the script's bytes and line ends reach the parser just as given. A file of
// the same name is overwritten.
std::string temp_file(const char* name, const std::string& text) {
    std::string path = ::testing::TempDir() + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

// These tests have no fixture: pc::start has to meet the variables at its own first attach. They
// are set inside the child process, so the other tests do not see them.
TEST(ScriptWords, MalformedScriptStopsTheRunAtTheStartWithItsLineNumber) {
    std::string path = temp_file("bad_script.txt", "# keys\npress A\ntype \"ok\" twice\n");
    EXPECT_EXIT(
        {
            setenv("PC_SCRIPT", path.c_str(), 1);
            setenv("PC_WATCHDOG_MS", "0", 1);
            pc::start("test");
            _exit(0);  // not reached: the run stops in start
        },
        ::testing::ExitedWithCode(pc::kStatusMachineError),
        "input script .*bad_script.txt, line 3: unexpected \"twice\"");
    // A path that leads to no file stops the run as well, instead of letting it go on without a
    // script.
    EXPECT_EXIT(
        {
            setenv("PC_SCRIPT", (path + ".missing").c_str(), 1);
            pc::start("test");
            _exit(0);
        },
        ::testing::ExitedWithCode(pc::kStatusMachineError), "cannot read the input script");
}

TEST(ScriptWords, RunBoundAfterTheScriptEndsStopsTheRun) {
    std::string path = temp_file("short_script.txt", "press A\n");
    // The script is over after one short press, and the program idles on. The bound of 500 ms
    // counts from there, and the status differs from that of a machine error, so a caller can tell
    // the two apart.
    EXPECT_EXIT(
        {
            setenv("PC_SCRIPT", path.c_str(), 1);
            setenv("PC_RUN_BOUND_MS", "500", 1);
            setenv("PC_WATCHDOG_MS", "0", 1);
            pc::start("test");
            for (;;) pc::idle();  // a program that never ends
        },
        ::testing::ExitedWithCode(pc::kStatusRunBound), "passed its bound of virtual time");
    // A bound that is not a number ends the run at the start instead of being ignored or read as
    // 0, which would turn the bound off.
    EXPECT_EXIT(
        {
            setenv("PC_SCRIPT", path.c_str(), 1);
            setenv("PC_RUN_BOUND_MS", "soon", 1);
            pc::start("test");
            _exit(0);
        },
        ::testing::ExitedWithCode(pc::kStatusMachineError), "PC_RUN_BOUND_MS is a number");
}

TEST_F(Script, MouseAndJoystickStepsReachTheirDevices) {
    // The fixture's machine is replaced, because the joystick step needs the profile with a game
    // port. TearDown shuts down the new one.
    pc::shutdown();
    pc::BootOptions o;
    o.profile = "joystick";
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::boot(o, &error)) << error;
    start("mouse move 320 100\nmouse button left down\njoystick 10 250 1 2\n");
    while (!pc::script_ended()) pc::idle();
    pc::Regs r;
    // Function 03h of interrupt 33h gives the buttons in BX and the position in CX and DX, as a
    // program would read them.
    r.ax = 0x0003;
    pc::int86(0x33, r);
    EXPECT_EQ(r.bx, 1);
    // The script speaks of pixels and the driver of its own units; comparing through the driver's
    // conversion keeps the test free of a fixed ratio.
    EXPECT_EQ(int16_t(r.cx), pc::mouse_units_x(320));
    EXPECT_EQ(int16_t(r.dx), pc::mouse_units_y(100));
    // Read from the device's state in the image, since through the port a program would have to
    // time the axes. Buttons 1 and 2 are bits 0 and 1, so both held give 3.
    const auto& j = pc::image().slot<pc::JoystickState>(pc::Slot::Joystick);
    EXPECT_EQ(j.axis[0], 10);
    EXPECT_EQ(j.axis[1], 250);
    EXPECT_EQ(j.buttons & 3, 3);
}

TEST_F(Script, AChainRunsOneScript) {
    start("wait 1s\npress A\n");
    std::string error;
    // The second script has another text than the one begun above. The refusal comes back as false
    // with a message, as a parse error would, and does not end the process.
    EXPECT_FALSE(pc::script_start("wait 2s\n", "other", &error));
    EXPECT_NE(error.find("not the one this chain began with"), std::string::npos) << error;
}

} // namespace
