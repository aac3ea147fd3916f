// The process side of DOS in one process: memory blocks and their chain,
// the PSP and environment a program is given, the tail's join and split,
// link files, and the exec failures that return to the caller.
#include "pc/dos/dos_process.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_seams.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/core/profile.h"
#include "pc/core/regs.h"
#include "tools/machine/link_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 35840 paragraphs, 8C00h: the size of the free block once a program is started. It ends at A000h,
// so its memory starts at 1400h and its header sits at 13FFh. The arena figures below are worked
// out from this number.
constexpr uint16_t kFreeParas = 573440 / 16;

// A machine with drive C: on a fresh folder and a program started on it.
class DosProcess : public ::testing::Test {
protected:
    // The drive and program folders reach the machine through the host environment, so they are
    // set before boot. PC_EXEC_LOG is cleared so that a value inherited from the shell does not
    // reach the test.
    void SetUp() override {
        char tmpl[] = "/tmp/dosproc.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        drive_ = tmpl;
        setenv("PC_DRIVE_C", drive_.c_str(), 1);
        setenv("PC_BIN_DIR", PC_BIN, 1);
        unsetenv("PC_EXEC_LOG");
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
    }
    // The order matters: the program ends while the machine still runs, and the folder goes last,
    // once nothing in the machine can still be using it.
    void TearDown() override {
        pc::dos::end_program(0);
        pc::shutdown();
        unsetenv("PC_DRIVE_C");
        fs::remove_all(drive_);
    }
    // Binary mode keeps the bytes exact on the host side. The stream is a temporary, so the file
    // is closed and complete when the statement ends and DOS can open it at once.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(drive_ + "/" + name, std::ios::binary) << bytes;
    }
    // Makes a link file on the drive. The target need not exist: GHOST.EXE below names a host
    // program that is not there. A failed ASSERT leaves this helper but not the test that called
    // it.
    void link(const std::string& name, const std::string& program) {
        std::string error;
        ASSERT_TRUE(tools::write_link_file(drive_ + "/" + name, program, &error)) << error;
    }
    // Takes a new snapshot of the block chain, lowest address first. Blocks move and join as
    // memory is allocated and freed, so a test must call it again after a change. It also fails
    // the test if the chain cannot be walked, so it is not for a chain broken on purpose.
    std::vector<pc::Mcb> chain() {
        std::vector<pc::Mcb> c;
        EXPECT_TRUE(pc::dos::arena(&c));
        return c;
    }
    std::string drive_;
};

// Calls the process handler directly, past the interrupt dispatcher, with fresh registers. A true
// result means that the handler took the function; whether the function succeeded is in the carry
// flag of the registers returned.
pc::Regs int21(uint8_t ah, uint16_t bx = 0, uint16_t es = 0) {
    pc::Regs r;
    r.ah = ah;
    r.bx = bx;
    r.es = es;
    EXPECT_TRUE(pc::dos_internal::process_int21(r));
    return r;
}

