// Palettes: chunks of the game's palette files, one variant per adapter
// family, loaded by the video driver (which knows its adapter's stored
// form) into DOS blocks and kept in a table of 10; on 256-colour adapters
// a missing 256-colour variant falls back to a 32-colour palette of 12-bit
// words ("PAL:AMG:"), converted on loading. Colour-cycling ranges work on
// a 1,536-byte working palette (never used by the game itself). The game
// loads each full-screen picture's palette with pal_load, which names the
// file by picture and video mode. Our stored layouts:
// video_driver_design.md.
#pragma once
#include <cstdint>

inline constexpr int GR_PALETTES = 10;               // entry 0 the working palette, 1 to 9 loaded ones
inline constexpr uint16_t GR_PALETTE_BYTES = 768;    // 256 colours of 6-bit red, green, blue
inline constexpr uint16_t GR_WORKING_BYTES = 1536;   // the working copy, then the base
inline constexpr int GR_CYCLE_RANGES = 9;
inline constexpr int GR_AMG_WORDS = 32;              // colours of a "PAL:AMG:" palette

// Each entry a DOS block, null when free.
extern uint8_t* gr_palettes[GR_PALETTES];
// The palette made current last.
extern uint8_t* gr_current_palette;
// What gr_palette_entry loaded last, and its count.
extern const uint8_t* gr_dac_source;
extern int16_t gr_dac_count;

// Byte offsets into a 768-byte palette: start = first colour x 3, end =
// (first + count) x 3, shift = positions x 3 (0 to 3 x (count - 1)).
struct CycleRange {
    uint16_t start, end, shift;
};
extern CycleRange gr_cycle_ranges[GR_CYCLE_RANGES];
extern int16_t gr_cycle_count;

// The palette chunk of a video-mode code ("PAL:VGA:" ...; "" for 0, 6, 7
// and codes past 13, which no file holds).
const char* gr_palette_tag(int16_t code);
// The colours that number the palette and picture files of a code:
// 1 and 4 four, 5 and 8 to 10 256, the others 16 (9 and 10 use the
// 256-colour palettes, 11 to 13 the EGA ones).
int16_t gr_colour_count(int16_t code);

// A chunk file's name or an open chunk file: the palette of the current
// video mode in the lowest free entry 1 to 9 (null: none free, no chunk,
// the driver's load failed). On a 256-colour adapter a file without its
// chunk gives the "PAL:AMG:" palette, its 32 words made 96 bytes of 6-bit
// RGB and 672 of black. A file opened here is closed again.
uint8_t* gr_load_palette(const void* file);
// On a 256-colour adapter the working palette is made first when there is
// none. Null: the current palette, nothing changed; else the palette is
// made current and set through the driver, and returned.
uint8_t* gr_set_palette(uint8_t* palette);
// The DOS block given back and every entry holding it cleared; the
// current palette and the last DAC source forget it too. Null does
// nothing.
void gr_free_palette(uint8_t* palette);
// Remembers rgb and count as the last DAC source and loads DAC entries
// first to first + count - 1 from it through the driver.
void gr_palette_entry(int16_t first, int16_t count, const uint8_t* rgb);
// A negative first colour clears every range (0). Else, on a 256-colour
// adapter, with room and a count of at least 2 inside colours 0 to 255, the
// range is added (a negative shift counts from its end) and the number of
// ranges answered; otherwise 0.
int16_t gr_add_cycle_range(int16_t first, int16_t count, int16_t shift);
// On a 256-colour adapter: the base half of the working palette copied
// over the working half, each range rotated there (colour first + i takes
// base colour first + (i + shift) mod count), then DAC entries 0 to 255
// loaded from the last DAC source.
void gr_apply_cycle_ranges();

// Picture numbers of pal_load.
inline constexpr int16_t PAL_PICTURES = 5;
inline constexpr const char* PAL_BASES[PAL_PICTURES] = {"eBR", "eCP", "eDBRF", "SCRAM", "eWLD"};
// The palette of a picture 0 to 4 for the current video mode: its base
// ("part" in codes 2 and 3), the code's colour count and ".PAL" (eBR256.PAL),
// the first letter 'd' from campaign 3 on outside codes 2 and 3; in codes
// 8, 2 and 3 a palette that loaded gets the panel palette copied into it.
// Null when it does not load (or the picture is none of the five).
uint8_t* pal_load(int16_t picture);
