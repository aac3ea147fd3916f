#include "orvlib/sound/song.h"

#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dosc.h"

#include <cstring>

volatile uint8_t song_playing = 0;
SongState song_state;
volatile int16_t song_bad_status = -1;
volatile uint16_t song_bad_status_count = 0;

namespace {

SongState& S = song_state;
bool in_step = false;

// Every read stops at the end of the events: what lies past them reads as
// the end byte and is never consumed.
uint8_t peek() { return S.pos < S.size ? S.start[S.pos] : 0xFC; }
uint8_t take() {
    uint8_t b = peek();
    if (S.pos < S.size) ++S.pos;
    return b;
}
bool have(uint16_t n) { return uint16_t(S.size - S.pos) >= n; }

// 240 ticks and the byte after the F8, unless that byte is F8 itself (it
// then stands in the place of the next event).
uint16_t overflow_wait() {
    if (S.pos < S.size && S.start[S.pos] != 0xF8) return uint16_t(240 + take());
    return 240;
}

// A delay byte missing at the end counts as 0: the end follows at once.
uint8_t take_delay() { return S.pos < S.size ? take() : 0; }

void start_from_header() {
    const SongHeader& h = S.song->header;
    opl_set_rhythm(h.rhythm != 0);
    opl_set_bend_range(h.bend_range);
    song_set_tempo(uint8_t(h.base_tempo), h.ticks_per_beat);
}

void report_bad_status() {
    int16_t s = song_bad_status;
    if (s < 0) return;
    song_bad_status = -1;
    pc::dosc::printf("Bad MIDI status byte: %d\n", int(s));
}

void bad_status(uint8_t status) {
    song_bad_status = status;
    song_bad_status_count = uint16_t(song_bad_status_count + 1u);
    while (S.pos < S.size && S.start[S.pos] < 0x80) ++S.pos;
    // The last byte skipped serves as the delay (never one before the
    // status, so every step moves on).
    if (peek() != 0xF8 && S.pos > 0) --S.pos;
}

void system_exclusive() {
    const uint16_t after_f0 = S.pos;
    if (have(2) && S.start[S.pos] == 0x7F && S.start[S.pos + 1] == 0x00) {
        S.pos = uint16_t(S.pos + 2);
        if (!have(2)) {
            S.pos = S.size;
            return;
        }
        const uint8_t whole = take();
        const uint8_t frac = take();
        const uint16_t base = S.song->header.base_tempo;
        const uint16_t tempo = uint16_t(uint32_t(base) * whole + uint32_t(base) * frac / 128u);
        song_set_tempo(uint8_t(tempo), S.song->header.ticks_per_beat);
        take();  // the F7
        return;
    }
    S.pos = after_f0;
    while (S.pos < S.size && take() != 0xF7) {
    }
}

// A channel event of the running status; its data bytes follow at pos.
void channel_event() {
    const uint8_t status = S.status;
    const int16_t voice = int16_t(status & 15);
    uint16_t data;
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xB0: case 0xE0: data = 2; break;
    case 0xA0: case 0xC0: case 0xD0: data = 1; break;
    default: bad_status(status); return;
    }
    // An event cut short by the end of the events is not made.
    if (!have(data)) {
        S.pos = S.size;
        return;
    }
    uint8_t a = take();
    uint8_t b = data == 2 ? take() : 0;
    // The driver has no voices past the song's mode: such events are
    // dropped (the remembered volumes have no room for them either).
    if (voice >= (S.song->header.rhythm ? 11 : 9)) return;
    switch (status & 0xF0) {
    case 0x80: opl_note_off(voice); break;
    case 0x90:
        if (b == 0) {
            opl_note_off(voice);
            break;
        }
        if (b != S.volume[voice]) {
            opl_set_volume(voice, b);
            S.volume[voice] = b;
        }
        opl_note_on(voice, a);
        break;
    case 0xA0: opl_set_volume(voice, a); break;
    case 0xC0:
        if (song_has_timbre(a, S.bank)) {
            Timbre t;
            song_get_timbre(a, &t, S.bank);
            opl_set_timbre(voice, &t);
        }
        break;
    case 0xE0: opl_pitch_bend(voice, int16_t(a + b * 128)); break;
    default: break;  // controllers and the D0h group: skipped
    }
}

}  // namespace

