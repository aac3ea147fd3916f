#include "pc/core/profile.h"

namespace pc {

namespace {

constexpr uint32_t kFree = 573440;  // 560 KB left by DOS after loading a program

// A 386 runs a short busy loop in about 0.3 us; an 8088 at 4.77 MHz takes
// about 5 us.
constexpr uint64_t kFastLoopPs = 300'000;
constexpr uint64_t kSlowLoopPs = 5'000'000;

constexpr Profile kProfiles[] = {
    {"at386", "AT-class 386, VGA with VESA, RTC, mouse, AdLib, Sound Blaster 220h/7/1",
     0xFC, 3, 640, kFree, VideoAdapter::Vga, true, true, true, true, 0x220, 7, 1, false,
     {0x378, 0, 0}, false, 4096, kFastLoopPs},
    {"ega", "as at386 with an EGA adapter only", 0xFC, 3, 640, kFree, VideoAdapter::Ega,
     false, true, true, true, 0x220, 7, 1, false, {0x378, 0, 0}, false, 4096, kFastLoopPs},
    {"cga", "as at386 with a CGA adapter only", 0xFC, 3, 640, kFree, VideoAdapter::Cga,
     false, true, true, true, 0x220, 7, 1, false, {0x378, 0, 0}, false, 4096, kFastLoopPs},
    {"mcga", "as at386 with an MCGA adapter", 0xFC, 3, 640, kFree, VideoAdapter::Mcga, false,
     true, true, true, 0x220, 7, 1, false, {0x378, 0, 0}, false, 4096, kFastLoopPs},
    {"hercules", "as at386 with a Hercules adapter only", 0xFC, 3, 640, kFree,
     VideoAdapter::Hercules, false, true, true, true, 0x220, 7, 1, false, {0x378, 0, 0},
     false, 4096, kFastLoopPs},
    {"tandy", "a Tandy 1000: 8088, Tandy video, no RTC, no card", 0xFF, 0, 640, kFree,
     VideoAdapter::Tandy, false, false, false, false, 0, 0, 0, false, {0x378, 0, 0}, false, 0,
     kSlowLoopPs},
    {"nomouse", "as at386 without a mouse driver", 0xFC, 3, 640, kFree, VideoAdapter::Vga,
     true, true, false, true, 0x220, 7, 1, false, {0x378, 0, 0}, false, 4096, kFastLoopPs},
    {"noadlib", "as at386 without an AdLib", 0xFC, 3, 640, kFree, VideoAdapter::Vga, true,
     true, true, false, 0x220, 7, 1, false, {0x378, 0, 0}, false, 4096, kFastLoopPs},
    {"nocard", "as at386 without any sound card", 0xFC, 3, 640, kFree, VideoAdapter::Vga,
     true, true, true, false, 0, 0, 0, false, {0x378, 0, 0}, false, 4096, kFastLoopPs},
    {"pas", "as at386 with a Pro Audio Spectrum instead of the Sound Blaster", 0xFC, 3, 640,
     kFree, VideoAdapter::Vga, true, true, true, true, 0, 0, 0, true, {0x378, 0, 0}, false,
     4096, kFastLoopPs},
    {"slow", "an XT-class 8088 with VGA, no RTC", 0xFE, 0, 640, kFree, VideoAdapter::Vga,
     false, false, true, true, 0x220, 7, 1, false, {0x378, 0, 0}, false, 0, kSlowLoopPs},
    {"joystick", "as at386 with a joystick on the game port", 0xFC, 3, 640, kFree,
     VideoAdapter::Vga, true, true, true, true, 0x220, 7, 1, false, {0x378, 0, 0}, true, 4096,
     kFastLoopPs},
};

} // namespace

const Profile* find_profile(const std::string& name) {
    for (const auto& p : kProfiles)
        if (name == p.name) return &p;
    return nullptr;
}

std::string profile_names() {
    std::string s;
    for (const auto& p : kProfiles) {
        if (!s.empty()) s += ", ";
        s += p.name;
    }
    return s;
}

} // namespace pc
