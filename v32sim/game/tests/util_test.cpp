// The shared services of the game modules: names, whole-file loads and
// their system errors, the waits in virtual time on the countdown and the
// input devices, the clip window, the conversions, the number texts, the
// model objects and port C4h; full-screen pictures with their palettes
// and the framed box.
#include "game_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/files/mem.h"
#include "v32sim/game/sim.h"
#include "pc/core/bus.h"
#include "v32sim/game/util.h"
#include "pc/bios/mouse.h"
#include "pc/chipset/joystick.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using v32test::GameTest;
using v32test::GameFileTest;
using v32test::bytes_n;

// The extension is replaced from the first dot on, or added with a dot where there is none. The
// result holds at most UTIL_NAME_BYTES - 1 characters and its terminator: UTIL_NAME_BYTES - 3
// letters leave room for ".T" and no more. The long name has 100 letters, so its row can hold only
// while UTIL_NAME_BYTES is at most 101.
TEST(Util, ChangeExtension) {
    const std::string long_name(100, 'n');
    struct Row {
        const char* label;
        std::string name;
        const char* extension;
        std::string want;
    } rows[] = {
        {"no extension yet", "trr3V32", "TBL", "trr3V32.TBL"},
        {"from the first dot", "a.b.c", "X", "a.X"},
        {"a dot at the end", "name.", "DAT", "name.DAT"},
        {"an empty extension", "shapes.dat", "", "shapes."},
        {"a path keeps its folders", "DAT\\w1.wld", "gid", "DAT\\w1.gid"},
        {"cut to the buffer", long_name, "TBL", std::string(UTIL_NAME_BYTES - 1, 'n')},
        {"the extension cut", std::string(UTIL_NAME_BYTES - 3, 'n'), "TBL",
         std::string(UTIL_NAME_BYTES - 3, 'n') + ".T"},
    };
    for (const Row& r : rows) EXPECT_EQ(std::string(util_change_ext(r.name.c_str(), r.extension)), r.want) << r.label;
}

// The pad goes on the left until the text is as wide as asked, the sign counting as a character:
// -5 in width 4 gets two zeros, "00-5". A negative width pads nothing, and a longer number is
// never cut to the width. A width past the buffer is held to UTIL_NUMBER_BYTES - 1 characters,
// with the digits kept at the end.
TEST(Util, NumberTexts) {
    struct Row {
        const char* label;
        int32_t value;
        int16_t width;
        char pad;
        std::string want;
    };
    const Row short_rows[] = {
        {"padded with 0", 7, 4, '0', "0007"},
        {"wider than the width", 12345, 2, '0', "12345"},
        {"as wide as the width", 12345, 5, '*', "12345"},
        {"width -1", 42, -1, '0', "42"},
        {"another negative width", 42, -9, '0', "42"},
        {"blanks", 0, 3, ' ', "  0"},
        {"the pad goes before the sign", -5, 4, '0', "00-5"},
        {"the least", -32768, -1, ' ', "-32768"},
        {"the most", 32767, 6, ' ', " 32767"},
        {"a width past the buffer", 5, 200, '.', std::string(UTIL_NUMBER_BYTES - 2, '.') + "5"},
    };
    // Row carries an int32_t so that both tables share it; the short values all fit 16 bits, so
    // the cast loses nothing.
    for (const Row& r : short_rows)
        EXPECT_EQ(std::string(util_itoa_pad(int16_t(r.value), r.width, r.pad)), r.want) << r.label;
    const Row long_rows[] = {
        {"past 16 bits", 123456, 8, '0', "00123456"},
        {"the most", 2147483647, 11, ' ', " 2147483647"},
        {"the least", INT32_MIN, -1, ' ', "-2147483648"},
        {"zero plain", 0, 1, '0', "0"},
        {"a width past the buffer", -1, 1000, ' ', std::string(UTIL_NUMBER_BYTES - 3, ' ') + "-1"},
    };
    for (const Row& r : long_rows) EXPECT_EQ(std::string(util_ltoa_pad(r.value, r.width, r.pad)), r.want) << r.label;

    // Each routine has its own buffer: two texts can be used together.
    const char* a = util_itoa_pad(12, 3, '0');
    // This call has to come before either comparison: with one shared buffer it would overwrite
    // "012", and the check of a would show it.
    const char* b = util_ltoa_pad(345, 4, '0');
    EXPECT_STREQ(a, "012");
    EXPECT_STREQ(b, "0345");
}

