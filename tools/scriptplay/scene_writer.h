// Writes the script player's scene data: static-layer descriptions
// (pieces of elements, the background words), rectangle tables of the
// layers' pictures, animation-layer descriptions (animations of frames
// of 5-byte pieces, the high bits of x and y in the first byte) and
// sequence descriptions, each as the bytes of an item and as an "ext" or
// "res" line of the script assembler. Used by the tests, the fuzz seeds
// and the sample disc; mkscene for the shell.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

struct SceneElement {
    uint8_t picture = 1;  // of the layer, from 1
    uint8_t rect = 0;
    uint8_t depth = 0;
    int16_t x = 0, y = 0;
    uint8_t transparent = 0;
};
struct ScenePiece {
    uint16_t background = 0xFFFF;  // a resource picture, FFFFh none (the load writes it)
    std::vector<SceneElement> elements;
};
Bytes write_static_layer(const std::vector<ScenePiece>& pieces);

struct SceneRect {
    int16_t x1, x2, y1, y2;  // inclusive
};
Bytes write_rects(const std::vector<SceneRect>& rects);

// One piece of a frame; offsets from -512 to 511 (the s8 byte and two
// high bits).
struct AnimPiece {
    uint8_t picture = 1;  // from 1, at most 15
    uint8_t piece = 0;
    int16_t dx = 0, dy = 0;
};
struct SceneAnimation {
    uint16_t first = 0;
    int16_t x = 0, y = 0, step_x = 0, step_y = 0;
    uint8_t transparent = 0;
    std::vector<std::vector<AnimPiece>> frames;  // each frame at least one piece
};
Bytes write_anim_layer(const std::vector<SceneAnimation>& animations);
// The first byte of a piece and its offset byte for one axis.
void anim_offset(int16_t v, uint8_t* low, uint8_t* high);

// An assembler line holding the bytes: "ext hex ..." or "res hex ...".
std::string ext_line(const Bytes& data);
std::string res_line(const Bytes& data);

} // namespace tools
