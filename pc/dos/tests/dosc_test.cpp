// The C library over DOS: the stream modes and text-mode translation, seek
// and tell, the search, the clock, printf to the console.
#include "pc/dos/dos.h"
#include "pc/dos/dos_seams.h"
#include "pc/dos/dosc.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
namespace dc = pc::dosc;

namespace {

class DosC : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        char tmpl[] = "/tmp/dosc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        pc::dos::DriveConfig c;
        c.folder = root.string();
        ASSERT_TRUE(pc::dos::mount('C', c, &error)) << error;
    }
    void TearDown() override {
        pc::dos_internal::close_all_files();
        pc::shutdown();
        fs::remove_all(root);
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) {
        std::ifstream in(root / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string slurp(const char* name, const char* mode) {
        dc::FILE* f = dc::fopen(name, mode);
        if (!f) return "<none>";
        std::string out;
        for (int c; (c = dc::fgetc(f)) != -1;) out += char(c);
        dc::fclose(f);
        return out;
    }
};

TEST_F(DosC, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
    struct Case {
        const char* label;
        const char* write_mode;
        std::string written, on_disk, read_text;
    } cases[] = {
        {"wt", "wt", "one\ntwo\n", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"w is text by default", "w", "a\nb", "a\r\nb", "a\nb"},
        {"wb keeps bytes", "wb", "a\nb\r\n", "a\nb\r\n", "a\nb\n"},
        {"a lone CR stays", "wb", "x\ry", "x\ry", "x\ry"},
        {"a CR at the end", "wb", "end\r", "end\r", "end\r"},
        {"Ctrl-Z ends a text file", "wb", "text\x1A" "after", "text\x1A" "after", "text"},
    };
    for (const Case& k : cases) {
        dc::FILE* f = dc::fopen("T.TXT", k.write_mode);
        ASSERT_NE(f, nullptr) << k.label;
        EXPECT_EQ(dc::fwrite(k.written.data(), 1, k.written.size(), f), k.written.size()) << k.label;
        EXPECT_EQ(dc::fclose(f), 0);
        EXPECT_EQ(get("T.TXT"), k.on_disk) << k.label;
        EXPECT_EQ(slurp("t.txt", "r"), k.read_text) << k.label;
        EXPECT_EQ(slurp("T.TXT", "rb"), k.on_disk) << k.label;
    }
}

TEST_F(DosC, FgetsReadsLinesAndFtellCountsFileBytes) {
    put("LINES.TXT", "first\r\nsecond line\r\nlast");
    dc::FILE* f = dc::fopen("LINES.TXT", "r");
    ASSERT_NE(f, nullptr);
    char buf[8];
    ASSERT_NE(dc::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "first\n");
    EXPECT_EQ(dc::ftell(f), 7) << "the CR LF counts two bytes in the file";
    ASSERT_NE(dc::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "second ") << "a line longer than the buffer comes in pieces";
    ASSERT_NE(dc::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "line\n");
    ASSERT_NE(dc::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "last");
    EXPECT_EQ(dc::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_TRUE(dc::feof(f));
    dc::rewind(f);
    EXPECT_FALSE(dc::feof(f));
    EXPECT_EQ(dc::fgetc(f), 'f');
    dc::fclose(f);
}

TEST_F(DosC, SeekTellAndBinaryReadsOfAnySize) {
    std::string big;
    for (int i = 0; i < 70000; ++i) big += char('a' + i % 26);
    put("BIG.BIN", big);
    dc::FILE* f = dc::fopen("big.bin", "rb");
    ASSERT_NE(f, nullptr);
    std::string got(big.size() + 10, '\0');
    EXPECT_EQ(dc::fread(got.data(), 1, got.size(), f), big.size()) << "past 64 KB, in pieces";
    got.resize(big.size());
    EXPECT_EQ(got, big);
    EXPECT_TRUE(dc::feof(f));
    EXPECT_EQ(dc::fseek(f, -1, 2), 0);
    EXPECT_EQ(dc::ftell(f), 69999);
    EXPECT_EQ(dc::fgetc(f), big.back());
    EXPECT_EQ(dc::fseek(f, 100, 0), 0);
    EXPECT_EQ(dc::fgetc(f), big[100]);
    EXPECT_EQ(dc::fseek(f, -1, 1), 0) << "back one, as the extractor does";
    EXPECT_EQ(dc::fgetc(f), big[100]);
    EXPECT_EQ(dc::fseek(f, -200, 1), -1) << "before the start";
    EXPECT_EQ(dc::ftell(f), 101);
    char rec[12];
    EXPECT_EQ(dc::fread(rec, 4, 3, f), 3u) << "items, not bytes";
    EXPECT_EQ(std::string(rec, 12), big.substr(101, 12));
    EXPECT_EQ(dc::fseek(f, 69998, 0), 0);
    EXPECT_EQ(dc::fread(rec, 4, 3, f), 0u) << "two bytes left make no whole item";
    dc::fclose(f);
}

TEST_F(DosC, AppendModesWriteAtTheEnd) {
    put("LOG.BIN", "start;");
    dc::FILE* f = dc::fopen("LOG.BIN", "a+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dc::fseek(f, 0, 0), 0);
    EXPECT_EQ(dc::fgetc(f), 's') << "a+ reads";
    EXPECT_EQ(dc::fwrite("more;", 1, 5, f), 5u);
    EXPECT_EQ(dc::fseek(f, 2, 0), 0);
    EXPECT_EQ(dc::fputs("end", f), 0);
    dc::fclose(f);
    EXPECT_EQ(get("LOG.BIN"), "start;more;end");
    f = dc::fopen("NEW.LOG", "a+b");
    ASSERT_NE(f, nullptr) << "a+ creates";
    EXPECT_EQ(dc::fprintf(f, "%d %s\n", 42, "x"), 5);
    dc::fclose(f);
    EXPECT_EQ(get("NEW.LOG"), "42 x\n");
    EXPECT_TRUE(fs::exists(root / "NEW.LOG"));
    f = dc::fopen("NEW.LOG", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dc::fputc('x', f), -1) << "r does not write";
    EXPECT_TRUE(dc::ferror(f));
    dc::fclose(f);
}

TEST_F(DosC, BadModesAndMissingFilesGiveNull) {
    put("A.TXT", "a");
    for (const char* mode : {"", "x", "rw", "r++", "rbt", "bt", "wbb", "r+x"})
        EXPECT_EQ(dc::fopen("A.TXT", mode), nullptr) << "mode \"" << mode << "\"";
    EXPECT_EQ(dc::fopen("NONE.TXT", "r"), nullptr);
    EXPECT_EQ(dc::last_error(), pc::dos::kErrFileNotFound);
    EXPECT_EQ(dc::fopen("NODIR\\A.TXT", "wb"), nullptr);
    EXPECT_EQ(dc::last_error(), pc::dos::kErrPathNotFound);
    // Streams take DOS handles: 15 after the standard five.
    std::vector<dc::FILE*> open;
    for (int i = 0; i < 20; ++i)
        if (dc::FILE* f = dc::fopen("A.TXT", "rb")) open.push_back(f);
    EXPECT_EQ(open.size(), 15u);
    EXPECT_EQ(dc::last_error(), pc::dos::kErrTooManyFiles);
    for (dc::FILE* f : open) dc::fclose(f);
    EXPECT_NE(dc::fopen("A.TXT", "r+b"), nullptr);
}

TEST_F(DosC, FindFirstAndNextListTheDirectory) {
    put("B.INF", "b");
    put("A.INF", "aa");
    put("C.DAT", "c");
    dc::ffblk f{};
    std::string names;
    for (int r = dc::findfirst("*.INF", &f, 0); r == 0; r = dc::findnext(&f))
        names += std::string(f.ff_name) + "=" + std::to_string(f.ff_fsize) + " ";
    EXPECT_EQ(names, "A.INF=2 B.INF=1 ");
    EXPECT_EQ(dc::findfirst("*.XYZ", &f, 0), -1);
}

TEST_F(DosC, TimeComesFromTheDosClock) {
    ASSERT_TRUE(pc::dos::set_date({1996, 3, 14, 0}));
    ASSERT_TRUE(pc::dos::set_time({15, 9, 26, 50}));
    dc::timeb tb{};
    dc::ftime(&tb);
    EXPECT_EQ(tb.time, 826816166) << "14 March 1996, 15:09:26 as UTC";
    EXPECT_EQ(tb.millitm % 10, 0) << "DOS gives hundredths";
    EXPECT_NEAR(tb.millitm, 500, 60);
    std::time_t t = 0;
    EXPECT_EQ(dc::time(&t), t);
    EXPECT_EQ(t, 826816166);
}

TEST_F(DosC, PrintfWritesToTheConsoleWithCrLf) {
    dc::printf("AB%d\nC", 12);
    // The text screen: "AB12" on the first row, "C" at the start of the second.
    auto cell = [](int row, int col) { return char(pc::peekb(0xB8000 + uint32_t(row * 160 + col * 2))); };
    std::string row0, row1;
    for (int c = 0; c < 4; ++c) row0 += cell(0, c);
    row1 += cell(1, 0);
    EXPECT_EQ(row0, "AB12");
    EXPECT_EQ(row1, "C");
    EXPECT_EQ(pc::peekb(0x450), 1) << "the cursor stands after the C";
    EXPECT_EQ(pc::peekb(0x451), 1);
}

} // namespace
