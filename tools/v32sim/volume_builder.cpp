/*
 * Turns in-memory descriptions into the simulator's files and parses its answer. Building a set
 * runs in one direction: volume_file reports where each member's header starts, write_volume_set
 * pairs those offsets with keys made from the names, and volume_map serialises the pairs last.
 * Integers written field by field go low byte first, while whole records are copied as they lie in
 * memory.
 */
#include "tools/v32sim/volume_builder.h"

#include "v32sim/files/volume_key.h"

#include <cstring>

namespace tools {

namespace {
void put_u16le(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_name13(Bytes& out, const std::string& name) {
    for (size_t i = 0; i < VOL_NAME_BYTES; ++i) out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}
// The struct's memory layout, padding included, is the file format, so T must be trivially
// copyable and a changed field changes the file.
template <class T>
Bytes record_bytes(const T& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return Bytes(p, p + sizeof r);
}
} // namespace

Bytes volume_file(const std::vector<VolumeMember>& members, std::vector<uint32_t>* offsets) {
    Bytes out;
    if (offsets) offsets->clear();
    for (const VolumeMember& m : members) {
        // Taken before the name goes out, so it points at the header: after a first member of 100
        // bytes the second starts at 13 + 4 + 100 = 117.
        if (offsets) offsets->push_back(uint32_t(out.size()));
        put_name13(out, m.stored_name.empty() ? m.name : m.stored_name);
        put_u32le(out, uint32_t(m.data.size()));
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    return out;
}

Bytes volume_map(const int8_t positions[4], const std::vector<MapVolume>& volumes,
                 int32_t count_override) {
    Bytes out;
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(positions[k]));
    // Only the stated count changes, 0 included; the loop below still writes every volume given.
    put_u16le(out, uint16_t(count_override >= 0 ? count_override : int32_t(volumes.size())));
    for (const MapVolume& v : volumes) {
        put_name13(out, v.file);
        put_u16le(out, uint16_t(v.entries.size()));
        for (const MapEntry& e : v.entries) {
            put_u32le(out, e.key);
            put_u32le(out, e.offset);
        }
    }
    return out;
}

bool write_volume_set(const std::string& folder, const std::string& map_name,
                      const int8_t positions[4], const std::vector<VolumeSpec>& volumes) {
    std::vector<MapVolume> map;
    for (const VolumeSpec& v : volumes) {
        std::vector<uint32_t> offsets;
        Bytes file = volume_file(v.members, &offsets);
        // A failure here leaves the volumes already written in the folder, but the map is not
        // written.
        if (!write_file(folder + "/" + v.file, file)) return false;
        MapVolume mv{v.file, {}};
        // An alias takes the offset of each member with that name; one that matches no member adds
        // no entry.
        for (const KeyAlias& a : v.aliases)
            for (size_t i = 0; i < v.members.size(); ++i)
                if (v.members[i].name == a.member)
                    mv.entries.push_back({vol_name_key(a.name.c_str(), positions), offsets[i]});
        for (size_t i = 0; i < v.members.size(); ++i)
            mv.entries.push_back({vol_name_key(v.members[i].name.c_str(), positions), offsets[i]});
        map.push_back(mv);
    }
    return write_file(folder + "/" + map_name, volume_map(positions, map));
}

Bytes disk_map(const std::vector<uint8_t>& disks) { return Bytes(disks.begin(), disks.end()); }

Bytes control_prefs_file(const ControlPrefs& prefs) { return record_bytes(prefs); }
Bytes sim_in_file(const SimInRecord& record) { return record_bytes(record); }

Bytes player_file(const std::string& name) {
    Bytes b(PLAYER_FILE_BYTES, 0);
    // A full 88-character name fills bytes 2 to 89, so byte 90 stays zero.
    for (size_t i = 0; i < name.size() && i < PLAYER_NAME_MAX; ++i) b[2 + i] = uint8_t(name[i]);
    return b;
}

bool read_sim_out(const Bytes& file, SimOut* out) {
    if (file.size() < sizeof(SimOutRecord)) return false;
    std::memcpy(&out->record, file.data(), sizeof(SimOutRecord));
    // Bytes past end are ignored. The record is already copied by now, so a false return can leave
    // out changed.
    size_t at = sizeof(SimOutRecord), end = at + out->record.text_bytes;
    if (file.size() < end) return false;
    out->lines.clear();
    while (at < end) {
        size_t nul = at;
        while (nul < end && file[nul]) ++nul;
        if (nul == end) return false;  // the last line must end with its NUL
        // Two NULs in a row give an empty line, and a text length of 0 gives no lines.
        out->lines.emplace_back(reinterpret_cast<const char*>(file.data() + at), nul - at);
        at = nul + 1;
    }
    return true;
}

} // namespace tools
