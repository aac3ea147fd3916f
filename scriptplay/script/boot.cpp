/*
 * Builds the player's configuration in layers and brings the machine up and down around demo_main.
 * boot_main sets defaults, then lets the environment, the configuration files and the command line
 * each override what came before, all in shared global variables. boot_sys_init, which needs those
 * values settled, replaces the "automatic" ones by what the detections find, hooks the interrupts,
 * starts memory and clock, and saves the outcome. boot_shutdown undoes this and clears flags and
 * pointers as it goes, since it may run twice. After it, boot_chain_at_exit may start another
 * program, handing on its settings as command-line words.
 */
#include "scriptplay/script/boot.h"

#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/ltk.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/machine.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/numbers.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/cards.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"
#include "scriptplay/base/xms.h"
#include "scriptplay/base/requirements.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"

#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>
#include <string>
#include <vector>

int16_t cpu_class = 0;
int16_t conv_memory_kb = 0;
uint8_t joystick_found = 0;
Surface* boot_extra_surfaces[2] = {nullptr, nullptr};
uint8_t instload_flag = 0;
PaletteRecord* demo_palette = nullptr;
FontInfo* font_slots[FONT_SLOTS];

namespace {

// The command line as the program was started, for the setup program.
int start_argc = 0;
char** start_argv = nullptr;

// Each saved vector is meaningful only while its flag is true. boot_shutdown tests and clears the
// flags, so a second run does not write the vectors again.
pc::FarPtr saved_int0, saved_int1b;
bool int0_hooked = false, int1b_hooked = false;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_word(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // Both words must end together: "KEY" against "KEYS" leaves the loop with 0 and 'S', so they
    // differ.
    return *a == *b;
}

// A word shorter than the prefix stops at its own terminating 0, which differs from the prefix
// letter, so nothing behind the word is read.
bool has_prefix(const char* w, const char* p) {
    for (; *p; ++w, ++p)
        if (lower(*w) != lower(*p)) return false;
    return true;
}

// I:n and D:n: the letter in either case, a colon, a digit; the number in
// decimal, 16 bits as the register kept it.
bool number_word(const char* w, char letter, int16_t* out) {
    // The tests run from left to right, so a short word is refused at its terminating 0 before a
    // later character is read. *out is written only on a match.
    if (lower(w[0]) != lower(letter) || w[1] != ':' || w[2] < '0' || w[2] > '9') return false;
    uint16_t v = 0;
    // Reading ends at the first character that is no digit, so "I:7x" gives 7. The value wraps at
    // 65,536: 70000 becomes 4464.
    for (const char* p = w + 2; *p >= '0' && *p <= '9'; ++p) v = uint16_t(v * 10u + uint16_t(*p - '0'));
    *out = int16_t(v);
    return true;
}

// The whole words, tested in this order.
struct WordOption {
    const char* word;
    // Null marks the one word whose effect depends on the word before it; boot_read_options
    // handles it itself.
    void (*apply)();
};
// The sound words add their bit to whatever sound_flags holds, while NOSOUND replaces the whole
// value, so their order on the command line matters: "BLASTER NOSOUND" ends silent, "NOSOUND
// BLASTER" does not.
constexpr WordOption kWords[] = {
    {"LPT2", [] { lpt_port = 2; }},
    {"_SET_", [] { set_flag = 1; }},
    {"_SET2_", [] { set_flag = 2; }},
    {"NOSOUND", [] { sound_flags = 0; }},
    {"JOY", nullptr},  // with the "---" word, below
    {"NOUMB", [] { no_umb = 1; }},
    {"SOUND", [] { sound_flags |= SND_SPEAKER; }},
    {"MIDI", [] { sound_flags |= SND_MIDI; }},
    {"BLASTER", [] { sound_flags |= SND_BLASTER; }},
    {"MEDIA", [] {
         sound_flags |= SND_MEDIA;
         lpt_port = -1;
     }},
    {"SCARD", [] { sound_flags |= SND_LPT_DAC; }},
    {"MOUSE", [] { input_device = 1; }},
    {"KEY", [] { input_device = 0; }},
    {"VGA", [] { display_mode = 19; }},
    {"V360", [] { display_mode = 20; }},
    {"EGA", [] { display_mode = 13; }},
    {"CGA", [] { display_mode = 5; }},
    {"HGC", [] { display_mode = 7; }},
    {"BPLT", [] { lpt_port = -1; }},
    {"BREAK", [] { break_flag = 1; }},
    {"DEBUG", [] { debug_flag = 1; }},
    {"CHK_MEM", [] { mem_flags = int16_t(mem_flags | MEM_CHECK); }},
    {"NOHI", [] { no_high = 1; }},
    {"LG_GB", [] { language = 2; }},
    {"LG_FR", [] { language = 0; }},
    {"LG_DE", [] { language = 1; }},
    {"LG_IT", [] { language = 4; }},
    {"LG_SP", [] { language = 3; }},
    {"LG_US", [] { language = 5; }},
};

// A program name that does not fit is refused: cut short it could start
// another program.
void take_name(char* out, const char* value) {
    if (strlen(value) > size_t(BOOT_NAME_CHARS)) return;
    strcpy(out, value);
}

// Tests only whether the file can be opened; the handle is closed at once.
bool opens(const char* name) {
    uint16_t h = 0;
    if (pc::dos::open(name, 0, &h) != 0) return false;
    pc::dos::close(h);
    return true;
}

uint8_t bios_mode_now() {
    pc::Regs r;
    r.ah = 0x0F;
    pc::int86(0x10, r);
    return r.al;
}

void bios_set_mode(uint8_t mode) {
    pc::Regs r;
    // The mode is widened to 16 bits, which leaves AH at 0, the BIOS function that sets a video
    // mode.
    r.ax = mode;
    pc::int86(0x10, r);
}

// The words the setup program or the chained one gets, program name first
// and the empty string last: DOS carries it as a blank at the tail's end.
int exec_words(const char* program, const std::vector<std::string>& words) {
    return pc::dos::exec(program, words);
}

// Called from boot_sys_init before vectors 0 and 1Bh are taken, so of the vectors handled here
// only 5 has to be given back. A return from exec_words is treated as a failed start: the message
// is printed and the program ends.
[[noreturn]] void run_setup() {
    std::vector<std::string> words;
    for (int i = 0; i < start_argc; ++i) words.emplace_back(start_argv[i]);
    if (words.empty()) words.emplace_back(pc::dos::program_path());
    words.emplace_back("_SET_");
    words.emplace_back("");
    const char* program = opens("SETUP.EXE") ? "SETUP.EXE" : "T:\\SETUP.EXE";
    if (!boot_saved_int5.is_null()) pc::set_vector(5, boot_saved_int5);
    exec_words(program, words);
    pc::dosc::printf("SETUP.EXE absent.\n");
    pc::dos::terminate(0);
}

void seed_random() {
    uint32_t sum = 0;
    // 5,000 bytes of the BIOS ROM and 5,000 of the text screen's memory are added up. The sum is
    // at most 2,550,000, so 32 bits hold it, and the mask leaves a seed from 0 to 8191.
    for (uint32_t i = 0; i < 5000; ++i) sum += uint32_t(pc::peekb(0xF0000u + i)) + pc::peekb(0xB8000u + i);
    num_srand(uint16_t(sum & 0x1FFF));
    pc::Regs r;
    r.ah = 0x2C;
    pc::int86(0x21, r);
    // DH holds the seconds of the DOS time. That many draws, modulo 32, are thrown away: at second
    // 45 it is 13, so two starts with the same screen still differ.
    for (int i = 0; i < r.dh % 32; ++i) num_random(100);
}

// One decimal digit sits in each half of the byte: 59h gives 5 * 10 + 9 = 59.
uint8_t from_bcd(uint8_t v) { return uint8_t((v >> 4) * 10 + (v & 0x0F)); }

// The real-time clock's time of day becomes the DOS time: the 1 kHz
// clock made the DOS clock fall behind.
void dos_time_from_rtc() {
    pc::Regs r;
    r.ah = 0x02;
    pc::int86(0x1A, r);
    // Carry means that the clock gave no time, and 99h is no valid hour, minute or second. The DOS
    // time then stays as it is.
    if (r.cf() || r.ch == 0x99 || r.cl == 0x99 || r.dh == 0x99) return;
    pc::Regs s;
    s.ah = 0x2D;
    s.ch = from_bcd(r.ch);
    s.cl = from_bcd(r.cl);
    s.dh = from_bcd(r.dh);
    s.dl = 0;
    pc::int86(0x21, s);
}

void read_dac_into_shadow() {
    for (int i = 0; i < 256; ++i) {
        // Port 3C7h selects the colour and three reads of 3C9h return red, green and blue.
        // Interrupts stay off for that group so that a handler cannot move the DAC's index in
        // between; they are restored after each colour to keep the pause short.
        bool on = pc::save_interrupts();
        pc::cli();
        pc::spend(8);
        pc::outb(0x3C7, uint8_t(i));
        for (int c = 0; c < 3; ++c) {
            pc::spend(8);
            dac_shadow[c][i] = pc::inb(0x3C9);
        }
        pc::restore_interrupts(on);
    }
}

}  // namespace

