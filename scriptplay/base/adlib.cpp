/*
 * Drives an OPL2 FM chip in two layers. The lower layer mirrors the chip's settings in per-slot
 * and per-voice arrays and rebuilds whole register values from them, so one field can change
 * without losing its neighbours. The upper layer plays a song: adl_music_start checks the block,
 * sets up the chip and installs a tick callback, and each tick handles at most one event, which
 * calls the lower layer's note, volume, pitch and timbre functions. Both layers share the voice
 * arrays and the master volume, which fades move. adl_warm_init has to run before notes, as it
 * builds the frequency table.
 */
#include "scriptplay/base/adlib.h"

#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/timer.h"

#include "pc/core/clock.h"
#include "pc/core/cpu.h"

#include <cstring>

// A slot is one operator, counted 0-17. The chip's register offsets leave gaps at 6, 7, 14 and 15,
// so slot 6 is written at offset 8 and slot 12 at offset 16.
const uint8_t adl_slot_offset[ADL_SLOTS] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
const uint8_t adl_slot_carrier[ADL_SLOTS] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1};
const uint8_t adl_slot_channel[ADL_SLOTS] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8};
// Modulator first, then carrier, for each melodic voice; adl_note_volume relies on entry 1 being
// the carrier.
const uint8_t adl_voice_slots[9][2] = {{0, 3}, {1, 4}, {2, 5}, {6, 9}, {7, 10}, {8, 11}, {12, 15}, {13, 16}, {14, 17}};

const uint8_t adl_melodic_modulator[ADL_PARAMS] = {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1};
const uint8_t adl_melodic_carrier[ADL_PARAMS] = {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0};
const uint8_t adl_bass_modulator[ADL_PARAMS] = {0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1};
const uint8_t adl_bass_carrier[ADL_PARAMS] = {0, 0, 0, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1};
const uint8_t adl_snare_params[ADL_PARAMS] = {0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0};
const uint8_t adl_tom_params[ADL_PARAMS] = {0, 4, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0};
const uint8_t adl_cymbal_params[ADL_PARAMS] = {0, 1, 0, 15, 11, 0, 5, 5, 0, 0, 0, 0, 0};
const uint8_t adl_hihat_params[ADL_PARAMS] = {0, 1, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0};

uint16_t adl_fnums[ADL_ROWS][12];
// 256 is full volume: adl_note_volume skips the scaling at that value and otherwise multiplies by
// this and divides by 256.
int16_t adl_master_volume = 256;
uint8_t music_state = 0;
// In ticks; it replaces the song's own delay when the next event is the end.
uint16_t adl_end_pause = 2000;

