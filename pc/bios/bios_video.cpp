#include "pc/bios/bios_video.h"

#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/bios/vga_bios.h"

namespace pc {

namespace {

constexpr uint16_t kBdaPageSize = 0x4C;
constexpr uint16_t kBdaPageStart = 0x4E;
constexpr uint16_t kBdaActivePage = 0x62;
constexpr uint16_t kBdaModeControl = 0x65;
constexpr uint16_t kBdaPalette = 0x66;
constexpr uint16_t kBdaCellHeight = 0x85;
constexpr uint16_t kBdaEgaInfo = 0x87;
constexpr uint16_t kBdaEgaSwitches = 0x88;

constexpr uint32_t kColourText = 0xB8000;
constexpr uint32_t kMonoText = 0xB0000;

struct TextMode {
    uint8_t mode;
    uint8_t columns;
    uint16_t page_size;
    uint8_t mode_control;  // what the BIOS leaves at 0065h
    bool mono;
};

constexpr TextMode kTextModes[] = {
    {0x00, 40, 0x0800, 0x2C, false},
    {0x01, 40, 0x0800, 0x28, false},
    {0x02, 80, 0x1000, 0x2D, false},
    {0x03, 80, 0x1000, 0x29, false},
    {0x07, 80, 0x1000, 0x29, true},
};

const TextMode* text_mode(uint8_t mode) {
    for (const auto& m : kTextModes)
        if (m.mode == mode) return &m;
    return nullptr;
}

VideoAdapter adapter() { return profile().video; }
bool ega_class() { return adapter() == VideoAdapter::Ega || adapter() == VideoAdapter::Vga; }

// The memory a text mode can address: 16 KB on CGA and Tandy, 4 KB on the
// monochrome card, 32 KB through the window of the others.
uint32_t window_bytes(bool mono) {
    if (mono) return mono_card(adapter()) ? 0x1000 : 0x8000;
    return (adapter() == VideoAdapter::Cga || adapter() == VideoAdapter::Tandy) ? 0x4000 : 0x8000;
}

uint8_t cell_height(bool mono) {
    switch (adapter()) {
    case VideoAdapter::Vga:
    case VideoAdapter::Mcga: return 16;
    case VideoAdapter::Ega:
    case VideoAdapter::Hercules:
    case VideoAdapter::Mda: return 14;
    default: return mono ? 14 : 8;
    }
}

uint8_t bda8(uint16_t off) { return peekb(bda(off)); }
uint16_t bda16(uint16_t off) { return peekw(bda(off)); }

const TextMode* current_text_mode() { return text_mode(bda8(kBdaVideoMode)); }

uint32_t text_base(const TextMode& m) { return m.mono ? kMonoText : kColourText; }

uint16_t rows_now() {
    uint8_t r = bda8(kBdaRows);
    return uint16_t(r ? r + 1 : 25);
}

// The adapters' own BIOS answers these; the adapter code adds them here.
[[noreturn]] void not_provided(const char* what, uint8_t value) {
    PC_FAIL("interrupt 10h: %s %02Xh is not provided yet", what, value);
}

void crtc(uint8_t index, uint8_t value) {
    uint16_t base = bda16(kBdaCrtcBase);
    outb(base, index);
    outb(uint16_t(base + 1), value);
}

uint16_t page_offset(uint8_t page) { return uint16_t(uint32_t(page) * bda16(kBdaPageSize)); }

uint8_t page_count(const TextMode& m) {
    uint32_t n = window_bytes(m.mono) / m.page_size;
    return uint8_t(n > 8 ? 8 : n);
}

struct Cursor {
    uint8_t row, col;
};

Cursor get_cursor(uint8_t page) {
    uint16_t w = bda16(uint16_t(kBdaCursor + 2 * (page & 7)));
    return Cursor{uint8_t(w >> 8), uint8_t(w)};
}

void program_cursor(uint8_t page) {
    if (page != bda8(kBdaActivePage)) return;
    Cursor c = get_cursor(page);
    uint16_t at = uint16_t(page_offset(page) / 2 + uint32_t(c.row) * bda16(kBdaColumns) + c.col);
    crtc(0x0E, uint8_t(at >> 8));
    crtc(0x0F, uint8_t(at));
}

void set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    page &= 7;
    pokew(bda(uint16_t(kBdaCursor + 2 * page)), uint16_t((row << 8) | col));
    program_cursor(page);
}

// The VGA and EGA BIOS scale a shape given for 8-row cells to the taller
// cell, so that the usual underline stays at the bottom.
uint16_t crtc_shape(uint16_t shape) {
    uint8_t start = uint8_t(shape >> 8), end = uint8_t(shape);
    const TextMode* m = current_text_mode();
    uint8_t h = bda8(kBdaCellHeight);
    bool emulate = ega_class() && m && !m->mono && h > 8 && !(bda8(kBdaEgaInfo) & 0x01);
    if (!emulate || (start & 0x20)) return shape;
    auto scale = [h](uint8_t v) {
        uint8_t low = v & 0x1F;
        if (low >= 4 && low < 8) low = uint8_t(low + h - 9);
        return uint8_t((v & 0xE0) | low);
    };
    return uint16_t((scale(start) << 8) | scale(end));
}

void set_shape(uint16_t shape) {
    pokew(bda(kBdaCursorShape), shape);  // 0060h end line, 0061h start line
    uint16_t s = crtc_shape(shape);
    crtc(0x0A, uint8_t(s >> 8));
    crtc(0x0B, uint8_t(s));
}

// Linear address of a cell of a page, or 0 when it lies past the memory
// the mode can address.
uint32_t cell(const TextMode& m, uint8_t page, uint32_t index) {
    uint32_t off = page_offset(page) + index * 2;
    if (off + 1 >= window_bytes(m.mono)) return 0;
    return text_base(m) + off;
}

uint32_t cell_at(const TextMode& m, uint8_t page, uint8_t row, uint8_t col) {
    return cell(m, page, uint32_t(row) * m.columns + col);
}

// Scrolls the window (r0, c0)-(r1, c1) of a page by n lines, up or down;
// n = 0, or n at least the window's height, blanks it.
void scroll(const TextMode& m, uint8_t page, bool up, uint8_t n, uint8_t attr, uint8_t r0,
            uint8_t c0, uint8_t r1, uint8_t c1) {
    uint16_t rows = rows_now();
    if (r1 >= rows) r1 = uint8_t(rows - 1);
    if (c1 >= m.columns) c1 = uint8_t(m.columns - 1);
    if (r0 > r1 || c0 > c1) return;
    uint32_t height = uint32_t(r1 - r0) + 1;
    if (n == 0 || n >= height) n = 0;
    for (uint32_t i = 0; i < height; ++i) {
        uint8_t row = uint8_t(up ? r0 + i : r1 - i);
        bool blank = n == 0 || i + n >= height;
        uint8_t from = uint8_t(up ? row + n : row - n);
        for (uint8_t col = c0; col <= c1; ++col) {
            uint32_t d = cell_at(m, page, row, col);
            if (!d) continue;
            uint32_t s = blank ? 0 : cell_at(m, page, from, col);
            pokeb(d, s ? peekb(s) : 0x20);
            pokeb(d + 1, s ? peekb(s + 1) : attr);
        }
    }
}

void bell() {
    constexpr uint16_t kDivisor = 1331;  // 1,193,182 / 1331: about 896 Hz
    outb(0x43, 0xB6);
    outb(0x42, uint8_t(kDivisor));
    outb(0x42, uint8_t(kDivisor >> 8));
    uint8_t was = inb(0x61);
    outb(0x61, uint8_t(was | 0x03));
    advance(kBellMs * kPsPerMs);
    outb(0x61, uint8_t(was & 0x0C));
}

// One character of the teletype or of write string on a page: the control
// characters move the cursor; any other is written (with attr when
// use_attr, else over the cell's attribute) and the cursor moves on; the
// page scrolls when the cursor leaves the last row.
void tty(uint8_t page, uint8_t ch, bool use_attr, uint8_t attr) {
    const TextMode* m = current_text_mode();
    if (!m) {
        // The console in a graphics mode: the adapter draws, in colour 7.
        if (!video_teletype(ch, use_attr ? attr : 0x07))
            not_provided("the teletype in video mode", bda8(kBdaVideoMode));
        return;
    }
    Cursor c = get_cursor(page);
    uint16_t rows = rows_now();
    switch (ch) {
    case 0x07: bell(); return;
    case 0x08:
        if (c.col > 0) c.col = uint8_t(c.col - 1);
        break;
    case 0x0A: c.row = uint8_t(c.row + 1); break;
    case 0x0D: c.col = 0; break;
    default:
        if (uint32_t a = cell_at(*m, page, c.row, c.col)) {
            pokeb(a, ch);
            if (use_attr) pokeb(a + 1, attr);
        }
        c.col = uint8_t(c.col + 1);
        if (c.col >= m->columns) {
            c.col = 0;
            c.row = uint8_t(c.row + 1);
        }
        break;
    }
    if (c.row >= rows) {
        c.row = uint8_t(rows - 1);
        // The new line takes the attribute found at the cursor.
        uint32_t a = cell_at(*m, page, c.row, c.col);
        uint8_t fill = a ? peekb(a + 1) : 0x07;
        scroll(*m, page, true, 1, fill, 0, 0, c.row, uint8_t(m->columns - 1));
    }
    set_cursor(page, c.row, c.col);
}

// The monochrome display when the profile has one and the equipment bits
// select it (or it is the only display); 0FFh when the adapter cannot show
// the mode asked for.
uint8_t resolve_text_mode(uint8_t mode) {
    bool mono_bits = (bda16(kBdaEquipment) & 0x30) == 0x30;
    switch (adapter()) {
    case VideoAdapter::Hercules:
    case VideoAdapter::Mda: return 0x07;
    case VideoAdapter::Ega:
    case VideoAdapter::Vga: return (mode == 0x07 || mono_bits) ? 0x07 : mode;
    default: return mode == 0x07 ? 0xFF : mode;
    }
}

void set_mode(uint8_t al) {
    bool keep = al & 0x80;
    uint8_t asked = al & 0x7F;
    if (!text_mode(asked)) {
        // The graphics modes are the adapter code's to set.
        video_set_mode(al);
        return;
    }
    uint8_t mode = resolve_text_mode(asked);
    const TextMode* m = text_mode(mode);
    if (!m) {
        log("interrupt 10h: mode %02Xh cannot be shown by this adapter; ignored", asked);
        return;
    }
    // The mode's registers, DAC and attribute registers are the adapter's.
    video_set_registers(mode);
    pokeb(bda(kBdaVideoMode), mode);
    pokew(bda(kBdaColumns), m->columns);
    pokew(bda(kBdaPageSize), m->page_size);
    pokew(bda(kBdaPageStart), 0);
    for (uint16_t p = 0; p < 8; ++p) pokew(bda(uint16_t(kBdaCursor + 2 * p)), 0);
    pokeb(bda(kBdaActivePage), 0);
    pokew(bda(kBdaCrtcBase), m->mono ? 0x3B4 : 0x3D4);
    pokeb(bda(kBdaModeControl), m->mode_control);
    pokeb(bda(kBdaPalette), 0x30);
    pokeb(bda(kBdaRows), 24);
    pokew(bda(kBdaCellHeight), cell_height(m->mono));
    if (ega_class()) video_set_ega_info(m->mono, keep);
    if (!keep) {
        uint32_t base = text_base(*m), end = base + window_bytes(m->mono);
        for (uint32_t a = base; a < end; a += 2) {
            pokeb(a, 0x20);
            pokeb(a + 1, 0x07);
        }
    }
    // Where the page starts and the cursor; the adapter code programs the
    // rest of the mode's registers.
    crtc(0x0C, 0);
    crtc(0x0D, 0);
    set_shape(m->mono ? 0x0B0C : 0x0607);
    program_cursor(0);
}

void select_page(uint8_t page) {
    const TextMode* m = current_text_mode();
    if (!m) not_provided("page select in video mode", bda8(kBdaVideoMode));
    if (page >= page_count(*m)) return;
    pokeb(bda(kBdaActivePage), page);
    uint16_t start = page_offset(page);
    pokew(bda(kBdaPageStart), start);
    crtc(0x0C, uint8_t((start / 2) >> 8));
    crtc(0x0D, uint8_t(start / 2));
    program_cursor(page);
}

void write_cells(Regs& r, bool with_attr) {
    const TextMode* m = current_text_mode();
    if (!m) not_provided("writing characters in video mode", bda8(kBdaVideoMode));
    uint8_t page = r.bh & 7;
    Cursor c = get_cursor(page);
    uint32_t first = uint32_t(c.row) * m->columns + c.col;
    // The count runs on past the row's end, as the BIOS writes it.
    for (uint32_t i = 0; i < r.cx; ++i) {
        uint32_t a = cell(*m, page, first + i);
        if (!a) break;
        pokeb(a, r.al);
        if (with_attr) pokeb(a + 1, r.bl);
    }
}

void write_string(Regs& r) {
    const TextMode* m = current_text_mode();
    if (!m) not_provided("write string in video mode", bda8(kBdaVideoMode));
    uint8_t page = r.bh & 7;
    Cursor saved = get_cursor(page);
    set_cursor(page, r.dh, r.dl);
    bool attrs = r.al & 0x02;
    uint32_t at = FarPtr(r.es, r.bp).linear();
    for (uint32_t i = 0; i < r.cx; ++i) {
        uint8_t ch = peekb(at++);
        uint8_t attr = attrs ? peekb(at++) : r.bl;
        bool control = ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D;
        tty(page, ch, !control, attr);
    }
    if (!(r.al & 0x01)) set_cursor(page, saved.row, saved.col);
}

void display_combination(Regs& r) {
    if (r.al != 0x00) {
        if (adapter() == VideoAdapter::Vga || adapter() == VideoAdapter::Mcga) r.al = 0x1A;
        return;  // setting the combination changes nothing here
    }
    if (adapter() == VideoAdapter::Vga && profile().mono_beside) {
        // The active display first: the monochrome one (01h) while the
        // mode is 7, else the VGA's colour display (08h).
        r.al = 0x1A;
        r.bx = bda8(kBdaVideoMode) == 7 ? 0x0801 : 0x0108;
    } else if (adapter() == VideoAdapter::Vga) {
        r.al = 0x1A;
        r.bx = 0x0008;  // VGA with a colour display, no second one
    } else if (adapter() == VideoAdapter::Mcga) {
        r.al = 0x1A;
        r.bx = 0x000C;  // MCGA with a colour display
    }
    // EGA, CGA, Hercules and Tandy BIOSes do not know the function.
}

void ega_information(Regs& r) {
    if (!ega_class()) return;  // BX comes back unchanged: no EGA
    const TextMode* m = current_text_mode();
    r.bh = (m && m->mono) ? 1 : 0;
    r.bl = 0x03;  // 256 KB of adapter memory
    r.ch = 0x00;
    r.cl = uint8_t(bda8(kBdaEgaSwitches) & 0x0F);
}

bool adapter_has_function(uint8_t ah) {
    if (ah == 0x0B || ah == 0x0C || ah == 0x0D) return true;
    switch (adapter()) {
    case VideoAdapter::Vga:
        return ah == 0x10 || ah == 0x11 || ah == 0x12 || ah == 0x1B || ah == 0x1C ||
               (ah == 0x4F && profile().vesa);
    case VideoAdapter::Ega: return ah == 0x10 || ah == 0x11 || ah == 0x12;
    case VideoAdapter::Mcga: return ah == 0x10 || ah == 0x11 || ah == 0x1B;
    default: return false;
    }
}

} // namespace

