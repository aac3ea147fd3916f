// A small DOS program of the machine for the exec tests, reached through
// link files on a drive. Its first word says what it does:
//   first          leaves C0DEh at 0000:04F0, "FIRST WAS HERE" on the text
//                  screen's top row, takes memory blocks, waits three clock
//                  ticks, leaves the virtual time in microseconds at
//                  0000:04F4 and execs "SECOND.EXE report ..." (exit 200 +
//                  the DOS error if the exec returns)
//   report ...     leaves the word at 04F0 plus one at 04F2, the largest
//                  free block at 04F8, 1 at 04FA when the top row still
//                  says "FIRST WAS HERE", its start time at 04FC; writes
//                  its argc, argv and tail on rows 1 and down; exits 42
//   exec NAME ...  execs NAME with the other words; exit 200 + the error
//   execpad NAME N ...  the same with a last word of N letters w
//   env NAME VALUE...  exit 0 when the DOS environment has NAME=VALUE (the
//                  value's words joined by blanks), else 1
//   noenv NAME     exit 0 when the DOS environment has no NAME, else 1
//   exit N         exits with N through terminate
//   key1           takes a key through interrupt 16h, leaves its character
//                  at 0000:04F0 and execs "SECOND.EXE key2"
//   key2           takes a key, leaves its character at 0000:04F1
//   parent NAME N  opens PARENT.TXT and writes "before ", hooks interrupt
//                  1Ch with a counter, takes a block, leaves its PSP at
//                  0000:04F6 and the largest free block at 04F8, then runs
//                  "NAME child N" through interrupt 21h 4B00h and waits;
//                  back, it leaves 4Dh's AX at 0500h, the carry and AX of
//                  4B00h at 0502h/0504h, 1 at 0506h when its block is still
//                  its own, the counter's gain over three ticks after the
//                  return at 0508h; writes "after" to its file and exits 0
//   child N        leaves its PSP's parent field at 04F0, the largest free
//                  block at 04F2, and exits N
//   spin           loops without reaching a safe point
//   wait           waits for ever through pc::idle
//   abort          ends by a signal, not a DOS exit
#include "pc/bios/bios.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/core/memory.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put_row(int row, const std::string& text) {
    for (int i = 0; i < 80; ++i) {
        uint32_t a = 0xB8000u + uint32_t(row) * 160 + uint32_t(i) * 2;
        pc::pokeb(a, i < int(text.size()) ? uint8_t(text[size_t(i)]) : ' ');
    }
}

std::string row_text(int row, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(pc::peekb(0xB8000u + uint32_t(row) * 160 + uint32_t(i) * 2));
    return s;
}

uint32_t now_us() { return uint32_t(pc::now_ps() / pc::kPsPerUs); }

int first() {
    pc::pokew(0x4F0, 0xC0DE);
    put_row(0, "FIRST WAS HERE");
    uint16_t a = 0, b = 0, largest = 0;
    if (pc::dos::allocate(0x100, &a, &largest) || pc::dos::allocate(0x1000, &b, &largest)) return 3;
    uint32_t start = pc::peekd(pc::bda(pc::kBdaTicks));
    while (pc::peekd(pc::bda(pc::kBdaTicks)) - start < 3) pc::idle();
    pc::poked(0x4F4, now_us());
    std::vector<std::string> args = {"SECOND.EXE", "report", "EXTERN", "BLASTER SCARD SOUND ADLIB ",
                                     "LG_FR", ""};
    return 200 + pc::dos::exec("SECOND.EXE", args);
}

int report(int argc, char** argv) {
    pc::pokew(0x4F2, uint16_t(pc::peekw(0x4F0) + 1));
    pc::pokew(0x4F8, pc::dos::largest_block());
    pc::pokew(0x4FA, row_text(0, 14) == "FIRST WAS HERE" ? 1 : 0);
    pc::poked(0x4FC, now_us());
    put_row(1, "ARGC=" + std::to_string(argc));
    for (int i = 0; i < argc && i < 20; ++i) put_row(2 + i, std::string("[") + argv[i] + "]");
    put_row(22, "TAIL=[" + pc::dos::command_tail() + "]");
    return 42;
}

uint16_t ticks_seen = 0;
pc::FarPtr old1c;

