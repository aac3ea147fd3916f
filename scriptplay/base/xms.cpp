/*
 * Runs a small allocator over one locked block of extended memory, obtained from the XMS driver. A
 * table in conventional memory lists the pieces of that block in address order, without gaps;
 * allocating splits a free piece and freeing joins free neighbours. Transfers look a piece up by
 * id, check the range, and pass the driver a move structure kept behind the table. xms_store_init
 * must run first, as it sets the entry point, the table and the hooks; xms_store_shutdown undoes
 * this and reports pieces still allocated.
 */
#include "scriptplay/base/xms.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/numbers.h"
#include "scriptplay/base/timer.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <cstring>

uint8_t xms_present = 0;
uint8_t xms_store_active = 0;
pc::FarPtr xms_entry_point;
uint16_t xms_handle = 0;
uint32_t xms_base = 0;
XmsDescriptor* xms_table = nullptr;
int16_t xms_capacity = 0, xms_count = 0;
int16_t xms_blocks = 0;

int32_t (*xms_largest_hook)() = nullptr;
int16_t (*xms_alloc_hook)(int32_t) = nullptr;
void (*xms_free_hook)(int16_t) = nullptr;
void (*xms_write_next_hook)(int16_t, void*, int32_t) = nullptr;
XmsDescriptor* (*xms_descriptor_hook)(int16_t) = nullptr;
void (*xms_shutdown_hook)() = nullptr;

namespace {

// The move structure the driver reads through DS:SI; it lives in the
// image, behind the descriptors of the table's block.
uint8_t* move_structure = nullptr;

// The driver's error codes for the moves the store refuses itself.
constexpr uint8_t kBadHandle = 0xA3;
constexpr uint8_t kBadLength = 0xA7;

// Three writes to 3C9h fill red, green and blue of the entry chosen at 3C8h, so one level gives a
// grey; 63 is the DAC's brightest.
void set_palette_0(uint8_t level) {
    pc::outb(0x3C8, 0);
    for (int i = 0; i < 3; ++i) pc::outb(0x3C9, level);
}

// The hooks are set once the table is ready and cleared first at shutdown, so a non-null hook
// means there is a table to work on.
void set_hooks(bool on) {
    xms_largest_hook = on ? xms_largest_free : nullptr;
    xms_alloc_hook = on ? xms_alloc_main : nullptr;
    xms_free_hook = on ? xms_free : nullptr;
    xms_write_next_hook = on ? xms_write_next : nullptr;
    xms_descriptor_hook = on ? xms_descriptor : nullptr;
    xms_shutdown_hook = on ? xms_store_shutdown : nullptr;
}

bool id_taken(const XmsDescriptor* table, int16_t id) {
    for (int16_t i = 0; i < xms_count; ++i)
        if (table[i].used && table[i].id == uint16_t(id)) return true;
    return false;
}

}  // namespace

pc::FarPtr xms_entry() {
    pc::Regs r;
    r.ax = 0x4310;
    pc::int86(0x2F, r);
    return pc::FarPtr(r.es, r.bx);
}

void xms_call(pc::Regs& r) { pc::call_far(xms_entry_point, r); }

// Returns 1 on success. On failure it returns 0 and passes on the driver's code from BL, if the
// caller gave a place for it.
int16_t xms_move_block(pc::FarPtr structure, uint8_t* error) {
    pc::Regs r;
    r.ah = 0x0B;
    r.ds = structure.seg;
    r.si = structure.off;
    xms_call(r);
    if (r.ax == 1) return 1;
    if (error) *error = r.bl;
    return 0;
}

uint16_t xms_largest_kb() {
    if (!xms_present) return 0;
    pc::Regs r;
    r.ah = 0x08;
    xms_call(r);
    return r.ax;
}

