// An outside program that comes back to the control centre, for the
// tests: it sets the 256-colour mode, shuts the library down and chains
// to DVOX1 with the words it was given that are not option words (HISTO,
// SYNTH, N=, M=).
#include "orvlib/chain.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/surface.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"

#include <string>

// No music here.
void mus_error_hook(int16_t, const char*) {}

int module_entry(int argc, char** argv) {
    std::string words;
    for (int i = 1; i < argc; ++i) words += std::string(words.empty() ? "" : " ") + argv[i];
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    gx_set_mode(19);
    gx_clear(gx_screen);
    gxclose();
    sys_chain("DVOX1", words.c_str());
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "OUTSIDE", lib_main); }
