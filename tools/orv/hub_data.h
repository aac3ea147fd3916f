// The control centre's screen data beside the play program's, all our
// own: the loading bay's background BACKFI.CCC and its sprite set NAVLD,
// the dialogs' frame scene CPTCHX, the station drawings STAT1 (a sprite
// set with the two pointers and a scene of one station a level), the
// orbit screen's scene SAT1 with its picture SAT1BK, the texts with NOTFOUND_, the palettes
// CPTCHX.PAL and FDSTAT.PAL and the bay's tune; the take-off's backdrop
// SALCON3, the launch film DEC1.SEQ with its shuttle, the film DECOL.CND
// (in SALCON2.PAL's colours), the samples DECA and DECB and the DECOL
// track. Used by the tests and the test programs' drives.
#pragma once
#include "tools/orv/play_data.h"

#include <string>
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

// DATA.STR: the price tables SATEL (price, income, divisor, film a
// contract), EXPER (price, second figure an experiment) and REPAR (price,
// cost a spare part); the values each row's of hub_price().
Bytes hub_data_text();
struct HubPrices {
    int16_t sat_price, sat_income, sat_divisor, sat_film;
};
HubPrices hub_sat_prices(int n);
inline constexpr int16_t kHubExpPrice = 3000, kHubExpRow2 = 250, kHubRepPrice = 800, kHubRepCost = 40;
// 3D_POS.STR: the play program's (view_positions_text: the docking points
// of STATION, the working points of SATEL) with STATION's fourth column
// naming the module in service at the start, hub_first_module(level).
Bytes hub_positions_text();
int hub_first_module(int level);

// The information menu's files: the flag scene CHXFLAG (six flags of
// hub_flag_box's size and place, the frame sprite 7), the pointer sheet
// JPROTEC (rectangle 76), the browser's picture DATA.CMP, GENEPETI.LET,
// the index and photo texts of the five languages, all alike (a picture
// page, a text page, a page whose text is missing under a 25-character
// title) and the picture
// PIC1.CMP; the pack HIST.256 on its own.
struct HubFlagBox {
    int16_t x1, y1, x2, y2;
};
HubFlagBox hub_flag_box(int flag);
inline constexpr const char* kHubHistoryTitles[3] = {"Picture page", "Text page", "ABCDEFGHIJKLMNOPQRSTUVWXY"};
std::vector<PlayFile> hub_info_files();
Bytes hub_hist_pack();
// The flag screen's and the browser's palettes, for ORV.256.
std::vector<PlayFile> hub_info_palettes();

// The play program's members with the hub's added or put in their place.
std::vector<PlayFile> hub_members();
std::vector<PlayFile> hub_palettes();
// DISK.STK and ORV.256 made of them and of the information menu's files
// and palettes, and HIST.256 and DECOL.CND beside them.
std::vector<PlayFile> hub_disc_files();
// How a member is stored: the take-off's film stays a file beside the
// archive (it streams while the countdown and the launch film load from
// the archive, which opens one member at a time); the texts, the films
// and the bay's background stay unpacked in it (the file calls read them
// as stored).
bool hub_member_loose(const std::string& name);
bool hub_member_packed(const std::string& name);

}  // namespace tools
