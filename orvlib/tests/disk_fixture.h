// Files for the library's tests: drive C: in a temporary folder (files
// written into it from the builders' bytes), and fatal errors caught: the
// fatal hook throws what System_Err was given, so a test sees the code
// and the text instead of the error screen and the exit.
#pragma once
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/dos/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace libtest {

struct Fatal {
    int16_t code;
    std::string text;
};

// What a call ended with: no fatal error (code 1, which no fatal error of
// the library uses), or the code and text of the one it raised.
struct Outcome {
    int16_t code = 1;
    std::string text;
    bool fatal() const { return code != 1; }
};

class Disk {
public:
    Disk() {
        char tmpl[] = "/tmp/orvlib_disk.XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ + "/c");
        pc::dos::DriveConfig c;
        c.folder = dir_ + "/c";
        std::string error;
        if (!pc::dos::mount('C', c, &error)) std::abort();
        pc::dos::select_drive(2);
        sys_fatal_hook = [](int16_t code, const char* text) { throw Fatal{code, text}; };
    }
    ~Disk() {
        sys_fatal_hook = nullptr;
        std::filesystem::remove_all(dir_);
    }
    // A host file in C:\ (the name as given: DOS finds it in any case).
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(dir_ + "/c/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void remove(const std::string& name) const { std::filesystem::remove(dir_ + "/c/" + name); }
    // The host path of a file in C:\.
    std::string path(const std::string& name) const { return dir_ + "/c/" + name; }
    template <class F>
    static Outcome run(F f) {
        try {
            f();
        } catch (const Fatal& e) {
            return {e.code, e.text};
        }
        return {};
    }

private:
    std::string dir_;
};

// The library's file state at its load values, so that tests do not see
// what an earlier one left open.
inline void reset_files() {
    stk_archive = StkArchive{};
    load_extra = 0;
    load_extra_ptr = nullptr;
    stk_found_size = -1;
    file_loaded_size = 0;
    file_load_hook = nullptr;
}

}  // namespace libtest
