/*
 * Carves one DOS block into two linked lists of blocks inside the machine image. A block is a
 * 4-byte header, holding the next header's address with bit 31 set while the block is free,
 * followed by its data; a header of 0 ends the list. Allocation takes the best fit from a list,
 * and freeing joins free neighbours again. When the permanent heap has no fit, it pushes the main
 * heap's end marker down and takes the room above it. The heads, the counts and the headers
 * themselves are all the state, so mem_init must run before the other calls.
 */
#include "orvlib/memory.h"

#include "orvlib/fatal.h"
#include "orvlib/gx/surface.h"
#include "orvlib/keyboard.h"
#include "orvlib/system.h"
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"
#include "pc/core/memory.h"

#include <cstdio>
#include <vector>

MemHeap mem_heaps[2];
int32_t heap_total = 10000000;
int32_t perm_heap_limit = 1000000;
int32_t mem_lowest_free = 800000;

namespace {

uint16_t arena_seg = 0;
bool arena_taken = false;
bool figures_on = false;

// The whole list is recorded, not only its first 30 headers: a heap of
// more blocks would otherwise be restored half and left corrupt.
struct Snapshot {
    uint32_t head = 0;
    int16_t count = 0;
    // Header address and header word of each block, the end marker's 0 included.
    std::vector<std::pair<uint32_t, uint32_t>> headers;
};
Snapshot snap[2];
int16_t snap_surfaces = 0;

uint32_t hdr(uint32_t a) { return pc::peekd(a); }
void set_hdr(uint32_t a, uint32_t v) { pc::poked(a, v); }
uint32_t next_of(uint32_t a) { return hdr(a) & kMemNextMask; }
bool is_free(uint32_t a) { return (hdr(a) & kMemFree) != 0; }
// The 4 bytes taken off are the block's own header: a block at 1000 whose next is at 1104 holds
// 100.
int32_t usable(uint32_t a) { return int32_t(next_of(a) - a - 4); }
void* host(uint32_t linear) { return pc::mem_at(linear); }
uint32_t linear_of(const void* p) { return pc::far_of(p).linear(); }

// The end marker of a heap and the block before it (0 when none).
uint32_t end_marker(int16_t h, uint32_t* last) {
    uint32_t b = mem_heaps[h].head, prev = 0;
    while (hdr(b) != 0) {
        prev = b;
        b = next_of(b);
    }
    if (last) *last = prev;
    return b;
}

// Port 3C8h takes the colour number and 3C9h its red, green and blue in turn, 63 being the
// brightest: colour 0 becomes black, colour 7 white.
void set_dac_black_white() {
    pc::outb(0x3C8, 0);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, 0);
    pc::outb(0x3C8, 7);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, 63);
}

// Column and row count from 1 here, while the BIOS call counts from 0.
void cursor_to(uint8_t column, uint8_t row) {
    pc::Regs r;
    r.ah = 2;
    r.bh = 0;
    r.dl = uint8_t(column - 1);
    r.dh = uint8_t(row - 1);
    pc::int86(0x10, r);
}

// F11, Ctrl and the right Shift switch the figures on; the left Shift off
// (they are still shown on that call).
bool figures_shown() {
    if ((lib_config.lib_flags & LIB_MEMORY_FIGURES) ||
        (kbd_keys[0x57] && kbd_keys[0x1D] && kbd_keys[0x36]))
        figures_on = true;
    bool show = figures_on;
    if (kbd_keys[0x2A]) figures_on = false;
    if (show && lib_config.display_type == 19) set_dac_black_white();
    return show;
}

// Above 0 while mem_alloc_perm places its filler, so that the mem_free in between prints no
// figures.
int figures_suppressed = 0;

