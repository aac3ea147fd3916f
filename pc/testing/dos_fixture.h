// The fixture of the DOS file side's tests: a booted machine, a temporary
// folder to lay drives out in, and small helpers over the DOS functions.
#pragma once
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_devices.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dos_seams.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace dos = pc::dos;

namespace dos_test {

// A booted machine and a temporary folder for the drives of a test.
class DosFixture : public ::testing::Test {
protected:
    // Host folder made anew for each test; the relative paths given to the helpers start here.
    fs::path root;

    void SetUp() override {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        char tmpl[] = "/tmp/dos_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        // Files are closed while the machine is still up, and the folder is deleted last, when
        // neither the log nor the machine uses it any more.
        pc::dos_internal::close_all_files();
        pc::set_log_file(nullptr);
        pc::shutdown();
        fs::remove_all(root);
    }

    fs::path folder(const std::string& rel) {
        fs::path p = root / rel;
        fs::create_directories(p);
        return p;
    }
    void file(const std::string& rel, const std::string& bytes) {
        fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        // Binary mode keeps line ends and control bytes as given. The stream is a temporary, so
        // the file is closed and complete when the statement ends.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Reads past the DOS layer, straight from the host. A file that is not there gives an empty
    // string, the same as an empty file.
    std::string host(const std::string& rel) {
        std::ifstream in(root / rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The folder in c is replaced by rel under root, which is created if need be. A failed
    // assertion leaves this helper only, not the test that called it.
    void mount(char letter, const std::string& rel, dos::DriveConfig c = {}) {
        c.folder = folder(rel).string();
        std::string error;
        ASSERT_TRUE(dos::mount(letter, c, &error)) << error;
    }
    // The names a search finds, in order.
    std::vector<std::string> find(const char* pattern, uint16_t attrib, int* first_error = nullptr) {
        std::vector<std::string> names;
        dos::Dta dta{};
        int err = dos::find_first(pattern, attrib, &dta);
        // Only the result of the first search is passed on; the code that ends the loop later is
        // not reported.
        if (first_error) *first_error = err;
        while (err == 0) {
            names.push_back(dta.name);
            err = dos::find_next(&dta);
        }
        return names;
    }
    std::string read_all(const char* path) {
        uint16_t h = 0;
        // The marker keeps a failed open apart from an empty file.
        if (dos::open(path, 0, &h) != 0) return "<no file>";
        std::string out;
        char buf[256];
        uint16_t n = 0;
        while (dos::read(h, buf, sizeof buf, &n) == 0 && n) out.append(buf, n);
        dos::close(h);
        return out;
    }
    int write_file(const char* path, const std::string& bytes, uint16_t* written = nullptr) {
        uint16_t h = 0, n = 0;
        // When the file cannot be created, *written is left untouched. DOS counts are 16 bits
        // wide, so bytes may hold at most 65,535.
        if (int err = dos::create(path, 0, &h)) return err;
        int err = dos::write(h, bytes.data(), uint16_t(bytes.size()), &n);
        dos::close(h);
        if (written) *written = n;
        return err;
    }
};

inline uint32_t FarPtrLinear(uint16_t seg, uint16_t off) { return pc::FarPtr(seg, off).linear(); }

// Turns a result of find() into one string to compare, such as "A.TXT B.TXT"; an empty list gives
// an empty string.
inline std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

} // namespace dos_test
