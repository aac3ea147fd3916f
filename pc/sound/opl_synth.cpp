#include "pc/sound/opl_synth.h"

#include <cmath>
#include <cstring>

namespace pc {

static_assert(sizeof(OplOperator) % 4 == 0);

namespace {

constexpr int32_t kEnvMax = 511 << 16;          // 96 dB: silence
constexpr int32_t kAttackOffset = 16 << 16;     // shapes the attack's curve
constexpr uint32_t kAttackInstant = UINT32_MAX;

// Frequency multipliers, doubled so that the 1/2 is whole.
constexpr uint32_t kMult2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key scaling: attenuation in dB at block 7 by the top four bits of the
// F-number; each lower block takes off 6 dB.
constexpr double kKslDb[16] = {0.0,   9.0,    12.0,  13.875, 15.0,   16.125, 16.875, 17.625,
                               18.0,  18.75,  19.125, 19.5,  19.875, 20.25,  20.625, 21.0};
// Register bits 7-6: none, 3, 1.5 or 6 dB an octave.
constexpr double kKslShare[4] = {0.0, 0.5, 0.25, 1.0};

struct Tables {
    int16_t wave[4][1024];
    int16_t amp[1024];            // by attenuation in 0.1875 dB
    int32_t decay_step[64];       // by effective rate
    uint32_t attack_k[64];
    Tables() {
        for (int i = 0; i < 1024; ++i) {
            double s = std::sin(2.0 * M_PI * (i + 0.5) / 1024.0);
            int16_t v = int16_t(std::lround(4095.0 * s));
            int16_t a = int16_t(v < 0 ? -v : v);
            wave[0][i] = v;
            wave[1][i] = i < 512 ? v : 0;
            wave[2][i] = a;
            wave[3][i] = (i & 256) ? 0 : a;
            amp[i] = int16_t(std::lround(4096.0 * std::pow(10.0, -i * 0.1875 / 20.0)));
        }
        // Decay from 0 to 96 dB takes 39.28 s at rate 4 and halves with
        // every four rates; the attack takes 2.826 s at rate 4.
        for (int r = 0; r < 64; ++r) {
            int e = r > 60 ? 60 : r;
            double speed = double((4 + (e & 3)) << (e >> 2)) / 8.0;  // 1 at rate 4
            if (r == 0) {
                decay_step[r] = 0;
                attack_k[r] = 0;
                continue;
            }
            double decay_s = 39.28 / speed;
            decay_step[r] = int32_t(std::lround(double(kEnvMax) / (decay_s * kOplRateHz)));
            if (decay_step[r] < 1) decay_step[r] = 1;
            if (r >= 60) {
                attack_k[r] = kAttackInstant;
            } else {
                // (env + offset) shrinks exponentially from 527 to 16 units.
                double attack_s = 2.826 / speed;
                double k = std::log(527.0 / 16.0) / (attack_s * kOplRateHz);
                attack_k[r] = uint32_t(k * 4294967296.0);
            }
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

int channel_of_slot(int slot) { return (slot / 6) * 3 + (slot % 6) % 3; }

// Slot of a register offset 0..21, or -1 where the chip has no operator.
int slot_of_offset(int o) {
    if (o > 0x15 || (o & 7) > 5) return -1;
    return (o >> 3) * 6 + (o & 7);
}

uint32_t fnum_of(const OplState& s, int ch) {
    return s.regs[0xA0 + ch] | ((s.regs[0xB0 + ch] & 3u) << 8);
}
uint32_t block_of(const OplState& s, int ch) { return (s.regs[0xB0 + ch] >> 2) & 7u; }

int effective_rate(uint32_t rate, uint32_t rof) {
    if (rate == 0) return 0;
    uint32_t e = rate * 4 + rof;
    return int(e > 63 ? 63 : e);
}

// Everything an operator derives from its registers and its channel's.
void decode(OplState& s, int slot) {
    const Tables& t = tables();
    OplOperator& op = s.op[slot];
    int o = kOplSlotOffset[slot];
    int ch = channel_of_slot(slot);
    uint8_t r20 = s.regs[0x20 + o], r40 = s.regs[0x40 + o];
    uint8_t r60 = s.regs[0x60 + o], r80 = s.regs[0x80 + o];
    uint32_t fnum = fnum_of(s, ch), block = block_of(s, ch);

    op.inc = (fnum << block) * kMult2[r20 & 15];
    op.flags = uint8_t(((r20 >> 7) & 1) | (((r20 >> 6) & 1) << 1) | (((r20 >> 5) & 1) << 2));
    op.wave = (s.regs[0x01] & 0x20) ? uint8_t(s.regs[0xE0 + o] & 3) : 0;

    double ksl_db = kKslDb[fnum >> 6] - 6.0 * (7 - int(block));
    if (ksl_db < 0) ksl_db = 0;
    ksl_db *= kKslShare[r40 >> 6];
    op.base_att = int32_t((r40 & 63) * 4 + std::lround(ksl_db / 0.1875));

    uint32_t split = (s.regs[0x08] & 0x40) ? (fnum >> 8) & 1 : (fnum >> 9) & 1;
    uint32_t ksr = block * 2 + split;
    uint32_t rof = (r20 & 0x10) ? ksr : ksr >> 2;
    op.attack_k = t.attack_k[effective_rate(r60 >> 4, rof)];
    op.decay_step = t.decay_step[effective_rate(r60 & 15, rof)];
    op.release_step = t.decay_step[effective_rate(r80 & 15, rof)];
    uint32_t sl = r80 >> 4;
    op.sustain = int32_t((sl == 15 ? 31 : sl) * 16) << 16;  // 3 dB steps; 15 is 93 dB
}

void set_key(OplOperator& op, uint8_t bit, bool on) {
    bool was = op.key != 0;
    op.key = on ? uint8_t(op.key | bit) : uint8_t(op.key & ~bit);
    bool now = op.key != 0;
    if (now && !was) {
        op.phase = 0;
        op.stage = kOplAttack;
        if (op.attack_k == kAttackInstant) op.env = 0;
    } else if (!now && was && op.stage != kOplOff) {
        op.stage = kOplRelease;
    }
}

void step_envelope(OplOperator& op) {
    switch (op.stage) {
    case kOplAttack:
        if (op.attack_k == kAttackInstant)
            op.env = 0;
        else
            op.env -= int32_t((int64_t(op.env + kAttackOffset) * op.attack_k) >> 32);
        if (op.env <= 0) {
            op.env = 0;
            op.stage = kOplDecay;
        }
        break;
    case kOplDecay:
        op.env += op.decay_step;
        if (op.env >= op.sustain) {
            op.env = op.sustain;
            op.stage = kOplSustain;
        }
        break;
    case kOplSustain:
        if (op.flags & 4) break;
        [[fallthrough]];
    case kOplRelease:
        op.env += op.release_step;
        if (op.env >= kEnvMax) {
            op.env = kEnvMax;
            op.stage = kOplOff;
        }
        break;
    default: break;
    }
}

// The operator's amplitude now (0..4,096), tremolo included.
inline int32_t level(const OplOperator& op, int32_t am) {
    if (op.stage == kOplOff) return 0;
    int32_t att = (op.env >> 16) + op.base_att + ((op.flags & 1) ? am : 0);
    return att >= 1024 ? 0 : tables().amp[att];
}

inline int32_t output(const Tables& t, const OplOperator& op, int32_t amp, int32_t mod) {
    if (amp == 0) return 0;
    uint32_t idx = ((op.phase >> 11) + uint32_t(mod)) & 1023u;
    return (t.wave[op.wave][idx] * amp) >> 12;
}

inline void advance(OplOperator& op, int32_t vib) {
    uint32_t inc = op.inc;
    if (op.flags & 2) inc = uint32_t(int64_t(inc) + ((int64_t(inc) * vib) >> 16));
    op.phase = (op.phase + inc) & 0x1FFFFFu;
    step_envelope(op);
}

// A two-operator channel: modulator into carrier, or both added.
int32_t channel_out(const Tables& t, OplState& s, int ch, int32_t am) {
    OplOperator& m = s.op[opl_modulator_slot(ch)];
    OplOperator& c = s.op[opl_carrier_slot(ch)];
    if (m.stage == kOplOff && c.stage == kOplOff) return 0;
    uint8_t c0 = s.regs[0xC0 + ch];
    uint32_t fb = (c0 >> 1) & 7;
    // Feedback 7 shifts the modulator's phase by up to 4 pi, each step less
    // halves it; the carrier sees the modulator at the same 4 pi scale.
    int32_t fbmod = fb ? (int32_t(m.out[0]) + m.out[1]) >> (9 - fb) : 0;
    int32_t mo = output(t, m, level(m, am), fbmod);
    m.out[1] = m.out[0];
    m.out[0] = int16_t(mo);
    if (c0 & 1) return mo + output(t, c, level(c, am), 0);
    return output(t, c, level(c, am), mo >> 1);
}

} // namespace

void opl_reset(OplState& s) {
    memset(&s, 0, sizeof s);
    s.noise = 1;
    for (int i = 0; i < 18; ++i) {
        s.op[i].env = kEnvMax;
        s.op[i].stage = kOplOff;
        decode(s, i);
    }
}

void opl_write(OplState& s, uint8_t reg, uint8_t v) {
    int group = reg >> 5;
    if (group >= 1 && group <= 4) {
        int slot = slot_of_offset(reg & 0x1F);
        if (slot < 0) return;
        s.regs[reg] = v;
        decode(s, slot);
        return;
    }
    if (reg >= 0xE0) {
        int slot = slot_of_offset(reg - 0xE0);
        if (slot < 0) return;
        s.regs[reg] = v;
        decode(s, slot);
        return;
    }
    if ((reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8)) {
        int ch = reg & 0x0F;
        s.regs[reg] = v;
        int m = opl_modulator_slot(ch), c = opl_carrier_slot(ch);
        decode(s, m);
        decode(s, c);
        if (reg >= 0xB0) {
            bool on = v & 0x20;
            set_key(s.op[m], 1, on);
            set_key(s.op[c], 1, on);
        }
        return;
    }
    if (reg >= 0xC0 && reg <= 0xC8) {
        s.regs[reg] = v;
        return;
    }
    switch (reg) {
    case 0x01:
    case 0x08:
        s.regs[reg] = v;
        for (int i = 0; i < 18; ++i) decode(s, i);
        return;
    case 0x02:
    case 0x03:
    case 0x04:
        s.regs[reg] = v;  // the timers: pc/sound/adlib.cpp
        return;
    case 0xBD: {
        s.regs[reg] = v;
        bool rhythm = v & 0x20;
        // Bass drum 12+15, hi-hat 13, tom-tom 14, snare 16, cymbal 17.
        set_key(s.op[12], 2, rhythm && (v & 0x10));
        set_key(s.op[15], 2, rhythm && (v & 0x10));
        set_key(s.op[13], 2, rhythm && (v & 0x01));
        set_key(s.op[14], 2, rhythm && (v & 0x04));
        set_key(s.op[16], 2, rhythm && (v & 0x08));
        set_key(s.op[17], 2, rhythm && (v & 0x02));
        return;
    }
    default: return;  // no such register
    }
}

bool opl_active(const OplState& s) {
    for (const auto& op : s.op)
        if (op.stage != kOplOff) return true;
    return false;
}

void opl_generate(OplState& s, int32_t* out, uint32_t n) {
    const Tables& t = tables();
    uint8_t bd = s.regs[0xBD];
    bool rhythm = bd & 0x20;
    // Tremolo: 1 dB or 4.8 dB deep (in 0.1875 dB); vibrato 7 or 14 cents.
    int32_t am_depth = (bd & 0x80) ? 26 : 5;
    int32_t vib_depth = (bd & 0x40) ? 531 : 266;
    constexpr uint32_t kAmStep = uint32_t(3.7 * 4294967296.0 / kOplRateHz);
    constexpr uint32_t kVibStep = uint32_t(6.1 * 4294967296.0 / kOplRateHz);
    int melodic = rhythm ? 7 : 9;  // channel 6 stays two-operator as the bass drum
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t tri = s.am_phase >> 16;  // 0..65535
        tri = tri < 32768 ? tri * 2 : (65535 - tri) * 2;
        int32_t am = int32_t((uint64_t(tri) * uint32_t(am_depth)) >> 16);
        int32_t vib = (t.wave[0][s.vib_phase >> 22] * vib_depth) >> 12;
        s.am_phase += kAmStep;
        s.vib_phase += kVibStep;
        uint32_t bit = ((s.noise >> 22) ^ (s.noise >> 9)) & 1u;
        s.noise = ((s.noise << 1) | bit) & 0x7FFFFFu;

        int32_t sum = 0;
        for (int ch = 0; ch < melodic; ++ch) sum += channel_out(t, s, ch, am);
        if (rhythm) {
            const OplOperator& hh = s.op[13];
            const OplOperator& tom = s.op[14];
            const OplOperator& sd = s.op[16];
            const OplOperator& cy = s.op[17];
            uint32_t p13 = hh.phase >> 11, p17 = cy.phase >> 11;
            // Hi-hat and cymbal ring with a metallic mix of two phases;
            // the hi-hat and the snare add noise.
            uint32_t metal = ((p13 >> 7) ^ (p13 >> 2) ^ (p17 >> 5) ^ (p17 >> 3)) & 1u;
            int32_t a;
            if ((a = level(hh, am)) != 0) sum += ((metal ^ (s.noise & 1u)) ? a : -a) / 2;
            if ((a = level(sd, am)) != 0) sum += (((p13 >> 8) ^ s.noise) & 1u) ? a / 2 : -a / 2;
            sum += output(t, tom, level(tom, am), 0);
            if ((a = level(cy, am)) != 0) sum += (((p17 >> 5) ^ (p13 >> 7)) & 1u) ? a / 2 : -a / 2;
        }
        // A silent operator's phase is set again when its key comes on, so
        // only the ones sounding move on; the hi-hat's and the cymbal's
        // phases ring in the snare and the cymbal whether they sound or not.
        for (int k = 0; k < 18; ++k)
            if (s.op[k].stage != kOplOff || k == 13 || k == 17) advance(s.op[k], vib);
        out[i] = sum;
    }
}

} // namespace pc
