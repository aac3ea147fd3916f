#include "tools/scriptplay/script_demo.h"

#include "tools/machine/link_file.h"
#include "tools/orv/song_builder.h"
#include "tools/scriptplay/adl_writer.h"
#include "tools/scriptplay/ask_writer.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/ltk_writer.h"
#include "tools/scriptplay/scene_writer.h"
#include "tools/scriptplay/script_font_writer.h"

#include <cctype>
#include <cmath>
#include <filesystem>

namespace tools {

namespace {

const char* const kSources[3] = {
    // The title screen first: its colours, a night sky with a frame, the
    // horizon and the moon's circle, the moon (a resource picture, its
    // colour 0 transparent) and the name, held 2 s by 20 frames at 10 a
    // second; the yellow mark at the top left tells that it is up.
    "name INTRO\n"
    "header vars=60 level=3\n"
    "main start\n"
    "function 1 back\n"
    // Half-resolution sizes in the table, screen pixels in the data.
    "res w=8 h=8 pixels 0000000000000000 0000666666000000 0006666600000000 00666EEE00000000 0666EEE000000000 066EEEE000000000 066EEEE000000000 066EEEE000000000 "
    "066EEEEE00000000 066EEEEE00000000 066EEEEEEE000060 0666EEEEEEEE6660 00666EEEEEE66600 0006666666666000 0000666666660000 0000000000000000\n"
    "start:\n"
    "block {\n"
    "palette 4 hex 0 0 0 4 8 1C A 14 28 14 1E 32 28 A A 32 1E A 3C 32 14 2A 2A 2A 8 C 14 0 1E 28 A 32 14 "
    "14 3C 3C 3F 14 14 32 14 32 3F 3C A 3F 3F 3F\n"
    "op D3 word 21 ; 0 ; 0 ; 320 ; 200 ; 1\n"
    // The song, in music slot 1, played with no end: it goes on through
    // the menu until the run ends.
    "sound load -1 ; \"TITLE\"\n"
    "sound play 1 ; 0 ; 0\n"
    "op D3 word 21 ; 20 ; 130 ; 280 ; 50 ; 8\n"
    "op D4 word 21 ; 20 ; 130 ; 299 ; 130 ; 11\n"
    "op D4 word 21 ; 20 ; 20 ; 299 ; 20 ; 7\n"
    "op D4 word 21 ; 20 ; 179 ; 299 ; 179 ; 7\n"
    "op D4 word 21 ; 20 ; 20 ; 20 ; 179 ; 7\n"
    "op D4 word 21 ; 299 ; 20 ; 299 ; 179 ; 7\n"
    "op D6 word 21 ; 160 ; 70 ; 30 ; 6\n"
    "op A0 word 0 ; 156 ; 66 ; word 1\n"
    "op D3 word 21 ; 0 ; 0 ; 4 ; 4 ; 14\n"
    "print 136 ; 150 ; 16 ; 15 ; 0 ; \"HOLLOW HOURS\"\n"
    "op C7 10\n"
    "while v:30 < 20 {\n"
    "cmd C8\n"
    "assign v:30 = v:30 + 1\n"
    "}\n"
    "assign v:30 = 0\n"
    // The title's tune on the speaker: two notes, each held while the
    // other script is called and returns a number of times.
    "tone 523\n"
    "while v:30 < 300 {\n"
    "xop 64 \"CALLED\" 1\n"
    "xop 67 v:22\n"
    "assign v:30 = v:30 + 1\n"
    "}\n"
    "tone 659\n"
    "while v:30 < 600 {\n"
    "xop 64 \"CALLED\" 1\n"
    "xop 67 v:22\n"
    "assign v:30 = v:30 + 1\n"
    "}\n"
    "tone off\n"
    "assign v:21 = 42\n"
    "xop 64 \"CALLED\" 1\n"
    "xop 67 v:22\n"
    "next \"scene2\"\n"
    "}\n"
    "back:\n"
    "block {\n"
    "assign v:23 = 2\n"
    "}\n",

    "name CALLED\n"
    "header vars=4\n"
    "main start\n"
    "start:\n"
    "block {\n"
    "assign v:1 = 7\n"
    "xop 66 v:1\n"
    "xop 65 0 1\n"
    "}\n",

    // The menu: a text item with two framed choices (function 12 draws
    // their frames as red boxes; the input block wakes their hot spots
    // with kind 12) and the keys 1 and 2 for them, under an arrow cursor.
    // What INTRO left is kept in variable 59 first (the frames' function
    // sets variables 17 to 21), and the choice goes into the install code
    // at once (the text field clears variables 17 to 56); then a second
    // item asks a name in a text field, and Enter there switches to
    // "install".
    "name SCENE2\n"
    "header vars=60 level=3\n"
    "texts embedded\n"
    "function 12 frame\n"
    "res w=16 h=16 pixels F000000000000000 FF00000000000000 FFF0000000000000 FFFF000000000000 FFFFF00000000000 "
    "FFFFFF0000000000 FFFFFFF000000000 FFFFFFFF00000000 FFFFF00000000000 FF0FF00000000000 F000FF0000000000 "
    "0000FF0000000000 00000FF000000000 00000FF000000000 0000000000000000 0000000000000000\n"
    "item 40 30 279 169 1 {\nframe 0 0 239 139 15\nfont 0 15\nat 16 10\n\"CHOISISSEZ\"\n"
    "at 16 40\nstyle 1 id=1\n\"1 JOUER\"\nplain\nat 16 70\nstyle 1 id=2\n\"2 REGARDER\"\nplain\n}\n"
    "item 40 30 279 169 1 {\nframe 0 0 239 139 15\nfont 0 14\nat 16 10\n\"VOTRE NOM ?\"\n}\n"
    "main start\n"
    "frame:\n"
    "block {\n"
    "op D3 word 21 ; v:18 - 2 ; v:19 - 2 ; v:20 + 4 ; v:21 + 4 ; 4\n"
    "}\n"
    "start:\n"
    "block {\n"
    "assign v:59 = v:21 + v:22 + v:23\n"
    "sound load 2 ; \"CLICK\"\n"
    "cmd FE 07 17 1E 00 17 1F 00 08 00 08 00 02 00\n"
    "op 30 word 0 ; byte 1\n"
    "op D3 word 21 ; 0 ; 0 ; 320 ; 200 ; 1\n"
    "cmd 20 00 00\n"
    "call choose\n"
    "}\n"
    "choose:\n"
    "input wait=1 {\n"
    "entry 12 rect 0 0 0 0\nblock {\ncall chosen\n}\n"
    "entry 2 rect -1 0 0 0 value=0x31 result=1\nblock {\ncall chosen\n}\n"
    "entry 2 rect -1 0 0 0 value=0x32 result=2\nblock {\ncall chosen\n}\n"
    "}\n"
    "chosen:\n"
    "block {\n"
    "assign v:58 = v:59 + v:16 - 1\n"
    "sound play 2 ; 1 ; 0\n"
    "op D3 word 21 ; 40 ; 30 ; 240 ; 140 ; 1\n"
    "cmd 21 01 00\n"
    "call name\n"
    "}\n"
    "name:\n"
    "input wait=1 {\n"
    "entry 6 rect 60 60 12 8 var=s:40 font=0 back=0 text=15 answers \"ANN\"\n"
    // "install", or Murk3's "film" (script_demo_sources).
    "block {\nnext \"@\"\n}\n"
    "}\n",
};

// Murk3's film, after its menu: in code 20 on a screen 640 wide, the
// library's COMET (Escape stops it, which adds 10 to the install code),
// the right half's picture drawn, a scroll over to it, a second's hold,
// then back to code 16 and the set-up.
const char* const kFilmSource =
    "name FILM\n"
    "header vars=60 level=3\n"
    "main start\n"
    "start:\n"
    "block {\n"
    "op C7 10\n"
    // The menu's arrow off first: a drawn cursor would take the screen's
    // updates, and its sheet does not fit the new mode.
    "cmd CA\n"
    "xop 128 20 640 ; 200\n"
    "xop 133 \"MURK\"\n"
    "xop 131 \"COMET\" ; 96 ; 60 ; 0 ; -1 ; 27 ; 3 ; -1 ; -1\n"
    "if v:0 == 27 {\n"
    "assign v:58 = v:58 + 10\n"
    "}\n"
    // The right half, in the halved units of a screen 640 wide.
    "op D3 word 20 ; 170 ; 10 ; 140 ; 80 ; 50\n"
    "op D4 word 20 ; 170 ; 10 ; 309 ; 10 ; 15\n"
    "op D4 word 20 ; 170 ; 89 ; 309 ; 89 ; 15\n"
    "op D4 word 20 ; 170 ; 10 ; 170 ; 89 ; 15\n"
    "op D4 word 20 ; 309 ; 10 ; 309 ; 89 ; 15\n"
    "@planet"  // the planet's rows, written by script_demo_sources
    "xop 129 0 ; 0 ; 320 ; 0 ; 8 ; 0\n"
    "xop 134\n"
    "assign v:30 = 0\n"
    "while v:30 < 10 {\n"
    "cmd C8\n"
    "assign v:30 = v:30 + 1\n"
    "}\n"
    "xop 128 16 -1 ; -1\n"
    "next \"install\"\n"
    "}\n";

// Hollow's sequence scene after its menu, at night: the title's colours,
// the moon's circle and a green mark at the top left (that it is up), then
// a sequence over a background composed from a static layer (the ground,
// a house and its two lit windows, the windows' colours cycling), a bat
// flapping to the right in front of a ghost drifting to the left, and the
// wind (a sample) from its first frame. Escape ends it, or it ends at
// frame 80; then the set-up.
const char* const kCineHead =
    "name CINE\n"
    "header vars=60 elem=8 version=3 level=3\n"
    "main start\n";
const char* const kTitleColours =
    "0 0 0 4 8 1C A 14 28 14 1E 32 28 A A 32 1E A 3C 32 14 2A 2A 2A 8 C 14 0 1E 28 A 32 14 "
    "14 3C 3C 3F 14 14 32 14 32 3F 3C A 3F 3F 3F";

// The layers' picture, 96 x 16 in script units: ground, wall, window (its
// four panes the cycle's colours 12, 6, 14, 5), the bat's two frames and
// the ghost; colour 0 is what the transparent objects let through.
uint8_t cine_pixel(int x, int y) {
    const int p = x / 16, u = x % 16;
    switch (p) {
    case 0: return y < 2 ? 10 : (u * 7 + y * 3) % 11 == 0 ? 9 : 8;
    case 1: return y % 4 == 3 || (u + (y / 4 % 2) * 8) % 16 == 0 ? 8 : 7;
    case 2: {
        if (u < 1 || u > 14 || y < 1 || y > 14) return 0;
        static const uint8_t panes[4] = {12, 6, 14, 5};
        return panes[(u - 1) / 4 % 4];
    }
    case 3:
    case 4: {
        // The body in the middle, the wings up (3) or down (4).
        const int dx = u < 8 ? 7 - u : u - 8;
        if (dx < 2 && y >= 6 && y <= 10) return 13;
        const int wing = p == 3 ? 8 - dx / 2 : 7 + dx / 2;
        return dx >= 2 && dx < 8 && y >= wing - 1 && y <= wing ? 13 : 0;
    }
    default: {
        const int dx = 2 * u - 15, dy = 2 * y - 12;
        if (y > 13 && (u / 3) % 2 == 1) return 0;  // the hem
        if (y < 6 ? dx * dx + dy * dy > 14 * 14 : (u < 1 || u > 14)) return 0;
        if (y >= 4 && y <= 6 && (u == 5 || u == 10)) return 0;  // the eyes
        return 15;
    }
    }
}

std::string cine_source() {
    std::string s = kCineHead;
    s += "res w=96 h=16 pixels";
    for (int y = 0; y < 32; ++y) {
        s += ' ';
        for (int x = 0; x < 192; ++x) s += "0123456789ABCDEF"[cine_pixel(x / 2, y / 2)];
    }
    s += "\n" + res_line(write_rects({{0, 15, 0, 15}, {16, 31, 0, 15}, {32, 47, 0, 15}, {48, 63, 0, 15},
                                      {64, 79, 0, 15}, {80, 95, 0, 15}}));
    ScenePiece night;
    for (int16_t x = 0; x < 320; x = int16_t(x + 16)) night.elements.push_back({1, 0, 0, x, 168, 0});
    for (int16_t x = 224; x < 288; x = int16_t(x + 16))
        for (int16_t y : {int16_t(136), int16_t(152)}) night.elements.push_back({1, 1, 0, x, y, 0});
    night.elements.push_back({1, 2, 1, 232, 140, 0});
    night.elements.push_back({1, 2, 1, 256, 140, 0});
    s += "\n" + res_line(write_static_layer({night}));
    const SceneAnimation bat{0, 0, 0, 6, 0, 1, {{AnimPiece{1, 3, 0, 0}}, {AnimPiece{1, 4, 0, 0}}}};
    const SceneAnimation ghost{0, 0, 0, -3, 0, 1, {{AnimPiece{1, 5, 0, 0}}}};
    s += "\n" + res_line(write_anim_layer({bat, ghost})) + "\nres snd 8000 8000\n";
    CineSpec q;
    q.statics = 1;
    q.anims = 1;
    q.rate = 20;
    q.backgrounds = {{0, 0}};
    q.anim_lists[0] = {{0, 0, 10, 74, 2}};
    q.anim_lists[1] = {{0, 1, 290, 80, 1}};
    // A third object, never shown, hidden at the last frame: the length.
    q.anim_lists[2] = {{kScriptDemoCineFrames, -1, 0, 0, 0}};
    q.cycles = {{0, 0, {3, 0, 0, 0}, {{12, 6, 14, 5}, {}, {}, {}}}};
    q.sounds = {{0, 1, 0, 0, 1}};
    const std::vector<uint16_t> pictures{0};
    const std::vector<std::string> names;
    s += ext_line(write_sequence(q)) +
         "\nstart:\nblock {\n"
         // The menu's arrow off: the sequence updates the screen itself.
         "cmd CA\n"
         "palette 4 hex " + std::string(kTitleColours) + "\n"
         "op D3 word 21 ; 0 ; 0 ; 320 ; 184 ; 1\n"
         "op D3 word 21 ; 0 ; 184 ; 320 ; 16 ; 8\n"
         "op D6 word 21 ; 60 ; 40 ; 14 ; 14\n"
         "op D3 word 21 ; 0 ; 0 ; 4 ; 4 ; 10\n" +
         sequence_load(30000, -1, {{0, true, {0xFFFF}, 2, {{1, 96, 16, 0}}}, {0, false, {}, 3, {{1, 96, 16, 0}}}}, {4},
                       &pictures, &names) +
         // Variable 58, the install code, is the player's ambient count
         // too: kept aside while the sequence plays.
         "\nassign v:40 = v:58\nassign v:58 = 0\nassign v:57 = -1\nxop 1 1\nassign v:58 = v:40\n"
         "next \"install\"\n}\n";
    return s;
}

// A small font: the letters and digits as 8 x 8 boxes with their code's
// bits across the middle, enough to tell glyphs apart.
LetFont demo_font(int height) {
    LetFont f;
    f.width = 8;
    f.height = height;
    f.first = 32;
    for (int c = 32; c < 91; ++c) {
        GlyphRows rows(size_t(height), "........");
        if (c != 32) {
            rows[0] = rows[size_t(height - 1)] = "########";
            for (int r = 1; r + 1 < height; ++r) rows[size_t(r)] = "#......#";
            std::string bits = "#";
            for (int b = 5; b >= 0; --b) bits += (c >> b) & 1 ? '#' : '.';
            rows[size_t(height / 2)] = bits + "#";
        }
        f.glyphs.push_back(rows);
    }
    return f;
}

// The film's colours: black, a grey ramp for the stars (1-15), the
// comet's ramp from dark red to white (16-47), blues (48-63), and the
// right half's planet in orange (72).
Bytes film_palette() {
    Bytes pal(768, 0);
    auto set = [&](int i, int r, int g, int b) {
        pal[size_t(3 * i)] = uint8_t(r);
        pal[size_t(3 * i + 1)] = uint8_t(g);
        pal[size_t(3 * i + 2)] = uint8_t(b);
    };
    for (int i = 1; i < 16; ++i) set(i, i * 4, i * 4, i * 4 + 3);
    for (int i = 0; i < 32; ++i) set(16 + i, 32 + i, i * 2, i < 24 ? 0 : (i - 24) * 8);
    for (int i = 0; i < 16; ++i) set(48 + i, i, i * 2, 20 + i * 2 + (i == 15 ? 1 : 0));
    set(72, 63, 40, 8);
    return pal;
}

// Frame f of the comet: fixed stars that twinkle, and a head crossing
// the box from the upper left with its tail fading behind it.
Bytes comet_pixels(int w, int h, int f) {
    Bytes px(size_t(w * h), 0);
    uint32_t seed = 12345;
    for (int k = 0; k < 60; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int x = int(seed >> 8) % w, y = int(seed >> 20) % h;
        px[size_t(y * w + x)] = uint8_t(5 + (k + f) % 11);
    }
    const int hx = 6 + f * 3, hy = 10 + f;
    for (int t = 20; t >= 0; --t) {
        const int cx = hx - t * 2, cy = hy - t * 2 / 3, r = t < 4 ? 4 - t / 2 : 1;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int x = cx + dx, y = cy + dy;
                if (dx * dx + dy * dy > r * r || x < 0 || y < 0 || x >= w || y >= h) continue;
                px[size_t(y * w + x)] = uint8_t(47 - t * 31 / 20);
            }
    }
    return px;
}

}  // namespace

