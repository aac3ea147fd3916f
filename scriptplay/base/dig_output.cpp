#include "scriptplay/base/dig_output.h"

#include "scriptplay/base/timer.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

uint8_t pcm_state = 0;
uint16_t pcm_done_count = 0;
uint8_t pcm_list_looped = 0;
uint16_t speed_flag = 1;
uint16_t pcm_rate = 0;
uint16_t dac_port = 0;
uint8_t pcm_dma_stalled = 0;
uint8_t pcm_dma_running = 0;

namespace {

pc::FarPtr sample_start, sample_ptr;
uint32_t sample_length = 0, sample_pos = 0;
uint16_t repeat_left = 0;
uint8_t method = 0;
uint8_t single = 1;
uint8_t tick_off = 0;
uint8_t fade_state = 0;
int16_t fade_volume = 0, fade_step = 0;
uint16_t volume = 32767;
uint8_t thresholds[3] = {8, 0x88, 0x78};
uint16_t sb_port = 0x22C;
pc::FarPtr list_table, list_entries;
uint16_t list_index = 0;
pc::FarPtr chain_target;

void program_channel0(uint16_t divisor) {
    pc::outb(0x43, 0x36);
    pc::outb(0x40, uint8_t(divisor));
    pc::outb(0x40, uint8_t(divisor >> 8));
}

void stop_output() {
    bool on = pc::save_interrupts();
    pc::cli();
    program_channel0(tick_off ? 0xFFFF : TICK_DIVISOR);
    pcm_state = 0;
    tick_period_us = 1000;
    pc::set_vector(8, chain_target);
    pc::outb(0x61, uint8_t(pc::inb(0x61) & ~0x03));
    pc::outb(0x43, 0xB6);
    if (tick_off) tick_vector_restore();
    pc::restore_interrupts(on);
}

DigListEntry list_entry(uint16_t i) {
    pc::FarPtr p = list_entries + int32_t(uint32_t(i) * 4u);
    return DigListEntry{pc::peekw(p), pc::peekw(p + 2)};
}

DigSampleRecord sample_record(uint16_t index) {
    pc::FarPtr r = pc::FarPtr::from_dword(pc::peekd(list_table + int32_t(uint32_t(index) * 4u)));
    return DigSampleRecord{pc::peekw(r), pc::peekw(r + 2), pc::peekd(r + 4), pc::peekw(r + 8)};
}

void begin_play(pc::FarPtr data, uint32_t length, uint16_t repeat) {
    sample_start = sample_ptr = data;
    sample_length = length;
    sample_pos = 0;
    repeat_left = repeat;
}

void restart() {
    sample_ptr = sample_start;
    sample_pos = 0;
}

// The list's next entry after the current one's plays; false at its end.
bool next_entry() {
    list_index = uint16_t(list_index + 1u);
    DigListEntry e = list_entry(list_index);
    if (e.repeat == 0) {
        pcm_list_looped = 1;
        list_index = 0;
        e = list_entry(0);
        // A list whose first entry loops back or ends at once has nothing
        // to play: it ends instead of spinning here.
        if (e.repeat == 0) return false;
    }
    if (e.repeat == 0xFFFF) return false;
    DigSampleRecord s = sample_record(e.index);
    // A sample of length 0 would never reach its end.
    if (s.length == 0) return false;
    begin_play(pc::FarPtr(s.data_seg, s.data_off), s.length, e.repeat);
    program_channel0(s.divisor);
    return true;
}

// 16-bit signed scaling: the high half of the doubled 32-bit product.
int16_t scale(int16_t v, int16_t by) {
    uint32_t doubled = uint32_t(int32_t(v) * int32_t(by)) << 1;
    return int16_t(uint16_t(doubled >> 16));
}

int16_t apply_fade(int16_t v) {
    if (fade_state != DIG_FADE_OUT && fade_state != DIG_FADE_IN && fade_state != DIG_FADE_IN_LIST)
        return v;
    v = scale(v, fade_volume);
    fade_volume = int16_t(uint16_t(uint16_t(fade_volume) + uint16_t(fade_step)));
    if (fade_volume <= 0) {
        if (fade_state == DIG_FADE_IN)
            fade_state = DIG_FADE_NONE;
        else if (fade_state == DIG_FADE_IN_LIST)
            fade_state = DIG_FADE_LIST_DONE;
        else
            stop_output();
    }
    return v;
}

void out_dac(uint8_t value) {
    uint8_t v = uint8_t(value ^ 0x7F);
    if (dac_port == 0x389) v = uint8_t(v >> 3);
    pc::outb(dac_port, v);
}

// The DSP's write port, polled at most 25,536 times: a card that stops
// answering ends the output instead of holding the interrupt for ever.
bool sb_write(uint8_t v) {
    for (uint16_t n = 40000; pc::inb(sb_port) & 0x80; ++n) {
        if (n == 0xFFFF) {
            if (pcm_state == 1) stop_output();
            return false;
        }
    }
    pc::outb(sb_port, v);
    return true;
}

void out_sb(uint8_t value) {
    if (sb_write(0x10)) sb_write(uint8_t(value ^ 0x80));
}

void irq_dac(pc::Regs& r) {
    out_dac(dig_next_byte());
    pc::chain(chain_target, r);
}

void irq_dac_volume(pc::Regs& r) {
    int16_t v = int8_t(dig_next_byte());
    if (volume != 32767) v = scale(v, int16_t(volume));
    v = apply_fade(v);
    out_dac(uint8_t(v));
    pc::chain(chain_target, r);
}

void irq_speaker(pc::Regs& r) {
    uint8_t v = uint8_t(dig_next_byte() ^ 0x7F);
    // The byte that ended the output must not switch the speaker back on
    // after the stop switched it off.
    if (pcm_state != 1) {
        pc::chain(chain_target, r);
        return;
    }
    uint8_t b = pc::inb(0x61);
    if (v >= thresholds[1])
        pc::outb(0x61, uint8_t(b & ~0x02));
    else if (v <= thresholds[2])
        pc::outb(0x61, uint8_t(b | 0x02));
    pc::chain(chain_target, r);
}

void irq_sb(pc::Regs& r) {
    out_sb(dig_next_byte());
    pc::chain(chain_target, r);
}

void irq_sb_fade(pc::Regs& r) {
    int16_t v = int8_t(dig_next_byte());
    out_sb(uint8_t(apply_fade(v)));
    pc::chain(chain_target, r);
}

pc::Handler method_handler(uint8_t m) {
    switch (m) {
    case DIG_DAC: return irq_dac;
    case DIG_DAC_VOLUME: return irq_dac_volume;
    case DIG_SPEAKER: return irq_speaker;
    case DIG_SB: return irq_sb;
    case DIG_SB_FADE: return irq_sb_fade;
    default: return nullptr;
    }
}

bool method_fades(uint8_t m) { return m == DIG_DAC_VOLUME || m == DIG_SB_FADE; }

void install(uint8_t m, uint16_t divisor) {
    if (tick_off) tick_vector_own();
    // A start over a running output keeps the chain it found, so that the
    // handler never chains to itself.
    if (pcm_state != 1) chain_target = pc::get_vector(8);
    method = m;
    pc::set_vector(8, pc::make_stub(method_handler(m)));
    pcm_state = 1;
    pc::cli();
    program_channel0(divisor);
    pc::sti();
}

}  // namespace

