// The XMS driver: extended memory of the profile's size, handed out in
// blocks by handle. Programs find it through interrupt 2Fh (4300h: AL=80h
// when installed; 4310h: ES:BX its entry point) and call the entry with
// pc::call_far, the function in AH as the XMS interface defines it:
//   00h version (AX=0300h, BX revision, DX=1: an HMA exists, DOS has it)
//   03h-07h the A20 line (always on here: the HMA is addressable)
//   08h query free (AX largest block, DX total, in KB)
//   09h allocate (DX KB; DX the handle)  0Ah free (DX handle)
//   0Bh move (DS:SI the move structure; handle 0 means a real-mode
//       seg:off address)  0Ch lock (DX:BX the 32-bit physical address)
//   0Dh unlock  0Eh handle information  0Fh reallocate
// Success is AX=1; failure AX=0 with the XMS error code in BL.
//
// Extended memory starts at 1 MB plus the high memory area's 64 KB, so a
// locked block's physical address is kXmsPhysicalBase + its offset; the
// image's xms() region backs it.
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/profile.h"
#include "pc/core/regs.h"

#include <cstdint>

namespace pc {

inline constexpr uint32_t kXmsPhysicalBase = 0x110000;
inline constexpr uint16_t kXmsHandles = 64;
// The resident stub slot of the entry point: the slot of a vector no
// service of the machine takes (E0h), so the entry is the same address in
// every program of a chain.
inline constexpr uint8_t kXmsEntrySlot = 0xE0;

struct XmsBlock {
    uint32_t start_kb;
    uint32_t size_kb;
    uint8_t used;
    uint8_t locks;
};

struct XmsState {
    uint32_t total_kb;  // 0: no driver on this profile
    XmsBlock blocks[kXmsHandles];
};

// Handles are 1..kXmsHandles.
FarPtr xms_entry();
bool xms_installed();

namespace xms_internal {
void boot(const Profile& p);
void connect();
// The driver's part of interrupt 2Fh: AX=4300h and 4310h; false for the
// other multiplex functions.
bool multiplex(Regs& r);
void entry(Regs& r);
}

} // namespace pc
