// The video BIOS's share that belongs to the adapter: the mode set of
// every mode (registers, DAC, attribute registers, data-area video fields,
// memory cleared or kept), the palette services (10h), the font
// information (11h 30h), the state information (1Bh), the VESA services
// (4F00h-4F05h) and the characters the teletype draws in graphics modes.
// The text-mode services (cursor, scroll, characters, teletype) are
// bios_video.cpp's; its dispatcher hands the rest here.
#pragma once
#include "pc/core/profile.h"
#include "pc/core/regs.h"
#include "pc/bios/vga_text.h"

#include <cstdint>

namespace pc {

// Sets a BIOS mode; bit 7 keeps video memory. False when the profile's
// adapter has no such mode (nothing changes then).
bool video_set_mode(uint8_t mode_with_bit7);

// Loads only a mode's registers, DAC and attribute registers (memory and
// the data area as they are): for the text-mode BIOS, which keeps its own
// data-area fields and clears its own screen. False as video_set_mode.
bool video_set_registers(uint8_t mode);

// The EGA information byte 0040:0087 after a mode set: bit 7 keeps video
// memory, bit 3 says the VGA is not the active display (while the
// monochrome display beside it is).
void video_set_ega_info(bool mono, bool keep);

// The VESA modes offered: 640x400 and 640x480 in 256 colours.
inline constexpr uint16_t kVesa640x400 = 0x100;
inline constexpr uint16_t kVesa640x480 = 0x101;
// Sets a VESA mode (bit 15 keeps memory). False when not offered.
bool video_set_vesa_mode(uint16_t mode);

// Interrupt 10h functions of the adapter: AH=00h (any mode), 10h, 11h,
// 1Bh, 4Fh, and in graphics modes the character and pixel services of
// vga_text.h (06h-0Eh). Returns false for a function it does not handle.
bool video_bios(Regs& r);

// The code page of the text-mode font: 437 (the default) or 850.
void video_set_codepage(uint16_t codepage);

namespace vga_bios_internal {
// At boot: the ROM's font tables and VESA strings, and the start mode.
void boot(const Profile& p);
}

} // namespace pc