std::vector<std::string> script_demo_sources(ScriptDemo demo) {
    std::vector<std::string> v;
    for (const char* src : kSources) {
        std::string s = src;
        const size_t at = s.find("next \"@\"");
        if (at != std::string::npos)
            s.replace(at + 6, 1, demo == ScriptDemo::murk3 ? "film" : demo == ScriptDemo::hollow ? "cine" : "install");
        v.push_back(s);
    }
    if (demo == ScriptDemo::hollow) v.push_back(cine_source());
    if (demo == ScriptDemo::murk3) {
        // The planet on the right half, a disc of rows of radius 20.
        std::string film = kFilmSource, planet;
        for (int dy = -20; dy <= 20; ++dy) {
            const int h = int(std::sqrt(double(400 - dy * dy)));
            planet += "op D3 word 20 ; " + std::to_string(240 - h) + " ; " + std::to_string(50 + dy) + " ; " +
                      std::to_string(2 * h + 1) + " ; 1 ; 72\n";
        }
        film.replace(film.find("@planet"), 7, planet);
        v.push_back(film);
    }
    return v;
}

bool script_demo_named(const std::string& name, ScriptDemo* demo) {
    std::string n;
    for (char c : name) n += char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "hollow") {
        *demo = ScriptDemo::hollow;
    } else if (n == "taruk2") {
        *demo = ScriptDemo::plain;
    } else if (n == "murk3") {
        *demo = ScriptDemo::murk3;
    } else {
        return false;
    }
    return true;
}

