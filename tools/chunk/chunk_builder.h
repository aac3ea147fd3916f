// Builds chunk files in memory: nested chunks with the bit-31 container
// mark, and the damaged forms the reader must survive (a raw length of our
// choosing, nesting of any depth).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

using Bytes = std::vector<uint8_t>;

struct ChunkNode {
    std::string tag;               // four characters ("OPN:")
    Bytes payload;                 // a leaf's bytes
    std::vector<ChunkNode> children;
    bool container = false;        // payload is the children
    bool raw_set = false;          // write raw_length instead of the computed one
    uint32_t raw_length = 0;
};

ChunkNode chunk_leaf(const std::string& tag, Bytes payload);
ChunkNode chunk_container(const std::string& tag, std::vector<ChunkNode> children);
ChunkNode chunk_with_raw_length(ChunkNode node, uint32_t raw_length);

// The chunks one after another, each header in front of its payload.
Bytes build_chunk_file(const std::vector<ChunkNode>& top);
void append_chunk(Bytes& out, const ChunkNode& node);

// Little helpers for fixtures.
void put_u32le(Bytes& out, uint32_t v);
Bytes bytes_of(const std::string& s);
bool write_file(const std::string& path, const Bytes& data);
bool read_file(const std::string& path, Bytes& data);
// The first n bytes of data (all of it when n is beyond it): a file cut
// short, as a damaged disc would give.
Bytes cut_short(const Bytes& data, size_t n);
// "--cut N" among the words of a command: n and true; the words without it.
bool take_cut(std::vector<std::string>& words, size_t* n);

} // namespace tools
