// mkscriptdemo FOLDER [PLAYER]: writes the script player's demonstration
// into FOLDER: INTRO.STK (the scripts, intro.inf, two fonts), the GDR
// files, ALL.ASK, MDO.CFG, PLAYER (default GAME.EXE), a link to the host
// program scriptplay, and SETUP.EXE, a link to setup_stand_in.
//   mkscriptdemo demo && pcrun --drive C=demo --cwd 'C:\' GAME.EXE
#include "tools/scriptplay/script_demo.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkscriptdemo FOLDER [PLAYER]\n");
        return 2;
    }
    std::string error;
    if (!tools::write_script_demo(argv[1], argc == 3 ? argv[2] : "GAME.EXE", &error)) {
        std::fprintf(stderr, "mkscriptdemo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