// Best fit from one heap, without the size limit (the fallback's filler
// may pass it).
void* alloc_fit(int32_t size, int16_t heap, bool* found) {
    // Sizes are kept even, which keeps the headers on even addresses.
    size += size & 1;
    uint32_t best = 0;
    int32_t best_size = 0;
    for (uint32_t b = mem_heaps[heap].head; hdr(b) != 0; b = next_of(b)) {
        if (!is_free(b)) continue;
        int32_t u = usable(b);
        // Among equal sizes the later block wins.
        if (u >= size && (best == 0 || u <= best_size)) {
            best = b;
            best_size = u;
        }
    }
    *found = best != 0;
    if (!best) return nullptr;
    // Splitting needs room for the new header and at least 4 bytes behind it. A request of 22 from
    // a block of 100 leaves a free block of 74; from a block of 28 it gets the whole block.
    if (best_size >= size + 8) {
        uint32_t split = best + 4 + uint32_t(size);
        // The upper part inherits the link and the free bit before the lower part's header is
        // overwritten with a plain link, which marks it in use.
        set_hdr(split, hdr(best));
        set_hdr(best, split);
    } else {
        set_hdr(best, hdr(best) & kMemNextMask);
    }
    mem_heaps[heap].count = int16_t(uint16_t(mem_heaps[heap].count) + 1u);
    return host(best + 4);
}

// Takes size + 4 bytes from the top of the main heap's last block, which must be free and large
// enough, and puts them as a new first block before the permanent heap. The size must already be
// even. A heap that would pass perm_heap_limit gives null without an error, whatever the flags
// say.
void* grow_perm(int32_t size) {
    bool fail_soft = lib_config.lib_flags & LIB_RETURN_FAILURES;
    uint32_t last = 0;
    uint32_t old_end = end_marker(0, &last);
    if (last == 0 || !is_free(last) || usable(last) < size) {
        if (fail_soft) return nullptr;
        System_Err(-6, "Ram:1 MMax2=%08ld Size=%08ld %Fp", long(last ? int32_t(old_end - last) : 0),
                   long(size), host(end_marker(1, nullptr)));
        return nullptr;
    }
    int32_t span = int32_t(end_marker(1, nullptr) + 4 - mem_heaps[1].head);
    if (span + size + 4 > perm_heap_limit) return nullptr;
    uint32_t new_end = old_end - uint32_t(size) - 4;
    // In this order: when the last block is used whole, the new end
    // marker lands on its header.
    set_hdr(last, new_end | kMemFree);
    set_hdr(new_end, 0);
    uint32_t block = new_end + 4;
    // The old head directly follows the new block, and its address without the free bit marks the
    // block as in use.
    set_hdr(block, mem_heaps[1].head);
    mem_heaps[1].head = block;
    mem_heaps[1].count = int16_t(uint16_t(mem_heaps[1].count) + 1u);
    return host(block + 4);
}

// Runs after a free in the permanent heap. If its first block is free and lies below the original
// start, that room goes back to the main heap; nothing below start stays free in the permanent
// list.
void give_back_perm() {
    MemHeap& p = mem_heaps[1];
    if (!is_free(p.head) || p.head == p.start) return;
    uint32_t last = 0;
    uint32_t old_end = end_marker(0, &last);
    uint32_t first = p.head;
    if (next_of(first) <= p.start) {
        p.head = next_of(first);
    } else {
        // The free block reaches past the original start, so it is cut there: the part from start
        // on keeps the link and stays in the permanent heap.
        set_hdr(p.start, hdr(first));
        p.head = p.start;
    }
    uint32_t new_end = p.head - 4;
    if (last && is_free(last))
        set_hdr(last, new_end | kMemFree);
    else
        set_hdr(old_end, new_end | kMemFree);
    set_hdr(new_end, 0);
}

}  // namespace

uint32_t mem_header(uint32_t linear) { return hdr(linear); }
bool mem_arena_taken() { return arena_taken; }

