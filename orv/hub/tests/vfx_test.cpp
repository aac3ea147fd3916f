// Palette cycling and zoom boxes: the lists rotated in the palette and the
// DAC, one-entry and unended lists, no palette below the VGA; the zoom
// box's steps, one a retrace, seen while it runs, and the screen as it was
// afterwards.
#include "orv/hub/vfx.h"

#include "orv/station/tests/station_fixture.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/video/vga.h"

#include <array>
#include <set>
#include <vector>

namespace {

using Rgb = std::array<uint8_t, 3>;

class Vfx : public stationtest::StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        for (auto& list : vfx_cycle_lists)
            for (int16_t& e : list) e = VFX_CYCLE_END;
        for (int i = 0; i < 256; ++i) gx_set_palette_entry(int16_t(i), uint8_t(i % 64), uint8_t((i * 3) % 64), uint8_t(i / 4), 0, 19);
    }
    static void set_list(int n, const std::vector<int16_t>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) vfx_cycle_lists[n][i] = entries[i];
    }
    static Rgb current(int i) { return {gx_current_r[i], gx_current_g[i], gx_current_b[i]}; }
    static Rgb dac(int i) {
        pc::outb(0x3C7, uint8_t(i));
        Rgb c;
        for (uint8_t& v : c) v = pc::inb(0x3C9);
        return c;
    }
    static std::vector<Rgb> palette() {
        std::vector<Rgb> p;
        for (int i = 0; i < 256; ++i) p.push_back(current(i));
        return p;
    }
};

std::vector<int16_t> run_of(int16_t from, int16_t to, bool ended = true) {
    std::vector<int16_t> v;
    for (int16_t i = from; i <= to; ++i) v.push_back(i);
    if (ended) v.push_back(VFX_CYCLE_END);
    return v;
}

// Each entry takes the colour of the one before it, the first that of the
// last; the palette, and the DAC with it, change nowhere else.
TEST_F(Vfx, CyclingRotatesEachListByOnePlace) {
    struct Case {
        const char* label;
        int16_t first, last;
        bool ended;
    } cases[] = {
        {"64..70", 64, 70, true},
        {"71..79", 71, 79, true},
        {"one entry", 90, 90, true},
        {"sixteen entries without their end", 100, 115, false},
    };
    set_list(0, run_of(64, 70));
    set_list(1, run_of(71, 79));
    set_list(2, run_of(90, 90));
    set_list(3, run_of(100, 115, false));
    set_list(4, run_of(116, 120));  // right behind the unended list: never read as part of it
    for (int n = 0; n < 4; ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.label);
        const std::vector<Rgb> before = palette();
        vfx_cycle_palette(int16_t(n));
        for (int i = 0; i < 256; ++i) {
            Rgb want = before[i];
            if (i == c.first) want = before[c.last];
            else if (i > c.first && i <= c.last) want = before[i - 1];
            EXPECT_EQ(current(i), want) << i;
            EXPECT_EQ(dac(i), want) << i;
        }
    }
}

TEST_F(Vfx, NothingWithoutAPaletteOrAList) {
    set_list(0, run_of(64, 70));
    const std::vector<Rgb> before = palette();
    pc::watch_port_writes(0x3C9);
    pc::clear_port_write_log();
    for (int16_t type : {0, 5, 7, 9}) {
        lib_config.display_type = type;
        vfx_cycle_palette(0);
    }
    lib_config.display_type = 19;
    vfx_cycle_palette(5);  // empty
    vfx_cycle_palette(-1);
    vfx_cycle_palette(16);
    EXPECT_EQ(palette(), before);
    EXPECT_TRUE(pc::port_write_log().empty());
}

TEST_F(Vfx, SwapWords) {
    int16_t a = -7, b = 300;
    vfx_swap_words(&a, &b);
    EXPECT_EQ(a, 300);
    EXPECT_EQ(b, -7);
}

