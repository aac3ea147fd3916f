// mkscriptdemo [--demo NAME] FOLDER [PLAYER]: writes the script player's
// demonstration NAME (Hollow, the default, whose sequence scene follows
// its menu, Taruk2, or Murk3, whose film scene does) into FOLDER:
// INTRO.STK (the scripts, intro.inf, two fonts, a song and a sample), the
// GDR files, ALL.ASK, MDO.CFG,
// PLAYER (default GAME.EXE), a link to the host program scriptplay, and
// SETUP.EXE, a link to setup_stand_in; Murk3's film library beside them.
//   mkscriptdemo demo && pcrun --drive C=demo --cwd 'C:\' GAME.EXE
#include "tools/scriptplay/script_demo.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    tools::ScriptDemo demo = tools::ScriptDemo::hollow;
    int at = 1;
    if (argc > 2 && std::strcmp(argv[1], "--demo") == 0) {
        if (!tools::script_demo_named(argv[2], &demo)) {
            std::fprintf(stderr, "mkscriptdemo: no demonstration %s (Hollow, Taruk2 or Murk3)\n", argv[2]);
            return 2;
        }
        at = 3;
    }
    if (argc - at < 1 || argc - at > 2) {
        std::fprintf(stderr, "usage: mkscriptdemo [--demo NAME] FOLDER [PLAYER]\n");
        return 2;
    }
    std::string error;
    if (!tools::write_script_demo(argv[at], argc - at == 2 ? argv[at + 1] : "GAME.EXE", &error, demo)) {
        std::fprintf(stderr, "mkscriptdemo: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
