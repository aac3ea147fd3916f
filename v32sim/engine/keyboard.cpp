/*
 * Replaces the BIOS keyboard interrupt with a handler that turns each scan code into a held bit, a
 * shift flag change, a direction code and at most one queued word. The handler fills the shared
 * key table, queue and direction sets; kb_get_key and kb_key_down read them with interrupts off,
 * and an optional timer hook moves the axis values from the direction codes. kb_install must come
 * first, and kb_remove puts the saved vectors back.
 */
#include "v32sim/engine/keyboard.h"

#include "v32sim/engine/adapter.h"
#include "v32sim/engine/video_driver.h"
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

uint8_t kb_keys[KB_KEYS];
uint16_t kb_queue[KB_QUEUE];
uint16_t kb_queue_write = 0, kb_queue_read = 0, kb_queue_count = 0, kb_queue_limit = 1;
KeyDirSet kb_dir_sets[2] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
uint16_t kb_dir_step = 3;
uint8_t kb_reduced = 0;
uint8_t kb_installed = 0;
void (*kb_quit_hook)() = nullptr;

namespace {

pc::FarPtr old_int9, old_int1c;
bool axis_hooked = false;

constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kCapsLock = 0x40;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kShifts = 0x03;

uint8_t* shift_flags() { return pc::mem_at(pc::bda(pc::kBdaShift)); }

void eoi() { pc::outb(0x20, 0x20); }

uint8_t tandy_translate(uint8_t byte) {
    uint8_t code = byte & 0x7F;
    // The first match ends the search, so a result is not translated again: 5Ah becomes 58h and
    // stays so, although 58h itself maps to 47h. Bit 7, the release mark, is carried over.
    auto pass = [&](const uint8_t(*pairs)[2], int n) {
        for (int i = 0; i < n; ++i)
            if (pairs[i][0] == code) return uint8_t((byte & 0x80) | pairs[i][1]);
        return byte;
    };
    return kb_reduced ? pass(kb_tandy_reduced_pairs, 2) : pass(kb_tandy_pairs, 11);
}

bool is_marker(uint8_t c) { return c & 0x80; }
bool is_lock(uint8_t c) { return (c & 0x80) && (c & 0x70); }

// One axis moved by the step toward the sign the code names (0: stays).
int16_t step_axis(int16_t v, int dir) {
    int32_t n = int32_t(v) + dir * int32_t(kb_dir_step);
    return int16_t(n > 127 ? 127 : n < -127 ? -127 : n);
}

}  // namespace

void kb_isr(pc::Regs&) {
    uint8_t byte = pc::inb(0x60);
    uint8_t b61 = pc::inb(0x61);
    // Pulsing bit 7 of port 61h acknowledges the byte to the keyboard; the port's other bits are
    // written back as read.
    pc::outb(0x61, uint8_t(b61 | 0x80));
    pc::outb(0x61, b61);
    if (draw_state.tandy_flag) byte = tandy_translate(byte);
    uint8_t code = byte & 0x7F;
    bool release = byte & 0x80;
    // The E0h and E1h prefixes end here too: the grey keys arrive as the
    // keypad's.
    if (code >= KB_KEYS) {
        eoi();
        return;
    }
    uint8_t old = kb_keys[code];
    kb_keys[code] = release ? uint8_t(old & ~1) : uint8_t(old | 1);
    if (kb_reduced && release && (code == 0x3A || code == 0x45)) release = false;
    uint8_t dir = uint8_t(old >> 4);
    KeyDirSet& set = kb_dir_sets[(old >> 3) & 1];
    uint8_t c = kb_unshifted[code];
    uint8_t* flags = shift_flags();
    if (release) {
        // Only the key that set the current direction clears it, so letting go of an older key
        // does not stop a newer one.
        if (dir && set.code == dir) set.code = 0;
        if (is_marker(c) && !is_lock(c)) *flags = uint8_t(*flags & ~(c & 0x7F));
        eoi();
        return;
    }
    if (dir) set.code = dir;
    if (is_marker(c)) {
        if (!is_lock(c))
            *flags = uint8_t(*flags | (c & 0x7F));
        else if (!(old & 1))  // not a typematic repeat
            *flags = uint8_t(*flags ^ (c & 0x7F));
        eoi();
        return;
    }
    bool letter = kb_keys[code] & 0x04;
    bool ctrl = *flags & kCtrl;
    if (ctrl)
        c = uint8_t((c | 0x80) - (letter ? 0x20 : 0));
    else if ((*flags & kCapsLock) && letter)
        c = uint8_t(c - 0x20);
    else if (*flags & kShifts)
        c = kb_shifted[code];
    uint16_t word = uint16_t((code << 8) | c);
    // With the limit at 1, a key that arrives while another waits is dropped and does not replace
    // it.
    if (kb_queue_count < kb_queue_limit) {
        kb_queue[kb_queue_write] = word;
        kb_queue_write = uint16_t((kb_queue_write + 1u) % KB_QUEUE);
        kb_queue_count = uint16_t(kb_queue_count + 1u);
    }
    if (ctrl && code == 0x01 && kb_quit_hook) {
        // The hook may not return, so the interrupt is ended and interrupts are enabled first;
        // otherwise later key interrupts would stay blocked.
        eoi();
        pc::sti();
        kb_quit_hook();
    }
    if (ctrl && code == 0x19) {
        pc::Regs r;
        pc::int86(0x05, r);
    }
    eoi();
}

