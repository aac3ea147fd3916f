// The launcher test program: stands where the front end would. With the
// words MARKER RUNS PROGRAM [WORDS...] it stores MARKER (hexadecimal; "-"
// leaves the word as it is) at 0000:0510, then starts PROGRAM with the
// words RUNS times through interrupt 21h 4B00h, each run after the one
// before, and appends a line a run to LAUNCH.LOG: the run, the exit code
// (4Dh) and the marker the run left, "run 1 code 1 marker 4556".
#include "v32sim/files/launch.h"
#include "v32sim/files/launch_marker.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int launch_main(int argc, char** argv) {
    if (argc < 4) {
        pc::dosc::printf("usage: V32LAUNCH MARKER RUNS PROGRAM [WORDS...]\n");
        return 2;
    }
    if (std::strcmp(argv[1], "-") != 0)
        pc::pokew(LAUNCH_MARKER_ADDRESS, uint16_t(std::strtoul(argv[1], nullptr, 16)));
    std::vector<std::string> words = {argv[3]};
    for (int i = 4; i < argc; ++i) words.push_back(argv[i]);
    const std::string tail = pc::dos::join_tail(words);
    const int runs = std::atoi(argv[2]);
    for (int k = 1; k <= runs; ++k) {
        const int code = launch_program(argv[3], tail);
        pc::dosc::FILE* log = pc::dosc::fopen("LAUNCH.LOG", "ab");
        if (!log) return 3;
        pc::dosc::fprintf(log, "run %d code %d marker %04X\r\n", k, code, unsigned(pc::peekw(LAUNCH_MARKER_ADDRESS)));
        pc::dosc::fclose(log);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32LAUNCH", launch_main); }
