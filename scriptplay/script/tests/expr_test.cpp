// Expressions and variables on token streams from our assembler: every
// token, precedence and the runs of + and -, strings, the short circuits
// and where they leave the position, 16- and 32-bit wrap, arrays with the
// header's string element size, character indexes, each function, the
// stack bound, the divide-error road, references outside the variable
// block, expr_var_index, expr_skip and op_assign for each width.
#include "scriptplay/base/tests/base_fixture.h"

#include "scriptplay/script/expr.h"
#include "scriptplay/script/tot.h"
#include "tools/scriptplay/tot_assembler.h"

#include <vector>

namespace {

using sptest::BaseFixture;
using tools::Bytes;

// The block holds a hundred 4-byte variables: v:99 at offset 396 is the last one inside, while
// v:100, h:200 and b:400 all begin at 400, the first byte outside.
constexpr uint32_t kVarBytes = 400;

// Sets up by hand the script globals that the evaluators read: a variable block with known
// contents, a 128-byte header and a code buffer. A test calls load() to assemble a text into the
// buffer and set script_pos and script_end, then calls an evaluator, which reads from script_pos
// and answers through its return value, result_number or result_string. Reading moves script_pos
// on, so each evaluation needs its own load() first.
class ExprTest : public BaseFixture {
protected:
    uint8_t* code = nullptr;
    uint8_t* header = nullptr;
    void SetUp() override {
        BaseFixture::SetUp();
        script_vars = static_cast<uint8_t*>(ram_alloc(kVarBytes));
        memset(script_vars, 0, kVarBytes);
        script_vars_size = kVarBytes;
        // A header whose string element size (offset 56) is 2.
        header = static_cast<uint8_t*>(ram_alloc(128));
        memset(header, 0, 128);
        // The size counts 4-byte variables, so 2 makes each string element 8 bytes long. as:8:4 [
        // 1 ] therefore begins at 4 * 8 + 8 = 40, which is where string 10 lies.
        header[56] = 2;
        script_base = header;
        tot_script_size = 128;
        code = static_cast<uint8_t*>(ram_alloc(4096));
        // Variables: 3 = 70000, string 10 = "abc", byte 200 = -2.
        put32(12, 70000);
        // The length of 4 takes the terminator along, and string 10 begins at 4 * 10 = 40.
        memcpy(script_vars + 40, "abc", 4);
        // FEh gives -2 only if a byte variable is read with its sign, which the b:200 cases depend
        // on.
        script_vars[200] = 0xFE;
    }
    void TearDown() override {
        // The pointers are globals, so they are cleared here to keep them from pointing into this
        // test's blocks after it ends.
        script_base = nullptr;
        script_vars = nullptr;
        script_pos = nullptr;
        script_end = nullptr;
        BaseFixture::TearDown();
    }
    // The value is stored low byte first: 70000 is 11170h and lies as 70 11 01 00, so b:12 reads
    // 70h while w:3 and h:6 read 1170h = 4464.
    void put32(uint32_t off, uint32_t v) { memcpy(script_vars + off, &v, 4); }
    int32_t get32(uint32_t off) {
        int32_t v;
        memcpy(&v, script_vars + off, 4);
        return v;
    }
    // The expression's tokens at the script position, followed by 99 and a
    // marker byte 77h, so that a test can see where the reader stopped.
    size_t load(const std::string& text, bool end = true) {
        Bytes b;
        std::string error;
        // EXPECT is used because ASSERT works only in functions returning void; a text that does
        // not assemble is reported and the test goes on.
        EXPECT_TRUE(tools::assemble_expression(text, &b, &error)) << text << ": " << error;
        if (end) b.push_back(TK_END);
        b.push_back(0x77);
        memcpy(code, b.data(), b.size());
        script_pos = code;
        // The end lies behind the marker, so a reader that runs past the 99 still finds the 77h
        // inside the data and the position shows the overrun.
        script_end = code + b.size();
        return b.size() - 1;
    }
    bool stopped_at_marker() { return *script_pos == 0x77; }
};

TEST_F(ExprTest, TheGeneralEvaluator) {
    struct Case {
        const char* text;
        uint8_t kind;
        int32_t number;
    };
    // A comparison gives its own kind with 1 or 0 as the number, while arithmetic gives
    // KIND_NUMBER. The array cases work out as indexes first: a16:4:2,3 [ 0 ] [ 2 ] is word 4 + 0
    // * 3 + 2 = 6, at byte 12, and so reads the low word of variable 3. rnd is called only with
    // arguments that leave 0 as the single outcome.
    const Case cases[] = {
        {"2 + 3 * 4", KIND_NUMBER, 14},
        {"( 2 + 3 ) * 4", KIND_NUMBER, 20},
        {"10 - 2 - 3", KIND_NUMBER, 5},
        {"2 * 3 + 4 * 5", KIND_NUMBER, 26},
        {"neg 5 + 2", KIND_NUMBER, -3},
        {"7 / 2", KIND_NUMBER, 3},
        {"-7 % 3", KIND_NUMBER, -1},
        {"6 & 3", KIND_NUMBER, 2},
        {"4 | 1", KIND_NUMBER, 5},
        {"100 - ( 2 * ( 3 + 4 ) )", KIND_NUMBER, 86},
        {"i32:2147483647 + 1", KIND_NUMBER, INT32_MIN},
        {"i32:65536 * i32:65536", KIND_NUMBER, 0},
        {"neg i32:-2147483648", KIND_NUMBER, INT32_MIN},
        {"1 < 2", KIND_TRUE, 1},
        {"2 <= 2", KIND_TRUE, 1},
        {"3 > 4", KIND_FALSE, 0},
        {"3 >= 4", KIND_FALSE, 0},
        {"5 == 5", KIND_TRUE, 1},
        {"5 != 5", KIND_FALSE, 0},
        {"1 + 2 < 4", KIND_TRUE, 1},
        {"\"A\" < \"B\"", KIND_TRUE, 1},
        {"\"abc\" == s:10", KIND_TRUE, 1},
        {"s:10 > \"abd\"", KIND_FALSE, 0},
        {"not 5", KIND_FALSE, 0},
        {"not ( 1 == 2 )", KIND_TRUE, 1},
        {"1 == 1 and 2 == 2", KIND_TRUE, 1},
        {"1 == 2 or 2 == 2", KIND_TRUE, 1},
        {"v:3", KIND_NUMBER, 70000},
        {"w:3", KIND_NUMBER, 4464},
        {"h:6", KIND_NUMBER, 4464},
        {"b:200", KIND_NUMBER, -2},
        {"b:12", KIND_NUMBER, 0x70},
        {"a32:2:3 [ 1 ]", KIND_NUMBER, 70000},
        {"a16:4:2,3 [ 0 ] [ 2 ]", KIND_NUMBER, 4464},
        {"a8:190:4 [ 2 + 3 * 2 + neg 6 ]", KIND_NUMBER, 0},
        {"a8:195:8 [ 5 ]", KIND_NUMBER, -2},
        {"as:8:4 [ 1 ] # [ 0 ]", KIND_NUMBER, 'a'},
        {"( 1 or 0 ) and 0", KIND_NUMBER, 0},  // and takes the right side's kind
        {"s:10 # [ 1 ]", KIND_NUMBER, 'b'},
        {"s:10 # [ 1 + 1 ] + 1", KIND_NUMBER, 'c' + 1},
        {"sqrt ( 16 )", KIND_NUMBER, 4},
        {"sqrt ( 17 )", KIND_NUMBER, 4},
        {"fn:1 ( 1000000 )", KIND_NUMBER, 1000},
        {"fn:6 ( 2 )", KIND_NUMBER, 1},
        {"sqrt ( 0 )", KIND_NUMBER, 0},
        {"sqrt ( -4 )", KIND_NUMBER, 0},
        {"sq ( -3 )", KIND_NUMBER, 9},
        {"abs ( -7 )", KIND_NUMBER, 7},
        {"rnd ( 1 )", KIND_NUMBER, 0},
        {"rnd ( 0 )", KIND_NUMBER, 0},
        {"rnd ( -5 )", KIND_NUMBER, 0},
        {"fn:3 ( 42 )", KIND_NUMBER, 42},
        {"2 * sq ( 3 )", KIND_NUMBER, 18},
    };
    for (const Case& c : cases) {
        load(c.text);
        uint8_t kind = 0;
        // The kind comes back through the pointer and the value through the global result_number,
        // so both must be checked before the next evaluation overwrites them.
        expr_parse(TK_END, &kind);
        EXPECT_EQ(kind, c.kind) << c.text;
        EXPECT_EQ(result_number, c.number) << c.text;
        EXPECT_TRUE(stopped_at_marker()) << c.text;
    }
}

TEST_F(ExprTest, StringsAndTheirAppends) {
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"s:10 + \"def\"", "abcdef"},
        {"\"x\" + s:10 + \"y\"", "xabcy"},
        {"\"hello\"", "hello"},
        {"s:10", "abc"},
    };
    for (const Case& c : cases) {
        load(c.text);
        uint8_t kind = 0;
        expr_parse(TK_END, &kind);
        EXPECT_EQ(kind, KIND_STRING) << c.text;
        EXPECT_STREQ(result_string, c.result) << c.text;
    }
    // Appends stop at 199 characters.
    std::string a(150, 'a'), b(150, 'b');
    // The two parts ask for 300 characters. After the 150 of the first only 49 of the second fit
    // below the limit, since 150 + 49 = 199.
    load("\"" + a + "\" + \"" + b + "\"");
    uint8_t kind = 0;
    expr_parse(TK_END, &kind);
    EXPECT_EQ(strlen(result_string), 199u);
    EXPECT_EQ(std::string(result_string), a + std::string(49, 'b'));
    // A string used as a number gives its far address; a number compared
    // with a string stays a number comparison.
    load("0 < \"A\"");
    expr_parse(TK_END, &kind);
    EXPECT_EQ(kind, KIND_TRUE) << "the string's far address is above 0";
    load("s:10 * 1");
    expr_parse(TK_END, &kind);
    // The far address is compared as unsigned, because result_number is signed and an address with
    // its top bit set would read as negative.
    EXPECT_EQ(uint32_t(result_number), pc::far_of(script_vars + 40).dword());
}

