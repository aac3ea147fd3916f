#include "tools/v32sim/aa_writer.h"

namespace tools {

namespace {

void put32(Bytes* out, int32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void put16(Bytes* out, int16_t v) {
    out->push_back(uint8_t(uint16_t(v)));
    out->push_back(uint8_t(uint16_t(v) >> 8));
}

}  // namespace

AaTable our_aa() {
    AaTable t{};
    // Guns reach 12,000 units on the ground (about two and a half miles).
    t.range = 12000;
    // Points at 2, 40 and 85 degrees: nothing skimming the horizon or
    // straight overhead is fired at.
    t.elevation[0] = 2;
    t.elevation[1] = 40;
    t.elevation[2] = 85;
    // Close in, about one nominal frame in ten hits (256 / 2560), best at
    // the middle point (one in eight) and worst steep (one in fifteen)...
    t.near_odds[0] = 2560;
    t.near_odds[1] = 2048;
    t.near_odds[2] = 3840;
    // ...and at the greatest slant distance ten times less often.
    t.far_odds[0] = 25600;
    t.far_odds[1] = 20480;
    t.far_odds[2] = 38400;
    // The shells reach farther at a middle elevation than low or steep.
    t.slant_max[0] = 12000;
    t.slant_max[1] = 14000;
    t.slant_max[2] = 9000;
    // Three hits destroy an aircraft of the other side.
    t.hits_to_destroy = 3;
    return t;
}

Bytes aa_file(const AaTable& table) {
    Bytes out;
    put32(&out, table.range);
    for (int32_t v : table.near_odds) put32(&out, v);
    for (int32_t v : table.far_odds) put32(&out, v);
    for (int32_t v : table.slant_max) put32(&out, v);
    for (int16_t v : table.elevation) put16(&out, v);
    put16(&out, table.hits_to_destroy);
    return out;
}

}  // namespace tools
