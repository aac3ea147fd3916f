// The AdLib driver: the OPL2 chip at 388h/389h as eleven logical voices
// (nine melodic channels, or six and the five percussion instruments of
// rhythm mode) with notes, volumes, pitch bends and timbres, the presence
// test gx_init runs, and the timbre banks (.TBR) the songs take their
// timbres from. Everything known about the chip is held in the driver's
// own tables; no register is ever read back. The song sequencer is its
// only user while music plays.
#pragma once
#include <cstdint>

inline constexpr int OPL_SLOTS = 18;
inline constexpr int OPL_VOICES = 11;
inline constexpr int OPL_FNUM_TABLES = 25;

// An operator's parameters, in the order a timbre gives them.
struct OplSlotParams {
    uint8_t key_scale_level;    // bits 6-7 of 40h
    uint8_t multiplier;         // low 4 bits of 20h
    uint8_t feedback;           // bits 1-3 of C0h (modulators)
    uint8_t attack;             // high 4 bits of 60h
    uint8_t sustain_level;      // high 4 bits of 80h
    uint8_t sustaining;         // bit 5 of 20h
    uint8_t decay;              // low 4 bits of 60h
    uint8_t release;            // low 4 bits of 80h
    uint8_t output_level;       // 0 loudest .. 63, through the volume rule
    uint8_t amplitude_vibrato;  // bit 7 of 20h
    uint8_t frequency_vibrato;  // bit 6 of 20h
    uint8_t envelope_scaling;   // bit 4 of 20h
    uint8_t connection;         // 0 additive: bit 0 of C0h set
    uint8_t waveform;           // E0h while wave selection is on
};
static_assert(sizeof(OplSlotParams) == 14);

// 28 little-endian words of which the low bytes count: 0-12 the
// modulator's parameters, 13-25 the carrier's, 26 and 27 their waveforms.
struct __attribute__((packed)) Timbre {
    int16_t words[28];
};
static_assert(sizeof(Timbre) == 56);

// A .TBR file as loaded: the count and where timbre 0 starts.
struct __attribute__((packed)) TimbreBank {
    uint8_t unused[2];
    int16_t count;
    uint16_t offset;  // from the start of the file; timbre n at + 56 n
};

// What the driver holds about the chip and its voices.
struct OplDriver {
    OplSlotParams slots[OPL_SLOTS];
    uint8_t slot_volume[OPL_SLOTS];  // 0..127
    uint8_t voice_note[OPL_VOICES];  // as passed in, before the bend's offset
    uint8_t voice_key_on[OPL_VOICES];
    int16_t voice_halftone[OPL_VOICES];
    uint8_t voice_table[OPL_VOICES];  // which F-number table
    uint8_t rhythm;
    uint8_t percussion_bits;  // the low five bits of BDh
    uint8_t amplitude_depth, vibrato_depth, note_select;
    uint8_t wave_select;      // 20h when on
    int16_t bend_range;       // 1..12
    int16_t bend_range_x25;
    int32_t bend_product;     // the bend cache: the last product and its results
    int16_t bend_halftone;
    uint8_t bend_table;
};
extern OplDriver opl_state;
// The 25 F-number tables, one per twenty-fifth of a semitone.
extern uint16_t opl_fnum[OPL_FNUM_TABLES][12];

// Register constant tables: a slot's offset, whether it carries, its channel.
extern const uint8_t opl_slot_offset[OPL_SLOTS];
extern const uint8_t opl_slot_is_carrier[OPL_SLOTS];
extern const uint8_t opl_slot_channel[OPL_SLOTS];

void opl_write(uint16_t reg, uint16_t value);
void snd_detect_adlib();

void opl_init();
void opl_init_if_adlib();
void opl_set_rhythm(int16_t on);
void opl_set_wave_select(int16_t on);
void opl_set_bend_range(int16_t semitones);
void opl_set_depths(int16_t amplitude_depth, int16_t vibrato_depth, int16_t note_select);
void opl_set_timbre(int16_t voice, const Timbre* timbre);
void opl_set_volume(int16_t voice, int16_t volume);
void opl_pitch_bend(int16_t voice, int16_t bend);
// Notes are MIDI-style numbers; the driver plays note - 12.
void opl_note_on(int16_t voice, int16_t note);
void opl_note_off(int16_t voice);
void opl_set_frequency(int16_t voice, int16_t note, int16_t key_on);
void opl_voice_off(int16_t voice);

// The steps the routines above are made of.
void opl_write_slot(int16_t slot);
void opl_set_slot_params(int16_t slot, const int16_t* words13, int16_t waveform);
void opl_apply_defaults();
void opl_build_tables();
void opl_compute_bend(int16_t voice, int16_t bend);

// A file loaded whole into the main heap (timbre banks).
uint8_t* song_load_file(const char* name);
// Timbre n of the bank into destination, when the bank has it; otherwise
// nothing is copied.
void song_get_timbre(int16_t n, Timbre* destination, const TimbreBank* bank);
// Whether it has: n below the count, and for a bank song_load_file loaded,
// the timbre inside the file.
bool song_has_timbre(int16_t n, const TimbreBank* bank);
// A single-timbre file: 2 bytes, then one timbre.
void opl_load_timbre(const char* name, Timbre* destination);
