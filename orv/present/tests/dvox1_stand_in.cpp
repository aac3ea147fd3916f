// The stand-in for the control centre DVOX1 in go's tests, reached
// through a link file: it keeps the picture go left on the screen (as the
// control centre does) until a key, then exits with 0. The exec log
// records how it was started.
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

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "DVOX1", stand_in_main); }
