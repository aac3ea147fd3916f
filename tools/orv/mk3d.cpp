// mk3d: writes the 3D engine's model (.3D) and world (.3DW) files.
//
//   mk3d model OUT [--version N] [--marker N] [--flags N] [--radius N]
//        [--collision N] [--far N] [--spare N] [--counts NV,NF,NP] [--cut N]
//        v:X,Y,Z...  f:TYPE,COLOUR,I0[,I1...]...  p:FIRST,LAST,REF,LOD...
//   mk3d world OUT [--version N] [--view W0,...,W10] [--count N] [--cut N]
//        name:FILE...  i:NAME,FLAGS,KIND,CLASS,X,Y,Z[,ANGLE | ,M0,...,M8,A0,A1,A2]...
//        script:KEY:OP,A,B,C,D[/OP,A,B,C,D...]...  zone:X1,Y1,Z1,X2,Y2,Z2,B0,B1,W0,W1,W2,W3...
//        b:V0,V1,V2,V3,W...  c:V0,V1,V2,V3,V4,V5,W...  poly:TAG:X,Z[/X,Z...]...
//        (--version 14, a scene world, also:) [--keys N] table:BYTE[,E0,...,E15]...
//        seq:ID,FIRST,COUNT...  key:X,Y,Z,M0,...,M8,FRAMES...
//   mk3d sprite OUT [--marker N] [--version N] [--radius N] [--far N] [--sheet NAME] [--cut N]
//        level:THRESHOLD,FRAME... (levels 0 to 7 in order; the rest end the list)
//
// Numbers may be written in hex (0x8000). The view words are given in
// memory order (the file swaps 7 and 8). --counts and --count write
// header counts that disagree with the data, --cut N keeps the first N
// bytes: damaged files for the loaders' tests.
//   mk3d model CUBE.3D --radius 10 v:-10,-10,-10 v:10,-10,-10 v:10,10,-10 f:0,5,0,1,2 p:0,0,0,-1
//   mk3d world TWO.3DW name:CUBE.3D i:0,0,1,7,100,0,0 i:0,0,2,8,0,0,500,90
//   mk3d world SCENE.3DW --version 14 name:CUBE.3D i:0,0,0,1,0,0,500 script:1:17,0,2,0,0/255,0,0,0,0
//        seq:5,0,2 key:0,0,500,16384,0,0,0,16384,0,0,0,16384,0 key:0,0,800,16384,0,0,0,16384,0,0,0,16384,4
//   mk3d sprite TREE.3D --radius 40 --sheet TREES level:300,7 level:900,8
#include "tools/orv/model3d_builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tools;

