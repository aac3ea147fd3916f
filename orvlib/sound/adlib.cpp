/*
 * Drives the OPL2 chip of an AdLib card and reads instrument timbres for it. Calls name a voice;
 * tables map the voice to one or two of the chip's operator slots, and the setters store values in
 * the shared opl_state before rebuilding the registers from it. Volume, timbre and pitch can
 * therefore change separately without losing one another. In rhythm mode voices 6 to 10 are drums,
 * struck through bits of register BDh and not through a channel's key bit. opl_init must come
 * first, as it fills the frequency tables and volumes the other calls use.
 */
#include "orvlib/sound/adlib.h"

#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/core/bus.h"

#include <cstring>

// A shadow of what the chip was told; its registers cannot be read back, so shared registers are
// rebuilt from here.
OplDriver opl_state;
uint16_t opl_fnum[OPL_FNUM_TABLES][12];

const uint8_t opl_slot_offset[OPL_SLOTS] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                            0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
const uint8_t opl_slot_is_carrier[OPL_SLOTS] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1};
const uint8_t opl_slot_channel[OPL_SLOTS] = {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 6, 7, 8, 6, 7, 8};

namespace {

OplDriver& D = opl_state;

// A melodic voice's carrier is 3 slots after its modulator: voice 3 uses slots 6 and 9.
constexpr uint8_t kVoiceModulator[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
constexpr uint8_t kVoiceCarrier[9] = {3, 4, 5, 9, 10, 11, 15, 16, 17};
// Rhythm mode's voices 6 to 10: the slot their volume and timbre go to,
// and their bit in register BDh.
constexpr uint8_t kPercussionSlot[5] = {15, 16, 14, 17, 13};
constexpr uint8_t kPercussionBit[5] = {0x10, 0x08, 0x04, 0x02, 0x01};

// Parameters 0 to 12 of the default rows (waveform 0).
constexpr uint8_t kMelodicModulator[13] = {1, 1, 3, 15, 5, 0, 1, 3, 15, 0, 0, 0, 1};
constexpr uint8_t kMelodicCarrier[13] = {0, 1, 1, 15, 7, 0, 2, 4, 0, 0, 0, 1, 0};
struct PercussionRow {
    uint8_t slot;
    uint8_t params[13];
};
// In the order they are applied.
constexpr PercussionRow kPercussionRows[6] = {
    {12, {0, 0, 0, 10, 4, 0, 8, 12, 11, 0, 0, 0, 1}},  // bass drum
    {15, {0, 0, 0, 13, 4, 0, 6, 15, 0, 0, 0, 0, 1}},
    {16, {0, 12, 0, 15, 11, 0, 8, 5, 0, 0, 0, 0, 0}},  // snare drum
    {14, {0, 4, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0}},   // tom-tom
    {17, {0, 1, 0, 15, 11, 0, 5, 5, 0, 0, 0, 0, 0}},   // cymbal
    {13, {0, 1, 0, 15, 11, 0, 7, 5, 0, 0, 0, 0, 0}},   // hi-hat
};

// The voices a call may name: 0 to 8, and 9 and 10 in rhythm mode. Others
// have no entries in the driver's tables and change nothing.
bool voice_ok(int16_t v) { return v >= 0 && v < (D.rhythm ? 11 : 9); }
bool percussion(int16_t v) { return D.rhythm && v > 5; }

// Depths, rhythm mode and the five drum bits share this register, so each change writes them all.
void write_bd() {
    opl_write(0xBD, uint16_t((D.amplitude_depth ? 0x80 : 0) | (D.vibrato_depth ? 0x40 : 0) |
                             (D.rhythm ? 0x20 : 0) | D.percussion_bits));
}

void write_level(int16_t slot) {
    const OplSlotParams& p = D.slots[slot];
    // The loudness 63 - output_level is scaled by volume / 127 with rounding, then turned back
    // into the attenuation the chip expects. Output level 11 at volume 64 gives 26 of 52, so 37 is
    // written; volume 127 gives 11 back, and volume 0 gives 63, the quietest.
    uint32_t scaled = (2u * D.slot_volume[slot] * (63u - (p.output_level & 63u)) + 127u) / 254u;
    opl_write(uint16_t(0x40 + opl_slot_offset[slot]), uint16_t(((p.key_scale_level << 6) | (63u - scaled)) & 0xFF));
}

void apply_row(int16_t slot, const uint8_t* row) {
    int16_t words[13];
    for (int i = 0; i < 13; ++i) words[i] = row[i];
    opl_set_slot_params(slot, words, 0);
}

// Banks loaded through song_load_file, with the size of their data, so that
// a timbre is never copied from past a bank's end.
struct LoadedFile {
    const uint8_t* data = nullptr;
    int32_t size = 0;
};
// A ring: the ninth load takes over the first entry.
LoadedFile loaded_files[8];
uint8_t loaded_next = 0;

// -1 means the bank's size is not known.
int32_t loaded_size(const void* p) {
    for (const LoadedFile& f : loaded_files)
        if (f.data && f.data == p) return f.size;
    return -1;
}

}  // namespace

// The chip wants time after the index (6 status reads) and the data (35).
void opl_write(uint16_t reg, uint16_t value) {
    pc::outb(0x388, uint8_t(reg));
    for (int i = 0; i < 6; ++i) pc::inb(0x388);
    pc::outb(0x389, uint8_t(value));
    for (int i = 0; i < 35; ++i) pc::inb(0x388);
}

// Looks for the chip by its timer. With the timers stopped and their flags reset, the status bits
// must read 0; after timer 1 has been started at its shortest count and given time to run out,
// they must show C0h. The flag is only ever set here, not cleared.
void snd_detect_adlib() {
    opl_write(4, 0x60);
    opl_write(4, 0x80);
    uint8_t s1 = pc::inb(0x388);
    opl_write(2, 0xFF);
    opl_write(4, 0x21);
    for (int i = 0; i < 200; ++i) pc::inb(0x388);
    uint8_t s2 = pc::inb(0x388);
    opl_write(4, 0x60);
    opl_write(4, 0x80);
    if ((s1 & 0xE0) == 0 && (s2 & 0xE0) == 0xC0) lib_config.sound_detected |= SOUND_ADLIB;
}

// Sends all of a slot's stored settings, with its level scaled by the slot's current volume, so a
// new timbre keeps the volume set earlier.
void opl_write_slot(int16_t slot) {
    if (slot < 0 || slot >= OPL_SLOTS) return;
    const OplSlotParams& p = D.slots[slot];
    const uint16_t off = opl_slot_offset[slot];
    write_bd();
    opl_write(0x08, D.note_select ? 0x40 : 0);
    write_level(slot);
    // Feedback and connection exist once per channel, so only the modulator's values are sent. The
    // connection bit is inverted: a parameter of 0 sets it and makes both operators sound side by
    // side.
    if (!opl_slot_is_carrier[slot])
        opl_write(uint16_t(0xC0 + opl_slot_channel[slot]), uint16_t(((p.feedback << 1) | (p.connection == 0 ? 1 : 0)) & 0xFF));
    opl_write(uint16_t(0x60 + off), uint16_t(((p.attack << 4) | (p.decay & 15)) & 0xFF));
    opl_write(uint16_t(0x80 + off), uint16_t(((p.sustain_level << 4) | (p.release & 15)) & 0xFF));
    opl_write(uint16_t(0x20 + off), uint16_t(((p.amplitude_vibrato ? 0x80 : 0) + (p.frequency_vibrato ? 0x40 : 0) +
                                              (p.sustaining ? 0x20 : 0) + (p.envelope_scaling ? 0x10 : 0)) |
                                             (p.multiplier & 15)));
    // While wave select is off, the stored waveform is kept but 0 is written.
    opl_write(uint16_t(0xE0 + off), D.wave_select ? uint16_t(p.waveform & 3) : 0);
}

void opl_set_slot_params(int16_t slot, const int16_t* words13, int16_t waveform) {
    if (slot < 0 || slot >= OPL_SLOTS) return;
    uint8_t b[13];
    // The words come in the order of a timbre's parameters and are cut to their low byte.
    for (int i = 0; i < 13; ++i) b[i] = uint8_t(words13[i]);
    OplSlotParams& p = D.slots[slot];
    p.key_scale_level = b[0];
    p.multiplier = b[1];
    p.feedback = b[2];
    p.attack = b[3];
    p.sustain_level = b[4];
    p.sustaining = b[5];
    p.decay = b[6];
    p.release = b[7];
    p.output_level = b[8];
    p.amplitude_vibrato = b[9];
    p.frequency_vibrato = b[10];
    p.envelope_scaling = b[11];
    p.connection = b[12];
    p.waveform = uint8_t(waveform & 3);
    opl_write_slot(slot);
}

// The melodic rows go to all slots first; in rhythm mode the drum rows then replace those of slots
// 12 to 17.
void opl_apply_defaults() {
    for (int16_t s = 0; s < OPL_SLOTS; ++s)
        apply_row(s, opl_slot_is_carrier[s] ? kMelodicCarrier : kMelodicModulator);
    if (D.rhythm)
        for (const PercussionRow& r : kPercussionRows) apply_row(r.slot, r.params);
}

// Each table holds one octave of twelve frequency numbers, and each starts 0.24% of the base pitch
// above the one before, to give bends finer than a semitone.
void opl_build_tables() {
    for (uint32_t f = 0; f < OPL_FNUM_TABLES; ++f) {
        uint32_t q = 52088u * (10000u + 24u * f) / 250000u;
        // From here q is eight times the frequency number, so that rounding stays small. Table 0
        // goes from 2083 to 2745 and stores (2745 + 4) / 8 = 343; a semitone up is 2909, stored as
        // 364.
        q = q * 16384u * 9u / 111875u;
        opl_fnum[f][0] = uint16_t((q + 4) / 8);
        for (int i = 1; i < 12; ++i) {
            q = q * 106u / 100u;
            opl_fnum[f][i] = uint16_t((q + 4) / 8);
        }
    }
    for (int v = 0; v < OPL_VOICES; ++v) {
        D.voice_table[v] = 0;
        D.voice_halftone[v] = 0;
    }
    D.bend_product = 0;
    D.bend_halftone = 0;
    D.bend_table = 0;
}

void opl_set_frequency(int16_t voice, int16_t note, int16_t key_on) {
    if (voice < 0 || voice > 8) return;  // the chip's nine channels
    // The note is remembered before the bend is added, so that opl_pitch_bend can send it again
    // with another bend.
    D.voice_note[voice] = uint8_t(note);
    D.voice_key_on[voice] = uint8_t(key_on);
    int32_t n = int32_t(note) + D.voice_halftone[voice];
    // Eight octaves of twelve notes are what the chip's 3-bit octave field can hold.
    if (n < 0) n = 0;
    if (n > 95) n = 95;
    uint16_t f = opl_fnum[D.voice_table[voice]][n % 12];
    opl_write(uint16_t(0xA0 + voice), uint16_t(f & 0xFF));
    // Key bit, octave and the top two bits of the frequency share this register. Note 48 without
    // bend is octave 4 with 343 (157h): A0h gets 57h and B0h gets 31h with the key on.
    opl_write(uint16_t(0xB0 + voice), uint16_t(((key_on ? 0x20 : 0) + ((n / 12) << 2) + ((f >> 8) & 3)) & 0xFF));
}

// Clears the channel's registers only; the remembered note and key state stay.
void opl_voice_off(int16_t voice) {
    if (voice < 0 || voice > 8) return;
    opl_write(uint16_t(0xA0 + voice), 0);
    opl_write(uint16_t(0xB0 + voice), 0);
}

void opl_note_on(int16_t voice, int16_t note) {
    if (!voice_ok(voice)) return;
    // Notes arrive an octave above the chip's numbering: 60 plays as 48, and those below 12 play
    // as 0.
    int16_t n = int16_t(note - 12);
    if (n < 0) n = 0;
    if (!percussion(voice)) {
        opl_set_frequency(voice, n, 1);
        return;
    }
    // Drums get their pitch with the key bit off, as the bit in BDh strikes them. Voice 8 also
    // tunes channel 7, seven semitones higher; voices 7, 9 and 10 leave the pitch alone.
    if (voice == 6) opl_set_frequency(6, n, 0);
    if (voice == 8) {
        opl_set_frequency(8, n, 0);
        opl_set_frequency(7, int16_t(n + 7), 0);
    }
    // A drum sounds when its bit goes from 0 to 1, so opl_note_off must come between two strokes
    // of the same drum.
    D.percussion_bits = uint8_t(D.percussion_bits | kPercussionBit[voice - 6]);
    write_bd();
}

void opl_note_off(int16_t voice) {
    if (!voice_ok(voice)) return;
    if (percussion(voice)) {
        D.percussion_bits = uint8_t(D.percussion_bits & ~kPercussionBit[voice - 6]);
        write_bd();
        return;
    }
    // The same pitch is sent with the key off, so the note fades by its release rate without a
    // jump.
    opl_set_frequency(voice, D.voice_note[voice], 0);
}

void opl_set_volume(int16_t voice, int16_t volume) {
    if (!voice_ok(voice)) return;
    if (volume > 127) volume = 127;
    // Below 0 is no volume the rule knows: the quietest.
    if (volume < 0) volume = 0;
    int16_t slot = percussion(voice) ? kPercussionSlot[voice - 6] : kVoiceCarrier[voice];
    // Kept for later: opl_write_slot scales the next timbre's level by it.
    D.slot_volume[slot] = uint8_t(volume);
    write_level(slot);
}

void opl_set_timbre(int16_t voice, const Timbre* timbre) {
    if (!voice_ok(voice) || !timbre) return;
    // 13 modulator words, 13 carrier words and the two waveforms, 56 bytes in all.
    int16_t w[28];
    memcpy(w, timbre, sizeof w);
    if (!percussion(voice)) {
        opl_set_slot_params(kVoiceModulator[voice], &w[0], w[26]);
        opl_set_slot_params(kVoiceCarrier[voice], &w[13], w[27]);
    } else if (voice == 6) {
        // The bass drum is the one drum with two slots; the others use only the modulator half of
        // the timbre.
        opl_set_slot_params(12, &w[0], w[26]);
        opl_set_slot_params(15, &w[13], w[27]);
    } else {
        opl_set_slot_params(kPercussionSlot[voice - 6], &w[0], w[26]);
    }
}

void opl_compute_bend(int16_t voice, int16_t bend) {
    // 8192 is the centre. The product divided by 8192 is the bend in 25ths of a semitone.
    int32_t t = int32_t(bend - 8192) * D.bend_range_x25;
    // The product includes the range, so an unchanged one means the last result still holds.
    if (t != D.bend_product) {
        int32_t e = t / 8192;
        int16_t halftone;
        int32_t fine;
        if (e >= 0) {
            halftone = int16_t(e / 25);
            fine = e % 25;
        } else {
            // The tables only raise the pitch, so a downward bend rounds to the semitone below and
            // comes back up. At range 1 a bend of 4096 gives -12 steps: halftone -1 and table 13.
            halftone = int16_t(-((24 - e) / 25));
            fine = (-e) % 25;
            if (fine != 0) fine = 25 - fine;
        }
        D.bend_product = t;
        D.bend_halftone = halftone;
        D.bend_table = uint8_t(fine);
    }
    D.voice_halftone[voice] = D.bend_halftone;
    D.voice_table[voice] = D.bend_table;
}

void opl_pitch_bend(int16_t voice, int16_t bend) {
    if (!voice_ok(voice)) return;
    // Voices 7 to 10 are drums here and take no bend; voice 6 does, its stored key state being
    // off.
    if (D.rhythm && voice > 6) return;
    if (bend > 16383) bend = 16383;
    opl_compute_bend(voice, bend);
    opl_set_frequency(voice, D.voice_note[voice], D.voice_key_on[voice]);
}

void opl_set_rhythm(int16_t on) {
    if (on) {
        // The three channels are silenced before the drums take them over, then 8 and 7 get their
        // starting pitch, seven semitones apart.
        opl_voice_off(6);
        opl_voice_off(7);
        opl_voice_off(8);
        opl_set_frequency(8, 24, 0);
        opl_set_frequency(7, 31, 0);
    }
    // Set before the defaults, which depend on the mode. They replace the timbres of all slots, so
    // timbres must be loaded after this call.
    D.rhythm = on ? 1 : 0;
    D.percussion_bits = 0;
    opl_apply_defaults();
    write_bd();
}

void opl_set_wave_select(int16_t on) {
    D.wave_select = on ? 0x20 : 0;
    // All waveforms return to 0; a slot's stored one reaches the chip again with its next
    // opl_write_slot.
    for (int s = 0; s < OPL_SLOTS; ++s) opl_write(uint16_t(0xE0 + opl_slot_offset[s]), 0);
    opl_write(0x01, D.wave_select);
}

// Held to 1 to 12 semitones. Voices already bent keep their pitch until the next bend.
void opl_set_bend_range(int16_t semitones) {
    if (semitones > 12) semitones = 12;
    if (semitones <= 0) semitones = 1;
    D.bend_range = semitones;
    D.bend_range_x25 = int16_t(semitones * 25);
}

void opl_set_depths(int16_t amplitude_depth, int16_t vibrato_depth, int16_t note_select) {
    D.amplitude_depth = amplitude_depth ? 1 : 0;
    D.vibrato_depth = vibrato_depth ? 1 : 0;
    D.note_select = note_select ? 1 : 0;
    write_bd();
    opl_write(0x08, D.note_select ? 0x40 : 0);
}

void opl_init() {
    // Volumes come first, because opl_set_rhythm writes every slot's level from them.
    for (uint8_t& v : D.slot_volume) v = 127;
    opl_build_tables();
    opl_set_rhythm(0);
    opl_set_depths(0, 0, 0);
    for (int16_t v = 0; v <= 8; ++v) opl_voice_off(v);
    opl_set_bend_range(1);
    opl_set_wave_select(1);
}

void opl_init_if_adlib() {
    if (lib_config.sound_flags & SOUND_ADLIB) opl_init();
}

uint8_t* song_load_file(const char* name) {
    uint8_t* p = file_load(name);
    if (p) {
        // A block given back and taken again: only the newest load counts.
        for (LoadedFile& f : loaded_files)
            if (f.data == p) f = LoadedFile{};
        loaded_files[loaded_next] = {p, file_loaded_size};
        loaded_next = uint8_t((loaded_next + 1) % 8);
    }
    return p;
}

bool song_has_timbre(int16_t n, const TimbreBank* bank) {
    if (!bank || n < 0 || n >= bank->count) return false;
    // A count that promises more timbres than the file holds gives none
    // past its end.
    const int32_t size = loaded_size(bank);
    // Bytes needed are counted to the timbre's end: with an offset of 8, timbre 2 needs a file of
    // 8 + 112 + 56 = 176 bytes. A bank of unknown size is judged by its count alone.
    return size < 0 || uint32_t(bank->offset) + 56u * uint32_t(n) + 56u <= uint32_t(size);
}

// The destination stays unchanged when the bank has no such timbre.
void song_get_timbre(int16_t n, Timbre* destination, const TimbreBank* bank) {
    if (!destination || !song_has_timbre(n, bank)) return;
    memcpy(destination, reinterpret_cast<const uint8_t*>(bank) + bank->offset + 56u * uint32_t(n), 56);
}

void opl_load_timbre(const char* name, Timbre* destination) {
    uint8_t* p = file_load(name);
    if (!p) return;
    // A file too short for its timbre gives none.
    if (file_loaded_size >= 58 && destination) memcpy(destination, p + 2, 56);
    mem_free(p);
}
