// The machine self-check: boots the emulated PC and exercises it the way a
// DOS program would, in two programs of one chain. The first sets text
// mode 3, hooks the timer at divisor 8000h and counts its interrupts
// against the BIOS clock, runs the real-time clock's periodic interrupt and
// reads the clock, then hands the machine on to the second by exec. The
// second takes keys through interrupts 9 and 16h: from the input script
// when PC_SCRIPT names one (every key until Esc), else one key it types
// itself. Both print what they measured on standard output and on the text
// screen through the BIOS teletype, so that the text capture
// (PC_TEXT_CAPTURE) and the exec log (PC_EXEC_LOG) show the tick counts,
// the clock's counts and the virtual times at which the keys arrived.
// Exit status 0 when every figure is right.
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/dos/exec_log.h"
#include "pc/chipset/kbc.h"
#include "pc/io/keys.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/core/profile.h"
#include "pc/chipset/rtc.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

pc::FarPtr old_int8, old_int70, old_int9;
volatile uint32_t timer_ints = 0, rtc_ints = 0, key_ints = 0;

// The keys the BIOS buffered, with the time each arrived.
struct Arrival {
    uint16_t word;
    uint64_t at_ps;
    uint32_t ticks;
};
constexpr int kMaxKeys = 32;
Arrival arrivals[kMaxKeys];
volatile int arrived = 0;

void selfcheck_timer(pc::Regs& r) {
    timer_ints = timer_ints + 1;
    if (timer_ints % 2 == 0)
        pc::chain(old_int8, r);  // the BIOS clock keeps its 18.2 Hz
    else
        pc::outb(0x20, 0x20);
}

void selfcheck_rtc(pc::Regs& r) {
    rtc_ints = rtc_ints + 1;
    pc::chain(old_int70, r);
}

void selfcheck_keyboard(pc::Regs& r) {
    uint16_t before = pc::bios_key_count();
    key_ints = key_ints + 1;
    pc::chain(old_int9, r);
    if (pc::bios_key_count() > before && arrived < kMaxKeys) {
        uint16_t tail = pc::peekw(pc::bda(pc::kBdaKbdTail));
        uint16_t last = uint16_t(tail == pc::peekw(pc::bda(pc::kBdaKbdStart))
                                     ? pc::peekw(pc::bda(pc::kBdaKbdEnd)) - 2
                                     : tail - 2);
        arrivals[arrived] = {pc::peekw(pc::bda(last)), pc::now_ps(), pc::peekd(pc::bda(pc::kBdaTicks))};
        arrived = arrived + 1;
    }
}

uint8_t cmos(uint8_t i) {
    pc::outb(0x70, i);
    return pc::inb(0x71);
}

void cmos_set(uint8_t i, uint8_t v) {
    pc::outb(0x70, i);
    pc::outb(0x71, v);
}

void set_divisor(uint16_t d) {
    pc::outb(0x43, 0x36);
    pc::outb(0x40, uint8_t(d));
    pc::outb(0x40, uint8_t(d >> 8));
}

uint32_t bios_ticks() {
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x1A, r);
    return (uint32_t(r.cx) << 16) | r.dx;
}

double seconds(uint64_t ps) { return double(ps) / double(pc::kPsPerSecond); }

int bcd(uint8_t v) { return (v >> 4) * 10 + (v & 15); }

