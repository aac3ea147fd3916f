// The DOS console: output through the teletype (TAB stops), the input
// functions over the BIOS keyboard, Ctrl-C through interrupt 23h, a wait
// on the input status that costs no host time, and what an attach does to
// the files of an ended process.
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dos_seams.h"
#include "pc/chipset/kbc.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace dos = pc::dos;

namespace {

// Boots a machine for each test and reaches the console from both ends: keys go in through the
// BIOS keyboard service, and output is read back from video memory.
class DosConsole : public ::testing::Test {
protected:
    void SetUp() override {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
    }
    void TearDown() override {
        pc::dos_internal::close_all_files();
        pc::shutdown();
    }
    // A cell is two bytes, character then attribute, so a row is 160 bytes: row 1, column 2 is at
    // B80A4h. Trailing blanks are cut, so a comparison cannot tell whether blanks were written at
    // the end of a row.
    static std::string row(int r, int from = 0, int n = 80) {
        std::string s;
        for (int c = from; c < from + n; ++c) s += char(pc::peekb(0xB8000 + uint32_t(r * 160 + c * 2)));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // The word has the scan code in the high byte and the character in the low one. The result of
    // the BIOS call is not looked at, so a key refused by a full buffer would go unnoticed here.
    static void key(uint16_t word) {
        pc::Regs r;
        r.ah = 0x05;
        r.cx = word;
        pc::int86(0x16, r);
    }
    // These keys carry scan code 0; a test that needs a real one calls key(). The cast through
    // uint8_t keeps a character above 7Fh from spreading its sign into the scan code.
    static void keys(const std::string& text) {
        for (char c : text) key(uint16_t(uint8_t(c)));
    }
    static uint8_t fn(uint8_t ah, uint8_t dl = 0) {
        pc::Regs r;
        r.ah = ah;
        r.dl = dl;
        pc::int86(0x21, r);
        return r.al;
    }
    static void text_at(uint32_t linear, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) pc::pokeb(linear + uint32_t(i), uint8_t(s[i]));
    }
};

TEST_F(DosConsole, OutputGoesThroughTheTeletypeWithTabStops) {
    // Linear 20000h is 2000h:0000h, the DS:DX given below. The text after the dollar sign shows
    // that 09h stops there.
    text_at(0x20000, "Hi\tX\r\nsecond$not this");
    pc::Regs r;
    r.ah = 0x09;
    r.ds = 0x2000;
    r.dx = 0;
    pc::int86(0x21, r);
    // The TAB is met at column 2 and moves to the stop at column 8, hence six blanks.
    EXPECT_EQ(row(0), "Hi      X");
    EXPECT_EQ(row(1), "second");
    fn(0x02, 'Z');
    fn(0x06, '!');
    EXPECT_EQ(row(1), "secondZ!");
    uint16_t n = 0;
    ASSERT_EQ(dos::write(2, "\r\n\terr", 6, &n), 0) << "standard error is the console too";
    EXPECT_EQ(n, 6);
    EXPECT_EQ(row(2), "        err");
    dos::console_out('.');
    EXPECT_EQ(row(2), "        err.");
}

TEST_F(DosConsole, InputFunctionsReadTheKeyboard) {
    keys("ab");
    // The low byte is 0, so this one key takes two reads below: 0 first, then 3Bh.
    key(0x3B00);  // F1
    EXPECT_EQ(fn(0x0B), 0xFF) << "a key is waiting";
    EXPECT_EQ(fn(0x01), 'a') << "read with echo";
    EXPECT_EQ(row(0), "a");
    EXPECT_EQ(fn(0x07), 'b') << "read without echo";
    EXPECT_EQ(row(0), "a");
    EXPECT_EQ(fn(0x08), 0) << "an extended key comes as 0";
    EXPECT_EQ(fn(0x08), 0x3B) << "and then its scan code";
    EXPECT_EQ(fn(0x0B), 0x00);
    pc::Regs r;
    r.ah = 0x06;
    r.dl = 0xFF;
    pc::int86(0x21, r);
    EXPECT_TRUE(r.zf()) << "nothing waiting";
    keys("q");
    r = pc::Regs();
    r.ah = 0x06;
    r.dl = 0xFF;
    pc::int86(0x21, r);
    EXPECT_FALSE(r.zf());
    EXPECT_EQ(r.al, 'q');
    // 0Ch empties the buffer first, then reads.
    keys("old");
    key(0x1C0D);
    r = pc::Regs();
    r.ah = 0x0C;
    // 0Bh takes no key; a read such as 08h would wait on the buffer just emptied.
    r.al = 0x0B;
    pc::int86(0x21, r);
    EXPECT_EQ(fn(0x0B), 0x00) << "the typed-ahead keys are gone";
}

TEST_F(DosConsole, LineInputEditsAndEndsWithEnter) {
    keys("ab");
    key(0x0E08);  // Backspace
    keys("c");
    key(0x1C0D);
    const uint32_t buf = 0x21000;
    // Byte 0 is the room, Enter's CR included. DOS puts the length without the CR in byte 1 and
    // the text from byte 2, so "ac" has its CR at byte 4.
    pc::pokeb(buf, 10);
    pc::Regs r;
    r.ah = 0x0A;
    r.ds = 0x2100;
    r.dx = 0;
    pc::int86(0x21, r);
    EXPECT_EQ(pc::peekb(buf + 1), 2);
    EXPECT_EQ(pc::peekb(buf + 2), 'a');
    EXPECT_EQ(pc::peekb(buf + 3), 'c');
    EXPECT_EQ(pc::peekb(buf + 4), '\r');
    EXPECT_EQ(row(0), "ac");
    // A read of the standard input handle gives the line with CR LF, in
    // as many reads as the program makes.
    keys("hello");
    key(0x1C0D);
    char in[4];
    uint16_t n = 0;
    // The line is 7 bytes with CR LF: this read takes 4, and the remaining 3 must be kept for the
    // next.
    ASSERT_EQ(dos::read(0, in, 4, &n), 0);
    EXPECT_EQ(std::string(in, n), "hell");
    ASSERT_EQ(dos::read(0, in, 4, &n), 0);
    EXPECT_EQ(std::string(in, n), "o\r\n");
    // A line longer than the room: the extra keys beep and are dropped.
    pc::pokeb(buf, 3);
    keys("wxyz");
    key(0x1C0D);
    r = pc::Regs();
    r.ah = 0x0A;
    r.ds = 0x2100;
    r.dx = 0;
    pc::int86(0x21, r);
    EXPECT_EQ(pc::peekb(buf + 1), 2);
    EXPECT_EQ(pc::peekb(buf + 4), '\r');
}

int breaks = 0;
void own_break_handler(pc::Regs& r) {
    ++breaks;
    r.set_cf(false);  // go on
}

TEST_F(DosConsole, CtrlCReachesTheProgramsHandlerAndTheCallGoesOn) {
    breaks = 0;
    pc::set_vector(0x23, pc::make_stub(own_break_handler));
    key(0x2E03);  // Ctrl-C
    keys("x");
    // Ctrl-C is first in the buffer, so the handler runs inside this call, which then still
    // returns the x behind it.
    EXPECT_EQ(fn(0x01), 'x');
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(row(0), "^C") ;
    EXPECT_EQ(row(1), "x");
    key(0x2E03);
    fn(0x02, 'y') ;
    EXPECT_EQ(breaks, 2) << "output checks for Ctrl-C too";
    key(0x2E03);
    EXPECT_EQ(fn(0x07, 0), 3) << "07h takes Ctrl-C as a key";
    EXPECT_EQ(breaks, 2);
}

TEST_F(DosConsole, CtrlCWithNoHandlerEndsTheProgram) {
    // Flushed before the fork, or output still buffered could be written by both processes.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        pc::set_log_file("");
        dos::begin_program("BREAKME", {});
        key(0x2E03);
        fn(0x08);
        // Reached only if the read returns; 77 marks that case for the parent.
        _exit(77);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(WEXITSTATUS(st), 77);
    pc::Regs r;
    // 4Dh gives the way the program ended in AH. The parent can ask only because the child's end
    // is recorded in the machine they share.
    r.ah = 0x4D;
    pc::int86(0x21, r);
    EXPECT_EQ(r.ah, 1) << "ended by Ctrl-C";
}

void type_a(void*) {
    // Make and break code of the A key; the break code is the make code plus 80h.
    const uint8_t a[] = {0x1E, 0x9E};
    pc::kbc_send(a, 2);
}

TEST_F(DosConsole, WaitingOnTheInputStatusLetsTimeRunToTheKey) {
    uint64_t t0 = pc::now_ps();
    pc::schedule(t0 + 2 * pc::kPsPerSecond, type_a, nullptr);
    uint32_t calls = 0;
    while (fn(0x0B) == 0) {
        ++calls;
        // Stops the test if the clock never reaches the scheduled key.
        ASSERT_LT(calls, 1000000u);
    }
    EXPECT_GE(pc::now_ps(), t0 + 2 * pc::kPsPerSecond);
    // Fewer than 50000 calls over two virtual seconds means each poll lets more than 40
    // microseconds pass on average.
    EXPECT_LT(calls, 50000u) << "a wait, not two seconds of service calls";
    EXPECT_EQ(fn(0x08), 'a');
}

TEST_F(DosConsole, AProgramAttachingFindsOnlyTheStandardHandles) {
    char tmpl[] = "/tmp/dos_attach_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path root = tmpl;
    dos::DriveConfig c;
    c.folder = root.string();
    std::string error;
    ASSERT_TRUE(dos::mount('C', c, &error)) << error;
    uint16_t h = 0;
    ASSERT_EQ(dos::create("KEPT.DAT", 0, &h), 0);
    // Handles 0 to 4 are the standard ones, so the first file gets 5. It stays open across the
    // fork for the child to look for.
    ASSERT_EQ(h, 5);
    ASSERT_EQ(dos::chdir("\\"), 0);
    int fd = pc::image().fd();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        pc::set_log_file("");
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string e;
        // attach lets go of the machine this process holds, its fd too.
        if (!pc::attach(dup(fd), o, &e)) {
            fprintf(stderr, "%s\n", e.c_str());
            _exit(2);
        }
        uint16_t mine = 0;
        uint16_t n = 0;
        if (dos::write(5, "x", 1, &n) != dos::kErrInvalidHandle) _exit(3);
        if (dos::open("KEPT.DAT", 0, &mine) != 0 || mine != 5) _exit(4);
        // Drives count from 0 for A, so 2 is C.
        if (dos::current_drive() != 2) _exit(5);
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    // Of the codes not named in the message, 2 is a failed attach and 5 a current drive other than
    // C.
    EXPECT_EQ(WEXITSTATUS(st), 0) << "3: the old handle was there; 4: handle 5 was not free";
    std::filesystem::remove_all(root);
}

} // namespace
