// The GDR video drivers: five slots, the loader that reads a driver file
// into a memory block, checks its version and patches it, and the entry
// table every drawing call jumps through. An empty slot's table is the
// default one, whose every entry ends in System_Err (-9).
//
// Our driver files carry the header the loader expects and a record that
// names a driver built into the program (gdr_drivers.h describes the
// layout); the loader binds the slot's entries to that driver's code.
#pragma once
#include "pc/core/farptr.h"

#include <cstddef>
#include <cstdint>

struct Surface;
struct FontInfo;

// The entries the program calls, in the callee's argument order.
struct GdrEntries {
    void (*leave_graphics)();                                                       // +02h
    void (*enter_graphics)();                                                       // +06h
    void (*fill)(Surface* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);  // +0Ah
    void (*blit)(Surface* src, Surface* dst, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                 int16_t dest_x, int16_t dest_y, int16_t blit_mode);                 // +0Eh
    void (*glyph)(int16_t character, int16_t x, int16_t y, FontInfo* font, int16_t blit_mode,
                  int16_t foreground, int16_t background, Surface* s);               // +12h
    void (*packed)(const uint8_t* data, int16_t width, int16_t height, int16_t x, int16_t y,
                   int16_t blit_mode, Surface* s, int16_t dominant);                 // +16h
    void (*pixel)(int16_t x, int16_t y, int16_t colour, Surface* s);                // +1Ah
    void (*rect_op)(Surface* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2);    // +1Eh
    void (*palette_entry)(int16_t index, int16_t r, int16_t g, int16_t b, int16_t value,
                          int16_t mode);                                             // +22h
    void (*line)(Surface* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);  // +26h
    void (*entry_2a)();                                                             // +2Ah
    void (*entry_34)();                                                             // +34h
    void (*entry_38)();                                                             // +38h
    void (*colour_table)(const uint16_t* table);                                    // +3Ch
    void (*entry_40)();                                                             // +40h
};
inline constexpr int GDR_ENTRY_COUNT = 15;
// The header offset of entry k (0 to 14).
constexpr uint16_t gdr_entry_offset(int k) { return uint16_t(k < 11 ? 2 + 4 * k : 0x34 + 4 * (k - 11)); }

// The start of a GDR file (little-endian), as the loader reads and patches
// it at offset 0 of a segment.
struct GdrHeader {
    uint16_t version;             // 00h: 4
    pc::FarPtr entries[11];       // 02h: +02h to +2Ah; segments patched
    uint16_t edge_table;          // 2Eh: near address of table A (loader)
    uint16_t first_row;           // 30h: near address of the first-row word (loader)
    uint16_t last_row;            // 32h: near address of the last-row word (loader)
    pc::FarPtr more_entries[4];   // 34h: +34h to +40h; segments patched
    uint16_t callback_offset_at;  // 44h: where the loader stores the line-edge routine's offset
    uint16_t callback_segment_at; // 46h: and its segment
    uint16_t edge_distance;       // 48h: 400 (loader)
};
static_assert(sizeof(GdrHeader) == 0x4A);
static_assert(offsetof(GdrHeader, edge_table) == 0x2E && offsetof(GdrHeader, more_entries) == 0x34 &&
              offsetof(GdrHeader, callback_offset_at) == 0x44 && offsetof(GdrHeader, edge_distance) == 0x48);
// Entry k (0 to 14) of a header.
inline pc::FarPtr& gdr_entry(GdrHeader& h, int k) { return k < 11 ? h.entries[k] : h.more_entries[k - 11]; }

extern const GdrEntries gdr_default_table;

inline constexpr int GDR_SLOTS = 6;  // 1 to 5; 0 never holds a driver
struct GdrSlot {
    void* block;               // as allocated; null = not loaded
    uint8_t* header;           // offset 0 of a segment inside the block
    const GdrEntries* table;   // the default table, or the bound entries
};
extern GdrSlot gdr_slots[GDR_SLOTS];
// The slot of each code 0 to 24.
inline constexpr uint8_t gdr_slot_table[25] = {0, 0, 0, 0, 0, 3, 0, 3, 0, 0, 0, 0, 0,
                                               2, 2, 0, 2, 0, 2, 1, 4, 4, 4, 4, 5};
inline constexpr const char* gdr_file_names[GDR_SLOTS] = {"", "LVGA.GDR", "LEGA.GDR",
                                                          "LCGA.GDR", "L360.GDR", "LVESA.GDR"};
inline constexpr uint16_t GDR_VERSION = 4;
inline constexpr uint16_t GDR_EDGE_DISTANCE = 400;

// 1; mode 0 is the current display_mode.
int16_t gdr_load(int16_t mode);
// The slot's file name into name (room for 16), and its size: quiet first,
// then as "T:\" + name with the file layer's fatal error when missing.
int32_t gdr_file_size(int16_t mode, char* name);
void gdr_unload(int16_t mode);
void gdr_unload_all();
// Makes vid_line_edges the line-edge callback of the drivers loaded from
// now on (the start-up calls it once): its far address goes here, null
// until then.
void gdr_set_line_routine();
extern pc::FarPtr gdr_line_routine;
// The far address that the loader stores as the line-edge callback.
pc::FarPtr gdr_line_callback();

// The entry table of a surface's mode (+80h ignored).
const GdrEntries& gdr_entries_of(uint16_t mode);
