#include "tools/orv/hub_data.h"

#include "pc/video/font.h"
#include "tools/orv/orv_formats.h"
#include "tools/orv/seq_writer.h"
#include "tools/orv/song_builder.h"
#include "tools/orv/str_writer.h"
#include "tools/orv/view_data.h"
#include "tools/scriptplay/stk_writer.h"

#include <functional>
#include <set>

namespace tools {

namespace {

using Painter = std::function<uint8_t(int i, int j, int w, int h)>;

// A sheet 320 pixels wide in the sixteen colours of .CMP with its list.
struct Sheet {
    Bytes px;
    std::vector<RxyEntry> rects;
    explicit Sheet(int h) : px(size_t(320) * size_t(h), 0) {}
    void put(size_t n, int x, int y, int w, int h, const Painter& paint) {
        while (rects.size() <= n) rects.push_back({-1, 0, 0, 0});
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) px[size_t(y + j) * 320 + size_t(x + i)] = uint8_t(paint(i, j, w, h) & 0x0F);
        rects[n] = {int16_t(x), int16_t(x + w - 1), int16_t(y), int16_t(y + h - 1)};
    }
    void add_to(std::vector<PlayFile>& files, const std::string& name) const {
        files.push_back({name + ".RXY", build_rxy(rects)});
        files.push_back({name + ".CMP", encode_cmp(px)});
    }
};

Painter box(uint8_t inside, uint8_t border) {
    return [=](int i, int j, int w, int h) -> uint8_t {
        return i == 0 || j == 0 || i == w - 1 || j == h - 1 ? border : inside;
    };
}

Painter pointer(uint8_t inside) {
    return [=](int i, int j, int, int) -> uint8_t {
        if (j >= 20 || i > j * 2 / 3 + 1) return 0;
        return i == 0 || i == j * 2 / 3 + 1 || j == 19 ? 15 : inside;
    };
}

struct Picture {
    Bytes px = Bytes(320 * 200, 0);
    void fill(int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) px[size_t(y) * 320 + size_t(x)] = c;
    }
    void frame(int x1, int y1, int x2, int y2, uint8_t c) {
        fill(x1, y1, x2, y1, c);
        fill(x1, y2, x2, y2, c);
        fill(x1, y1, x1, y2, c);
        fill(x2, y1, x2, y2, c);
    }
    void text(const std::string& s, int x, int y, uint8_t c) {
        for (size_t k = 0; k < s.size(); ++k)
            for (int r = 0; r < 8; ++r) {
                const uint8_t row = pc::kFont8x8[0][uint8_t(s[k])][r];
                for (int b = 0; b < 8; ++b)
                    if (row & (0x80 >> b)) px[size_t(y + r) * 320 + size_t(x + int(k) * 8 + b)] = c;
            }
    }
};

// NAVLD: the item pictures 2 to 5, the crew pictures 6 and 8, the life
// gauge empty (7) and full (11), the energy bar empty (12) and full (10).
Sheet navld_sheet() {
    Sheet s(60);
    for (int n = 2; n <= 5; ++n) s.put(size_t(n), (n - 2) * 18, 0, 16, 16, box(uint8_t(n + 8), 15));
    s.put(6, 80, 0, 20, 20, box(6, 14));
    s.put(8, 102, 0, 20, 20, box(13, 14));
    s.put(7, 130, 0, 12, 44, box(8, 7));
    s.put(11, 144, 0, 12, 44, box(10, 7));
    s.put(12, 160, 0, 37, 6, box(8, 7));
    s.put(10, 160, 8, 37, 6, box(12, 7));
    return s;
}

// STAT1: the modules out of service (0 to 4) and in service (5 to 9),
// the two pointers in places 14 and 15.
Sheet stat1_sheet() {
    Sheet s(30);
    for (int n = 0; n < 14; ++n) s.put(size_t(n), n * 14, 0, 12, 12, box(n < 5 ? 7 : n < 10 ? 10 : 2, 15));
    s.put(14, 200, 0, 16, 25, pointer(9));
    s.put(15, 220, 0, 16, 25, pointer(12));
    return s;
}

// CONTROL2, the file dialog: the panel (0), the five buttons (1 to 5) and
// the same pressed (6 to 10), the name field's frame (11), the level box
// (12).
Sheet control2_sheet() {
    Sheet s(142);
    s.put(0, 0, 0, 125, 123, box(1, 7));
    const int heights[5] = {14, 14, 14, 14, 18};
    int y = 0;
    for (int n = 0; n < 5; ++n) {
        s.put(size_t(1 + n), 130, y, 105, heights[n], box(uint8_t(9 + n), 15));
        s.put(size_t(6 + n), 240, y, 105 - 30, heights[n], box(14, 15));
        y += heights[n] + 1;
    }
    // Pressed images only cover the buttons' left part: enough to show.
    s.put(11, 0, 125, 118, 14, box(0, 7));
    s.put(12, 130, 125, 81, 14, box(8, 7));
    return s;
}