// --- The handlers -----------------------------------------------------------

void boot_divide_error(pc::Regs&) { sys_divide_error(); }

void boot_print_screen(pc::Regs&) {
    // The old vector goes back first, so another Print Screen while System_Err works reaches the
    // earlier handler instead of entering this one again.
    pc::set_vector(5, boot_saved_int5);
    System_Err(0, nullptr);
}

// Being empty is its purpose: Ctrl-Break arrives here and has no effect instead of reaching the
// handler DOS installed.
void boot_ctrl_break(pc::Regs&) {}

void demo_crit_error(pc::Regs& r) { r.al = 3; }

void boot_caller_screen() {
    if (called_flag) {
        // Just these two modes take their colours from the 256-entry DAC, so for the others there
        // is nothing to keep.
        if (display_mode == 19 || display_mode == 20) read_dac_into_shadow();
    } else {
        for (uint32_t i = 0; i < 8; ++i) pc::pokeb(0x4F0 + i, 0);
    }
}

// --- Configuration ------------------------------------------------------------

void boot_defaults() {
    sound_flags = SND_AUTO;
    // A value other than 0 asks boot_sound_choice to run the card detections. TRACK in the
    // environment sets 0, and they are skipped with no device counted as found.
    sound_found = SND_AUTO;
    // 2 stands for undecided; boot_sys_init turns it into 1 with a mouse driver and 0 without.
    input_device = 2;
    joystick_flag = 0;
    display_mode = 0;
    colour_count = 16;
    // None of the LG_ words gives this value, so it can be told from a chosen language.
    language = int16_t(0x8000);
    // -1 matches no entry of the card tables, which boot_sys_init searches only for values from 0
    // up.
    card_irq = card_dma = -1;
    lpt_port = 1;
    debug_flag = 0;
    break_flag = 0;
    mem_flags = 0;
    set_flag = 0;
    no_umb = no_high = 0;
    called_flag = 0;
    cfg_missing = 0;
    run_program[0] = call_program[0] = 0;
    for (const char*& a : extra_args) a = nullptr;
    install_code = 0;
    memset(cd_driver_name, 0, sizeof cd_driver_name);
}

