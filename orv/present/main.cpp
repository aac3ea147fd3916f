// The program go.
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "GO", lib_main); }
