// The input ring as the program meets it: what a viewer pushes reaches the
// keyboard (through the BIOS), the mouse driver and the game port at the
// program's safe points; a full keyboard queue holds keys back without
// losing them; without a producer nothing is polled.
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/io/input_ring.h"
#include "pc/chipset/kbc.h"
#include "pc/io/keys.h"
#include "pc/core/machine.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> seen;
void count_kbd(pc::Regs&) {
    seen.push_back(pc::inb(0x60));
    pc::outb(0x20, 0x20);
}

class InputRingTest : public pc_test::MachineTest {
protected:
    pc::InputRing& ring() { return pc::input_ring_of(pc::image().rings()); }
    // A viewer came up before the program attached.
    void open_producer() {
        pc::input_ring_open(ring());
        pc::input_ring_internal::connect();
    }
    static void run_for(uint64_t ps) {
        uint64_t end = pc::now_ps() + ps;
        while (pc::now_ps() < end) pc::idle();
    }
    static void key(pc::InputRing& r, const char* name, bool down) {
        pc::KeyCode k{};
        ASSERT_TRUE(pc::key_by_name(name, &k)) << name;
        uint8_t b[6];
        ASSERT_TRUE(pc::input_ring_key(r, b, pc::key_bytes(k, down, b)));
    }
    static pc::Regs mouse(uint16_t ax) {
        pc::Regs r;
        r.ax = ax;
        pc::int86(0x33, r);
        return r;
    }
};

TEST_F(InputRingTest, KeysReachTheBiosBufferAtTheProgramsSafePoints) {
    open_producer();
    key(ring(), "A", true);
    key(ring(), "A", false);
    key(ring(), "Right", true);  // an extended key: E0h 4Dh
    key(ring(), "Right", false);
    EXPECT_EQ(pc::bios_key_count(), 0u) << "nothing before a safe point";
    run_for(20 * pc::kPsPerMs);
    ASSERT_EQ(pc::bios_key_count(), 2u);
    pc::Regs r;
    r.ah = 0x10;
    pc::int86(0x16, r);
    EXPECT_EQ(r.ah, 0x1E);
    EXPECT_EQ(r.al, 'a');
    r = pc::Regs();
    r.ah = 0x10;
    pc::int86(0x16, r);
    EXPECT_EQ(r.ax, 0x4DE0) << "the grey Right arrow";
    EXPECT_EQ(ring().read_count.load(), ring().write_count.load());
}

// In real time the program sleeps toward its next event, and a key pushed
// meanwhile rings the ring's bell: the program wakes and takes it at once,
// at the virtual time it came, not at the next event.
TEST_F(InputRingTest, InRealTimeAKeyWakesTheSleepingProgramAtOnce) {
    pc::set_real_time(true);
    open_producer();
    pc::InputRing& r = ring();
    struct Case {
        int after_ms;  // when the viewer's thread pushes the key
    };
    const Case cases[] = {{20}, {37}, {3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after_ms);
        const uint16_t keys = pc::bios_key_count();
        const uint64_t v0 = pc::now_ps();
        const auto t0 = std::chrono::steady_clock::now();
        // Measured from the push itself, so that a sleep that overran on a
        // busy host does not count as the program's delay.
        std::atomic<int64_t> pushed_us{-1};
        std::thread viewer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
            key(r, "A", true);
            pushed_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        });
        // The timer's next tick is up to 55 ms away.
        while (pc::bios_key_count() == keys && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2))
            pc::idle();
        const double host_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const double virt_ms = double(pc::now_ps() - v0) / double(pc::kPsPerMs);
        viewer.join();
        const double pushed_ms = double(pushed_us.load()) / 1000.0;
        ASSERT_EQ(pc::bios_key_count(), keys + 1);
        EXPECT_LT(host_ms, pushed_ms + 12.0);
        EXPECT_GE(virt_ms, c.after_ms - 1.0);
        EXPECT_LT(virt_ms, pushed_ms + 12.0) << "taken when it came";
        key(r, "A", false);
        run_for(2 * pc::kPsPerMs);
    }
    pc::set_real_time(false);
}

