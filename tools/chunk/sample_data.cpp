/*
 * Builds a buffer by appending randomly chosen kinds of blocks until the requested size is
 * reached, then cuts off the excess. Choices and contents draw on one generator seeded by the
 * caller, so adding, removing or reordering a draw changes what follows it. Of the eight equally
 * likely cases, text takes three, picture rows two, and runs, tables and noise one each.
 */
#include "tools/chunk/sample_data.h"

#include <algorithm>
#include <random>

namespace tools {

Bytes mixed_data(size_t size, uint32_t seed) {
    static const char* const words[] = {
        "station", "orbit",  "cargo", "module", "launch", "the",    "of",    "and",
        "capital", "shuttle", "dock",  "energy", "crew",   "return", "earth", "mission",
    };
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size + 4096);
    while (out.size() < size) {
        switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {  // text
            int n = 50 + int(rng() % 400);
            for (int i = 0; i < n; ++i) {
                const char* w = words[rng() % 16];
                out.insert(out.end(), w, w + std::char_traits<char>::length(w));
                out.push_back(rng() % 9 == 0 ? '\n' : ' ');
            }
            break;
        }
        case 3: {  // runs, as in pictures with flat areas
            int n = 20 + int(rng() % 200);
            // Runs are 1 to 90 bytes long, and neighbours may share a value and so merge into a
            // longer one.
            for (int i = 0; i < n; ++i) out.insert(out.end(), 1 + rng() % 90, uint8_t(rng() % 16));
            break;
        }
        case 4:
        case 5: {  // picture rows: a row that repeats with small changes
            Bytes row(320);
            for (auto& b : row) b = uint8_t(rng() % 32 + 64);
            int rows = 4 + int(rng() % 40);
            for (int r = 0; r < rows; ++r) {
                // The row keeps its earlier changes, so each copy differs from the one before in
                // at most one byte, giving long matches 320 bytes back.
                row[rng() % row.size()] = uint8_t(rng());
                out.insert(out.end(), row.begin(), row.end());
            }
            break;
        }
        case 6: {  // tables of little-endian records
            int n = 50 + int(rng() % 300);
            uint32_t v = rng() % 1000;
            for (int i = 0; i < n; ++i) {
                // Small steps keep the upper bytes nearly constant. A record takes six bytes: v =
                // 258 with i = 5 gives 02 01 00 00 01 00.
                v += rng() % 7;
                for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
                out.push_back(uint8_t(i & 3));
                out.push_back(0);
            }
            break;
        }
        default: {  // noise
            int n = 64 + int(rng() % 512);
            for (int i = 0; i < n; ++i) out.push_back(uint8_t(rng()));
            break;
        }
        }
    }
    // The last block usually overshoots and is cut, perhaps in the middle of a word or record.
    out.resize(size);
    return out;
}

} // namespace tools
