// One compressed-stream decoder under fuzzing: the input is a whole stream
// (its method byte forced to the target's method), read from memory and
// from a file in requests and seeks that the input's bytes choose.
#include "chunk/splitter/host_services.h"
#include "chunk/stream.h"

#include <cstdio>
#include <cstring>
#include <vector>

#ifndef FUZZ_METHOD
#error FUZZ_METHOD names the method under test
#endif

namespace {

// Sizes beyond what the coded data can give only cost time.
constexpr uint32_t kMaxSize = 1u << 18;

void exercise(int n, const uint8_t* data, size_t len, uint32_t size) {
    static uint8_t buf[70000];
    uint32_t pick = len > 6 ? data[5] ^ (uint32_t(data[len - 1]) << 8) : 7;
    for (int step = 0; step < 64; ++step) {
        pick = pick * 1103515245u + 12345u;
        uint32_t op = (pick >> 16) % 8;
        if (op < 5) {
            static const uint32_t sizes[] = {1, 3, 127, 128, 129, 1000, 65536};
            int32_t got = cs_read(n, buf, sizes[(pick >> 8) % 7]);
            if (got == 0 && op == 0) break;
        } else if (op == 5) {
            cs_seek(n, int32_t((pick >> 4) % (size + 20)) - 10, int((pick >> 2) % 3));
        } else if (op == 6) {
            cs_seek(n, -int32_t((pick >> 4) % 300), 1);
        } else {
            cs_rewind(n);
        }
    }
    cs_size(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    file_services_bind(&cw_service_set);  // host files, as splitter reads them
    if (len < 5 || len > (1u << 20)) return 0;
    std::vector<uint8_t> s(data, data + len);
    s[0] = FUZZ_METHOD;
    uint32_t size = uint32_t(s[1]) | uint32_t(s[2]) << 8 | uint32_t(s[3]) << 16 | uint32_t(s[4]) << 24;
    if (size > kMaxSize) {
        size %= kMaxSize;
        for (int i = 0; i < 4; ++i) s[size_t(1 + i)] = uint8_t(size >> (8 * i));
    }
    int n = cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
    if (n >= 0) {
        exercise(n, s.data(), s.size(), size);
        cs_close(n);
    }
    std::FILE* f = std::tmpfile();
    if (!f) return 0;
    std::fwrite("hdr", 1, 3, f);
    std::fwrite(s.data(), 1, s.size(), f);
    std::fwrite("tail", 1, 4, f);
    std::fseek(f, 3, SEEK_SET);
    n = cs_open(0, f, "r", uint32_t(s.size()) - (len > 8 ? data[len / 2] % 4u : 0u));
    if (n >= 0) {
        exercise(n, s.data(), s.size(), size);
        cs_close(n);
    }
    std::fclose(f);
    return 0;
}
