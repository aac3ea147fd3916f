/*
 * Loads samples into records, plays them on the device that sound_flags selects, and stops and
 * frees them. A record with a negative rate goes by DMA to sb_play or pas_play; the others go to
 * dig_start with a timer divisor and an output method. pcm_state links the calls: 0 means idle, 2
 * sends a stop to the card's own routine, and a new timer-driven sample waits for 0 before it
 * touches the shared rate and port. Speaker tones and the saving of one interrupt vector stand
 * apart from this.
 */
#include "scriptplay/base/samples.h"

#include "scriptplay/base/cards.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/dma_play.h"
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/xms.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <cstring>

namespace {

// The FM converter counts only for pcm_play; loading, lists and freeing ask for one of the other
// four devices.
constexpr uint16_t kSampleDevices = SND_SPEAKER | SND_LPT_DAC | SND_BLASTER | SND_MEDIA;  // 0x17
constexpr uint16_t kAnyDevice = kSampleDevices | SND_ADLIB_PCM;                          // 0x1F

pc::FarPtr saved_irq_vector;
uint8_t irq_saved = 0;

// A far pointer whose offset is below 16, as the output wants it.
pc::FarPtr normal(uint32_t linear) { return pc::FarPtr(uint16_t(linear >> 4), uint16_t(linear & 15u)); }

pc::FarPtr record_data(const SampleRecord* r) { return pc::FarPtr(r->dig.data_seg, r->dig.data_off); }

// 32,767 / (n x rate / 10), at least 1; a denominator of 0 gives 32,767.
int16_t fade_step(int32_t n, int32_t rate) {
    // The fade spreads 32,767 over the samples in n tenths of a second: n = 5 at 8,000 Hz is 4,000
    // samples, a step of 8. The product fits 32 bits even for 32,768 x 65,535.
    const int32_t d = n * rate / 10;
    if (d == 0) return 32767;
    const int32_t s = 32767 / d;
    return int16_t(s < 1 ? 1 : s > 32767 ? 32767 : s);
}

// The FM chip as a converter: a carrier held at its peak, whose output
// level register 40h then takes the samples.
void adlib_converter() {
    // Both operators are set to their quietest level first and the key is released, so the set-up
    // is not heard; only then is the carrier opened and the note keyed on.
    static constexpr uint8_t first[][2] = {{0x40, 0x3F}, {0x43, 0x3F}, {0x20, 0x21}, {0x60, 0xF0},
                                           {0x80, 0xF0}, {0xC0, 0x01}, {0xE0, 0x00}, {0xB0, 0x01},
                                           {0x43, 0x00}, {0xA0, 0x8F}, {0xB0, 0x2E}};
    for (const auto& p : first) adl_write(p[0], p[1]);
    // An interrupt between the latch and its two byte reads could use the timer itself and mix up
    // the halves.
    bool on = pc::save_interrupts();
    pc::cli();
    // 2,386 input clocks of channel 0 (about 2 ms), read through its
    // latch: in its square-wave mode the count falls by 2 a clock and
    // starts again from the divisor the clock gave it.
    auto read = [] {
        pc::outb(0x43, 0x00);
        uint8_t lo = pc::inb(0x40);
        return uint16_t(lo | pc::inb(0x40) << 8);
    };
    const uint32_t reload = tick_installed ? TICK_DIVISOR : 0xFFFFu;
    uint16_t last = read();
    uint32_t counted = 0;
    // The limit on reads ends the loop even if the counter stands still.
    for (uint32_t reads = 0; counted < 2u * 2386u && reads < 100000u; ++reads) {
        const uint16_t now = read();
        // A count that went up has restarted: from 100 to 900 with a divisor of 1,000, 200 have
        // passed.
        counted += now <= last ? uint32_t(last - now) : uint32_t(last) + (reload > now ? reload - now : 0u);
        last = now;
    }
    pc::restore_interrupts(on);
    // The key stays on while the frequency drops to 0, which freezes the wave where it stands.
    adl_write(0xB0, 0x20);
    adl_write(0xA0, 0x00);
    dac_port = 0x389;
    // Leaves register 40h selected, so each byte sent to 389h sets the level. It must follow the
    // last adl_write, which selects a register of its own.
    pc::outb(0x388, 0x40);
}

// The device's method and port; the speaker takes no fade.
uint8_t choose_device(const SampleRecord* r, int16_t* step, bool adlib) {
    // The order of the tests is the priority when several flags are set. Sound Blaster and speaker
    // replace the method; the other devices keep the plain converter method and differ in
    // dac_port.
    uint8_t method = speed_flag ? DIG_DAC_VOLUME : DIG_DAC;
    if (sound_flags & SND_MEDIA) {
        dac_port = 0x0F88;
    } else if (sound_flags & SND_BLASTER) {
        method = speed_flag ? DIG_SB_FADE : DIG_SB;
    } else if (adlib && (sound_flags & SND_ADLIB_PCM)) {
        adlib_converter();
    } else if (sound_flags & SND_LPT_DAC) {
        // The BIOS data area holds the port of the first parallel printer here.
        dac_port = pc::peekw(pc::bda(0x08));
    } else if (sound_flags & SND_SPEAKER) {
        *step = 0;
        method = DIG_SPEAKER;
        dig_set_threshold(uint8_t(r->threshold));
    }
    return method;
}

}  // namespace

