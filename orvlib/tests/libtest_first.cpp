// The first program of the library's chain test: starts the library,
// allocates and frees, waits, writes what it saw to C:\FIRST.TXT and
// chains to LIBTEST2 (or to a program that is not there, with the word
// "MISSING"). The words "LEAK" and "FATAL" end it through the fatal road.
#include "orvlib/chain.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"
#include "pc/core/memory.h"

#include <cstring>

void mus_error_hook(int16_t, const char*) {}

int module_entry(int argc, char** argv) {
    bool missing = false, leak = false, fatal = false;
    for (int i = 1; i < argc; ++i) {
        missing |= strcmp(argv[i], "MISSING") == 0;
        leak |= strcmp(argv[i], "LEAK") == 0;
        fatal |= strcmp(argv[i], "FATAL") == 0;
    }
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    mem_mark();
    void* a = mem_alloc(1000);
    void* b = mem_alloc_perm(100);
    tmr_delay(50);
    pc::dosc::FILE* f = pc::dosc::fopen("C:\\FIRST.TXT", "w");
    if (f) {
        for (int i = 0; i < argc; ++i) pc::dosc::fprintf(f, "[%s]", argv[i]);
        pc::dosc::fprintf(f, "\nsound=%u display=%d input=%u counts=%d,%d\n",
                          unsigned(lib_config.sound_flags), int(lib_config.display_type),
                          unsigned(lib_config.input_device), int(mem_heaps[0].count),
                          int(mem_heaps[1].count));
        pc::dosc::fclose(f);
    }
    if (fatal) System_Err(-9, "%s", "SAT%1.PAL");
    mem_free(a);
    if (!leak) mem_free(b);
    mem_release();
    if (leak) mem_alloc(10);
    gxclose();
    pc::pokew(0x4F0, 0xC0DE);  // an inter-application word for the next program
    sys_chain(missing ? "NOPROG" : "LIBTEST2", "HELLO");
}

int main(int argc, char** argv) {
    return pc::dos_program_main(argc, argv, "LIBTEST1", lib_main);
}