void mem_init(int32_t perm_size) {
    mem_heaps[0].count = mem_heaps[1].count = 0;
    // 10000 bytes are left to DOS, and heap_total shrinks to what remains.
    int32_t available = int32_t(uint32_t(pc::dos::largest_block()) * 16u) - 10000;
    if (available < heap_total) heap_total = available;
    uint16_t seg = 0, largest = 0;
    // The spans never add up to more than heap_total: 100000 with a perm_size of 1000 gives 98968
    // and 1032. Each must hold a header and an end marker, hence the minimum of 8.
    int32_t main_span = (heap_total - perm_size - 32) & ~3;
    int32_t perm_span = (perm_size + 32) & ~3;
    // No arena, or one too small for both heaps: the heap is full.
    if (heap_total <= 0 || main_span < 8 ||
        pc::dos::allocate(uint16_t((uint32_t(heap_total) + 15u) / 16u), &seg, &largest) != 0) {
        System_Err(-6, "Ram toute pleine");
        return;
    }
    arena_seg = seg;
    arena_taken = true;
    uint32_t base = uint32_t(seg) * 16u;
    uint32_t main_end = base + uint32_t(main_span) - 4;
    set_hdr(base, main_end | kMemFree);
    set_hdr(main_end, 0);
    uint32_t perm = base + uint32_t(main_span);
    uint32_t perm_end = perm + uint32_t(perm_span) - 4;
    set_hdr(perm, perm_end | kMemFree);
    set_hdr(perm_end, 0);
    mem_heaps[0].head = base;
    mem_heaps[0].start = base;
    mem_heaps[1].head = perm;
    mem_heaps[1].start = perm;
}

// Only the DOS block goes back. The heads and counts keep their values, and mem_is_block answers
// false from here on.
void mem_done() {
    if (!arena_taken) return;
    pc::dos::release(arena_seg);
    arena_taken = false;
}

// A size out of range raises error -5 even under LIB_RETURN_FAILURES; that flag only turns a full
// heap into a null.
void* mem_alloc_in(int32_t size, int16_t heap) {
    if (size > kMemMaxRequest || size < 0) {
        System_Err(-5, "Ram:%d", int(heap));
        return nullptr;
    }
    bool found = false;
    void* p = alloc_fit(size, heap, &found);
    if (found) return p;
    // alloc_fit rounded its own copy, so the size is made even again for grow_perm and the
    // message.
    size += size & 1;
    if (heap == 1) return grow_perm(size);
    if (lib_config.lib_flags & LIB_RETURN_FAILURES) return nullptr;
    System_Err(-6, "Ram:0 Size=%08ld %Fp", long(size), host(end_marker(0, nullptr)));
    return nullptr;
}

void* mem_alloc(int32_t size) {
    // The permanent heap is asked through mem_alloc_perm, whose fallback
    // keeps a grown-out permanent heap from giving a silent null.
    void* p = lib_config.heap_select == 1 ? mem_alloc_perm(size) : mem_alloc_in(size, 0);
    if (!figures_suppressed && figures_shown()) {
        int32_t total = mem_total_free_main();
        // The low mark moves only on calls that show the figures.
        if (total < mem_lowest_free) mem_lowest_free = total;
        cursor_to(1, 1);
        pc::dosc::printf("   %06ld %06ld %06ld %04d\n", long(mem_largest_free_main()), long(total),
                         long(mem_lowest_free), int(mem_heaps[0].count));
    }
    return p;
}

void* mem_alloc_perm(int32_t size) {
    uint16_t saved = lib_config.lib_flags;
    // Set for this one attempt, so that a full permanent heap returns null and the main heap can
    // be tried.
    lib_config.lib_flags |= LIB_RETURN_FAILURES;
    void* p = mem_alloc_in(size, 1);
    lib_config.lib_flags = saved;
    // A size out of range was already reported by mem_alloc_in and gets no second try.
    if (p || size > kMemMaxRequest || size < 0) return p;
    ++figures_suppressed;
    // The 8 bytes make sure the filler splits its block. With a single free block of 1000 and a
    // size of 100, the filler takes 892 and leaves 104, which is handed out whole.
    int32_t largest = mem_largest_free_main() - 8;
    if (size > largest) {
        --figures_suppressed;
        if (saved & LIB_RETURN_FAILURES) return nullptr;
        System_Err(-6, "Ram toute pleine");
        return nullptr;
    }
    // The filler splits the largest free block so that the block comes
    // from its top; both always come from the main heap.
    bool found = false;
    void* filler = alloc_fit(largest - size, 0, &found);
    p = alloc_fit(size, 0, &found);
    mem_free(filler);
    --figures_suppressed;
    return p;
}

