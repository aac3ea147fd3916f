// mkscene KIND OUT ARGS...: the script player's scene data as item bytes
// (or, with --line, as the assembler's "ext" line).
//   rects OUT X1:X2:Y1:Y2 ...                 a rectangle table
//   static OUT PIECE / PIECE ...              a static layer; a piece is
//       [bg=W] and elements P:R:DEPTH:X:Y:T
//   anim OUT ANIMATION / ANIMATION ...        an animation layer; an
//       animation is X:Y:DX:DY:T then frames of pieces P:N:DX:DY joined by +
//   seq OUT [old] [statics=S] [anims=A] [rate=N] [bg=F:P,...]
//       [anim0..anim3=F:A:X:Y:D,...] [stops=F,...] [sounds=F:K:R:V:C,...]
//       [palload=F:S:P:FLAGS,...] [bank=HEX...] [cycle=F:S:P:C-C-C[:P:C-C]...]
//       [imd0..imd3=F:I,...]                 a sequence description
//   tilemap OUT [kind=K] [wpcount=N] cell=W:H[:s] cells=HEX [waypoints=X:Y:F,...]
//       / ACTION:LAYER:ANIM[:S.F.R.C.K+...] ... / ...
//                                             a tile-map scene: the cells as
//       two hex digits each, row after row (s: staggered rows); each / starts
//       a map object with its actions and their sound entries (map sound,
//       frame, rate or frequency, count or duration, kind)
//   mkscene seq cine.bin statics=1 stops=40 anim0=0:0:10:20:1 sounds=3:1:0:0:1
//   mkscene tilemap map.bin cell=32:20 cells=0101... / 0:0:0 8:0:1:1.2.0.0.0
#include "tools/scriptplay/scene_writer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace tools;

namespace {

// Returns the exit status 2, so a branch in main can leave with "return usage()". Each such exit
// comes before the output is opened, so bad arguments leave an existing OUT untouched.
int usage() {
    std::fprintf(stderr, "usage: mkscene rects|static|anim|seq|tilemap OUT ARGS... [--line]\n");
    return 2;
}

// Splits by getline, which keeps empty parts in the middle but gives none after a last separator:
// "1::2" gives three parts, "1:2:" two, and an empty string none.
std::vector<std::string> split(const std::string& s, char c) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, c)) out.push_back(part);
    return out;
}

// Parses the parts of s into out and checks that there are want of them; a want of 0 takes any
// number, even none. Base 0 lets strtol read decimal, 0x hexadecimal and leading-0 octal. The
// values stay long: the callers' casts keep the low bits, so -1 and 0xFFFF give the same int16_t.
bool numbers(const std::string& s, char c, size_t want, std::vector<long>* out) {
    out->clear();
    for (const std::string& p : split(s, c)) {
        char* end = nullptr;
        out->push_back(std::strtol(p.c_str(), &end, 0));
        // An empty part needs its own test: strtol leaves end at the terminating zero there, as it
        // does after a good number.
        if (p.empty() || *end) return false;
    }
    return want == 0 || out->size() == want;
}

}  // namespace

