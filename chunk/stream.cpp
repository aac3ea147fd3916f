#include "chunk/stream.h"

#include "chunk/farmem.h"
#include "chunk/lzw.h"
#ifndef CS_WITHOUT_LZHUF
#include "chunk/lzhuf.h"
#endif

#include <cstring>
#include <new>

CodecStream* cs_cur;
uint8_t* cs_dest;
uint32_t cs_wanted;
bool cs_deliver;
void* cs_shared_work;

namespace {
CodecStream* cs_table[CS_MAX_STREAMS];

// Reached only behind the public calls, which refuse what would need a
// service while no set is bound.
const FileServiceSet& fsv() { return *file_services; }

// A file stream reads through the set; a memory stream needs it only for
// its own records (opening and closing).
bool cs_unserved(const CodecStream* s) { return !file_services && (s->flags & CS_FLAG_FILE); }

void cs_decode_stored();
void cs_decode_rle_any();

constexpr uint32_t kPassPiece = 32000;
} // namespace

const CodecMethod cs_methods[CS_METHODS] = {
    {CS_BUFFER_BYTES, 0, 0, cs_decode_stored, nullptr, nullptr, nullptr},
    {CS_BUFFER_BYTES, 0, 0, cs_decode_rle_any, nullptr, nullptr, nullptr},
    {CS_BUFFER_BYTES, CS_LZW_WORK_BYTES, 0, cs_decode_lzw, nullptr, nullptr, cs_init_lzw},
#ifndef CS_WITHOUT_LZHUF
    {CS_BUFFER_BYTES, CS_LZHUF_WORK_BYTES, 0, cs_decode_lzhuf, nullptr, nullptr,
     cs_init_lzhuf},
#endif
};

const uint8_t* cs_input(uint32_t want, const uint8_t** end) {
    CodecStream* s = cs_cur;
    if (!(s->flags & CS_FLAG_FILE)) {
        uint32_t at = s->consumed < s->end ? s->consumed : s->end;
        *end = s->memory + s->end;
        return s->memory + at;
    }
    if (!s->ahead) {
        *end = nullptr;
        return nullptr;
    }
    // A position past the block (bytes counted at the end of the file):
    // nothing of it is left.
    if (s->consumed < s->ahead_start || s->consumed > s->ahead_start + s->ahead_len) {
        s->ahead_start = s->consumed;
        s->ahead_len = 0;
    }
    uint32_t used = s->consumed - s->ahead_start;
    uint32_t have = s->ahead_len - used;
    const uint32_t block_end = s->ahead_start + s->ahead_len;
    const uint32_t left = s->end > block_end ? s->end - block_end : 0;
    if (have < want && left > 0) {
        // The rest moves to the front and the block is filled whole, never
        // past the stream's end.
        std::memmove(s->ahead, s->ahead + used, have);
        s->ahead_start = s->consumed;
        uint32_t room = CS_AHEAD_BYTES - have;
        if (room > left) room = left;
        uint16_t got = fsv().fread(s->ahead + have, 1, uint16_t(room), s->file);
        s->ahead_len = have + got;
        used = 0;
        have = s->ahead_len;
    }
    *end = s->ahead + used + have;
    return s->ahead + used;
}

int cs_read_byte_file() {
    CodecStream* s = cs_cur;
    const uint8_t* e;
    const uint8_t* p = cs_input(1, &e);
    ++s->consumed;
    if (!p) return fsv().fgetc(s->file);
    return p < e ? *p : -1;
}

uint32_t cs_read_raw(uint8_t* buffer, uint32_t n) {
    CodecStream* s = cs_cur;
    uint32_t left = s->end > s->consumed ? s->end - s->consumed : 0;
    if (n > left) n = left;
    if (n == 0) return 0;
    if (!(s->flags & CS_FLAG_FILE)) {
        std::memcpy(buffer, s->memory + s->consumed, n);
        s->consumed += n;
        return n;
    }
    if (s->ahead) {
        uint32_t done = 0;
        while (done < n) {
            const uint8_t* e;
            const uint8_t* p = cs_input(n - done < CS_AHEAD_BYTES / 2 ? n - done : CS_AHEAD_BYTES / 2, &e);
            uint32_t k = uint32_t(e - p) < n - done ? uint32_t(e - p) : n - done;
            if (k == 0) break;
            std::memcpy(buffer + done, p, k);
            s->consumed += k;
            done += k;
        }
        return done;
    }
    uint32_t done = 0;
    while (done < n) {
        uint32_t piece = n - done > 0xFFFFu ? 0xFFFFu : n - done;
        uint16_t got = fsv().fread(buffer + done, 1, uint16_t(piece), s->file);
        done += got;
        if (got < piece) break;
    }
    s->consumed += done;
    return done;
}

