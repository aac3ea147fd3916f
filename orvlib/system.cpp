/*
 * Turns the environment and command line into lib_config, then measures the machine and settles
 * what they left open. Control runs from lib_main through lib_parse_args into the program's
 * module_entry, while gx_init builds on the parsed values: display type 0, input device 2 and the
 * undecided sound bit are the marks its defaults replace. Order matters in gx_init: the clock
 * choice precedes the delay calibration, sound detection precedes the questions, and the screen
 * opens after them. Start-up and the key wait also advance the one random state that sys_random
 * uses.
 */
#include "orvlib/system.h"

#include "orvlib/ask.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/joystick.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/sound/adlib.h"
#include "orvlib/sound/sample.h"
#include "orvlib/stk.h"
#include "orvlib/timer.h"
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"
#include "pc/core/memory.h"

#include <cctype>
#include <cstdio>
#include <cstring>

LibConfig lib_config;
void (*smp_rate_hook)(uint16_t) = nullptr;
uint8_t gx_rtc_was_on = 0;
pc::FarPtr gx_timer_vector;
uint8_t gx_timer_vector_saved = 0;

namespace {

uint32_t random_state = 0;
LibConfig& C = lib_config;

// Words match whole, after upper-casing. An entry with an empty body still counts as a match, so
// its word is swallowed instead of reaching module_entry. Sound words add up, but NOSOUND clears
// what came before it: "NOSOUND ADLIB" leaves AdLib on.
constexpr LibOptionWord kOptionWords[] = {
    {"LPT2", [] { C.dac_port = 2; }},
    {"NOSOUND", [] { C.sound_flags = 0; }},
    {"SOUND", [] { C.sound_flags |= SOUND_SPEAKER; }},
    {"ADLIB", [] { C.sound_flags |= SOUND_ADLIB; }},
    {"BLASTER", [] { C.sound_flags |= SOUND_BLASTER; }},
    {"SCARD", [] { C.sound_flags |= SOUND_DAC; }},
    {"MOUSE", [] { C.input_device = 1; }},
    {"KEY", [] { C.input_device = 0; }},
    {"VGA", [] { C.display_type = 19; }},
    {"EGA", [] { C.display_type = 13; }},
    {"CGA", [] { C.display_type = 5; }},
    {"HGC", [] { C.display_type = 7; }},
    {"BPLT", [] { C.dac_port = -1; }},
    {"BREAK", [] {
         C.break_mode = 1;
         sys_install_break_handler();
     }},
    {"EXTERN", [] { C.started_by_module = 1; }},
    {"COM1", [] {}},
    {"VIDEO", [] { C.display_option = 1; }},
    {"COM2", [] {}},
    {"DEBUG", [] { C.debug = 1; }},
    {"RECORD", [] {}},
    {"CHK_MEM", [] { C.lib_flags |= LIB_MEMORY_FIGURES; }},
    {"LG_GB", [] { C.language = 2; }},
    {"LG_FR", [] { C.language = 0; }},
    {"LG_DE", [] { C.language = 1; }},
    {"LG_IT", [] { C.language = 4; }},
    {"LG_SP", [] { C.language = 3; }},
};

constexpr int kMaxWords = 32;  // the path and 31 words

bool env_on(const char* name) {
    const char* v = pc::dos::getenv(name);
    return v && (v[0] == 'o' || v[0] == 'O');
}

struct DosClock {
    int32_t seconds;
    int32_t ms;
};
DosClock read_clock() {
    pc::dosc::timeb tb;
    pc::dosc::ftime(&tb);
    return {int32_t(tb.time), int32_t(tb.millitm)};
}

uint16_t sum_bytes(uint32_t linear, uint32_t n) {
    uint16_t s = 0;
    for (uint32_t i = 0; i < n; ++i) s = uint16_t(s + pc::peekb(linear + i));
    return s;
}

void bios_set_mode(uint8_t mode) {
    pc::Regs r;
    r.ah = 0;
    r.al = mode;
    pc::int86(0x10, r);
}

uint8_t bios_get_mode() {
    pc::Regs r;
    r.ah = 0x0F;
    pc::int86(0x10, r);
    return r.al;
}

}  // namespace

