// Machine profiles: the PCs the programs can find themselves on, by name.
// The default is an AT-class 386 with VGA, a mouse driver, AdLib and a
// Sound Blaster; tests choose others.
#pragma once
#include "pc/core/costs.h"

#include <cstdint>
#include <string>

namespace pc {

// Mda: the plain monochrome card, text only, whose status bit 7 never moves.
enum class VideoAdapter : uint8_t { Vga, Ega, Cga, Mcga, Tandy, Hercules, Mda };

// The monochrome cards: the Hercules and the plain MDA.
inline constexpr bool mono_card(VideoAdapter a) {
    return a == VideoAdapter::Hercules || a == VideoAdapter::Mda;
}

struct Profile {
    const char* name;
    const char* summary;
    uint8_t model_byte;       // F000:FFFE
    uint8_t cpu_class;        // 0 8088/8086, 1 80186, 2 80286, 3 80386 and up
    uint16_t conventional_kb; // what interrupt 12h answers
    uint32_t free_bytes;      // the largest DOS block at a program's start
    VideoAdapter video;
    bool vesa;
    bool rtc;
    bool mouse;
    bool adlib;
    uint16_t sb_base;         // 0: no Sound Blaster
    uint8_t sb_irq, sb_dma;
    bool pas;                 // Pro Audio Spectrum
    uint16_t lpt[3];          // printer port bases, 0 for none
    bool joystick;
    uint32_t xms_kb;          // extended memory the XMS driver hands out
    uint32_t kips;            // the processor's speed: thousands of instructions a second
    uint8_t kbd_flags3;       // 0040:0096: 10h a 101-key keyboard, 0 the Tandy's own
    // A monochrome display beside the VGA, the one active at boot (mode 7,
    // the equipment word's monochrome bits); the VGA is the alternate.
    bool mono_beside = false;
};

// What n units of a work cost on the profile's processor (costs.h).
inline uint64_t profile_work_ps(const Profile& p, Work w, uint64_t n) {
    return work_cost_ps(w, n, p.kips, p.cpu_class);
}

inline constexpr const char* kDefaultProfile = "at386";

// The profile of a name, or nullptr.
const Profile* find_profile(const std::string& name);
// "at386, ega, ..." for an error message or a help text.
std::string profile_names();

} // namespace pc
