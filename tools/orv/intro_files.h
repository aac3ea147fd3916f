// The files of the introduction program intro, made by our builders:
// go's archive PRESENT.STK, the archive DISK.STK with what the later
// stages read (the control centre's pictures and scenes, the four
// satellite films, the launch film DEC1.SEQ and DECOL.CND, the samples,
// DEMO.POS, the station's and the landing's worlds with their models, the
// cockpit taba.cmp, the slide show's backdrop, the songs), the picture
// pack ORV.256 with go's entries and the intro's palettes, and HIST.256
// with the 32 slides.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/orv/orv_formats.h"

#include <string>
#include <utility>
#include <vector>

namespace tools {

// The members of DISK.STK; demo_pos is the text of DEMO.POS.
std::vector<std::pair<std::string, Bytes>> intro_disk_members(const std::string& demo_pos);
// The intro's palettes for ORV.256, beside go's.
std::vector<PackEntry> intro_pack_entries();
// HIST.256: the slides, each 320 x 160.
Bytes intro_slide_pack();

// Everything intro reads written into folder.
bool write_intro_files(const std::string& folder, const std::string& demo_pos, std::string* error);

}  // namespace tools
