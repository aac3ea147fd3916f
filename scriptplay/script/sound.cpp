#include "scriptplay/script/sound.h"

#include "scriptplay/base/adlib.h"
#include "scriptplay/base/config.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/xms.h"
#include "scriptplay/script/exec.h"
#include "scriptplay/script/expr.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/tot.h"
#include "scriptplay/script/xop.h"

#include "pc/core/clock.h"
#include "pc/core/memory.h"

#include <cstring>

SndSlot snd_slots[SND_SLOTS];
uint8_t* snd_play_table = nullptr;

namespace {

// The play list of DD and the table of slot pointers it indexes, in the
// machine's memory where the output reads them while it plays: 60 far
// pointers, then 25 entries of the list and an end entry.
constexpr int kListEntries = 25;
constexpr int32_t kTableBytes = SND_SLOTS * 4 + (kListEntries + 1) * 4;

bool slot_ok(int32_t n) { return n >= 0 && n < SND_SLOTS; }

pc::FarPtr normal(uint32_t linear) { return pc::FarPtr(uint16_t(linear >> 4), uint16_t(linear & 15u)); }

uint32_t u24_be(const uint8_t* p) { return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t u16_be(const uint8_t* p) { return uint16_t(p[4] << 8 | p[5]); }

// The sample count of a resource, cut to what its bytes hold.
uint32_t sample_count(const uint8_t* data, int32_t size) {
    const uint32_t n = u24_be(data);
    const uint32_t room = size > 6 ? uint32_t(size - 6) : 0u;
    return n < room ? n : room;
}

// The bytes from a resource's data to the end of what holds it: the
// script, the common pictures, or a block of the memory manager.
int32_t resource_room(const uint8_t* data) {
    if (script_base && data >= script_base && data < script_base + tot_script_size)
        return int32_t(script_base + tot_script_size - data);
    if (tot_ima && data >= tot_ima && data < tot_ima + tot_ima_size) return int32_t(tot_ima + tot_ima_size - data);
    return ram_bytes_after(data);
}

// The 9-byte name field: at most 8 characters, the position past all 9.
void read_name(char* out) {
    int k = 0;
    bool ended = false;
    for (int i = 0; i < 9; ++i) {
        const char c = char(scr_read_u8());
        if (c == 0) ended = true;
        if (!ended && k < 8) out[k++] = c;
    }
    out[k] = 0;
}

uint8_t* load_ext_quiet(int16_t id) {
    const int16_t flags = mem_flags;
    mem_flags = int16_t(mem_flags | MEM_QUIET);
    uint8_t* item = tot_res_load_ext(id, nullptr, nullptr);
    mem_flags = flags;
    return item;
}

// An ".EXT" sample made ready for the cards' DMA: unsigned, its physical
// address taken, and moved into the store when there is room.
void load_ext_for_dma(int16_t n, int16_t id) {
    SndSlot& s = snd_slots[n];
    auto* r = static_cast<SampleRecord*>(ram_alloc(sizeof(SampleRecord)));
    if (!r) return;
    uint8_t* item = load_ext_quiet(id);
    if (!item) {
        ram_free(r);
        return;
    }
    const int32_t size = ram_bytes_after(item);
    int32_t rate = u16_be(item);
    if (rate == 0) {
        ram_free(item);
        ram_free(r);
        return;
    }
    const uint32_t length = sample_count(item, size);
    if (rate < PCM_DMA_LOWEST_RATE) rate = PCM_DMA_LOWEST_RATE;
    r->rate = int16_t(rate > 32767 ? -32767 : -rate);
    r->threshold = 0;
    r->dig.length = length;
    uint8_t* bytes = item + 6;
    for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(bytes[i] ^ 0x80);
    pc::charge(pc::Work::MemoryByte, length);
    uint32_t physical;
    const int32_t even = int32_t((length + 1u) & ~1u);
    // A piece refused under the quiet bit leaves the sample where it is.
    const int16_t piece =
        xms_largest_hook && xms_largest_hook() > int32_t(length) + 10 ? xms_alloc_hook(even) : int16_t(-1);
    if (piece >= 0) {
        xms_write_next_hook(piece, bytes, even);
        physical = xms_descriptor_hook(piece)->offset + XMS_ONE_MB;
        ram_free(item);
        r->dig.data_off = uint16_t(piece);
        r->dig.data_seg = 0;
        s.kind = SND_IN_STORE;
    } else {
        const pc::FarPtr data = normal(pc::far_of(bytes).linear());
        physical = data.linear();
        r->dig.data_seg = data.seg;
        r->dig.data_off = data.off;
        s.kind = SND_IN_EXT;
    }
    r->dig.divisor = uint16_t(physical);
    r->page = uint16_t(physical >> 16);
    s.pointer = r;
}

void load_ext(int16_t n, int16_t id, bool music) {
    SndSlot& s = snd_slots[n];
    if (!music && (sound_flags & (SND_BLASTER | SND_MEDIA)) && script_base && script_base[TOT_VERSION] >= '3') {
        load_ext_for_dma(n, id);
        return;
    }
    if (music) ram_high = 1;
    uint8_t* item = load_ext_quiet(id);
    ram_high = 0;
    if (!item) return;
    // The script's reserve: what the item leaves free must stay above
    // twice the flags word's bits 9 and up, in thousands of bytes.
    if (ram_largest_free_0() / 1000 < 2 * (scr_flags >> 9)) {
        ram_free(item);
        return;
    }
    s.kind = SND_IN_EXT;
    if (music) {
        s.pointer = item;
    } else if (!snd_record_make(n, item, ram_bytes_after(item))) {
        ram_free(item);
    }
}

void free_slot(SndSlot& s) {
    void* p = s.pointer;
    if (s.kind & SND_MUSIC) {
        // The player reads its song as it plays.
        if (adl_music_song() == p) adl_music_stop(0);
        if ((s.kind & 7) == SND_IN_EXT || (s.kind & 7) == SND_IN_FILE) ram_free(p);
        return;
    }
    auto* r = static_cast<SampleRecord*>(p);
    switch (s.kind & 7) {
    case SND_IN_SCRIPT:
        ram_free(r);
        break;
    case SND_IN_EXT:
        ram_free(pc::mem_at(pc::FarPtr(r->dig.data_seg, r->dig.data_off).linear() - 6u));
        ram_free(r);
        break;
    case SND_IN_FILE:
        pcm_free(r);
        break;
    case SND_IN_STORE:
        if (xms_free_hook) xms_free_hook(int16_t(r->dig.data_off));
        ram_free(r);
        break;
    default:
        break;
    }
}

}  // namespace

bool snd_record_make(int16_t slot, uint8_t* data, int32_t size) {
    const uint32_t rate = size >= 6 ? u16_be(data) : 0u;
    if (rate == 0) return false;
    auto* r = static_cast<SampleRecord*>(ram_alloc(sizeof(SampleRecord)));
    if (!r) return false;
    const pc::FarPtr d = normal(pc::far_of(data).linear() + 6u);
    r->dig.data_seg = d.seg;
    r->dig.data_off = d.off;
    r->dig.length = sample_count(data, size);
    r->dig.divisor = uint16_t(uint32_t(PCM_TIMER_CLOCK) / rate);
    r->page = 0;
    r->rate = int16_t(uint16_t(rate));
    r->threshold = 0;
    snd_slots[slot].pointer = r;
    return true;
}

int16_t op_sound_load(uint8_t mode) {
    int32_t n = 0;
    bool music = false;
    uint16_t id;
    if (mode == 0) {
        n = expr_eval();
        if (n < 0) {
            music = true;
            n = -n;
        }
        id = scr_read_u16();
    } else {
        id = scr_read_u16();
        char skipped[16];
        for (int i = 0; i < SND_SLOTS; ++i)
            if (snd_slots[i].pointer && snd_slots[i].id == int16_t(id)) {
                if (id == 0xFFFF) read_name(skipped);
                return int16_t(i | 0x8000);
            }
        n = -1;
        for (int i = SND_SLOTS - 1; i >= 0 && n < 0; --i)
            if (!snd_slots[i].pointer) n = i;
    }
    // A slot outside the table, or none free: the operands are taken and
    // nothing is loaded.
    if (!slot_ok(n)) {
        char skipped[16];
        if (id == 0xFFFF) read_name(skipped);
        return -1;
    }
    SndSlot& s = snd_slots[n];
    if (s.pointer) op_sound_free(int16_t(n));
    s.id = int16_t(id);
    if (id == 0xFFFF) {
        char name[16];
        read_name(name);
        s.kind = SND_IN_FILE;
        if (music) {
            strcat(name, ".ADL");
            s.pointer = fio_load_high(name);
        } else {
            strcat(name, ".SND");
            const int16_t flags = mem_flags;
            mem_flags = int16_t(mem_flags | MEM_QUIET);
            s.pointer = pcm_load(name, PCM_PREPARE_DMA);
            mem_flags = flags;
        }
    } else if (int16_t(id) >= SND_EXT_FIRST) {
        load_ext(int16_t(n), int16_t(id), music);
    } else {
        uint8_t* data = tot_res_find(int16_t(id));
        s.kind = SND_IN_SCRIPT;
        if (data && music)
            s.pointer = data;
        else if (data)
            snd_record_make(int16_t(n), data, resource_room(data));
    }
    if (music) s.kind = uint8_t(s.kind | SND_MUSIC);
    return int16_t(n);
}

void op_sound_free(int16_t n) {
    if (n == -1) n = expr_eval();
    if (!slot_ok(n)) return;
    SndSlot& s = snd_slots[n];
    if (!s.pointer) return;
    free_slot(s);
    s.pointer = nullptr;
}

void op_sound_play_list() {
    const uint32_t v = expr_var_index();
    const int16_t fade = expr_eval();
    if (!snd_play_table) snd_play_table = static_cast<uint8_t*>(ram_alloc(kTableBytes));
    uint8_t* list = snd_play_table + SND_SLOTS * 4;
    for (int i = 0; i < SND_SLOTS; ++i) {
        const SndSlot& s = snd_slots[i];
        const uint32_t far = s.pointer && !(s.kind & SND_MUSIC) ? pc::far_of(s.pointer).dword() : 0u;
        memcpy(snd_play_table + 4 * i, &far, 4);
    }
    // Fifty words from the variables; an entry naming no loaded sample
    // ends the list there, and so does the room's end.
    bool ended = false;
    for (int e = 0; e <= kListEntries; ++e) {
        uint16_t index = 0, repeat = 0xFFFF;
        if (e < kListEntries) {
            index = uint16_t(expr_var_get(v + 8u * uint32_t(e), 4));
            repeat = uint16_t(expr_var_get(v + 8u * uint32_t(e) + 4u, 4));
        }
        const bool usable =
            index < SND_SLOTS && snd_slots[index].pointer && !(snd_slots[index].kind & SND_MUSIC);
        if (ended || (!usable && repeat != 0)) {
            index = 0;
            repeat = 0xFFFF;
        }
        if (repeat == 0xFFFF || repeat == 0) ended = true;
        memcpy(list + 4 * e, &index, 2);
        memcpy(list + 4 * e + 2, &repeat, 2);
    }
    pcm_play_list(pc::far_of(snd_play_table), pc::far_of(list), fade);
}

void op_sound_play() {
    const int16_t n = expr_eval();
    int16_t count = expr_eval();
    const int16_t rate = expr_eval();
    snd_end_time = 0;
    if (!slot_ok(n) || !snd_slots[n].pointer) return;
    SndSlot& s = snd_slots[n];
    const bool music = (s.kind & SND_MUSIC) != 0;
    if (count < 0) {
        if (sound_flags < 2) return;
        count = int16_t(-int32_t(count));
        if (!music) {
            const auto* r = static_cast<const SampleRecord*>(s.pointer);
            // A negated rate marks a DMA-prepared sample.
            const int32_t own = r->rate < 0 ? -int32_t(r->rate) : r->rate;
            const int32_t used = rate != 0 ? rate : own;
            // No rate, no timed stop: nothing plays.
            if (used == 0) return;
            const int32_t size = int32_t(r->dig.length);
            snd_stop_value = int16_t(size / 2 * 10 / used);
            // 32-bit products, wrapping as the machine's did.
            const int32_t bytes = int32_t(uint32_t(size) * uint32_t(uint16_t(count)) - uint32_t(size / 2));
            snd_end_time = tick_ms() + uint32_t(int32_t(uint32_t(bytes) * 1000u) / used);
        }
    }
    if (music) {
        adl_end_pause = uint16_t(rate / 1000 * 1000);
        // The 16-bit fade-in length wraps for remainders of 66 and more.
        const uint16_t fade = uint16_t((rate % 1000) * 1000);
        ram_high = 1;
        adl_music_start(static_cast<const uint8_t*>(s.pointer), count, fade);
        ram_high = 0;
        return;
    }
    pcm_stop(0);
    pcm_play(static_cast<SampleRecord*>(s.pointer), uint16_t(count), rate);
}

void op_sound_stop() {
    const int16_t n = expr_eval();
    if (n >= 0)
        pcm_stop(n);
    else
        adl_music_stop(int16_t(-int32_t(n) - 1));
    snd_end_time = 0;
}

void snd_slots_clear() {
    for (SndSlot& s : snd_slots) s = SndSlot{nullptr, 0, 0};
}

void snd_slots_free(uint8_t music_too) {
    for (int i = 0; i < SND_SLOTS; ++i)
        if (snd_slots[i].pointer && (music_too || !(snd_slots[i].kind & SND_MUSIC))) op_sound_free(int16_t(i));
    if (music_too && snd_play_table) {
        ram_free(snd_play_table);
        snd_play_table = nullptr;
    }
}

void snd_playing_clear() { snd_end_time = 0; }
