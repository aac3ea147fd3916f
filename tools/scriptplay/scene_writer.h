// Writes the script player's scene data: static-layer descriptions
// (pieces of elements, the background words), rectangle tables of the
// layers' pictures, animation-layer descriptions (animations of frames
// of 5-byte pieces, the high bits of x and y in the first byte) and
// sequence descriptions, each as the bytes of an item and as an "ext" or
// "res" line of the script assembler. Used by the tests, the fuzz seeds
// and the sample disc; mkscene for the shell.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <array>
#include <string>
#include <utility>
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

// A sequence description. The layer records are written as zeros; S and A
// give the static and animation bytes. IMD lists are written (with the 4
// bytes before them) when imd is set, as a new-format script of version
// "3" naming IMDs wants.
struct SeqAnim {
    uint16_t frame;
    int16_t animation;  // -1 hides
    int16_t x, y;
    uint8_t depth;
};
struct SeqPaletteLoad {
    uint16_t frame;
    int16_t step;
    uint16_t palette;
    uint8_t flags;  // bit 0 stepwise, bits 1-3 the fade channels
};
// A colour cycle: ranges of colours (0 to 15), each at most 16, stored at
// positions 0 to 15 as colour + 1 (0 ends a range).
struct SeqCycle {
    uint16_t frame;
    int16_t start;  // -1 stops cycling
    uint16_t periods[4];
    std::vector<uint8_t> ranges[4];
};
struct SeqSound {
    uint16_t frame;
    int16_t kind;  // 1 or 4 play, -1 stop, 3 four script bytes
    int16_t rate, value, count;
};
struct SeqImd {
    uint16_t frame;
    int16_t imd;  // -1 stop, else -2 - the name's number
    Bytes rest;   // bytes 4-15, zeros when short
};
struct CineSpec {
    bool new_format = true;
    int statics = 0, anims = 1;
    uint16_t rate = 10;
    std::vector<std::pair<uint16_t, int16_t>> backgrounds;  // frame, picture
    std::vector<SeqAnim> anim_lists[4];
    Bytes bank = Bytes(240, 0);
    std::vector<SeqPaletteLoad> palette_loads;
    std::vector<SeqCycle> cycles;
    std::vector<uint16_t> stops;
    std::vector<SeqSound> sounds;
    bool imd = false;
    std::vector<SeqImd> imd_lists[4];
};
Bytes write_sequence(const CineSpec& spec);

// A tile-map scene: the header (kind 3 a map 640 wide, kind 1 forty
// waypoints read), the cells row after row, the waypoints, the unread
// lists and records (zeros), then per map object its 100-byte action map
// and one record for each action it has, in the order given.
struct TileSound {
    int16_t map_sound = -1;  // -1 none
    uint16_t frame = 0;
    uint16_t rate = 0;  // or the speaker's frequency
    uint8_t count = 1;  // or the duration in hundredths of a second
    uint8_t kind = 0;   // 0 a sample, else the speaker
};
struct TileAction {
    uint8_t number = 0;  // the byte of the action map; FFh is none
    uint16_t layer = 0, animation = 0;
    std::vector<TileSound> sounds;
    int count = 1000;  // the entry-count byte when -128 to 127, else the entries' number (those given are written)
};
struct TileMapSpec {
    uint8_t kind = 0;
    int waypoint_count = -1;  // the count byte; -1 the waypoints' number
    uint16_t cell_width = 16;
    uint8_t cell_height = 20;
    bool staggered = false;
    uint8_t height_high = 1;  // the height word's high byte when not staggered
    Bytes cells;  // columns x rows
    std::vector<std::array<uint8_t, 3>> waypoints;  // cell x, cell y, flag
    std::vector<std::vector<TileAction>> objects;
};
Bytes write_tile_map(const TileMapSpec& spec);

// The operands of one layer load in a sequence load (or operation 16 or
// 26), as assembler items: the layer, for a static layer the background
// words, the picture count and description id, then per picture its
// rectangle-table id, width, height and picture id.
struct LayerOperands {
    int layer = 0;
    bool is_static = false;
    std::vector<uint16_t> backgrounds;
    uint16_t id = 0;
    std::vector<std::array<uint16_t, 4>> pictures;
};
std::string layer_items(const LayerOperands& l);
// The sequence load: "xop 0 ITEM ; ..." with the layers, the sound ids
// (one word each for the play entries), the picture list (new format)
// and the IMD names (with names, or a 0 count when version 3 is given).
std::string sequence_load(uint16_t item, int slot, const std::vector<LayerOperands>& layers,
                          const std::vector<uint16_t>& sound_ids, const std::vector<uint16_t>* pictures,
                          const std::vector<std::string>* imd_names);

// An assembler line holding the bytes: "ext hex ..." or "res hex ...".
std::string ext_line(const Bytes& data);
std::string res_line(const Bytes& data);

} // namespace tools
