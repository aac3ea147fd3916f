/*
 * Plays IMD animations: an opened file becomes an ImdObject, its frames are decoded into the
 * object's destination surface, and rectangles of that surface are copied to the screen. imd_frame
 * reads a frame part by part into imd_frame_buffer and hands each part to imd_decode or, for a
 * mode 20 surface, to imd_decode_unchained. Packed parts usually pass through imd_unpack_buffer on
 * the way. The frame buffer must be set before imd_frame is called, or its parts are passed over
 * unread. Frames asked for in ascending order need no seek, because the object remembers which
 * frame the file stands at.
 */
#include "scriptplay/base/imd.h"

#include "scriptplay/base/fatal.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/video.h"

#include "chunk/lzss.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_process.h"
#include "pc/video/vga.h"

#include <algorithm>
#include <cstring>

// Tried first by imd_open; a null answer from it falls through to the search for an ordinary file.
ImdOpenHook imd_open_hook = nullptr;
// Holds one part at a time: the type byte, 49 palette bytes if the type has bit 10h, then the
// pixel data. The next part overwrites it.
uint8_t* imd_frame_buffer = nullptr;
// While this is null, packed parts are skipped, except those imd_decode can unpack straight into
// the surface.
uint8_t* imd_unpack_buffer = nullptr;
uint32_t imd_frame_buffer_size = 0;
uint32_t imd_unpack_buffer_size = 0;
uint16_t imd_largest_frame = 0;
uint16_t imd_largest_unpacked = 0;
// Makes copy_rect_bytes write every second row and then duplicate it downwards.
// imd_decode_unchained sets it around one call; imd_copy_rect obeys it as well, so it must not be
// left on.
uint8_t imd_double_rows = 0;
char imd_prefix[IMD_NAME_ROOM] = "";
uint8_t imd_prefix_read = 0;

namespace {

constexpr uint32_t kWindow = 0xA0000, kWindowEnd = 0xB0000;

// The frame LZSS ring: the part of it from the first position on carries
// over from one part to the next.
uint8_t ring_bytes[LZSS_RING];

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool is_library(const ImdObject* o) { return o->version == IMD_LIBRARY; }

// The object's version decides which family of file calls its handle belongs to; reading, seeking
// and closing must all choose the same way.
int32_t read_file(const ImdObject* o, void* buffer, uint16_t count) {
    return is_library(o) ? fio_dos_read(o->handle, buffer, count) : fio_read(o->handle, buffer, count);
}
void seek_file(const ImdObject* o, int32_t offset, uint8_t origin) {
    if (is_library(o))
        fio_dos_seek(o->handle, offset, origin);
    else
        fio_seek(o->handle, offset, origin);
}

// Reads exactly count bytes; false on a short read.
bool read_all(ImdObject* o, void* buffer, uint32_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // read_file takes a 16-bit count, so long reads go in pieces: 100000 bytes become three of
        // 32768 and one of 1696.
        const uint16_t piece = uint16_t(std::min<uint32_t>(count, 0x8000));
        const int32_t got = read_file(o, p, piece);
        if (got <= 0) return false;
        p += got;
        count -= uint32_t(got);
        // Counted piece by piece, so file_position still matches the file after a read that fails
        // halfway.
        o->file_position += uint32_t(got);
        // A short piece means the data ran out. Bytes are still owed here, so the answer is false,
        // though what was read stays in the buffer.
        if (got < piece) return count == 0;
    }
    return true;
}

// A memory block's bytes from p on (its surface's pixels), bounded by
// what the surface itself takes.
uint32_t memory_room(const Surface* s, uint32_t surface_bytes) {
    // A negative answer gives no block size to go by, so the surface's own size is the limit.
    const int32_t n = ram_bytes_after(pc::mem_at(s->pixels));
    return n < 0 ? surface_bytes : std::min<uint32_t>(uint32_t(n), surface_bytes);
}

// The one-byte-a-pixel destination of imd_decode: rows of its width, in a
// memory block or in the chained window.
struct ChainedDest {
    Surface* s;
    bool memory;
    uint32_t room;  // bytes from the pixels on that may be written

