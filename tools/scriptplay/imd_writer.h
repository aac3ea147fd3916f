// Writes the script player's IMD animations: the header, the coordinate
// table's offset, the palette, the rectangles, the frame table's offset,
// the frames part after part, then the frame table and the coordinate
// table. A part is its type byte (with 10h when it brings 16 colours of
// palette, 80h when packed in the frame LZSS, standard or long-match),
// the palette and the pixel data, or an empty part (size 0). Used by the
// tests, the fuzz seeds and the sample disc; mkimd for the shell.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/chunk/lzss_encoder.h"

#include <cstdint>
#include <vector>

namespace tools {

enum class ImdPacking { none, standard, long_match };

struct ImdPart {
    bool empty = false;
    uint8_t type = 0x02;        // without 10h and 80h: the writer sets them
    Bytes pixels;               // the pixel data as the type reads them
    Bytes palette16;            // empty, or 49 bytes: first index, 16 x RGB
    ImdPacking packing = ImdPacking::none;
    bool literals_only = false; // the LZSS stream without matches
};

struct ImdRectDef {
    int16_t x, y, width, height;
};
struct ImdCoordDef {
    int16_t x1, y1, x2, y2;
};

struct ImdSpec {
    uint16_t first_word = 0;    // anything but 0 is refused by the reader
    uint8_t version = 3;        // 2, 3, 4 (and any other for refusals)
    int16_t x = 0, y = 0;
    uint16_t width = 0, height = 0;
    Bytes palette;              // empty or 768 bytes
    std::vector<ImdRectDef> rects;
    bool frame_table = false;   // version 4 up
    bool coords = false;        // bit 15: the coordinate table
    std::vector<ImdCoordDef> coord_table;  // one a frame when coords
    std::vector<std::vector<ImdPart>> frames;
};

// The part's bytes as stored: u16 size, size + 2 bytes.
Bytes imd_part_bytes(const ImdPart& part);
Bytes write_imd(const ImdSpec& spec);
// Where each frame begins in a written file (the frame table's values).
std::vector<uint32_t> imd_frame_offsets(const ImdSpec& spec);

// Frame LZSS of the data: u16 size, the long-match words, the stream.
Bytes imd_pack(const Bytes& data, ImdPacking packing, bool literals_only = false);
// Skip/draw codes of a row: pixels equal to `skip` left as they are.
Bytes imd_run_row(const Bytes& row, int skip);
// The runs of a whole picture, rows of w.
Bytes imd_runs(const Bytes& pixels, int w, int h, int skip);

// The test animation: a box of w x h, `frames` frames of bands moving one
// column a frame; frame 0 raw whole, the others by rectangles (the box's
// left and right halves) when there are rectangles.
ImdSpec imd_test_spec(uint8_t version, int16_t x, int16_t y, uint16_t w, uint16_t h, int frames,
                      ImdPacking packing, bool palette, bool frame_table, bool coords);
// The pixels of frame f of the test animation.
Bytes imd_test_pixels(int w, int h, int f);

} // namespace tools
