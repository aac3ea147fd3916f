#include "orvlib/stk.h"

#include "chunk/lzss.h"
#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "pc/dos/dos.h"

#include <cstring>

StkArchive stk_archive;
uint32_t load_extra = 0;
uint8_t* load_extra_ptr = nullptr;
int32_t stk_found_size = -1;
int32_t file_loaded_size = 0;
uint8_t* (*file_load_hook)(const char*) = nullptr;

namespace {

constexpr uint32_t kNameRoom = 128;  // 127 characters and the NUL
constexpr uint16_t kPiece = 16384;

bool soft() { return (lib_config.lib_flags & LIB_RETURN_FAILURES) != 0; }

// A missing or damaged file: null under LIB_RETURN_FAILURES, else fatal -1
// with the name (as a string, never as a format).
uint8_t* fail(const char* name) {
    if (!soft()) System_Err(-1, "%s", name);
    return nullptr;
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads count bytes whole in DOS reads of up to 65,535: false when fewer came.
bool read_all(int16_t handle, uint8_t* buffer, uint32_t count) {
    while (count) {
        uint16_t piece = count > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(count), done = 0;
        if (pc::dos::read(uint16_t(handle), buffer, piece, &done) != 0 || done != piece) return false;
        buffer += piece;
        count -= piece;
    }
    return true;
}

int32_t dos_seek(int16_t handle, int32_t offset, uint8_t whence) {
    uint32_t pos = 0;
    if (pc::dos::seek(uint16_t(handle), offset, whence, &pos) != 0) return -1;
    return int32_t(pos);
}

// The size of a DOS file from its directory entry; -1 when there is none.
int32_t dos_file_size(const char* name) {
    pc::dos::Dta dta{};
    if (pc::dos::find_first(name, 0, &dta) != 0) return -1;
    return int32_t(dta.size);
}

// The entry of that name, compared exactly over the 13 bytes of the field.
int16_t find_entry(const char* name) {
    for (uint16_t i = 0; i < stk_archive.count; ++i)
        if (strncmp(stk_archive.directory[i].name, name, sizeof(StkEntry::name)) == 0) return int16_t(i);
    return -1;
}

// A member whose data passes the end of the archive is damaged.
bool inside(const StkEntry& e) {
    return e.offset <= stk_archive.file_size && e.size <= stk_archive.file_size - e.offset;
}

bool write_mode(int16_t mode) { return (mode & (FILE_WRITE | FILE_READ_WRITE | FILE_CREATE)) != 0; }

// Set by stk_load_packed_in when a packed member was there but damaged,
// so that the loader does not go on to read its packed bytes as the file.
bool packed_damaged = false;

}  // namespace

void stk_upper(const char* name, char* out, uint32_t room) {
    uint32_t n = 0;
    for (; name[n] && n + 1 < room; ++n) {
        char c = name[n];
        out[n] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    out[n] = 0;
}

// --- Archive -----------------------------------------------------------------

void stk_open(const char* name) {
    char path[kNameRoom + 4];  // the name, ".STK" and the NUL
    stk_upper(name, path, kNameRoom);
    if (!strchr(path, '.')) strcat(path, ".STK");
    int16_t h = file_open_raw(path, FILE_READ);
    if (h < 0) {
        System_Err(-1, "%s", path);
        return;
    }
    uint8_t head[2];
    int32_t end = dos_seek(h, 0, 2);
    dos_seek(h, 0, 0);
    uint16_t count = 0;
    bool ok = end >= 2 && read_all(h, head, 2);
    if (ok) count = uint16_t(head[0] | head[1] << 8);
    // A directory longer than the file is a damaged archive, fatal as a
    // missing one is.
    ok = ok && uint32_t(count) * 22u <= uint32_t(end) - 2u;
    StkEntry* dir = nullptr;
    if (ok && count) {
        dir = static_cast<StkEntry*>(mem_alloc_perm(int32_t(count) * 22));
        ok = dir && read_all(h, reinterpret_cast<uint8_t*>(dir), uint32_t(count) * 22u);
    }
    if (!ok) {
        if (dir) mem_free(dir);
        pc::dos::close(uint16_t(h));
        System_Err(-1, "%s", path);
        return;
    }
    stk_archive = StkArchive{};
    stk_archive.handle = h;
    stk_archive.directory = dir;
    stk_archive.count = count;
    stk_archive.file_size = uint32_t(end);
    stk_close_hook = stk_close;
}

// The directory comes from the permanent heap, and a program opens its
// archive after mem_mark: mem_release has then given the block back
// before gxclose calls this. The block is freed only while it is still one
// of the heap's, so it is never freed twice.
void stk_close() {
    if (stk_archive.handle < 0) return;
    if (stk_archive.directory && mem_is_block(stk_archive.directory)) mem_free(stk_archive.directory);
    pc::dos::close(uint16_t(stk_archive.handle));
    stk_archive = StkArchive{};
}

int32_t stk_entry_size(const char* name) {
    if (stk_archive.handle < 0) return 0;
    int16_t i = find_entry(name);
    if (i < 0) return -1;
    const StkEntry& e = stk_archive.directory[i];
    if (!e.packed) {
        stk_found_size = -1;
        return int32_t(e.size);
    }
    stk_found_size = int32_t(e.size);
    // The unpacked size from the member's first 4 bytes, the archive's
    // position kept; a member too short to hold it is not there.
    if (e.size < 4 || !inside(e)) return -1;
    int32_t saved = dos_seek(stk_archive.handle, 0, 1);
    uint8_t b[4];
    dos_seek(stk_archive.handle, int32_t(e.offset), 0);
    bool ok = read_all(stk_archive.handle, b, 4);
    dos_seek(stk_archive.handle, saved, 0);
    if (!ok) return -1;
    return int32_t(get_u32(b));
}

int16_t stk_open_entry(const char* name, int16_t mode) {
    if (stk_archive.handle < 0 || stk_archive.member_open || write_mode(mode)) return -1;
    int16_t i = find_entry(name);
    if (i < 0 || !inside(stk_archive.directory[i])) return -1;
    const StkEntry& e = stk_archive.directory[i];
    stk_archive.member = i;
    stk_archive.member_open = 1;
    stk_archive.member_packed = e.packed;
    stk_archive.member_size = e.size;
    stk_archive.member_offset = e.offset;
    stk_archive.member_pos = 0;
    dos_seek(stk_archive.handle, int32_t(e.offset), 0);
    return stk_archive.handle;
}

int16_t stk_close_entry(int16_t handle) {
    if (stk_archive.handle < 0 || handle != stk_archive.handle) return 1;
    stk_archive.member_open = 0;
    stk_archive.member = -1;
    return 0;
}

int32_t stk_read(int16_t handle, void* buffer, uint16_t count) {
    if (stk_archive.handle < 0 || handle != stk_archive.handle || !stk_archive.member_open) return -2;
    // A position sought outside the member reads nothing.
    int64_t left = int64_t(stk_archive.member_size) - stk_archive.member_pos;
    if (stk_archive.member_pos < 0 || left < 0) left = 0;
    if (count > left) count = uint16_t(left);
    uint16_t done = 0;
    if (count && pc::dos::read(uint16_t(handle), buffer, count, &done) != 0) done = 0;
    stk_archive.member_pos = int32_t(uint32_t(stk_archive.member_pos) + done);
    return done;
}

// The offset counts from the member's start, from the position in it, or
// from its end: adding the member's offset to a relative seek as well
// would land in another member.
int32_t stk_seek(int16_t handle, int32_t offset, int16_t whence) {
    if (stk_archive.handle < 0 || handle != stk_archive.handle || !stk_archive.member_open) return -1;
    int64_t base = whence == 1 ? stk_archive.member_pos : whence == 2 ? int64_t(stk_archive.member_size) : 0;
    int64_t target = base + offset;
    if (target < 0) target = 0;
    int32_t pos = dos_seek(handle, int32_t(uint32_t(stk_archive.member_offset) + uint32_t(target)), 0);
    stk_archive.member_pos = int32_t(uint32_t(pos) - stk_archive.member_offset);
    return stk_archive.member_pos;
}

// --- Files -------------------------------------------------------------------

int16_t file_open_raw(const char* name, int16_t mode) {
    char path[kNameRoom];
    stk_upper(name, path, sizeof path);
    uint16_t h = 0;
    int err;
    if (mode & FILE_CREATE)
        err = pc::dos::create(path, 0, &h);
    else
        err = pc::dos::open(path, uint8_t((mode & FILE_READ_WRITE) ? 2 : (mode & FILE_WRITE) ? 1 : 0), &h);
    return err ? int16_t(-1) : int16_t(h);
}

void file_close_raw(int16_t handle) { pc::dos::close(uint16_t(handle)); }

int16_t file_read_raw(int16_t handle, void* buffer, uint16_t count) {
    uint16_t done = 0;
    if (pc::dos::read(uint16_t(handle), buffer, count, &done) != 0) return -1;
    return int16_t(done);
}

int32_t file_seek_raw(int16_t handle, int32_t offset, int16_t whence) {
    return dos_seek(handle, offset, uint8_t(whence));
}

int16_t file_open(const char* name, int16_t mode) {
    char path[kNameRoom];
    stk_upper(name, path, sizeof path);
    const bool write = write_mode(mode);
    if (lib_config.break_mode || write) {
        int16_t h = file_open_raw(path, mode);
        if (h >= 0 || write) return h;
        return stk_open_entry(path, mode);
    }
    int16_t h = stk_open_entry(path, mode);
    if (h >= 0) return h;
    return file_open_raw(path, mode);
}

void file_close(int16_t handle) {
    if (stk_archive.handle >= 0 && handle == stk_archive.handle) {
        stk_close_entry(handle);
        return;
    }
    file_close_raw(handle);
}

int16_t file_read(int16_t handle, void* buffer, uint16_t count) {
    int32_t n = stk_read(handle, buffer, count);
    if (n >= 0) return int16_t(n);
    return file_read_raw(handle, buffer, count);
}

int16_t file_write(int16_t handle, const void* buffer, uint16_t count) {
    uint16_t done = 0;
    if (pc::dos::write(uint16_t(handle), buffer, count, &done) != 0) return -1;
    return int16_t(done);
}

int32_t file_seek(int16_t handle, int32_t offset, int16_t whence) {
    int32_t p = stk_seek(handle, offset, whence);
    if (p != -1) return p;
    return file_seek_raw(handle, offset, whence);
}

int32_t file_size(const char* name) {
    char path[kNameRoom];
    stk_upper(name, path, sizeof path);
    int32_t size = -1;
    if (!lib_config.break_mode) {
        int32_t s = stk_entry_size(path);
        size = s > 0 ? s : dos_file_size(path);
    } else {
        size = dos_file_size(path);
        if (size < 0) {
            int32_t s = stk_entry_size(path);
            if (s > 0) size = s;
        }
    }
    if (size >= 0) return size;
    if (!soft()) System_Err(-1, "%s", path);
    return -1;
}

// --- Whole-file loads --------------------------------------------------------

int32_t lzss_unpack(const uint8_t* packed, uint32_t size, uint8_t* output, uint8_t* ring) {
    if (size < 4) return -1;
    uint32_t unpacked = get_u32(packed);
    LzssRing r{ring, 0};
    lzss_preset(&r, LzssVariant::standard, LzssPreset::whole_ring);
    LzssResult res = lzss_decode(packed + 4, size - 4, output, unpacked, LzssVariant::standard, &r);
    return res.produced == unpacked ? int32_t(unpacked) : -1;
}

int32_t lzss_unpack_large(const uint8_t* packed, uint32_t size, uint8_t* output) {
    if (size < 4) return -1;
    uint8_t* ring = static_cast<uint8_t*>(mem_alloc(LZSS_RING_ALLOC));
    if (!ring) return -1;
    // Below the limit the fast form; above it the same stream, which on
    // the machine needed normalised pointers and here decodes alike.
    int32_t n = lzss_unpack(packed, size, output, ring);
    mem_free(ring);
    return n;
}

uint8_t* stk_load_packed_in(const char* name, int16_t heap) {
    packed_damaged = false;
    char path[kNameRoom];
    stk_upper(name, path, sizeof path);
    if (lib_config.break_mode) {
        int16_t h = file_open_raw(path, FILE_READ);
        if (h >= 0) {
            file_close_raw(h);
            return nullptr;
        }
    }
    int32_t unpacked = stk_entry_size(path);
    if (unpacked < 0 || stk_found_size == -1 || stk_archive.handle < 0) return nullptr;
    int16_t i = find_entry(path);
    if (i < 0) return nullptr;
    const uint32_t stored = stk_archive.directory[i].size;
    int16_t h = stk_open_entry(path, FILE_READ);
    if (h < 0) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(heap ? mem_alloc_perm(unpacked + int32_t(load_extra))
                                              : mem_alloc(unpacked + int32_t(load_extra)));
    if (!out) {
        stk_close_entry(h);
        packed_damaged = true;
        return nullptr;
    }
    if (load_extra) {
        load_extra_ptr = out + unpacked;
        load_extra = 0;
    }
    // Read whole, in DOS reads of up to 65,535 bytes (a member may be
    // longer than one read takes).
    uint8_t* in = static_cast<uint8_t*>(mem_alloc(int32_t(stored)));
    bool ok = in && read_all(h, in, stored);
    stk_archive.member_pos = int32_t(stored);
    stk_close_entry(h);
    ok = ok && lzss_unpack_large(in, stored, out) == unpacked;
    if (in) mem_free(in);
    if (!ok) {
        mem_free(out);
        packed_damaged = true;
        return fail(path);
    }
    file_loaded_size = unpacked;
    return out;
}

uint8_t* stk_load_packed(const char* name) { return stk_load_packed_in(name, 0); }
uint8_t* stk_load_packed_perm(const char* name) { return stk_load_packed_in(name, 1); }

uint8_t* file_load_in(const char* name, int16_t heap) {
    char path[kNameRoom];
    stk_upper(name, path, sizeof path);
    if (heap == 0 && file_load_hook) {
        if (uint8_t* p = file_load_hook(path)) return p;
    }
    if (uint8_t* p = stk_load_packed_in(path, heap)) return p;
    if (packed_damaged) return nullptr;
    int16_t h = file_open(path, FILE_READ);
    if (h < 0) return fail(path);
    file_close(h);
    int32_t size = file_size(path);
    if (size < 0) return nullptr;
    int32_t total = size + int32_t(load_extra) + 2;
    uint8_t* block = static_cast<uint8_t*>(heap ? mem_alloc_perm(total) : mem_alloc(total));
    if (!block) return nullptr;
    if (load_extra) {
        load_extra_ptr = block + size + 2;
        load_extra = 0;
    }
    h = file_open(path, FILE_READ);
    bool ok = h >= 0;
    int32_t left = size;
    uint8_t* at = block;
    while (ok && left > 0) {
        uint16_t piece = left > kPiece ? kPiece : uint16_t(left);
        ok = uint16_t(file_read(h, at, piece)) == piece;
        at += piece;
        left -= piece;
    }
    if (h >= 0) file_close(h);
    // A file shorter than its size said (a member cut off by the end of
    // its archive, a file that changed) is damaged.
    if (!ok) {
        mem_free(block);
        return fail(path);
    }
    file_loaded_size = size;
    return block;
}

uint8_t* file_load(const char* name) { return file_load_in(name, 0); }
uint8_t* file_load_perm(const char* name) { return file_load_in(name, 1); }
