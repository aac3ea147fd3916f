// The BIOS keyboard: the interrupt 9 handler that turns scan codes into the
// buffer's (scan, character) words and the shift flags, and interrupt 16h.
#include "pc/bios/bios.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

namespace pc {

namespace {

// Words for a key alone, with Shift, with Ctrl, with Alt (scan << 8 | char);
// 0 where the combination gives nothing.
struct KeyWords {
    // A zero low byte under a nonzero scan code marks a key without a character, such as F1's
    // 3B00h. The program then tells keys apart by the high byte.
    uint16_t normal, shift, ctrl, alt;
};

constexpr KeyWords kNone{0, 0, 0, 0};

// The character must be a lower-case letter. For 'a' with scan code 1Eh the words are 1E61h, 1E41h
// (61h - 32), 1E01h (61h - 96) and 1E00h.
constexpr KeyWords letter(uint8_t scan, char c) {
    return KeyWords{uint16_t((scan << 8) | uint8_t(c)), uint16_t((scan << 8) | uint8_t(c - 32)),
                    uint16_t((scan << 8) | uint8_t(c - 96)), uint16_t(scan << 8)};
}

// Indexed directly by scan code, so keys without a word still need their kNone: dropping one would
// shift every key after it.
constexpr KeyWords kWords[0x59] = {
    kNone,                                   // 00
    {0x011B, 0x011B, 0x011B, 0x0100},        // Esc
    {0x0231, 0x0221, 0x0000, 0x7800},        // 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},        // 2 @
    {0x0433, 0x0423, 0x0000, 0x7A00},        // 3 #
    {0x0534, 0x0524, 0x0000, 0x7B00},        // 4 $
    {0x0635, 0x0625, 0x0000, 0x7C00},        // 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},        // 6 ^
    {0x0837, 0x0826, 0x0000, 0x7E00},        // 7 &
    {0x0938, 0x092A, 0x0000, 0x7F00},        // 8 *
    {0x0A39, 0x0A28, 0x0000, 0x8000},        // 9 (
    {0x0B30, 0x0B29, 0x0000, 0x8100},        // 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},        // - _
    {0x0D3D, 0x0D2B, 0x0000, 0x8300},        // = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},        // Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},        // Tab
    letter(0x10, 'q'), letter(0x11, 'w'), letter(0x12, 'e'), letter(0x13, 'r'),
    letter(0x14, 't'), letter(0x15, 'y'), letter(0x16, 'u'), letter(0x17, 'i'),
    letter(0x18, 'o'), letter(0x19, 'p'),
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},        // [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},        // ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},        // Enter
    kNone,                                   // Ctrl
    letter(0x1E, 'a'), letter(0x1F, 's'), letter(0x20, 'd'), letter(0x21, 'f'),
    letter(0x22, 'g'), letter(0x23, 'h'), letter(0x24, 'j'), letter(0x25, 'k'),
    letter(0x26, 'l'),
    {0x273B, 0x273A, 0x0000, 0x2700},        // ; :
    {0x2827, 0x2822, 0x0000, 0x2800},        // ' "
    {0x2960, 0x297E, 0x0000, 0x2900},        // ` ~
    kNone,                                   // Left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},        // \ |
    letter(0x2C, 'z'), letter(0x2D, 'x'), letter(0x2E, 'c'), letter(0x2F, 'v'),
    letter(0x30, 'b'), letter(0x31, 'n'), letter(0x32, 'm'),
    {0x332C, 0x333C, 0x0000, 0x3300},        // , <
    {0x342E, 0x343E, 0x0000, 0x3400},        // . >
    {0x352F, 0x353F, 0x0000, 0x3500},        // / ?
    kNone,                                   // Right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},        // keypad *
    kNone,                                   // Alt
    {0x3920, 0x3920, 0x3920, 0x3920},        // Space
    kNone,                                   // Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},  // F1 F2
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},  // F3 F4
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},  // F5 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},  // F7 F8
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},  // F9 F10
    kNone, kNone,                            // Num Lock, Scroll Lock
    {0x4700, 0x4737, 0x7700, 0x0000},        // keypad 7 Home
    {0x4800, 0x4838, 0x8D00, 0x0000},        // keypad 8 Up
    {0x4900, 0x4939, 0x8400, 0x0000},        // keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},        // keypad -
    {0x4B00, 0x4B34, 0x7300, 0x0000},        // keypad 4 Left
    {0x4C00, 0x4C35, 0x8F00, 0x0000},        // keypad 5
    {0x4D00, 0x4D36, 0x7400, 0x0000},        // keypad 6 Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},        // keypad +
    {0x4F00, 0x4F31, 0x7500, 0x0000},        // keypad 1 End
    {0x5000, 0x5032, 0x9100, 0x0000},        // keypad 2 Down
    {0x5100, 0x5133, 0x7600, 0x0000},        // keypad 3 PgDn
    {0x5200, 0x5230, 0x9200, 0x0000},        // keypad 0 Ins
    {0x5300, 0x532E, 0x9300, 0x0000},        // keypad . Del
    kNone, kNone, kNone,                     // 54-56
    {0x8500, 0x8700, 0x8900, 0x8B00},        // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},        // F12
};

