// The flight's set-up and the states of the simulation: what other
// modules read of it before the state machine is in.
#pragma once
#include <cstdint>

// The full work page is used (every video code but 5 without its 64,320
// bytes): pictures are drawn in the work page and the whole screen is
// copied from it. The set-up decides it along with the work page.
extern uint8_t sim_full_work_page;
