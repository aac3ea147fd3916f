// Builds the flight simulator's video driver file "vmcode.ovl": a chunk
// "OVL:" holding one chunk per driver tag, each payload a compressed
// stream of one of our driver images (v32sim/engine/video_driver_design.md).
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

// Header, table and marks, then the 64,000-byte back page.
inline constexpr uint32_t kVmcodeImageBytes = 336 + 64000;

// An image naming one of our built-in drivers ("vga256", "recorder"),
// bytes long (the rest zero); its size field says bytes, cut to 65,535.
Bytes vmcode_image(const std::string& driver, uint32_t bytes = kVmcodeImageBytes);

struct VmcodeEntry {
    std::string tag;     // four characters: "VGA:"
    std::string driver;  // the built-in driver the image names
    uint32_t bytes = kVmcodeImageBytes;
    uint8_t method = 1;  // of the stream: 0 stored, 1 run-length, 2 LZW
};

Bytes vmcode_file(const std::vector<VmcodeEntry>& entries);
// The file the build writes: the 256-colour driver under "VGA:" and
// "MCG:", the recording driver under "EVG:".
std::vector<VmcodeEntry> vmcode_default();

} // namespace tools
