#include "v32sim/game/main.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dosc.h"

#include <cstring>

void (*main_sound_shutdown_hook)() = nullptr;

namespace {
uint8_t in_system_error = 0;

// "MAIN" for "...\main.c".
void module_name(const char* path, char* out, int room) {
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
    int n = 0;
    for (const char* p = start; *p && *p != '.' && n < room - 1; ++p) out[n++] = vol_upper(*p);
    out[n] = 0;
}
}  // namespace

void system_error_exit(const char* path, uint16_t line, const char* text) {
    // A failure inside the shutdown or the lines below must not print again.
    if (!in_system_error) {
        in_system_error = 1;
        // The text may live in what the shutdown frees (a volume's name).
        char kept[128] = " ";
        if (text) {
            std::strncpy(kept, text, sizeof kept - 1);
            kept[sizeof kept - 1] = 0;
        }
        main_shutdown();
        if (path) {
            char module[64];
            module_name(path, module, sizeof module);
            pc::dosc::printf("A system error has occured.  Please write down the\n");
            pc::dosc::printf("following data and contact Sovrel Customer Support:\n");
            pc::dosc::printf("%s:%d (%s)\n", module, int(line), kept);
        }
    }
    pc::Regs r;
    r.ax = 0x4C00;
    pc::int86(0x21, r);
    PC_FAIL("interrupt 21h function 4Ch returned");
}
