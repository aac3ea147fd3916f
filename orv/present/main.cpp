// The program go: the library's main calls go's entry.
#include "orv/present/go.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

int module_entry(int argc, char** argv) { return go_module_entry(argc, argv); }

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "GO", lib_main); }
