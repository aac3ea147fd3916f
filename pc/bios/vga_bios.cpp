/*
 * Answers the adapter's share of interrupt 10h and sets video modes, working on the register state
 * behind vga_state() and on the BIOS data area. A standard mode set runs in a fixed order: adapter
 * check, lookup in kModes, registers and DAC, optional memory clear, vga_mode_loaded, data area.
 * The VESA path borrows a standard mode's timing and then patches registers on top, so its own
 * settings must come after load_regs. Cards without a VGA BIOS branch off before the table lookup.
 * The information calls keep no state of their own and report what the last mode set left behind.
 * boot has to run first, because the font and VESA calls hand out pointers into the tables it
 * writes.
 */
#include "pc/bios/vga_bios.h"

#include "pc/bios/bios.h"
#include "pc/video/font.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <cstring>

namespace pc {

namespace {

// Selects the rule by which load_dac turns an index into red, green and blue. The attribute table
// paired with a mode must suit its kind: bright colours sit at 38h-3Fh for Ega64 but at 10h-17h
// for Cga64.
enum class Dac : uint8_t { Ega64, Cga64, Mono, Vga256 };

// One mode's settings, stored in index order so that load_regs can write the arrays with plain
// loops. rows is the true count, while the data area holds it less one. page_size is in bytes and
// goes to the data area unchanged.
struct Mode {
    uint8_t number;
    uint8_t misc;
    uint8_t seq[5];
    uint8_t crtc[25];
    uint8_t gc[9];
    Dac dac;
    uint8_t cols, rows, char_h;
    uint16_t page_size;
    bool text;
};

// Register sets of the standard modes, as the VGA's mode set loads them.
constexpr uint8_t kAttrText[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                   0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
// Pairs with Dac::Mono, which looks at bits 3 and 4 alone: 08h gives level 42, 10h gives 21 and
// 18h gives 63.
constexpr uint8_t kAttrMono[21] = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x18, 0x18,
                                   0x18, 0x18, 0x18, 0x18, 0x18, 0x0E, 0x00, 0x0F, 0x08, 0x00};
// Colours 8-15 point at 10h-17h because Cga64 takes brightness from bit 4. Colour 8 is 10h, which
// becomes 21, 21, 21, a dark grey.
constexpr uint8_t kAttr200[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12,
                                  0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x0F, 0x00, 0x00};
// Colour 6 is 14h rather than 06h: under Ega64 bit 2 gives red 42 and bit 4 gives green 21, which
// makes brown.
constexpr uint8_t kAttrEga[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                  0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00};
// Pixel values 1-3 become 13h, 15h and 17h, light cyan, light magenta and white in the Cga64 DAC.
// The plane enable at index 12h is 03h, so two bits of a pixel count.
constexpr uint8_t kAttrCga4[21] = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12,
                                   0x13, 0x14, 0x15, 0x16, 0x17, 0x01, 0x00, 0x03, 0x00, 0x00};
// All nonzero values lead to 17h, white, and the plane enable of 01h leaves a single bit per
// pixel.
constexpr uint8_t kAttrCga2[21] = {0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
                                   0x17, 0x17, 0x17, 0x17, 0x17, 0x01, 0x00, 0x01, 0x00, 0x00};
// The palette maps each value to itself, so the first sixteen colours come straight from DAC
// entries 0-15. Bit 6 of the 41h at index 10h selects eight-bit pixels.
constexpr uint8_t kAttr256[21] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                  0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};

// Index 1 is the last column, 4Fh = 79, and the low five bits of index 9 are the last line of a
// cell, 15. Index 12h with its ninth bit from index 7 gives 18Fh, so 400 lines are shown.
#define CRTC_TEXT80 0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, \
                    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF
// Half the width of the 80-column set: the last column is 27h = 39 and the row offset at index 13h
// is 14h instead of 28h.
#define CRTC_TEXT40 0x2D, 0x27, 0x28, 0x90, 0x2B, 0xA0, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, \
                    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x1F, 0x96, 0xB9, 0xA3, 0xFF
// Index 17h is A2h, with bit 0 clear, so odd lines are fetched 2000h bytes above even ones. The
// pixel code in vga_text.cpp computes its CGA addresses the same way.
#define CRTC_CGA320 0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00, \
                    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xA2, 0xFF
// Index 6 holds 0Eh, which maps video memory at B8000h for 32 KB. clear_memory fills just that
// range for the colour text modes.
#define GC_TEXT 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF

// A mode's registers and its attribute table (shared between modes).
struct ModeSeed {
    Mode m;
    // Points to 21 bytes; the length is not carried here, and load_regs reads exactly that many.
    const uint8_t* attr;
};

