// The aircraft's nose cannon, the "Avenger": while the trigger is held it
// fires four shells a frame, spread along the path the muzzle covered.
// Each shell flies straight to where its firing line meets the ground and
// ends there in a flash and a puff, or vanishes when it meets nothing. The
// barrel heats while firing and may jam. Units near a shell are hit (the
// units' shell test).
#pragma once
#include "v32sim/game/units.h"

#include <cstdint>

// A shell's bytes of its ring record.
#pragma pack(push, 1)
struct ShellState {
    Vec3 velocity;
    LVec3 impact;   // z GUN_NO_IMPACT: none
    int8_t life;    // frames
    uint8_t state;  // GUN_FLYING ...
};
#pragma pack(pop)
static_assert(sizeof(ShellState) == sizeof(DisplayObject52::cannon));
enum : uint8_t { GUN_FLYING = 1, GUN_FLASH = 2, GUN_PUFF = 3 };
inline constexpr int32_t GUN_NO_IMPACT = int32_t(0x80000000u);
inline constexpr int16_t GUN_SHIFT = 2;  // 2^k shells a frame
inline constexpr int16_t GUN_SHELLS = 1 << GUN_SHIFT;
inline constexpr Vec3 GUN_MUZZLE{0, 145, -8};  // aircraft axes
inline constexpr int16_t GUN_RANGE = 16384;
inline constexpr int16_t GUN_HEAT_STEP = 30, GUN_COOL_STEP = 2;
inline constexpr int16_t GUN_HEAT_RISKY = 700, GUN_HEAT_JAM = 1200;
inline constexpr int16_t GUN_JAM_CHANCE = 410;  // random12 below it: about 10 %
inline constexpr int16_t STORE_ROUNDS = 6;
inline constexpr int16_t GUN_SOUND = 19;
extern const char gun_jam_text[];

extern int16_t gun_heat_value;
extern uint8_t gun_jammed_flag;
// The shell lists of this frame: the impacts that have just arrived, then
// the shells flying.
extern DisplayObject52* gun_shell_list[DOBJ_RING_RECORDS];
extern int16_t gun_impact_count, gun_flying_count;

// The mission start: cool, unjammed, no shells, no muzzle remembered.
void gun_reset();
ShellState gun_shell(const DisplayObject52* rec);
void gun_set_shell(DisplayObject52* rec, const ShellState& s);
// One frame of firing: hotter, and this frame's shells.
void gun_burst();
void gun_cool();
int16_t gun_heat();
// The jam test: jams or clears by the heat; answers the jammed flag.
int16_t gun_jammed();
// Once a frame: every shell moved, the lists rebuilt.
void gun_update_shells();
// The frame's firing step: with the trigger held while flying, unjammed
// and a round taken, a burst and its sound; else the barrel cools. The
// muzzle is remembered for the next frame's burst either way.
void gun_fire_step(int16_t trigger, int16_t flying);
// The units' shell test: a ground unit (low 1) is hit by an impact, an air
// unit by a flying shell, within its object's radius; 1 when destroyed.
int16_t gun_shell_test(MissionObject* unit, int16_t low);
void gun_bind_hooks();
