/*
 * Opens delta films and plays them into mode 13h memory. dlt_open checks a film and leaves its
 * header, data size and any open file in globals, so a film has to be played before another is
 * opened. Both players go through play, which copies the first frame out of the data, then shows
 * the picture, adds the next differences to it and waits, frame by frame. Playing uses the film
 * up: its block is freed and its file closed.
 */
#include "orvlib/gx/delta.h"

#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/timer.h"
#include "pc/core/bus.h"
#include "pc/video/vga.h"

#include <cstring>

DeltaAnimHeader dlt_header;
int16_t dlt_handle = -1;
// For a streamed film this counts only the bytes of the first block read, not the whole file.
uint32_t dlt_data_size = 0;
uint8_t dlt_hard_disk = 0;
uint8_t dlt_path_stops_on_esc = 0;

namespace {

constexpr uint8_t kSpace = 0x39, kEsc = 0x01;

// The stream of differences: from the whole film in memory, or from the
// block buffer of a streamed one, the next block read in once a block has
// been used up. ended is set when the data runs out.
struct Stream {
    const uint8_t* data;
    uint32_t pos;    // in data (whole) or in the block (streamed)
    uint32_t valid;  // bytes of data, or of the block that were read
    bool streamed;
    bool ended = false;

    // Returns 0 at the end of the data as well as for a real zero byte, so callers must test ended
    // after each call.
    uint8_t next() {
        // Only a completely used block is refilled. A short last block leaves pos at valid, below
        // DLT_BLOCK, which ends the stream without another read.
        if (streamed && pos == DLT_BLOCK) {
            uint8_t* block = const_cast<uint8_t*>(data);
            int16_t got = file_read(dlt_handle, block, uint16_t(DLT_BLOCK));
            valid = got > 0 ? uint32_t(got) : 0;
            pos = 0;
        }
        if (pos >= valid) {
            ended = true;
            return 0;
        }
        return data[pos++];
    }
};

// One frame's differences onto the frame buffer; false when the stream
// ended before the frame did.
bool apply(Stream& s, uint8_t* frame, uint32_t pixels) {
    uint32_t p = 0;
    while (p < pixels) {
        const uint8_t b = s.next();
        if (s.ended) return false;
        // A non-zero byte is added to the pixel modulo 256: 250 plus 10 gives 4.
        if (b) {
            frame[p] = uint8_t(frame[p] + b);
            ++p;
            continue;
        }
        const uint8_t c = s.next();
        if (s.ended) return false;
        // After a zero byte comes a count of unchanged pixels: 05h skips 5, while 81h 2Ch skips 1
        // * 256 + 44 = 300. A skip past the last pixel just ends the frame.
        if (c < 0x80) {
            p += c;
        } else {
            const uint8_t d = s.next();
            if (s.ended) return false;
            p += uint32_t(c - 0x80) * 256 + d;
        }
    }
    return true;
}

// The frame at (x, y) in mode 13h's memory, its rows cut at the screen's
// four edges.
void show(const uint8_t* frame, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    // left and right bound the visible columns within the frame. With width 50, x = -10 gives
    // 10..50 and x = 300 gives 0..20; a frame wholly off either side gives right <= left.
    int32_t left = x < 0 ? -x : 0;
    int32_t right = int32_t(width);
    if (x + right > 320) right = 320 - x;
    if (right <= left) return;
    for (uint32_t r = 0; r < height; ++r) {
        const int32_t sy = y + int32_t(r);
        if (sy < 0) continue;
        if (sy >= 200) break;
        pc::video_write(0xA0000u + uint32_t(sy) * 320u + uint32_t(x + left), frame + r * width + uint32_t(left),
                        uint32_t(right - left));
    }
}

void forget_file() {
    if (dlt_handle >= 0) file_close(dlt_handle);
    dlt_handle = -1;
}

// Returns 1 when a key stopped the film, otherwise 0, even if the frame buffer could not be
// allocated.
int16_t play(uint8_t* data, int16_t x, int16_t y, const int16_t* xs, const int16_t* ys, int16_t length,
             int16_t fps, int16_t palette, bool esc) {
    if (!data) return 0;
    const uint32_t width = dlt_header.width, height = dlt_header.height, pixels = width * height;
    int16_t result = 0;
    uint8_t* frame = pixels ? static_cast<uint8_t*>(mem_alloc(int32_t(pixels))) : nullptr;
    if (frame || !pixels) {
        if (pixels) memcpy(frame, data + DLT_FIRST_FRAME, pixels);
        // The open handle, not dlt_hard_disk, decides streaming here. The first refill overwrites
        // the block, so the first frame must already be copied out.
        Stream s{data, DLT_FIRST_FRAME + pixels, dlt_data_size, dlt_handle >= 0};
        tmr_set_fps(fps);
        for (uint16_t i = 0; i < dlt_header.frames; ++i) {
            if (kbd_keys[kSpace] || (esc && kbd_keys[kEsc])) {
                result = 1;
                break;
            }
            if (i == 0 && palette) {
                for (int e = 0; e < 256; ++e) {
                    const uint8_t* c = dlt_header.palette + e * 3;
                    // The VGA palette registers take 6-bit components, so an entry with a larger
                    // value is skipped and that colour stays as it was.
                    if (c[0] >= 64 || c[1] >= 64 || c[2] >= 64) continue;
                    pc::outb(0x3C8, uint8_t(e));
                    pc::outb(0x3C9, c[0]);
                    pc::outb(0x3C9, c[1]);
                    pc::outb(0x3C9, c[2]);
                }
            }
            if (!xs) {
                show(frame, x, y, width, height);
            } else if (length > 0) {
                const uint16_t at = i < uint16_t(length) ? i : uint16_t(length - 1);
                show(frame, xs[at], ys[at], width, height);
            }
            // Decoding before the wait lets its time count towards the current frame. When the
            // stream ends early, the picture on show still gets its wait.
            const bool more = apply(s, frame, pixels);
            tmr_wait_frame();
            if (!more) break;
        }
    }
    if (frame) mem_free(frame);
    forget_file();
    mem_free(data);
    return result;
}

}  // namespace

