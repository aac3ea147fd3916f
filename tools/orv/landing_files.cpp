#include "tools/orv/landing_files.h"

#include "tools/orv/atter_writer.h"
#include "tools/orv/model3d_builder.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/song_builder.h"

namespace tools {

namespace {

constexpr int W = 320;

// 5 x 7 digits, a row a byte, the high bit the left column.
constexpr uint8_t kDigits[10][7] = {
    {0x70, 0x88, 0x98, 0xA8, 0xC8, 0x88, 0x70}, {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70},
    {0x70, 0x88, 0x08, 0x10, 0x20, 0x40, 0xF8}, {0xF8, 0x10, 0x20, 0x10, 0x08, 0x88, 0x70},
    {0x10, 0x30, 0x50, 0x90, 0xF8, 0x10, 0x10}, {0xF8, 0x80, 0xF0, 0x08, 0x08, 0x88, 0x70},
    {0x30, 0x40, 0x80, 0xF0, 0x88, 0x88, 0x70}, {0xF8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40},
    {0x70, 0x88, 0x88, 0x70, 0x88, 0x88, 0x70}, {0x70, 0x88, 0x88, 0x78, 0x08, 0x10, 0x60}};

struct Picture {
    Bytes px = Bytes(size_t(W) * 100, 0);
    void fill(int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) px[size_t(y * W + x)] = c;
    }
    void put(int x, int y, uint8_t c) { px[size_t(y * W + x)] = c; }
};

// A stick of 32 x 45 at x: its base, and its knob moved by (kx, ky).
void stick(Picture& p, int x, int kx, int ky) {
    p.fill(x, 55, x + 31, 99, 12);
    p.fill(x + 8, 90, x + 23, 97, 14);
    const int cx = x + 16 + kx, cy = 72 + ky;
    for (int y = cy; y <= 91; ++y) p.fill(x + 15 + (kx * (91 - y)) / (91 - cy), y, x + 16 + (kx * (91 - y)) / (91 - cy), y, 8);
    p.fill(cx - 4, cy - 4, cx + 3, cy + 3, 11);
}

}  // namespace

Bytes landing_positions(const LandingStart& s) {
    return build_atter({s.runway_object, s.offset[0], s.offset[1], s.offset[2], s.start_speed, s.projection_distance, 0,
                        s.blend_colour_base, 0, s.fill_colour, s.track_colour, s.sky_colour, s.ground_colour},
                       {{' '}, {' '}, {' '}, {'\r', '\n'}});
}

Bytes landing_panel_pixels() {
    Picture p;
    // The panel: its frame, the readout windows, the track plot's screen,
    // the attitude strips.
    p.fill(0, 0, 319, 53, 12);
    p.fill(0, 0, 319, 1, 14);
    p.fill(34, 10, 65, 20, 0);    // altitude
    p.fill(72, 10, 103, 20, 0);   // sink rate
    p.fill(108, 10, 139, 32, 0);  // speed and distance
    p.fill(176, 10, 231, 21, 0);  // heading
    p.fill(240, 16, 317, 49, 0);  // track plot
    p.fill(304, 29, 306, 31, 7);  // the runway's place beside the plot's point
    p.put(305, 30, 0);
    p.fill(71, 49, 117, 52, 0);   // bank
    p.fill(91, 24, 96, 43, 0);    // pitch
    // The pictures below the panel.
    stick(p, 288, 0, 0);
    stick(p, 256, 0, -10);
    stick(p, 224, 0, 10);
    stick(p, 160, 10, 0);
    stick(p, 192, -10, 0);
    p.fill(32, 55, 47, 62, 10);   // lamp, upper part
    p.fill(142, 55, 159, 74, 13); // lamp, lower part
    p.fill(143, 56, 158, 73, 10);
    // Compass marks of 0, 90, 180, 270: one to four bars.
    for (int b = 0; b < 1; ++b) p.fill(26, 55, 27, 62, 13);
    for (int b = 0; b < 2; ++b) p.fill(16 + 2 * b, 55, 16 + 2 * b, 62, 13);
    for (int b = 0; b < 4; ++b) p.fill(2 * b, 55, 2 * b, 62, 13);
    for (int b = 0; b < 3; ++b) p.fill(8 + 2 * b, 55, 8 + 2 * b, 62, 13);
    // Labels under the lamps.
    p.fill(64, 55, 86, 68, 14);
    p.fill(88, 55, 111, 68, 14);
    for (int n = 0; n < 10; ++n)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (kDigits[n][y] & (0x80 >> x)) p.put(8 * n + 1 + x, 73 + y, 13);
    p.fill(3, 83, 4, 89, 13);  // plus
    p.fill(1, 85, 6, 86, 13);
    p.fill(9, 85, 14, 86, 13);  // minus
    p.fill(120, 76, 121, 77, 10);  // attitude mark
    p.fill(81, 77, 86, 82, 11);  // A
    p.fill(81, 71, 86, 74, 5);   // A'
    p.fill(89, 71, 94, 74, 5);   // B
    p.fill(89, 77, 94, 82, 11);  // B'
    return p.px;
}

