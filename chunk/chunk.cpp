#include "chunk/chunk.h"

#include <cstring>

namespace {
ChunkFileState chunk_files[CHUNK_FILES];
ChunkFileState chunk_backup;  // one search at a time, across all files

// Reached only behind the public calls, which refuse to run while no set
// is bound (a null set is nothing to call through).
const FileServiceSet& fsv() { return *file_services; }

uint32_t get_u32le(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void chunk_reset(ChunkFileState* s) {
    uint32_t file_end = s->level_end[0];
    FileHandle h = s->handle;
    std::memset(s, 0, sizeof *s);
    s->handle = h;
    s->level_end[0] = file_end;
    fsv().rewind(h);
}

uint32_t chunk_restore_after_miss(ChunkFileState* s) {
    *s = chunk_backup;
    fsv().fseek(s->handle, int32_t(s->position), 0);
    return CHUNK_FAIL;
}

bool is_leaf(const ChunkFileState* s) {
    return !(s->level_end[s->path_length / 4] & CHUNK_CONTAINER);
}

bool seek_to(const ChunkFileState* s, uint32_t pos) {
    return fsv().fseek(s->handle, int32_t(pos), 0) == 0;
}

// The walk of step 4: passes m matches of the requested path.
bool chunk_walk(ChunkFileState* s, const char* path, uint16_t want_length, int m) {
    const uint32_t file_size = s->level_end[0] & CHUNK_LENGTH_MASK;
    for (;;) {
        for (;;) {
            uint32_t end = s->level_end[s->path_length / 4] & CHUNK_LENGTH_MASK;
            if (end != s->position) break;
            if (s->path_length == 0) return false;  // the file is exhausted
            s->path_length -= 4;
        }
        if (s->path_length > 0 && is_leaf(s)) {
            s->position += s->length;
            if (!seek_to(s, s->position)) return false;
            continue;
        }
        uint8_t head[4];
        if (fsv().fread(head, 1, 4, s->handle) != 4) return false;
        if (s->path_length + 4u >= 24u) return false;  // a sixth level
        std::memcpy(s->path + s->path_length, head, 4);
        s->path_length += 4;
        s->path[s->path_length] = '\0';
        s->position += 8;
        if (fsv().fread(head, 1, 4, s->handle) != 4) return false;
        uint32_t raw = get_u32le(head);
        s->level_end[s->path_length / 4] = s->position + raw;
        s->length = raw & CHUNK_LENGTH_MASK;
        if (s->length >= file_size) return false;
        // A walked path matches with the same length and the same bytes: a
        // tag holding a NUL byte is no prefix of the one asked for.
        if (s->path_length == want_length && std::memcmp(s->path, path, want_length) == 0) {
            if (--m == 0) return true;
        }
    }
}
} // namespace

ChunkFileState* chunk_slot(FileHandle handle) {
    for (int i = CHUNK_FILES - 1; i >= 0; --i)
        if (chunk_files[i].handle == handle) return &chunk_files[i];
    return nullptr;
}

int chunk_tag_equal(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] == '\0' || b[i] == '\0') return 1;
        if (a[i] != b[i]) return 0;
    }
    return 1;
}

FileHandle chunk_open(const char* name) {
    ChunkFileState* s = chunk_slot(nullptr);
    if (!s || !name || !file_services) return nullptr;
    FileHandle h = fsv().fopen(name, "rb");
    if (!h) return nullptr;
    int32_t size = -1;
    if (fsv().fseek(h, 0, 2) == 0) size = fsv().ftell(h);
    // The size shares its word with the container bit, so a file must stay
    // below 2 GB.
    if (size < 0) {
        fsv().fclose(h);
        return nullptr;
    }
    s->handle = h;
    s->level_end[0] = uint32_t(size) | CHUNK_CONTAINER;
    chunk_reset(s);
    return h;
}

uint32_t chunk_find(FileHandle handle, const char* path, int n) {
    if (!handle || !path || !file_services) return CHUNK_FAIL;
    ChunkFileState* s = chunk_slot(handle);
    if (!s) return CHUNK_FAIL;
    size_t len = std::strlen(path);
    // Paths beyond five levels can never match; n below -1 has no meaning.
    if (len == 0 || len % 4 != 0 || len > CHUNK_MAX_PATH || n < -1) return CHUNK_FAIL;
    const uint16_t want = uint16_t(len);
    chunk_backup = *s;

    int m = 1;
    uint16_t store = 0;
    bool reset = false;
    // Equal paths have the same length and the same characters; the prefix
    // rule of the tag comparison is not the path test here.
    bool same = s->path_length == want && std::memcmp(s->path, path, want) == 0;
    if (same) {
        if (n == 0 && fsv().ftell(handle) == int32_t(s->position)) return s->position;
        if (n == -1) {
            seek_to(s, s->position);
            return s->position;
        }
        if (s->occurrence != 0) {
            if (n == 0) {
                m = 1;
                store = uint16_t(s->occurrence + 1u);
            } else if (n > s->occurrence) {
                m = n - s->occurrence;
                store = uint16_t(n);
            } else if (n == s->occurrence) {
                seek_to(s, s->position);
                return s->position;
            } else {
                reset = true;
                m = n;
                store = uint16_t(n);
            }
        } else if (n > 0) {
            reset = true;
            m = n;
            store = uint16_t(n);
        }
    } else if (n > 0) {
        reset = true;
        m = n;
        store = uint16_t(n);
    }
    if (reset) chunk_reset(s);

    // Continue from the current chunk: a leaf's payload is passed over, a
    // container is entered.
    if (s->path_length > 0 && is_leaf(s)) s->position += s->length;
    if (!seek_to(s, s->position)) return chunk_restore_after_miss(s);

    if (!chunk_walk(s, path, want, m)) return chunk_restore_after_miss(s);
    s->occurrence = store;
    return s->position;
}

uint32_t chunk_length(FileHandle handle) {
    if (!handle) return CHUNK_FAIL;
    ChunkFileState* s = chunk_slot(handle);
    return s ? s->length : CHUNK_FAIL;
}

int chunk_close(FileHandle handle) {
    if (!handle) return 0;
    ChunkFileState* s = chunk_slot(handle);
    // Without a set the file cannot be closed: the record stays, so that a
    // close once a set is bound again still finds it.
    if (!s || !file_services) return 0;
    std::memset(s, 0, sizeof *s);
    fsv().fclose(handle);
    return 1;
}

int chunk_is_open(const void* value) {
    if (!value) return 0;
    for (const ChunkFileState& s : chunk_files)
        if (s.handle == value) return 1;
    return 0;
}

ChunkFileState* chunk_get_state(ChunkFileState* buffer, FileHandle handle) {
    if (!buffer || !handle) return nullptr;
    ChunkFileState* s = chunk_slot(handle);
    if (!s) return nullptr;
    *buffer = *s;
    return buffer;
}

int chunk_set_state(const ChunkFileState* buffer) {
    if (!buffer || !buffer->handle || !file_services) return 0;
    ChunkFileState* s = chunk_slot(buffer->handle);
    if (!s) return 0;
    // The depth indexes the level table; a record no search could make is refused.
    if (buffer->path_length > CHUNK_MAX_PATH || buffer->path_length % 4 != 0) return 0;
    *s = *buffer;
    s->path[24] = '\0';
    seek_to(s, s->position);
    return 1;
}