uint8_t* dlt_open(const char* name) {
    // Closes the file of a streamed film that was opened but never played.
    forget_file();
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!dlt_hard_disk) {
        data = file_load(name);
        if (!data) return nullptr;
        size = file_loaded_size > 0 ? uint32_t(file_loaded_size) : 0;
    } else {
        int16_t h = file_open(name, FILE_READ);
        if (h < 0) return nullptr;
        dlt_handle = h;
        data = static_cast<uint8_t*>(mem_alloc(int32_t(DLT_BLOCK)));
        if (!data) {
            forget_file();
            return nullptr;
        }
        int16_t got = file_read(h, data, uint16_t(DLT_BLOCK));
        size = got > 0 ? uint32_t(got) : 0;
    }
    memset(&dlt_header, 0, sizeof dlt_header);
    memcpy(&dlt_header, data, size < DLT_HEADER ? size : DLT_HEADER);
    const uint32_t pixels = uint32_t(dlt_header.width) * dlt_header.height;
    const bool marked = size >= DLT_HEADER && dlt_header.marker[0] == 0xFF && dlt_header.marker[1] == 0xFF;
    // A streamed first frame must lie wholly in the first block: 4096 + 12288 is exactly 16384.
    const bool fits = pixels <= DLT_MAX_PIXELS && (!dlt_hard_disk || pixels <= DLT_MAX_STREAMED) &&
                      size >= DLT_FIRST_FRAME + pixels;
    if (!marked || !fits) {
        forget_file();
        mem_free(data);
        return nullptr;
    }
    dlt_data_size = size;
    return data;
}

int16_t dlt_play(uint8_t* data, int16_t x, int16_t y, int16_t fps, int16_t palette) {
    return play(data, x, y, nullptr, nullptr, 0, fps, palette, true);
}

int16_t dlt_play_path(uint8_t* data, const int16_t* xs, const int16_t* ys, int16_t length, int16_t fps,
                      int16_t palette) {
    return play(data, 0, 0, xs, ys, length, fps, palette, dlt_path_stops_on_esc != 0);
}
