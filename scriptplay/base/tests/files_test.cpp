// The file layer on archives from our writer: the search order with and
// without break_flag, names upper-cased in place, member reads, seeks and
// their ends, the handles 50-99, packed members in both variants through
// fio_load, the open-handle table, the name hook, and each fatal error with
// its text and exit status.
#include "base_fixture.h"

#include "scriptplay/base/unpack.h"
#include "tools/chunk/sample_data.h"
#include "tools/scriptplay/stk_writer.h"

#include <vector>

namespace {

using sptest::BaseFixture;
using tools::Bytes;
using tools::StkMember;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The length is passed in, so a zero byte in the data does not end the string early.
std::string str(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// The archives are written to disk before each test but not opened. Each test calls arc_open
// itself, because the order of opening decides which archive is searched first and which handles
// its members get.
class FilesTest : public BaseFixture {
protected:
    // Longer than 65,536 bytes, so a size or count held in 16 bits would show up. LONG.DAT and
    // STD.DAT both hold these bytes and differ only in the packing variant.
    Bytes big = tools::mixed_data(70000, 9);
    void SetUp() override {
        BaseFixture::SetUp();
        file("A.STK", tools::build_stk({{"X.DAT", text("from A"), false, false},
                                        {"TEN.DAT", text("0123456789"), false, false},
                                        {"PACKED.DAT", text("packed packed packed packed"), true, false},
                                        {"LONG.DAT", big, true, true},
                                        {"STD.DAT", big, true, false}}));
        file("B.STK", tools::build_stk({{"X.DAT", text("from B"), false, false},
                                        {"ONLYB.DAT", text("b only"), false, false}}));
        file("EMPTY.STK", tools::build_stk({}));
    }
    // The name is copied because fio_load takes a writable string and changes it to upper case,
    // which a literal does not allow. A null result becomes "<null>", so that it can't be mistaken
    // for an empty file.
    std::string load(const char* name) {
        char n[64];
        strcpy(n, name);
        void* p = fio_load(n);
        if (!p) return "<null>";
        std::string s = str(p, size_t(fio_loaded_size));
        ram_free(p);
        return s;
    }
    // The count must not exceed the 64 bytes of the buffer. No handle and a failed read give
    // different words, so a mismatch shows which step went wrong.
    std::string read_from(const char* name, uint16_t count) {
        char n[64];
        strcpy(n, name);
        int16_t h = fio_open(n, FIO_READ);
        if (h == -1) return "<none>";
        char buf[64] = {};
        int32_t got = fio_read(h, buf, count);
        fio_close(h);
        return got < 0 ? "<error>" : std::string(buf, size_t(got));
    }
};

// X.DAT exists three times, in both archives and loose on the disk, each with its own text, so the
// text that comes back tells which source was used.
TEST_F(FilesTest, SearchOrder) {
    arc_open("a");
    arc_open("B.STK");
    file("X.DAT", text("loose"));
    file("PACKED.DAT", text("loose packed"));
    struct Case {
        const char* label;
        int16_t break_on;
        const char* name;
        std::string loaded;
    };
    const Case cases[] = {
        {"the first opened archive wins", 0, "X.DAT", "from A"},
        {"a lower-case name finds the member", 0, "x.dat", "from A"},
        {"a member only the second archive has", 0, "onlyb.dat", "b only"},
        {"with break the loose file wins", 1, "X.DAT", "loose"},
        {"with break the loose file wins over a packed member", 1, "packed.dat", "loose packed"},
        {"without break the packed member is unpacked", 0, "packed.dat", "packed packed packed packed"},
        {"with break and no loose file the member is used", 1, "TEN.DAT", "0123456789"},
    };
    for (const Case& c : cases) {
        break_flag = c.break_on;
        EXPECT_EQ(load(c.name), c.loaded) << c.label;
        char n[64];
        strcpy(n, c.name);
        // For a packed member this is the unpacked size: 27 for packed.dat without break, and 12
        // with break, when the loose file is taken.
        EXPECT_EQ(fio_file_size(n), int32_t(c.loaded.size())) << c.label;
        // fio_read on a packed member is fatal and would end the test run, so packed.dat is only
        // checked through fio_load and the size.
        if (std::string(c.name) != "packed.dat") {
            EXPECT_EQ(read_from(c.name, 64), c.loaded) << c.label;
        }
    }
    break_flag = 0;
    char lower[] = "x.dat";
    int16_t h = fio_open(lower, FIO_READ);
    EXPECT_STREQ(lower, "X.DAT") << "the caller's string is upper case afterwards";
    // Member handles start at 50, and the first slot of the first archive is free again because
    // read_from closed its handle each time.
    EXPECT_EQ(h, 50);
    fio_close(h);
    EXPECT_EQ(fio_open_count, 0) << "member handles are not DOS handles";
}

// TEN.DAT is in the open archive, so the -1 shows that a write flag passes the archives by. Only
// FIO_CREATE then makes a file, on the disk and with a handle below 50.
TEST_F(FilesTest, WriteFlagsNeverGiveAMember) {
    arc_open("A");
    char name[] = "TEN.DAT";
    EXPECT_EQ(fio_open(name, FIO_WRITE), -1) << "no DOS file of that name";
    EXPECT_EQ(fio_open(name, FIO_READ_WRITE), -1);
    int16_t h = fio_open(name, FIO_CREATE | FIO_READ_WRITE);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 50);
    EXPECT_EQ(fio_write(h, "new", 3), 3);
    fio_close(h);
    EXPECT_EQ(host("TEN.DAT"), "new");
    EXPECT_EQ(fio_open_count, 0);
}

TEST_F(FilesTest, MemberReadsSeeksAndEnds) {
    arc_open("A");
    char name[] = "TEN.DAT";
    int16_t h = fio_open(name, FIO_READ);
    ASSERT_EQ(h, 50);
    struct Step {
        const char* label;
        int32_t seek_offset;
        uint8_t origin;  // 9: no seek
        int32_t position;
        uint16_t count;
        std::string got;
    };
    // The steps build on each other's position. Reading 3 from 2 leaves it at 5, and -4 gives 1.
    // Reading 2 leaves it at 3, and 5 more gives 8, where only "89" is left. Origin 2 therefore
    // counts from the current position and not from the end, as a DOS seek would.
    const Step steps[] = {
        {"read 6", 0, 9, 0, 6, "012345"},
        {"read past the end gives what is left", 0, 9, 0, 6, "6789"},
        {"at the end nothing more", 0, 9, 0, 6, ""},
        {"origin 0 sets the position", 2, 0, 2, 3, "234"},
        {"origin 1 adds", -4, 1, 1, 2, "12"},
        {"origin 2 adds too", 5, 2, 8, 5, "89"},
        {"a seek beyond the end reads nothing", 100, 0, 100, 4, ""},
    };
    for (const Step& s : steps) {
        if (s.origin != 9) {
            EXPECT_EQ(fio_seek(h, s.seek_offset, s.origin), s.position) << s.label;
        }
        char buf[16];
        // The filler makes a stray write visible: the byte just after the data read must still be
        // '#'.
        memset(buf, '#', sizeof buf);
        int32_t n = fio_read(h, buf, s.count);
        EXPECT_EQ(str(buf, size_t(n)), s.got) << s.label;
        EXPECT_EQ(buf[n], '#') << s.label << ": nothing stored past what was read";
    }
    fio_close(h);
    // Interleaved reads of two members of one archive seek each time.
    char a[] = "TEN.DAT", b[] = "X.DAT";
    int16_t h1 = fio_open(a, FIO_READ), h2 = fio_open(b, FIO_READ);
    EXPECT_EQ(h2, 51);
    char c1[4] = {}, c2[4] = {};
    fio_read(h1, c1, 2);
    fio_read(h2, c2, 2);
    fio_read(h1, c1 + 2, 2);
    fio_read(h2, c2 + 2, 2);
    // Each handle keeps its own position: the first goes on at 2 although the other member was
    // read in between.
    EXPECT_EQ(str(c1, 4), "0123");
    EXPECT_EQ(str(c2, 4), "from");
    fio_close(h1);
    fio_close(h2);
}

// A handle is 50 plus ten times the archive plus the slot, with four slots to an archive. So 54
// would be slot 4 of archive 0, and 99 falls in an archive number 4 that does not exist. GXread
// answers -2 for a handle below the member range and -1 for a member handle that is not open.
TEST_F(FilesTest, MemberHandlesAndSlots) {
    arc_open("A");
    struct Case {
        const char* label;
        int16_t handle;
        int32_t read, seek;
        int16_t close;
    };
    const Case cases[] = {
        {"a free slot", 50, -1, -1, 1},
        {"a slot no open hands out", 54, -1, -1, 1},
        {"past the four archives", 99, -1, -1, 1},
        {"a DOS handle", 5, -2, -1, 1},
    };
    for (const Case& c : cases) {
        char buf[4];
        EXPECT_EQ(GXread(c.handle, buf, 4), c.read) << c.label;
        EXPECT_EQ(arc_member_seek(c.handle, 1, 0), c.seek) << c.label;
        EXPECT_EQ(arc_member_close(c.handle), c.close) << c.label;
    }
    // Four members of archive 0 busy: the next open is -1 (later archives
    // are not tried) and fio_open goes on to the DOS file.
    arc_open("B");
    std::vector<int16_t> open;
    for (int i = 0; i < 4; ++i) {
        char n[] = "X.DAT";
        // One member may be open several times, and each open takes a slot of its own.
        open.push_back(fio_open(n, FIO_READ));
    }
    EXPECT_EQ(open, (std::vector<int16_t>{50, 51, 52, 53}));
    // ONLYB.DAT is in the second archive, which has free slots, but the search already gives up at
    // the full first one.
    EXPECT_EQ(arc_member_open("ONLYB.DAT"), -1);
    file("ONLYB.DAT", text("disk"));
    char n[] = "ONLYB.DAT";
    int16_t h = fio_open(n, FIO_READ);
    EXPECT_LT(h, 50);
    fio_close(h);
    for (int16_t x : open) fio_close(x);
    EXPECT_EQ(arc_member_open("ONLYB.DAT"), 60) << "archive 1, slot 0";
    arc_member_close(60);
}

TEST_F(FilesTest, ArchivesOpenCloseAndTheEmptyOne) {
    arc_open("EMPTY");
    char name[] = "X.DAT";
    EXPECT_EQ(fio_open(name, FIO_READ), -1);
    // Without the quiet flag, a name that is not found ends the program in fio_file_size and
    // fio_load. With it they return -1 and null.
    mem_flags = MEM_QUIET;
    EXPECT_EQ(fio_file_size(name), -1);
    EXPECT_EQ(fio_load(name), nullptr);
    mem_flags = 0;
    arc_open("A");
    arc_open("B");
    arc_open("A");
    // Index 3 is the last of the four slots. The same archive may be opened twice and then takes
    // two of them.
    EXPECT_NE(arc_slots[3].directory, nullptr);
    int32_t before = ram_counts[0] + ram_counts[1];
    arc_close_last();
    EXPECT_EQ(arc_slots[3].directory, nullptr);
    EXPECT_EQ(ram_counts[0] + ram_counts[1], before - 1) << "the directory is freed";
    arc_open("B");
    EXPECT_NE(arc_slots[3].directory, nullptr) << "after a close a fourth opens again";
    EXPECT_EQ(load("X.DAT"), "from A") << "archive 1 (A) before B; the empty one finds nothing";
}

TEST_F(FilesTest, PackedMembersInBothVariants) {
    arc_open("A");
    for (const char* n : {"LONG.DAT", "STD.DAT"}) {
        // The call returns the unpacked size and leaves the packed length in arc_stored_size. For
        // a member that is not packed that variable is -1, which tells the two kinds apart.
        EXPECT_EQ(arc_member_size(n), int32_t(big.size())) << n;
        EXPECT_GT(arc_stored_size, 0) << n;
        EXPECT_LT(arc_stored_size, int32_t(big.size())) << n;
        std::string got = load(n);
        EXPECT_EQ(got, std::string(big.begin(), big.end())) << n;
    }
    EXPECT_EQ(arc_member_size("TEN.DAT"), 10);
    EXPECT_EQ(arc_stored_size, -1);
    // fio_load_high takes the block with ram_high set, and restores it.
    char n[] = "PACKED.DAT";
    // Taken after arc_open, so the directory is already counted and the rise of one is the loaded
    // block alone.
    int16_t resident = ram_counts[1];  // the directories
    void* p = fio_load_high(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ram_high, 0);
    EXPECT_EQ(ram_counts[1], resident + 1) << "from the resident arena";
    ram_free(p);
}

TEST_F(FilesTest, TheNameHookComesFirst) {
    static void* given = nullptr;
    // Static, so that the lambda can reach it without a capture.
    given = ram_alloc(16);
    fio_name_hook = [](char* name) -> void* {
        name[0] = 'Q';
        // Only the first letter is changed here, so a match with "QILE.CMP" proves that the name
        // was already upper case when the hook got it. No such file exists: the hook's pointer is
        // returned as the result of the load.
        return std::string(name) == "QILE.CMP" ? given : nullptr;
    };
    char a[] = "file.cmp";
    EXPECT_EQ(fio_load(a), given);
    EXPECT_STREQ(a, "QILE.CMP");
    ram_free(given);
}

TEST_F(FilesTest, TheOpenHandleTable) {
    for (int i = 0; i < 3; ++i) file("F" + std::to_string(i), text("x"));
    int16_t h[3];
    for (int i = 0; i < 3; ++i) h[i] = fio_dos_open(("F" + std::to_string(i)).c_str(), FIO_READ);
    EXPECT_EQ(fio_open_count, 3);
    fio_dos_close(h[0]);
    EXPECT_EQ(fio_open_count, 2);
    // The table is kept without gaps. Closing h[0] puts h[2] at index 0 and leaves h[1] at index
    // 1, so the order of opening is not kept.
    EXPECT_EQ(fio_open_handles[0], h[2]) << "the last entry moves into the place";
    EXPECT_EQ(fio_dos_open("NOFILE", FIO_READ), -1);
    fio_dos_close(h[1]);
    fio_dos_close(h[2]);
    // Reaching 0 also shows that the failed open of NOFILE was not counted.
    EXPECT_EQ(fio_open_count, 0);
}

TEST_F(FilesTest, FatalErrorsWithTheirTextsAndExitStatus) {
    struct Case {
        const char* label;
        std::function<void()> run;
        int status;
        std::string text;
    };
    // The exit status is the low byte of the code: -1 gives 255, -11 gives 245 and -20 gives 236.
    const Case cases[] = {
        {"a fifth archive", [] { for (int i = 0; i < 5; ++i) arc_open("a"); }, 255, "System_Err -1 : A.STK"},
        {"an archive that is not there", [] { arc_open("none"); }, 255, "System_Err -1 : NONE.STK"},
        {"fio_read on a packed member", [] {
             arc_open("A");
             char n[] = "PACKED.DAT";
             char buf[8];
             fio_read(fio_open(n, FIO_READ), buf, 8);
         }, 1, "System_Err 1 : GXread fichier compr\x82ss\x82."},
        {"fio_file_size finds nothing", [] { fio_file_size("nothing.dat"); }, 255, "System_Err -1 : NOTHING.DAT"},
        {"fio_load of a missing file", [] { char n[] = "gone"; fio_load(n); }, 255, "System_Err -1 : GONE"},
        {"a read error", [] { char buf[4]; fio_dos_read(9, buf, 4); }, 236, "System_Err -20 : Erreur de lecture 9"},
        {"the table of 30 is full", [] {
             // Setting the count stands in for thirty real opens, so the table's own limit is met
             // before DOS runs out of handles.
             fio_open_count = FIO_MAX_HANDLES;
             fio_dos_open("A.STK", FIO_READ);
         }, 245, "System_Err -11 : A.STK"},
        // No handle is left for SYSTEM.ERR either: it is skipped.
        {"DOS has no handle left", [] {
             for (int i = 0; i < 40; ++i) fio_dos_open("A.STK", FIO_READ);
         }, 245, "<none>"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        std::filesystem::remove(root / "SYSTEM.ERR", ec);
        EXPECT_EQ(exit_status(c.run), c.status) << c.label;
        EXPECT_EQ(host("SYSTEM.ERR"), c.text) << c.label;
    }
    // Quiet: -1 and no message.
    mem_flags = MEM_QUIET;
    EXPECT_EQ(fio_file_size("nothing.dat"), -1);
    EXPECT_EQ(host("SYSTEM.ERR").find("NOTHING"), std::string::npos);
}

// The sizes lie on both sides of 65,530, for each packing variant. The result has to be the same
// whichever routine does the work.
TEST_F(FilesTest, UnpackAtTheSizesAroundTheFastRoutinesLimit) {
    struct Case {
        const char* label;
        size_t size;
        bool long_match;
        size_t cut;  // bytes of the source left out at its end
    };
    const Case cases[] = {
        {"0 standard", 0, false, 0},         {"1 standard", 1, false, 0},
        {"65,529 standard", 65529, false, 0}, {"65,530 standard", 65530, false, 0},
        {"65,531 standard", 65531, false, 0}, {"0 long", 0, true, 0},
        {"1 long", 1, true, 0},               {"65,529 long", 65529, true, 0},
        {"65,530 long", 65530, true, 0},      {"65,531 long", 65531, true, 0},
        {"a truncated stream", 20000, false, 500}, {"a truncated long stream", 20000, true, 500},
    };
    for (const Case& c : cases) {
        Bytes data = tools::mixed_data(c.size, uint32_t(c.size) * 3 + 1);
        Bytes packed = tools::pack_stk_data(data, c.long_match);
        // Only the length passed on is shortened. The source block still holds the whole stream,
        // so a routine that read past the given end would produce the missing bytes and be caught.
        int32_t given = int32_t(packed.size() - c.cut);
        auto* src = static_cast<uint8_t*>(ram_alloc(int32_t(packed.size())));
        // The 16 spare bytes keep their 0xAB filler unless the unpacker writes past the size. They
        // also give the empty case a block to point to.
        auto* out = static_cast<uint8_t*>(ram_alloc(int32_t(c.size) + 16));
        memcpy(src, packed.data(), packed.size());
        memset(out, 0xAB, c.size + 16);
        // The full size is returned even for a truncated stream, so the return value alone does
        // not show that data is missing.
        EXPECT_EQ(unp_lzss(src, out, given), int32_t(c.size)) << c.label;
        if (c.cut == 0) {
            EXPECT_EQ(memcmp(out, data.data(), c.size), 0) << c.label;
        } else {
            EXPECT_EQ(out[c.size - 1], 0xAB) << c.label << ": the missing part is not made up";
        }
        EXPECT_EQ(out[c.size], 0xAB) << c.label << ": nothing past the size";
        ram_free(out);
        ram_free(src);
    }
    EXPECT_EQ(ram_counts[0], 0) << "the ring block is given back";
}

TEST_F(FilesTest, UnpackWithoutARingBlockGivesZero) {
    Bytes packed = tools::pack_stk_data(text("abcabcabc"), false);
    void* src = ram_alloc(int32_t(packed.size()));
    memcpy(src, packed.data(), packed.size());
    char out[16] = {};
    EXPECT_EQ(unp_lzss(src, out, int32_t(packed.size())), 9);
    EXPECT_EQ(str(out, 9), "abcabcabc");
    // Set before memory is used up, so that the failed request for the ring comes back as a result
    // of 0 and does not end the program.
    mem_flags = MEM_QUIET;
    void* hog = ram_alloc(RAM_MAX_REQUEST);
    // The first block takes the largest request allowed and this one the largest piece still free,
    // which leaves no room for the ring.
    void* rest = ram_alloc(ram_largest_free_0());
    // The earlier call filled the buffer. Clearing it lets the check on out[0] show that the
    // failed call stored nothing.
    memset(out, 0, sizeof out);
    EXPECT_EQ(unp_lzss(src, out, int32_t(packed.size())), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(unp_lzss(src, out, 3), 0) << "shorter than its size word";
    ram_free(hog);
    ram_free(rest);
    ram_free(src);
}

} // namespace