void xms_store_init(int16_t count, int32_t limit) {
    if (no_high) return;
    pc::Regs q;
    q.ax = 0x4300;
    pc::int86(0x2F, q);
    if (q.al == 0x80) {
        xms_present = 1;
        xms_entry_point = xms_entry();
    }
    const uint16_t largest = xms_largest_kb();
    if (largest == 0) return;
    xms_store_active = 1;
    xms_blocks = 0;
    xms_capacity = count < 1 ? 1 : count;
    xms_count = 0;
    // Each descriptor gets 20 bytes and the move structure the 16 behind them: a capacity of 50
    // takes 1,016 bytes.
    auto* block = static_cast<uint8_t*>(ram_alloc(int32_t(xms_capacity) * 20 + 16));
    xms_table = reinterpret_cast<XmsDescriptor*>(block);
    move_structure = block ? block + int32_t(xms_capacity) * 20 : nullptr;
    if (break_flag && (display_mode == 18 || display_mode == 19 || display_mode == 20 || display_mode == 23) &&
        xms_present) {
        // A sign for the developer that extended memory is in use.
        set_palette_0(63);
        tick_delay_ms(100);
        set_palette_0(0);
    }
    int32_t size = int32_t(largest) * 1024;
    // A positive limit caps the size, a negative one leaves that much to others, and 0 takes the
    // largest block whole. With 4,194,304 bytes free, a limit of -1,048,576 gives 3,145,728.
    if (limit > 0 && limit < size) size = limit;
    if (limit < 0) size = size + limit < 0 ? 0 : size + limit;
    xms_handle = 0;
    xms_base = 0;
    if (size >= 1024) {
        pc::Regs a;
        a.ah = 0x09;
        // Rounded up, so that the piece never reaches past the block.
        a.dx = uint16_t((uint32_t(size) + 1023u) / 1024u);
        xms_call(a);
        if (a.ax != 1) {
            size = 0;
        } else {
            xms_handle = a.dx;
            pc::Regs l;
            // Locking fixes the block in place and returns its linear address in DX:BX, from which
            // the descriptors' offsets are derived.
            l.ah = 0x0C;
            l.dx = xms_handle;
            xms_call(l);
            xms_base = uint32_t(l.dx) << 16 | l.bx;
        }
    } else {
        size = 0;
    }
    // Without a table the hooks stay null, but the store remains marked active so that shutdown
    // still returns the driver's block.
    if (!xms_table) return;
    // At first one free piece covers the whole block. Offsets are stored relative to 1 MB, not to
    // the block, and xms_move converts them back. A refused allocation leaves a piece of size 0,
    // in which no request above 0 fits.
    xms_table[0] = XmsDescriptor{xms_base - XMS_ONE_MB, uint32_t(size), 0, 0, 0, 0, 0};
    xms_count = 1;
    set_hooks(true);
}

void xms_store_shutdown() {
    if (!xms_store_active) return;
    set_hooks(false);
    if (xms_table) {
        XmsDescriptor* t = xms_table;
        xms_table = nullptr;
        move_structure = nullptr;
        ram_free(t);
    }
    xms_count = 0;
    if (xms_present && xms_handle) {
        const uint16_t h = xms_handle;
        xms_handle = 0;
        // The block was locked at start-up, and the driver does not free a locked block, so the
        // unlock has to come first.
        pc::Regs u;
        u.ah = 0x0D;
        u.dx = h;
        xms_call(u);
        pc::Regs f;
        f.ah = 0x0A;
        f.dx = h;
        xms_call(f);
    }
    if (xms_blocks) System_Err(-300, "Allocation m\x82moire \x82tendue restante :%d\n", int(xms_blocks));
    xms_store_active = 0;
}

// Looks for a free piece of exactly the wanted size first, as that needs no split and no new
// descriptor, then for the first one that is larger. Returns the new id, or -1 on failure;
// MEM_QUIET suppresses the error report.
int16_t xms_alloc(XmsDescriptor* table, int32_t size) {
    const uint32_t want = uint32_t(size);
    int16_t at = -1;
    for (int16_t i = 0; i < xms_count && at < 0; ++i)
        if (!table[i].used && table[i].size == want) at = i;
    if (at < 0) {
        for (int16_t i = 0; i < xms_count && at < 0; ++i)
            if (!table[i].used && table[i].size >= want) at = i;
        if (at < 0) {
            if (mem_flags & MEM_QUIET) return -1;
            System_Err(-306, "[CHK_6] M\x82moire \x82tendue pleine. %ld\n", long(size));
            return -1;
        }
        if (xms_count + 1 > xms_capacity) {
            if (mem_flags & MEM_QUIET) return -1;
            System_Err(-307, "Plus assez de descripteurs.\n");
            return -1;
        }
        // Opens a slot right behind the chosen piece, which keeps the table in address order.
        // Taking 300 from a free piece of 1,000 at offset 0 leaves a used piece of 300 and a free
        // one at offset 300 with 700.
        memmove(&table[at + 1], &table[at], size_t(xms_count - at) * sizeof(XmsDescriptor));
        xms_count = int16_t(xms_count + 1);
        XmsDescriptor& rest = table[at + 1];
        rest.offset = table[at].offset + want;
        rest.size = table[at].size - want;
        rest.used = 0;
        rest.id = 0;
        rest.position = 0;
        table[at].size = want;
    }
    int16_t id;
    // Draws again until no used piece has the id, since xms_find relies on the id alone.
    do {
        id = int16_t(num_random(1000) + 2);
    } while (id_taken(table, id));
    table[at].used = 1;
    table[at].id = uint16_t(id);
    table[at].position = 0;
    xms_blocks = int16_t(xms_blocks + 1);
    return id;
}

int16_t xms_alloc_main(int32_t size) { return xms_alloc(xms_table, size); }

// The index holds until the next allocation or free, as both can shift the descriptors.
int16_t xms_find(int16_t id, XmsDescriptor** table) {
    if (table) *table = xms_table;
    if (id <= 0 || !xms_table) return -1;
    for (int16_t i = 0; i < xms_count; ++i)
        if (xms_table[i].used && xms_table[i].id == uint16_t(id)) return i;
    return -1;
}

