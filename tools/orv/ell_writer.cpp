/*
 * Makes orbit points from an ellipse or from text and packs them into the file's X and Y tables.
 * Points stay in map rows until build_ell adds the 12.
 */
#include "tools/orv/ell_writer.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tools {

EllOrbit ell_ellipse(int cx, int cy, int rx, int ry) {
    EllOrbit o;
    const double pi = std::acos(-1.0);
    for (int p = 0; p < kEllPoints; ++p) {
        // A step is 0.9 degrees; y grows downward, so point 100 is the lowest, at (cx, cy + ry).
        const double a = 2 * pi * p / kEllPoints;
        o.x[p] = int16_t(std::lround(cx + rx * std::cos(a)));
        o.y[p] = int16_t(std::lround(cy + ry * std::sin(a)));
    }
    return o;
}

std::vector<EllOrbit> sample_ell_orbits() {
    std::vector<EllOrbit> v;
    // The widest, k = 4, has radii 140 and 74: x 20 to 300, y 8 to 156.
    for (int k = 0; k < kEllOrbits; ++k) v.push_back(ell_ellipse(160, 82, 44 + 24 * k, 22 + 13 * k));
    return v;
}

Bytes build_ell(const std::vector<EllOrbit>& orbits) {
    Bytes out;
    out.reserve(kEllSize);
    for (int table = 0; table < 2; ++table) {
        for (int k = 0; k < kEllOrbits; ++k)
            for (int p = 0; p < kEllPoints; ++p) {
                // A missing orbit is written as zeros, without the 12; orbits past the fifth are
                // dropped.
                const bool given = size_t(k) < orbits.size();
                const int v = !given ? 0 : table == 0 ? orbits[k].x[p] : orbits[k].y[p] + 12;
                out.push_back(uint8_t(v & 0xFF));
                out.push_back(uint8_t((v >> 8) & 0xFF));
            }
        // Each table has room for twice the points it holds.
        out.resize(size_t(table + 1) * kEllTable, 0);
    }
    return out;
}

bool ell_parse_table(const std::string& text, EllOrbit* orbit, std::string* error) {
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = ' ';
    std::istringstream in(t);
    for (int p = 0; p < kEllPoints; ++p) {
        long x = 0, y = 0;
        if (!(in >> x >> y)) {
            *error = "the table holds " + std::to_string(p) + " points of 400";
            return false;
        }
        // The highest y is 32755, so that adding 12 later still fits 16 bits.
        if (x < -32768 || x > 32767 || y < -32768 || y > 32767 - 12) {
            *error = "point " + std::to_string(p) + " is out of range";
            return false;
        }
        orbit->x[p] = int16_t(x);
        orbit->y[p] = int16_t(y);
    }
    // Leftover text fails the table, number or not, though the orbit is already filled by then.
    std::string rest;
    if (in >> rest) {
        *error = "the table holds more than 400 points";
        return false;
    }
    return true;
}

}  // namespace tools
