/*
 * Turns descriptions of polygon models, worlds and sprite models held in memory into the bytes of
 * their files. Each build function starts an empty buffer and passes it through small writers that
 * only append, so the order of the calls is the file layout and nothing is patched afterwards.
 * Numbers go out little-endian. A negative count in a description stands for the length of its
 * list; any other value is written as given while the list itself is still written in full.
 * wind_outward and add_box work earlier, on a model description that build_model3d later writes.
 */
#include "tools/orv/model3d_builder.h"

#include <algorithm>

namespace tools {

namespace {

void u8(Bytes& out, uint8_t v) { out.push_back(v); }
// The low byte goes first: 0x1234 is written as 34 12. The signed writer passes through here too,
// so -1 becomes FF FF.
void u16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void s16(Bytes& out, int16_t v) { u16(out, uint16_t(v)); }
void s32(Bytes& out, int32_t v) { put_u32le(out, uint32_t(v)); }

// Zero is a given count, not a request for the real one; only a negative value falls back to the
// list.
int16_t count_or(int32_t given, size_t real) { return int16_t(given >= 0 ? given : int32_t(real)); }

void put_scripts(Bytes& out, const World3DFile& w) {
    const bool any = !w.scripts.empty();
    // The flag is settled apart from the blocks: a given 0 does not stop the blocks below from
    // being written.
    u8(out, uint8_t(w.scripts_flag >= 0 ? w.scripts_flag : any ? 1 : 0));
    for (size_t i = 0; i < w.scripts.size(); ++i) {
        const World3DScriptBlock& b = w.scripts[i];
        u16(out, b.key);
        const bool v14 = w.version == 14;
        // Version 14 counts records and version 10 counts bytes. Two records and a tail of 3 bytes
        // give 2 in version 14 and 2 x 15 + 3 = 33 in version 10, though the tail is written in
        // both.
        const size_t bytes = v14 ? b.records.size() : 15 * b.records.size() + b.tail.size();
        u16(out, uint16_t(b.byte_count >= 0 ? uint32_t(b.byte_count) : uint32_t(bytes)));
        for (const World3DScriptRecord& r : b.records) {
            u8(out, r.opcode);
            if (v14) u8(out, r.reserved);
            s32(out, r.a);
            s32(out, r.b);
            s32(out, r.c);
            s16(out, r.d);
        }
        out.insert(out.end(), b.tail.begin(), b.tail.end());
        // 0xFF says that another block follows, which is why scripts_end must differ from it in a
        // well-formed file. With no blocks at all only the flag byte is written.
        u8(out, i + 1 < w.scripts.size() ? uint8_t(0xFF) : w.scripts_end);
    }
}

// The twelve words: view words 0 to 6, 8, 7, 9, the object count, 10.
void put_words(Bytes& out, const World3DFile& w) {
    for (int i = 0; i < 7; ++i) s16(out, w.view_words[size_t(i)]);
    s16(out, w.view_words[8]);
    s16(out, w.view_words[7]);
    s16(out, w.view_words[9]);
    s16(out, count_or(w.object_count, w.instances.size()));
    s16(out, w.view_words[10]);
}

// 13 bytes a name with its NUL when it fits; the list ends in 2 bytes.
void put_names(Bytes& out, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        uint8_t entry[13] = {};
        for (size_t i = 0; i < n.size() && i < 13; ++i) entry[i] = uint8_t(n[i]);
        out.insert(out.end(), entry, entry + 13);
    }
    u8(out, 0);
    u8(out, 0);
}

// The length depends on the kind: 19 bytes are common to all, kind 0 adds 24 for matrix and angles
// (43), kinds 2 and 3 add one angle (21), and any other kind adds nothing. A reader must know the
// kind to find the next instance.
void put_instance(Bytes& out, const World3DInstance& in) {
    u16(out, in.name);
    u8(out, in.unused);
    u8(out, in.flags);
    u8(out, in.kind);
    s16(out, in.class_id);
    s32(out, in.x);
    s32(out, in.y);
    s32(out, in.z);
    if (in.kind == 0) {
        for (int16_t m : in.matrix) s16(out, m);
        for (int16_t a : in.angles) s16(out, a);
    } else if (in.kind == 2 || in.kind == 3) {
        s16(out, in.angle);
    }
}

// The lead bytes form a run of their own ahead of the records, hence the two passes in the same
// order. Two zones take 2 + 2 + 2 x 34 = 72 bytes.
void put_zones(Bytes& out, const std::vector<World3DZone>& zones) {
    u16(out, uint16_t(zones.size()));
    for (const World3DZone& z : zones) u8(out, z.lead);
    for (const World3DZone& z : zones) {
        for (int32_t v : z.v) s32(out, v);
        for (uint8_t b : z.b) u8(out, b);
        for (int16_t v : z.w) s16(out, v);
    }
}

// Tables B and C share one shape: the count, the run of lead bytes, then the records, each a byte
// longer in version 14. Two B records in version 10 take 2 + 2 + 2 x 19 = 42 bytes.
void put_tables(Bytes& out, const World3DFile& w) {
    const bool v14 = w.version == 14;
    u16(out, uint16_t(w.table_b.size()));
    for (const World3DRecordB& r : w.table_b) u8(out, r.lead);
    for (const World3DRecordB& r : w.table_b) {
        for (int32_t v : r.v) s32(out, v);
        s16(out, r.w);
        u8(out, r.last);
        if (v14) u8(out, r.last2);
    }
    u16(out, uint16_t(w.table_c.size()));
    for (const World3DRecordC& r : w.table_c) u8(out, r.lead);
    for (const World3DRecordC& r : w.table_c) {
        for (int32_t v : r.v) s32(out, v);
        s16(out, r.w);
        u8(out, r.last);
        if (v14) u8(out, r.last2);
    }
}

void put_scene_sections(Bytes& out, const World3DFile& w) {
    u16(out, uint16_t(w.table.size()));
    for (const World3DTableEntry& t : w.table) u8(out, t.byte);
    for (const World3DTableEntry& t : w.table) out.insert(out.end(), t.entry.begin(), t.entry.end());
    u16(out, uint16_t(w.sequences.size()));
    // Without sequences the section ends at their zero count: no keyframe count follows, and
    // keyframes in the description are dropped.
    if (w.sequences.empty()) return;
    for (const World3DSequence& q : w.sequences) {
        s16(out, q.id);
        s16(out, q.first_key);
        s16(out, q.key_count);
    }
    u16(out, uint16_t(w.key_count >= 0 ? uint32_t(w.key_count) : uint32_t(w.keyframes.size())));
    for (const World3DKeyframe& k : w.keyframes) {
        s32(out, k.x);
        s32(out, k.y);
        s32(out, k.z);
        for (int16_t m : k.matrix) s16(out, m);
        s16(out, k.frames);
    }
}

// The counts and tags of all polygons come first, then all points in one run, so a polygon's
// points are found by adding up the counts before it. Polygons of 3 and 4 points take 2 + 4 + 7 x
// 8 = 62 bytes.
void put_polygons(Bytes& out, const std::vector<World3DPolygon>& polygons) {
    u16(out, uint16_t(polygons.size()));
    for (const World3DPolygon& p : polygons) {
        u8(out, uint8_t(p.point_count >= 0 ? p.point_count : int32_t(p.points.size())));
        u8(out, p.tag);
    }
    for (const World3DPolygon& p : polygons)
        for (const auto& pt : p.points) {
            s32(out, pt[0]);
            s32(out, pt[1]);
        }
}

}  // namespace

