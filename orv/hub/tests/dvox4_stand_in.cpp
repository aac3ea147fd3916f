// The stand-in for the play program DVOX4 in the control centre's tests,
// reached through a link file: it keeps the picture the control centre
// left on the screen until a key, then ends with 0, leaving the state file
// as it was. The exec log records how it was started.
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"

namespace {

int stand_in_main(int, char**) {
    pc::Regs r;
    r.ah = 0;
    pc::int86(0x16, r);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "DVOX4", stand_in_main); }
