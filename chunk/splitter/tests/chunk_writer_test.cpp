#include "chunk/splitter/chunk_writer.h"

#include "chunk/tests/temp_dir.h"
#include "tools/chunk/chunk_builder.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace tools;

namespace {

TEST(ChunkWriter, TwoLevelsWithTheContainerMark) {
    TempDir dir;
    std::string name = dir.file("w.chk");
    std::FILE* f = std::fopen(name.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(chunk_write_end(f), 0);  // nothing open
    EXPECT_EQ(chunk_write_begin("BMP:", f), 1);
    EXPECT_EQ(chunk_write_begin("VGA:", f), 1);
    EXPECT_EQ(chunk_write_begin("XXX:", f), 0);  // a third level
    EXPECT_EQ(chunk_write_end(f), 0);            // empty payload: stays open
    std::fputs("ab", f);
    EXPECT_EQ(chunk_write_end(f), 1);
    EXPECT_EQ(chunk_write_end(f), 1);
    EXPECT_EQ(chunk_write_begin("BAD", f), 0);
    EXPECT_EQ(chunk_write_begin("OPN:", nullptr), 0);
    EXPECT_EQ(chunk_write_begin("OPN:", f), 1);
    std::fputs("z", f);
    EXPECT_EQ(chunk_write_end(f), 1);
    std::fclose(f);

    Bytes got;
    ASSERT_TRUE(read_file(name, got));
    const Bytes want = {'B', 'M', 'P', ':', 10, 0, 0, 0x80, 'V', 'G', 'A', ':', 2, 0, 0, 0, 'a', 'b',
                        'O', 'P', 'N', ':', 1, 0, 0, 0, 'z'};
    EXPECT_EQ(got, want);
    EXPECT_EQ(got, build_chunk_file({chunk_container("BMP:", {chunk_leaf("VGA:", bytes_of("ab"))}),
                                     chunk_leaf("OPN:", bytes_of("z"))}));
}

} // namespace