TEST_F(ExprTest, ShortCircuitsAndWhereTheyEnd) {
    // Each skipped part divides by 0: evaluating it would end the program.
    struct Case {
        const char* text;
        bool truth;
    };
    // The left side decides the result in each of the skipped parts, and the skip has to pass over
    // whatever brackets stand in them. In the fifth case it must go past the [ ] of the character
    // index, stop at the ) of its own group and leave the or to be evaluated.
    const Case cases[] = {
        {"0 and 1 / 0 == 1", false},
        {"1 or 1 / 0 == 1", true},
        {"( 1 or 1 / 0 ) and 0", false},
        {"( 1 or 1 / 0 ) and 2 == 2", true},
        {"( 0 and s:10 # [ 1 / 0 ] ) or 3 == 3", true},
        {"not ( 0 and 1 / 0 )", true},
        {"1 == 2 and a32:2:3 [ 1 / 0 ] and sqrt ( 1 / 0 )", false},
    };
    for (const Case& c : cases) {
        load(c.text);
        EXPECT_EQ(expr_cond(), c.truth) << c.text;
        // A correct truth value is not enough: if the skip ended early, the caller would take the
        // rest of the expression for its next command.
        EXPECT_TRUE(stopped_at_marker()) << c.text;
    }
    // Truth by kind: a comparison carries its own, while a plain number counts as true when it is
    // not 0.
    load("1 == 1");
    EXPECT_TRUE(expr_cond());
    load("0");
    EXPECT_FALSE(expr_cond());
    load("7");
    EXPECT_TRUE(expr_cond());
}