// These rows pin the rounding as much as the factors, since the conversions don't all round alike.
// A heading is 360 less the angle in degrees, with the fraction dropped after the subtraction:
// 0x0B60 is 2912 of 65536, or 15.996 degrees, and 344.004 gives 344. Dropping it before would give
// 345. Angle 0 gives 360, not 0.
TEST(Util, Conversions) {
    struct Heading {
        uint16_t angle;
        int16_t deg;
    } headings[] = {{0, 360}, {0x4000, 270}, {0x8000, 180}, {0xC000, 90}, {1, 359}, {0xFFFF, 0}, {0x0B60, 344}};
    for (const Heading& h : headings) EXPECT_EQ(util_heading_deg(h.angle), h.deg) << h.angle;
    // A signed angle has 65536 units to the turn and rounds toward zero: 182 is 0.9998 degrees and
    // gives 0, 183 is 1.005 and gives 1, and -183 gives -1 where rounding down would give -2.
    struct Angle {
        int16_t angle, deg;
    } angles[] = {{0x4000, 90}, {-0x4000, -90}, {182, 0}, {183, 1}, {-183, -1}, {32767, 179}, {-32768, -180}};
    for (const Angle& a : angles) EXPECT_EQ(util_angle_to_deg(a.angle), a.deg) << a.angle;
    // 1640 units make a kilometre, again rounded toward zero, so -1639 gives 0.
    struct Km {
        int32_t units, km;
    } kms[] = {{1640, 1}, {1639, 0}, {-1640, -1}, {-1639, 0}, {3280000, 2000}, {INT32_MAX, 1309441}};
    for (const Km& k : kms) EXPECT_EQ(util_to_km(k.units), k.km) << k.units;
    // The factor is 3.125, and here the result rounds down: 1 gives 3, but -1 is -3.125 and gives
    // -4. At 32767 the result is 102396, so it needs more than 16 bits.
    struct Kph {
        int16_t speed;
        int32_t kph;
    } kphs[] = {{32, 100}, {1, 3}, {-1, -4}, {0, 0}, {32767, 102396}, {-32768, -102400}};
    for (const Kph& k : kphs) EXPECT_EQ(util_to_kph(k.speed), k.kph) << k.speed;
}

// Each field starts with a value other than the one expected, so a field that the call leaves
// alone fails its check. The limits are the last column and row themselves, 319 and 199, not the
// width and height.
TEST(Util, FullClip) {
    draw_state.clip_enable = 0;
    draw_state.clip_x_min = 10;
    draw_state.clip_x_max = 20;
    draw_state.clip_y_min = -4;
    draw_state.clip_y_max = 30;
    util_full_clip();
    EXPECT_EQ(draw_state.clip_enable, 1);
    EXPECT_EQ(draw_state.clip_x_min, 0);
    EXPECT_EQ(draw_state.clip_x_max, 319);
    EXPECT_EQ(draw_state.clip_y_min, 0);
    EXPECT_EQ(draw_state.clip_y_max, 199);
}

// Stands in for the shape table through ts_radius_hook. The odd 7 makes the result, 12007 for
// shape 12, differ from a zero field and from a plain multiple of the shape.
int32_t radius_of(uint16_t shape) { return int32_t(shape) * 1000 + 7; }

TEST(Util, ModelObjects) {
    ts_radius_hook = radius_of;
    // A block that held other bytes comes back zeroed.
    void* dirty = sys_malloc(sizeof(DisplayObject50));
    // This block is filled with 0xA5 and freed so that the heap hands the same memory to the next
    // request of that size. The address check further down proves that it did; without it, the
    // zero check could pass on memory that was zero anyway.
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, sizeof(DisplayObject50));
    sys_free(dirty);
    int16_t active = dobj_active_count, drawn = dobj_draw_count;
    int blocks = sys_heap_blocks();

    DisplayObject50* m = util_new_model_object(12);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<void*>(m), dirty);
    EXPECT_EQ(m->obj.shape, 12);
    EXPECT_EQ(m->obj.radius, 12007);
    // With the two fields that are meant to be set cleared in a copy, one memcmp covers the whole
    // rest of the object, and a field added later is covered too.
    DisplayObject50 rest = *m;
    rest.obj.shape = 0;
    rest.obj.radius = 0;
    DisplayObject50 zero{};
    EXPECT_EQ(std::memcmp(&rest, &zero, sizeof zero), 0);
    EXPECT_EQ(dobj_active_count, active) << "not registered";
    EXPECT_EQ(dobj_draw_count, drawn);
    EXPECT_EQ(sys_heap_blocks(), blocks + 1);
    // The object belongs to the caller, who gives it back with mem_cfree; the block count then
    // returns to its start.
    mem_cfree(m);
    EXPECT_EQ(sys_heap_blocks(), blocks);

    // A full heap answers null.
    std::vector<void*> held;
    while (void* p = sys_malloc(1000)) held.push_back(p);
    while (void* p = sys_malloc(16)) held.push_back(p);
    // The 1000-byte blocks take the bulk of the heap and the 16-byte ones the gaps between, so no
    // room is left for an object. The count after the frees also shows that the failed call kept
    // no block.
    EXPECT_EQ(util_new_model_object(3), nullptr);
    for (void* p : held) sys_free(p);
    EXPECT_EQ(sys_heap_blocks(), blocks);
    // The hook is a global and would otherwise stay set for the tests that follow.
    ts_radius_hook = nullptr;
}

