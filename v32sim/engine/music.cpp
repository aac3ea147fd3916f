/*
 * Plays songs and sampled effects through a sound driver that is reached by numbered calls.
 * Loading reads driver and song blocks and records their sizes; music_start_voice picks the track
 * list for the current driver, resets the tracks and puts the voice into a priority-ordered slot
 * list. music_reallocate then shares the driver's channels among the slots, and music_tick
 * advances the voices and sends their messages. These share the slots and channels, so starting,
 * stopping and freeing voices runs with interrupts off. A driver must be loaded before a song is
 * started, since the first start fixes its track list.
 */
#include "v32sim/engine/music.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "chunk/stream.h"
#include "v32sim/files/volume.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <cstring>

MusicPlayer music;
int (*music_no_device_hook)() = nullptr;
Voice* music_effect_voices = nullptr;

namespace {

constexpr const char* kTags[7] = {"STD:", "TAN:", "ADL:", "M32:", "SBL:", "PS1:", "NLD:"};

// The blocks music_read_block made and their sizes: a song's bounds.
constexpr int kBlocks = 2 * MUSIC_MAX_SONGS + 16;
struct BlockSize {
    const void* block;
    uint16_t bytes;
};
BlockSize block_sizes[kBlocks];

void note_block(const void* block, uint16_t bytes) {
    for (BlockSize& b : block_sizes)
        if (!b.block) {
            b = {block, bytes};
            return;
        }
}

void free_block(void* block) {
    if (!block) return;
    // The size record goes first, so that a later block at the same address cannot be given this
    // one's size.
    for (BlockSize& b : block_sizes)
        if (b.block == block) b = {nullptr, 0};
    fm_free(block);
}

// Interrupts off for the length of an entry point, the caller's state
// given back.
struct NoInterrupts {
    bool was = pc::interrupts_enabled();
    NoInterrupts() { pc::cli(); }
    ~NoInterrupts() {
        if (was) pc::sti();
    }
};

// The player's own work: a few instructions an event or a track.
void charge_steps(uint32_t steps) { pc::charge(pc::Work::LoopPass, uint64_t(steps) * 12); }

int32_t call(uint8_t fn, int32_t a = 0, int32_t b = 0, int32_t c = 0, const void* p = nullptr,
             SoundCall* out = nullptr) {
    SoundCall k;
    k.fn = fn;
    k.a[0] = a, k.a[1] = b, k.a[2] = c;
    k.p = p;
    int32_t r = music_call(k);
    if (out) *out = k;
    return r;
}

// Both factors run from 0 to 127, and adding 1 keeps full scale exact: 127 at 127 is 128 * 128 >>
// 8 = 64, doubled 128, less 1 is 127. A value of 100 at volume 63 is 101 * 64 >> 8 = 25, which
// gives 49.
uint8_t scaled_volume(uint8_t value, uint8_t volume) {
    uint16_t s = uint16_t(((uint16_t(value) + 1) * (uint16_t(volume) + 1)) >> 8);
    s = uint16_t(s * 2);
    return uint8_t(s ? s - 1 : 0);
}

int slot_of(const Voice* v) {
    for (int i = 0; i < MUSIC_SLOTS; ++i)
        if (music.slots[i] == v) return i;
    return -1;
}

// The driver channel a song's track channel plays on, -1 none.
int out_channel(const Voice* v, uint8_t tc) {
    for (int d = 0; d < MUSIC_CHANNELS; ++d)
        if (music.channels[d].owner == v && music.channels[d].track_channel == tc) return d;
    return -1;
}

bool owned_by_song(int d) { return d >= 0 && d < MUSIC_CHANNELS && music.channels[d].owner; }

uint16_t track_offset(const Voice* v, int t) { return uint16_t(v->data[2 * t] | (v->data[2 * t + 1] << 8)); }

// Out of the slots: marker FFh, an effect's sample stopped.
void remove_voice(Voice* v) {
    // The driver channels still name this voice as owner afterwards, so each caller follows up
    // with music_reallocate or sets music.reallocate for the next tick.
    int i = slot_of(v);
    v->marker = 0xFF;
    if (i < 0) return;
    for (int k = i; k < MUSIC_SLOTS - 1; ++k) music.slots[k] = music.slots[k + 1];
    music.slots[MUSIC_SLOTS - 1] = nullptr;
    // Bit 7 of effect means the sample was started; the low bits are its track number plus 1.
    if ((v->effect & 0x80) && music.init[3]) {
        int e = (v->effect & 0x7F) - 1;
        call(15, 0, 0, 0, v->data + track_offset(v, e));
    }
    if (music.effect_slot == v) music.effect_slot = nullptr;
}

// Into the slots before the first of lower or equal priority; the last
// one drops out. False when every slot holds a song above it.
bool insert_voice(Voice* v) {
    int i = 0;
    while (i < MUSIC_SLOTS && music.slots[i] && music.slots[i]->priority > v->priority) ++i;
    if (i == MUSIC_SLOTS) return false;
    Voice* dropped = music.slots[MUSIC_SLOTS - 1];
    for (int k = MUSIC_SLOTS - 1; k > i; --k) music.slots[k] = music.slots[k - 1];
    music.slots[i] = v;
    if (dropped) {
        dropped->marker = 0xFF;
        if (music.effect_slot == dropped) music.effect_slot = nullptr;
    }
    return true;
}

// The driver channels of a voice get its volume as pending values.
void pend_volumes(const Voice* v) {
    // Nothing is sent here; music_tick sends the pending values, two at most in a tick, and a
    // newer value simply replaces one still waiting.
    for (int d = 0; d < MUSIC_CHANNELS; ++d) {
        const MusicChannel& ch = music.channels[d];
        if (ch.owner != v || ch.track_channel >= 15) continue;
        uint8_t value = v->ch_volume[ch.track_channel];
        if (value != 0xFF) music.channels[d].pending_volume = scaled_volume(value, v->volume);
    }
}

// The 36 bytes of the song data for the current driver, once: 16 track
// offsets of its device section, the priority, the mark. False when the
// data cannot be read as a song (sections past the block, an offset
// outside it or inside the directory): the song is missing then.
bool rewrite(Voice* v) {
    uint8_t* d = v->data;
    const uint32_t n = v->data_length;
    if (n < 36) return false;
    // The mark stands where the directory was, so the section list cannot be read a second time
    // and the song keeps the tracks chosen for the driver of its first start.
    if (d[33] == 0xFC && d[34] == 0xFD && d[35] == 0xFE) return true;
    uint32_t p = 0;
    uint8_t priority = 0xFF;
    if (d[0] == 0xF0) {
        priority = d[1];
        p = 8;
    }
    // The offsets are gathered aside because the 36 bytes written below overlay the directory
    // being read; a song that fails halfway is left unchanged.
    uint16_t offsets[MUSIC_TRACKS] = {};
    int count = 0;
    for (;;) {
        if (p >= n) return false;
        uint8_t id = d[p++];
        if (id == 0xFF) break;
        for (;;) {
            if (p >= n) return false;
            if (d[p] == 0xFF) {
                ++p;
                break;
            }
            if (p + 6 > n) return false;
            uint16_t off = uint16_t(d[p + 2] | (d[p + 3] << 8));
            if (id == uint8_t(music.init[2])) {
                if (off == 0) break;  // the list ends there
                // A track needs its 13-byte header inside the data, and an offset below 36 would
                // point into the bytes about to be replaced.
                if (off < 36 || uint32_t(off) + 13 > n) return false;
                if (count < MUSIC_TRACKS) offsets[count++] = off;
            }
            p += 6;
        }
    }
    for (int t = 0; t < MUSIC_TRACKS; ++t) {
        d[2 * t] = uint8_t(offsets[t]);
        d[2 * t + 1] = uint8_t(offsets[t] >> 8);
    }
    d[32] = priority;
    d[33] = 0xFC, d[34] = 0xFD, d[35] = 0xFE;
    return true;
}

// Tracks and channels to their start, the headers read.
void reset_tracks(Voice* v) {
    // FFh marks a track or channel setting as unset: a channel of FFh ends the track list, and a
    // setting of FFh is not sent to the driver. Position 0 means that a track has ended, which
    // cannot be a real place since track data starts at 36 or later.
    for (int t = 0; t < MUSIC_TRACKS; ++t) {
        v->pos[t] = 0;
        v->loop_pos[t] = 3;
        v->wait[t] = v->loop_wait[t] = 0;
        v->channel[t] = 0xFF;
        v->status[t] = v->loop_status[t] = 0xB0;
    }
    for (uint16_t& b : v->bend) b = 0x2000;
    std::memset(v->voices, 0xFF, 15);
    std::memset(v->modulation, 0xFF, 15);
    std::memset(v->pan, 0xFF, 15);
    std::memset(v->ch_volume, 0xFF, 15);
    std::memset(v->program, 0xFF, 15);
    std::memset(v->key, 0, 15);
    std::memset(v->flags, v->start_mode == 2 ? 1 : 0, 15);
    std::memset(v->mute, 0, 15);
    v->global = 0x7F;
    v->effect = 0;
    for (int t = 0; t < MUSIC_TRACKS; ++t) {
        uint16_t off = track_offset(v, t);
        if (off == 0) break;
        const uint8_t* h = v->data + off;
        // A first byte of FEh is a sampled effect. When init[3] is set the whole voice becomes
        // that effect, numbered from 1, and the later tracks are left unread; otherwise just this
        // track is skipped.
        if (h[0] == 0xFE) {
            if (music.init[3]) {
                v->effect = uint8_t(t + 1);
                break;
            }
            v->channel[t] = 0xFE;
            continue;
        }
        uint8_t c = h[0] & 0x0F;
        v->channel[t] = c;
        // F8h stands for 240 ticks with another delay byte to follow. Bit 15 marks such a wait and
        // F0h below it counts the 240, so song_step reads the next byte when the count comes down
        // to 8000h.
        v->wait[t] = h[12] == 0xF8 ? 0x80F0 : h[12];
        v->pos[t] = uint16_t(off + 13);
        // The first pass starts after the 13-byte header, whose values are read here; a loop
        // without its own mark goes back to byte 3 and runs the rest of the header as events.
        v->loop_pos[t] = uint16_t(off + 3);
        v->status[t] = v->loop_status[t] = uint8_t(0xB0 | c);
        if (c == 15) {
            if (v->global == 0x7F) v->global = h[8];
            continue;
        }
        // Bit 4 makes the track direct: it plays on the driver channel of its own number, takes no
        // part in the allocation and starts at byte 3 at once.
        if (h[0] & 0x10) {
            v->pos[t] = uint16_t(off + 3);
            v->wait[t] = 0;
            v->flags[c] |= 2;
        }
        if (h[0] & 0x20) v->flags[c] |= 1;
        if (h[0] & 0x40) v->mute[c] = 1;
        if (v->voices[c] == 0xFF) v->voices[c] = h[1];
        if (v->program[c] == 0xFF) v->program[c] = h[4];
        if (v->ch_volume[c] == 0xFF) v->ch_volume[c] = h[8];
        if (v->pan[c] == 0xFF) v->pan[c] = h[11];
    }
    if (!v->priority_lock && v->data[32] != 0xFF) v->priority = v->data[32];
}

void save_loop(Voice* v) {
    for (int t = 0; t < MUSIC_TRACKS; ++t) {
        v->loop_pos[t] = v->pos[t];
        v->loop_wait[t] = v->wait[t];
        v->loop_status[t] = v->status[t];
    }
    // The tick count is kept with the positions, so the play time goes back with the music on a
    // loop.
    v->loop_ticks = v->ticks;
}

void restore_loop(Voice* v) {
    for (int t = 0; t < MUSIC_TRACKS && v->channel[t] != 0xFF; ++t) {
        if (v->channel[t] == 0xFE) continue;
        v->pos[t] = v->loop_pos[t];
        v->wait[t] = v->loop_wait[t];
        v->status[t] = v->loop_status[t];
    }
    v->ticks = v->loop_ticks;
}

// A channel message of a track: its value kept, then sent where it goes.
void channel_message(Voice* v, uint8_t status, uint8_t tc, int out, bool direct, uint8_t d1, uint8_t d2) {
    const uint8_t kind = status & 0xF0;
    // The value is kept in the voice even when nothing is sent, so that send_owner_state can bring
    // a channel up to date when the song gets one later, and music_replay can rebuild the state in
    // silence.
    bool send = out >= 0 && !music.replay;
    // A song that holds the channel has its controls and programs.
    if (direct && owned_by_song(out) && (kind == 0xB0 || kind == 0xC0)) send = false;
    switch (kind) {
    case 0x80:
        if (v->key[tc] == d1) v->key[tc] = 0;
        if (send) call(4, out, d1, d2);
        break;
    case 0x90:
        if (d2 == 0) {
            if (v->key[tc] == d1) v->key[tc] = 0;
            if (send) call(4, out, d1, 0);
        } else {
            v->key[tc] = d1;
            if (send) call(5, out, d1, d2);
        }
        break;
    case 0xA0:
        if (send) call(6, out, d1, d2);
        break;
    case 0xB0:
        switch (d1) {
        case 7: v->ch_volume[tc] = d2; break;
        case 10: v->pan[tc] = d2; break;
        case 1: v->modulation[tc] = d2; break;
        // Bit 15 of bend holds the sustain pedal; the low 14 bits are the pitch bend, with 2000h
        // as its centre.
        case 64: v->bend[tc] = uint16_t(d2 >= 64 ? v->bend[tc] | 0x8000 : v->bend[tc] & 0x7FFF); break;
        case 75:
            // The low half of voices is how many driver voices the channel needs; the high half is
            // its steal rank and stays as the header set it.
            v->voices[tc] = uint8_t((v->voices[tc] & 0xF0) | (d2 & 0x0F));
            music.reallocate = 1;
            break;
        case 78:
            v->mute[tc] = d2;
            music.reallocate = 1;
            break;
        default: break;
        }
        // ch_volume keeps the song's own value and only the sent one is scaled, so a later change
        // of the voice volume does not scale twice.
        if (send) call(7, out, d1, d1 == 7 ? scaled_volume(d2, v->volume) : d2);
        break;
    case 0xC0:
        v->program[tc] = d1;
        if (send) call(8, out, d1);
        break;
    case 0xD0:
        if (send) call(9, out, d1);
        break;
    case 0xE0:
        v->bend[tc] = uint16_t((v->bend[tc] & 0x8000) | (d2 << 7) | d1);
        if (send) call(10, out, d1, d2);
        break;
    default: break;
    }
}

// Reads delay bytes and events of track t from its position; false when
// the voice stopped.
bool run_events(Voice* v, int t, int out, bool direct) {
    const uint8_t* d = v->data;
    const uint16_t n = v->data_length;
    uint32_t steps = 0;
    auto end = [&] { v->pos[t] = 0; };
    for (;;) {
        ++steps;
        uint16_t p = v->pos[t];
        if (p >= n) return end(), true;
        uint8_t status = v->status[t];
        // A byte below 80h is already data: the track's last status still holds.
        if (d[p] >= 0x80) status = d[p++];
        if (status == 0xFC) return end(), true;
        bool loop_point = false;
        if (status >= 0xF0) {
            while (p < n && d[p] != 0xF7) ++p;
            if (p >= n) return end(), true;
            ++p;
        } else {
            const uint8_t kind = status & 0xF0;
            const int bytes = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            if (uint32_t(p) + uint32_t(bytes) > n) return end(), true;
            const uint8_t d1 = d[p], d2 = bytes == 2 ? d[p + 1] : 0;
            p = uint16_t(p + bytes);
            v->status[t] = status;
            if ((status & 0x0F) == 15) {
                // On channel 15 a program change is a mark: 7Fh sets the loop point, FFh stops the
                // voice, and other values go into marker, where music_marker lets a caller see
                // them.
                if (status == 0xCF) {
                    if (d1 == 0x7F) {
                        loop_point = true;
                    } else {
                        v->marker = d1;
                        if (d1 == 0xFF) {
                            v->pos[t] = p;
                            return false;
                        }
                    }
                } else if (status == 0xBF) {
                    if (d1 == 0x50) {
                        v->global = d2;
                        call(11, d2 == 0x7F ? music.global : d2);
                    } else if (d1 == 0x60) {
                        ++v->beats;
                    } else if (d1 == 0x52 && d2 == v->section) {
                        // The end mark of the section in force ends each track at once; song_step
                        // then finds nothing running and, with loop or section set, goes back to
                        // the loop point.
                        for (int k = 0; k < MUSIC_TRACKS; ++k) v->pos[k] = 0;
                        charge_steps(steps);
                        return true;
                    }
                }
            } else if (v->channel[t] < 15) {
                // A track of channel 15 carries the player's controls alone.
                channel_message(v, status, v->channel[t], out, direct, d1, d2);
            }
        }
        // The delay.
        if (p >= n) return end(), true;
        uint8_t delay = d[p++];
        v->pos[t] = p;
        if (delay == 0) {
            v->wait[t] = 0;
        } else {
            // This tick counts as the first of the delay: 3 becomes 2, so the next event runs
            // three ticks from now. F8h becomes 80EFh for the same reason.
            v->wait[t] = delay == 0xF8 ? 0x80EF : uint16_t(delay - 1);
        }
        // The loop point is taken after the delay is stored, so a return resumes behind the mark
        // with that delay still to wait and does not set the point again.
        if (loop_point) save_loop(v);
        if (delay != 0) break;
    }
    charge_steps(steps);
    return true;
}

// One tick of a song; false when it stopped.
bool song_step(Voice* v) {
    ++v->ticks;
    bool running = false;
    for (int t = 0; t < MUSIC_TRACKS; ++t) {
        const uint8_t cb = v->channel[t];
        if (cb == 0xFF) break;
        if (cb == 0xFE || v->pos[t] == 0) continue;
        const bool direct = cb < 15 && (v->flags[cb] & 2);
        const int out = direct ? cb : out_channel(v, cb);
        if (v->wait[t] != 0) {
            if (--v->wait[t] == 0x8000) {
                if (v->pos[t] >= v->data_length) {
                    v->pos[t] = 0;
                    continue;
                }
                uint8_t b = v->data[v->pos[t]++];
                // This tick is already spent on the old count, so the full byte is stored, not one
                // less. After F8h and 5 the next event comes 240 + 5 = 245 ticks after the last.
                v->wait[t] = b == 0xF8 ? 0x80F0 : b;
            }
        } else if (!run_events(v, t, out, direct)) {
            return false;
        }
        if (v->pos[t] != 0) running = true;
    }
    charge_steps(MUSIC_TRACKS);
    if (running) return true;
    // Every track ended (a section end included).
    for (int t = 0; t < MUSIC_TRACKS && v->channel[t] != 0xFF; ++t)
        if (v->channel[t] != 0xFE && v->pos[t] != 0) return true;
    if (v->loop || v->section) {
        restore_loop(v);
        return true;
    }
    return false;
}

void fade_step(Voice* v) {
    if (v->fade_countdown > 1) {
        --v->fade_countdown;
        return;
    }
    v->fade_countdown = v->fade_interval;
    const uint8_t target = v->fade_target & 0x7F;
    if (v->volume > target) {
        // The step is cut at the target so that it is met exactly: from 100 to 90 by 4 gives 96,
        // 92, 90. The equality test below, which ends the fade and stops the voice if bit 7 of the
        // target asks for it, relies on this.
        v->volume = uint8_t(v->volume - target < v->fade_step ? target : v->volume - v->fade_step);
    } else if (v->volume < target) {
        v->volume = uint8_t(target - v->volume < v->fade_step ? target : v->volume + v->fade_step);
    }
    pend_volumes(v);
    if (v->volume == target) {
        v->fade_step = 0;
        if (v->fade_target & 0x80) {
            remove_voice(v);
            music.reallocate = 1;
        }
    }
}

// What a channel of a song needs placed: non-direct, unmuted, not 15.
bool needs_channel(const Voice* v, uint8_t c) {
    if (c >= 15 || (v->flags[c] & 2) || v->mute[c]) return false;
    for (int t = 0; t < MUSIC_TRACKS && v->channel[t] != 0xFF; ++t)
        if (v->channel[t] == c) return true;
    return false;
}

void send_owner_state(int d) {
    const MusicChannel& ch = music.channels[d];
    const Voice* v = ch.owner;
    const uint8_t c = ch.track_channel;
    call(7, d, 123, 0);
    call(7, d, 75, ch.voices);
    if (v->program[c] != 0xFF) call(8, d, v->program[c]);
    if (v->ch_volume[c] != 0xFF) call(7, d, 7, scaled_volume(v->ch_volume[c], v->volume));
    if (v->pan[c] != 0xFF) call(7, d, 10, v->pan[c]);
    if (v->modulation[c] != 0xFF) call(7, d, 1, v->modulation[c]);
    call(7, d, 64, (v->bend[c] & 0x8000) ? 127 : 0);
    call(10, d, v->bend[c] & 0x7F, (v->bend[c] >> 7) & 0x7F);
    call(7, d, 78, v->key[c]);
}

}  // namespace