// Looked up by number, so the order of rows is free, but a number must appear once because
// find_mode stops at the first match. On a VGA this table is also the list of modes the adapter
// offers: a new row becomes settable there at once.
constexpr ModeSeed kModes[] = {
    {{0x00, 0x67, {0x03, 0x08, 0x03, 0x00, 0x02}, {CRTC_TEXT40}, {GC_TEXT}, Dac::Ega64, 40, 25, 16, 0x0800, true}, kAttrText},
    {{0x01, 0x67, {0x03, 0x08, 0x03, 0x00, 0x02}, {CRTC_TEXT40}, {GC_TEXT}, Dac::Ega64, 40, 25, 16, 0x0800, true}, kAttrText},
    {{0x02, 0x67, {0x03, 0x00, 0x03, 0x00, 0x02}, {CRTC_TEXT80}, {GC_TEXT}, Dac::Ega64, 80, 25, 16, 0x1000, true}, kAttrText},
    {{0x03, 0x67, {0x03, 0x00, 0x03, 0x00, 0x02}, {CRTC_TEXT80}, {GC_TEXT}, Dac::Ega64, 80, 25, 16, 0x1000, true}, kAttrText},
    {{0x04, 0x63, {0x03, 0x09, 0x03, 0x00, 0x02}, {CRTC_CGA320}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x0F, 0x00, 0xFF}, Dac::Cga64, 40, 25, 8, 0x4000, false}, kAttrCga4},
    {{0x05, 0x63, {0x03, 0x09, 0x03, 0x00, 0x02}, {CRTC_CGA320}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x0F, 0x00, 0xFF}, Dac::Cga64, 40, 25, 8, 0x4000, false}, kAttrCga4},
    {{0x06, 0x63, {0x03, 0x01, 0x01, 0x00, 0x06},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xC2, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0xFF}, Dac::Cga64, 80, 25, 8, 0x4000, false}, kAttrCga2},
    {{0x07, 0x66, {0x03, 0x00, 0x03, 0x00, 0x02},
      {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x0F, 0x96, 0xB9, 0xA3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0A, 0x00, 0xFF}, Dac::Mono, 80, 25, 16, 0x1000, true}, kAttrMono},
    {{0x0D, 0x63, {0x03, 0x09, 0x0F, 0x00, 0x06},
      {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}, Dac::Cga64, 40, 25, 8, 0x2000, false}, kAttr200},
    {{0x0E, 0x63, {0x03, 0x01, 0x0F, 0x00, 0x06},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}, Dac::Cga64, 80, 25, 8, 0x4000, false}, kAttr200},
    {{0x10, 0xA3, {0x03, 0x01, 0x0F, 0x00, 0x06},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}, Dac::Ega64, 80, 25, 14, 0x8000, false}, kAttrEga},
    {{0x12, 0xE3, {0x03, 0x01, 0x0F, 0x00, 0x06},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}, Dac::Ega64, 80, 30, 16, 0xA000, false}, kAttrEga},
    // 16h: 400 x 480 in 256 colours, unchained (four planes, 100 bytes a
    // row), on the 28 MHz clock.
    {{0x16, 0xE7, {0x03, 0x01, 0x0F, 0x00, 0x06},
      {0x70, 0x63, 0x64, 0x92, 0x65, 0x82, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x32, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}, Dac::Vga256, 50, 30, 16, 0x0000, false}, kAttr256},
    {{0x13, 0x63, {0x03, 0x01, 0x0F, 0x00, 0x0E},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}, Dac::Vga256, 40, 25, 8, 0xFA00, false}, kAttr256},
};

// The result points into the constant table and stays valid for the whole run. Callers that can be
// given an arbitrary number must test for null.
const ModeSeed* find_mode(uint8_t n) {
    for (const ModeSeed& s : kModes)
        if (s.m.number == n) return &s;
    // Reached for numbers without a row, such as 0Fh or 11h.
    return nullptr;
}

// Decides by number alone, before anything is changed. The EGA range is wider than the table, so a
// true answer does not promise a row in kModes.
bool adapter_has_mode(uint8_t n) {
    switch (profile().video) {
    case VideoAdapter::Vga: return find_mode(n) != nullptr;
    case VideoAdapter::Ega: return n <= 0x07 || (n >= 0x0D && n <= 0x10);
    case VideoAdapter::Mcga: return n <= 0x06 || n == 0x13;
    case VideoAdapter::Cga:
    case VideoAdapter::Tandy: return n <= 0x06;
    case VideoAdapter::Hercules:
    case VideoAdapter::Mda: return n == 0x07;
    }
    return false;
}

