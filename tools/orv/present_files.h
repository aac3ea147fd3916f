// The files of the start program go, made by our builders: its archive
// PRESENT.STK (the sun SOL.ANI over NAVEXFD2.CMP, the flight GENEA.CND,
// INTRO.SEQ with its scene and animation, the logo pictures, the
// introduction's text INTROGB.TXT, the three fonts, the sun samples and
// CHH.SND, the song ORV4_6) and the palettes and the picture LASER2 it
// reads from the picture pack ORV.256.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/orv/orv_formats.h"
#include "tools/scriptplay/stk_writer.h"

#include <string>
#include <vector>

namespace tools {

// A picture 320 wide and h high, each pixel colour(x, y); a palette of
// 256 entries from 16 colours given as 0..63 RGB (the rest a ramp of
// greys). The introduction's files are drawn with them too.
Bytes picture(int h, uint8_t (*colour)(int x, int y));
Bytes palette(const uint8_t (&sixteen)[16][3]);

// The introduction's text: a few pages in our own words.
Bytes present_intro_text();
// The members of PRESENT.STK, packed as the simulation packs them.
std::vector<std::pair<std::string, Bytes>> present_archive_members();
// A member of an archive as it is stored: packed, but a film (.CND) as
// it is, since on a hard disk the films are read from the archive a block
// at a time, which only a stored member gives.
StkMember archive_member(const std::string& name, const Bytes& data);
Bytes present_archive();
// The entries go reads from ORV.256 (NAVEXFD.PAL, LOGOFD.PAL, LASER2.PAL
// and LASER2.BIN), for a pack of its own or to join another's.
std::vector<PackEntry> present_pack_entries();

// PRESENT.STK and an ORV.256 of go's entries alone written into folder.
bool write_present_files(const std::string& folder, std::string* error);

}  // namespace tools
