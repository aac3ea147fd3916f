// The word the front end and the simulator leave each other in low memory
// (0000:0510): the front end stores its start value before it starts the
// simulator, the simulator its end value when a mission ends normally. A
// start that finds neither is refused; a run that ends any other way
// leaves 0, so that the next start needs the front end again.
#pragma once
#include <cstdint>

inline constexpr uint32_t LAUNCH_MARKER_ADDRESS = 0x00510;
inline constexpr uint16_t LAUNCH_START = 0x5356;  // "VS"
inline constexpr uint16_t LAUNCH_END = 0x4556;    // "VE"