// The default DAC of a mode.
void load_dac(Dac kind) {
    // Fills the DAC with six-bit levels. A gun's main bit is worth 42 and its intensity bit 21, so
    // the possible levels are 0, 21, 42 and 63.
    VgaState& s = vga_state();
    // Entries the loops below do not reach must be black: 64-255 for the first three kinds,
    // 248-255 for Vga256.
    memset(s.dac, 0, sizeof s.dac);
    for (int i = 0; i < 64; ++i) {
        uint8_t* d = s.dac[i];
        switch (kind) {
        case Dac::Ega64:
            // Bits 0-2 are the strong blue, green and red, bits 3-5 the weak ones. Index 14h has
            // bits 2 and 4 set, giving 42, 21, 0.
            d[0] = uint8_t(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
            d[1] = uint8_t(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
            d[2] = uint8_t((i & 1) * 42 + ((i >> 3) & 1) * 21);
            break;
        case Dac::Cga64:
        case Dac::Vga256: {
            // Bits 3 and 5 are ignored, so the sixteen colours repeat through the 64 entries. For
            // Vga256 the first 32 of them are overwritten further down, and the rest as well.
            int bright = (i >> 4) & 1;
            d[0] = uint8_t(((i >> 2) & 1) * 42 + bright * 21);
            d[1] = uint8_t(((i >> 1) & 1) * 42 + bright * 21);
            d[2] = uint8_t((i & 1) * 42 + bright * 21);
            // The mask 17h keeps the three colour bits and the brightness bit, so the repeats of
            // colour 6 at 0Eh, 26h and 2Eh are corrected too, while bright yellow at 16h is left
            // alone.
            if ((i & 0x17) == 6) d[1] = 21;  // brown, not dark yellow
            break;
        }
        case Dac::Mono: {
            // Yields four greys: 0, 21, 42 and 63.
            uint8_t g = uint8_t(((i & 0x08) ? 42 : 0) + ((i & 0x10) ? 21 : 0));
            d[0] = d[1] = d[2] = g;
            break;
        }
        }
    }
    if (kind != Dac::Vga256) return;
    // 0-15: the sixteen colours; 16-31: a grey ramp; 32-247: nine blocks
    // of 24 hues around the colour wheel (three intensities, each at three
    // saturations); 248-255: black.
    for (int i = 0; i < 16; ++i) {
        // Brightness is bit 3 here, not bit 4 as above, because kAttr256 sends colours 8-15 to
        // entries 8-15.
        int bright = (i >> 3) & 1;
        s.dac[i][0] = uint8_t(((i >> 2) & 1) * 42 + bright * 21);
        s.dac[i][1] = uint8_t(((i >> 1) & 1) * 42 + bright * 21);
        s.dac[i][2] = uint8_t((i & 1) * 42 + bright * 21);
        if (i == 6) s.dac[i][1] = 21;
    }
    // Levels are six-bit, so 63 is full white; the steps are uneven and widen towards the bright
    // end.
    constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) s.dac[16 + i][0] = s.dac[16 + i][1] = s.dac[16 + i][2] = grey[i];
    // A row belongs to one block and a column to one wheel level. Rows 0-2 peak at 63, 3-5 at 28
    // and 6-8 at 16; within a group the lowest level rises, which pulls the hues towards grey.
    constexpr uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    // Steps around the wheel: which level each gun takes.
    constexpr uint8_t wheel[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    };
    // Entry 32 takes wheel step 0, levels 0, 0, 4 of row 0, and becomes 0, 0, 63, pure blue. Entry
    // 112 is block 3, hue 8, and becomes 28, 0, 0. The last one written is 32 + 8 * 24 + 23 = 247.
    for (int b = 0; b < 9; ++b)
        for (int h = 0; h < 24; ++h)
            for (int c = 0; c < 3; ++c) s.dac[32 + b * 24 + h][c] = levels[b][wheel[h][c]];
}

// Loads everything a mode needs in the adapter itself but leaves video memory and the data area
// alone, which lets video_set_registers share it. The attribute table is a separate argument so
// that the VESA path can replace the one its base mode would use.
void load_regs(const Mode& m, const uint8_t* attr) {
    VgaState& s = vga_state();
    vga_set_reg(kVgaMisc, 0, m.misc);
    for (int i = 0; i < 5; ++i) vga_set_reg(kVgaSeq, uint8_t(i), m.seq[i]);
    for (int i = 0; i < 25; ++i) vga_set_reg(kVgaCrtc, uint8_t(i), m.crtc[i]);
    for (int i = 0; i < 9; ++i) vga_set_reg(kVgaGc, uint8_t(i), m.gc[i]);
    for (int i = 0; i < 21; ++i) vga_set_reg(kVgaAttr, uint8_t(i), attr[i]);
    // Bit 5 of the attribute index connects the palette to the display; on a VGA the screen is
    // blank while it is clear.
    s.attr_index = 0x20;
    // Palette function 18h can narrow this mask, and a new mode has to start with all eight bits
    // passing.
    s.pel_mask = 0xFF;
    // Ends any VESA mode. Without this, function 4F03h would go on reporting the old VESA number
    // after a standard mode set. video_set_vesa_mode sets these fields again after its call.
    s.ext_linear = 0;
    s.vesa_mode = 0;
    s.vesa_bank = 0;
    load_dac(m.dac);
}

// Blank text is not zero bytes, so text modes get a second pass after the general clear.
void clear_memory(const Mode& m) {
    vga_clear_memory();
    if (m.text) {
        uint32_t base = m.number == 7 ? 0xB0000 : 0xB8000;
        // Covers 32 KB in pairs: a space, then attribute 07h, light grey on black.
        for (uint32_t a = base; a < base + 0x8000; a += 2) {
            pokeb(a, 0x20);
            pokeb(a + 1, 0x07);
        }
    } else if (m.number <= 0x06) {
        // Text modes were taken by the first branch, so this one serves modes 4-6, whose pixels
        // lie in the B8000h window.
        for (uint32_t a = 0xB8000; a < 0xC0000; ++a) pokeb(a, 0);
    }
}

// Brings the data area in line with a new mode. Later calls depend on it: font_info and state_info
// copy from it, and the graphics text code takes its columns, rows and cell height from here.
void set_data_area(uint8_t mode, uint8_t cols, uint8_t rows, uint8_t char_h, uint16_t page,
                   bool mono, bool keep) {
    pokeb(bda(kBdaVideoMode), mode);
    pokew(bda(kBdaColumns), cols);
    pokew(bda(0x4C), page);
    pokew(bda(0x4E), 0);
    // Sixteen bytes are the cursor positions of eight pages, a column and a row for each; all
    // return to the top left corner.
    for (uint16_t i = 0; i < 16; ++i) pokeb(bda(uint16_t(kBdaCursor + i)), 0);
    pokew(bda(kBdaCursorShape), mono ? 0x0B0C : 0x0607);
    pokeb(bda(0x62), 0);
    pokew(bda(kBdaCrtcBase), mono ? 0x3B4 : 0x3D4);
    // Stored as the last row's number, so 25 rows become 24. Readers that want the count add one
    // back.
    pokeb(bda(kBdaRows), uint8_t(rows - 1));
    pokew(bda(0x85), char_h);
    video_set_ega_info(mono, keep);
}

// The cards without a VGA BIOS: the data area, their mode register and
// their memory.
bool set_other_mode(uint8_t mode, bool keep) {
    // Expects a mode that adapter_has_mode has accepted, 0-7. Mode 7 goes to the monochrome
    // branch, which keeps the index into the seven-entry table within 0-6.
    VgaState& s = vga_state();
    // CGA mode control values by mode number. Mode 3 is 29h: 80 columns (bit 0), picture on (bit
    // 3) and blinking (bit 5); the graphics modes 4-6 have bit 1 set.
    static constexpr uint8_t cga_ctl[7] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E};
    bool mono = mode == 7;
    if (mono) {
        s.herc_mode = 0x28;
    } else {
        s.cga_mode = cga_ctl[mode];
        // In mode 6 the low four bits give the colour of the lit pixels, white here. In the
        // 320-wide modes 30h selects the bright cyan, magenta and white set.
        s.cga_colour = mode == 6 ? 0x0F : 0x30;
    }
    // The card's 6845: the picture from the start of its memory.
    s.other_crtc[0x0C] = s.other_crtc[0x0D] = 0;
    s.bios_mode = mode;
    uint8_t cols = (mode <= 1 || mode == 4 || mode == 5) ? 40 : 80;
    // The page size is 800h for modes 0 and 1, 1000h for 2, 3 and 7, and 4000h for the graphics
    // modes 4-6.
    set_data_area(mode, cols, 25, mono ? 14 : 8, mode <= 1 ? 0x800 : mode <= 3 || mono ? 0x1000 : 0x4000,
                  mono, keep);
    if (!keep) {
        uint32_t base = mono ? 0xB0000 : 0xB8000;
        bool text = mode <= 3 || mono;
        // Clears 4 KB at B0000h for mode 7 and 16 KB at B8000h otherwise. Graphics modes get
        // zeros, text modes blank cells.
        for (uint32_t a = base; a < base + (mono ? 0x1000u : 0x4000u); a += 2) {
            pokeb(a, text ? 0x20 : 0);
            pokeb(a + 1, text ? 0x07 : 0);
        }
    }
    return true;
}

