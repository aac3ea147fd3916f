// FM synthesis of the AdLib's OPL2 chip, at the chip's own rate of 49,716
// samples a second: eighteen operators in nine two-operator channels, the
// rhythm mode's five percussion sounds, envelopes, tremolo and vibrato,
// feedback, the two connections and the four waveforms. Written from the
// chip's public register description; the ports, the timers and the timing
// of writes belong to pc/sound/adlib.cpp, which owns the state below.
//
// The whole state is plain data so that it lives in the machine image and a
// note keeps sounding across an exec.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint32_t kOplRateHz = 49716;

// One operator: its running phase and envelope, and what its registers
// say, decoded when they are written.
struct OplOperator {
    uint32_t phase;        // one cycle is 2^21
    uint32_t inc;          // phase step per sample, before vibrato
    int32_t env;           // attenuation in 1/65536 of 0.1875 dB
    int32_t base_att;      // total level and key scaling, in 0.1875 dB
    int32_t sustain;       // sustain level, same units as env
    uint32_t attack_k;     // attack: share of (env + offset) removed per sample, 2^-32
    int32_t decay_step, release_step;
    int16_t out[2];        // the last two outputs, for feedback
    uint8_t stage;         // OplStage
    uint8_t key;           // bit 0 channel key-on, bit 1 rhythm key
    uint8_t wave;          // waveform in use (0 when selection is off)
    uint8_t flags;         // bit 0 tremolo, bit 1 vibrato, bit 2 sustained envelope
};

enum OplStage : uint8_t { kOplOff, kOplAttack, kOplDecay, kOplSustain, kOplRelease };

struct OplState {
    uint8_t regs[256];
    OplOperator op[18];    // in slot order: register offsets 0-5, 8-13, 16-21
    uint32_t am_phase;     // tremolo, 3.7 Hz
    uint32_t vib_phase;    // vibrato, 6.1 Hz
    uint32_t noise;        // rhythm noise, a 23-bit shift register
    uint32_t reserved;
};

// The chip after power-on: every register 0, every operator silent.
void opl_reset(OplState& s);
// A write to one of the chip's registers; registers the chip lacks are
// ignored, as the chip ignores them.
void opl_write(OplState& s, uint8_t reg, uint8_t value);
// Whether the chip can sound at all now (some operator's envelope is open).
bool opl_active(const OplState& s);
// The next n samples of the chip's output; one full-level channel swings
// about +-4,096.
void opl_generate(OplState& s, int32_t* out, uint32_t n);

// Register offset of slot 0..17, and the slots of channel 0..8.
inline constexpr uint8_t kOplSlotOffset[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13,
                                                16, 17, 18, 19, 20, 21};
inline constexpr int opl_modulator_slot(int channel) { return (channel / 3) * 6 + channel % 3; }
inline constexpr int opl_carrier_slot(int channel) { return opl_modulator_slot(channel) + 3; }

} // namespace pc
