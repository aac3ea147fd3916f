// The machine every fuzz target of the programs' layers runs on: booted
// once without the watchdog, drive C: a fresh temporary folder (removed
// when the run ends) and current, and a program begun.
#pragma once
#include "pc/core/machine.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace fuzz_machine {

struct Folder {
    std::string path;
    ~Folder() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};
inline Folder drive_c;

// Returns drive C:'s host folder.
inline const std::string& boot_with_drive_c(const char* program) {
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    if (!pc::boot(o, &error)) abort();
    drive_c.path = (std::filesystem::temp_directory_path() /
                    ("fuzz_" + std::string(program) + "." + std::to_string(std::random_device()())))
                       .string();
    std::filesystem::create_directories(drive_c.path);
    pc::dos::DriveConfig c;
    c.folder = drive_c.path;
    if (!pc::dos::mount('C', c, &error)) abort();
    pc::dos::select_drive(2);
    pc::dos::begin_program(program, {program});
    return drive_c.path;
}

} // namespace fuzz_machine
