/*
 * Four built-in sound drivers answer the same numbered calls through a SoundCall: one silent, one
 * logging calls as text, one playing the OPL2 chip and one the PC speaker. sd_find picks one by
 * the name inside a driver image. Function 0 clears the state of the OPL2 and speaker drivers, so
 * it must come before any note; the recorder gets its state from its setup function instead. All
 * state is file-wide, so each driver exists once.
 */
#include "v32sim/engine/sound_driver.h"

#include "pc/core/bus.h"
#include "pc/core/memory.h"

#include <cstdio>
#include <cstring>

char sd_record_log[SD_LOG_BYTES];
uint32_t sd_record_length = 0;
uint32_t sd_record_dropped = 0;
uint32_t sd_record_calls[17] = {};

void sd_record_clear() {
    sd_record_length = 0;
    sd_record_dropped = 0;
    // The log stays a terminated string even when it is empty.
    sd_record_log[0] = 0;
    for (uint32_t& c : sd_record_calls) c = 0;
}

namespace {

// ---- The silent driver ----

int32_t nld_entry(SoundCall& c) {
    // In the recorder's field order, function 0 answers data number 0xFF, 16 voices, device 6 and
    // no effects, and function 1 the range 0 to 15. Other calls leave c.r alone.
    if (c.fn == 0) {
        c.r[0] = 0xFF, c.r[1] = 16, c.r[2] = 6, c.r[3] = 0;
    } else if (c.fn == 1) {
        c.r[0] = 0, c.r[1] = 15;
    }
    return 0;
}
void no_setup(const uint8_t*) {}

// ---- The recording driver ----

struct RecorderState {
    uint8_t device_id, voices, effects, polls, data_number, first, last;
    uint8_t polled;   // polls of the running effect
    uint8_t global;
} rec;

void rec_setup(const uint8_t* image) {
    // Seven bytes from offset 16 configure the recorder, so the image must be at least 23 bytes
    // long. The poll count and the global value start again at 0.
    const uint8_t* s = image + 16;
    rec = RecorderState{s[0], s[1], s[2], s[3], s[4], s[5], s[6], 0, 0};
}

void rec_line(const SoundCall& c) {
    // The inputs each function takes.
    static constexpr uint8_t kNumbers[17] = {0, 0, 0, 0, 3, 3, 3, 3, 2, 2, 3, 1, 1, 1, 2, 0, 1};
    static constexpr bool kPointer[17] = {false, true,  false, false, false, false, false, false, false,
                                          false, false, false, false, false, true,  true,  false};
    char line[64];
    // A line is the function number, its numeric inputs, then a pointer for functions 1, 14 and
    // 15. A note on may read "5 0 60 100".
    int at = std::snprintf(line, sizeof line, "%u", unsigned(c.fn));
    for (int i = 0; i < kNumbers[c.fn]; ++i) at += std::snprintf(line + at, sizeof line - size_t(at), " %ld", long(c.a[i]));
    if (kPointer[c.fn]) {
        if (!c.p) {
            at += std::snprintf(line + at, sizeof line - size_t(at), " @0");
        } else if (pc::in_image(c.p)) {
            pc::FarPtr f = pc::far_of(c.p);
            at += std::snprintf(line + at, sizeof line - size_t(at), " @%04X:%04X", f.seg, f.off);
        } else {
            at += std::snprintf(line + at, sizeof line - size_t(at), " @host");
        }
    }
    line[at++] = '\n';
    // The extra byte is for the terminator. A line that does not fit is dropped whole and counted,
    // though a shorter one may still fit later.
    if (sd_record_length + uint32_t(at) + 1 > SD_LOG_BYTES) {
        ++sd_record_dropped;
        return;
    }
    std::memcpy(sd_record_log + sd_record_length, line, size_t(at));
    sd_record_length += uint32_t(at);
    sd_record_log[sd_record_length] = 0;
}

int32_t rec_entry(SoundCall& c) {
    // Must come first: the call counters and the tables in rec_line have 17 entries.
    if (c.fn > 16) return 0;
    ++sd_record_calls[c.fn];
    rec_line(c);
    switch (c.fn) {
    case 0:
        c.r[0] = rec.data_number, c.r[1] = rec.voices, c.r[2] = rec.device_id, c.r[3] = rec.effects;
        break;
    case 1: c.r[0] = rec.first, c.r[1] = rec.last; break;
    case 11: {
        // The answer is the value before the change; 0xFF reads it without changing it.
        int32_t was = rec.global;
        if (c.a[0] != 0xFF) rec.global = uint8_t(c.a[0]);
        return was;
    }
    case 14: rec.polled = 0; break;
    // With polls at 3, two calls report nothing and the third sets c.r[1], or c.r[0] when c.a[0]
    // is not zero. With 0 or 1, each poll reports.
    case 16:
        // Done at the n-th poll; a looping effect restarts there instead.
        if (++rec.polled >= rec.polls) {
            rec.polled = 0;
            if (c.a[0]) c.r[0] = 1;
            else c.r[1] = 1;
        }
        break;
    default: break;
    }
    return 0;
}

// ---- The AdLib driver: OPL2 at 388h ----

constexpr uint16_t kOpl = 0x388;
constexpr int kOplVoices = 9;
// Register offset of each voice's modulator; the carrier lies 3 higher, so voice 3 uses 8 and 11.
constexpr uint8_t kOperator[kOplVoices] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
// F-numbers of C to B: at block k / 12 - 1 they give key k (A = 440 Hz).
constexpr uint16_t kFnum[13] = {345, 365, 387, 410, 435, 460, 488, 517, 547, 580, 615, 651, 690};
// Bytes 0 to 4 go to the modulator's registers 20h, 40h, 60h, 80h and E0h, bytes 5 to 9 to the
// carrier's, and byte 10 to C0h.
constexpr int kTimbreBytes = 11;
constexpr int kTimbres = 16;
// A sine: the carrier alone.
constexpr uint8_t kSine[kTimbreBytes] = {0x01, 0x3F, 0xF0, 0x77, 0x00, 0x01, 0x00, 0xF0, 0x77, 0x00, 0x00};

// age is the clock value at note on, so a smaller one means an older note. It is not updated at
// note off.
struct AdlVoice {
    uint8_t on, channel, key, velocity;
    uint16_t age;
};
// bend is a 14-bit value with its centre at 0x2000.
struct AdlChannel {
    uint8_t program, volume, sustain;
    uint16_t bend;
};
struct AdlState {
    uint8_t bank[kTimbres][kTimbreBytes];
    uint8_t timbres;
    AdlVoice voice[kOplVoices];
    AdlChannel channel[16];
    uint16_t clock;
    uint8_t level;  // 0 to 15
} adl;

// The chip needs a short pause after the register number and a longer one after the data; the port
// reads provide it.
void opl(uint8_t reg, uint8_t value) {
    pc::outb(kOpl, reg);
    for (int i = 0; i < 6; ++i) pc::inb(kOpl);
    pc::outb(kOpl + 1, value);
    for (int i = 0; i < 35; ++i) pc::inb(kOpl);
}

void adl_reset() {
    std::memset(&adl, 0, sizeof adl);
    std::memcpy(adl.bank[0], kSine, kTimbreBytes);
    // timbres is a divisor when a program is looked up, so it must never be 0.
    adl.timbres = 1;
    adl.level = 15;
    for (AdlChannel& c : adl.channel) c = AdlChannel{0, 127, 0, 0x2000};
}

void adl_frequency(int v, bool on) {
    const AdlVoice& a = adl.voice[v];
    // Pitch in 4096ths of a semitone, so the bend spans two semitones either way. Key 69 at centre
    // bend gives note 69, F-number 580 and block 4, which is 440 Hz.
    int32_t pitch = int32_t(a.key) * 4096 + (int32_t(adl.channel[a.channel].bend) - 0x2000);
    if (pitch < 0) pitch = 0;
    const int note = pitch >> 12, frac = pitch & 4095;
    const int n = note % 12;
    // Interpolates towards the next semitone; the thirteenth table entry serves B.
    int32_t fnum = kFnum[n] + (kFnum[n + 1] - kFnum[n]) * frac / 4096;
    int block = note / 12 - 1;
    // The chip has blocks 0 to 7 only. Outside them the octave moves into the F-number: keys 0 to
    // 11 start at block -1 and halve it once. The upper end is capped at the register's 10 bits.
    for (; block < 0; ++block) fnum >>= 1;
    for (; block > 7; --block) fnum <<= 1;
    if (fnum > 1023) fnum = 1023;
    opl(uint8_t(0xA0 + v), uint8_t(fnum));
    // Bit 5 is key on, then come the block and the top two F-number bits. Key 69 sounding writes
    // 0x44 above and 0x32 here. A note off repeats the pitch so that the release does not jump.
    opl(uint8_t(0xB0 + v), uint8_t((on ? 0x20 : 0) | (block << 2) | (fnum >> 8)));
}

// The carrier's level: the timbre's, attenuated by the channel's volume,
// the velocity and the device level.
void adl_level(int v) {
    const AdlVoice& a = adl.voice[v];
    const uint8_t* t = adl.bank[adl.channel[a.channel].program % adl.timbres];
    // Volume 100, velocity 64 and level 15 give 50, so (127 - 50) / 2 = 38 is added to the
    // timbre's attenuation. In this register 63 is the quietest, and the top two bits are the
    // timbre's key scaling.
    const uint32_t loud = uint32_t(adl.channel[a.channel].volume) * a.velocity * adl.level / (127u * 15u);
    uint32_t atten = (t[6] & 0x3F) + (127 - (loud > 127 ? 127 : loud)) / 2;
    if (atten > 63) atten = 63;
    opl(uint8_t(0x40 + kOperator[v] + 3), uint8_t((t[6] & 0xC0) | atten));
}

void adl_timbre(int v) {
    const uint8_t* t = adl.bank[adl.channel[adl.voice[v].channel].program % adl.timbres];
    static constexpr uint8_t kRegs[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (int i = 0; i < 5; ++i) {
        opl(uint8_t(kRegs[i] + kOperator[v]), t[i]);
        // The carrier's 40h register is left to adl_level, which adds volume and velocity.
        if (i != 1) opl(uint8_t(kRegs[i] + kOperator[v] + 3), t[5 + i]);
    }
    opl(uint8_t(0xC0 + v), t[10]);
    adl_level(v);
}

void adl_note_off(int ch, int key) {
    for (int v = 0; v < kOplVoices; ++v) {
        AdlVoice& a = adl.voice[v];
        // A negative key releases all sounding notes of the channel.
        if (a.on && a.channel == ch && (key < 0 || a.key == key)) {
            a.on = 0;
            adl_frequency(v, false);
        }
    }
}

void adl_note_on(int ch, uint8_t key, uint8_t velocity) {
    // A free voice, else the one sounding longest.
    int pick = -1;
    // Of the free voices, the one whose note began earliest is taken, which tends to spare fresh
    // release tails.
    for (int v = 0; v < kOplVoices; ++v)
        if (!adl.voice[v].on && (pick < 0 || adl.voice[v].age < adl.voice[pick].age)) pick = v;
    if (pick < 0) {
        pick = 0;
        for (int v = 1; v < kOplVoices; ++v)
            if (adl.voice[v].age < adl.voice[pick].age) pick = v;
        adl.voice[pick].on = 0;
        // The envelope restarts only when key on goes from 0 to 1, so the stolen voice is released
        // first.
        adl_frequency(pick, false);
    }
    adl.voice[pick] = AdlVoice{1, uint8_t(ch), key, velocity, ++adl.clock};
    // The timbre reads the voice's channel and velocity, so the voice is filled in before this;
    // key on comes last, once the sound is set.
    adl_timbre(pick);
    adl_frequency(pick, true);
}

int32_t adl_entry(SoundCall& c) {
    const int ch = int(c.a[0] & 15);
    switch (c.fn) {
    case 0:
        adl_reset();
        opl(0x01, 0x20);  // the waveform select on
        for (int v = 0; v < kOplVoices; ++v) opl(uint8_t(0xB0 + v), 0);
        c.r[0] = 0, c.r[1] = kOplVoices, c.r[2] = 2, c.r[3] = 0;
        break;
    case 1:
        // The first byte counts the timbres, 11 bytes each follow, and those past 16 are ignored.
        // A null pointer or a count of 0 keeps the present bank.
        if (const auto* d = static_cast<const uint8_t*>(c.p)) {
            const int n = d[0] > kTimbres ? kTimbres : d[0];
            for (int i = 0; i < n; ++i) std::memcpy(adl.bank[i], d + 1 + i * kTimbreBytes, kTimbreBytes);
            if (n) adl.timbres = uint8_t(n);
        }
        c.r[0] = 0, c.r[1] = 15;
        break;
    case 2:
        for (int v = 0; v < kOplVoices; ++v) {
            adl.voice[v].on = 0;
            opl(uint8_t(0xB0 + v), 0);
        }
        break;
    case 12:
        if (c.a[0] != 0xFF) adl.level = uint8_t(c.a[0] & 15);
        break;
    case 4: adl_note_off(ch, int(c.a[1])); break;
    case 5: adl_note_on(ch, uint8_t(c.a[1]), uint8_t(c.a[2])); break;
    case 7:
        // Controller 7 is volume and is applied at once to sounding voices; 123 is all notes off.
        if (c.a[1] == 7) {
            adl.channel[ch].volume = uint8_t(c.a[2]);
            for (int v = 0; v < kOplVoices; ++v)
                if (adl.voice[v].on && adl.voice[v].channel == ch) adl_level(v);
        } else if (c.a[1] == 123) {
            adl_note_off(ch, -1);
        }
        break;
    case 8: adl.channel[ch].program = uint8_t(c.a[1]); break;
    case 10:
        // Two 7-bit halves, the high one in c.a[2]: 64 and 0 give the centre, 0x2000.
        adl.channel[ch].bend = uint16_t((c.a[2] & 0x7F) << 7 | (c.a[1] & 0x7F));
        for (int v = 0; v < kOplVoices; ++v)
            if (adl.voice[v].on && adl.voice[v].channel == ch) adl_frequency(v, true);
        break;
    default: break;
    }
    return 0;
}

// ---- The speaker: the highest note sounding ----

constexpr int kHeld = 32;
// The first count entries of both arrays are the held keys, in no fixed order.
struct StdState {
    uint8_t channel[kHeld], key[kHeld];
    int count;
    uint8_t playing;  // the key sounding, 0 none
} spk;

// C4 to B4 in thousandths of a hertz.
constexpr uint32_t kMilliHz[12] = {261626, 277183, 293665, 311127, 329628, 349228,
                                   369994, 391995, 415305, 440000, 466164, 493883};

void std_update() {
    uint8_t top = 0;
    for (int i = 0; i < spk.count; ++i)
        if (spk.key[i] > top) top = spk.key[i];
    // Leaving the timer alone when the top key is unchanged keeps the tone unbroken.
    if (top == spk.playing) return;
    spk.playing = top;
    if (!top) {
        // Bits 0 and 1 gate timer channel 2 and connect it to the speaker; the other bits must be
        // kept.
        pc::outb(0x61, uint8_t(pc::inb(0x61) & ~3));
        return;
    }
    // Key k sounds at the C4 octave's frequency times 2^(k / 12 - 5).
    const uint64_t f = uint64_t(kMilliHz[top % 12]) << (top / 12);
    // The frequency is in thousandths of a hertz times 32, so the clock is scaled alike. Key 69
    // gives 2711. The limits below fit the result to the 16-bit counter.
    uint64_t div = 1193182ull * 1000 * 32 / f;
    if (div < 1) div = 1;
    if (div > 65535) div = 65535;
    // Selects channel 2 as a square wave, loaded low byte first, so the next two writes must keep
    // their order.
    pc::outb(0x43, 0xB6);
    pc::outb(0x42, uint8_t(div));
    pc::outb(0x42, uint8_t(div >> 8));
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 3));
}

