// Machine profiles: the PCs the programs can find themselves on, by name.
// The default is an AT-class 386 with VGA, a mouse driver, AdLib and a
// Sound Blaster; tests choose others.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

enum class VideoAdapter : uint8_t { Vga, Ega, Cga, Mcga, Tandy, Hercules };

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
    uint64_t spend_ps;        // one busy-loop iteration on this CPU
};

inline constexpr const char* kDefaultProfile = "at386";

// The profile of a name, or nullptr.
const Profile* find_profile(const std::string& name);
// "at386, ega, ..." for an error message or a help text.
std::string profile_names();

} // namespace pc
