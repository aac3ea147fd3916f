#include "scriptplay/base/fatal.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdarg>
#include <cstring>

uint8_t sys_err_running = 0;
void (*boot_shutdown_hook)() = nullptr;

void System_Err(int16_t code, const char* format, ...) {
    if (sys_err_running) return;
    sys_err_running = 1;
    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
    if (boot_shutdown_hook) boot_shutdown_hook();
    pc::dosc::printf("Unknow error %d\n", int(code));
    if (format) {
        char text[256];
        va_list ap;
        va_start(ap, format);
        pc::dosc::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        char head[32];
        pc::dosc::snprintf(head, sizeof head, "System_Err %d : ", int(code));
        uint16_t h = 0, done = 0;
        if (pc::dos::create("SYSTEM.ERR", 0, &h) == 0) {
            pc::dos::write(h, head, uint16_t(strlen(head)), &done);
            pc::dos::write(h, text, uint16_t(strlen(text)), &done);
            pc::dos::close(h);
        }
    }
    pc::dos::terminate(uint8_t(uint16_t(code) & 0xFFu));
}

void sys_divide_error() {
    pc::dosc::printf("Divide Error !!! Tout kaput !!\n");
    System_Err(-7, nullptr);
}
