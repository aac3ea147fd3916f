/*
 * Flattens a sequence description into one little-endian byte string in a single front-to-back
 * pass. The name slots have a fixed width, while the event list and each track carry a count in
 * front, so a reader must walk the lists in order.
 */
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
    // At most 12 characters go into the zeroed 13-byte slot, so a closing zero remains.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 12), slot.begin());
    out.insert(out.end(), slot.begin(), slot.end());
}

}  // namespace

Bytes build_seq(const SeqSpec& seq) {
    Bytes out;
    // The byte is the last index, not a count: two scenes give 1.
    out.push_back(uint8_t(seq.last_scene >= 0 ? seq.last_scene : int(seq.scenes.size()) - 1));
    out.push_back(uint8_t(seq.last_animation >= 0 ? seq.last_animation : int(seq.animations.size()) - 1));
    for (const auto& n : seq.scenes) put_name(out, n);
    for (const auto& n : seq.animations) put_name(out, n);
    put16(out, seq.frame_rate);
    put16(out, uint16_t(seq.events.size()));
    for (const auto& e : seq.events) {
        put16(out, e.frame);
        put16(out, uint16_t(e.object));
    }
    for (const auto& t : seq.tracks) {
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