// Stores a real-mode far pointer with the offset in the low word and the segment in the high word,
// the order in which les and lds read it.
void put_far(uint32_t at, uint16_t seg, uint16_t off) {
    pokew(at, off);
    pokew(at + 2, seg);
}

// The ROM's tables: our fonts (never an adapter's), the VESA strings.
constexpr uint32_t kRomFont16 = 0xC1000;  // 4 KB
// The 8-row font ends at C2800h, exactly where the OEM string starts. Growing a table means moving
// those after it.
constexpr uint32_t kRomFont8 = 0xC2000;   // 2 KB
// There are 32 bytes up to the mode list; the string boot writes takes 14 with its terminating
// zero.
constexpr uint32_t kRomVesaOem = 0xC2800;
constexpr uint32_t kRomVesaModes = 0xC2820;

// Drops the low four bits, so callers supply them as the offset: C2820h becomes C282:0000.
uint16_t seg_of(uint32_t linear) { return uint16_t(linear >> 4); }

// Results follow the VESA convention: AX = 004Fh for success and 014Fh for a call that failed.
void vesa(Regs& r) {
    VgaState& s = vga_state();
    const bool offered = profile().vesa;
    auto fail = [&]() { r.ax = 0x014F; };
    if (!offered) {
        r.ax = 0x0100 | r.al;  // not a VESA BIOS: AL is left as it was
        return;
    }
    // Real-mode address of ES:DI, used by functions 00h and 01h, which both clear 256 bytes there.
    // The caller's buffer must be that large.
    uint32_t buf = (uint32_t(r.es) << 4) + r.di;
    switch (r.al) {
    case 0x00: {
        for (uint32_t i = 0; i < 256; ++i) pokeb(buf + i, 0);
        const char sig[] = "VESA";
        // Copies the four letters without the terminating zero.
        for (uint32_t i = 0; i < 4; ++i) pokeb(buf + i, uint8_t(sig[i]));
        pokew(buf + 4, 0x0102);
        put_far(buf + 6, seg_of(kRomVesaOem), uint16_t(kRomVesaOem & 0xF));
        poked(buf + 10, 0);
        put_far(buf + 14, seg_of(kRomVesaModes), uint16_t(kRomVesaModes & 0xF));
        // Memory size is reported in 64 KB blocks, the same unit that function 05h counts banks
        // in.
        pokew(buf + 18, uint16_t(kVramSize / 0x10000));
        r.ax = 0x004F;
        return;
    }
    case 0x01: {
        // The low nine bits are the mode number; flags above them are dropped before the
        // comparison.
        uint16_t mode = r.cx & 0x1FF;
        if (mode != kVesa640x400 && mode != kVesa640x480) return fail();
        for (uint32_t i = 0; i < 256; ++i) pokeb(buf + i, 0);
        uint16_t h = mode == kVesa640x400 ? 400 : 480;
        pokew(buf + 0, 0x001F);  // supported, extended, BIOS output, colour, graphics
        pokeb(buf + 2, 0x07);
        pokeb(buf + 3, 0x00);
        // Granularity and window size, both in KB. Since they are equal, bank n starts at n * 64
        // KB and windows do not overlap.
        pokew(buf + 4, 64);
        pokew(buf + 6, 64);
        pokew(buf + 8, 0xA000);
        pokew(buf + 10, 0);
        poked(buf + 12, 0);  // no far window function: AX=4F05h serves
        pokew(buf + 16, 640);
        pokew(buf + 18, 640);
        pokew(buf + 20, h);
        pokeb(buf + 22, 8);
        pokeb(buf + 23, 16);
        pokeb(buf + 24, 1);
        pokeb(buf + 25, 8);
        pokeb(buf + 26, 1);
        pokeb(buf + 27, 4);  // packed pixels
        pokeb(buf + 28, 0);
        // Counts the screens that fit beyond the first. One screen takes 256000 bytes at 400 lines
        // and 307200 at 480.
        pokeb(buf + 29, uint8_t(kVramSize / (640u * h) - 1));
        pokeb(buf + 30, 1);
        r.ax = 0x004F;
        return;
    }
    case 0x02:
        // Numbers below 100h are ordinary BIOS modes, so the keep-memory flag moves from bit 15 to
        // bit 7. BX = 8013h becomes 93h: mode 13h with memory kept.
        if ((r.bx & 0x1FF) < 0x100) {
            if (!video_set_mode(uint8_t((r.bx & 0x7F) | ((r.bx & 0x8000) ? 0x80 : 0)))) return fail();
            r.ax = 0x004F;
            return;
        }
        if (!video_set_vesa_mode(r.bx)) return fail();
        r.ax = 0x004F;
        return;
    case 0x03:
        // Zero in vesa_mode means that a standard mode is set, and then its BIOS number is the
        // answer.
        r.bx = s.vesa_mode ? s.vesa_mode : s.bios_mode;
        r.ax = 0x004F;
        return;
    case 0x05:
        if (r.bl != 0) return fail();  // window B does not exist
        if (r.bh == 0) {
            // The bank is checked before it is set, so a refused call leaves the window where it
            // was. Outside a VESA mode there is no bank to move.
            if (!s.vesa_mode || r.dx >= kVramSize / 0x10000) return fail();
            vga_set_bank(r.dx);
        } else if (r.bh == 1) {
            r.dx = s.vesa_bank;
        } else {
            return fail();
        }
        r.ax = 0x004F;
        return;
    default: fail(); return;
    }
}

