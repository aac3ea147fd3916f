/*
 * Probes the sound hardware by writing to ports and judging what reads back, and configures the
 * cards it finds. pas_detect lets pas_probe read the version, then sets the mixer either through
 * the serial lines (version 0) or through texts to the driver's device. sb_detect tests candidate
 * bases with a reset and an echo, and adl_detect starts a timer and looks for its flag. card_dma
 * and card_irq are filled only while they are -1, so the detection that runs first decides them.
 * sb_detect also reads the SND_MEDIA bit, so it belongs after pas_detect.
 */
#include "scriptplay/base/cards.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/dig_output.h"
#include "scriptplay/base/dma_play.h"
#include "scriptplay/base/files.h"
#include "scriptplay/base/timer.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

const uint8_t* card_dma_entry = nullptr;
const uint8_t* card_irq_entry = nullptr;
uint8_t pas_version = 0;
uint8_t pas_driver_found = 0;
uint16_t sb_base = 0;

namespace {

constexpr uint16_t kPasSerial = 0xB88;
constexpr uint16_t kPasIntCtl = 0xB8B;
constexpr uint16_t kPasFilter = 0xB8A;

int16_t mixer_handle = -1;
// Copy of the last byte meant for the serial port; single lines are flipped in this copy, so the
// port is never read back.
uint8_t serial_value = 0;

void serial_out(uint8_t v) {
    serial_value = v;
    pc::outb(kPasSerial, v);
}

void serial_toggle(uint8_t bit) { serial_out(uint8_t(serial_value ^ bit)); }

// The 8 bits of a command byte, lowest first: clock low, the bit, clock
// back.
void serial_command_bits(uint8_t b) {
    // After the 0xAD of pas_serial_command bit 0x02 is clear, so each data bit goes out in the
    // same write that raises it, and the second write drops it again.
    for (int i = 0; i < 8; ++i) {
        uint8_t v = uint8_t(serial_value ^ 0x02);
        v = uint8_t((v & 0xFE) | ((b >> i) & 1));
        serial_out(v);
        serial_toggle(0x02);
    }
}

// The timers and the cross-channel control as both models leave them.
void pas_known_state() {
    pc::outb(0x138B, 0x36);
    pc::outb(0x138B, 0x74);
    pc::outb(0x1388, 39);
    pc::outb(0x1388, 0);
    pc::outb(0xF8A, 0x79);
    pc::outb(kPasFilter, 0xF9);
}

// A DSP byte once bit 7 of base + 0Eh says one is there (at most 512
// reads).
uint8_t dsp_read(uint16_t base) {
    // A timeout is not reported: the data port is read anyway, and dsp_answers rejects a wrong
    // value by comparing it.
    for (int i = 0; i < 512; ++i)
        if (pc::inb(uint16_t(base + 0x0E)) & 0x80) break;
    return pc::inb(uint16_t(base + 0x0A));
}

// A reset pulse must bring 0xAA; then command 0xE0 must return its argument inverted, 0xAA as
// 0x55. Command 0xD1 turns the speaker on. sb_base is set before the first sb_write_dsp, which is
// given no port, and a candidate that fails later stays there until another replaces it or
// sb_detect zeroes it.
bool dsp_answers(uint16_t base) {
    pc::outb(uint16_t(base + 6), 1);
    for (int i = 0; i < 10; ++i) pc::inb(uint16_t(base + 6));
    pc::outb(uint16_t(base + 6), 0);
    if (dsp_read(base) != 0xAA) return false;
    sb_base = base;
    if (!sb_write_dsp(0xE0) || !sb_write_dsp(0xAA)) return false;
    if (dsp_read(base) != 0x55) return false;
    return sb_write_dsp(0xD1);
}

// The number behind the first c of the text, in the base; false (and the
// value untouched) when the letter or a digit is missing or the number
// does not fit.
bool blaster_number(const char* text, char c, int base, int32_t max, int32_t* out) {
    // The search is case-sensitive and takes the first match. With "A220 I5 D1", 'A' in base 16
    // gives 2, 0x22, 0x220 and stops at the space.
    const char* p = strchr(text, c);
    if (!p) return false;
    ++p;
    int32_t v = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else
            break;
        v = v * base + d;
        // Checking after each digit also keeps the next multiplication from overflowing on a long
        // number.
        if (v > max) return false;
    }
    if (digits == 0) return false;
    *out = v;
    return true;
}

}  // namespace