void boot_read_environment() {
    const char* v = pc::dos::getenv("_DEBUG_");
    if (v && (v[0] == 'o' || v[0] == 'O')) debug_flag = 1;
    v = pc::dos::getenv("_BREAK_");
    if (v && (v[0] == 'o' || v[0] == 'O')) break_flag = 1;
    if (pc::dos::getenv("TRACK")) sound_found = 0;
}

void boot_read_options(int argc, char** argv, PlayerCommandLine* line) {
    line->count = 1;
    line->words[0] = argc > 0 ? argv[0] : nullptr;
    // Set by "---" and used by a later JOY, which then clears joystick_flag instead of setting it.
    // The other option words, RUN= and CALL= cancel it, but I:n, D:n and free words do not: "---
    // I:5 JOY" still turns the joystick off.
    bool joy_off = false;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (strcmp(w, "---") == 0) {
            joy_off = true;
            continue;
        }
        if (number_word(w, 'I', &card_irq) || number_word(w, 'D', &card_dma)) continue;
        if (has_prefix(w, "RUN=")) {
            take_name(run_program, w + 4);
            joy_off = false;
            continue;
        }
        if (has_prefix(w, "CALL=")) {
            joy_off = false;
            // A name that does not fit leaves called_flag alone too, so the run continues like one
            // started from the command line.
            if (strlen(w + 5) > size_t(BOOT_NAME_CHARS)) continue;
            strcpy(call_program, w + 5);
            called_flag = 1;
            // The first mode change keeps the picture the caller left.
            vid_hw_switch = 0;
            continue;
        }
        const WordOption* o = nullptr;
        for (const WordOption& k : kWords)
            if (same_word(w, k.word)) {
                o = &k;
                break;
            }
        if (!o) {
            // The pointers refer to argv itself, not to copies. Slot 0 is the program name, so the
            // last free word kept goes into slot 31; further ones are dropped.
            if (line->count <= BOOT_FREE_WORDS) line->words[line->count++] = argv[i];
            continue;
        }
        if (o->apply)
            o->apply();
        else
            joystick_flag = joy_off ? 0 : 1;
        joy_off = false;
    }
}

