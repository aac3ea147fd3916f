// The TOT assembler: the bytes of each control command and block, counts
// past 255, labels in the header and in calls, the text and resource
// tables, the .EXT index and the side files, and its errors.
#include "tools/scriptplay/tot_assembler.h"

#include <gtest/gtest.h>

namespace {

using tools::Bytes;

// The code after the 128-byte header.
Bytes code_of(const std::string& src) {
    // A failed assembly is reported here, and the caller then compares whatever code came out, so
    // one bad case does not end the loop.
    tools::TotFiles f;
    std::string error;
    EXPECT_TRUE(tools::assemble_tot(src, &f, &error)) << error;
    // The header is 128 bytes as long as no function above 12 is declared; the sources passed in
    // here declare none.
    return f.tot.size() >= 128 ? Bytes(f.tot.begin() + 128, f.tot.end()) : Bytes{};
}

// The cases spell out whole blocks: type, number of commands, a length word that counts itself and
// the commands, then the commands. An empty block is therefore 1 0 2 0, and the block with end and
// exit has length 2 + 2 = 4.
TEST(TotAssembler, Commands) {
    struct Case {
        const char* label;
        const char* source;
        Bytes code;
    };
    // Some numbers come from adding up: the if without else has 1 command byte, 3 expression
    // bytes, a 5-byte inner block and the marker, 10 in all, so its length is 12. The call's
    // target is 135, 128 header bytes plus the 7 bytes of the calling block.
    const Case cases[] = {
        {"an empty block", "block {\n}\n", {1, 0, 2, 0}},
        {"end and exit", "block {\nend\nexit\n}\n", {1, 2, 4, 0, 0xE0, 0xD0}},
        {"if without else: the marker byte", "block {\nif 1 {\nend\n}\n}\n",
         {1, 1, 12, 0, 0x80, 21, 1, 99, 1, 1, 3, 0, 0xE0, 0x00}},
        {"if with else", "block {\nif 1 {\n} else {\nend\n}\n}\n",
         {1, 1, 16, 0, 0x80, 21, 1, 99, 1, 0, 2, 0, 0xC0, 1, 1, 3, 0, 0xE0}},
        {"while", "block {\nwhile v:2 < 3 {\n}\n}\n",
         {1, 1, 14, 0, 0x70, 23, 2, 0, 32, 21, 3, 99, 1, 0, 2, 0}},
        {"repeat until", "block {\nrepeat {\n} until 0\n}\n", {1, 1, 11, 0, 0x60, 1, 0, 2, 0, 0x00, 21, 0, 99}},
        {"switch with a default", "block {\nswitch v:1 {\ncase 1 , 2 {\n}\ndefault {\nend\n}\n}\n}\n",
         {1, 1, 24, 0, 0x50, 23, 1, 0, 2, 21, 1, 99, 21, 2, 99, 1, 0, 2, 0, 0xFB, 0x40, 1, 1, 3, 0, 0xE0}},
        {"assign with a count", "block {\nassign v:1 = 1 ; 2\n}\n",
         {1, 1, 14, 0, 0x90, 23, 1, 0, 99, 2, 21, 1, 99, 21, 2, 99}},
        {"origin", "block {\norigin 3 ; i16:300\n}\n", {1, 1, 10, 0, 0xD7, 21, 3, 99, 20, 0x2C, 0x01, 99}},
        {"a call to a label", "block {\ncall there\n}\nthere:\nblock {\n}\n",
         {1, 1, 5, 0, 0x00, 135, 0, 1, 0, 2, 0}},
        {"a raw command", "block {\ncmd C8\ncmd FE 10 01\n}\n", {1, 2, 6, 0, 0xC8, 0xFE, 0x10, 0x01}},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.source), c.code) << c.label;
}

