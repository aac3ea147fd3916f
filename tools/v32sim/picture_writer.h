// Writes the flight simulator's pictures in the layouts of our video
// driver (v32sim/engine/video_driver_design.md): palette files ("PAL:"
// with one chunk of a tag), full screens ("SCR:BIN:" and its 256-colour
// layers) and bitmap sets ("BMP:INF:", "BMP:BIN:", the 256-colour layer,
// the marker chunk). Pictures come in as plain 8-bit colours, one byte a
// pixel, row by row. The commands mkpalette, mkscreen and mkbitmaps call
// the same functions.
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>
#include <vector>

namespace tools {

// ---- Palettes ----

// The payload our driver's slot 19 reads: u16 colour count n, then n x 3
// bytes of 6-bit red, green, blue (rgb: 3 to 768 bytes, a multiple of 3).
Bytes palette_payload(const Bytes& rgb);
// A "PAL:AMG:" payload in the same stored layout: the 32 words of 12-bit
// RGB (64 bytes, each word little-endian, red in bits 8-11) as the first 64
// of 22 colours' bytes, two zero bytes after them.
inline constexpr uint16_t kAmigaStoredColours = 22;
Bytes amiga_palette_payload(const Bytes& words);
// A palette file with one chunk "PAL:<tag>:" (tag of three characters).
// "AMG" takes the 64 bytes of words, every other tag 3 to 768 bytes of
// 6-bit RGB. Empty, with the error, when the input does not fit.
Bytes palette_file(const std::string& tag, const Bytes& data, std::string* error);

// ---- Full screens ----

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr uint32_t kScreenPixels = uint32_t(kScreenWidth) * kScreenHeight;

// 200 rows of 160 bytes, two pixels a byte, the left one in the high
// nibble: of each colour's low nibble ("SCR:BIN:") or high nibble
// ("SCR:VGA:").
Bytes screen_low_nibbles(const Bytes& pixels);
Bytes screen_high_nibbles(const Bytes& pixels);
// 200 rows of 40 bytes, one bit a pixel, leftmost in bit 7: set where the
// colour has bit 4 ("SCR:AMG:", whose set bit adds 16).
Bytes screen_bitplane(const Bytes& pixels);

struct ScreenLayers {
    bool vga = true;     // "SCR:VGA:"
    bool amg = false;    // "SCR:AMG:"
    uint8_t method = 1;  // of every stream: 0 stored, 1 run-length, 2 LZW
};
// A screen file: "SCR:" holding "BIN:" and the layers asked for, each a
// compressed stream. Empty, with the error, unless pixels holds 64,000
// bytes.
Bytes screen_file(const Bytes& pixels, const ScreenLayers& layers, std::string* error);

// ---- Bitmap sets ----

struct BitmapPicture {
    uint16_t width = 0, height = 0;
    Bytes pixels;  // width x height colours
};

enum class BitmapMarker { None, Rle, Scl };

struct BitmapSetOptions {
    BitmapMarker marker = BitmapMarker::None;
    // The 256-colour layer: "BMP:VGA:" (high nibbles, two a byte) when a
    // colour passes 15, or always, or never; with amg "BMP:AMG:" instead
    // (bit 4 of each colour, one bit a pixel).
    enum class Layer { Auto, Always, Never } layer = Layer::Auto;
    bool amg = false;
    uint8_t method = 2;
};
// "BMP:" holding "INF:" (u16 n, n widths, n heights), "BIN:" (each
// pixel's low nibble, a byte each, bitmap after bitmap, row by row), the
// 256-colour layer and the marker ("RLE:" or "SCL:", empty) right after
// the last pixel chunk. Empty, with the error, when a bitmap's pixels are
// not width x height or there are none.
Bytes bitmap_set_file(const std::vector<BitmapPicture>& bitmaps, const BitmapSetOptions& options,
                      std::string* error);
// Two pixels a byte in the order given, the first in the high nibble, of
// each colour's high nibble; an odd count ends with a half byte.
Bytes high_nibble_bytes(const Bytes& colours);

// ---- The panel colour set ----

// 57 bytes: the text boxes' background, then colour indices 0 to 55;
// empty unless there are 57 numbers of 0 to 255.
inline constexpr size_t PANEL_COLOUR_SET = 57;
Bytes panel_colour_set_file(const std::vector<int>& numbers);

}  // namespace tools