// Works directly on the attribute and DAC arrays. Colours are cut to six bits on the way in, and
// an unknown AL returns with the registers as they came.
void palette(Regs& r) {
    VgaState& s = vga_state();
    uint32_t buf = (uint32_t(r.es) << 4) + r.dx;
    switch (r.al) {
    case 0x00: if (r.bl < 16) s.attr[r.bl] = uint8_t(r.bh & 0x3F); return;
    case 0x01: s.attr[0x11] = r.bh; return;
    case 0x02:
        // The table at ES:DX is 17 bytes: sixteen palette registers, then the border colour.
        for (uint32_t i = 0; i < 16; ++i) s.attr[i] = uint8_t(peekb(buf + i) & 0x3F);
        s.attr[0x11] = peekb(buf + 16);
        return;
    case 0x03:
        // Bit 3 of the mode control decides what attribute bit 7 does in text: blink when set,
        // bright background when clear.
        s.attr[0x10] = uint8_t((s.attr[0x10] & ~0x08) | (r.bl ? 0x08 : 0));
        return;
    case 0x07: if (r.bl < 16) r.bh = s.attr[r.bl]; return;
    case 0x08: r.bh = s.attr[0x11]; return;
    case 0x09:
        for (uint32_t i = 0; i < 16; ++i) pokeb(buf + i, s.attr[i]);
        pokeb(buf + 16, s.attr[0x11]);
        return;
    case 0x10:
        s.dac[r.bl][0] = uint8_t(r.dh & 0x3F);
        s.dac[r.bl][1] = uint8_t(r.ch & 0x3F);
        s.dac[r.bl][2] = uint8_t(r.cl & 0x3F);
        return;
    case 0x12:
        // Stops at the end of the DAC. With BX = 250 and CX = 10, entries 250-255 are written and
        // 18 bytes of the caller's table are read.
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
            for (uint32_t c = 0; c < 3; ++c) s.dac[r.bx + i][c] = uint8_t(peekb(buf + i * 3 + c) & 0x3F);
        return;
    case 0x13:
        // BL = 0 chooses how the DAC is divided: bit 7 set means sixteen groups of 16, clear means
        // four groups of 64. Any other BL picks the group, so BH = 2 is stored as 02h in the first
        // case and as 08h in the second.
        if (r.bl == 0) s.attr[0x10] = uint8_t((s.attr[0x10] & 0x7F) | (r.bh & 1 ? 0x80 : 0));
        else s.attr[0x14] = uint8_t((s.attr[0x10] & 0x80) ? (r.bh & 0x0F) : ((r.bh & 3) << 2));
        return;
    case 0x15:
        r.dh = s.dac[r.bl][0];
        r.ch = s.dac[r.bl][1];
        r.cl = s.dac[r.bl][2];
        return;
    case 0x17:
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
            for (uint32_t c = 0; c < 3; ++c) pokeb(buf + i * 3 + c, s.dac[r.bx + i][c]);
        return;
    case 0x18: s.pel_mask = r.bl; return;
    case 0x19: r.bl = s.pel_mask; return;
    case 0x1A:
        r.bl = (s.attr[0x10] >> 7) & 1;
        // Undoes the shift of function 13h, so the group number comes back as it was given.
        r.bh = (s.attr[0x10] & 0x80) ? (s.attr[0x14] & 0x0F) : ((s.attr[0x14] >> 2) & 3);
        return;
    case 0x1B:
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i) {
            // The weights add up to 100, so a six-bit colour stays within 63, and adding 50 rounds
            // to nearest. Full red (63, 0, 0) gives 1940 / 100 = 19.
            uint8_t* d = s.dac[r.bx + i];
            // The BIOS's weighting: 30 % red, 59 % green, 11 % blue.
            uint8_t g = uint8_t((uint32_t(d[0]) * 30 + uint32_t(d[1]) * 59 + uint32_t(d[2]) * 11 + 50) / 100);
            d[0] = d[1] = d[2] = g;
        }
        return;
    default: return;
    }
}

