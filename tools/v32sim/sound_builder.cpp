/*
 * Builds the bytes of the simulator's driver file, songs and sound ranges in memory and returns
 * them; nothing here opens a file. Driver images and device data become entries, and each entry's
 * payload is packed as a stream into a leaf of one "SSM:" container. Songs take a path of their
 * own: a Song, filled from text or from the note tables below, goes through song_block, which
 * works out the track offsets, and song_file packs finished blocks. A Song needs its tracks before
 * all_sections runs, because that function makes the sections from the track list.
 */
#include "tools/v32sim/sound_builder.h"

#include "tools/chunk/stream_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tools {

// The image has a fixed size of 24 bytes, with its own size stored at 6, the name at 8 and the
// settings at 16 to 22. The name field is padded with zeros and a longer name is cut. A name of
// exactly 8 letters, such as "recorder", fills the field, so the device id follows it with no zero
// between.
Bytes sxcode_image(const std::string& driver, const RecorderSettings& s) {
    Bytes b(24, 0);
    std::memcpy(b.data(), "SDRV", 4);
    b[4] = 1;
    b[6] = uint8_t(b.size());
    std::memcpy(b.data() + 8, driver.data(), std::min<size_t>(driver.size(), 8));
    // This array alone fixes the order of the settings in the image. They are written whatever the
    // driver's name is.
    const uint8_t settings[7] = {s.device_id, s.voices, s.effects, s.polls, s.data_number, s.first, s.last};
    std::memcpy(b.data() + 16, settings, sizeof settings);
    return b;
}