TEST_F(ExprTest, TheIntegerEvaluator) {
    struct Case {
        const char* text;
        int16_t value;
    };
    // Results are cut to 16 bits with sign: 70000 - 65536 = 4464, and 300 * 300 = 90000 becomes
    // 90000 - 65536 = 24464. Division goes toward zero, so -7 / 2 is -3. sqrt is handled
    // differently from expr_parse: expr_eval hands its argument back, 16 and not 4.
    const Case cases[] = {
        {"i32:70000", 4464},
        {"2 + 3 * 4", 14},
        {"( 2 + 3 ) * 4", 20},
        {"10 - 2 - 3", 5},
        {"i16:32767 + 1", -32768},
        {"i16:300 * i16:300", 24464},
        {"neg 3 + 1", -2},
        {"-7 / 2", -3},
        {"v:3", 4464},
        {"w:3", 4464},
        {"b:200", -2},
        {"a32:2:3 [ 1 ]", 4464},
        {"s:10 # [ 2 ]", 'c'},
        {"as:8:4 [ 1 ] # [ 1 ]", 'b'},
        {"sq ( 300 )", 24464},
        {"abs ( -9 )", 9},
        {"rnd ( 1 )", 0},
        {"sqrt ( 16 )", 16},
        {"6 & 3 | 8", 10},
    };
    for (const Case& c : cases) {
        load(c.text);
        EXPECT_EQ(expr_eval(), c.value) << c.text;
        EXPECT_TRUE(stopped_at_marker()) << c.text;
    }
    int16_t out = 0;
    struct Store {
        const char* text;
        uint8_t kind;
        int16_t out;
    };
    // All cases share one output variable, so the 0 expected for the string must really be written
    // over the 4464 that the first case left there.
    const Store stores[] = {{"i32:70000", KIND_NUMBER, 4464}, {"\"s\"", KIND_STRING, 0},
                            {"1 == 2", KIND_FALSE, 0}, {"1 == 1", KIND_TRUE, 1}};
    for (const Store& s : stores) {
        load(s.text);
        EXPECT_EQ(expr_eval_store(&out), s.kind) << s.text;
        EXPECT_EQ(out, s.out) << s.text;
    }
}