// Covers the forms whose operands differ in their endings: an expression closes with 99, while a
// bare variable reference or a plain word has no closing byte. xop 37 and 67 show bare references,
// xop 10 and 130 closed expressions.
TEST(TotAssembler, MarkersBlockTypesOffsetsAndSubOperations) {
    struct Case {
        const char* label;
        const char* source;
        Bytes code;
    };
    // Words are written low byte first: 263 is 7 1, 30001 is 0x7531 and comes out as 31 75, 10260
    // is 0x2814. Negative numbers are two's complement in the width used, so -1 is FF as a byte
    // and FF FF as a word. In xop 26 and 16 the number of pictures stands in front of the
    // description id, though the source names the id first.
    const Case cases[] = {
        {"an if's marker byte without else", "block {\nif 1 {\n} marker:3F\n}\n",
         {1, 1, 11, 0, 0x80, 21, 1, 99, 1, 0, 2, 0, 0x3F}},
        {"an else announced by another Cx byte", "block {\nif 1 {\n} else:C7 {\n}\n}\n",
         {1, 1, 15, 0, 0x80, 21, 1, 99, 1, 0, 2, 0, 0xC7, 1, 0, 2, 0}},
        {"a block of another type", "block type=3 {\nend\n}\n", {3, 1, 3, 0, 0xE0}},
        {"a call to a numeric offset", "block {\ncall 513\n}\n", {1, 1, 5, 0, 0x00, 0x01, 0x02}},
        {"xop 10 with an expression", "block {\nxop 10 -2\n}\n", {1, 1, 7, 0, 0xFE, 10, 21, 0xFE, 99}},
        {"xop 37 with two references", "block {\nxop 37 v:1 ; b:2\n}\n",
         {1, 1, 10, 0, 0xFE, 37, 23, 1, 0, 18, 2, 0}},
        {"xop 48 with five words", "block {\nxop 48 2 263 -1 8 16\n}\n",
         {1, 1, 14, 0, 0xFE, 48, 2, 0, 7, 1, 0xFF, 0xFF, 8, 0, 16, 0}},
        {"xop 49", "block {\nxop 49 3\n}\n", {1, 1, 6, 0, 0xFE, 49, 3, 0}},
        {"xop 64 with a counted name", "block {\nxop 64 \"AB\" 3\n}\n", {1, 1, 8, 0, 0xFE, 64, 2, 'A', 'B', 3}},
        {"xop 64 with a string expression", "block {\nxop 64 = s:1 ; 1\n}\n",
         {1, 1, 10, 0, 0xFE, 64, 0x80, 25, 1, 0, 99, 1}},
        {"xop 65 with two words", "block {\nxop 65 1 -1\n}\n", {1, 1, 8, 0, 0xFE, 65, 1, 0, 0xFF, 0xFF}},
        {"xop 66: a number and a string variable", "block {\nxop 66 5 ; s:2\n}\n",
         {1, 1, 12, 0, 0xFE, 66, 2, 21, 5, 99, 25, 2, 0, 99}},
        {"xop 67: references", "block {\nxop 67 v:1 ; h:3\n}\n", {1, 1, 11, 0, 0xFE, 67, 2, 23, 1, 0, 17, 3, 0}},
        {"xop 128: the word and two expressions", "block {\nxop 128 10260 -1 ; 5\n}\n",
         {1, 1, 12, 0, 0xFE, 128, 0x14, 0x28, 21, 0xFF, 99, 21, 5, 99}},
        {"xop 130: two expressions", "block {\nxop 130 -1 ; 0\n}\n", {1, 1, 10, 0, 0xFE, 130, 21, 0xFF, 99, 21, 0, 99}},
        {"xop 132: a name and five references", "block {\nxop 132 s:1 ; v:1 ; v:2 ; v:3 ; v:4 ; v:5\n}\n",
         {1, 1, 23, 0, 0xFE, 132, 25, 1, 0, 99, 23, 1, 0, 23, 2, 0, 23, 3, 0, 23, 4, 0, 23, 5, 0}},
        {"xop 135 alone", "block {\nxop 135\n}\n", {1, 1, 4, 0, 0xFE, 135}},
        {"xop 0: the item and its operands as items", "block {\nxop 0 32768 ; byte 2 ; 1 ; word 7\n}\n",
         {1, 1, 12, 0, 0xFE, 0, 0x00, 0x80, 2, 21, 1, 99, 7, 0}},
        {"xop 1 and 2: a word", "block {\nxop 1 3\nxop 2 1\n}\n", {1, 2, 10, 0, 0xFE, 1, 3, 0, 0xFE, 2, 1, 0}},
        {"xop 26: the layer, background words, the id, a picture", "block {\nxop 26 2 ; bg 5 -1 ; 9 ; 1 8 4 3\n}\n",
         {1, 1, 25, 0, 0xFE, 26, 21, 2, 99, 2, 0, 5, 0, 0xFF, 0xFF, 1, 0, 9, 0, 1, 0, 8, 0, 4, 0, 3, 0}},
        {"xop 26 without background words", "block {\nxop 26 0 ; 9\n}\n",
         {1, 1, 13, 0, 0xFE, 26, 21, 0, 99, 0, 0, 0, 0, 9, 0}},
        {"xop 16: no background words", "block {\nxop 16 1 ; 4 ; 2 16 8 0\n}\n",
         {1, 1, 19, 0, 0xFE, 16, 21, 1, 99, 1, 0, 4, 0, 2, 0, 16, 0, 8, 0, 0, 0}},
        {"xop 20: five words and three references", "block {\nxop 20 1 2 3 4 5 ; v:1 ; v:2 ; s:3\n}\n",
         {1, 1, 23, 0, 0xFE, 20, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 23, 1, 0, 23, 2, 0, 25, 3, 0}},
        {"xop 18: five expressions and the flags word", "block {\nxop 18 1 ; 2 ; 3 ; 4 ; 5 ; 10\n}\n",
         {1, 1, 21, 0, 0xFE, 18, 21, 1, 99, 21, 2, 99, 21, 3, 99, 21, 4, 99, 21, 5, 99, 10, 0}},
        {"xop 23: c keeps a byte", "block {\nxop 23 1 ; 2 ; 3 ; c ; 4 ; c ; c ; c ; c ; c ; c ; c ; c ; c\n}\n",
         {1, 1, 26, 0, 0xFE, 23, 21, 1, 99, 21, 2, 99, 21, 3, 99, 'c', 21, 4, 99, 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c', 'c'}},
        {"xop 25: an expression and four references", "block {\nxop 25 1 ; v:1 ; v:2 ; v:3 ; v:4\n}\n",
         {1, 1, 19, 0, 0xFE, 25, 21, 1, 99, 23, 1, 0, 23, 2, 0, 23, 3, 0, 23, 4, 0}},
        {"a sub-operation alone", "block {\nxop 200\n}\n", {1, 1, 4, 0, 0xFE, 200}},
        {"xop 29: two expressions", "block {\nxop 29 1 ; 2\n}\n", {1, 1, 10, 0, 0xFE, 29, 21, 1, 99, 21, 2, 99}},
        {"xop 80: a reference, the item, sounds by id and by name",
         "block {\nxop 80 v:4 ; 30001 ; 30002 ; \"STEP\"\n}\n",
         {1, 1, 24, 0, 0xFE, 80, 23, 4, 0, 0x31, 0x75, 2, 0, 0x32, 0x75, 0xFF, 0xFF, 'S', 'T', 'E', 'P', 0, 0, 0, 0, 0}},
        {"xop 80 with item FFFFh: no sound count", "block {\nxop 80 v:4 ; -1\n}\n",
         {1, 1, 9, 0, 0xFE, 80, 23, 4, 0, 0xFF, 0xFF}},
        {"xop 81 alone", "block {\nxop 81\n}\n", {1, 1, 4, 0, 0xFE, 81}},
        {"xop 82: three expressions", "block {\nxop 82 -1 ; 2 ; 3\n}\n",
         {1, 1, 13, 0, 0xFE, 82, 21, 0xFF, 99, 21, 2, 99, 21, 3, 99}},
        {"xop 83: two references and an expression", "block {\nxop 83 v:1 ; v:2 ; 3\n}\n",
         {1, 1, 13, 0, 0xFE, 83, 23, 1, 0, 23, 2, 0, 21, 3, 99}},
        {"xop 84: an expression", "block {\nxop 84 1\n}\n", {1, 1, 7, 0, 0xFE, 84, 21, 1, 99}},
        {"xop 85: three expressions", "block {\nxop 85 1 ; 2 ; 3\n}\n",
         {1, 1, 13, 0, 0xFE, 85, 21, 1, 99, 21, 2, 99, 21, 3, 99}},
        {"xop 86: four expressions", "block {\nxop 86 1 ; 2 ; 3 ; -1\n}\n",
         {1, 1, 16, 0, 0xFE, 86, 21, 1, 99, 21, 2, 99, 21, 3, 99, 21, 0xFF, 99}},
        {"next with a counted name", "block {\nnext \"AB\"\n}\n", {1, 1, 6, 0, 0xF2, 2, 'A', 'B'}},
        {"next with a string expression", "block {\nnext = s:1\n}\n", {1, 1, 8, 0, 0xF2, 0x80, 25, 1, 0, 99}},
        {"a sound by name: FFFFh and the 9-byte field", "block {\nsound load -5 ; \"TUNE\"\n}\n",
         {1, 1, 17, 0, 0xDA, 21, 0xFB, 99, 0xFF, 0xFF, 'T', 'U', 'N', 'E', 0, 0, 0, 0, 0}},
        {"a sound by id", "block {\nsound load 3 ; 30000\n}\n", {1, 1, 8, 0, 0xDA, 21, 3, 99, 0x30, 0x75}},
        {"a sound's free", "block {\nsound free 1\n}\n", {1, 1, 6, 0, 0xDB, 21, 1, 99}},
        {"a sound list", "block {\nsound list v:10 ; 0\n}\n", {1, 1, 9, 0, 0xDD, 23, 10, 0, 21, 0, 99}},
        {"a sound played", "block {\nsound play 2 ; -2 ; 0\n}\n",
         {1, 1, 12, 0, 0xD8, 21, 2, 99, 21, 0xFE, 99, 21, 0, 99}},
        {"sound stopped", "block {\nsound stop -1\n}\n", {1, 1, 6, 0, 0xD9, 21, 0xFF, 99}},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.source), c.code) << c.label;
}

TEST(TotAssembler, OperandsPalettesPrintingAndPictures) {
    struct Case {
        const char* label;
        const char* source;
        Bytes code;
    };
    // Palette sub-code 5 is the character 35h, and fade sets bit 7, giving B5. In the print case a
    // zero byte follows the reference w:6, ahead of the next text, and C8 closes the pieces.
    const Case cases[] = {
        {"op with a word and expressions", "block {\nop D3 word 21 ; 1 ; v:2\n}\n",
         {1, 1, 12, 0, 0xD3, 21, 0, 21, 1, 99, 23, 2, 0, 99}},
        {"op with a string expression, a reference, raw bytes and text",
         "block {\nop CD \"AB\" ; ref v:1 ; byte 7 ; hex 1 2 ; fill 9 2 ; text \"Z\"\n}\n",
         {1, 1, 18, 0, 0xCD, 22, 'A', 'B', 0, 99, 23, 1, 0, 7, 1, 2, 9, 9, 'Z', 0}},
        {"a palette sub-code with a fade", "block {\npalette fade 5 word 3\n}\n", {1, 1, 6, 0, 0xF3, 0xB5, 3, 0}},
        {"the sub-code =", "block {\npalette = byte 1 ; byte 2 ; word 3\n}\n",
         {1, 1, 8, 0, 0xF3, 0x3D, 1, 2, 3, 0}},
        {"print: five expressions, text, a reference with its skipped byte, C8h",
         "block {\nprint 1 ; 2 ; 3 ; 4 ; 5 ; \"a\" @w:6 \"b\"\n}\n",
         {1, 1, 26, 0, 0xF1, 21, 1, 99, 21, 2, 99, 21, 3, 99, 21, 4, 99, 21, 5, 99, 'a', '.', 24, 6, 0, 0, 'b', 0xC8}},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.source), c.code) << c.label;

    // Runs of up to 8 in one byte, longer ones in two, 2,048 at most; runs
    // go on across rows.
    EXPECT_EQ(tools::pack_picture({"0000000000", "1"}), (Bytes{0x00, 0x09, 0x18}));
    // The 2 that ends the first row and the 2 that starts the second make one run: 18 is a single
    // 1, 29 two pixels of 2, F8 a single F.
    EXPECT_EQ(tools::pack_picture({"12", "2F"}), (Bytes{0x18, 0x29, 0xF8}));
    // 2,049 equal pixels need a second run: F7 FF holds 2,047 as the length less one, and the
    // pixel left over is F8.
    EXPECT_EQ(tools::pack_picture({std::string(2049, 'F')}), (Bytes{0xF7, 0xFF, 0xF8}));
    // A picture resource takes its size from its rows unless given.
    tools::TotFiles f;
    std::string error;
    ASSERT_TRUE(tools::assemble_tot("res pixels 123 456\nres w=9 h=1 pixels 11\n", &f, &error)) << error;
    const uint32_t res = uint32_t(f.tot[52] | f.tot[53] << 8);
    // The table starts with a count word and one byte, then come 10-byte entries with the width at
    // 6 and the height at 8. The second entry is at 13 and the data at 23. Rows 123 and 456 give 3
    // by 2.
    EXPECT_EQ(f.tot[res + 3 + 6], 3);
    EXPECT_EQ(f.tot[res + 3 + 8], 2);
    // w=9 is kept although the row is two pixels wide: a given size wins over the rows.
    EXPECT_EQ(f.tot[res + 13 + 6], 9);
    EXPECT_EQ(f.tot[res + 13 + 8], 1);
    EXPECT_EQ(f.tot[res + 23], 0x18) << "the first picture's data";
}

