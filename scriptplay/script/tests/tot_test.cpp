// TOT files from our assembler: the scene's loading order, the language's
// text file, embedded texts, resources in the script and in commun.imN,
// .EXT items (plain, packed in both variants, large, in commun.exN) and
// what gives null: ids past the tables, offsets past the data, a missing
// .EXT or commun.exN file.
#include "scriptplay/base/tests/base_fixture.h"

#include "scriptplay/script/expr.h"
#include "scriptplay/script/tot.h"
#include "tools/scriptplay/stk_writer.h"
#include "tools/scriptplay/tot_assembler.h"

namespace {

using sptest::BaseFixture;
using tools::Bytes;

// Each test assembles a source text into the files of a scene, writes them to the test's directory
// and loads them from there. The loaded scene lives in globals, so it must be given back before
// the next load.
class TotTest : public BaseFixture {
protected:
    void TearDown() override {
        tot_free_scene();
        // The language is a global that a test may change; putting it back keeps one test from
        // choosing another's text file.
        language = int16_t(0x8000);
        BaseFixture::TearDown();
    }
    tools::TotFiles build(const std::string& src) {
        tools::TotFiles f;
        std::string error;
        // An ASSERT cannot be used in a function that returns a value. A source that fails to
        // assemble is therefore reported with the assembler's message, and the test goes on with
        // what there is.
        EXPECT_TRUE(tools::assemble_tot(src, &f, &error)) << error;
        return f;
    }
    // Empty parts are not written at all, so that a scene without external items or common
    // pictures really has no such file.
    void write_all(const tools::TotFiles& f) {
        file(f.name + ".TOT", f.tot);
        if (!f.ext.empty()) file(f.name + ".EXT", f.ext);
        if (!f.ima.empty()) file(tools::tot_ima_name(f), f.ima);
        if (!f.exn.empty()) file(tools::tot_exn_name(f), f.exn);
    }
    // The value is put together from bytes, lowest first, so the offset needs no alignment.
    static uint32_t u32(uint32_t off) {
        return uint32_t(script_base[off]) | uint32_t(script_base[off + 1]) << 8 | uint32_t(script_base[off + 2]) << 16 |
               uint32_t(script_base[off + 3]) << 24;
    }
    // Null becomes a text of its own, so one comparison covers both found and absent data. The
    // length is given because the data may contain zero bytes.
    static std::string bytes(const uint8_t* p, size_t n) { return p ? std::string(reinterpret_cast<const char*>(p), n) : "<null>"; }
};

TEST_F(TotTest, TheLanguagesTextFile) {
    tools::TotFiles f = build("name GAME\nheader vars=20\ntexts file\ntext \"hello\"\nblock {\n}\n");
    write_all(f);
    file("GAME.ALL", Bytes{'A', 'L', 'L'});
    file("GAME.ANG", Bytes{'A', 'N', 'G'});
    struct Case {
        int16_t code;
        const char* texts;
    };
    // Only .ALL and .ANG exist. Code 1 takes the first, while 8000h, 2 and 9 end up with .ANG.
    // Code 0 gives no texts at all, although .ANG is there.
    const Case cases[] = {{1, "ALL"}, {int16_t(0x8000), "ANG"}, {2, "ANG"}, {0, "<null>"}, {9, "ANG"}};
    for (const Case& c : cases) {
        language = c.code;
        // The language decides at load time which text file is read, so it is set first and the
        // scene is loaded anew for each code.
        tot_load_scene("game.tot");
        ASSERT_NE(script_base, nullptr);
        EXPECT_EQ(bytes(tot_texts, tot_texts ? 3 : 0), c.texts) << c.code;
        EXPECT_EQ(u32(TOT_VARIABLES), 20u);
        tot_free_scene();
    }
    EXPECT_STREQ(tot_language_ext(3), ".ESP");
    EXPECT_STREQ(tot_language_ext(8), ".ISR");
    EXPECT_EQ(ram_counts[0], 0) << "the scene gave back what it took";
}

TEST_F(TotTest, EmbeddedTextsResourcesAndCommonPictures) {
    tools::TotFiles f = build(
        "name SCENE\nheader im=2 level=1 elem=3\ntexts embedded\ntext \"one\"\ntext \"two\"\n"
        "res w=4 h=2 hex 11 22 33 44\nres common 1 w=8 h=8\nres hex 55\nres common 2\n"
        "ima hex AA BB\nima hex CC\nblock {\n}\n");
    write_all(f);
    EXPECT_EQ(tools::tot_ima_name(f), "commun.im2");
    tot_load_scene("scene.tot");
    ASSERT_NE(script_base, nullptr);
    EXPECT_EQ(tot_format_level, 2) << "levels below 2 count as 2";
    EXPECT_EQ(tot_string_element, 3);
    ASSERT_NE(tot_texts, nullptr);
    EXPECT_EQ(tot_texts_loaded, 0);
    // The word at byte 2 of the texts is the offset of the first text, counted from the start of
    // the texts.
    uint16_t first = uint16_t(tot_texts[2] | tot_texts[3] << 8);
    EXPECT_EQ(bytes(tot_texts + first, 3), "one");
    ASSERT_NE(tot_ima, nullptr) << "commun.im2 loaded";
    struct Case {
        int16_t id;
        std::string data;
    };
    // Ids 0 and 2 have their data in the script. Ids 1 and 3 refer to common pictures 1 and 2,
    // which count from 1, and so give the first and second picture of commun.im2. Id 4 is one past
    // the table's end.
    const Case cases[] = {
        {0, "\x11\x22"}, {1, "\xAA\xBB"}, {2, "\x55"}, {3, "\xCC"}, {4, "<null>"}, {-1, "<null>"}, {30000, "<null>"},
    };
    for (const Case& c : cases) {
        uint8_t* p = tot_res_find(c.id);
        EXPECT_EQ(bytes(p, c.data == "<null>" ? 0 : c.data.size()), c.data) << c.id;
    }
    // An offset past the script's data gives null.
    uint8_t* entry = tot_resources + 3 + 10 * 2;
    entry[0] = 0xFF;
    entry[1] = 0x7F;
    EXPECT_EQ(tot_res_find(2), nullptr);
    // A common picture entry past commun.imN's table gives null.
    entry = tot_resources + 3 + 10 * 3;
    entry[0] = 0xF0;  // -16
    EXPECT_EQ(tot_res_find(3), nullptr);
}

TEST_F(TotTest, CommonPictureFileChoice) {
    struct Case {
        const char* header;
        const char* file;
        bool loaded;
    };
    // noima keeps the common file from being loaded only when im is 0: with im=3 the file is
    // loaded in spite of it. In the last case only commun.im1 exists, and it is not taken in place
    // of the missing one.
    const Case cases[] = {
        {"im=0 noima=0", "commun.im1", true},
        {"im=2", "commun.im2", true},
        {"im=0 noima=1", "commun.im1", false},
        {"im=3 noima=1", "commun.im3", true},
        {"im=4", "commun.im1", false},  // missing: absent, no error
    };
    for (const Case& c : cases) {
        tools::TotFiles f = build(std::string("name PIC\nheader ") + c.header + "\nblock {\n}\n");
        write_all(f);
        file(c.file, Bytes{4, 0, 0, 0, 0x42});
        tot_load_scene("pic.tot");
        EXPECT_EQ(tot_ima != nullptr, c.loaded) << c.header;
        tot_free_scene();
        // The file is removed so that a later case cannot find one left by an earlier case.
        std::filesystem::remove(root / c.file);
    }
}

TEST_F(TotTest, ExtItems) {
    Bytes pattern;
    for (int i = 0; i < 5 * 65536 + 10; ++i) pattern.push_back(uint8_t(i * 7 + (i >> 9)));
    std::string big_hex;
    tools::TotFiles f = build(
        "name EXTS\nheader ex=1\nblock {\n}\n"
        "ext w=3 h=2 hex 01 02 03 04 05 06\n"
        "ext packed \"packed packed packed packed\"\n"
        "ext long fill 65 1000\n"
        "ext common hex DE AD\n"
        "ext h=0 fill 7 327690\n"
        "ext common packed \"common packed common packed\"\n");
    write_all(f);
    EXPECT_EQ(tools::tot_exn_name(f), "commun.ex1");
    tot_load_scene("exts.tot");
    ASSERT_NE(tot_ext_index, nullptr);
    struct Case {
        int16_t id;
        std::string data;
        int16_t w, h;
    };
    // Item 30004 has 327690 bytes, which is 5 * 65536 + 10. With a height of 0 its width of 5 is
    // the number of whole 64 KB parts, so it is a size and not a picture's width.
    const Case cases[] = {
        {30000, "\x01\x02\x03\x04\x05\x06", 3, 2},
        {30001, "packed packed packed packed", 0, 0},
        {30002, std::string(1000, 'A'), 0, 0},
        {30003, "\xDE\xAD", 0, 0},
        {30004, std::string(327690, '\x07'), 5, 0},
        {30005, "common packed common packed", 0, 0},
        {30006, "<null>", 0, 0},
        {29999, "<null>", 0, 0},
        {30000, "\x01\x02\x03\x04\x05\x06", 3, 2},  // .EXT reopened after a common item
    };
    for (const Case& c : cases) {
        // Both start at -1, which no case expects, so a size that the loader fails to set is
        // noticed.
        int16_t w = -1, h = -1;
        uint8_t* p = tot_res_load_ext(c.id, &w, &h);
        EXPECT_EQ(bytes(p, c.data == "<null>" ? 0 : c.data.size()), c.data) << c.id;
        if (p) {
            EXPECT_EQ(w, c.w) << c.id;
            EXPECT_EQ(h, c.h) << c.id;
        }
        // The loaded block belongs to the caller. The count of blocks at the end of the test would
        // show one that was not freed.
        ram_free(p);
    }
    EXPECT_NE(tot_ext_handle, -1);
    // Without commun.ex1 a common item is null and .EXT stays usable.
    std::filesystem::remove(root / "commun.ex1");
    EXPECT_EQ(tot_res_load_ext(30003, nullptr, nullptr), nullptr);
    uint8_t* p = tot_res_load_ext(30000, nullptr, nullptr);
    EXPECT_EQ(bytes(p, 2), "\x01\x02");
    ram_free(p);
    tot_free_scene();
    EXPECT_EQ(fio_open_count, 0) << "the .EXT file is closed with the scene";
    EXPECT_EQ(ram_counts[0], 0);
}

TEST_F(TotTest, WithoutExtAndWithoutScript) {
    tools::TotFiles f = build("name NOEXT\nblock {\n}\n");
    write_all(f);
    tot_load_scene("noext.tot");
    ASSERT_NE(script_base, nullptr);
    EXPECT_EQ(tot_ext_index, nullptr);
    for (int16_t id : {30000, 30001, 32767}) EXPECT_EQ(tot_res_load_ext(id, nullptr, nullptr), nullptr) << id;
    EXPECT_EQ(tot_resources, nullptr);
    EXPECT_EQ(tot_res_find(0), nullptr);
    EXPECT_EQ(tot_texts, nullptr) << "texts none";
    tot_free_scene();
    // The first scene is given back before the missing one is asked for, so a script found here
    // could only come from the second load.
    tot_load_scene("missing.tot");
    EXPECT_EQ(script_base, nullptr) << "no current script, no error";
}

TEST_F(TotTest, AScriptFromAnArchive) {
    tools::TotFiles f = build("name INTRO\nheader vars=7\nmain start\nstart:\nblock {\nend\n}\n");
    // The script is put only into the archive and not written as a file of its own, so the bytes
    // compared below must have come through it.
    file("INTRO.STK", tools::build_stk({{"INTRO.TOT", f.tot, true, true}}));
    arc_open("intro");
    tot_load_scene("intro.tot");
    ASSERT_NE(script_base, nullptr);
    EXPECT_EQ(tot_script_size, int32_t(f.tot.size()));
    EXPECT_EQ(bytes(script_base, f.tot.size()), bytes(f.tot.data(), f.tot.size()));
    EXPECT_EQ(script_end, script_base + f.tot.size());
    // The header's word at TOT_MAIN is the offset of the main block from the start of the script.
    // Here it is 128, and the block's only command, end, is expected four bytes into it.
    uint16_t main = uint16_t(script_base[TOT_MAIN] | script_base[TOT_MAIN + 1] << 8);
    EXPECT_EQ(main, 128);
    EXPECT_EQ(script_base[main], 1) << "a command block";
    EXPECT_EQ(script_base[main + 4], 0xE0);
}

} // namespace
