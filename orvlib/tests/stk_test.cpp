// The archive, the file calls and the whole-file loader on archives and
// files written by our builders into drive C:.
#include "orvlib/tests/disk_fixture.h"
#include "orvlib/tests/lib_fixture.h"
#include "tools/orv/orv_formats.h"
#include "tools/scriptplay/stk_writer.h"

#include <optional>

namespace {

using libtest::Disk;
using tools::Bytes;
using tools::StkMember;

// Each test gets the library's heaps started and an empty drive of its own. A test first writes
// archives and loose files through disk, then calls the library on them. An archive left open is
// closed by TearDown.
class LibStk : public libtest::LibFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, then the file state is reset and the heaps are set up, and
        // only then is the drive made, so nothing from an earlier test is open when it appears.
        LibFixture::SetUp();
        libtest::reset_files();
        mem_init(20000);
        disk.emplace();
    }
    void TearDown() override {
        // The archive is closed while the drive holding it still exists. The fatal-error count is
        // global, so it goes back to 0 here and cannot carry over into the next test.
        stk_close();
        disk.reset();
        libtest::reset_files();
        sys_fatal_nesting = 0;
        LibFixture::TearDown();
    }
    static StkMember stored(const char* name, Bytes data) { return {name, std::move(data), false, false}; }
    // Differs from stored() in the packed flag and in the packer settings, which the member
    // carries with it to build_stk.
    static StkMember packed(const char* name, Bytes data) {
        StkMember m{name, std::move(data), true, false};
        m.lzss = tools::orv_lzss();
        return m;
    }
    // Bytes of n with repeats near and far, so that the packer finds matches.
    static Bytes text(size_t n, unsigned seed = 1) {
        // The bytes follow from n and seed alone, so a failure repeats exactly. From byte 300 on,
        // about one byte in seven copies the one 300 back; the others are letters from 'a' to 't'.
        // Different seeds keep two members of one archive from holding the same data.
        Bytes b(n);
        uint32_t s = seed;
        for (size_t i = 0; i < n; ++i) {
            s = s * 1103515245u + 12345u;
            b[i] = (s >> 24) % 7 == 0 && i >= 300 ? b[i - 300] : uint8_t('a' + (s >> 16) % 20);
        }
        return b;
    }
    // The whole-file load of name: its bytes ("" for null).
    static std::optional<Bytes> load(const char* name) {
        // file_loaded_size is global and belongs to the latest load, so the copy is made at once.
        // The block is then freed, which lets callers expect heap 0 to be empty. A null pointer
        // becomes nullopt and so stays distinct from a file that loads with no bytes.
        uint8_t* p = file_load(name);
        if (!p) return std::nullopt;
        Bytes b(p, p + file_loaded_size);
        mem_free(p);
        return b;
    }
    std::optional<Disk> disk;
};

TEST_F(LibStk, MembersComeBackAsTheyWereWritten) {
    struct Case {
        const char* label;
        StkMember member;
        const char* asked;  // the name a program gives
    } cases[] = {
        {"one byte stored", stored("ONE.BIN", {0x41}), "one.bin"},
        {"one byte packed", packed("ONEP.BIN", {0x41}), "OneP.Bin"},
        {"blanks packed", packed("BLANK.TXT", Bytes(40, ' ')), "blank.txt"},
        {"64,999 packed (fast form)", packed("FAST.DAT", text(64999)), "fast.dat"},
        {"65,000 packed (large form)", packed("LARGE.DAT", text(65000, 2)), "LARGE.DAT"},
        {"past the ring, packed", packed("WRAP.DAT", text(9000, 3)), "wrap.dat"},
        {"70,000 stored", stored("BIG.DAT", text(70000, 4)), "big.dat"},
    };
    std::vector<StkMember> members;
    for (auto& c : cases) members.push_back(c.member);
    // All the members share one archive, so finding a later one also depends on the directory
    // offsets of those before it.
    disk->put("DISK.STK", tools::build_stk(members));
    stk_open("disk");
    ASSERT_EQ(stk_archive.count, std::size(cases));
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The size asked for is the unpacked one, for packed members too.
        EXPECT_EQ(file_size(c.asked), int32_t(c.member.data.size()));
        auto got = load(c.asked);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.member.data);
        // load() has freed its block, so a count above 0 would mean that the loader kept a working
        // buffer of its own.
        EXPECT_EQ(mem_heaps[0].count, 0);
    }
}

