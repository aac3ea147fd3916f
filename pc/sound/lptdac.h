// The printer-port digital-to-analogue converter: an 8-bit resistor ladder
// on a printer port's data lines, and the same converter at port 3E0h.
// Each byte written is the output level from that moment of virtual time
// on (unsigned, 80h the centre). The data port reads back its latch.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint16_t kDacPort3E0 = 0x3E0;

struct LptDacState {
    uint16_t port[4];   // the profile's printer data ports and 3E0h
    uint8_t latch[4];   // the byte on the data lines
    uint8_t reserved[4];
};

namespace lptdac_internal {
void bind(LptDacState* state);
void boot();            // every converter at its centre
void register_ports();
// The converters' summed level now (they change only at a write, which
// renders the stream first), in stream units.
double level();
}

} // namespace pc
