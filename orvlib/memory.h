// The simulation's two-heap allocator: one DOS block split into the main
// heap (what a screen loads and frees) and the permanent heap (what lives
// as long as the program), which grows down into the main heap's free end
// and gives that room back. Every block is counted so that gxclose can
// report leaks; mem_mark and mem_release drop in one step what a screen
// allocated. Blocks live in the machine image, so their far addresses are
// the machine's; callers get host pointers into the image.
#pragma once
#include <cstdint>

// Heap state, one per heap (0 main, 1 permanent).
struct MemHeap {
    uint32_t head;   // linear address of the first block header
    int16_t count;   // blocks allocated and not freed
    uint32_t start;  // permanent heap only: where it began
};

extern MemHeap mem_heaps[2];
extern int32_t heap_total;       // arena size; lowered by mem_init
extern int32_t perm_heap_limit;  // the permanent heap's largest span
extern int32_t mem_lowest_free;  // lowest total free of the main heap seen

inline constexpr int32_t kMemMaxRequest = 500000;

// An entry of a table of pointers kept in a block: blocks are aligned on
// 2 bytes only, so the pointer is read and written as bytes wherever it
// lies.
template <class T>
struct __attribute__((packed)) MemPtr {
    T* ptr;
    operator T*() const { return ptr; }
    MemPtr& operator=(T* p) {
        ptr = p;
        return *this;
    }
};

void mem_init(int32_t perm_size);
// Gives the arena back to DOS (gxclose); nothing when none was taken.
void mem_done();
bool mem_arena_taken();

void* mem_alloc_in(int32_t size, int16_t heap);
void* mem_alloc(int32_t size);
void* mem_alloc_perm(int32_t size);
void mem_free(void* p);
// Whether p is the start of a block in use in one of the heaps' lists (a
// block mem_release gave back is not).
bool mem_is_block(const void* p);

int32_t mem_largest_free(int16_t heap);
int32_t mem_total_free(int16_t heap);
inline int32_t mem_largest_free_main() { return mem_largest_free(0); }
inline int32_t mem_largest_free_perm() { return mem_largest_free(1); }
inline int32_t mem_total_free_main() { return mem_total_free(0); }
inline int32_t mem_total_free_perm() { return mem_total_free(1); }

void mem_mark_heap(int16_t h);
void mem_release_heap(int16_t h);
void mem_mark();
void mem_release();

// The raw header word of the block at a linear address (tests, figures).
uint32_t mem_header(uint32_t linear);
inline constexpr uint32_t kMemFree = 0x80000000u;
inline constexpr uint32_t kMemNextMask = 0x7FFFFFFFu;
