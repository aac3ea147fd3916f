// Zeroed blocks of the near heap (the shape sets' animation counters, the
// model objects of the stores screen).
#pragma once
#include <cstdint>

// sys_malloc and a zero fill; null when the heap refuses.
void* mem_calloc(uint16_t bytes);
void mem_cfree(void* block);
