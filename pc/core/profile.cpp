/*
 * Builds the table of machine descriptions and looks them up by name. Each entry after the first
 * starts as a copy of the 386 base and goes through a small edit function, so a changed base field
 * reaches every entry that does not override it. The table is constant and lives as long as the
 * process: the pointers find_profile hands out stay valid and are not to be freed.
 */
#include "pc/core/profile.h"

namespace pc {

namespace {

// No entry edits free_bytes or conventional_kb, so the 8088 machines report this size too.
constexpr uint32_t kFree = 573440;  // 560 KB left by DOS after loading a program

// A 33 MHz 386 carries out about 6,000 thousand instructions a second, a
// 12 MHz 286 about 1,500, an 8088 at 4.77 MHz about 330.
constexpr uint32_t k386Kips = 6000;
constexpr uint32_t k286Kips = 1500;
constexpr uint32_t k8088Kips = 330;

// The values are positional: a field inserted in Profile shifts all that follow. The four trues
// are vesa, rtc, mouse and adlib; mono_beside is left to its default, false.
constexpr Profile kAt386 = {
    "at386", "AT-class 386, VGA with VESA, RTC, mouse, AdLib, Sound Blaster 220h/7/1",
    0xFC, 3, 640, kFree, VideoAdapter::Vga, true, true, true, true, 0x220, 7, 1, false,
    {0x378, 0, 0}, false, 4096, k386Kips, 0x10};

// A profile as at386 with what edit changes.
constexpr Profile like_at386(const char* name, const char* summary, void (*edit)(Profile&)) {
    // The edit runs on a copy during constant evaluation, so it must be a lambda without captures
    // whose body is allowed there.
    Profile p = kAt386;
    p.name = name;
    p.summary = summary;
    edit(p);
    return p;
}

constexpr Profile kProfiles[] = {
    kAt386,
    like_at386("ega", "as at386 with an EGA adapter only", [](Profile& p) {
        p.video = VideoAdapter::Ega;
        p.vesa = false;
    }),
    like_at386("cga", "as at386 with a CGA adapter only", [](Profile& p) {
        p.video = VideoAdapter::Cga;
        p.vesa = false;
    }),
    like_at386("mcga", "as at386 with an MCGA adapter", [](Profile& p) {
        p.video = VideoAdapter::Mcga;
        p.vesa = false;
    }),
    like_at386("hercules", "as at386 with a Hercules adapter only", [](Profile& p) {
        p.video = VideoAdapter::Hercules;
        p.vesa = false;
    }),
    like_at386("mda", "as at386 with a plain monochrome (MDA) card only", [](Profile& p) {
        p.video = VideoAdapter::Mda;
        p.vesa = false;
    }),
    like_at386("vgamono", "as at386 with a monochrome display active and the VGA as the alternate",
               [](Profile& p) { p.mono_beside = true; }),
    like_at386("tandy", "a Tandy 1000: 8088, Tandy video and keyboard, no RTC, no card",
               [](Profile& p) {
                   p.model_byte = 0xFF;
                   p.cpu_class = 0;
                   p.video = VideoAdapter::Tandy;
                   p.vesa = p.rtc = p.mouse = p.adlib = false;
                   p.sb_base = 0;
                   p.sb_irq = p.sb_dma = 0;
                   p.xms_kb = 0;
                   p.kips = k8088Kips;
                   p.kbd_flags3 = 0x00;
               }),
    like_at386("nomouse", "as at386 without a mouse driver", [](Profile& p) { p.mouse = false; }),
    like_at386("noadlib", "as at386 without an AdLib", [](Profile& p) { p.adlib = false; }),
    like_at386("nocard", "as at386 without any sound card", [](Profile& p) {
        // A base of 0 is what marks the Sound Blaster as absent; its interrupt and DMA numbers are
        // cleared along with it.
        p.adlib = false;
        p.sb_base = 0;
        p.sb_irq = p.sb_dma = 0;
    }),
    like_at386("pas", "as at386 with a Pro Audio Spectrum instead of the Sound Blaster",
               [](Profile& p) {
                   p.sb_base = 0;
                   p.sb_irq = p.sb_dma = 0;
                   p.pas = true;
               }),
    like_at386("slow", "an XT-class 8088 with VGA, no RTC", [](Profile& p) {
        // Mouse, AdLib, Sound Blaster and the 101-key keyboard flag stay as in at386.
        p.model_byte = 0xFE;
        p.cpu_class = 0;
        p.vesa = p.rtc = false;
        p.xms_kb = 0;
        p.kips = k8088Kips;
    }),
    like_at386("at286", "an AT-class 286 with VGA, RTC, mouse, AdLib, Sound Blaster",
               [](Profile& p) {
                   p.cpu_class = 2;
                   p.vesa = false;
                   p.kips = k286Kips;
               }),
    like_at386("joystick", "as at386 with a joystick on the game port",
               [](Profile& p) { p.joystick = true; }),
};

} // namespace

const Profile* find_profile(const std::string& name) {
    // The match is exact, case included: "AT386" or an empty name finds nothing and gives nullptr.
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
