#include "tools/orv/view_data.h"

#include "tools/orv/model3d_builder.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/song_builder.h"
#include "tools/orv/str_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tools {

namespace {

using V = std::array<int16_t, 3>;

Bytes boxes(const std::vector<std::pair<V, V>>& parts, int8_t colour, int16_t collision) {
    Model3DFile m;
    int16_t reach = 0;
    int8_t c = colour;
    for (const auto& [centre, half] : parts) {
        add_box(m, centre, half, c);
        c = int8_t(c + 1);
        for (int a = 0; a < 3; ++a) reach = std::max<int16_t>(reach, int16_t(std::abs(centre[a]) + half[a]));
    }
    m.radius = int16_t(reach * 7 / 4);
    m.collision_size = collision;
    return build_model3d(m);
}

// A sheet of sprites packed in rows 320 wide, each a box of its colour.
struct PanelSheet {
    std::vector<RxyEntry> rects;
    std::vector<std::array<int, 3>> sizes;  // w, h, colour
    Bytes sheet() {
        int x = 0, y = 0, row = 0;
        std::vector<std::array<int, 2>> at;
        for (const auto& s : sizes) {
            if (x + s[0] > 320) {
                x = 0;
                y += row;
                row = 0;
            }
            at.push_back({x, y});
            rects.push_back({int16_t(x), int16_t(x + s[0] - 1), int16_t(y), int16_t(y + s[1] - 1)});
            x += s[0];
            row = std::max(row, s[1]);
        }
        const int height = y + row;
        Bytes px(size_t(320 * height), 0);
        for (size_t n = 0; n < sizes.size(); ++n) {
            const auto& s = sizes[n];
            for (int j = 0; j < s[1]; ++j)
                for (int i = 0; i < s[0]; ++i) {
                    const bool edge = i == 0 || j == 0 || i == s[0] - 1 || j == s[1] - 1;
                    px[size_t((at[n][1] + j) * 320 + at[n][0] + i)] = uint8_t(edge ? 15 : s[2]);
                }
        }
        return encode_cmp(px);
    }
};

Bytes tab2_sprites(Bytes* rxy) {
    PanelSheet s;
    for (int n = 0; n < 58; ++n) {
        int w = 8, h = 8, c = 1 + n % 14;
        if (n >= 2 && n <= 5) w = 40, h = 30;
        if (n == 16) w = 15, h = 15, c = 12;
        if (n == 17) w = 29, h = 11;
        if (n == 18) w = 18, h = 16;
        if (n >= 19 && n <= 22) w = 13, h = 15;
        if (n == 26) w = 25, h = 8;
        if (n >= 27 && n <= 31) w = 30, h = 14;
        if (n >= 33 && n <= 36) w = 10, h = 8;
        if (n == 37) w = 12, h = 8;
        if (n == 39) w = 15, h = 9;
        if (n == 40) w = 21, h = 9;
        if (n >= 41 && n <= 45) w = 30, h = 14, c = 2 + (n - 41);
        if (n == 46 || n == 47) w = 10, h = 8, c = 10;
        if (n == 48 || n == 49) w = 25, h = 9;
        s.sizes.push_back({w, h, c});
    }
    Bytes px = s.sheet();
    *rxy = build_rxy(s.rects);
    return px;
}

// The cockpit: the top band with its four big buttons and the energy
// gauges, the view's window, the lower band with the readouts, the target
// gauge and label, the thrust and roll buttons, the radar, the zoom
// slider and the laser.
Bytes tab2_picture() {
    Bytes px(320 * 200, 0);
    auto fill = [&](int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) px[size_t(y * 320 + x)] = c;
    };
    fill(0, 0, 319, 52, 8);
    fill(0, 145, 319, 199, 8);
    for (int x : {10, 54, 226, 273}) fill(x, 16, x + 36, 42, 7);
    fill(103, 19, 153, 20, 5);
    fill(167, 19, 217, 20, 5);
    fill(100, 30, 220, 46, 1);  // the message box's place
    fill(30, 153, 80, 190, 0);
    fill(82, 159, 130, 160, 5);
    fill(136, 153, 181, 175, 0);
    for (int x : {192, 208}) {
        fill(x, 154, x + 12, 168, 7);
        fill(x, 185, x + 12, 198, 7);
    }
    fill(192, 171, 220, 181, 7);
    // The radar's window: colour 13, which the radar's overlay lets
    // through.
    fill(224, 154, 278, 197, 8);
    fill(226, 156, 276, 195, 13);
    fill(281, 154, 288, 198, 7);
    fill(281, 165, 288, 187, 0);
    fill(292, 154, 316, 198, 7);
    return encode_cmp(px);
}

// The suit's panel: sprites 0 to 37, the pressed buttons of their sizes.
Bytes faut_sprites(Bytes* rxy) {
    PanelSheet s;
    for (int n = 0; n < 38; ++n) {
        int w = 8, h = 8, c = 1 + n % 14;
        if (n == 2 || n == 16 || n == 37) w = 12, h = 12;
        if (n >= 4 && n <= 7) w = 13, h = 14;
        if (n == 8) w = 21, h = 10;
        if (n >= 27 && n <= 31) w = 40, h = 14;
        if (n >= 33 && n <= 36) w = 10, h = 8;
        s.sizes.push_back({w, h, c});
    }
    Bytes px = s.sheet();
    *rxy = build_rxy(s.rects);
    return px;
}