    explicit ChainedDest(Surface* surface) : s(surface), memory((surface->mode & VID_MEMORY) != 0) {
        const uint32_t bytes = uint32_t(s->width) * s->height;
        if (memory) {
            room = memory_room(s, bytes);
        } else {
            const uint32_t a = s->pixels.linear();
            // A surface outside the window gets no room at all, which turns each put into a no-op;
            // one inside it may not write past the window's end.
            room = a >= kWindow && a < kWindowEnd ? std::min(bytes, kWindowEnd - a) : 0;
        }
    }
    // n bytes at (x, y), the part inside the surface.
    void put(int32_t x, int32_t y, const uint8_t* bytes, int32_t n) const {
        if (y < 0 || y >= int32_t(s->height) || n <= 0) return;
        // Clips to the span a to b and moves the source start by the same amount: x = -3 and n =
        // 10 leave columns 0 to 6, taken from the fourth byte on.
        int32_t a = std::max<int32_t>(x, 0), b = std::min<int32_t>(x + n, s->width);
        if (b <= a) return;
        const uint32_t off = uint32_t(y) * s->width + uint32_t(a);
        if (off >= room) return;
        const uint32_t count = std::min<uint32_t>(uint32_t(b - a), room - off);
        const uint8_t* from = bytes + (a - x);
        if (memory) {
            memcpy(pc::mem_at(s->pixels.linear() + off), from, count);
            pc::charge(pc::Work::MemoryByte, count);
        } else {
            pc::video_write(s->pixels.linear() + off, from, count);
        }
    }
};

// One row of skip/draw codes at (x, y) of w pixels, drawn on `copies`
// rows; returns the bytes of source it took.
uint32_t run_row(const ChainedDest& d, const uint8_t* src, uint32_t len, int32_t x, int32_t y, int32_t w,
                 int copies) {
    // A code below 80h skips its value plus one pixels, leaving the old picture there; from 80h
    // on, the low seven bits plus one give the number of pixel bytes that follow. So 04h skips 5
    // pixels and 84h draws 5.
    uint32_t at = 0;
    int32_t col = 0;
    while (col < w && at < len) {
        const uint8_t c = src[at++];
        int32_t n = (c & 0x7F) + 1;
        if (c & 0x80) {
            // A run is consumed in full even where it passes the row's right edge; only the
            // drawing stops there. Otherwise the rest of the run would be read as codes.
            const int32_t have = int32_t(std::min<uint32_t>(uint32_t(n), len - at));
            const int32_t drawn = std::min(have, w - col);
            for (int k = 0; k < copies; ++k) d.put(x + col, y + k, src + at, drawn);
            pc::charge(pc::Work::PixelStep, uint64_t(drawn));
            at += uint32_t(have);
            n = have;
        }
        col += n;
    }
    // Rows have no length of their own, so the caller finds the next row by this count. A run too
    // long for its row does not carry over.
    return at;
}

// The first byte is the starting colour index and the other 48 are 16 colours of three bytes; the
// DAC advances its index by itself after each triple.
void send_palette(const uint8_t* p) {
    pc::outb(0x3C8, p[0]);
    for (int i = 1; i < 49; ++i) pc::outb(0x3C9, p[i]);
}

// The type byte's palette and packing: the pixel source and its length,
// or false when the part is skipped. `straight` is set when the data were
// unpacked into the destination itself.
struct Source {
    uint8_t type;
    const uint8_t* bytes;
    uint32_t length;
};

// Points the source at the unpacked bytes, which last until the next part is unpacked. On failure
// the source is left as it was.
bool unpack_to_buffer(const uint8_t* packed, uint32_t packed_len, Source* src) {
    if (!imd_unpack_buffer) return false;
    const int32_t got = imd_lzss_unpack(packed, packed_len, imd_unpack_buffer, imd_unpack_buffer_size);
    if (got < 0) return false;
    src->bytes = imd_unpack_buffer;
    src->length = uint32_t(got);
    return true;
}

// Plane p's byte columns between pixel columns a and b (inclusive).
void plane_columns(int32_t a, int32_t b, int p, int32_t* first, int32_t* last) {
    *first = a / 4 + (p < (a & 3) ? 1 : 0);
    *last = b / 4 - (p > (b & 3) ? 1 : 0);
}

