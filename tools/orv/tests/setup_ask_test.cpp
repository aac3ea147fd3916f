// The simulation's set-up questions file: each section its tag line and its
// lines, CR LF after each, "#" after the last (or not); the sample disc's
// sections, whole for each screen and language.
#include "tools/orv/orv_formats.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(SetupAsk, Layout) {
    struct Case {
        const char* label;
        std::vector<tools::SetupSection> sections;
        bool end_mark;
        std::string bytes;
    } cases[] = {
        {"two sections", {{'S', 2, {"Sound", "a"}}, {'M', 0, {"Souris"}}}, true,
         "@S2\r\nSound\r\na\r\n@M0\r\nSouris\r\n#\r\n"},
        {"an empty line", {{'G', 4, {"", "b"}}}, true, "@G4\r\n\r\nb\r\n#\r\n"},
        {"no closing #", {{'P', 1, {"x"}}}, false, "@P1\r\nx\r\n"},
        {"nothing", {}, true, "#\r\n"},
    };
    for (const Case& c : cases) {
        tools::Bytes b = tools::build_setup_ask(c.sections, c.end_mark);
        EXPECT_EQ(std::string(b.begin(), b.end()), c.bytes) << c.label;
    }
}

TEST(SetupAsk, TheSampleSectionsAreWhole) {
    const std::map<char, size_t> lines = {{'P', 6}, {'G', 3}, {'M', 4}, {'S', 7}};
    std::map<std::pair<char, int>, int> seen;
    for (const tools::SetupSection& s : tools::sample_setup_sections()) {
        SCOPED_TRACE(testing::Message() << s.letter << s.language);
        ASSERT_EQ(lines.count(s.letter), 1u);
        EXPECT_EQ(s.lines.size(), lines.at(s.letter));
        for (const std::string& l : s.lines) {
            EXPECT_LE(l.size(), 79u) << l;
            EXPECT_EQ(l.find_first_of("\r\n#@"), std::string::npos) << l;
        }
        ++seen[{s.letter, s.language}];
    }
    for (char letter : {'P', 'G', 'M', 'S'})
        for (int language : {0, 2}) EXPECT_EQ((seen[{letter, language}]), 1) << letter << language;
}

}  // namespace
