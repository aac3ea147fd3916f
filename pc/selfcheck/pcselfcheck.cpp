// The machine self-check: boots the emulated PC and exercises it the way a
// DOS program would. It hooks the timer at divisor 8000h and counts its
// interrupts against the BIOS clock, runs the real-time clock's periodic
// interrupt and reads the clock, takes a key through interrupts 9 and 16h,
// and prints what it measured. Exit status 0 when every figure is right.
#include "pc/bios.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/costs.h"
#include "pc/cpu.h"
#include "pc/kbc.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/memory.h"
#include "pc/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

pc::FarPtr old_int8, old_int70, old_int9;
volatile uint32_t timer_ints = 0, rtc_ints = 0, key_ints = 0;
uint64_t key_seen_ps = 0;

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
    uint8_t code = pc::inb(0x60);
    if (!(code & 0x80) && code < 0xE0 && !key_seen_ps) key_seen_ps = pc::now_ps();
    key_ints = key_ints + 1;
    pc::chain(old_int9, r);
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

} // namespace

int main(int argc, char** argv) {
    const char* key_name = "Y";
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help")) {
            printf("usage: pcselfcheck [--key NAME]\n"
                   "Boots the machine (PC_PROFILE, PC_TIME) and checks its timer, clock and "
                   "keyboard.\n");
            return 0;
        }
        if (!strcmp(argv[i], "--key") && i + 1 < argc) key_name = argv[++i];
    }
    pc::start("pcselfcheck");
    bool ok = true;
    printf("machine self-check: profile %s (%s), %s time\n", pc::profile().name,
           pc::profile().summary, pc::real_time() ? "real" : "virtual");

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
    printf("timer: own handler at divisor 8000h: %u interrupts; BIOS ticks %u in %.3f s "
           "(%.2f Hz) %s\n",
           timer_ints, bios, span, bios / span, timer_ok ? "ok" : "WRONG");
    ok = ok && timer_ok;

    // 2. The real-time clock.
    if (pc::profile().rtc) {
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
        printf("rtc: %04d-%02d-%02d %02d:%02d:%02d; periodic interrupts %u in 1.000 s %s\n", y, mo,
               d, h, m, s, rtc_ints, rtc_ok ? "ok" : "WRONG");
        ok = ok && rtc_ok;
    } else {
        printf("rtc: none on this profile\n");
    }

    // 3. A key, typed half a second from now, through int 9 and int 16h.
    pc::KeyCode k{};
    if (!pc::key_by_name(key_name, &k)) {
        fprintf(stderr, "pcselfcheck: unknown key name \"%s\"\n", key_name);
        return 2;
    }
    old_int9 = pc::get_vector(0x09);
    pc::set_vector(0x09, pc::make_stub(selfcheck_keyboard));
    uint64_t key_at = pc::now_ps() + pc::kPsPerSecond / 2;
    while (pc::now_ps() < key_at) pc::idle();
    uint8_t bytes[6];
    size_t n = pc::key_bytes(k, true, bytes);
    pc::kbc_send(bytes, n);
    n = pc::key_bytes(k, false, bytes);
    pc::kbc_send(bytes, n);
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);  // waits for it
    pc::set_vector(0x09, old_int9);
    bool key_ok = (r.ax >> 8) == k.scan && key_ints >= 1 && key_seen_ps >= key_at;
    printf("keyboard: key %s (scan %02Xh) at %.3f s; int 16h gave %04Xh after %u keyboard "
           "interrupts %s\n",
           key_name, k.scan, seconds(key_seen_ps), r.ax, key_ints, key_ok ? "ok" : "WRONG");
    ok = ok && key_ok;

    printf("virtual time %.3f s; result: %s\n", seconds(pc::now_ps()), ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