// Shift flag bits at 0040:0017.
constexpr uint8_t kRShift = 0x01, kLShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
// These bits hold the lock states, while the bits at the same positions in 0040:0018 tell whether
// the lock key is held down.
constexpr uint8_t kScrollOn = 0x10, kNumOn = 0x20, kCapsOn = 0x40, kInsertOn = 0x80;
// 0040:0018.
constexpr uint8_t kLCtrlDown = 0x01, kLAltDown = 0x02, kPaused = 0x08;
constexpr uint8_t kScrollDown = 0x10, kNumDown = 0x20, kCapsDown = 0x40, kInsDown = 0x80;
// 0040:0096.
constexpr uint8_t kLastE1 = 0x01, kLastE0 = 0x02, kRCtrlDown = 0x04, kRAltDown = 0x08;

uint16_t kbd_word(uint16_t off) { return peekw(bda(off)); }

// One slot always stays free, so that equal head and tail can only mean empty. With a buffer from
// 1Eh to 3Eh, a tail of 3Ch steps to 3Eh and wraps to 1Eh, and 15 of the 16 slots can be filled.
// The word is stored before the tail moves, so a reader never sees a slot that is not written yet.
bool buffer_put(uint16_t word) {
    uint16_t tail = kbd_word(kBdaKbdTail);
    uint16_t next = uint16_t(tail + 2);
    if (next >= kbd_word(kBdaKbdEnd)) next = kbd_word(kBdaKbdStart);
    if (next == kbd_word(kBdaKbdHead)) return false;  // full: the key is lost
    pokew(bda(tail), word);
    pokew(bda(kBdaKbdTail), next);
    return true;
}

bool buffer_empty() { return kbd_word(kBdaKbdHead) == kbd_word(kBdaKbdTail); }

uint16_t buffer_peek() { return peekw(bda(kbd_word(kBdaKbdHead))); }

// The caller must have found the buffer not empty. Otherwise this returns an old word and moves
// the head past the tail, which makes the buffer look nearly full.
uint16_t buffer_take() {
    uint16_t head = kbd_word(kBdaKbdHead);
    uint16_t w = peekw(bda(head));
    uint16_t next = uint16_t(head + 2);
    if (next >= kbd_word(kBdaKbdEnd)) next = kbd_word(kBdaKbdStart);
    pokew(bda(kBdaKbdHead), next);
    return w;
}

void set_bits(uint16_t off, uint8_t bits, bool on) {
    uint8_t v = peekb(bda(off));
    pokeb(bda(off), on ? uint8_t(v | bits) : uint8_t(v & ~bits));
}

// The keys on which Num Lock acts. Keypad minus (4Ah) and plus (4Eh) lie within the range but give
// the same character either way.
bool keypad(uint8_t scan) { return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E; }

