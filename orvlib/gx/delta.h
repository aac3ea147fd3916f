// Delta films (.CND): a rectangle of pixels stored as a full first frame
// and the additive differences of each next one, with its own 256-colour
// palette, played straight into the video memory of mode 13h at one
// place or along a list of places, at a frame rate, until SPACE (and ESC
// where the player says). A program that sets the hard-disk flag has its
// films read in blocks of 16 KB while they play; otherwise a film is
// loaded whole first.
//
// A film refused by dlt_open (none): no marker, shorter than its header
// and first frame, a frame of 32,768 pixels or more, or over 12,288 when
// streamed. A difference stream that ends early ends the film there, and
// rows are cut at the screen's edges.
#pragma once
#include <cstdint>

inline constexpr uint32_t DLT_HEADER = 776;
inline constexpr uint32_t DLT_FIRST_FRAME = 4096;
inline constexpr uint32_t DLT_BLOCK = 16384;
inline constexpr uint32_t DLT_MAX_PIXELS = 32767;
inline constexpr uint32_t DLT_MAX_STREAMED = 12288;

struct DeltaAnimHeader {
    uint16_t frames;
    uint16_t width;
    uint16_t height;
    uint8_t palette[768];
    uint8_t marker[2];  // FFh FFh
} __attribute__((packed));
static_assert(sizeof(DeltaAnimHeader) == DLT_HEADER);

// The player's state: one film at a time.
extern DeltaAnimHeader dlt_header;
extern int16_t dlt_handle;       // a streamed film's file, -1 when none
extern uint32_t dlt_data_size;   // bytes of a whole film's data

// The settings a program turns on where it differs. The hard-disk flag
// (the program's HardDiskFlag, which play_set_hard_disk_flag sets): films
// are streamed from their file. dlt_play_path stops on ESC too (the
// introduction's player).
extern uint8_t dlt_hard_disk;
extern uint8_t dlt_path_stops_on_esc;

uint8_t* dlt_open(const char* name);
int16_t dlt_play(uint8_t* data, int16_t x, int16_t y, int16_t fps, int16_t palette);
// The film's places come one a frame from the tables of length entries;
// frames past their end stay at the last place.
int16_t dlt_play_path(uint8_t* data, const int16_t* xs, const int16_t* ys, int16_t length, int16_t fps,
                      int16_t palette);
