/*
 * Builds in memory the data files that the introduction program reads, from drawn patterns, sine
 * samples and a shared tune, and writes them to a folder. Small pixel functions supply the
 * pictures, and helper makers supply the films, models and worlds. intro_disk_members gathers the
 * archive's members, and write_intro_files combines them with the presentation's archive and
 * palettes, the slides and the loose films. Scenes, animations and worlds refer to pictures and
 * models by member name, so a name has to change in both places. Pixel values index the two
 * sixteen-colour tables, so a picture's colours hold only with the palette packed for its screen.
 */
#include "tools/orv/intro_files.h"

#include "tools/orv/model3d_builder.h"
#include "tools/orv/present_files.h"
#include "tools/orv/seq_writer.h"
#include "tools/orv/song_builder.h"
#include "tools/scriptplay/stk_writer.h"

namespace tools {

namespace {

// Width and row stride of the full-width pictures: pixel (x, y) lies at y * W + x. The films use
// their own width instead.
constexpr int W = 320;

// The control room: greys and screen greens; colour 31 of the ramp is the
// empty film box.
constexpr uint8_t kRoom[16][3] = {{0, 0, 0},    {8, 8, 10},   {14, 14, 18}, {22, 22, 26}, {30, 30, 34}, {40, 40, 44},
                                  {0, 20, 8},   {0, 34, 14},  {10, 50, 24}, {40, 63, 40}, {50, 10, 8},  {63, 40, 0},
                                  {10, 20, 40}, {63, 63, 63}, {20, 40, 60}, {4, 4, 6}};
// Space: black, the station's metal, the Earth's blues; sky and ground of
// the landing.
constexpr uint8_t kSpace[16][3] = {{0, 0, 0},    {6, 6, 14},   {20, 30, 50}, {10, 20, 44}, {30, 44, 20}, {40, 30, 20},
                                   {24, 36, 16}, {30, 44, 60}, {44, 44, 48}, {54, 54, 58}, {63, 48, 10}, {60, 20, 10},
                                   {16, 16, 20}, {63, 63, 63}, {36, 36, 40}, {8, 8, 10}};

// The first matching test wins, so the border rows come before the bezel and the bezel before the
// desk. What is left becomes a checkerboard of 16-pixel squares in colours 1 and 2.
uint8_t room(int x, int y) {
    if (y < 4 || y > 190) return 15;
    if (x > 120 && x < 316 && y > 18 && y < 124) return 2;   // the screen's bezel
    if (y > 150) return uint8_t(3 + (x / 32) % 2);           // the desk
    return uint8_t(1 + ((x / 16 + y / 16) % 2));
}
// Rows 53 to 144 stay colour 0 between a plain band above and 40-pixel stripes of colours 8 and 9
// below.
uint8_t deck(int x, int y) {
    if (y < 53 || y > 144) return uint8_t(y < 53 ? 12 : 8 + (x / 40) % 2);
    return 0;
}
// The empty rows 13 to 172 are 160 high, the height of a slide from intro_slide_pack.
uint8_t data_back(int x, int y) {
    if (y < 13 || y > 172) return uint8_t(12 + ((x / 20) % 2));
    return 0;
}

Bytes cockpit() {
    Bytes p(size_t(W) * 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t c;
            // The panel test takes rows 0 to 53 whole, so the stick and lamp tests after it only
            // see rows from 54 on. The lamps thus cover rows 54 to 68, split at x = 88 into two of
            // 24 pixels each.
            if (y <= 53) c = uint8_t(y < 6 ? 14 : 12 + ((x / 16) % 2));   // the panel
            else if (x >= 288) c = uint8_t(9 + (y / 8) % 2);             // the side stick
            else if (x >= 64 && x <= 111 && y <= 68) c = uint8_t(x < 88 ? 10 : 11);  // the two lamps
            else c = 0;
            p[size_t(y * W + x)] = c;
        }
    return p;
}

// A film of n frames: a dot crossing a small screen.
Bytes screen_film(uint16_t w, uint16_t h, uint16_t n, uint8_t colour) {
    std::vector<Bytes> frames;
    for (uint16_t f = 0; f < n; ++f) {
        Bytes fr(size_t(w) * h, 6);
        // Spreads the 8-pixel dot's left edge evenly from 0 to w - 8. With w = 120 and n = 24 the
        // last frame gives 23 * 112 / 23 = 112, so the dot ends at column 119, the last one. A
        // single frame divides by 1 instead of 0. Both w and h must be at least 8, or the dot
        // would leave the frame.
        const int cx = f * (w - 8) / (n > 1 ? n - 1 : 1);
        for (int y = h / 2 - 4; y < h / 2 + 4; ++y)
            for (int x = cx; x < cx + 8; ++x) fr[size_t(y * w + x)] = colour;
        frames.push_back(fr);
    }
    return build_cnd(w, h, palette(kRoom), frames);
}

// Y grows downwards, so a centre at -half[1] stands the box on y = 0: a half height of 120 spans
// -240 to 0. The radius is stored as given, not worked out from the sizes, so a caller that adds
// more boxes must allow for them itself.
Model3DFile box(std::array<int16_t, 3> half, int8_t colour, int16_t radius) {
    Model3DFile m;
    m.radius = radius;
    add_box(m, {0, int16_t(-half[1]), 0}, half, colour);
    return m;
}

// The name is an index into the world's names list, not a text. Fields not set here keep the
// defaults of World3DInstance.
World3DInstance instance(uint16_t name, int16_t class_id, int32_t x, int32_t y, int32_t z) {
    World3DInstance in;
    in.name = name;
    in.class_id = class_id;
    in.x = x;
    in.y = y;
    in.z = z;
    return in;
}

World3DScriptRecord op(uint8_t code, int32_t a = 0, int32_t b = 0, int32_t c = 0, int16_t d = 0) {
    return {code, a, b, c, d};
}

// The station: one model, a hub with two arms, turning about its upright
// axis a degree a frame ahead of the camera (a full pose, since only that
// kind turns on every axis); a supply ship drifts across in front of it.
World3DFile station() {
    World3DFile w;
    w.version = 14;
    w.view_words[0] = 8000;
    // The order counts: the hub's name index 0 picks STATION.3D and the ship's 1 picks SHIP.3D.
    // The script keys 1 and 2 likewise match the class ids of the two instances.
    w.names = {"STATION.3D", "SHIP.3D"};
    World3DInstance hub = instance(0, 1, 0, 60, 1500);
    hub.kind = 0;
    w.instances = {hub, instance(1, 2, -600, -160, 1100)};
    World3DScriptBlock turn;
    turn.key = 1;
    turn.records = {op(17, 0, 1, 0), op(4, 0, 0, 0, 1000)};
    World3DScriptBlock drift;
    drift.key = 2;
    drift.records = {op(1, 4, 0, 0), op(4, 0, 0, 0, 1000)};
    w.scripts = {turn, drift};
    return w;
}

}  // namespace

// The landing: the runway's blocks on the ground; the camera comes down
// and along them on the world's motion, which the first block's script
// starts.
World3DFile intro_landing_world() {
    World3DFile w;
    w.version = 14;
    w.view_words[0] = 8000;
    w.view_words[7] = 3;  // sky
    w.view_words[8] = 6;  // ground
    w.names = {"PAD.3D"};
    // The blocks alternate between x = -200 and 200 at z = 800, 1400, 2000 and 2600. Their class
    // ids run from 1 to 4, so the script with key 1 belongs to the first block alone.
    for (int i = 0; i < 4; ++i) w.instances.push_back(instance(0, int16_t(1 + i), i % 2 ? 200 : -200, 100, 800 + i * 600));
    World3DScriptBlock b;
    b.key = 1;
    b.records = {op(40, 1, -1, 0, 0), op(4, 0, 0, 0, 1000)};
    w.scripts.push_back(b);
    w.sequences = {{1, 0, 3}};
    // Negative y is up, so -160, -60 and -30 bring the camera down while z grows from 600 to 1500,
    // beyond the first two blocks.
    World3DKeyframe high, low, near;
    high.y = -160;
    low.y = -60;
    low.z = 600;
    low.frames = 80;
    near.y = -30;
    near.z = 1500;
    near.frames = 120;
    w.keyframes = {high, low, near};
    return w;
}

Model3DFile intro_pad_model() { return box({80, 10, 200}, 14, 220); }

std::vector<std::pair<std::string, Bytes>> intro_disk_members(const std::string& demo_pos) {
    std::vector<std::pair<std::string, Bytes>> m;
    // The control centre and its computer screens.
    m.push_back({"SALCON2.CMP", encode_cmp(picture(200, room))});
    // Each rectangle is given as x1, x2, y1, y2, both ends included: a 16 x 16 square and beside
    // it a bar of 48 x 8. The sheet drawn below must keep these places.
    m.push_back({"PARTS.RXY", build_rxy({{0, 15, 0, 15}, {16, 63, 0, 7}})});
    Bytes parts(size_t(W) * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) parts[size_t(y * W + x)] = uint8_t(x < 16 ? 9 : 8);
    m.push_back({"PARTS.CMP", encode_cmp(parts)});
    m.push_back({"ROOM.CMP", encode_cmp(picture(200, room))});
    m.push_back({"NAV1.DEC", build_dec("ROOM.CMP", {"PARTS.RXY"}, {{{1, 0, 1, 20, 160, 0}}})});
    m.push_back({"CPTCHX.DEC", build_dec("ROOM.CMP", {"PARTS.RXY"}, {{{1, 0, 2, 140, 130, 0}, {1, 0, 2, 220, 130, 0}}})});
    // The launch film: the shuttle rising in the window over SALCON3.
    Bytes sheet(size_t(W) * 100, 0);
    // The left 128 x 80 pixels are the backdrop in four bands of 20 rows, colours 1 to 4; the 8 x
    // 16 block at x = 200 is the shuttle. Both match the rectangles of SALCON3.RXY.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < W; ++x) sheet[size_t(y * W + x)] = uint8_t(x < 128 && y < 80 ? 1 + (y / 20) : x >= 200 && x < 208 && y < 16 ? 13 : 0);
    m.push_back({"SALCON3.RXY", build_rxy({{0, 127, 0, 79}, {200, 207, 0, 15}})});
    m.push_back({"SALCON3.CMP", encode_cmp(sheet)});
    m.push_back({"ROCKET.ANI", build_ani({"SALCON3.RXY"}, {{0, 0, true, {{{1, 1, 0, 0}}}, 0, -2}})});
    SeqSpec seq;
    seq.scenes = {"NAV1.DEC"};  // named, not loaded by the window
    seq.events = {{0, 0}};
    seq.animations = {"ROCKET.ANI"};
    seq.frame_rate = 10;
    seq.tracks[0] = {{0, 0, 60, 60, 5}, {40, -1, 0, 0, 0}};
    m.push_back({"DEC1.SEQ", build_seq(seq)});
    m.push_back({"CHH.SND", build_snd(128, 8000, snd_sine(120, 8000, 2000, 60))});
    // The text goes in byte for byte, without a terminating zero.
    m.push_back({"DEMO.POS", Bytes(demo_pos.begin(), demo_pos.end())});
    // The station scene.
    m.push_back({"TAB2.CMP", encode_cmp(picture(200, deck))});
    m.push_back({"TAB2.DEC", build_dec("TAB2.CMP", {"PARTS.RXY"}, {{{1, 0, 1, 150, 20, 0}}})});
    // The breaths, in and out, of lengths of their own.
    m.push_back({"INSPI.SND", build_snd(128, 8000, snd_sine(200, 8000, 3000, 40))});
    m.push_back({"EXPI.SND", build_snd(128, 8000, snd_sine(150, 8000, 2000, 40))});
    // The radius of 480 is far above what the cube needs because the two arms reach out to x =
    // -460 and 460.
    Model3DFile hub = box({120, 120, 120}, 8, 480);
    add_box(hub, {-300, -120, 0}, {160, 20, 40}, 9);
    add_box(hub, {300, -120, 0}, {160, 20, 40}, 9);
    m.push_back({"STATION.3D", build_model3d(hub)});
    m.push_back({"SHIP.3D", build_model3d(box({50, 20, 80}, 14, 100))});
    m.push_back({"STAT2.3DW", build_world3d(station())});
    // The landing.
    m.push_back({"TABA.CMP", encode_cmp(cockpit())});
    m.push_back({"PAD.3D", build_model3d(intro_pad_model())});
    m.push_back({"ATER.3DW", build_world3d(intro_landing_world())});
    // The slide show's backdrop.
    m.push_back({"DATA.CMP", encode_cmp(picture(200, data_back))});
    // The songs.
    const SongFiles tune = sample_tune();
    // All three songs share one tune, each stored as a pair of files under its own name.
    for (const char* song : {"CONTROL", "INTRO", "ORV4_6"}) {
        m.push_back({std::string(song) + ".MDY", tune.mdy});
        m.push_back({std::string(song) + ".TBR", tune.tbr});
    }
    return m;
}

std::vector<std::pair<std::string, Bytes>> intro_films() {
    return {{"SATF.CND", screen_film(120, 60, 24, 9)},
            {"SATL.CND", screen_film(120, 60, 24, 11)},
            {"NAVE.CND", screen_film(120, 50, 24, 13)},
            {"STAT.CND", screen_film(120, 80, 24, 10)},
            {"DECOL.CND", screen_film(128, 80, 30, 11)}};
}

// The room and the films are drawn in kRoom's colours; deck, cockpit and data_back use indices
// meant for kSpace.
std::vector<PackEntry> intro_pack_entries() {
    return {{"SALCON2.PAL", palette(kRoom)}, {"CPTCHX.PAL", palette(kRoom)}, {"TAB2.PAL", palette(kSpace)},
            {"TABA.PAL", palette(kSpace)},   {"DATA.PAL", palette(kSpace)}};
}

Bytes intro_slide_pack() {
    // The list skips URS9. The loop below runs to 32 and makes a string of each entry, so a
    // shorter list would leave null pointers there.
    static const char* const names[32] = {
        "URS1", "URS2", "URS3", "URS4", "URS5", "URS6", "URS7", "URS8", "URS10", "URS11", "URS12",
        "PAS1", "PAS2", "PAS3", "DECO1", "DECO2", "DECO3", "DECO4", "DECO5", "ATER1", "APES1", "APES2",
        "APES3", "APES4", "APES5", "APES6", "SATEL1", "SATEL2", "SATEL3", "ATER", "ATER2", "ATER3"};
    std::vector<PackEntry> slides;
    for (int i = 0; i < 32; ++i) {
        // Each slide a band pattern of its own.
        Bytes p(size_t(W) * 160);
        // The bands are 4 pixels wide on slide 0 and 35 on slide 31. Adding 16 keeps the slides
        // clear of the first sixteen colours, and the remainder bounds the index at 215, within a
        // byte.
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < W; ++x) p[size_t(y * W + x)] = uint8_t(16 + ((x / (4 + i) + y / 10 + i) % 200));
        slides.push_back({std::string(names[i]) + ".BIN", orv_pack(p)});
    }
    return build_pack(slides);
}

Bytes intro_disk_archive(const std::string& demo_pos) {
    std::vector<StkMember> members;
    for (auto& [name, data] : intro_disk_members(demo_pos)) members.push_back(archive_member(name, data));
    return build_stk(members);
}

// Everything is built before the first write. The first failed write ends the run and leaves the
// files already written in place; error may be null, and its text names the folder, not the file.
bool write_intro_files(const std::string& folder, const std::string& demo_pos, std::string* error) {
    std::vector<PackEntry> pack = present_pack_entries();
    for (PackEntry& e : intro_pack_entries()) pack.push_back(e);
    std::vector<std::pair<std::string, Bytes>> files = {{"PRESENT.STK", present_archive()},
                                                        {"ORV.256", build_pack(pack)},
                                                        {"DISK.STK", intro_disk_archive(demo_pos)},
                                                        {"HIST.256", intro_slide_pack()}};
    for (auto& f : intro_films()) files.push_back(f);
    for (const auto& [name, data] : files)
        if (!write_file(folder + "/" + name, data)) {
            if (error) *error = "cannot write intro's files into " + folder;
            return false;
        }
    return true;
}

}  // namespace tools
