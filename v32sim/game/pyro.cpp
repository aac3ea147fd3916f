/*
 * Runs a pool of twelve flip-book effects. pyro_init builds the start index that entry_of relies
 * on, so it must run before pyro_start. pyro_start claims a free record, and pyro_update steps
 * each running record through its table entries until the last one has been shown. The stored z
 * includes a lift made of the entry's height and the object's radius, which is taken off and put
 * back around every step.
 */
#include "v32sim/game/pyro.h"

#include "v32sim/game/hooks.h"
#include "v32sim/game/units.h"
#include "v32sim/world/time.h"

#include <cstring>

const PyroEntry pyro_sequence_table[PYRO_ENTRIES] = {
    // 0: the explosion, a rising fire from its fourth entry.
    {-1, 0, 0, 4}, {-1, 0, 0, 8}, {-1, 0, 0, 12}, {1, 0, 0, 8}, {-1, 0, 1, 8},
    {-1, 0, 1, 12}, {-1, 0, 2, 12}, {-1, 0, 2, 12}, {-1, 0, 2, 8}, {-2, 0, 2, 4},
    // 1: the rising fire.
    {-1, 80, 0, 8}, {-1, 80, 1, 12}, {-1, 120, 1, 16}, {-1, 120, 2, 20}, {-1, 120, 2, 20}, {-2, 120, 2, 20},
    // 2: the small explosion.
    {-1, 0, 0, 4}, {-1, 0, 1, 6}, {-1, 0, 1, 8}, {-1, 0, 2, 10}, {-1, 0, 2, 10}, {-2, 0, 2, 10},
};
int16_t pyro_sequence_start[PYRO_SEQUENCES];
PyroEffect pyro_effects[PYRO_EFFECTS];

namespace {

constexpr int16_t SOUND_BY_SELECTOR[3] = {5, 4, 3};

const PyroEntry* entry_of(const PyroEffect* e) {
    const int i = pyro_sequence_start[e->sequence] + e->step;
    return &pyro_sequence_table[i < PYRO_ENTRIES ? i : PYRO_ENTRIES - 1];
}

int32_t lift_of(const PyroEffect* e) { return entry_of(e)->height + e->obj.radius; }

}  // namespace

uint16_t pyro_entry_shape(const PyroEntry* entry) {
    return uint16_t(unit_shape_base + 104 + 10 * entry->row + entry->column / 2);
}

void pyro_init() {
    int16_t s = 0;
    pyro_sequence_start[s++] = 0;
    // The table gives the starts 0, 10 and 16. The loop stops before the final entry, whose end
    // mark has no sequence after it.
    for (int16_t i = 0; i < PYRO_ENTRIES - 1 && s < PYRO_SEQUENCES; ++i)
        if (pyro_sequence_table[i].spawn == PYRO_LAST) pyro_sequence_start[s++] = int16_t(i + 1);
    for (PyroEffect& e : pyro_effects)
        if (e.obj.state_flags & DOBJ_IN_USE) dobj_remove(&e.obj);
    // Running objects are removed first, because the wipe also clears the flag that tells which
    // ones are running.
    std::memset(pyro_effects, 0, sizeof pyro_effects);
}

void pyro_start(const LVec3* position, int16_t sequence, int16_t sound) {
    if (sequence < 0 || sequence >= PYRO_SEQUENCES) return;
    PyroEffect* e = nullptr;
    for (PyroEffect& r : pyro_effects)
        if (!(r.obj.state_flags & DOBJ_IN_USE)) {
            e = &r;
            break;
        }
    if (!e) return;
    std::memset(e, 0, sizeof *e);
    e->sequence = uint16_t(sequence);
    if (!dobj_init(&e->obj, pyro_entry_shape(entry_of(e)), position)) return;
    // The record was zeroed above, so the radius in the lift counts only after dobj_init. Unsigned
    // arithmetic wraps instead of overflowing.
    e->obj.position.z = int32_t(uint32_t(e->obj.position.z) + uint32_t(lift_of(e)));
    if ((sequence == 0 || sequence == 2) && sound >= 0 && sound < 3 && sfx_play_hook)
        sfx_play_hook(SOUND_BY_SELECTOR[sound], &e->obj.position);
}

void pyro_update() {
    for (PyroEffect& e : pyro_effects) {
        if (!(e.obj.state_flags & DOBJ_IN_USE)) continue;
        // At most one step a frame: timer 200 plus scale 100 gives 300, so the step advances and
        // 44 is kept, while a scale of 600 still advances once.
        const uint32_t t = uint32_t(e.timer) + uint32_t(uint16_t(time_scale()));
        const bool advanced = t >= 256;
        e.timer = uint16_t(advanced ? t & 0xFF : t);
        // The last entry stays up for its whole step, whatever the scale.
        if (entry_of(&e)->spawn == PYRO_LAST) {
            if (advanced) dobj_remove(&e.obj);
            continue;
        }
        e.obj.position.z = int32_t(uint32_t(e.obj.position.z) - uint32_t(lift_of(&e)));
        if (advanced) {
            ++e.step;
            const PyroEntry* next = entry_of(&e);
            // z is without lift here, so the new effect starts from the base position and adds its
            // own.
            if (next->spawn >= 0) pyro_start(&e.obj.position, next->spawn, 2);
            dobj_set_shape(&e.obj, pyro_entry_shape(next));
        }
        e.obj.position.z = int32_t(uint32_t(e.obj.position.z) + uint32_t(lift_of(&e)));
    }
}