bool cs_put_run(uint8_t b, uint32_t k) {
    if (cs_wanted >= k) {
        if (cs_deliver) {
            std::memset(cs_dest, b, k);
            cs_dest += k;
        }
        cs_wanted -= k;
        return true;
    }
    uint32_t room = uint32_t(CS_BUFFER_BYTES) - cs_cur->fill;
    if (k > room) k = room;
    std::memset(cs_cur->buffer + cs_cur->fill, b, k);
    cs_cur->fill = uint8_t(cs_cur->fill + k);
    return false;
}

bool cs_put_literals(uint32_t k) {
    if (cs_wanted >= k) {
        uint32_t got;
        if (cs_deliver) {
            got = cs_read_raw(cs_dest, k);
            cs_dest += got;
        } else {
            // Passing over reads the bytes too, so that a seek counts what
            // a read would have delivered.
            uint8_t scratch[CS_BUFFER_BYTES];
            got = cs_read_raw(scratch, k > sizeof scratch ? sizeof scratch : k);
        }
        cs_wanted -= got;
        return true;
    }
    uint32_t room = uint32_t(CS_BUFFER_BYTES) - cs_cur->fill;
    if (k > room) k = room;
    uint32_t got = cs_read_raw(cs_cur->buffer + cs_cur->fill, k);
    cs_cur->fill = uint8_t(cs_cur->fill + got);
    return false;
}

