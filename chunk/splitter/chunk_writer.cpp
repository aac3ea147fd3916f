/*
 * Writes nested chunks in one pass, going back to fill in each length once its payload is
 * complete. Begin pushes a level and end pops the innermost one, so calls must pair up in nesting
 * order on one seekable stream. A refused call leaves the depth as it was.
 */
#include "chunk/splitter/chunk_writer.h"

#include "chunk/chunk.h"

#include <cstdint>
#include <cstring>

namespace {
struct ChunkWriter {
    int depth;
    uint32_t start[2];   // payload start of each open level
    uint16_t has_sub[2];
};
ChunkWriter chunk_writer;
} // namespace

int chunk_write_begin(const char* tag, std::FILE* stream) {
    if (!stream || !tag || std::strlen(tag) != 4 || chunk_writer.depth >= 2) return 0;
    long pos = std::ftell(stream);
    if (pos < 0 || pos > long(CHUNK_LENGTH_MASK) - 8) return 0;
    if (std::fwrite(tag, 1, 4, stream) != 4 || std::fwrite("####", 1, 4, stream) != 4) return 0;
    if (chunk_writer.depth > 0) chunk_writer.has_sub[chunk_writer.depth - 1] = 1;
    chunk_writer.has_sub[chunk_writer.depth] = 0;
    // A chunk begun at position 0 has its payload at 8; ended at 20, it gets length 12, written at
    // position 4.
    chunk_writer.start[chunk_writer.depth] = uint32_t(pos) + 8u;
    ++chunk_writer.depth;
    return 1;
}

int chunk_write_end(std::FILE* stream) {
    if (!stream || chunk_writer.depth == 0) return 0;
    long end = std::ftell(stream);
    if (end < 0) return 0;
    const int level = chunk_writer.depth - 1;
    const uint32_t start = chunk_writer.start[level];
    // An empty payload is refused, and its level stays open.
    if (uint32_t(end) <= start) return 0;
    uint32_t length = uint32_t(end) - start;
    // A payload of 2 GB or more would run into the container bit.
    if (length & CHUNK_CONTAINER) return 0;
    if (chunk_writer.has_sub[level]) length |= CHUNK_CONTAINER;
    if (std::fseek(stream, long(start) - 4, SEEK_SET) != 0) return 0;
    // Low byte first, whatever the host's byte order.
    const uint8_t bytes[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                              uint8_t(length >> 24)};
    bool wrote = std::fwrite(bytes, 1, 4, stream) == 4;
    // Done even after a failed write, so that later output does not land on the payload.
    bool back = std::fseek(stream, end, SEEK_SET) == 0;
    if (!wrote || !back) return 0;
    chunk_writer.depth = level;
    return 1;
}
