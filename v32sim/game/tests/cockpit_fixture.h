// The fixture of the cockpit panel's displays: the weapon tests' mission
// and aircraft, the video started (mode 13h pixels), the cockpit picture
// in a work page of its own (every row in a colour of its own unless a
// test paints it), the panel colours and both panel bitmap sets of small
// single-colour bitmaps, and the sound requests that are not positional
// recorded.
#pragma once
#include "arms_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/sound.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/views.h"
#include "pc/dos/dos_process.h"

#include <string>
#include <vector>

namespace v32test {

inline std::vector<int16_t> plain_sounds;

class CockpitTest : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        ASSERT_EQ(start(), 8);
        page_src_front();
        page_dst_front();
        dirty_switch = 0;
        dirty_count = 0;
        panel_redraw_count = 2;
        for (int n = 0; n < PANEL_COLOURS; ++n) panel_colour_set[1 + n] = uint8_t(200 + n);
        uint16_t largest = 0;
        ASSERT_EQ(pc::dos::allocate(4000, &work, &largest), 0);
        draw_state.work_page = work;
        for (int y = 0; y < 200; ++y) std::memset(page(work) + y * 320, y, 320);
        panel_bitmaps = bitmaps("part.bmp", 24, 4, 3, 100);
        panel_essential_set = bitmaps("ess.bmp", 25, 8, 3, 150);
        ASSERT_NE(panel_bitmaps, nullptr);
        ASSERT_NE(panel_essential_set, nullptr);
        cockpit();
        plain_sounds.clear();
        sfx_enabled = 1;
        sfx_play_hook = [](int16_t effect, const LVec3* at) -> int16_t {
            if (!at) plain_sounds.push_back(effect);
            return 1;
        };
    }
    void TearDown() override {
        panel_bitmaps = panel_essential_set = nullptr;
        view_state = ViewState{};
        sfx_enabled = 0;
        ArmsTest::TearDown();
    }
    // Bitmap k of a set in colour first + k.
    BitmapSet bitmaps(const std::string& name, int n, uint16_t w, uint16_t h, int first) {
        std::vector<tools::BitmapPicture> b;
        for (int k = 0; k < n; ++k) b.push_back({w, h, tools::Bytes(size_t(w * h), uint8_t(first + k))});
        std::string error;
        put("GAME/" + name, tools::bitmap_set_file(b, {}, &error));
        return bm_load_set(name.c_str());
    }
    static void cockpit() { mode(0); }
    static void mode(int16_t m) {
        view_state.mode = m;
        view_state.view_class = m == 0 ? 0 : m <= 2 ? 1 : 3;
        view_state.callback = m == 0 ? nullptr : view_copy_eye;
    }
    // The cockpit picture's rectangle in one colour.
    void paint(uint8_t c, int x, int y, int w, int h) {
        for (int r = y; r < y + h; ++r) std::memset(page(work) + r * 320 + x, c, size_t(w));
    }
    static uint8_t colour(int n) { return panel_colour(int16_t(n)); }
    static int sounds_of(int16_t effect) {
        int n = 0;
        for (int16_t e : plain_sounds) n += e == effect;
        return n;
    }
    uint16_t work = 0;
};

}  // namespace v32test
