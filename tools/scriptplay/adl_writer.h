// A writer of the script player's .ADL songs: the mode byte, the
// instrument count - 1, a spare byte, the instruments (28 little-endian
// words each, from make_timbre), a start delay, then events each followed
// by a delay (1 byte up to 127, 2 bytes with bit 7 for more or when asked)
// and the end byte FFh (left out on request, for tests). Used by the tests
// and the sample disc; mkadl for the shell, from a text:
//
//   mode melodic|rhythm
//   instrument M0 .. M12 / C0 .. C12 [wave WM WC]   (13 + 13 numbers)
//   count N                    the count byte as N - 1 (default: the real one)
//   start DELAY
//   on V NOTE VOLUME DELAY     00h+V        note V NOTE DELAY   90h+V
//   off V DELAY                80h+V        bend V VALUE DELAY  A0h+V
//   volume V VOLUME DELAY      B0h+V        timbre V N DELAY    C0h+V
//   param INDEX VALUE DELAY    D0h          select N INDEX VALUE DELAY  FEh
//   raw HEX ... DELAY          any bytes as one event
//   noend                      no FFh at the end
//
// A DELAY of "N" takes the short form up to 127, "N:long" always the
// long one. "//" starts a comment.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/orv/song_builder.h"

#include <string>
#include <vector>

namespace tools {

struct AdlDelay {
    uint32_t ms = 0;
    bool long_form = false;
};

struct AdlEvent {
    Bytes bytes;
    AdlDelay delay;
};

struct AdlSongText {
    uint8_t rhythm = 0;
    std::vector<TimbreWords> instruments;
    int count_field = -1;  // -1: the real count
    AdlDelay start;
    std::vector<AdlEvent> events;
    bool end_mark = true;
};

// The delay's bytes (15 bits at most: larger values are cut to 7FFFh).
Bytes adl_delay(const AdlDelay& d);
Bytes build_adl(const AdlSongText& song);
bool parse_adl(const std::string& text, AdlSongText* out, std::string* error);

// Events.
Bytes adl_on(int voice, int note, int volume);
Bytes adl_note(int voice, int note);
Bytes adl_off(int voice);
Bytes adl_bend(int voice, int value);
Bytes adl_volume(int voice, int volume);
Bytes adl_timbre(int voice, int instrument);
Bytes adl_param(int index, int value);
Bytes adl_select(int instrument, int index, int value);

// A song for the tests and the sample disc: two melodic voices and, in
// rhythm mode, a bass drum and a hi-hat, one bar at 120 beats a minute.
Bytes sample_adl_song();

} // namespace tools