Bytes landing_palette() {
    static const uint8_t kPanel[16][3] = {{0, 0, 0},    {8, 8, 16},   {20, 30, 50}, {24, 36, 58}, {14, 30, 10},
                                          {36, 28, 18}, {40, 8, 8},   {40, 40, 44}, {44, 44, 48}, {54, 54, 58},
                                          {63, 52, 10}, {63, 16, 8},  {18, 18, 22}, {63, 63, 63}, {30, 30, 34},
                                          {28, 44, 20}};
    Bytes p(768, 0);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[size_t(i * 3 + c)] = kPanel[i][c];
    // The dots: from a pale green near to the ground's green far.
    for (int i = 0; i < 32; ++i) {
        p[size_t((16 + i) * 3)] = uint8_t(44 - i * 30 / 31);
        p[size_t((16 + i) * 3 + 1)] = uint8_t(56 - i * 26 / 31);
        p[size_t((16 + i) * 3 + 2)] = uint8_t(30 - i * 20 / 31);
    }
    for (int i = 48; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p[size_t(i * 3 + c)] = uint8_t(12 + (i - 48) * 50 / 207);
    return p;
}

std::vector<std::pair<std::string, Model3DFile>> landing_models() {
    // The runway: 80 wide, 300 long, its top on the ground plane; its
    // stripe a second box on it.
    Model3DFile runway;
    runway.radius = 320;
    add_box(runway, {0, 1, 0}, {40, 1, 150}, 60);
    add_box(runway, {0, -1, 0}, {2, 1, 120}, int8_t(120));
    Model3DFile hangar;
    hangar.radius = 80;
    add_box(hangar, {0, -30, 0}, {40, 30, 50}, 80);
    Model3DFile marker;
    marker.radius = 30;
    add_box(marker, {0, -10, 0}, {6, 10, 6}, 10);
    return {{"PISTE.3D", runway}, {"HANGAR.3D", hangar}, {"BALISE.3D", marker}};
}

World3DFile landing_world() {
    World3DFile w;
    w.names = {"PISTE.3D", "HANGAR.3D", "BALISE.3D"};
    auto add = [&](uint16_t name, int32_t x, int32_t z) {
        World3DInstance in;
        in.name = name;
        in.kind = 2;
        in.x = x;
        in.z = z;
        w.instances.push_back(in);
    };
    add(0, 0, 0);  // the runway object first
    add(1, 180, 40);
    add(1, 180, -90);
    // Markers beyond the far end of the runway, where it leads.
    for (int i = 1; i <= 4; ++i) {
        add(2, -60, 150 + 250 * i);
        add(2, 60, 150 + 250 * i);
    }
    return w;
}

std::vector<std::pair<std::string, Bytes>> landing_members(const LandingStart& start) {
    std::vector<std::pair<std::string, Bytes>> m;
    m.push_back({"ATTER.POS", landing_positions(start)});
    for (const auto& [name, model] : landing_models()) m.push_back({name, build_model3d(model)});
    m.push_back({"ATTER.3DW", build_world3d(landing_world())});
    m.push_back({"TABA.CMP", encode_cmp(landing_panel_pixels())});
    const SongFiles tune = sample_tune();
    m.push_back({"GAGNE.MDY", tune.mdy});
    m.push_back({"GAGNE.TBR", tune.tbr});
    return m;
}

}  // namespace tools
