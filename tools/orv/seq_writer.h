// .SEQ sequences: the scene and animation names (13-byte slots), the frame
// rate, the scene events and the four sprite tracks. Used by the tests and
// the sample disc; mkseq for the shell.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <array>
#include <string>
#include <vector>

namespace tools {

struct SeqSceneEventSpec {
    uint16_t frame;
    int16_t object;  // flat over the scenes' objects; -1 blank (or the end)
};
struct SeqTrackEventSpec {
    uint16_t start_frame;
    int16_t animation;  // flat over the files' animations; -1 ends the sprite
    int16_t x, y;
    int16_t depth;      // 0..9
};
struct SeqSpec {
    std::vector<std::string> scenes;      // with their extension, 12 characters at most
    std::vector<std::string> animations;
    uint16_t frame_rate = 12;
    std::vector<SeqSceneEventSpec> events;
    std::array<std::vector<SeqTrackEventSpec>, 4> tracks;
    // The stored count bytes when they are to disagree with the names
    // (a damaged file); -1: the names' counts minus 1.
    int last_scene = -1;
    int last_animation = -1;
};
Bytes build_seq(const SeqSpec& seq);

}  // namespace tools
