// The files of the introduction program intro, made by our builders:
// go's archive PRESENT.STK, the archive DISK.STK with what the later
// stages read (the control centre's pictures and scenes, the launch film
// DEC1.SEQ, the samples, DEMO.POS, the station's and the landing's worlds
// with their models, the cockpit taba.cmp, the slide show's backdrop, the
// songs), the four satellite films and DECOL.CND beside it, the picture
// pack ORV.256 with go's entries and the intro's palettes, and HIST.256
// with the 32 slides.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/orv/model3d_builder.h"
#include "tools/orv/orv_formats.h"

#include <string>
#include <utility>
#include <vector>

namespace tools {

// The members of DISK.STK; demo_pos is the text of DEMO.POS.
std::vector<std::pair<std::string, Bytes>> intro_disk_members(const std::string& demo_pos);
Bytes intro_disk_archive(const std::string& demo_pos);
// The films of the computer screens and the launch, files of their own
// beside the archive: a film on a hard disk is read a block at a time
// while it plays, and the launch's DECOL.CND stays open while CHH.SND
// loads from the archive, which has one member open at a time.
std::vector<std::pair<std::string, Bytes>> intro_films();
// The landing's world ATER.3DW (its blocks all of PAD.3D) and that model,
// as written into DISK.STK.
World3DFile intro_landing_world();
Model3DFile intro_pad_model();
// The intro's palettes for ORV.256, beside go's.
std::vector<PackEntry> intro_pack_entries();
// HIST.256: the slides, each 320 x 160.
Bytes intro_slide_pack();

// Everything intro reads written into folder.
bool write_intro_files(const std::string& folder, const std::string& demo_pos, std::string* error);

}  // namespace tools
