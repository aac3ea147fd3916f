// The fixtures of the file layer's tests, and the ground of the layers
// above. MachineTest: a booted machine with the program begun on it, a
// run in a child process that may end the program, the text screen read
// back. FileTest: drive C: on a temporary folder, the program in C:\GAME,
// the layer at its start state with its services bound, and helpers that
// lay files out with the builders.
//
// Each layer's fixture adds its own state to reset() and halt(), which run
// at every boot and at its end, so that a fixture built on another resets
// both.
#pragma once
#include "tools/v32sim/volume_builder.h"
#include "v32sim/files/exchange.h"
#include "v32sim/files/volume.h"
#include "pc/testing/child_status.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace v32test {

namespace fs = std::filesystem;

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { boot("at386"); }
    void TearDown() override { halt(); }

    virtual void boot(const char* profile) {
        pc::BootOptions o;
        o.profile = profile;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        pc::dos::begin_program("V32SIM", {"V32SIM"});
        // A wait that never ends fails the test instead of hanging it.
        pc::set_run_bound(pc::now_ps() + 600 * 1'000'000'000'000ull, "test");
        reset();
    }
    virtual void halt() {
        pc::dos::end_program(0);
        pc::shutdown();
    }
    // The state of every layer the fixture stands on, at its load values.
    virtual void reset() {}
    void reboot(const char* profile) {
        halt();
        boot(profile);
    }

    // The exit status of f run in a child process (the machine image is
    // shared, so the parent reads what the child left); -1 when f returned.
    static int exit_status(const std::function<void()>& f) { return pc_test::child_exit_status(f); }

    // The rows of the text screen, blanks at the end taken off.
    static std::string screen_row(int r) {
        std::string s;
        for (uint32_t i = 0; i < 80; ++i) s += char(pc::peekb(0xB8000u + uint32_t(r) * 160 + i * 2));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static std::string screen_text() {
        std::string s;
        for (int r = 0; r < 25; ++r) {
            std::string row = screen_row(r);
            if (!row.empty()) s += row + "\n";
        }
        return s;
    }
    static void clear_screen() {
        pc::Regs r;
        r.ax = 0x0003;
        pc::int86(0x10, r);
    }
};

class FileTest : public MachineTest {
protected:
    fs::path root;

    void SetUp() override {
        char tmpl[] = "/tmp/v32files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        MachineTest::SetUp();
        mount_c();
    }
    void TearDown() override {
        MachineTest::TearDown();
        fs::remove_all(root);
    }
    void reset() override {
        MachineTest::reset();
        reset_layer();
    }
    void halt() override {
        vol_shutdown();
        file_services_bind(nullptr);
        fm_bind(nullptr);
        MachineTest::halt();
    }

    // A fresh machine (an input script runs once a machine), the same
    // files on its drive.
    void restart(const char* profile = "at386") {
        reboot(profile);
        mount_c();
    }

    void mount_c(pc::dos::DriveConfig c = {}) {
        fs::create_directories(root / "GAME");
        c.folder = root.string();
        std::string error;
        ASSERT_TRUE(pc::dos::mount('C', c, &error)) << error;
        pc::dos::select_drive(2);
        ASSERT_EQ(pc::dos::chdir("C:\\GAME"), 0);
    }

    // The layer closed and at its start state, its services bound and no
    // hook of a program set; the exchange records zero.
    static void reset_layer() {
        vol_shutdown();
        vol_display_ready = 0;
        disk_prompts_enabled = 0;
        vol_disk_prompt_hook = nullptr;
        vol_system_error_hook = nullptr;
        control_prefs = ControlPrefs{};
        sim_in = SimInRecord{};
        sim_out = SimOutRecord{};
        vol_bind_services();
    }

    // A file under C:\ (rel uses '/').
    void put(const std::string& rel, const tools::Bytes& data) {
        fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(tools::write_file(p.string(), data));
    }
    void put(const std::string& rel, const std::string& text) { put(rel, tools::bytes_of(text)); }
    tools::Bytes host(const std::string& rel) {
        tools::Bytes b;
        if (!tools::read_file((root / rel).string(), b)) b.clear();
        return b;
    }
    void volumes(const std::string& dir, const std::string& map, const int8_t positions[4],
                 const std::vector<tools::VolumeSpec>& v) {
        fs::create_directories(root / dir);
        ASSERT_TRUE(tools::write_volume_set((root / dir).string(), map, positions, v));
    }

    // The whole of a handle's file through vol_fread.
    static std::string slurp(FileHandle h) {
        std::string s;
        char buf[300];
        uint16_t n;
        while ((n = vol_fread(buf, 1, sizeof buf, h)) > 0) s.append(buf, n);
        return s;
    }
    static std::string open_and_read(const char* name) {
        FileHandle h = my_fopen(name, "rb");
        if (!h) return "<null>";
        std::string s = slurp(h);
        vol_fclose(h);
        return s;
    }
};

inline tools::Bytes bytes_n(size_t n, uint8_t seed) {
    tools::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7u);
    return b;
}

}  // namespace v32test
