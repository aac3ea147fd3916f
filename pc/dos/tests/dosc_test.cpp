// The C library over DOS: the stream modes and text-mode translation, seek
// and tell, push-back, flushing and the handle's size, the search, the
// clocks, the printf family with its far pointers, printf to the console,
// and the console's keys and direct-video text.
#include "pc/dos/dos.h"
#include "pc/dos/dos_seams.h"
#include "pc/dos/dosc.h"
#include "pc/bios/bios.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
namespace dc = pc::dosc;

namespace {

// The streams under test run on DOS handles, and those on files in a temporary host folder mounted
// as C:. put and get reach the same files from the host side, past DOS, so a test can prepare
// exact bytes and see exactly what a stream left on the disk.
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
    // A test may leave streams open, as the one for bad modes does, so the handles are closed
    // before the machine stops and the folder is removed.
    void TearDown() override {
        pc::dos_internal::close_all_files();
        pc::shutdown();
        fs::remove_all(root);
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    // Reads in binary, so line ends and Ctrl-Z come back as they are on disk. A missing file gives
    // an empty string, the same as an empty one.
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
    // Each case writes one file and then looks at it three ways: from the host, as a text stream
    // and as a binary one. Reading as text drops a CR just before an LF and keeps other CRs. The
    // Ctrl-Z strings are in two pieces because the hex escape would otherwise run on into the "a"
    // of "after".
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
        // The count returned is of the caller's bytes, not those on disk: "one\ntwo\n" counts 8
        // although 10 are stored.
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
    // Room for seven characters and the NUL. "second line" therefore comes as "second " and then
    // "line" with its line end.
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
    // The last line had no line end and was still returned; it takes one more call to get null and
    // the end-of-file mark, which rewind then clears.
    EXPECT_EQ(dc::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_TRUE(dc::feof(f));
    dc::rewind(f);
    EXPECT_FALSE(dc::feof(f));
    EXPECT_EQ(dc::fgetc(f), 'f');
    dc::fclose(f);
}

TEST_F(DosC, SeekTellAndBinaryReadsOfAnySize) {
    // 70000 bytes are more than one DOS read can ask for, as its count has 16 bits, so fread has
    // to join several.
    std::string big;
    for (int i = 0; i < 70000; ++i) big += char('a' + i % 26);
    put("BIG.BIN", big);
    dc::FILE* f = dc::fopen("big.bin", "rb");
    ASSERT_NE(f, nullptr);
    // Ten bytes more than the file holds, so that the read runs into the end and sets the
    // end-of-file mark.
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
    // The position is 101 here, so 200 back would be below zero. The call must fail and leave the
    // position alone, which the ftell and the read after it depend on.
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
    // The seek moves the place for reading, but the write after it still goes to the end of the
    // file, so "end" follows "more;" and does not replace bytes at 2.
    EXPECT_EQ(dc::fseek(f, 2, 0), 0);
    EXPECT_EQ(dc::fputs("end", f), 0);
    dc::fclose(f);
    EXPECT_EQ(get("LOG.BIN"), "start;more;end");
    f = dc::fopen("NEW.LOG", "a+b");
    ASSERT_NE(f, nullptr) << "a+ creates";
    // Five characters, the line feed counted once. The stream is binary, so the file gets no CR.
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
    // Each mode must be one of r, w or a with at most one plus and one of b or t. Repeated, mixed
    // or unknown letters are refused even though the file exists.
    for (const char* mode : {"", "x", "rw", "r++", "rbt", "bt", "wbb", "r+x"})
        EXPECT_EQ(dc::fopen("A.TXT", mode), nullptr) << "mode \"" << mode << "\"";
    EXPECT_EQ(dc::fopen("NONE.TXT", "r"), nullptr);
    EXPECT_EQ(dc::last_error(), pc::dos::kErrFileNotFound);
    EXPECT_EQ(dc::fopen("NODIR\\A.TXT", "wb"), nullptr);
    EXPECT_EQ(dc::last_error(), pc::dos::kErrPathNotFound);
    // Streams take DOS handles: 15 after the standard five.
    std::vector<dc::FILE*> open;
    // Twenty tries against fifteen free handles: the last five fail, and the last error tells why.
    // Closing them must give the handles back, or the open at the end would fail.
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
    // Both calls return 0 for a match and -1 when there is none. B.INF was made first, so the
    // order shows that the names are sorted.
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
    // 9569 days from 1970 to 14 March 1996 are 826761600 seconds, and 15:09:26 adds 54566. No time
    // zone is applied.
    EXPECT_EQ(tb.time, 826816166) << "14 March 1996, 15:09:26 as UTC";
    EXPECT_EQ(tb.millitm % 10, 0) << "DOS gives hundredths";
    // The clock was set to 50 hundredths. The margin of 60 ms allows for about one timer tick,
    // which is 55 ms.
    EXPECT_NEAR(tb.millitm, 500, 60);
    std::time_t t = 0;
    // The time is both stored and returned. EXPECT_EQ holds t by reference, so the comparison sees
    // the value that the call stored.
    EXPECT_EQ(dc::time(&t), t);
    EXPECT_EQ(t, 826816166);
}

TEST_F(DosC, PrintfWritesToTheConsoleWithCrLf) {
    // The LF must reach the console as CR LF. Without the CR, the C would stand in column 4 of the
    // second row and not in column 0.
    dc::printf("AB%d\nC", 12);
    // The text screen: "AB12" on the first row, "C" at the start of the second.
    auto cell = [](int row, int col) { return char(pc::peekb(0xB8000 + uint32_t(row * 160 + col * 2))); };
    std::string row0, row1;
    for (int c = 0; c < 4; ++c) row0 += cell(0, c);
    row1 += cell(1, 0);
    EXPECT_EQ(row0, "AB12");
    EXPECT_EQ(row1, "C");
    // The BIOS data area keeps the cursor of the first page here, the column at 450h and the row
    // at 451h, both counted from 0.
    EXPECT_EQ(pc::peekb(0x450), 1) << "the cursor stands after the C";
    EXPECT_EQ(pc::peekb(0x451), 1);
}

TEST_F(DosC, UngetcFflushSetvbufFilenoAndFilelength) {
    put("DATA.BIN", "abcdef");
    dc::FILE* f = dc::fopen("DATA.BIN", "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dc::fileno(f), 5) << "the first handle after the standard five";
    // Finding the length must not move the handle, or the stream's next read would go wrong; the
    // reads on either side check this.
    EXPECT_EQ(dc::filelength(dc::fileno(f)), 6);
    EXPECT_EQ(dc::fgetc(f), 'a');
    EXPECT_EQ(dc::filelength(dc::fileno(f)), 6) << "and the stream reads on where it was";
    EXPECT_EQ(dc::fgetc(f), 'b');
    // The steps are one sequence on one stream, each starting where the one before stopped, so
    // they cannot be reordered. The lambdas are called in the loop and not when the table is
    // built. A pushed byte moves ftell back by one: from 2 to 1 after 'X'.
    struct Step {
        const char* label;
        std::function<int()> call;
        int result;
        long tell;  // ftell after the call
    } steps[] = {
        {"ungetc gives a byte back", [&] { return dc::ungetc('X', f); }, 'X', 1},
        {"a second one does not fit", [&] { return dc::ungetc('Y', f); }, -1, 1},
        {"the byte comes first", [&] { return dc::fgetc(f); }, 'X', 2},
        {"then the file goes on", [&] { return dc::fgetc(f); }, 'c', 3},
        {"EOF is never pushed", [&] { return dc::ungetc(-1, f); }, -1, 3},
        {"fflush drops the read-ahead", [&] { return dc::fflush(f); }, 0, 3},
        {"a write lands where the program is", [&] { return dc::fputc('Z', f); }, 'Z', 4},
        {"an unknown buffer mode", [&] { return dc::setvbuf(f, nullptr, 7, 512); }, -1, 4},
        {"no buffering", [&] { return dc::setvbuf(f, nullptr, _IONBF, 0); }, 0, 4},
        {"fseek drops a pushed byte", [&] {
             dc::ungetc('Q', f);
             return dc::fseek(f, 0, 1);
         }, 0, 3},
        {"the pushed byte stood for the one before", [&] { return dc::fgetc(f); }, 'Z', 4},
        {"at the end", [&] {
             dc::fseek(f, 0, 2);
             return dc::fgetc(f);
         }, -1, 6},
        {"ungetc clears the end", [&] {
             dc::ungetc('E', f);
             return dc::feof(f);
         }, 0, 5},
        {"all streams flushed", [&] { return dc::fflush(nullptr); }, 0, 5},
    };
    for (const Step& k : steps) {
        EXPECT_EQ(k.call(), k.result) << k.label;
        EXPECT_EQ(dc::ftell(f), k.tell) << k.label;
    }
    dc::fclose(f);
    // The write at offset 3 replaced the 'd'. The pushed bytes X, Q and E stayed in the stream and
    // never reached the file.
    EXPECT_EQ(get("DATA.BIN"), "abcZef");
    EXPECT_EQ(dc::fflush(f), -1) << "a closed stream";
    EXPECT_EQ(dc::fileno(f), -1);
    // Handle 5 was given back when the stream was closed, so DOS now calls it invalid.
    EXPECT_EQ(dc::filelength(5), -1);
    EXPECT_EQ(dc::last_error(), pc::dos::kErrInvalidHandle);
}

TEST_F(DosC, PrintfFamilyWithFarPointers) {
    // Far pointers are printed with the smallest offset: linear 12345h is segment 1234h and offset
    // 5. The offset is then 0 to Fh.
    uint8_t* image = pc::mem_at(0x12345);
    // An address in the host's memory and not in the image, so it has no segment and offset and
    // prints as null does.
    int local = 0;
    // Unlike the table of steps above, each lambda here is called on the spot, so the results are
    // ready before the loop compares them. An F before p or s marks a far pointer or string;
    // otherwise %F is the float. The cut case returns 14, the full length of "long=1234:0005",
    // though six bytes hold five characters and the NUL.
    struct Case {
        const char* label;
        std::string got, want;
    } cases[] = {
        {"a far pointer, normalised", [&] {
             char b[64];
             dc::snprintf(b, sizeof b, "%Fp", static_cast<void*>(image));
             return std::string(b);
         }(), "1234:0005"},
        {"with a width", [&] {
             char b[64];
             dc::snprintf(b, sizeof b, "[%12Fp][%-10Fp]", static_cast<void*>(pc::mem_at(0xB8000)),
                          static_cast<void*>(pc::mem_at(0xFFFFF)));
             return std::string(b);
         }(), "[   B800:0000][FFFF:000F ]"},
        {"null and a pointer outside the machine", [&] {
             char b[64];
             dc::snprintf(b, sizeof b, "%Fp %Fp", static_cast<void*>(nullptr), static_cast<void*>(&local));
             return std::string(b);
         }(), "0000:0000 0000:0000"},
        {"the heap's text", [&] {
             char b[64];
             dc::snprintf(b, sizeof b, "Ram:0 Size=%08ld %Fp", 100000L, static_cast<void*>(pc::mem_at(0x9FFFC)));
             return std::string(b);
         }(), "Ram:0 Size=00100000 9FFF:000C"},
        {"the other conversions", [&] {
             char b[128];
             dc::sprintf(b, "%5d|%-4u|%04x|%X|%c|%s|%.2f|%lld|%%|%*d|%.*s|%ld", -12, 7u, 0xBEEFu, 255u, 'q', "str",
                         3.14159, 1LL << 40, 3, 9, 2, "abc", -70000L);
             return std::string(b);
         }(), "  -12|7   |beef|FF|q|str|3.14|1099511627776|%|  9|ab|-70000"},
        {"a far string and the float", [&] {
             char b[64];
             dc::snprintf(b, sizeof b, "%Fs|%Ns|%F", "far", "near", 2.5);
             return std::string(b);
         }(), "far|near|2.500000"},
        {"cut to the buffer, the whole length told", [&] {
             char b[6];
             int n = dc::snprintf(b, sizeof b, "%s=%Fp", "long", static_cast<void*>(image));
             return std::string(b) + "/" + std::to_string(n);
         }(), "long=/14"},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.label;
}

TEST_F(DosC, GetchGivesAKeyWithoutCharacterAsZeroThenItsScanCode) {
    // A character of 0 gives two results, the zero and then the scan code. E0h with a scan code is
    // a grey key and is treated the same way; E0h without one is a real character and comes as
    // itself.
    struct Case {
        const char* label;
        uint16_t word;  // scan << 8 | character, as the BIOS keeps it
        std::vector<int> got;
    } cases[] = {
        {"a letter", 0x1E61, {0x61}},
        {"Up", 0x4800, {0, 0x48}},
        {"Alt+N", 0x3100, {0, 0x31}},
        {"F9", 0x4300, {0, 0x43}},
        {"a grey key", 0x48E0, {0, 0x48}},
        {"character E0h typed on the keypad", 0x00E0, {0xE0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(dc::kbhit(), 0);
        pc::Regs r;
        // BIOS function 05h puts the word in CX into the keyboard buffer, and AL=0 says there was
        // room.
        r.ah = 0x05;
        r.cx = k.word;
        pc::int86(0x16, r);
        ASSERT_EQ(r.al, 0);
        // kbhit must stay true between the zero and the scan code, or this loop would stop
        // halfway. It also empties the buffer for the next case.
        std::vector<int> got;
        while (dc::kbhit()) got.push_back(dc::getch());
        EXPECT_EQ(got, k.got);
    }
}

TEST_F(DosC, ClockCountsTheBiosTicksSinceTheProgramStarted) {
    struct Case {
        const char* label;
        uint32_t ticks_at_start;
        uint32_t wait;
    } cases[] = {
        {"in the day", 1000, 7},
        {"across midnight", 0x1800B0 - 3, 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // The tick count is set before begin_program because the clock counts from the program's
        // start.
        pc::poked(pc::bda(pc::kBdaTicks), k.ticks_at_start);
        pc::dos::begin_program("CLOCK", {"CLOCK"});
        EXPECT_EQ(dc::clock(), 0);
        // The tick count is advanced by the timer interrupt, so interrupts must be on or the loop
        // below would not end.
        pc::sti();
        uint32_t from = pc::peekd(pc::bda(pc::kBdaTicks));
        // Counts changes of the tick count and does not subtract, so it still works when the count
        // returns to 0. The second case starts 3 ticks before midnight and waits 7, so it passes
        // that point.
        uint32_t seen = 0;
        while (seen < k.wait) {
            pc::idle();
            uint32_t now = pc::peekd(pc::bda(pc::kBdaTicks));
            if (now != from) {
                ++seen;
                from = now;
            }
        }
        EXPECT_EQ(dc::clock(), long(k.wait));
        pc::dos::end_program(0);
    }
    EXPECT_DOUBLE_EQ(dc::clocks_per_sec, 18.2);
}

TEST_F(DosC, ConsoleTextGoesStraightIntoTheScreenInItsAttribute) {
    // Rows and columns count from 0 here, while gotoxy takes the column first and counts from 1:
    // gotoxy(5, 3) is cell(2, 4).
    auto cell = [](int row, int col) {
        uint32_t a = 0xB8000 + uint32_t(row * 160 + col * 2);
        return std::pair<char, uint8_t>(char(pc::peekb(a)), pc::peekb(a + 1));
    };
    using Cell = std::pair<char, uint8_t>;
    dc::textattr(0x1F);
    dc::clrscr();
    EXPECT_EQ(cell(0, 0), Cell(' ', 0x1F)) << "clrscr in the attribute";
    EXPECT_EQ(dc::wherex(), 1);
    dc::gotoxy(5, 3);
    // A and B go to columns 4 and 5. LF keeps the column, so C lands at 6 a row lower; CR puts D
    // at 0, BS goes back over it, and E replaces it. F follows at 1, leaving the cursor at column
    // 3, row 4 as wherex and wherey count.
    EXPECT_EQ(dc::cputs("AB\nC\rD\bE\aF"), 'F');
    struct Case {
        const char* label;
        int row, col;
        Cell want;
    } cases[] = {
        {"the text at the cursor", 2, 4, {'A', 0x1F}},
        {"LF moves down only", 3, 6, {'C', 0x1F}},
        {"CR goes to the first column, BS back over it", 3, 0, {'E', 0x1F}},
        {"BEL is not written", 3, 1, {'F', 0x1F}},
    };
    for (const Case& k : cases) EXPECT_EQ(cell(k.row, k.col), k.want) << k.label;
    EXPECT_EQ(dc::wherex(), 3);
    EXPECT_EQ(dc::wherey(), 4);
    dc::textattr(0x07);
    dc::gotoxy(2, 3);
    // Clears from the cursor to the end of the row in the new attribute. Column 0, left of the
    // cursor, keeps the old one.
    dc::clreol();
    EXPECT_EQ(cell(2, 0), Cell(' ', 0x1F)) << "clreol starts at the cursor";
    EXPECT_EQ(cell(2, 4), Cell(' ', 0x07));
    EXPECT_EQ(cell(2, 79), Cell(' ', 0x07));
    // Past the last row the screen scrolls, the new row in the attribute.
    dc::gotoxy(1, 25);
    dc::textattr(0x4E);
    // Six characters, the LF and nine for the pointer make 16. The LF on row 25 scrolls the
    // screen, so "last25" ends up one row higher and the pointer starts at column 6 of the new
    // last row.
    EXPECT_EQ(dc::cprintf("%s%d\n%Fp", "last", 25, static_cast<void*>(pc::mem_at(0x400))), 16);
    EXPECT_EQ(cell(23, 0), Cell('l', 0x4E));
    EXPECT_EQ(cell(24, 6), Cell('0', 0x4E)) << "0040:0000 on the new row, in the same column";
    EXPECT_EQ(cell(24, 0), Cell(' ', 0x4E));
    EXPECT_EQ(cell(2, 0), Cell('E', 0x1F)) << "row 4 moved up to row 3";
    EXPECT_EQ(cell(3, 6), Cell(' ', 0x1F));
    dc::gotoxy(81, 1);
    EXPECT_EQ(dc::wherey(), 25) << "a place off the screen is ignored";
    dc::_setcursortype(dc::_NOCURSOR);
    EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaCursorShape)), 0x2000);
    dc::_setcursortype(dc::_NORMALCURSOR);
    EXPECT_EQ(pc::peekw(pc::bda(pc::kBdaCursorShape)), 0x0607);
}

} // namespace
