#include "orvlib/sound/sample.h"

#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

volatile uint8_t smp_playing = 0;
volatile uint16_t smp_passes = 0;
uint16_t smp_rate = 0;
uint16_t smp_standard_divisor = 0;
// The master volume's load value is full.
SmpEngine smp_engine = [] {
    SmpEngine e{};
    e.volume = 32767;
    return e;
}();
uint16_t snd_blaster_base = 0;
uint16_t smp_blaster_port = 0;

namespace {

SmpEngine& E = smp_engine;

// The DSP is ready within microseconds; a card that never is gets no byte.
constexpr int kDspWaitReads = 1000;
// A wait for the player gives up when its handler has not run for this
// long: it no longer gets the timer's interrupts, so it would never end.
constexpr uint64_t kStallPs = pc::kPsPerSecond;

bool sample_device() { return lib_config.sound_flags & (SOUND_SPEAKER | SOUND_DAC | SOUND_BLASTER); }

// Below 19 Hz the divisor does not fit in 16 bits: the timer's slowest
// rate, 65,536, comes nearest.
uint16_t divisor_of(uint32_t rate) {
    uint32_t d = 1193180u / rate;
    return d > 0xFFFFu ? 0 : uint16_t(d);
}
// Below 19 Hz the ratio would be 0 and the BIOS would never get its tick.
uint16_t ratio_of(uint32_t rate) {
    uint32_t r = rate * 10u / 182u;
    return r ? uint16_t(r) : 1;
}

// 32767 / denominator, at least 1; a denominator of 0 gives 1.
int16_t fade_step(int32_t denominator) {
    if (denominator == 0) return 1;
    int32_t s = 32767 / denominator;
    return int16_t(s < 1 ? 1 : s);
}

bool dsp_write(uint8_t v) {
    if (!smp_blaster_port) return false;
    for (int i = 0; i < kDspWaitReads; ++i) {
        if (!(pc::inb(smp_blaster_port) & 0x80)) {
            pc::outb(smp_blaster_port, v);
            return true;
        }
    }
    return false;
}

uint16_t converter_port() {
    if (lib_config.dac_port == -1) return 0x3E0;
    return pc::peekw(pc::bda(uint16_t(pc::kBdaLpt1 + (lib_config.dac_port == 2 ? 2 : 0))));
}

void immediate_stop() {
    bool on = pc::save_interrupts();
    pc::cli();
    // Back to the divisor that ran before the sample: the song's while one
    // plays, else the BIOS's (never start-up's calibration, which would
    // leave the time of day running fast).
    const uint16_t divisor = tmr_installed() ? tmr_state.divisor : 0;
    tmr_sample_link = nullptr;
    tmr_set_pit(divisor);
    if (smp_blaster_port) dsp_write(0xD3);
    smp_playing = 0;
    tmr_unhook(E.stub, E.below);
    pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03));
    pc::restore_interrupts(on);
}

void restart_pass() {
    E.count = 0;
    E.pos = E.start;
}

void load_pair(int16_t pair) {
    E.pair = pair;
    const int16_t* p = E.pairs + 2 * pair;
    Sample* s = E.table[p[0]];
    // A sample that did not load ends the sequence.
    if (!s || s->length == 0) {
        E.stop_due = 1;
        return;
    }
    E.repeat = uint16_t(p[1]);
    E.start = E.pos = pc::mem_at(pc::FarPtr::from_dword(s->data));
    E.length = uint16_t(s->length);
    E.count = 0;
    tmr_set_pit(s->divisor);
    E.ratio = s->ratio ? s->ratio : 1;
    E.accumulator = 0;
}

void next_pair() {
    const int16_t pair = int16_t(E.pair + 1);
    const int16_t count = E.pairs[2 * pair + 1];
    if (count == 0) {
        load_pair(0);
    } else if (count == -1) {
        E.stop_due = 1;
    } else {
        load_pair(pair);
    }
}

void pass_end() {
    smp_passes = uint16_t(smp_passes + 1u);
    if (E.envelope == SMP_FADE_OUT) {
        restart_pass();  // loops until the fade-out ends
    } else if (E.envelope == SMP_FADE_IN && E.repeat == 0xFFFF) {
        restart_pass();
    } else if (E.repeat == 0xFFFF) {
        E.stop_due = 1;
    } else if (--E.repeat != 0) {
        restart_pass();
    } else if (!E.sequence) {
        E.stop_due = 1;
    } else {
        next_pair();
    }
}

