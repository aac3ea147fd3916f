// The control centre: the game between missions, the launch and the
// chain to the play program.
#include "orv/hub/hub.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

int module_entry(int argc, char** argv) { hub_main(argc, argv); }

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "DVOX1", lib_main); }