int16_t pas_probe() {
    bool on = pc::save_interrupts();
    pc::cli();
    const uint8_t saved = pc::inb(kPasIntCtl);
    uint8_t bit = 0x80;
    bool absent = false;
    // Starting from 0x80, the rotation writes 0x01 to 0x10, and the low five bits must echo each
    // one. A port that reads 0xFF fails at once, as 0x1F is not 0x01.
    for (int i = 0; i < 5 && !absent; ++i) {
        bit = uint8_t(bit << 1 | bit >> 7);
        pc::outb(kPasIntCtl, bit);
        if ((pc::inb(kPasIntCtl) & 0x1F) != bit) absent = true;
    }
    if (!absent) {
        // The version bits are read-only: a port that keeps them all as
        // written is no card.
        int same = 0;
        for (int i = 0; i < 3; ++i) {
            bit = uint8_t(bit << 1 | bit >> 7);
            pc::outb(kPasIntCtl, bit);
            if ((pc::inb(kPasIntCtl) & 0xE0) == bit) ++same;
        }
        absent = same == 3;
    }
    pc::outb(kPasIntCtl, saved);
    pc::restore_interrupts(on);
    // 0 is a valid version, so absence needs the separate -1.
    return absent ? -1 : int16_t(saved & 0xE0);
}

int16_t pas_detect() {
    const int16_t v = pas_probe();
    if (v < 0) return 0;
    sound_found |= SND_MEDIA;
    pas_version = uint8_t(v);
    if (v == 0) {
        pas_init_old();
    } else if (!pas_mixer_defaults()) {
        // Without the driver's device the card counts as not found, though pas_version keeps the
        // probed value.
        sound_found &= uint16_t(~SND_MEDIA);
        return 0;
    }
    pc::Regs r;
    r.ax = 0xBC04;
    pc::int86(0x2F, r);
    // 0x4D56 is "MV" in ASCII, the driver's signature; BX then carries the DMA channel and CX the
    // interrupt.
    if (r.ax == 0x4D56) {
        if (card_dma == -1) card_dma = int16_t(r.bx);
        if (card_irq == -1) card_irq = int16_t(r.cx);
        pas_driver_found = 1;
    } else {
        if (card_irq == -1) card_irq = 7;
        if (card_dma == -1) card_dma = 1;
    }
    return 1;
}

int16_t pas_init_old() {
    pc::outb(kPasIntCtl, 0);
    pc::outb(kPasFilter, 0);
    pas_serial_command('A', 0);
    pas_serial_command('A', 0);
    pas_serial_command('B', 0x0300);
    pas_serial_command('C', 0x0300);
    pas_serial_command('D', 0x1800);
    pas_serial_command('E', 0x1800);
    // Pairs of register and data; registers n and n + 7 get the same value.
    static constexpr uint8_t regs[14][2] = {{1, 105}, {8, 105}, {2, 18},   {9, 18},   {3, 105},
                                            {10, 105}, {4, 105}, {11, 105}, {5, 68},  {12, 68},
                                            {6, 105}, {13, 105}, {7, 105},  {14, 105}};
    for (const auto& r : regs) pas_serial_register(r[0], r[1]);
    pas_known_state();
    pc::outb(0xF88, 0);
    return 1;
}

int16_t pas_serial_command(char letter, uint16_t setting) {
    uint8_t h = uint8_t(setting >> 8);
    // Only the high byte of setting is sent. For D and E it is reversed: 0x1800 gives 24, sent as
    // 40 - 24 = 16.
    if (letter == 'D' || letter == 'E') h = uint8_t(40 - h);
    bool on = pc::save_interrupts();
    pc::cli();
    serial_out(0xAD);
    serial_command_bits(uint8_t(letter));
    serial_toggle(0x10);
    serial_command_bits(h);
    for (int i = 0; i < 12; ++i) serial_out(serial_value);
    // Changed only in the copy; the first write of the next loop puts it on the port.
    serial_value = uint8_t(serial_value ^ 0x10);
    for (int i = 0; i < 4; ++i) serial_out(serial_value);
    serial_toggle(0x10);
    pc::restore_interrupts(on);
    return 1;
}

int16_t pas_serial_byte(uint8_t b) {
    bool on = pc::save_interrupts();
    pc::cli();
    // Here the clock bit 0x02 starts high: it falls, the data bit is set in a write of its own,
    // and it rises again. The pulse on 0x04 after eight bits ends the byte.
    serial_out(0xBF);
    for (int i = 0; i < 8; ++i) {
        serial_toggle(0x02);
        serial_out(uint8_t((serial_value & 0xFE) | ((b >> i) & 1)));
        serial_toggle(0x02);
    }
    serial_toggle(0x04);
    serial_toggle(0x04);
    pc::restore_interrupts(on);
    return 1;
}

