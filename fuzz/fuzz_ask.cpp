// A message file of any bytes read by the requirements check: the
// lookups of every message of the screens in several languages, each text
// put on the screen, and the memory screen with its formatted messages,
// answered by an Esc already in the BIOS buffer.
#include "scriptplay_harness.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/requirements.h"

#include "pc/core/cpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    // An empty or oversized file ends the program as a missing one.
    if (len == 0 || len > 0xFFFF) return 0;
    fuzz_sp::boot_once();
    fuzz_sp::write_host("ALL.ASK", data, len);
    req_msg_free();
    for (int16_t lang : {0, 1, 5, 7}) {
        language = lang;
        for (int16_t n = 78; n <= 92; ++n) req_put_text(int16_t(n - 78), int16_t(n - 70), 0x1E, req_msg_text(n));
    }
    pc::Regs r;
    r.ah = 0x05;
    r.cx = 0x011B;
    pc::int86(0x16, r);
    req_first_screen = 0;
    req_check_memory(32767);
    req_msg_free();
    return 0;
}
