// The launch of the play program as the control centre makes it, for the
// tests: started by the test, it sets the 256-colour mode, shuts the
// library down and chains to DVOX4 (EXTERN PIM and its own settings as
// words); started again as DVOX1 by DVOX4's chain (PIM among its words),
// it writes its words into C:\LAUNCH.TXT and ends with 0.
#include "orvlib/chain.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/surface.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

// No music here.
void mus_error_hook(int16_t, const char*) {}

int module_entry(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "PIM") == 0) {
            pc::dosc::FILE* f = pc::dosc::fopen("C:\\LAUNCH.TXT", "w");
            if (f) {
                for (int k = 1; k < argc; ++k) pc::dosc::fprintf(f, "%s ", argv[k]);
                pc::dosc::fprintf(f, "started=%d\n", int(lib_config.started_by_module));
                pc::dosc::fclose(f);
            }
            return 0;
        }
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    gx_set_mode(19);
    gx_clear(gx_screen);
    gxclose();
    sys_chain("DVOX4", nullptr);
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "PLAYLNCH", lib_main); }