// The rectangle copy over raw source bytes of stride src_w and src_rows
// rows.
void copy_rect_bytes(const uint8_t* src, int32_t src_w, int32_t src_rows, Surface* dst, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2, int32_t dx, int32_t dy) {
    if (x2 < x1 || y2 < y1 || src_w <= 0) return;
    const bool memory = (dst->mode & VID_MEMORY) != 0;
    const int32_t row_bytes = dst->width / 4;
    const int32_t height = dst->height;
    if (row_bytes <= 0 || height <= 0) return;
    // Room of a plane: the plane size of a memory surface (within its
    // block), the window for the screen.
    uint32_t plane_room;
    if (memory) {
        // A memory surface keeps its four planes one after another, plane_size bytes apart.
        const uint32_t block = memory_room(dst, 4u * dst->plane_size);
        plane_room = std::min<uint32_t>(dst->plane_size, block / 4);
    } else {
        const uint32_t a = dst->pixels.linear();
        plane_room = a >= kWindow && a < kWindowEnd ? kWindowEnd - a : 0;
    }
    const bool twice = imd_double_rows != 0;
    // The last column and row on the destination, inclusive. With doubled rows the height still
    // counts destination rows, so only about half as many source rows are read.
    const int32_t r = x2 - x1 + dx, b = y2 - y1 + dy;
    // The destination's columns and rows that lie inside it.
    const int32_t ca = std::max<int32_t>(dx, 0), cb = std::min<int32_t>(r, row_bytes * 4 - 1);
    // Columns are limited to whole groups of four pixels: a width of 322 gives 80 byte columns,
    // and drawing ends at pixel 319.
    if (cb < ca) return;
    static uint8_t row[1024];
    bool mapped = false;
    for (int p = 0; p < 4; ++p) {
        int32_t first, last;
        // For pixels 5 to 10, plane 0 holds only pixel 8 (byte column 2), plane 1 holds 5 and 9
        // (columns 1 and 2), and plane 3 holds only 7 (column 1).
        plane_columns(ca, cb, p, &first, &last);
        if (first > last) continue;
        const int32_t n = last - first + 1;
        if (!memory) {
            // Sequencer register 2 is the map mask; opening plane p alone keeps the other three
            // planes' bytes at the same addresses intact.
            pc::outb(0x3C4, 2);
            pc::outb(0x3C5, uint8_t(1 << p));
            mapped = true;
        }
        // j counts source rows. With doubling, dy = 10 and b = 13 write rows 10 and 12 and stop at
        // 14; rows 11 and 13 are filled in afterwards.
        for (int32_t j = 0;; ++j) {
            const int32_t ty = dy + (twice ? 2 * j : j);
            if (ty > b) break;
            const int32_t sy = y1 + j;
            // Rows outside either picture are passed over without ending the loop, so the rows
            // after them stay paired with the right source rows.
            if (ty < 0 || ty >= height || sy < 0 || sy >= src_rows) continue;
            const uint32_t off = uint32_t(ty) * uint32_t(row_bytes) + uint32_t(first);
            if (off >= plane_room) continue;
            const uint32_t count = std::min<uint32_t>(uint32_t(n), plane_room - off);
            for (uint32_t k = 0; k < count; ++k) {
                // Turns a plane's byte column back into a source column: with x1 = 0 and dx = 5,
                // byte column 1 of plane 1 is screen pixel 5 and takes source pixel 0. Columns
                // outside the source row become colour 0.
                const int32_t sx = x1 + (4 * (first + int32_t(k)) + p - dx);
                row[k] = sx >= 0 && sx < src_w ? src[uint32_t(sy) * uint32_t(src_w) + uint32_t(sx)] : 0;
            }
            if (memory) {
                memcpy(pc::mem_at(dst->pixels.linear() + uint32_t(p) * dst->plane_size + off), row, count);
                pc::charge(pc::Work::MemoryByte, count);
            } else {
                pc::video_write(dst->pixels.linear() + off, row, count);
            }
        }
    }
    if (twice) {
        // Each written row onto the one below it, over plane 0's columns:
        // through the latches, all four planes at once.
        int32_t first, last;
        plane_columns(ca, cb, 0, &first, &last);
        if (first <= last) {
            if (!memory) {
                // Graphics register 5 goes to write mode 1, where a write stores the latches
                // filled by the previous read, so one byte move carries four pixels. Bit 40h keeps
                // the 256-colour shift mode on.
                pc::outb(0x3CE, 5);
                pc::outb(0x3CF, 0x41);
                pc::outb(0x3C4, 2);
                pc::outb(0x3C5, 0x0F);
                // The map mask is already fully open here, so the closing step below need not open
                // it again.
                mapped = false;
            }
            // Only complete pairs are copied: rows 10 to 14 give two pairs, 10 onto 11 and 12 onto
            // 13, and row 14 stays single.
            const int32_t pairs = (b - dy + 1) / 2;
            for (int32_t j = 0; j < pairs; ++j) {
                const int32_t ty = dy + 2 * j;
                if (ty < 0 || ty + 1 >= height) continue;
                const uint32_t from = uint32_t(ty) * uint32_t(row_bytes) + uint32_t(first);
                const uint32_t to = from + uint32_t(row_bytes);
                if (to >= plane_room) continue;
                const uint32_t count = std::min<uint32_t>(uint32_t(last - first + 1), plane_room - to);
                if (memory) {
                    for (int p = 0; p < 4; ++p) {
                        uint8_t* base = pc::mem_at(dst->pixels.linear() + uint32_t(p) * dst->plane_size);
                        memmove(base + to, base + from, count);
                    }
                    pc::charge(pc::Work::MemoryByte, 4 * count);
                } else {
                    pc::video_copy_latched(dst->pixels.linear() + to, dst->pixels.linear() + from, count);
                }
            }
            if (!memory) {
                // Back to write mode 0; in mode 1 later pixel writes would store latch contents
                // instead of their own bytes.
                pc::outb(0x3CE, 5);
                pc::outb(0x3CF, 0x40);
            }
        }
    }
    // The drivers' writes expect all four planes open.
    if (mapped) {
        pc::outb(0x3C4, 2);
        pc::outb(0x3C5, 0x0F);
    }
}

