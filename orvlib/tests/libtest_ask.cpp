// The set-up questions' test program, started as go starts: the mouse and
// the VGA preset, gx_init with flags 1 (detection, no defaults), so that
// the sound is the only question it can ask. It writes what gx_init
// settled to C:\ASKED.TXT and ends with 0 through gxclose.
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

void mus_error_hook(int16_t, const char*) {}

int module_entry(int, char**) {
    lib_config.input_device = 1;
    lib_config.display_type = 19;
    gx_init(256, 1);
    mem_mark();
    pc::dosc::FILE* f = pc::dosc::fopen("C:\\ASKED.TXT", "w");
    if (f) {
        pc::dosc::fprintf(f, "sound=%u detected=%u display=%d input=%u language=%d\n",
                          unsigned(lib_config.sound_flags), unsigned(lib_config.sound_detected),
                          int(lib_config.display_type), unsigned(lib_config.input_device),
                          int(lib_config.language));
        pc::dosc::fclose(f);
    }
    mem_release();
    gxclose();
    return 0;
}

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "LIBTESTA", lib_main); }
