// The spacesuit's panel while the astronaut is outside: the suit's
// thrusters, the radar zoom, the targets, the harpoon that brings the
// astronaut back to the shuttle, and the action button that repairs a
// broken satellite or captures it into the hold; once a frame.
#pragma once
#include <cstdint>

struct OrbitObject;

void sta_eva_actions();
// The SATEL row of a satellite model (1 for kind 1, 3 for kind 2, 2 for
// kind 3; -1 for no satellite).
int16_t sta_satel_row(int16_t kind);
// The astronaut turns with the satellite: no yaw or pitch rate, and the
// roll rate matching the spin.
bool sta_turns_with(const int16_t* rate, int16_t spin);
// The work on a satellite once the astronaut is in place and turns with
// it: the repair or the capture by its state, what it costs, the message
// (box 3) it gives. Returns the message shown, -1 for none.
int16_t sta_work_on(int16_t scene_index);