// The word a make code gives with the current shift state, or 0.
uint16_t translate(uint8_t scan, bool e0) {
    uint8_t sh = peekb(bda(kBdaShift));
    if (e0) {
        // The grey keys of the 101-key keyboard.
        if (scan == 0x1C) return (sh & kCtrl) ? 0xE00A : 0xE00D;
        if (scan == 0x35) return 0xE02F;
        if (scan >= 0x47 && scan <= 0x53) {
            const KeyWords& w = kWords[scan];
            // Alt with a grey key moves the scan code up by 50h: Home, 47h, gives 9700h.
            if (sh & kAlt) return uint16_t((scan + 0x50) << 8);
            // The low byte E0h marks the grey twin: Up gives 48E0h, and with Ctrl 8D00h becomes
            // 8DE0h.
            uint16_t base = (sh & kCtrl) ? w.ctrl : w.normal;
            return uint16_t((base & 0xFF00) | 0xE0);
        }
        return 0;
    }
    if (scan >= sizeof kWords / sizeof kWords[0]) return 0;
    const KeyWords& w = kWords[scan];
    // Alt is tested before Ctrl and Ctrl before Shift, so Ctrl+Alt gives the Alt word.
    if (sh & kAlt) return w.alt;
    if (sh & kCtrl) return w.ctrl;
    bool shifted = sh & (kLShift | kRShift);
    uint8_t ch = uint8_t(w.normal);
    // Caps Lock inverts Shift instead of forcing it, so Shift with Caps Lock on gives a lower-case
    // letter. Only keys whose plain character is a letter are affected.
    if (ch >= 'a' && ch <= 'z' && (sh & kCapsOn)) shifted = !shifted;
    if (keypad(scan) && (sh & kNumOn)) shifted = !shifted;
    return shifted ? w.shift : w.normal;
}

// Discards the waiting keys, raises the Break flag and calls the program's int 1Bh hook. The zero
// word goes in last, so that a program waiting in int 16h wakes up. Callers send the end of
// interrupt first, because the hook is program code that may run for long.
void ctrl_break() {
    pokew(bda(kBdaKbdHead), kbd_word(kBdaKbdStart));
    pokew(bda(kBdaKbdTail), kbd_word(kBdaKbdStart));
    pokeb(bda(kBdaBreak), 0x80);
    Regs r;
    int86(0x1B, r);
    buffer_put(0x0000);
}

