// Explosions, fire and smoke: flip-book effects, each a drawn object that
// steps through a sequence of shapes one step a nominal frame and may start
// a further effect on its way (an explosion leaves a rising fire).
#pragma once
#include "v32sim/world/dobj.h"

#include <cstddef>
#include <cstdint>

struct PyroEntry {
    int16_t spawn;   // a sequence started when the entry is reached; -1 none; -2 the last entry
    int16_t height;  // added to z while the entry is shown
    int16_t row, column;
};
inline constexpr int PYRO_ENTRIES = 22;
inline constexpr int PYRO_SEQUENCES = 3;
inline constexpr int16_t PYRO_LAST = -2;
extern const PyroEntry pyro_sequence_table[PYRO_ENTRIES];
// The first entry of each sequence (pyro_init).
extern int16_t pyro_sequence_start[PYRO_SEQUENCES];

#pragma pack(push, 1)
struct PyroEffect {
    DisplayObject obj;  // DOBJ_IN_USE in its state flags while running
    uint16_t sequence;
    uint16_t step;      // within the sequence
    uint16_t timer;     // 256 one step
};
#pragma pack(pop)
static_assert(sizeof(PyroEffect) == 38 && offsetof(PyroEffect, sequence) == 32 && offsetof(PyroEffect, timer) == 36);
inline constexpr int PYRO_EFFECTS = 12;
extern PyroEffect pyro_effects[PYRO_EFFECTS];

// S + 104 + 10 row + column / 2.
uint16_t pyro_entry_shape(const PyroEntry* entry);
// The sequence index built, every effect stopped.
void pyro_init();
// The first free record takes the sequence at the position (none free:
// nothing); sequences 0 and 2 sound effect 5, 4 or 3 by selector 0, 1, 2.
void pyro_start(const LVec3* position, int16_t sequence, int16_t sound);
// Once a frame: every effect steps by the frame-time scale.
void pyro_update();
