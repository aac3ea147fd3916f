// pc::FarPtr: the one far-pointer type. A segment:offset pair naming a 20-bit
// physical address of the emulated machine (with the A20 wrap of real mode
// past FFFF:0010 kept off: the address space runs to 10FFEFh, as on an AT
// with the gate open, so that the high memory area is addressable).
#pragma once
#include <cstdint>

namespace pc {

struct FarPtr {
    uint16_t off = 0;
    uint16_t seg = 0;

    constexpr FarPtr() = default;
    constexpr FarPtr(uint16_t segment, uint16_t offset) : off(offset), seg(segment) {}

    // The 32-bit form stored in the vector table and in C far pointers:
    // offset in the low word, segment in the high word.
    static constexpr FarPtr from_dword(uint32_t d) {
        return FarPtr(uint16_t(d >> 16), uint16_t(d & 0xFFFFu));
    }
    constexpr uint32_t dword() const { return (uint32_t(seg) << 16) | off; }

    // Physical address: segment * 16 + offset.
    constexpr uint32_t linear() const { return (uint32_t(seg) << 4) + off; }

    // The normalised form: offset 0 to 15. Above 1 MB no segment is high
    // enough, so the high memory area is reached as FFFF:offset.
    static constexpr FarPtr normalised(uint32_t linear_addr) {
        if (linear_addr >= 0x100000u)
            return FarPtr(0xFFFF, uint16_t(linear_addr - 0xFFFF0u));
        return FarPtr(uint16_t(linear_addr >> 4), uint16_t(linear_addr & 0xFu));
    }
    constexpr FarPtr normalised() const { return normalised(linear()); }

    constexpr bool is_null() const { return seg == 0 && off == 0; }

    // Offset arithmetic as the CPU does it: the offset wraps inside its
    // 64 KB segment, the segment never changes.
    constexpr FarPtr operator+(int32_t delta) const {
        return FarPtr(seg, uint16_t(uint32_t(off) + uint32_t(delta)));
    }

    friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.seg == b.seg && a.off == b.off; }
};

} // namespace pc