ImdSpec script_demo_comet() {
    ImdSpec s;
    s.version = 3;
    s.width = kScriptDemoCometWidth;
    s.height = kScriptDemoCometHeight;
    s.palette = film_palette();
    s.rects = {{0, 0, int16_t(s.width), int16_t(s.height)}};
    for (int f = 0; f < kScriptDemoCometFrames; ++f)
        s.frames.push_back({{false, 0x02, comet_pixels(s.width, s.height, f), {}, ImdPacking::standard, false}});
    return s;
}

bool script_demo_archive(std::vector<StkMember>* members, std::string* error, ScriptDemo demo) {
    members->clear();
    for (const std::string& src : script_demo_sources(demo)) {
        TotFiles f;
        if (!assemble_tot(src, &f, error)) return false;
        members->push_back({f.name + ".TOT", f.tot});
        if (!f.ext.empty()) members->push_back({f.name + ".EXT", f.ext});
    }
    const std::string inf = "JEULET1\r\nJEUCAR1\r\n";
    members->push_back({"INTRO.INF", Bytes(inf.begin(), inf.end())});
    members->push_back({"JEULET1.LET", build_let(demo_font(8))});
    members->push_back({"JEUCAR1.LET", build_let(demo_font(16))});
    members->push_back({"TITLE.ADL", sample_adl_song()});
    members->push_back({"CLICK.SND", script_demo_click()});
    return true;
}

