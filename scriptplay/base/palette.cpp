#include "scriptplay/base/palette.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/machine.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <algorithm>
#include <cstring>

PaletteRecord* pal_current = nullptr;
PaletteTables* pal_tables = nullptr;
uint8_t dac_shadow[3][256];
uint8_t dac_target[3][256];
uint8_t dac_slow = 0;
uint8_t dac_timed = 0;
int16_t dac_step_size = 1;

namespace {

uint8_t rgb_of(const PaletteRecord* record, int i, int c) {
    return pc::peekb(record->rgb.linear() + uint32_t(i) * 3u + uint32_t(c));
}

uint16_t word_of(pc::FarPtr table, int i) { return pc::peekw(table.linear() + 2u * uint32_t(i)); }

// One DAC entry, interrupts off for its four port writes.
void dac_write(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    const bool on = pc::save_interrupts();
    pc::cli();
    pc::outb(0x3C8, index);
    pc::outb(0x3C9, r);
    pc::outb(0x3C9, g);
    pc::outb(0x3C9, b);
    pc::restore_interrupts(on);
}

bool cga_or_hercules(int16_t mode) { return mode == 5 || mode == 7; }

bool sixteen_colours(int16_t mode) { return mode == 13 || mode == 14 || mode == 16 || mode == 18; }

// All 256 entries go to the DAC one to one only on a 256-colour screen: a
// 16-colour one shows its colours from the entries its attribute mapping
// names (vid_set_colour), whatever pic256_on says, so its 16 are loaded
// there.
bool all_entries() { return pic256_on && !sixteen_colours(display_mode); }

// The CGA and Hercules screens have no palette to darken: the picture goes
// to the auxiliary memory surface, the screen is cleared, and drawing goes
// there until the screen is shown again.
void hide_screen() {
    Surface* aux = vid_aux_surfaces[1];
    if ((vid_screen.mode & VID_MEMORY) || !aux) return;
    vid_blit(&vid_screen, aux, 0, 0, 319, 199, 0, 0, 0);
    vid_clear_surface(&vid_screen);
    vid_screen.pixels = aux->pixels;
    vid_screen.mode = uint16_t(vid_screen.mode | VID_MEMORY);
}

void show_screen() {
    if (!cga_or_hercules(int16_t(vid_screen.mode & 0x7F)) || !(vid_screen.mode & VID_MEMORY)) return;
    vid_screen.pixels = pc::FarPtr(0xB800, 0);
    vid_screen.mode = uint16_t(vid_screen.mode & ~VID_MEMORY);
    if (Surface* aux = vid_aux_surfaces[1]) vid_blit(aux, &vid_screen, 0, 0, 319, 199, 0, 0, 0);
}

int16_t stepped(int c, int i) { return dac_fade_step_value(dac_shadow[c][i], dac_target[c][i]); }

}  // namespace

PaletteRecord* pal_startup_create(int16_t mode) {
    auto* block = static_cast<uint8_t*>(ram_alloc(int32_t(sizeof(PaletteRecord) + sizeof(PaletteTables))));
    if (!block) return nullptr;
    auto* record = reinterpret_cast<PaletteRecord*>(block);
    auto* t = reinterpret_cast<PaletteTables*>(block + sizeof(PaletteRecord));
    memset(t, 0, sizeof *t);
    memcpy(t->rgb16, pal_standard_rgb, sizeof pal_standard_rgb);
    memcpy(t->rgb256, pal_standard_rgb, sizeof pal_standard_rgb);
    memcpy(t->cga, pal_standard_cga, sizeof pal_standard_cga);
    memcpy(t->ega, pal_standard_ega, sizeof pal_standard_ega);
    pal_tables = t;
    record->cga = pc::far_of(t->cga);
    record->ega = pc::far_of(t->ega);
    pal_startup_point(record, mode);
    return record;
}

void pal_startup_point(PaletteRecord* record, int16_t mode) {
    if (!record || !pal_tables) return;
    record->rgb = pc::far_of(mode >= 19 ? pal_tables->rgb256 : pal_tables->rgb16);
}

void pal_startup_free(PaletteRecord* record) {
    if (!record) return;
    if (pal_current == record) pal_current = nullptr;
    if (pal_tables == reinterpret_cast<PaletteTables*>(reinterpret_cast<uint8_t*>(record) + sizeof(PaletteRecord)))
        pal_tables = nullptr;
    ram_free(record);
}