// Null means no device, no memory, no file or an unusable header, with whatever was allocated
// given back. On success the record points into the loaded file, whose block pcm_free later finds
// from that pointer.
SampleRecord* pcm_load(const char* name, uint16_t flags) {
    if (!(sound_flags & kSampleDevices)) return nullptr;
    auto* r = static_cast<SampleRecord*>(ram_alloc(sizeof(SampleRecord)));
    if (!r) return nullptr;
    char path[128];
    strncpy(path, name, sizeof path - 1);
    path[sizeof path - 1] = 0;
    auto* file = static_cast<uint8_t*>(fio_load(path));
    if (!file) {
        ram_free(r);
        return nullptr;
    }
    const int32_t size = fio_loaded_size;
    // The header is six bytes, high bytes first: the threshold, three of length and two of rate,
    // so 1Fh 40h is 8,000 Hz.
    const uint32_t rate = size < int32_t(sizeof(SndHeader)) ? 0u : uint32_t(file[4]) << 8 | file[5];
    // A header cut short, or a rate of 0 (no divisor), is no sample.
    if (rate == 0) {
        ram_free(file);
        ram_free(r);
        return nullptr;
    }
    uint32_t length = uint32_t(file[1]) << 16 | uint32_t(file[2]) << 8 | file[3];
    // The count may claim more than the file holds.
    if (length > uint32_t(size) - 6u) length = uint32_t(size) - 6u;
    r->threshold = uint16_t(file[0] & 0x7F);
    if (r->threshold == 0) r->threshold = 8;
    r->dig.length = length;
    r->dig.divisor = uint16_t(uint32_t(PCM_TIMER_CLOCK) / rate);
    r->page = 0;
    r->rate = int16_t(uint16_t(rate));
    const pc::FarPtr data = normal(pc::far_of(file).linear() + 6u);
    r->dig.data_seg = data.seg;
    r->dig.data_off = data.off;
    // Keeping a sample high implies preparing it for DMA; a rate below the limit cancels both,
    // since the branch below asks for the DMA flag.
    if (flags & PCM_KEEP_HIGH) flags |= PCM_PREPARE_DMA;
    if (rate < uint32_t(PCM_DMA_LOWEST_RATE)) flags &= uint16_t(~PCM_PREPARE_DMA);
    if ((flags & PCM_PREPARE_DMA) && (sound_flags & (SND_BLASTER | SND_MEDIA))) {
        uint8_t* bytes = file + 6;
        // Flipping the top bit turns 00h into 80h, the middle level of the Sound Blaster's
        // unsigned 8-bit samples.
        for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(bytes[i] ^ 0x80);
        uint32_t physical;
        if ((flags & PCM_KEEP_HIGH) && xms_largest_hook && xms_largest_hook() > int32_t(length) + 10) {
            // XMS moves take even lengths, so 101 bytes go as 102; the margin of 10 in the test
            // covers the extra byte.
            const int32_t even = int32_t((length + 1u) & ~1u);
            const int16_t id = xms_alloc_hook(even);
            xms_write_next_hook(id, bytes, even);
            physical = xms_descriptor_hook(id)->offset + XMS_ONE_MB;
            ram_free(file);
            // The file block is gone, so this field now carries the XMS block's id, which pcm_free
            // needs.
            r->dig.data_off = uint16_t(id);
            r->dig.data_seg = 0;
        } else {
            physical = data.linear();
        }
        // A prepared record has no timer divisor; the field takes the low half of the physical
        // address and page the rest: 123456h becomes 3456h and 12h.
        r->dig.divisor = uint16_t(physical);
        r->page = uint16_t(physical >> 16);
        // Rates above 32,767 do not fit the negated field.
        r->rate = int16_t(rate > 32767u ? -32767 : -int32_t(rate));
    }
    return r;
}