Bytes script_demo_click() { return build_snd(0, kScriptDemoClickRate, snd_sine(880, kScriptDemoClickRate, kScriptDemoClickCount)); }

Bytes script_demo_config() {
    // zero, length 19, sound 8000h, joystick 0, input 2, DMA and IRQ -1,
    // display 19, colours 0, two zero words, language 0, 0.
    return {0, 0, 19, 0, 0x00, 0x80, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

Bytes script_demo_messages() {
    std::vector<AskMessage> m = {
        {80, "CONFIGURATION"},
        {81, "Votre ordinateur ne convient pas :"},
        {82, "Memoire demandee : %d Ko"},
        {83, "Place demandee : %d Ko"},
        {84, "Place disponible : %d Ko"},
        {85, "Consultez le manuel."},
        {86, "Entree pour continuer, Echap pour sortir"},
        {87, "Installez le jeu sur un disque dur."},
        {88, "Appuyez sur une touche"},
        {89, "Il faut un pilote de souris."},
        {90, "Il faut une carte VGA."},
    };
    return build_ask(m, {0, true, true});
}

bool write_script_demo(const std::string& folder, const std::string& player, std::string* error, ScriptDemo demo) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<StkMember> members;
    if (!script_demo_archive(&members, error, demo)) return false;
    const fs::path top(folder);
    auto put = [&](const char* name, const Bytes& bytes) {
        if (write_file((top / name).string(), bytes)) return true;
        *error = "cannot write " + (top / name).string();
        return false;
    };
    if (!put("INTRO.STK", build_stk(members)) || !put("MDO.CFG", script_demo_config()) ||
        !put("ALL.ASK", script_demo_messages()))
        return false;
    // The film library beside the archive: the player opens it with DOS.
    if (demo == ScriptDemo::murk3) {
        const LtkFiles lib = write_ltk({{"COMET", script_demo_comet()}});
        if (!put("MURK.LTK", lib.ltk) || !put("MURK.ITK", lib.itk)) return false;
    }
    if (!write_gdr_files(folder)) {
        *error = "cannot write the GDR files into " + folder;
        return false;
    }
    return write_link_file((top / player).string(), "scriptplay", error) &&
           write_link_file((top / "SETUP.EXE").string(), "setup_stand_in", error);
}

} // namespace tools
