// scriptplay: the script player. Its entry is boot_main.
#include "scriptplay/script/boot.h"

#include "pc/dos/dos_process.h"

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "scriptplay", boot_main); }
