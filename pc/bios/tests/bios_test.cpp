// The BIOS services other than video, a table per service as programs call
// them: equipment (11h), memory size (12h), system services (15h), the
// keyboard (16h: read, check, shift flags) and the time (1Ah: tick count,
// the clock's time and date), and the data-area fields the programs read.
#include "pc/bios/bios.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/chipset/kbc.h"
#include "pc/io/keys.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Bios : public pc_test::MachineTest {};

pc::Regs call(uint8_t vec, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::int86(vec, r);
    return r;
}

TEST_F(Bios, EquipmentMemoryAndDataAreaPerProfile) {
    struct Case {
        const char* profile;
        uint16_t equipment;  // diskette, coprocessor, video bits, one drive, printers, joystick
        uint16_t lpt1;
        uint8_t mode;
    };
    const Case cases[] = {
        {"at386", 0x4203, 0x378, 3},    {"cga", 0x4223, 0x378, 3},
        {"hercules", 0x4233, 0x378, 7}, {"tandy", 0x4221, 0x378, 3},
        {"joystick", 0x5203, 0x378, 3}, {"ega", 0x4203, 0x378, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        boot(c.profile);
        EXPECT_EQ(call(0x11, 0).ax, c.equipment);
        EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaEquipment)), c.equipment);
        EXPECT_EQ(call(0x12, 0).ax, 640);
        EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaLpt1)), c.lpt1);
        EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaLpt1 + 2)), 0);
        EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), c.mode);
        EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaColumns)), 80);
        EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaCursor)), 0);
    }
}

TEST_F(Bios, SystemServices) {
    struct Case {
        const char* profile;
        uint16_t ax;
        bool carry;
        uint16_t ax_after;
    };
    const Case cases[] = {
        {"at386", 0x8800, false, 4096 + 64},  // extended memory, KB
        {"tandy", 0xFFFF, true, 0x86FF},      // the Tandy's own function: not here
        {"at386", 0x4F00, true, 0x8600},      // not supported
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ax);
        boot(c.profile);
        pc::Regs r = call(0x15, c.ax);
        EXPECT_EQ(r.cf(), c.carry);
        EXPECT_EQ(r.ax, c.ax_after);
    }
    // The keyboard byte at 0040:0096: a 101-key keyboard's bit, but not on
    // the Tandy's own keyboard.
    for (auto [profile, flags3] : {std::pair{"tandy", 0x00}, {"at386", 0x10}, {"slow", 0x10}}) {
        boot(profile);
        EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaKbdFlags3)), flags3) << profile;
    }
    boot("at386");
    pc::Regs r = call(0x15, 0xC000);
    EXPECT_FALSE(r.cf());
    uint32_t table = pc::FarPtr(r.es, r.bx).linear();
    EXPECT_EQ(pc::peekw(table), 8);
    EXPECT_EQ(pc::peekb(table + 2), 0xFC);  // the model byte
}

void send(const char* name, bool down) {
    pc::KeyCode k{};
    ASSERT_TRUE(pc::key_by_name(name, &k)) << name;
    uint8_t bytes[6];
    pc::kbc_send(bytes, pc::key_bytes(k, down, bytes));
}

void settle() {
    uint64_t end = pc::now_ps() + 20 * pc::kPsPerMs;
    while (pc::now_ps() < end) pc::idle();
}