// The expected chain has four blocks in address order: DOS, the environment, the PSP and the free
// rest. A block's header takes the paragraph just below its memory, hence the "+ 1" wherever a
// header's segment is compared with the address a program sees.
TEST_F(DosProcess, ProgramStartsWithTheProfilesFreeBlockAboveItsPspAndEnvironment) {
    pc::dos::begin_program("probe", {"probe", "A", "B"});
    auto c = chain();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].owner, pc::kOwnerDos);
    uint16_t psp = pc::dos::psp();
    EXPECT_EQ(c[1].owner, psp) << "the environment block";
    EXPECT_EQ(uint32_t(c[1].segment) + 1, pc::dos::environment_segment());
    EXPECT_EQ(c[2].owner, psp);
    EXPECT_EQ(uint32_t(c[2].segment) + 1, psp) << "the PSP's own block";
    EXPECT_EQ(c[2].name, "PROBE");
    EXPECT_EQ(c[3].kind, 'Z');
    EXPECT_EQ(c[3].owner, pc::kOwnerFree);
    EXPECT_EQ(c[3].paragraphs, kFreeParas);
    EXPECT_EQ(uint32_t(c[3].segment) + 1 + c[3].paragraphs, 0xA000u) << "ends at 640 KB";
    EXPECT_EQ(pc::dos::largest_block(), kFreeParas);
    // What a program derives from int 12h and its PSP: over 550,000 bytes.
    EXPECT_GE(640u * 1024 - uint32_t(psp) * 16 - 16, 550000u);
    // The PSP: int 20h, top of memory, the environment, the tail.
    uint32_t a = uint32_t(psp) << 4;
    // The word is the two bytes CD 20, the INT 20h instruction, read low byte first.
    EXPECT_EQ(pc::peekw(a), 0x20CD);
    EXPECT_EQ(pc::peekw(a + 2), 0xA000);
    EXPECT_EQ(pc::peekw(a + 0x2C), pc::dos::environment_segment());
    // The count at 80h covers the blank before each argument but not the closing carriage return.
    // For " A B" that is 4, the text is at 81h to 84h and the return at 85h.
    EXPECT_EQ(pc::peekb(a + 0x80), 4);
    EXPECT_EQ(pc::dos::command_tail(), " A B");
    EXPECT_EQ(pc::peekb(a + 0x85), 0x0D);
    pc::Regs r = int21(0x62);
    EXPECT_EQ(r.bx, psp);
    pc::Regs q;
    q.ah = 0x48;
    q.bx = 0xFFFF;
    // This call goes through int86, unlike the int21 helper, and so shows that the dispatcher
    // hands function 48h on to the process handler. FFFFh paragraphs can never be had, so it is a
    // pure query for the largest block.
    pc::int86(0x21, q);
    EXPECT_TRUE(q.cf()) << "through the DOS dispatcher";
    EXPECT_EQ(q.ax, 8);
    EXPECT_EQ(q.bx, kFreeParas);
    r = int21(0x51);
    EXPECT_EQ(r.bx, psp);
}

// The words are set before begin_program, and the checks read the block that the new program was
// given.
TEST_F(DosProcess, EnvironmentBlockHoldsTheWordsAndThenTheProgramsPath) {
    ASSERT_TRUE(pc::dos::set_environment_word("_debug_=on"));
    ASSERT_TRUE(pc::dos::set_environment_word("PATH=C:\\BIN"));
    ASSERT_TRUE(pc::dos::set_environment_word("COMSPEC="));
    // Set after boot but before the program starts, so it would show up if begin_program copied
    // the host's variables.
    ASSERT_TRUE(setenv("HOSTONLY", "1", 1) == 0);
    pc::dos::begin_program("probe", {"C:\\games\\..\\PROBE.EXE"});
    EXPECT_STREQ(pc::dos::getenv("_DEBUG_"), "on") << "names upper-cased as SET does";
    EXPECT_STREQ(pc::dos::getenv("PATH"), "C:\\BIN") << "a word replaced";
    EXPECT_EQ(pc::dos::getenv("COMSPEC"), nullptr) << "an empty value removes the word";
    EXPECT_STREQ(pc::dos::getenv("BLASTER"), "A220 I7 D1 T3");
    EXPECT_EQ(pc::dos::getenv("HOSTONLY"), nullptr) << "the host environment does not leak";
    // PAT is the start of PATH; a lookup must match the whole name up to the equals sign.
    EXPECT_EQ(pc::dos::getenv("PAT"), nullptr);
    EXPECT_EQ(pc::dos::program_path(), "C:\\PROBE.EXE");
    // The layout DOS gives: strings, an empty one, a count of 1, the path.
    uint32_t e = uint32_t(pc::dos::environment_segment()) << 4;
    std::string block;
    // 120 bytes are more than the expected layout needs, which is 61 with its last NUL. What
    // follows the path is not compared.
    for (uint32_t i = 0; i < 120; ++i) block += char(pc::peekb(e + i));
    // SET semantics: a replaced word goes to the end.
    const char layout[] = "BLASTER=A220 I7 D1 T3\0_DEBUG_=on\0PATH=C:\\BIN\0\0\x01\0C:\\PROBE.EXE";
    // The length is given because the text has NULs inside; without it the string would end after
    // the BLASTER word. The size also counts the literal's own NUL, which here stands for the one
    // that ends the path.
    std::string want(layout, sizeof layout);
    EXPECT_EQ(block.substr(0, want.size()), want);
}

