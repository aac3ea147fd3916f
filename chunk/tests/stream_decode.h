// Decoding a coded block of one method through the stream library, from
// memory (codes read in place) or from a file (through the file services),
// in requests of a given size: what the decoder tests compare.
#pragma once
#include "chunk/stream.h"

#include "chunk/tests/temp_dir.h"

#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace stream_test {

inline tools::Bytes read_all(int n, uint32_t request) {
    tools::Bytes out, buf(request);
    int32_t k;
    while ((k = cs_read(n, buf.data(), request)) > 0) out.insert(out.end(), buf.begin(), buf.begin() + k);
    cs_close(n);
    return out;
}

inline tools::Bytes with_header(uint8_t method, const tools::Bytes& coded, uint32_t size) {
    tools::Bytes s = tools::stream_header(method, size);
    s.insert(s.end(), coded.begin(), coded.end());
    return s;
}

inline tools::Bytes decode_memory(uint8_t method, const tools::Bytes& coded, uint32_t size,
                                  uint32_t request) {
    tools::Bytes s = with_header(method, coded, size);
    int n = cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
    EXPECT_GE(n, 0);
    return n >= 0 ? read_all(n, request) : tools::Bytes();
}

inline tools::Bytes decode_file(uint8_t method, const tools::Bytes& coded, uint32_t size,
                                uint32_t request) {
    tools::Bytes s = with_header(method, coded, size);
    TempDir dir;
    std::string name = dir.file("s.bin");
    EXPECT_TRUE(tools::write_file(name, s));
    FileHandle f = file_services->fopen(name.c_str(), "rb");
    int n = cs_open(0, f, "r", uint32_t(s.size()));
    EXPECT_GE(n, 0);
    tools::Bytes out = n >= 0 ? read_all(n, request) : tools::Bytes();
    file_services->fclose(f);
    return out;
}

} // namespace stream_test