TEST(TotAssembler, CountsPast255GoOnWithFF) {
    std::string src = "block {\n";
    for (int i = 0; i < 300; ++i) src += "cmd C0\n";
    src += "}\n";
    Bytes code = code_of(src);
    ASSERT_EQ(code.size(), 4u + 300 + 2);
    // Here 255 in the count byte stands for 254 commands and a continuation: the FF follows the
    // 254th command, and the byte behind it counts the remaining 46.
    EXPECT_EQ(code[1], 255);
    EXPECT_EQ(code[4 + 254], 0xFF);
    EXPECT_EQ(code[4 + 255], 300 - 254);
    // The length covers its own two bytes and the continuation: 304.
    EXPECT_EQ(code[2] | code[3] << 8, 2 + 300 + 2);
}

TEST(TotAssembler, HeaderTablesAndSideFiles) {
    tools::TotFiles f;
    std::string error;
    ASSERT_TRUE(tools::assemble_tot(
        "name G\nheader vars=9 version=2 elem=4 level=3 im=2 ex=5 noima=1\ntexts embedded\ntext \"ab\"\ntext hex 01\n"
        "res w=7 h=8 hex AA\nres common 3\nima \"x\"\nima \"yz\"\n"
        "ext w=1 h=2 hex 10 11\next common \"c\"\next packed fill 0 100\n"
        "main m\nfunction 12 f\nm:\nblock {\n}\nf:\nblock {\n}\n",
        &f, &error))
        << error;
    const Bytes& t = f.tot;
    auto u16 = [&](const Bytes& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](const Bytes& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; };
    // The version is kept as a character, the digit 2, and not as the number.
    EXPECT_EQ(t[41], '2');
    EXPECT_EQ(u32(t, 44), 9u);
    EXPECT_EQ(u16(t, 56), 4u);
    EXPECT_EQ(t[58], 3);
    EXPECT_EQ(t[59], 2);
    EXPECT_EQ(t[60], 5);
    EXPECT_EQ(t[61], 1);
    // main m is at the first code byte. The empty block behind it is 4 bytes, so f is at 132, and
    // function 12 has its word at 102 + 2 * 12 = 126.
    EXPECT_EQ(u32(t, 100), 128u);
    EXPECT_EQ(u16(t, 126), 132u) << "function 12";
    uint32_t texts = u32(t, 48);
    EXPECT_EQ(u16(t, texts), 2u);
    // Text offsets count from the start of the table; entries are 4 bytes, so the second item's
    // word is at 6.
    EXPECT_EQ(t[texts + u16(t, texts + 2)], 'a');
    EXPECT_EQ(t[texts + u16(t, texts + 6)], 0x01);
    uint32_t res = u32(t, 52);
    EXPECT_EQ(u16(t, res), 2u);
    // Resource offsets count from the data behind the entries, so the first is 0; a common
    // resource has its number negated in that field instead.
    EXPECT_EQ(u32(t, res + 3), 0u);
    EXPECT_EQ(u16(t, res + 3 + 6), 7u);
    EXPECT_EQ(u16(t, res + 3 + 8), 8u);
    EXPECT_EQ(int32_t(u32(t, res + 13)), -3);
    EXPECT_EQ(t[res + 23], 0xAA);
    // Two 4-byte offsets come first and count from the start of the file, hence 8 for x and 9 for
    // yz.
    EXPECT_EQ(f.ima, (Bytes{8, 0, 0, 0, 9, 0, 0, 0, 'x', 'y', 'z'}));
    EXPECT_EQ(tools::tot_ima_name(f), "commun.im2");
    EXPECT_EQ(tools::tot_exn_name(f), "commun.ex5");
    // The common external item's bytes go to this file and not to the .EXT data.
    EXPECT_EQ(f.exn, (Bytes{'c'}));
    const Bytes& x = f.ext;
    EXPECT_EQ(u16(x, 0), 3u);
    EXPECT_EQ(u32(x, 3), 0u);
    EXPECT_EQ(u16(x, 3 + 4), 2u);
    // With a height given, this word is the width; the size is in the word before it.
    EXPECT_EQ(u16(x, 3 + 6), 1u);
    EXPECT_EQ(int32_t(u32(x, 13)), -1) << "commun.exN offset 0";
    EXPECT_EQ(u16(x, 23 + 6) & 0x8000, 0x8000u) << "packed";
    // 33 is 3 bytes of head plus three 10-byte entries; the packed item's offset counts from
    // there.
    EXPECT_EQ(u32(x, 33 + u32(x, 23)), 100u) << "the packed item starts with its unpacked size";
}

