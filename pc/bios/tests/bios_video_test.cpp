// The video BIOS in the text modes, as programs call it through interrupt
// 10h: mode set and get per profile, the data area kept in step, the
// cursor and its CRTC registers, scrolling, characters and attributes, the
// teletype (with BEL on the speaker) and write string, and the presence
// answers that the adapter detections read.
#include "pc/bios/bios.h"
#include "pc/bios/bios_video.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/chipset/pit.h"

#include "pc/testing/machine_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BiosVideo : public pc_test::MachineTest {};

pc::Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::int86(0x10, r);
    return r;
}

uint8_t bda8(uint16_t off) { return pc::peekb(pc::bda(off)); }
uint16_t bda16(uint16_t off) { return pc::peekw(pc::bda(off)); }

uint8_t crtc_reg(uint16_t base, uint8_t index) {
    pc::outb(base, index);
    return pc::inb(uint16_t(base + 1));
}

// The characters of a row of the colour text screen (page 0).
std::string row_text(int row, int cols = 80, uint32_t base = 0xB8000) {
    std::string s;
    for (int c = 0; c < cols; ++c) s += char(pc::peekb(base + uint32_t(row * cols + c) * 2));
    return s;
}

uint8_t attr_at(int row, int col) { return pc::peekb(0xB8001 + uint32_t(row * 80 + col) * 2); }

void print(const char* s) {
    for (; *s; ++s) int10(uint16_t(0x0E00 | uint8_t(*s)));
}