// Port C4h: what was written there.
std::vector<uint8_t> c4_writes;
void c4_write(void*, uint16_t, uint8_t v) { c4_writes.push_back(v); }
// A read gives 0xFF, so a routine that wrote back what it had read would not pass for one that
// writes 0.
uint8_t c4_read(void*, uint16_t) { return 0xFF; }

// The device covers the one port for the length of the call only. The expected vector is a single
// element of value 0, so a second write fails as surely as none.
TEST_F(GameTest, PortC4Clear) {
    c4_writes.clear();
    pc::register_ports(0xC4, 1, pc::PortDevice{"c4", c4_read, c4_write, nullptr, false});
    sys_port_c4_clear();
    pc::unregister_ports(0xC4, 1);
    EXPECT_EQ(c4_writes, std::vector<uint8_t>{0});
}

// The rows reach the same 48 bytes as one item and as 24 items of 2, find the file by a name in
// lower case, and read 91 bytes from the front of a file of 200.
TEST_F(GameFileTest, WholeFileLoads) {
    put("GAME/AA.DAT", bytes_n(48, 3));
    put("GAME/PLAYER.DAT", bytes_n(200, 9));
    struct Row {
        const char* name;
        uint16_t size, count;
        uint8_t seed;
    } rows[] = {{"AA.DAT", 48, 1, 3}, {"aa.dat", 2, 24, 3}, {"PLAYER.DAT", 91, 1, 9}};
    for (const Row& r : rows) {
        uint8_t buf[300];
        // The buffer is larger than any load here and filled with 0xEE, so the byte just past the
        // load shows whether more was written.
        std::memset(buf, 0xEE, sizeof buf);
        util_load_file(buf, r.size, r.count, r.name);
        size_t n = size_t(r.size) * r.count;
        // The pattern of n bytes is compared with the front of a longer file, so bytes_n has to
        // give the same leading bytes for a seed whatever the length.
        tools::Bytes want = bytes_n(n, r.seed);
        EXPECT_EQ(tools::Bytes(buf, buf + n), want) << r.name;
        EXPECT_EQ(buf[n], 0xEE) << r.name << ": only what was asked for";
        EXPECT_EQ(vol_open_count, 0) << r.name << ": closed again";
    }
}

// The number after UTIL tells the two failures apart: 237 when the file can't be opened, 239 when
// it holds too little. Three items of 4 bytes want 12 from a file of 10, so two whole items and a
// part still count as short. The name is printed as the caller spelled it.
TEST_F(GameFileTest, WholeFileLoadsThatFail) {
    put("GAME/SHORT.DAT", bytes_n(10, 1));
    struct Case {
        const char* label;
        std::function<void()> run;
        const char* line;
    } cases[] = {
        {"a missing file", [] { uint8_t b[64]; util_load_file(b, 48, 1, "NOPE.DAT"); }, "UTIL:237 (NOPE.DAT)"},
        {"a short file", [] { uint8_t b[64]; util_load_file(b, 48, 1, "SHORT.DAT"); }, "UTIL:239 (SHORT.DAT)"},
        {"a part of the last item", [] { uint8_t b[64]; util_load_file(b, 4, 3, "short.dat"); },
         "UTIL:239 (short.dat)"},
    };
    for (const Case& c : cases) {
        // The whole screen text is compared, so the message of the case before must be gone.
        clear_screen();
        EXPECT_EQ(exit_status(c.run), 0) << c.label;
        EXPECT_EQ(screen_text(),
                  "A system error has occured.  Please write down the\n"
                  "following data and contact Sovrel Customer Support:\n" +
                      std::string(c.line) + "\n")
            << c.label;
    }
}