// A text font of another height with the screen recalculated (11h, 12h,
// 14h): more rows of shorter cells. Loading a font's bitmaps changes
// nothing we draw from: our fonts stand for every loaded one.
void text_font_height(uint8_t h) {
    VgaState& s = vga_state();
    // Graphics modes are left untouched, data area included.
    if (!vga_geometry().text) return;
    // The low five bits hold the cell's last line; the upper three belong to other functions and
    // must survive. For h = 8, 4Fh becomes 47h.
    s.crtc[0x09] = uint8_t((s.crtc[0x09] & 0xE0) | (h - 1));
    s.crtc[0x0A] = uint8_t(h - 2);
    s.crtc[0x0B] = uint8_t(h - 1);
    // Reckons with 400 scan lines: heights of 8, 14 and 16 give 50, 28 and 25 rows. With 80
    // columns and h = 8 the page becomes 80 * 50 * 2 = 8000 bytes.
    uint8_t rows = uint8_t(400 / h);
    pokeb(bda(kBdaRows), uint8_t(rows - 1));
    pokew(bda(0x85), h);
    pokew(bda(0x4C), uint16_t(uint32_t(peekw(bda(kBdaColumns))) * rows * 2));
    pokew(bda(kBdaCursorShape), uint16_t(((h - 2) << 8) | (h - 1)));
}

