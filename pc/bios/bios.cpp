/*
 * Prepares the memory a freshly booted PC presents to programs and answers the short interrupt
 * services that need little beyond the data area. Boot clears low memory, then fills the ROM, the
 * text screen and the data area, and last points the vectors at resident stubs. The C++ handlers
 * are registered separately under the same vector numbers. The services share their state through
 * the data area at 0040:0000 and through a pointer to the booted profile. Results go back in the
 * caller's register block, with carry set when a time or system service is refused.
 */
#include "pc/bios/bios.h"

#include "pc/bios/bios_video.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/chipset/rtc.h"

#include <cstring>

namespace pc {

namespace {

constexpr uint8_t kIrqVectorsMaster[] = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
constexpr uint8_t kIrqVectorsSlave[] = {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};

// Where the system configuration table of int 15h C0h sits.
constexpr uint16_t kConfigTableOff = 0xE6F5;

// Holds for 0 to 99, one decimal digit to a nibble: 59 gives 5 << 4 | 9, which is 59h.
uint8_t to_bcd(int v) { return uint8_t(((v / 10) << 4) | (v % 10)); }
int from_bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

// The value 20h is the 8259's non-specific end of interrupt. Until it is sent, the controller
// holds back the line in service and those of lower priority.
void eoi_master() { outb(0x20, 0x20); }
void eoi_slave() { outb(0xA0, 0x20); }

void int08_timer(Regs&) {
    uint32_t t = peekd(bda(kBdaTicks)) + 1;
    // Function 01h of int 1Ah can store any count, so the test is >=: a count past the day's end
    // also returns to 0 on the next tick.
    if (t >= kTicksPerDay) {
        t = 0;
        pokeb(bda(kBdaMidnight), 1);
    }
    poked(bda(kBdaTicks), t);
    uint8_t motor = peekb(bda(kBdaMotorCount));
    // A count of 0 stays 0 instead of wrapping to 255. The step from 1 to 0 is the one that clears
    // the low four bits at 0040:003F.
    if (motor) {
        pokeb(bda(kBdaMotorCount), uint8_t(motor - 1));
        if (motor == 1) pokeb(bda(0x3F), uint8_t(peekb(bda(0x3F)) & 0xF0));
    }
    // The program's tick hook runs before the end of interrupt, so the controller delivers no
    // second tick while it works. It gets a register block of its own.
    Regs r;
    int86(0x1C, r);
    eoi_master();
}

void int70_clock(Regs&) {
    // Acknowledge the chip, or it raises no further interrupt.
    outb(0x70, 0x0C);
    (void)inb(0x71);
    // IRQ 8 reaches the processor through the slave, which hangs on a line of the master, so both
    // controllers have a line in service to release.
    eoi_slave();
    eoi_master();
}

void irq_default_master(Regs&) { eoi_master(); }

void irq_default_slave(Regs&) {
    eoi_slave();
    eoi_master();
}

void int11_equipment(Regs& r) { r.ax = peekw(bda(kBdaEquipment)); }

void int12_memory(Regs& r) { r.ax = peekw(bda(kBdaMemoryKb)); }

// Only the pointer is kept, so the profile must outlive its use here. While it is null the clock
// functions report failure and the extended memory size is 0.
const Profile* booted_profile = nullptr;

bool has_rtc() { return booted_profile && booted_profile->rtc; }

void int1a_time(Regs& r) {
    switch (r.ah) {
    case 0x00: {
        uint32_t t = peekd(bda(kBdaTicks));
        r.cx = uint16_t(t >> 16);
        r.dx = uint16_t(t);
        r.al = peekb(bda(kBdaMidnight));
        // Reading the count also clears the midnight flag, so a rollover is reported to one caller
        // only.
        pokeb(bda(kBdaMidnight), 0);
        return;
    }
    case 0x01:
        poked(bda(kBdaTicks), (uint32_t(r.cx) << 16) | r.dx);
        pokeb(bda(kBdaMidnight), 0);
        return;
    case 0x02:
    case 0x04:
        if (!has_rtc()) {
            r.set_cf(true);
            return;
        }
        {
            CalendarTime t = rtc_now();
            if (r.ah == 0x02) {
                r.ch = to_bcd(t.hour);
                r.cl = to_bcd(t.minute);
                r.dh = to_bcd(t.second);
                r.dl = 0;
            } else {
                // The century and the year within it travel apart: 1995 goes out as CH = 19h, CL =
                // 95h.
                r.ch = to_bcd(t.year / 100);
                r.cl = to_bcd(t.year % 100);
                r.dh = to_bcd(t.month);
                r.dl = to_bcd(t.day);
            }
            r.set_cf(false);
        }
        return;
    case 0x03:
    case 0x05:
        if (!has_rtc()) {
            r.set_cf(true);
            return;
        }
        {
            // The call carries only the time or only the date. The current values are read first
            // so that the other half is written back as it was.
            CalendarTime t = rtc_now();
            if (r.ah == 0x03) {
                t.hour = from_bcd(r.ch);
                t.minute = from_bcd(r.cl);
                t.second = from_bcd(r.dh);
            } else {
                t.year = from_bcd(r.ch) * 100 + from_bcd(r.cl);
                t.month = from_bcd(r.dh);
                t.day = from_bcd(r.dl);
            }
            rtc_set(t);
            r.set_cf(false);
        }
        return;
    default: r.set_cf(true); return;
    }
}

void int15_system(Regs& r) {
    switch (r.ah) {
    case 0x88:  // extended memory size in KB
        // The sum is capped because AX holds 16 bits: 65500 + 64 = 65564 is reported as 65535 and
        // not as 28.
        r.ax = booted_profile ? uint16_t(booted_profile->xms_kb + 64 > 0xFFFF
                                             ? 0xFFFF
                                             : booted_profile->xms_kb + 64)
                              : 0;
        r.set_cf(false);
        return;
    case 0xC0:
        r.es = 0xF000;
        r.bx = kConfigTableOff;
        r.ah = 0;
        r.set_cf(false);
        return;
    default:
        r.ah = 0x86;  // function not supported
        r.set_cf(true);
        return;
    }
}

// A service whose component is not part of this machine yet: a clear stop
// rather than a silent return with nothing done.
void missing_service(Regs& r, uint8_t vec) {
    PC_FAIL("interrupt %02Xh function %02Xh is not provided by this machine", vec, r.ah);
}
void int13_missing(Regs& r) { missing_service(r, 0x13); }
void int14_missing(Regs& r) { missing_service(r, 0x14); }
void int17_missing(Regs& r) { missing_service(r, 0x17); }

void int05_print_screen(Regs&) {
    // Status byte at 0050:0000: 0 done. There is no printer to print on.
    pokeb(0x500, 0);
}

void fill_rom(const Profile& p) {
    // Our own fixed bytes: what programs sum for a seed is the same on
    // every run.
    uint32_t x = 0x2545F491u;
    // The filler covers the whole segment, so it has to come before the fixed bytes below or it
    // would wipe them.
    for (uint32_t a = 0xF0000; a < 0x100000; ++a) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        pokeb(a, uint8_t(x));
    }
    const char copyright[] = "PC LAYER BIOS (C) THE DISC PROJECT";
    for (size_t i = 0; i < sizeof copyright; ++i) pokeb(0xFE000 + uint32_t(i), uint8_t(copyright[i]));
    // System configuration table: length, model, submodel, revision, features.
    const uint8_t config[] = {0x08, 0x00, p.model_byte, 0x01, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00};
    for (size_t i = 0; i < sizeof config; ++i) pokeb(0xF0000 + kConfigTableOff + uint32_t(i), config[i]);
    pokeb(kIretAddr, 0xCF);
    // A far jump, low bytes first: EAh, offset E05Bh, segment F000h.
    const uint8_t reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0};
    for (size_t i = 0; i < sizeof reset; ++i) pokeb(0xFFFF0 + uint32_t(i), reset[i]);
    const char date[] = "06/01/95";
    // Stops at 8 characters, so the string's closing zero is not written.
    for (size_t i = 0; i < 8; ++i) pokeb(0xFFFF5 + uint32_t(i), uint8_t(date[i]));
    pokeb(0xFFFFE, p.model_byte);
    pokeb(0xFFFFF, 0x00);
    cpu_internal::write_stub_bytes();
}