// The suit's panel over the whole screen: the helmet's top band (targets,
// readouts, radar and zoom), the view's window, the lower band (harpoon,
// action and brake buttons, lamps, steering, thrusters); the radar's
// background kept at (124, 56) under the view.
Bytes faut_picture() {
    Bytes px(320 * 200, 0);
    auto fill = [&](int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) px[size_t(y * 320 + x)] = c;
    };
    fill(0, 0, 319, 52, 9);
    fill(0, 145, 319, 199, 9);
    fill(21, 0, 60, 8, 7);
    fill(21, 10, 59, 44, 0);
    fill(124, 1, 180, 44, 8);
    fill(183, 1, 190, 45, 7);
    fill(183, 12, 190, 34, 0);
    fill(124, 56, 180, 99, 13);
    fill(25, 147, 52, 160, 7);
    fill(31, 163, 52, 172, 7);
    fill(264, 145, 319, 170, 0);
    fill(288, 158, 316, 189, 7);
    return encode_cmp(px);
}

// SCAPH2: the astronaut leaving the hatch, 150 frames drifting out and up.
Bytes scaph_sheet(Bytes* rxy) {
    PanelSheet s;
    s.sizes.push_back({12, 20, 15});
    s.sizes.push_back({14, 18, 14});
    Bytes px = s.sheet();
    *rxy = build_rxy(s.rects);
    return px;
}

Bytes scaph_animation() {
    AniSpec a{0, 0, true, {}};
    for (int f = 0; f < 150; ++f)
        a.frames.push_back({{1, uint8_t(f / 10 % 2), int16_t(150 + f / 3), int16_t(130 - f / 2)}});
    return build_ani({"SCAPH2.RXY"}, {a});
}

// The storage module: the hold's frame on the left with its eight places
// and two crew places, the cargo bay on the right with its sixteen slots
// drawn as hollows, the quit button at the bottom right.
Bytes stocmod_picture() {
    Bytes px(320 * 200, 0);
    auto fill = [&](int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) px[size_t(y * 320 + x)] = c;
    };
    fill(0, 0, 319, 199, 1);
    fill(20, 40, 86, 160, 8);
    fill(31, 53, 74, 148, 0);
    fill(150, 50, 300, 130, 8);
    fill(179, 67, 287, 116, 6);
    const int slots[16][2] = {{179, 76},  {179, 93},  {199, 67}, {199, 84}, {199, 101}, {217, 67},
                              {217, 84},  {217, 101}, {235, 67}, {235, 84}, {235, 101}, {253, 67},
                              {253, 84},  {253, 101}, {272, 76}, {272, 93}};
    for (const auto& xy : slots) fill(xy[0] + 2, xy[1] + 2, xy[0] + 13, xy[1] + 13, 5);
    fill(282, 187, 319, 199, 7);
    fill(286, 191, 315, 195, 15);
    return encode_cmp(px);
}

// Level n: a row of modules along x, a second above it, the third row
// along z; the first module at the origin.
std::array<int, 3> module_offset(int level, int i) {
    const int ring = i / 4, k = i % 4;
    const int step = 420 + 20 * level;
    switch (ring) {
    case 0: return {0, (k - 1) * step, 0};
    case 1: return {step, (k - 1) * step, 0};
    default: return {0, 0, (k + 1) * step};
    }
}

// STAT1's sprite numbers: storage parts (0 or 4) give a cargo slot each.
uint8_t stat1_sprite(int i) { return uint8_t(i == 1 || i == 5 ? 4 : i == 2 || i == 8 ? 0 : 1 + i % 3); }

}  // namespace

Bytes view_station_table() {
    std::vector<StrSection> s;
    for (int level = 0; level < kViewLevels; ++level) {
        std::string rows;
        for (int i = 0; i < kViewModules; ++i) {
            const auto o = module_offset(level, i);
            rows += std::to_string(1000 + o[0]) + "," + std::to_string(1000 + o[1]) + "," + std::to_string(o[2]) + "\n";
        }
        rows += "\n";
        s.push_back(str_section(2, "STRUCT_", level, rows));
    }
    return str_file(s);
}

Bytes view_positions_text(int (*first_module)(int level)) {
    // The craft is in place at the object less twice the row's offset.
    const int dock = 1000 + kDockBefore / 5, repair = 1000 + kRepairBefore / 5;
    std::string station;
    for (int level = 0; level < kViewLevels; ++level)
        station += "1000,1000," + std::to_string(dock) + "," + std::to_string(first_module ? first_module(level) : 0) +
                   "\n";
    std::string satel = "1000,1000,1000\n";
    for (int row = 1; row <= 3; ++row) satel += "1000,1000," + std::to_string(repair) + "\n";
    return str_file({str_section(2, "STATION", -1, station + "\n"), str_section(2, "SATEL", -1, satel + "\n")});
}

