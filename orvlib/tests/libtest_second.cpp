// The second program of the library's chain test: writes the words and the
// configuration it came up with to C:\SECOND.TXT, then ends with 7 (or
// through the fatal road with the word "FATAL").
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"
#include "pc/core/memory.h"

#include <cstring>

void mus_error_hook(int16_t, const char*) {}

int module_entry(int argc, char** argv) {
    pc::dosc::FILE* f = pc::dosc::fopen("C:\\SECOND.TXT", "w");
    if (f) {
        for (int i = 1; i < argc; ++i) pc::dosc::fprintf(f, "[%s]", argv[i]);
        const LibConfig& c = lib_config;
        pc::dosc::fprintf(f, "\nsound=%u display=%d input=%u language=%d break=%d extern=%u video=%u\n",
                          unsigned(c.sound_flags), int(c.display_type), unsigned(c.input_device),
                          int(c.language), int(c.break_mode), unsigned(c.started_by_module),
                          unsigned(c.display_option));
        pc::dosc::fprintf(f, "marker=%04X\n", unsigned(pc::peekw(0x4F0)));
        pc::dosc::fclose(f);
    }
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "FATAL") == 0) {
            gx_init(256, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
            System_Err(-5, "Ram:%d", 1);
        }
    return 7;
}

int main(int argc, char** argv) {
    return pc::dos_program_main(argc, argv, "LIBTEST2", lib_main);
}
