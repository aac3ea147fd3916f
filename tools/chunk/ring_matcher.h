// The hash-chain match finder the LZ packers of tools/ share: a history of
// the ring's preset blanks followed by the data, so that early matches may
// reach into the blanks, and the longest match at a position found along
// a chain of earlier positions with the same three bytes.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <cstdint>
#include <vector>

namespace tools {

class RingMatcher {
public:
    // blanks: how many blanks stand before the data; window: how far back
    // a match may start (the ring's size); chain: candidates tried.
    RingMatcher(const Bytes& data, size_t blanks, int64_t window, int chain);
    // The history index of data byte 0.
    int64_t first() const { return int64_t(blanks_); }
    int64_t total() const { return int64_t(hist_.size()); }
    struct Match {
        int length = 0;
        int64_t source = 0;  // history index
    };
    // The longest match at pos of at most limit bytes (0 when shorter than 3).
    Match find(int64_t pos, int limit) const;
    void insert(int64_t h);

private:
    uint32_t hash(int64_t h) const;
    Bytes hist_;
    size_t blanks_;
    int64_t window_;
    int chain_;
    std::vector<int64_t> head_, prev_;
    int64_t mask_;
};

} // namespace tools
