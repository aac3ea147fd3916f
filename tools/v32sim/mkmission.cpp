// mkmission DIR: writes the sample campaign into DIR: CMP1\cmpinf.dat,
// CMP1\s0.sss (the sample mission), CMP1\s1.sss (the battle mission) and
// CMP1\s2.sss (the weapons range),
// and the briefing's, scramble's and debriefing's full screens with their
// 256-colour palettes (ebr256.scr, scram256.scr, EDBRF256.scr, eBR256.PAL,
// SCRAM256.PAL, eDBRF256.PAL).
// mkmission --stream OUT: the sample mission's decoded stream alone.
//   mkmission build/v32sim/mission
#include "tools/v32sim/mission_builder.h"
#include "tools/v32sim/picture_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace tools;

namespace {

// A picture of bands in the picture's colours 16 to 31 with a frame in 15
// and a grid in 14 over its lower part: enough to tell the three apart
// behind the text boxes.
Bytes picture(int seed) {
    Bytes px(kScreenPixels, 0);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            uint8_t c = uint8_t(16 + (y * 16 / kScreenHeight));
            if (y >= 40 && y < 140 && (x % 32 == seed * 4 || y % 20 == 0)) c = 14;
            if (x < 2 || x >= kScreenWidth - 2 || y < 2 || y >= kScreenHeight - 2) c = 15;
            px[size_t(y) * kScreenWidth + x] = c;
        }
    return px;
}

// 6-bit colours: black, greys, a ramp of 16 in the picture's hue, white.
Bytes palette(int r, int g, int b) {
    Bytes rgb(768, 0);
    for (int i = 1; i < 14; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = uint8_t(i * 4);
    rgb[3 * 14] = rgb[3 * 14 + 1] = rgb[3 * 14 + 2] = 40;
    rgb[3 * 15] = rgb[3 * 15 + 1] = rgb[3 * 15 + 2] = 63;
    for (int i = 0; i < 16; ++i) {
        rgb[3 * (16 + i)] = uint8_t(r * (i + 4) / 20);
        rgb[3 * (16 + i) + 1] = uint8_t(g * (i + 4) / 20);
        rgb[3 * (16 + i) + 2] = uint8_t(b * (i + 4) / 20);
    }
    return rgb;
}

bool write(const std::string& path, const Bytes& data) {
    if (data.empty() || !write_file(path, data)) {
        std::fprintf(stderr, "mkmission: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--stream") return write(argv[2], mission_stream(sample_mission())) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkmission DIR | mkmission --stream OUT\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir + "/CMP1", ec);
    const MissionDesc m = sample_mission();
    bool ok = write(dir + "/CMP1/s0.sss", mission_file(mission_stream(m))) &&
              write(dir + "/CMP1/s1.sss", mission_file(mission_stream(battle_mission()))) &&
              write(dir + "/CMP1/s2.sss", mission_file(mission_stream(range_mission()))) &&
              write(dir + "/CMP1/cmpinf.dat", campaign_info_file({1, 1, 1, 1, 1, 1, 1}, {0x0606, 0x0202, 0x0707},
                                                                 {0x0909, 0x0101, 0x0303}));
    struct Picture {
        const char* screen;
        const char* palette;
        int r, g, b;
    } pictures[] = {{"ebr256.scr", "eBR256.PAL", 20, 30, 63},
                    {"scram256.scr", "SCRAM256.PAL", 63, 20, 10},
                    {"EDBRF256.scr", "eDBRF256.PAL", 20, 50, 25}};
    int seed = 0;
    for (const Picture& p : pictures) {
        std::string error;
        ok = ok && write(dir + "/" + p.screen, screen_file(picture(seed++), ScreenLayers{}, &error)) &&
             write(dir + "/" + p.palette, palette_file("VGA", palette(p.r, p.g, p.b), &error));
    }
    return ok ? 0 : 1;
}
