// The video BIOS, interrupt 10h, for the text modes: mode set and get
// (modes 0 to 3 on a colour adapter, 7 on a monochrome one), cursor shape
// and position, page select, scroll up and down, read and write character
// and attribute, the teletype (BEL beeps on the speaker, CR, LF and BS move
// the cursor, the screen scrolls at the bottom), write string, and the
// presence answers per profile: display combination (1A00h) on VGA and
// MCGA, EGA information (12h BL=10h) on EGA and VGA.
//
// Like the BIOS it keeps the video fields of the data area in step (mode
// 0049h, columns 004Ah, page size 004Ch and start 004Eh, cursors 0050h,
// shape 0060h, page 0062h, CRTC base 0063h, rows 0084h, cell height 0085h,
// the "memory kept" bit 7 of 0087h) and programs the CRTC's start address
// and cursor registers through ports 3D4h/3D5h (3B4h/3B5h for mode 7).
// The text screen is the image's memory at B800:0000 (B000:0000 in mode
// 7): two bytes a cell, character then attribute.
//
// The graphics modes and the functions of the adapters' own BIOS (palette
// 10h, fonts 11h, state 1Bh, VESA 4Fh) belong to the adapter code; until
// it answers, they stop the machine with a clear message (see the two
// marked places in bios_video.cpp).
//
// DOS console output reaches the screen through the teletype:
// int86(0x10) with AH=0Eh, AL=character; or bios_teletype() directly.
#pragma once
#include "pc/core/regs.h"

#include <cstdint>

namespace pc {

// The interrupt 10h handler (the resident of slot 10h).
void int10_video(Regs& r);

// The teletype of AH=0Eh, for the machine's own console output.
void bios_teletype(uint8_t ch);

// What the data area says about the text screen now.
struct TextLayout {
    bool text;           // a text mode is set
    uint8_t mode;        // 0049h
    uint16_t columns;    // 004Ah
    uint16_t rows;       // 0084h + 1
    uint8_t page;        // 0062h
    uint32_t page_base;  // linear address of the active page's first cell
};
TextLayout text_layout();

// The BEL of the teletype: channel 2 at about 896 Hz, for this long.
inline constexpr uint64_t kBellMs = 250;

} // namespace pc