TEST_F(DosProcess, ProfileWithoutSoundBlasterHasNoBlasterWord) {
    pc::BootOptions o;
    o.watchdog_ms = 0;
    o.profile = "nocard";
    std::string error;
    // Boots again over the machine that SetUp started, this time with the other profile. COMSPEC
    // is checked too, so that a missing BLASTER is not just the sign of an empty environment.
    ASSERT_TRUE(pc::boot(o, &error)) << error;
    pc::dos::begin_program("probe", {"probe"});
    EXPECT_EQ(pc::dos::getenv("BLASTER"), nullptr);
    EXPECT_STREQ(pc::dos::getenv("COMSPEC"), "C:\\COMMAND.COM");
}

TEST_F(DosProcess, BlocksExhaustTheArenaAndTheLargestAnswerFollows) {
    pc::dos::begin_program("probe", {"probe"});
    // BX=FFFFh: nothing allocated, error 8 and the largest block in BX.
    pc::Regs r = int21(0x48, 0xFFFF);
    EXPECT_TRUE(r.cf());
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, kFreeParas);
    EXPECT_EQ(chain().size(), 4u) << "the query allocated nothing";
    // Blocks of 0x1000 paragraphs, each costing one more for its header,
    // until the arena cannot give another.
    std::vector<uint16_t> segs;
    uint16_t left = kFreeParas;
    // The loop ends at the first refusal and leaves that answer in r for the checks after it. Each
    // success costs 1001h paragraphs, so 8C00h gives eight blocks and leaves BF8h, too little for
    // a ninth.
    for (;;) {
        r = int21(0x48, 0x1000);
        if (r.cf()) break;
        segs.push_back(r.ax);
        left = uint16_t(left - 0x1001);
    }
    ASSERT_EQ(segs.size(), size_t(kFreeParas / 0x1001));
    EXPECT_EQ(r.ax, 8);
    EXPECT_EQ(r.bx, left) << "the largest answer after exhaustion";
    // An exact fit needs no header for a remainder, so the whole free block is used up. That is
    // why the next request, for a single paragraph, is told that the largest block is 0.
    r = int21(0x48, left);
    ASSERT_FALSE(r.cf()) << "the exact remainder can be taken";
    r = int21(0x48, 1);
    EXPECT_TRUE(r.cf());
    EXPECT_EQ(r.bx, 0);
    for (size_t i = 1; i < segs.size(); ++i) EXPECT_EQ(segs[i], segs[i - 1] + 0x1001);
    // Freeing two neighbours gives one block of both and the header between.
    EXPECT_FALSE(int21(0x49, 0, segs[1]).cf());
    EXPECT_FALSE(int21(0x49, 0, segs[2]).cf());
    r = int21(0x48, 0xFFFF);
    // 1000h for each of the two blocks plus the one paragraph of the header between them.
    EXPECT_EQ(r.bx, 0x2001);
    r = int21(0x48, 0x2001);
    ASSERT_FALSE(r.cf());
    EXPECT_EQ(r.ax, segs[1]) << "first fit, in the joined room";
}

