/*
 * Holds one latched byte per printer-port converter; port writes change it, and the mixer reads
 * the sum through level() as it renders.
 */
#include "pc/sound/lptdac.h"

#include "pc/core/bus.h"
#include "pc/core/machine.h"
#include "pc/sound/mixer.h"

namespace pc {

namespace {

LptDacState fallback{};
LptDacState* st = &fallback;

// The first match wins, so if two slots held one port, the later latch would stay at 80h and add
// nothing.
int index_of(uint16_t port) {
    for (int i = 0; i < 4; ++i)
        if (st->port[i] == port) return i;
    return -1;
}

uint8_t dac_read(void*, uint16_t port) {
    int i = index_of(port);
    return i < 0 ? 0xFF : st->latch[i];
}

void dac_write(void*, uint16_t port, uint8_t v) {
    int i = index_of(port);
    if (i < 0) return;
    // Renders up to now with the old byte; storing first would change sound already due.
    mixer_sync();
    st->latch[i] = v;
}

} // namespace

namespace lptdac_internal {

void bind(LptDacState* state) { st = state ? state : &fallback; }

void boot() {
    *st = LptDacState{};
    const Profile& p = profile();
    for (int i = 0; i < 3; ++i) st->port[i] = p.lpt[i];
    st->port[3] = kDacPort3E0;
    for (auto& l : st->latch) l = 0x80;
}

void register_ports() {
    PortDevice dev{"printer-port converter", dac_read, dac_write, nullptr, false};
    for (uint16_t port : st->port)
        if (port) pc::register_ports(port, 1, dev);
}

// Per converter, 00h gives -16384 and FFh 16256; the sum is not clamped here.
double level() {
    double sum = 0;
    for (int i = 0; i < 4; ++i)
        if (st->port[i]) sum += (int(st->latch[i]) - 128) * 128.0;
    return sum;
}

} // namespace lptdac_internal

} // namespace pc