void font_info(Regs& r) {
    switch (r.al) {
    case 0x11: text_font_height(14); return;
    case 0x12: text_font_height(8); return;
    case 0x14: text_font_height(16); return;
    // The one function that returns something: it leaves the switch and goes on to the pointer
    // below.
    case 0x30: break;
    default: return;
    }
    uint32_t at;
    switch (r.bh) {
    case 0x03: at = kRomFont8; break;
    // The upper half of the 8-row font, characters 128-255, starts 1024 bytes in, at C2400h.
    case 0x04: at = kRomFont8 + 128 * 8; break;
    default: at = kRomFont16; break;  // 02h (8x14) and 06h (8x16) both get the 16-row font
    }
    r.es = seg_of(at);
    r.bp = uint16_t(at & 0xF);
    // CX and DL describe the current screen, not the font chosen by BH, and DL is the row count
    // less one.
    r.cx = peekw(bda(0x85));
    r.dl = peekb(bda(kBdaRows));
}

void state_info(Regs& r) {
    // BX = 0 is the one request served. For others AL stays as it was, and the missing 1Bh in it
    // tells the caller so.
    if (r.bx != 0) return;
    uint32_t buf = (uint32_t(r.es) << 4) + r.di;
    for (uint32_t i = 0; i < 64; ++i) pokeb(buf + i, 0);
    put_far(buf, 0, 0);
    pokeb(buf + 4, peekb(bda(kBdaVideoMode)));
    // The fields are packed, so words lie at odd offsets; the positions are fixed by the layout
    // callers expect.
    pokew(buf + 5, peekw(bda(kBdaColumns)));
    pokew(buf + 7, peekw(bda(0x4C)));
    pokew(buf + 9, peekw(bda(0x4E)));
    for (uint32_t i = 0; i < 16; ++i) pokeb(buf + 11 + i, peekb(bda(uint16_t(kBdaCursor + i))));
    pokew(buf + 27, peekw(bda(kBdaCursorShape)));
    pokeb(buf + 29, peekb(bda(0x62)));
    pokew(buf + 30, peekw(bda(kBdaCrtcBase)));
    // Here the real row count is wanted, so the one taken off in the data area is added back.
    pokeb(buf + 34, uint8_t(peekb(bda(kBdaRows)) + 1));
    pokew(buf + 35, peekw(bda(0x85)));
    pokeb(buf + 37, 0x08);  // active display: VGA with a colour monitor
    pokew(buf + 39, 256);   // colours
    r.al = 0x1B;
}

} // namespace

void video_set_ega_info(bool mono, bool keep) {
    // Replaces bit 7 and leaves the other bits alone. With keep set, a value of 60h becomes E0h.
    uint8_t info = uint8_t((peekb(bda(0x87)) & 0x7F) | (keep ? 0x80 : 0));
    // Bit 3: beside a monochrome display, the VGA is not the active one
    // while the monochrome mode is set.
    if (profile().mono_beside) info = uint8_t((info & ~0x08) | (mono ? 0x08 : 0));
    pokeb(bda(0x87), info);
}

bool video_set_mode(uint8_t mode_with_bit7) {
    bool keep = mode_with_bit7 & 0x80;
    uint8_t mode = mode_with_bit7 & 0x7F;
    // Both refusals, here and after the lookup, come before the first write, so a failed call
    // changes nothing.
    if (!adapter_has_mode(mode)) return false;
    VideoAdapter a = profile().video;
    if (a == VideoAdapter::Cga || a == VideoAdapter::Tandy || mono_card(a))
        return set_other_mode(mode, keep);
    const ModeSeed* seed = find_mode(mode);
    // The EGA range includes 0Fh, which has no row in the table; such a number is turned away
    // here.
    if (!seed) return false;
    const Mode& m = seed->m;
    VgaState& s = vga_state();
    load_regs(m, seed->attr);
    s.bios_mode = mode;
    // The clear follows load_regs, which leaves the contents of video memory alone; with bit 7 set
    // the old contents simply stay.
    if (!keep) clear_memory(m);
    vga_mode_loaded();
    set_data_area(mode, m.cols, m.rows, m.char_h, m.page_size, mode == 7, keep);
    return true;
}

