// mktrig [OUT | --check FILE]: writes the 3D engine's sine and cosine
// header (orv/engine3d/trig_table.h), or fails when FILE differs from it.
// Entry i is 16384 cos(i degrees) truncated toward zero, worked out in
// integers: pi and the cosines in 2^-60 fixed point (an error far below
// 10^-9, while no irrational entry lies within 0.002 of an integer), the
// entries that are exact integers taken as such; then the engine's own
// values at 60, 120 and 240.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using i128 = __int128;
constexpr int kBits = 60;
constexpr i128 kOne = i128(1) << kBits;

// atan(1 / k) by its series.
i128 atan_inverse(int64_t k) {
    i128 sum = 0, power = kOne / k;
    const i128 k2 = i128(k) * k;
    for (int64_t n = 1; power != 0; n += 2) {
        const i128 term = power / n;
        sum += (n / 2) % 2 == 0 ? term : -term;
        power /= k2;
    }
    return sum;
}

// cos x for 0 <= x <= pi / 2 by its series.
i128 cos_fixed(i128 x) {
    i128 sum = 0, term = kOne;
    const i128 x2 = (x * x) >> kBits;
    for (int64_t n = 0; term != 0; n += 2) {
        sum += term;
        term = -((term * x2) >> kBits) / ((n + 1) * (n + 2));
    }
    return sum;
}

// 16384 cos(d degrees) truncated toward zero, for 0 <= d <= 90.
int16_t first_quadrant(int d, i128 pi) {
    const i128 scaled = cos_fixed(pi * d / 180) * 16384;
    const i128 whole = scaled >> kBits;
    const i128 frac = scaled - (whole << kBits);
    // Within 2^-30 of an integer: one of the exact entries (0 and 90; 60
    // is 8192 before the engine's own value replaces it).
    if (frac > kOne - (kOne >> 30)) return int16_t(whole + 1);
    return int16_t(whole);
}

std::string header() {
    const i128 pi = 16 * atan_inverse(5) - 4 * atan_inverse(239);
    int16_t table[360];
    for (int i = 0; i < 360; ++i) {
        const int q = i % 180;
        // cos(180 - d) = -cos d, cos(180 + d) = -cos d: truncation toward
        // zero keeps the symmetry.
        const int16_t v = q <= 90 ? first_quadrant(q, pi) : int16_t(-first_quadrant(180 - q, pi));
        table[i] = i < 180 ? v : int16_t(-v);
    }
    table[60] = 8191;
    table[120] = -8192;
    table[240] = -8191;

    std::ostringstream o;
    o << "// The cosine table of the engine in Q14: entry i is 16384 cos(i degrees)\n"
         "// truncated toward zero, made once with exact arithmetic (the angles whose\n"
         "// cosine is rational are exact); entries 60, 120 and 240 are the engine's\n"
         "// own (8191, -8192, -8191). The sine is the cosine 270 degrees on.\n"
         "// Written by tools/mktrig.\n"
         "#pragma once\n"
         "#include <cstdint>\n"
         "\n"
         "inline constexpr int16_t r3d_cos_table[360] = {\n";
    for (int i = 0; i < 360; i += 12) {
        o << "   ";
        for (int k = i; k < i + 12; ++k) o << ' ' << table[k] << ',';
        o << '\n';
    }
    o << "};\n"
         "\n"
         "struct R3dSineTable {\n"
         "    int16_t v[360];\n"
         "};\n"
         "inline constexpr R3dSineTable r3d_make_sine() {\n"
         "    R3dSineTable t{};\n"
         "    for (int i = 0; i < 360; ++i) t.v[i] = r3d_cos_table[(i + 270) % 360];\n"
         "    return t;\n"
         "}\n"
         "inline constexpr R3dSineTable r3d_sin_table = r3d_make_sine();\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string text = header();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        std::ostringstream have;
        have << in.rdbuf();
        if (have.str() == text) return 0;
        std::fprintf(stderr, "mktrig: %s is not the table mktrig writes\n", argv[2]);
        return 1;
    }
    if (argc > 2) {
        std::fprintf(stderr, "usage: mktrig [OUT | --check FILE]\n");
        return 2;
    }
    if (argc == 1) {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    return out ? 0 : 1;
}
