// The installer's host program: the DOS start-up around the menu.
#include "installer/game.h"

#include "pc/dos/dos_process.h"

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "installer", game::game_main); }