// The sign of rate chooses its meaning for a timer-driven record: above 0 it replaces the record's
// own rate, 0 keeps that rate, and below 0 keeps it and fades in over -rate tenths of a second, if
// speed_flag is set. A null record changes the rate of the sample now playing.
void pcm_play(SampleRecord* r, uint16_t repeat, int16_t rate) {
    if (!(sound_flags & kAnyDevice)) {
        pcm_state = 0;
        return;
    }
    if (r && r->rate < 0) {
        if (!dma_entries_known()) return;
        if (sound_flags & SND_BLASTER)
            sb_play(r, repeat, rate);
        else if (sound_flags & SND_MEDIA)
            pas_play(r, repeat, rate);
        return;
    }
    if (!r) {
        // A divisor of more than 16 bits cannot be programmed.
        if (pcm_state != 1 || rate <= 18) return;
        pcm_rate = uint16_t(rate);
        tick_period_us = uint16_t(1000000 / int32_t(rate));
        dig_pit_set_rate(uint16_t(PCM_TIMER_CLOCK / int32_t(rate)));
        return;
    }
    if (repeat == 0) repeat = 32767;
    uint16_t divisor;
    uint16_t used;
    if (rate > 0) {
        divisor = uint16_t(PCM_TIMER_CLOCK / int32_t(rate));
        used = uint16_t(rate);
    } else {
        divisor = r->dig.divisor;
        used = uint16_t(r->rate);
    }
    pcm_done_count = 0;
    // Blocks until the earlier sample has ended; the rate, port and period set below are shared
    // with it.
    pcm_wait_end();
    pcm_rate = used;
    int16_t step = 0;
    if (rate < 0 && speed_flag) step = fade_step(-int32_t(rate), pcm_rate);
    const uint8_t method = choose_device(r, &step, true);
    tick_period_us = uint16_t(1000000u / (pcm_rate ? pcm_rate : 1u));
    dig_start(divisor, 0, record_data(r), r->dig.length, repeat, step, method);
}

// Does nothing when idle. A fade of n tenths of a second applies to timer-driven output and needs
// speed_flag; DMA output stops through the card's routine without it.
void pcm_stop(int16_t fade) {
    if (pcm_state == 0) return;
    if (pcm_state == 2) {
        if (sound_flags & SND_BLASTER)
            sb_stop();
        else if (sound_flags & SND_MEDIA)
            pas_stop();
        return;
    }
    int16_t step = 0;
    if (fade > 0) step = fade_step(fade, pcm_rate);
    if (!speed_flag) step = 0;
    if ((sound_flags & SND_SPEAKER) && !(sound_flags & (SND_BLASTER | SND_MEDIA | SND_ADLIB_PCM))) step = 0;
    // A null pointer with zero length and repeat asks for the end, at once or by the given step.
    dig_start(0, step, pc::FarPtr(), 0, 0, 0, 0);
}