namespace {

// Percussion voices in rhythm mode.
constexpr int16_t kBass = 6, kSnare = 7, kTom = 8;
// The slot each percussion voice plays on (the bass drum's carrier).
constexpr uint8_t kPercussionSlot[5] = {15, 16, 14, 17, 13};

// FM layer state.
uint16_t slot_params[ADL_SLOTS][ADL_PARAMS];
uint16_t slot_wave[ADL_SLOTS];
uint8_t slot_volume[ADL_SLOTS];
// The key state is kept so that a pitch bend can rewrite the frequency registers without starting
// or ending the note.
uint8_t voice_key[ADL_VOICES];
int16_t voice_note[ADL_VOICES];
int16_t voice_halftone[ADL_VOICES];
uint8_t voice_row[ADL_VOICES];
uint8_t rhythm_on = 0;
uint8_t percussion_bits = 0;
uint8_t amplitude_depth = 0, vibrato_depth = 0, note_select = 0;
uint8_t wave_enabled = 0;
// A semitone is 25 steps, so this is the bend range in semitones times 25.
int16_t range_steps = 25;
// The last bend worked out, and what it gave.
uint16_t cached_bend = 0xFFFF;
int16_t cached_range = -1;
int16_t cached_halftone = 0;
uint8_t cached_row = 0;

// Player state.
const uint8_t* song = nullptr;
int32_t song_size = 0;
uint8_t* work = nullptr;  // the instruments as the events change them
int16_t instrument_count = 0;
int32_t event_pos = 0;
uint16_t delay_left = 0;
int16_t loops_left = 0;
uint8_t running = 0;  // the re-entry guard
uint8_t started = 0;
// Cleared by adl_music_start and not by restart, so leading silence is cut on the first pass
// alone.
uint8_t note_played = 0;
uint8_t stop_waiting = 0;  // a stop of the tick waits for the memory manager
int16_t current_instrument = -1;
uint8_t voice_instrument[ADL_VOICES];
uint8_t voice_volume[ADL_VOICES];
uint8_t fade_in = 0, fade_out = 0;
uint16_t fade_length = 0, fade_elapsed = 0;

// Nine melodic voices, or with rhythm on six melodic ones and the percussion from voice 6 up.
bool voice_valid(int16_t v) { return v >= 0 && v < (rhythm_on ? ADL_VOICES : 9); }
bool percussion(int16_t v) { return rhythm_on && v >= kBass && v < ADL_VOICES; }
// Bass drum 10h, snare 08h, tom 04h, then 02h and 01h for the two voices after it, as the low bits
// of register BDh key them.
uint8_t percussion_bit(int16_t v) { return uint8_t(0x10 >> (v - kBass)); }

// Register BDh holds the two depths, the rhythm switch and the percussion keys together, and
// cannot be read back, so every write to it is rebuilt from all of this state.
uint8_t bd_value() {
    return uint8_t((amplitude_depth ? 0x80 : 0) | (vibrato_depth ? 0x40 : 0) | (rhythm_on ? 0x20 : 0) |
                   percussion_bits);
}

// The chip's level is an attenuation: 0 is loudest, 63 softest. It is turned into loudness, scaled
// by volume/127 with rounding, and turned back. With level 0 and volume 64: (63 * 64 * 2 + 127) /
// 254 = 32, so 31 is sent. Volume 127 gives back the instrument's own level.
void send_level(int s) {
    const uint16_t* p = slot_params[s];
    const int32_t loud = 63 - int32_t(p[ADL_LEVEL] & 0x3F);
    const int32_t level = 63 - (loud * slot_volume[s] * 2 + 127) / 254;
    adl_write(uint8_t(0x40 + adl_slot_offset[s]), uint8_t(level | (p[ADL_KSL] << 6)));
}

void send_slot(int s) {
    const uint16_t* p = slot_params[s];
    const uint8_t o = adl_slot_offset[s];
    adl_write(0xBD, bd_value());
    adl_write(0x08, note_select ? 0x40 : 0);
    send_level(s);
    // Feedback and connection are one register per channel, so only the modulator's slot writes
    // it. The connection bit is inverted: a parameter of 0 sets it.
    if (!adl_slot_carrier[s])
        adl_write(uint8_t(0xC0 + adl_slot_channel[s]),
                  uint8_t((p[ADL_FEEDBACK] << 1) | (p[ADL_CONNECTION] == 0 ? 1 : 0)));
    adl_write(uint8_t(0x60 + o), uint8_t((p[ADL_ATTACK] << 4) | (p[ADL_DECAY] & 0x0F)));
    adl_write(uint8_t(0x80 + o), uint8_t((p[ADL_SUSTAIN] << 4) | (p[ADL_RELEASE] & 0x0F)));
    adl_write(uint8_t(0x20 + o), uint8_t((p[ADL_AM] ? 0x80 : 0) | (p[ADL_VIB] ? 0x40 : 0) |
                                         (p[ADL_SUSTAINING] ? 0x20 : 0) | (p[ADL_KSR] ? 0x10 : 0) |
                                         (p[ADL_MULTI] & 0x0F)));
    adl_write(uint8_t(0xE0 + o), uint8_t(wave_enabled ? slot_wave[s] & 3 : 0));
}

void set_defaults(int s, const uint8_t* p) {
    for (int i = 0; i < ADL_PARAMS; ++i) slot_params[s][i] = p[i];
    send_slot(s);
}

// Words are stored low byte first, at no particular alignment.
uint16_t word_at(const uint8_t* p, int i) { return uint16_t(p[2 * i] | p[2 * i + 1] << 8); }

// Thirteen words from the instrument at first, and the wave word.
void set_from_instrument(int s, const uint8_t* instrument, int first, int wave) {
    for (int i = 0; i < ADL_PARAMS; ++i) slot_params[s][i] = word_at(instrument, first + i);
    slot_wave[s] = word_at(instrument, wave);
    send_slot(s);
}

int carrier_slot(int16_t v) {
    if (percussion(v)) return kPercussionSlot[v - kBass];
    return adl_voice_slots[v][1];
}

// Row n is tuned n/25 of a semitone up, and each column multiplies the previous one by 1.06.
// Values are carried at eight times the F-number and rounded only when stored, which keeps the
// error from building up: row 0 starts 686, 727, stored as 86, 91.
void build_fnums() {
    for (int n = 0; n < ADL_ROWS; ++n) {
        int32_t value = adl_calc_fnum(4 * n, 100);
        adl_fnums[n][0] = uint16_t((value + 4) / 8);
        for (int i = 1; i < 12; ++i) {
            value = value * 106 / 100;
            adl_fnums[n][i] = uint16_t((value + 4) / 8);
        }
    }
}

// --- The player ------------------------------------------------------------

void tick_entry(pc::Regs&) { adl_music_tick(); }

// The byte at i of the song, false past its block.
bool song_byte(int32_t i, uint8_t* b) {
    if (i < 0 || i >= song_size) return false;
    *b = song[i];
    return true;
}

// A delay at the position: 1 byte, or 15 bits when bit 7 of the first is
// set. A delay cut off by the block's end counts as 0.
uint16_t read_delay() {
    // The bytes 81h 2Ch give (01h << 8) | 2Ch = 300 ticks.
    uint8_t a = 0, b = 0;
    if (!song_byte(event_pos, &a)) return 0;
    ++event_pos;
    if (!(a & 0x80)) return a;
    if (!song_byte(event_pos, &b)) return 0;
    ++event_pos;
    return uint16_t((a & 0x7F) << 8 | b);
}

// The callback and state are cleared with interrupts off, so no tick can run on the instrument
// copy while it is freed. work may be null here. The notes are released last, when no event can
// key them again.
void stop_now() {
    bool on = pc::save_interrupts();
    pc::cli();
    fade_in = fade_out = 0;
    tick_set_callback(pc::FarPtr());
    music_state = 0;
    stop_waiting = 0;
    pc::restore_interrupts(on);
    if (work) {
        // MEM_CHECK is masked for this one free, and the caller's flags are put back afterwards.
        const int16_t flags = mem_flags;
        mem_flags = int16_t(mem_flags & ~MEM_CHECK);
        ram_free(work);
        mem_flags = flags;
        work = nullptr;
    }
    for (int16_t v = 0; v < ADL_VOICES; ++v)
        if (voice_valid(v)) adl_note_off(v);
}

// The tick's own stop frees memory: not while the main program is inside
// the memory manager.
void stop_from_tick() {
    if (ram_busy) {
        stop_waiting = 1;
        return;
    }
    stop_now();
}

// Runs at the start of each pass. The instruments are copied afresh because events of the previous
// pass may have changed them. Events begin after the 3 header bytes and the instruments.
void restart() {
    memcpy(work, song + 3, size_t(instrument_count) * ADL_INSTRUMENT_BYTES);
    pc::charge(pc::Work::MemoryByte, uint64_t(instrument_count) * ADL_INSTRUMENT_BYTES);
    event_pos = 3 + int32_t(instrument_count) * ADL_INSTRUMENT_BYTES;
    // The delay before the first event is stepped over and its value dropped.
    read_delay();
    current_instrument = -1;
    for (int v = 0; v < ADL_VOICES; ++v) {
        voice_instrument[v] = 0;
        voice_volume[v] = 127;
    }
    started = 1;
}

// A volume of the events while a fade runs.
int16_t faded(int32_t volume, bool out_too) {
    // With 30 of 120 ticks gone, a volume of 100 becomes 25 in a fade in and 75 in a fade out.
    // fade_length is not 0 here, since both places that start a fade require a positive length.
    if (fade_in) {
        const int32_t e = fade_elapsed < fade_length ? fade_elapsed : fade_length;
        return int16_t(volume * e / fade_length);
    }
    if (fade_out && out_too) {
        const int32_t rest = fade_elapsed < fade_length ? fade_length - fade_elapsed : 0;
        return int16_t(volume * rest / fade_length);
    }
    return int16_t(volume);
}

void set_parameter(int16_t instrument, uint8_t index, uint8_t value) {
    // Also covers current_instrument still at -1, when a parameter event comes before any FEh
    // event has chosen an instrument.
    if (instrument < 0 || instrument >= instrument_count || index >= ADL_INSTRUMENT_WORDS) return;
    uint8_t* ins = work + int32_t(instrument) * ADL_INSTRUMENT_BYTES;
    // The event carries one byte, so the high byte of the word is cleared. Voices using this
    // instrument get the whole timbre again at once.
    ins[2 * index] = value;
    ins[2 * index + 1] = 0;
    for (int16_t v = 0; v < ADL_VOICES; ++v)
        if (voice_valid(v) && voice_instrument[v] == instrument) adl_set_voice_timbre(v, ins);
}

// The data bytes of an event, false when the block ends first.
bool data(uint8_t* out, int n) {
    // event_pos moves only when all n bytes are there.
    for (int i = 0; i < n; ++i)
        if (!song_byte(event_pos + i, &out[i])) return false;
    event_pos += n;
    return true;
}

// One event; false for the end (the end byte, or the block's end).
bool perform(uint8_t ev) {
    const int16_t v = int16_t(ev & 0x0F);
    const bool voice_ok = v < ADL_VOICES;
    uint8_t d[3];
    switch (ev & 0xF0) {
    case 0x00:
        if (!data(d, 2)) return false;
        if (!voice_ok) return true;
        // The unfaded volume is remembered, so that adl_set_master_volume can later rescale from
        // the song's own value.
        voice_volume[v] = d[1];
        adl_note_volume(v, faded(d[1], true));
        adl_note_on(v, d[0]);
        note_played = 1;
        return true;
    case 0x80:
        if (voice_ok) adl_note_off(v);
        return true;
    case 0x90:
        if (!data(d, 1)) return false;
        if (!voice_ok) return true;
        if (fade_in) adl_note_volume(v, faded(voice_volume[v], false));
        adl_note_on(v, d[0]);
        note_played = 1;
        return true;
    case 0xA0:
        if (!data(d, 1)) return false;
        // 64 * 128 = 8192 is the centre, no bend; data bytes above 127 are clamped by
        // adl_set_voice_pitch.
        if (voice_ok) adl_set_voice_pitch(v, uint16_t(d[0] * 128));
        return true;
    case 0xB0:
        if (!data(d, 1)) return false;
        if (!voice_ok) return true;
        voice_volume[v] = d[0];
        adl_note_volume(v, faded(d[0], true));
        return true;
    case 0xC0:
        if (!data(d, 1)) return false;
        if (voice_ok && d[0] < instrument_count) {
            voice_instrument[v] = d[0];
            adl_set_voice_timbre(v, work + int32_t(d[0]) * ADL_INSTRUMENT_BYTES);
        }
        return true;
    // These carry no data bytes; only the delay after them counts.
    case 0x10: case 0x20: case 0x30: case 0x40: case 0x50: case 0x60: case 0x70:
        return true;
    default:
        break;
    }
    if (ev == 0xFF) return false;
    if (ev == 0xFE) {
        if (!data(d, 3)) return false;
        if (d[0] >= instrument_count) return true;
        current_instrument = d[0];
        set_parameter(current_instrument, d[1], d[2]);
        return true;
    }
    // D0h to FDh take a parameter index and a value, for the instrument the last FEh event chose.
    if (!data(d, 2)) return false;
    set_parameter(current_instrument, d[0], d[1]);
    return true;
}

// A count of 0 repeats without end; 1 stops after the first pass and 2 after the second. Clearing
// started makes the next tick call restart.
void end_event() {
    if (loops_left != 0) {
        loops_left = int16_t(loops_left - 1);
        if (loops_left == 0) {
            stop_from_tick();
            return;
        }
    }
    started = 0;
}

void tick_body() {
    if (music_state != 2) return;
    // A stop put off by ram_busy is tried again on each tick, and nothing is played meanwhile.
    if (stop_waiting) {
        stop_from_tick();
        return;
    }
    if (!started) restart();
    if (fade_in) {
        const int32_t e = fade_elapsed < fade_length ? fade_elapsed : fade_length;
        // The master volume climbs from 100 to 256, full volume; halfway it is 100 + 78 = 178.
        adl_set_master_volume(int16_t(100 + 156 * e / fade_length));
        if (fade_elapsed >= fade_length) fade_in = 0;
    } else if (fade_out) {
        // This test must come before the subtraction below, which would go negative once the fade
        // has run past its length. The fade out goes from 250 down to 90, then the song stops.
        if (fade_elapsed > fade_length) {
            stop_from_tick();
            return;
        }
        adl_set_master_volume(int16_t(90 + 160 * int32_t(fade_length - fade_elapsed) / fade_length));
    }
    // A delay of 3 waits through two ticks and plays on the third. Delays of 0 and 1 both play on
    // the next tick, as one tick performs one event.
    if (delay_left != 0) {
        --delay_left;
        if (delay_left != 0) {
            ++fade_elapsed;
            return;
        }
    }
    uint8_t ev = 0xFF;
    const int32_t at = event_pos;
    if (song_byte(event_pos, &ev)) ++event_pos;
    if (!perform(ev)) {
        // The position stays on the end, whatever follows it.
        event_pos = at;
        end_event();
        return;
    }
    delay_left = read_delay();
    if (!note_played) delay_left = 0;
    // Preset to the end byte, so that running out of the block also gets the end pause.
    uint8_t next = 0xFF;
    song_byte(event_pos, &next);
    if (next == 0xFF) delay_left = adl_end_pause;
    ++fade_elapsed;
}

}  // namespace