uint8_t cfg_read() {
    memset(cd_driver_name, 0, sizeof cd_driver_name);
    int16_t h = fio_dos_open("CD.CFG", FIO_READ);
    if (h != -1) {
        fio_dos_read(h, cd_driver_name, sizeof cd_driver_name);
        fio_dos_close(h);
    }
    h = fio_dos_open("MDO.CFG", FIO_READ);
    if (h == -1) {
        cfg_missing = 1;
        return 0;
    }
    // A short file leaves the fields it does not reach at their defaults.
    ConfigRecord r{0,
                   CFG_LENGTH,
                   sound_flags,
                   joystick_flag,
                   input_device,
                   uint16_t(card_dma),
                   uint16_t(card_irq),
                   uint16_t(display_mode),
                   uint16_t(colour_count),
                   {0, 0},
                   uint16_t(language),
                   0};
    fio_dos_read(h, &r, sizeof r);
    fio_dos_close(h);
    sound_flags = r.sound_flags;
    joystick_flag = r.joystick_flag;
    input_device = r.input_device;
    card_dma = int16_t(r.card_dma);
    card_irq = int16_t(r.card_irq);
    display_mode = int16_t(r.display_mode);
    colour_count = int16_t(r.colour_count);
    // 0 makes boot_sys_init derive the count from the display mode.
    if (colour_count == 1) colour_count = 0;
    language = int16_t(r.language);
    return 1;
}

// Writes the values as they stand at the call. In boot_sys_init that is after the detections, so
// the file receives the resolved choices and not the automatic markers.
void cfg_write() {
    ConfigRecord r{0,
                   CFG_LENGTH,
                   sound_flags,
                   joystick_flag,
                   input_device,
                   uint16_t(card_dma),
                   uint16_t(card_irq),
                   uint16_t(display_mode),
                   uint16_t(colour_count),
                   {0, 0},
                   uint16_t(language),
                   0};
    int16_t h = fio_dos_open("MDO.CFG", FIO_CREATE);
    if (h == -1) return;
    fio_write(h, &r, sizeof r);
    fio_dos_close(h);
}

// --- The detections -----------------------------------------------------------

void hw_detect_adapter() {
    hw_vga_found = hw_ega_found = hw_cga_found = hw_hercules_found = 0;
    const uint8_t mode = bios_mode_now();
    // Mode 7 is the monochrome text mode, where the BIOS tests for colour adapters are skipped and
    // their flags stay 0.
    if (mode != 7) {
        pc::Regs v;
        v.ax = 0x1A00;
        pc::int86(0x10, v);
        // A BIOS that knows function 1Ah answers with 1Ah in AL, which a VGA's does. In the next
        // test an EGA BIOS changes BL from 10h.
        hw_vga_found = v.al == 0x1A;
        pc::Regs e;
        e.ah = 0x12;
        e.bx = 0x0010;
        pc::int86(0x10, e);
        hw_ega_found = e.bl != 0x10;
        // The mode is set and read back to see whether the adapter accepted it, then the old mode
        // returns. Both changes clear the screen, one reason not to come here when a caller's
        // picture must stay.
        bios_set_mode(5);
        hw_cga_found = bios_mode_now() == 5;
        bios_set_mode(mode);
    }
    // On a Hercules card bit 7 of this port follows the vertical retrace. If it changes within
    // 32,000 reads the card is there; a constant bit means it is not.
    const uint8_t first = pc::inb(0x3BA) & 0x80;
    for (int i = 0; i < 32000; ++i)
        if ((pc::inb(0x3BA) & 0x80) != first) {
            hw_hercules_found = 1;
            break;
        }
}

void gport_detect() {
    joystick_found = uint8_t(gport_present());
    if (!joystick_found) joystick_flag = 0;
}

