// The introduction program intro: one fixed show from the disc (the sun,
// the flight with INTRO.SEQ, the logo and the text pages, the control
// centre's computer screens and launch film, the station and landing
// scenes, the slide show), then the rolling demonstration ORVDEMO.
// Escape or a mouse button at any check ends the show and starts GO.
#pragma once
#include <cstdint>

inline constexpr int16_t PRES_SLIDE_COUNT = 32;
// The slide show's pictures in HIST.256, in their order (no URS9).
inline constexpr const char* pres_slide_names[PRES_SLIDE_COUNT] = {
    "URS1.CMP",  "URS2.CMP",  "URS3.CMP",  "URS4.CMP",  "URS5.CMP",   "URS6.CMP",   "URS7.CMP",   "URS8.CMP",
    "URS10.CMP", "URS11.CMP", "URS12.CMP", "PAS1.CMP",  "PAS2.CMP",   "PAS3.CMP",   "DECO1.CMP",  "DECO2.CMP",
    "DECO3.CMP", "DECO4.CMP", "DECO5.CMP", "ATER1.CMP", "APES1.CMP",  "APES2.CMP",  "APES3.CMP",  "APES4.CMP",
    "APES5.CMP", "APES6.CMP", "SATEL1.CMP", "SATEL2.CMP", "SATEL3.CMP", "ATER.CMP", "ATER2.CMP",  "ATER3.CMP",
};

// The frames of the landing when DEMO.POS does not say.
inline constexpr int16_t PRES_DEFAULT_FRAMES = 200;

// DEMO.POS: E (read, not used) and A, the landing's frames. A key that
// is missing or not followed by a number gives 200; A below 0 counts as 0.
struct DemoPositions {
    int16_t e;
    int16_t a;
};
DemoPositions pres_read_demo_positions(const char* text);

// Set by SPACE held in the sun, an interrupted flight or sequence; SPACE
// in the text sets it again and ends the text.
extern uint8_t pres_skip;

[[noreturn]] void pres_module_entry(int argc, char** argv);
void pres_run();
void pres_check_abort();
// The check as the external film player's callback: 1 when it returns.
int16_t pres_abort_callback();

// The stages of the show after the text, in its order; each frees what it
// made. The landing runs the given number of frames.
void pres_computer_screens();
void pres_launch_film();
void pres_station_scene();
void pres_landing_scene(int16_t frames);
void pres_slide_show();