// Gives eight times the F-number for a pitch num/den of a semitone up, taking a semitone as 6
// percent. For 0/100, f is 2083 and the result 686. den must not be 0, and for the products to fit
// 32 bits 100 * den + 6 * num must not exceed 41227.
int32_t adl_calc_fnum(int32_t num, int32_t den) {
    const int32_t f = (100 * den + 6 * num) * 52088 / (25 * 100 * den);
    return f * 16384 * 9 / 4 / 111875;
}

// Order matters: adl_set_mode sends levels and may set frequencies, so the slot volumes, F-numbers
// and bend rows must be ready first. The cached bend of FFFFh lies above the clamped range, so the
// first bend is always worked out.
void adl_warm_init() {
    memset(slot_volume, 127, sizeof slot_volume);
    build_fnums();
    memset(voice_halftone, 0, sizeof voice_halftone);
    memset(voice_row, 0, sizeof voice_row);
    memset(voice_key, 0, sizeof voice_key);
    memset(voice_note, 0, sizeof voice_note);
    cached_bend = 0xFFFF;
    cached_range = -1;
    adl_set_mode(0);
    adl_set_global(0, 0, 0);
    for (int16_t c = 0; c < 9; ++c) adl_voice_off(c);
    adl_set_pitch_range(1);
    adl_set_wave_select(1);
}