TEST_F(DosProcess, ResizeGrowsIntoFreeNeighboursAndShrinksLeavingAFreeBlock) {
    pc::dos::begin_program("probe", {"probe"});
    uint16_t a = 0, b = 0, c = 0, largest = 0;
    ASSERT_EQ(pc::dos::allocate(0x100, &a, &largest), 0);
    ASSERT_EQ(pc::dos::allocate(0x100, &b, &largest), 0);
    ASSERT_EQ(pc::dos::allocate(0x100, &c, &largest), 0);
    ASSERT_EQ(pc::dos::release(b), 0);
    // a can grow over b's room and header, no further: c is in use.
    EXPECT_EQ(pc::dos::resize(a, 0x202, &largest), 8);
    EXPECT_EQ(largest, 0x201);
    EXPECT_EQ(pc::dos::resize(a, 0x180, &largest), 0);
    auto ch = chain();
    // DOS, environment, PSP, a, the free rest of b, c and the big free block. Of the 201h
    // paragraphs a takes 180h and a new header takes one, which leaves 80h free.
    ASSERT_EQ(ch.size(), 7u);
    EXPECT_EQ(ch[3].paragraphs, 0x180);
    EXPECT_EQ(ch[4].owner, pc::kOwnerFree) << "the rest of b's room";
    EXPECT_EQ(ch[4].paragraphs, 0x201 - 0x180 - 1);
    EXPECT_EQ(uint32_t(ch[5].segment) + 1, c);
    // Shrinking c leaves its tail free, joined with the big free block on
    // the next scan.
    EXPECT_EQ(pc::dos::resize(c, 0x10, &largest), 0);
    // The three blocks with their headers take 303h from 8C00h, leaving 88FDh. Shrinking c from
    // 100h to 10h gives back F0h, header included, so the joined block is 89EDh.
    EXPECT_EQ(pc::dos::largest_block(), kFreeParas - 3 * 0x101 + 0x100 - 0x10);
    ch = chain();
    EXPECT_EQ(ch.back().kind, 'Z');
    EXPECT_EQ(uint32_t(ch.back().segment) + 1 + ch.back().paragraphs, 0xA000u);
    // The register form reports the most the block could have.
    pc::Regs r = int21(0x4A, 0xF000, c);
    EXPECT_TRUE(r.cf());
    EXPECT_EQ(r.ax, 8);
    // c can keep its own 10h and take in the free block above it together with that block's
    // header: 89EDh + 10h + 1 = 89FEh, less than the F000h asked for.
    EXPECT_EQ(r.bx, pc::dos::largest_block() + 0x10 + 1);
}

TEST_F(DosProcess, BadBlockAddressesAndABrokenChainGiveTheirErrors) {
    pc::dos::begin_program("probe", {"probe"});
    uint16_t a = 0, largest = 0;
    ASSERT_EQ(pc::dos::allocate(0x40, &a, &largest), 0);
    struct Case {
        const char* label;
        uint16_t segment;
    };
    const Case cases[] = {
        {"inside a block", uint16_t(a + 1)},
        {"below the arena", 0x0100},
        {"past conventional memory", 0xB800},
        {"a header's own segment", uint16_t(a - 1)},
    };
    // Free and resize must both turn down an address that is not the start of a block's memory.
    // The cases miss it by one paragraph either way, or lie outside the arena.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(int21(0x49, 0, c.segment).ax, 9);
        EXPECT_EQ(int21(0x4A, 0x10, c.segment).ax, 9);
    }
    // A program that writes over a header breaks the chain: error 7.
    pc::pokeb(uint32_t(a - 1) << 4, 'X');
    pc::Regs r = int21(0x48, 0x10);
    EXPECT_TRUE(r.cf());
    EXPECT_EQ(r.ax, 7);
    // The PSP's block is intact and lies below the damage, yet freeing it fails as well: the whole
    // chain has to be sound before a block is released.
    EXPECT_EQ(int21(0x49, 0, pc::dos::psp()).ax, 7);
    // Put back so that the end_program in TearDown finds a whole chain.
    pc::pokeb(uint32_t(a - 1) << 4, 'M');
}

TEST_F(DosProcess, EndingAProgramFreesItsBlocksAndRecordsTheCodeFor4Dh) {
    pc::dos::begin_program("probe", {"probe"});
    uint16_t a = 0, largest = 0;
    ASSERT_EQ(pc::dos::allocate(0x1234, &a, &largest), 0);
    pc::dos::end_program(7);
    auto c = chain();
    // Starts at 1 because block 0 belongs to DOS and stays. Just the owners are checked here, not
    // whether the free blocks are joined already.
    for (size_t i = 1; i < c.size(); ++i) EXPECT_EQ(c[i].owner, pc::kOwnerFree) << c[i].segment;
    EXPECT_EQ(pc::dos::psp(), 0);
    pc::dos::begin_program("probe", {"probe"});
    EXPECT_EQ(pc::dos::largest_block(), kFreeParas) << "the next program finds it all again";
    EXPECT_EQ(chain().size(), 4u);
    // The code 7 belongs to the program that ended before the present one began, so starting a
    // program must not clear it. Reading it does.
    pc::Regs r = int21(0x4D);
    EXPECT_EQ(r.ax, 7);
    EXPECT_EQ(int21(0x4D).ax, 0) << "the code is read once";
}

