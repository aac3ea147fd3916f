/*
 * Builds two files for a presentation, PRESENT.STK and ORV.256, and writes them to a folder. Small
 * functions give a colour for each (x, y); picture runs one over a full screen, and the result is
 * encoded as an archive member or packed for the palette pack. present_archive_members makes the
 * list of members, present_archive packs it, and write_present_files stores both results. The
 * colour functions count on the tables kSky and kLogo, so a change in a table's order changes what
 * they draw.
 */
#include "tools/orv/present_files.h"

#include "pc/video/font.h"
#include "tools/orv/seq_writer.h"
#include "tools/orv/song_builder.h"
#include "tools/scriptplay/stk_writer.h"

#include <cmath>

namespace tools {

namespace {

constexpr int W = 320, H = 200;

// A .LET of the layer's 8 x 8 characters 32..127, each row doubled when
// tall.
Bytes font(bool tall) {
    // Glyph after glyph, 8 or 16 bytes each. With r / 2, rows 0 and 1 both take the character's
    // row 0, which doubles the height but not the width.
    Bytes glyphs;
    for (int c = 32; c < 128; ++c)
        for (int r = 0; r < (tall ? 16 : 8); ++r) glyphs.push_back(pc::kFont8x8[0][c][tall ? r / 2 : r]);
    return build_let(8, tall ? 16 : 8, 32, 127, glyphs);
}

// Night sky: dark blues, stars, a dawn glow at the horizon; the sun is
// yellow and orange, the ground black.
constexpr uint8_t kSky[16][3] = {{0, 0, 0},    {2, 2, 10},   {4, 4, 16},   {8, 6, 22},  {16, 8, 26},  {30, 12, 24},
                                 {44, 20, 16}, {54, 30, 10}, {63, 48, 12}, {63, 60, 30}, {63, 63, 50}, {10, 10, 12},
                                 {20, 20, 24}, {63, 63, 63}, {40, 40, 48}, {6, 4, 4}};
// 0 to 7 climb from black through the blues, which the backgrounds use; 8 and 9 are the oranges of
// the bar and the ring.
constexpr uint8_t kLogo[16][3] = {{0, 0, 0},     {0, 8, 20},   {0, 14, 30},  {4, 22, 40},  {10, 30, 48}, {20, 40, 56},
                                  {30, 48, 60},  {48, 56, 63}, {63, 40, 0},  {63, 52, 10}, {20, 20, 28}, {30, 30, 38},
                                  {40, 40, 48},  {63, 63, 63}, {50, 50, 56}, {8, 8, 12}};

uint8_t sky(int x, int y) {
    if (y >= 170) return 15;
    // Stars on a regular lattice, one pixel in any 97 neighbours of a row, kept above row 140 so
    // that the glow stays clear.
    if ((x * 7 + y * 13) % 97 == 0 && y < 140) return 13;
    // Runs from 1 at the top to 7 just above the ground: row 100 gives 1 + 700 / 170 = 5.
    return uint8_t(1 + (y * 7) / 170);
}
uint8_t logo(int x, int y) {
    // A ring and a bar: the title's mark on a deep blue.
    const int dx = x - 160, dy = y - 70;
    const int r2 = dx * dx + dy * dy;
    // Tested before the bar, so the ring lies in front where they cross. Squared radii avoid a
    // root: the band is between 38 and 50 pixels from (160, 70).
    if (r2 < 50 * 50 && r2 > 38 * 38) return 9;
    if (y > 66 && y < 74 && x > 70 && x < 250) return 8;
    return uint8_t(1 + y / 50);
}
uint8_t logo_back(int x, int y) {
    const int band = (x / 40 + y / 25) % 3;
    // Bands of 40 x 25 cells stepping diagonally, one shade lighter below row 150; the highest
    // colour is 4, still a blue of kLogo.
    return uint8_t(1 + band + (y > 150 ? 1 : 0));
}
uint8_t laser(int x, int y) {
    // A 256-colour picture: beams across a grey hall.
    const int beam = std::abs((x - 160) - (y - 100) * 2);
    // Within two pixels of a line that moves two columns a row: at row 110 it covers columns 178
    // to 182. The second beam is its mirror image, and they cross at the centre.
    if (beam < 3) return 200;
    if (std::abs((x - 160) + (y - 100) * 2) < 3) return 220;
    // Gives 16 to 119, above the sixteen set colours and below the beams' 200 and 220. In the grey
    // ramp of palette the beams come out lighter than the hall.
    return uint8_t(16 + (y * 100) / 200 + (x / 64));
}

}  // namespace

// Takes a plain function pointer, so a lambda passed here must capture nothing. The result is W *
// h bytes, row by row.
Bytes picture(int h, uint8_t (*colour)(int x, int y)) {
    Bytes p(size_t(W) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < W; ++x) p[size_t(y * W + x)] = colour(x, y);
    return p;
}

// A palette of 256 entries from 16 colours given as 0..63 RGB (the rest
// a ramp of greys).
Bytes palette(const uint8_t (&sixteen)[16][3]) {
    Bytes p(768);
    // The ramp is counted from entry 0, so it begins at 16 * 63 / 255 = 3 and reaches 63 at entry
    // 255.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p[size_t(i * 3 + c)] = i < 16 ? sixteen[i][c] : uint8_t((i * 63) / 255);
    return p;
}

Bytes present_intro_text() {
    // Three pages. Each opens with #P#C and its title and closes with #A, the last one with #F
    // after it.
    const char* pages =
        "#P#CORV VASTA\r\n"
        "\r\n"
        "#pThe year is 2012.\r\n"
        "A station turns around the Earth,\r\n"
        "half built, half a promise.\r\n"
        "\r\n"
        "You are to run it: buy, load,\r\n"
        "launch and bring back.\r\n"
        "#A#P#CTHE SHUTTLE\r\n"
        "\r\n"
        "#pEach flight carries what the\r\n"
        "station needs to grow: modules,\r\n"
        "satellites, spare parts, crews.\r\n"
        "#GLoad little: fly often.\r\n"
        "#DLoad much: fly far.\r\n"
        "#A#P#CFOUR YEARS\r\n"
        "\r\n"
        "#pThe contracts pay the work;\r\n"
        "the calendar does not wait.\r\n"
        "\r\n"
        "Good luck, commander.\r\n"
        "#A#F";
    const std::string s(pages);
    return Bytes(s.begin(), s.end());
}

std::vector<std::pair<std::string, Bytes>> present_archive_members() {
    std::vector<std::pair<std::string, Bytes>> m;
    // The sun: a disc rising (animation 0, transparent) behind the
    // horizon's strip (animation 1) at x 100.
    Bytes sun(size_t(W) * 80, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int dx = x - 20, dy = y - 20, r2 = dx * dx + dy * dy;
            // Three rings by squared distance, from pale yellow inside to orange at the rim: 15
            // pixels from the centre is 225 and gives 9.
            if (r2 < 400) sun[size_t(y * W + x)] = r2 < 200 ? 10 : r2 < 320 ? 9 : 8;
        }
    for (int y = 40; y < 70; ++y)
        for (int x = 0; x < 120; ++x) sun[size_t(y * W + x)] = uint8_t(y < 44 ? 6 : ((x / 10 + y) % 5 == 0) ? 11 : 15);
    // Left, right, top, bottom, ends included. These must agree with the loops above: the disc in
    // rows 0 to 39, the strip in rows 40 to 69.
    m.push_back({"SUN.RXY", build_rxy({{0, 39, 0, 39}, {0, 119, 40, 69}})});
    m.push_back({"SUN.CMP", encode_cmp(sun)});
    m.push_back({"SOL.ANI", build_ani({"SUN.RXY"}, {{40, 0, true, {{{1, 0, 0, 0}}}},
                                                    {100, 170, true, {{{1, 1, 0, 0}}}}})});
    m.push_back({"NAVEXFD2.CMP", encode_cmp(picture(H, sky))});
    // The flight: a small film along the path.
    m.push_back({"GENEA.CND", build_cnd(48, 24, sample_film_palette(), sample_film_frames(48, 24, 60))});
    // INTRO.SEQ: the station's hall (scene INTRO, two objects) and the
    // shuttle crossing it (SHIP, two frames, stepping to the right).
    Bytes parts(size_t(W) * 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // A chequered wall 60 wide, then the shuttle twice, 16 x 8, with colours 13 and 14
            // swapped so that its two frames differ.
            if (x < 60) parts[size_t(y * W + x)] = uint8_t(((x / 6 + y / 6) % 2) ? 12 : 11);
            else if (x < 76 && y < 8) parts[size_t(y * W + x)] = uint8_t(y < 4 ? 13 : 14);
            else if (x >= 80 && x < 96 && y < 8) parts[size_t(y * W + x)] = uint8_t(y < 4 ? 14 : 13);
        }
    m.push_back({"HALL.RXY", build_rxy({{0, 59, 0, 39}, {60, 75, 0, 7}, {80, 95, 0, 7}})});
    m.push_back({"HALL.CMP", encode_cmp(parts)});
    m.push_back({"INTROBG.CMP", encode_cmp(picture(H, [](int x, int y) { return uint8_t(y < 120 ? 2 + (x / 80) : 15); }))});
    // The first object is the wall placed twice, the second the same wall once.
    m.push_back({"INTRO.DEC", build_dec("INTROBG.CMP", {"HALL.RXY"},
                                        {{{1, 0, 2, 40, 80, 0}, {1, 0, 7, 220, 90, 1}}, {{1, 0, 4, 130, 60, 0}}})});
    m.push_back({"SHIP.ANI", build_ani({"HALL.RXY"}, {{0, 0, true, {{{1, 1, 0, 0}}, {{1, 2, 0, 0}}}, 8, -1}})});
    SeqSpec seq;
    // Scenes and animations are given by member name, so INTRO.DEC and SHIP.ANI have to match the
    // names pushed above.
    seq.scenes = {"INTRO.DEC"};
    seq.animations = {"SHIP.ANI"};
    seq.frame_rate = 12;
    seq.events = {{0, 0}, {30, 1}};
    seq.tracks[0] = {{0, 0, 10, 100, 5}, {44, -1, 0, 0, 0}};
    seq.tracks[1] = {{12, 0, 20, 140, 1}, {48, -1, 0, 0, 0}};
    m.push_back({"INTRO.SEQ", build_seq(seq)});
    m.push_back({"LOGO.CMP", encode_cmp(picture(H, logo))});
    m.push_back({"LOGOFD.CMP", encode_cmp(picture(H, logo_back))});
    m.push_back({"INTROGB.TXT", present_intro_text()});
    m.push_back({"MINIFNT.LET", font(false)});
    // The same small font under a second name; GENEGROS is the tall one.
    m.push_back({"GENEPETI.LET", font(false)});
    m.push_back({"GENEGROS.LET", font(true)});
    m.push_back({"C7A.SND", build_snd(128, 8000, snd_sine(330, 8000, 4000))});
    m.push_back({"C7B.SND", build_snd(128, 8000, snd_sine(392, 8000, 4000))});
    m.push_back({"C7C.SND", build_snd(128, 8000, snd_sine(494, 8000, 4000))});
    m.push_back({"CHH.SND", build_snd(128, 8000, snd_sine(120, 8000, 2000, 60))});
    const SongFiles tune = sample_tune();
    m.push_back({"ORV4_6.MDY", tune.mdy});
    m.push_back({"ORV4_6.TBR", tune.tbr});
    return m;
}

StkMember archive_member(const std::string& name, const Bytes& data) {
    // The length is tested first so that the subtraction cannot wrap; a name of four characters or
    // fewer counts as no film and is packed.
    const bool film = name.size() > 4 && name.compare(name.size() - 4, 4, ".CND") == 0;
    return {name, data, !film, false, orv_lzss()};
}

Bytes present_archive() {
    std::vector<StkMember> members;
    for (auto& [name, data] : present_archive_members()) members.push_back(archive_member(name, data));
    return build_stk(members);
}

std::vector<PackEntry> present_pack_entries() {
    return {
        {"NAVEXFD.PAL", palette(kSky)},
        {"LOGOFD.PAL", palette(kLogo)},
        {"LASER2.PAL", palette(kSky)},
        {"LASER2.BIN", orv_pack(picture(H, laser))},
    };
}

bool write_present_files(const std::string& folder, std::string* error) {
    // If the first write fails the second is not tried; if the second fails, PRESENT.STK has
    // already been written and stays.
    if (!write_file(folder + "/PRESENT.STK", present_archive()) ||
        !write_file(folder + "/ORV.256", build_pack(present_pack_entries()))) {
        // error may be null, and it is left as it was on success.
        if (error) *error = "cannot write go's files into " + folder;
        return false;
    }
    return true;
}

}  // namespace tools