// LISTMGR, the list box: its upper and lower parts, the pressed arrows.
Sheet listmgr_sheet() {
    Sheet s(111);
    s.put(0, 0, 0, 128, 59, box(1, 7));
    s.put(1, 0, 59, 128, 52, box(1, 7));
    s.put(2, 130, 0, 11, 11, box(14, 15));
    s.put(3, 150, 0, 11, 11, box(14, 15));
    return s;
}

// SANI1, the control centre's pressed buttons: 0, 1, 2 and 4 the big
// ones, 35 file and 36 information.
Sheet sani1_sheet() {
    Sheet s(60);
    for (int n = 0; n < 3; ++n) s.put(size_t(n), n * 60, 0, 58, 32, box(uint8_t(10 + n), 15));
    s.put(4, 180, 0, 58, 32, box(13, 15));
    s.put(35, 0, 34, 52, 11, box(14, 15));
    s.put(36, 60, 34, 52, 17, box(9, 15));
    return s;
}

// DIGIT, the countdown's digits 0 to 5.
Sheet digit_sheet() {
    Sheet s(20);
    for (int n = 0; n < 6; ++n) s.put(size_t(n), n * 20, 0, 16, 18, box(uint8_t(2 + n), 15));
    return s;
}

// SALCON3, the launch film's backdrop: in its top-left 128 x 80 the pad
// seen from afar, a sky over the ground with the tower.
Sheet salcon3_sheet() {
    Sheet s(100);
    s.put(0, 0, 0, 320, 100, [](int i, int j, int, int) -> uint8_t {
        if (j >= 64) return (i + j) % 9 == 0 ? 6 : 2;
        if (i >= 76 && i < 80 && j >= 34) return 7;
        return j < 20 ? 1 : 9;
    });
    return s;
}

// DECSPR, the shuttle of DEC1.SEQ: its body with the flame long (0) and
// short (1).
Sheet decspr_sheet() {
    Sheet s(40);
    for (int n = 0; n < 2; ++n)
        s.put(size_t(n), n * 20, 0, 12, 34, [n](int i, int j, int, int) -> uint8_t {
            if (j < 4) return i >= 4 && i < 8 ? 12 : 0;
            if (j < 24) return i >= 2 && i < 10 ? 15 : 0;
            const int flame = n ? 6 : 10;
            if (j < 24 + flame) return i >= 3 && i < 9 ? ((i + j) % 2 ? 14 : 12) : 0;
            return 0;
        });
    return s;
}

// DEC1.SEQ: the shuttle climbing from the pad, its flame flickering, for
// 90 frames at 10 a second (the window turns black from frame 77).
Bytes dec1_sequence() {
    SeqSpec seq;
    // The window loads no scene; the file names one all the same.
    seq.scenes = {"DEC1.DEC"};
    seq.animations = {"DEC1.ANI"};
    seq.frame_rate = 10;
    // Screen places: the window is at (108, 2).
    seq.tracks[0] = {{0, 0, 166, 40, 5}, {89, -1, 0, 0, 0}};
    return build_seq(seq);
}

// DECOL.CND: the shuttle seen close, rising through its smoke out of the
// 128 x 80 window, in the screen's own colours.
std::vector<Bytes> decol_frames() {
    std::vector<Bytes> frames;
    constexpr int W = 128, H = 80, N = 40;
    for (int f = 0; f < N; ++f) {
        Bytes px(size_t(W) * H, 9);
        const int top = 40 - f * 3;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t& c = px[size_t(y) * W + size_t(x)];
                if (y >= 70) c = 2;
                const int dy = y - 66, dx = x - 64, r = 8 + f;
                if (dx * dx + dy * dy * 4 < r * r) c = uint8_t(y % 2 ? 7 : 8);
                if (x >= 58 && x < 70 && y >= top && y < top + 26) c = y < top + 5 ? 12 : 15;
                if (x >= 60 && x < 68 && y >= top + 26 && y < top + 34 + f % 3 * 2) c = uint8_t((x + y) % 2 ? 14 : 12);
            }
        frames.push_back(std::move(px));
    }
    return frames;
}

