/*
 * Turns a directory tree into compressed archive parts held in memory. pack_directory gathers and
 * sorts the file paths, then cuts the files' bytes into pieces, filling one part after another.
 * Each finished part goes through build_archive_part, which encodes every piece as one leaf chunk
 * and joins the chunks in order.
 */
#include "tools/chunk/archive_builder.h"

#include <algorithm>
#include <filesystem>

namespace tools {

Bytes member_stream(const ArchiveMember& m, const StreamOptions& options) {
    Bytes plain(m.name.begin(), m.name.end());
    plain.push_back(0);
    plain.insert(plain.end(), m.data.begin(), m.data.end());
    return encode_stream(m.method, plain, options);
}

ChunkNode member_chunk(const ArchiveMember& m, const StreamOptions& options) {
    return chunk_leaf(m.tag, member_stream(m, options));
}

Bytes build_archive_part(const std::vector<ArchiveMember>& members, const StreamOptions& options) {
    std::vector<ChunkNode> top;
    for (const ArchiveMember& m : members) top.push_back(member_chunk(m, options));
    return build_chunk_file(top);
}

std::vector<Bytes> pack_directory(const std::string& dir, uint32_t part_bytes, uint8_t method) {
    namespace fs = std::filesystem;
    // With a size of 0, close_part would never make room, and the loop below would take empty
    // pieces without end.
    if (part_bytes == 0) part_bytes = 1;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) names.push_back(fs::relative(it->path(), dir, ec).generic_string());
    }
    // Directory iteration has no set order; sorting makes the split into parts repeatable.
    std::sort(names.begin(), names.end());

    std::vector<Bytes> parts;
    std::vector<ArchiveMember> current;
    uint32_t room = part_bytes;
    auto close_part = [&] {
        parts.push_back(build_archive_part(current));
        current.clear();
        room = part_bytes;
    };
    for (const std::string& rel : names) {
        ArchiveMember m;
        m.method = method;
        m.name = rel;
        std::replace(m.name.begin(), m.name.end(), '/', '\\');
        Bytes data;
        if (!read_file(dir + "/" + rel, data)) continue;
        size_t at = 0;
        bool first = true;
        // Runs once even for an empty file, which thus gets an OPN: member without data. With
        // part_bytes 10, files of 4 and 12 bytes give a first part holding 4 and 6 bytes and a
        // second holding the remaining 6 as CNT:.
        do {
            // Closing waits until another piece needs room, so data ending exactly at the limit
            // leaves no empty part behind.
            if (room == 0) close_part();
            size_t piece = std::min<size_t>(room, data.size() - at);
            ArchiveMember p = m;
            p.tag = first ? "OPN:" : "CNT:";
            p.data.assign(data.begin() + long(at), data.begin() + long(at + piece));
            current.push_back(p);
            room -= uint32_t(piece);
            at += piece;
            first = false;
        } while (at < data.size());
    }
    if (!current.empty() || parts.empty()) close_part();
    return parts;
}

} // namespace tools
