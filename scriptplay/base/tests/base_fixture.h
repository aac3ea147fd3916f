// The fixture of the script player's base tests: a booted machine with a
// program begun on it, drive C: a temporary folder (the current drive),
// the layer's globals at their load values, the memory manager set up as
// the start-up does, and the exit status of a fatal error taken in a child
// process.
#pragma once
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"

#include "pc/testing/child_status.h"
#include "pc/core/clock.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "tools/chunk/chunk_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace sptest {

namespace fs = std::filesystem;

class BaseFixture : public ::testing::Test {
protected:
    fs::path root;
    bool arenas = true;
    std::string profile = pc::kDefaultProfile;

    void SetUp() override {
        pc::BootOptions o;
        o.profile = profile;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        char tmpl[] = "/tmp/scriptplay_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        pc::dos::DriveConfig c;
        c.folder = root.string();
        ASSERT_TRUE(pc::dos::mount('C', c, &error)) << error;
        pc::dos::select_drive(2);
        pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
        pc::set_run_bound(pc::now_ps() + 120 * 1'000'000'000'000ull, "test");
        mem_flags = 0;
        ram_high = 0;
        ram_reserve = -5000;
        ram_limit = 10000000;
        ram_limit_1 = 1000000;
        ram_lowest_free = 800000;
        break_flag = 0;
        fio_open_count = 0;
        fio_name_hook = nullptr;
        sys_err_running = 0;
        memset(key_state, 0, sizeof key_state);
        if (arenas) ram_init(1000);
    }
    void TearDown() override {
        for (int i = 0; i < ARC_SLOTS; ++i) arc_close_last();
        for (auto& m : arc_members) m.position = 0xFFFFFFFFu;
        while (fio_open_count > 0) fio_dos_close(fio_open_handles[0]);
        ram_done();
        pc::dos::end_program(0);
        pc::shutdown();
        fs::remove_all(root);
    }

    void file(const std::string& name, const tools::Bytes& bytes) {
        std::ofstream(root / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           std::streamsize(bytes.size()));
    }
    std::string host(const std::string& name) {
        std::ifstream in(root / name, std::ios::binary);
        if (!in) return "<none>";
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The exit status of f run in a child process; -1 when f returned. The
    // image is shared with the child: its memory is put back afterwards,
    // so that each case starts from the parent's arenas.
    static int exit_status(const std::function<void()>& f) {
        std::string saved(reinterpret_cast<const char*>(pc::mem_base()), pc::kMemSize);
        const int status = pc_test::child_exit_status(f);
        child_text_row0().assign(reinterpret_cast<const char*>(pc::mem_at(0xB8000u)), 160);
        memcpy(pc::mem_base(), saved.data(), saved.size());
        return status;
    }
    // The first row of the text screen as the last child left it
    // (characters and attributes).
    static std::string& child_text_row0() {
        static std::string row;
        return row;
    }
    static std::string child_row0() {
        std::string s;
        for (size_t i = 0; i < child_text_row0().size(); i += 2) s += child_text_row0()[i];
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static uint32_t lin(const void* p) { return pc::far_of(p).linear(); }
    static int32_t data_size(const void* p) {
        uint32_t b = lin(p) - 4;
        return int32_t((ram_header(b) & RAM_LINK) - b - 4);
    }
};

}  // namespace sptest
