// The simulation library's start-up: the configuration record every part
// of the library reads, the program's main (lib_main, which reads the
// environment and option words and calls the program's module_entry) and
// gx_init, which measures the machine, installs the handlers, builds the
// heaps and settles what is still undecided. Also the random generator and
// the small utilities.
#pragma once
#include "pc/core/farptr.h"

#include <cstdint>

inline constexpr uint16_t SOUND_SPEAKER = 1;
inline constexpr uint16_t SOUND_DAC = 2;
inline constexpr uint16_t SOUND_BLASTER = 4;
inline constexpr uint16_t SOUND_ADLIB = 8;
inline constexpr uint16_t SOUND_UNDECIDED = 0x8000;

inline constexpr uint16_t LIB_RETURN_FAILURES = 0x800;
inline constexpr uint16_t LIB_MEMORY_FIGURES = 0x4000;

inline constexpr int16_t GX_INIT_DEFAULTS = 2;
inline constexpr int16_t GX_INIT_NO_DETECT = 4;

struct LibConfig {
    int16_t display_type = 0;
    int16_t colour_count = 16;
    uint16_t sound_flags = SOUND_UNDECIDED;
    uint16_t sound_detected = SOUND_UNDECIDED;
    uint8_t input_device = 2;
    int16_t language = 2;
    int16_t dac_port = 1;
    int16_t debug = 0;
    int16_t break_mode = 0;
    int16_t clip_enabled = 0;
    int16_t heap_select = 0;
    uint8_t started_by_module = 0;
    uint8_t display_option = 0;
    uint16_t lib_flags = 0;
    int16_t speed_class = 1;
    int16_t cpu_class = 0;
    int16_t memory_kb = 0;
    int16_t has_vga = 2, has_ega = 2, has_cga = 2, has_hercules = 2;
    int16_t has_mouse_driver = 2;
    uint8_t joystick_present = 1;
    int16_t rtc_allowed = 1;
    uint8_t rtc_clock_on = 0;
    uint16_t loops_per_ms = 0;
    uint16_t timer_calibration = 0;
    int32_t start_time = 0;
    int16_t pack_on = 0;
};

extern LibConfig lib_config;

// Supplied by each program.
int module_entry(int argc, char** argv);

// Installed by the sample player of a program that links it; null in one
// that does not.
extern void (*smp_rate_hook)(uint16_t timer_calibration);

struct LibOptionWord {
    const char* word;
    void (*apply)();
};

int lib_main(int argc, char** argv);
// Steps 1-5 of lib_main alone: reads the environment and words into
// lib_config and fills out with the words left (at most 32, path first).
int lib_parse_args(int argc, char** argv, char** out);

void gx_init(int32_t perm_size, int16_t flags);
void sys_detect_video();
int16_t sys_cpu_class();
void joy_detect();
int16_t sys_wait_key();
int16_t sys_measure_speed();
// Whether the clock was on at the end of gx_init (gxclose reads it).
extern uint8_t gx_rtc_was_on;
// The interrupt-8 vector gx_init found, for gxclose's check that it is back.
extern pc::FarPtr gx_timer_vector;
extern uint8_t gx_timer_vector_saved;
// The calibration value of gx_init from its measurements (0 without ticks).
int32_t gx_calibration_value(int32_t elapsed_ms, uint16_t ticks);

void sys_random_seed(uint16_t seed);
int16_t sys_random(int16_t n);
uint32_t sys_random_state();

int16_t util_abs(int16_t v);
int32_t util_labs(int32_t v);
int16_t util_min(int16_t a, int16_t b);
int16_t util_max(int16_t a, int16_t b);
int32_t util_lmin(int32_t a, int32_t b);
int32_t util_lmax(int32_t a, int32_t b);
int32_t util_atol(const char* text);
char* util_ltoa(int32_t v, char* buffer);
char* util_itoa(int16_t v, char* buffer);
