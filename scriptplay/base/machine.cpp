/*
 * Asks the ports, the BIOS and DOS about the machine it runs on. The calls keep no state between
 * them; gport_present alone builds on others, and reads the axes only after the probe has
 * succeeded.
 */
#include "scriptplay/base/machine.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"

namespace {

constexpr uint16_t kGamePort = 0x201;

}  // namespace

void hw_wait_retrace(int16_t mode) {
    if (mode == 7) {
        while (pc::inb(0x3BA) & 0x80) {
        }
        while (!(pc::inb(0x3BA) & 0x80)) {
        }
        return;
    }
    while (!(pc::inb(0x3DA) & 0x08)) {
    }
    while (pc::inb(0x3DA) & 0x08) {
    }
}

int16_t hw_cpu_type() {
    // The flags register as pushf gives it back after popf; the test does
    // not change the interrupt flag, so nothing is left to restore.
    if ((pc::flags_written(0x0000) & 0xF000) == 0xF000) return 0;
    if ((pc::flags_written(0x7000) & 0x7000) == 0) return 2;
    return 3;
}

int16_t gport_probe() {
    pc::outb(kGamePort, 0xFF);
    for (uint16_t n = 0; n < 0xFFFFu; ++n)
        if ((pc::inb(kGamePort) & 0x03) == 0) return 1;
    return 0;
}

int16_t gport_read_axes(int16_t* x, int16_t* y) {
    bool on = pc::save_interrupts();
    pc::cli();
    pc::outb(kGamePort, 0xFF);
    // The axis bits may need a moment to rise after the write. Without this wait the count loop
    // could see both clear and end at once with 0 and 0.
    for (int n = 0; n < 255; ++n)
        if (pc::inb(kGamePort) & 0x03) break;
    uint16_t cx = 0, cy = 0;
    bool failed = false;
    for (;;) {
        uint8_t b = pc::inb(kGamePort) & 0x03;
        if (b == 0) break;
        // Each count stops when its own bit falls while the loop goes on for the other: X falling
        // after 200 reads and Y after 300 gives 200 and 300.
        if (b & 1) ++cx;
        if (b & 2) ++cy;
        if (cx == 0xFFFFu || cy == 0xFFFFu) {
            failed = true;
            break;
        }
    }
    pc::restore_interrupts(on);
    if (failed) {
        if (x) *x = -1;
        if (y) *y = -1;
        return 0;
    }
    if (x) *x = int16_t(cx);
    if (y) *y = int16_t(cy);
    return 1;
}

int16_t gport_present() {
    if (!gport_probe()) return 0;
    int16_t x, y;
    return gport_read_axes(&x, &y) ? 1 : 0;
}

int32_t hw_disk_free(int16_t drive) {
    pc::Regs r;
    r.ah = 0x36;
    r.dl = uint8_t(drive);
    pc::int86(0x21, r);
    if (r.ax == 0xFFFFu) return -1;
    return int32_t(uint32_t(r.bx) * r.cx * r.ax);
}

int32_t hw_conventional_memory() {
    pc::Regs r;
    pc::int86(0x12, r);
    uint32_t bytes = uint32_t(r.ax) * 1024u;
    pc::Regs p;
    p.ah = 0x62;
    pc::int86(0x21, p);
    // With 640 KB and the PSP at segment 1000h this gives 655,360 - 65,536 - 16 = 589,808.
    return int32_t(bytes - uint32_t(p.bx) * 16u - 16u);
}
