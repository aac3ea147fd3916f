// The mouse wrappers, the retrace wait, the processor class, the game
// port, disk space, conventional memory and the numeric helpers.
#include "machine_fixture.h"

#include "scriptplay/base/machine.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/numbers.h"

#include "pc/bios/bios.h"
#include "pc/bios/mouse.h"
#include "pc/chipset/joystick.h"
#include "pc/video/vga.h"

namespace {

// Calls the hardware wrappers and compares their results with the state of the emulated machine:
// the mouse driver's fields, the beam, port read counts and the BIOS data area. Tests that need
// other hardware replace the running machine through reboot, which must leave a program begun and
// the test port registered, as the fixture's TearDown expects. Because reboot can fail with an
// ASSERT, its callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise they would go on without a
// machine.
class MachineTest : public sptest::MachineFixture {
protected:
    // Another machine in place of this one (drive C: is not mounted on it).
    void reboot(const char* profile) {
        // Taken down in the reverse order of setting up: port, program, machine. The last two
        // calls of this method build the same things on the new machine.
        pc::unregister_ports(sptest::TestPort::kPort, 1);
        pc::dos::end_program(0);
        pc::shutdown();
        pc::BootOptions o;
        o.profile = profile;
        o.watchdog_ms = 0;
        std::string error;
        // On failure this returns before a program is begun, so the caller has to stop too.
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
        pc::register_ports(sptest::TestPort::kPort, 1,
                           pc::PortDevice{"test", sptest::TestPort::read, sptest::TestPort::write, &port, true});
    }
};

// Looks the driver's state up in the current image on each call, so no reference is kept across a
// reboot.
const pc::MouseState& mouse() { return pc::image().slot<pc::MouseState>(pc::Slot::Mouse); }

TEST_F(MachineTest, MouseWithShifts) {
    struct Case {
        const char* label;
        int16_t sx, sy, w, h, x, y;
        int16_t driver_x, driver_y, max_x, max_y;
    } cases[] = {
        {"shift 1 on 640 x 400", 1, 1, 640, 400, 100, 50, 200, 100, 1280, 800},
        {"no shift on 320 x 200", 0, 0, 320, 200, 319, 199, 319, 199, 320, 200},
        {"shift 1 across only", 1, 0, 320, 200, 10, 20, 20, 20, 640, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        mse_shift_x = c.sx;
        mse_shift_y = c.sy;
        mse_screen_width = c.w;
        mse_screen_height = c.h;
        // One call sets range, mickeys and position, with coordinates shifted left: 100 with shift
        // 1 becomes 200, and width 640 gives a maximum of 1280, the shifted width itself and not
        // one less.
        mse_set(c.x, c.y);
        EXPECT_EQ(mouse().x, c.driver_x);
        EXPECT_EQ(mouse().y, c.driver_y);
        EXPECT_EQ(mouse().min_x, 0);
        EXPECT_EQ(mouse().max_x, c.max_x);
        EXPECT_EQ(mouse().max_y, c.max_y);
        EXPECT_EQ(mouse().mickey_x, 7);
        EXPECT_EQ(mouse().mickey_y, 7);
        // Starting from -1, which no case expects, shows that each output was really written.
        int16_t x = -1, y = -1, b = -1;
        mse_get(&x, &y, &b);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(b, 0);
        x = y = -1;
        mse_get(&x, &y, nullptr);  // no buttons wanted: x and y still come
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    pc::mouse_set_buttons(1);
    int16_t b = 0;
    // Position pointers may be null as well, and the button state still comes.
    mse_get(nullptr, nullptr, &b);
    EXPECT_EQ(b, 1);
}

TEST_F(MachineTest, TheRetraceWaitReturnsAsARetraceEnds) {
    // The first wait starts at an unknown point of the frame, so it only lines the test up with
    // the end of a retrace and is not timed.
    hw_wait_retrace(19);
    EXPECT_FALSE(pc::vga_beam().vretrace);
    uint64_t t0 = pc::now_ps();
    for (int i = 0; i < 3; ++i) {
        hw_wait_retrace(19);
        EXPECT_FALSE(pc::vga_beam().vretrace);
        // One frame from the end of one retrace to the end of the next.
        EXPECT_NEAR(double(pc::now_ps() - t0), double(pc::vga_frame_ps()), 3e6);
        // Restarted each round, so the tolerance of 3,000,000 ps, or 3 microseconds, applies to
        // one frame and errors do not add up.
        t0 = pc::now_ps();
    }
    // Shows that the wait really polls the status port.
    EXPECT_GT(pc::port_reads(0x3DA), 100u);
}

TEST_F(MachineTest, TheHerculesWaitReturnsAsItsBitRises) {
    ASSERT_NO_FATAL_FAILURE(reboot("hercules"));
    for (int i = 0; i < 3; ++i) {
        // Taken anew each round, because the inb at the end of the loop counts as a read too.
        uint32_t reads = pc::port_reads(0x3BA);
        hw_wait_retrace(7);
        // At least two reads per call: to catch a rise, the bit must be seen low before it is seen
        // high.
        EXPECT_GT(pc::port_reads(0x3BA), reads + 1);
        EXPECT_NE(pc::inb(0x3BA) & 0x80, 0);
    }
    // The wait for mode 7 must leave the colour adapter's status port alone.
    EXPECT_EQ(pc::port_reads(0x3DA), 0u);
}

TEST_F(MachineTest, GamePort) {
    struct Case {
        const char* profile;
        bool plugged;
        int16_t present;
    } cases[] = {{"at386", false, 0}, {"joystick", true, 1}, {"joystick", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + (c.plugged ? " plugged" : ""));
        ASSERT_NO_FATAL_FAILURE(reboot(c.profile));
        // Enabled beforehand so that the check at the end of the loop means something.
        pc::sti();
        // The at386 case takes neither branch, since only the joystick profile has something to
        // set or unplug.
        if (c.plugged)
            pc::joystick_set(0, 20, 200, 0);
        else if (std::string(c.profile) == "joystick")
            pc::joystick_unplug(0);
        EXPECT_EQ(gport_present(), c.present);
        // Zero is neither a valid count here nor the -1 of a failure, so both outcomes have to be
        // written by the call.
        int16_t x = 0, y = 0;
        int16_t ok = gport_read_axes(&x, &y);
        if (c.present) {
            EXPECT_EQ(ok, 1);
            EXPECT_GT(y, x);  // the counts follow the positions
            EXPECT_GT(x, 0);
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(x, -1);
            EXPECT_EQ(y, -1);
        }
        EXPECT_TRUE(pc::interrupts_enabled());  // back on after the measurement
    }
}

TEST_F(MachineTest, ProcessorClass) {
    struct Case {
        const char* profile;
        int16_t type;
    } cases[] = {{"at386", 3}, {"at286", 2}, {"slow", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_NO_FATAL_FAILURE(reboot(c.profile));
        EXPECT_EQ(hw_cpu_type(), c.type);
    }
}

TEST_F(MachineTest, DiskAndMemory) {
    pc::dos::DiskFree f{};
    ASSERT_EQ(pc::dos::disk_free(0, &f), 0);
    // The product is formed in unsigned 32 bits and converted once at the end, as the function's
    // result is signed.
    EXPECT_EQ(hw_disk_free(0), int32_t(uint32_t(f.free_clusters) * f.bytes_per_sector * f.sectors_per_cluster));
    // Drives are numbered from 1 for A:, with 0 for the current one, so 3 is C: and 20 is T:.
    EXPECT_EQ(hw_disk_free(3), hw_disk_free(0));  // C: is the current drive
    EXPECT_EQ(hw_disk_free(20), -1);              // no drive T:
    EXPECT_EQ(hw_conventional_memory(), int32_t(640 * 1024 - pc::dos::psp() * 16 - 16));
    // Changing the BIOS word must change the next result, so the size is read on each call; 512 KB
    // instead of 640 gives 131,072 bytes less.
    pc::pokew(pc::bda(pc::kBdaMemoryKb), 512);
    EXPECT_EQ(hw_conventional_memory(), int32_t(512 * 1024 - pc::dos::psp() * 16 - 16));
}

TEST_F(MachineTest, Numbers) {
    struct Case {
        int16_t a, b, abs_a, min, max;
    } cases[] = {
        {5, -7, 5, -7, 5}, {-5, 3, 5, -5, 3}, {0, 0, 0, 0, 0},
        {-32768, 32767, -32768, -32768, 32767}, {32767, -1, 32767, -1, 32767},
    };
    for (const Case& c : cases) {
        // The absolute value of -32768 stays -32768, because 32768 does not fit in 16 bits.
        EXPECT_EQ(num_abs(c.a), c.abs_a) << c.a;
        EXPECT_EQ(num_min(c.a, c.b), c.min);
        EXPECT_EQ(num_max(c.a, c.b), c.max);
    }
    num_srand(1234);
    // A range of 1 leaves 0 as the only value, since the upper bound is excluded.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(num_random(1), 0);
    int seen[6] = {};
    for (int i = 0; i < 6000; ++i) {
        int32_t v = num_random(6);
        // These have to be ASSERTs, because v indexes seen just below.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        ++seen[v];
    }
    // An even spread gives 1,000 of each value; the fixed seed makes the counts repeatable, so the
    // margin of 200 does not fail at random.
    for (int n : seen) EXPECT_GT(n, 800);
}

}  // namespace
