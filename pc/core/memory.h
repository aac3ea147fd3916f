// The emulated address space: the first megabyte and the high memory area
// of the image, seen through far pointers or physical addresses. Program
// code may hold host pointers into it; these are the conversions.
#pragma once
#include "pc/core/farptr.h"
#include "pc/core/image.h"

#include <cstdint>
#include <cstring>

namespace pc {

namespace memory_internal {
extern uint8_t* base;  // the first megabyte of the attached image
}

inline uint8_t* mem_base() { return memory_internal::base; }
inline uint8_t* mem_at(uint32_t linear) { return memory_internal::base + (linear % kMemSize); }
inline uint8_t* mem_at(FarPtr p) { return mem_at(p.linear()); }

// The far pointer of a host pointer into the image's first megabyte
// (normalised), as a printed "%Fp" or a stored far address wants it.
FarPtr far_of(const void* host);
bool in_image(const void* host, size_t bytes = 1);

inline uint8_t peekb(uint32_t a) { return *mem_at(a); }
inline uint16_t peekw(uint32_t a) { return uint16_t(peekb(a) | (peekb(a + 1) << 8)); }
inline uint32_t peekd(uint32_t a) { return uint32_t(peekw(a)) | (uint32_t(peekw(a + 2)) << 16); }
inline void pokeb(uint32_t a, uint8_t v) { *mem_at(a) = v; }
inline void pokew(uint32_t a, uint16_t v) {
    pokeb(a, uint8_t(v));
    pokeb(a + 1, uint8_t(v >> 8));
}
inline void poked(uint32_t a, uint32_t v) {
    pokew(a, uint16_t(v));
    pokew(a + 2, uint16_t(v >> 16));
}
inline uint8_t peekb(FarPtr p) { return peekb(p.linear()); }
inline uint16_t peekw(FarPtr p) { return peekw(p.linear()); }
inline uint32_t peekd(FarPtr p) { return peekd(p.linear()); }
inline void pokeb(FarPtr p, uint8_t v) { pokeb(p.linear(), v); }
inline void pokew(FarPtr p, uint16_t v) { pokew(p.linear(), v); }
inline void poked(FarPtr p, uint32_t v) { poked(p.linear(), v); }

// Segments programs name often.
inline constexpr uint16_t kBiosDataSeg = 0x0040;
inline constexpr uint16_t kRomSeg = 0xF000;
inline constexpr uint32_t bda(uint16_t off) { return 0x400u + off; }

} // namespace pc