// The palette, the packing and the pixel source of the part in the frame
// buffer; false when it is skipped.
bool part_source(uint32_t length, Source* src) {
    if (!imd_frame_buffer || length == 0) return false;
    const uint8_t* p = imd_frame_buffer;
    src->type = p[0];
    uint32_t at = 1;
    if (src->type & 0x10) {
        // Checked before the DAC is touched, so a part too short for its palette changes no
        // colours.
        if (length < at + 49) return false;
        send_palette(p + at);
        at += 49;
        // With the palette flag gone, the types can be compared directly: 92h becomes 82h and
        // still passes the whole-width test in imd_decode.
        src->type = uint8_t(src->type & ~0x10);
    }
    src->bytes = p + at;
    src->length = length - at;
    return true;
}

}  // namespace

// Packed data start with the unpacked size as a word. Returns the number of bytes produced, which
// may be less than that size, or -1 when the size word is missing or the result would not fit.
int32_t imd_lzss_unpack(const uint8_t* source, uint32_t source_len, uint8_t* destination, uint32_t room) {
    if (source_len < 2) return -1;
    const uint16_t size = le16(source);
    if (size > room) return -1;
    uint32_t at = 2;
    LzssVariant v = LzssVariant::standard;
    // These two marker words after the size select the long-match variant, and the packed data
    // then start at byte 6 instead of 2.
    if (source_len >= 6 && le16(source + 2) == 0x1234 && le16(source + 4) == 0x5678) {
        v = LzssVariant::long_match;
        at = 6;
    }
    LzssRing ring{ring_bytes, 0};
    lzss_preset(&ring, v, LzssPreset::below_start);
    const LzssResult got = lzss_decode(source + at, source_len - at, destination, size, v, &ring);
    pc::charge(pc::Work::MemoryByte, got.produced);
    return int32_t(got.produced);
}

// Returns 0 when the part was skipped and 1 otherwise; imd_frame turns the 0 into IMD_NO_DATA. A
// palette in the part is sent before the pixels are looked at, so it can take effect even when
// they are skipped.
uint8_t imd_decode(ImdObject* o, uint32_t length) {
    Source src;
    if (!part_source(length, &src)) return 0;
    Surface* d = o->destination;
    const ChainedDest dest(d);
    const int32_t x = o->x, y = o->y, w = o->width, h = o->height;
    if (src.type & 0x80) {
        const bool in_window = d->pixels.linear() >= kWindow && d->pixels.linear() < kWindowEnd;
        // The unpacker writes one unbroken run of bytes, so this works only when part and surface
        // rows are equally long, and only in memory, where no window write is needed.
        if ((src.type & 0x7F) == 2 && !in_window && w == int32_t(d->width)) {
            // A whole-width raw frame unpacks straight into the surface.
            const int64_t off = int64_t(y) * d->width + x;
            if (off < 0 || uint64_t(off) >= dest.room) return 0;
            return imd_lzss_unpack(src.bytes, src.length, pc::mem_at(d->pixels.linear() + uint32_t(off)),
                                   dest.room - uint32_t(off)) >= 0;
        }
        if (!unpack_to_buffer(src.bytes, src.length, &src)) return 0;
    }
    // Drops the packed and palette flags, leaving the low nibble (2 raw, 1 skip/draw codes) and
    // the flags 40h (bytes widened to four pixels) and 20h.
    const uint8_t t = uint8_t(src.type & 0x6F);
    const uint8_t* s = src.bytes;
    uint32_t left = src.length;
    // An empty rectangle still counts as decoded, because its palette may have been the whole
    // point of the part.
    if (w <= 0 || h <= 0) return 1;
    if (t == 2) {
        for (int32_t r = 0; r < h && left > 0; ++r) {
            const uint32_t n = std::min<uint32_t>(uint32_t(w), left);
            dest.put(x, y + r, s, int32_t(n));
            s += n;
            left -= n;
        }
    } else if (t == 1) {
        // Each row takes at least one byte of source, so the loop ends even when the codes are
        // damaged.
        for (int32_t r = 0; r < h && left > 0; ++r) {
            const uint32_t used = run_row(dest, s, left, x, y + r, w, 1);
            s += used;
            left -= used;
        }
    } else if (t == 0x42) {
        // Each source byte becomes four pixels side by side: a part 320 wide takes 80 bytes a row.
        static uint8_t quad[4 * 8192];
        const uint32_t q = uint32_t(w) / 4;
        for (int32_t r = 0; r < h && left > 0; ++r) {
            const uint32_t n = std::min(q, left);
            // Limits what is drawn to the quad buffer, while the source still advances by the full
            // row.
            const uint32_t m = std::min<uint32_t>(n, sizeof quad / 4);
            for (uint32_t k = 0; k < m; ++k) memset(quad + 4 * k, s[k], 4);
            dest.put(x, y + r, quad, int32_t(4 * m));
            s += n;
            left -= n;
        }
    } else if ((t & 0x0F) == 2) {
        // Each source row is drawn on two lines. With an odd height such as 5 the third source row
        // is drawn once, on the last line.
        for (int32_t r = 0; r < h && left > 0; r += 2) {
            const uint32_t n = std::min<uint32_t>(uint32_t(w), left);
            dest.put(x, y + r, s, int32_t(n));
            if (r + 1 < h) dest.put(x, y + r + 1, s, int32_t(n));
            s += n;
            left -= n;
        }
    } else {
        // The remaining types are skip/draw codes with every row drawn twice, or once on the last
        // line of an odd height.
        for (int32_t r = 0; r < h && left > 0; r += 2) {
            const uint32_t used = run_row(dest, s, left, x, y + r, w, r + 1 < h ? 2 : 1);
            s += used;
            left -= used;
        }
    }
    return 1;
}