namespace {

// Base 0 lets strtol read "0x10" as 16, but also a leading zero as octal: "010" gives 8.
bool number(const std::string& s, long* v) {
    // An empty string must be refused here: strtol would stop at once on the closing zero byte,
    // and the test below would take it for a good 0.
    if (s.empty()) return false;
    char* end = nullptr;
    *v = std::strtol(s.c_str(), &end, 0);
    // The number has to reach the end of the string, so "12x" is refused although strtol read 12
    // from it.
    return *end == 0;
}

// "1,2,3" into numbers; false on a word that is not one.
bool numbers(const std::string& s, std::vector<long>* out) {
    // The list is emptied first because callers use one vector for word after word. On a false
    // return it may hold the numbers read before the bad one.
    out->clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        long v = 0;
        // At the last number comma is npos, and substr cuts the huge length at the string's end.
        // An empty piece fails in number(), so "1,,2" and "1," are both refused.
        if (!number(s.substr(start, comma - start), &v)) return false;
        out->push_back(v);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Keeps empty pieces, also a last one: "a/" gives "a" and "". The result thus has at least one
// piece, and world() refuses an empty one because numbers() fails on it.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// Returns the exit status for wrong words, so that a parser can report and leave in one statement;
// main passes the 2 on.
int bad(const std::string& word) {
    std::fprintf(stderr, "mk3d: bad word %s (mk3d without words shows the forms)\n", word.c_str());
    return 2;
}

int usage() {
    std::fprintf(stderr,
                 "usage: mk3d model OUT [--version N] [--marker N] [--flags N] [--radius N] [--collision N]\n"
                 "                [--far N] [--spare N] [--counts NV,NF,NP] [--cut N]\n"
                 "                v:X,Y,Z... f:TYPE,COLOUR,I0[,I1...]... p:FIRST,LAST,REF,LOD...\n"
                 "       mk3d world OUT [--version N] [--view W0,...,W10] [--count N] [--cut N]\n"
                 "                name:FILE... i:NAME,FLAGS,KIND,CLASS,X,Y,Z[,ANGLE | ,M0,...,M8,A0,A1,A2]...\n"
                 "                script:KEY:OP,A,B,C,D[/...]... zone:X1,Y1,Z1,X2,Y2,Z2,B0,B1,W0,W1,W2,W3...\n"
                 "                b:V0,V1,V2,V3,W... c:V0,...,V5,W... poly:TAG:X,Z[/X,Z...]...\n"
                 "                (version 14) [--keys N] table:BYTE[,E0,...,E15]... seq:ID,FIRST,COUNT...\n"
                 "                key:X,Y,Z,M0,...,M8,FRAMES...\n"
                 "       mk3d sprite OUT [--marker N] [--version N] [--radius N] [--far N] [--sheet NAME] [--cut N]\n"
                 "                level:THRESHOLD,FRAME...\n");
    return 2;
}

// The option's value, taken out of the words with the option.
bool take(std::vector<std::string>& words, const char* option, std::string* value) {
    // The bound leaves room for a value, so an option that is the last word is not found. It stays
    // among the words, and the item loops refuse it.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != option) continue;
        *value = words[i + 1];
        // Removes option and value together, so that just OUT and the items remain for the loops
        // over words. One call takes the first match only; a repeated option is left over and
        // refused there as an item.
        words.erase(words.begin() + long(i), words.begin() + long(i) + 2);
        return true;
    }
    // No match leaves *value as it was, so callers look at it only after a true return.
    return false;
}

// Takes the options out first, then reads what is left as items in their order. An option not
// given leaves its field as Model3DFile sets it.
int model(std::vector<std::string>& words, Bytes* out) {
    Model3DFile m;
    std::string v;
    long n = 0;
    struct Option {
        const char* name;
        // Only the sign is looked at: positive stores through a uint16_t pointer, negative through
        // an int16_t one. It has to match the field's real type, which the void pointer below no
        // longer tells.
        int32_t bits;  // 16 unsigned or signed
        void* field;
    };
    const Option options[] = {
        {"--version", 16, &m.version}, {"--marker", 16, &m.marker}, {"--flags", 16, &m.flags},
        {"--radius", -16, &m.radius},  {"--collision", -16, &m.collision_size},
        {"--far", -16, &m.far_limit},  {"--spare", -16, &m.spare},
    };
    for (const Option& o : options) {
        if (!take(words, o.name, &v)) continue;
        if (!number(v, &n)) return bad(v);
        // Both casts keep the low 16 bits, so 0x8000 is stored as 32768 in an unsigned field and
        // as -32768 in a signed one.
        if (o.bits > 0)
            *static_cast<uint16_t*>(o.field) = uint16_t(n);
        else
            *static_cast<int16_t*>(o.field) = int16_t(n);
    }
    std::vector<long> list;
    // These go to count fields of their own and leave the lists alone; that is how a header can
    // disagree with its data.
    if (take(words, "--counts", &v)) {
        if (!numbers(v, &list) || list.size() != 3) return bad(v);
        m.vertex_count = int32_t(list[0]);
        m.face_count = int32_t(list[1]);
        m.part_count = int32_t(list[2]);
    }
    // Word 0 is OUT. The order of words of one kind is the order in its list, while kinds may be
    // mixed. Face and part numbers are not compared with the lists, so a face may name a vertex
    // that comes later or does not exist.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const size_t colon = w.find(':');
        if (colon == std::string::npos || !numbers(w.substr(colon + 1), &list)) return bad(w);
        const std::string item = w.substr(0, colon);
        if (item == "v" && list.size() == 3) {
            m.vertices.push_back({int16_t(list[0]), int16_t(list[1]), int16_t(list[2])});
        } else if (item == "f" && list.size() >= 3) {
            // f:0,5,0,1,2 gives type 0, colour 5 and the corners 0, 1 and 2. Each corner is cut to
            // a byte, so 256 would become 0, and a colour of 255 is stored as -1.
            Model3DFace f;
            f.type = uint8_t(list[0]);
            f.colour = int8_t(list[1]);
            for (size_t k = 2; k < list.size(); ++k) f.vertices.push_back(uint8_t(list[k]));
            m.faces.push_back(f);
        } else if (item == "p" && list.size() == 4) {
            m.parts.push_back({int16_t(list[0]), int16_t(list[1]), int16_t(list[2]), int16_t(list[3])});
        } else {
            return bad(w);
        }
    }
    *out = build_model3d(m);
    return 0;
}