int parent(const char* name, const char* code) {
    uint16_t h = 0, done = 0;
    if (pc::dos::create("PARENT.TXT", 0, &h)) return 3;
    pc::dos::write(h, "before ", 7, &done);
    old1c = pc::get_vector(0x1C);
    pc::set_vector(0x1C, pc::make_stub([](pc::Regs& r) {
        ++ticks_seen;
        pc::chain(old1c, r);
    }));
    uint16_t seg = 0, largest = 0;
    if (pc::dos::allocate(0x10, &seg, &largest)) return 4;
    pc::pokew(0x4F6, pc::dos::psp());
    pc::pokew(0x4F8, pc::dos::largest_block());
    // The name, the tail and the parameter block in the block taken.
    uint32_t a = uint32_t(seg) << 4;
    for (size_t i = 0; i <= strlen(name); ++i) pc::pokeb(a + uint32_t(i), uint8_t(name[i]));
    std::string tail = std::string(" child ") + code;
    pc::pokeb(a + 0x40, uint8_t(tail.size()));
    for (size_t i = 0; i < tail.size(); ++i) pc::pokeb(a + 0x41 + uint32_t(i), uint8_t(tail[i]));
    pc::pokeb(a + 0x41 + uint32_t(tail.size()), 0x0D);
    pc::pokew(a + 0x80, 0);  // a copy of this environment
    pc::poked(a + 0x82, pc::FarPtr(seg, 0x40).dword());
    pc::Regs r;
    r.ax = 0x4B00;
    r.ds = seg;
    r.dx = 0;
    r.es = seg;
    r.bx = 0x80;
    pc::int86(0x21, r);
    pc::pokew(0x502, r.cf() ? 1 : 0);
    pc::pokew(0x504, r.ax);
    pc::Regs q;
    q.ah = 0x4D;
    pc::int86(0x21, q);
    pc::pokew(0x500, q.ax);
    std::vector<pc::Mcb> arena;
    bool mine = false;
    if (pc::dos::arena(&arena))
        for (const auto& m : arena) mine = mine || (m.segment == seg - 1 && m.owner == pc::dos::psp());
    pc::pokew(0x506, mine ? 1 : 0);
    uint16_t before = ticks_seen;
    uint32_t start = pc::peekd(pc::bda(pc::kBdaTicks));
    while (pc::peekd(pc::bda(pc::kBdaTicks)) - start < 3) pc::idle();
    pc::pokew(0x508, uint16_t(ticks_seen - before));
    pc::set_vector(0x1C, old1c);
    if (pc::dos::write(h, "after", 5, &done) || done != 5) return 5;
    pc::dos::close(h);
    return 0;
}

int child(int code) {
    pc::pokew(0x4F0, pc::peekw((uint32_t(pc::dos::psp()) << 4) + 0x16));
    pc::pokew(0x4F2, pc::dos::largest_block());
    return code;
}

int probe_main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "first") return first();
    if (mode == "report") return report(argc, argv);
    if (mode == "parent" && argc >= 4) return parent(argv[2], argv[3]);
    if (mode == "child" && argc >= 3) return child(atoi(argv[2]));
    if (mode == "exec" && argc >= 3) {
        std::vector<std::string> args(argv + 2, argv + argc);
        return 200 + pc::dos::exec(argv[2], args);
    }
    if (mode == "execpad" && argc >= 4) {
        std::vector<std::string> args(argv + 2, argv + argc);
        args.erase(args.begin() + 1);
        args.push_back(std::string(size_t(atoi(argv[3])), 'w'));
        return 200 + pc::dos::exec(argv[2], args);
    }
    if (mode == "env" && argc >= 4) {
        std::string want = argv[3];
        for (int i = 4; i < argc; ++i) want += std::string(" ") + argv[i];
        const char* v = pc::dos::getenv(argv[2]);
        return v && want == v ? 0 : 1;
    }
    if (mode == "noenv" && argc == 3) return pc::dos::getenv(argv[2]) ? 1 : 0;
    if (mode == "exit" && argc >= 3) pc::dos::terminate(uint8_t(atoi(argv[2])));
    if (mode == "key1" || mode == "key2") {
        pc::Regs r;
        r.ah = 0x00;
        pc::int86(0x16, r);
        pc::pokeb(mode == "key1" ? 0x4F0 : 0x4F1, r.al);
        if (mode == "key2") return 0;
        return 200 + pc::dos::exec("SECOND.EXE", {"SECOND.EXE", "key2"});
    }
    if (mode == "spin") {
        volatile uint64_t n = 0;
        for (;;) n = n + 1;
    }
    if (mode == "wait")
        for (;;) pc::idle();
    if (mode == "abort") abort();
    return 2;
}

} // namespace

int main(int argc, char** argv) { return pc::dos_program_main(argc, argv, "dos_probe", probe_main); }
