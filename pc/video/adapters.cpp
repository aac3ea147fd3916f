#include "pc/video/adapters.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

namespace pc {

namespace {

// The colour cards' frame: 262 lines of 63.7 us (60 Hz), 200 shown, the
// vertical retrace on lines 224 to 227. The Hercules card's: 50 Hz, its
// vertical sync in the last 1.2 ms of the frame.
constexpr uint64_t kCgaLinePs = 63'695'000;
constexpr uint32_t kCgaLines = 262;
constexpr uint64_t kCgaShownLinePs = 40'000'000;  // of a line's 63.7 us
constexpr uint64_t kHercFramePs = 20 * kPsPerMs;
constexpr uint64_t kHercSyncPs = 1'200 * kPsPerUs;

uint8_t cga_status() {
    uint64_t in_frame = now_ps() % (kCgaLinePs * kCgaLines);
    uint64_t line = in_frame / kCgaLinePs, col = in_frame % kCgaLinePs;
    bool shown = line < 200 && col < kCgaShownLinePs;
    bool retrace = line >= 224 && line < 228;
    return uint8_t(0xF0 | (shown ? 0 : 0x01) | (retrace ? 0x08 : 0));
}

uint8_t herc_status() {
    bool sync = now_ps() % kHercFramePs >= kHercFramePs - kHercSyncPs;
    // Bit 7 is low during the vertical sync; bit 0 the horizontal one.
    uint64_t col = now_ps() % (54 * kPsPerUs);
    return uint8_t((sync ? 0x00 : 0x80) | (col < 9 * kPsPerUs ? 0x01 : 0x00) | 0x70);
}

// A 6845 answers reads only for the cursor and light-pen registers.
uint8_t crtc_data_read() {
    VgaState& s = vga_state();
    uint8_t i = s.other_crtc_index & 0x1F;
    return (i >= 0x0E && i <= 0x11) ? s.other_crtc[i] : 0xFF;
}

void crtc_data_write(uint8_t v) {
    VgaState& s = vga_state();
    uint8_t i = s.other_crtc_index & 0x1F;
    if (i <= 0x11) s.other_crtc[i] = v;
}

uint8_t colour_read(void*, uint16_t port) {
    switch (port) {
    case 0x3D4: return 0xFF;
    case 0x3D5: return crtc_data_read();
    case 0x3DA: return cga_status();
    default: return 0xFF;
    }
}

void colour_write(void*, uint16_t port, uint8_t v) {
    VgaState& s = vga_state();
    switch (port) {
    case 0x3D4: s.other_crtc_index = v; return;
    case 0x3D5: crtc_data_write(v); return;
    case 0x3D8: s.cga_mode = v; return;
    case 0x3D9: s.cga_colour = v; return;
    // The Tandy's video gate array: an index at 3DAh, its data at 3DEh.
    case 0x3DA: s.tandy_index = v; return;
    case 0x3DE: s.tandy[s.tandy_index & 0x1F] = v; return;
    default: return;
    }
}

uint8_t mono_read(void*, uint16_t port) {
    switch (port) {
    case 0x3B5: return crtc_data_read();
    // The plain MDA's bit 7 never moves: that is how it is told apart.
    case 0x3BA: return profile().video == VideoAdapter::Mda ? uint8_t(herc_status() | 0x80) : herc_status();
    default: return 0xFF;
    }
}

void mono_write(void*, uint16_t port, uint8_t v) {
    VgaState& s = vga_state();
    switch (port) {
    case 0x3B4: s.other_crtc_index = v; return;
    case 0x3B5: crtc_data_write(v); return;
    case 0x3B8: s.herc_mode = v; return;
    case 0x3BF: s.herc_config = v; return;
    default: return;
    }
}

const PortDevice kColourCard{"cga", colour_read, colour_write, nullptr, true};
const PortDevice kMonoCard{"hercules", mono_read, mono_write, nullptr, true};

} // namespace

namespace adapters_internal {

void boot(const Profile& p) {
    // An empty ROM socket reads FFh; the EGA and VGA carry an option ROM
    // (signature, 32 KB); the Tandy's video BIOS byte is 21h.
    for (uint32_t a = 0xC0000; a < 0xC8000; ++a) pokeb(a, 0xFF);
    if (p.video == VideoAdapter::Vga || p.video == VideoAdapter::Ega) {
        pokeb(0xC0000, 0x55);
        pokeb(0xC0001, 0xAA);
        pokeb(0xC0002, 0x40);
        const char name[] = "PC LAYER VIDEO BIOS";
        for (uint32_t i = 0; i < sizeof name; ++i) pokeb(0xC0010 + i, uint8_t(name[i]));
    } else if (p.video == VideoAdapter::Tandy) {
        pokeb(0xC0000, 0x21);
    }
}

void register_ports(const Profile& p) {
    switch (p.video) {
    case VideoAdapter::Cga:
    case VideoAdapter::Tandy:
        pc::register_ports(0x3D4, 2, kColourCard);
        pc::register_ports(0x3D8, 3, kColourCard);
        if (p.video == VideoAdapter::Tandy) pc::register_ports(0x3DE, 1, kColourCard);
        return;
    case VideoAdapter::Hercules:
    case VideoAdapter::Mda:
        pc::register_ports(0x3B4, 2, kMonoCard);
        pc::register_ports(0x3B8, 1, kMonoCard);
        pc::register_ports(0x3BA, 1, kMonoCard);
        // The MDA has no configuration switch: no graphics page.
        if (p.video == VideoAdapter::Hercules) pc::register_ports(0x3BF, 1, kMonoCard);
        return;
    default: return;
    }
}

} // namespace adapters_internal

} // namespace pc
