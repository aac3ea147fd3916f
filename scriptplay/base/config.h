// The start-up's configuration: the values the command line, the
// environment words and MDO.CFG set, that the start-up resolves (sound,
// video, input) and that the layers read through the run. The start-up
// (scriptplay/script/boot.h) sets them; the requirements check, the
// message lookup, the video layer and the sound parts read them.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

// Sound devices, in sound_flags (what the run uses) and sound_found (what
// the detection found).
inline constexpr uint16_t SND_SPEAKER = 0x0001;    // SOUND
inline constexpr uint16_t SND_LPT_DAC = 0x0002;    // SCARD: the printer-port converter
inline constexpr uint16_t SND_BLASTER = 0x0004;    // BLASTER
inline constexpr uint16_t SND_ADLIB_PCM = 0x0008;  // the AdLib used for samples
inline constexpr uint16_t SND_MEDIA = 0x0010;      // MEDIA: the Pro Audio Spectrum
inline constexpr uint16_t SND_SILENT_OK = 0x2000;  // found: playing without sound is possible
inline constexpr uint16_t SND_MIDI = 0x4000;       // MIDI: AdLib music
inline constexpr uint16_t SND_AUTO = 0x8000;       // choose automatically

extern uint16_t sound_flags;   // SND_AUTO at start
extern uint16_t sound_found;   // SND_AUTO at start (detect everything); 0 after TRACK
extern uint8_t input_device;   // 0 keyboard, 1 mouse, 2 not decided
extern uint8_t joystick_flag;  // 1: use the joystick
extern int16_t language;       // 0 French ... 5 American English, 6-8 more; 0x8000 not decided
extern int16_t display_mode;   // video mode code; 0 not decided
extern int16_t colour_count;   // 2, 4, 16 or 256; 0: from display_mode
extern int16_t card_irq;       // I:n, -1 none
extern int16_t card_dma;       // D:n, -1 none
extern int16_t lpt_port;       // 1 LPT1, 2 LPT2, -1 none
extern int16_t debug_flag;     // developer mode (break_flag is the file layer's)
extern uint8_t set_flag;       // 1 after _SET_, 2 after _SET2_
extern uint8_t no_umb, no_high;  // NOUMB, NOHI
// Set when another program started this one (a CALL= word).
extern uint8_t called_flag;
extern uint8_t cfg_missing;    // MDO.CFG was not found

// The program to start at the end (RUN=), the one that started this one
// (CALL=), and further words for the program started at the end (null:
// none). The names hold at most BOOT_NAME_CHARS characters.
inline constexpr int BOOT_NAME_ROOM = 80;
inline constexpr int BOOT_NAME_CHARS = BOOT_NAME_ROOM - 1;
inline constexpr int BOOT_EXTRA_ARGS = 10;
extern char run_program[BOOT_NAME_ROOM];
extern char call_program[BOOT_NAME_ROOM];
extern const char* extra_args[BOOT_EXTRA_ARGS];
// Set by the switch to the script "INSTALL".
extern int16_t install_code;
// The CD-ROM driver's device name from CD.CFG (nothing else uses it).
extern char cd_driver_name[16];

// The adapter detection's four flags and the mouse driver's presence.
extern uint8_t hw_vga_found, hw_ega_found, hw_cga_found, hw_hercules_found;
extern uint8_t hw_mouse_found;

// Interrupt 5 as the program found it.
extern pc::FarPtr boot_saved_int5;