TEST_F(Bios, KeyboardReadCheckAndShiftFlags) {
    struct Case {
        const char* label;
        std::vector<const char*> held;  // pressed before, released after
        const char* key;
        uint16_t word_00, word_10;      // AH=00h and AH=10h; 0: none given
        uint8_t flags;                  // AH=02h while held
    };
    const Case cases[] = {
        {"letter", {}, "A", 0x1E61, 0x1E61, 0x00},
        {"with Shift", {"LShift"}, "A", 0x1E41, 0x1E41, 0x02},
        {"with right Shift", {"RShift"}, "1", 0x0221, 0x0221, 0x01},
        {"with Ctrl", {"Ctrl"}, "C", 0x2E03, 0x2E03, 0x04},
        {"with Alt", {"Alt"}, "X", 0x2D00, 0x2D00, 0x08},
        {"grey arrow", {}, "Up", 0x4800, 0x48E0, 0x00},
        {"keypad Enter", {}, "KPEnter", 0x1C0D, 0xE00D, 0x00},
        {"Escape", {}, "Esc", 0x011B, 0x011B, 0x00},
        {"F11 only for the new functions", {}, "F11", 0, 0x8500, 0x00},
    };
    for (bool extended : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (extended ? ", AH=10h" : ", AH=00h"));
            uint16_t want = extended ? c.word_10 : c.word_00;
            for (const char* h : c.held) send(h, true);
            send(c.key, true);
            send(c.key, false);
            settle();
            pc::Regs r = call(0x16, 0x0200);
            EXPECT_EQ(r.al, c.flags);
            for (const char* h : c.held) send(h, false);
            settle();
            r = call(0x16, extended ? 0x1100 : 0x0100);
            if (!want) {
                EXPECT_TRUE(r.zf());  // the old check drops what it cannot give
                EXPECT_EQ(pc::bios_key_count(), 0);
                continue;
            }
            EXPECT_FALSE(r.zf());
            EXPECT_EQ(r.ax, want);
            EXPECT_EQ(pc::bios_key_count(), 1);  // the check leaves it there
            r = call(0x16, extended ? 0x1000 : 0x0000);
            EXPECT_EQ(r.ax, want);
            EXPECT_TRUE(call(0x16, 0x0100).zf());
        }
    }
    // Caps Lock toggles its flag; the extended flags show the left Ctrl.
    send("CapsLock", true);
    send("CapsLock", false);
    send("Ctrl", true);
    settle();
    pc::Regs r = call(0x16, 0x1200);
    EXPECT_EQ(r.al, 0x40 | 0x04);
    EXPECT_EQ(r.ah & 0x01, 0x01);
}

TEST_F(Bios, ReadWaitsForTheKeyInVirtualTime) {
    uint64_t t0 = pc::now_ps();
    (void)pc::schedule(t0 + 2 * pc::kPsPerSecond, [](void*) { send("Enter", true); }, nullptr);
    pc::Regs r = call(0x16, 0x0000);
    EXPECT_EQ(r.ax, 0x1C0D);
    EXPECT_GE(pc::now_ps() - t0, 2 * pc::kPsPerSecond);
    EXPECT_LT(pc::now_ps() - t0, 2 * pc::kPsPerSecond + 5 * pc::kPsPerMs);
}

TEST_F(Bios, TimeServices) {
    struct Case {
        const char* label;
        const char* profile;
        uint16_t ax, cx, dx;
        bool carry;
        uint16_t cx_after, dx_after;
    };
    // The machine boots at 1995-06-01 10:00:00.
    const Case cases[] = {
        {"time of day", "at386", 0x0200, 0, 0, false, 0x1000, 0x0000},
        {"date", "at386", 0x0400, 0, 0, false, 0x1995, 0x0601},
        {"no clock on the Tandy", "tandy", 0x0200, 0x1234, 0x5678, true, 0x1234, 0x5678},
        {"no date either", "tandy", 0x0400, 0x1234, 0x5678, true, 0x1234, 0x5678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        boot(c.profile);
        pc::Regs r = call(0x1A, c.ax, 0, c.cx, c.dx);
        EXPECT_EQ(r.cf(), c.carry);
        EXPECT_EQ(r.cx, c.cx_after);
        EXPECT_EQ(r.dx, c.dx_after);
    }
    // The tick count: 10:00 is 10/24 of 1800B0h ticks; set, read, midnight flag.
    boot("at386");
    pc::Regs r = call(0x1A, 0x0000);
    EXPECT_EQ((uint32_t(r.cx) << 16) | r.dx, uint32_t(36000ull * pc::kTicksPerDay / 86400));
    EXPECT_EQ(r.al, 0);
    call(0x1A, 0x0100, 0, 0x0018, 0x00AE);  // two ticks before midnight
    uint64_t end = pc::now_ps() + 200 * pc::kPsPerMs;
    while (pc::now_ps() < end) pc::idle();
    r = call(0x1A, 0x0000);
    EXPECT_LT((uint32_t(r.cx) << 16) | r.dx, 3u);
    EXPECT_EQ(r.al, 1);
    EXPECT_EQ(call(0x1A, 0x0000).al, 0);  // reading clears the flag
    // Setting the clock's time moves what it reads.
    call(0x1A, 0x0300, 0, 0x2359, 0x5800);
    r = call(0x1A, 0x0200);
    EXPECT_EQ(r.cx, 0x2359);
    EXPECT_GE(r.dh, 0x58);
}

} // namespace
