/*
 * Puts a picture in two passes, the 4-bit base and then, on a 256-colour adapter, one optional
 * layer through the high-nibble call. Both passes run through put_stream and share one buffer, and
 * the base stream is closed before the layer's is opened. A failed base pass skips the layer.
 */
#include "v32sim/engine/screen.h"

#include "chunk/chunk.h"
#include "chunk/stream.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"

namespace {

// The rows of one stream, a piece at a time: each piece read whole (a
// plane piece then expanded in place) and put. False when the stream
// ends short.
bool put_stream(int stream, uint8_t* buffer, int16_t rows, bool plane, bool high) {
    const uint32_t in_row = plane ? GR_SCREEN_PLANE_ROW : GR_SCREEN_ROW_BYTES;
    for (int16_t y = 0; y < GR_SCREEN_ROWS; y = int16_t(y + rows)) {
        // The last piece is cut to the rows left: with 128 rows a piece, the second holds 72.
        const int16_t n = y + rows > GR_SCREEN_ROWS ? int16_t(GR_SCREEN_ROWS - y) : rows;
        const uint32_t bytes = uint32_t(n) * in_row;
        if (cs_read(stream, buffer, bytes) != int32_t(bytes)) return false;
        if (plane) gr_expand_bitplane(buffer, buffer, uint16_t(bytes));
        if (high)
            gr_put_rows_high(buffer, 0, y, 320, n);
        else
            gr_put_rows4(buffer, 0, y, 320, n);
    }
    return true;
}

}  // namespace

void gr_expand_bitplane(const uint8_t* source, uint8_t* dest, uint16_t n) {
    // Going down, each write at 4i and above touches only source bytes already used. The byte 0xB4
    // becomes 0x10, 0x11, 0x01, 0x00.
    for (uint32_t i = n; i-- > 0;) {
        const uint8_t b = source[i];
        uint8_t* d = dest + 4 * i;
        // Written last to first: d[0] may be source[i] itself.
        d[3] = uint8_t((b & 0x02 ? 0x10 : 0) | (b & 0x01 ? 0x01 : 0));
        d[2] = uint8_t((b & 0x08 ? 0x10 : 0) | (b & 0x04 ? 0x01 : 0));
        d[1] = uint8_t((b & 0x20 ? 0x10 : 0) | (b & 0x10 ? 0x01 : 0));
        d[0] = uint8_t((b & 0x80 ? 0x10 : 0) | (b & 0x40 ? 0x01 : 0));
    }
}

int16_t gr_load_screen(const void* file) {
    gr_ega_write_mode();
    const bool given = chunk_is_open(file);
    FileHandle h = given ? const_cast<void*>(file) : file ? chunk_open(static_cast<const char*>(file)) : nullptr;
    if (!h) return GR_SCREEN_FAILED;
    int16_t result = GR_SCREEN_FAILED;
    int stream = -1;
    uint8_t* buffer = nullptr;
    uint16_t size = GR_SCREEN_BUFFER;
    if (chunk_find(h, "SCR:BIN:", 1) != CHUNK_FAIL) stream = cs_open(0, h, "r", chunk_length(h));
    if (stream >= 0) {
        // Halving stops at 160 bytes, since half of that would not hold a row; if that is refused
        // too, buffer stays null and the call fails.
        while (!(buffer = static_cast<uint8_t*>(sys_malloc(size))) && size / 2 >= GR_SCREEN_ROW_BYTES)
            size = uint16_t(size / 2);
    }
    // Counted in expanded rows, so a plane piece fits after growing fourfold: 20480 bytes give 128
    // rows, read as 5120 bytes.
    const int16_t rows = int16_t(size / GR_SCREEN_ROW_BYTES);
    if (buffer && put_stream(stream, buffer, rows, false, false)) result = GR_SCREEN_BASE;
    if (result && draw_state.colour256) {
        cs_close(stream);
        // Keeps the cleanup below from closing the base stream twice when no layer is opened.
        stream = -1;
        bool plane = false;
        if (chunk_find(h, "SCR:VGA:", 1) != CHUNK_FAIL) {
            result = GR_SCREEN_VGA;
        } else if (chunk_find(h, "SCR:AMG:", 1) != CHUNK_FAIL) {
            result = GR_SCREEN_AMG;
            plane = true;
        }
        if (result != GR_SCREEN_BASE) {
            stream = cs_open(0, h, "r", chunk_length(h));
            // The layer's own failures leave the base picture and the
            // result as they are.
            if (stream >= 0) put_stream(stream, buffer, rows, plane, true);
        }
    }
    if (buffer) sys_free(buffer);
    if (stream >= 0) cs_close(stream);
    if (!given) chunk_close(h);
    return result;
}