TEST_F(LibStk, BothDecodersGiveTheSameBytesAroundTheirLimit) {
    // Both decoders are called directly at both sizes, so the loader's choice between them plays
    // no part. They must agree on either side of the limit, or a member's content would depend on
    // which one was picked.
    for (size_t n : {size_t(64999), size_t(65000)}) {
        SCOPED_TRACE(n);
        Bytes data = text(n, unsigned(n));
        Bytes p = tools::orv_pack(data);
        // The fast decoder works in a ring the caller supplies, of LZSS_RING_ALLOC bytes; the
        // large one is given none.
        std::vector<uint8_t> fast(n), large(n), ring(LZSS_RING_ALLOC);
        EXPECT_EQ(lzss_unpack(p.data(), uint32_t(p.size()), fast.data(), ring.data()), int32_t(n));
        EXPECT_EQ(lzss_unpack_large(p.data(), uint32_t(p.size()), large.data()), int32_t(n));
        EXPECT_EQ(Bytes(fast.begin(), fast.end()), data);
        EXPECT_EQ(large, fast);
    }
}

TEST_F(LibStk, StreamsDecodeAsTheRingSays) {
    auto ref = [](uint16_t pos, uint16_t len) { return tools::lzss_reference(pos, len, LzssVariant::standard); };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    Bytes alphabet;
    for (char c = 'A'; c <= 'Z'; ++c) alphabet.push_back(uint8_t(c));
    // 26 literals (flags FF FF FF, then a group whose first two are
    // literals and whose third is a reference).
    Bytes lit26 = cat({{0xFF}, Bytes(alphabet.begin(), alphabet.begin() + 8), {0xFF},
                       Bytes(alphabet.begin() + 8, alphabet.begin() + 16), {0xFF},
                       Bytes(alphabet.begin() + 16, alphabet.begin() + 24), {0x03},
                       Bytes(alphabet.begin() + 24, alphabet.end())});
    // Output enters the ring at 4078, so A to R fill 4078 to 4095 and S to Z fill 0 to 7. A
    // reference to 4094 of length 6 therefore reads Q and R, wraps to 0 and goes on with S, T, U
    // and V. Flag bits are used from the lowest up, 1 for a literal: 03 means two literals, then a
    // reference.
    struct Case {
        const char* label;
        Bytes stream;
        uint32_t size;
        int32_t result;
        std::string out;
    } cases[] = {
        {"a match at 4078 of 3 gives blanks", cat({{0x00}, ref(4078, 3)}), 3, 3, "   "},
        {"a match reaching across the ring's end", cat({lit26, ref(4094, 6)}), 32, 32,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZQRSTUV"},
        {"a copy overlapping its own output", cat({{0x01, 'A'}, ref(4078, 5)}), 6, 6, "AAAAAA"},
        {"the size ends inside a copy", cat({{0x00}, ref(100, 18)}), 2, 2, "  "},
        {"a stream that ends before the size", cat({{0x01, 'A'}}), 4, -1, "A"},
        {"a reference cut in half", cat({{0x01, 'A', 0x10}}), 4, -1, "A"},
        {"an empty stream of size 0", {}, 0, 0, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes packed;
        // A packed stream starts with its unpacked size in four bytes, low byte first. The decoder
        // stops at that size even inside a copy: a reference of 18 with size 2 gives 2 bytes.
        tools::put_u32le(packed, c.size);
        packed.insert(packed.end(), c.stream.begin(), c.stream.end());
        // Room for exactly the size, so that ASan sees any write past it.
        std::vector<uint8_t> out(c.size ? c.size : 1, 0);
        int32_t n = lzss_unpack_large(packed.data(), uint32_t(packed.size()), out.data());
        EXPECT_EQ(n, c.result);
        // Only the expected prefix is compared. For a stream that fails with -1 this checks the
        // bytes written before the input ran out.
        EXPECT_EQ(std::string(out.begin(), out.begin() + long(c.out.size())), c.out);
    }
}

TEST_F(LibStk, ArchiveNamesAreCompletedAndFoundExactlyByTheArchiveCalls) {
    disk->put("DISK.STK", tools::build_stk({stored("A.TXT", {1, 2, 3})}));
    disk->put("DATA.ARC", tools::build_stk({stored("B.TXT", {4})}));
    struct Case {
        const char* open;
        const char* member;
        int32_t size;
    } cases[] = {{"DISK", "A.TXT", 3}, {"disk", "A.TXT", 3}, {"data.arc", "B.TXT", 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.open);
        // A name without an extension gets .STK, while data.arc keeps its own.
        stk_open(c.open);
        EXPECT_EQ(stk_entry_size(c.member), c.size);
        stk_close();
    }
    stk_open("DISK");
    // The archive calls compare exactly; the file calls upper-case first.
    EXPECT_EQ(stk_entry_size("a.txt"), -1);
    EXPECT_EQ(stk_open_entry("a.txt", FILE_READ), -1);
    // The same lower-case name that the archive calls refuse is found here.
    EXPECT_EQ(file_size("a.txt"), 3);
    stk_close();
    EXPECT_EQ(stk_entry_size("A.TXT"), 0);  // none open
    // With no archive open a size is 0, but opening one that does not exist is a fatal error, and
    // its text is the completed name.
    auto missing = Disk::run([] { stk_open("NONE"); });
    EXPECT_EQ(missing.code, -1);
    EXPECT_EQ(missing.text, "NONE.STK");
}

TEST_F(LibStk, TheLooseFileWinsInDeveloperModeOnly) {
    disk->put("DISK.STK", tools::build_stk({packed("PIC.DAT", {'m', 'e', 'm'}), stored("RAW.DAT", {'m'})}));
    disk->put("pic.dat", {'l', 'o', 'o', 's', 'e'});
    disk->put("raw.dat", {'l'});
    stk_open("DISK");
    struct Case {
        int16_t break_mode;
        const char* name;
        Bytes bytes;
        int32_t size;
    } cases[] = {
        {0, "PIC.DAT", {'m', 'e', 'm'}, 3},
        {1, "PIC.DAT", {'l', 'o', 'o', 's', 'e'}, 5},
        {0, "RAW.DAT", {'m'}, 1},
        {1, "raw.dat", {'l'}, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.break_mode ? " developer" : " normal"));
        // With 0 the archive member is taken although a loose file of that name exists; with 1 the
        // loose file comes first. file_size has to follow the same choice as the load, or a buffer
        // sized by it would not fit.
        lib_config.break_mode = c.break_mode;
        EXPECT_EQ(load(c.name), c.bytes);
        EXPECT_EQ(file_size(c.name), c.size);
    }
}

TEST_F(LibStk, LoadExtraReservesRoomBehindTheData) {
    disk->put("K.DAT", text(1000));
    disk->put("DISK.STK", tools::build_stk({packed("P.DAT", text(500))}));
    stk_open("DISK");
    struct Case {
        const char* name;
        uint32_t block, ptr_at;
    } cases[] = {{"K.DAT", 1102, 1002}, {"P.DAT", 600, 500}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The load sets load_extra back to 0, so the request holds for one load and is made again
        // for each case.
        load_extra = 100;
        uint8_t* p = file_load(c.name);
        ASSERT_NE(p, nullptr);
        // The block's header is the four bytes before the data. Its masked link gives the next
        // header, so link - header - 4 is the block's size. A loose file gets two bytes more than
        // data and extra, 1000 + 2 + 100 = 1102, and the extra room starts behind them; a packed
        // member gets 500 + 100 = 600.
        uint32_t lin = pc::far_of(p).linear() - 4;
        EXPECT_EQ((mem_header(lin) & kMemNextMask) - lin - 4, c.block);
        EXPECT_EQ(load_extra_ptr, p + c.ptr_at);
        EXPECT_EQ(load_extra, 0u);
        mem_free(p);
    }
}

TEST_F(LibStk, MemberReadsAndSeeksStayInsideTheMember) {
    disk->put("DISK.STK", tools::build_stk({stored("A.DAT", {1, 2, 3, 4, 5}), stored("B.DAT", {9, 9})}));
    stk_open("DISK");
    int16_t h = file_open("a.dat", FILE_READ);
    // An open member has no handle of its own: the archive's handle stands for it, which is why a
    // second member cannot be open beside it.
    ASSERT_EQ(h, stk_archive.handle);
    EXPECT_EQ(file_open("b.dat", FILE_READ), -1);  // one member at a time, no loose B.DAT
    uint8_t b[8] = {};
    EXPECT_EQ(file_read(h, b, 2), 2);
    EXPECT_EQ(b[1], 2);
    // The member has 5 bytes. From 2, a step of 1 lands on 3 and leaves 2 to read. A seek to 7 is
    // kept but reads nothing, so b[0] stays 0. From 2, a step of -9 stops at 0 instead of reaching
    // into the archive before the member.
    struct Case {
        int32_t offset;
        int16_t whence;
        int32_t pos;
        int32_t read;  // of a request for 8
        uint8_t first;
    } cases[] = {{1, 1, 3, 2, 4}, {-2, 2, 3, 2, 4}, {0, 0, 0, 5, 1}, {7, 0, 7, 0, 0}, {-9, 1, 0, 5, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // Relative seeks start from 2 whatever the previous case left behind.
        if (c.whence == 1) file_seek(h, 2, 0);
        EXPECT_EQ(file_seek(h, c.offset, c.whence), c.pos);
        b[0] = 0;
        EXPECT_EQ(file_read(h, b, 8), c.read);
        EXPECT_EQ(b[0], c.first);
    }
    EXPECT_EQ(stk_read(h + 1, b, 1), -2);
    file_close(h);
    // After file_close the archive's handle no longer reads, and gives the same -2 as a foreign
    // one.
    EXPECT_EQ(stk_read(h, b, 1), -2);
    EXPECT_EQ(stk_close_entry(h + 1), 1);
}

TEST_F(LibStk, WritesGoToDosFilesAndNeverToMembers) {
    disk->put("DISK.STK", tools::build_stk({stored("SAVE.DAT", {1})}));
    stk_open("DISK");
    EXPECT_EQ(file_open("save.dat", FILE_WRITE), -1);  // no DOS file, and no member for writing
    int16_t h = file_open("save.dat", FILE_CREATE | FILE_WRITE);
    ASSERT_GE(h, 0);
    ASSERT_NE(h, stk_archive.handle);
    EXPECT_EQ(file_write(h, "abc", 3), 3);
    file_close(h);
    // The archive still holds a one-byte SAVE.DAT, so developer mode is needed for the load to see
    // the file just written.
    lib_config.break_mode = 1;
    EXPECT_EQ(load("SAVE.DAT"), (Bytes{'a', 'b', 'c'}));
}

TEST_F(LibStk, MissingAndDamagedFilesFailWithTheirName) {
    Bytes arc = tools::build_stk({packed("P.DAT", text(3000)), stored("S.DAT", text(200, 5))});
    // The stored member is the last bytes of the archive.
    struct Case {
        const char* label;
        // The cuts follow the layout: 2 bytes, then 44 for the two directory entries, then the
        // data. 30 ends inside the second entry, and 2 + 44 + 100 leaves 100 bytes of the packed
        // member.
        Bytes archive;
        const char* name;
        int16_t open_code;  // 1: the archive opens
        int16_t load_code;  // 1: the load works
        std::string text;
    } cases[] = {
        {"a directory cut short", tools::cut_short(arc, 30), "S.DAT", -1, 1, "DISK.STK"},
        {"an archive of one byte", tools::cut_short(arc, 1), "S.DAT", -1, 1, "DISK.STK"},
        {"a stored member cut short", tools::cut_short(arc, arc.size() - 1), "S.DAT", 1, -1, "S.DAT"},
        {"a packed member cut short", tools::cut_short(arc, 2 + 44 + 100), "P.DAT", 1, -1, "P.DAT"},
        {"a name in no archive", arc, "NONE.DAT", 1, -1, "NONE.DAT"},
        {"the whole archive", arc, "P.DAT", 1, 1, ""},
    };
    for (auto& c : cases) {
        for (bool soft : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (soft ? " (returned)" : ""));
            lib_config.lib_flags = soft ? LIB_RETURN_FAILURES : 0;
            disk->put("DISK.STK", c.archive);
            auto opened = Disk::run([] { stk_open("DISK"); });
            // A damaged archive is fatal whatever the flag.
            EXPECT_EQ(opened.code, c.open_code);
            if (opened.fatal()) {
                EXPECT_EQ(opened.text, c.text);
                continue;
            }
            uint8_t* p = nullptr;
            // p is set only if file_load returns, so after a fatal error it is still null and
            // nothing is freed below.
            auto loaded = Disk::run([&] { p = file_load(c.name); });
            if (c.load_code == 1 || soft) {
                EXPECT_FALSE(loaded.fatal()) << loaded.text;
                EXPECT_EQ(p != nullptr, c.load_code == 1);
            } else {
                EXPECT_EQ(loaded.code, c.load_code);
                EXPECT_EQ(loaded.text, c.text);
            }
            if (p) mem_free(p);
            // A failed load, returned or fatal, must have given back its blocks as well.
            EXPECT_EQ(mem_heaps[0].count, 0);
            stk_close();
        }
    }
}

TEST_F(LibStk, AnEmptyFileLoadsEmptyAndAnEmptyMemberIsNotThere) {
    disk->put("EMPTY.DAT", {});
    disk->put("DISK.STK", tools::build_stk({stored("ZERO.DAT", {})}));
    stk_open("DISK");
    EXPECT_EQ(load("empty.dat"), Bytes{});
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    // A member of length 0 counts as missing, unlike the empty loose file above: -1 or null when
    // failures are returned, otherwise a fatal error with its name.
    EXPECT_EQ(file_size("ZERO.DAT"), -1);
    EXPECT_EQ(load("ZERO.DAT"), std::nullopt);
    lib_config.lib_flags = 0;
    EXPECT_EQ(Disk::run([] { file_size("ZERO.DAT"); }).text, "ZERO.DAT");
}

// The directory comes from the permanent heap after mem_mark; mem_release
// gives it back, and the stk_close of gxclose must not free it again.
TEST_F(LibStk, ClosingAfterTheReleaseFreesTheDirectoryOnce) {
    disk->put("DISK.STK", tools::build_stk({stored("A.DAT", {1})}));
    struct Case {
        const char* label;
        bool released;
    } cases[] = {{"released first", true}, {"closed first", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        mem_mark();
        stk_open("DISK");
        EXPECT_EQ(mem_heaps[1].count, 1);
        // Releasing first takes the directory's block away under the open archive, and stk_close
        // must then only drop the handle. In the other order stk_close runs while the block is
        // still there. Both must end with an empty heap and handle -1.
        if (c.released) mem_release();
        stk_close();
        if (!c.released) mem_release();
        EXPECT_EQ(mem_heaps[1].count, 0);
        EXPECT_EQ(stk_archive.handle, -1);
    }
}

}  // namespace
