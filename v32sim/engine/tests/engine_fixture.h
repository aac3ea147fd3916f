// The fixture of the engine's tests: a booted machine with the program
// begun on it, every driver's state at its load values, and helpers that
// send scan codes through the keyboard controller and run code in a child
// process that may end the program.
#pragma once
#include "v32sim/engine/adapter.h"
#include "v32sim/engine/divtrap.h"
#include "v32sim/engine/joystick.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/timer.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/time.h"
#include "pc/testing/child_status.h"
#include "pc/chipset/kbc.h"
#include "pc/chipset/pic.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>

namespace v32test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void TearDown() override { halt(); }

    void boot(const char* profile) {
        pc::BootOptions o;
        o.profile = profile;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        pc::dos::begin_program("V32SIM", {"V32SIM"});
        // A wait that never ends fails the test instead of hanging it.
        pc::set_run_bound(pc::now_ps() + 600 * 1'000'000'000'000ull, "test");
        reset_drivers();
    }
    void halt() {
        gr_shutdown();
        pc::dos::end_program(0);
        pc::shutdown();
    }
    void reboot(const char* profile) {
        halt();
        boot(profile);
    }

    static void reset_drivers() {
        draw_state.tandy_flag = 0;
        draw_state.video_mode = 0;
        screen_desc.width = 320;
        screen_desc.height = 200;
        gr_saved_display_bits = 0xFF;
        timer_enable_mask = 0;
        timer_countdown = 0;
        sys_tick_count = 0;
        for (auto& k : kb_keys) k = 0;
        kb_queue_write = kb_queue_read = kb_queue_count = 0;
        kb_dir_sets[0] = kb_dir_sets[1] = KeyDirSet{0, 0, 0, 1};
        ms_buttons = 0;
        ms_x = ms_y = 0;
        for (auto& c : stick_centre) c = 0;
        stick_present[0] = stick_present[1] = 0;
    }

    // Bytes from the keyboard, each taken by the keyboard interrupt.
    static void keys(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            pc::kbc_send(&b, 1);
            pc::sti();
            while (pc::kbc_pending()) pc::idle();
            pc::idle();
        }
    }

    // Waits until the tick counter task has counted to t.
    static void wait_ticks_to(uint32_t t) {
        while (sys_ticks() < t) pc::idle();
    }

    // The exit status of f run in a child process (the machine image is
    // shared, so the parent reads what the child left); -1 when f returned.
    static int exit_status(const std::function<void()>& f) {
        return pc_test::child_exit_status(f);
    }
};

}  // namespace v32test