void boot_sound_choice(uint16_t mode) {
    if (sound_found != 0) {
        // This assignment has to precede the detections, because the card bits tested further down
        // can only come from them.
        sound_found = SND_SILENT_OK | SND_SPEAKER;
        pas_detect();
        sb_detect();
        adl_detect();
        if (language != 5) sound_found |= SND_LPT_DAC;
    }
    // A device asked for that is not there makes the choice automatic;
    // SOUND is not among them (the speaker is always there).
    if ((sound_flags & SND_MEDIA) && !(sound_found & SND_MEDIA)) sound_flags = SND_AUTO;
    // Silence is kept only if SND_SILENT_OK is set. With the detections skipped sound_found is 0,
    // so even NOSOUND becomes automatic here.
    if (sound_flags == 0 && !(sound_found & SND_SILENT_OK)) sound_flags = SND_AUTO;
    if ((sound_flags & SND_BLASTER) && !(sound_found & SND_BLASTER)) sound_flags = SND_AUTO;
    if ((sound_flags & SND_MIDI) && !(sound_found & SND_ADLIB_PCM)) sound_flags = SND_AUTO;
    if ((sound_flags & SND_LPT_DAC) && !(sound_found & SND_LPT_DAC)) sound_flags = SND_AUTO;
    if ((mode & BOOT_READ_ONLY) && !called_flag) {
        if (display_mode == 0) display_mode = 19;
        sound_flags = SND_AUTO;
    }
    // The first device found in this order wins: with both SND_BLASTER and SND_ADLIB_PCM present
    // the result is 0x4005. The speaker setting remains when no card was found.
    if (sound_flags == SND_AUTO) {
        if (sound_found & SND_MEDIA) {
            sound_flags = 0x4011;
            lpt_port = -1;
        } else if (sound_found & SND_BLASTER) {
            sound_flags = 0x4005;
        } else if (sound_found & SND_ADLIB_PCM) {
            sound_flags = 0x4001;
        } else {
            sound_flags = 0x0003;
        }
    }
}

// --- The system initialisation ------------------------------------------------

void boot_sys_init(int32_t arena_bytes, uint16_t mode) {
    ram_limit = 10000000;
    if (called_flag || set_flag == 2) mode |= BOOT_NO_CHECKS;
    // run_setup does not return, so it has to come before interrupts, clock and memory are
    // touched.
    if (cfg_missing && (mode & BOOT_NORMAL)) run_setup();
    seed_random();
    const bool two_surfaces = display_mode == 5 || display_mode == 7;
    if (!(mode & BOOT_NO_CHECKS)) hw_detect_adapter();
    const pc::FarPtr m = pc::get_vector(0x33);
    // A null vector means no mouse driver, and so does one that points at CFh, the IRET
    // instruction. The null test comes first so that address 0 is not read as code.
    hw_mouse_found = !m.is_null() && pc::peekb(m) != 0xCF;
    if (input_device == 2) input_device = hw_mouse_found ? 1 : 0;
    cpu_class = debug_flag ? 2 : hw_cpu_type();
    boot_sound_choice(mode);
    if (!(mode & BOOT_NO_CHECKS)) req_check_or_exit();
    saved_int0 = pc::get_vector(0);
    pc::set_vector(0, pc::make_stub(boot_divide_error));
    int0_hooked = true;
    saved_int1b = pc::get_vector(0x1B);
    pc::set_vector(0x1B, pc::make_stub(boot_ctrl_break));
    int1b_hooked = true;
    // boot_shutdown reports whatever these counters still hold, so they start from 0.
    vid_surface_count = 0;
    fio_open_count = 0;
    ram_init(arena_bytes);
    tick_start();
    if (debug_flag) {
        tick_stop();
        pc::Regs t;
        t.ah = 0x2C;
        pc::int86(0x21, t);
        // The start time in seconds since midnight: 13:05:09 gives 46,800 + 300 + 9 = 47,109.
        tick_start_seconds = int32_t(t.ch) * 3600 + int32_t(t.cl) * 60 + int32_t(t.dh);
    }
    dig_set_tick_off(uint8_t(debug_flag != 0));
    key_hook();
    pc::sti();
    if (colour_count == 0)
        colour_count = display_mode == 5 ? 4 : display_mode == 7 ? 2 : display_mode == 13 ? 16 : 256;
    // The timing of speed_flag 2 is left out: the flag starts at 1 and
    // nothing sets it to 2.
    pc::Regs k;
    pc::int86(0x12, k);
    conv_memory_kb = int16_t(k.ax);
    card_dma_entry = card_irq_entry = nullptr;
    // With -1 the pointer stays null. The interrupt number in the next table takes two bytes, low
    // byte first.
    for (const auto& e : snd_dma_table)
        if (card_dma >= 0 && e[0] == card_dma) card_dma_entry = e;
    for (const auto& e : snd_irq_table)
        if (card_irq >= 0 && (e[0] | (e[1] << 8)) == card_irq) card_irq_entry = e;
    if (card_dma_entry) tick_set_dma_port(card_dma_entry[3]);
    if (input_device != 0) {
        pc::Regs r;
        r.ax = 0x0000;
        pc::int86(0x33, r);
    }
    // Has to come before cfg_write, so that a joystick that is not there is saved as switched off.
    gport_detect();
    if (mode & BOOT_NORMAL) cfg_write();
    vid_clip_on = 1;
    if (display_mode != 0) vid_surface_create(display_mode, 320, 200, VID_DESCRIBE_SCREEN);
    if (two_surfaces) {
        boot_extra_surfaces[0] = vid_surface_create(display_mode, 320, 200, VID_SCREEN_RECORD);
        boot_extra_surfaces[1] = vid_surface_create(display_mode, 320, 200, 0);
    }
}

