// The state file's reader on any PIM.PIM: a state it accepts keeps the
// invariants and is written back as the file's first 1,976 bytes; a file
// it refuses ends in -38 with nothing left open and no PIM.PIM behind.
#include "orv/station/state.h"

#include "orvlib_harness.h"

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool pim_on_disk(std::vector<uint8_t>* bytes) {
    std::ifstream f(fuzz_orv::folder + "/PIM.PIM", std::ios::binary);
    if (!f) return false;
    bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_orv::boot_once();
    fuzz_orv::start_input();
    fuzz_orv::write_host("PIM.PIM", data, size);
    pim_file = PimFile{-1, 0, 0, 1, 0};
    std::memset(&pim_state, 0, sizeof pim_state);
    std::vector<uint8_t> left;
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        pim_read_state();
        if (size < PIM_FILE_SIZE || !pim_state_valid(pim_state)) abort();
        if (pim_on_disk(&left)) abort();  // read once
        pim_write_state();
        if (!pim_on_disk(&left) || left.size() != PIM_FILE_SIZE || std::memcmp(left.data(), data, PIM_FILE_SIZE) != 0)
            abort();
    } else {
        if (pim_file.handle != -1 || pim_on_disk(&left)) abort();
    }
    pim_delete();
    fuzz_orv::end_input();
    return 0;
}
