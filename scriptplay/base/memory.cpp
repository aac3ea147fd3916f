/*
 * Runs a heap of two arenas inside one DOS block. Each arena is a chain of blocks in address
 * order, and a block's four-byte header holds the address of the next header and a free bit; a
 * header of 0 ends the chain. Allocation takes the closest fit and splits it, and freeing joins
 * free neighbours. Arena 1 lies directly above arena 0, and its head moves down when borrow takes
 * room from arena 0 and up again in give_back. ram_init has to succeed before anything is
 * allocated.
 */
#include "scriptplay/base/memory.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/base/keyboard.h"

#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"


int16_t mem_flags = 0;
uint8_t ram_high = 0;
// 1 while a call is working on the chains; ram_alloc_arena and ram_free clear it on each way out
// once they have set it.
volatile uint8_t ram_busy = 0;
uint32_t ram_heads[2];
// Where arena 1 began in ram_init. It does not move afterwards, so a head below it means that room
// is borrowed from arena 0.
uint32_t ram_base_1 = 0;
int16_t ram_counts[2];
int32_t ram_total = 0;
int32_t ram_limit = 10000000;
int32_t ram_reserve = 0;
int32_t ram_limit_1 = 1000000;
int32_t ram_lowest_free = 800000;

namespace {

uint16_t block_seg = 0;
bool block_taken = false;

uint32_t hdr(uint32_t a) { return pc::peekd(a); }
void set_hdr(uint32_t a, uint32_t v) { pc::poked(a, v); }
uint32_t link(uint32_t a) { return hdr(a) & RAM_LINK; }
bool is_free(uint32_t a) { return (hdr(a) & RAM_FREE) != 0; }
// The distance to the next header less this header: a block at 1000 linked to 1104 holds 100
// bytes.
int32_t data_size(uint32_t a) { return int32_t(link(a) - a - 4); }
void count_up(int16_t arena) { ram_counts[arena] = int16_t(uint16_t(ram_counts[arena]) + 1u); }
void count_down(int16_t arena) { ram_counts[arena] = int16_t(uint16_t(ram_counts[arena]) - 1u); }

// The last block of a chain (the one whose link is the terminator) and the
// terminator; last is 0 when the chain holds none.
uint32_t terminator(int16_t arena, uint32_t* last) {
    uint32_t b = ram_heads[arena], prev = 0;
    while (hdr(b) != 0) {
        prev = b;
        b = link(b);
    }
    if (last) *last = prev;
    return b;
}

bool quiet() { return (mem_flags & MEM_QUIET) != 0; }

// Best fit in one arena; 0 when no free block is large enough.
uint32_t fit(int16_t arena, int32_t size) {
    uint32_t best = 0;
    int32_t best_size = 0;
    for (uint32_t b = ram_heads[arena]; hdr(b) != 0; b = link(b)) {
        if (!is_free(b)) continue;
        int32_t n = data_size(b);
        // Among equal sizes the later block wins.
        if (n >= size && (best == 0 || n <= best_size)) {
            best = b;
            best_size = n;
        }
    }
    return best;
}

void take(uint32_t b, int32_t size) {
    // A split needs room for the new header and at least 4 bytes behind it. From a free block of
    // 100 bytes, a request for 92 leaves a free block of 4, while a request for 94 gets the whole
    // block.
    if (data_size(b) < size + 8) {
        set_hdr(b, hdr(b) & RAM_LINK);
    } else {
        uint32_t rest = b + 4 + uint32_t(size);
        // The rest copies the old header first, since it needs the old link and free bit. The
        // second write then links the block to the rest and, having no free bit, marks it used.
        set_hdr(rest, hdr(b));
        set_hdr(b, rest);
    }
}

// Arena 1 is full: its new head is carved from the top of arena 0.
void* borrow(int32_t size) {
    uint32_t last = 0;
    uint32_t old_term = terminator(0, &last);
    // Only the last block of arena 0 touches arena 1, so a large free block elsewhere in the chain
    // is no help here.
    if (last == 0 || !is_free(last) || data_size(last) < size) {
        if (quiet()) return nullptr;
        System_Err(-6, "Ram:1 MMax2=%08ld Size=%08ld %Fp", long(last ? data_size(last) + 4 : 0), long(size),
                   static_cast<void*>(pc::mem_at(ram_heads[1])));
        return nullptr;
    }
    // The bytes from arena 1's present head to the end of the heap, earlier loans included;
    // ram_limit_1 caps them with the new block added.
    int32_t span_1 = ram_total - int32_t(ram_heads[1] - ram_heads[0]);
    if (span_1 + size + 4 > ram_limit_1) return nullptr;
    // With the old terminator at 5000 and a size of 96, the new terminator goes to 4900 and the
    // block's header to 4904. Its data runs from 4908 up to arena 1's old head at 5004.
    uint32_t new_term = old_term - uint32_t(size) - 4;
    // In this order: a last block used whole has the terminator land on
    // its own header.
    set_hdr(last, new_term | RAM_FREE);
    set_hdr(new_term, 0);
    uint32_t block = new_term + 4;
    set_hdr(block, ram_heads[1]);
    ram_heads[1] = block;
    count_up(1);
    return pc::mem_at(block + 4);
}

// The borrowed head of arena 1 went free: its room goes back to arena 0.
void give_back() {
    uint32_t head = ram_heads[1];
    // Nothing goes back while the head is in use, or when arena 1 is already at its own start.
    if (!is_free(head) || head >= ram_base_1) return;
    uint32_t last = 0;
    uint32_t old_term = terminator(0, &last);
    // A head that ends at or before ram_base_1 is wholly borrowed, so the next header becomes the
    // head. A longer one has joined free room of arena 1 itself and is cut at ram_base_1, where
    // the new header keeps its link and free bit.
    if (link(head) <= ram_base_1) {
        ram_heads[1] = link(head);
    } else {
        set_hdr(ram_base_1, hdr(head));
        ram_heads[1] = ram_base_1;
    }
    // Arena 0's terminator always sits 4 bytes below arena 1's head. A free last block simply
    // grows up to it; after a used one, the old terminator turns into the header of a new free
    // block.
    uint32_t new_term = ram_heads[1] - 4;
    if (last && is_free(last))
        set_hdr(last, new_term | RAM_FREE);
    else
        set_hdr(old_term, new_term | RAM_FREE);
    set_hdr(new_term, 0);
}

void set_dac(uint8_t index, uint8_t level) {
    pc::outb(0x3C8, index);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, level);
}

