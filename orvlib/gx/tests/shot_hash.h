// The hash the pcrun tests of the drawing compare screenshots by: FNV-1a
// (64 bits) of the PNG file's bytes, in hexadecimal.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace gxtest {

inline std::string png_hash(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    char b[17];
    snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

}  // namespace gxtest