TEST_F(ExprTest, FatalRoads) {
    struct Case {
        const char* label;
        std::string text;
        bool integer;
        int status;
    };
    std::string deep;
    // One opening bracket more than EXPR_STACK. They need no closing ones, because the bound ends
    // the program before the text does.
    for (int i = 0; i < EXPR_STACK + 1; ++i) deep += "( ";
    deep += "1";
    std::string nested = "1";
    // Each round wraps the text in one more call, so the calls lie EXPR_NESTING + 2 deep with 1 in
    // the middle. This reaches the nesting bound through function calls rather than plain
    // brackets.
    for (int i = 0; i < EXPR_NESTING + 2; ++i) nested = "abs ( " + nested + " )";
    // The integer flag matters for -32768 / -1: the quotient 32768 fits in 32 bits but not in 16,
    // so only expr_eval takes the divide-error road for it. Divide errors end with status 249 and
    // both depth bounds with 244.
    const Case cases[] = {
        {"a zero divisor", "1 / 0", false, 249},
        {"a zero remainder", "5 % 0", false, 249},
        {"INT32_MIN / -1", "i32:-2147483648 / -1", false, 249},
        {"-32768 / -1 in expr_eval", "i16:-32768 / -1", true, 249},
        {"a zero divisor in expr_eval", "3 % 0", true, 249},
        {"21 entries on the stack", deep, false, 244},
        {"nesting past the bound", nested, false, 244},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        bool integer = c.integer;
        // Both the load and the evaluation run inside exit_status, which gives back the status the
        // program would have ended with.
        EXPECT_EQ(exit_status([&] {
                      load(text);
                      uint8_t kind;
                      if (integer)
                          expr_eval();
                      else
                          expr_parse(TK_END, &kind);
                  }),
                  c.status)
            << c.label;
    }
    // "INT32_MIN / -1" in 16 bits is only its low word: 0 / -1.
    load("i32:-2147483648 / -1");
    EXPECT_EQ(expr_eval(), 0);
}