Bytes sxcode_device_data(const Bytes& data) {
    Bytes b = {0, 0};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes adl_timbre_bank() {
    // 0 a sine, 1 an organ, 2 a brass-like FM tone, 3 a plucked string.
    static const uint8_t timbres[4][11] = {
        {0x01, 0x3F, 0xF0, 0x77, 0x00, 0x01, 0x00, 0xF0, 0x77, 0x00, 0x00},
        {0x01, 0x10, 0xF0, 0x77, 0x00, 0x02, 0x00, 0xF0, 0x77, 0x00, 0x01},
        {0x21, 0x18, 0x84, 0x35, 0x00, 0x21, 0x00, 0x84, 0x35, 0x00, 0x06},
        {0x01, 0x1C, 0xF4, 0x26, 0x00, 0x01, 0x00, 0xF4, 0x36, 0x00, 0x0A},
    };
    // The count must equal the number of rows: 4 timbres of 11 bytes make a bank of 45 bytes. The
    // effect and music tracks pick a timbre by its row number, so moving a row changes their
    // sound.
    Bytes b = {4};
    for (const auto& t : timbres) b.insert(b.end(), t, t + 11);
    return b;
}

Bytes sxcode_file(const std::vector<SxcodeEntry>& entries) {
    std::vector<ChunkNode> leaves;
    for (const SxcodeEntry& e : entries) leaves.push_back(chunk_leaf(e.tag, encode_stream(e.method, e.payload)));
    return build_chunk_file({chunk_container("SSM:", leaves)});
}

std::vector<SxcodeEntry> sxcode_default() {
    return {
        {"STD:", sxcode_image("std")},  {"TAN:", sxcode_image("nld")},
        {"ADL:", sxcode_image("adl")},  {"M32:", sxcode_image("nld")},
        {"SBL:", sxcode_image("nld")},  {"PS1:", sxcode_image("nld")},
        {"NLD:", sxcode_image("nld")},  {"000:", sxcode_device_data(adl_timbre_bank())},
    };
}

Bytes track_header(uint8_t channel_byte, uint8_t voices, uint8_t program, uint8_t volume, uint8_t pan,
                   uint8_t delay) {
    // Only the low four bits go into the status bytes, while the flag bits stay in the first byte:
    // a channel byte of 0x23 gives 0xC3 and 0xB3. A delay byte follows each event, and the last
    // one is the wait before the track's own events.
    const uint8_t c = channel_byte & 0x0F;
    return {channel_byte, voices, 0, uint8_t(0xC0 | c), program, 0, uint8_t(0xB0 | c), 7, volume, 0, 10, pan, delay};
}

// It is as long as track_header's result, 13 bytes, and song_from_text counts on both that length
// and the 0xFE to recognise a bare effect track.
Bytes effect_track_header() {
    Bytes b(13, 0);
    b[0] = 0xFE;
    return b;
}

// Works in two passes, because the directory comes before the tracks but must hold their offsets.
// Offsets count from the start of the song data, not of the block, so a change of header_length
// leaves them alone. With four sections of one track and no prefix, the directory takes 4 * 8 + 1
// = 33 bytes, padding brings it to 36, and the track starts at 36.
Bytes song_block(const Song& song) {
    Bytes data;
    if (song.prefix) {
        data = {0xF0, song.priority, 0, 0, 0, 0, 0, 0xF7};
    }
    // The directory: sections of 6-byte entries, offsets filled in below.
    std::vector<std::pair<size_t, size_t>> fixups;  // where, which track
    for (const SongSection& s : song.sections) {
        data.push_back(s.device);
        for (size_t t : s.tracks) {
            // The offset sits in bytes 2 and 3 of the entry. A position is kept rather than a
            // pointer, since data may move as it grows.
            fixups.push_back({data.size() + 2, t});
            data.insert(data.end(), {0, 0, 0, 0, 0, 0});
        }
        data.push_back(0xFF);
    }
    data.push_back(0xFF);
    if (data.size() < 36) data.resize(36, 0);
    std::vector<size_t> at;
    for (const Bytes& t : song.tracks) {
        at.push_back(data.size());
        data.insert(data.end(), t.begin(), t.end());
    }
    for (auto [where, t] : fixups) {
        // A section that names a track the song lacks gets offset 0 here; song_from_text rejects
        // such a song beforehand.
        const size_t off = t < at.size() ? at[t] : 0;
        data[where] = uint8_t(off);
        data[where + 1] = uint8_t(off >> 8);
    }
    Bytes block = {0, song.header_length};
    block.resize(2 + song.header_length, 0);
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

Bytes song_file(const std::vector<Bytes>& blocks, uint8_t method) {
    std::vector<ChunkNode> leaves;
    for (const Bytes& b : blocks) leaves.push_back(chunk_leaf("SNG:", encode_stream(method, b)));
    return build_chunk_file({chunk_container("SSM:", leaves)});
}

// Clears the song first, then applies each line as it is read, so after a failure the song holds
// whatever came before the bad word. The error string is written only on failure.
bool song_from_text(const std::string& text, Song* song, std::string* error) {
    *song = Song{};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    // The whole word must be a number from 0 to 255: the end check rejects "12x", and the range
    // check rejects "256" and "-1". Base 16 also takes a leading "0x".
    auto byte = [](const std::string& w, int base, long* v) {
        char* end = nullptr;
        *v = std::strtol(w.c_str(), &end, base);
        return !w.empty() && *end == 0 && *v >= 0 && *v <= 255;
    };
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        long v;
        if (w[0] == "priority") {
            if (w.size() != 2 || !byte(w[1], 10, &v)) return fail("priority P");
            song->prefix = true;
            song->priority = uint8_t(v);
        } else if (w[0] == "track") {
            if (w.size() < 7) return fail("track CH VOICES PROG VOL PAN DELAY [direct] [fixed] [muted]");
            long f[6];
            for (int i = 0; i < 6; ++i)
                if (!byte(w[1 + size_t(i)], 10, &f[i])) return fail("bad number " + w[1 + size_t(i)]);
            // The channel keeps its low four bits, so bits 4 to 6 come from the flag words alone:
            // channel 2 with "fixed" gives 0x22.
            uint8_t ch = uint8_t(f[0] & 15);
            for (size_t i = 7; i < w.size(); ++i) {
                if (w[i] == "direct") ch |= 0x10;
                else if (w[i] == "fixed") ch |= 0x20;
                else if (w[i] == "muted") ch |= 0x40;
                else return fail("bad flag " + w[i]);
            }
            song->tracks.push_back(track_header(ch, uint8_t(f[1]), uint8_t(f[2]), uint8_t(f[3]), uint8_t(f[4]),
                                                uint8_t(f[5])));
        } else if (w[0] == "effect") {
            song->tracks.push_back(effect_track_header());
        } else if (w[0] == "section") {
            if (w.size() < 2 || !byte(w[1], 10, &v)) return fail("section DEV T1 T2 ...");
            SongSection s{uint8_t(v), {}};
            for (size_t i = 2; i < w.size(); ++i) {
                long t;
                if (!byte(w[i], 10, &t) || size_t(t) >= 16) return fail("bad track " + w[i]);
                s.tracks.push_back(size_t(t));
            }
            song->sections.push_back(s);
        } else {
            // Any first word that is not a keyword lands here, so a misspelt statement is reported
            // as a bad byte, or as events before a track.
            if (song->tracks.empty()) return fail("events before a track");
            for (const std::string& s : w) {
                if (!byte(s, 16, &v)) return fail("bad byte " + s);
                song->tracks.back().push_back(uint8_t(v));
            }
        }
    }
    // The size is tested first because the last byte of a bare header is its delay, and a delay of
    // 252 would look like the end byte 0xFC. A bare track header gets the end byte, while a bare
    // effect header is left as it is.
    for (Bytes& t : song->tracks)
        if (t.size() > 13 ? t.back() != 0xFC : t[0] != 0xFE) t.push_back(0xFC);
    // Checked after the last line, so a section may stand before the tracks it names. The message
    // therefore carries the number of the last line read.
    for (const SongSection& s : song->sections)
        for (size_t t : s.tracks)
            if (t >= song->tracks.size()) return fail("section names a missing track");
    return true;
}

namespace {

// The devices every song of the build has a section for: the speaker, the
// AdLib, the silent device and the recording driver's default.
constexpr uint8_t kDevices[4] = {0, 2, 6, 9};

// Gives each device the same full track list and replaces any sections already there. Tracks added
// later would be in no section.
void all_sections(Song* s) {
    std::vector<size_t> every;
    for (size_t i = 0; i < s->tracks.size(); ++i) every.push_back(i);
    s->sections.clear();
    for (uint8_t d : kDevices) s->sections.push_back({d, every});
}

// Notes of a channel: each (key, length in ticks), a gap of gap ticks.
Bytes notes(uint8_t ch, const std::vector<std::pair<uint8_t, uint8_t>>& seq, uint8_t velocity = 100) {
    Bytes e;
    for (auto [key, len] : seq) {
        // Key 0 stands for silence: a controller event is written just to carry the delay, so {0,
        // 4} on channel 0 becomes B0 01 00 04.
        if (key == 0) {  // a rest
            e.insert(e.end(), {uint8_t(0xB0 | ch), 1, 0, len});
            continue;
        }
        // The length is the delay after the note-on, and the note-off has delay 0, so the next
        // note starts on the same tick. {69, 15} on channel 0 gives 90 45 64 0F, then 80 45 00 00.
        e.insert(e.end(), {uint8_t(0x90 | ch), key, velocity, len});
        e.insert(e.end(), {uint8_t(0x80 | ch), key, 0, 0});
    }
    return e;
}

}  // namespace

namespace {

// The effects by id, as the effect manager asks for them: a figure of
// notes (key, ticks) on a timbre of the bank. A continuous effect is
// looped by its voice, so its figure is one turn of a sound that goes on.
struct EffectFigure {
    const char* what;
    uint8_t program;
    std::vector<std::pair<uint8_t, uint8_t>> notes;
};

// A figure's position is its effect id, since effect_songs keeps this order; inserting or moving
// one renumbers those after it. The number of figures should stay equal to SOUND_RANGES.
const std::vector<EffectFigure>& effect_figures() {
    static const std::vector<EffectFigure> f = {
        {"own engine", 1, {{33, 6}, {34, 6}}},
        {"a second engine", 1, {{36, 6}, {37, 6}}},
        {"weapon release, outer stations", 3, {{50, 2}, {45, 2}, {40, 4}}},
        {"explosion", 3, {{36, 3}, {31, 3}, {28, 6}, {24, 12}}},
        {"explosion, larger", 3, {{34, 3}, {29, 4}, {26, 8}, {22, 16}}},
        {"explosion, end of the crash", 3, {{31, 4}, {26, 6}, {22, 12}, {19, 24}}},
        {"radar warning", 0, {{88, 4}, {0, 4}, {84, 4}, {0, 4}}},
        {"ground warning light", 0, {{81, 6}, {0, 6}, {81, 6}}},
        {"alert", 0, {{76, 4}, {79, 4}}},
        {"panel click", 3, {{96, 1}}},
        {"panel tone", 0, {{84, 2}}},
        {"helicopter", 1, {{38, 2}, {0, 2}}},
        {"a thud", 3, {{40, 4}}},
        {"weapon release, inner stations; loading", 3, {{55, 2}, {52, 3}}},
        {"a knock", 3, {{45, 3}}},
        {"aircraft; own engine outside", 1, {{41, 5}, {42, 5}}},
        {"a hum", 1, {{47, 8}}},
        {"anti-aircraft hit", 3, {{43, 2}, {38, 2}, {35, 6}}},
        {"a rattle", 3, {{60, 1}, {0, 1}, {58, 1}}},
        {"cannon firing", 3, {{64, 1}, {0, 1}}},
        {"touchdown", 3, {{30, 3}, {28, 6}}},
        {"landing gear", 2, {{48, 6}, {50, 6}, {52, 8}}},
    };
    return f;
}

}  // namespace

// Each figure becomes a song of one track without the prefix. The first has 13 header bytes, 2
// notes of 8 bytes and the end byte, so 30 bytes of track and a block of 2 + 36 + 30 = 68.
std::vector<Bytes> effect_songs() {
    std::vector<Bytes> out;
    for (const EffectFigure& e : effect_figures()) {
        Song s;
        Bytes t = track_header(0, 0x11, e.program, 110, 64, 0);
        Bytes n = notes(0, e.notes);
        t.insert(t.end(), n.begin(), n.end());
        t.push_back(0xFC);
        s.tracks.push_back(t);
        all_sections(&s);
        out.push_back(song_block(s));
    }
    return out;
}

namespace {
Bytes music_song(const std::vector<std::pair<uint8_t, uint8_t>>& melody,
                 const std::vector<std::pair<uint8_t, uint8_t>>& bass, bool markers) {
    Song s;
    s.prefix = true;
    s.priority = 1;
    // The lead a sine, alone for its first note; the bass comes in after it.
    Bytes lead = track_header(0, 0x21, 0, 100, 64, 0);
    // The loop point first, then a marker at each bar.
    lead.insert(lead.end(), {0xCF, 0x7F, 0});
    int bar = 1;
    for (size_t i = 0; i < melody.size(); ++i) {
        // Markers count melody entries, not ticks, and have delay 0, so they do not shift the
        // notes. The 13 entries of fighter_song get markers 1 to 4, before entries 0, 4, 8 and 12.
        if (markers && i % 4 == 0) lead.insert(lead.end(), {0xCF, uint8_t(bar++), 0});
        Bytes e = notes(0, {melody[i]});
        lead.insert(lead.end(), e.begin(), e.end());
    }
    lead.push_back(0xFC);
    // The bass waits for the length of the first melody entry, which an empty melody does not
    // have, hence the 0.
    Bytes low = track_header(1, 0x31, 2, 90, 64, melody.empty() ? 0 : melody[0].second);
    Bytes e = notes(1, bass, 90);
    low.insert(low.end(), e.begin(), e.end());
    low.push_back(0xFC);
    s.tracks = {lead, low};
    all_sections(&s);
    return song_block(s);
}
}  // namespace

Bytes fighter_song() {
    return music_song({{69, 15}, {72, 15}, {76, 15}, {74, 15}, {72, 15}, {69, 15}, {67, 30},
                       {69, 15}, {72, 15}, {76, 15}, {79, 15}, {77, 30}, {76, 30}},
                      {{45, 60}, {41, 60}, {43, 60}, {45, 60}}, true);
}

// The lead lasts 180 ticks; the bass waits 20 and then plays 160, so both tracks end together.
Bytes title_song() {
    return music_song({{64, 20}, {67, 20}, {71, 20}, {72, 40}, {71, 20}, {67, 20}, {64, 40}},
                      {{40, 80}, {36, 80}}, true);
}

Bytes sound_ranges_file(const std::vector<uint16_t>& ranges) {
    // A wrong count gives an empty result rather than a short table, so the caller has to check
    // for it. A range of 300 is stored as 2C 01.
    if (ranges.size() != SOUND_RANGES) return {};
    Bytes b;
    for (uint16_t r : ranges) b.push_back(uint8_t(r)), b.push_back(uint8_t(r >> 8));
    return b;
}

} // namespace tools
