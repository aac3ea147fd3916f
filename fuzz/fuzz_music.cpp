// The sound driver and song loaders on any file: the input is the driver
// file and the song file both. Every device code is loaded from it; then,
// on our recording driver (which plays effects itself), every song of it is
// started on an effect voice and as a song list, and the player ticks on.
// No song may read or write outside its block, and every block comes back.
#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "tools/v32sim/sound_builder.h"
#include "v32sim/engine/music.h"
#include "v32sim/files/volume.h"
#include "machine_harness.h"
#include "pc/dos/dos.h"

#include <cstdio>
#include <string>

namespace {

std::string folder;

void setup() {
    folder = fuzz_machine::boot_with_drive_c("V32SIM");
    vol_bind_services();
    tools::RecorderSettings s;
    s.effects = 1;
    s.voices = 6;
    if (!tools::write_file(folder + "/REC.OVL", tools::sxcode_file({{"STD:", tools::sxcode_image("recorder", s)}})))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool ready = (setup(), true);
    (void)ready;
    std::FILE* f = std::fopen((folder + "/INPUT.BIN").c_str(), "wb");
    if (!f) __builtin_trap();
    if (len) std::fwrite(data, 1, len, f);
    std::fclose(f);

    const uint16_t largest = pc::dos::largest_block();
    for (int16_t code = 0; code <= 6; ++code) {
        music_reset();
        if (music_load_driver(code, "INPUT.BIN")) {
            music_driver_stop();
            fm_free(music.driver_block);
        }
    }
    music_reset();
    if (!music_load_driver(0, "REC.OVL")) __builtin_trap();
    uint8_t** songs = music_load_songs("INPUT.BIN");
    Voice* effects = music_alloc_voices();
    Voice* list = music_load_song_list("INPUT.BIN");
    if (songs && effects) {
        for (int i = 0; songs[i]; ++i) {
            Voice& v = effects[i % MUSIC_EFFECT_VOICES];
            music_free_voice(&v);
            v.block = songs[i];
            v.data = nullptr;
            v.volume = 127;
            v.loop = uint8_t(i & 1);
            music_start_voice(&v, int16_t(i & 2));
            for (int t = 0; t < 20; ++t) music_tick();
        }
    }
    for (int n = 0; n < music_list_length(list); ++n) {
        music_play(list, int16_t(n), 100);
        if (n & 1) music_fade_out(list, int16_t(n));
    }
    for (int t = 0; t < 600; ++t) music_tick();
    music_free_song_list(list);
    if (effects)
        for (int i = 0; i < MUSIC_EFFECT_VOICES; ++i) music_free_voice(&effects[i]);
    music_free_songs(songs);
    for (Voice* s : music.slots)
        if (s) __builtin_trap();
    music_driver_stop();
    fm_free(music.driver_block);
    if (effects) fm_free(effects);
    music_reset();
    if (pc::dos::largest_block() != largest) __builtin_trap();
    return 0;
}