// While a zoom box runs, a sampler every half millisecond notes which rows
// of the column x hold the outline's white (each outline stays for a frame,
// but the last, erased as soon as it is drawn); the box's steps are counted
// in retraces.
class Zoom : public Vfx {
protected:
    struct Sampler {
        int16_t x;
        std::set<int> rows;
        pc::EventId id = pc::kNoEvent;
    };
    static void sample(void* ctx) {
        Sampler& s = *static_cast<Sampler*>(ctx);
        for (int y = 0; y < 200; ++y)
            if (pixel(s.x, y) == 15) s.rows.insert(y);
        s.id = pc::schedule(pc::now_ps() + pc::kPsPerMs / 2, sample, ctx);
    }
    // The input status register's retrace bit answered from the beam, as
    // the adapter does, counting the retraces a read found begun since the one before
    // (a wait's first loop ends on one: one a wait).
    struct Status {
        bool last = false;
        uint64_t retraces = 0;
    };
    static uint8_t status_read(void* ctx, uint16_t) {
        Status& st = *static_cast<Status*>(ctx);
        const pc::VgaBeam b = pc::vga_beam();
        if (b.vretrace && !st.last) ++st.retraces;
        st.last = b.vretrace;
        return b.vretrace ? 0x08 : 0;
    }
    // The retraces the call waited for, the rows seen white at column x.
    template <class F>
    uint64_t run(int16_t x, std::set<int>* rows, F f) {
        Status st;
        pc::register_ports(0x3DA, 1, {"retrace count", status_read, [](void*, uint16_t, uint8_t) {}, &st, false});
        gx_wait_retrace(19);
        st.retraces = 0;
        Sampler s{x, {}};
        s.id = pc::schedule(pc::now_ps() + pc::kPsPerMs / 2, sample, &s);
        const int16_t surfaces = gx_surface_count, blocks = mem_heaps[0].count;
        f();
        const uint64_t took = st.retraces;
        pc::cancel(s.id);
        EXPECT_EQ(gx_surface_count, surfaces);
        EXPECT_EQ(mem_heaps[0].count, blocks);
        EXPECT_EQ(changed_in(0, 0, 319, 199), "") << "the screen as it was";
        *rows = s.rows;
        return took;
    }
};

TEST_F(Zoom, ClosingAPanelTakesFifteenStepsAndLeavesTheScreenAsItWas) {
    std::set<int> rows;
    // The centre is (163, 81); the largest corner travel 62, a quarter of it 15.
    EXPECT_EQ(run(163, &rows, [] { vfx_zoom_close(101, 20, 225, 142); }), 17u);
    std::set<int> want;
    for (int i = 0; i < 14; ++i) {
        want.insert(20 + 61 * i / 15);   // the top edges
        want.insert(142 - 61 * i / 15);  // the bottom edges
    }
    EXPECT_EQ(rows, want);
}

TEST_F(Zoom, StepsFollowTheLargestTravel) {
    struct Case {
        const char* label;
        int16_t f[4], t[4];
        uint64_t retraces;
        std::set<int> rows;  // seen white at column 30
    } cases[] = {
        {"equal rectangles: nothing", {10, 10, 50, 50}, {10, 10, 50, 50}, 0, {}},
        {"corners given the other way round", {50, 50, 10, 10}, {10, 10, 50, 50}, 0, {}},
        {"a travel of 3: three steps", {20, 10, 50, 40}, {20, 13, 50, 40}, 5, {10, 11, 40}},
        {"a travel of 8: two steps", {20, 10, 50, 40}, {20, 18, 50, 40}, 4, {10, 40}},
        {"a travel of 12: three steps", {20, 10, 50, 40}, {20, 22, 50, 40}, 5, {10, 14, 40}},
        {"opening from a point", {30, 30, 30, 30}, {14, 22, 46, 38}, 6, {30, 28, 26, 32, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::set<int> rows;
        EXPECT_EQ(run(30, &rows, [&] { vfx_zoom_box(c.f[0], c.f[1], c.f[2], c.f[3], c.t[0], c.t[1], c.t[2], c.t[3]); }),
                  c.retraces);
        EXPECT_EQ(rows, c.rows);
    }
    std::set<int> rows;
    EXPECT_EQ(run(30, &rows, [] { vfx_zoom_open(14, 22, 46, 38); }), 6u);
    EXPECT_EQ(rows, (std::set<int>{30, 28, 26, 32, 34}));
}

}  // namespace
