// The BIOS: the data area, the ROM bytes, the vector table as the BIOS
// leaves it, and the resident services: the timer tick (int 8), the
// keyboard (int 9 and 16h), the clock's IRQ 8 (int 70h), the equipment
// and memory words (11h, 12h), the time services (1Ah), the system
// services a program asks for (15h), and the default handlers of the
// other interrupt lines.
#pragma once
#include "pc/core/profile.h"
#include "pc/core/regs.h"

#include <cstdint>

namespace pc {

// Data area fields (offsets from 0040:0000).
inline constexpr uint16_t kBdaLpt1 = 0x08;
inline constexpr uint16_t kBdaEquipment = 0x10;
inline constexpr uint16_t kBdaMemoryKb = 0x13;
inline constexpr uint16_t kBdaShift = 0x17;
inline constexpr uint16_t kBdaShift2 = 0x18;
inline constexpr uint16_t kBdaKbdHead = 0x1A;
inline constexpr uint16_t kBdaKbdTail = 0x1C;
inline constexpr uint16_t kBdaMotorCount = 0x40;
inline constexpr uint16_t kBdaVideoMode = 0x49;
inline constexpr uint16_t kBdaColumns = 0x4A;
inline constexpr uint16_t kBdaCursor = 0x50;
inline constexpr uint16_t kBdaCursorShape = 0x60;
inline constexpr uint16_t kBdaCrtcBase = 0x63;
inline constexpr uint16_t kBdaTicks = 0x6C;
inline constexpr uint16_t kBdaMidnight = 0x70;
inline constexpr uint16_t kBdaBreak = 0x71;
inline constexpr uint16_t kBdaKbdStart = 0x80;
inline constexpr uint16_t kBdaKbdEnd = 0x82;
inline constexpr uint16_t kBdaRows = 0x84;
inline constexpr uint16_t kBdaKbdFlags3 = 0x96;

// The tick count wraps at midnight: 1800B0h ticks a day.
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

// The BIOS keyboard buffer as int 16h would see it.
uint16_t bios_key_count();

namespace bios_internal {
// Sets up a fresh machine: ROM bytes, data area, vectors.
void boot(const Profile& p);
// Registers the resident services' handlers in this process.
void register_residents();
// The keyboard part (bios_keyboard.cpp).
void register_keyboard_residents();
void keyboard_boot();
void set_profile(const Profile* p);
}

} // namespace pc