void int09_keyboard(Regs&) {
    uint8_t code = inb(0x60);
    uint8_t f3 = peekb(bda(kBdaKbdFlags3));
    bool e0 = f3 & kLastE0;
    bool e1 = f3 & kLastE1;
    // A prefix counts for the next byte only. Its flags are copied to e0 and e1 and cleared before
    // the byte is examined.
    pokeb(bda(kBdaKbdFlags3), uint8_t(f3 & ~(kLastE0 | kLastE1)));
    // Each byte of a sequence arrives in an interrupt of its own: for the grey Up key, E0h only
    // sets a flag here, and 48h then finds it on the next call.
    if (code == 0xE0 || code == 0xE1) {
        set_bits(kBdaKbdFlags3, code == 0xE0 ? kLastE0 : kLastE1, true);
        outb(0x20, 0x20);
        return;
    }
    bool brk = code & 0x80;
    uint8_t scan = code & 0x7F;
    uint8_t sh = peekb(bda(kBdaShift));

    // Every call clears the prefix flags, so the 1Dh sets E1 again to have the 45h recognised too.
    // The release sequence E1 9D C5 takes the same path and changes nothing else.
    if (e1) {
        // E1 1D 45: Pause. The 1D of the sequence is not a Ctrl.
        if (scan == 0x1D) set_bits(kBdaKbdFlags3, kLastE1, true);
        if (scan == 0x45 && !brk) {
            set_bits(kBdaShift2, kPaused, true);
            // Sent before the wait, since the key that ends the pause arrives through a nested
            // call of this handler, and the controller would otherwise hold that interrupt back.
            outb(0x20, 0x20);
            // The BIOS holds the machine until the next key.
            while (peekb(bda(kBdaShift2)) & kPaused) {
                // Interrupts are off inside a handler; without this the loop would never end.
                sti();
                idle();
            }
            return;
        }
        outb(0x20, 0x20);
        return;
    }
    // The keyboard wraps some grey keys in these codes. Taken as real ones, E0 AA would clear the
    // Shift flag while the user still holds the key.
    if (e0 && (scan == 0x2A || scan == 0x36)) {  // the fake shifts of the grey keys
        outb(0x20, 0x20);
        return;
    }
    switch (scan) {
    case 0x2A: set_bits(kBdaShift, kLShift, !brk); break;
    case 0x36: set_bits(kBdaShift, kRShift, !brk); break;
    case 0x1D:
        set_bits(e0 ? kBdaKbdFlags3 : kBdaShift2, e0 ? kRCtrlDown : kLCtrlDown, !brk);
        // The common flag is worked out from both sides, so letting go of one Ctrl while the other
        // is held leaves it set. Alt works the same way below.
        set_bits(kBdaShift, kCtrl,
                 (peekb(bda(kBdaShift2)) & kLCtrlDown) || (peekb(bda(kBdaKbdFlags3)) & kRCtrlDown));
        break;
    case 0x38:
        set_bits(e0 ? kBdaKbdFlags3 : kBdaShift2, e0 ? kRAltDown : kLAltDown, !brk);
        set_bits(kBdaShift, kAlt,
                 (peekb(bda(kBdaShift2)) & kLAltDown) || (peekb(bda(kBdaKbdFlags3)) & kRAltDown));
        break;
    case 0x3A:
    case 0x45:
    case 0x46: {
        uint8_t down = scan == 0x3A ? kCapsDown : scan == 0x45 ? kNumDown : kScrollDown;
        uint8_t lock = scan == 0x3A ? kCapsOn : scan == 0x45 ? kNumOn : kScrollOn;
        if (scan == 0x46 && e0) {  // Ctrl+Pause sends E0 46: Break
            if (!brk) {
                outb(0x20, 0x20);
                ctrl_break();
                return;
            }
            break;
        }
        if (scan == 0x46 && (sh & kCtrl) && !brk) {
            outb(0x20, 0x20);
            ctrl_break();
            return;
        }
        // A held key repeats its make code. The lock flips only when the down bit was clear, so it
        // changes once per press, and the release arms it again.
        if (brk) {
            set_bits(kBdaShift2, down, false);
        } else if (!(peekb(bda(kBdaShift2)) & down)) {
            set_bits(kBdaShift2, down, true);
            pokeb(bda(kBdaShift), uint8_t(peekb(bda(kBdaShift)) ^ lock));
        }
        break;
    }
    // Shift, Ctrl, Alt and the lock keys have cases of their own above, so pressing them does not
    // end a pause.
    default:
        if (brk) {
            if (scan == 0x52) set_bits(kBdaShift2, kInsDown, false);
            break;
        }
        // A key ends a pause and is otherwise taken.
        if (peekb(bda(kBdaShift2)) & kPaused) {
            set_bits(kBdaShift2, kPaused, false);
            break;
        }
        // Scan code 37h alone is the keypad's asterisk; with the E0 prefix or with Shift it is
        // Print Screen and puts nothing in the buffer.
        if (scan == 0x37 && (e0 || (sh & (kLShift | kRShift)))) {
            // Print Screen: the controller is released first.
            outb(0x20, 0x20);
            Regs r;
            int86(0x05, r);
            return;
        }
        // With Num Lock on, the keypad key is the digit 0 and leaves the insert state alone. The
        // key's word still goes into the buffer afterwards.
        if (scan == 0x52 && (e0 || !(sh & kNumOn))) {
            if (!(peekb(bda(kBdaShift2)) & kInsDown)) {
                set_bits(kBdaShift2, kInsDown, true);
                pokeb(bda(kBdaShift), uint8_t(peekb(bda(kBdaShift)) ^ kInsertOn));
            }
        }
        {
            uint16_t w = translate(scan, e0);
            // Zero means the combination gives nothing, as with Ctrl+1, and is not stored: a zero
            // word in the buffer is what ctrl_break leaves.
            if (w) buffer_put(w);
        }
        break;
    }
    // Serves the cases that break out of the switch. The paths that return early have sent their
    // own, so each interrupt is ended exactly once.
    outb(0x20, 0x20);
}