void adl_reset() {
    if (sound_flags & SND_MIDI) adl_warm_init();
}

void adl_set_mode(uint8_t rhythm) {
    if (rhythm) {
        adl_voice_off(kBass);
        adl_voice_off(kSnare);
        adl_voice_off(kTom);
        // The tom and snare start 7 semitones apart, the same spacing adl_note_on keeps.
        adl_set_freq(kTom, 24, 0);
        adl_set_freq(kSnare, 31, 0);
    }
    // Set before the slots are sent, because send_slot writes register BDh from it each time.
    rhythm_on = rhythm ? 1 : 0;
    percussion_bits = 0;
    for (int s = 0; s < ADL_SLOTS; ++s)
        set_defaults(s, adl_slot_carrier[s] ? adl_melodic_carrier : adl_melodic_modulator);
    // The drum settings replace the melodic defaults just given to slots 12 to 17.
    if (rhythm_on) {
        set_defaults(12, adl_bass_modulator);
        set_defaults(15, adl_bass_carrier);
        set_defaults(16, adl_snare_params);
        set_defaults(14, adl_tom_params);
        set_defaults(17, adl_cymbal_params);
        set_defaults(13, adl_hihat_params);
    }
    adl_write(0xBD, bd_value());
}

// An instrument holds 13 words for the modulator, 13 for the carrier, then a wave word for each.
// The percussion voices above the bass drum have a single slot and take the modulator's half only.
void adl_set_voice_timbre(int16_t voice, const uint8_t* instrument) {
    if (!voice_valid(voice) || !instrument) return;
    if (!percussion(voice)) {
        set_from_instrument(adl_voice_slots[voice][0], instrument, 0, 26);
        set_from_instrument(adl_voice_slots[voice][1], instrument, 13, 27);
    } else if (voice == kBass) {
        set_from_instrument(12, instrument, 0, 26);
        set_from_instrument(15, instrument, 13, 27);
    } else {
        set_from_instrument(kPercussionSlot[voice - kBass], instrument, 0, 26);
    }
}

