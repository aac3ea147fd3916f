// Builds the flight simulator's sound files: the driver file "sxcode.ovl"
// (a chunk "SSM:" holding one chunk per device tag, each a compressed
// stream of one of our driver images, and "nnn:" device data) and song
// files (a chunk "SSM:" holding one "SNG:" chunk per song).
// v32sim/engine/sound_design.md fixes the images and the device data.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

// ---- The driver file ----

// Settings of the recording driver, read from its image.
struct RecorderSettings {
    uint8_t device_id = 9;      // the device id of its song sections
    uint8_t voices = 16;        // its budget of device voices
    uint8_t effects = 0;        // non-zero: it plays effect tracks itself
    uint8_t polls = 3;          // an effect is done at this poll
    uint8_t data_number = 0xFF; // the device data it asks for
    uint8_t first = 0, last = 15;  // its usable channels
};

// An image naming one of our drivers ("nld", "adl", "std", "recorder").
Bytes sxcode_image(const std::string& driver, const RecorderSettings& s = {});

struct SxcodeEntry {
    std::string tag;     // four characters: "ADL:", or "000:" for device data
    Bytes payload;       // a driver image, or device data (sxcode_device_data)
    uint8_t method = 1;  // of the stream
};
// Device data as a block: byte 1 the header length (0), then the data.
Bytes sxcode_device_data(const Bytes& data);
// The ADL driver's timbre bank ("SSM:000:"): a count, then 11 bytes a
// timbre (modulator and carrier 20h, 40h, 60h, 80h, E0h, then C0h).
Bytes adl_timbre_bank();

Bytes sxcode_file(const std::vector<SxcodeEntry>& entries);
// The file the build writes: all seven tags (STD: speaker, ADL: AdLib,
// NLD: silent, the other four the silent driver too) and the timbre bank.
std::vector<SxcodeEntry> sxcode_default();

// ---- Songs ----

// A 13-byte track header with its replay run: program change, controller
// 7, controller 10 by running status, then the first delay.
Bytes track_header(uint8_t channel_byte, uint8_t voices, uint8_t program, uint8_t volume, uint8_t pan,
                   uint8_t delay);
// The header of an effect track.
Bytes effect_track_header();

struct SongSection {
    uint8_t device;             // its device id
    std::vector<size_t> tracks; // indices into Song::tracks, in order
};

struct Song {
    bool prefix = false;        // the F0h prefix
    uint8_t priority = 0;       // its second byte
    uint8_t header_length = 0;  // h of the block
    std::vector<SongSection> sections;
    std::vector<Bytes> tracks;  // each its header, then its events
};

// The song block: byte 0, h, h bytes, then the song data (prefix,
// sections, padding to 36 bytes, the tracks).
Bytes song_block(const Song& song);
// A song file of blocks; each "SNG:" a stream of the method.
Bytes song_file(const std::vector<Bytes>& blocks, uint8_t method = 1);

// A song from its text, one statement a line ('#' to the end of a line
// is a comment):
//   priority P            the F0h prefix with priority P
//   track CH VOICES PROG VOL PAN DELAY [direct] [fixed] [muted]
//   effect                an effect track
//   section DEV T1 T2 ... a device section of those tracks (0-based)
//   HEX ...               event bytes (hex) appended to the last track
// Every track gets an FCh end unless its last event byte is FCh. False
// with a message on a bad line.
bool song_from_text(const std::string& text, Song* song, std::string* error);

// The songs the build writes: 22 effect songs (ids 0 to 21) for
// "sounds.sng", and the two music songs.
std::vector<Bytes> effect_songs();
Bytes fighter_song();
Bytes title_song();

// snd.dat: one little-endian u16 a sound effect, the distance (in 8 world
// units) at which it falls silent; empty unless there are 22.
inline constexpr size_t SOUND_RANGES = 22;
Bytes sound_ranges_file(const std::vector<uint16_t>& ranges);

} // namespace tools