// The decoder for unchained surfaces. It looks only at the flag bits of the type: once unpacked,
// the data are taken as raw pixel bytes whatever the low nibble says.
uint8_t imd_decode_unchained(ImdObject* o, uint32_t length) {
    Source src;
    if (!part_source(length, &src)) return 0;
    if ((src.type & 0x80) && !unpack_to_buffer(src.bytes, src.length, &src)) return 0;
    Surface* d = o->destination;
    const int32_t x = o->x, y = o->y, w = o->width, h = o->height;
    if (w <= 0 || h <= 0) return 1;
    const bool half = (src.type & 0x20) != 0;
    if (src.type & 0x40) {
        // Quad pixels: a byte into all four planes at once.
        const int32_t row_bytes = d->width / 4, q = w / 4, rows = half ? h / 2 : h;
        const uint32_t base = d->pixels.linear();
        const uint32_t room = base >= kWindow && base < kWindowEnd ? kWindowEnd - base : 0;
        pc::outb(0x3C4, 2);
        pc::outb(0x3C5, 0x0F);
        // Quad pixels start on a byte column, so x = 10 draws from pixel 8. With x = -8 the part
        // starts at column -2, and the first two bytes of each row are left out.
        const int32_t c0 = x / 4;
        const int32_t a = std::max<int32_t>(c0, 0), b = std::min<int32_t>(c0 + q, row_bytes);
        for (int32_t r = 0; r < rows; ++r) {
            // The row's place in the source is worked out from r, so rows clipped at the top do
            // not shift the ones below.
            const uint32_t at = uint32_t(r) * uint32_t(q);
            if (at >= src.length) break;
            const int32_t ty = y + r;
            if (ty < 0 || ty >= int32_t(d->height) || b <= a) continue;
            const uint32_t off = uint32_t(ty) * uint32_t(row_bytes) + uint32_t(a);
            if (off >= room) continue;
            const uint32_t from = at + uint32_t(a - c0);
            if (from >= src.length) continue;
            uint32_t n = std::min<uint32_t>(uint32_t(b - a), room - off);
            n = std::min(n, src.length - from);
            pc::video_write(base + off, src.bytes + from, n);
        }
        return 1;
    }
    imd_double_rows = half ? 1 : 0;
    // Only complete rows count; copy_rect_bytes leaves the destination alone for rows the data do
    // not reach.
    const int32_t src_rows = int32_t(src.length / uint32_t(w));
    copy_rect_bytes(src.bytes, w, src_rows, d, 0, 0, w - 1, h - 1, x, y);
    imd_double_rows = 0;
    return 1;
}

