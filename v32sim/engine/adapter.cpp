#include "v32sim/engine/adapter.h"

#include "v32sim/engine/video_driver.h"
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

uint8_t gr_saved_display_bits = 0xFF;
uint8_t gr_requested_mode = 0;

namespace {

constexpr uint16_t kEgaInfo = 0x87;

// Interrupt 10h function 1A00h: the active display's code in BL, the
// alternate's in BH. BX starts cleared, so that a BIOS without the
// function, which leaves BX alone, answers "none".
void display_codes(uint8_t* active, uint8_t* alternate) {
    pc::Regs r;
    r.ax = 0x1A00;
    r.bx = 0;
    pc::int86(0x10, r);
    *active = r.bl;
    *alternate = r.bh;
}

bool vga_code(uint8_t c) { return c == 7 || c == 8; }
bool mcga_code(uint8_t c) { return c == 7 || c == 8 || c == 0x0B || c == 0x0C; }

// Does the CRTC at this index port keep what is written to its cursor
// register? Its old value is put back.
bool crtc_echo(uint16_t index_port, uint32_t wait_turns) {
    uint16_t data = uint16_t(index_port + 1);
    pc::outb(index_port, 0x0F);
    uint8_t old = pc::inb(data);
    pc::outb(data, 0x66);
    pc::spend(wait_turns);
    uint8_t back = pc::inb(data);
    pc::outb(data, old);
    return back == 0x66;
}

int16_t cga_test(int16_t r) {
    if (!crtc_echo(0x3D4, 100)) return -1;
    gr_set_text_mode();
    if (r != 1 && is_tandy1000() == 1) return 3;
    return r == 3 ? 0 : 1;
}

int16_t hercules_test() {
    if (!crtc_echo(0x3B4, 256)) return 0;
    uint8_t first = pc::inb(0x3BA) & 0x80;
    for (uint32_t i = 0; i < 32768; ++i)
        if ((pc::inb(0x3BA) & 0x80) != first) return 4;
    return 0;  // a plain monochrome adapter: no vertical sync to see
}

int16_t ega_test(int16_t r) {
    pc::Regs q;
    q.ah = 0x12;
    q.bx = 0x0010;
    pc::int86(0x10, q);
    if (q.bx == 0x0010) return -1;
    if (pc::peekb(pc::bda(kEgaInfo)) & 0x08) gr_set_text_mode();
    // Automatic detection ends on the EGA it found, not on "no adapter";
    // the other requests keep their codes.
    return r == 0 ? 2 : r;
}

// The CGA test, then the Hercules test, each for the requests it serves.
int16_t from_cga(int16_t r) {
    if (r == 0 || r == 1 || r == 3) {
        int16_t c = cga_test(r);
        if (c >= 0) return c;
    }
    if (r == 0 || r == 4) return hercules_test();
    return 0;
}

int16_t after_ega(int16_t r) {
    int16_t e = ega_test(r);
    return e >= 0 ? e : from_cga(r);
}

int16_t mcga_test(int16_t r) {
    uint8_t active, alternate;
    display_codes(&active, &alternate);
    if (mcga_code(active)) return 5;
    if (mcga_code(alternate)) {
        gr_set_text_mode();
        return 5;
    }
    return after_ega(r);
}

}  // namespace

int16_t gr_detect_adapter(int16_t r) {
    if (r == 9) {
        gr_set_text_mode();
        return 9;
    }
    if (r == 0 || r == 8 || r == 10 || r == 13) {
        uint8_t active, alternate;
        display_codes(&active, &alternate);
        int16_t found = r == 0 ? 8 : r;
        if (vga_code(active)) return found;
        if (vga_code(alternate)) {
            gr_set_text_mode();
            return found;
        }
        return mcga_test(r);
    }
    if (r == 5) return mcga_test(r);
    if (r == 2 || r == 11 || r == 12) return after_ega(r);
    return from_cga(r);
}

int16_t is_tandy1000() {
    if (pc::peekb(0xFFFFEu) == 0xFF && pc::peekb(0xC0000u) == 0x21) {
        draw_state.tandy_flag = 1;
        return 1;
    }
    return 0;
}

uint8_t gr_bios_display_bits() {
    return uint8_t((pc::peekb(pc::bda(pc::kBdaEquipment)) >> 4) & 3);
}

void gr_set_bios_mode(uint8_t bits) {
    uint32_t a = pc::bda(pc::kBdaEquipment);
    pc::pokeb(a, uint8_t((pc::peekb(a) & 0xCF) | ((bits & 3) << 4)));
    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
}

void gr_set_text_mode() { gr_set_bios_mode(2); }

uint8_t gr_restore_video_mode() {
    if (gr_saved_display_bits != 0xFF) gr_set_bios_mode(gr_saved_display_bits);
    return gr_saved_display_bits;
}
