// The terrain writer: the ground table's fields at their offsets, the
// world file's records, and mkterrain and mkworld writing what the
// functions write.
#include "tools/v32sim/terrain_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tools::Bytes;

// Reads a little-endian word. There is no bounds check, so at + 1 has to lie inside b.
uint16_t u16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// The high word is widened before the shift; as a promoted int, a word of 0x8000 or more would be
// shifted into the sign bit.
uint32_t u32(const Bytes& b, size_t at) { return u16(b, at) | uint32_t(u16(b, at + 2)) << 16; }

TEST(TerrainWriter, EveryFieldAtItsOffset) {
    tools::GroundDesc g;
    g.half_x = 300;
    g.half_y = -2;
    g.single_area = 1;
    tools::GroundAreaDesc a;
    // The fields get different values, some negative and some above 127, so that a swapped,
    // narrowed or sign-changed field shows in the checks.
    a.normal[0] = 5;
    a.normal[1] = -6;
    a.normal[2] = 7;
    a.k = 128;
    a.slope = 9;
    a.slope_direction = 0xC0;
    a.edges = {{1, 2, 3, 4}, {-1, -2, -3, -4}};
    a.base_height = -300;
    a.a = 256;
    a.b = -1;
    a.x0 = 1000;
    a.y0 = -1000;
    g.areas = {a};
    // The second descriptor is left at its defaults, without areas, to show where the writer puts
    // the next one after a full one.
    const Bytes b = tools::ground_table_block({g, tools::GroundDesc{}});
    ASSERT_EQ(u32(b, 8), 0u);  // the entries' end
    // The table opens with one 32-bit offset a descriptor and a zero as the end: 3 * 4 = 12 bytes,
    // so the first descriptor starts at 12.
    const size_t d = u32(b, 0);
    EXPECT_EQ(d, 12u);
    EXPECT_EQ(u16(b, d), 300);
    EXPECT_EQ(u16(b, d + 2), 0xFFFE);
    EXPECT_EQ(b[d + 4], 1);
    EXPECT_EQ(b[d + 5], 1);
    // From here on the references are 16-bit, but they still count from the start of the block.
    // The area records follow the 8-byte descriptor directly.
    const size_t r = u16(b, d + 6);
    EXPECT_EQ(r, d + 8);
    EXPECT_EQ(u16(b, r), 5);
    EXPECT_EQ(u16(b, r + 2), 0xFFFA);
    EXPECT_EQ(u16(b, r + 4), 7);
    EXPECT_EQ(b[r + 6], 128);
    EXPECT_EQ(b[r + 7], 9);
    EXPECT_EQ(b[r + 8], 0xC0);
    EXPECT_EQ(b[r + 9], 2);
    const size_t e = u16(b, r + 10);
    // An edge is four words, or 8 bytes. The second edge starts at e + 8 and its fourth word is 6
    // further on: -4, stored as 0xFFFC.
    EXPECT_EQ(u16(b, e + 8 + 6), 0xFFFC);
    EXPECT_EQ(u16(b, r + 12), uint16_t(-300));
    const size_t p = u16(b, r + 14);
    EXPECT_EQ(u16(b, p), 256);
    EXPECT_EQ(u16(b, p + 2), 0xFFFF);
    EXPECT_EQ(u16(b, p + 4), 1000);
    EXPECT_EQ(u16(b, p + 6), uint16_t(-1000));
    EXPECT_EQ(p + 8, u32(b, 4));  // the second descriptor follows
    // A descriptor without areas takes only its 8 bytes: it starts at p + 8 and ends the block at
    // p + 16.
    EXPECT_EQ(b.size(), p + 16);
}

TEST(TerrainWriter, WorldRecordsOfTwentyBytes) {
    // Four 16-bit fields and three 32-bit ones make 4 * 2 + 3 * 4 = 20 bytes. The values -70000
    // and 80000 do not fit in 16 bits, so a position cut to a word would fail.
    const Bytes b = tools::world_file({{7, 1, -2, 3, -70000, 80000, 5}, {9, 0, 0, 0, 0, 0, 0}});
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(u16(b, 0), 7);
    EXPECT_EQ(u16(b, 4), 0xFFFE);
    EXPECT_EQ(u32(b, 8), uint32_t(-70000));
    EXPECT_EQ(u32(b, 12), 80000u);
    EXPECT_EQ(u32(b, 16), 5u);
    EXPECT_EQ(u16(b, 20), 9);
}

TEST(TerrainWriter, MkterrainAndMkworldWriteWhatTheFunctionsWrite) {
    const auto dir = std::filesystem::temp_directory_path() / ("terrain_writer." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto run = [](const std::string& line) { return WEXITSTATUS(std::system((line + " 2>/dev/null").c_str())); };
    auto read = [](const std::filesystem::path& p) {
        Bytes b;
        tools::read_file(p.string(), b);
        return b;
    };
    ASSERT_EQ(run(std::string(MKTERRAIN) + " " + (dir / "t.dat").string()), 0);
    EXPECT_EQ(read(dir / "t.dat"), tools::terrain_table_file(tools::test_terrain()));
    ASSERT_EQ(run(std::string(MKTERRAIN) + " " + (dir / "b.dat").string() + " --damaged plane"), 0);
    EXPECT_EQ(read(dir / "b.dat"), tools::damaged_terrain_file(tools::GroundDamage::PlanePastPayload));
    // The damage has to reach the file: without this check the test would also pass if the command
    // and the function both left the table whole.
    EXPECT_NE(read(dir / "b.dat"), read(dir / "t.dat"));
    // The ground table alone, whole and damaged, is the file's "GID:" payload.
    std::vector<tools::GroundDesc> grounds;
    for (const tools::TerrainShape& t : tools::test_terrain()) grounds.push_back(t.ground);
    ASSERT_EQ(run(std::string(MKTERRAIN) + " " + (dir / "g.bin").string() + " --ground"), 0);
    EXPECT_EQ(read(dir / "g.bin"), tools::ground_table_block(grounds));
    // The two options combine, and the result is the damaged table alone, without the file around
    // it.
    ASSERT_EQ(run(std::string(MKTERRAIN) + " " + (dir / "s.bin").string() + " --damaged single --ground"), 0);
    EXPECT_EQ(read(dir / "s.bin"), tools::damaged_ground_table(tools::GroundDamage::SingleAreaPast));
    EXPECT_NE(read(dir / "s.bin"), read(dir / "g.bin"));
    // The exit codes differ by cause: 2 for a missing or unknown argument, 1 when the arguments
    // are good but the file cannot be written.
    EXPECT_EQ(run(std::string(MKTERRAIN)), 2);
    EXPECT_EQ(run(std::string(MKTERRAIN) + " x.dat --damaged nothing"), 2);
    EXPECT_EQ(run(std::string(MKTERRAIN) + " x.dat --damaged"), 2);
    EXPECT_EQ(run(std::string(MKTERRAIN) + " x.dat --other"), 2);
    EXPECT_EQ(run(std::string(MKTERRAIN) + " /no/such/folder/x.dat"), 1);
    ASSERT_EQ(run(std::string(MKWORLD) + " " + (dir / "w3.wld").string()), 0);
    EXPECT_EQ(read(dir / "w3.wld"), tools::world_file(tools::test_world()));
    EXPECT_EQ(run(std::string(MKWORLD)), 2);
    std::filesystem::remove_all(dir);
}

}  // namespace
