// The scripts' sound slots: 60 numbered slots, each holding a digitised
// sample (a SampleRecord, played by scriptplay/base/samples.h) or a piece
// of AdLib music (the song itself, played by scriptplay/base/adlib.h),
// loaded from a named file, an item of the script's ".EXT" data or a
// resource inside the script. The commands DA (load), DB (free), DD (play
// a list), D8 (play) and D9 (stop) work on them by number; the sequence
// and tile-map loaders load samples by id (mode 1). Music slots outlive
// the scene; sample slots go with it.
#pragma once
#include <cstdint>

inline constexpr int SND_SLOTS = 60;

// Where a slot's data lie (kind bits 0-2), and the music bit.
inline constexpr uint8_t SND_IN_SCRIPT = 0;  // a resource of the script
inline constexpr uint8_t SND_IN_EXT = 1;     // an ".EXT" item loaded into memory
inline constexpr uint8_t SND_IN_FILE = 2;    // a named .SND or .ADL file
inline constexpr uint8_t SND_IN_STORE = 4;   // copied into the extended-memory store
inline constexpr uint8_t SND_MUSIC = 8;

struct SndSlot {
    void* pointer;  // null: empty; a SampleRecord, or the song
    int16_t id;     // the resource id, -1 for a named file
    uint8_t kind;
};
extern SndSlot snd_slots[SND_SLOTS];

// What DD hands the output, in the machine's memory: the 60 slots' far
// pointers (null for music), then the list's 4-byte entries (null before
// the first DD).
extern uint8_t* snd_play_table;

// The first item id of the ".EXT" data.
inline constexpr int16_t SND_EXT_FIRST = 30000;

// Mode 0 is DA; mode 1 loads a sample by the id at the script position
// into a slot of its own choosing: the slot number, or a slot that holds
// the id already with bit 15 set, or -1 when no slot is free.
int16_t op_sound_load(uint8_t mode);
// -1: the slot number is an expression (DB).
void op_sound_free(int16_t slot);
void op_sound_play_list();  // DD
void op_sound_play();       // D8
void op_sound_stop();       // D9
// The sample record of a sound resource of size bytes, put into the
// slot; false (and no record) for a rate of 0.
bool snd_record_make(int16_t slot, uint8_t* data, int32_t size);

// The run's start clears the table; the end of a scene frees the sample
// slots (music_too 0), the end of the run all of them.
void snd_slots_clear();
void snd_slots_free(uint8_t music_too);
// The timed stop of the sample being played is forgotten.
void snd_playing_clear();