// out needs room for kMaxWords + 1 pointers, the last for the closing null. The pointers lead into
// argv, whose words after the path are upper-cased in place, so the program sees its own words in
// capitals.
int lib_parse_args(int argc, char** argv, char** out) {
    if (env_on("_DEBUG_")) C.debug = 1;
    if (env_on("_BREAK_")) C.break_mode = 1;
    C.clip_enabled = 1;
    C.heap_select = 0;
    int n = 0;
    if (argc > 0) out[n++] = argv[0];
    sys_save_prtsc();
    C.display_type = 0;
    C.lib_flags = 0;
    C.dac_port = 1;
    C.input_device = 2;
    for (int i = 1; i < argc; ++i) {
        for (char* p = argv[i]; *p; ++p) *p = char(toupper(uint8_t(*p)));
        bool matched = false;
        for (const LibOptionWord& w : kOptionWords) {
            if (strcmp(argv[i], w.word) == 0) {
                w.apply();
                matched = true;
                break;
            }
        }
        if (!matched && n < kMaxWords) out[n++] = argv[i];
    }
    // The sound words are OR-ed onto the undecided bit: ADLIB alone gives 0x8008, trimmed here to
    // 8. With no sound word the value stays exactly 0x8000 and remains open for gx_init.
    if (C.sound_flags != SOUND_UNDECIDED) C.sound_flags &= uint16_t(~SOUND_UNDECIDED);
    // The environment sets break_mode without going through the option table, so the handler is
    // installed here for that case.
    if (C.break_mode == 1) sys_install_break_handler();
    out[n] = nullptr;
    return n;
}

int lib_main(int argc, char** argv) {
    char* words[kMaxWords + 1];
    int n = lib_parse_args(argc, argv, words);
    int code = module_entry(n, words);
    sys_restore_prtsc();
    return code;
}

// Scales milliseconds per tick by 59659/50: 100 ms over 100 ticks gives 5965900 / 5000 = 1193. The
// product is 64 bits wide because 32 would overflow from 35,996 ms on.
int32_t gx_calibration_value(int32_t elapsed_ms, uint16_t ticks) {
    // No tick counted: no calibration rather than a divide by zero.
    if (ticks == 0) return 0;
    return int32_t(int64_t(elapsed_ms) * 59659 / (int32_t(ticks) * 50));
}

