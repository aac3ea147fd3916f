// File names with a number, and the unchecked whole-file read.
#include "file_fixture.h"

#include "v32sim/files/color.h"

#include <cstring>
#include <string>

namespace {

using v32test::FileTest;
using v32test::bytes_n;

// The edges of the number: 0 is still written, -1 takes the digits out but leaves the dot. The
// last name would need 25 characters and is cut to 19, since the NUL takes the twentieth byte.
TEST(Color, FileNames) {
    struct Row {
        const char* base;
        int16_t n;
        const char* extension;
        std::string want;
    } rows[] = {
        {"s", 3, "sss", "s3.sss"},
        {"eBR", 256, "PAL", "eBR256.PAL"},
        {"cp", 16, "scr", "cp16.scr"},
        {"cp", -1, "scr", "cp.scr"},
        {"w", 0, "wld", "w0.wld"},
        {"s", 32767, "sss", "s32767.sss"},
        {"abcdefghijklmnop", 12345, "PAL", "abcdefghijklmnop123"},  // cut at 20 bytes
    };
    for (const Row& r : rows) EXPECT_EQ(std::string(color_file_name(r.base, r.n, r.extension)), r.want) << r.want;
}

// A plain file of ten bytes. Asked for 3 items of 4, the read answers the 2 whole ones, yet the
// last two bytes are stored too, so the comparison covers all ten.
TEST_F(FileTest, UncheckedLoads) {
    put("GAME/TEN.DAT", bytes_n(10, 4));
    struct Row {
        const char* name;
        uint16_t size, count, items;
    } rows[] = {{"TEN.DAT", 10, 1, 1}, {"ten.dat", 4, 3, 2}, {"TEN.DAT", 1, 20, 10}, {"NONE.DAT", 1, 5, 0}};
    for (const Row& r : rows) {
        uint8_t buf[64];
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(color_load_file(buf, r.size, r.count, r.name), r.items) << r.name << " " << r.size;
        size_t n = r.items ? (r.size * r.count < 10 ? r.size * r.count : 10) : 0;
        EXPECT_EQ(tools::Bytes(buf, buf + n), bytes_n(n, 4)) << r.name << " " << r.size;
        EXPECT_EQ(vol_open_count, 0);
    }
}

}  // namespace