// ---- Channel allocation ----

void music_reallocate() {
    // music_tick returns at once while pause is raised, so it cannot run on a half-built channel
    // table.
    ++music.pause;
    music.reallocate = 0;
    const Voice* top = music.slots[0];
    call(11, top && top->global != 0x7F ? top->global : music.global);

    // The new table is built aside from an empty one, slot by slot in priority order, and compared
    // with the old only at the end. init[1] is the number of voices to hand out.
    MusicChannel now[MUSIC_CHANNELS];
    for (MusicChannel& c : now) c = MusicChannel{nullptr, 0, 0, 0, 0, 0xFF};
    int budget = music.init[1];
    const int first = music.channel_range[0], last = music.channel_range[1];
    auto previous = [](const Voice* v, uint8_t c) {
        for (int d = 0; d < MUSIC_CHANNELS; ++d)
            if (music.channels[d].owner == v && music.channels[d].track_channel == c) return d;
        return -1;
    };
    for (int s = 0; s < MUSIC_SLOTS && music.slots[s]; ++s) {
        Voice* v = music.slots[s];
        MusicChannel saved[MUSIC_CHANNELS];
        // A song gets all the channels it needs or none: when one cannot be placed, this copy
        // brings back the table, including channels taken from other songs meanwhile. The song
        // keeps its slot, and its allocated tracks run on unheard.
        std::memcpy(saved, now, sizeof now);
        const int saved_budget = budget;
        bool placed = true;
        for (uint8_t c = 0; c < 15 && placed; ++c) {
            if (!needs_channel(v, c)) continue;
            const uint8_t need = v->voices[c] & 0x0F, steal = v->voices[c] >> 4;
            auto is_free = [&](int d) { return d >= first && d <= last && !now[d].owner; };
            // Steal the least important channel of the songs above while
            // no channel is free or the budget is short.
            auto any_free = [&] {
                for (int d = first; d <= last; ++d)
                    if (!now[d].owner) return true;
                return false;
            };
            // A higher steal rank is given up sooner, and just to a channel of lower rank. With a
            // need of 4, a budget of 2 and rank 1, a channel of rank 3 holding 5 voices can be
            // taken: the budget becomes 7, and 3 are left after placing.
            while (!any_free() || budget < need) {
                int victim = -1;
                for (int d = first; d <= last; ++d)
                    if (now[d].owner && now[d].owner != v && now[d].steal > steal &&
                        (victim < 0 || now[d].steal > now[victim].steal))
                        victim = d;
                if (victim < 0) break;
                budget += now[victim].voices;
                now[victim] = MusicChannel{nullptr, 0, 0, 0, 0, 0xFF};
            }
            int d = -1;
            if (budget >= need) {
                // A fixed channel's own number, else the channel it had,
                // else the first free one.
                const int was = previous(v, c);
                if ((v->flags[c] & 1) && is_free(c)) d = c;
                else if (was >= 0 && is_free(was)) d = was;
                else
                    for (int k = first; k <= last && d < 0; ++k)
                        if (is_free(k)) d = k;
            }
            if (d < 0) {
                placed = false;
                break;
            }
            now[d] = MusicChannel{v, c, need, steal, uint8_t(v->flags[c] & 1), 0xFF};
            budget -= need;
        }
        if (!placed) {
            std::memcpy(now, saved, sizeof now);
            budget = saved_budget;
        }
    }
    music.effect_slot = nullptr;
    for (int s = 0; s < MUSIC_SLOTS && music.slots[s]; ++s)
        if (music.slots[s]->effect) {
            music.effect_slot = music.slots[s];
            break;
        }
    for (int d = 0; d < MUSIC_CHANNELS; ++d) {
        const MusicChannel old = music.channels[d];
        // A channel that keeps its owner and track is left alone, so its notes sound on; a new
        // owner sends its whole state, and a channel that lost its owner is silenced.
        const bool same = old.owner == now[d].owner && old.track_channel == now[d].track_channel;
        now[d].pending_volume = same ? old.pending_volume : 0xFF;
        music.channels[d] = now[d];
        if (same) continue;
        if (now[d].owner) {
            send_owner_state(d);
        } else if (old.owner) {
            call(7, d, 64, 0);
            call(7, d, 123, 0);
            call(7, d, 75, 0);
        }
    }
    --music.pause;
}