void cursor_to(uint8_t column, uint8_t row) {
    pc::Regs r;
    r.ah = 2;
    r.bh = 0;
    // Columns and rows count from 1 here, while the BIOS counts from 0.
    r.dl = uint8_t(column - 1);
    r.dh = uint8_t(row - 1);
    pc::int86(0x10, r);
}

uint16_t cursor_now() {
    pc::Regs r;
    r.ah = 3;
    r.bh = 0;
    pc::int86(0x10, r);
    return r.dx;
}

// F11, Ctrl and Right Shift held switch the line on, Left Shift off (the
// line is still written that once).
bool statistics_due() {
    if (key_state[0x57] && key_state[0x1D] && key_state[0x36]) mem_flags |= MEM_CHECK;
    if (!(mem_flags & MEM_CHECK)) return false;
    if (key_state[0x2A]) mem_flags &= int16_t(~MEM_CHECK);
    // In mode 13h the program can give colours 0 and 7 any value, so they are set to black and
    // grey to keep the text readable.
    if (pc::peekb(pc::bda(0x49)) == 0x13) {
        set_dac(0, 0);
        set_dac(7, 42);
    }
    return true;
}

int total_count() { return int(int16_t(uint16_t(ram_counts[0]) + uint16_t(ram_counts[1]))); }

void statistics_after_alloc() {
    if (!statistics_due()) return;
    int32_t total = ram_total_free_0();
    if (total < ram_lowest_free) ram_lowest_free = total;
    cursor_to(1, 1);
    pc::dosc::printf("   %06ld %06ld %06ld %04d\n", long(ram_largest_free_0()), long(total),
                     long(ram_lowest_free), total_count());
}

