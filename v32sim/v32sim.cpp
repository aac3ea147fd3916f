// v32sim: the flight simulator, one mission a run. Its entry is
// main_entry, which ends the program itself.
#include "v32sim/game/main.h"

#include "pc/dos/dos_process.h"

namespace {
int entry(int argc, char** argv) { main_entry(int16_t(argc), argv); }
}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32SIM", entry); }
