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
//   spin           loops without reaching a safe point
//   wait           waits for ever through pc::idle
//   abort          ends by a signal, not a DOS exit
#include "pc/bios/bios.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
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

int probe_main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "first") return first();
    if (mode == "report") return report(argc, argv);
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
