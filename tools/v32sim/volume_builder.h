// Builds the flight simulator's files: resource volumes (members one
// after another, each behind its 13-byte name and 32-bit length), the
// volume maps that list them by name key (VOLUME.RMF, CMP<n>.RMF), the
// disk maps VOL<n>.MAP, CONTROL.PRF and SIM.IN; and reads SIM.OUT back.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "v32sim/files/exchange.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct VolumeMember {
    std::string name;         // the base name the map's key is computed from
    Bytes data;
    std::string stored_name;  // the name in the member's header; empty: name
};

// A key of `name` that leads to the header of `member`: a collision, which
// the simulator must refuse since the names differ.
struct KeyAlias {
    std::string name;
    std::string member;
};

struct VolumeSpec {
    std::string file;  // the volume file's name, as the map lists it
    std::vector<VolumeMember> members;
    std::vector<KeyAlias> aliases;  // listed before the members' own keys
};

struct MapEntry {
    uint32_t key;
    uint32_t offset;
};
struct MapVolume {
    std::string file;
    std::vector<MapEntry> entries;
};

// The volume file and the offsets of its members' headers.
Bytes volume_file(const std::vector<VolumeMember>& members, std::vector<uint32_t>* offsets);
// A map as the simulator reads it: the four key positions, the count and
// each volume's name (cut or padded to 13 bytes), entry count and entries.
// count_override, when not negative, is written in place of the count.
Bytes volume_map(const int8_t positions[4], const std::vector<MapVolume>& volumes,
                 int32_t count_override = -1);
// Each volume file into folder and the map named map_name beside them,
// the keys computed with the positions given.
bool write_volume_set(const std::string& folder, const std::string& map_name,
                      const int8_t positions[4], const std::vector<VolumeSpec>& volumes);

// VOL<n>.MAP: byte i the disk of volume i (bit 7: on no disk).
Bytes disk_map(const std::vector<uint8_t>& disks);

Bytes control_prefs_file(const ControlPrefs& prefs);
Bytes sim_in_file(const SimInRecord& record);
// "player.dat" as the flight reads it: 91 bytes, zeros but for the pilot's
// name from byte 2 (at most 88 characters, NUL-terminated when shorter).
inline constexpr size_t PLAYER_FILE_BYTES = 91, PLAYER_NAME_MAX = 88;
Bytes player_file(const std::string& name);

// SIM.OUT: false when it is shorter than its record or than the text its
// record announces.
struct SimOut {
    SimOutRecord record;
    std::vector<std::string> lines;
};
bool read_sim_out(const Bytes& file, SimOut* out);

} // namespace tools