TEST_F(BiosVideo, ModeSetFollowsTheProfileAndKeepsTheDataAreaInStep) {
    struct Case {
        const char* label;
        const char* profile;
        uint16_t equipment_bits;  // 0040:0010 bits 4-5 set before; FFFFh: as booted
        uint8_t al;
        uint8_t mode, columns;
        uint16_t page_size, crtc, shape;
        uint32_t base;
        bool cleared;
        uint8_t get_al;           // what AH=0Fh answers in AL
    };
    const Case cases[] = {
        {"VGA mode 3", "at386", 0xFFFF, 0x03, 3, 80, 0x1000, 0x3D4, 0x0607, 0xB8000, true, 0x03},
        {"VGA mode 3 keeping memory", "at386", 0xFFFF, 0x83, 3, 80, 0x1000, 0x3D4, 0x0607, 0xB8000,
         false, 0x83},
        {"VGA mode 1, 40 columns", "at386", 0xFFFF, 0x01, 1, 40, 0x0800, 0x3D4, 0x0607, 0xB8000,
         true, 0x01},
        {"VGA mode 7", "at386", 0xFFFF, 0x07, 7, 80, 0x1000, 0x3B4, 0x0B0C, 0xB0000, true, 0x07},
        {"VGA mode 3 with the monochrome bits", "at386", 0x30, 0x03, 7, 80, 0x1000, 0x3B4, 0x0B0C,
         0xB0000, true, 0x07},
        {"EGA mode 2", "ega", 0xFFFF, 0x02, 2, 80, 0x1000, 0x3D4, 0x0607, 0xB8000, true, 0x02},
        {"Hercules: any text mode is mode 7", "hercules", 0xFFFF, 0x03, 7, 80, 0x1000, 0x3B4,
         0x0B0C, 0xB0000, true, 0x07},
        {"CGA cannot show mode 7: ignored", "cga", 0xFFFF, 0x07, 3, 80, 0x1000, 0x3D4, 0x0607,
         0xB8000, false, 0x03},
        {"CGA keeps no bit 7 for mode get", "cga", 0xFFFF, 0x83, 3, 80, 0x1000, 0x3D4, 0x0607,
         0xB8000, false, 0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        boot(c.profile);
        if (c.equipment_bits != 0xFFFF)
            pc::pokew(pc::bda(pc::kBdaEquipment),
                      uint16_t((bda16(pc::kBdaEquipment) & ~0x30) | c.equipment_bits));
        pc::pokeb(c.base + 2, 'Q');
        pc::pokew(pc::bda(pc::kBdaCursor), 0x0505);
        int10(c.al);
        EXPECT_EQ(bda8(pc::kBdaVideoMode), c.mode);
        EXPECT_EQ(bda16(pc::kBdaColumns), c.columns);
        EXPECT_EQ(bda16(0x4C), c.page_size);
        EXPECT_EQ(bda16(pc::kBdaCrtcBase), c.crtc);
        EXPECT_EQ(bda16(pc::kBdaCursorShape), c.shape);
        EXPECT_EQ(bda8(pc::kBdaRows), 24);
        EXPECT_EQ(pc::peekb(c.base + 2), c.cleared ? 0x20 : 'Q');
        if (c.cleared) {
            EXPECT_EQ(bda16(pc::kBdaCursor), 0);
        }
        pc::Regs r = int10(0x0F00);
        EXPECT_EQ(r.al, c.get_al);
        EXPECT_EQ(r.ah, c.columns);
        EXPECT_EQ(r.bh, 0);
        pc::TextLayout l = pc::text_layout();
        EXPECT_TRUE(l.text);
        EXPECT_EQ(l.page_base, c.base);
    }
}

TEST_F(BiosVideo, FunctionNotProvidedStopsWithAClearMessage) {
    EXPECT_EXIT(int10(0x1C00), ::testing::ExitedWithCode(pc::kStatusMachineError),
                "function 1Ch is not provided yet");
    // A function the CGA's BIOS lacks returns with nothing changed.
    boot("cga");
    pc::Regs r = int10(0x1012, 0x1234);
    EXPECT_EQ(r.ax, 0x1012);
    EXPECT_EQ(r.bx, 0x1234);
}

TEST_F(BiosVideo, CursorPositionAndShapeReachTheDataAreaAndTheCrtc) {
    struct Case {
        const char* label;
        uint8_t page, row, col;
        uint16_t crtc_at;  // the CRTC's cursor address when the page is shown
    };
    const Case cases[] = {
        {"top left", 0, 0, 0, 0},
        {"row 5 column 10", 0, 5, 10, 5 * 80 + 10},
        {"bottom right", 0, 24, 79, 24 * 80 + 79},
        {"page 2, shown after the select", 2, 3, 4, 2 * 0x800 + 3 * 80 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int10(0x0003);
        int10(0x0200, uint16_t(c.page << 8), 0, uint16_t((c.row << 8) | c.col));
        EXPECT_EQ(bda16(uint16_t(pc::kBdaCursor + 2 * c.page)), (c.row << 8) | c.col);
        pc::Regs r = int10(0x0300, uint16_t(c.page << 8));
        EXPECT_EQ(r.dh, c.row);
        EXPECT_EQ(r.dl, c.col);
        EXPECT_EQ(r.cx, 0x0607);
        if (c.page) {
            int10(uint16_t(0x0500 | c.page));
            EXPECT_EQ(bda8(0x62), c.page);
            EXPECT_EQ(bda16(0x4E), c.page * 0x1000);
            uint16_t start = uint16_t((crtc_reg(0x3D4, 0x0C) << 8) | crtc_reg(0x3D4, 0x0D));
            EXPECT_EQ(start, c.page * 0x800);
        }
        uint16_t at = uint16_t((crtc_reg(0x3D4, 0x0E) << 8) | crtc_reg(0x3D4, 0x0F));
        EXPECT_EQ(at, c.crtc_at);
    }
    // A hidden cursor (2000h) is kept as given; the usual underline is
    // moved to the bottom of the VGA's 16-row cell.
    int10(0x0003);
    int10(0x0100, 0, 0x2000);
    EXPECT_EQ(bda16(pc::kBdaCursorShape), 0x2000);
    EXPECT_EQ(crtc_reg(0x3D4, 0x0A), 0x20);
    int10(0x0100, 0, 0x0607);
    EXPECT_EQ(crtc_reg(0x3D4, 0x0A), 0x0D);
    EXPECT_EQ(crtc_reg(0x3D4, 0x0B), 0x0E);
}

TEST_F(BiosVideo, ScrollMovesTheWindowAndBlanksWithTheAttribute) {
    struct Case {
        const char* label;
        uint16_t ax, bh, cx, dx;
        const char* rows[5];  // rows 0-4, first 6 columns, after the scroll
        uint8_t attr_row4;    // attribute at (4, 1) after
    };
    // Rows start as "A0000.", "B1111.", ... with attribute 07h.
    const Case cases[] = {
        {"up one, whole width", 0x0601, 0x1E, 0x0000, 0x0450,
         {"B1111.", "C2222.", "D3333.", "E4444.", "      "}, 0x1E},
        {"down two, columns 1-3", 0x0702, 0x70, 0x0001, 0x0403,
         {"A   0.", "B   1.", "C0002.", "D1113.", "E2224."}, 0x07},
        {"AL=0 clears the window", 0x0600, 0x4F, 0x0102, 0x0303,
         {"A0000.", "B1  1.", "C2  2.", "D3  3.", "E4444."}, 0x07},
        {"more lines than the window clears it", 0x0609, 0x1F, 0x0000, 0x0405,
         {"      ", "      ", "      ", "      ", "      "}, 0x1F},
        {"a window past the screen is cut at its edge", 0x0601, 0x07, 0x0300, 0x63FF,
         {"A0000.", "B1111.", "C2222.", "E4444.", "F5555."}, 0x07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int10(0x0003);
        for (int r = 0; r < 25; ++r) {
            std::string line = std::string(1, char('A' + r)) + std::string(4, char('0' + r % 10)) + ".";
            for (size_t i = 0; i < line.size(); ++i) pc::pokeb(0xB8000 + uint32_t(r * 80 + int(i)) * 2, uint8_t(line[i]));
        }
        int10(c.ax, uint16_t(c.bh << 8), c.cx, c.dx);
        for (int r = 0; r < 5; ++r) EXPECT_EQ(row_text(r).substr(0, 6), c.rows[r]) << "row " << r;
        EXPECT_EQ(attr_at(4, 1), c.attr_row4);
    }
}

TEST_F(BiosVideo, CharactersAndAttributesAtTheCursor) {
    int10(0x0003);
    int10(0x0200, 0, 0, 0x0A4E);  // row 10, column 78
    // 09h: four cells with an attribute, on past the row's end; the cursor stays.
    int10(0x0941, 0x001F, 4);
    EXPECT_EQ(row_text(10).substr(78), "AA");
    EXPECT_EQ(row_text(11).substr(0, 3), "AA ");
    EXPECT_EQ(attr_at(11, 1), 0x1F);
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0A4E);
    // 0Ah: characters only, the attribute stays.
    int10(0x0A42, 0x0070, 2);
    EXPECT_EQ(row_text(10).substr(78), "BB");
    EXPECT_EQ(attr_at(10, 78), 0x1F);
    pc::Regs r = int10(0x0800);
    EXPECT_EQ(r.al, 'B');
    EXPECT_EQ(r.ah, 0x1F);
    // A count past the end of the text memory stops there.
    int10(0x0200, 0, 0, 0x1800);
    int10(0x0958, 0x0007, 0xFFFF);
    EXPECT_EQ(pc::peekb(0xB8000 + 0x7FFE), 'X');
    EXPECT_NE(pc::peekb(0xC0000), 'X');
}

TEST_F(BiosVideo, TeletypeWritesMovesAndScrolls) {
    int10(0x0003);
    print("ab\rc\n");
    EXPECT_EQ(row_text(0).substr(0, 3), "cb ");
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0101);  // LF keeps the column
    print("\rxyz\b\bQ");
    EXPECT_EQ(row_text(1).substr(0, 3), "xQz");
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0102);
    // A BS at column 0 stays there.
    print("\r\b");
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0100);
    // The 81st character of a row goes to the next row.
    print(std::string(81, 'w').c_str());
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0201);
    // At the bottom the screen scrolls; the new row takes the attribute at
    // the cursor.
    int10(0x0200, 0, 0, 0x1800);
    pc::pokeb(0xB8001 + 24 * 160, 0x1E);
    print("last\r\n");
    EXPECT_EQ(row_text(23).substr(0, 4), "last");
    EXPECT_EQ(row_text(24).substr(0, 4), "    ");
    EXPECT_EQ(attr_at(24, 0), 0x1E);
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x1800);
    EXPECT_EQ(row_text(0).substr(0, 3), "www");  // everything moved up a row
    // The teletype in text mode keeps the cell's attribute.
    EXPECT_EQ(attr_at(23, 0), 0x1E);
    EXPECT_EQ(attr_at(23, 1), 0x07);
}