// The pointer must come from one of the allocators, as its header is read 4 bytes before it. Null
// does nothing.
void mem_free(void* ptr) {
    if (!ptr) return;
    uint32_t lin = linear_of(ptr);
    // The permanent heap lies above the main one, so its current head divides the two.
    int16_t h = lin > mem_heaps[1].head ? 1 : 0;
    mem_heaps[h].count = int16_t(uint16_t(mem_heaps[h].count) - 1u);
    uint32_t b = lin - 4;
    uint32_t next = next_of(b);
    if (hdr(next) != 0 && is_free(next))
        set_hdr(b, hdr(next));
    else
        set_hdr(b, hdr(b) | kMemFree);
    // Headers link forward only, so the block before is found by walking the list; if it is free,
    // it takes over this block's link.
    for (uint32_t a = mem_heaps[h].head; hdr(a) != 0 && a != b; a = next_of(a)) {
        if (next_of(a) == b) {
            if (is_free(a)) set_hdr(a, hdr(b));
            break;
        }
    }
    if (h == 1) give_back_perm();
    if (!figures_suppressed && figures_shown()) {
        cursor_to(1, 2);
        pc::dosc::printf("   %06ld %06ld -%04d\n", long(mem_largest_free_main()),
                         long(mem_total_free_main()), int(mem_heaps[0].count));
    }
}

bool mem_is_block(const void* ptr) {
    if (!ptr || !arena_taken) return false;
    uint32_t lin = linear_of(ptr);
    for (int16_t h = 0; h < 2; ++h)
        for (uint32_t b = mem_heaps[h].head; hdr(b) != 0; b = next_of(b))
            if (b + 4 == lin) return !is_free(b);
    return false;
}

int32_t mem_largest_free(int16_t heap) {
    int32_t best = 0;
    for (uint32_t b = mem_heaps[heap].head; hdr(b) != 0; b = next_of(b))
        if (is_free(b) && usable(b) > best) best = usable(b);
    return best;
}

int32_t mem_total_free(int16_t heap) {
    int32_t total = 0;
    for (uint32_t b = mem_heaps[heap].head; hdr(b) != 0; b = next_of(b))
        if (is_free(b)) total += usable(b);
    return total;
}

// The walk stores the end marker too, because growing the permanent heap moves the main heap's
// marker.
void mem_mark_heap(int16_t h) {
    Snapshot& s = snap[h];
    s.headers.clear();
    uint32_t b = mem_heaps[h].head;
    for (;;) {
        s.headers.emplace_back(b, hdr(b));
        if (hdr(b) == 0) break;
        b = next_of(b);
    }
    s.head = mem_heaps[h].head;
    s.count = mem_heaps[h].count;
}

// Writing the old headers back drops the blocks made since the mark and marks those freed since as
// in use again, though their data may have been overwritten. It needs an earlier mark: an unused
// snapshot would set the head to 0.
void mem_release_heap(int16_t h) {
    Snapshot& s = snap[h];
    for (auto& [where, value] : s.headers) set_hdr(where, value);
    mem_heaps[h].count = s.count;
    mem_heaps[h].head = s.head;
}

void mem_mark() {
    mem_mark_heap(0);
    mem_mark_heap(1);
    snap_surfaces = gx_surface_count;
}

// Both heaps go back together, since the border between them may have moved since mem_mark. The
// surface count follows, so that dropped surfaces do not count as leaks.
void mem_release() {
    mem_release_heap(0);
    mem_release_heap(1);
    gx_surface_count = snap_surfaces;
}
