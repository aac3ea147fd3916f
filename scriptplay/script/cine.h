// Animated sequences: a timeline of frames built from a description item
// of the ".EXT" data and the operands behind the load command (the
// layers, sounds, pictures and IMD names it refers to). The player shows
// it frame by frame (backgrounds, up to four animation objects, palette
// loads and fades, colour cycling, samples) until its lists end, a frame
// limit, a stop marker or Escape; operation 19 runs it instead as up to
// four tracks that the object update pass steps forwards or backwards
// between two stop markers. 8 sequence slots, one sequence current.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

inline constexpr int CINE_SLOTS = 8;
inline constexpr int CINE_TRACKS = 4;
// A description item missing or shorter than its counts say.
inline constexpr int16_t CINE_ERROR_CODE = -33;
// Entry sizes of the lists.
inline constexpr int CINE_BG = 4, CINE_ANIM = 10, CINE_IMD = 16, CINE_PAL_LOAD = 7, CINE_CYCLE = 80,
                     CINE_STOP = 4, CINE_SOUND = 14, CINE_IMD_NAME = 14, CINE_BANK = 240;
// The object of a backwards track's first list: none.
inline constexpr int16_t CINE_NO_OBJECT = 1024;

struct CineTrack {
    int16_t current, start, end;  // current -1: not running
    int16_t anim_pos[CINE_TRACKS];
    int16_t imd_pos[CINE_TRACKS];
    int16_t objects[CINE_TRACKS];  // -1 none
};

// One allocated record; its lists allocated apart (0:0 none), each with
// its count.
struct Sequence {
    int16_t rate;
    uint8_t static_byte, anim_byte;
    uint8_t new_format;
    int16_t static_count, anim_count;
    uint8_t static_layers[128], static_owned[128];
    uint8_t anim_layers[256], anim_owned[256];
    pc::FarPtr bg;
    int16_t bg_count;
    pc::FarPtr anims[CINE_TRACKS];
    int16_t anim_counts[CINE_TRACKS];
    pc::FarPtr imds[CINE_TRACKS];
    int16_t imd_counts[CINE_TRACKS];
    int16_t imd_in_use[CINE_TRACKS];
    pc::FarPtr bank;  // 5 palettes of 48 bytes, or none
    pc::FarPtr pal_loads;
    int16_t pal_load_count;
    pc::FarPtr cycles;
    int16_t cycle_count;
    pc::FarPtr stops;
    int16_t stop_count;
    pc::FarPtr sounds;
    int16_t sound_count;
    pc::FarPtr loaded;  // s16 sound slots as op_sound_load returned them
    int16_t loaded_count;
    pc::FarPtr pictures;  // in the script: u16 resource numbers
    int16_t picture_count;
    pc::FarPtr imd_names;
    int16_t imd_name_count;
    int16_t ambient;
    uint8_t direction;  // 1 forwards, 255 backwards
    CineTrack tracks[CINE_TRACKS];
};

extern Sequence* cine_slots[CINE_SLOTS];
extern Sequence* cine_current;
// The player: the frame shown, the colour cycling, the fade channels and
// the private object table.
extern int16_t cine_frame;
extern uint8_t cine_cycling;
extern int16_t cine_cycle_entry;
extern uint8_t cine_fading[3];
extern uint8_t cine_private_table;

// Bytes of a list (null for none).
uint8_t* cine_list(pc::FarPtr p);

void cine_load(uint16_t item);
void cine_free();
void cine_slots_clear();
void cine_free_all();
void xop_cine_load();     // 0
void xop_cine_play();     // 1
void xop_cine_free();     // 2
void xop_cine_control();  // 19

void cine_play(int16_t first, int16_t last, uint8_t escape, uint8_t cursor);
void cine_frame_sounds(int16_t frame);
void cine_sample_play(void* sample, int16_t count, int16_t rate, int16_t value);
void cine_track_step(int16_t track);
void cine_tracks_step();
// The ambient sequence of variable 58: one frame a poll (cursor: draw the
// cursor instead of waiting for the retrace).
void hot_ambient_step(uint8_t cursor);
