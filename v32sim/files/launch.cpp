/*
 * Runs a child program through DOS and collects its exit code, with name, parameter block and tail
 * in one DOS block.
 */
#include "v32sim/files/launch.h"

#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"

#include <cstring>

int launch_program(const char* program, const std::string& tail) {
    // One block: the name at 0, the parameter block at 80h, the tail at 100h.
    uint16_t seg = 0, largest = 0;
    if (pc::dos::allocate(0x20, &seg, &largest) != 0) return -1;
    const uint32_t a = uint32_t(seg) << 4;
    for (size_t i = 0; i <= std::strlen(program); ++i) pc::pokeb(a + uint32_t(i), uint8_t(program[i]));
    // At most 126 characters leave room for the count byte and the carriage return in DOS's
    // 128-byte tail, which then ends at 17Fh of the 200h allocated.
    const size_t n = tail.size() < 126 ? tail.size() : 126;
    pc::pokeb(a + 0x100, uint8_t(n));
    for (size_t i = 0; i < n; ++i) pc::pokeb(a + 0x101 + uint32_t(i), uint8_t(tail[i]));
    pc::pokeb(a + 0x101 + uint32_t(n), 0x0D);
    pc::pokew(a + 0x80, 0);  // the parent's environment
    pc::poked(a + 0x82, pc::FarPtr(seg, 0x100).dword());
    pc::poked(a + 0x86, 0);
    pc::poked(a + 0x8A, 0);
    pc::Regs r;
    r.ax = 0x4B00;
    r.ds = seg;
    r.dx = 0;
    r.es = seg;
    r.bx = 0x80;
    pc::int86(0x21, r);
    const bool failed = r.cf();
    pc::dos::release(seg);
    if (failed) return -1;
    // 4Dh answers the exit code in AL; how the child ended, in AH, is dropped.
    r.ax = 0x4D00;
    pc::int86(0x21, r);
    return r.al;
}