// Copies from a memory surface of one byte a pixel to a surface kept in four planes. The corners
// x1, y1, x2 and y2 are inclusive; a null surface or a source not in memory does nothing.
void imd_copy_rect(Surface* source, Surface* destination, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   int16_t dx, int16_t dy) {
    if (!source || !destination || !(source->mode & VID_MEMORY)) return;
    const uint32_t bytes = uint32_t(source->width) * source->height;
    const uint32_t room = memory_room(source, bytes);
    const int32_t rows = source->width ? int32_t(room / source->width) : 0;
    copy_rect_bytes(pc::mem_at(source->pixels), source->width, rows, destination, x1, y1, x2, y2, dx, dy);
}

// Reads the header and the optional sections in the order they lie in the file, then goes by
// offset to the tables. Returns null on failure; an object it returns must be given to imd_close,
// which does not free the destination surface.
ImdObject* imd_open(const char* name, Surface* destination, uint8_t palette_mode) {
    if (imd_open_hook) {
        if (ImdObject* o = imd_open_hook(name, destination, palette_mode)) return o;
    }
    // The environment is asked once, at the first open that gets this far. A value too long for
    // the buffer counts as none.
    if (!imd_prefix_read) {
        imd_prefix_read = 1;
        const char* v = pc::dos::getenv("_IMD_");
        imd_prefix[0] = '\0';
        if (v && strlen(v) < sizeof imd_prefix) strcpy(imd_prefix, v);
    }
    // The name with the prefix, then without; ".IMD" when it holds no
    // dot. A name that does not fit is not tried.
    auto attempt = [](const char* prefix, const char* n) -> int16_t {
        char full[IMD_NAME_ROOM];
        const size_t pl = strlen(prefix), nl = strlen(n);
        // A dot in the prefix counts too, so a prefix leading through the parent directory keeps
        // ".IMD" from being added.
        const bool dot = strchr(prefix, '.') || strchr(n, '.');
        if (pl + nl + (dot ? 0 : 4) + 1 > sizeof full) return -1;
        memcpy(full, prefix, pl);
        memcpy(full + pl, n, nl + 1);
        if (!dot) strcat(full, ".IMD");
        return fio_open(full, FIO_READ);
    };
    if (!name) return nullptr;
    int16_t h = -1;
    if (imd_prefix[0]) h = attempt(imd_prefix, name);
    if (h == -1) h = attempt("", name);
    if (h == -1) return nullptr;

    auto* o = static_cast<ImdObject*>(ram_alloc(int32_t(sizeof(ImdObject))));
    if (!o) {
        // There is no object yet for imd_close to work on, so the handle is closed here.
        fio_close(h);
        return nullptr;
    }
    // imd_close frees each pointer that is not null, so they must be cleared before the first
    // refusal can happen.
    memset(o, 0, sizeof *o);
    o->handle = h;
    auto refuse = [&]() -> ImdObject* {
        imd_close(o);
        return nullptr;
    };
    ImdHeader hd;
    if (!read_all(o, &hd, sizeof hd)) return refuse();
    // The version's top bit announces a table of changed areas. Its offset lies right behind the
    // header and must be taken now, before the palette; the table itself is read last.
    if (hd.version & 0x8000) {
        uint8_t b[4];
        if (!read_all(o, b, 4)) return refuse();
        o->coords_offset = le32(b);
    }
    const uint16_t version_word = hd.version;
    if (hd.zero != 0 || (version_word & 0xFF) < 2) return refuse();
    o->version = uint16_t(version_word & 0xFF);
    o->frames = hd.frames;
    o->x = hd.x;
    o->y = hd.y;
    o->width = hd.width;
    o->height = hd.height;
    o->palette_word = hd.palette_word;
    o->destination = destination;
    o->data_start = hd.data_start;
    if ((hd.palette_word & 0xFF) == 'I') {
        if (palette_mode == 0) {
            // Even an unwanted palette has to be stepped over, because the rectangle list is read
            // from wherever the file stands.
            seek_file(o, 768, 1);
            o->file_position += 768;
        } else {
            o->palette = static_cast<uint8_t*>(ram_alloc(PAL_RGB_BYTES));
            if (!o->palette || !read_all(o, o->palette, PAL_RGB_BYTES)) return refuse();
            // Mode 1 also shows the palette: the current palette borrows the file's colours for
            // one call, then gets its own pointer and the pic256_on flag back.
            if (palette_mode == 1 && pal_current) {
                const pc::FarPtr kept = pal_current->rgb;
                const uint8_t kept_on = pic256_on;
                pal_current->rgb = pc::far_of(o->palette);
                pic256_on = 1;
                vid_set_palette(pal_current);
                pal_current->rgb = kept;
                pic256_on = kept_on;
            }
        }
    }
    // Goes by the last decimal digit: versions 3, 4 and 13 carry a rectangle list, 2 and 12 do
    // not.
    if (o->version % 10 >= 3) {
        uint8_t b[2];
        if (!read_all(o, b, 2)) return refuse();
        o->rect_count = int16_t(le16(b));
        // The list goes into a fixed array in the object, so the count is checked before anything
        // is read into it.
        if (o->rect_count < 0 || o->rect_count > IMD_MAX_RECTS) return refuse();
        if (!read_all(o, o->rects, uint32_t(o->rect_count) * sizeof(ImdRect))) return refuse();
    } else {
        o->rect_count = 0;
        // Rectangle 0 is the whole frame, but the count of 0 is what makes imd_frame read a single
        // part.
        o->rects[0] = {o->x, o->y, int16_t(o->width), int16_t(o->height)};
    }
    if (o->version >= 4) {
        uint8_t b[4];
        if (!read_all(o, b, 4)) return refuse();
        const uint32_t at = le32(b);
        if (at != 0) {
            // At least one entry is allocated, so a file without frames does not ask for an empty
            // block.
            const uint32_t bytes = std::max<uint32_t>(4u * o->frames, 4);
            o->frame_table = static_cast<uint8_t*>(ram_alloc(int32_t(bytes)));
            if (!o->frame_table) return refuse();
            memset(o->frame_table, 0, bytes);
            seek_file(o, int32_t(at), 0);
            o->file_position = at;
            read_all(o, o->frame_table, 4u * o->frames);
        }
    }
    if (version_word & 0x8000) {
        // A table beyond what one block can hold refuses the file.
        const uint32_t bytes = std::max<uint32_t>(8u * o->frames, 8);
        if (bytes > uint32_t(RAM_MAX_REQUEST)) return refuse();
        o->coords = static_cast<ImdCoords*>(ram_alloc(int32_t(bytes)));
        if (!o->coords) return refuse();
        memset(o->coords, 0, bytes);
        seek_file(o, int32_t(o->coords_offset), 0);
        read_all(o, o->coords, 8u * o->frames);
    }
    // Leaves the file at frame 0, so an imd_frame call for frame 0 that follows needs no seek.
    seek_file(o, int32_t(o->data_start), 0);
    o->current_frame = 0;
    o->file_position = o->data_start;
    // The unpacked frame plus 500 bytes of slack: 320 by 200 gives 64500.
    imd_largest_frame = imd_largest_unpacked = uint16_t(uint32_t(o->width) * o->height + 500);
    return o;
}

