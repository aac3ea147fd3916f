// The loading bay's screen by scripted clicks: its figures recomputed
// from the energies and the hold whatever the blocks held, read back from
// the strip while the screen is up; SYNTH's catalogue opened at once at
// its entry, or the first one the player opens starting there (not the
// energies), its frame repainted from the background on closing; the
// hold places, empty or opening the item dialog; what is given back.
#include "orv/hub/tests/screen_fixture.h"
#include "pc/core/cpu.h"
#include "pc/video/font.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using hubtest::At;
using hubtest::click;
using hubtest::ScreenFixture;
namespace at = hubtest;

constexpr At kEnergies{170, 50}, kSatellites{250, 120}, kExit{296, 190}, kPlace0{42, 80}, kPlace5{62, 97};

// The figure strip's text at the last mouse read, in the image.
struct Strip {
    char a[8], b[8];
};

// Characters of the play font in colour 15 at (x, 187), by their rows 1
// to 7 (a SYNTH catalogue's frame, repainted from the background, covers
// the strip's first row).
std::string read_figure(const uint8_t* screen, int x, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        char found = '?';
        for (char c : std::string("0123456789-")) {
            bool same = true;
            for (int r = 1; r < 8 && same; ++r)
                for (int b = 0; b < 8 && same; ++b) {
                    const bool ink = screen[(187 + r) * 320 + x + 8 * i + b] == 15;
                    same = ink == ((pc::kFont8x8[0][uint8_t(c)][r] & (0x80 >> b)) != 0);
                }
            if (same) found = c;
        }
        s += found;
    }
    return s;
}

struct MouseHook {
    static inline pc::FarPtr bios{};
    static inline Strip* strip = nullptr;
    static void handler(pc::Regs& r) {
        if (strip && r.ax == 3 && gx_screen) {
            snprintf(strip->a, sizeof strip->a, "%s", read_figure(gx_screen->pixels, 72, 5).c_str());
            snprintf(strip->b, sizeof strip->b, "%s", read_figure(gx_screen->pixels, 0, 6).c_str());
        }
        pc::chain(bios, r);
    }
    static void install(Strip* s) {
        strip = s;
        bios = pc::get_vector(0x33);
        pc::set_vector(0x33, pc::make_stub(handler));
    }
};

class BayScreen : public ScreenFixture {
protected:
    // Where the frame rectangle, away from the gauges and the figures,
    // shows the background picture.
    static bool frame_from_background() {
        const tools::Bytes back = tools::hub_backfi_pixels();
        for (int y = 4; y <= 186; ++y)
            for (int x = 113; x <= 264; ++x)
                if (gx_screen->pixels[y * 320 + x] != back[size_t(y) * 320 + size_t(x)]) return false;
        return true;
    }
};

TEST_F(BayScreen, FiguresSynthAndTheHold) {
    const std::string take_drop_close = click(at::kTake) + click(at::kHold) + click(at::kClose);
    struct Case {
        const char* what;
        int16_t synth_kind, synth_item;  // 0: no SYNTH
        std::vector<int16_t> hold_before;
        std::string script;
        std::vector<int16_t> hold;
        bool repainted;
        const char* a;
        const char* b;
    } cases[] = {
        {"a new game", 0, 0, {}, "", {}, false, "01450", "-15000"},
        {"the hold's items counted", 0, 0, {0x203, 0x501}, "", {0x203, 0x501}, false, "02150", "-15000"},
        {"N=2, M=5 at once", 2, 5, {}, take_drop_close, {0x205}, true, "01550", "-15000"},
        {"N=5, M=7 wrapped", 5, 7, {}, take_drop_close, {0x502}, true, "02050", "-15000"},
        {"N=3: satellites at M", 3, 5, {}, click(kSatellites) + take_drop_close, {0x205}, true, "01550", "-15000"},
        {"N=3: the energies first", 3, 5, {}, click(kEnergies) + click(at::kClose) + click(kSatellites) + take_drop_close,
         {0x200}, true, "01550", "-15000"},
        {"N=1: the energies at once", 1, 5, {}, click(at::kClose) + click(kSatellites) + take_drop_close, {0x200},
         true, "01550", "-15000"},
        {"an empty place", 0, 0, {}, click(kPlace5), {}, false, "01450", "-15000"},
        {"place 0 unloaded", 0, 0, {0x203}, click(kPlace0) + click(at::kUnload), {}, false, "01450", "-15000"},
        {"place 0's dialog closed", 0, 0, {0x203}, click(kPlace0) + click(at::kClose), {0x203}, false, "01550",
         "-15000"},
    };
    for (const Case& c : cases) {
        const int status = run("wait 3s\n" + c.script + click(kExit), [&] {
            PimState& s = pim_state;
            contracts_due(100);
            s.load_total = 99;
            s.launch_cost = 77;
            s.hold_count = int16_t(c.hold_before.size());
            for (size_t i = 0; i < c.hold_before.size(); ++i) s.hold_items[i] = c.hold_before[i];
            hub_start_mode = c.synth_kind ? 1 : 0;
            hub_synth_kind = c.synth_kind;
            hub_synth_item = c.synth_item;
            auto* strip = stationtest::shared_record<Strip>();
            memset(strip, 0, sizeof *strip);
            MouseHook::install(strip);
            const int16_t blocks = int16_t(mem_heaps[0].count);
            report_->result = int16_t(bay_screen());
            MouseHook::strip = nullptr;
            check(mem_heaps[0].count == blocks, "blocks left by the screen");
            check(hub_start_mode == 0, "hub_start_mode left set");
            check(!c.repainted || frame_from_background(), "the frame not repainted from the background");
            check(std::string(strip->a) == c.a, std::string("A ") + strip->a);
            check(std::string(strip->b) == c.b, std::string("B ") + strip->b);
            stationtest::free_shared_record(strip);
        });
        ASSERT_EQ(status, -1) << c.what << " " << report_->failure;
        EXPECT_EQ(report_->failure, std::string()) << c.what;
        const PimState& s = report_->state;
        EXPECT_EQ(std::vector<int16_t>(s.hold_items, s.hold_items + s.hold_count), c.hold) << c.what;
        EXPECT_EQ(report_->result, -1500) << c.what;
        EXPECT_EQ(s.launch_cost, -1500) << c.what;
        EXPECT_EQ(report_->surfaces_left, 0) << c.what;
    }
}

}  // namespace
