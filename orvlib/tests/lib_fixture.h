// The fixture of the library's unit tests: a booted machine with a program
// begun on it, the library's configuration at its load values, and the
// program hooks the library calls (module_entry, mus_error_hook).
#pragma once
#include "orvlib/fatal.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/testing/child_status.h"
#include "pc/core/bus.h"
#include "pc/io/capture.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/chipset/kbc.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace libtest {

// What the program's hooks saw.
extern std::vector<std::string> entry_words;
extern int mus_hook_calls;
// Where mus_error_hook writes the text screen on its second call (the
// screen of a fatal error, taken while it waits for TAB).
extern std::string screen_file;

class LibFixture : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void boot(const char* profile) {
        pc::BootOptions o;
        o.profile = profile;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        pc::dos::begin_program("LIBTEST", {"LIBTEST"});
        // A wait that never ends fails the test instead of hanging it.
        pc::set_run_bound(pc::now_ps() + 120 * 1'000'000'000'000ull, "test");
        lib_config = LibConfig{};
        heap_total = 10000000;
        perm_heap_limit = 1000000;
        entry_words.clear();
        mus_hook_calls = 0;
        screen_file.clear();
    }
    void TearDown() override { halt(); }
    void halt() {
        pc::dos::end_program(0);
        pc::shutdown();
    }
    void reboot(const char* profile) {
        halt();
        boot(profile);
    }
    // The program begun again, so that it gets the environment words set.
    void restart_program() {
        pc::dos::end_program(0);
        pc::dos::begin_program("LIBTEST", {"LIBTEST"});
    }
    // The sound decided as the word SOUND decides it, so that gx_init on a
    // machine with a Sound Blaster has nothing to ask.
    static void sound_decided() { lib_config.sound_flags = SOUND_SPEAKER; }
    // Adapter, input device and sound decided as the words VGA, MOUSE and
    // SOUND decide them: gx_init without its defaults asks nothing.
    static void all_decided() {
        lib_config.display_type = 19;
        lib_config.input_device = 1;
        sound_decided();
    }
    // A key word put into the BIOS buffer as the keyboard would.
    static void bios_key(uint16_t word) {
        pc::Regs r;
        r.ah = 5;
        r.cx = word;
        pc::int86(0x16, r);
    }
    // The exit status of f run in a child process (the machine image is
    // shared, so the parent can read the screen the child left); -1 when
    // f returned.
    static int exit_status(const std::function<void()>& f) {
        return pc_test::child_exit_status(f);
    }
    // A key byte sent and taken by the keyboard interrupt.
    static void key_down(uint8_t scan) {
        pc::kbc_send(&scan, 1);
        pc::sti();
        while (pc::kbc_pending()) pc::idle();
        pc::idle();
    }
    static std::string row(int r) {
        std::string s;
        for (uint32_t i = 0; i < 80; ++i) s += char(pc::peekb(0xB8000u + uint32_t(r) * 160 + i * 2));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

}  // namespace libtest
