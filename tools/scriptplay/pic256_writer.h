// Writes the script player's 256-colour pictures: the bytes 1, 2, then 2
// and the raw pixels (rows from the top), or 1 and the packed member's form
// (u32 unpacked size, the long-match marker 34 12 78 56 in that variant,
// the LZSS stream). Width and height are not in the data: the script's
// resource entry gives them. Used by the tests and the sample disc; mkims
// for the shell.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/chunk/lzss_encoder.h"

namespace tools {

enum class Pic256Form { raw, packed, long_match };

Bytes write_pic256(const Bytes& pixels, Pic256Form form, const LzssOptions& options = {});

// A test picture of width x height: diagonal bands of colours 1 to 255 on
// colour 0, a frame of colour 255 and a cross of colour 0 through the
// middle (so that transparent drawing shows).
Bytes pic256_test_pixels(int width, int height);
// A palette of 768 6-bit components for it: a hue wheel over entries 1 to
// 254, 0 black and 255 white.
Bytes pic256_test_palette();

} // namespace tools