uint8_t fetch() {
    ++E.calls;
    uint8_t s = *E.pos++;
    E.count = uint16_t(E.count + 1u);
    if (E.count == E.length) pass_end();
    return s;
}

// The byte fetched at the end is put out as usual; the stop comes after
// it, so that the speaker's bit and the DSP's speaker end up off.
void finish(pc::Regs& r) {
    if (E.stop_due) {
        E.stop_due = 0;
        immediate_stop();
    }
    E.accumulator = uint16_t(E.accumulator + 1u);
    if (E.accumulator == E.ratio) {
        E.accumulator = 0;
        pc::chain(E.below, r);
    } else {
        pc::outb(0x20, 0x20);
    }
}

// The converter at a port the BIOS does not know (no second printer
// port) stays silent rather than writing to port 0.
void to_converter(uint8_t s) {
    if (E.dac_port) pc::outb(E.dac_port, uint8_t(s ^ 0x7F));
}

void converter_handler(pc::Regs& r) {
    to_converter(fetch());
    finish(r);
}

void scaled_handler(pc::Regs& r) {
    int32_t s = int8_t(fetch());
    if (E.volume != 32767) s = (s * E.volume * 2) >> 16;
    if (E.envelope == SMP_FADE_IN || E.envelope == SMP_FADE_IN_SEQUENCE || E.envelope == SMP_FADE_OUT) {
        s = (s * E.level * 2) >> 16;
        E.level = int16_t(uint16_t(uint16_t(E.level) + uint16_t(E.step)));
        if (E.level <= 0) {
            if (E.envelope == SMP_FADE_IN) {
                E.envelope = SMP_PLAIN;
            } else if (E.envelope == SMP_FADE_IN_SEQUENCE) {
                E.envelope = SMP_FADED_IN;
            } else {
                E.stop_due = 1;
                s = 0;
            }
        }
    }
    to_converter(uint8_t(s));
    finish(r);
}

void speaker_handler(pc::Regs& r) {
    const uint8_t v = uint8_t(fetch() ^ 0x7F);
    if (v >= E.threshold_high)
        pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x02));
    else if (v <= E.threshold_low)
        pc::outb(0x61, uint8_t(pc::inb(0x61) | 0x02));
    finish(r);
}

// Without a card (SOUND_BLASTER given by a word) the bytes go nowhere,
// with the passes timed as with one.
void blaster_handler(pc::Regs& r) {
    const uint8_t s = fetch();
    if (dsp_write(0x10)) dsp_write(uint8_t(s ^ 0x80));
    finish(r);
}

void tone_entry(const uint16_t* t) {
    E.tone = t;
    E.tone_frequency = uint32_t(t[0]) << 8;
    E.tone_left = t[1];
}

void tone_handler(pc::Regs& r) {
    ++E.calls;
    const uint32_t before = E.tone_frequency;
    if ((before >> 8) == 0) {
        snd_speaker_off();
    } else {
        E.tone_frequency = uint32_t(before + uint32_t(int32_t(int16_t(E.tone[2]))));
        const uint32_t hz = before >> 8;
        snd_speaker_tone(int16_t(hz > 0x7FFF ? 0x7FFF : hz));
    }
    if (E.tone_left != 0) {
        --E.tone_left;
    } else if (E.tone[3] == 0xFFFF) {
        E.stop_due = 1;
    } else {
        tone_entry(E.tone + 3);
    }
    finish(r);
}

pc::Handler handler_of(uint8_t mode) {
    switch (mode) {
    case SMP_CONVERTER: return converter_handler;
    case SMP_CONVERTER_SCALED: return scaled_handler;
    case SMP_SPEAKER: return speaker_handler;
    case SMP_BLASTER: return blaster_handler;
    default: return tone_handler;
    }
}

// Remembers the vector and puts the mode's handler in its place.
void install(uint8_t mode) {
    E.mode = mode;
    E.stub = pc::make_stub(handler_of(mode));
    E.below = pc::get_vector(8);
    pc::set_vector(8, E.stub);
    tmr_sample_link = &E.below;
    E.calls = 0;
    E.stop_due = 0;
    smp_playing = 1;
}

// Waits while still() holds and the player's handler runs.
template <class F>
void wait_while(F still) {
    uint32_t seen = E.calls;
    uint64_t since = pc::now_ps();
    while (still()) {
        pc::idle();
        if (E.calls != seen) {
            seen = E.calls;
            since = pc::now_ps();
        } else if (pc::now_ps() - since > kStallPs) {
            immediate_stop();
            return;
        }
    }
}