void gx_init(int32_t perm_size, int16_t flags) {
    // 1: no picture pack is open (the hooks belong to the pack).
    gx_unpack_hook = nullptr;
    gx_load_hook = nullptr;
    file_load_hook = nullptr;
    // 2: the seed from the ROM and the text memory.
    uint16_t seed = uint16_t(sum_bytes(0xF0000, 5000) + sum_bytes(0xB8000, 5000));
    sys_random_seed(uint16_t(seed & 0x1FFF));
    // Taken before the defaults and the questions, so it reflects only a display type set earlier,
    // such as by CGA or HGC.
    bool two_surfaces = C.display_type == 5 || C.display_type == 7;
    if (!(flags & GX_INIT_NO_DETECT)) sys_detect_video();
    gx_timer_vector = pc::get_vector(8);
    gx_timer_vector_saved = 1;
    pc::FarPtr mouse = pc::get_vector(0x33);
    // 0xCF is the IRET opcode: a vector leading straight to one has no driver behind it.
    C.has_mouse_driver = (!mouse.is_null() && pc::peekb(mouse) != 0xCF) ? 1 : 0;
    pc::sti();
    read_clock();
    tmr_tick_counter(0);
    if (C.debug) {
        C.rtc_allowed = 0;
        C.cpu_class = 0;
    } else {
        C.cpu_class = sys_cpu_class();
    }
    // The real-time clock needs an interrupt 70h vector, a CPU above the 8086 class and the AT
    // model byte 0xFC in the ROM. Debug mode has already cleared rtc_allowed, which rules it out.
    if (!pc::get_vector(0x70).is_null() && C.rtc_allowed == 1 && C.cpu_class != 0 &&
        pc::peekb(0xFFFFE) == 0xFC) {
        C.rtc_clock_on = 1;
        rtc_start();
    } else {
        C.rtc_clock_on = 0;
        C.rtc_allowed = 0;
    }
    DosClock at9 = read_clock();
    C.start_time = at9.seconds;
    // 10: the delay loop's calibration.
    int32_t t0 = tmr_now_ms();
    tmr_spin(50000);
    int32_t t1 = tmr_now_ms();
    // Under 5 ms is too short to divide by, so the clock interrupt is turned off and the loop
    // timed again. A second reading of zero becomes 10 ms, which avoids a division by zero and
    // gives 5000 loops per ms.
    if (t1 - t0 < 5) {
        if (C.rtc_clock_on) {
            C.rtc_clock_on = 0;
            rtc_stop();
        }
        t0 = tmr_now_ms();
        tmr_spin(50000);
        t1 = tmr_now_ms();
        if (t1 == t0) t1 = t0 + 10;
    }
    C.loops_per_ms = uint16_t(50000 / (t1 - t0));
    sys_install_fault_handlers();
    gx_surface_count = 0;
    mem_init(perm_size);
    // % binds before &, so second 45 gives 45 & 31 = 13 numbers thrown away, and at most 31.
    int32_t stir = read_clock().seconds % 60 & 0x1F;
    for (int32_t i = 0; i < stir; ++i) sys_random(100);
    tmr_delay(100);
    uint16_t ticks = tmr_tick_counter(2);
    tmr_tick_counter(1);
    DosClock now = read_clock();
    // Subtracting the seconds first keeps the product small, and the milliseconds may then go
    // negative: 10.900 to 11.150 is 1000 + 150 - 900 = 250.
    int32_t elapsed = (now.seconds - at9.seconds) * 1000 + now.ms - at9.ms;
    int32_t cal = gx_calibration_value(elapsed, ticks);
    // The limit also keeps the value within 16 bits. The three test tones sound only when the
    // calibration is accepted; otherwise 0 goes to the hook.
    if (ticks != 0 && cal <= 64000) {
        C.timer_calibration = uint16_t(cal);
        for (int16_t f : {3000, 5000, 1000}) {
            snd_speaker_tone(f);
            tmr_delay(100);
        }
        snd_speaker_off();
    } else {
        C.timer_calibration = 0;
    }
    if (smp_rate_hook) smp_rate_hook(C.timer_calibration);
    kbd_install();
    if (C.sound_detected & SOUND_UNDECIDED) {
        C.sound_detected = SOUND_SPEAKER;
        snd_detect_blaster();
        snd_detect_adlib();
    }
    if (flags & GX_INIT_DEFAULTS) {
        if (C.display_type == 0) C.display_type = 19;
        // With a Blaster found the choice stays undecided for ask_run. Without one, an AdLib gives
        // 2 | 8 = 10, and no card at all gives 2.
        if ((C.sound_flags & SOUND_UNDECIDED) && !(C.sound_detected & SOUND_BLASTER))
            C.sound_flags = uint16_t(SOUND_DAC | (C.sound_detected & SOUND_ADLIB));
        if (C.input_device == 2) C.input_device = 1;
    }
    ask_run();
    switch (C.display_type) {
    case 5: C.colour_count = 4; break;
    case 7: C.colour_count = 2; break;
    case 13: C.colour_count = 16; break;
    case 19: C.colour_count = 256; break;
    default: break;
    }
    // Only class 2 asks for a measurement; 0 and 1 stand as they are.
    if (C.speed_class == 2) C.speed_class = sys_measure_speed() > 1350 ? 0 : 1;
    pc::Regs r;
    pc::int86(0x12, r);
    C.memory_kb = int16_t(r.ax);
    // Mend: without a driver the reset would call through a null vector;
    // skipped, a program that needs the mouse refuses to run on its own.
    if (C.input_device != 0 && C.has_mouse_driver == 1) {
        pc::Regs m;
        pc::int86(0x33, m);
    }
    joy_detect();
    gx_palette_init();
    gx_screen_open(two_surfaces);
    gx_rtc_was_on = C.rtc_clock_on;
}

// The value 2 means not yet known, and both paths replace it in all four fields. Monochrome mode 7
// settles the matter without trying a mode change.
void sys_detect_video() {
    C.has_vga = C.has_ega = C.has_cga = C.has_hercules = 2;
    uint8_t mode = bios_get_mode();
    if (mode == 7) {
        C.has_hercules = 1;
        C.has_vga = C.has_ega = C.has_cga = 0;
        return;
    }
    pc::Regs r;
    // A VGA BIOS answers by returning 1Ah in AL. The next call works the other way: an EGA BIOS
    // changes BL, so an untouched 10h means none.
    r.ax = 0x1A00;
    pc::int86(0x10, r);
    C.has_vga = r.al == 0x1A ? 1 : 0;
    pc::Regs e;
    e.ah = 0x12;
    e.bl = 0x10;
    pc::int86(0x10, e);
    C.has_ega = e.bl != 0x10 ? 1 : 0;
    // CGA is tested by setting mode 5 and reading it back, so the mode found on entry has to be
    // set again afterwards.
    bios_set_mode(5);
    C.has_cga = bios_get_mode() == 5 ? 1 : 0;
    bios_set_mode(mode);
    C.has_hercules = gx_is_hercules();
}

