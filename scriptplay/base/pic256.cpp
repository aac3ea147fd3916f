#include "scriptplay/base/pic256.h"

#include "scriptplay/base/files.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/video.h"

#include "chunk/lzss.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <algorithm>
#include <cstring>

uint8_t pic256_on = 0;
uint8_t vid_line_buffer[VID_LINE_BUFFER];
VidPlaneRange vid_plane_ranges_of[4];

namespace {

// The row copy vid_plane_ranges prepared.
struct PlaneCopy {
    bool memory;
    bool transparent;
    uint32_t pixels;      // linear address of the surface's pixels
    uint16_t row_bytes;
    uint16_t plane_size;
    int32_t height;
    uint32_t room;        // bytes from pixels on that a plane may take
} copy;

constexpr uint32_t kWindow = 0xA0000, kWindowEnd = 0xB0000;

// The bytes that may be written from a surface's pixels on: what is left
// of a memory surface's block, or of the video window for the screen.
uint32_t room_of(const Surface* s) {
    if (s->mode & VID_MEMORY) {
        int32_t n = ram_bytes_after(pc::mem_at(s->pixels));
        if (n < 0) n = vid_surface_bytes(int16_t(s->width), int16_t(s->height), 0, int16_t(s->mode & 0x7F));
        return uint32_t(std::max<int32_t>(n, 0));
    }
    const uint32_t a = s->pixels.linear();
    return a >= kWindow && a < kWindowEnd ? kWindowEnd - a : 0;
}

// The bytes of the data that may be read, 3 header bytes included; for
// data outside the memory manager's blocks, what a picture of that size
// can take at most.
uint32_t data_bytes(const uint8_t* data, uint32_t most) {
    const int32_t n = pc::in_image(data) ? ram_bytes_after(data) : -1;
    return n < 0 ? most : uint32_t(n);
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int16_t to16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

// n bytes of a chained row at (x, y), the part inside the surface; with
// transparency the zeros are left out.
void store_chained(Surface* s, int32_t x, int32_t y, const uint8_t* bytes, int32_t n, bool transparent) {
    if (y < 0 || y >= int32_t(s->height)) return;
    int32_t a = std::max<int32_t>(x, 0), b = std::min<int32_t>(x + n, s->width);
    const uint32_t off = uint32_t(y) * s->width, room = room_of(s);
    if (off >= room) return;
    b = std::min<int32_t>(b, int32_t(std::min<uint32_t>(room - off, 0x7FFFFFFF)));
    if (b <= a) return;
    const uint8_t* from = bytes + (a - x);
    const uint32_t count = uint32_t(b - a);
    if (s->mode & VID_MEMORY) {
        uint8_t* to = pc::mem_at(s->pixels.linear() + off + uint32_t(a));
        if (!transparent) {
            memcpy(to, from, count);
        } else {
            for (uint32_t i = 0; i < count; ++i)
                if (from[i]) to[i] = from[i];
        }
        pc::charge(pc::Work::MemoryByte, count);
        return;
    }
    const uint32_t at = s->pixels.linear() + off + uint32_t(a);
    if (!transparent) {
        pc::video_write(at, from, count);
        return;
    }
    static uint8_t mask[65536];
    for (uint32_t i = 0; i < count; ++i) mask[i] = from[i] ? 0xFF : 0x00;
    pc::video_write_masked(at, from, mask, count);
}

// Row bytes of the surface's pixel columns that also lie in the line
// buffer: x into it, the rest left out.
void into_line_buffer(int32_t x, const uint8_t* bytes, int32_t n) {
    int32_t a = std::max<int32_t>(x, 0), b = std::min<int32_t>(x + n, VID_LINE_BUFFER);
    if (b > a) memcpy(vid_line_buffer + a, bytes + (a - x), size_t(b - a));
}

}  // namespace

void vid_plane_ranges(Surface* s, int16_t x1, int16_t x2, int16_t transparent) {
    copy.memory = (s->mode & VID_MEMORY) != 0;
    copy.transparent = transparent != 0;
    copy.pixels = s->pixels.linear();
    copy.row_bytes = uint16_t(s->width / 4);
    copy.plane_size = s->plane_size;
    copy.height = s->height;
    copy.room = room_of(s);
    // Columns outside the surface and the line buffer are left out.
    const int32_t limit = std::min<int32_t>(int32_t(copy.row_bytes) * 4, VID_LINE_BUFFER);
    const int32_t a = std::max<int32_t>(x1, 0), b = std::min<int32_t>(x2, limit - 1);
    for (int p = 0; p < 4; ++p) {
        if (b < a) {
            vid_plane_ranges_of[p] = {1, 0};
            continue;
        }
        vid_plane_ranges_of[p].first = int16_t(a / 4 + (p < (a & 3) ? 1 : 0));
        vid_plane_ranges_of[p].last = int16_t(b / 4 - (p > (b & 3) ? 1 : 0));
    }
}

void vid_copy_planes(int16_t row) {
    if (row < 0 || row >= copy.height) return;
    static uint8_t bytes[VID_LINE_BUFFER / 4];
    static uint8_t mask[VID_LINE_BUFFER / 4];
    bool mapped = false;
    for (int p = 0; p < 4; ++p) {
        const VidPlaneRange r = vid_plane_ranges_of[p];
        if (r.first > r.last) continue;
        const uint32_t off = uint32_t(row) * copy.row_bytes + uint32_t(r.first);
        uint32_t n = uint32_t(r.last - r.first + 1);
        // Nothing past the surface's plane, its block or the window.
        const uint32_t base = copy.memory ? uint32_t(p) * copy.plane_size : 0;
        uint32_t end = copy.room > base ? copy.room - base : 0;
        if (copy.memory) end = std::min<uint32_t>(end, copy.plane_size);
        if (off >= end) continue;
        n = std::min(n, end - off);
        for (uint32_t k = 0; k < n; ++k) bytes[k] = vid_line_buffer[(uint32_t(r.first) + k) * 4 + uint32_t(p)];
        if (copy.memory) {
            uint8_t* to = pc::mem_at(copy.pixels + base + off);
            for (uint32_t k = 0; k < n; ++k)
                if (!copy.transparent || bytes[k]) to[k] = bytes[k];
            pc::charge(pc::Work::MemoryByte, n);
            continue;
        }
        pc::outb(0x3C4, 2);
        pc::outb(0x3C5, uint8_t(1 << p));
        mapped = true;
        if (!copy.transparent) {
            pc::video_write(copy.pixels + off, bytes, n);
        } else {
            for (uint32_t k = 0; k < n; ++k) mask[k] = bytes[k] ? 0xFF : 0x00;
            pc::video_write_masked(copy.pixels + off, bytes, mask, n);
        }
    }
    // The drivers' writes expect all four planes open.
    if (mapped) {
        pc::outb(0x3C4, 2);
        pc::outb(0x3C5, 0x0F);
    }
}

void pic256_install_hooks() {
    fio_name_hook = pic256_rename;
    vid_picture_hook = pic256_decode;
    pic256_on = 1;
}

void* pic256_rename(char* name) {
    if (!pic256_on || !name) return nullptr;
    const size_t len = strlen(name);
    if (len < 4 || strcmp(name + len - 4, ".CMP") != 0) return nullptr;
    // The first character of the file name, not of a drive or directory
    // before it; a name that is only the extension is left as it is.
    size_t first = 0;
    for (size_t i = 0; i < len; ++i)
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') first = i + 1;
    if (first >= len - 4) return nullptr;
    const char kept = name[first];
    name[first] = '2';
    memcpy(name + len - 3, "IMS", 3);
    int16_t h = fio_open(name, FIO_READ);
    if (h != -1) {
        fio_close(h);
        return nullptr;
    }
    name[first] = kept;
    h = fio_open(name, FIO_READ);
    if (h != -1) {
        fio_close(h);
        return nullptr;
    }
    memcpy(name + len - 3, "CMP", 3);
    return nullptr;
}

int16_t pic256_decode(const uint8_t* data, int16_t width, int16_t height, int16_t x, int16_t y,
                      int16_t blit_mode, Surface* s) {
    if (!data || !s) return 0;
    const uint32_t w = width > 0 ? uint32_t(width) : 0, h = height > 0 ? uint32_t(height) : 0;
    const uint32_t pixels = w * h;
    if (data_bytes(data, 3) < 3 || data[0] != 1 || data[1] != 2) return 0;
    const bool chained = (s->mode & 0x7F) == 19;
    const bool transparent = blit_mode != 0;
    if (data[2] == 2) {
        if (pixels == 0) return 1;
        // Only the rows the data hold.
        const uint32_t rows = std::min(h, (data_bytes(data, 3 + pixels) - 3) / w);
        if (rows == 0) return 1;
        if (chained && pc::in_image(data)) {
            Surface picture{uint16_t(w), uint16_t(rows), 0, 1, uint16_t(19 | VID_MEMORY), pc::far_of(data + 3), 0};
            vid_blit(&picture, s, 0, 0, int16_t(w - 1), int16_t(rows - 1), x, y, blit_mode);
            return 1;
        }
        if (!chained) vid_plane_ranges(s, x, to16(int32_t(x) + int32_t(w) - 1), blit_mode);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* row = data + 3 + r * w;
            if (chained) {
                store_chained(s, x, int32_t(y) + int32_t(r), row, int32_t(w), transparent);
            } else {
                into_line_buffer(x, row, int32_t(w));
                vid_copy_planes(to16(int32_t(y) + int32_t(r)));
            }
        }
        return 1;
    }
    if (data[2] != 1) return 0;
    auto* ring_block = static_cast<uint8_t*>(ram_alloc(PIC256_RING_BLOCK));
    if (!ring_block) return 0;
    // A valid stream of n bytes is at most 9 bytes for every 8 of them.
    const uint32_t in_len = data_bytes(data, 3 + 8 + (pixels / 8 + 1) * 9) - 3;
    const uint8_t* in = data + 3;
    uint32_t left = in_len >= 4 ? le32(in) : 0;
    uint32_t at = 4;
    LzssVariant v = LzssVariant::standard;
    if (in_len >= 8 && in[4] == 0x34 && in[5] == 0x12 && in[6] == 0x78 && in[7] == 0x56) {
        v = LzssVariant::long_match;
        at = 8;
    }
    LzssRing ring{ring_block, 0};
    lzss_preset(&ring, v, LzssPreset::below_start);
    LzssCarry carry;
    if (!chained) vid_plane_ranges(s, x, to16(int32_t(x) + int32_t(w) - 1), blit_mode);
    static uint8_t row[32768];
    // A row is finished after w bytes; the stream stops after h rows, at
    // its unpacked size or at the end of its data.
    for (uint32_t r = 0; r < h && left > 0 && at < in_len; ++r) {
        const uint32_t want = std::min(w, left);
        const LzssResult got = lzss_decode(in + at, in_len - at, row, want, v, &ring, &carry);
        at += uint32_t(got.consumed);
        left -= uint32_t(got.produced);
        const int32_t ty = int32_t(y) + int32_t(r);
        if (chained) {
            store_chained(s, x, ty, row, int32_t(got.produced), transparent);
        } else if (got.produced == w) {
            into_line_buffer(x, row, int32_t(w));
            vid_copy_planes(to16(ty));
        }
        if (got.produced < want) break;
    }
    ram_free(ring_block);
    return 1;
}
