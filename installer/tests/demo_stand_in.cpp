// The stand-in for the demonstrations' installers (INSTALL.COM, INSTALL.EXE
// in their directories, reached through link files): it records that it
// was started, as which program, from which directory and with which
// command tail, on the bottom row of the text screen, and exits with 0.
//   DEMO D:\TARUK2\INSTALL.COM IN D:\TARUK2 TAIL []
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/core/memory.h"

#include <string>

namespace {

int demo_main(int, char**) {
    std::string dir;
    pc::dos::getcwd(0, &dir);
    std::string line = "DEMO " + pc::dos::program_path() + " IN " +
                       char('A' + pc::dos::current_drive()) + ":\\" + dir + " TAIL [" +
                       pc::dos::command_tail() + "]";
    for (uint32_t col = 0; col < 80; ++col) {
        uint8_t* cell = pc::mem_at(0xB8000u + 24u * 160u + col * 2u);
        cell[0] = col < line.size() ? uint8_t(line[col]) : ' ';
        cell[1] = 0x07;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "demo_stand_in", demo_main); }
