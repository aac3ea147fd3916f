/*
 * Plays music by track name, through the AdLib song player or through the extmus_ back-end, as
 * hard_disk_flag says at each request. On the AdLib side mus_play loads a song and its bank into
 * mus_state, and mus_stop silences and frees them. The flag has to be set before mus_start, which
 * prepares only the side chosen at that moment. mus_wait_end polls mus_is_playing until the music,
 * a key or a time-out ends the wait.
 */
#include "orv/station/music.h"

#include "orvlib/fatal.h"
#include "orvlib/gx/delta.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/sound/adlib.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"
#include "pc/dos/dosc.h"

#include <cctype>
#include <cstring>

HardDiskFlag hard_disk_flag = 0;
MusicState mus_state = {};

const char* const mus_ambience_tracks[8] = {"VX1",      "VX2",      "BULLESG",  "BULLESA",
                                            "PLANETC3", "PLANETC4", "PLANETC6", "PLANETC1"};
const char* const mus_theme_tracks[2] = {"HEADBANG", "DUNE"};

namespace {

MusicState& M = mus_state;

bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int x = toupper(static_cast<unsigned char>(*a)), y = toupper(static_cast<unsigned char>(*b));
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// The first 8 characters of the name and the extension.
void file_name(const char* name, const char* ext, char* out) {
    // out needs 13 bytes: PLANETC3 with .MDY takes 8 + 4 characters and the closing zero.
    size_t n = 0;
    while (n < 8 && name[n]) {
        out[n] = name[n];
        ++n;
    }
    strcpy(out + n, ext);
}

bool loaded() { return M.song != nullptr; }

}  // namespace

uint8_t play_speed_verdict(int32_t elapsed_ms) { return elapsed_ms <= 3585 ? 1 : 0; }

uint8_t play_cpu_speed_test() {
    pc::dosc::timeb a, b;
    pc::dosc::ftime(&a);
    const int32_t u = 341, v = 764, w = 123;
    // volatile keeps the 10,000 stores in the loop; the product, 341 * 764 = 260,524, needs 32
    // bits.
    volatile int32_t z = 0;
    for (int i = 0; i < 10000; ++i) z = u * v / w + u - v;
    (void)z;
    // What the passes cost on the machine's processor.
    pc::charge(pc::Work::MulDivPass, 10000);
    pc::dosc::ftime(&b);
    const uint32_t t1 = uint32_t(a.time) * 1000u + a.millitm;
    const uint32_t t2 = uint32_t(b.time) * 1000u + b.millitm;
    // The millisecond counts may wrap in 32 bits, but their unsigned difference still comes out
    // right.
    return play_speed_verdict(int32_t(t2 - t1));
}

void play_set_hard_disk_flag() {
    hard_disk_flag = 1;
    // Films stream from their files too: one that is missing draws nothing.
    dlt_hard_disk = 1;
}

void mus_start() {
    M.poll_stamp = tmr_now_ms();
    if (hard_disk_flag) {
        opl_init_if_adlib();
        return;
    }
    extmus_set_drive("Z:");
    extmus_init();
    extmus_open(25);
    extmus_set_directory("Z:\\_ORV_.DIR");
    extmus_set_list("ORV.LIS");
    const char* level = pc::dosc::getenv("LEVEL");
    extmus_start(level ? int16_t(util_atol(level)) : int16_t(-30));
}

void mus_play(const char* name) {
    if (!hard_disk_flag) {
        extmus_play(name);
        return;
    }
    if (!(lib_config.sound_flags & SOUND_ADLIB) || !name) return;
    // Asking for the current track again leaves it playing without a restart.
    if (same_name(name, M.track)) return;
    if (loaded()) mus_stop();
    // A name longer than the buffer is kept cut to it.
    strncpy(M.track, name, sizeof M.track - 1);
    M.track[sizeof M.track - 1] = 0;
    char song_name[13], bank_name[13];
    file_name(name, ".MDY", song_name);
    file_name(name, ".TBR", bank_name);
    // The song file is opened only to see that it is there; a handle of 0 counts as a failure too.
    const int16_t h = file_open(song_name, FILE_READ);
    if (h <= 0) {
        // Silently not played; the next request tries again.
        M.track[0] = 0;
        return;
    }
    file_close(h);
    M.bank = reinterpret_cast<TimbreBank*>(song_load_file(bank_name));
    M.song = song_load(song_name);
    if (!M.song) {
        // Only under LIB_RETURN_FAILURES: no track then.
        if (M.bank) mem_free(M.bank);
        M.bank = nullptr;
        M.track[0] = 0;
        return;
    }
    song_play(M.song, M.bank, 1, 0);
}

// A loaded song counts as playing, since it loops. The back-end is asked only once 3 seconds have
// passed: with the stamp at 10,000, a call at 12,999 gives 1 and one at 13,000 asks.
uint8_t mus_is_playing() {
    if (hard_disk_flag) return loaded() ? 1 : 0;
    const int32_t now = tmr_now_ms();
    if (now - M.poll_stamp >= 3000) {
        M.poll_stamp = now;
        return extmus_is_playing();
    }
    return 1;
}

void mus_stop() {
    if (!hard_disk_flag) {
        extmus_stop();
        return;
    }
    if (!loaded()) return;
    // The name goes too, or mus_play would take a later request for the same track as already
    // playing.
    M.track[0] = 0;
    // The player has to stop before the bank and song it reads are freed.
    song_stop();
    if (M.bank) mem_free(M.bank);
    song_free(M.song);
    M.bank = nullptr;
    M.song = nullptr;
}

void mus_shutdown() {
    if (!hard_disk_flag) {
        extmus_shutdown();
        return;
    }
    if ((lib_config.sound_flags & SOUND_ADLIB) && loaded()) mus_stop();
}

uint8_t mus_wait_end(uint8_t key_aborts, int32_t timeout_ms) {
    const int32_t t0 = tmr_now_ms();
    kbd_flush();
    for (;;) {
        if (!mus_is_playing()) return 0;
        tmr_delay(50);
        if (key_aborts && kbd_poll()) {
            mus_stop();
            return 1;
        }
        // The key is looked at first, so it wins when both come in one pass; a time-out of 0 still
        // lets one 50 ms delay pass.
        if (timeout_ms >= 0 && tmr_now_ms() - t0 >= timeout_ms) {
            mus_stop();
            return 0;
        }
    }
}

void mus_play_ambience() {
    // With the flag set nothing is picked and the current track goes on.
    if (hard_disk_flag) return;
    mus_play(mus_ambience_tracks[sys_random(8)]);
}

void mus_play_theme() {
    if (hard_disk_flag) return;
    mus_play(mus_theme_tracks[sys_random(2)]);
}

void mus_error_hook(int16_t, const char*) { mus_shutdown(); }

void extmus_set_drive(const char*) {}
void extmus_init() {}
void extmus_open(int16_t) {}
void extmus_set_directory(const char*) {}
void extmus_set_list(const char*) {}
void extmus_start(int16_t) {}
void extmus_play(const char*) {}
void extmus_stop() {}
void extmus_shutdown() {}
uint8_t extmus_is_playing() { return 0; }
void extmus_play_animation(const char*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t (*)()) {}
