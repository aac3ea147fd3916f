// Compressed streams: a method byte, the 32-bit uncompressed size and the
// coded data, opened on a file at its current position (usually a chunk's
// payload) or on a block of memory, and read in requests of any size with
// seeking. Up to 100 streams are open at a time. Methods: 0 stored,
// 1 run-length, 2 LZW, 3 LZHUF. v32sim's build of the library (the target
// chunk_v32, built with CS_WITHOUT_LZHUF) knows methods 0 to 2 only.
#pragma once
#include "chunk/services.h"

#include <cstdint>

inline constexpr int CS_MAX_STREAMS = 100;
inline constexpr uint32_t CS_FAIL = 0xFFFFFFFFu;  // -1 from cs_size and cs_seek
inline constexpr uint32_t CS_HEADER_BYTES = 5;
inline constexpr int CS_BUFFER_BYTES = 128;

enum : uint8_t { CS_STORED = 0, CS_RLE = 1, CS_LZW = 2, CS_LZHUF = 3 };
#ifdef CS_WITHOUT_LZHUF
inline constexpr int CS_METHODS = 3;
#else
inline constexpr int CS_METHODS = 4;
#endif

// At the start of every stream (5 bytes: method, then the size little-endian).
struct CodecStreamHeader {
    uint8_t method;
    uint32_t size;
};

inline constexpr uint8_t CS_FLAG_METHOD = 0x1F;
inline constexpr uint8_t CS_FLAG_FILE = 0x20;
inline constexpr uint8_t CS_FLAG_READ = 0x40;

// One open stream.
struct CodecStream {
    uint8_t* buffer;         // the group that overflowed a request
    void* work;              // the method's work memory, or null
    FileHandle file;         // the source: a file handle ...
    const uint8_t* memory;   // ... or the stream's method byte in memory
    uint32_t consumed;       // bytes of the stream used, header included
    uint32_t end;            // the enclosing length given at open
    uint32_t size;           // uncompressed size from the header
    uint32_t delivered;      // the stream position
    uint8_t fill;
    uint8_t read;
    uint32_t start;          // file position of the method byte
    uint8_t flags;
    // A file stream's coded bytes are read ahead in blocks. Between
    // requests the file stands where a reader of single bytes would have
    // left it (start + consumed): another reader of the file (the chunk
    // reader's position checks) sees no difference.
    uint8_t* ahead;          // the block (host memory), or null: no read-ahead
    uint32_t ahead_start;    // the stream offset (as consumed counts) of its first byte
    uint32_t ahead_len;      // the bytes it holds
    int32_t parked;          // the file position left after the last request
};

// The read-ahead block of a file stream.
inline constexpr uint32_t CS_AHEAD_BYTES = 32768;

// One entry per method: buffer and work sizes, decoder and its initialiser.
// No method has an encoder; the stream side of writing lives in tools/.
// The work sizes are 32-bit: the LZW work area, with its history of recent
// output, is larger than 64 KB.
struct CodecMethod {
    uint16_t read_buffer;
    uint32_t read_work;
    uint32_t write_work;
    void (*decoder)();
    void (*encoder)();
    void (*encoder_init)();
    void (*decoder_init)();
};
extern const CodecMethod cs_methods[CS_METHODS];

// Shared work area: while set, streams that need work memory use it (and
// closing them does not free it). It must hold at least CS_LZW_WORK_BYTES.
extern void* cs_shared_work;

int cs_open(int method, FileHandle handle, const char* mode, uint32_t length);
int cs_open_memory(int method, const uint8_t* source, const char* mode, uint32_t length);
int32_t cs_read(int stream, void* dest, uint32_t count);
uint32_t cs_size(int stream);
uint32_t cs_seek(int stream, int32_t offset, int origin);
int cs_rewind(int stream);
int cs_close(int stream);

// ---- For the decoders: the working state of the current request. ----

extern CodecStream* cs_cur;       // the stream being served
extern uint8_t* cs_dest;          // where delivered bytes go
extern uint32_t cs_wanted;        // bytes the request still wants
extern bool cs_deliver;           // clear while a seek passes over data

int cs_read_byte_file();
uint32_t cs_read_raw(uint8_t* buffer, uint32_t n);
// The coded bytes at hand from the stream's position, up to *end: at least
// want of them where the stream has them (a file stream refills its block
// first; want at most CS_AHEAD_BYTES / 2). In place for a memory stream.
// The caller uses them by moving consumed on.
const uint8_t* cs_input(uint32_t want, const uint8_t** end);

// The next coded byte, or -1 at the end of the data.
inline int cs_read_byte() {
    CodecStream* s = cs_cur;
    if (s->consumed >= s->end) return -1;
    if (!(s->flags & CS_FLAG_FILE)) return s->memory[s->consumed++];
    return cs_read_byte_file();
}

// The delivery steps: each delivers a whole group and says continue (true),
// or puts the group into the stream buffer and says stop.
inline bool cs_put_byte(uint8_t b) {
    if (cs_wanted >= 1) {
        if (cs_deliver) *cs_dest++ = b;
        --cs_wanted;
        return true;
    }
    if (cs_cur->fill < CS_BUFFER_BYTES) cs_cur->buffer[cs_cur->fill++] = b;
    return false;
}
bool cs_put_run(uint8_t b, uint32_t k);
bool cs_put_literals(uint32_t k);
