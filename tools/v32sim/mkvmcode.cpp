// mkvmcode OUT [TAG=DRIVER[,BYTES[,METHOD]]...]: writes a video driver
// file; without entries the build's own ("VGA:" and "MCG:" the 256-colour
// driver, "EVG:" the recording driver).
//   mkvmcode vmcode.ovl VGA:=vga256 CGA:=recorder,400,0
#include "tools/v32sim/vmcode_builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tools;

// Turns each TAG=DRIVER argument into an entry, or takes the default set when there are none, and
// writes the entries as one driver file. A bad entry returns before the write.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkvmcode OUT [TAG=DRIVER[,BYTES[,METHOD]]...]\n");
        return 2;
    }
    std::vector<VmcodeEntry> entries;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Six characters are the least: a four-character tag ending in ':', the '=' and one of the
        // driver's name. The size test comes first so that the indexing stays in range.
        if (a.size() < 6 || a[3] != ':' || a[4] != '=') {
            std::fprintf(stderr, "mkvmcode: bad entry %s\n", argv[i]);
            return 2;
        }
        VmcodeEntry e;
        e.tag = a.substr(0, 4);
        std::string rest = a.substr(5);
        size_t comma = rest.find(',');
        e.driver = rest.substr(0, comma);
        if (comma != std::string::npos) {
            // For "recorder,400,0" rest becomes "400,0"; strtoul stops at the comma and gives 400,
            // then the text after that comma gives method 0. Parts left out keep the entry's
            // defaults.
            rest = rest.substr(comma + 1);
            e.bytes = uint32_t(std::strtoul(rest.c_str(), nullptr, 0));
            comma = rest.find(',');
            if (comma != std::string::npos) e.method = uint8_t(std::strtoul(rest.c_str() + comma + 1, nullptr, 0));
        }
        if (e.driver.empty() || e.driver.size() > 8 || e.method > 2) {
            std::fprintf(stderr, "mkvmcode: bad entry %s\n", argv[i]);
            return 2;
        }
        entries.push_back(e);
    }
    if (entries.empty()) entries = vmcode_default();
    if (!write_file(argv[1], vmcode_file(entries))) {
        std::fprintf(stderr, "mkvmcode: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