void pal_load_current() {
    if (pal_current) vid_set_palette(pal_current);
}

void vid_set_colour(int16_t index, int16_t r, int16_t g, int16_t b, int16_t value, int16_t mode) {
    const uint8_t i = uint8_t(index);
    dac_shadow[0][i] = uint8_t(r);
    dac_shadow[1][i] = uint8_t(g);
    dac_shadow[2][i] = uint8_t(b);
    if (cga_or_hercules(display_mode) && index == 2) value = 0;
    // On a VGA the 200-line 16-colour modes show colours 8 to 15 from DAC
    // entries 10h to 17h, as the 640 x 400 screen does; mode 14 goes the
    // same way (through the attribute registers its fade would never end).
    if ((mode == 13 || mode == 14) && colour_count == 256) mode = 16;
    switch (mode) {
    case 5:
    case 7: gdr_entries_of(uint16_t(mode)).palette_entry(index, r, g, b, value, mode); return;
    case 13:
    case 14: {
        dac_shadow[0][i] = uint8_t(value);
        const int16_t v = value > 7 ? int16_t(value + 0x10) : value;
        const bool on = pc::save_interrupts();
        pc::cli();
        pc::inb(0x3DA);
        pc::outb(0x3C0, uint8_t(index));
        pc::outb(0x3C0, uint8_t(v));
        pc::outb(0x3C0, 0x20);
        pc::restore_interrupts(on);
        return;
    }
    case 16: dac_write(uint8_t(index > 7 ? index + 8 : index), uint8_t(r), uint8_t(g), uint8_t(b)); return;
    case 18: {
        const int16_t n = index == 6 ? 0x14 : index > 7 ? int16_t(index + 0x30) : index;
        dac_write(uint8_t(n), uint8_t(r), uint8_t(g), uint8_t(b));
        return;
    }
    case 19:
    case 20:
    case 21:
    case 23: dac_write(i, uint8_t(r), uint8_t(g), uint8_t(b)); return;
    default: return;
    }
}

void vid_set_palette_small(const PaletteRecord* record) {
    if (!record) return;
    int16_t mode = display_mode;
    if (colour_count == 256 && !sixteen_colours(mode)) mode = 19;
    switch (mode) {
    case 5:
    case 7: {
        for (int16_t i = vid_programmed_mode == 3 ? 2 : 0; i <= 17; ++i)
            vid_set_colour(i, 0, 0, 0, int16_t(word_of(record->cga, i)), mode);
        // The driver copies the table during the call; a copy keeps its
        // words aligned wherever the record's table lies.
        uint16_t table[16];
        for (int k = 0; k < 16; ++k) table[k] = word_of(record->cga, 2 + k);
        gdr_call_3c(table);
        return;
    }
    // Mode 14 takes its colours as 13 does: the EGA values to the
    // attribute registers (on a 256-colour adapter the DAC, as 16). The
    // 640 x 400 screen (16) keeps its own mapping on a 256-colour adapter:
    // one to one, colours 8 to 15 would land where it never reads.
    case 13:
    case 14:
    case 16:
    case 18:
        for (int16_t i = 0; i < 16; ++i)
            vid_set_colour(i, rgb_of(record, i, 0), rgb_of(record, i, 1), rgb_of(record, i, 2),
                           int16_t(word_of(record->ega, i)), mode);
        return;
    case 19:
    case 20:
    case 23: {
        const int16_t n = pic256_on ? 256 : 16;
        for (int16_t i = 0; i < n; ++i)
            vid_set_colour(i, rgb_of(record, i, 0), rgb_of(record, i, 1), rgb_of(record, i, 2), 0, mode);
        return;
    }
    default: return;
    }
}

void vid_set_palette(const PaletteRecord* record) {
    if (!record) return;
    if (all_entries()) {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) dac_shadow[c][i] = rgb_of(record, i, c);
        vid_upload_dac(0, 255);
        return;
    }
    show_screen();
    vid_set_palette_small(record);
}

