// The library as v32sim links it: methods 0 to 2.
#include "chunk/stream.h"

#include "chunk/tests/temp_dir.h"
#include "tools/chunk/sample_data.h"
#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

using namespace tools;

namespace {

TEST(V32Methods, LzhufIsRefusedAndTheByteGivenBack) {
    // Ties the loop below to the build: with three methods, 0 to 2 must decode and 3 is the first
    // one past the end, so it must be refused.
    static_assert(CS_METHODS == 3);
    const Bytes plain = mixed_data(3000);
    TempDir dir;
    for (uint8_t method = 0; method < 4; ++method) {
        // One byte ahead of the stream puts its start at offset 1, so a refused open that left the
        // handle at 0 or past the bytes it read would fail the position check.
        Bytes file = {'x'};
        Bytes s = encode_stream(method, plain);
        file.insert(file.end(), s.begin(), s.end());
        std::string name = dir.file("m" + std::to_string(method));
        ASSERT_TRUE(write_file(name, file));
        FileHandle f = file_services->fopen(name.c_str(), "rb");
        file_services->fseek(f, 1, 0);
        int n = cs_open(0, f, "r", uint32_t(s.size()));
        if (method == 3) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(file_services->ftell(f), 1);
            EXPECT_EQ(cs_open_memory(0, s.data(), "r", uint32_t(s.size())), -1);
        } else {
            ASSERT_GE(n, 0) << int(method);
            // Ten spare bytes let the count show that the read stops at the stream's end, not at
            // the buffer's.
            Bytes out(plain.size() + 10);
            EXPECT_EQ(cs_read(n, out.data(), uint32_t(out.size())), int32_t(plain.size()));
            out.resize(plain.size());
            EXPECT_EQ(out, plain) << int(method);
            cs_close(n);
        }
        file_services->fclose(f);
    }
}

} // namespace