void wait_idle() {
    wait_while([] { return smp_playing != 0; });
}

// The output mode of a start, and whether its fades count.
uint8_t start_mode(const Sample* s, bool* fades) {
    const uint16_t f = lib_config.sound_flags;
    uint8_t mode = lib_config.speed_class == 0 ? SMP_CONVERTER : SMP_CONVERTER_SCALED;
    *fades = mode == SMP_CONVERTER_SCALED;
    if (f & SOUND_SPEAKER) {
        mode = SMP_SPEAKER;
        *fades = false;
        const uint8_t t = uint8_t(s->threshold);
        E.threshold = t;
        E.threshold_high = uint8_t(128 + t);
        E.threshold_low = uint8_t(128 - t);
    }
    if (f & SOUND_BLASTER) {
        mode = SMP_BLASTER;
        *fades = false;
        bool on = pc::save_interrupts();
        pc::cli();
        dsp_write(0xD1);
        pc::restore_interrupts(on);
    }
    return mode;
}

void change_rate(int16_t rate) {
    const uint16_t divisor = divisor_of(uint16_t(rate));
    const uint16_t ratio = ratio_of(uint16_t(rate));
    bool on = pc::save_interrupts();
    pc::cli();
    E.accumulator = uint16_t(int16_t(int32_t(E.accumulator) * ratio / (E.ratio ? E.ratio : 1)));
    E.ratio = ratio;
    tmr_set_pit(divisor);
    pc::restore_interrupts(on);
}

}  // namespace

void smp_install_hooks() {
    smp_rate_hook = smp_set_standard_divisor;
    smp_stop_hook = smp_stop;
}

void smp_set_standard_divisor(uint16_t divisor) { smp_standard_divisor = divisor; }

Sample* smp_load(const char* name) {
    if (!sample_device()) return nullptr;
    Sample* s = static_cast<Sample*>(mem_alloc(sizeof(Sample)));
    if (!s) return nullptr;
    uint8_t* f = file_load(name);
    if (!f) {
        mem_free(s);
        return nullptr;
    }
    const int32_t size = file_loaded_size;
    uint32_t length = 0;
    uint16_t rate = 0;
    if (size >= 6) {
        length = (uint32_t(f[1]) << 16) | (uint32_t(f[2]) << 8) | f[3];
        rate = uint16_t((f[4] << 8) | f[5]);
        // No more bytes than the file holds.
        if (length > uint32_t(size - 6)) length = uint32_t(size - 6);
    }
    // A rate of 0 cannot be played (no divisor), nor can a sample
    // without bytes: the file is refused as without a sample device.
    if (rate == 0 || length == 0) {
        mem_free(f);
        mem_free(s);
        return nullptr;
    }
    s->data = pc::far_of(f + 6).dword();
    s->length = length;
    s->divisor = divisor_of(rate);
    s->ratio = ratio_of(rate);
    s->rate = rate;
    s->threshold = f[0] == 0 ? 8 : uint16_t(f[0] & 0x7F);
    return s;
}

void smp_free(Sample* sample) {
    if (!sample_device() || !sample) return;
    uint8_t* data = pc::mem_at(pc::FarPtr::from_dword(sample->data));
    // Freed while it plays, its bytes would go on being read.
    if (smp_playing && E.start == data) immediate_stop();
    mem_free(data - 6);
    mem_free(sample);
}

void smp_play(Sample* sample, int16_t repeat, int16_t rate) {
    if (!sample_device()) {
        smp_playing = 0;
        return;
    }
    if (!sample) {
        if (smp_playing && rate > 0) change_rate(rate);
        return;
    }
    if (sample->length == 0) return;
    const uint16_t passes = repeat == 0 ? 32767 : uint16_t(repeat);
    uint16_t divisor, ratio, used;
    if (rate > 0) {
        divisor = divisor_of(uint16_t(rate));
        ratio = ratio_of(uint16_t(rate));
        used = uint16_t(rate);
    } else {
        divisor = sample->divisor;
        ratio = sample->ratio ? sample->ratio : 1;
        used = sample->rate;
    }
    smp_passes = 0;
    wait_idle();
    smp_rate = used;
    int16_t step = 0;
    if (rate < 0) step = fade_step(int32_t(uint32_t(-int32_t(rate)) * used / 10u));
    bool fades;
    const uint8_t mode = start_mode(sample, &fades);
    if (!fades) step = 0;
    bool on = pc::save_interrupts();
    pc::cli();
    E.ratio = ratio;
    E.start = E.pos = pc::mem_at(pc::FarPtr::from_dword(sample->data));
    E.length = uint16_t(sample->length);
    E.repeat = passes;
    E.envelope = step ? SMP_FADE_IN : SMP_PLAIN;
    E.level = 1;
    E.step = step;
    E.accumulator = 0;
    E.count = 0;
    E.sequence = 0;
    E.dac_port = converter_port();
    install(mode);
    tmr_set_pit(divisor);
    pc::restore_interrupts(on);
}

