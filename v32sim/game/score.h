// The mission score: the goal points, less the losses, multiplied by the
// share of the enemy's value destroyed.
#pragma once
#include <cstdint>

inline constexpr int32_t SCORE_POINTS_MAX = 5000;
inline constexpr int32_t SCORE_MAX = 99990;

// Points capped at 5,000; 1,000 off for the aircraft, 500 for one friendly
// loss, 1,500 for several; below 1 is 0; from 2,500 on times
// 19 destroyed / total + 1 (a total of 0 gives 1); at most 99,990.
int32_t score_mission(int32_t points, int32_t destroyed_value, int32_t total_value, int16_t one_loss,
                      int16_t several_losses, int16_t aircraft_destroyed);