// Needs no booted machine, since both functions work on plain strings. The first argument is the
// program's name and is left out of the tail. Joining adds no quotes, so splitting does not give
// back the arguments as they were: blanks inside one argument separate words, and an empty one is
// lost.
TEST(DosTail, JoinedAndSplitAsTheCLibraryDoes) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* tail;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"no arguments", {"P"}, "", {}},
        {"a blank before each", {"P", "EXTERN", "PIM"}, " EXTERN PIM", {"EXTERN", "PIM"}},
        {"an argument with blanks arrives as words",
         {"P", "BLASTER SCARD SOUND ADLIB ", "LG_FR"},
         " BLASTER SCARD SOUND ADLIB  LG_FR",
         {"BLASTER", "SCARD", "SOUND", "ADLIB", "LG_FR"}},
        {"a trailing empty argument leaves a blank", {"P", "_SET_", ""}, " _SET_ ", {"_SET_"}},
        {"quotes group", {"P", "\"A B\"", "C"}, " \"A B\" C", {"A B", "C"}},
        {"tabs separate", {"P", "A\tB"}, " A\tB", {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string t = pc::dos::join_tail(c.args);
        EXPECT_EQ(t, c.tail);
        EXPECT_EQ(pc::dos::split_tail(t), c.words);
    }
}

TEST(LinkFile, TheBuildersBytesParseAndOtherBytesDoNot) {
    std::string program;
    // Takes the builder's bytes straight to the parser, so the two must agree on the format. The
    // table then changes one thing at a time: the magic, the line ends, the number of lines, the
    // characters and length of the name.
    EXPECT_TRUE(pc::parse_link(tools::link_file_bytes("dvox1"), &program));
    EXPECT_EQ(program, "dvox1");
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"an executable", std::string("MZ\x90\0\x03\0\0\0", 8)},
        {"empty", ""},
        {"magic only", "PC-LINK 1\n"},
        {"no line end", "PC-LINK 1\ngo"},
        {"a path", "PC-LINK 1\n../../bin/sh\n"},
        {"an absolute path", "PC-LINK 1\n/bin/sh\n"},
        {"a dot name", "PC-LINK 1\n..\n"},
        {"another version", "PC-LINK 2\ngo\n"},
        {"a third line", "PC-LINK 1\ngo\nmore\n"},
        {"a blank in the name", "PC-LINK 1\ngo now\n"},
        {"a name too long", "PC-LINK 1\n" + std::string(65, 'a') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(pc::parse_link(c.bytes, &program));
    }
    std::string error;
    // The writer refuses a path as the parser does, so a link that could not be read back is not
    // made. The message must say that the name was the reason.
    EXPECT_FALSE(tools::write_link_file("/tmp/never", "../sh", &error));
    EXPECT_NE(error.find("not a host program name"), std::string::npos) << error;
}