void xms_free(int16_t id) {
    xms_blocks = int16_t(xms_blocks - 1);
    XmsDescriptor* t = nullptr;
    const int16_t i = xms_find(id, &t);
    if (i < 0) {
        System_Err(-302, "Handle Inconnu %d\n", int(id));
        return;
    }
    t[i].used = 0;
    t[i].id = 0;
    for (int16_t k = 0; k + 1 < xms_count;) {
        // Neighbours in the table are neighbours in memory, so joining two just adds their sizes.
        // The index stays put after a join in order to test the enlarged piece again: free pieces
        // of 100, 200 and 50 become 300 and then 350.
        if (!t[k].used && !t[k + 1].used) {
            t[k].size += t[k + 1].size;
            memmove(&t[k + 1], &t[k + 2], size_t(xms_count - k - 2) * sizeof(XmsDescriptor));
            xms_count = int16_t(xms_count - 1);
        } else {
            ++k;
        }
    }
}

int32_t xms_largest_free() {
    if (!xms_store_active || !xms_table) return 0;
    uint32_t best = 0;
    for (int16_t i = 0; i < xms_count; ++i)
        if (!xms_table[i].used && xms_table[i].size > best) best = xms_table[i].size;
    return int32_t(best);
}

void xms_move(int16_t id, void* buffer, int32_t count, uint8_t direction) {
    // The driver's move function takes even lengths, so an odd count is turned away before the
    // table is searched.
    if (count & 1) {
        System_Err(-303, "Taille impaire.");
        return;
    }
    XmsDescriptor* t = nullptr;
    const int16_t i = xms_find(id, &t);
    // An unknown id, or a move that passes the piece's end, would write
    // over the neighbouring pieces: refused as a failed transfer.
    if (i < 0 || !move_structure) {
        System_Err(-300, "Erreur Transfert %d", int(kBadHandle));
        return;
    }
    const XmsDescriptor& d = t[i];
    // The sum is made in 64 bits, so a large position plus the count cannot wrap round and pass
    // the test.
    if (count < 0 || uint64_t(d.position) + uint32_t(count) > d.size) {
        System_Err(-300, "Erreur Transfert %d", int(kBadLength));
        return;
    }
    // Turns the stored offset into one relative to the driver's block, as the move structure
    // needs: the first piece's offset is the base minus 1 MB, so the result there is just the
    // position.
    const uint32_t inside = d.offset + d.position + XMS_ONE_MB - xms_base;
    const uint32_t far = pc::far_of(buffer).dword();
    const pc::FarPtr m = pc::far_of(move_structure);
    // The structure holds the length at 0, the source handle and offset at 4 and 6, and the
    // destination's at 10 and 12. A handle of 0 tells the driver that the offset field is a
    // segment:offset address in conventional memory, hence the far pointer of the buffer.
    pc::poked(m, uint32_t(count));
    const bool in = direction == XMS_TO_PIECE;
    pc::pokew(m + 4, in ? 0 : xms_handle);
    pc::poked(m + 6, in ? far : inside);
    pc::pokew(m + 10, in ? xms_handle : 0);
    pc::poked(m + 12, in ? inside : far);
    uint8_t error = 0;
    if (!xms_move_block(m, &error)) System_Err(-300, "Erreur Transfert %d", int(error));
}

void xms_write(int16_t id, void* buffer, int32_t count) { xms_move(id, buffer, count, XMS_TO_PIECE); }
void xms_read(int16_t id, void* buffer, int32_t count) { xms_move(id, buffer, count, XMS_FROM_PIECE); }

// xms_write transfers at the current position without changing it. The step added here puts
// successive calls end to end: 512 bytes written at 0 make the next call start at 512.
void xms_write_next(int16_t id, void* buffer, int32_t count) {
    xms_write(id, buffer, count);
    if (XmsDescriptor* d = xms_descriptor(id)) d->position += uint32_t(count);
}

void xms_read_next(int16_t id, void* buffer, int32_t count) {
    xms_read(id, buffer, count);
    if (XmsDescriptor* d = xms_descriptor(id)) d->position += uint32_t(count);
}

// The position is stored without a range test; xms_move checks it against the piece's size at the
// next transfer. An unknown id is ignored.
void xms_set_position(int16_t id, int32_t position) {
    if (XmsDescriptor* d = xms_descriptor(id)) d->position = uint32_t(position);
}

// The pointer leads into the table itself, so it must not be kept across an allocation or a free,
// which may move another piece's descriptor into that place.
XmsDescriptor* xms_descriptor(int16_t id) {
    XmsDescriptor* t = nullptr;
    const int16_t i = xms_find(id, &t);
    return i < 0 ? nullptr : &t[i];
}
