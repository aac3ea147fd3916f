// Our own GDR driver files and the drivers built into the program that
// they name. The drivers were machine code once; ours are native, and a
// driver file is the header the loader expects followed by a record of
// ours. The layout, once (offsets in bytes, little-endian):
//
//   00h   2  version: 4
//   02h  44  11 far entries (offset, segment 0); each offset names the
//            entry's stub below
//   2Eh   6  0 (the loader's near addresses)
//   34h  16  4 far entries, as above
//   44h   2  5Ah: where the loader stores the line-edge callback's offset
//   46h   2  5Ch: and its segment
//   48h   2  0 (the loader's 400)
//   4Ah   8  "NATIVE" and two NULs
//   52h   8  the name of the built-in driver, NUL-padded: LVGA, LEGA,
//            LCGA, L360 or LVESA
//   5Ah   4  the callback's word pair
//   5Eh  60  15 stubs of 4 bytes, one per entry in header order: 'E',
//            the entry number 0 to 14, 0, 0
//
// The loader binds each entry whose far address leads to a good stub to
// that entry of the named driver; anything else (an unknown name, a stub
// that is not one) stays the missing-driver routine.
//
// What the drivers draw:
//   LVGA  chained 256 colours (code 19, and memory surfaces of it): a byte
//         a pixel, rows of width bytes.
//   LVESA the same over the 64 KB banks of a VESA mode (code 24).
//   L360  unchained 256 colours (codes 20 to 23): pixel x in plane x mod 4
//         at row offset x / 4; memory surfaces keep the four planes one
//         after another.
//   LEGA  16 colours in four planes (codes 13 to 18): a bit a plane, the
//         leftmost pixel in the top bit; on the screen fills go a plane
//         group at a time through the map mask, their edge bytes through
//         the graphics controller's set/reset and bit mask; memory surfaces
//         keep the planes one after another and, with a mask, a fifth plane
//         whose set bits mark colour 0 (kept up to date by every write),
//         which transparent copies read.
//   LCGA  4 colours, 2 bits a pixel, the leftmost pixel in the top bits
//         (codes 5 and 7): the CGA's interleaved rows at B800:0000 (code
//         5); code 7 shows each pixel as two dots of the Hercules card's
//         page 1 (B800:0000, four interleaved banks of 90-byte rows), the
//         dots being the pixel's bit pair; +06h and +02h switch the card to
//         graphics and back; the 16 drawing colours become the four through
//         the colour table of +3Ch (the low bit pair of each pattern word),
//         and +22h sets the CGA's background (index 0) and palette and
//         intensity (index 1, bits 0 and 1); memory surfaces keep rows of
//         (width + 3) / 4 bytes and, with a mask, a second half with a bit
//         pair set for colour 0.
// Every driver clips each pixel it writes to its surface (diagonal lines,
// glyphs and packed pictures included). Glyph rows have the leftmost
// pixel in the top bit of their first byte; a glyph draws its set bits in
// the foreground and, in blit mode 0, its clear bits in the background. A
// transparent blit (blit mode not 0) leaves colour 0 out; so does a
// transparent packed picture.
#pragma once
#include "scriptplay/base/gdr.h"

#include <cstdint>

inline constexpr uint16_t GDR_RECORD = 0x4A;
inline constexpr uint16_t GDR_NAME = 0x52;
inline constexpr uint16_t GDR_CALLBACK = 0x5A;
inline constexpr uint16_t GDR_STUBS = 0x5E;
inline constexpr uint16_t GDR_FILE_SIZE = GDR_STUBS + 4 * GDR_ENTRY_COUNT;
inline constexpr char GDR_MAGIC[8] = {'N', 'A', 'T', 'I', 'V', 'E', 0, 0};

struct GdrNative {
    const char* name;
    GdrEntries entries;
};
// The built-in driver of that name (up to 8 characters), or null.
const GdrNative* gdr_native(const char* name);
