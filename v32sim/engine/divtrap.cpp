#include "v32sim/engine/divtrap.h"

#include "pc/core/cpu.h"

uint8_t divtrap_installed = 0;
pc::FarPtr divtrap_old_vector;

void divtrap_install() {
    // Installed twice, the second call would keep our own handler as the
    // one to put back.
    if (divtrap_installed) return;
    divtrap_installed = 1;
    divtrap_old_vector = pc::get_vector(0);
    bool on = pc::save_interrupts();
    pc::cli();
    pc::set_vector(0, pc::make_stub(divtrap_handler));
    pc::restore_interrupts(on);
}

void divtrap_remove() {
    if (!divtrap_installed) return;
    divtrap_installed = 0;
    bool on = pc::save_interrupts();
    pc::cli();
    pc::set_vector(0, divtrap_old_vector);
    pc::restore_interrupts(on);
}

void divtrap_handler(pc::Regs& r) {
    // The word divide's dividend halved, keeping its sign; the divide then
    // runs again.
    int32_t v = int32_t((uint32_t(r.dx) << 16) | r.ax) >> 1;
    r.ax = uint16_t(uint32_t(v));
    r.dx = uint16_t(uint32_t(v) >> 16);
}

int16_t divtrap_idiv(int32_t dividend, int16_t divisor) {
    if (divisor == 0) return dividend > 0 ? 32767 : dividend < 0 ? -32768 : 0;
    for (;;) {
        int64_t q = int64_t(dividend) / divisor;
        if (q >= -32768 && q <= 32767) return int16_t(q);
        dividend >>= 1;
    }
}

uint16_t divtrap_div(uint32_t dividend, uint16_t divisor) {
    if (divisor == 0) return dividend ? 0xFFFF : 0;
    for (;;) {
        uint32_t q = dividend / divisor;
        if (q <= 0xFFFF) return uint16_t(q);
        // The trap halves with the sign kept even here: a dividend of
        // 80000000h or more ends at FFFFFFFFh, which never fits, so the
        // quotient saturates there instead of trapping for ever.
        uint32_t next = uint32_t(int32_t(dividend) >> 1);
        if (next == dividend) return 0xFFFF;
        dividend = next;
    }
}

int8_t divtrap_idiv8(int16_t dividend, int8_t divisor) {
    if (divisor == 0) return dividend > 0 ? 127 : dividend < 0 ? -128 : 0;
    for (;;) {
        int32_t q = int32_t(dividend) / divisor;
        if (q >= -128 && q <= 127) return int8_t(q);
        dividend = int16_t(dividend >> 1);
    }
}

uint8_t divtrap_div8(uint16_t dividend, uint8_t divisor) {
    if (divisor == 0) return dividend ? 0xFF : 0;
    for (;;) {
        uint32_t q = uint32_t(dividend) / divisor;
        if (q <= 0xFF) return uint8_t(q);
        uint16_t next = uint16_t(int16_t(dividend) >> 1);
        if (next == dividend) return 0xFF;
        dividend = next;
    }
}