void imd_close(ImdObject* o) {
    if (!o) return;
    if (o->handle != -1) {
        if (is_library(o))
            fio_dos_close(o->handle);
        else
            fio_close(o->handle);
    }
    if (o->coords) ram_free(o->coords);
    if (o->palette) ram_free(o->palette);
    if (o->frame_table) ram_free(o->frame_table);
    ram_free(o);
}

// Returns status flags, with the type bytes of the parts read or'ed in, or IMD_NONE for a frame
// that does not exist or cannot be reached.
uint16_t imd_frame(ImdObject* o, int16_t n) {
    if (!o) return IMD_NONE;
    if (n < 0 || n >= int32_t(o->frames)) return IMD_NONE;
    uint16_t status = 0;
    const bool library = is_library(o);
    // A library's table has 6-byte entries, with the frame's offset from byte 2 on; an ordinary
    // file's table has plain 4-byte offsets.
    const uint8_t* entry = library && o->frame_table ? o->frame_table + 6u * uint16_t(n) : nullptr;
    if (library) {
        status = IMD_FROM_LIBRARY;
        // A zero second byte means there is nothing to read for this frame; the first byte goes
        // back to the caller in the low byte of the result.
        if (entry && entry[1] == 0) return uint16_t(IMD_NONE | entry[0]);
    }
    if (o->current_frame != n) {
        status |= IMD_SEEKED;
        uint32_t at;
        if (entry)
            at = le32(entry + 2);
        else if (n == 0)
            at = o->data_start;
        else if (o->frame_table && !library)
            at = le32(o->frame_table + 4u * uint16_t(n));
        else {
            // Without a table only frame 0 can be sought, since later frames have no fixed length;
            // the others can be reached only by playing up to them.
            System_Err(100, "Image innaccessible IMD %d", n);
            return IMD_NONE;
        }
        o->current_frame = n;
        seek_file(o, int32_t(at), 0);
        o->file_position = at;
    }
    // Frame 0 is stored whole even in files with rectangles; later frames have one part for each
    // rectangle.
    const bool parts = n != 0 && o->rect_count > 0;
    const int16_t count = parts ? o->rect_count : 1;
    // The decoders take their position and size from the object, so each rectangle is put there in
    // turn and the frame's own values are restored after the loop.
    const int16_t bx = o->x, by = o->y;
    const uint16_t bw = o->width, bh = o->height;
    if (parts) status |= IMD_RECTS;
    for (int16_t i = 0; i < count; ++i) {
        if (parts) {
            o->x = o->rects[i].x;
            o->y = o->rects[i].y;
            o->width = uint16_t(o->rects[i].width);
            o->height = uint16_t(o->rects[i].height);
        }
        uint8_t b[2];
        if (!read_all(o, b, 2)) {
            status |= IMD_NO_DATA;
            break;
        }
        const uint32_t s = le16(b);
        // An empty part is just its size word, so the next part follows at once.
        if (s == 0) {
            status |= IMD_NO_DATA;
            continue;
        }
        // The size word is two less than the number of bytes behind it: a word of 1000 means 1002
        // bytes to read.
        const uint32_t length = s + 2;
        if (!imd_frame_buffer || length > imd_frame_buffer_size) {
            // Too large for the buffer: passed over.
            seek_file(o, int32_t(length), 1);
            o->file_position += length;
            status |= IMD_NO_DATA;
            continue;
        }
        if (!read_all(o, imd_frame_buffer, length)) {
            status |= IMD_NO_DATA;
            break;
        }
        status |= imd_frame_buffer[0];
        // Without a destination the frame is still read, which keeps the file in step for the next
        // one.
        if (o->destination) {
            const uint8_t done = o->destination->mode == 20 ? imd_decode_unchained(o, length)
                                                           : imd_decode(o, length);
            if (!done) status |= IMD_NO_DATA;
        }
    }
    o->x = bx;
    o->y = by;
    o->width = bw;
    o->height = bh;
    // The file now stands behind this frame, so asking for n + 1 next goes on without a seek.
    o->current_frame = int16_t(o->current_frame + 1);
    return status;
}