void song_set_tempo(uint8_t tempo, uint8_t ticks_per_beat) {
    uint32_t r = uint32_t(tempo) * ticks_per_beat / 60u;
    if (r == 0) {
        tmr_set_rate(0);
        return;
    }
    if (r < 19) r = 19;
    tmr_set_rate(uint16_t(1193180u / r));
}

Song* song_load(const char* name) {
    const bool soft = lib_config.lib_flags & LIB_RETURN_FAILURES;
    Song* song = static_cast<Song*>(mem_alloc(sizeof(Song)));
    if (!song) return nullptr;
    uint8_t* file = file_load_perm(name);
    if (!file) {
        mem_free(song);
        return nullptr;
    }
    const int32_t file_size = file_loaded_size;
    // A file shorter than its header is damaged.
    if (file_size < int32_t(sizeof(SongHeader))) {
        mem_free(file);
        mem_free(song);
        if (!soft) System_Err(-1, "%s", name);
        return nullptr;
    }
    memcpy(&song->header, file, sizeof(SongHeader));
    // Only the low 16 bits of the size count, and no more than the file holds.
    uint32_t size = song->header.data_size & 0xFFFFu;
    if (size > uint32_t(file_size) - sizeof(SongHeader)) size = uint32_t(file_size) - sizeof(SongHeader);
    song->header.data_size = size;
    uint8_t* events = static_cast<uint8_t*>(mem_alloc(int32_t(size)));
    if (!events) {
        mem_free(file);
        mem_free(song);
        return nullptr;
    }
    memcpy(events, file + sizeof(SongHeader), size);
    song->events = pc::far_of(events).dword();
    mem_free(file);
    return song;
}

void song_free(Song* song) {
    if (!song) return;
    mem_free(pc::mem_at(pc::FarPtr::from_dword(song->events)));
    mem_free(song);
}

void song_play(Song* song, const TimbreBank* bank, uint8_t loop, int16_t) {
    // A song playing would see its handler installed a second time.
    if (song_playing) song_stop();
    report_bad_status();
    if (!song) return;
    S.loop = loop;
    S.song = song;
    S.bank = bank;
    S.start = pc::mem_at(pc::FarPtr::from_dword(song->events));
    S.size = uint16_t(song->header.data_size);
    S.pos = 0;
    memset(S.volume, 0, sizeof S.volume);
    tmr_step_hook = song_step;
    tmr_install();
    start_from_header();
    uint8_t d = take_delay();
    tmr_set_countdown(d ? d : 1);
    song_playing = 1;
}

void song_stop() {
    if (song_playing == 1) {
        song_playing = 0;
        for (int16_t v = 0; v < OPL_VOICES; ++v) opl_note_off(v);
        song_set_tempo(0, 1);
        tmr_remove();
    }
    // The step runs in interrupt time: its report waits for the main program.
    if (!in_step) report_bad_status();
}

uint16_t song_step() {
    if (!song_playing) return 1;
    in_step = true;
    uint16_t wait = 0;
    for (;;) {
        const uint8_t b = peek();
        if (b == 0xF8) {
            take();
            wait = overflow_wait();
            break;
        }
        if (b == 0xFC) {
            take();
            if (!S.loop) {
                song_stop();
                wait = 0;
                break;
            }
            S.pos = 0;
            start_from_header();
            uint8_t d = take_delay();
            wait = d ? d : 1;
            break;
        }
        if (b == 0xF0) {
            take();
            system_exclusive();
        } else {
            if (b >= 0x80) {
                S.status = b;
                take();
            }
            // A data byte before any status byte is a bad status.
            if (S.status == 0)
                bad_status(0);
            else
                channel_event();
        }
        const uint8_t d = take_delay();
        if (d == 0) continue;
        wait = d == 0xF8 ? overflow_wait() : d;
        break;
    }
    in_step = false;
    return wait;
}
