#include "chunk/splitter/host_services.h"

#include "chunk/tests/temp_dir.h"
#include "tools/chunk/chunk_builder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tools;

namespace {

TEST(FileServices, StreamServices) {
    TempDir dir;
    std::string name = dir.file("a.bin");
    ASSERT_TRUE(write_file(name, {1, 2, 3, 4, 5}));
    const FileServiceSet& s = cw_service_set;
    EXPECT_EQ(s.fopen(dir.file("missing").c_str(), "rb"), nullptr);
    FileHandle h = s.fopen(name.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    uint8_t buf[8];
    EXPECT_EQ(s.fread(buf, 2, 2, h), 2);  // whole items only
    EXPECT_EQ(s.ftell(h), 4);
    EXPECT_EQ(s.fgetc(h), 5);
    EXPECT_EQ(s.fgetc(h), -1);            // the end
    EXPECT_EQ(s.fseek(h, -1, 1), 0);      // steps back over one byte
    EXPECT_EQ(s.fgetc(h), 5);
    EXPECT_EQ(s.fseek(h, 0, 2), 0);
    EXPECT_EQ(s.ftell(h), 5);
    EXPECT_NE(s.fseek(h, 0, 7), 0);
    s.rewind(h);
    EXPECT_EQ(s.fgetc(h), 1);
    EXPECT_EQ(s.fclose(h), 0);

    FileHandle w = s.fopen(dir.file("b.bin").c_str(), "wb");
    EXPECT_EQ(s.fwrite("xyz", 1, 3, w), 3);
    EXPECT_EQ(s.fputc('!', w), '!');
    EXPECT_EQ(s.fclose(w), 0);
    Bytes got;
    ASSERT_TRUE(read_file(dir.file("b.bin"), got));
    EXPECT_EQ(got, bytes_of("xyz!"));
}

TEST(FileServices, LowLevelServices) {
    TempDir dir;
    const FileServiceSet& s = cw_service_set;
    std::string name = dir.file("c.bin");
    EXPECT_EQ(s.open(name.c_str(), CW_O_RDONLY), -1);  // no such file
    int fd = s.open_mode(name.c_str(), CW_O_WRONLY | CW_O_CREAT | CW_O_TRUNC | CW_O_BINARY, 0600);
    ASSERT_GE(fd, 5);
    EXPECT_EQ(s.close(fd), 0);
    EXPECT_EQ(s.close(fd), -1);
    EXPECT_EQ(s.open(name.c_str(), CW_O_RDWR | CW_O_CREAT | CW_O_EXCL), -1);
    ASSERT_TRUE(write_file(name, {7, 8, 9}));
    fd = s.open(name.c_str(), CW_O_RDONLY | CW_O_BINARY);
    uint8_t buf[4];
    EXPECT_EQ(s.read(fd, buf, 4), 3);
    EXPECT_EQ(buf[2], 9);
    EXPECT_EQ(s.read(fd, buf, 4), 0);
    EXPECT_EQ(s.close(fd), 0);
    EXPECT_EQ(s.read(99, buf, 1), -1);
}

TEST(FileServices, MemoryAndStrings) {
    const FileServiceSet& s = cw_service_set;
    auto* z = static_cast<uint8_t*>(s.calloc(100, 3));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[299], 0);
    s.free(z);
    EXPECT_EQ(s.calloc(300, 300), nullptr);  // the product is not cut to 16 bits
    void* m = s.malloc(10);
    EXPECT_NE(m, nullptr);
    s.free(m);
    char buf[16];
    EXPECT_EQ(s.strcpy(buf, "ab"), buf);
    EXPECT_EQ(s.strcat(buf, "cd"), buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(s.strchr(buf, 'c'), buf + 2);
    EXPECT_EQ(s.strchr(buf, 'z'), nullptr);
}

} // namespace