// ---- The player ----

void music_reset() {
    // Blocks are forgotten here, not freed, so songs and driver must be given back before.
    music = MusicPlayer{};
    for (MusicChannel& c : music.channels) c.pending_volume = 0xFF;
    music.channel_range[0] = 0;
    music.channel_range[1] = 15;
    music_effect_voices = nullptr;
    for (BlockSize& b : block_sizes) b = {nullptr, 0};
}

int32_t music_call(SoundCall& c) {
    if (!music.entry) return 0;
    return music.entry(c);
}

void music_start_voice(Voice* v, int16_t mode) {
    NoInterrupts off;
    if (slot_of(v) >= 0) remove_voice(v);
    // FFh means not playing. It stays when the song cannot be read or finds no slot, and becomes 0
    // once the voice is in.
    v->marker = 0xFF;
    v->start_mode = mode ? 2 : 1;
    // Byte 1 of a block is the length of a header that follows it, so the song data starts at 2
    // plus that: with 4 there, at byte 6.
    if (!v->data && v->block) v->data = v->block + 2 + v->block[1];
    if (v->block && v->data) {
        const uint16_t bytes = music_block_bytes(v->block);
        const uint32_t header = uint32_t(v->data - v->block);
        v->data_length = bytes > header ? uint16_t(bytes - header) : 0;
    }
    if (!v->data || !rewrite(v)) {
        music_reallocate();
        return;
    }
    // The reset comes before the insertion because it may replace the priority with the song's
    // own, which decides the slot.
    reset_tracks(v);
    if (insert_voice(v)) {
        v->ticks = 0;
        v->marker = 0;
        v->beats = 0;
        v->fade_step = 0;
        v->pause = 0;
    }
    music_reallocate();
}