// An input block begins with type 2, the entry count and six bytes of settings. A kind byte opens
// each entry: bit 6 announces the extra byte, so kind 2 becomes 42, and bit 7 a rectangle made of
// expressions, so kind 21 becomes 95.
TEST(TotAssembler, InputBlocks) {
    struct Case {
        const char* label;
        const char* source;
        Bytes code;
    };
    // The answers ab and c take 5 bytes with their NULs, which is the length word in front of
    // them. Kinds 0 and 11 have six zero bytes where kind 2 has its value, result and flags.
    const Case cases[] = {
        {"the header and no entry", "input wait=1 timeout=3 auto=2 fallback=4 {\n}\n", {2, 0, 1, 3, 0, 2, 4, 0}},
        {"kind 0: six bytes, two blocks", "input {\nentry 0 rect 1 2 3 4\nblock {\n}\nblock {\nend\n}\n}\n",
         {2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 1, 1, 3, 0, 0xE0}},
        {"kind 2 with the extra byte: value, result, flags, one block",
         "input {\nentry 2 extra=0x50 rect -1 0 0 0 value=0x1C0D result=7 flags=1\nblock {\n}\n}\n",
         {2, 1, 0, 0, 0, 0, 0, 0, 0x42, 0x50, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x0D, 0x1C, 7, 0, 1, 0, 1, 0, 2, 0}},
        {"expressions: bit 7, each ended", "input {\nentry 21 erect v:1 ; 2 ; 3 + 1 ; 4 value=5\nblock {\n}\n}\n",
         {2, 1, 0, 0, 0, 0, 0, 0, 0x95, 23, 1, 0, 99, 21, 2, 99, 21, 3, 2, 21, 1, 99, 21, 4, 99, 5, 0, 0, 0, 0, 0,
          1, 0, 2, 0}},
        {"a field with answers and a block",
         "input {\nentry 6 rect 1 2 3 4 var=s:10 font=1 back=2 text=15 answers \"ab\" \"c\"\nblock {\n}\n}\n",
         {2, 1, 0, 0, 0, 0, 0, 0, 6, 1, 0, 2, 0, 3, 0, 4, 0, 25, 10, 0, 1, 0, 2, 15, 5, 0, 'a', 'b', 0, 'c', 0,
          1, 0, 2, 0}},
        {"an odd field: no answers, no block", "input {\nentry 3 rect 1 2 3 4 var=s:10\n}\n",
         {2, 1, 0, 0, 0, 0, 0, 0, 3, 1, 0, 2, 0, 3, 0, 4, 0, 25, 10, 0, 0, 0, 0, 0}},
        {"kind 11 and a kind without bytes", "input {\nentry 11 rect 0 0 0 0\nblock {\n}\nentry 13 rect 0 0 0 0\n}\n",
         {2, 2, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 13, 0, 0, 0, 0, 0, 0, 0,
          0}},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(c.source), c.code) << c.label;
    // The ones without a remark are a misnamed rectangle, a command where an entry belongs, an
    // unknown setting and a block that is not closed.
    const char* bad[] = {
        "input {\nentry 1 rect 1 2 3 4\n}\n",                // its two blocks missing
        "input {\nentry 5 rect 1 2 3 4\n}\n",                // a field without its variable
        "input {\nentry 2 rect 1 2 3\nblock {\n}\n}\n",       // three corners
        "input {\nentry 2 box 1 2 3 4\nblock {\n}\n}\n",
        "input {\nassign v:1 = 2\n}\n",
        "input colour=3 {\n}\n",
        "input {\n",
    };
    for (const char* src : bad) {
        tools::TotFiles f;
        std::string error;
        EXPECT_FALSE(tools::assemble_tot(src, &f, &error)) << src;
    }
}

