/*
 * Finds earlier copies of the bytes at a position by walking a hash chain from the newest
 * candidate to older ones. The constructor enters the blanks; the caller then enters data
 * positions in rising order, and calls find for a position before inserting it, or the position
 * would match itself. The limit passed to find must not reach past total().
 */
#include "tools/chunk/ring_matcher.h"

#include <algorithm>

namespace tools {

namespace {
constexpr int kHashBits = 15;
}

RingMatcher::RingMatcher(const Bytes& data, size_t blanks, int64_t window, int chain)
    : hist_(blanks + data.size(), ' '), blanks_(blanks), window_(window), chain_(chain),
      head_(size_t(1) << kHashBits, -1), prev_(size_t(2 * window), -1), mask_(2 * window - 1) {
    std::copy(data.begin(), data.end(), hist_.begin() + int64_t(blanks));
    for (int64_t h = 0; h < int64_t(blanks); ++h) insert(h);
}

uint32_t RingMatcher::hash(int64_t h) const {
    uint32_t v = uint32_t(hist_[size_t(h)]) | (uint32_t(hist_[size_t(h + 1)]) << 8) |
                 (uint32_t(hist_[size_t(h + 2)]) << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
}

void RingMatcher::insert(int64_t h) {
    if (h + 2 >= total()) return;
    uint32_t k = hash(h);
    // The links form a ring of 2 * window slots, and the mask picks the right slot only when
    // window is a power of two.
    prev_[size_t(h & mask_)] = head_[k];
    head_[k] = h;
}

RingMatcher::Match RingMatcher::find(int64_t pos, int limit) const {
    Match best;
    if (limit < 3 || pos + 2 >= total()) return best;
    int64_t cand = head_[hash(pos)];
    for (int tries = 0; cand >= 0 && tries < chain_; ++tries) {
        if (pos - cand > window_) break;
        int len = 0;
        while (len < limit && hist_[size_t(cand + len)] == hist_[size_t(pos + len)]) ++len;
        // Only a longer match replaces the best, so among equal lengths the nearest source wins.
        if (len > best.length) {
            best = {len, cand};
            if (len == limit) break;
        }
        int64_t next = prev_[size_t(cand & mask_)];
        // Links must lead strictly backwards; anything else would send the walk over newer
        // positions again.
        if (next >= cand) break;
        cand = next;
    }
    if (best.length < 3) best = {};
    return best;
}

} // namespace tools
