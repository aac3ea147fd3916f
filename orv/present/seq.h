// Sequence files (.SEQ) and the full-screen sequence player. A sequence is
// a short film composed at run time: scene objects of .DEC files as the
// backdrop and up to four sprite tracks placing .ANI animations on it,
// frame by frame, at the file's frame rate. The windowed player
// (seq_window.h) plays the same files through the same frame loop; the two
// share the tables of the loaded scenes and animations, so one sequence
// is loaded at a time.
//
// The file: u8 last_scene and u8 last_animation (counts minus 1), the
// scene and the animation name slots (13 bytes, NUL-terminated), u16
// frame_rate, u16 K and K scene events (u16 frame, i16 object), then four
// tracks, each u16 n and n events of five 16-bit words (start_frame,
// animation, x, y, depth). Objects and animations are numbered flat over
// their files in file order; -1 is a blank screen (or the end) for a scene
// event and the end of the sprite for a track event.
#pragma once
#include "orvlib/gx/anim.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/memory.h"

#include <cstdint>

inline constexpr uint16_t SEQ_FADE_IN = 1;
inline constexpr uint16_t SEQ_KEY_ABORT = 2;
inline constexpr uint16_t SEQ_SHOW_PICTURE = 4;
inline constexpr uint16_t SEQ_KEEP_SCREEN = 8;
inline constexpr uint16_t SEQ_BACKGROUND_AT_END = 0x10;
inline constexpr int16_t SEQ_ABORTED = 3;

inline constexpr uint32_t SEQ_NAME = 13;         // a name slot
inline constexpr uint32_t SEQ_SCENE_EVENT = 4;
inline constexpr uint32_t SEQ_TRACK_EVENT = 10;
inline constexpr int SEQ_TRACKS = 4;
inline constexpr int16_t SEQ_NO_BOX = -1234;     // a previous box's x1 when there is none
// A flat animation or object number past the loaded files.
inline constexpr int16_t SEQ_BAD_INDEX = -8;

// The head of the loaded file; the name slots and the rest follow it.
struct SeqFile {
    uint8_t last_scene;
    uint8_t last_animation;
};

struct SeqTrackState {
    int16_t* frames;      // the five event arrays, copied out of the file for a run
    int16_t* animations;
    int16_t* xs;
    int16_t* ys;
    int16_t* depths;
    uint16_t count;
    uint16_t next;        // the next event to take
    uint8_t active;
    uint8_t ended;
    int16_t file;         // the animation file and the animation inside it
    int16_t animation;
    int16_t tick;         // the animation's current frame
    int16_t depth;
    int16_t x1, x2, y1, y2;  // the previous box; x1 SEQ_NO_BOX: none
};

struct SeqPlayer {
    MemPtr<DecScene>* scenes;      // one per scene name, or null when not loaded
    MemPtr<AniFile>* animations;   // one per animation name
    uint16_t scene_count, animation_count;
    GxSurface* work;
    GxSurface* background;
    int16_t* event_frames;         // the scene events, copied for a run
    int16_t* event_objects;
    uint16_t event_count;
    SeqTrackState tracks[SEQ_TRACKS];
    int16_t frame;
    uint16_t next_event;
    int16_t scene, object;         // the current object; object -1: none
    uint16_t flags;
    PaletteDesc* palette;
    uint8_t refresh, first_refresh;
    int16_t result;
    uint32_t size;                 // of the loaded file
    char name[SEQ_NAME + 4];       // the file's name, for the fatal errors
};
extern SeqPlayer seq_player;

// Called with the frame counter after each frame was composed and shown,
// before the wait: the frame log of a test; null otherwise.
extern void (*seq_frame_hook)(int16_t frame);

// A file whose counts, events or name slots do not fit in it is damaged:
// fatal -1 with its name (null under LIB_RETURN_FAILURES).
SeqFile* seq_full_load(const char* name, int16_t load_assets);
int16_t seq_full_run(SeqFile* sequence, uint16_t flags, PaletteDesc* palette);
void seq_full_free(SeqFile* sequence, int16_t free_assets);
int16_t seq_full_play(const char* name, uint16_t flags, PaletteDesc* palette);
void seq_full_draw_frame();

// An animation's own position (where a track event puts it), read and
// written in the loaded file.
void seq_get_origin(AniFile* file, int16_t animation, int16_t* x, int16_t* y);
void seq_set_origin(AniFile* file, int16_t animation, int16_t x, int16_t y);

// The shared pieces the windowed player builds on.
SeqFile* seq_load_file(const char* name, int16_t load_animations, int16_t load_scenes);
void seq_free_assets();

// What the windowed player changes in the frame loop: its rectangle and
// whether the scenes were loaded. Null: the full screen.
struct SeqWindowRun {
    int16_t x, y, w, h;
    uint8_t scenes_loaded;
    GxSurface* sheet;  // the backdrop's sheet, or null: a surface of its own
};
int16_t seq_run(SeqFile* sequence, uint16_t flags, PaletteDesc* palette, const SeqWindowRun* window);
void seq_draw_frame(const SeqWindowRun* window);