// The words of the old functions: grey keys as their plain twins.
bool standard_word(uint16_t* w) {
    // Rewrites the word in place: E00Dh becomes 1C0Dh, E02Fh becomes 352Fh and 48E0h becomes
    // 4800h. False means the old functions cannot give the key.
    uint8_t hi = uint8_t(*w >> 8), lo = uint8_t(*w);
    if (hi == 0xE0) {
        *w = uint16_t(((lo == 0x0D || lo == 0x0A) ? 0x1C00 : 0x3500) | lo);
        return true;
    }
    // A high byte of 0 is left out because 00E0h is then the character E0h itself and no grey
    // key's mark.
    if (lo == 0xE0 && hi != 0) {
        *w = uint16_t(hi << 8);
        return true;
    }
    return hi < 0x85;  // F11, F12 and their kin are unknown to the old functions
}

void int16_keyboard(Regs& r) {
    switch (r.ah) {
    case 0x00:
    case 0x10:
        // Function 00h goes round again after a word it cannot give, such as F11's 8500h, and
        // waits for the next key.
        for (;;) {
            while (buffer_empty()) {
                // The buffer is filled by the keyboard interrupt, which cannot arrive while
                // interrupts are off.
                sti();
                idle();
            }
            uint16_t w = buffer_take();
            if (r.ah == 0x10 || standard_word(&w)) {
                r.ax = w;
                return;
            }
        }
    case 0x01:
    case 0x11:
        for (;;) {
            if (buffer_empty()) {
                r.set_zf(true);
                return;
            }
            // Only this copy is rewritten. The buffer keeps the word as it was, so a later call of
            // function 10h still gets the grey key.
            uint16_t w = buffer_peek();
            if (r.ah == 0x11 || standard_word(&w)) {
                r.ax = w;
                r.set_zf(false);
                return;
            }
            buffer_take();  // a key the old functions cannot give is dropped
        }
    case 0x02: r.al = peekb(bda(kBdaShift)); return;
    case 0x12:
        r.al = peekb(bda(kBdaShift));
        // Bits 2 and 3 of the second shift byte are masked out and replaced by the right Ctrl and
        // right Alt bits from 0040:0096, so a pause does not show up as right Alt.
        r.ah = uint8_t((peekb(bda(kBdaShift2)) & 0xF3) | (peekb(bda(kBdaKbdFlags3)) & 0x0C));
        return;
    case 0x05: r.al = buffer_put(r.cx) ? 0 : 1; return;
    default: return;  // typematic rate and the like: nothing to set here
    }
}

} // namespace

uint16_t bios_key_count() {
    uint16_t head = kbd_word(kBdaKbdHead), tail = kbd_word(kBdaKbdTail);
    uint16_t size = uint16_t(kbd_word(kBdaKbdEnd) - kbd_word(kBdaKbdStart));
    // The size is added before the subtraction so that a wrapped tail does not go negative. Head
    // 3Ah, tail 20h and size 20h give 6 bytes, which is 3 keys.
    return uint16_t(((tail + size - head) % size) / 2);
}

namespace bios_internal {

void keyboard_boot() {
    set_vector(0x09, resident_stub(0x09));
    set_vector(0x16, resident_stub(0x16));
    pokeb(bda(kBdaShift), 0);  // Num Lock off: the keypad gives arrows
}

void register_keyboard_residents() {
    register_resident(0x09, int09_keyboard);
    register_resident(0x16, int16_keyboard);
}

} // namespace bios_internal

} // namespace pc
