/*
 * Serves file requests from the C standard library and turns its failures into the set's own
 * results: -1, null or a short count. Stream handles are plain FILE pointers passed as opaque
 * values, while descriptors index a fixed table that open, read and close share. The string
 * services pass their arguments on unchecked, so the caller answers for valid pointers and enough
 * room.
 */
#include "chunk/splitter/host_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The entries are matched by position, so they must keep the field order of FileServiceSet.
// Swapping two of the same type, such as cw_strcat and cw_strcpy, would still compile.
const FileServiceSet cw_service_set = {
    cw_open,  cw_open_mode, cw_close,  cw_read,   cw_fopen,  cw_fseek,  cw_ftell,
    cw_fread, cw_fwrite,    cw_fputc,  cw_rewind, cw_fclose, cw_malloc, cw_free,
    cw_strcat, cw_strcpy,   cw_strchr, cw_calloc, cw_fgetc,
};

// The low-level descriptors sit on standard streams: the library itself
// never calls them; loaded driver code may. Descriptors 0 to 4 are DOS's
// standard handles, so ours start at 5.
namespace {
constexpr int kFirstFd = 5;
constexpr int kFdSlots = 20;
std::FILE* fd_table[kFdSlots];

// Descriptor 7 is slot 2; one outside 5 to 24, or one already closed, gives null.
std::FILE* fd_file(int fd) {
    if (fd < kFirstFd || fd >= kFirstFd + kFdSlots) return nullptr;
    return fd_table[fd - kFirstFd];
}
} // namespace

int cw_open(const char* name, uint16_t access) {
    if (!name) return -1;
    int slot = 0;
    while (slot < kFdSlots && fd_table[slot]) ++slot;
    if (slot == kFdSlots) return -1;

    // The "w+b" and "a+b" modes create a missing file, so the create and exclusive flags have to
    // be settled before the real open.
    std::FILE* probe = std::fopen(name, "rb");
    bool exists = probe != nullptr;
    if (probe) std::fclose(probe);
    if ((access & CW_O_CREAT) && (access & CW_O_EXCL) && exists) return -1;
    if (!exists && !(access & CW_O_CREAT)) return -1;

    const uint16_t rw = access & 3u;
    const char* mode;
    // For example, CW_O_RDWR | CW_O_CREAT gives "w+b" for a missing file but "r+b" for an existing
    // one, whose contents stay.
    if (access & CW_O_APPEND)
        mode = rw == CW_O_RDONLY ? "rb" : "a+b";
    else if (rw == CW_O_RDONLY)
        mode = "rb";
    else if ((access & CW_O_TRUNC) || !exists)
        mode = "w+b";
    else
        mode = "r+b";
    std::FILE* f = std::fopen(name, mode);
    if (!f) return -1;
    fd_table[slot] = f;
    return kFirstFd + slot;
}

// The permission mode has no meaning for a host file the tool creates.
int cw_open_mode(const char* name, uint16_t access, uint16_t mode) { return cw_open(name, access); }

int cw_close(int fd) {
    std::FILE* f = fd_file(fd);
    if (!f) return -1;
    // The slot is given up first, so the descriptor is free again even when the close reports
    // failure.
    fd_table[fd - kFirstFd] = nullptr;
    return std::fclose(f) == 0 ? 0 : -1;
}

int cw_read(int fd, void* buffer, uint16_t count) {
    std::FILE* f = fd_file(fd);
    if (!f || !buffer) return -1;
    size_t n = std::fread(buffer, 1, count, f);
    // Bytes read before an error are still returned; 0 means the end of the file or a zero count.
    if (n == 0 && std::ferror(f)) return -1;
    return int(n);
}

FileHandle cw_fopen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    return std::fopen(name, mode);
}

int cw_fseek(FileHandle h, int32_t offset, int origin) {
    if (!h) return -1;
    static constexpr int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Checked before it indexes the table, which maps 0, 1 and 2 to the host's own constants.
    if (origin < 0 || origin > 2) return -1;
    return std::fseek(static_cast<std::FILE*>(h), long(offset), whence[origin]);
}

int32_t cw_ftell(FileHandle h) {
    if (!h) return -1;
    long pos = std::ftell(static_cast<std::FILE*>(h));
    // A position the 32-bit interface cannot carry is a failure.
    if (pos < 0 || pos > 0x7FFFFFFFL) return -1;
    return int32_t(pos);
}

uint16_t cw_fread(void* buffer, uint16_t size, uint16_t count, FileHandle h) {
    if (!h || !buffer) return 0;
    // Counts whole items, not bytes; it cannot exceed count, so the cast loses nothing.
    return uint16_t(std::fread(buffer, size, count, static_cast<std::FILE*>(h)));
}

uint16_t cw_fwrite(const void* buffer, uint16_t size, uint16_t count, FileHandle h) {
    if (!h || !buffer) return 0;
    return uint16_t(std::fwrite(buffer, size, count, static_cast<std::FILE*>(h)));
}

int cw_fputc(int c, FileHandle h) {
    if (!h) return -1;
    int r = std::fputc(c, static_cast<std::FILE*>(h));
    return r == EOF ? -1 : r;
}

void cw_rewind(FileHandle h) {
    if (h) std::rewind(static_cast<std::FILE*>(h));
}

int cw_fclose(FileHandle h) {
    if (!h) return -1;
    return std::fclose(static_cast<std::FILE*>(h)) == 0 ? 0 : -1;
}

// A request for 0 bytes gets one, so null always means failure.
void* cw_malloc(uint16_t count) { return std::malloc(count ? count : 1); }
void cw_free(void* block) { std::free(block); }
char* cw_strcat(char* dest, const char* src) { return std::strcat(dest, src); }
char* cw_strcpy(char* dest, const char* src) { return std::strcpy(dest, src); }
const char* cw_strchr(const char* s, int c) { return std::strchr(s, c); }

// The product is taken in 32 bits: two 16-bit counts never wrap into a
// block smaller than asked.
void* cw_calloc(uint16_t count, uint16_t size) {
    uint32_t bytes = uint32_t(count) * uint32_t(size);
    // 255 times 257 is 65,535 and passes; 256 times 256 is 65,536 and is refused.
    if (bytes > 0xFFFFu) return nullptr;
    return std::calloc(bytes ? bytes : 1, 1);
}

int cw_fgetc(FileHandle h) {
    if (!h) return -1;
    int c = std::fgetc(static_cast<std::FILE*>(h));
    return c == EOF ? -1 : c;
}