void statistics_after_free() {
    if (!statistics_due()) return;
    uint16_t at = cursor_now();
    cursor_to(1, 2);
    pc::dosc::printf("   %06ld %06ld -%04d\n", long(ram_largest_free_0()), long(ram_total_free_0()),
                     total_count());
    // The cursor goes back to where it was; the 1s undo the subtraction in cursor_to.
    cursor_to(uint8_t((at & 0xFF) + 1), uint8_t((at >> 8) + 1));
}

}  // namespace

uint32_t ram_header(uint32_t linear) { return hdr(linear); }

void ram_init(int32_t arena_bytes) {
    ram_counts[0] = ram_counts[1] = 0;
    // The largest DOS block comes in 16-byte paragraphs. With 36,000 of them free and no reserve,
    // 576,000 - 10,000 = 566,000 bytes are left for the heap, before the limit is applied.
    int32_t size = int32_t(uint32_t(pc::dos::largest_block()) * 16u) - 10000 - ram_reserve;
    if (size > ram_limit) size = ram_limit;
    int32_t span_0 = (size - arena_bytes - 32) & ~3;
    int32_t span_1 = (arena_bytes + 32) & ~3;
    uint16_t seg = 0, largest = 0;
    // Too little for both arenas: the memory is full.
    if (size <= 0 || span_0 < 8 || span_0 + span_1 > size ||
        pc::dos::allocate(uint16_t((uint32_t(size) + 15u) / 16u), &seg, &largest) != 0) {
        System_Err(-6, "Ram toute pleine");
        return;
    }
    block_seg = seg;
    block_taken = true;
    ram_total = size;
    uint32_t base = uint32_t(seg) * 16u;
    // Each arena starts as one free block with its terminator in the last 4 bytes: a span of 1,000
    // links to offset 996 and offers 992 bytes.
    uint32_t term_0 = base + uint32_t(span_0) - 4;
    set_hdr(base, term_0 | RAM_FREE);
    set_hdr(term_0, 0);
    uint32_t base_1 = base + uint32_t(span_0);
    uint32_t term_1 = base_1 + uint32_t(span_1) - 4;
    set_hdr(base_1, term_1 | RAM_FREE);
    set_hdr(term_1, 0);
    ram_heads[0] = base;
    ram_heads[1] = base_1;
    ram_base_1 = base_1;
}

void ram_done() {
    if (!block_taken) return;
    pc::dos::release(block_seg);
    block_taken = false;
}

void* ram_alloc_arena(int32_t size, int16_t arena) {
    if (size > RAM_MAX_REQUEST || size < 0) {
        System_Err(-5, "Ram:%d", int(arena));
        return nullptr;
    }
    ram_busy = 1;
    // Even sizes keep the headers, and so the pointers handed out, on even addresses.
    size += size & 1;
    void* result = nullptr;
    if (uint32_t b = fit(arena, size)) {
        take(b, size);
        count_up(arena);
        result = pc::mem_at(b + 4);
    } else if (arena == 0) {
        if (!quiet()) System_Err(-6, "Ram:0 Size=%08ld %Fp", long(size), static_cast<void*>(pc::mem_at(ram_heads[0])));
    } else {
        // Only arena 1 can grow when it has no fit; arena 0 has just reported its failure.
        result = borrow(size);
    }
    ram_busy = 0;
    return result;
}

int16_t ram_free(void* p) {
    if (!p) return 0;
    ram_busy = 1;
    // A pointer outside the emulated memory becomes 0, which matches no block and ends in the
    // error below.
    uint32_t at = pc::in_image(p) ? pc::far_of(p).linear() : 0;
    int16_t arena = at > ram_heads[1] ? 1 : 0;
    count_down(arena);
    uint32_t b = at - 4;
    // The chain is checked before any header changes: a pointer that is not
    // a block of its arena must not write into the memory it names.
    uint32_t prev = 0;
    bool found = false;
    for (uint32_t a = ram_heads[arena];; a = link(a)) {
        // Links must climb. The walk gives up when one does not, when it has passed the block or
        // at the terminator, so even a damaged chain cannot keep it looping.
        if ((prev != 0 && a <= prev) || a > b || hdr(a) == 0) break;
        if (a == b) {
            found = true;
            break;
        }
        prev = a;
    }
    if (!found || at < 4) {
        System_Err(-5, "Ram:%d Ptr=%Fp", int(arena), p);
        ram_busy = 0;
        return 0;
    }
    uint32_t next = link(b);
    // Taking over the next block's header joins the two, since it brings both the link past that
    // block and the free bit.
    if (hdr(next) != 0 && is_free(next))
        set_hdr(b, hdr(next));
    else
        set_hdr(b, hdr(b) | RAM_FREE);
    // This comes after the join above, so a free block in front takes in the freed one and a free
    // one behind it in a single step.
    if (prev != 0 && is_free(prev)) set_hdr(prev, hdr(b));
    // The freed block may be the borrowed head, or may have just been joined to it.
    if (arena == 1) give_back();
    statistics_after_free();
    ram_busy = 0;
    return 0;
}

