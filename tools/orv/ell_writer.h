// ELL.DAT, the orbit screen's point tables: an X table of 8,000 bytes, then
// a Y table of 8,000 bytes, each holding 5 orbits x 400 points of s16
// screen coordinates, orbit-major (point p of orbit k at byte 800 k + 2 p;
// the second half of each table is not used). The
// screen subtracts 12 from every Y after loading, so the tables hold the
// map's rows plus 12. Used by the tests and the sample disc; mkell for the
// shell.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline constexpr int kEllOrbits = 5;
inline constexpr int kEllPoints = 400;
inline constexpr size_t kEllTable = 8000;
inline constexpr size_t kEllSize = 2 * kEllTable;

// An orbit's points on the screen: x and y of point p.
struct EllOrbit {
    std::array<int16_t, kEllPoints> x{}, y{};
};

// An ellipse round (cx, cy) with radii rx and ry, point 0 at its right end
// and the points going round clockwise on the screen (y down).
EllOrbit ell_ellipse(int cx, int cy, int rx, int ry);
// The sample disc's five orbits round the Earth in the map's middle.
std::vector<EllOrbit> sample_ell_orbits();
// The file from five orbits given in map rows (12 is added to each y).
Bytes build_ell(const std::vector<EllOrbit>& orbits);
// A table given as text: 400 lines "x y" (blanks or commas between them)
// into an orbit; false with a message for a bad table.
bool ell_parse_table(const std::string& text, EllOrbit* orbit, std::string* error);

}  // namespace tools
