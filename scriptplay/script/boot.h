// The frame of the program scriptplay: boot_main reads the environment
// words, MDO.CFG and CD.CFG and the command line; demo_main tests the
// medium, runs the system initialisation (the setup program when MDO.CFG
// is missing, the detections, the requirements check, the clock, the
// keyboard, the memory), opens the archive, sets the 640 x 400 screen,
// loads the fonts, creates the variable block and plays the scenes
// (scene.h); boot_shutdown releases everything and reports what is still
// held, and boot_chain_at_exit starts the program to run next (RUN=, or
// the setup program with the install code). The configuration values
// themselves are scriptplay/base/config.h's.
#pragma once
#include "scriptplay/base/config.h"

#include "pc/core/regs.h"

#include <cstdint>

struct FontInfo;
struct PaletteRecord;
struct Surface;

// MDO.CFG, 23 bytes, little-endian.
struct ConfigRecord {
    uint16_t zero;          // read and ignored
    uint16_t length;        // 19
    uint16_t sound_flags;
    uint8_t joystick_flag;
    uint8_t input_device;
    uint16_t card_dma;
    uint16_t card_irq;
    uint16_t display_mode;
    uint16_t colour_count;  // 1 is read as 0
    uint16_t reserved[2];   // 0
    uint16_t language;
    uint8_t end;            // 0
} __attribute__((packed));
static_assert(sizeof(ConfigRecord) == 23);
inline constexpr uint16_t CFG_LENGTH = 19;

// The words of the command line: the program name and the free words that
// count (at most 31, in their order); the option words set the
// configuration as they are read.
inline constexpr int BOOT_FREE_WORDS = 31;
struct PlayerCommandLine {
    int16_t count;                    // the program name and the free words kept
    char* words[BOOT_FREE_WORDS + 1];
};

// Medium modes of boot_sys_init.
inline constexpr uint16_t BOOT_NORMAL = 1;     // the setup may run; MDO.CFG is written
inline constexpr uint16_t BOOT_READ_ONLY = 2;
inline constexpr uint16_t BOOT_NO_CHECKS = 4;  // no adapter detection, no requirements check

// What the initialisation found and set.
extern int16_t cpu_class;        // 2 in debug mode, else measured
extern int16_t conv_memory_kb;   // interrupt 12h
extern uint8_t joystick_found;
// The entries of the card tables (scriptplay/base/pending.h) for card_dma
// and card_irq; null when the table has none.
extern const uint8_t* card_dma_entry;
extern const uint8_t* card_irq_entry;
// The two 320 x 200 surfaces of a CGA or Hercules start.
extern Surface* boot_extra_surfaces[2];
// The run was started with INSTLOAD.
extern uint8_t instload_flag;

// The screen's palette descriptor: the start-up record of the palettes
// (scriptplay/base/palette.h), also pal_current while the run holds it.
extern PaletteRecord* demo_palette;
// The 8 font slots; start-up fills 0 to 3.
inline constexpr int FONT_SLOTS = 8;
extern FontInfo* font_slots[FONT_SLOTS];

// The program entry; returns the exit code (or never returns).
int boot_main(int argc, char** argv);
// The data model's values before anything is read.
void boot_defaults();
// _DEBUG_ and _BREAK_ (a value beginning with o or O), TRACK (any value).
void boot_read_environment();
// The option words in the order of their tests; the free words into line.
void boot_read_options(int argc, char** argv, PlayerCommandLine* line);
// A run started by another program in mode 19 or 20 reads the DAC into
// the palettes' shadow (the saved palette); a run started from the command line clears the
// inter-application area at 0000:04F0.
void boot_caller_screen();
// 1 when MDO.CFG was read, 0 when it is missing (cfg_missing set); CD.CFG
// gives cd_driver_name.
uint8_t cfg_read();
// A file that cannot be created is skipped.
void cfg_write();

// The font slots 0 to 3 from the names in intro.inf (".let" appended; a
// name of more than 15 characters is skipped, a missing file leaves its
// slot empty), or from the four default names.
void demo_load_fonts();
// The program name and the free words that count; returns the exit status.
int16_t demo_main(int16_t count, char** words);
void boot_sys_init(int32_t arena_bytes, uint16_t mode);
// Its steps 8 to 11: the detection and the resolution of sound_flags.
void boot_sound_choice(uint16_t mode);
void hw_detect_adapter();
void gport_detect();
// Releases everything; each step can run again once its part is gone (a
// leak report runs the shutdown a second time through System_Err).
void boot_shutdown();
// Returns only when no program is to run next.
void boot_chain_at_exit();

// The handlers: divide error (0), Print Screen (5, in break mode),
// Ctrl-Break (1Bh), and the DOS critical error (24h), which fails the call.
void boot_divide_error(pc::Regs& r);
void boot_print_screen(pc::Regs& r);
void boot_ctrl_break(pc::Regs& r);
void demo_crit_error(pc::Regs& r);
