// The string operations: the answer normaliser, insert, cut and find, and
// commands C1-C5 and D5 on string variables, with the writes kept inside
// the variable block.
#include "exec_fixture.h"

#include "scriptplay/script/texts.h"

#include <cstring>
#include <string>

namespace {

using sptest::ExecFixture;

// Checks in-place edits of C strings at two levels: direct calls of the strv_ functions on local
// buffers, then small scripts whose commands edit the variable block. go() builds and runs such a
// script, and str() and var() read what it left in script_vars. A variable takes 4 bytes and a
// string starts at a variable's number, so a longer string runs over the variables after it.
class TextsTest : public ExecFixture {
protected:
    bool go(const std::string& code, const std::string& header = "vars=40 elem=2") {
        reset();
        if (!load(head(header) + "start:\nblock {\n" + code + "\n}\n")) return false;
        run();
        return true;
    }
    // Reads up to the first zero byte with no bound of its own, so the string's terminator must
    // lie inside the block; s:10 starts at byte 40.
    static std::string str(uint32_t n) {
        return std::string(reinterpret_cast<const char*>(script_vars + 4 * n));
    }
};

TEST_F(TextsTest, Normalise) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  \x90lan, vital!  ", "lan vital"},
        {"CAF\x90", "caf"},
        {"12/05", "12:05"},
        {"caf\x82 cr\x88me \x85 l'\x93t\x82", "cafe creme a l'ote"},
        {"\x87\xA4\x81\x97\x8B", "cnuui"},
        {"a+b-c<d=e>f", "a+b-c<d=e>f"},
        {"a\tb\x01" "c", "a b c"},
        {"   ", ""},
        {"", ""},
        {"X  .  Y", "x y"},
    };
    for (const Case& c : cases) {
        char s[64];
        strcpy(s, c.in);
        strv_normalise(s);
        EXPECT_STREQ(s, c.out) << c.in;
    }
}

// Insert clamps the position (-4 to the start, 9 to the end) and counts the terminator in the
// room: with room 6, "abc" takes only "XY" of "XYZ", and "abcde" takes nothing.
TEST_F(TextsTest, InsertCutFind) {
    struct Ins {
        const char* s;
        const char* insert;
        int16_t pos;
        int32_t room;
        const char* out;
    } ins[] = {
        {"abc", "XY", 1, 20, "aXYbc"},  {"abc", "XY", 0, 20, "XYabc"}, {"abc", "XY", 9, 20, "abcXY"},
        {"abc", "XY", -4, 20, "XYabc"}, {"abc", "XYZ", 1, 6, "aXYbc"}, {"abcde", "XY", 1, 6, "abcde"},
    };
    for (const Ins& c : ins) {
        char s[32] = {};
        strcpy(s, c.s);
        // Marks the bytes behind the terminator, so that a write at index room shows.
        memset(s + strlen(s) + 1, '#', sizeof s - strlen(s) - 1);
        strv_insert(c.insert, s, c.pos, c.room);
        EXPECT_STREQ(s, c.out) << c.s << " + " << c.insert;
        EXPECT_EQ(s[c.room], '#') << "nothing past the room";
    }
    struct Cut {
        const char* s;
        int16_t pos, count;
        const char* out;
    } cuts[] = {
        {"abcdef", 1, 2, "adef"}, {"abcdef", 4, 9, "abcd"}, {"abcdef", 6, 1, "abcdef"},
        {"abcdef", 0, 6, ""},     {"abcdef", -1, 2, "abcdef"}, {"abcdef", 2, 0, "abcdef"},
    };
    // A count past the end cuts what is left, but a negative position changes nothing, unlike
    // insert's clamping.
    for (const Cut& c : cuts) {
        char s[16];
        strcpy(s, c.s);
        strv_cut(s, c.pos, c.count);
        EXPECT_STREQ(s, c.out) << c.s << " " << c.pos << " " << c.count;
    }
    // The string sought comes first; the result counts from 1, with 0 for not found.
    EXPECT_EQ(strv_find("cd", "abcdcd"), 3);
    EXPECT_EQ(strv_find("x", "abc"), 0);
    EXPECT_EQ(strv_find("", "abc"), 1);
    EXPECT_EQ(strv_find("abc", "abc"), 1);
}

TEST_F(TextsTest, TheCommands) {
    ASSERT_TRUE(go("assign s:2 = \"  CAF\x90 / Noir \"\n"
                   "op C1 ref s:2\n"
                   "assign s:10 = \"hello\"\n"
                   "op C2 ref s:10 ; \"XX\" ; 2\n"
                   "assign s:20 = \"abcdef\"\n"
                   "op C3 ref s:20 ; 1 ; 3\n"
                   "op C4 ref s:10 ; \"ll\" ; ref v:30\n"
                   "op C4 ref s:10 ; \"zz\" ; ref v:31\n"
                   "op C4 ref s:10 ; \"he\" ; ref v:32\n"
                   "op C5 ref s:10 ; ref v:33\n"
                   "assign s:25 = \" -12ab\"\n"
                   "op D5 ref s:25 ; ref v:34\n"
                   "assign s:25 = \"+7\"\n"
                   "op D5 ref s:25 ; ref v:35\n"
                   "assign s:25 = \"x1\"\n"
                   "op D5 ref s:25 ; ref v:36\n"));
    EXPECT_EQ(str(2), "caf : noir");
    EXPECT_EQ(str(10), "heXXllo");
    EXPECT_EQ(str(20), "aef");
    // C4 counts from 0 and gives -1 for not found. It runs after C2, so "ll" is sought in
    // "heXXllo", not in "hello".
    EXPECT_EQ(var(30), 4);
    EXPECT_EQ(var(31), -1);
    EXPECT_EQ(var(32), 0);
    EXPECT_EQ(var(33), 7);
    // D5 skips the leading blank and stops at the first character that is no digit; "x1" has no
    // leading number and gives 0.
    EXPECT_EQ(var(34), -12);
    EXPECT_EQ(var(35), 7);
    EXPECT_EQ(var(36), 0);
}

TEST_F(TextsTest, AnInsertStopsAtTheBlocksEnd) {
    // 40 variables: 160 bytes; s:38 leaves 8 bytes.
    ASSERT_TRUE(go("assign s:38 = \"abc\"\n"
                   "op C2 ref s:38 ; \"0123456789\" ; 1\n"
                   "op C5 ref s:38 ; ref v:0\n"));
    // Eight bytes hold 7 characters and the terminator: "abc" needs 3, so 4 of the ten digits go
    // in and the tail "bc" survives.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(script_vars + 152), 7), "a0123bc");
    EXPECT_EQ(script_vars[159], 0) << "the terminator kept";
    EXPECT_EQ(var(0), 7);
}

}  // namespace