namespace {

// Stored bytes are copied in blocks; after a full request the next byte is
// read ahead into the stream's buffer, where the next request begins.
void cs_decode_stored() {
    CodecStream* s = cs_cur;
    while (cs_wanted > 0) {
        uint32_t left = s->end > s->consumed ? s->end - s->consumed : 0;
        if (left == 0) return;
        uint32_t k = cs_wanted < left ? cs_wanted : left;
        uint32_t got;
        if (cs_deliver) {
            got = cs_read_raw(cs_dest, k);
            cs_dest += got;
        } else {
            uint8_t scratch[512];
            got = cs_read_raw(scratch, k > sizeof scratch ? sizeof scratch : k);
        }
        cs_wanted -= got;
        if (got == 0) return;
    }
    int b = cs_read_byte();
    if (b >= 0) cs_put_byte(uint8_t(b));
}

void cs_decode_rle() {
    for (;;) {
        int c = cs_read_byte();
        if (c < 0) return;
        uint32_t k = uint32_t(c) & 0x7Fu;
        if (c & 0x80) {
            int b = cs_read_byte();
            if (b < 0) return;
            if (!cs_put_run(uint8_t(b), k)) return;
        } else {
            uint32_t left = cs_cur->end > cs_cur->consumed ? cs_cur->end - cs_cur->consumed : 0;
            if (!cs_put_literals(k < left ? k : left)) return;
        }
    }
}

// The same format straight from memory, with block stores.
void cs_decode_rle_memory() {
    CodecStream* s = cs_cur;
    if (s->consumed >= s->end) return;
    const uint8_t* p = s->memory + s->consumed;
    const uint8_t* e = s->memory + s->end;
    uint8_t* d = cs_dest;
    uint32_t wanted = cs_wanted;
    const bool deliver = cs_deliver;
    while (p < e) {
        uint32_t c = *p++;
        uint32_t k = c & 0x7Fu;
        if (c & 0x80u) {
            if (p >= e) break;
            uint8_t b = *p++;
            if (wanted < k) {
                std::memset(s->buffer, b, k);
                s->fill = uint8_t(k);
                break;
            }
            if (deliver) {
                std::memset(d, b, k);
                d += k;
            }
            wanted -= k;
        } else {
            if (k > uint32_t(e - p)) k = uint32_t(e - p);
            if (wanted < k) {
                std::memcpy(s->buffer, p, k);
                s->fill = uint8_t(k);
                p += k;
                break;
            }
            if (deliver) {
                std::memcpy(d, p, k);
                d += k;
            }
            p += k;
            wanted -= k;
        }
    }
    cs_dest = d;
    cs_wanted = wanted;
    s->consumed = uint32_t(p - s->memory);
}

void cs_decode_rle_any() {
    if (cs_cur->flags & CS_FLAG_FILE)
        cs_decode_rle();
    else
        cs_decode_rle_memory();
}

bool cs_mode_is_read(const char* mode) { return mode && mode[0] == 'r'; }

CodecStream* cs_stream(int stream) {
    if (stream < 0 || stream >= CS_MAX_STREAMS) return nullptr;
    return cs_table[stream];
}

void cs_select(CodecStream* s) { cs_cur = s; }

int cs_alloc_slot() {
    for (int i = 0; i < CS_MAX_STREAMS; ++i) {
        if (cs_table[i]) continue;
        void* rec = fsv().calloc(1, uint16_t(sizeof(CodecStream)));
        if (!rec) return -1;
        cs_table[i] = static_cast<CodecStream*>(rec);
        return i;
    }
    return -1;
}

bool cs_alloc_buffers(CodecStream* s, int method) {
    if (method < 0 || method >= CS_METHODS) return false;
    const CodecMethod& m = cs_methods[method];
    s->buffer = static_cast<uint8_t*>(fsv().calloc(1, m.read_buffer));
    if (!s->buffer) return false;
    if (m.read_work) {
        s->work = cs_shared_work ? cs_shared_work : fm_alloc(m.read_work, 0, 0);
        if (!s->work) return false;
    }
    return true;
}

void cs_release(int stream) {
    CodecStream* s = cs_table[stream];
    if (!s) return;
    if (s->buffer) fsv().free(s->buffer);
    delete[] s->ahead;
    if (s->work && s->work != cs_shared_work) fm_free(s->work);
    fsv().free(s);
    cs_table[stream] = nullptr;
    if (cs_cur == s) cs_cur = nullptr;
}

uint32_t get_u32le(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void cs_run_init(CodecStream* s) {
    auto init = cs_methods[s->flags & CS_FLAG_METHOD].decoder_init;
    if (init) init();
}

void cs_drain_buffer() {
    CodecStream* s = cs_cur;
    uint32_t have = uint32_t(s->fill - s->read);
    if (have == 0) return;
    uint32_t k = cs_wanted < have ? cs_wanted : have;
    if (cs_deliver) {
        std::memcpy(cs_dest, s->buffer + s->read, k);
        cs_dest += k;
    }
    s->read = uint8_t(s->read + k);
    cs_wanted -= k;
    if (s->read == s->fill) s->fill = s->read = 0;
}

// Between requests a file stream's file stands where a reader of single
// bytes would have left it; a request goes on with the block while nobody
// moved the file, and reads from where the file is otherwise, as that
// reader would.
void cs_park(CodecStream* s) {
    if (!(s->flags & CS_FLAG_FILE) || !s->ahead) return;
    uint32_t block_end = s->ahead_start + s->ahead_len;
    if (s->consumed >= s->ahead_start && s->consumed < block_end) {
        fsv().fseek(s->file, -int32_t(block_end - s->consumed), 1);
        s->parked = int32_t(s->start + s->consumed);
    } else {
        s->ahead_start = s->consumed;
        s->ahead_len = 0;
    }
}

void cs_unpark(CodecStream* s) {
    if (!(s->flags & CS_FLAG_FILE) || !s->ahead) return;
    uint32_t block_end = s->ahead_start + s->ahead_len;
    if (s->consumed < s->ahead_start || s->consumed >= block_end) return;
    if (fsv().ftell(s->file) == s->parked) {
        fsv().fseek(s->file, int32_t(block_end - s->consumed), 1);
    } else {
        s->ahead_start = s->consumed;
        s->ahead_len = 0;
    }
}

uint32_t cs_fill_request(uint32_t n) {
    CodecStream* s = cs_cur;
    cs_wanted = n;
    cs_drain_buffer();
    if (cs_wanted) cs_methods[s->flags & CS_FLAG_METHOD].decoder();
    if (cs_wanted) cs_drain_buffer();
    uint32_t served = n - cs_wanted;
    s->delivered += served;
    return served;
}

} // namespace

int cs_open(int method, FileHandle handle, const char* mode, uint32_t length) {
    if (!handle || !cs_mode_is_read(mode) || !file_services) return -1;
    int32_t start = fsv().ftell(handle);
    if (start < 0) return -1;
    int slot = cs_alloc_slot();
    if (slot < 0) return -1;
    CodecStream* s = cs_table[slot];
    s->file = handle;
    s->start = uint32_t(start);
    s->consumed = CS_HEADER_BYTES;
    s->flags = CS_FLAG_FILE;

    // The method comes from the stream; the argument is not used.
    int m = fsv().fgetc(handle);
    // Only a byte that was read is given back: at the end of the file
    // nothing was taken.
    if (m < 0) {
        cs_release(slot);
        return -1;
    }
    if (m >= CS_METHODS) {
        fsv().fseek(handle, -1, 1);
        cs_release(slot);
        return -1;
    }
    // A stream cut short inside its header, or short memory: the file is
    // put back at the method byte as well.
    uint8_t size[4];
    bool ok = cs_alloc_buffers(s, m) && fsv().fread(size, 1, 4, handle) == 4;
    if (!ok) {
        fsv().fseek(handle, int32_t(start), 0);
        cs_release(slot);
        return -1;
    }
    s->flags = uint8_t(s->flags | uint8_t(m));
    s->end = length;
    s->size = get_u32le(size);
    // The block is the host's memory, not the program's heap: the streams
    // take no more of that than they always did. Without it, bytes are
    // read one at a time.
    s->ahead = new (std::nothrow) uint8_t[CS_AHEAD_BYTES];
    s->ahead_start = s->consumed;
    s->ahead_len = 0;
    cs_select(s);
    cs_run_init(s);
    s->flags |= CS_FLAG_READ;
    return slot;
}

int cs_open_memory(int method, const uint8_t* source, const char* mode, uint32_t length) {
    // Without its five header bytes a block holds no stream.
    if (!source || !cs_mode_is_read(mode) || length < CS_HEADER_BYTES || !file_services) return -1;
    if (source[0] >= CS_METHODS) return -1;
    int slot = cs_alloc_slot();
    if (slot < 0) return -1;
    CodecStream* s = cs_table[slot];
    s->memory = source;
    s->consumed = CS_HEADER_BYTES;
    s->flags = source[0];
    if (!cs_alloc_buffers(s, source[0])) {
        cs_release(slot);
        return -1;
    }
    s->end = length;
    s->size = get_u32le(source + 1);
    cs_select(s);
    cs_run_init(s);
    s->flags |= CS_FLAG_READ;
    return slot;
}

int32_t cs_read(int stream, void* dest, uint32_t count) {
    CodecStream* s = cs_stream(stream);
    if (!s || cs_unserved(s)) return -1;
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
    if (count && !dest) return -1;
    cs_select(s);
    cs_dest = static_cast<uint8_t*>(dest);
    cs_deliver = true;
    cs_unpark(s);
    uint32_t got = cs_fill_request(count);
    cs_park(s);
    return int32_t(got);
}

uint32_t cs_size(int stream) {
    CodecStream* s = cs_stream(stream);
    return s ? s->size : CS_FAIL;
}

int cs_rewind(int stream) {
    CodecStream* s = cs_stream(stream);
    if (!s || cs_unserved(s)) return -1;
    cs_select(s);
    cs_run_init(s);
    s->consumed = CS_HEADER_BYTES;
    s->ahead_start = s->consumed;
    s->ahead_len = 0;
    if (s->flags & CS_FLAG_FILE) fsv().fseek(s->file, int32_t(s->start + CS_HEADER_BYTES), 0);
    s->delivered = 0;
    s->fill = s->read = 0;
    return 0;
}

uint32_t cs_seek(int stream, int32_t offset, int origin) {
    CodecStream* s = cs_stream(stream);
    if (!s || cs_unserved(s) || origin < 0 || origin > 2) return CS_FAIL;
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(s->delivered) : int64_t(s->size);
    int64_t target = base + offset;
    if (target == int64_t(s->delivered)) return s->delivered;
    int64_t amount;
    if (target < int64_t(s->delivered)) {
        cs_rewind(stream);
        if (target <= 0) return 0;
        amount = target;
    } else {
        int64_t stop = target < int64_t(s->size) ? target : int64_t(s->size);
        amount = stop - int64_t(s->delivered);
    }
    cs_select(s);
    cs_dest = nullptr;
    cs_deliver = false;
    cs_unpark(s);
    while (amount > 0) {
        uint32_t piece = amount > kPassPiece ? kPassPiece : uint32_t(amount);
        uint32_t got = cs_fill_request(piece);
        if (got == 0) break;
        amount -= got;
    }
    cs_park(s);
    return s->delivered;
}

int cs_close(int stream) {
    // Its records came from the set's memory and go back there: without a
    // set the stream stays open.
    if (!cs_stream(stream) || !file_services) return -1;
    cs_release(stream);
    return 0;
}