TextLayout text_layout() {
    TextLayout l{};
    l.mode = bda8(kBdaVideoMode);
    const TextMode* m = text_mode(l.mode);
    l.text = m != nullptr;
    l.columns = bda16(kBdaColumns);
    l.rows = rows_now();
    l.page = bda8(kBdaActivePage);
    l.page_base = m ? text_base(*m) + bda16(kBdaPageStart) : 0;
    return l;
}

void bios_teletype(uint8_t ch) { tty(bda8(kBdaActivePage), ch, false, 0); }

void int10_video(Regs& r) {
    // The BIOS runs its services with interrupts enabled; the caller's flag
    // comes back on return.
    sti();
    // In a graphics mode the adapter answers the character and pixel calls.
    if (r.ah >= 0x06 && r.ah <= 0x0E && video_graphics_text(r)) return;
    switch (r.ah) {
    case 0x00: set_mode(r.al); return;
    case 0x01: set_shape(r.cx); return;
    case 0x02: set_cursor(r.bh, r.dh, r.dl); return;
    case 0x03: {
        Cursor c = get_cursor(r.bh);
        r.dh = c.row;
        r.dl = c.col;
        r.cx = bda16(kBdaCursorShape);
        return;
    }
    case 0x04: r.ah = 0; return;  // no light pen
    case 0x05: select_page(r.al); return;
    case 0x06:
    case 0x07: {
        const TextMode* m = current_text_mode();
        if (!m) not_provided("scrolling in video mode", bda8(kBdaVideoMode));
        scroll(*m, bda8(kBdaActivePage), r.ah == 0x06, r.al, r.bh, r.ch, r.cl, r.dh, r.dl);
        return;
    }
    case 0x08: {
        const TextMode* m = current_text_mode();
        if (!m) not_provided("reading characters in video mode", bda8(kBdaVideoMode));
        Cursor c = get_cursor(r.bh);
        uint32_t a = cell_at(*m, r.bh & 7, c.row, c.col);
        r.al = a ? peekb(a) : 0x20;
        r.ah = a ? peekb(a + 1) : 0x07;
        return;
    }
    case 0x09: write_cells(r, true); return;
    case 0x0A: write_cells(r, false); return;
    case 0x0E: tty(bda8(kBdaActivePage), r.al, false, 0); return;
    case 0x0F:
        r.al = uint8_t(bda8(kBdaVideoMode) | (ega_class() ? bda8(kBdaEgaInfo) & 0x80 : 0));
        r.ah = uint8_t(bda16(kBdaColumns));
        r.bh = bda8(kBdaActivePage);
        return;
    case 0x12:
        if (r.bl == 0x10) {
            ega_information(r);
            return;
        }
        break;
    case 0x13: write_string(r); return;
    case 0x1A: display_combination(r); return;
    default: break;
    }
    // The pixel, palette, font, state and VESA functions are the adapter
    // code's. A function this adapter's BIOS does not have returns with
    // nothing changed, as that BIOS does.
    if (video_bios(r)) return;
    if (adapter_has_function(r.ah)) not_provided("function", r.ah);
}

} // namespace pc