void music_stop_voice(Voice* v) {
    NoInterrupts off;
    remove_voice(v);
    music_reallocate();
}

void music_voice_fade(Voice* v, uint8_t target, uint8_t interval, uint8_t step) {
    NoInterrupts off;
    if ((target & 0x7F) == v->volume) return;
    v->fade_target = target;
    v->fade_interval = interval;
    v->fade_countdown = interval;
    v->fade_step = step;
}

void music_voice_volume(Voice* v, uint8_t volume) {
    NoInterrupts off;
    v->volume = volume & 0x7F;
    pend_volumes(v);
}

void music_voice_priority(Voice* v, uint8_t priority) {
    NoInterrupts off;
    v->priority = priority;
    if (slot_of(v) >= 0) {
        int i = slot_of(v);
        // The voice is moved by hand, not through remove_voice, which would set its marker to FFh
        // and stop a running sample.
        for (int k = i; k < MUSIC_SLOTS - 1; ++k) music.slots[k] = music.slots[k + 1];
        music.slots[MUSIC_SLOTS - 1] = nullptr;
        if (!insert_voice(v)) v->marker = 0xFF;
    }
    music_reallocate();
}

void music_voice_pitch(Voice* v, uint8_t channel, uint16_t value) {
    NoInterrupts off;
    if (channel >= MUSIC_CHANNELS) return;
    v->bend[channel] = uint16_t((v->bend[channel] & 0x8000) | (value & 0x3FFF));
    int d = out_channel(v, channel);
    if (d >= 0) call(10, d, value & 0x7F, (value >> 7) & 0x7F);
}

