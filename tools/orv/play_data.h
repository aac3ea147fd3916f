// The play program's data, all our own: the fonts, the text file
// ZEDODERI.STR, the sprite sets and scenes of the orbit screen, the
// computer screens, the score and the game-over screen, the burn and
// explosion animations, the films, the samples and tunes, the landing's
// files, ELL.DAT, the station view's files (view_data.h) and the picture
// pack's palettes. The members go into DISK.STK, the palettes into
// ORV.256. Used by the tests and the sample disc.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

struct PlayFile {
    std::string name;
    Bytes data;
};

// The archive's members (loose files to a test that opens no archive).
std::vector<PlayFile> play_members();
// The picture pack's palettes, by name ("SAT1.PAL").
std::vector<PlayFile> play_palettes();
// DISK.STK and ORV.256 made of them.
std::vector<PlayFile> play_disc_files();
// The same with other members in the archive.
std::vector<PlayFile> play_disc_files(const std::vector<PlayFile>& archive);

// Pieces the tests build their own fixtures with.
// A 768-byte palette: the sixteen colours of the sheets, then ramps; tint
// tells the screens' palettes apart.
Bytes play_palette(int tint);
// The screens' texts: MSG_0000 to MSG_0032, SAT_0000 to SAT_0031 (a name
// after "#J", a contract line, the deadline line with its placeholder,
// two colour commands before it), REP_, EXP_, STAT_, INVENTORY, STATUS.
Bytes play_text_file();
// Characters 32..127 of an 8 x 8 font, height rows each (a font of fewer
// than 8 rows is 7 columns wide); bold doubles the strokes.
Bytes play_font(int height, bool bold);

}  // namespace tools