void smp_play_sequence(Sample* const* table, const int16_t* sequence, int16_t tenths) {
    if (!sample_device() || !table || !sequence) return;
    const Sample* first = table[sequence[0]];
    if (!first || first->length == 0) return;
    smp_rate = first->rate;
    int16_t step = 0;
    if (tenths) step = fade_step(int32_t(tenths) * first->rate / 10);
    wait_idle();
    bool fades;
    const uint8_t mode = start_mode(first, &fades);
    if (!fades) step = 0;
    bool on = pc::save_interrupts();
    pc::cli();
    E.table = table;
    E.pairs = sequence;
    E.dac_port = converter_port();
    E.envelope = step ? SMP_FADE_IN_SEQUENCE : SMP_PLAIN;
    E.level = 1;
    E.step = step;
    E.sequence = 1;
    smp_passes = 0;
    install(mode);
    load_pair(0);
    pc::restore_interrupts(on);
}

void smp_stop(int16_t tenths) {
    if (!smp_playing) return;
    int16_t step = 0;
    if (tenths) step = smp_rate == 0 ? 1 : fade_step(int32_t(tenths) * smp_rate / 10);
    const uint16_t f = lib_config.sound_flags;
    if (lib_config.speed_class == 0 || (f & SOUND_SPEAKER)) step = 0;
    if (f & SOUND_BLASTER) {
        step = 0;
        bool on = pc::save_interrupts();
        pc::cli();
        dsp_write(0xD3);
        pc::restore_interrupts(on);
    }
    // Only the scaled converter's handler fades: any other would loop
    // for ever waiting for the fade's end.
    if (E.mode != SMP_CONVERTER_SCALED) step = 0;
    if (step) {
        E.level = 32767;
        E.step = int16_t(-step);
        E.envelope = SMP_FADE_OUT;
    } else {
        immediate_stop();
    }
}

void smp_set_volume(int16_t volume) { E.volume = volume == -1 ? 32767 : volume; }

uint8_t* smp_position() { return const_cast<uint8_t*>(E.pos); }

void smp_wait_tick() {
    if (!smp_playing) return;
    const uint16_t passes = smp_passes;
    wait_while([passes] { return smp_playing != 0 && smp_passes == passes; });
}

void smp_play_tones(const uint16_t* list) {
    if (!list) return;
    wait_idle();
    bool on = pc::save_interrupts();
    pc::cli();
    tone_entry(list);
    E.ratio = 55;
    E.accumulator = 0;
    install(SMP_TONES);
    tmr_set_pit(1193);
    pc::restore_interrupts(on);
}

void smp_set_blaster_port(uint16_t port) { smp_blaster_port = port; }

void snd_detect_blaster() {
    for (uint16_t base = 0x210; base <= 0x260; base = uint16_t(base + 0x10)) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            pc::outb(uint16_t(base + 6), 1);
            pc::outb(uint16_t(base + 6), 0);
            for (int i = 0; i < 101; ++i)
                if (pc::inb(uint16_t(base + 0x0E)) & 0x80) break;
            if (pc::inb(uint16_t(base + 0x0A)) == 0xAA) {
                snd_blaster_base = base;
                lib_config.sound_detected |= SOUND_BLASTER;
                smp_set_blaster_port(uint16_t(base + 0x0C));
                return;
            }
        }
    }
}

void snd_speaker_tone(int16_t frequency) {
    if (lib_config.sound_flags == 0 || frequency <= 18) return;
    uint16_t divisor = uint16_t(1193181 / frequency);
    uint8_t gate = pc::inb(0x61);
    if ((gate & 0x03) == 0) {
        pc::outb(0x61, uint8_t(gate | 0x03));
        pc::outb(0x43, 0xB6);
    }
    pc::outb(0x42, uint8_t(divisor));
    pc::outb(0x42, uint8_t(divisor >> 8));
}

void snd_speaker_off() { pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03)); }
