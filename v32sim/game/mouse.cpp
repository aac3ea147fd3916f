/*
 * Puts each mouse driver call behind one test, DOS 3 or later and the use flag, made afresh on
 * each call.
 */
#include "v32sim/game/mouse.h"

#include "v32sim/engine/mouse.h"
#include "pc/core/cpu.h"

uint8_t mou_use = 1;

namespace {

// DOS function 30h answers the major version in AL and the minor in AH, so the low byte is kept.
uint8_t dos_major() {
    pc::Regs r;
    r.ax = 0x3000;
    pc::int86(0x21, r);
    return uint8_t(r.ax & 0xFF);
}

}  // namespace

int16_t mou_toggle() {
    mou_use = mou_use ? 0 : 1;
    return mou_use;
}

int16_t mou_usable() { return dos_major() >= 3 && mou_use ? 1 : 0; }

int16_t mou_active() { return mou_usable() && ms_installed ? 1 : 0; }

int16_t mou_init() { return mou_usable() ? ms_init() : 0; }

int16_t mou_position(int16_t* x, int16_t* y) {
    if (!mou_usable()) return 0;
    ms_get_pos(x, y);
    return 1;
}

int16_t mou_button(int16_t n) { return mou_usable() ? ms_button(n) : 0; }

int16_t mou_set_position(int16_t x, int16_t y) { return mou_usable() ? ms_set_pos(x, y) : 0; }