void std_release(int ch, int key) {
    for (int i = 0; i < spk.count;)
        if (spk.channel[i] == ch && (key < 0 || spk.key[i] == key)) {
            // The last entry fills the gap, and i stays put so that the moved entry is tested too.
            --spk.count;
            spk.channel[i] = spk.channel[spk.count];
            spk.key[i] = spk.key[spk.count];
        } else {
            ++i;
        }
}

int32_t std_entry(SoundCall& c) {
    const int ch = int(c.a[0] & 15);
    switch (c.fn) {
    case 0:
        spk = StdState{};
        c.r[0] = 0xFF, c.r[1] = 16, c.r[2] = 0, c.r[3] = 0;
        break;
    case 1: c.r[0] = 0, c.r[1] = 15; break;
    case 2:
        spk.count = 0;
        std_update();
        break;
    case 4: std_release(ch, int(c.a[1])), std_update(); break;
    case 5:
        // Removing the key first keeps a repeated note on from holding it twice. With 32 keys
        // held, a new one is dropped.
        std_release(ch, int(c.a[1]));
        if (spk.count < kHeld) {
            spk.channel[spk.count] = uint8_t(ch);
            spk.key[spk.count] = uint8_t(c.a[1]);
            ++spk.count;
        }
        std_update();
        break;
    case 7:
        if (c.a[1] == 123) std_release(ch, -1), std_update();
        break;
    default: break;
    }
    return 0;
}

constexpr BuiltinSoundDriver kDrivers[] = {
    {"nld", nld_entry, no_setup},
    {"adl", adl_entry, no_setup},
    {"std", std_entry, no_setup},
    {"recorder", rec_entry, rec_setup},
};

}  // namespace

const BuiltinSoundDriver* sd_find(const uint8_t* image, uint32_t bytes) {
    // The length is tested before the header is read, and the image's own length in bytes 6 and 7,
    // low byte first, may not exceed the bytes given.
    if (!image || bytes < SD_MIN_IMAGE) return nullptr;
    if (std::memcmp(image, SD_MAGIC, 4) != 0 || image[4] != SD_VERSION) return nullptr;
    if (uint32_t(image[6] | (image[7] << 8)) > bytes) return nullptr;
    // One byte longer than the field, so a name that fills it is still terminated for strcmp.
    char name[SD_NAME + 1] = {};
    std::memcpy(name, image + 8, SD_NAME);
    for (const BuiltinSoundDriver& d : kDrivers)
        if (std::strcmp(d.name, name) == 0) return &d;
    return nullptr;
}
