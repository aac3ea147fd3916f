// The control centre's screen data beside the play program's, all our
// own: the loading bay's background BACKFI.CCC and its sprite set NAVLD,
// the dialogs' frame scene CPTCHX, the station drawings STAT1 (a sprite
// set with the two pointers and a scene of one station a level), the
// orbit screen's scene SAT1, the texts with NOTFOUND_, the palettes
// CPTCHX.PAL and FDSTAT.PAL and the bay's tune. Used by the tests and
// the test program's disc.
#pragma once
#include "tools/orv/play_data.h"

#include <vector>

namespace tools {

// The hub's loading-bay picture, 320 x 200, a byte a pixel.
Bytes hub_backfi_pixels();
// ZEDODERI.STR: the play program's texts and NOTFOUND_0001.
Bytes hub_text_file();
// Where part i of STAT1.DEC's object for a level stands.
struct HubPart {
    int16_t x, y;
};
HubPart hub_station_part(int level, int i);
inline constexpr int kHubStationParts = 5;

// The play program's members with the hub's added or put in their place.
std::vector<PlayFile> hub_members();
std::vector<PlayFile> hub_palettes();
// DISK.STK and ORV.256 made of them.
std::vector<PlayFile> hub_disc_files();

}  // namespace tools
