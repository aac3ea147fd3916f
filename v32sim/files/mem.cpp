/*
 * Adds a zero fill to the near heap's allocation; null passes through unfilled.
 */
#include "v32sim/files/mem.h"

#include "v32sim/files/volume.h"

#include <cstring>

void* mem_calloc(uint16_t bytes) {
    void* block = sys_malloc(bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
}

void mem_cfree(void* block) { sys_free(block); }
