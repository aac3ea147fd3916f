// Builds archive parts for splitter: chunk files whose top-level "OPN:" and
// "CNT:" chunks each hold a compressed stream of a member's name, a NUL and
// the member's bytes. pack_directory spreads a directory tree over parts
// of a given size, splitting a member across parts (a test and data tool).
#pragma once
#include "tools/chunk/chunk_builder.h"
#include "tools/chunk/stream_writer.h"

#include <string>

namespace tools {

struct ArchiveMember {
    std::string tag = "OPN:";  // "OPN:" a new file, "CNT:" a continuation
    std::string name;          // relative, "\" between directories
    Bytes data;
    uint8_t method = 2;
};

// The stream a member chunk holds: name, NUL, data, coded with its method.
Bytes member_stream(const ArchiveMember& m, const StreamOptions& options = {});
ChunkNode member_chunk(const ArchiveMember& m, const StreamOptions& options = {});
Bytes build_archive_part(const std::vector<ArchiveMember>& members, const StreamOptions& options = {});

// Every regular file below dir, in name order, as members of parts that
// hold at most part_bytes bytes of member data each (at least 1). A member
// that does not fit goes on as "CNT:" at the head of the next part.
std::vector<Bytes> pack_directory(const std::string& dir, uint32_t part_bytes, uint8_t method);

} // namespace tools
