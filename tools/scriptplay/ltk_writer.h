// Writes the script player's animation libraries: NAME.LTK (the entry
// count, then each animation's 36-byte entry and its frames + 1 frame
// entries) and NAME.ITK (each animation's palette, then its frames stored
// as in an IMD file). The animations come as IMD descriptions (one
// rectangle at most). Used by the tests, the fuzz seeds and the sample
// disc; mkltk for the shell.
#pragma once
#include "tools/scriptplay/imd_writer.h"

#include <string>

namespace tools {

struct LtkAnimation {
    std::string name;  // cut to 8 characters, upper-cased
    ImdSpec film;      // frames, box, palette, rectangle; the rest unused
};

struct LtkFiles {
    Bytes ltk, itk;
};

LtkFiles write_ltk(const std::vector<LtkAnimation>& animations);

} // namespace tools
