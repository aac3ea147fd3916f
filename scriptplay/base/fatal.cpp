/*
 * Ends the program on an error along one fixed path: format the message, stop the samples, show
 * the developer screen if its tool is found, return to text mode, run the shutdown hook, put
 * interrupt 5 back, otherwise report in the plain form, and terminate. sys_divide_error takes the
 * same path with code -7.
 */
#include "scriptplay/base/fatal.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/pending.h"
#include "scriptplay/base/samples.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdarg>
#include <cstring>

uint8_t sys_err_running = 0;
void (*boot_shutdown_hook)() = nullptr;

namespace {

constexpr uint8_t kTabScan = 0x0F;

bool developer_tool_there() {
    pc::dos::Dta dta{};
    return pc::dos::find_first("T:\\STICK.EXE", 0, &dta) == 0;
}

void dac_set(uint8_t index, uint8_t level) {
    pc::outb(0x3C8, index);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, level);
}

void bios_mode(uint8_t mode) {
    pc::Regs r;
    r.ax = mode;
    pc::int86(0x10, r);
}

}  // namespace

void boot_wait_tab() {
    key_flush();
    if (key_installed)
        while (!key_state[kTabScan]) pc::idle();
    key_flush();
    spk_off();
}

void System_Err(int16_t code, const char* format, ...) {
    // The flag is not cleared again here, so only the first error is reported; callers must cope
    // with a return.
    if (sys_err_running) return;
    sys_err_running = 1;
    // The message is formatted first: what its arguments point at may be
    // released by the shutdown.
    char text[256];
    text[0] = 0;
    if (format) {
        va_list ap;
        va_start(ap, format);
        pc::dosc::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
    }
    const bool developer = developer_tool_there();
    pcm_stop(0);
    if (developer) {
        // Colour 0 becomes black and colour 7 full white, so the text is readable whatever palette
        // was set.
        dac_set(0, 0);
        dac_set(7, 63);
        if (display_mode >= 20) bios_mode(0x93);
        if (adl_stop_hook) adl_stop_hook(0);
        pc::dosc::printf("\n--->>>    System_Err(%d)    <<---\nAppuyez sur TAB pour sortir \n", int(code));
        if (format) pc::dosc::printf("%s\n", text);
        boot_wait_tab();
    }
    bios_mode(0x03);
    if (boot_shutdown_hook) boot_shutdown_hook();
    // A null pointer means the vector was never saved, and it is then left alone.
    if (!boot_saved_int5.is_null()) pc::set_vector(5, boot_saved_int5);
    if (!developer) {
        pc::dosc::printf("Unknow error %d\n", int(code));
        if (format) {
            char head[32];
            pc::dosc::snprintf(head, sizeof head, "System_Err %d : ", int(code));
            uint16_t h = 0, done = 0;
            if (pc::dos::create("SYSTEM.ERR", 0, &h) == 0) {
                pc::dos::write(h, head, uint16_t(strlen(head)), &done);
                pc::dos::write(h, text, uint16_t(strlen(text)), &done);
                pc::dos::close(h);
            }
        }
    }
    // DOS takes one byte as exit code, so -7 (FFF9h) leaves as 249.
    pc::dos::terminate(uint8_t(uint16_t(code) & 0xFFu));
}

void sys_divide_error() {
    pc::dosc::printf("Divide Error !!! Tout kaput !!\n");
    System_Err(-7, nullptr);
}