// A line on standard output and on the text screen.
void report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report(const char* fmt, ...) {
    char line[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    printf("%s\n", line);
    for (const char* p = line; *p; ++p) {
        pc::Regs r;
        r.ah = 0x0E;
        r.al = uint8_t(*p);
        pc::int86(0x10, r);
    }
    for (char c : {'\r', '\n'}) {
        pc::Regs r;
        r.ah = 0x0E;
        r.al = uint8_t(c);
        pc::int86(0x10, r);
    }
}

// The clock's time through the BIOS, "hh:mm:ss", or "none".
std::string rtc_text() {
    pc::Regs r;
    r.ah = 0x02;
    pc::int86(0x1A, r);
    if (r.cf()) return "none";
    char t[16];
    snprintf(t, sizeof t, "%02d:%02d:%02d", bcd(r.ch), bcd(r.cl), bcd(r.dh));
    return t;
}

int finish(bool ok) {
    report("virtual time %.6f s; result: %s", seconds(pc::now_ps()), ok ? "ok" : "FAILED");
    int code = ok ? 0 : 1;
    pc::exec_log_exit("pcselfcheck", code);
    return code;
}

bool timer_and_clock() {
    bool ok = true;
    // 1. The timer at divisor 8000h with the program's own handler.
    pc::cli();
    old_int8 = pc::get_vector(0x08);
    pc::set_vector(0x08, pc::make_stub(selfcheck_timer));
    set_divisor(0x8000);
    pc::sti();
    uint32_t t0 = bios_ticks();
    uint64_t start = pc::now_ps();
    while (pc::now_ps() - start < 10 * pc::kPsPerSecond) pc::idle();
    uint32_t bios = bios_ticks() - t0;
    double span = seconds(pc::now_ps() - start);
    pc::cli();
    set_divisor(0);
    pc::set_vector(0x08, old_int8);
    pc::sti();
    bool timer_ok = bios >= 181 && bios <= 183 && timer_ints >= 2 * bios - 2 && timer_ints <= 2 * bios + 2;
    report("timer: divisor 8000h: %u interrupts; BIOS ticks %u in %.3f s (%.2f Hz) %s",
           timer_ints, bios, span, bios / span, timer_ok ? "ok" : "WRONG");
    ok = ok && timer_ok;

    // 2. The real-time clock.
    if (!pc::profile().rtc) {
        report("rtc: none on this profile");
        return ok;
    }
    pc::cli();
    old_int70 = pc::get_vector(0x70);
    pc::set_vector(0x70, pc::make_stub(selfcheck_rtc));
    pc::outb(0x21, uint8_t(pc::inb(0x21) & ~0x04));
    pc::outb(0xA1, uint8_t(pc::inb(0xA1) & ~0x01));
    cmos_set(0x0A, 0x26);
    cmos_set(0x0B, uint8_t(cmos(0x0B) | 0x40));
    pc::sti();
    start = pc::now_ps();
    while (pc::now_ps() - start < pc::kPsPerSecond) pc::idle();
    cmos_set(0x0B, uint8_t(cmos(0x0B) & ~0x40));
    pc::outb(0xA1, uint8_t(pc::inb(0xA1) | 0x01));
    pc::set_vector(0x70, old_int70);
    while (cmos(0x0A) & 0x80) {
    }
    int h = bcd(cmos(0x04)), m = bcd(cmos(0x02)), s = bcd(cmos(0x00));
    int y = bcd(cmos(0x32)) * 100 + bcd(cmos(0x09)), mo = bcd(cmos(0x08)), d = bcd(cmos(0x07));
    bool rtc_ok = rtc_ints >= 1023 && rtc_ints <= 1025;
    report("rtc: %04d-%02d-%02d %02d:%02d:%02d; periodic interrupts %u in 1.000 s %s", y, mo, d,
           h, m, s, rtc_ints, rtc_ok ? "ok" : "WRONG");
    return ok && rtc_ok;
}

// Keys through int 9 and int 16h: the script's until Esc, or one typed here.
bool keys(const char* key_name, bool scripted) {
    old_int9 = pc::get_vector(0x09);
    pc::set_vector(0x09, pc::make_stub(selfcheck_keyboard));
    uint64_t typed_at = 0;
    pc::KeyCode k{};
    if (scripted) {
        report("keyboard: keys from the input script; Esc ends");
    } else {
        if (!pc::key_by_name(key_name, &k)) {
            fprintf(stderr, "pcselfcheck: unknown key name \"%s\"\n", key_name);
            exit(2);
        }
        report("keyboard: key %s typed half a second from now", key_name);
        typed_at = pc::now_ps() + pc::kPsPerSecond / 2;
        while (pc::now_ps() < typed_at) pc::idle();
        uint8_t bytes[6];
        pc::kbc_send(bytes, pc::key_bytes(k, true, bytes));
        pc::kbc_send(bytes, pc::key_bytes(k, false, bytes));
    }
    bool ok = true;
    for (int n = 0; n < kMaxKeys; ++n) {
        pc::Regs r;
        r.ah = 0x10;  // waits for it; the word as the buffer holds it
        pc::int86(0x16, r);
        bool seen = n < arrived && arrivals[n].word == r.ax;
        const Arrival a = seen ? arrivals[n] : Arrival{r.ax, 0, 0};
        bool key_ok = seen && (scripted || ((r.ax >> 8) == k.scan && a.at_ps >= typed_at));
        char ch = (r.al >= 0x20 && r.al < 0x7F) ? char(r.al) : '.';
        report("key %04Xh '%c' at %.6f s, ticks %u, rtc %s, int 9 x%u %s", r.ax, ch,
               seconds(a.at_ps), a.ticks, rtc_text().c_str(), key_ints, key_ok ? "ok" : "WRONG");
        ok = ok && key_ok;
        if (!scripted || r.ax == 0x011B) break;
    }
    pc::set_vector(0x09, old_int9);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const char* key_name = "Y";
    bool second = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help")) {
            printf("usage: pcselfcheck [--key NAME]\n"
                   "Boots the machine (PC_PROFILE, PC_TIME) and checks its timer, clock and\n"
                   "keyboard; with PC_SCRIPT the keys come from the input script until Esc.\n"
                   "PC_TEXT_CAPTURE and PC_EXEC_LOG record the screen and the chain.\n");
            return 0;
        }
        if (!strcmp(argv[i], "--key") && i + 1 < argc) key_name = argv[++i];
        else if (!strcmp(argv[i], "--keys")) second = true;
    }
    pc::start("pcselfcheck");
    const char* script = getenv("PC_SCRIPT");
    bool scripted = script && *script;
    if (second) return finish(keys(key_name, scripted));

    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
    report("machine self-check: profile %s, %s time", pc::profile().name,
           pc::real_time() ? "real" : "virtual");
    bool ok = timer_and_clock();
    if (!ok) return finish(false);

    // 3. The keys, in the next program of the chain.
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        fprintf(stderr, "pcselfcheck: cannot find its own program: %s\n", strerror(errno));
        return finish(false);
    }
    self[n] = 0;
    std::string tail = std::string("--keys --key ") + key_name;
    pc::exec_log_exec("PCSELFCHECK", tail);
    char keys_arg[] = "--keys", key_arg[] = "--key";
    char* args[] = {self, keys_arg, key_arg, const_cast<char*>(key_name), nullptr};
    int err = pc::exec_host(self, args);
    fprintf(stderr, "pcselfcheck: exec failed: %s\n", strerror(err));
    return finish(false);
}