// The timer at 13 times the BIOS rate with the tick counter running, just
// after a tick.
void start_timer() {
    // The tick counter's task takes slot 1, which is why the dissolve test expects slot 2 for its
    // own. Interrupts have to be on before the loop below, or the tick count would never move.
    // Returning just after a tick lets the tests compare tick counts exactly.
    kb_install(0);
    ASSERT_EQ(timer_install(13), 1);
    ASSERT_EQ(task_add(sys_tick_isr, 1), 1);
    pc::sti();
    const uint32_t to = sys_ticks() + 2;
    while (sys_ticks() < to) pc::idle();
}

// Waits, on a machine of the profile.
class Waits : public GameTest {
protected:
    // The machine is chosen through the virtual profile(), so a derived fixture changes it by
    // overriding that one method.
    void SetUp() override { boot(profile()); }
    virtual const char* profile() { return "at386"; }
    // f runs at virtual time now + ms.
    static void later(uint64_t ms, void (*f)()) {
        // A millisecond is 1,000,000,000 picoseconds. The function pointer itself travels as the
        // context, so f can't carry state: only plain functions and lambdas without captures fit.
        pc::schedule(pc::now_ps() + ms * 1'000'000'000ull, [](void* ctx) { reinterpret_cast<void (*)()>(ctx)(); },
                     reinterpret_cast<void*>(f));
    }
};

// A count of n lasts n times 13 fast ticks, so 5 gives 65, and 0 returns at once. The exact
// comparison works because each row starts where the last wait ended, right after a tick.
TEST_F(Waits, WaitTicksLasts13TimesTheBiosTicks) {
    start_timer();
    struct Row {
        int16_t n;
        uint32_t ticks;
    } rows[] = {{5, 65}, {1, 13}, {0, 0}, {20, 260}};
    for (const Row& r : rows) {
        keys({0x1E, 0x9E});  // a key waiting before: flushed, it does not end the wait
        // The press and release together make one queue entry; this makes sure there is something
        // to flush.
        ASSERT_EQ(kb_queue_count, 1);
        uint32_t t0 = sys_ticks();
        EXPECT_EQ(util_wait_ticks(r.n), 0) << r.n;
        EXPECT_EQ(sys_ticks() - t0, r.ticks) << r.n;
        EXPECT_EQ(kb_queue_count, 0) << r.n;
    }
}

// The countdown loses one a tick, so what util_wait_input returns and the ticks that passed add up
// to the 1300 it began with. Unlike util_wait_ticks, it leaves the key in the queue.
TEST_F(Waits, AKeyEndsTheWaitEarly) {
    start_timer();
    timer_countdown = 1300;
    uint32_t t0 = sys_ticks();
    later(100, [] {
        static const uint8_t a = 0x1E;
        pc::kbc_send(&a, 1);
    });
    uint16_t left = util_wait_input();
    uint32_t waited = sys_ticks() - t0;
    // 100 ms is 23.7 ticks.
    EXPECT_GE(waited, 23u);
    // The range allows for the part of a tick around 23.7 and for the key's way through the
    // keyboard controller.
    EXPECT_LE(waited, 25u);
    EXPECT_EQ(left, 1300 - waited);
    // The high byte is the scan code, 1E, and the low byte the character, 61 for a.
    EXPECT_EQ(kb_get_key(), 0x1E61) << "the key stays for its reader";
}