void adl_note_volume(int16_t voice, int16_t volume) {
    if (!voice_valid(voice)) return;
    int32_t v = volume < 0 ? 0 : volume;
    if (adl_master_volume != 256) v = adl_master_volume * v / 256;
    // A relative volume is 0-127: larger event bytes would wrap the level.
    if (v > 127) v = 127;
    // Only the carrier, or the drum's single slot, follows the volume; changing a melodic
    // modulator's level would alter the tone.
    const int s = carrier_slot(voice);
    slot_volume[s] = uint8_t(v);
    send_level(s);
}

void adl_set_voice_pitch(int16_t voice, uint16_t bend) {
    if (!voice_valid(voice) || voice > 8) return;
    // The snare and tom are tuned together by adl_note_on, so they take no bend of their own.
    if (rhythm_on && voice > kBass) return;
    if (bend > 0x3FFF) bend = 0x3FFF;
    if (bend != cached_bend || range_steps != cached_range) {
        const int32_t t = (int32_t(bend) - 8192) * range_steps / 8192;
        // Splits the bend into whole semitones, rounded down, and a row of 0-24. With a range of
        // 25 steps, bend 4096 gives t = -12: halftone -1 and row 13, that is -25 + 13 = -12 steps.
        if (t >= 0) {
            cached_halftone = int16_t(t / 25);
            cached_row = uint8_t(t % 25);
        } else {
            cached_halftone = int16_t(-((24 - t) / 25));
            cached_row = uint8_t((25 - (-t % 25)) % 25);
        }
        cached_bend = bend;
        cached_range = range_steps;
    }
    // The cache is shared by all voices, so its result is copied to this voice even when nothing
    // was recalculated.
    voice_halftone[voice] = cached_halftone;
    voice_row[voice] = cached_row;
    adl_set_freq(voice, voice_note[voice], voice_key[voice]);
}