TEST_F(ExprTest, ReferencesOutsideTheBlockReadZeroAndWriteNothing) {
    struct Case {
        const char* text;
        int32_t number;
    };
    // The offsets past the block are worked out from the whole reference: a32:90:20 [ 15 ] is
    // variable 105 at byte 420, and s:99 # [ 8 ] is byte 396 + 8 = 404. v:99 is still inside, and
    // adding 1 shows that evaluation goes on normally.
    const Case cases[] = {{"v:100", 0}, {"v:99 + 1", 1}, {"w:5000", 0}, {"b:400", 0},
                          {"a32:90:20 [ 15 ]", 0}, {"s:99 # [ 8 ]", 0}};
    memset(script_vars + 396, 0, 4);
    for (const Case& c : cases) {
        load(c.text);
        uint8_t kind = 0;
        expr_parse(TK_END, &kind);
        EXPECT_EQ(result_number, c.number) << c.text;
    }
    // A string that runs to the block's end stops there.
    memset(script_vars + 390, 'z', 10);
    load("s:98 + \"\"");
    uint8_t kind = 0;
    expr_parse(TK_END, &kind);
    EXPECT_STREQ(result_string, "zzzzzzzz");
    uint8_t* after_block = script_vars + kVarBytes;
    // The byte right behind the block is remembered, so that a write running over the end shows up
    // even when the block itself looks right.
    uint8_t guard = *after_block;
    struct Write {
        const char* text;  // target, then the value
        const char* string_at_392;
    };
    // v:100 and h:200 both begin at byte 400 and change nothing. v:99 fills just the last 4 bytes.
    // String 98 has 8 bytes left, so 7 characters and the terminator are stored.
    const Write writes[] = {
        {"v:100 5", "zzzzzzzz"},
        {"h:200 5", "zzzzzzzz"},
        {"v:99 i32:-1", "zzzz\xff\xff\xff\xff"},
        {"s:98 \"0123456789abcdef\"", "0123456"},  // cut, the terminator kept
    };
    for (const Write& w : writes) {
        memset(script_vars + 390, 'z', 10);
        load(w.text);
        op_assign();
        EXPECT_EQ(*after_block, guard) << w.text;
        std::string want;
        for (const char* p = w.string_at_392; *p; ++p) want += *p;
        // The length is bounded by 8 because the untouched fill has no terminator, and a plain
        // string read would leave the block.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(script_vars + 392), strnlen(reinterpret_cast<char*>(script_vars + 392), 8)),
                  want) << w.text;
    }
}

TEST_F(ExprTest, VariableReferences) {
    struct Case {
        const char* text;
        uint16_t offset;
    };
    // The result is a byte offset, so the index is scaled by the width: a8:10:4,5 [ 1 ] [ 2 ] is
    // cell 10 + 1 * 5 + 2 = 17, which gives 17, 34 and 68 for 1, 2 and 4 bytes. Offsets are 16
    // bits wide, so v:16384 wraps from 65536 to 0. A token that is no reference also gives 0.
    const Case cases[] = {
        {"h:7", 14},
        {"b:7", 7},
        {"v:7", 28},
        {"w:7", 28},
        {"s:7", 28},
        {"s:7 # [ 3 ]", 31},
        {"a8:10:4,5 [ 1 ] [ 2 ]", 17},
        {"a16:10:4,5 [ 1 ] [ 2 ]", 34},
        {"a32:10:4,5 [ 1 ] [ 2 ]", 68},
        {"as:10:4 [ 3 ]", 40 + 4 * 2 * 3},
        {"as:10:4 [ 3 ] # [ 1 ]", 40 + 4 * 2 * 3 + 1},
        {"v:16384", 0},
        {"v:16385", 4},
        {"i16:5", 0},
    };
    for (const Case& c : cases) {
        // No 99 is added, as a reference is complete after its last index.
        load(c.text, false);
        EXPECT_EQ(expr_var_index(), c.offset) << c.text;
    }
}

TEST_F(ExprTest, SkippingEachToken) {
    struct Case {
        const char* text;
        uint8_t end;
    };
    const Case cases[] = {
        {"1 + i16:300 * i32:70000 - \"str\" | v:1 & w:2 % h:3 / b:4", TK_END},
        {"neg not ( s:1 # [ 2 ] ) or a8:1:2 [ 1 ] and a16:1:2,2 [ 1 ] [ 1 ] < a32:1:2 [ 1 ]", TK_END},
        {"as:1:2 [ 1 ] # [ 1 ] <= sqrt ( 1 + ( 2 ) ) > 3 >= 4 == 5 != 6", TK_END},
        {"( 1 + ( 2 ) ) * abs ( 3 )", TK_END},
    };
    for (const Case& c : cases) {
        load(c.text);
        // The skip returns the token that ended it and leaves the position behind that token, not
        // on it.
        EXPECT_EQ(expr_skip(c.end), c.end) << c.text;
        EXPECT_TRUE(stopped_at_marker()) << c.text;
    }
    // With end token 10 the matching ) ends the skip.
    load("1 + ( 2 * ( 3 ) ) ) 99", false);
    EXPECT_EQ(expr_skip(TK_CLOSE), TK_CLOSE);
    // The two inner pairs are passed over and the third ) ends the skip. The 99 in this text is a
    // number and not the end token, so it begins with TK_IMM8.
    EXPECT_EQ(*script_pos, TK_IMM8);
    // Off the end of the data the skip stops there.
    load("1 + 2", false);
    // The data is cut after 4 bytes and holds no end token. The skip still reports TK_END, so a
    // caller cannot tell this from a regular end except by the position.
    script_end = code + 4;
    EXPECT_EQ(expr_skip(TK_END), TK_END);
    EXPECT_EQ(script_pos, script_end);
}

