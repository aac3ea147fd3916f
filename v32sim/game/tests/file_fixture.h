// The fixture of the file layer's tests: the engine's booted machine with
// drive C: on a temporary folder, the program in C:\GAME, the layer and
// the volume set at their start state, and helpers that lay files out with
// the builders and read the text screen a system error leaves.
#pragma once
#include "../../engine/tests/engine_fixture.h"

#include "tools/volume_builder.h"
#include "v32sim/game/main.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/swap.h"
#include "v32sim/game/volume.h"
#include "pc/dos/dos.h"
#include "pc/io/capture.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace v32test {

namespace fs = std::filesystem;

class FileTest : public EngineTest {
protected:
    fs::path root;

    void SetUp() override {
        EngineTest::SetUp();
        char tmpl[] = "/tmp/v32files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        mount_c();
        reset_layer();
    }
    void TearDown() override {
        vol_shutdown();
        file_services_bind(nullptr);
        fm_bind(nullptr);
        EngineTest::TearDown();
        fs::remove_all(root);
    }

    // A fresh machine (an input script runs once a machine), the same
    // files on its drive.
    void restart(const char* profile = "at386") {
        vol_shutdown();
        reboot(profile);
        mount_c();
        reset_layer();
    }

    void mount_c(pc::dos::DriveConfig c = {}) {
        fs::create_directories(root / "GAME");
        c.folder = root.string();
        std::string error;
        ASSERT_TRUE(pc::dos::mount('C', c, &error)) << error;
        pc::dos::select_drive(2);
        ASSERT_EQ(pc::dos::chdir("C:\\GAME"), 0);
    }

    static void reset_layer() {
        vol_shutdown();
        vol_display_ready = 0;
        disk_prompts_enabled = 0;
        swap_current_set = -1;
        swap_from_disks = -1;
        for (auto& b : swap_disk_map) b = 0;
        control_prefs = ControlPrefs{};
        sim_in = SimInRecord{};
        sim_out = SimOutRecord{};
        snario_text_clear();
        main_bind_services();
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

inline tools::Bytes bytes_n(size_t n, uint8_t seed) {
    tools::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7u);
    return b;
}

}  // namespace v32test