// Register 5 with data 68 goes out as 0x85, 0x44, 0xC0.
int16_t pas_serial_register(uint8_t reg, uint8_t data) {
    pas_serial_byte(uint8_t(reg | 0x80));
    pas_serial_byte(data);
    pas_serial_byte(0xC0);
    return 1;
}

int16_t pas_mixer_open() {
    mixer_handle = fio_dos_open("MVPROAS", FIO_READ_WRITE);
    if (mixer_handle < 0) {
        pc::dosc::printf("\aCan't open the MVPROAS device!\n");
        return 0;
    }
    return 1;
}

int16_t pas_mixer_write(const char* text) {
    // The terminating zero is sent too.
    fio_write(mixer_handle, text, uint16_t(strlen(text) + 1));
    return 1;
}

int16_t pas_mixer_set(int16_t percent, const char* first, const char* second) {
    char buffer[80];
    // For example "SET INPUT MIXER FM TO 100 PERCENT".
    pc::dosc::snprintf(buffer, sizeof buffer, "SET %s MIXER %s TO %d PERCENT", first, second, int(percent));
    return pas_mixer_write(buffer);
}

int16_t pas_mixer_defaults() {
    if (!pas_mixer_open()) return 0;
    pc::outb(kPasIntCtl, 0);
    pc::outb(kPasFilter, 0);
    static constexpr struct {
        const char* first;
        const char* second;
        int16_t percent;
    } settings[] = {
        {"OUTPUT", "INPUT", 0}, {"OUTPUT", "PCM", 0},  {"INPUT", "PCM", 100},  {"OUTPUT", "FM", 0},
        {"INPUT", "FM", 100},   {"OUTPUT", "MIC", 100}, {"INPUT", "MIC", 100}, {"OUTPUT", "INT", 0},
        {"INPUT", "INT", 0},    {"OUTPUT", "EXT", 0},  {"INPUT", "EXT", 100},
    };
    for (const auto& s : settings) pas_mixer_set(s.percent, s.first, s.second);
    pas_known_state();
    pas_mixer_close();
    return 1;
}

int16_t pas_mixer_close() {
    if (mixer_handle >= 0) fio_dos_close(mixer_handle);
    mixer_handle = -1;
    return 1;
}

int16_t sb_detect() {
    // Room for one base from BLASTER, which is tried first, and the five fixed ones.
    uint16_t ports[6];
    int n = 0;
    if (const char* v = pc::dos::getenv("BLASTER")) {
        int32_t x = 0;
        if (blaster_number(v, 'A', 16, 0xFFFF, &x)) ports[n++] = uint16_t(x);
        if (card_dma == -1 && blaster_number(v, 'D', 10, 32767, &x)) card_dma = int16_t(x);
        if (card_irq == -1 && blaster_number(v, 'I', 10, 32767, &x)) card_irq = int16_t(x);
    }
    // 250h is left out.
    for (uint16_t p : {0x210, 0x220, 0x230, 0x240, 0x260}) ports[n++] = p;
    for (int i = 0; i < n; ++i) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!dsp_answers(ports[i])) continue;
            sound_found |= SND_BLASTER;
            // The DSP's write port, such as 0x22C for base 0x220.
            dig_set_sb_port(uint16_t(ports[i] + 0x0C));
            if (!(sound_found & SND_MEDIA)) {
                if (card_dma == -1) card_dma = 1;
                if (card_irq == -1) card_irq = 7;
            }
            tick_delay_ms(300);
            sb_dsp_ready = 1;
            return 1;
        }
    }
    sb_base = 0;
    return 0;
}

int16_t adl_detect() {
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Masks both timers and clears their flags, so the first status must have its top three
        // bits clear.
        adl_write(0x04, 0x60);
        adl_write(0x04, 0x80);
        const uint8_t s1 = pc::inb(0x388);
        // Timer 1 at 0xFF overflows after one 80-microsecond step; the 400 reads give it time, and
        // the status must then show 0xC0 in its top three bits.
        adl_write(0x02, 0xFF);
        adl_write(0x04, 0x21);
        for (int i = 0; i < 400; ++i) pc::inb(0x388);
        const uint8_t s2 = pc::inb(0x388);
        adl_write(0x04, 0x60);
        adl_write(0x04, 0x80);
        if (s1 < 0x20 && (s2 & 0xE0) == 0xC0) {
            sound_found |= SND_ADLIB_PCM;
            return 1;
        }
    }
    return 0;
}

void adl_write(uint8_t reg, uint8_t value) {
    pc::outb(0x388, reg);
    // Port reads serve as the delay; the chip needs longer after data than after a register
    // number.
    for (int i = 0; i < 6; ++i) pc::inb(0x388);
    pc::outb(0x389, value);
    for (int i = 0; i < 35; ++i) pc::inb(0x388);
}
