/*
 * Builds songs, timbre banks and samples as byte strings in memory. The event helpers make the
 * bytes of one event each; build_mdy strings them together with encoded delays and hands the
 * result to build_mdy_raw, which puts the header in front. Songs and timbres are little-endian,
 * while the sample header is big-endian. The size and count overrides change only the stored
 * field, never the data behind it.
 */
#include "tools/orv/song_builder.h"

#include <cmath>

namespace tools {

namespace {

void put_u16le(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

Bytes channel(int status, int voice, std::initializer_list<int> data) {
    // The mask keeps a voice above 15 from spilling into the status bits.
    Bytes b{uint8_t(status | (voice & 15))};
    for (int d : data) b.push_back(uint8_t(d));
    return b;
}

} // namespace

Bytes mdy_delay(uint32_t ticks) {
    // F8h itself cannot be a plain count because it marks an overflow, so 248 ticks become F8 08.
    if (ticks <= 0xFF && ticks != 0xF8) return {uint8_t(ticks)};
    Bytes b;
    uint32_t r = ticks;
    for (;;) {
        // A count byte of F8h would read as another overflow, so 488 ticks go round once more and
        // give F8 F8 08. The loop goes on only with r at 248 or above 255, so r - 240 never wraps
        // below zero.
        if (r - 240 <= 0xFF && r - 240 != 0xF8) {
            b.push_back(0xF8);
            b.push_back(uint8_t(r - 240));
            return b;
        }
        // A lone F8h (the next byte is F8h too): 240 ticks.
        b.push_back(0xF8);
        r -= 240;
    }
}

Bytes mdy_first_delay(uint32_t ticks) {
    std::vector<uint32_t> waits;
    uint32_t r = ticks;
    while (r > 0xFF) {
        // A wait takes at most 495 ticks (240 + 255) and leaves at least 1 for the leading count.
        // So 300 ticks split into a wait of 299 and a count of 1, written 01 F8 3B.
        uint32_t c = r - 1 < 495 ? r - 1 : 495;
        // A wait of 488 would need the count byte F8h; it gives one tick back to the leading
        // count, so 489 ticks become 02 F8 F7.
        if (c - 240 == 0xF8) c -= 1;
        waits.push_back(c);
        r -= c;
    }
    Bytes b{uint8_t(r)};
    for (uint32_t c : waits) {
        b.push_back(0xF8);
        b.push_back(uint8_t(c - 240));
    }
    return b;
}

Bytes build_mdy(const MdySong& song) {
    Bytes events;
    // Without events the end delay is the only wait, so it takes the form of the first delay.
    uint32_t first = song.events.empty() ? song.end_delay : song.events[0].delay;
    Bytes d = mdy_first_delay(first);
    events.insert(events.end(), d.begin(), d.end());
    for (size_t i = 0; i < song.events.size(); ++i) {
        const Bytes& e = song.events[i].bytes;
        events.insert(events.end(), e.begin(), e.end());
        // A delay is stored behind the event it follows, so each pass writes the wait of the next
        // event, and the last pass writes the end delay.
        Bytes next = mdy_delay(i + 1 < song.events.size() ? song.events[i + 1].delay : song.end_delay);
        events.insert(events.end(), next.begin(), next.end());
    }
    if (song.end_mark) events.push_back(0xFC);
    return build_mdy_raw(song, events);
}

Bytes build_mdy_raw(const MdySong& song, const Bytes& events) {
    Bytes out(70, 0);
    out[36] = song.ticks_per_beat;
    // The size counts the event bytes alone, not the 70 of the header.
    uint32_t size = song.size_field >= 0 ? uint32_t(song.size_field) : uint32_t(events.size());
    for (int i = 0; i < 4; ++i) out[42 + i] = uint8_t(size >> (8 * i));
    out[58] = uint8_t(song.rhythm);
    out[59] = song.bend_range;
    out[60] = uint8_t(song.tempo);
    out[61] = uint8_t(song.tempo >> 8);
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

Bytes mdy_note_on(int voice, int note, int velocity) { return channel(0x90, voice, {note, velocity}); }
Bytes mdy_note_off(int voice, int note) { return channel(0x80, voice, {note, 0}); }
Bytes mdy_volume(int voice, int volume) { return channel(0xA0, voice, {volume}); }
Bytes mdy_timbre(int voice, int timbre) { return channel(0xC0, voice, {timbre}); }
// The value is sent as two 7-bit halves, low half first: the centre 8192 becomes 00 40.
Bytes mdy_bend(int voice, int value) { return channel(0xE0, voice, {value & 0x7F, (value >> 7) & 0x7F}); }
Bytes mdy_controller(int voice, int a, int b) { return channel(0xB0, voice, {a, b}); }
Bytes mdy_tempo(int whole, int frac) {
    return {0xF0, 0x7F, 0x00, uint8_t(whole), uint8_t(frac), 0xF7};
}
// The event must hold at least its status byte. The shortened form relies on the event before it
// having the same status.
Bytes mdy_running(const Bytes& event) { return Bytes(event.begin() + 1, event.end()); }

TimbreWords make_timbre(const OperatorParams& modulator, const OperatorParams& carrier, uint8_t modulator_wave,
                        uint8_t carrier_wave) {
    // The modulator fills words 0 to 12, the carrier 13 to 25, and the two waveforms close the
    // array.
    TimbreWords t{};
    for (int i = 0; i < 13; ++i) {
        t[size_t(i)] = modulator[size_t(i)];
        t[size_t(13 + i)] = carrier[size_t(i)];
    }
    t[26] = modulator_wave;
    t[27] = carrier_wave;
    return t;
}

TimbreWords sample_timbre(int n) {
    // Parameters in the timbre's order: key scale level, multiplier,
    // feedback, attack, sustain level, sustaining, decay, release, output
    // level, amplitude vibrato, frequency vibrato, envelope scaling,
    // connection.
    switch (n % 4) {
    case 0:  // an organ: additive, both operators sounding
        return make_timbre({0, 1, 0, 15, 2, 1, 4, 6, 12, 0, 0, 0, 0}, {0, 2, 0, 15, 2, 1, 4, 6, 4, 0, 0, 0, 0});
    case 1:  // a piano-like tone: frequency modulation, decaying
        return make_timbre({1, 1, 4, 15, 5, 0, 3, 5, 20, 0, 0, 1, 1}, {0, 1, 0, 15, 7, 0, 2, 5, 0, 0, 0, 1, 1});
    case 2:  // a soft pad with vibrato
        return make_timbre({0, 1, 2, 10, 3, 1, 2, 4, 30, 0, 1, 0, 1}, {0, 1, 0, 8, 3, 1, 2, 4, 2, 0, 1, 0, 1}, 0, 1);
    default:  // a bell
        return make_timbre({0, 7, 3, 15, 8, 0, 5, 4, 18, 0, 0, 1, 1}, {0, 2, 0, 15, 9, 0, 4, 4, 0, 0, 0, 1, 1});
    }
}

Bytes build_tbr(const std::vector<TimbreWords>& timbres, int count_field, uint16_t offset) {
    // The head is six bytes: two zeros, the count and the offset. An offset of 20 adds 14 zero
    // bytes before the first timbre.
    Bytes out{0, 0};
    put_u16le(out, uint16_t(count_field >= 0 ? count_field : int(timbres.size())));
    put_u16le(out, offset);
    // An offset inside the head still gets the timbres after it.
    if (offset > 6) out.resize(offset, 0);
    for (const TimbreWords& t : timbres)
        for (int16_t w : t) put_u16le(out, uint16_t(w));
    return out;
}

Bytes build_timbre_file(const TimbreWords& timbre) {
    Bytes out{0, 0};
    for (int16_t w : timbre) put_u16le(out, uint16_t(w));
    return out;
}

Bytes build_snd(uint8_t threshold, uint16_t rate, const Bytes& data, int64_t length_field) {
    // Only the low 24 bits of the length reach the header.
    uint32_t length = length_field >= 0 ? uint32_t(length_field) : uint32_t(data.size());
    Bytes out{threshold, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), uint8_t(rate >> 8),
              uint8_t(rate)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes snd_sine(double hz, uint16_t rate, uint32_t count, int amplitude) {
    Bytes out(count);
    // The amplitude has to stay within 127 for the samples to fit a signed byte; the wave starts
    // at zero.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint8_t(int8_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate))));
    return out;
}

SongFiles sample_tune() {
    MdySong s;
    s.ticks_per_beat = 48;
    s.tempo = 120;
    // Voice 0 the melody on the organ, 1 and 2 the chords on the pad.
    s.events.push_back({0, mdy_timbre(0, 0)});
    s.events.push_back({0, mdy_timbre(1, 2)});
    s.events.push_back({0, mdy_timbre(2, 2)});
    struct Beat {
        int melody, low, high;
    } beats[] = {{69, 57, 64}, {72, 57, 64}, {76, 53, 60}, {74, 53, 60},
                 {72, 48, 55}, {69, 48, 55}, {67, 55, 62}, {69, 55, 62}};
    // Each beat fills 48 ticks: 40 held and 8 silent before the next. Only the first note differs,
    // coming one tick after the timbres are set.
    uint32_t delay = 1;
    for (const Beat& b : beats) {
        s.events.push_back({delay, mdy_note_on(0, b.melody, 110)});
        s.events.push_back({0, mdy_note_on(1, b.low, 80)});
        s.events.push_back({0, mdy_note_on(2, b.high, 80)});
        // Held for most of the beat, then released together.
        s.events.push_back({40, mdy_note_off(0)});
        s.events.push_back({0, mdy_note_off(1)});
        s.events.push_back({0, mdy_note_off(2)});
        delay = 8;
    }
    s.end_delay = 8;
    std::vector<TimbreWords> bank;
    // The position in the bank is the number the timbre events name, so voices 1 and 2 need the
    // pad at index 2.
    for (int i = 0; i < 3; ++i) bank.push_back(sample_timbre(i));
    return {build_mdy(s), build_tbr(bank)};
}

} // namespace tools
