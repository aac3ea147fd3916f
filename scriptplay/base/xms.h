// The extended-memory store: one large block taken from the XMS driver at
// start-up and locked, so that its physical address is known and the DMA
// players can transfer straight from it, then handed out in pieces named
// by small random ids. A table of 20-byte descriptors, in address order,
// covers the whole block; freed neighbours merge again. The sample loader
// reaches the store only through the hooks, which stay null without it,
// so that without extended memory samples simply stay in conventional
// memory.
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/regs.h"

#include <cstdint>

struct XmsDescriptor {
    uint32_t offset;    // physical address - 1 MB
    uint32_t size;      // bytes
    uint16_t id;        // 2 to 1,001 while in use, unique in the table
    uint8_t used;       // 1 in use, 0 free
    uint8_t reserved;
    uint32_t position;  // where the next sequential read or write begins
    uint32_t spare;
} __attribute__((packed));
static_assert(sizeof(XmsDescriptor) == 20);

extern uint8_t xms_present;       // the driver answered 4300h
extern uint8_t xms_store_active;  // the store is set up
extern pc::FarPtr xms_entry_point;
extern uint16_t xms_handle;       // of the store's block, 0 none
extern uint32_t xms_base;         // physical address of the locked block
extern XmsDescriptor* xms_table;
extern int16_t xms_capacity, xms_count;
extern int16_t xms_blocks;        // pieces handed out and not freed

// The hooks the set-up fills in and the shutdown clears.
extern int32_t (*xms_largest_hook)();
extern int16_t (*xms_alloc_hook)(int32_t size);
extern void (*xms_free_hook)(int16_t id);
extern void (*xms_write_next_hook)(int16_t id, void* buffer, int32_t count);
extern XmsDescriptor* (*xms_descriptor_hook)(int16_t id);
extern void (*xms_shutdown_hook)();

inline constexpr uint32_t XMS_ONE_MB = 0x100000;
inline constexpr uint8_t XMS_TO_PIECE = 1, XMS_FROM_PIECE = 2;

// Interrupt 2Fh 4310h: the driver's entry.
pc::FarPtr xms_entry();
// The entry called with the registers as they are set (function in AH).
void xms_call(pc::Regs& r);
// Function 0Bh on the move structure at the far address; 1 on success,
// else 0 with the driver's error code in *error.
int16_t xms_move_block(pc::FarPtr structure, uint8_t* error);
// Function 08h: the largest free block in KB, 0 without a driver.
uint16_t xms_largest_kb();

// count descriptors; a positive limit caps the size, a negative one is
// held back, 0 takes all. Nothing with NOHI.
void xms_store_init(int16_t count, int32_t limit);
void xms_store_shutdown();

// The piece's id, or -1 under the quiet bit when there is no room.
int16_t xms_alloc(XmsDescriptor* table, int32_t size);
int16_t xms_alloc_main(int32_t size);
void xms_free(int16_t id);
// The index of the piece in *table, or -1 for an id no descriptor holds.
int16_t xms_find(int16_t id, XmsDescriptor** table);
int32_t xms_largest_free();
// direction 1: buffer to piece, 2: piece to buffer, from the piece's
// position; count must be even and the move must stay inside the piece.
void xms_move(int16_t id, void* buffer, int32_t count, uint8_t direction);
void xms_write(int16_t id, void* buffer, int32_t count);
void xms_read(int16_t id, void* buffer, int32_t count);
void xms_write_next(int16_t id, void* buffer, int32_t count);
void xms_read_next(int16_t id, void* buffer, int32_t count);
void xms_set_position(int16_t id, int32_t position);
// Null for an id no descriptor holds.
XmsDescriptor* xms_descriptor(int16_t id);
