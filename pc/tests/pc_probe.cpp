// A small program of the machine for the tests that need a second process:
// it attaches as every program does and does one thing.
//   pc_probe marker   reads the word at 0000:04F0, leaves it plus one at
//                     0000:04F2, hooks vector 60h and execs "pc_probe stale"
//   pc_probe stale    leaves at 0000:04F4 how many vectors were reset as
//                     stale, and at 0000:04F6 whether 60h is back to the
//                     BIOS's value
//   pc_probe spin     loops without reaching a safe point
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/machine.h"
#include "pc/memory.h"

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
    if (strcmp(argv[1], "spin") == 0) {
        volatile uint64_t n = 0;
        for (;;) n = n + 1;
    }
    return 2;
}