TEST_F(InputRingTest, AFullKeyboardQueueHoldsKeysInTheRingWithoutLosingThem) {
    pc::input_ring_open(ring());  // no poll: the test polls itself
    constexpr int kKeys = 200;    // 400 bytes, more than the controller holds
    for (int i = 0; i < kKeys; ++i) {
        const uint8_t down[1] = {0x39}, up[1] = {0xB9};
        ASSERT_TRUE(pc::input_ring_key(ring(), down, 1));
        ASSERT_TRUE(pc::input_ring_key(ring(), up, 1));
    }
    size_t first = pc::input_ring_poll();
    EXPECT_EQ(first, size_t(pc::kKbcQueueSize));
    EXPECT_EQ(pc::kbc_pending(), size_t(pc::kKbcQueueSize));
    EXPECT_EQ(ring().write_count.load() - ring().read_count.load(),
              uint64_t(2 * kKeys) - pc::kKbcQueueSize);
    // The program's handler reads port 60h; the rest follows, in order.
    seen.clear();
    pc::cli();
    pc::set_vector(0x09, pc::make_stub(count_kbd));
    pc::sti();
    size_t taken = first;
    for (int guard = 0; guard < 1000 && taken < size_t(2 * kKeys); ++guard) {
        run_for(5 * pc::kPsPerMs);
        taken += pc::input_ring_poll();
    }
    for (int guard = 0; guard < 1000 && pc::kbc_pending(); ++guard) run_for(5 * pc::kPsPerMs);
    run_for(10 * pc::kPsPerMs);
    EXPECT_EQ(taken, size_t(2 * kKeys));
    ASSERT_EQ(seen.size(), size_t(2 * kKeys)) << "every byte came through port 60h";
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i % 2 ? 0xB9 : 0x39) << i;
}

TEST_F(InputRingTest, TheRingRefusesEventsWhenFullAndKeysOfNoLength) {
    pc::input_ring_open(ring());
    for (uint32_t i = 0; i < pc::kInputRingCapacity; ++i)
        ASSERT_TRUE(pc::input_ring_motion(ring(), 1, 0));
    EXPECT_FALSE(pc::input_ring_motion(ring(), 1, 0)) << "full";
    const uint8_t b[7] = {};
    EXPECT_FALSE(pc::input_ring_key(ring(), b, 0));
    EXPECT_FALSE(pc::input_ring_key(ring(), b, 7));
    EXPECT_FALSE(pc::input_ring_joystick(ring(), 2, 0, 0, 0));
}

TEST_F(InputRingTest, MouseMotionIsMickeysAtTheProgramsRatioAndButtonsFollow) {
    open_producer();
    pc::Regs r = mouse(0x0000);
    ASSERT_EQ(r.ax, 0xFFFF);
    pc::Regs p0 = mouse(0x0003);
    // 8 mickeys are 8 units across and 4 down at the driver's default
    // ratio; single mickeys down add up across moves.
    ASSERT_TRUE(pc::input_ring_motion(ring(), 16, 16));
    ASSERT_TRUE(pc::input_ring_motion(ring(), 0, 1));
    ASSERT_TRUE(pc::input_ring_motion(ring(), 0, 1));
    ASSERT_TRUE(pc::input_ring_buttons(ring(), 0x01));
    run_for(10 * pc::kPsPerMs);
    pc::Regs p = mouse(0x0003);
    EXPECT_EQ(int16_t(p.cx) - int16_t(p0.cx), 16);
    EXPECT_EQ(int16_t(p.dx) - int16_t(p0.dx), 9);
    EXPECT_EQ(p.bx, 1u);
    pc::Regs m = mouse(0x000B);
    EXPECT_EQ(int16_t(m.cx), 16);
    EXPECT_EQ(int16_t(m.dx), 18);
    // A long move stops at the edge of the program's range.
    ASSERT_TRUE(pc::input_ring_motion(ring(), 30000, -30000));
    run_for(10 * pc::kPsPerMs);
    p = mouse(0x0003);
    EXPECT_EQ(p.cx, 639u);
    EXPECT_EQ(p.dx, 0u);
}

TEST_F(InputRingTest, WithoutAProducerNothingIsPolled) {
    pc::input_ring_internal::connect();
    key(ring(), "A", true);  // a ring nobody opened
    run_for(20 * pc::kPsPerMs);
    EXPECT_EQ(pc::kbc_pending(), 0u);
    EXPECT_EQ(pc::bios_key_count(), 0u);
    // A producer that went away: its poll stops with it.
    open_producer();
    pc::input_ring_close(ring());
    run_for(20 * pc::kPsPerMs);
    key(ring(), "B", true);
    run_for(20 * pc::kPsPerMs);
    EXPECT_EQ(pc::bios_key_count(), 0u);
}

class InputRingJoystick : public InputRingTest {
protected:
    void SetUp() override { boot("joystick"); }
};

TEST_F(InputRingJoystick, TheControllerBecomesStickAOfTheGamePort) {
    open_producer();
    ASSERT_TRUE(pc::input_ring_joystick(ring(), 0, 128, 128, 0x01));
    run_for(10 * pc::kPsPerMs);
    EXPECT_EQ(pc::inb(0x201) & 0xF0, 0xE0) << "button 1 held reads low";
    ASSERT_TRUE(pc::input_ring_joystick(ring(), 0, 128, 128, 0x00));
    run_for(10 * pc::kPsPerMs);
    EXPECT_EQ(pc::inb(0x201) & 0xF0, 0xF0);
}

} // namespace