// The lines of an item mix three kinds of output that the assembler sorts apart: graphic entries
// first, then the text stream, then a 23-byte record for each value. texts file sends the table to
// its own file.
TEST(TotAssembler, TextItems) {
    tools::TotFiles f;
    std::string error;
    ASSERT_TRUE(tools::assemble_tot("texts file\nitem 1 2 300 -1 16 {\nframe 1 2 3 4 5\nshape 0x33 6 7 8 9\nat 10 11\n"
                                    "font 2 9\ncolour 7\nstyle 1 id=4 area 1 2 3 4\nplain\nunder\nnounder\nglyphs 65 66\n"
                                    "value 3 30 flow\n\"ab\"\nhex 04 05\n}\n",
                                    &f, &error))
        << error;
    // The single table entry holds 6, the first byte behind it. Frame colour 5 gives kind 15h,
    // font 2 with colour 9 gives 29h, and style 1 with an id and an area gives C1h. The value's
    // record has 83h at byte 17, format 3 with the flow bit, and variable 30 behind it.
    const Bytes want = {
        1, 0, 6, 0, 0, 0, 1, 0, 2, 0, 44, 1, 0xFF, 0xFF, 16,               // table, box, fill
        1, 0, 2, 0, 3, 0, 4, 0, 0x15, 6, 0, 7, 0, 8, 0, 9, 0, 0x33,          // graphic entries
        0xFF, 0xFF, 2, 10, 0, 11, 0, 3, 0x29, 4, 7, 6, 0xC1, 4, 0, 1, 0, 2, 0, 3, 0, 4, 0, 7, 8, 9, 10, 2, 65, 0, 66, 0,
        0xBA, 'a', 'b', 4, 5, 1,                                             // the stream and its end
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x83, 30, 0, 0, 0, 0};
    EXPECT_EQ(f.texts, want);
    // In order: no fill, a frame of two numbers, a value without its variable, an area of two
    // numbers, an unknown line, no closing line.
    for (const char* bad : {"item 1 2 3 4 {\n}\n", "item 1 2 3 4 5 {\nframe 1 2\n}\n", "item 1 2 3 4 5 {\nvalue 3\n}\n",
                            "item 1 2 3 4 5 {\nstyle 1 area 1 2\n}\n", "item 1 2 3 4 5 {\nfrob\n}\n", "item 1 2 3 4 5 {\n"})
        EXPECT_FALSE(tools::assemble_tot(bad, &f, &error)) << bad;
}

