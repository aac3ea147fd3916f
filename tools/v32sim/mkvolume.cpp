// mkvolume DIR MAP POSITIONS ITEM...: writes resource volumes and their map
// into DIR. POSITIONS is four key positions, "0,1,2,3". Items:
//   VOLUME=FILE[,FILE...]   a volume file holding the files as members
//                           (each named by its file name, upper case)
//   VOLUME:NAME=MEMBER      a key of NAME leading to MEMBER (a collision)
//   mkvolume disc VOLUME.RMF 0,1,2,3 V32A.VOL=cp16.scr,6x6.fnt
#include "tools/v32sim/volume_builder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tools;

namespace {
// Without a slash find_last_of gives npos, and adding 1 wraps it to 0, so the whole path is kept:
// "art/cp16.scr" and "cp16.scr" both become "CP16.SCR".
std::string upper_base(const std::string& path) {
    std::string s = path.substr(path.find_last_of('/') + 1);
    // toupper is undefined for negative values, which a plain char above 127 can have, hence the
    // cast.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// Finds a volume by its exact name or appends an empty one, so several items can add to the same
// volume. The pointer holds only until the next call, which may grow the vector and move its
// elements.
VolumeSpec* volume_named(std::vector<VolumeSpec>& v, const std::string& name) {
    for (VolumeSpec& s : v)
        if (s.file == name) return &s;
    v.push_back(VolumeSpec{name, {}, {}});
    return &v.back();
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: mkvolume DIR MAP P0,P1,P2,P3 VOLUME=FILE[,FILE...] [VOLUME:NAME=MEMBER]...\n");
        return 2;
    }
    int8_t positions[4];
    const char* p = argv[3];
    for (int k = 0; k < 4; ++k) {
        char* end;
        long v = std::strtol(p, &end, 10);
        // A comma must follow the first three numbers and the end of the text the fourth: "0,1,2"
        // fails at k = 2 and "0,1,2,3,4" at k = 3.
        if (end == p || v < -128 || v > 127 || (k < 3 && *end != ',') || (k == 3 && *end)) {
            std::fprintf(stderr, "mkvolume: bad key positions %s\n", argv[3]);
            return 2;
        }
        positions[k] = int8_t(v);
        p = end + 1;
    }
    std::vector<VolumeSpec> volumes;
    for (int i = 4; i < argc; ++i) {
        std::string item = argv[i];
        size_t eq = item.find('='), colon = item.find(':');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "mkvolume: bad item %s\n", argv[i]);
            return 2;
        }
        // A colon after the equals sign belongs to a file path; only one before it makes the item
        // an alias. Alias names are kept as typed, while member names are upper-cased.
        if (colon != std::string::npos && colon < eq) {
            volume_named(volumes, item.substr(0, colon))
                ->aliases.push_back({item.substr(colon + 1, eq - colon - 1), item.substr(eq + 1)});
            continue;
        }
        VolumeSpec* v = volume_named(volumes, item.substr(0, eq));
        std::string files = item.substr(eq + 1);
        for (size_t at = 0; at <= files.size();) {
            size_t comma = files.find(',', at);
            std::string path = files.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            VolumeMember m{upper_base(path), {}, {}};
            // An unreadable file ends the run before write_volume_set, so no volume has been
            // written by then.
            if (!read_file(path, m.data)) {
                std::fprintf(stderr, "mkvolume: cannot read %s\n", path.c_str());
                return 1;
            }
            v->members.push_back(m);
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    if (!write_volume_set(argv[1], argv[2], positions, volumes)) {
        std::fprintf(stderr, "mkvolume: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