void dig_start(uint16_t divisor, int16_t stop_step, pc::FarPtr sample, uint32_t length,
               uint16_t repeat, int16_t fade_in_step, uint8_t m) {
    if (divisor == 0) {
        if (pcm_state != 1) return;
        if (stop_step > 0 && method_fades(method)) {
            // A fade-out goes down from where a running fade-in stands,
            // else from full volume, by the step each sample.
            if (fade_state != DIG_FADE_IN && fade_state != DIG_FADE_IN_LIST) fade_volume = 32767;
            fade_step = int16_t(0 - stop_step);
            fade_state = DIG_FADE_OUT;
            return;
        }
        stop_output();
        return;
    }
    // A sample of length 0 would never reach its end: it does not start.
    if (length == 0 || method_handler(m) == nullptr) return;
    begin_play(sample, length, repeat);
    single = 1;
    if (fade_in_step != 0) {
        fade_state = DIG_FADE_IN;
        fade_volume = 1;
        fade_step = fade_in_step;
    } else {
        fade_state = DIG_FADE_NONE;
    }
    install(m, divisor);
}

void dig_start_list(pc::FarPtr table, pc::FarPtr list, int16_t fade_flag, int16_t fade_in_step,
                    uint8_t m, uint16_t divisor) {
    if (method_handler(m) == nullptr) return;
    list_table = table;
    list_entries = list;
    list_index = 0;
    DigListEntry e = list_entry(0);
    if (e.repeat == 0 || e.repeat == 0xFFFF) return;
    DigSampleRecord s = sample_record(e.index);
    if (s.length == 0) return;
    begin_play(pc::FarPtr(s.data_seg, s.data_off), s.length, e.repeat);
    single = 0;
    if (fade_flag) {
        fade_state = DIG_FADE_IN_LIST;
        fade_volume = 1;
        fade_step = fade_in_step;
    } else {
        fade_state = DIG_FADE_NONE;
    }
    install(m, divisor);
}

uint8_t dig_next_byte() {
    uint8_t b = pc::peekb(sample_ptr);
    sample_ptr.off = uint16_t(sample_ptr.off + 1u);
    // The pointer's offset stays below 32, so that a sample longer than a
    // segment is read by moving the segment.
    if (sample_ptr.off >= 32) {
        sample_ptr.off = uint16_t(sample_ptr.off - 16u);
        sample_ptr.seg = uint16_t(sample_ptr.seg + 1u);
    }
    sample_pos = sample_pos + 1u;
    if (sample_pos != sample_length || pcm_state != 1) return b;
    pcm_done_count = uint16_t(pcm_done_count + 1u);
    if (fade_state == DIG_FADE_OUT || (fade_state == DIG_FADE_IN && single && repeat_left == 0xFFFF)) {
        restart();
        return b;
    }
    if (repeat_left == 0xFFFF) {
        stop_output();
        return b;
    }
    repeat_left = uint16_t(repeat_left - 1u);
    if (repeat_left != 0) {
        restart();
        return b;
    }
    if (single || !next_entry()) stop_output();
    return b;
}

void dig_pit_set_rate(uint16_t divisor) {
    bool on = pc::save_interrupts();
    pc::cli();
    program_channel0(divisor);
    pc::restore_interrupts(on);
}

void dig_set_volume(uint16_t v) { volume = v == 0xFFFF ? 32767 : v; }

void dig_set_threshold(uint8_t t) {
    thresholds[0] = t;
    thresholds[1] = uint8_t(0x80 + t);
    thresholds[2] = uint8_t(0x80 - t);
}

uint8_t dig_get_threshold() { return thresholds[0]; }
void dig_set_sb_port(uint16_t port) { sb_port = port; }
uint16_t dig_get_sb_port() { return sb_port; }
pc::FarPtr dig_position() { return sample_ptr; }
void dig_set_tick_off(uint8_t flag) { tick_off = flag; }
uint8_t dig_fade_state() { return fade_state; }
int16_t dig_fade_volume() { return fade_volume; }