// Works like model(), options first and then items, but some items are not plain number lists and
// are handled before the common parse. The version is not consulted here: table, seq and key words
// are accepted with any.
int world(std::vector<std::string>& words, Bytes* out) {
    World3DFile w;
    std::string v;
    long n = 0;
    std::vector<long> list;
    if (take(words, "--version", &v)) {
        if (!number(v, &n)) return bad(v);
        w.version = int16_t(n);
    }
    if (take(words, "--count", &v)) {
        if (!number(v, &n)) return bad(v);
        w.object_count = int32_t(n);
    }
    if (take(words, "--keys", &v)) {
        if (!number(v, &n)) return bad(v);
        w.key_count = int32_t(n);
    }
    if (take(words, "--view", &v)) {
        // All eleven words must be given; a shorter list is refused rather than filled up.
        if (!numbers(v, &list) || list.size() != 11) return bad(v);
        for (size_t i = 0; i < 11; ++i) w.view_words[i] = int16_t(list[i]);
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const size_t colon = word.find(':');
        if (colon == std::string::npos) return bad(word);
        const std::string item = word.substr(0, colon), rest = word.substr(colon + 1);
        // Must come before numbers(), which would refuse a file name. Only the first colon
        // separates, so the rest is kept as written, further colons included.
        if (item == "name") {
            w.names.push_back(rest);
            continue;
        }
        // These two have a second colon: a key or tag, then groups of numbers between slashes.
        // They share the parse, and only the block or the polygon is kept at the end.
        if (item == "script" || item == "poly") {
            const size_t second = rest.find(':');
            if (second == std::string::npos || !number(rest.substr(0, second), &n)) return bad(word);
            World3DScriptBlock block;
            World3DPolygon poly;
            // The same number is cut to 16 bits for the key and to 8 for the tag: 300 stays 300 as
            // a key but becomes 44 as a tag.
            block.key = uint16_t(n);
            poly.tag = uint8_t(n);
            // script:1:17,0,2,0,0/255,0,0,0,0 gives key 1 with two records, of ops 17 and 255. One
            // group of the wrong length refuses the whole word, and nothing is added to w.
            for (const std::string& r : split(rest.substr(second + 1), '/')) {
                if (!numbers(r, &list)) return bad(word);
                if (item == "script" && list.size() == 5) {
                    block.records.push_back({uint8_t(list[0]), int32_t(list[1]), int32_t(list[2]),
                                             int32_t(list[3]), int16_t(list[4])});
                } else if (item == "poly" && list.size() == 2) {
                    poly.points.push_back({int32_t(list[0]), int32_t(list[1])});
                } else {
                    return bad(word);
                }
            }
            if (item == "script")
                w.scripts.push_back(block);
            else
                w.polygons.push_back(poly);
            continue;
        }
        // From here on an item is numbers only. The name and the count of numbers together choose
        // the branch, so a known item with a wrong count ends at the last else.
        if (!numbers(rest, &list)) return bad(word);
        if (item == "i" && list.size() >= 7) {
            World3DInstance in;
            in.name = uint16_t(list[0]);
            in.flags = uint8_t(list[1]);
            in.kind = uint8_t(list[2]);
            in.class_id = int16_t(list[3]);
            in.x = int32_t(list[4]);
            in.y = int32_t(list[5]);
            in.z = int32_t(list[6]);
            // The kind, already cut to a byte, decides what follows the seven common numbers. Kind
            // 0 reads nine matrix words from index 7 and three angles from index 16: 7 + 9 + 3 =
            // 19.
            if (in.kind == 0 && list.size() == 19) {
                for (size_t k = 0; k < 9; ++k) in.matrix[k] = int16_t(list[7 + k]);
                for (size_t k = 0; k < 3; ++k) in.angles[k] = int16_t(list[16 + k]);
            } else if ((in.kind == 2 || in.kind == 3) && list.size() == 8) {
                // Kinds 2 and 3 carry a single angle: i:0,0,2,8,0,0,500,90 stands at 0,0,500 with
                // angle 90.
                in.angle = int16_t(list[7]);
            } else if (list.size() != 7 || in.kind == 0 || in.kind == 2 || in.kind == 3) {
                // A tail that does not fit the kind is an error, not ignored: kind 1 with eight
                // numbers is refused.
                return bad(word);
            }
            w.instances.push_back(in);
        } else if (item == "zone" && list.size() == 12) {
            // Twelve numbers: six 32-bit values, two bytes, then four 16-bit words from index 8.
            World3DZone z;
            for (size_t k = 0; k < 6; ++k) z.v[k] = int32_t(list[k]);
            z.b = {uint8_t(list[6]), uint8_t(list[7])};
            for (size_t k = 0; k < 4; ++k) z.w[k] = int16_t(list[8 + k]);
            w.zones.push_back(z);
        } else if (item == "b" && list.size() == 5) {
            World3DRecordB r;
            for (size_t k = 0; k < 4; ++k) r.v[k] = int32_t(list[k]);
            r.w = int16_t(list[4]);
            w.table_b.push_back(r);
        } else if (item == "table" && (list.size() == 1 || list.size() == 17)) {
            World3DTableEntry t;
            t.byte = uint8_t(list[0]);
            // Starts at 1 because list[0] is the byte, so list[1] goes to entry[0]. With the byte
            // alone the loop does nothing and the entry keeps its initial values.
            for (size_t k = 1; k < list.size(); ++k) t.entry[k - 1] = uint8_t(list[k]);
            w.table.push_back(t);
        } else if (item == "seq" && list.size() == 3) {
            w.sequences.push_back({int16_t(list[0]), int16_t(list[1]), int16_t(list[2])});
        } else if (item == "key" && list.size() == 13) {
            // Thirteen numbers: the position, nine matrix words from index 3, and the frames last,
            // at index 12.
            World3DKeyframe k;
            k.x = int32_t(list[0]);
            k.y = int32_t(list[1]);
            k.z = int32_t(list[2]);
            for (size_t m = 0; m < 9; ++m) k.matrix[m] = int16_t(list[3 + m]);
            k.frames = int16_t(list[12]);
            w.keyframes.push_back(k);
        } else if (item == "c" && list.size() == 7) {
            World3DRecordC r;
            for (size_t k = 0; k < 6; ++k) r.v[k] = int32_t(list[k]);
            r.w = int16_t(list[6]);
            w.table_c.push_back(r);
        } else {
            return bad(word);
        }
    }
    *out = build_world3d(w);
    return 0;
}

