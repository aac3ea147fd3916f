// The mission builder: conditions compiled from their text, every record
// at its offset in the decoded stream, and mkmission writing the campaign.
#include "tools/v32sim/mission_builder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using tools::Bytes;

// Words are stored low byte first, so the bytes 34 12 read as 0x1234. Nothing checks the range: at
// + 1 must lie inside b.
uint16_t u16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
// The low word comes first. The high word is widened to uint32_t before the shift because a
// uint16_t would promote to int, and 0xFFFF << 16 does not fit there.
uint32_t u32(const Bytes& b, size_t at) { return u16(b, at) | uint32_t(u16(b, at + 2)) << 16; }

TEST(MissionBuilder, ConditionsCompileToTheirWords) {
    // Operators come before their operands: in these rows and, or and not are 0x8000 plus the
    // operand count in the high byte, with 0, 1 or 2 in the low byte. A trigger is 0x4000 plus its
    // number, so trigger 2 is 0x4002, and a flag puts its number in the high byte, so flag 7 is
    // 0x0708.
    struct Case {
        const char* text;
        std::vector<uint16_t> words;
    } cases[] = {
        {"and(destroyed 5, not(trigger 2))", {0x8200, 0x0002, 5, 0x8102, 0x4002}},
        {"or(mode2, mode1, level0)", {0x8301, 0x0000, 0x0001, 0x0006}},
        {"group_destroyed 3", {0x2002, 3}},
        {"timer 1", {0x0003, 1}},
        {"near_point_unit 1 2 4000", {0x0807, 1, 2, 4000}},
        {"near_units 1 2 3", {0x2007, 1, 2, 3}},
        {"near_group_point 1 2 3", {0x0107, 1, 2, 3}},
        {"near_group_unit 1 2 3", {0x0407, 1, 2, 3}},
        {"near_groups 1 2 3", {0x0007, 1, 2, 3}},
        {"flag 7", {0x0708}},
        {"  one_loss ", {9}},
        {"losses", {10}},
        {"level2", {4}},
        {"word 0x8103", {0x8103}},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(tools::compile_condition(c.text, &error), c.words) << c.text << ": " << error;
    }
    // Each text breaks one rule: an unclosed bracket, a missing number, numbers too large for
    // their field (16384 is 0x4000, the trigger bit itself), an unknown word, two conditions with
    // no operator, and no text at all.
    for (const char* bad : {"and(destroyed 5", "destroyed", "flag 64", "trigger 16384", "sometimes", "mode2 mode1", ""}) {
        std::string error;
        // An empty list is the sign of failure, so the reason has to arrive through error.
        EXPECT_TRUE(tools::compile_condition(bad, &error).empty()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(MissionBuilder, EveryRecordAtItsOffset) {
    tools::MissionDesc m;
    const uint16_t hello = m.text("HELLO");
    // The values are picked to show width and sign: -12 needs a signed word, while -70000 and
    // 80000 fit only in 32 bits.
    m.units.push_back({0x16, 6, 3, 0x40, 4, 2, 0x04, -12, -70000, 80000, 900, 0x4000});
    m.timers.push_back({-5, 1});
    m.events.push_back({3, 0x1234, 0x0567});
    m.goals.push_back({1, 2, 3, 4, -500});
    // The returned number is used below as an index into m.triggers, and the stream is read at the
    // first trigger record.
    const uint16_t t = m.trigger("mode1", 1, 0);
    m.points.push_back({INT32_MIN, 2, -3});
    // The line break is there to be split: the pool holds the two lines with a zero byte between
    // them, and the record counts 2 lines.
    const uint16_t msg = m.message("ONE\nTWO", 5);
    m.header = {7, -2, 1, {8, 9}};
    m.outcomes = {1, -1, 2, 3};
    m.briefing.push_back({hello, 50});
    // The stream is built once the description is complete. The offsets below are computed from m,
    // not from b, so m must not change after this or the two would disagree.
    const Bytes b = tools::mission_stream(m);
    EXPECT_EQ(u16(b, 0), 0xFFFE);
    EXPECT_EQ(u16(b, 2), m.pool.size());
    const size_t units = tools::mission_section_offset(m, 3);
    EXPECT_EQ(u16(b, units), 1);
    // A list section opens with a 16-bit count, so its first record starts 2 bytes in. The timers,
    // events, goals, triggers, points and messages below skip their counts the same way.
    const size_t u = units + 2;
    EXPECT_EQ(b[u], 0x16);
    EXPECT_EQ(b[u + 1], 6);
    EXPECT_EQ(u16(b, u + 2), 3);
    EXPECT_EQ(b[u + 4], 0x40);
    EXPECT_EQ(b[u + 6], 4);
    EXPECT_EQ(b[u + 7], 2);
    EXPECT_EQ(b[u + 8], 0x04);
    EXPECT_EQ(int16_t(u16(b, u + 10)), -12);
    // This word comes from none of the twelve values given for the unit: the builder fills it in.
    EXPECT_EQ(u16(b, u + 14), 0xFFFF);
    EXPECT_EQ(int32_t(u32(b, u + 28)), -70000);
    EXPECT_EQ(int32_t(u32(b, u + 32)), 80000);
    EXPECT_EQ(int32_t(u32(b, u + 36)), 900);
    EXPECT_EQ(u16(b, u + 44), 0x4000);
    // With one unit, the next section starts right after the record, which fixes the record at 52
    // bytes.
    EXPECT_EQ(tools::mission_section_offset(m, 4), u + 52);
    const size_t timers = tools::mission_section_offset(m, 4) + 2;
    // The stream order is not the description's order: {-5, 1} puts the 1 in a byte ahead of the
    // 32-bit -5.
    EXPECT_EQ(b[timers + 1], 1);
    EXPECT_EQ(int32_t(u32(b, timers + 2)), -5);
    const size_t events = tools::mission_section_offset(m, 5) + 2;
    EXPECT_EQ(b[events + 1], 3);
    EXPECT_EQ(u16(b, events + 2), 0x1234);
    const size_t goals = tools::mission_section_offset(m, 6) + 2;
    EXPECT_EQ(int16_t(u16(b, goals + 8)), -500);
    const size_t triggers = tools::mission_section_offset(m, 7) + 2;
    EXPECT_EQ(u16(b, triggers), m.triggers[t].condition);
    EXPECT_EQ(b[triggers + 2], 1);
    EXPECT_EQ(b[triggers + 3], 0);
    const size_t points = tools::mission_section_offset(m, 8) + 2;
    // The lowest 32-bit value checks that the sign bit lands in the last of the four bytes. It is
    // compared unsigned, so no conversion is involved.
    EXPECT_EQ(u32(b, points), 0x80000000u);
    const size_t messages = tools::mission_section_offset(m, 9) + 2;
    EXPECT_EQ(b[messages], 5);
    EXPECT_EQ(b[messages + 1], 2);
    // Both strings are built with an explicit length of 7, since otherwise they would end at the
    // zero byte after ONE.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m.pool[m.messages[msg].text]), 7), std::string("ONE\0TWO", 7));
    // The header has no count in front: its first field is at the section's offset itself, and it
    // fills 40 bytes.
    const size_t header = tools::mission_section_offset(m, 14);
    EXPECT_EQ(u16(b, header), 7);
    EXPECT_EQ(int16_t(u16(b, header + 2)), -2);
    EXPECT_EQ(u16(b, header + 8), 8);
    EXPECT_EQ(u16(b, header + 10), 9);
    EXPECT_EQ(tools::mission_section_offset(m, 15), header + 40);
    const size_t outcomes = tools::mission_section_offset(m, 19);
    EXPECT_EQ(int16_t(u16(b, outcomes + 2)), -1);
    EXPECT_EQ(tools::mission_section_offset(m, 20), outcomes + 8);
    const size_t briefing = tools::mission_section_offset(m, 21);
    // The count takes 2 bytes and the text's word 2 more, which puts the 50 at offset 4.
    EXPECT_EQ(u16(b, briefing), 1);
    EXPECT_EQ(b[briefing + 4], 50);
    // Section 25's count is the last word.
    EXPECT_EQ(tools::mission_section_offset(m, 25), b.size() - 2);
}

TEST(MissionBuilder, TheCampaignFiles) {
    // Seven bytes, then three words, then three words: 7 + 6 + 6 = 19. The second group starts at
    // 7 and the last word at 7 + 6 + 4 = 17.
    const Bytes info = tools::campaign_info_file({1, 2, 3, 4, 5, 6, 7}, {-1, 2, 3}, {4, 5, 0x0606});
    ASSERT_EQ(info.size(), 19u);
    EXPECT_EQ(info[6], 7);
    EXPECT_EQ(u16(info, 7), 0xFFFF);
    EXPECT_EQ(u16(info, 17), 0x0606);
    const Bytes hulks = tools::hulk_file({{3, {{10, 11}}}, {4, {}}});
    // Two records of 62 bytes each, whatever number of pairs they hold. The word after the last
    // pair in use is 0xFFFF, here at 2 + 4 = 6.
    ASSERT_EQ(hulks.size(), 124u);
    EXPECT_EQ(u16(hulks, 0), 3);
    EXPECT_EQ(u16(hulks, 2), 10);
    EXPECT_EQ(u16(hulks, 4), 11);
    EXPECT_EQ(u16(hulks, 6), 0xFFFF);
    EXPECT_EQ(u16(hulks, 62), 4);
}

TEST(MissionBuilder, MkmissionWritesTheCampaign) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/mkmission.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(std::system((std::string(MKMISSION) + " " + dir).c_str()), 0);
    Bytes b;
    ASSERT_TRUE(tools::read_file(dir + "/CMP1/s0.sss", b));
    EXPECT_EQ(b, tools::mission_file(tools::mission_stream(tools::sample_mission())));
    ASSERT_TRUE(tools::read_file(dir + "/CMP1/cmpinf.dat", b));
    EXPECT_EQ(b.size(), 19u);
    // file_size throws when the file is missing, so a file that was not written fails the test as
    // surely as an empty one.
    for (const char* f : {"ebr256.scr", "scram256.scr", "EDBRF256.scr", "eBR256.PAL", "SCRAM256.PAL", "eDBRF256.PAL"})
        EXPECT_TRUE(std::filesystem::file_size(dir + "/" + f) > 0) << f;
    EXPECT_NE(std::system((std::string(MKMISSION) + " 2>/dev/null").c_str()), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