void music_tick() {
    if (music.pause) return;
    if (music.reallocate) music_reallocate();
    int i = 0;
    while (i < MUSIC_SLOTS && music.slots[i]) {
        Voice* v = music.slots[i];
        if (!v->pause) {
            if (v->fade_step) fade_step(v);
            // A fade may have removed the voice, in which case the next one already stands in this
            // slot.
            if (music.slots[i] == v) {
                if (!v->effect) {
                    if (!song_step(v)) {
                        remove_voice(v);
                        music.reallocate = 1;
                    }
                } else if (music.effect_slot != v) {
                    remove_voice(v);
                    music.reallocate = 1;
                }
            }
        }
        // A voice that left its slot: the next moved up and is handled now.
        if (music.slots[i] == v) ++i;
    }
    if (Voice* e = music.effect_slot) {
        ++e->ticks;
        const uint8_t n = e->effect & 0x7F;
        if (!(e->effect & 0x80) && n >= 1 && n <= 16) {
            call(14, e->volume, e->loop, 0, e->data + track_offset(e, n - 1));
            e->effect |= 0x80;
        } else if (e->effect & 0x80) {
            SoundCall k;
            call(16, e->loop, 0, 0, nullptr, &k);
            if (k.r[0]) e->ticks = 0;
            if (k.r[1]) {
                // Clearing effect first keeps remove_voice from sending the stop call for a sample
                // that has already ended.
                e->effect = 0;
                remove_voice(e);
                music.reallocate = 1;
            }
        }
    }
    // The search goes on from behind the last channel served, so that low channels cannot hold
    // back high ones; the start is copied because next_pending changes inside the loop.
    const int from = music.next_pending;
    for (int sent = 0, k = 0; k < MUSIC_CHANNELS && sent < 2; ++k) {
        const int d = (from + k) % MUSIC_CHANNELS;
        if (music.channels[d].pending_volume == 0xFF) continue;
        call(7, d, 7, music.channels[d].pending_volume);
        music.channels[d].pending_volume = 0xFF;
        ++sent;
        music.next_pending = uint8_t((d + 1) % MUSIC_CHANNELS);
    }
    call(3);
}