void fill_text_memory() {
    // A cleared colour text screen, in all eight pages.
    for (uint32_t a = 0xB8000; a < 0xC0000; a += 2) {
        pokeb(a, 0x20);
        pokeb(a + 1, 0x07);
    }
}

void fill_data_area(const Profile& p) {
    for (uint32_t a = 0x400; a < 0x500; ++a) pokeb(a, 0);
    pokew(bda(0x00), 0x3F8);  // COM1
    for (int i = 0; i < 3; ++i) pokew(bda(uint16_t(kBdaLpt1 + 2 * i)), p.lpt[i]);
    int lpts = (p.lpt[0] ? 1 : 0) + (p.lpt[1] ? 1 : 0) + (p.lpt[2] ? 1 : 0);
    // Diskette present, maths coprocessor on a 386, one diskette drive,
    // one serial port, the printer ports; video bits: 80x25 colour, or
    // monochrome for Hercules, or "own BIOS" (00) for EGA and VGA.
    uint16_t video_bits = 0x00;
    if (p.video == VideoAdapter::Cga || p.video == VideoAdapter::Tandy) video_bits = 0x20;
    if (mono_card(p.video) || p.mono_beside) video_bits = 0x30;
    // A 386 with VGA and one printer port gives 0001h | 0002h | 0200h | 4000h = 4203h; a joystick
    // makes it 5203h.
    uint16_t equip = uint16_t(0x0001 | (p.cpu_class >= 3 ? 0x0002 : 0) | video_bits |
                              (1u << 9) | (uint16_t(lpts) << 14));
    if (p.joystick) equip |= 0x1000;
    pokew(bda(kBdaEquipment), equip);
    pokew(bda(kBdaMemoryKb), p.conventional_kb);
    pokew(bda(kBdaKbdHead), 0x1E);
    pokew(bda(kBdaKbdTail), 0x1E);
    pokew(bda(kBdaKbdStart), 0x1E);
    pokew(bda(kBdaKbdEnd), 0x3E);
    bool mono = mono_card(p.video) || p.mono_beside;
    pokeb(bda(kBdaVideoMode), mono ? 7 : 3);
    pokew(bda(kBdaColumns), 80);
    pokew(bda(0x4C), 4096);
    pokew(bda(0x4E), 0);
    pokew(bda(kBdaCursorShape), mono ? 0x0B0C : 0x0607);
    pokew(bda(kBdaCrtcBase), mono ? 0x3B4 : 0x3D4);
    pokeb(bda(0x65), mono ? 0x29 : 0x29);
    pokeb(bda(0x66), 0x30);
    pokeb(bda(kBdaRows), 24);
    pokew(bda(0x85), p.video == VideoAdapter::Vga ? 16 : 8);
    pokeb(bda(0x87), 0x60);
    pokeb(bda(0x88), 0x09);
    pokeb(bda(0x89), 0x11);
    pokeb(bda(kBdaKbdFlags3), p.kbd_flags3);  // 10h: a 101-key keyboard
    // The tick count of the boot time of day.
    CalendarTime t = rtc_now();
    // Noon is 43,200 seconds and gives 786,520 ticks. The product outgrows 32 bits within the
    // first hour, hence the 64-bit arithmetic.
    uint64_t secs = uint64_t(t.hour) * 3600 + uint64_t(t.minute) * 60 + uint64_t(t.second);
    poked(bda(kBdaTicks), uint32_t(secs * kTicksPerDay / 86400));
}

