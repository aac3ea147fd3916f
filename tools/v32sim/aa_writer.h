// AA.DAT, the anti-aircraft sites' table: the cone of fire, the odds by
// elevation and slant distance, and the hits that destroy a unit. Our
// values, and the 48 bytes of any table.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "v32sim/game/aa.h"

namespace tools {

// The table the sample missions use (elevations in degrees, as the file
// holds them; the values and their effects are given where they are set).
AaTable our_aa();
// The 48 little-endian bytes of the table.
Bytes aa_file(const AaTable& table);

}  // namespace tools