// The list holds 16-bit indices into a table of 4-byte far pointers, so index 3 is read at offset
// 12. Rate, divisor and speaker threshold come from the first entry's record. Without a device the
// list counts as looped at once.
void pcm_play_list(pc::FarPtr table, pc::FarPtr list, int16_t fade) {
    if (!(sound_flags & kSampleDevices)) {
        pcm_list_looped = 1;
        return;
    }
    const uint16_t index = pc::peekw(list);
    const pc::FarPtr rp = pc::FarPtr::from_dword(pc::peekd(table + int32_t(uint32_t(index) * 4u)));
    if (rp.is_null()) return;
    const SampleRecord* first = reinterpret_cast<const SampleRecord*>(pc::mem_at(rp));
    pcm_rate = uint16_t(first->rate);
    int16_t step = 0;
    if (fade > 0 && speed_flag) step = fade_step(fade, pcm_rate);
    pcm_wait_end();
    const uint16_t divisor = first->dig.divisor;
    pcm_list_looped = 0;
    const uint8_t method = choose_device(first, &step, false);
    tick_period_us = uint16_t(1000000u / (pcm_rate ? pcm_rate : 1u));
    dig_start_list(table, list, int16_t(fade > 0 && step != 0), step, method, divisor);
}

void pcm_free(SampleRecord* r) {
    if (!r || !(sound_flags & kSampleDevices)) return;
    // Page 16 is the first megabyte's end, so such a sample lies in XMS and data_off is its id.
    // Otherwise the data pointer is still that of the file block, which begins six bytes earlier,
    // before the header.
    if (r->rate < 0 && r->page >= 16) {
        if (xms_free_hook) xms_free_hook(int16_t(r->dig.data_off));
    } else {
        ram_free(pc::mem_at(record_data(r).linear() - 6u));
    }
    ram_free(r);
}

void pcm_wait_end() {
    // The state changes from an interrupt, so waiting with interrupts off would not end.
    pc::sti();
    while (pcm_state != 0) pc::idle();
}

void pcm_wait_repeat() {
    if (!(sound_flags & kSampleDevices)) return;
    // Waits for a change rather than a value, so it ends at the next count whatever the number is.
    const uint16_t count = pcm_done_count;
    pc::sti();
    while (pcm_done_count == count) pc::idle();
}

// The frequency is taken as unsigned, and 0 goes to the divide error handling instead of being
// divided by.
void spk_tone(int16_t frequency) {
    if (sound_flags == 0) return;
    const uint16_t f = uint16_t(frequency);
    if (f == 0) {
        sys_divide_error();
        return;
    }
    const uint16_t divisor = uint16_t(uint32_t(PCM_TIMER_CLOCK) / f);
    // Sets timer channel 2 to a square wave, its divisor following low byte first; bits 0 and 1 of
    // port 61h then open the timer's gate and the speaker.
    pc::outb(0x43, 0xB6);
    pc::outb(0x42, uint8_t(divisor));
    pc::outb(0x42, uint8_t(divisor >> 8));
    pc::outb(0x61, uint8_t(pc::inb(0x61) | 0x03));
}

// Clears just those two bits, as the port's other bits serve other hardware.
void spk_off() { pc::outb(0x61, uint8_t(pc::inb(0x61) & 0xFC)); }

// Saves the old vector on the first call only; hooking again before an unhook must not replace it
// with the program's own handler. There is one slot, so pcm_irq_unhook has to be given the same
// vector.
void pcm_irq_hook(uint8_t vector, pc::FarPtr handler) {
    if (!irq_saved) {
        saved_irq_vector = pc::get_vector(vector);
        irq_saved = 1;
    }
    pc::set_vector(vector, handler);
}

void pcm_irq_unhook(uint8_t vector) {
    if (!irq_saved) return;
    pc::set_vector(vector, saved_irq_vector);
    irq_saved = 0;
}
