// The chunk reader on any file: searches of several paths and occurrence
// numbers, with saved states, must end and leave the reader consistent.
#include "chunk/chunk.h"
#include "chunk/splitter/host_services.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t len) {
    file_services_bind(&cw_service_set);  // host files, as splitter reads them
    static const std::string name =
        (std::filesystem::temp_directory_path() / ("fuzz_chunk." + std::to_string(std::random_device()()))).string();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, len, f);
    std::fclose(f);
    FileHandle h = chunk_open(name.c_str());
    if (!h) return 0;
    static const char* const paths[] = {"OPN:", "CNT:", "BMP:VGA:", "AAAA", "OPN:OPN:OPN:", "\x01\x02\x03\x04"};
    ChunkFileState saved{};
    for (size_t i = 0; i < 24; ++i) {
        uint8_t k = len ? data[i % len] : 0;
        const char* path = paths[k % 6];
        int n = int(k >> 3) % 5 - 1;
        uint32_t pos = chunk_find(h, path, n);
        if (pos != CHUNK_FAIL && chunk_length(h) == CHUNK_FAIL) __builtin_trap();
        if (k & 0x80) chunk_get_state(&saved, h);
        if ((k & 0x41) == 0x41) chunk_set_state(&saved);
    }
    chunk_close(h);
    std::remove(name.c_str());
    return 0;
}