std::vector<PlayFile> view_members() {
    std::vector<PlayFile> f;
    f.push_back({"FREE.3D", boxes({{{0, 0, 0}, {40, 25, 60}}}, 11, 40)});
    f.push_back({"SAT01.3D", boxes({{{0, 0, 0}, {60, 60, 60}}, {{0, 150, 0}, {20, 90, 8}}, {{0, -150, 0}, {20, 90, 8}}},
                                   9, 60)});
    f.push_back({"SAT02.3D", boxes({{{0, 0, 0}, {50, 80, 50}}, {{0, 0, 110}, {10, 10, 30}}}, 3, 60)});
    f.push_back({"SAT03.3D", boxes({{{0, 0, 0}, {90, 30, 90}}}, 13, 60)});
    for (int n = 2; n <= 5; ++n)
        f.push_back({"EXPLO0" + std::to_string(n) + ".3D",
                     boxes({{{0, 0, 0}, {int16_t(10 * n), int16_t(6 * n), int16_t(4 * n)}}}, int8_t(n + 4), 20)});
    const char* modules[5] = {"STORMOD.3D", "SAS1A.3D", "SAS2A.3D", "SAS3A.3D", "HABIMOD.3D"};
    for (int t = 0; t < 5; ++t)
        f.push_back({modules[t], boxes({{{0, 0, 0}, {int16_t(120 + 20 * t), 90, 90}}}, int8_t(2 + 2 * t), 150)});
    f.push_back({"BOLT.3D", boxes({{{0, 0, 0}, {3, 3, 40}}}, 12, 10)});
    f.push_back({"VCR.3D", boxes({{{0, 0, 0}, {15, 15, 25}}}, 14, 10)});
    f.push_back({"NAVET.3D", boxes({{{0, 0, 0}, {40, 25, 120}}, {{0, 0, -60}, {110, 6, 40}}}, 7, 60)});
    f.push_back({"HARPON.3D", boxes({{{0, 0, 0}, {4, 4, 20}}}, 15, 10)});
    Bytes rxy;
    f.push_back({"TAB2.CMP", tab2_sprites(&rxy)});
    f.push_back({"TAB2.RXY", rxy});
    f.push_back({"TAB2BK.CMP", tab2_picture()});
    f.push_back({"TAB2.DEC", build_dec("TAB2BK.CMP", {"TAB2.RXY"}, {{}})});
    std::vector<std::vector<DecPartSpec>> levels;
    for (int level = 0; level < kViewLevels; ++level) {
        std::vector<DecPartSpec> parts;
        for (int i = 0; i < kViewModules; ++i)
            parts.push_back({1, stat1_sprite(i), 1, int16_t(40 + 20 * (i % 4)), int16_t(40 + 30 * (i / 4)), 1});
        levels.push_back(parts);
    }
    f.push_back({"STAT1.DEC", build_dec("", {"STAT2.RXY"}, levels)});
    f.push_back({"STATION.STR", view_station_table()});
    f.push_back({"3D_POS.STR", view_positions_text()});
    Bytes faut_rxy, scaph_rxy;
    f.push_back({"FAUT.CMP", faut_sprites(&faut_rxy)});
    f.push_back({"FAUT.RXY", faut_rxy});
    f.push_back({"FAUTBK.CMP", faut_picture()});
    f.push_back({"FAUT.DEC", build_dec("FAUTBK.CMP", {"FAUT.RXY"}, {{}})});
    f.push_back({"SCAPH2.CMP", scaph_sheet(&scaph_rxy)});
    f.push_back({"SCAPH2.RXY", scaph_rxy});
    f.push_back({"SCAPH2.ANI", scaph_animation()});
    f.push_back({"STOCMOD.CMP", stocmod_picture()});
    f.push_back({"STOCMOD.DEC", build_dec("STOCMOD.CMP", {}, {{}})});
    f.push_back({"EXPI.SND", build_snd(0, 8000, snd_sine(120, 8000, 6000, 40))});
    f.push_back({"INSPI.SND", build_snd(0, 8000, snd_sine(160, 8000, 6000, 40))});
    f.push_back({"LASER.SND", build_snd(0, 8000, snd_sine(900, 8000, 4000))});
    f.push_back({"SAT.SND", build_snd(0, 8000, snd_sine(600, 8000, 4000))});
    const SongFiles tune = sample_tune();
    for (const char* track : {"SIRENE1", "ORV4_5", "RESPTEND", "RESPLENT", "REMPLI"}) {
        f.push_back({std::string(track) + ".MDY", tune.mdy});
        f.push_back({std::string(track) + ".TBR", tune.tbr});
    }
    return f;
}

std::vector<PlayFile> view_palettes() {
    Bytes p = play_palette(6);
    // The radar screen's dark green.
    p[13 * 3] = 0;
    p[13 * 3 + 1] = 14;
    p[13 * 3 + 2] = 4;
    Bytes storage = play_palette(7);
    return {{"TAB2.PAL", p}, {"NAVMOD.PAL", storage}};
}

}  // namespace tools