void kb_axis_tick(pc::Regs&) {
    for (int s = 1; s >= 0; --s) {
        KeyDirSet& d = kb_dir_sets[s];
        if (d.code == 0 || d.code == 9) {
            // Code 0 with centre clear leaves the axes where they are, while code 9 resets them in
            // either case.
            if (d.code == 9 || d.centre) d.a = d.b = 0;
            continue;
        }
        // Per code: the sign each axis moves toward.
        constexpr int8_t kA[9] = {1, 1, 0, -1, -1, -1, 0, 1, 0};
        constexpr int8_t kB[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
        if (d.code > 9) continue;
        d.a = step_axis(d.a, kA[d.code - 1]);
        d.b = step_axis(d.b, kB[d.code - 1]);
    }
}

int16_t kb_install(int16_t flag) {
    // A second call must not save the vectors again, or old_int9 would hold this handler itself
    // and kb_remove could not undo the hook.
    if (!kb_installed) {
        old_int9 = pc::get_vector(9);
        old_int1c = pc::get_vector(0x1C);
        pc::set_vector(9, pc::make_stub(kb_isr));
        axis_hooked = flag != 0;
        if (axis_hooked) pc::set_vector(0x1C, pc::make_stub(kb_axis_tick));
        kb_reduced = 0;
        if (is_tandy1000()) {
            pc::Regs r;
            r.ax = 0xFFFF;
            pc::int86(0x15, r);
            if (r.cf() && pc::peekb(pc::bda(pc::kBdaKbdFlags3)) == 0x10) kb_reduced = 1;
        }
        kb_installed = 1;
    }
    *shift_flags() = uint8_t(*shift_flags() & ~kNumLock);
    return kb_installed;
}

int16_t kb_remove() {
    if (!kb_installed) return 0;
    kb_installed = 0;
    pc::set_vector(9, old_int9);
    // Interrupt 1Ch goes back only when it was hooked: otherwise a vector
    // set since by someone else would be undone.
    if (axis_hooked) pc::set_vector(0x1C, old_int1c);
    axis_hooked = false;
    return 1;
}

uint16_t kb_get_key() {
    bool on = pc::save_interrupts();
    pc::cli();
    uint16_t word = 0;
    if (kb_queue_count) {
        word = kb_queue[kb_queue_read];
        kb_queue_read = uint16_t((kb_queue_read + 1u) % KB_QUEUE);
        kb_queue_count = uint16_t(kb_queue_count - 1u);
    }
    pc::restore_interrupts(on);
    return word;
}

int16_t kb_key_down(int16_t scan) {
    // Only the table's 89 codes are keys.
    if (scan < 0 || scan >= KB_KEYS) return 0;
    bool on = pc::save_interrupts();
    pc::cli();
    int16_t held = kb_keys[scan] & 1;
    pc::restore_interrupts(on);
    return held;
}

int16_t kb_key_axis(int16_t set) {
    // Code 2, A+ and B+, gives 0Ah: binary 10 for A and 10 for B. Codes 0 and 9 give 0.
    constexpr uint8_t kBits[10] = {0, 0x08, 0x0A, 0x02, 0x06, 0x04, 0x05, 0x01, 0x09, 0};
    uint8_t code = kb_dir_sets[set ? 1 : 0].code;
    return code < 10 ? kBits[code] : 0;
}