// --- The end --------------------------------------------------------------------

void boot_shutdown() {
    // In debug mode boot_sys_init has already stopped the clock.
    if (!debug_flag) tick_stop();
    gdr_unload_all();
    for (Surface*& s : boot_extra_surfaces) {
        if (s) vid_surface_free(s);
        s = nullptr;
    }
    pcm_stop(0);
    spk_off();
    if (xms_store_active) xms_store_shutdown();
    ltk_close_all();
    for (int i = 0; i < ARC_SLOTS; ++i) arc_close_last();
    // The counts are read after the known owners have let go, so what is left is something nobody
    // released.
    if (fio_open_count) System_Err(-8, "Open Restant : %d", int(fio_open_count));
    if (vid_surface_count) System_Err(-3, "Bmp Restant : %d", int(vid_surface_count));
    if (ram_counts[0]) System_Err(-2, "Restant : %d", int(ram_counts[0]));
    if (ram_counts[1]) System_Err(-4, "Restant : %d", int(ram_counts[1]));
    if (int0_hooked) pc::set_vector(0, saved_int0);
    int0_hooked = false;
    pcm_stop(0);
    if (adl_stop_hook) adl_stop_hook(0);
    if (adl_reset_hook) adl_reset_hook();
    key_unhook(0);
    if (int1b_hooked) pc::set_vector(0x1B, saved_int1b);
    int1b_hooked = false;
    ram_done();
    dos_time_from_rtc();
}

void boot_chain_at_exit() {
    if (!run_program[0]) return;
    // Saved first, so that a next program reading MDO.CFG starts with the current settings.
    cfg_write();
    // The CALL= word carries the whole path, however long it is.
    std::vector<std::string> words = {run_program, "CALL=" + pc::dos::program_path()};
    if (break_flag) words.emplace_back("BREAK");
    if (debug_flag) words.emplace_back("DEBUG");
    if (mem_flags & MEM_CHECK) words.emplace_back("CHK_MEM");
    for (const char* a : extra_args)
        if (a) words.emplace_back(a);
    words.emplace_back("");
    // Without an extension .COM, then .EXE; the PATH is not searched.
    const char* last = strrchr(run_program, '\\');
    if (!strchr(last ? last : run_program, '.')) {
        exec_words((std::string(run_program) + ".COM").c_str(), words);
        exec_words((std::string(run_program) + ".EXE").c_str(), words);
    } else {
        exec_words(run_program, words);
    }
    // Reached only when no start succeeded; text mode makes the message readable.
    if (bios_mode_now() != 3) bios_set_mode(3);
    pc::dosc::printf("Cannot run %s\n", run_program);
    pc::dos::terminate(0);
}

int boot_main(int argc, char** argv) {
    pc::sti();
    start_argc = argc;
    start_argv = argv;
    boot_shutdown_hook = boot_shutdown;
    boot_saved_int5 = pc::get_vector(5);
    boot_defaults();
    boot_read_environment();
    cfg_read();
    PlayerCommandLine line;
    boot_read_options(argc, argv, &line);
    // The option words add to a value that may still hold SND_AUTO. Once another bit is present
    // the marker has to go, because boot_sound_choice chooses by itself only when sound_flags
    // equals SND_AUTO exactly.
    if (sound_flags != SND_AUTO) sound_flags = uint16_t(sound_flags & ~SND_AUTO);
    // Has to follow the options, since BREAK on the command line can set the flag as well as the
    // environment.
    if (break_flag) pc::set_vector(5, pc::make_stub(boot_print_screen));
    boot_caller_screen();
    const int16_t status = demo_main(line.count, line.words);
    pc::set_vector(5, boot_saved_int5);
    boot_chain_at_exit();
    if (bios_mode_now() != 3) bios_set_mode(3);
    return status;
}
