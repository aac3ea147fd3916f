// The stages the start program shares with the introduction: the
// shuttle's flight path, the sun with its samples, and the logo that leads
// into the text pages. Each stage takes what the two programs do
// differently as its parameters.
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"
#include "orvlib/sound/sample.h"

#include <cstdint>

inline constexpr int16_t FLIGHT_PATH_LENGTH = 151;

// The places of the flight GENEA.CND, one a frame: x from 16 keyframes
// every 10 entries, linear between them; y 64 throughout.
struct IntroFlightPath {
    int16_t x[FLIGHT_PATH_LENGTH];
    int16_t y[FLIGHT_PATH_LENGTH];
};
extern IntroFlightPath intro_flight_path;
void pres_build_flight_path(IntroFlightPath* path);

// The sun's samples and their sequence list: each once, then again from
// the first until the output is stopped.
extern const char* const pres_sun_sample_names[3];
extern const int16_t pres_sun_sequence[8];
extern Sample* pres_sun_samples[3];
void pres_start_sun_samples();
void pres_free_sun_samples();

// How a program runs the sun.
struct PresSunStage {
    uint16_t sample_mask;   // the sound flags that play the samples instead of ORV4_6
    uint8_t any_key_ends;   // a key ends the loop; else SPACE held does
    void (*check)();        // run each frame (the introduction's abort check), or null
};
// 1 when a key (or SPACE) ended the rise early.
uint8_t pres_sun(const PresSunStage& stage);

// The logo: LOGO.CMP faded in with LOGOFD.PAL, LOGOFD.CMP shown over it
// with the picture transition, the script loaded and the fonts of the
// text pages in place of the first font.
struct PresLogoStage {
    uint8_t fade_out_first;  // fade to black before the black palette
    void (*check)();         // after the wait, or null
};
struct PresLogo {
    GxSurface* surface;
    char* script;
    Font* small_font;
    Font* big_font;
};
PresLogo pres_logo(const PresLogoStage& stage, Font** first_font);

// The current palette given the colours of a palette of the pack.
void pres_palette_from_pack(const char* name);
