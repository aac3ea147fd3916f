#include "orv/hub/orbit.h"

#include "orv/station/state.h"

void hub_inventory_figures(int32_t values[HUB_INVENTORY_VALUES]) {
    for (int16_t i = 0; i < HUB_INVENTORY_VALUES; ++i) values[i] = 0;
    const PimState& s = pim_state;
    // A saved game is outside input: its count reads no further than the array.
    int16_t n = s.cargo_slots;
    if (n < 0) n = 0;
    if (n > 16) n = 16;
    for (int16_t i = 0; i < n; ++i) {
        const int16_t code = s.cargo[i];
        if (code == 0) continue;
        const int16_t kind = int16_t(code >> 8), e = int16_t(code & 0xFF);
        if (kind == 2 && e < 32) {
            values[0] += 1;
            values[2] += s.sat_price[e];
        } else if (kind == 3) {
            values[9] += 1;
            values[12] += 1;
        } else if (kind == 4 && e < 6) {
            values[3] += 1;
            values[4] += s.exp_row2[e] / 100;
            values[5] += s.exp_price[e];
            values[9] += 1;
        }
    }
    for (int16_t i = 0; i < 32 && s.modules[i] != -1; ++i)
        if (s.modules[i] > 0) values[6] += 1;
}