// ---- Offered ----

void music_pause_voice(Voice* v) {
    NoInterrupts off;
    ++v->pause;
}
void music_resume_voice(Voice* v) {
    NoInterrupts off;
    if (v->pause) --v->pause;
}
void music_pause_all() {
    NoInterrupts off;
    ++music.pause;
}
void music_resume_all() {
    NoInterrupts off;
    if (music.pause) --music.pause;
}
void music_set_section(Voice* v, uint8_t section) {
    NoInterrupts off;
    v->section = section;
}
void music_mute_channel(Voice* v, uint8_t channel, int16_t raise) {
    NoInterrupts off;
    if (channel >= 15) return;
    if (raise) ++v->mute[channel];
    else if (v->mute[channel]) --v->mute[channel];
    music_reallocate();
}
uint8_t music_marker(const Voice* v) { return v->marker; }
uint16_t music_beats(const Voice* v) { return v->beats; }
// For example, 3600 ticks are 3600 * 20164 / 1193182 = 60 whole seconds and give 1 minute 0
// seconds; a tick is about 1/59 second.
void music_play_time(const Voice* v, uint16_t* minutes, uint16_t* seconds) {
    // A music tick is 4 x 5041 counts of the 1,193,182 Hz timer.
    const uint32_t s = uint32_t(uint64_t(v->ticks) * 20164 / 1193182);
    *minutes = uint16_t(s / 60);
    *seconds = uint16_t(s % 60);
}
void music_set_controller(Voice* v, uint8_t channel, uint8_t controller, uint8_t value) {
    NoInterrupts off;
    if (channel >= 15) return;
    int d = out_channel(v, channel);
    channel_message(v, 0xB0 | channel, channel, d, false, controller, value);
}
int32_t music_global(uint8_t value) {
    NoInterrupts off;
    if (value != 0xFF) music.global = value;
    return call(11, value);
}
int32_t music_device_level(uint8_t level) {
    NoInterrupts off;
    return call(12, level);
}
int32_t music_device_word(uint16_t word) {
    NoInterrupts off;
    return call(13, word);
}
void music_replay(Voice* v) {
    NoInterrupts off;
    if (!v->data || slot_of(v) < 0 || v->effect) return;
    const uint16_t target = v->ticks;
    ++music.pause;
    reset_tracks(v);
    v->ticks = 0;
    // The song is run again from its start to the same tick with channel messages held back, which
    // rebuilds its positions and channel values.
    music.replay = 1;
    bool alive = true;
    while (alive && v->ticks < target) alive = song_step(v);
    music.replay = 0;
    --music.pause;
    if (!alive) remove_voice(v);
    music_reallocate();
}

