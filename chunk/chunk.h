// Chunk files: trees of tagged, length-prefixed records. The reader finds a
// chunk by the path of tags from the top of the file ("BMP:VGA:") and leaves
// the file at its payload, where the caller reads it or opens a compressed
// stream on it. Up to four chunk files are open at a time. The reader goes
// through the bound file service set; the small writer of host files is
// splitter's (chunk/splitter/chunk_writer.h).
#pragma once
#include "chunk/services.h"

#include <cstdint>

// Stored in front of every chunk: a four-character tag and a 32-bit
// little-endian length whose bit 31 marks a payload of sub-chunks.
struct ChunkHeader {
    char tag[4];
    uint32_t length;
};

inline constexpr uint32_t CHUNK_CONTAINER = 0x80000000u;
inline constexpr uint32_t CHUNK_LENGTH_MASK = 0x7FFFFFFFu;
inline constexpr uint32_t CHUNK_FAIL = 0xFFFFFFFFu;  // -1: not found, bad handle
inline constexpr int CHUNK_FILES = 4;
inline constexpr int CHUNK_MAX_PATH = 20;  // five levels

// The search state of one open chunk file.
struct ChunkFileState {
    FileHandle handle;        // null marks a free record
    char path[25];            // tag path of the current chunk, NUL-terminated
    uint32_t level_end[7];    // level 0: file size | bit 31; level d: payload + raw length
    uint16_t path_length;     // 4 x depth
    uint16_t occurrence;      // which occurrence of the path (1 = first), 0 = not counted
    uint32_t position;        // payload position of the current chunk
    uint32_t length;          // its payload length, bit 31 cleared
};

FileHandle chunk_open(const char* name);
uint32_t chunk_find(FileHandle handle, const char* path, int n);
uint32_t chunk_length(FileHandle handle);
int chunk_close(FileHandle handle);
int chunk_is_open(const void* value);
ChunkFileState* chunk_get_state(ChunkFileState* buffer, FileHandle handle);
int chunk_set_state(const ChunkFileState* buffer);

// Steps of the search, offered for tests of the reader.
ChunkFileState* chunk_slot(FileHandle handle);
int chunk_tag_equal(const char* a, const char* b, int n);