bool video_set_registers(uint8_t mode) {
    mode &= 0x7F;
    if (!adapter_has_mode(mode)) return false;
    const ModeSeed* seed = find_mode(mode);
    VideoAdapter a = profile().video;
    if (!seed || a == VideoAdapter::Cga || a == VideoAdapter::Tandy || mono_card(a))
        return true;  // the cards without a VGA BIOS have no registers to load here
    load_regs(seed->m, seed->attr);
    // Kept in step with the registers because function 4F03h reports this number.
    vga_state().bios_mode = mode;
    vga_mode_loaded();
    return true;
}

bool video_set_vesa_mode(uint16_t mode) {
    uint16_t n = mode & 0x1FF;
    if (!profile().vesa || (n != kVesa640x400 && n != kVesa640x480)) return false;
    bool keep = mode & 0x8000;
    // Chosen for the vertical timing: 13h shows 400 lines and 12h shows 480. Both have rows in
    // kModes, so the result is not null.
    const ModeSeed* base = find_mode(n == kVesa640x400 ? 0x13 : 0x12);
    Mode m = base->m;
    VgaState& s = vga_state();
    load_regs(m, kAttr256);
    // Mode 12h carries the Ega64 palette, which load_regs has just loaded, so the 256-colour one
    // must follow it.
    load_dac(Dac::Vga256);
    // These writes turn either base into the same eight-bit layout: chained planes, the 256-colour
    // shift and doubleword addressing. They come after load_regs, which would otherwise overwrite
    // them.
    vga_set_reg(kVgaSeq, 4, 0x0E);
    vga_set_reg(kVgaGc, 5, 0x40);
    vga_set_reg(kVgaCrtc, 0x09, 0x40);  // one scan line a row: no doubling
    vga_set_reg(kVgaCrtc, 0x13, 0x50);  // 640 bytes a row
    vga_set_reg(kVgaCrtc, 0x14, 0x40);
    vga_set_reg(kVgaCrtc, 0x17, 0xA3);
    // Must follow load_regs, which clears all three fields.
    s.ext_linear = 1;
    s.vesa_mode = n;
    s.vesa_bank = 0;
    s.bios_mode = 0x13;
    if (!keep) vga_clear_memory();
    vga_mode_loaded();
    // The mode byte is written back with its present value, so the data area keeps the number of
    // the mode before. Cells are 16 lines high: 400 / 16 = 25 rows, 480 / 16 = 30.
    set_data_area(peekb(bda(kBdaVideoMode)), 80, uint8_t(n == kVesa640x400 ? 25 : 30), 16, 0, false, keep);
    return true;
}

bool video_bios(Regs& r) {
    switch (r.ah) {
    case 0x00:
        // A mode the adapter lacks leaves everything as it was.
        video_set_mode(r.al);
        return true;
    case 0x10:
        // On other adapters the call counts as handled but changes nothing.
        if (profile().video != VideoAdapter::Vga && profile().video != VideoAdapter::Mcga &&
            profile().video != VideoAdapter::Ega)
            return true;
        palette(r);
        return true;
    case 0x11: font_info(r); return true;
    case 0x1B:
        if (profile().video == VideoAdapter::Vga || profile().video == VideoAdapter::Mcga) state_info(r);
        return true;
    case 0x4F: vesa(r); return true;
    // In a text mode this returns false, which leaves the function to the caller.
    default: return video_graphics_text(r);
    }
}

// Values other than 850 fall back to 437, so codepage always holds one of the two.
void video_set_codepage(uint16_t codepage) { vga_state().codepage = codepage == 850 ? 850 : 437; }

namespace vga_bios_internal {

void boot(const Profile& p) {
    if (p.video == VideoAdapter::Vga || p.video == VideoAdapter::Ega || p.video == VideoAdapter::Mcga) {
        for (uint32_t c = 0; c < 256; ++c)
            for (uint32_t y = 0; y < 16; ++y) pokeb(kRomFont16 + c * 16 + y, kFont8x16[0][c][y]);
        for (uint32_t c = 0; c < 256; ++c)
            for (uint32_t y = 0; y < 8; ++y) pokeb(kRomFont8 + c * 8 + y, kFont8x8[0][c][y]);
        const char oem[] = "PC LAYER VESA";
        // sizeof counts the terminating zero, which readers of the string need.
        for (uint32_t i = 0; i < sizeof oem; ++i) pokeb(kRomVesaOem + i, uint8_t(oem[i]));
        pokew(kRomVesaModes, kVesa640x400);
        pokew(kRomVesaModes + 2, kVesa640x480);
        // FFFFh ends the mode list.
        pokew(kRomVesaModes + 4, 0xFFFF);
    }
    // The start mode, on the text screen the BIOS already filled.
    video_set_mode(mono_card(p.video) || p.mono_beside ? 0x87 : 0x83);
    // The start mode is set with the keep flag so that the screen survives, and that flag also
    // lands in bit 7 of this byte. It is cleared again once the mode is set.
    pokeb(bda(0x87), uint8_t(peekb(bda(0x87)) & 0x7F));
}

} // namespace vga_bios_internal

} // namespace pc
