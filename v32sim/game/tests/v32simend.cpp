// A simulator that ends at once, for the front end's tests: started with
// the front end's start value in the marker word, it leaves the end value
// and ends with code 1, as the simulator does after a mission (the test
// puts the mission's SIM.OUT beside it); started without, it leaves 0 and
// ends with 255, as the simulator refuses a start.
#include "v32sim/files/launch_marker.h"

#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"

namespace {

int sim_end_main(int, char**) {
    const bool started = pc::peekw(LAUNCH_MARKER_ADDRESS) == LAUNCH_START;
    pc::pokew(LAUNCH_MARKER_ADDRESS, started ? LAUNCH_END : 0);
    return started ? 1 : 255;
}

}  // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "V32SIM", sim_end_main); }