// ---- Loading ----

uint16_t music_block_bytes(const void* block) {
    if (!block) return 0;
    for (const BlockSize& b : block_sizes)
        if (b.block == block) return b.bytes;
    return 0;
}

uint8_t* music_read_block(FileHandle file, uint32_t length) {
    int stream = cs_open(0, file, "r", length);
    if (stream < 0) return nullptr;
    const uint32_t size = cs_size(stream);
    uint8_t* block = nullptr;
    // An empty or oversized stream and a short read all give null. The size is recorded only for a
    // complete block, which is then to be given back with free_block so that the record goes too.
    if (size > 0 && size <= MUSIC_MAX_BLOCK) {
        block = static_cast<uint8_t*>(fm_alloc(size, 0, 0));
        if (block && cs_read(stream, block, size) != int32_t(size)) {
            fm_free(block);
            block = nullptr;
        }
    }
    cs_close(stream);
    if (block) note_block(block, uint16_t(size));
    return block;
}

uint8_t* music_load_chunk(FileHandle file, const char* path) {
    if (!file || chunk_find(file, path, 1) == CHUNK_FAIL) return nullptr;
    return music_read_block(file, chunk_length(file));
}

namespace {
// A name or an open chunk file: the handle, and whether it is ours to close.
FileHandle open_file(const void* file, bool* opened) {
    *opened = false;
    if (!file) return nullptr;
    if (chunk_is_open(file)) return const_cast<void*>(file);
    FileHandle h = chunk_open(static_cast<const char*>(file));
    *opened = h != nullptr;
    return h;
}
}  // namespace

int16_t music_set_driver(uint8_t* block) {
    const BuiltinSoundDriver* d = sd_find(block, music_block_bytes(block));
    if (!d) return 0;
    NoInterrupts off;
    music.driver_block = block;
    music.entry = d->entry;
    d->setup(block);
    SoundCall k;
    call(0, 0, 0, 0, nullptr, &k);
    // These answers steer the rest: init[0] names the device data chunk, init[1] the voices to
    // share out, init[2] the section a song is read from, and init[3] whether sampled effects are
    // played.
    for (int i = 0; i < 4; ++i) music.init[i] = k.r[i];
    return 1;
}

void music_driver_data(const void* data) {
    SoundCall k;
    call(1, 0, 0, 0, data, &k);
    music.channel_range[0] = k.r[0];
    music.channel_range[1] = k.r[1];
    // The low end is put right first, since the high end is tested against it; an answer of 4 and
    // 2 becomes 4 to 15.
    if (music.channel_range[0] < 0 || music.channel_range[0] > 15) music.channel_range[0] = 0;
    if (music.channel_range[1] < music.channel_range[0] || music.channel_range[1] > 15) music.channel_range[1] = 15;
}

int16_t music_load_device_data(FileHandle file, uint16_t n) {
    char path[9] = "SSM:000:";
    path[4] = char('0' + n / 100 % 10);
    path[5] = char('0' + n / 10 % 10);
    path[6] = char('0' + n % 10);
    uint8_t* block = music_load_chunk(file, path);
    if (!block) return 0;
    const uint16_t bytes = music_block_bytes(block);
    // The block is freed right after, so the driver must take what it needs during the call. A
    // header that runs past the block gives null data.
    music_driver_data(bytes >= 2 && 2u + block[1] <= bytes ? block + 2 + block[1] : nullptr);
    free_block(block);
    return 1;
}

int16_t music_load_driver(int16_t code, const void* file) {
    if (music_no_device_hook && music_no_device_hook()) code = 6;
    // A driver loaded before is given up first.
    music.loaded = 0;
    // The entry goes to null before the block is freed, so a call in between reaches no driver.
    music.entry = nullptr;
    free_block(music.driver_block);
    music.driver_block = nullptr;
    if (code < 0 || code > 6) return 0;
    bool opened;
    FileHandle h = open_file(file, &opened);
    char path[9] = "SSM:";
    std::memcpy(path + 4, kTags[code], 5);
    uint8_t* block = music_load_chunk(h, path);
    if (block && music_set_driver(block)) {
        const int32_t n = music.init[0];
        // FFh means there is no data chunk to look for; then, and when the chunk is missing, the
        // driver is still called with null, as that call also sets the channel range.
        if (n == 0xFF || !music_load_device_data(h, uint16_t(n))) music_driver_data(nullptr);
        music.loaded = 1;
    } else if (block) {
        free_block(block);
    }
    if (opened) chunk_close(h);
    return music.loaded;
}

void music_driver_stop() {
    if (!music.loaded) return;
    call(12, 15);
    call(2);
}