// The 8086 test must come first: its stuck bits would pass the second test and be reported as
// class 3.
int16_t sys_cpu_class() {
    // Bits 12-15 stuck at one: an 8086/8088; 12-14 stuck at zero: an 80286.
    if ((pc::flags_written(0x0000) & 0xF000) == 0xF000) return 0;
    if ((pc::flags_written(0x7000) & 0x7000) == 0) return 2;
    return 3;
}

void joy_detect() {
    pc::inb(0x201);
    // The write starts the port's timers, and the two axis bits stay high until theirs run out.
    // With a stick they go from 3 to 0 within the delay; unchanged bits mean no stick.
    pc::outb(0x201, 0);
    uint8_t a = pc::inb(0x201) & 0x03;
    tmr_delay(100);
    uint8_t b = pc::inb(0x201) & 0x03;
    C.joystick_present = a == b ? 0 : 1;
    if (C.joystick_present) joy_calibrate();
}

// Function 1 only peeks, with the zero flag set while no key waits; function 0 then removes the
// key. Drawing random numbers meanwhile makes the sequence depend on how long the user takes. Keys
// without a character, such as F1, return 0.
int16_t sys_wait_key() {
    for (;;) {
        pc::Regs r;
        r.ah = 1;
        pc::int86(0x16, r);
        if (!r.zf()) break;
        sys_random(100);
        pc::idle();
    }
    pc::Regs r;
    r.ah = 0;
    pc::int86(0x16, r);
    return int16_t(r.al);
}

int16_t sys_measure_speed() {
    int32_t t0 = tmr_now_ms();
    volatile int32_t x = 0;
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 100; ++j) x = int32_t(341) * 764 / 123 + 341 - 764;
        pc::charge(pc::Work::MulDivPass, 100);
    }
    (void)x;
    int32_t d = tmr_now_ms() - t0;
    // Adds three tenths in whole numbers: 1039 ms gives 1350 and 1040 gives 1352, the first result
    // gx_init counts as class 0.
    return int16_t(d + d * 3 / 10);
}

void sys_random_seed(uint16_t seed) { random_state = seed; }
uint32_t sys_random_state() { return random_state; }

// Scales 15 bits of the state to 0..n-1 for a positive n: 16384 with n = 100 gives 50. An n of 0
// returns 0 but still advances the state.
int16_t sys_random(int16_t n) {
    random_state = random_state * 22695477u + 1u;
    uint32_t r = (random_state >> 16) & 0x7FFF;
    return int16_t(int32_t(r * uint32_t(uint16_t(n))) / 32768);
}

int16_t util_abs(int16_t v) { return v < 0 ? int16_t(-v) : v; }
// Negating as unsigned avoids signed overflow; the lowest value has no positive counterpart and
// comes back unchanged.
int32_t util_labs(int32_t v) { return v < 0 ? int32_t(0u - uint32_t(v)) : v; }
int16_t util_min(int16_t a, int16_t b) { return b < a ? b : a; }
int16_t util_max(int16_t a, int16_t b) { return b > a ? b : a; }
int32_t util_lmin(int32_t a, int32_t b) { return b < a ? b : a; }
int32_t util_lmax(int32_t a, int32_t b) { return b > a ? b : a; }
// Skips spaces only, takes one sign and stops at the first non-digit: " -12x" gives -12, and no
// digits give 0. Overlong numbers wrap at 32 bits.
int32_t util_atol(const char* text) {
    uint32_t v = 0;
    bool neg = false;
    while (*text == ' ') ++text;
    if (*text == '-' || *text == '+') neg = *text++ == '-';
    while (*text >= '0' && *text <= '9') v = v * 10u + uint32_t(*text++ - '0');
    return int32_t(neg ? 0u - v : v);
}
// The buffer needs 12 bytes for "-2147483648" and its zero; util_itoa needs 7 for "-32768".
char* util_ltoa(int32_t v, char* buffer) {
    sprintf(buffer, "%ld", long(v));
    return buffer;
}
char* util_itoa(int16_t v, char* buffer) {
    sprintf(buffer, "%d", int(v));
    return buffer;
}
