// mkpart OUT [-m METHOD] [TAG]NAME=FILE...: writes one archive part; each
// member is "OPN:" unless its item starts with "CNT:".
//   mkpart part1 -m 3 'GAME\DATA.BIN=data.bin' 'CNT:OLD.DAT=tail.bin'
// mkpart --pack DIR PREFIX PART_BYTES [METHOD]: packs DIR into PREFIX.1,
// PREFIX.2, ... splitting members across parts.
#include "tools/chunk/archive_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tools;

// Returns exit status 2, so main can end with it directly; a file that cannot be read or written
// ends with 1 instead.
static int usage() {
    std::fprintf(stderr,
                 "usage: mkpart OUT [-m METHOD] [CNT:|OPN:]NAME=FILE...\n"
                 "       mkpart --pack DIR PREFIX PART_BYTES [METHOD]\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--pack") == 0) {
        uint8_t method = argc > 5 ? uint8_t(std::atoi(argv[5])) : 2;
        if (method > 3) return usage();
        std::vector<Bytes> parts = pack_directory(argv[2], uint32_t(std::strtoul(argv[4], nullptr, 10)), method);
        // Parts are written in order and numbered from 1. When one fails, the earlier ones stay on
        // disk and their names are already printed.
        for (size_t i = 0; i < parts.size(); ++i) {
            std::string name = std::string(argv[3]) + "." + std::to_string(i + 1);
            if (!write_file(name, parts[i])) {
                std::fprintf(stderr, "mkpart: cannot write %s\n", name.c_str());
                return 1;
            }
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }
    if (argc < 2) return usage();
    uint8_t method = 2;
    std::vector<ArchiveMember> members;
    for (int i = 2; i < argc; ++i) {
        // Affects only the items after it: with a=x -m 3 b=y, a gets method 2 and b gets 3. A last
        // -m without a value falls through, has no '=' and ends in usage.
        if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
            method = uint8_t(std::atoi(argv[++i]));
            if (method > 3) return usage();
            continue;
        }
        std::string item = argv[i];
        ArchiveMember m;
        m.method = method;
        // Searching from position 0 tests just the start of the item. Without a prefix the member
        // keeps the tag it was constructed with.
        if (item.rfind("CNT:", 0) == 0 || item.rfind("OPN:", 0) == 0) {
            m.tag = item.substr(0, 4);
            item = item.substr(4);
        }
        // Splits at the last '=', so NAME may hold one but FILE may not: A=B=c.bin gives the name
        // A=B and the file c.bin.
        size_t eq = item.rfind('=');
        if (eq == std::string::npos) return usage();
        m.name = item.substr(0, eq);
        if (!read_file(item.substr(eq + 1), m.data)) {
            std::fprintf(stderr, "mkpart: cannot read %s\n", item.c_str() + eq + 1);
            return 1;
        }
        members.push_back(m);
    }
    // Reached only when the items are parsed and their files read, so a bad item leaves an
    // existing OUT alone.
    if (!write_file(argv[1], build_archive_part(members))) {
        std::fprintf(stderr, "mkpart: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
