/*
 * Lays out a sample disc on the host: directories first, then the files of the copied titles, the
 * marks file and finally the links to host programs. File contents come from disc_title_files, so
 * a test can compare an installed directory with the same list. The first failure that is checked
 * ends the work with a message in error, and what was written before it stays.
 */
#include "tools/machine/disc_layout.h"

#include "tools/machine/link_file.h"

#include "pc/dos/dos.h"

#include <filesystem>
#include <fstream>

namespace tools {

namespace {

namespace fs = std::filesystem;

// Bytes that differ from title to title and from offset to offset, so that
// a copy from the wrong place or a piece written twice shows.
std::string pattern(const std::string& seed, size_t n) {
    std::string s(n, '\0');
    // An FNV-1a hash of the seed starts a linear congruential generator. The cast keeps characters
    // above 127 from being sign-extended into the hash.
    uint32_t x = 2166136261u;
    for (char c : seed) x = (x ^ uint8_t(c)) * 16777619u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        s[i] = char(x >> 24);
    }
    return s;
}

bool write_file(const fs::path& p, const std::string& bytes, std::string* error) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state through the write, so this one test covers
    // both.
    if (!f) {
        *error = "cannot write " + p.string();
        return false;
    }
    return true;
}

constexpr const char* kCopied[] = {"V32", "Vorlan", "Orv"};

} // namespace

// The title goes into the contents, so files of the same name differ between titles. The 40,000
// bytes of DATA.BIN make two pieces of 16,384 and a rest of 7,232.
std::vector<DiscFile> disc_title_files(const std::string& title) {
    return {
        {"README.TXT", title + " disc copy\r\n"},
        {"EMPTY.DAT", ""},
        // One copy buffer exactly, then one and a half: the read loop's two ends.
        {"EXACT.BIN", pattern(title + "exact", 16384)},
        {"DATA.BIN", pattern(title + "data", 40000)},
    };
}

bool write_disc_layout(const std::string& folder, const std::string& installer_program,
                       const std::string& demo_program, std::string* error) {
    std::error_code ec;
    fs::path top(folder);
    // The result is not tested here: if the top folder cannot be made, creating the directories
    // below it fails and is reported there.
    fs::create_directories(top, ec);
    for (const char* d : {"V32", "Vorlan", "Orv", "Taruk2", "Hollow", "Murk3", "mission"}) {
        fs::create_directories(top / d, ec);
        if (ec) {
            *error = "cannot make " + (top / d).string();
            return false;
        }
    }
    std::string marks;
    for (const char* t : kCopied) {
        for (const auto& f : disc_title_files(t))
            if (!write_file(top / t / f.name, f.bytes, error)) return false;
        // A failure here shows when INNER.DAT cannot be written.
        fs::create_directories(top / t / "EXTRA", ec);
        if (!write_file(top / t / "EXTRA" / "INNER.DAT", "not copied\r\n", error) ||
            !write_file(top / t / "HIDDEN.DAT", "hidden\r\n", error) ||
            !write_file(top / t / "SYSTEM.DAT", "system\r\n", error))
            return false;
        // Builds one line per file, with the path from the drive's top folder in DOS form, such as
        // V32\HIDDEN.DAT=H.
        for (const char* h : {"HIDDEN.DAT=H", "SYSTEM.DAT=S"}) marks += std::string(t) + "\\" + h + "\n";
    }
    if (!write_file(top / pc::dos::kAttribFileName, marks, error)) return false;
    if (!write_file(top / "mission" / "README.TXT", "mission disk\r\n", error) ||
        !write_file(top / "Taruk2" / "DEMO.DAT", pattern("taruk2", 100), error))
        return false;
    // The chain stops at the first link that fails, so error describes that one.
    return write_link_file((top / "INSTALL.EXE").string(), installer_program, error) &&
           write_link_file((top / "Taruk2" / "INSTALL.COM").string(), demo_program, error) &&
           write_link_file((top / "Hollow" / "INSTALL.EXE").string(), demo_program, error) &&
           write_link_file((top / "Murk3" / "INSTALL.EXE").string(), demo_program, error);
}

} // namespace tools