TEST_F(ExprTest, AssignmentForEachWidth) {
    struct Case {
        const char* label;
        const char* target;
        std::vector<const char*> values;
        uint32_t at;
        std::vector<uint8_t> bytes;
    };
    // Most expected byte lists run past the stored value with zeros, which shows that the
    // neighbours stay untouched. Several values go into consecutive cells: 16-bit views step by 4
    // bytes though only 2 are written, words step by 2. The string array's element 1 lies at 100 +
    // 8 = 108.
    const Case cases[] = {
        {"byte", "b:100", {"i16:258"}, 100, {0x02, 0}},
        {"byte array", "a8:100:4 [ 1 ]", {"i16:259"}, 100, {0, 0x03, 0}},
        {"word", "h:50", {"i32:65539"}, 100, {0x03, 0x00, 0}},
        {"word array", "a16:50:4 [ 1 ]", {"-2"}, 100, {0, 0, 0xFE, 0xFF, 0}},
        {"16-bit view", "w:25", {"i32:70000"}, 100, {0x70, 0x11, 0, 0}},
        {"variable", "v:25", {"i32:-2"}, 100, {0xFE, 0xFF, 0xFF, 0xFF, 0}},
        {"32-bit array", "a32:25:4 [ 1 ]", {"i32:305419896"}, 100, {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}},
        {"string", "s:25", {"\"hi\""}, 100, {'h', 'i', 0}},
        {"string from a string", "s:25", {"s:10 + \"d\""}, 100, {'a', 'b', 'c', 'd', 0}},
        {"character", "s:25 # [ 1 ]", {"65"}, 100, {0, 'A', 0}},
        {"string array", "as:25:3 [ 1 ]", {"\"z\""}, 108, {'z', 0}},
        {"count 3, 32 bits", "v:25", {"1", "2", "3"}, 100, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"count 3, bytes", "b:100", {"1", "2", "3"}, 100, {1, 2, 3, 0}},
        {"count 3, words", "h:50", {"1", "2", "3"}, 100, {1, 0, 2, 0, 3, 0, 0}},
        {"count 3, 16-bit views", "w:25", {"1", "2", "3"}, 100, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0}},
        {"an immediate stores nothing", "i16:100", {"5"}, 100, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Only the bytes from 96 on are cleared, because string 10 at offset 40 is still needed as
        // a source value.
        memset(script_vars + 96, 0, kVarBytes - 96);
        // A whole script is assembled here instead of an expression, since the list of values
        // separated by semicolons belongs to the assign command.
        std::string src = "block {\nassign " + std::string(c.target) + " =";
        for (size_t i = 0; i < c.values.size(); ++i) src += std::string(i ? " ; " : " ") + c.values[i];
        src += "\n}\n";
        tools::TotFiles f;
        std::string error;
        ASSERT_TRUE(tools::assemble_tot(src, &f, &error)) << c.label << ": " << error;
        // The block's command: after the header and the block's 4 bytes.
        size_t at = 128 + 4;
        ASSERT_EQ(f.tot[at], 0x90) << c.label;
        // op_assign expects the position behind its command byte 90h, so the copy begins one byte
        // later. The block holds nothing else, and the end of the file is therefore also the end
        // of the last value.
        memcpy(code, f.tot.data() + at + 1, f.tot.size() - at - 1);
        script_pos = code;
        script_end = code + (f.tot.size() - at - 1);
        op_assign();
        EXPECT_EQ(script_pos, script_end) << c.label << ": every value consumed";
        EXPECT_EQ(std::vector<uint8_t>(script_vars + c.at, script_vars + c.at + c.bytes.size()), c.bytes) << c.label;
    }
    // Only a to z change: { is the character right after z, and 85h stands for the codes above
    // 7Fh.
    EXPECT_EQ(chr_upper('a'), 'A');
    EXPECT_EQ(chr_upper('z'), 'Z');
    EXPECT_EQ(chr_upper('A'), 'A');
    EXPECT_EQ(chr_upper('{'), '{');
    EXPECT_EQ(chr_upper(0x85), 0x85);
}

} // namespace
