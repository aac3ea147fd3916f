// The full-screen sequence player on any .SEQ: loaded with its assets (the
// animation and scene seeds of the library's targets, over their set S and
// background B), then run for at most 40 frames, once plainly and once
// again over the kept screen. A damaged file is refused by the loader; a
// number past the loaded files ends in the player's fatal error.
#include "orv/present/seq.h"

#include "orvlib_harness.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int16_t kFrames = 40;
std::jmp_buf frames_over;

void copy_seed(const char* seed, const char* name) {
    std::ifstream in(std::string(FUZZ_SEEDS_DIR) + "/" + seed, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.empty()) abort();
    fuzz_orv::write_host(name, b.data(), b.size());
}

void write_assets() {
    static const uint8_t rxy[] = {0, 0, 0, 0, 3, 0, 0, 0, 1, 0,
                                  0xFF, 0xFF, 0, 0, 0, 0, 0, 0,
                                  4, 0, 9, 0, 0, 0, 5, 0, 2, 0, 7, 0, 2, 0, 3, 0};
    static const uint8_t cmp[] = {0x3F, 0x4F, 0x5F, 0x0F, 0x6F, 0x7F};
    fuzz_orv::write_host("S.RXY", rxy, sizeof rxy);
    fuzz_orv::write_host("S.CMP", cmp, sizeof cmp);
    fuzz_orv::write_host("B.CMP", cmp, sizeof cmp);
    copy_seed("fuzz_orv_ani/walk", "WALK.ANI");
    copy_seed("fuzz_orv_dec/bay", "BAY.DEC");
    copy_seed("fuzz_orv_dec/plain", "PLAIN.DEC");
}

void bound_frames(int16_t frame) {
    if (frame >= kFrames) std::longjmp(frames_over, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    static bool assets = false;
    fuzz_orv::boot_once();
    if (!assets) {
        assets = true;
        write_assets();
    }
    fuzz_orv::write_host("FUZZ.SEQ", data, len);
    seq_player = SeqPlayer{};
    seq_frame_hook = bound_frames;
    if (setjmp(fuzz_orv::fatal_jump) == 0) {
        fuzz_orv::start_input();
        gx_screen_open(false);
        if (SeqFile* seq = seq_full_load("FUZZ", 1)) {
            for (uint16_t flags : {uint16_t(SEQ_SHOW_PICTURE | SEQ_BACKGROUND_AT_END), uint16_t(SEQ_KEEP_SCREEN)}) {
                if (setjmp(frames_over) == 0) seq_full_run(seq, flags, nullptr);
            }
            seq_full_free(seq, 1);
        }
    }
    // What a fatal error or the bound left lies in the heaps given back.
    seq_player = SeqPlayer{};
    seq_frame_hook = nullptr;
    gx_screen = nullptr;
    fuzz_orv::end_input();
    return 0;
}
