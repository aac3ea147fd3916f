// The script player's memory manager: one DOS block in the machine image,
// managed as two arenas of blocks with 4-byte headers. A header holds the
// 20-bit linear address of the next header (0 ends the chain) and bit 31
// for a free block. Arena 0 is the main arena; arena 1, the resident one,
// grows down into the top of arena 0 and gives that room back. Best fit
// with splitting, merging on release, counts of live blocks per arena, the
// quiet bit of mem_flags, and the statistics line for developers. Callers
// get host pointers into the image, whose far addresses are the machine's.
#pragma once
#include <cstdint>

extern int16_t mem_flags;
inline constexpr int16_t MEM_QUIET = 0x0800;  // failures give null or -1 for one call
inline constexpr int16_t MEM_CHECK = 0x4000;  // the statistics line (CHK_MEM)

// When set, ram_alloc serves like ram_alloc_or_die (resident arena first).
extern uint8_t ram_high;
// Set while a chain changes; the music interrupt postpones its own work.
extern volatile uint8_t ram_busy;

extern uint32_t ram_heads[2];  // linear address of each arena's first header
extern uint32_t ram_base_1;    // where arena 1 began
extern int16_t ram_counts[2];  // live blocks per arena
extern int32_t ram_total;      // size of the managed block
extern int32_t ram_limit;      // at most this much is managed (10,000,000)
extern int32_t ram_reserve;    // subtracted from the free memory (start-up sets -5,000)
extern int32_t ram_limit_1;    // the resident arena's largest span (1,000,000)
extern int32_t ram_lowest_free;  // lowest total free of arena 0 the statistics saw

inline constexpr int32_t RAM_MAX_REQUEST = 500000;
inline constexpr uint32_t RAM_FREE = 0x80000000u;
inline constexpr uint32_t RAM_LINK = 0x7FFFFFFFu;

// Takes the DOS block and lays out both arenas; arena 1 gets arena_bytes.
void ram_init(int32_t arena_bytes);
// Gives the DOS block back (the shutdown); nothing when none was taken.
void ram_done();

void* ram_alloc_arena(int32_t size, int16_t arena);
int16_t ram_free(void* p);
void* ram_alloc(int32_t size);
void* ram_alloc_or_die(int32_t size);

int32_t ram_largest_free(int16_t arena);
int32_t ram_total_free(int16_t arena);
inline int32_t ram_largest_free_0() { return ram_largest_free(0); }
inline int32_t ram_largest_free_1() { return ram_largest_free(1); }
inline int32_t ram_total_free_0() { return ram_total_free(0); }
inline int32_t ram_total_free_1() { return ram_total_free(1); }

// The bytes from p to the end of the used block that holds it, or -1 when
// p lies in no used block (readers of loaded data bound themselves by it).
int32_t ram_bytes_after(const void* p);

// The header word at a linear address (tests, figures).
uint32_t ram_header(uint32_t linear);
