#include "pc/chipset/pic.h"

#include "pc/core/bus.h"
#include "pc/core/image.h"

namespace pc {

static_assert(fits_slot<PicState>(Slot::Pic));

namespace {

PicState fallback{};
PicState* st = &fallback;

// Highest-priority bit of v (bit 0 highest), or -1.
int lowest_bit(uint8_t v) {
    for (int i = 0; i < 8; ++i)
        if (v & (1u << i)) return i;
    return -1;
}

// The request a chip would present: the highest unmasked request above
// every in-service level. extra ORs in a cascaded request.
int chip_candidate(const PicChip& c, uint8_t extra) {
    uint8_t req = uint8_t((c.irr | extra) & ~c.imr);
    int r = lowest_bit(req);
    if (r < 0) return -1;
    int s = lowest_bit(c.isr);
    if (s >= 0 && s <= r) return -1;
    return r;
}

bool slave_requests() { return chip_candidate(st->chip[1], 0) >= 0; }

void eoi(PicChip& c, int level) {
    if (level < 0) level = lowest_bit(c.isr);  // non-specific: the highest in service
    if (level >= 0) c.isr = uint8_t(c.isr & ~(1u << level));
}

uint8_t pic_read(void*, uint16_t port) {
    PicChip& c = st->chip[(port & 0x80) ? 1 : 0];
    if (port & 1) return c.imr;
    return c.read_isr ? c.isr : c.irr;
}

void pic_write(void*, uint16_t port, uint8_t v) {
    PicChip& c = st->chip[(port & 0x80) ? 1 : 0];
    if ((port & 1) == 0) {
        if (v & 0x10) {  // ICW1
            c.icw1 = v;
            c.init_step = 2;
            c.imr = 0;
            c.isr = 0;
            c.irr = 0;
            c.read_isr = 0;
            c.icw4 = 0;
            c.auto_eoi = 0;
            return;
        }
        if (v & 0x08) {  // OCW3
            if (v & 0x02) c.read_isr = v & 0x01;
            return;
        }
        // OCW2: bits 7-5 give the command, bits 2-0 the level.
        switch (v & 0xE0) {
        case 0x20: eoi(c, -1); break;      // non-specific EOI
        case 0x60: eoi(c, v & 7); break;   // specific EOI
        case 0xA0: eoi(c, -1); break;      // rotate on non-specific EOI: taken as EOI
        case 0xE0: eoi(c, v & 7); break;   // rotate on specific EOI: taken as EOI
        default: break;                    // priority commands: fixed priorities kept
        }
        return;
    }
    switch (c.init_step) {
    case 2:
        c.vector_base = uint8_t(v & 0xF8);
        c.init_step = (c.icw1 & 0x02) ? uint8_t((c.icw1 & 1) ? 4 : 0) : 3;
        return;
    case 3:  // cascade word: the wiring is fixed
        c.init_step = (c.icw1 & 1) ? 4 : 0;
        return;
    case 4:
        c.icw4 = v;
        c.auto_eoi = (v & 0x02) ? 1 : 0;
        c.init_step = 0;
        return;
    default:
        c.imr = v;  // OCW1
        return;
    }
}

} // namespace

void irq_raise(uint8_t irq) {
    if (irq < 8)
        st->chip[0].irr = uint8_t(st->chip[0].irr | (1u << irq));
    else if (irq < 16)
        st->chip[1].irr = uint8_t(st->chip[1].irr | (1u << (irq - 8)));
}

void irq_lower(uint8_t irq) {
    if (irq < 8)
        st->chip[0].irr = uint8_t(st->chip[0].irr & ~(1u << irq));
    else if (irq < 16)
        st->chip[1].irr = uint8_t(st->chip[1].irr & ~(1u << (irq - 8)));
}

int pic_acknowledge() {
    PicChip& m = st->chip[0];
    PicChip& s = st->chip[1];
    if (m.init_step || s.init_step) return -1;
    int r = chip_candidate(m, slave_requests() ? 0x04 : 0x00);
    if (r < 0) return -1;
    if (r == 2 && !(m.irr & 0x04)) {
        int sr = chip_candidate(s, 0);
        if (sr < 0) return -1;
        s.irr = uint8_t(s.irr & ~(1u << sr));
        if (!s.auto_eoi) s.isr = uint8_t(s.isr | (1u << sr));
        if (!m.auto_eoi) m.isr = uint8_t(m.isr | 0x04);
        return s.vector_base + sr;
    }
    m.irr = uint8_t(m.irr & ~(1u << r));
    if (!m.auto_eoi) m.isr = uint8_t(m.isr | (1u << r));
    return m.vector_base + r;
}

uint8_t pic_imr(int chip) { return st->chip[chip & 1].imr; }
uint8_t pic_isr(int chip) { return st->chip[chip & 1].isr; }
uint8_t pic_irr(int chip) { return st->chip[chip & 1].irr; }

namespace pic_internal {

void bind(PicState* state) { st = state ? state : &fallback; }

void boot() {
    PicChip& m = st->chip[0];
    PicChip& s = st->chip[1];
    m = PicChip{};
    s = PicChip{};
    m.vector_base = 0x08;
    s.vector_base = 0x70;
    m.icw1 = s.icw1 = 0x11;
    m.icw4 = s.icw4 = 0x01;
    // As an AT BIOS leaves them: timer, keyboard, cascade and diskette
    // open; the clock's IRQ 8 closed until a program opens it.
    m.imr = 0xB8;
    s.imr = 0x8D;
}

void register_ports() {
    PortDevice d{"pic", pic_read, pic_write, nullptr, false};
    pc::register_ports(0x20, 2, d);
    pc::register_ports(0xA0, 2, d);
}

} // namespace pic_internal

} // namespace pc