// Has one kind of item, so the item loop tests the prefix directly instead of splitting at a
// colon.
int sprite(std::vector<std::string>& words, Bytes* out) {
    SpriteModelFile m;
    std::string v;
    long n = 0;
    // Paired by index with the names below, so both arrays must change together. All four fields
    // are int16_t, so no type mark is needed as in model().
    int16_t* const fields[] = {&m.marker, &m.version, &m.radius, &m.far_limit};
    const char* const names[] = {"--marker", "--version", "--radius", "--far"};
    for (size_t i = 0; i < 4; ++i) {
        if (!take(words, names[i], &v)) continue;
        if (!number(v, &n)) return bad(v);
        *fields[i] = int16_t(n);
    }
    // The sheet is text and is not passed through number().
    if (take(words, "--sheet", &v)) m.sheet = v;
    std::vector<long> list;
    size_t level = 0;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        // The prefix "level:" is 6 characters long, hence substr(6). Testing for level 8 before
        // the stores below keeps the index within 0 to 7, and a ninth level is refused.
        if (w.rfind("level:", 0) != 0 || !numbers(w.substr(6), &list) || list.size() != 2 || level == 8)
            return bad(w);
        m.thresholds[level] = int16_t(list[0]);
        m.frames[level] = int16_t(list[1]);
        ++level;
    }
    *out = build_sprite_model(m);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    size_t cut = 0;
    // Read before the form is known, because all three forms accept a cut.
    const bool cutting = take_cut(words, &cut);
    if (words.size() < 2) return usage();
    const std::string what = words[0];
    // With the form's name gone, OUT is word 0 again, as the parsers' loops from 1 and the write
    // below expect.
    words.erase(words.begin());
    Bytes out;
    // A parser returns 0 with out filled, or 2 after printing its message. An unknown form ends in
    // usage(), also with 2.
    int status = what == "model"    ? model(words, &out)
                 : what == "world"  ? world(words, &out)
                 : what == "sprite" ? sprite(words, &out)
                                    : usage();
    // Leaving before the write means that wrong words do not touch an existing OUT file.
    if (status != 0) return status;
    // Cuts the finished bytes, so the header still describes the whole data.
    if (cutting) out = cut_short(out, cut);
    if (!write_file(words[0], out)) {
        std::fprintf(stderr, "mk3d: cannot write %s\n", words[0].c_str());
        // 1 marks a failed write, as against 2 for wrong words.
        return 1;
    }
    return 0;
}