void vid_upload_dac(int16_t first, int16_t last) {
    first = std::max<int16_t>(first, 0);
    last = std::min<int16_t>(last, 255);
    if (last < first) return;
    const bool timing = !dac_timed && tick_installed;
    const uint32_t t0 = timing ? tick_ms() : 0;
    if (!dac_slow) {
        dac_upload_synced(first, last);
    } else {
        pc::outb(0x3C8, uint8_t(first));
        for (int i = first; i <= last; ++i)
            for (int c = 0; c < 3; ++c) pc::outb(0x3C9, dac_shadow[c][i]);
    }
    if (timing) {
        dac_timed = 1;
        const uint32_t us = (tick_ms() - t0) * 1000u / uint32_t(last - first + 1);
        if (us > uint32_t(DAC_SLOW_US)) dac_slow = 1;
    }
}

void dac_upload_synced(int16_t first, int16_t last) {
    first = std::max<int16_t>(first, 0);
    last = std::min<int16_t>(last, 255);
    if (last < first) return;
    pc::outb(0x3C8, uint8_t(first));
    for (int i = first; i <= last; ++i) {
        for (int c = 0; c < 3; ++c) pc::outb(0x3C9, dac_shadow[c][i]);
        // In the visible picture a write would show as snow: the next
        // entry waits for a vertical retrace to begin.
        if (!(pc::inb(0x3DA) & 0x09)) {
            while (pc::inb(0x3DA) & 0x08) {
            }
            while (!(pc::inb(0x3DA) & 0x08)) {
            }
        }
    }
}

void dac_black() {
    switch (display_mode) {
    case 13:
    case 14:
    case 16:
    case 18:
    case 19:
    case 20:
    case 23:
        if (pic256_on) {
            memset(dac_shadow, 0, sizeof dac_shadow);
            vid_upload_dac(0, 255);
        } else {
            for (int16_t i = 0; i < 16; ++i) vid_set_colour(i, 0, 0, 0, 0, display_mode);
        }
        return;
    case 5:
    case 7: hide_screen(); return;
    default: return;
    }
}

int16_t dac_fade_step_value(int16_t current, int16_t target) {
    const int32_t s = dac_step_size, v = current, t = target;
    if (v - s > t) return int16_t(v - s);
    if (v + s < t) return int16_t(v + s);
    return target;
}

int16_t dac_fade_step(int16_t) {
    if (colour_count != 256) return 1;
    if (all_entries()) {
        int lowest = 256, highest = -1;
        for (int i = 0; i < 256; ++i) {
            const int16_t r = stepped(0, i), g = stepped(1, i), b = stepped(2, i);
            if (r == dac_shadow[0][i] && g == dac_shadow[1][i] && b == dac_shadow[2][i]) continue;
            dac_shadow[0][i] = uint8_t(r);
            dac_shadow[1][i] = uint8_t(g);
            dac_shadow[2][i] = uint8_t(b);
            lowest = std::min(lowest, i);
            highest = std::max(highest, i);
        }
        if (highest < 0) return 1;
        vid_upload_dac(int16_t(lowest), int16_t(highest));
        return 0;
    }
    hw_wait_retrace(display_mode);
    for (int16_t i = 0; i < 16; ++i) vid_set_colour(i, stepped(0, i), stepped(1, i), stepped(2, i), -1, display_mode);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            if (dac_shadow[c][i] != dac_target[c][i]) return 0;
    return 1;
}

void dac_fade_to(const PaletteRecord* record, int16_t speed, int16_t hold) {
    int32_t delay = speed;
    // A step beyond any component's range reaches every target at once.
    dac_step_size = speed < 0 ? int16_t(std::min<int32_t>(-int32_t(speed), 0x7FFF)) : 2;
    if (!dac_slow) delay -= 10;
    if (delay < 0) delay = 0;
    if (colour_count != 256) {
        if (cga_or_hercules(display_mode)) {
            if (record)
                show_screen();
            else
                hide_screen();
        }
        if (record)
            vid_set_palette(record);
        else if (display_mode == 13)
            dac_black();
        return;
    }
    const int n = all_entries() ? 256 : 16;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) dac_target[c][i] = record ? rgb_of(record, i, c) : 0;
    if (hold) return;
    while (dac_fade_step(0) == 0) tick_delay_ms(uint16_t(delay));
    if (record)
        vid_set_palette(record);
    else
        dac_black();
}
