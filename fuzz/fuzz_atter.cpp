// The landing's ATTER.POS reader on any file: it never reads past the
// data, gives its block back, and takes a file as whole only when it can
// hold thirteen numbers (thirteen digits and twelve separators at least);
// a shorter one ends in the fatal error with the file's name.
#include "orv/play/landing.h"

#include "orvlib_harness.h"

#include <csetjmp>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_orv::boot_once();
    fuzz_orv::start_input();
    fuzz_orv::write_host("ATTER.POS", data, size);
    const int32_t blocks = mem_heaps[0].count;
    // The data alone in a block of its own size, so that a scan past its end is caught.
    uint8_t* exact = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(exact, data, size);
    static volatile int stage;
    stage = 0;
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        lnd_parse_positions(exact, int32_t(size));
        if (size < 25) abort();
        stage = 1;
        const LandingState parsed = landing_state;
        lnd_read_positions();
        // The file road reads what the data gives and frees its block.
        if (memcmp(&parsed, &landing_state, sizeof parsed) != 0 || mem_heaps[0].count != blocks) abort();
    } else if (stage != 0) {
        abort();  // the data passed, its file must too
    }
    free(exact);
    fuzz_orv::end_input();
    return 0;
}