// The header is ten words, a vertex 6 bytes, a face 12 and a part 8. A model of one add_box box is
// 20 + 9 x 6 + 6 x 12 + 8 = 154 bytes.
Bytes build_model3d(const Model3DFile& m) {
    Bytes out;
    u16(out, m.marker);
    u16(out, m.version);
    s16(out, count_or(m.vertex_count, m.vertices.size()));
    s16(out, count_or(m.face_count, m.faces.size()));
    s16(out, count_or(m.part_count, m.parts.size()));
    s16(out, m.radius);
    s16(out, m.collision_size);
    s16(out, m.far_limit);
    s16(out, m.spare);
    u16(out, m.flags);
    for (const auto& v : m.vertices)
        for (int16_t c : v) s16(out, c);
    for (const Model3DFace& f : m.faces) {
        s16(out, count_or(f.count, f.vertices.size()));
        // A face always takes eight index bytes, the unused ones 0, which keeps the records one
        // size; the count before them tells how many matter.
        for (size_t i = 0; i < 8; ++i) u8(out, i < f.vertices.size() ? f.vertices[i] : 0);
        u8(out, f.type);
        u8(out, uint8_t(f.colour));
    }
    for (const Model3DPart& p : m.parts) {
        s16(out, p.first_face);
        s16(out, p.last_face);
        s16(out, p.ref_vertex);
        s16(out, p.lod_limit);
    }
    return out;
}

