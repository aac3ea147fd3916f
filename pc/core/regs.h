// The register frame of a software interrupt, a hardware interrupt or a far
// call: what a handler reads its arguments from and leaves its results in.
#pragma once
#include <cstdint>

namespace pc {

#define PC_REG16(x, l, h) \
    union {               \
        uint16_t x;       \
        struct {          \
            uint8_t l, h; \
        };                \
    }

struct Regs {
    PC_REG16(ax, al, ah);
    PC_REG16(bx, bl, bh);
    PC_REG16(cx, cl, ch);
    PC_REG16(dx, dl, dh);
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;

    Regs() : ax(0), bx(0), cx(0), dx(0) {}

    static constexpr uint16_t kCarry = 0x0001;
    static constexpr uint16_t kZero = 0x0040;

    bool cf() const { return flags & kCarry; }
    bool zf() const { return flags & kZero; }
    void set_cf(bool on) { flags = on ? uint16_t(flags | kCarry) : uint16_t(flags & ~kCarry); }
    void set_zf(bool on) { flags = on ? uint16_t(flags | kZero) : uint16_t(flags & ~kZero); }
};

#undef PC_REG16

// Every handler, a program's own or the machine's: a host function that
// takes the register frame.
using Handler = void (*)(Regs&);

} // namespace pc