uint8_t* music_next_song(FileHandle file) {
    ChunkHeader hdr;
    const int32_t at = vol_ftell(file);
    if (vol_fread(&hdr, 1, 8, file) != 8) {
        vol_fseek(file, at, 0);
        return nullptr;
    }
    if (std::memcmp(hdr.tag, "SNG:", 4) != 0) {
        vol_fseek(file, at, 0);
        return nullptr;
    }
    const uint32_t length = hdr.length & CHUNK_LENGTH_MASK;
    // A length past any file's end ends the list.
    const int64_t next = int64_t(at) + 8 + int64_t(length);
    if (next > 0x7FFFFFFF) {
        vol_fseek(file, at, 0);
        return nullptr;
    }
    uint8_t* block = music_read_block(file, length);
    // Seeking to the computed end finds the next chunk however much the stream read, also when
    // this song failed.
    vol_fseek(file, int32_t(next), 0);
    return block;
}

namespace {
// The "SNG:" chunks of a file's "SSM:", at most 200, into a list.
int read_songs(const void* file, uint8_t** out) {
    bool opened;
    FileHandle h = open_file(file, &opened);
    int n = 0;
    if (h && chunk_find(h, "SSM:", 1) != CHUNK_FAIL) {
        const int32_t end = vol_ftell(h) + int32_t(chunk_length(h));
        while (n < MUSIC_MAX_SONGS && vol_ftell(h) + 8 <= end) {
            uint8_t* b = music_next_song(h);
            if (!b) break;
            out[n++] = b;
        }
    }
    if (opened) chunk_close(h);
    return n;
}
}  // namespace

uint8_t** music_load_songs(const void* file) {
    uint8_t* found[MUSIC_MAX_SONGS];
    const int n = read_songs(file, found);
    // The list ends with a null, so a file without songs gives an empty list, not null; null means
    // the list could not be allocated.
    auto** list = static_cast<uint8_t**>(sys_malloc(uint16_t((n + 1) * sizeof(uint8_t*))));
    if (!list) {
        for (int i = 0; i < n; ++i) free_block(found[i]);
        return nullptr;
    }
    for (int i = 0; i < n; ++i) list[i] = found[i];
    list[n] = nullptr;
    return list;
}

void music_free_songs(uint8_t** songs) {
    if (!songs) return;
    NoInterrupts off;
    for (uint8_t** s = songs; *s; ++s) {
        // Slots are searched from the end because remove_voice moves the later ones up; going
        // forward would skip one. The voices must be out before their data is freed.
        for (int i = MUSIC_SLOTS - 1; i >= 0; --i)
            if (music.slots[i] && music.slots[i]->block == *s) remove_voice(music.slots[i]);
        free_block(*s);
    }
    sys_free(songs);
    music_reallocate();
}

Voice* music_alloc_voices() {
    if (music_effect_voices) return music_effect_voices;
    music_effect_voices = static_cast<Voice*>(fm_alloc(MUSIC_EFFECT_VOICES * sizeof(Voice), 0, FM_ZERO));
    if (music_effect_voices)
        for (int i = 0; i < MUSIC_EFFECT_VOICES; ++i) music_effect_voices[i].marker = 0xFF;
    return music_effect_voices;
}

void music_free_voice(Voice* v) {
    if (!v) return;
    if (slot_of(v) >= 0) music_stop_voice(v);
    v->marker = 0xFF;
}

Voice* music_load_song_list(const void* file) {
    uint8_t* found[MUSIC_MAX_SONGS];
    const int n = read_songs(file, found);
    Voice* head = nullptr;
    Voice* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        auto* v = static_cast<Voice*>(sys_calloc(1, sizeof(Voice)));
        if (!v) {
            free_block(found[i]);
            // A song without memory for its voice is left out, and those behind it move up one
            // number.
            continue;
        }
        v->marker = 0xFF;
        v->volume = 127;
        v->block = found[i];
        v->data = found[i] + 2 + found[i][1];
        v->prev = tail;
        if (tail) tail->next = v;
        else head = v;
        tail = v;
    }
    return head;
}

void music_free_song_list(Voice* list) {
    NoInterrupts off;
    bool stopped = false;
    for (Voice* v = list; v;) {
        // The link is read before the voice is freed. Channels may still name a freed voice until
        // the reallocation below, which compares such pointers without following them.
        Voice* next = v->next;
        if (slot_of(v) >= 0) {
            remove_voice(v);
            stopped = true;
        }
        free_block(v->block);
        sys_free(v);
        v = next;
    }
    if (stopped) music_reallocate();
}

Voice* music_list_nth(Voice* list, int16_t n) {
    if (n < 0) return nullptr;
    while (list && n-- > 0) list = list->next;
    return list;
}

void music_play(Voice* list, int16_t n, uint8_t volume) {
    Voice* v = music_list_nth(list, n);
    if (!v) return;
    v->loop = 1;
    // This holds until reset_tracks, which puts in the song's own priority unless priority_lock is
    // set or the song has none.
    v->priority = 0;
    v->volume = volume;
    music_start_voice(v, 1);
}

void music_stop(Voice* list, int16_t n) {
    if (Voice* v = music_list_nth(list, n)) music_stop_voice(v);
}

void music_set_volume(Voice* list, int16_t n, uint8_t volume) {
    if (Voice* v = music_list_nth(list, n)) music_voice_volume(v, volume);
}

void music_fade_out(Voice* list, int16_t n) {
    // 80h is volume 0 with the stop bit; one unit a tick takes a song from 127 to silence in 127
    // ticks.
    if (Voice* v = music_list_nth(list, n)) music_voice_fade(v, 0x80, 1, 1);
}

int16_t music_list_length(const Voice* list) {
    int16_t n = 0;
    for (; list; list = list->next) ++n;
    return n;
}
