// The AA.DAT writer: the fields at their offsets, little-endian, and mkaa
// writing what the function writes.
#include "tools/v32sim/aa_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tools::Bytes;

int16_t s16(const Bytes& b, size_t at) { return int16_t(b[at] | (b[at + 1] << 8)); }
// The low half goes through uint16_t, because a low half of 0x8000 or more would otherwise be
// sign-extended and overwrite the high half with ones.
int32_t s32(const Bytes& b, size_t at) { return int32_t(uint16_t(s16(b, at)) | uint32_t(uint16_t(s16(b, at + 2))) << 16); }

TEST(AaWriter, TheFieldsAtTheirOffsets) {
    // Each field and index gets a value of its own, so swapped fields show up. The negative odds
    // test the sign, and 70000 needs more than 16 bits.
    AaTable t{};
    t.range = 0x12345678;
    for (int i = 0; i < 3; ++i) {
        t.near_odds[i] = 100 + i;
        t.far_odds[i] = -200 - i;
        t.slant_max[i] = 70000 + i;
        t.elevation[i] = int16_t(10 * i - 5);
    }
    t.hits_to_destroy = 0x0102;
    const Bytes b = tools::aa_file(t);
    ASSERT_EQ(b.size(), 48u);
    // Checks the byte order directly, without the helpers.
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(s32(b, 0), 0x12345678);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s32(b, 4 + 4 * i), 100 + i);
        EXPECT_EQ(s32(b, 16 + 4 * i), -200 - i);
        EXPECT_EQ(s32(b, 28 + 4 * i), 70000 + i);
        EXPECT_EQ(s16(b, 40 + 2 * i), 10 * i - 5);
    }
    EXPECT_EQ(s16(b, 46), 0x0102);
    // The bytes are the record itself.
    EXPECT_EQ(std::memcmp(b.data(), &t, 48), 0);
}

TEST(AaWriter, OurTableIsACone) {
    const AaTable t = tools::our_aa();
    EXPECT_GT(t.range, 0);
    EXPECT_LT(t.elevation[0], t.elevation[1]);
    EXPECT_LT(t.elevation[1], t.elevation[2]);
    EXPECT_LE(t.elevation[2], 90);
    // The odds must exceed 256 and be larger far away than near.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(t.near_odds[i], 256) << i;
        EXPECT_GT(t.far_odds[i], t.near_odds[i]) << i;
        EXPECT_GT(t.slant_max[i], 0) << i;
    }
    EXPECT_GT(t.hits_to_destroy, 1);
}

TEST(AaWriter, MkaaWritesWhatTheFunctionWrites) {
    // The process id in the name keeps parallel runs apart.
    const auto dir = std::filesystem::temp_directory_path() / ("aa_writer." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto run = [](const std::string& line) { return WEXITSTATUS(std::system((line + " >/dev/null 2>&1").c_str())); };
    const std::string out = (dir / "AA.DAT").string();
    ASSERT_EQ(run(std::string(MKAA) + " " + out), 0);
    Bytes b;
    tools::read_file(out, b);
    EXPECT_EQ(b, tools::aa_file(tools::our_aa()));
    // The tool must return 2 for a wrong number of arguments and 1 when the output cannot be
    // written.
    EXPECT_EQ(run(std::string(MKAA)), 2);
    EXPECT_EQ(run(std::string(MKAA) + " " + out + " more"), 2);
    EXPECT_EQ(run(std::string(MKAA) + " /no/such/folder/AA.DAT"), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
