/*
 * Turns goal points, losses and destroyed enemy value into a capped score.
 */
#include "v32sim/game/score.h"

int32_t score_mission(int32_t points, int32_t destroyed_value, int32_t total_value, int16_t one_loss,
                      int16_t several_losses, int16_t aircraft_destroyed) {
    int32_t s = points < SCORE_POINTS_MAX ? points : SCORE_POINTS_MAX;
    if (aircraft_destroyed) s -= 1000;
    if (one_loss) s -= 500;
    if (several_losses) s -= 1500;
    if (s < 1) s = 0;
    if (s >= 2500) {
        // A mission without counted enemy value multiplies by 1.
        const int32_t factor = total_value > 0 ? 19 * destroyed_value / total_value + 1 : 1;
        // With 3500 points and 50 of 100 destroyed, the factor is 950 / 100 + 1 = 10 and the score
        // 35000.
        s *= factor;
    }
    return s < SCORE_MAX ? s : SCORE_MAX;
}