void* ram_alloc(int32_t size) {
    void* p = ram_high ? ram_alloc_or_die(size) : ram_alloc_arena(size, 0);
    statistics_after_alloc();
    return p;
}

// With ram_high and the statistics bit both off for the two inner calls
// (they would otherwise come back here, and print twice), then restored.
void* ram_alloc_or_die(int32_t size) {
    int16_t flags = mem_flags;
    // Quiet, because a full arena 1 is not yet a failure: arena 0 is tried next.
    mem_flags |= MEM_QUIET;
    void* p = ram_alloc_arena(size, 1);
    mem_flags = flags;
    if (p) return p;
    // The block is to lie at the top of arena 0's largest free block, so a spacer fills the bottom
    // first. With 1,000 bytes free and a size of 100, room is 992 and the spacer 892, which leaves
    // 104 at the top. The request takes those unless another free block fits more closely, and
    // freeing the spacer gives the bottom back. The 8 covers the second header and 4 spare bytes.
    int32_t room = ram_largest_free_0() - 8;
    if (size > room) {
        // The caller's own quiet bit, saved before it was forced on above, decides whether the
        // failure is reported.
        if (flags & MEM_QUIET) return nullptr;
        System_Err(-6, "Ram toute pleine");
        return nullptr;
    }
    uint8_t high = ram_high;
    ram_high = 0;
    mem_flags &= int16_t(~MEM_CHECK);
    // The spacer may pass the limit of one request: it is the manager's
    // own, and the largest free block can be bigger than 500,000 bytes.
    int32_t spacer_size = room - size;
    void* spacer = nullptr;
    if (spacer_size > RAM_MAX_REQUEST) {
        ram_busy = 1;
        int32_t even = spacer_size + (spacer_size & 1);
        if (uint32_t b = fit(0, even)) {
            take(b, even);
            count_up(0);
            spacer = pc::mem_at(b + 4);
        }
        ram_busy = 0;
    } else {
        spacer = ram_alloc(spacer_size);
    }
    void* block = ram_alloc(size);
    ram_high = high;
    mem_flags = int16_t((mem_flags & ~MEM_CHECK) | (flags & MEM_CHECK));
    ram_free(spacer);
    return block;
}

int32_t ram_largest_free(int16_t arena) {
    int32_t best = 0;
    // Sizes are data bytes without headers, so this is the largest even request the arena can meet
    // from its own chain.
    for (uint32_t b = ram_heads[arena]; hdr(b) != 0; b = link(b))
        if (is_free(b) && data_size(b) > best) best = data_size(b);
    return best;
}

int32_t ram_total_free(int16_t arena) {
    int32_t total = 0;
    for (uint32_t b = ram_heads[arena]; hdr(b) != 0; b = link(b))
        if (is_free(b)) total += data_size(b);
    return total;
}

int32_t ram_bytes_after(const void* p) {
    if (!pc::in_image(p) || !block_taken) return -1;
    const uint32_t a = pc::far_of(p).linear();
    for (int16_t arena = 0; arena < 2; ++arena)
        for (uint32_t b = ram_heads[arena]; b != 0 && hdr(b) != 0; b = link(b)) {
            if (is_free(b)) continue;
            // The pointer may lie anywhere in a used block's data: 10 bytes into a block of 100
            // the answer is 90. A header, a free block or an address outside the heap gives -1.
            if (a >= b + 4 && a < link(b)) return int32_t(link(b) - a);
        }
    return -1;
}
