// The VGA (and the EGA and MCGA of the other profiles) at its ports and
// in its memory: sequencer, graphics controller, CRT controller, attribute
// controller, DAC, miscellaneous output and input status, the four planes
// with their latches, and the retrace timing the CRTC's registers give.
// Its registers and DAC live in the image's video slot and its planes in
// the image's adapter memory, so they survive an exec.
//
// Memory, as program code reaches it:
//   - while the sequencer chains four planes (mode 13h), the bytes at
//     A0000h-AFFFFh of the image ARE the adapter's memory: a program may
//     read and write them directly (the fast way the 256-colour code
//     takes); the same goes for the bank of a VESA mode shown in the
//     window;
//   - in the text modes the windows at B0000h and B8000h are plain memory
//     too (character and attribute bytes);
//   - in every other graphics mode (the planar modes, unchained 256
//     colours) program code goes through vga_read and vga_write, which
//     honour the write modes, map mask, bit mask, set/reset, rotation,
//     logical function, latches, read map and colour compare.
#pragma once
#include "pc/core/profile.h"

#include <cstdint>

namespace pc {

struct VgaState {
    uint8_t misc;            // 3C2h; bit 0 puts the CRTC at 3Dxh (1) or 3Bxh (0)
    uint8_t feature;
    uint8_t seq_index, seq[8];
    uint8_t gc_index, gc[16];
    uint8_t crtc_index, crtc[32];
    uint8_t attr_index;      // bit 5: the display reads the palette
    uint8_t attr_flipflop;   // 0: the next 3C0h write is an index
    uint8_t attr[32];
    uint8_t dac_write, dac_write_step, dac_read, dac_read_step, dac_state;
    uint8_t pel_mask;
    uint8_t dac[256][3];     // 6-bit values
    uint8_t latch[4];
    uint8_t shadow;          // which window bytes of the image stand for adapter memory
    uint8_t ext_linear;      // the VESA packed-pixel mode (the chip's own register)
    uint16_t vesa_mode;      // 0 outside the VESA modes
    uint16_t vesa_bank;      // window A position, in 64 KB units
    uint16_t codepage;       // of the font: 437 or 850 (PC_CODEPAGE at each attach)
    uint8_t bios_mode;       // the mode number last set through the BIOS
    uint64_t epoch_ps;       // the start of a frame, for the retrace timing
    uint32_t frame_number;
    // The other adapters of the profiles (adapters.cpp).
    uint8_t other_crtc_index, other_crtc[32];
    uint8_t cga_mode, cga_colour, herc_mode, herc_config, tandy_index, tandy[32];
};

VgaState& vga_state();

// Program access to video memory through the adapter (A0000h-BFFFFh;
// outside the window the graphics controller maps, a read gives FFh and a
// write is ignored, as on the bus).
uint8_t vga_read(uint32_t linear);
void vga_write(uint32_t linear, uint8_t value);

// Block operations for scan converters and blitters: a span a call, with
// the same result as the bytes written (or read) one at a time through
// vga_write and vga_read, latches included, in every mode (the chained
// 256-colour window and the text windows too); each charges its bytes at
// the bus's speed at once (costs.h).
//   video_fill         count bytes of value from linear on (a span fill)
//   video_write        count bytes of src
//   video_write_masked as video_write with the bit mask register ANDed
//                      with mask[i] for each byte; a mask of 0 leaves the
//                      byte (and the latches) alone
//   video_copy_latched each byte read at src + i (the latches load), then
//                      written at dst + i: in write mode 1 the copy through
//                      the latches of all four planes at once
//   video_read         count bytes read into dst
void video_fill(uint32_t linear, uint8_t value, uint32_t count);
void video_write(uint32_t linear, const uint8_t* src, uint32_t count);
void video_write_masked(uint32_t linear, const uint8_t* src, const uint8_t* mask, uint32_t count);
void video_copy_latched(uint32_t dst, uint32_t src, uint32_t count);
void video_read(uint8_t* dst, uint32_t linear, uint32_t count);

// A byte of a plane as the display fetches it (offset within the plane),
// and a byte of the VESA modes' linear memory.
uint8_t vga_plane_byte(int plane, uint32_t offset);
uint8_t vga_linear_byte(uint32_t offset);
// Where the display's fetches can read adapter memory straight, for the
// renderer; null where a byte must come through vga_plane_byte.
struct VgaDirect {
    const uint8_t* chained;  // chained offset a (below 64 KB): chained[a + plane]
    const uint8_t* planes;   // plane p, offset a: planes[p * 256 KB + a]
    const uint8_t* text;     // odd/even: plane 0 at text[a & ~1 & 7FFFh], plane 1 one on
    const uint8_t* bank;     // the VESA bank shown in the window, or null
    uint32_t bank_number;
};
VgaDirect vga_direct();
// The BIOS's own writes, past the graphics controller.
void vga_plane_write(int plane, uint32_t offset, uint8_t value);
void vga_linear_write(uint32_t offset, uint8_t value);

// The picture as the registers describe it.
struct VgaGeometry {
    bool text;          // attribute mode control bit 0 clear
    bool eight_bit;     // 256 colours
    bool linear;        // VESA packed pixels
    int dots;           // dots of a character clock: 8 or 9
    int chars;          // character clocks shown on a line
    int width;          // captured pixels on a row
    int lines;          // scan lines shown
    int fold;           // shown scan lines that make one captured row
    int height;         // captured rows
    int char_height;    // text: rows of a character cell
};
VgaGeometry vga_geometry();

// Timing from the CRTC: where the beam is now, and the status bits.
struct VgaBeam {
    uint32_t line;       // scan line of the frame
    bool display;        // inside the shown area
    bool vretrace;
};
VgaBeam vga_beam();
uint64_t vga_frame_ps();  // the length of a frame
// Frames since the timing last changed (the cursor's and the characters'
// blink count them).
uint64_t vga_frames_elapsed();

// Registers set directly by the BIOS's mode set (no bus cost, no log).
void vga_set_reg(uint16_t port_index_space, uint8_t index, uint8_t value);
inline constexpr uint16_t kVgaSeq = 0x3C4, kVgaGc = 0x3CE, kVgaCrtc = 0x3D4, kVgaAttr = 0x3C0,
                          kVgaMisc = 0x3C2;
// After the BIOS loaded a mode's registers: the window bytes, the timing
// and the CRTC's ports follow them.
void vga_mode_loaded();
// Chooses what the image's window bytes stand for after the chaining or
// the memory map changed.
void vga_sync_window();
// Moves the VESA window A to another 64 KB bank.
void vga_set_bank(uint16_t bank);
// Clears the planes and the linear memory.
void vga_clear_memory();

namespace vga_internal {
void bind(VgaState* state);
void boot(const Profile& p);
void register_ports(const Profile& p);
// Schedules the next vertical retrace (the renderer's frame).
void resume();
void reset_process_state();
}

} // namespace pc