// The control centre's screen: the figures' panel and the button strip.
Bytes salcon2_picture() {
    Picture p;
    p.fill(0, 0, 319, 159, 8);
    p.fill(30, 28, 110, 75, 31 & 15);
    p.fill(0, 160, 319, 199, 7);
    const int xs[6][2] = {{6, 58}, {70, 122}, {134, 186}, {198, 250}, {198, 250}, {262, 314}};
    const int ys[6][2] = {{167, 194}, {167, 194}, {167, 194}, {179, 194}, {167, 177}, {167, 194}};
    for (int b = 0; b < 6; ++b) p.frame(xs[b][0], ys[b][0], xs[b][1], ys[b][1], 15);
    return encode_cmp(p.px);
}

// The hub's map: stars, the Earth, the panel with the speed buttons, the
// exit and the computer button.
Bytes sat1_picture() {
    Picture p;
    uint32_t r = 777;
    for (int k = 0; k < 100; ++k) {
        r = r * 1103515245u + 12345u;
        p.px[size_t((r >> 20) % 160) * 320 + size_t((r >> 8) % 320)] = (k % 3) ? 7 : 15;
    }
    for (int y = 64; y <= 100; ++y)
        for (int x = 142; x <= 178; ++x)
            if ((x - 160) * (x - 160) + (y - 82) * (y - 82) <= 18 * 18) p.px[size_t(y) * 320 + size_t(x)] = 3;
    p.fill(0, 165, 319, 199, 8);
    const struct {
        int x1, y1, x2, y2;
        uint8_t c;
        const char* label;
    } buttons[] = {{300, 177, 318, 183, 7, "-"}, {300, 166, 318, 173, 7, "+"}, {44, 174, 66, 187, 6, "X"},
                   {94, 167, 111, 180, 5, "C"}};
    for (const auto& b : buttons) {
        p.fill(b.x1, b.y1, b.x2, b.y2, b.c);
        p.text(b.label, (b.x1 + b.x2) / 2 - 3, (b.y1 + b.y2) / 2 - 3, 15);
    }
    return encode_cmp(p.px);
}

// The station status screen's picture: the exit and inventory buttons.
Bytes fdstat_picture() {
    Picture p;
    p.fill(0, 180, 319, 199, 8);
    p.fill(227, 185, 270, 197, 6);
    p.text("EXIT", 233, 187, 15);
    p.fill(275, 185, 318, 197, 5);
    p.text("INV", 284, 187, 15);
    return encode_cmp(p.px);
}

}  // namespace

HubPart hub_station_part(int level, int i) {
    return {int16_t(90 + 30 * i + 2 * level), int16_t(60 + 14 * (i % 2) + 3 * level)};
}

Bytes hub_backfi_pixels() {
    Picture p;
    p.fill(0, 0, 319, 199, 1);
    // The shuttle's hold and crew places, the gauges' places.
    p.fill(29, 40, 76, 142, 0);
    p.frame(29, 40, 76, 142, 7);
    // The catalogues' areas, each its colour, and the exit.
    const uint8_t colours[6] = {0, 2, 3, 4, 5, 6};
    const int areas[6][4] = {{0, 0, 0, 0},         {136, 14, 212, 94},  {212, 68, 299, 167},
                             {286, 14, 314, 74},   {215, 16, 272, 58},  {132, 129, 212, 190}};
    for (int k = 1; k < 6; ++k) p.frame(areas[k][0], areas[k][1], areas[k][2], areas[k][3], colours[k]);
    p.fill(278, 183, 315, 196, 12);
    p.text("OUT", 285, 186, 15);
    p.fill(0, 187, 115, 199, 0);
    return p.px;
}

Bytes hub_text_file() {
    Bytes text = play_text_file();
    // The end mark goes after the section added.
    if (!text.empty() && text.back() == 0x1A) text.pop_back();
    const Bytes more = str_file({str_section(0, "NOTFOUND_", 1, "#C2#JNOTHING LEFT\n#C3Every entry is taken")});
    text.insert(text.end(), more.begin(), more.end());
    return text;
}

HubPrices hub_sat_prices(int n) {
    return {int16_t(5000 + 250 * n), int16_t(20 + n), int16_t(2 + n % 3), int16_t(n % 4)};
}

