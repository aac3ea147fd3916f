#include "orvlib/fatal.h"

#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/sound/sample.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdarg>

void (*smp_stop_hook)(int16_t) = nullptr;
void (*stk_close_hook)() = nullptr;
uint8_t sys_fatal_nesting = 0;
void (*sys_fatal_hook)(int16_t, const char*) = nullptr;

namespace {

struct SavedVector {
    pc::FarPtr value;
    bool saved = false;
};
SavedVector prtsc, divide_vec, ctrl_break;

void restore(uint8_t vec, SavedVector& v) {
    if (v.saved) pc::set_vector(vec, v.value);
}

void sys_break_handler(pc::Regs&) {
    // A second press is the system's own Print Screen.
    restore(5, prtsc);
    System_Err(0, nullptr);
}

void sys_divide_handler(pc::Regs&) {
    pc::dosc::printf("Divide Error !!! Tout kaput !!\n");
    System_Err(-7, nullptr);
}

void sys_ctrl_break_handler(pc::Regs&) {}

bool bios_key_waiting(uint16_t* key) {
    pc::Regs r;
    r.ah = 1;
    pc::int86(0x16, r);
    if (r.zf()) return false;
    *key = r.ax;
    return true;
}

uint16_t bios_key_take() {
    pc::Regs r;
    r.ah = 0;
    pc::int86(0x16, r);
    return r.ax;
}

void flush_bios_keys() {
    uint16_t k;
    while (bios_key_waiting(&k)) bios_key_take();
}

// The line of the error-text file whose number is the code: true with the
// line (without its CR) when one matched and ended with CR.
bool find_error_line(int16_t code, char* line, int room) {
    pc::dosc::FILE* f = pc::dosc::fopen("C:\\UTILS\\SYSTEM.000", "rb");
    if (!f) return false;
    bool found = false;
    for (;;) {
        int c = pc::dosc::fgetc(f);
        if (c == '\n') c = pc::dosc::fgetc(f);
        int n = 0;
        bool ended = false;
        for (int i = 0; i < room; ++i) line[i] = 0;
        while (c != -1 && c != 0x1A && c != '\r') {
            // Past the line's room the rest of it is skipped.
            if (n < room - 1) line[n++] = char(c);
            c = pc::dosc::fgetc(f);
        }
        ended = c == '\r';
        if (!ended) break;
        int number = (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0');
        if (line[0] == '-') number = -number;
        if (number == code) {
            found = true;
            break;
        }
    }
    pc::dosc::fclose(f);
    return found;
}

// The end of a fatal error: text mode 3, gxclose (whose own checks return
// at once, the error being handled), the Print Screen vector, the exit.
[[noreturn]] void shutdown_and_exit(int16_t code) {
    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
    gxclose();
    sys_restore_prtsc();
    pc::dos::terminate(uint8_t(uint16_t(code) & 0xFF));
}

}  // namespace

void sys_save_prtsc() {
    prtsc.value = pc::get_vector(5);
    prtsc.saved = true;
}
void sys_restore_prtsc() { restore(5, prtsc); }
void sys_install_break_handler() { pc::set_vector(5, pc::make_stub(sys_break_handler)); }

void sys_install_fault_handlers() {
    divide_vec.value = pc::get_vector(0);
    divide_vec.saved = true;
    ctrl_break.value = pc::get_vector(0x1B);
    ctrl_break.saved = true;
    pc::set_vector(0, pc::make_stub(sys_divide_handler));
    pc::set_vector(0x1B, pc::make_stub(sys_ctrl_break_handler));
}

void sys_wait_tab() {
    // Entered from a trap the flag may be off; the table needs the
    // keyboard interrupt.
    pc::sti();
    flush_bios_keys();
    for (;;) {
        if (kbd_keys[0x0F]) break;
        // Before the library's keyboard handler is in, the table never
        // changes: TAB is taken from the BIOS buffer instead.
        uint16_t k;
        if (!kbd_installed && bios_key_waiting(&k)) {
            bios_key_take();
            if ((k & 0xFF) == 9 || (k >> 8) == 0x0F) break;
        }
        pc::idle();
    }
    flush_bios_keys();
    snd_speaker_off();
}

void System_Err(int16_t code, const char* message, ...) {
    if (sys_fatal_nesting) return;
    if (sys_fatal_hook) {
        char text[160] = "";
        if (message) {
            va_list ap;
            va_start(ap, message);
            pc::dosc::vsnprintf(text, sizeof text, message, ap);
            va_end(ap);
        }
        sys_fatal_hook(code, text);
    }
    sys_fatal_nesting = 1;
    pc::outb(0x3C8, 0);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, 0);
    pc::outb(0x3C8, 7);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, 63);
    if (smp_stop_hook) smp_stop_hook(0);
    mus_error_hook(code, message);
    // "Appuyez sur TAB pour sortir de là" (à is 85h)
    pc::dosc::printf("\n--->>>    System_Err(%d)    <<---\nAppuyez sur TAB pour sortir de l\x85\n",
                     int(code));
    if (message) {
        va_list ap;
        va_start(ap, message);
        pc::dosc::vprintf(message, ap);
        va_end(ap);
        pc::dosc::printf("\n");
    }
    char line[127];
    if (find_error_line(code, line, sizeof line)) pc::dosc::printf("%s\n", line);
    mus_error_hook(code, message);
    sys_wait_tab();
    shutdown_and_exit(code);
}

void sys_fatal_exit(int16_t code) {
    if (sys_fatal_nesting) return;
    if (sys_fatal_hook) sys_fatal_hook(code, "");
    sys_fatal_nesting = 1;
    if (smp_stop_hook) smp_stop_hook(0);
    mus_error_hook(code, nullptr);
    shutdown_and_exit(code);
}

void gxclose() {
    gx_screen_close();
    gx_palette_done();
    if (gx_surface_count != 0) System_Err(-3, "Restant : %d", int(gx_surface_count));
    restore(0, divide_vec);
    if (mem_heaps[0].count != 0) System_Err(-2, "Restant : %d", int(mem_heaps[0].count));
    if (mem_heaps[1].count != 0) System_Err(-4, "Restant : %d", int(mem_heaps[1].count));
    if (smp_stop_hook) smp_stop_hook(0);
    if (lib_config.rtc_clock_on || gx_rtc_was_on) rtc_stop();
    if (stk_close_hook) stk_close_hook();
    kbd_remove(1);
    restore(0x1B, ctrl_break);
    // No timer rate of ours outlives the program: a song's handler goes
    // and channel 0 is back at the BIOS rate.
    tmr_remove();
    tmr_set_pit(0);
    // Interrupt 8 must be back as gx_init found it: a handler of this
    // program left there would outlive it.
    if (gx_timer_vector_saved && pc::stub_slot(pc::get_vector(8)) >= int(pc::kResidentSlots) &&
        !(pc::get_vector(8) == gx_timer_vector))
        pc::set_vector(8, gx_timer_vector);
    mem_done();
}
