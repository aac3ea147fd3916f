// The message-file writer: numbers by language, the line layout, empty
// lines, '~' for blanks, and a last line without its line end.
#include "tools/scriptplay/ask_writer.h"

#include <gtest/gtest.h>

namespace {

// Language N adds N * 200 to the number, 81 in language 3 becoming 681, but language 5 lands on
// the numbers of language 2: both turn 80 into 480.
TEST(AskWriter, NumbersByLanguage) {
    struct Case {
        int n, language, number;
    } cases[] = {{80, 0, 80}, {80, 1, 280}, {80, 2, 480}, {81, 3, 681}, {81, 4, 881}, {80, 5, 480}, {7, 6, 1207}};
    for (const Case& c : cases) EXPECT_EQ(tools::ask_number(c.n, c.language), c.number) << c.language;
    std::vector<tools::AskMessage> m;
    tools::ask_add_language(m, 1, {{80, "a"}, {81, "b"}});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].number, 280);
    EXPECT_EQ(m[1].number, 281);
    EXPECT_EQ(m[1].text, "b");
}

// The options are, in order, the count of empty lines between messages, '~' for blanks, and the
// line end after the last message. Numbers are padded to three digits, so 7 is written 007.
TEST(AskWriter, Layout) {
    const std::vector<tools::AskMessage> m = {{7, "a b"}, {480, "c"}};
    struct Case {
        const char* label;
        tools::AskOptions options;
        std::string bytes;
    } cases[] = {
        {"plain", {}, "007 a b\r\n480 c\r\n"},
        {"an empty line between", {1, false, true}, "007 a b\r\n\r\n480 c\r\n"},
        {"two, and '~'", {2, true, true}, "007 a~b\r\n\r\n\r\n480 c\r\n"},
        {"no last line end", {0, false, false}, "007 a b\r\n480 c"},
    };
    for (const Case& c : cases) {
        tools::Bytes b = tools::build_ask(m, c.options);
        EXPECT_EQ(std::string(b.begin(), b.end()), c.bytes) << c.label;
    }
    // No messages give no bytes, not even a line end.
    EXPECT_TRUE(tools::build_ask({}).empty());
}

}  // namespace
