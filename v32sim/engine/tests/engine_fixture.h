// The fixture of the engine's tests: the file layer's booted machine
// (files/tests/file_fixture.h) with every driver's state at its load
// values, and helpers that send scan codes through the keyboard
// controller. EngineOn<Base> adds the engine to either fixture of the file
// layer: EngineTest on the bare machine, EngineOn<FileTest> with drive C:.
#pragma once
#include "../../files/tests/file_fixture.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/divtrap.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/engine/joystick.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/ticks.h"
#include "v32sim/engine/timer.h"
#include "v32sim/engine/video_driver.h"
#include "pc/chipset/kbc.h"
#include "pc/chipset/pic.h"
#include "pc/core/bus.h"

#include <cstdio>
#include <initializer_list>

namespace v32test {

template <class Base>
class EngineOn : public Base {
protected:
    void reset() override {
        Base::reset();
        reset_drivers();
    }
    void halt() override {
        gr_shutdown();
        Base::halt();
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
        kb_quit_hook = nullptr;
        fatal_shutdown_hook = nullptr;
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
};

class EngineTest : public EngineOn<MachineTest> {};

}  // namespace v32test