TEST_F(BiosVideo, TeletypeBellSoundsTheSpeakerWithoutMovingTheCursor) {
    int10(0x0003);
    uint64_t before = pc::pit_state().speaker_events;
    uint64_t t0 = pc::now_ps();
    print("\a");
    EXPECT_EQ(bda16(pc::kBdaCursor), 0);
    EXPECT_EQ(row_text(0).substr(0, 1), " ");
    // Gate and data on, then off again, with channel 2 at about 896 Hz.
    const pc::PitState& p = pc::pit_state();
    ASSERT_GE(p.speaker_events - before, 2u);
    bool on = false, off_after = false;
    for (uint64_t i = before; i < p.speaker_events; ++i) {
        const pc::SpeakerEvent& e = p.speaker_log[i % pc::kSpeakerLogSize];
        if ((e.port61 & 3) == 3 && e.reload2 == 1331) on = true;
        if (on && (e.port61 & 3) == 0) off_after = true;
    }
    EXPECT_TRUE(on);
    EXPECT_TRUE(off_after);
    EXPECT_GE(pc::now_ps() - t0, pc::kBellMs * pc::kPsPerMs);
}

TEST_F(BiosVideo, WriteStringWithAndWithoutAttributesAndCursorUpdate) {
    int10(0x0003);
    const uint32_t buf = 0x5000;
    const char plain[] = "Hi\r\nyo";
    for (size_t i = 0; i < sizeof plain - 1; ++i) pc::pokeb(buf + uint32_t(i), uint8_t(plain[i]));
    pc::Regs r;
    r.ax = 0x1301;  // update the cursor, one attribute for all
    r.bx = 0x004E;
    r.cx = uint16_t(sizeof plain - 1);
    r.dx = 0x0205;  // row 2, column 5
    r.es = 0x0500;
    r.bp = 0x0000;
    pc::int86(0x10, r);
    EXPECT_EQ(row_text(2).substr(5, 2), "Hi");
    EXPECT_EQ(attr_at(2, 5), 0x4E);
    EXPECT_EQ(row_text(3).substr(0, 2), "yo");
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0302);
    // Characters with their own attributes; the cursor stays where it was.
    const uint8_t cells[] = {'O', 0x1F, 'K', 0x2F};
    for (size_t i = 0; i < sizeof cells; ++i) pc::pokeb(buf + uint32_t(i), cells[i]);
    r = pc::Regs();
    r.ax = 0x1302;
    r.cx = 2;
    r.dx = 0x0A00;
    r.es = 0x0500;
    pc::int86(0x10, r);
    EXPECT_EQ(row_text(10).substr(0, 2), "OK");
    EXPECT_EQ(attr_at(10, 0), 0x1F);
    EXPECT_EQ(attr_at(10, 1), 0x2F);
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0302);
}