void set_boot_vectors(const Profile& p) {
    // Every vector first gets a plain return, and the later lines overwrite some of them. 1Bh and
    // 1Ch keep it, so the Break and tick hooks can be called before a program sets them.
    for (uint32_t v = 0; v < 256; ++v) set_vector(uint8_t(v), kIretPtr);
    auto resident = [](uint8_t v) { set_vector(v, resident_stub(v)); };
    for (uint8_t v : kIrqVectorsMaster) resident(v);
    for (uint8_t v : kIrqVectorsSlave) resident(v);
    for (uint8_t v : {0x05, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1A}) resident(v);
    // Vectors that are data pointers, or belong to services not loaded
    // here, start empty: a program that tests them finds nothing.
    for (uint8_t v : {0x1D, 0x1E, 0x1F, 0x41, 0x43, 0x46, 0x4A}) set_vector(v, FarPtr());
    for (uint32_t v = 0x60; v < 0x68; ++v) set_vector(uint8_t(v), FarPtr());
    for (uint32_t v = 0x78; v < 0x100; ++v) set_vector(uint8_t(v), FarPtr());
    set_vector(0x33, FarPtr());
    set_vector(0x67, FarPtr());
    // Has to follow the slave loop, which has just given 70h a stub.
    if (!p.rtc) set_vector(0x70, FarPtr());
}

} // namespace

namespace bios_internal {

void boot(const Profile& p) {
    booted_profile = &p;
    // The range includes the vector table and the data area, so this comes before both are filled.
    for (uint32_t a = 0; a < 0x500; ++a) pokeb(a, 0);
    fill_rom(p);
    fill_text_memory();
    fill_data_area(p);
    set_boot_vectors(p);
    keyboard_boot();
}

void register_residents() {
    // The defaults go in first; the specific handlers for 08h, 09h and 70h are registered after
    // them for the same vectors.
    for (uint8_t v : kIrqVectorsMaster) register_resident(v, irq_default_master);
    for (uint8_t v : kIrqVectorsSlave) register_resident(v, irq_default_slave);
    register_resident(0x08, int08_timer);
    register_resident(0x70, int70_clock);
    register_resident(0x05, int05_print_screen);
    register_resident(0x10, int10_video);
    register_resident(0x11, int11_equipment);
    register_resident(0x12, int12_memory);
    register_resident(0x13, int13_missing);
    register_resident(0x14, int14_missing);
    register_resident(0x15, int15_system);
    register_resident(0x17, int17_missing);
    register_resident(0x1A, int1a_time);
    register_keyboard_residents();
}

void set_profile(const Profile* p) { booted_profile = p; }

} // namespace bios_internal

} // namespace pc
