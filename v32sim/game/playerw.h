// The player's guided and free-fall weapons on five stations: a station is
// chosen, locked on the target the target display shows and released; the
// weapon then flies as a kind-2 weapon slot. Missiles roll their kill at
// release, bombs at impact; any weapon's blast may also destroy units
// close by (the units' blast test).
#pragma once
#include "v32sim/game/units.h"
#include "v32sim/game/weapons.h"

#include <cstdint>

inline constexpr int PW_STATIONS = 5;
enum : uint8_t { PW_MAVERICK, PW_LGB, PW_ROCKEYE, PW_DURANDAL, PW_SIDEWINDER };
// A valid-target byte: the kind in the low four bits, and the unit must be
// in the air (PW_AIR) or on the ground (PW_GROUND); PW_END ends a list.
inline constexpr uint8_t PW_AIR = 0x40, PW_GROUND = 0x80, PW_END = 255;
struct PwStation {
    const char* short_name;
    const char* long_name;
    int32_t lock_min, lock_max;  // horizontal, inclusive
    const uint8_t* targets;      // null: runway category
    int16_t lock_time;           // frames x 256
    int16_t blast_radius;
    uint8_t hit_row;
};
extern const PwStation pw_stations[PW_STATIONS];
// The states of a kind-2 slot.
enum : uint8_t { PW_FLYING = 0, PW_FALLING = 3, PW_ROCKET = 4, PW_CHUTE = 5 };

// Selection: the station, the target, the lock (frames x 256), locked and
// available (the station's stock not 0).
extern uint8_t pw_station;
extern MissionObject* pw_target;
extern int16_t pw_lock_timer;
extern uint8_t pw_locked, pw_available;
// The bomb solution: the vertical speed falls by g + numerator /
// denominator a frame.
struct PwBombSolution {
    int16_t gravity;
    int32_t numerator, denominator;
};
extern PwBombSolution pw_bomb;
inline constexpr PwBombSolution PW_BOMB_DEFAULT{3, 0, 100};
// The impact markers that steer targeted bombs onto their targets.
struct PwMarker {
    int16_t fall_time;  // frames x 256
    int16_t elapsed;
    Vec3 correction;
    uint8_t cleared[6];
};
inline constexpr int PW_MARKERS = 8;
extern PwMarker pw_markers[PW_MARKERS];
extern uint8_t pw_marker_next;
// The blast of this frame's resolved weapon, tested by the next unit
// update and cleared at the start of each weapon update.
struct PwBlast {
    uint8_t active;
    LVec3 position;
    int16_t radius;
    uint8_t row;
};
extern PwBlast pw_blast;

// What later modules answer, null until they land: the target display's
// current target (null none).
extern MissionObject* (*tad_target_hook)();

// The mission start: station 0, nothing locked, no markers, no blast.
void pw_reset();
int16_t pw_select_station(int16_t n);
void pw_update_lock();
int16_t pw_can_lock();
int16_t pw_release();
int16_t pw_launch(uint8_t station);
void pw_update_weapon();
// The station's long name with " LOCKED" or " <NONE>" (a static buffer).
const char* pw_name_text();
// In the cockpit view: the short name at (124, 72) and "LOCKED" or
// "<NONE>" at (171, 72), in colour 15 with the small panel font.
void pw_draw_name();
// The weapon camera key: the first weapon flying at the target display's
// target is followed by view 7's camera; 0 (and nothing changed) when no
// weapon flies at it. A view that cannot be switched stops the program.
int16_t pw_follow_view();
// View 7's camera while a weapon is followed: its position (at least 100
// up) and attitude.
void pw_weapon_camera();
inline constexpr int16_t PW_WEAPON_VIEW = 7;
inline constexpr uint16_t PW_NO_VIEW = 560;  // the internal error's line
// The blast's test of a unit during the unit update: 1 when destroyed.
int16_t pw_blast_test(MissionObject* unit);
void pw_blast_clear();
void pw_bind_hooks();