int main(int argc, char** argv) {
    // KIND and OUT are required, but ARGS may be empty: "rects OUT" writes an empty table.
    if (argc < 3) return usage();
    const std::string kind = argv[1], out = argv[2];
    std::vector<std::string> args;
    bool line = false;
    // --line may stand anywhere after OUT. It is taken out here so that the branches below see
    // only their own words.
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--line")
            line = true;
        else
            args.push_back(argv[i]);
    }
    // Scratch shared by the branches. Each call of numbers clears it, so its values must be used
    // before the next call.
    std::vector<long> v;
    Bytes bytes;
    if (kind == "rects") {
        std::vector<SceneRect> rects;
        for (const std::string& a : args) {
            if (!numbers(a, ':', 4, &v)) return usage();
            rects.push_back({int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3])});
        }
        bytes = write_rects(rects);
    } else if (kind == "static") {
        // One piece is open from the start, so elements need no leading "/". Each "/" opens
        // another, and a trailing one therefore adds an empty piece.
        std::vector<ScenePiece> pieces(1);
        for (const std::string& a : args) {
            if (a == "/") {
                pieces.emplace_back();
            } else if (a.rfind("bg=", 0) == 0) {
                // The 3 skips "bg=". The word belongs to the piece now open, and a later one
                // replaces it.
                pieces.back().background = uint16_t(std::strtol(a.c_str() + 3, nullptr, 0));
            } else {
                if (!numbers(a, ':', 6, &v)) return usage();
                pieces.back().elements.push_back(
                    {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), int16_t(v[3]), int16_t(v[4]), uint8_t(v[5])});
            }
        }
        bytes = write_static_layer(pieces);
    } else if (kind == "anim") {
        std::vector<SceneAnimation> anims;
        // True when the next word is an animation's header rather than a frame. It starts true, so
        // anims has an entry before the first frame is added to anims.back(). Since "/" only sets
        // this flag, a doubled or trailing "/" adds no empty animation, unlike in a static layer.
        bool head = true;
        for (const std::string& a : args) {
            if (a == "/") {
                head = true;
                continue;
            }
            if (head) {
                if (!numbers(a, ':', 5, &v)) return usage();
                anims.push_back({0, int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), uint8_t(v[4]), {}});
                head = false;
                continue;
            }
            // One word is one frame: "3:1:0:0+3:2:16:0" gives a single frame of two pieces, the
            // second 16 to the right.
            std::vector<AnimPiece> frame;
            for (const std::string& p : split(a, '+')) {
                if (!numbers(p, ':', 4, &v)) return usage();
                frame.push_back({uint8_t(v[0]), uint8_t(v[1]), int16_t(v[2]), int16_t(v[3])});
            }
            anims.back().frames.push_back(frame);
        }
        bytes = write_anim_layer(anims);
    } else if (kind == "seq") {
        // The keys may come in any order. Repeating a list key appends to its list, while
        // repeating a single value replaces it.
        CineSpec q;
        for (const std::string& a : args) {
            const size_t eq = a.find('=');
            // Without "=" the whole word is the key and the value is empty, which is how the bare
            // word "old" is matched.
            const std::string key = a.substr(0, eq), val = eq == std::string::npos ? "" : a.substr(eq + 1);
            const std::vector<std::string> items = split(val, ',');
            if (key == "old") {
                q.new_format = false;
            } else if (key == "statics") {
                q.statics = int(std::strtol(val.c_str(), nullptr, 0));
            } else if (key == "anims") {
                q.anims = int(std::strtol(val.c_str(), nullptr, 0));
            } else if (key == "rate") {
                q.rate = uint16_t(std::strtol(val.c_str(), nullptr, 0));
            } else if (key == "bg") {
                for (const std::string& it : items) {
                    if (!numbers(it, ':', 2, &v)) return usage();
                    q.backgrounds.emplace_back(uint16_t(v[0]), int16_t(v[1]));
                }
            } else if (key.size() == 5 && key.rfind("anim", 0) == 0 && key[4] >= '0' && key[4] <= '3') {
                for (const std::string& it : items) {
                    if (!numbers(it, ':', 5, &v)) return usage();
                    q.anim_lists[key[4] - '0'].push_back(
                        {uint16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), uint8_t(v[4])});
                }
            } else if (key.size() == 4 && key.rfind("imd", 0) == 0 && key[3] >= '0' && key[3] <= '3') {
                // Set by the key alone, even with no entries after it, because write_sequence adds
                // the film lists only when this is true.
                q.imd = true;
                for (const std::string& it : items) {
                    if (!numbers(it, ':', 2, &v)) return usage();
                    // The empty last member is filled up with zeros to 12 bytes by write_sequence.
                    q.imd_lists[key[3] - '0'].push_back({uint16_t(v[0]), int16_t(v[1]), {}});
                }
            } else if (key == "stops") {
                // A want of 0, since a sequence may have any number of stops.
                if (!numbers(val, ',', 0, &v)) return usage();
                for (long f : v) q.stops.push_back(uint16_t(f));
            } else if (key == "sounds") {
                for (const std::string& it : items) {
                    if (!numbers(it, ':', 5, &v)) return usage();
                    q.sounds.push_back({uint16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4])});
                }
            } else if (key == "palload") {
                for (const std::string& it : items) {
                    if (!numbers(it, ':', 4, &v)) return usage();
                    q.palette_loads.push_back({uint16_t(v[0]), int16_t(v[1]), uint16_t(v[2]), uint8_t(v[3])});
                }
            } else if (key == "bank") {
                // Two hex digits make a byte: "0A3F" sets entry 0 to 10 and entry 1 to 63. Reading
                // ends at 240 bytes, the size write_sequence gives the bank, and an odd last digit
                // is ignored. A shorter value leaves the later entries as they were.
                for (size_t i = 0; i + 1 < val.size() && i / 2 < 240; i += 2)
                    q.bank[i / 2] = uint8_t(std::strtol(val.substr(i, 2).c_str(), nullptr, 16));
            } else if (key == "cycle") {
                for (const std::string& it : items) {
                    const std::vector<std::string> f = split(it, ':');
                    // Frame and start, then pairs of period and colours, so the number of fields
                    // is always even.
                    if (f.size() < 2 || f.size() % 2) return usage();
                    SeqCycle c{uint16_t(std::strtol(f[0].c_str(), nullptr, 0)),
                               int16_t(std::strtol(f[1].c_str(), nullptr, 0)), {0, 0, 0, 0}, {}};
                    // Pair r sits at fields 2 + 2r and 3 + 2r. "10:0:4:16-17-18:8:32-33" gives
                    // range 0 the period 4 and colours 16 to 18, and range 1 the period 8 and
                    // colours 32 and 33. Pairs after the fourth are ignored.
                    for (size_t r = 0; r < 4 && 3 + 2 * r < f.size(); ++r) {
                        c.periods[r] = uint16_t(std::strtol(f[2 + 2 * r].c_str(), nullptr, 0));
                        if (!numbers(f[3 + 2 * r], '-', 0, &v)) return usage();
                        // Colours are kept as typed; write_sequence adds the one that the stored
                        // form needs.
                        for (long col : v) c.ranges[r].push_back(uint8_t(col));
                    }
                    q.cycles.push_back(c);
                }
            } else {
                return usage();
            }
        }
        bytes = write_sequence(q);
    } else if (kind == "tilemap") {
        TileMapSpec t;
        // Set by the first "/" and never cleared: from there on a word is an action, so cell,
        // cells, waypoints and the other keys must come before it.
        bool objects = false;
        for (const std::string& a : args) {
            const size_t eq = a.find('=');
            const std::string key = a.substr(0, eq), val = eq == std::string::npos ? "" : a.substr(eq + 1);
            if (a == "/") {
                objects = true;
                t.objects.emplace_back();
            } else if (objects) {
                const std::vector<std::string> f = split(a, ':');
                if (f.size() < 3 || f.size() > 4) return usage();
                TileAction act;
                // The first three fields are joined again so that one call checks them together.
                // The fourth is kept apart because its entries are split by "+" and ".".
                // "8:0:1:1.2.0.0.0" is action 8, layer 0, animation 1, with one sound entry of map
                // sound 1 at frame 2.
                if (!numbers(f[0] + ":" + f[1] + ":" + f[2], ':', 3, &v)) return usage();
                act.number = uint8_t(v[0]), act.layer = uint16_t(v[1]), act.animation = uint16_t(v[2]);
                if (f.size() == 4)
                    for (const std::string& e : split(f[3], '+')) {
                        if (!numbers(e, '.', 5, &v)) return usage();
                        act.sounds.push_back(
                            {int16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]), uint8_t(v[3]), uint8_t(v[4])});
                    }
                // back() exists here, because objects turns true only together with the adding of
                // an object.
                t.objects.back().push_back(act);
            } else if (key == "kind") {
                t.kind = uint8_t(std::strtol(val.c_str(), nullptr, 0));
            } else if (key == "wpcount") {
                // Replaces the count in the header only: write_tile_map still writes the waypoints
                // that were given, so the two can be made to differ.
                t.waypoint_count = int(std::strtol(val.c_str(), nullptr, 0));
            } else if (key == "cell") {
                const std::vector<std::string> f = split(val, ':');
                if (f.size() < 2 || f.size() > 3 || !numbers(f[0] + ":" + f[1], ':', 2, &v)) return usage();
                t.cell_width = uint16_t(v[0]), t.cell_height = uint8_t(v[1]);
                // Only the letter s in a third field turns staggering on; with two fields it is
                // off.
                t.staggered = f.size() == 3 && f[2] == "s";
            } else if (key == "cells") {
                // Checked first, so that the loop below can take whole pairs. The number of cells
                // is not compared with any map size here.
                if (val.size() % 2) return usage();
                for (size_t i = 0; i < val.size(); i += 2)
                    t.cells.push_back(uint8_t(std::strtol(val.substr(i, 2).c_str(), nullptr, 16)));
            } else if (key == "waypoints") {
                for (const std::string& it : split(val, ',')) {
                    if (!numbers(it, ':', 3, &v)) return usage();
                    t.waypoints.push_back({uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])});
                }
            } else {
                return usage();
            }
        }
        bytes = write_tile_map(t);
    } else {
        return usage();
    }
    bool ok = false;
    if (line) {
        FILE* f = std::fopen(out.c_str(), "w");
        if (f) {
            const std::string s = ext_line(bytes) + "\n";
            // A short write counts as a failure.
            ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
            // fclose stands first so that it runs even after a failed write. Its result matters
            // too, since buffered bytes may reach the disk only then.
            ok = std::fclose(f) == 0 && ok;
        }
    } else {
        ok = write_file(out, bytes);
    }
    // Status 1 means that the output failed, as against 2 for bad arguments.
    if (!ok) {
        std::fprintf(stderr, "mkscene: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
