// The control centre's orbit and station status screens.
#pragma once
#include <cstdint>

inline constexpr int16_t HUB_INVENTORY_VALUES = 18;
// The numbered text values the inventory panel publishes its figures as.
inline constexpr int16_t HUB_INVENTORY_FIRST = 65;

// The station status screen's inventory panel, counted over the storage
// module's cargo, three a row: satellites (count, 0, their price), the
// experiments (count, their second figures each / 100, their price), the
// modules in service, spare parts and experiments together, spare parts,
// and a row of zeros. Modules stored in the cargo are not counted.
void hub_inventory_figures(int32_t values[HUB_INVENTORY_VALUES]);