// With no timer nothing would lower timer_countdown, so a wait on it would never end.
// util_countdown therefore answers 0 while timer_installed is 0, even with 500 in the variable,
// and the waits return at once.
TEST_F(Waits, WithoutTheTimerNothingWaits) {
    EXPECT_EQ(timer_installed, 0);
    timer_countdown = 500;
    EXPECT_EQ(util_countdown(), 0);
    EXPECT_EQ(util_wait_input(), 0);
    kb_install(0);
    keys({0x1E, 0x9E});
    ASSERT_EQ(kb_queue_count, 1);
    uint64_t t0 = pc::now_ps();
    EXPECT_EQ(util_wait_ticks(5), 0);
    EXPECT_LT(pc::now_ps() - t0, 1'000'000'000ull) << "under a millisecond";
    EXPECT_EQ(kb_queue_count, 0) << "the keys are flushed all the same";
    start_timer();
    // Set again after the start, since ticks have passed meanwhile; the same 500 that read as 0
    // before now counts.
    timer_countdown = 500;
    EXPECT_EQ(util_countdown(), 500);
}

class DeviceWaits : public Waits {
    const char* profile() override { return "joystick"; }
};

// setup runs before the countdown is set and act comes 50 ms into the wait. The countdown of 130
// ticks lasts about 550 ms, so an act that doesn't count is followed by a long stretch in which
// the wait has to go on to 0.
TEST_F(DeviceWaits, WhatEndsTheWait) {
    struct Case {
        const char* label;
        void (*setup)();  // before the wait
        void (*act)();    // 50 ms into it
        bool ends;
    } cases[] = {
        {"a key", [] {},
         [] {
             // 0x39 is the space bar's press; its release in the next case is the same code with
             // bit 7 set, 0xB9.
             static const uint8_t b = 0x39;
             pc::kbc_send(&b, 1);
         },
         true},
        {"a key let go without its press", [] {},
         [] {
             static const uint8_t b = 0xB9;
             pc::kbc_send(&b, 1);
         },
         false},
        {"button 0 of the stick", [] { stick_calibrate(); }, [] { pc::joystick_set(0, 128, 128, 1); }, true},
        {"button 1 of the stick", [] { stick_calibrate(); }, [] { pc::joystick_set(0, 128, 128, 2); }, true},
        {"a stick's button before calibration", [] {}, [] { pc::joystick_set(0, 128, 128, 1); }, false},
        {"the left mouse button", [] { ms_init(); }, [] { pc::mouse_set_buttons(1); }, true},
        {"the right mouse button", [] { ms_init(); }, [] { pc::mouse_set_buttons(2); }, true},
        {"the middle mouse button", [] { ms_init(); }, [] { pc::mouse_set_buttons(4); }, false},
        {"a mouse button with the driver not set up", [] {}, [] { pc::mouse_set_buttons(1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh machine for each case keeps an earlier calibration or mouse setup from reaching
        // the cases that need it missing.
        reboot("joystick");
        start_timer();
        c.setup();
        timer_countdown = 130;
        uint32_t t0 = sys_ticks();
        later(50, c.act);
        uint16_t left = util_wait_input();
        uint32_t waited = sys_ticks() - t0;
        if (c.ends) {
            // At about 236.7 ticks a second, 50 ms is 11.8 ticks; the margin takes up whole ticks
            // and the device's delay.
            EXPECT_NEAR(double(waited), 11.8, 1.5);
            EXPECT_EQ(left, 130 - waited);
        } else {
            EXPECT_EQ(left, 0);
            EXPECT_EQ(waited, 130u);
        }
        ms_shutdown();
    }
}

// The dissolve on our 256-colour driver: the front page is the mode 13h
// screen, the back page lies in the driver's block.
uint8_t* front_page() { return pc::mem_at(pc::FarPtr(draw_state.front_page, 0)); }
uint8_t* back_page() { return pc::mem_at(pc::FarPtr(draw_state.back_page, 0)); }

struct Box {
    int16_t x, y, w, h;
};

// The rows of the box that the screen holds from the back page; -1 when a
// row is copied only in part or a pixel outside the box changed.
int rows_copied(const Box& b) {
    // This relies on the screen starting at 0 and the back page holding no 0, so that a pixel
    // other than 0 means a copied one. The box must be at least one pixel wide: at width 0 every
    // row would match and count.
    int n = 0;
    for (int r = 0; r < 200; ++r) {
        int same = 0, touched = 0;
        for (int c = 0; c < 320; ++c) {
            const uint8_t v = front_page()[r * 320 + c];
            const bool inside = c >= b.x && c < b.x + b.w && r >= b.y && r < b.y + b.h;
            if (!inside && v != 0) return -1;
            // Both counts are taken for each pixel inside: same for a match with the back page,
            // touched for any change, which tells a half-copied row from one not reached yet.
            if (inside) same += v == back_page()[r * 320 + c], touched += v != 0;
        }
        if (same == b.w) ++n;
        else if (touched != 0) return -1;
    }
    return n;
}

// The rows of the box among the first `passes` of each ten.
int rows_of_passes(const Box& b, int passes) {
    // For a box 25 high, one pass gives rows 0, 10 and 20, so 3; two passes give 6, and ten give
    // all 25.
    int n = 0;
    for (int r = 0; r < b.h; ++r) n += r % 10 < passes;
    return n;
}

class Dissolve : public GameFileTest {
protected:
    void SetUp() override {
        GameFileTest::SetUp();
        put("GAME/vmcode.ovl", tools::vmcode_file({{"VGA:", "vga256"}, {"MCG:", "vga256"}}));
        ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
        ASSERT_NE(draw_state.back_page, draw_state.front_page);
        // The values run from 1 to 251, never 0, as rows_copied needs. Since 320 is no multiple of
        // 251, each row is shifted against the one above, and a row copied to the wrong place is
        // noticed.
        for (uint32_t i = 0; i < 64000; ++i) back_page()[i] = uint8_t(1 + i % 251);
        std::memset(front_page(), 0, 64000);
    }
    void TearDown() override {
        // The driver's block goes with the machine.
        gr_reset_slots();
        gr_driver_block = nullptr;
        gr_span_block = nullptr;
        // These segments point into the machine that goes away, so they are cleared before the
        // base class ends it.
        draw_state.front_page = draw_state.back_page = draw_state.second_page = draw_state.drawing_page = 0;
        GameFileTest::TearDown();
    }
};

// What the screen holds at each tick of a dissolve, seen by a timer task.
Box watched;
std::vector<int> rows_at_tick;
// A timer task takes no arguments, so the box and the results pass through the two globals above.
void note_rows() { rows_at_tick.push_back(rows_copied(watched)); }

// The time doesn't depend on the box: ten passes of 4 ticks are 40 even for the one 5 rows high,
// which is complete after the fifth pass. The boxes also cover the full screen, the bottom right
// corner and a height that is no multiple of ten.
TEST_F(Dissolve, TenPassesOfFourTicks) {
    start_timer();
    const Box boxes[] = {{20, 30, 100, 25}, {0, 0, 320, 200}, {300, 195, 20, 5}, {5, 5, 10, 13}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.x << "," << b.y << " " << b.w << "x" << b.h);
        std::memset(front_page(), 0, 64000);
        watched = b;
        rows_at_tick.clear();
        ASSERT_EQ(task_add(note_rows, 1), 2);
        const uint32_t t0 = sys_ticks();
        util_dissolve(b.x, b.y, b.w, b.h);
        const uint32_t took = sys_ticks() - t0;
        task_remove(2);
        EXPECT_EQ(took, 40u);
        EXPECT_EQ(util_countdown(), 0);
        EXPECT_EQ(rows_copied(b), b.h);
        // Pass k copies its rows at once and lasts the ticks 4k + 1 to 4k + 4.
        ASSERT_EQ(rows_at_tick.size(), 40u);
        // Ticks 1 to 4 give pass 1, tick 5 gives (5 - 1) / 4 + 1 = 2, and tick 40 gives 10.
        for (int t = 1; t <= 40; ++t) EXPECT_EQ(rows_at_tick[size_t(t - 1)], rows_of_passes(b, (t - 1) / 4 + 1)) << t;
    }
}

TEST_F(Dissolve, WithoutTheTimerAtOnce) {
    ASSERT_EQ(timer_installed, 0);
    const Box b{10, 7, 200, 150};
    const uint64_t t0 = pc::now_ps();
    util_dissolve(b.x, b.y, b.w, b.h);
    const uint64_t dissolved = pc::now_ps() - t0;
    EXPECT_EQ(rows_copied(b), b.h);
    // No wait: within a millisecond of what one copy of the box takes.
    const uint64_t t1 = pc::now_ps();
    gr_copy_to_screen(b.x, b.y, b.w, b.h);
    const uint64_t copied = pc::now_ps() - t1;
    // Shows that copying costs virtual time at all; otherwise the limit below would say little.
    EXPECT_GT(copied, 0u);
    EXPECT_LT(dissolved, copied + 1'000'000'000ull) << "under a millisecond beyond the copy";
    // An empty box copies nothing.
    std::memset(front_page(), 0, 64000);
    util_dissolve(0, 0, 320, 0);
    util_dissolve(0, 0, 0, 200);
    // The full screen is searched, so a stray pixel anywhere would give -1 instead of 0.
    EXPECT_EQ(rows_copied({0, 0, 320, 200}), 0);
}

TEST_F(Dissolve, ShowPageBringsTheBackPageOntoTheScreen) {
    start_timer();
    // Pages left the other way round by the caller.
    draw_state.drawing_page = draw_state.back_page;
    // A value that is neither page, so the last check can tell that the caller's setting was put
    // back or left alone.
    draw_state.second_page = 0x5000;
    const uint32_t t0 = sys_ticks();
    util_show_page();
    EXPECT_EQ(sys_ticks() - t0, 40u);
    EXPECT_EQ(std::memcmp(front_page(), back_page(), 64000), 0);
    EXPECT_EQ(draw_state.drawing_page, draw_state.back_page);
    EXPECT_EQ(draw_state.second_page, 0x5000);
}

// ---- Pictures and boxes ----

using tools::Bytes;

// Two pictures and two palettes, each different from the other, let a test tell by the bytes alone
// which picture and which palette were used, even when they come from different sets.
class Pictures : public v32test::GameVideoTest {
protected:
    void SetUp() override {
        GameVideoTest::SetUp();
        // util_show_picture can change this name in place, so it is set anew before and after each
        // test.
        std::strcpy(util_picture_ebr, "ebr");
        sim_full_work_page = 0;
        main_one_colour_set = 0;
        control_prefs.campaign = 1;
        // Two pictures and their palettes: the e ones and the d ones.
        for (int k = 0; k < 2; ++k) {
            pixels[k].resize(tools::kScreenPixels);
            for (uint32_t i = 0; i < tools::kScreenPixels; ++i) pixels[k][i] = uint8_t(1 + (i * (k + 3) + i / 320) % 250);
            rgb[k].resize(768);
            // The DAC takes 6 bits a component, hence the values below 64.
            for (size_t i = 0; i < 768; ++i) rgb[k][i] = uint8_t((i * (k + 2) + 5) % 64);
            std::string error;
            const char* pal = k ? "GAME/dBR256.PAL" : "GAME/eBR256.PAL";
            const char* scr = k ? "GAME/dbr256.scr" : "GAME/ebr256.scr";
            put(pal, tools::palette_file("VGA", rgb[k], &error));
            put(scr, tools::screen_file(pixels[k], {}, &error));
        }
    }
    void TearDown() override {
        sim_full_work_page = 0;
        main_one_colour_set = 0;
        std::strcpy(util_picture_ebr, "ebr");
        GameVideoTest::TearDown();
    }
    static Bytes page_bytes(uint16_t seg) { return Bytes(page(seg), page(seg) + 64000); }
    // Writing 0 to 3C7h sets the read index; 3C9h then gives red, green and blue in turn and moves
    // on by itself, 768 bytes for 256 colours.
    static Bytes dac_bytes() {
        Bytes d;
        pc::outb(0x3C7, 0);
        for (int i = 0; i < 768; ++i) d.push_back(pc::inb(0x3C9));
        return d;
    }
    Bytes pixels[2], rgb[2];
};

// With the full work page the picture is built there and dissolved onto the screen; with a work
// page of its own the screen is only cleared. The one colour set changes the order, so that the
// palette is set before the rows.
TEST_F(Pictures, ShowPictureByWorkPageAndColourSet) {
    struct Case {
        const char* label;
        uint8_t full_work_page;
        uint8_t one_colour_set;
        bool palette_first;  // set before the picture's rows
    } cases[] = {
        {"the full work page", 1, 0, false},
        {"a work page of its own", 0, 0, false},
        {"one colour set", 1, 1, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(start(8, "recorder"), 8);
        const uint16_t front = draw_state.front_page, back = draw_state.back_page;
        draw_state.work_page = back;
        draw_state.drawing_page = front;
        draw_state.text_style = 0;
        sim_full_work_page = c.full_work_page;
        main_one_colour_set = c.one_colour_set;
        // Each page gets its own filler, which neither the picture nor a cleared page can be
        // mistaken for.
        std::memset(page(back), 0x77, 64000);
        std::memset(page(front), 0x66, 64000);
        // Both measures are taken after the driver has started, so its own memory doesn't enter
        // the comparison.
        const uint16_t dos = pc::dos::largest_block();
        const int heap = sys_heap_blocks();
        vd_record_clear();
        util_show_picture(util_picture_ebr, 0);
        EXPECT_STREQ(util_picture_ebr, "ebr") << c.label;
        EXPECT_EQ(draw_state.text_style & 1, 1) << c.label << ": the text background off";
        EXPECT_EQ(page_bytes(back), pixels[0]) << c.label << ": the picture in the work page";
        EXPECT_EQ(page_bytes(front), c.full_work_page ? pixels[0] : Bytes(64000, 0))
            << c.label << (c.full_work_page ? ": dissolved onto the screen" : ": the screen cleared");
        EXPECT_EQ(dac_bytes(), rgb[0]) << c.label;
        // The palette goes before or after the rows, and is freed.
        int palette_at = -1, rows_at = -1, n = 0;
        for (const std::string& l : log_lines()) {
            // Only the first line of each kind is kept. The space after the number stops a longer
            // number with the same digits from matching.
            if (l.rfind("20 ", 0) == 0 && palette_at < 0) palette_at = n;
            if (l.rfind("17 ", 0) == 0 && rows_at < 0) rows_at = n;
            ++n;
        }
        ASSERT_GE(palette_at, 0) << c.label;
        ASSERT_GE(rows_at, 0) << c.label;
        EXPECT_EQ(palette_at < rows_at, c.palette_first) << c.label;
        for (int k = 1; k < GR_PALETTES; ++k) EXPECT_EQ(gr_palettes[k], nullptr) << c.label;
        EXPECT_EQ(sys_heap_blocks(), heap) << c.label;
        // The working palette stays; the picture's palette was given back.
        ASSERT_NE(gr_palettes[0], nullptr) << c.label;
        // The working palette came from DOS memory during the call, so it has to be freed before
        // the largest block can match again.
        gr_free_palette(gr_palettes[0]);
        EXPECT_EQ(pc::dos::largest_block(), dos) << c.label;
    }
}

// Campaign 3 turns the e of the caller's buffer into a d, and nothing turns it back. The palette's
// name is made from the campaign at each call, so after the return to campaign 1 the d picture
// appears with the e palette.
TEST_F(Pictures, TheEnhancedPanelsNamesStay) {
    ASSERT_EQ(start(), 8);
    draw_state.work_page = draw_state.back_page;
    sim_full_work_page = 1;
    EXPECT_STREQ(util_picture_scram, "scram");
    EXPECT_STREQ(util_picture_edbrf, "EDBRF");
    EXPECT_STREQ(util_picture_ewld, "ewld");
    control_prefs.campaign = 3;
    util_show_picture(util_picture_ebr, 0);
    EXPECT_STREQ(util_picture_ebr, "dbr") << "the caller's name changed";
    EXPECT_EQ(page_bytes(draw_state.front_page), pixels[1]);
    EXPECT_EQ(dac_bytes(), rgb[1]);
    // Later calls keep the d picture; the palette follows the campaign.
    control_prefs.campaign = 1;
    std::memset(page(draw_state.front_page), 0, 64000);
    util_show_picture(util_picture_ebr, 0);
    EXPECT_STREQ(util_picture_ebr, "dbr");
    EXPECT_EQ(page_bytes(draw_state.front_page), pixels[1]);
    EXPECT_EQ(dac_bytes(), rgb[0]);
    // A missing palette leaves the DAC as it is; a missing picture draws
    // nothing but the cleared page.
    const Bytes before = dac_bytes();
    util_show_picture(util_picture_scram, 3);
    EXPECT_EQ(dac_bytes(), before);
    EXPECT_EQ(page_bytes(draw_state.front_page), Bytes(64000, 0));
    // A null name has only to return; nothing is checked after it.
    util_show_picture(nullptr, 0);
}

// Entry n of the colours lies at panel_colour_set[1 + n]. The rings from the box outward take
// entries f - 1, f - 2 and f - 3: f = 10 gives 109, 108, 107, while f = 2 reaches entry -1 on the
// third ring and gets 0. The fill is c itself, or entry c when is_index is set.
TEST_F(Pictures, FramedBox) {
    ASSERT_EQ(start(), 8);
    for (int n = 0; n < PANEL_COLOURS; ++n) panel_colour_set[1 + n] = uint8_t(100 + n);
    struct Case {
        const char* label;
        int16_t f, c, is_index;
        uint8_t fill, rings[3];
    } cases[] = {
        {"a colour", 10, 5, 0, 5, {109, 108, 107}},
        {"a colour-map entry", 10, 5, 1, 105, {109, 108, 107}},
        {"an entry below 0 is colour 0", 2, 40, 0, 40, {101, 100, 0}},
    };
    for (const Case& c : cases) {
        clear(0xEE);
        // These are set to values the drawing has to change or might change, to show that the fill
        // settings come back as the caller had them.
        draw_state.clip_enable = 0;
        draw_state.fill_enable = 0;
        draw_state.fill_colour2 = 0x33;
        util_framed_box(c.f, c.c, 50, 40, 20, 10, c.is_index);
        EXPECT_EQ(draw_state.fill_enable, 0) << c.label;
        EXPECT_EQ(draw_state.fill_colour2, 0x33) << c.label;
        for (int y = 30; y < 56; ++y)
            for (int x = 40; x < 76; ++x) {
                // Distance outside the box: 0 inside.
                const int dx = x < 50 ? 50 - x : x > 69 ? x - 69 : 0, dy = y < 40 ? 40 - y : y > 49 ? y - 49 : 0;
                // The larger of the two distances makes the rings square at the corners: at 48,37
                // dx is 2 and dy is 3, so the pixel belongs to the third ring. Past 3 the
                // background has to be untouched.
                const int d = dx > dy ? dx : dy;
                const uint8_t want = d == 0 ? c.fill : d <= 3 ? c.rings[d - 1] : 0xEE;
                ASSERT_EQ(at(x, y), want) << c.label << " at " << x << "," << y;
            }
    }
    // The colour set is shared by the whole program, so it goes back to zeros for the next test.
    for (auto& b : panel_colour_set) b = 0;
}

}  // namespace
