// A small program of the machine for the tests that need a second process:
// it attaches as every program does and does one thing.
//   pc_probe marker   reads the word at 0000:04F0, leaves it plus one at
//                     0000:04F2, hooks vector 60h and execs "pc_probe stale"
//   pc_probe stale    leaves at 0000:04F4 how many vectors were reset as
//                     stale, and at 0000:04F6 whether 60h is back to the
//                     BIOS's value
//   pc_probe spin     loops without reaching a safe point
//   pc_probe video    sets mode 12h, draws, programs the DAC and the start
//                     address, and execs "pc_probe video2"
//   pc_probe video2   leaves at 0000:04F8 a bit for each piece of the
//                     adapter's state found as the first program left it
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <cstdio>
#include <cstring>

namespace {

void probe_handler(pc::Regs&) {}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    pc::start("pc_probe");
    if (strcmp(argv[1], "marker") == 0) {
        pc::pokew(0x4F2, uint16_t(pc::peekw(0x4F0) + 1));
        pc::set_vector(0x60, pc::make_stub(probe_handler));
        char stale[] = "stale";
        char* args[] = {argv[0], stale, nullptr};
        int err = pc::exec_host(argv[0], args);
        fprintf(stderr, "exec failed: %s\n", strerror(err));
        return 3;
    }
    if (strcmp(argv[1], "stale") == 0) {
        pc::pokew(0x4F4, uint16_t(pc::stale_vectors_reset()));
        pc::pokew(0x4F6, pc::get_vector(0x60).is_null() ? 1 : 0);
        return 0;
    }
    if (strcmp(argv[1], "video") == 0) {
        pc::Regs r;
        r.ax = 0x0012;  // 640x480 in 16 colours: the planes, not the window
        pc::int86(0x10, r);
        pc::outw(0x3C4, 0x0402);        // map mask: plane 2 only
        pc::vga_write(0xA0000 + 100, 0xA5);
        pc::outb(0x3C8, 5);
        pc::outb(0x3C9, 10);
        pc::outb(0x3C9, 20);
        pc::outb(0x3C9, 30);
        pc::outw(0x3D4, 0x500C);        // start address high
        char next[] = "video2";
        char* args[] = {argv[0], next, nullptr};
        int err = pc::exec_host(argv[0], args);
        fprintf(stderr, "exec failed: %s\n", strerror(err));
        return 3;
    }
    if (strcmp(argv[1], "video2") == 0) {
        uint16_t found = 0;
        if (pc::peekb(0x449) == 0x12) found |= 1;
        pc::outb(0x3C7, 5);
        uint8_t rgb[3] = {pc::inb(0x3C9), pc::inb(0x3C9), pc::inb(0x3C9)};
        if (rgb[0] == 10 && rgb[1] == 20 && rgb[2] == 30) found |= 2;
        pc::outw(0x3CE, 0x0204);        // read map: plane 2
        if (pc::vga_read(0xA0000 + 100) == 0xA5) found |= 4;
        pc::outb(0x3D4, 0x0C);
        if (pc::inb(0x3D5) == 0x50) found |= 8;
        pc::pokew(0x4F8, found);
        return 0;
    }
    if (strcmp(argv[1], "spin") == 0) {
        volatile uint64_t n = 0;
        for (;;) n = n + 1;
    }
    return 2;
}