void adl_note_on(int16_t voice, int16_t note) {
    if (!voice_valid(voice)) return;
    // Song notes sit an octave above the table's: note 69 becomes 57, block 4, column 9. Notes
    // below 12 become 0.
    note = int16_t(note - 12 < 0 ? 0 : note - 12);
    // Drums are keyed by their bits in register BDh, so their frequencies are set with the
    // channel's key bit off. A tom note retunes the snare too.
    if (percussion(voice)) {
        if (voice == kBass) {
            adl_set_freq(kBass, note, 0);
        } else if (voice == kTom) {
            adl_set_freq(kTom, note, 0);
            adl_set_freq(kSnare, int16_t(note + 7), 0);
        }
        percussion_bits = uint8_t(percussion_bits | percussion_bit(voice));
        adl_write(0xBD, bd_value());
        return;
    }
    adl_set_freq(voice, note, 1);
}

void adl_note_off(int16_t voice) {
    if (!voice_valid(voice)) return;
    if (percussion(voice)) {
        percussion_bits = uint8_t(percussion_bits & ~percussion_bit(voice));
        adl_write(0xBD, bd_value());
        return;
    }
    // Writes the same pitch with the key bit clear, so the note's release keeps its frequency;
    // adl_voice_off zeroes it instead.
    adl_set_freq(voice, voice_note[voice], 0);
}

void adl_set_freq(int16_t voice, int16_t note, uint8_t key_on) {
    if (voice < 0 || voice > 8) return;
    // The note is stored without the bend, so that a later bend starts from the played note and
    // does not add to the last one.
    voice_note[voice] = note;
    voice_key[voice] = key_on ? 1 : 0;
    int32_t n = int32_t(note) + voice_halftone[voice];
    // 0-95 is the chip's eight blocks of twelve semitones; a larger n would overflow the block's
    // three bits into the key bit.
    n = n < 0 ? 0 : n > 95 ? 95 : n;
    const uint16_t f = adl_fnums[voice_row[voice]][n % 12];
    adl_write(uint8_t(0xA0 + voice), uint8_t(f));
    adl_write(uint8_t(0xB0 + voice), uint8_t((key_on ? 0x20 : 0) | ((n / 12) << 2) | ((f >> 8) & 3)));
}