Bytes hub_data_text() {
    std::string satel, exper, repar;
    for (int n = 0; n < 32; ++n) {
        const HubPrices p = hub_sat_prices(n);
        satel += std::to_string(p.sat_price) + "," + std::to_string(p.sat_income) + "," +
                 std::to_string(p.sat_divisor) + "," + std::to_string(p.sat_film) + "\n";
    }
    for (int n = 0; n < 6; ++n) exper += std::to_string(kHubExpPrice + n) + "," + std::to_string(kHubExpRow2 + n) + "\n";
    for (int n = 0; n < 3; ++n) repar += std::to_string(kHubRepPrice + n) + "," + std::to_string(kHubRepCost + n) + "\n";
    // A row's last number ends at its CR: a blank line before the close.
    satel += "\n";
    exper += "\n";
    repar += "\n";
    return str_file({str_section(2, "SATEL", -1, satel), str_section(2, "EXPER", -1, exper),
                     str_section(2, "REPAR", -1, repar)});
}

int hub_first_module(int level) { return (level + 1) % kHubStationParts; }

Bytes hub_positions_text() { return view_positions_text(hub_first_module); }

HubFlagBox hub_flag_box(int flag) {
    const int16_t x = int16_t(20 + 50 * flag), y = 80;
    return {x, y, int16_t(x + 39), int16_t(y + 29)};
}

std::vector<PlayFile> hub_info_files() {
    std::vector<PlayFile> v;
    Sheet flags(32);
    for (int f = 0; f < 6; ++f) flags.put(size_t(f), 42 * f, 0, 40, 30, box(uint8_t(2 + f), 15));
    flags.put(7, 260, 0, 40, 30, [](int i, int j, int w, int h) -> uint8_t {
        return i == 0 || j == 0 || i == w - 1 || j == h - 1 ? 14 : 0;
    });
    flags.add_to(v, "CHXFLAG");
    std::vector<DecPartSpec> parts;
    for (int f = 0; f < 6; ++f) {
        const HubFlagBox b = hub_flag_box(f);
        parts.push_back({1, uint8_t(f), 0, b.x1, b.y1, 0});
    }
    v.push_back({"CHXFLAG.DEC", build_dec("", {"CHXFLAG.RXY"}, {parts})});
    std::vector<RxyEntry> rects(77, {-1, 0, 0, 0});
    rects[76] = {0, 18, 0, 24};
    v.push_back({"JPROTEC.RXY", build_rxy(rects)});
    Picture jp;
    jp.fill(0, 0, 18, 24, 12);
    v.push_back({"JPROTEC.CMP", encode_cmp(jp.px)});
    Picture data;
    data.fill(0, 0, 319, 199, 1);
    data.fill(0, 0, 25, 10, 5);
    data.fill(50, 0, 75, 10, 6);
    data.fill(243, 0, 319, 10, 3);
    v.push_back({"DATA.CMP", encode_cmp(data.px)});
    Bytes glyphs;
    for (int c = 32; c < 128; ++c)
        for (int r = 0; r < 8; ++r) glyphs.push_back(pc::kFont8x8[0][c][r]);
    v.push_back({"GENEPETI.LET", build_let(8, 8, 32, 127, glyphs)});
    const std::string index = std::string(kHubHistoryTitles[0]) + "\r\nPIC1.CMP\r\n" + kHubHistoryTitles[1] +
                              "\r\nP.TXT\r\n" + kHubHistoryTitles[2] + "\r\nQ.TXT\r\n";
    std::string photo = "P.TXT\r\n";
    for (int k = 0; k < 14; ++k) photo += "Line " + std::to_string(k) + " of the page\r\n";
    // The same pages in each language's files, so that any flag opens the
    // browser.
    for (const char* language : {"GB", "FR", "DE", "SP", "IT"}) {
        v.push_back({std::string("IHIS") + language + ".DAT", Bytes(index.begin(), index.end())});
        v.push_back({std::string("PHOTO.T") + language, Bytes(photo.begin(), photo.end())});
    }
    Picture pic;
    pic.fill(0, 0, 319, 199, 11);
    v.push_back({"PIC1.CMP", encode_cmp(pic.px)});
    return v;
}

std::vector<PlayFile> hub_info_palettes() { return {{"CHXFLAG.PAL", play_palette(10)}, {"DATA.PAL", play_palette(11)}}; }

Bytes hub_hist_pack() { return build_pack({{"HIST.PAL", play_palette(9)}}); }

