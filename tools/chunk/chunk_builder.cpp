/*
 * Serialises trees of ChunkNode into one byte vector and adds small file and command-word helpers.
 * The chunk_ functions make nodes, build_chunk_file walks the top-level ones, and append_chunk
 * recurses through the children. A length is known only once the content is out, so each header is
 * written with a zero length and patched afterwards.
 */
#include "tools/chunk/chunk_builder.h"

#include <cstdio>
#include <cstdlib>

namespace tools {

ChunkNode chunk_leaf(const std::string& tag, Bytes payload) {
    ChunkNode n;
    n.tag = tag;
    n.payload = std::move(payload);
    return n;
}

ChunkNode chunk_container(const std::string& tag, std::vector<ChunkNode> children) {
    ChunkNode n;
    n.tag = tag;
    n.children = std::move(children);
    n.container = true;
    return n;
}

ChunkNode chunk_with_raw_length(ChunkNode node, uint32_t raw_length) {
    node.raw_set = true;
    node.raw_length = raw_length;
    return node;
}

void put_u32le(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void append_chunk(Bytes& out, const ChunkNode& node) {
    std::string tag = node.tag;
    // Shorter tags are padded with blanks and longer ones cut, so a header is always 8 bytes.
    tag.resize(4, ' ');
    out.insert(out.end(), tag.begin(), tag.end());
    // Kept as an index, since a pointer into out would dangle once the vector grows.
    size_t length_at = out.size();
    put_u32le(out, 0);
    size_t start = out.size();
    if (node.container) {
        for (const ChunkNode& c : node.children) append_chunk(out, c);
    } else {
        out.insert(out.end(), node.payload.begin(), node.payload.end());
    }
    // A container's length counts its children's headers too: around one leaf of 3 bytes it is 11,
    // stored as 0B 00 00 80 with the mark.
    uint32_t length = uint32_t(out.size() - start);
    if (node.container) length |= 0x80000000u;
    // Replaces the container mark as well, so raw_length must carry bit 31 itself if the mark is
    // wanted.
    if (node.raw_set) length = node.raw_length;
    for (int i = 0; i < 4; ++i) out[length_at + size_t(i)] = uint8_t(length >> (8 * i));
}

Bytes build_chunk_file(const std::vector<ChunkNode>& top) {
    Bytes out;
    for (const ChunkNode& n : top) append_chunk(out, n);
    return out;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

bool write_file(const std::string& path, const Bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose flushes buffered bytes and can fail itself, so its result counts; it comes first so
    // that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool read_file(const std::string& path, Bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Cleared only after a successful open: a file that can't be opened leaves data as it was,
    // while a read error leaves the bytes read so far.
    data.clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

Bytes cut_short(const Bytes& data, size_t n) {
    return n < data.size() ? Bytes(data.begin(), data.begin() + long(n)) : data;
}

bool take_cut(std::vector<std::string>& words, size_t* n) {
    // Stops one word early because the option needs a value; a trailing "--cut" stays in words and
    // the result is false.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "--cut") continue;
        *n = size_t(std::strtoul(words[i + 1].c_str(), nullptr, 10));
        words.erase(words.begin() + long(i), words.begin() + long(i) + 2);
        return true;
    }
    return false;
}

} // namespace tools