void adl_voice_off(int16_t voice) {
    if (voice < 0 || voice > 8) return;
    voice_key[voice] = 0;
    adl_write(uint8_t(0xA0 + voice), 0);
    adl_write(uint8_t(0xB0 + voice), 0);
}

void adl_set_pitch_range(int16_t range) {
    range = range < 1 ? 1 : range > 12 ? 12 : range;
    range_steps = int16_t(range * 25);
}

void adl_set_global(uint8_t amplitude, uint8_t vibrato, uint8_t select) {
    amplitude_depth = amplitude ? 1 : 0;
    vibrato_depth = vibrato ? 1 : 0;
    note_select = select ? 1 : 0;
    adl_write(0xBD, bd_value());
    adl_write(0x08, note_select ? 0x40 : 0);
}

// Turning waves off sends 0 to every slot but keeps slot_wave, so turning them on again restores
// the instruments' waves.
void adl_set_wave_select(uint8_t state) {
    wave_enabled = state ? 1 : 0;
    adl_write(0x01, wave_enabled ? 0x20 : 0);
    for (int s = 0; s < ADL_SLOTS; ++s)
        adl_write(uint8_t(0xE0 + adl_slot_offset[s]), uint8_t(wave_enabled ? slot_wave[s] & 3 : 0));
}

void adl_set_master_volume(int16_t volume) {
    // Fades call this on every tick; an unchanged value costs no register writes.
    if (volume == adl_master_volume) return;
    adl_master_volume = volume;
    for (int16_t v = 0; v < ADL_VOICES; ++v)
        if (voice_valid(v)) adl_note_volume(v, voice_volume[v]);
}

// Header byte 0 is the rhythm mode and byte 1 the instrument count less one. The song is not
// copied: the player reads it in place, so its block must stay allocated while the song plays.
void adl_music_start(const uint8_t* data, int16_t loops, uint16_t fade) {
    if (debug_flag || !(sound_flags & SND_MIDI)) return;
    adl_stop_hook = adl_music_stop;
    adl_reset_hook = adl_reset;
    adl_music_stop(0);
    // The song is its block: a song whose instruments do not fit in it
    // plays nothing.
    const int32_t size = data ? ram_bytes_after(data) : -1;
    // Also rejects a null song, whose size was set to -1.
    if (size < 3) return;
    const int16_t count = int16_t(data[1] + 1);
    if (3 + int32_t(count) * ADL_INSTRUMENT_BYTES > size) return;
    adl_warm_init();
    adl_set_mode(data[0]);
    song = data;
    song_size = size;
    instrument_count = count;
    work = static_cast<uint8_t*>(ram_alloc(int32_t(count) * ADL_INSTRUMENT_BYTES));
    if (!work) return;
    fade_out = 0;
    fade_elapsed = 0;
    if (fade > 0) {
        // Set directly, without sending levels; the first tick's fade step sends them.
        adl_master_volume = 90;
        fade_in = 1;
        fade_length = fade;
    } else {
        adl_master_volume = 256;
        fade_in = 0;
    }
    loops_left = loops;
    note_played = 0;
    stop_waiting = 0;
    started = 0;
    delay_left = 0;
    for (int v = 0; v < ADL_VOICES; ++v) voice_volume[v] = 127;
    // State and callback come last, so that a tick never finds the player half set up.
    music_state = 2;
    tick_set_callback(pc::make_stub(tick_entry));
}

void adl_music_stop(int16_t ticks) {
    if (music_state != 2) return;
    if (ticks > 0) {
        // The tick reads these four together, so they change with interrupts off. Clearing fade_in
        // matters, as tick_body looks at it first and would leave the fade out waiting.
        bool on = pc::save_interrupts();
        pc::cli();
        fade_in = 0;
        fade_out = 1;
        fade_length = uint16_t(ticks);
        fade_elapsed = 0;
        pc::restore_interrupts(on);
        return;
    }
    stop_now();
}

const uint8_t* adl_music_song() { return music_state == 2 ? song : nullptr; }

// A tick that arrives while the previous one is still at work is dropped, since both would move
// event_pos.
void adl_music_tick() {
    if (running) return;
    running = 1;
    tick_body();
    running = 0;
}
