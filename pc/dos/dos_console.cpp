// The DOS console: output through interrupt 29h and the BIOS teletype,
// input over interrupt 16h, Ctrl-C and Ctrl-Break (interrupt 23h), and the
// console functions of interrupt 21h.
#include "pc/bios/bios.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_files_internal.h"
#include "pc/dos/dos_process.h"
#include "pc/core/log.h"
#include "pc/core/memory.h"

#include <string>

namespace pc::dos_internal {

namespace {

constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint8_t kLineMax = 127;  // characters of a console line before its CR

void teletype(uint8_t ch) {
    Regs r;
    r.al = ch;
    int86(0x29, r);
}

// Interrupt 29h, DOS's fast console output: the BIOS teletype.
void int29_console(Regs& r) {
    Regs v;
    v.ah = 0x0E;
    v.al = r.al;
    v.bh = peekb(bda(kBdaActivePage));
    v.bl = 0x07;
    int86(0x10, v);
}

void out_char(uint8_t ch) {
    if (ch == '\t') {
        uint8_t page = peekb(bda(kBdaActivePage)) & 7;
        uint8_t col = peekb(bda(uint16_t(kBdaCursor + 2 * page)));
        do {
            teletype(' ');
            ++col;
        } while (col % 8);
        return;
    }
    teletype(ch);
}

void raise_break() {
    teletype('^');
    teletype('C');
    teletype('\r');
    teletype('\n');
    Regs r;
    int86(0x23, r);
    // A handler that returns with the carry set asks DOS to end the program.
    if (r.cf()) dos::terminate(0, 1);
}

// Interrupt 23h as DOS leaves it: Ctrl-C ends the program.
void int23_default(Regs&) {
    log("Ctrl-C: the program has no handler of its own and ends");
    dos::terminate(0, 1);
}

// Interrupt 1Bh, called by the BIOS on Ctrl-Break: DOS notes it and raises
// interrupt 23h at its next check.
void int1b_break(Regs&) { fst().break_pending = 1; }

uint16_t bios_key(uint8_t fn, bool* ready) {
    Regs r;
    r.ah = fn;
    int86(0x16, r);
    if (ready) *ready = !r.zf();
    return r.ax;
}

void note_poll(bool found) {
    FilesState& s = fst();
    if (found) {
        s.empty_polls = 0;
        return;
    }
    // A program asking again and again with no key is waiting for one.
    if (s.empty_polls < kIdlePollReads) {
        ++s.empty_polls;
        return;
    }
    idle();
}

// A line typed at the console, with the editing DOS offers (Backspace), up
// to max characters; the CR ends it and is not counted.
std::string read_line(uint8_t max) {
    std::string line;
    for (;;) {
        uint8_t ch = console_read_raw(false, true);
        if (ch == 0) {
            console_read_raw(false, false);  // the scan code of a function key
            continue;
        }
        if (ch == '\r') {
            out_char('\r');
            out_char('\n');
            return line;
        }
        if (ch == 8) {
            if (!line.empty()) {
                line.pop_back();
                out_char(8);
                out_char(' ');
                out_char(8);
            }
            continue;
        }
        if (line.size() >= max) {
            out_char(7);
            continue;
        }
        line += char(ch);
        out_char(ch);
    }
}

void flush_keyboard() {
    FilesState& s = fst();
    s.has_pending_scan = 0;
    bool ready = false;
    for (;;) {
        bios_key(0x01, &ready);
        if (!ready) return;
        bios_key(0x00, nullptr);
    }
}

} // namespace

void check_break() {
    FilesState& s = fst();
    if (s.break_pending) {
        s.break_pending = 0;
        raise_break();
        return;
    }
    bool ready = false;
    uint16_t w = bios_key(0x01, &ready);
    if (ready && (w & 0xFF) == 0x03) {
        bios_key(0x00, nullptr);
        raise_break();
    }
}

uint8_t console_read_raw(bool echo, bool check) {
    FilesState& s = fst();
    if (s.has_pending_scan) {
        s.has_pending_scan = 0;
        return s.pending_scan;
    }
    for (;;) {
        if (check && s.break_pending) check_break();
        uint16_t w = bios_key(0x00, nullptr);
        uint8_t ch = uint8_t(w);
        if (ch == 0 || ch == 0xE0) {
            // An extended key: 0 now, its scan code at the next call.
            s.pending_scan = uint8_t(w >> 8);
            s.has_pending_scan = 1;
            return 0;
        }
        if (check && ch == 0x03) {
            raise_break();
            continue;
        }
        if (echo) out_char(ch);
        return ch;
    }
}

bool console_key_ready() {
    if (fst().has_pending_scan) return true;
    bool ready = false;
    bios_key(0x01, &ready);
    return ready;
}

uint16_t console_read_line(uint8_t* buf, uint16_t count) {
    FilesState& s = fst();
    if (s.con_pos >= s.con_len) {
        std::string line = read_line(kLineMax) + "\r\n";
        s.con_len = uint8_t(line.size());
        s.con_pos = 0;
        for (size_t i = 0; i < line.size(); ++i) s.con_line[i] = uint8_t(line[i]);
    }
    uint16_t n = 0;
    while (n < count && s.con_pos < s.con_len) buf[n++] = s.con_line[s.con_pos++];
    return n;
}

void console_write(const uint8_t* buf, uint16_t count) {
    check_break();
    for (uint16_t i = 0; i < count; ++i) out_char(buf[i]);
}

void console_register_residents() {
    register_resident(0x29, int29_console);
    register_resident(0x23, int23_default);
    register_resident(0x1B, int1b_break);
}

void console_boot() {
    for (uint8_t v : {0x1B, 0x23, 0x29}) set_vector(v, resident_stub(v));
}

bool console_int21(Regs& r) {
    FilesState& s = fst();
    if (r.ah != 0x06 && r.ah != 0x0B) s.empty_polls = 0;
    switch (r.ah) {
    case 0x01: r.al = console_read_raw(true, true); return true;
    case 0x02:
        check_break();
        out_char(r.dl);
        r.al = r.dl;
        return true;
    case 0x06:
        if (r.dl != 0xFF) {
            out_char(r.dl);
            r.al = r.dl;
            return true;
        }
        if (console_key_ready()) {
            note_poll(true);
            r.al = console_read_raw(false, false);
            r.set_zf(false);
        } else {
            note_poll(false);
            r.al = 0;
            r.set_zf(true);
        }
        return true;
    case 0x07: r.al = console_read_raw(false, false); return true;
    case 0x08: r.al = console_read_raw(false, true); return true;
    case 0x09: {
        check_break();
        // Up to the '$', within the segment as the CPU would address it.
        FarPtr p(r.ds, r.dx);
        for (uint32_t i = 0; i < 0x10000; ++i) {
            uint8_t c = peekb(p + int32_t(i));
            if (c == '$') break;
            out_char(c);
        }
        r.al = '$';
        return true;
    }
    case 0x0A: {
        FarPtr p(r.ds, r.dx);
        uint8_t max = peekb(p);
        if (max == 0) return true;
        std::string line = read_line(uint8_t(max - 1));
        pokeb(p + 1, uint8_t(line.size()));
        for (size_t i = 0; i < line.size(); ++i) pokeb(p + int32_t(2 + i), uint8_t(line[i]));
        pokeb(p + int32_t(2 + line.size()), '\r');
        return true;
    }
    case 0x0B: {
        check_break();
        bool ready = console_key_ready();
        note_poll(ready);
        r.al = ready ? 0xFF : 0x00;
        return true;
    }
    case 0x0C: {
        flush_keyboard();
        uint8_t fn = r.al;
        if (fn == 0x01 || fn == 0x06 || fn == 0x07 || fn == 0x08 || fn == 0x0A) {
            r.ah = fn;
            return console_int21(r);
        }
        r.al = 0;
        return true;
    }
    default: return false;
    }
}

} // namespace pc::dos_internal

namespace pc::dos {

void console_out(uint8_t ch) {
    dos_internal::ServiceScope scope;
    dos_internal::out_char(ch);
}

} // namespace pc::dos