TEST(TotAssembler, Errors) {
    // Some differ from an accepted form in a detail: an else marker must be a C byte, the marker
    // of an if without else must not be one, xop 86 wants four items and gets three, and byte 300
    // does not fit its range.
    const char* bad[] = {
        "block {\nif 1\n}\n", "block {\ncall nowhere\n}\n", "block {\n", "block {\nassign v:1 = frob\n}\n",
        "header colour=3\n", "main nowhere\n", "block {\nswitch v:1 {\nx\n}\n}\n", "text \"open\n",
        "block {\nif 1 {\n} else:D0 {\n}\n}\n", "block {\nif 1 {\n} marker:C1\n}\n", "block {\nif 1 {\n} frob\n}\n",
        "block {\nxop 48 1 2\n}\n", "block {\nxop 64 NAME 1\n}\n", "block {\nxop 37 v:1\n}\n",
        "block {\nxop 5 7\n}\n", "block {\nxop 128 5 1\n}\n", "block {\nxop 129 1 ; 2\n}\n", "block {\nxop 131 s:1 ; 1\n}\n", "block {\nxop 300\n}\n", "block {\nxop 1\n}\n", "block {\nxop 26 1 ; 2 ; 3 4\n}\n", "block {\nxop 23 1 ; 2\n}\n", "block {\nxop 20 1 2 ; v:1 ; v:2 ; v:3\n}\n", "block {\nxop 80 v:1\n}\n", "block {\nxop 80 v:1 ; -1 ; 3\n}\n", "block {\nxop 86 1 ; 2 ; 3\n}\n", "block {\nxop 83 1 ; 2\n}\n", "block type=x {\n}\n", "block {\nnext AB\n}\n",
        "block {\nop ZZ\n}\n", "block {\npalette 55 hex 1\n}\n", "block {\nprint 1 ; 2\n}\n",
        "block {\nprint 1 ; 2 ; 3 ; 4 ; 5 ; xyz\n}\n", "block {\nop D3 byte 300\n}\n", "res pixels\n",
    };
    for (const char* src : bad) {
        tools::TotFiles f;
        std::string error;
        EXPECT_FALSE(tools::assemble_tot(src, &f, &error)) << src;
        EXPECT_FALSE(error.empty()) << src;
    }
}

} // namespace
