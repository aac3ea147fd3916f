#include "tools/orv/seq_writer.h"

#include <algorithm>

namespace tools {

namespace {

void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_name(Bytes& out, const std::string& name) {
    Bytes slot(13, 0);
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 12), slot.begin());
    out.insert(out.end(), slot.begin(), slot.end());
}

}  // namespace

Bytes build_seq(const SeqSpec& spec) {
    Bytes out;
    out.push_back(uint8_t(spec.last_scene >= 0 ? spec.last_scene : int(spec.scenes.size()) - 1));
    out.push_back(uint8_t(spec.last_animation >= 0 ? spec.last_animation : int(spec.animations.size()) - 1));
    for (const auto& n : spec.scenes) put_name(out, n);
    for (const auto& n : spec.animations) put_name(out, n);
    put16(out, spec.frame_rate);
    put16(out, uint16_t(spec.events.size()));
    for (const auto& e : spec.events) {
        put16(out, e.frame);
        put16(out, uint16_t(e.object));
    }
    for (const auto& t : spec.tracks) {
        put16(out, uint16_t(t.size()));
        for (const auto& e : t) {
            put16(out, e.start_frame);
            put16(out, uint16_t(e.animation));
            put16(out, uint16_t(e.x));
            put16(out, uint16_t(e.y));
            put16(out, uint16_t(e.depth));
        }
    }
    return out;
}

}  // namespace tools
