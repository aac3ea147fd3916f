#include "tools/chunk/lzw_encoder.h"

namespace tools {

namespace {

constexpr uint16_t kClear = 256;
constexpr uint16_t kFirst = 257;
constexpr uint32_t kTable = 4096;

class CodeWriter {
public:
    explicit CodeWriter(Bytes& out) : out_(out) {}

    // Writes a code at the current width; free is the next free code the
    // decoder will hold once it has decoded this one.
    void put(uint16_t code, uint32_t free, bool clear) {
        for (uint32_t b = 0; b < width_; ++b, ++offset_) {
            if (code & (1u << b)) group_[offset_ >> 3] = uint8_t(group_[offset_ >> 3] | (1u << (offset_ & 7)));
        }
        if (offset_ == width_ * 8) flush(width_);
        if (clear || free > maxcode_) {
            if (offset_ > 0) flush(width_);  // the whole group, padded
            if (clear) {
                width_ = 9;
                maxcode_ = 511;
            } else {
                ++width_;
                maxcode_ = width_ >= 12 ? kTable : (1u << width_) - 1u;
            }
        }
    }

    void finish() {
        if (offset_ > 0) flush((offset_ + 7) / 8);
    }

private:
    void flush(uint32_t bytes) {
        out_.insert(out_.end(), group_, group_ + bytes);
        for (uint8_t& g : group_) g = 0;
        offset_ = 0;
    }

    Bytes& out_;
    uint8_t group_[12] = {};
    uint32_t offset_ = 0;
    uint32_t width_ = 9;
    uint32_t maxcode_ = 511;
};

// The string table: (prefix code, byte) -> code, reset cheaply by a
// generation number.
class Dictionary {
public:
    Dictionary() : code_(kTable * 256), gen_(kTable * 256, 0) {}
    void reset() { ++generation_; }
    int find(uint32_t prefix, uint8_t c) const {
        uint32_t k = (prefix << 8) | c;
        return gen_[k] == generation_ ? code_[k] : -1;
    }
    void add(uint32_t prefix, uint8_t c, uint16_t code) {
        uint32_t k = (prefix << 8) | c;
        gen_[k] = generation_;
        code_[k] = code;
    }

private:
    std::vector<uint16_t> code_;
    std::vector<uint32_t> gen_;
    uint32_t generation_ = 1;
};

} // namespace

Bytes encode_lzw(const Bytes& data, bool clear_when_full) {
    Bytes out;
    if (data.empty()) return out;
    CodeWriter w(out);
    Dictionary dict;
    uint32_t free = kFirst;
    uint32_t ent = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        uint8_t c = data[i];
        int found = dict.find(ent, c);
        if (found >= 0) {
            ent = uint32_t(found);
            continue;
        }
        w.put(uint16_t(ent), free, false);
        if (free < kTable) {
            dict.add(ent, c, uint16_t(free++));
        } else if (clear_when_full) {
            dict.reset();
            free = kFirst;
            w.put(kClear, free, true);
        }
        ent = c;
    }
    w.put(uint16_t(ent), free, false);
    w.finish();
    return out;
}

Bytes pack_lzw_codes(const std::vector<uint16_t>& codes) {
    Bytes out;
    CodeWriter w(out);
    // Mirror the decoder's table growth: no entry after the first code and
    // after a clear's literal a table entry per code.
    uint32_t free = kFirst;
    bool first = true;
    for (uint16_t code : codes) {
        if (code == kClear) {
            free = kFirst;
            w.put(code, free, true);
            first = true;
            continue;
        }
        if (!first && free < kTable) ++free;
        first = false;
        w.put(code, free, false);
    }
    w.finish();
    return out;
}

} // namespace tools
