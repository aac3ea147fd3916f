// The program intro: the library's main calls the show's entry.
#include "orv/present/intro.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

int module_entry(int argc, char** argv) { pres_module_entry(argc, argv); }

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "INTRO", lib_main); }