TEST_F(DosProcess, FailedExecsReturnTheirDosErrors) {
    write("NOTLINK.EXE", std::string("MZ\x90\0\x03\0\0\0", 8));
    write("BIG.EXE", std::string(4096, 'x'));
    write("PATHLINK.EXE", "PC-LINK 1\n../bin/sh\n");
    link("GHOST.EXE", "no_such_program");
    // A link that could be run, so that in the last case the length of the tail is the one thing
    // wrong.
    link("PROBE.EXE", "dos_probe");
    fs::create_directory(drive_ + "/SUB");
    struct Case {
        const char* label;
        const char* path;
        size_t tail;
        int error;
    };
    // The tail area of a PSP has 128 bytes. With the count byte and the carriage return, 126 are
    // left for text, so 127 is the shortest tail that must fail.
    const Case cases[] = {
        {"a missing program", "C:\\MISSING.EXE", 0, 2},
        {"a file that is not a link", "NOTLINK.EXE", 0, 11},
        {"a big file", "C:\\BIG.EXE", 0, 11},
        {"a link with a path", "PATHLINK.EXE", 0, 11},
        {"a link to a host program that is not there", "GHOST.EXE", 0, 2},
        {"a directory", "C:\\SUB", 0, 5},
        {"a tail over 126 characters", "PROBE.EXE", 127, 10},
    };
    pc::dos::begin_program("probe", {"probe"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The direct call comes first; the register form below must then give the same error for
        // the same input.
        EXPECT_EQ(pc::dos::exec_tail(c.path, std::string(c.tail, 'a')), c.error);
        // The same through the registers: DS:DX the name, ES:BX the block.
        uint16_t seg = 0, largest = 0;
        // 20h paragraphs are 512 bytes, laid out as the name at 0, the parameter block at 80h and
        // the tail at 100h. The longest tail ends with its return at 180h.
        ASSERT_EQ(pc::dos::allocate(0x20, &seg, &largest), 0);
        uint32_t a = uint32_t(seg) << 4;
        // The "<=" copies the terminating NUL too, since DOS reads the name up to it.
        for (size_t i = 0; i <= strlen(c.path); ++i) pc::pokeb(a + uint32_t(i), uint8_t(c.path[i]));
        pc::pokeb(a + 0x100, uint8_t(c.tail));
        for (uint32_t i = 0; i < c.tail; ++i) pc::pokeb(a + 0x101 + i, 'a');
        pc::pokeb(a + 0x101 + uint32_t(c.tail), 0x0D);
        // The parameter block starts with the environment segment, where 0 means a copy of the
        // caller's, followed by the far pointer to the tail's count byte.
        pc::pokew(a + 0x80, 0);
        pc::poked(a + 0x82, pc::FarPtr(seg, 0x100).dword());
        pc::Regs r;
        r.ax = 0x4B00;
        r.ds = seg;
        r.dx = 0;
        r.es = seg;
        r.bx = 0x80;
        ASSERT_TRUE(pc::dos_internal::process_int21(r));
        EXPECT_TRUE(r.cf());
        EXPECT_EQ(r.ax, c.error);
        // Released in each round, so the cases start from the same arena and the check after the
        // loop would show a paragraph lost by a failed exec.
        ASSERT_EQ(pc::dos::release(seg), 0);
    }
    EXPECT_EQ(pc::dos::largest_block(), kFreeParas) << "a failed exec leaves the caller's memory";
    pc::Regs r;
    r.ax = 0x4B03;  // load overlay: not this machine's
    // The handler still takes the call, so it returns true, but answers with carry and error 1,
    // invalid function.
    ASSERT_TRUE(pc::dos_internal::process_int21(r));
    EXPECT_TRUE(r.cf());
    EXPECT_EQ(r.ax, 1);
}

TEST_F(DosProcess, EnvironmentWordsAreBoundedByTheBlock) {
    std::string big = "BIG=" + std::string(3000, 'x');
    // This word takes 3004 characters and fits; the next would add 1505 and does not. A refused
    // word must leave the earlier ones as they were, which the checks after begin_program show.
    EXPECT_TRUE(pc::dos::set_environment_word(big));
    EXPECT_FALSE(pc::dos::set_environment_word("MORE=" + std::string(1500, 'y')));
    EXPECT_FALSE(pc::dos::set_environment_word("NOEQUALS"));
    EXPECT_FALSE(pc::dos::set_environment_word("=x"));
    pc::dos::begin_program("probe", {"probe"});
    ASSERT_NE(pc::dos::getenv("BIG"), nullptr);
    EXPECT_EQ(strlen(pc::dos::getenv("BIG")), 3000u);
    EXPECT_EQ(pc::dos::getenv("MORE"), nullptr);
}

} // namespace