// Changes only the order of the indices. Each must already name a vertex of the model, and the
// first three decide for the whole face, so it should be flat and convex with those three not in
// one line.
void wind_outward(const Model3DFile& m, Model3DFace& f, std::array<int16_t, 3> inside) {
    if (f.vertices.size() < 3) return;
    // The viewer stands outside, beyond the face's centre as seen from the
    // inside point; the engine's facing value (t2 . (t1 x t0) from there)
    // is negative for a face that shows its front.
    int64_t c[3] = {0, 0, 0};
    for (uint8_t v : f.vertices)
        for (int k = 0; k < 3; ++k) c[k] += m.vertices[v][size_t(k)];
    int64_t eye[3];
    for (int k = 0; k < 3; ++k) {
        c[k] /= int64_t(f.vertices.size());
        // The eye lies eight times the distance from inside to the centre beyond the face: with
        // inside at 0 and the centre at z = 10, it is at z = 90.
        eye[k] = c[k] + 8 * (c[k] - inside[size_t(k)]);
    }
    int64_t t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) t[i][k] = m.vertices[f.vertices[size_t(i)]][size_t(k)] - eye[k];
    const int64_t q[3] = {t[1][1] * t[0][2] - t[1][2] * t[0][1], t[1][2] * t[0][0] - t[1][0] * t[0][2],
                          t[1][0] * t[0][1] - t[1][1] * t[0][0]};
    // A box of half size 10 around the origin has side 4, 5, 7, 6 at z = 10. Seen from z = 90, q
    // is (0, 1600, -200) and t[2] is (10, 10, -80), so s is 32000 and the order is reversed. When
    // s is 0 the eye lies in the plane of the three vertices and the order stays.
    const int64_t s = t[2][0] * q[0] + t[2][1] * q[1] + t[2][2] * q[2];
    if (s > 0) std::reverse(f.vertices.begin(), f.vertices.end());
}

void add_box(Model3DFile& m, std::array<int16_t, 3> centre, std::array<int16_t, 3> half, int8_t colour,
             uint8_t type, int16_t lod_limit) {
    // Face indices are bytes, so the model may hold at most 248 vertices before the call; the last
    // corner is then 255.
    const uint8_t base = uint8_t(m.vertices.size());
    // Bits 0, 1 and 2 of i choose the positive side in x, y and z: corner 5 is +x, -y, +z. The
    // side table below relies on this numbering.
    for (int i = 0; i < 8; ++i)
        m.vertices.push_back({int16_t(centre[0] + (i & 1 ? half[0] : -half[0])),
                              int16_t(centre[1] + (i & 2 ? half[1] : -half[1])),
                              int16_t(centre[2] + (i & 4 ? half[2] : -half[2]))});
    m.vertices.push_back(centre);
    // Corners of each side, around it; each side a shade of the colour.
    static const uint8_t kSides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // Taken before the faces are added, so that the part covers exactly this box: a second box in
    // a model gets faces 6 to 11, both ends included.
    const int16_t first = int16_t(m.faces.size());
    for (int side = 0; side < 6; ++side) {
        Model3DFace f;
        for (uint8_t k : kSides[side]) f.vertices.push_back(uint8_t(base + k));
        f.type = type;
        // Opposite sides share a shade: colour for the two z sides, colour + 1 for y and colour +
        // 2 for x.
        f.colour = int8_t(colour + side / 2);
        // Needs the corners in the model already, since it looks them up through the face's
        // indices.
        wind_outward(m, f, centre);
        m.faces.push_back(f);
    }
    m.parts.push_back({first, int16_t(first + 5), int16_t(base + 8), lod_limit});
}

// There is no table of offsets, so each section is found only by reading those before it, and
// these calls must keep their order. Any version but 14 gets the layout of version 10.
Bytes build_world3d(const World3DFile& w) {
    Bytes out;
    s16(out, w.version);
    put_scripts(out, w);
    put_words(out, w);
    put_names(out, w.names);
    for (const World3DInstance& in : w.instances) put_instance(out, in);
    put_zones(out, w.zones);
    out.insert(out.end(), w.reserved.begin(), w.reserved.end());
    put_tables(out, w);
    put_polygons(out, w.polygons);
    if (w.version == 14) put_scene_sections(out, w);
    return out;
}

Bytes build_sprite_model(const SpriteModelFile& m) {
    Bytes out;
    s16(out, m.marker);
    s16(out, m.version);
    s16(out, -1);
    // The eight levels are stored in two halves, 0 to 3 before the radius and far limit and 4 to 7
    // behind them, each with its thresholds ahead of its frames. The whole file is always 4 + 38 +
    // 14 = 56 bytes.
    for (size_t i = 0; i < 4; ++i) s16(out, m.thresholds[i]);
    for (size_t i = 0; i < 4; ++i) s16(out, m.frames[i]);
    s16(out, m.radius);
    s16(out, m.far_limit);
    for (size_t i = 4; i < 8; ++i) s16(out, m.thresholds[i]);
    for (size_t i = 4; i < 8; ++i) s16(out, m.frames[i]);
    uint8_t name[14] = {};
    for (size_t i = 0; i < m.sheet.size() && i < 14; ++i) name[i] = uint8_t(m.sheet[i]);
    out.insert(out.end(), name, name + 14);
    return out;
}

}  // namespace tools
