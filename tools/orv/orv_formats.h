// Writers of the simulation's data files: STK members packed with the
// whole blank ring, the 256-colour picture pack (pictures as "BIN" entries
// of LZSS-packed pixels, palettes of 768 bytes), .LET fonts, .CMP
// pictures in short and long runs, .RXY rectangle lists, the set-up
// questions ALL.ASK, .ANI animations, .DEC scenes and .CND delta films.
// Used by the tests and the sample disc; mkpack, mklet, mkcmp, mkrxy,
// mkorvask, mkani, mkdec and mkcnd for the shell.
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/chunk/lzss_encoder.h"

#include <string>
#include <vector>

namespace tools {

// The simulation packs over a ring that is blanks throughout.
inline LzssOptions orv_lzss() {
    LzssOptions o;
    o.preset = LzssPreset::whole_ring;
    return o;
}
// A packed member or picture: u32 size (the pixel count for a picture),
// then the stream.
Bytes orv_pack(const Bytes& data, const LzssOptions& o = orv_lzss());
// The loading bay's background: a 24-byte header ("CCC" and the picture's
// width and height; the screen reads none of it), then the pixels packed.
Bytes build_ccc(const Bytes& pixels);

struct PackEntry {
    std::string name;  // "LOGO.BIN", "SAT1.PAL"
    Bytes data;        // written as it is
};
Bytes build_pack(const std::vector<PackEntry>& entries);

// width 1..16; glyphs of ((width - 1) / 8 + 1) x height bytes each.
Bytes build_let(uint8_t width, uint8_t height, uint8_t first, uint8_t last, const Bytes& glyphs);

// Pixels of colours 0..15, row after row; runs of up to 8 in the short
// form unless long_only, longer ones (up to 2,048) in the long form.
Bytes encode_cmp(const Bytes& pixels, bool long_only = false);

struct RxyEntry {
    int16_t x1, x2, y1, y2;
};
Bytes build_rxy(const std::vector<RxyEntry>& rects, uint16_t head = 0);

// A section of the set-up questions: its letter ('P' confirmation, 'G'
// display adapter, 'M' input device, 'S' sound), its language (0 French,
// 1 German, 2 English, 3 Spanish, 4 Italian) and its lines (code-page
// bytes, at most 79 characters for the library to read them whole).
struct SetupSection {
    char letter;
    int language;
    std::vector<std::string> lines;
};
// ALL.ASK: each section its tag line ("@", the letter, "0" + language),
// then its lines, each ended by CR LF, in the order given; then "#" and
// CR LF, left out when end_mark is false.
Bytes build_setup_ask(const std::vector<SetupSection>& sections, bool end_mark = true);
// Every section of the four screens in French and in English, as the
// sample disc holds them.
std::vector<SetupSection> sample_setup_sections();

// .ANI: animations of frames, each frame a list of sprites placed at
// offsets (-511..511) from the animation's origin. sets are the names of
// sets 1 .. S - 1 as the file holds them (with an extension, which the
// library cuts off); field 0 stays empty.
struct AniPartSpec {
    uint8_t set;  // 1..15
    uint8_t rect;
    int16_t x, y;
};
struct AniSpec {
    int16_t x, y;  // origin
    bool transparent;
    std::vector<std::vector<AniPartSpec>> frames;  // each of one part or more
    // Header bytes 32..35: where a sequence moves the animation at the end
    // of each cycle of its frames.
    int16_t step_x = 0, step_y = 0;
};
Bytes build_ani(const std::vector<std::string>& sets, const std::vector<AniSpec>& animations);
// The part's low byte and high bits of an offset.
void ani_offset(int16_t v, uint8_t* low, uint8_t* high);

// .DEC: a background picture's name (empty: none), the sets, and objects
// of parts with their depths.
struct DecPartSpec {
    uint8_t set;  // 1-based; 0 not drawn
    uint8_t rect;
    int8_t depth;
    int16_t x, y;
    uint8_t mode;
};
Bytes build_dec(const std::string& background, const std::vector<std::string>& sets,
                const std::vector<std::vector<DecPartSpec>>& objects);

// .CND: the header with its palette and marker, the first frame at 4096,
// then for each frame the difference codes that make the next one (the
// last frame's lead back to itself: a skip over the whole frame).
Bytes build_cnd(uint16_t width, uint16_t height, const Bytes& palette, const std::vector<Bytes>& frames);
// The difference codes from one frame to the next.
Bytes encode_delta(const Bytes& from, const Bytes& to);
// A film to look at: a ball bouncing over moving stripes, n frames of
// width x height, with a palette of colour ramps.
std::vector<Bytes> sample_film_frames(uint16_t width, uint16_t height, uint16_t n);
Bytes sample_film_palette();

} // namespace tools