std::vector<PlayFile> hub_members() {
    std::vector<PlayFile> mine;
    mine.push_back({"ZEDODERI.STR", hub_text_file()});
    mine.push_back({"DATA.STR", hub_data_text()});
    mine.push_back({"3D_POS.STR", hub_positions_text()});
    mine.push_back({"BACKFI.CCC", build_ccc(hub_backfi_pixels())});
    navld_sheet().add_to(mine, "NAVLD");
    stat1_sheet().add_to(mine, "STAT1");
    control2_sheet().add_to(mine, "CONTROL2");
    sani1_sheet().add_to(mine, "SANI1");
    digit_sheet().add_to(mine, "DIGIT");
    mine.push_back({"SALCON2.CMP", salcon2_picture()});
    listmgr_sheet().add_to(mine, "LISTMGR");
    mine.push_back({"CPTCHX.DEC", build_dec("", {"CPTCHX.RXY"}, {{{1, 0, 0, 64, 4, 1}}})});
    std::vector<std::vector<DecPartSpec>> stations;
    for (int level = 0; level < 8; ++level) {
        std::vector<DecPartSpec> parts;
        for (int i = 0; i < kHubStationParts; ++i) {
            const HubPart at = hub_station_part(level, i);
            parts.push_back({1, uint8_t(i), 0, at.x, at.y, 1});
        }
        stations.push_back(parts);
    }
    mine.push_back({"FDSTAT.CMP", fdstat_picture()});
    mine.push_back({"STAT1.DEC", build_dec("FDSTAT.CMP", {"STAT1.RXY"}, stations)});
    // The map's picture under a name of its own: SAT1.CMP is the sheet of
    // the SAT1 sprites, the play program's as the centre's.
    mine.push_back({"SAT1BK.CMP", sat1_picture()});
    mine.push_back({"SAT1.DEC", build_dec("SAT1BK.CMP", {"SAT1.RXY"}, {{}})});
    const SongFiles tune = sample_tune();
    salcon3_sheet().add_to(mine, "SALCON3");
    decspr_sheet().add_to(mine, "DECSPR");
    mine.push_back({"DEC1.ANI", build_ani({"DECSPR.RXY"}, {{0, 0, true, {{{1, 0, 0, 0}}, {{1, 1, 0, 0}}}, 0, -1}})});
    mine.push_back({"DEC1.DEC", build_dec("", {"DECSPR.RXY"}, {{}})});
    mine.push_back({"DEC1.SEQ", dec1_sequence()});
    mine.push_back({"DECOL.CND", build_cnd(128, 80, play_palette(0), decol_frames())});
    mine.push_back({"DECA.SND", build_snd(128, 8000, snd_sine(70, 8000, 8000, 80))});
    mine.push_back({"DECB.SND", build_snd(128, 8000, snd_sine(55, 8000, 800, 60))});
    for (const char* track : {"REMPLI", "CONTROL", "DECOL"}) {
        mine.push_back({std::string(track) + ".MDY", tune.mdy});
        mine.push_back({std::string(track) + ".TBR", tune.tbr});
    }
    std::set<std::string> names;
    for (const PlayFile& f : mine) names.insert(f.name);
    std::vector<PlayFile> all;
    for (PlayFile& f : play_members())
        if (!names.count(f.name)) all.push_back(std::move(f));
    for (PlayFile& f : mine) all.push_back(std::move(f));
    return all;
}

std::vector<PlayFile> hub_palettes() {
    std::vector<PlayFile> v = play_palettes();
    v.push_back({"CPTCHX.PAL", play_palette(7)});
    v.push_back({"FDSTAT.PAL", play_palette(8)});
    return v;
}

bool hub_member_loose(const std::string& name) { return name == "DECOL.CND"; }

bool hub_member_packed(const std::string& name) {
    const std::string ext = name.size() < 4 ? name : name.substr(name.size() - 4);
    return ext != ".STR" && ext != ".CND" && ext != ".CCC";
}

std::vector<PlayFile> hub_disc_files() {
    std::vector<StkMember> members;
    std::vector<PlayFile> loose, files = hub_members();
    for (PlayFile& f : hub_info_files()) files.push_back(std::move(f));
    for (PlayFile& m : files) {
        if (hub_member_loose(m.name)) {
            loose.push_back(std::move(m));
            continue;
        }
        members.push_back({m.name, m.data, hub_member_packed(m.name), false, orv_lzss()});
    }
    std::vector<PackEntry> pack;
    for (const auto& palettes : {hub_palettes(), hub_info_palettes()})
        for (const PlayFile& p : palettes) pack.push_back({p.name, p.data});
    std::vector<PlayFile> disc = {
        {"DISK.STK", build_stk(members)}, {"ORV.256", build_pack(pack)}, {"HIST.256", hub_hist_pack()}};
    for (PlayFile& f : loose) disc.push_back(std::move(f));
    return disc;
}

}  // namespace tools
