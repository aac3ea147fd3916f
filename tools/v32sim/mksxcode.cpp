// mksxcode OUT [TAG=DRIVER[,SETTING...]] [NNN=FILE]...: writes a sound
// driver file; without entries the build's own (all seven tags and the
// AdLib's timbre bank as "000:"). A recording driver's settings are its
// device id, voices, effects flag, polls, device data number, first and
// last channel; NNN=FILE stores FILE's bytes as device data NNN.
//   mksxcode sxcode.ovl ADL:=adl NLD:=nld 000:=bank.bin
//   mksxcode rec.ovl ADL:=recorder,9,16,1,3,255,0,15
#include "tools/v32sim/sound_builder.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mksxcode OUT [TAG=DRIVER[,SETTING...]] [NNN=FILE]...\n");
        return 2;
    }
    std::vector<SxcodeEntry> entries;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.size() < 6 || a[3] != ':' || a[4] != '=') {
            std::fprintf(stderr, "mksxcode: bad entry %s\n", argv[i]);
            return 2;
        }
        SxcodeEntry e;
        e.tag = a.substr(0, 4);
        const std::string rest = a.substr(5);
        if (std::isdigit(uint8_t(a[0]))) {
            Bytes data;
            if (!read_file(rest, data)) {
                std::fprintf(stderr, "mksxcode: cannot read %s\n", rest.c_str());
                return 1;
            }
            e.payload = sxcode_device_data(data);
        } else {
            size_t comma = rest.find(',');
            const std::string driver = rest.substr(0, comma);
            uint8_t v[7] = {9, 16, 0, 3, 0xFF, 0, 15};
            for (int k = 0; k < 7 && comma != std::string::npos; ++k) {
                const size_t next = rest.find(',', comma + 1);
                v[k] = uint8_t(std::strtoul(rest.substr(comma + 1, next - comma - 1).c_str(), nullptr, 0));
                comma = next;
            }
            if (driver.empty() || driver.size() > 8) {
                std::fprintf(stderr, "mksxcode: bad entry %s\n", argv[i]);
                return 2;
            }
            e.payload = sxcode_image(driver, RecorderSettings{v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        }
        entries.push_back(e);
    }
    if (entries.empty()) entries = sxcode_default();
    if (!write_file(argv[1], sxcode_file(entries))) {
        std::fprintf(stderr, "mksxcode: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
