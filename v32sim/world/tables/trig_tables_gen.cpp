// Writes trig_tables.h: the cosine, arctangent, arccosine and arcsine
// tables of the fixed-point maths, each entry the floor of the exact value.
//
//   trig_tables_gen OUT.h
//
// The values are computed in long double. Where the exact value is an
// integer (cos 0, cos 90, cos 180, asin 0 and 1, acos 0 and 1, atan 0) a
// rounding error could give the integer below it, so those points are
// known by name and written exact; every other value is irrational, and
// the generator stops if one of them lies too close to an integer for the
// floor to be certain.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const long double kPi = 3.141592653589793238462643383279502884L;

int floor_of(long double v, bool exact_point, const char* table, int i) {
    long double n = std::nearbyint(v);
    if (exact_point) {
        if (std::fabs(v - n) > 1e-12L) {
            std::fprintf(stderr, "%s[%d]: %.20Lf is not the integer expected\n", table, i, v);
            std::exit(1);
        }
        return int(n);
    }
    if (std::fabs(v - n) < 1e-9L) {
        std::fprintf(stderr, "%s[%d]: %.20Lf too close to an integer\n", table, i, v);
        std::exit(1);
    }
    return int(std::floor(v));
}

void write_table(FILE* f, const char* name, const char* what, const std::vector<int>& t) {
    std::fprintf(f, "// %s\ninline constexpr int16_t %s[%zu] = {\n", what, name, t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (i % 12 == 0) std::fputs("   ", f);
        std::fprintf(f, " %d,", t[i]);
        if (i % 12 == 11 || i + 1 == t.size()) std::fputc('\n', f);
    }
    std::fputs("};\n\n", f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trig_tables_gen OUT.h\n");
        return 2;
    }
    // Angles in 4096 steps a turn: units = radians * 2048 / pi.
    const long double units = 2048.0L / kPi;

    std::vector<int> cosine(2049), atan_t(512), acos_t(513), asin_t(513);
    for (int i = 0; i <= 2048; ++i)
        cosine[i] = floor_of(16384.0L * std::cos(i * kPi / 2048.0L), i == 0 || i == 1024 || i == 2048,
                             "cos", i);
    for (int i = 0; i < 512; ++i)
        atan_t[i] = floor_of(std::atan(i / 512.0L) * units, i == 0, "atan", i);
    for (int i = 0; i <= 512; ++i) {
        acos_t[i] = floor_of(std::acos(i / 512.0L) * units, i == 0 || i == 512, "acos", i);
        asin_t[i] = floor_of(std::asin(i / 512.0L) * units, i == 0 || i == 512, "asin", i);
    }

    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Written by trig_tables_gen (v32sim/world/tables/trig_tables_gen.cpp);\n"
               "// remake it rather than editing it.\n"
               "#pragma once\n#include <cstdint>\n\n",
               f);
    write_table(f, "fx_cos_table", "16384 cos(i pi / 2048), i = 0..2048: half a turn", cosine);
    write_table(f, "fx_atan_tab", "atan(i / 512) in 4096-a-turn units, i = 0..511", atan_t);
    write_table(f, "fx_acos_tab", "acos(i / 512) in 4096-a-turn units, i = 0..512", acos_t);
    write_table(f, "fx_asin_tab", "asin(i / 512) in 4096-a-turn units, i = 0..512", asin_t);
    return std::fclose(f) == 0 ? 0 : 1;
}
