/*
 * A program's call arrives in entry, which picks the service by AH and leaves its answer in the
 * registers, with ok and fail setting the common success and error results. Blocks live in a fixed
 * table in the image, and the handle is the table index plus one. No free list is kept: find_gap
 * works out the free space from the used entries each time it is needed. Starts and sizes are in
 * KB from the beginning of the image's xms() region. boot must set total_kb before connect runs,
 * because connect reads it to decide whether to answer interrupt 2Fh.
 */
#include "pc/bios/xms.h"

#include "pc/core/cpu.h"
#include "pc/dos/dos_devices.h"
#include "pc/core/image.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include <cstring>

namespace pc {

static_assert(fits_slot<XmsState>(Slot::Xms));

namespace {

XmsState& xs() { return image().slot<XmsState>(Slot::Xms); }

// XMS error codes.
constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kHmaInUse = 0x91;
constexpr uint8_t kHmaNotAllocated = 0x93;
constexpr uint8_t kNoMemory = 0xA0;
constexpr uint8_t kNoHandles = 0xA1;
constexpr uint8_t kBadHandle = 0xA2;
constexpr uint8_t kBadSourceHandle = 0xA3;
constexpr uint8_t kBadSourceOffset = 0xA4;
constexpr uint8_t kBadDestHandle = 0xA5;
constexpr uint8_t kBadDestOffset = 0xA6;
constexpr uint8_t kBadLength = 0xA7;
constexpr uint8_t kNotLocked = 0xAA;
constexpr uint8_t kLocked = 0xAB;
constexpr uint8_t kLockOverflow = 0xAC;

// Returns null for handle 0, for a number past the table and for an entry not in use, so callers
// get one test for every kind of bad handle.
XmsBlock* block(uint16_t handle) {
    if (handle < 1 || handle > kXmsHandles) return nullptr;
    XmsBlock& b = xs().blocks[handle - 1];
    return b.used ? &b : nullptr;
}

// The lowest start of a gap of size_kb, skipping the block `except`; false
// when none is that large. *largest is the largest gap seen.
bool find_gap(uint32_t size_kb, const XmsBlock* except, uint32_t* start, uint32_t* largest) {
    // Walks the region from gap to gap. With 1000 KB in total and blocks at 0-99 and 300-399, the
    // gaps are 0, 200 and 600 KB; a request for 150 KB gets start 100, and *largest ends as 600.
    uint32_t at = 0;
    *largest = 0;
    bool found = false;
    for (;;) {
        // The used block that starts first at or after `at`.
        const XmsBlock* next = nullptr;
        // The table is not sorted by address, so each step searches all of it. Empty blocks have
        // to be skipped: one starting exactly at `at` would be found again and again, since adding
        // its size moves `at` nowhere.
        for (const XmsBlock& b : xs().blocks)
            if (b.used && &b != except && b.size_kb && b.start_kb >= at &&
                (!next || b.start_kb < next->start_kb))
                next = &b;
        uint32_t end = next ? next->start_kb : xs().total_kb;
        uint32_t gap = end - at;
        if (gap > *largest) *largest = gap;
        // The first fit is remembered but the walk goes on, so that *largest covers the whole
        // region.
        if (!found && gap >= size_kb) {
            *start = at;
            found = true;
        }
        if (!next) return found;
        at = next->start_kb + next->size_kb;
    }
}

uint32_t free_total_kb() {
    uint32_t used = 0;
    for (const XmsBlock& b : xs().blocks)
        if (b.used) used += b.size_kb;
    return xs().total_kb - used;
}

// Sizes are returned in 16-bit registers: 70000 KB is reported as 65535 instead of wrapping to
// 4464.
uint16_t clamp16(uint32_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }

void ok(Regs& r) {
    r.ax = 1;
    r.bl = 0;
}

void fail(Regs& r, uint8_t code) {
    r.ax = 0;
    r.bl = code;
}

// A host pointer to length bytes at offset of a handle's block, or of a
// real-mode address for handle 0; nullptr when they are not all inside.
uint8_t* move_end(uint16_t handle, uint32_t offset, uint32_t length, bool* bad_handle) {
    *bad_handle = false;
    if (handle == 0) {
        uint32_t a = FarPtr::from_dword(offset).linear();
        // The sum is taken in 64 bits, so a huge length cannot wrap round and pass the test.
        if (uint64_t(a) + length > kMemSize) return nullptr;
        return mem_base() + a;
    }
    XmsBlock* b = block(handle);
    if (!b) {
        *bad_handle = true;
        return nullptr;
    }
    // The offset is in bytes, the size in KB. In a 1 KB block, offset 1000 with length 24 ends
    // exactly at 1024 and passes; length 26 does not.
    if (uint64_t(offset) + length > uint64_t(b->size_kb) * 1024) return nullptr;
    return image().xms() + uint64_t(b->start_kb) * 1024 + offset;
}

void move(Regs& r) {
    // The structure is packed, 16 bytes long: a dword length, then a handle word and an offset
    // dword for the source, and the same for the destination.
    uint32_t m = FarPtr(r.ds, r.si).linear();
    uint32_t length = peekd(m);
    uint16_t src_handle = peekw(m + 4);
    uint32_t src_offset = peekd(m + 6);
    uint16_t dst_handle = peekw(m + 10);
    uint32_t dst_offset = peekd(m + 12);
    // Odd lengths are refused. Zero passes and copies nothing, but its handles and offsets are
    // still checked.
    if (length & 1) return fail(r, kBadLength);
    bool bad = false;
    // Both ends are resolved before a byte is copied, so a failed move leaves memory as it was.
    uint8_t* src = move_end(src_handle, src_offset, length, &bad);
    if (!src) return fail(r, bad ? kBadSourceHandle : kBadSourceOffset);
    uint8_t* dst = move_end(dst_handle, dst_offset, length, &bad);
    if (!dst) return fail(r, bad ? kBadDestHandle : kBadDestOffset);
    // Source and destination may overlap inside one block, which memcpy would not allow.
    memmove(dst, src, length);
    ok(r);
}

void allocate(Regs& r) {
    XmsBlock* slot = nullptr;
    uint16_t handle = 0;
    for (uint16_t h = 1; h <= kXmsHandles && !slot; ++h)
        if (!xs().blocks[h - 1].used) {
            slot = &xs().blocks[h - 1];
            handle = h;
        }
    if (!slot) return fail(r, kNoHandles);
    uint32_t start = 0, largest = 0;
    // DX still holds the size here, and the handle replaces it after the block is recorded. A size
    // of 0 succeeds, using up a handle but no memory.
    if (!find_gap(r.dx, nullptr, &start, &largest)) return fail(r, kNoMemory);
    *slot = XmsBlock{start, r.dx, 1, 0};
    ok(r);
    r.dx = handle;
}

void reallocate(Regs& r) {
    XmsBlock* b = block(r.dx);
    if (!b) return fail(r, kBadHandle);
    if (b->locks) return fail(r, kLocked);
    uint32_t start = 0, largest = 0;
    // Leaving the block itself out counts its own room as free, so it can grow in place. The
    // lowest fitting gap wins, so a block may also move down, even when it shrinks. On failure it
    // is unchanged.
    if (!find_gap(r.bx, b, &start, &largest)) return fail(r, kNoMemory);
    // The contents go with the block when it has to move.
    uint8_t* base = image().xms();
    // Going from 64 to 16 KB carries 16 KB along; going from 16 to 64 KB carries 16 as well, and
    // the added part is not cleared. The old and new places may overlap.
    uint32_t keep = r.bx < b->size_kb ? r.bx : b->size_kb;
    if (start != b->start_kb && keep)
        memmove(base + uint64_t(start) * 1024, base + uint64_t(b->start_kb) * 1024,
                size_t(keep) * 1024);
    b->start_kb = start;
    b->size_kb = r.bx;
    ok(r);
}

} // namespace

FarPtr xms_entry() { return resident_stub(kXmsEntrySlot); }

// attached() comes first, so the slot is not read while no image is attached.
bool xms_installed() { return attached() && xs().total_kb != 0; }

namespace xms_internal {

void boot(const Profile& p) {
    XmsState& s = xs();
    memset(&s, 0, sizeof s);
    // The driver offers no more than the image can back, rounded down to whole KB.
    uint64_t room_kb = image().xms_size() / 1024;
    s.total_kb = uint32_t(p.xms_kb < room_kb ? p.xms_kb : room_kb);
}

void connect() {
    register_resident(kXmsEntrySlot, entry);
    // The entry stub is registered on every profile, but interrupt 2Fh is answered just where
    // there is extended memory.
    if (xms_installed()) register_multiplex(0x43, multiplex);
}

bool multiplex(Regs& r) {
    if (!xms_installed()) return false;
    if (r.ax == 0x4300) {
        r.al = 0x80;
        return true;
    }
    if (r.ax == 0x4310) {
        FarPtr e = xms_entry();
        r.es = e.seg;
        r.bx = e.off;
        return true;
    }
    return false;
}

void entry(Regs& r) {
    uint32_t largest = 0, start = 0;
    XmsBlock* b = nullptr;
    switch (r.ah) {
    case 0x00:
        r.ax = 0x0300;
        r.bx = 0x0001;
        r.dx = 1;
        return;
    case 0x01: return fail(r, kHmaInUse);  // DOS sits in the HMA
    case 0x02: return fail(r, kHmaNotAllocated);
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06: return ok(r);
    case 0x07: return ok(r);  // the A20 line is on
    case 0x08:
        // No gap can be this large, so the result is ignored; the call is made for `largest`,
        // which is 0 when memory is full.
        find_gap(0xFFFFFFFFu, nullptr, &start, &largest);
        r.ax = clamp16(largest);
        r.dx = clamp16(free_total_kb());
        r.bl = 0;
        return;
    case 0x09: return allocate(r);
    case 0x0A:
        if (!(b = block(r.dx))) return fail(r, kBadHandle);
        // A lock has given out a physical address, so the block must stay where it is until its
        // locks are gone.
        if (b->locks) return fail(r, kLocked);
        *b = XmsBlock{};
        return ok(r);
    case 0x0B: return move(r);
    case 0x0C: {
        if (!(b = block(r.dx))) return fail(r, kBadHandle);
        // Locks nest up to 255, the most the byte can hold; one more would wrap to 0 and make the
        // block movable.
        if (b->locks == 0xFF) return fail(r, kLockOverflow);
        b->locks = uint8_t(b->locks + 1);
        // A block at 64 KB gives 110000h + 10000h = 120000h, returned as DX=0012h and BX=0000h. BX
        // takes in BL, so AX alone shows success here.
        uint32_t phys = kXmsPhysicalBase + b->start_kb * 1024;
        r.ax = 1;
        r.dx = uint16_t(phys >> 16);
        r.bx = uint16_t(phys);
        return;
    }
    case 0x0D:
        if (!(b = block(r.dx))) return fail(r, kBadHandle);
        if (!b->locks) return fail(r, kNotLocked);
        b->locks = uint8_t(b->locks - 1);
        return ok(r);
    case 0x0E: {
        if (!(b = block(r.dx))) return fail(r, kBadHandle);
        // The handle asked about is itself in use, so the count is at most 63.
        uint8_t free_handles = 0;
        for (const XmsBlock& x : xs().blocks)
            if (!x.used) ++free_handles;
        r.ax = 1;
        r.bh = b->locks;
        r.bl = free_handles;
        r.dx = clamp16(b->size_kb);
        return;
    }
    case 0x0F: return reallocate(r);
    default: return fail(r, kNotImplemented);
    }
}

} // namespace xms_internal

} // namespace pc