// Brings the decoded frame n to the screen with its origin at (ox, oy), copying only the changed
// areas where the file tells them. It decodes nothing, so imd_frame must have run for n first.
void imd_show_frame(ImdObject* o, int16_t n, int16_t ox, int16_t oy) {
    if (!o || !o->destination) return;
    Surface* src = o->destination;
    Surface* screen = &vid_screen;
    // Frame 0 changes everything, and other versions or files without rectangles do not say what
    // changed, so the whole frame is copied.
    if (n == 0 || o->version != 3 || o->rect_count == 0) {
        imd_copy_rect(src, screen, 0, 0, int16_t(o->width - 1), int16_t(o->height - 1), ox, oy);
        return;
    }
    if (o->coords) {
        if (n < 0 || n >= int32_t(o->frames)) return;
        const ImdCoords c = o->coords[n];
        // An x1 of -1 marks a frame with no changed area.
        if (c.x1 == -1) return;
        imd_copy_rect(src, screen, c.x1, c.y1, c.x2, c.y2, int16_t(ox + c.x1), int16_t(oy + c.y1));
        return;
    }
    for (int16_t i = 0; i < o->rect_count; ++i) {
        const ImdRect r = o->rects[i];
        // Width and height become inclusive corners: x = 10 and width 20 end at column 29.
        imd_copy_rect(src, screen, r.x, r.y, int16_t(r.x + r.width - 1), int16_t(r.y + r.height - 1),
                      int16_t(ox + r.x), int16_t(oy + r.y));
    }
}

void imd_move(ImdObject* o, int16_t x, int16_t y) {
    if (!o) return;
    // Taken before o->x and o->y are overwritten at the end; the rectangles and changed areas are
    // positions on the surface and move by the same distance.
    const int16_t dx = int16_t(x - o->x), dy = int16_t(y - o->y);
    for (int16_t i = 0; i < o->rect_count && i < IMD_MAX_RECTS; ++i) {
        o->rects[i].x = int16_t(o->rects[i].x + dx);
        o->rects[i].y = int16_t(o->rects[i].y + dy);
    }
    if (o->coords) {
        for (uint16_t i = 0; i < o->frames; ++i) {
            ImdCoords& c = o->coords[i];
            // The -1 marker must not be shifted, or imd_show_frame would take the entry for a real
            // area.
            if (c.x1 == -1) continue;
            c.x1 = int16_t(c.x1 + dx);
            c.x2 = int16_t(c.x2 + dx);
            c.y1 = int16_t(c.y1 + dy);
            c.y2 = int16_t(c.y2 + dy);
        }
    }
    o->x = x;
    o->y = y;
}
