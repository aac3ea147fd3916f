// Flares and chaff: drawn objects the player drops behind the aircraft to
// draw missiles off it (flares the heat-seekers, chaff the radar-guided
// ones). They fall, lie on the ground a while and vanish, unless a missile
// is still chasing one.
#pragma once
#include "v32sim/world/dobj.h"

#include <cstdint>

inline constexpr int DECOY_RECORDS = 8;
struct DecoyPool {
    DisplayObject75 records[DECOY_RECORDS];
    int16_t alive;      // records in use
    int16_t available;  // of those, the ones a missile may still take
};
extern DecoyPool decoy_flares, decoy_chaff;
// Bits of a decoy's state flags (DOBJ_IN_USE as every record).
inline constexpr uint8_t DECOY_USED = 0x40, DECOY_HELD = 0x20, DECOY_FLARE = 0x04;
// The stores they are taken from.
inline constexpr int16_t STORE_CHAFF = 7, STORE_FLARES = 8;
// A decoy younger than this many frames fools nothing.
inline constexpr uint16_t DECOY_MIN_AGE = 5;

// Both pools emptied (the mission start).
void decoys_reset();
// The keys: 1 when one was dropped (the store held one and a record was
// free, or one not chased could be reused).
int16_t flare_drop();
int16_t chaff_drop();
// Once a frame: the decoys fall, and those on the ground go.
void decoys_update();
// For a missile: the first decoy in the air long enough and not yet used,
// marked used and held; null when none.
DisplayObject75* flare_take_decoy();
DisplayObject75* chaff_take_decoy();
// A held decoy let go (null: nothing); it is not offered again.
void decoy_release(DisplayObject* decoy);
// The second stick's chaff and flare buttons bound to the drops.
void decoys_bind_hooks();
