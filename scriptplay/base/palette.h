// The script player's palettes: one record describes the colours for
// every adapter class (6-bit RGB triplets for the VGA's DAC, the pattern
// table of CGA and Hercules, the EGA's attribute values). This layer keeps
// a shadow of the DAC, writes a colour the way each video mode wants it
// (the attribute registers, the DAC with the index remapped for the
// 16-colour modes, or the CGA driver), uploads DAC ranges between two
// frames with a one-time check of how long that takes, blacks the screen
// out and fades to a palette or to black, at once or a step a frame.
//
// The start-up keeps the screen's record in pal_current; the video mode
// setter loads it after each clearing mode change (pal_load_current).
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

// 12 bytes; the tables it points at lie in the image.
struct PaletteRecord {
    pc::FarPtr rgb;  // 768 bytes: 256 triplets with pic256_on, else 16 used
    pc::FarPtr cga;  // 18 words: the first two colour registers, then the
                     // pattern of colours 0 to 15
    pc::FarPtr ega;  // 16 words: attribute value of colours 0 to 15
};
static_assert(sizeof(PaletteRecord) == 12);

inline constexpr int PAL_RGB_BYTES = 768;
inline constexpr int PAL_CGA_WORDS = 18;
inline constexpr int PAL_EGA_WORDS = 16;

// The start-up's colours: the standard 16, the CGA table (0, 11, then
// 0000h, 5555h, AAAAh, FFFFh four times) and the EGA values 0 to 15.
inline constexpr uint8_t pal_standard_rgb[48] = {
    0, 0, 0,    0, 0, 42,   0, 42, 0,   0, 42, 42,  42, 0, 0,   42, 0, 42,  42, 21, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};
inline constexpr uint16_t pal_standard_cga[PAL_CGA_WORDS] = {
    0, 11, 0x0000, 0x5555, 0xAAAA, 0xFFFF, 0x0000, 0x5555, 0xAAAA, 0xFFFF,
    0x0000, 0x5555, 0xAAAA, 0xFFFF, 0x0000, 0x5555, 0xAAAA, 0xFFFF};
inline constexpr uint16_t pal_standard_ega[PAL_EGA_WORDS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The tables of the screen's palette (the script palette that the palette
// operations fill): the 16-colour table below code 19 and the 256-colour
// one from 19 up, each of 768 bytes so that an upload of 256 entries never
// reads past the 16 colours; the CGA and EGA tables.
struct PaletteTables {
    uint8_t rgb16[PAL_RGB_BYTES];   // the standard 16, then black
    uint8_t rgb256[PAL_RGB_BYTES];  // the standard 16, then black
    uint16_t cga[PAL_CGA_WORDS];
    uint16_t ega[PAL_EGA_WORDS];
};

// The record of the screen's palette, or null: while none is set, a
// palette load does nothing.
extern PaletteRecord* pal_current;
// The tables of the start-up record while it exists.
extern PaletteTables* pal_tables;

// The start-up record and its tables in one block of the memory manager
// (fatal when memory is short), filled with the start-up's colours; its
// RGB pointer at the 16-colour table below code 19, else the 256-colour
// one. pal_current is not changed.
PaletteRecord* pal_startup_create(int16_t mode);
// Releases it (pal_current too when it pointed there).
void pal_startup_free(PaletteRecord* record);
// Points a start-up record at the RGB table of a video mode code.
void pal_startup_point(PaletteRecord* record, int16_t mode);
// The palette load of a clearing mode change: vid_set_palette of
// pal_current, nothing without one.
void pal_load_current();

// The shadow of the DAC (the saved palette the start-up reads back when
// another program started this one): r, g and b of each entry.
extern uint8_t dac_shadow[3][256];
// Where a fade is going.
extern uint8_t dac_target[3][256];
// 1 once the first timed upload took more than 390 microseconds an entry:
// uploads then write without waiting for a retrace.
extern uint8_t dac_slow;
// 1 after the first upload made while the millisecond clock ran.
extern uint8_t dac_timed;
// What a component moves per fade step (1 at start; dac_fade_to sets it).
extern int16_t dac_step_size;

inline constexpr int32_t DAC_SLOW_US = 390;

// Stores r, g, b in the shadow at index and programs the colour as the
// mode wants it (value: the attribute value or CGA word of the entry).
void vid_set_colour(int16_t index, int16_t r, int16_t g, int16_t b, int16_t value, int16_t mode);
// The record's colours for the current display_mode.
void vid_set_palette_small(const PaletteRecord* record);
// All 256 triplets with pic256_on on a 256-colour screen; otherwise the
// hidden CGA or Hercules screen shown again first, then
// vid_set_palette_small (a 16-colour screen's 16 colours where its
// mapping reads them).
void vid_set_palette(const PaletteRecord* record);
// Shadow entries first..last to the DAC.
void vid_upload_dac(int16_t first, int16_t last);
// The same, each entry written in a blank or after a vertical retrace has
// begun.
void dac_upload_synced(int16_t first, int16_t last);
// Every colour black; on CGA and Hercules the screen hidden (drawing goes
// to a memory surface until the next palette load).
void dac_black();
// 1 when the colours have reached the targets (or no fade is possible), 0
// after a step that changed something.
int16_t dac_fade_step(int16_t unused);
// The component moved by the fade step toward the target, never past it.
int16_t dac_fade_step_value(int16_t current, int16_t target);
// Fades to the record's colours (to black for null): a negative speed is
// the step with no delay, else step 2 and speed ms between steps (10 less
// unless dac_slow). With hold, only the targets are set: the caller steps.
void dac_fade_to(const PaletteRecord* record, int16_t speed, int16_t hold);
