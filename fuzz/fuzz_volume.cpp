// The volume layer on any VOLUME.RMF and volume file: the input is a
// 16-bit map length, the map, then the bytes of the volume file, which is
// written under each volume name the map gives. Members named in the
// volume's headers are opened, read, seeked and read again; then the same
// map is added as the volume set's map. The map reader and the member
// headers must never read out of bounds, and every read stays inside its
// member.
#include "v32sim/files/volume.h"
#include "machine_harness.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string folder;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    vol_bind_services();
}

// Names the harness may write and open: a plain 8.3 name that is no device.
bool safe_name(const std::string& n) {
    size_t dot = n.find('.');
    std::string stem = n.substr(0, dot);
    if (stem.empty() || stem.size() > 8) return false;
    if (dot != std::string::npos && (n.size() - dot - 1 == 0 || n.size() - dot - 1 > 3)) return false;
    for (size_t i = 0; i < n.size(); ++i)
        if (i != dot && !std::isalnum(static_cast<unsigned char>(n[i]))) return false;
    std::string u;
    for (char c : stem) u += char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* d : {"NUL", "CON", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"})
        if (u == d) return false;
    return true;
}

void write(const std::string& name, const uint8_t* p, size_t n) {
    std::string upper;
    for (char c : name) upper += char(std::toupper(static_cast<unsigned char>(c)));
    std::FILE* f = std::fopen((folder + "/" + upper).c_str(), "wb");
    if (!f) __builtin_trap();
    if (n) std::fwrite(p, 1, n, f);
    std::fclose(f);
}

std::string name13(const uint8_t* p, size_t room) {
    std::string s;
    for (size_t i = 0; i < 13 && i < room && p[i]; ++i) s += char(p[i]);
    return s;
}

void exercise(FileHandle h) {
    PackedFile* m = vol_lookup(h);
    static uint8_t buf[4096];
    for (int pass = 0; pass < 3; ++pass) {
        uint16_t size = uint16_t(1 + pass * 7);
        uint16_t got = vol_fread(buf, size, uint16_t(4096 / size), h);
        if (m && !m->plain && m->position > m->length) __builtin_trap();
        if (m && !m->plain && got * size > m->length) __builtin_trap();
        vol_fseek(h, pass == 1 ? -3 : 5, pass == 2 ? 2 : 1);
        vol_fgetc(h);
    }
    vol_filelength(h);
    vol_fclose(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    if (len < 2) return 0;
    size_t map_len = size_t(data[0] | (data[1] << 8));
    if (map_len > len - 2) map_len = len - 2;
    const uint8_t* map = data + 2;
    const uint8_t* vol = map + map_len;
    size_t vol_len = len - 2 - map_len;

    // Every volume the layer takes must be there: a missing one would end
    // the program with its system error.
    std::vector<std::string> names;
    if (map_len >= 6) {
        uint16_t count = uint16_t(map[4] | (map[5] << 8));
        size_t at = 6;
        for (uint16_t i = 0; i < count && i < VOL_VOLUMES && at + 15 <= map_len; ++i) {
            std::string n = name13(map + at, map_len - at);
            if (!safe_name(n)) return 0;
            names.push_back(n);
            uint16_t entries = uint16_t(map[at + 13] | (map[at + 14] << 8));
            at += 15 + size_t(entries) * 8;
        }
    }
    for (const std::string& n : names)
        if (n != "VOLUME.RMF" && n != "CMP1.RMF") write(n, vol, vol_len);
    write("VOLUME.RMF", map, map_len);
    write("CMP1.RMF", map, map_len);

    // The member names the volume file's own headers carry.
    std::vector<std::string> members = {"VOLUME.RMF", "NONE.DAT"};
    for (size_t at = 0; at + 17 <= vol_len && members.size() < 8;) {
        std::string n = name13(vol + at, vol_len - at);
        if (safe_name(n)) members.push_back(n);
        uint32_t length = uint32_t(vol[at + 13]) | uint32_t(vol[at + 14]) << 8 | uint32_t(vol[at + 15]) << 16 |
                          uint32_t(vol[at + 16]) << 24;
        if (length > vol_len) break;
        at += 17 + length;
    }

    for (const std::string& n : members)
        if (FileHandle h = my_fopen(n.c_str(), "rb")) exercise(h);
    vol_add_map("CMP1.RMF");
    for (const std::string& n : members)
        if (FileHandle h = my_fopen(("CMP1\\" + n).c_str(), "rb")) exercise(h);
    vol_shutdown();
    for (std::string n : names) {
        for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::remove((folder + "/" + n).c_str());
    }
    return 0;
}