TEST_F(BiosVideo, PresenceAnswersFollowTheProfile) {
    struct Case {
        const char* profile;
        uint16_t ax_1a, bx_1a;  // after AX=1A00h, BX=FFFFh
        uint16_t bx_12;         // after AH=12h, BX=0010h
        uint8_t mode;           // the start mode
        uint16_t equipment_video;
        uint8_t ega_inactive;   // 0040:0087 bit 3: the EGA or VGA is not the active display
    };
    const Case cases[] = {
        {"at386", 0x001A, 0x0008, 0x0003, 3, 0x00, 0},
        {"ega", 0x1A00, 0xFFFF, 0x0003, 3, 0x00, 0},
        {"mcga", 0x001A, 0x000C, 0x0010, 3, 0x00, 0},
        {"cga", 0x1A00, 0xFFFF, 0x0010, 3, 0x20, 0},
        {"hercules", 0x1A00, 0xFFFF, 0x0010, 7, 0x30, 0},
        {"mda", 0x1A00, 0xFFFF, 0x0010, 7, 0x30, 0},
        {"tandy", 0x1A00, 0xFFFF, 0x0010, 3, 0x20, 0},
        // The monochrome display active, the VGA the alternate; the EGA
        // information says a monochrome mode.
        {"vgamono", 0x001A, 0x0801, 0x0103, 7, 0x30, 0x08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        boot(c.profile);
        pc::Regs r = int10(0x1A00, 0xFFFF);
        EXPECT_EQ(r.al, uint8_t(c.ax_1a));
        EXPECT_EQ(r.bx, c.bx_1a);
        r = int10(0x1200, 0x0010);
        EXPECT_EQ(r.bx, c.bx_12);
        EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), c.mode);
        EXPECT_EQ(bda16(pc::kBdaEquipment) & 0x30, c.equipment_video);
        EXPECT_EQ(pc::peekb(pc::bda(0x87)) & 0x08, c.ega_inactive);
    }
    // A program that makes the VGA's colour display the active one: the
    // equipment word says colour, mode 3 is set, and the answer swaps.
    boot("vgamono");
    pc::pokew(pc::bda(pc::kBdaEquipment), uint16_t((bda16(pc::kBdaEquipment) & ~0x30) | 0x20));
    int10(0x0003);
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), 3);
    EXPECT_EQ(int10(0x1A00, 0xFFFF).bx, 0x0108);
    EXPECT_EQ(pc::peekb(pc::bda(0x87)) & 0x08, 0);
    // And back to the monochrome display.
    pc::pokew(pc::bda(pc::kBdaEquipment), uint16_t(bda16(pc::kBdaEquipment) | 0x30));
    int10(0x0007);
    EXPECT_EQ(int10(0x1A00, 0xFFFF).bx, 0x0801);
    EXPECT_EQ(pc::peekb(pc::bda(0x87)) & 0x08, 0x08);
}

TEST_F(BiosVideo, TeletypeServesConsoleOutputFromTheMachine) {
    int10(0x0003);
    for (const char* s = "C:\\>"; *s; ++s) pc::bios_teletype(uint8_t(*s));
    EXPECT_EQ(row_text(0).substr(0, 4), "C:\\>");
    EXPECT_EQ(bda16(pc::kBdaCursor), 0x0004);
}

} // namespace
