// Palettes, fades and transitions, seen at the adapter's ports: the DAC,
// attribute controller and CRTC writes in the bus's time-stamped log, the
// DAC and the rendered frame at the end.
#include "orvlib/gx/palette.h"
#include "orvlib/gx/tests/gx_fixture.h"
#include "pc/video/render.h"
#include "pc/video/vga.h"

#include <array>
#include <functional>
#include <memory>
#include <set>

namespace {

struct Write {
    uint16_t port;
    uint8_t value;
    uint64_t time_ps;
};

class GxPalette : public gxtest::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        for (uint16_t p : kWatched) pc::watch_port_writes(p);
    }
    void TearDown() override {
        for (uint16_t p : kWatched) pc::watch_port_writes(p, false);
        lib_config.pack_on = 0;
        GxFixture::TearDown();
    }
    static constexpr uint16_t kWatched[] = {0x3C0, 0x3C8, 0x3C9, 0x3D4, 0x3D5};
    // The screen in mode 13h with 256 colours, the pack on or off.
    GxSurface* vga(bool pack) {
        lib_config.colour_count = 256;
        lib_config.pack_on = pack ? 1 : 0;
        GxSurface* s = screen();
        pc::clear_port_write_log();
        return s;
    }
    static std::vector<Write> log() {
        std::vector<Write> v;
        for (const auto& w : pc::port_write_log()) v.push_back({w.port, w.value, w.time_ps});
        return v;
    }
    // The DAC entries written, as (index, r, g, b, time of the index write).
    struct Entry {
        uint8_t index, r, g, b;
        uint64_t time_ps;
    };
    static std::vector<Entry> dac_entries() {
        std::vector<Entry> out;
        uint8_t index = 0;
        int step = 0;
        uint8_t rgb[3] = {};
        uint64_t t = 0;
        for (const auto& w : pc::port_write_log()) {
            if (w.port == 0x3C8) {
                index = w.value;
                step = 0;
                t = w.time_ps;
            } else if (w.port == 0x3C9) {
                rgb[step++] = w.value;
                if (step == 3) {
                    out.push_back({index, rgb[0], rgb[1], rgb[2], t});
                    ++index;
                    step = 0;
                }
            }
        }
        return out;
    }
    static std::array<uint8_t, 3> dac(int i) {
        const auto& d = pc::vga_state().dac[i];
        return {d[0], d[1], d[2]};
    }
    static void load_dac(uint8_t r, uint8_t g, uint8_t b) {
        pc::outb(0x3C8, 0);
        for (int i = 0; i < 256; ++i) {
            pc::outb(0x3C9, r);
            pc::outb(0x3C9, g);
            pc::outb(0x3C9, b);
        }
    }
    // The frame rendered now: its hash, and the colour each pixel shows.
    struct Shown {
        uint64_t hash;
        std::vector<std::array<uint8_t, 3>> colours;
    };
    static Shown shown() {
        auto f = std::make_unique<pc::FrameBuffer>();
        pc::render_now(*f);
        Shown s{pc::frame_hash(*f), {}};
        for (uint32_t i = 0; i < f->h.width * f->h.height; ++i) {
            const uint8_t* c = f->h.palette[f->pixels[i]];
            s.colours.push_back({c[0], c[1], c[2]});
        }
        return s;
    }
};

// A palette of 256 entries: entry i is (i / 4, 63 - i / 4, i % 64), entry
// 5 has its largest component 63.
struct Palette256 {
    uint8_t rgb[768];
    PaletteDesc desc{rgb, nullptr, nullptr};
    Palette256() {
        for (int i = 0; i < 256; ++i) {
            rgb[i * 3] = uint8_t(i / 4);
            rgb[i * 3 + 1] = uint8_t(63 - i / 4);
            rgb[i * 3 + 2] = uint8_t(i % 64);
        }
    }
};

// From black, each step moves every component one level: the entry whose
// green is 63 is written 63 times on the way, once a retrace, and the
// fade ends with the exact palette.
TEST_F(GxPalette, AFadeFromBlackTakesOneStepALevelOnePerRetrace) {
    vga(true);
    Palette256 p;
    gx_black_palette();
    gx_fade_to(&p.desc, 1, -1);
    EXPECT_EQ(gx_fade_steps(), 63);
    pc::clear_port_write_log();
    const uint32_t status_reads = pc::port_reads(0x3DA);
    gx_fade_to(&p.desc, 0, 0);
    EXPECT_EQ(gx_fade_steps(), 1);
    std::vector<Entry> zero;
    for (const Entry& e : dac_entries())
        if (e.index == 0) zero.push_back(e);
    // 63 steps, then the exact load.
    ASSERT_EQ(zero.size(), 64u);
    const uint64_t frame = pc::vga_frame_ps();
    for (size_t k = 0; k < 63; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(zero[k].g, k + 1);
        EXPECT_EQ(zero[k].r, 0);
        EXPECT_EQ(zero[k].b, 0);
        if (k) {
            const uint64_t gap = zero[k].time_ps - zero[k - 1].time_ps;
            EXPECT_GT(gap, frame - frame / 10);
            EXPECT_LT(gap, frame + frame / 10);
        }
    }
    EXPECT_GT(pc::port_reads(0x3DA) - status_reads, 63u);
    for (int i : {0, 5, 100, 255}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dac(i), (std::array<uint8_t, 3>{p.rgb[i * 3], p.rgb[i * 3 + 1], p.rgb[i * 3 + 2]}));
    }
    EXPECT_EQ(gx_current_g[0], 63);
}

TEST_F(GxPalette, FadesAndLoadsEndWhereTheySay) {
    struct Case {
        const char* label;
        bool pack;
        int16_t colours;
        std::function<void(PaletteDesc*)> run;
        bool writes;          // any DAC write at all
        bool black;           // every entry black at the end
        int16_t result_step;  // gx_fade_step(0) after it, -1 not asked
    } cases[] = {
        {"to black with the pack", true, 256, [](PaletteDesc*) { gx_fade_to(nullptr, 0, 0); }, true, true, -1},
        {"to black by components", false, 256, [](PaletteDesc*) { gx_fade_to(nullptr, 0, 1); }, true, false, -1},
        {"a step with 16 colours", true, 16, [](PaletteDesc*) {}, false, false, 1},
        {"the palette at once", true, 256, [](PaletteDesc* p) { gx_set_palette_now(p); }, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vga(c.pack);
        lib_config.colour_count = c.colours;
        load_dac(30, 31, 32);
        for (int i = 0; i < 256; ++i) {
            gx_current_r[i] = 30;
            gx_current_g[i] = 31;
            gx_current_b[i] = 32;
        }
        Palette256 p;
        pc::clear_port_write_log();
        c.run(&p.desc);
        if (c.result_step >= 0) {
            EXPECT_EQ(gx_fade_step(0), c.result_step);
        }
        EXPECT_EQ(!dac_entries().empty(), c.writes);
        if (c.black) {
            for (int i = 0; i < 256; ++i) {
                ASSERT_EQ(dac(i), (std::array<uint8_t, 3>{0, 0, 0})) << i;
                ASSERT_EQ(gx_current_r[i] | gx_current_g[i] | gx_current_b[i], 0) << i;
            }
        }
        if (!c.writes) {
            EXPECT_EQ(dac(7), (std::array<uint8_t, 3>{30, 31, 32}));
        }
        gx_screen_close();
    }
}

// By components, red goes to its target first, then green, then blue:
// the 16-entry targets of the pack's absence.
TEST_F(GxPalette, FadeByComponentsMovesRedThenGreenThenBlue) {
    vga(false);
    for (int i = 0; i < 16; ++i) {
        gx_current_r[i] = 2;
        gx_current_g[i] = 2;
        gx_current_b[i] = 2;
    }
    gx_fade_to(nullptr, 0, 1);
    std::vector<std::array<uint8_t, 3>> seen;
    for (const Entry& e : dac_entries())
        if (e.index == 3) seen.push_back({e.r, e.g, e.b});
    // Two steps a component, each one more written after it is done (the
    // step that finds the component at its target), then the black load.
    const std::vector<std::array<uint8_t, 3>> want = {
        {1, 2, 2}, {0, 2, 2}, {0, 1, 2}, {0, 0, 2}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(seen, want);
}

// The entry a palette index lands on, by adapter type.
TEST_F(GxPalette, EntriesGoWhereTheirAdapterTypeWantsThem) {
    struct Case {
        const char* label;
        int16_t type, colours, index, ega;
        std::vector<std::pair<uint16_t, uint8_t>> writes;
    } cases[] = {
        {"256 colours", 19, 256, 9, 0, {{0x3C8, 9}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}},
        {"EGA 640x350: above 7 moved by 8", 16, 256, 9, 0, {{0x3C8, 17}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}},
        {"EGA 640x350: 7 stays", 16, 256, 7, 0, {{0x3C8, 7}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}},
        {"VGA 640x480: 6 is 14h", 18, 256, 6, 0, {{0x3C8, 0x14}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}},
        {"VGA 640x480: above 7 moved by 30h", 18, 256, 9, 0, {{0x3C8, 0x39}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}},
        {"EGA with 256 colours as 640x350", 13, 256, 9, 0, {{0x3C8, 17}, {0x3C9, 10}, {0x3C9, 20}, {0x3C9, 30}}},
        {"EGA attribute, above 7 plus 10h", 13, 16, 9, 9, {{0x3C0, 9}, {0x3C0, 0x19}, {0x3C0, 0x20}}},
        {"EGA attribute, 5 as it is", 13, 16, 5, 5, {{0x3C0, 5}, {0x3C0, 5}, {0x3C0, 0x20}}},
        {"CGA: nothing written", 5, 4, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lib_config.colour_count = c.colours;
        pc::clear_port_write_log();
        gx_set_palette_entry(c.index, 10, 20, 30, c.ega, c.type);
        std::vector<std::pair<uint16_t, uint8_t>> got;
        for (const Write& w : log()) got.push_back({w.port, w.value});
        EXPECT_EQ(got, c.writes);
        EXPECT_EQ(gx_current_g[c.index], 20);
    }
}

// The mode set loads gx_palette: the 16 colours, or with the pack already
// on (a program that opens it first) all 256 entries of the default table.
TEST_F(GxPalette, TheModeSetLoadsTheDefaultPalette) {
    for (bool pack : {false, true}) {
        SCOPED_TRACE(pack ? "pack on" : "pack off");
        lib_config.colour_count = 256;
        lib_config.pack_on = pack ? 1 : 0;
        gx_palette_init();
        gx_screen_open(false);
        pc::clear_port_write_log();
        gx_set_mode(19);
        const auto entries = dac_entries();
        ASSERT_EQ(entries.size(), pack ? 256u : 16u);
        EXPECT_EQ(dac(6), (std::array<uint8_t, 3>{42, 21, 0}));
        EXPECT_EQ(dac(15), (std::array<uint8_t, 3>{63, 63, 63}));
        if (pack) {
            EXPECT_EQ(entries[200].r + entries[200].g + entries[200].b, 0);
        }
        gx_screen_close();
        gx_palette_done();
    }
}

// The shake moves the display start by whole rows of 320 bytes, 0..7
// rows, with both registers written; shake 0 puts it back at 0.
TEST_F(GxPalette, TheShakeSetsRowMultiplesAndZeroAtTheEnd) {
    vga(true);
    sys_random_seed(1234);
    std::vector<uint16_t> starts;
    for (int i = 0; i < 40; ++i) gx_shake(1);
    gx_shake(0);
    const auto w = log();
    ASSERT_EQ(w.size() % 4, 0u);
    for (size_t i = 0; i < w.size(); i += 4) {
        ASSERT_EQ(w[i].port, 0x3D4);
        ASSERT_EQ(w[i].value, 0x0C);
        ASSERT_EQ(w[i + 2].value, 0x0D);
        starts.push_back(uint16_t(w[i + 1].value << 8 | w[i + 3].value));
    }
    ASSERT_EQ(starts.size(), 41u);
    std::set<uint16_t> distinct;
    for (size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(starts[i] % 80, 0) << starts[i];
        EXPECT_LE(starts[i], 560) << starts[i];
        distinct.insert(starts[i]);
    }
    EXPECT_GE(distinct.size(), 4u);
    EXPECT_EQ(starts.back(), 0);
    EXPECT_EQ(pc::vga_state().crtc[0x0C], 0);
    EXPECT_EQ(pc::vga_state().crtc[0x0D], 0);
    // Each call waited for a retrace first: the writes are a frame apart.
    EXPECT_GT(w[4].time_ps - w[0].time_ps, pc::vga_frame_ps() / 2);
}

// Each transition ends with the picture on the screen in the palette
// given (or the one before): the frame rendered at the end is the one a
// plain copy and load give.
TEST_F(GxPalette, TransitionsEndWithThePictureOnTheScreen) {
    struct Case {
        const char* label;
        bool pack, with_palette, slow;
        std::function<void(GxSurface*, PaletteDesc*)> run;
        bool dac_written;
        // The dissolve leaves its combined entries above 15: entry
        // new x 16 + old holds the new colour.
        bool combined = false;
    } cases[] = {
        {"blinds without a palette", true, false, false,
         [](GxSurface* p, PaletteDesc*) { gx_blinds_reveal(p, 0, 0, 319, 199, 0, 0, 0, nullptr); }, false},
        {"blinds with a palette", true, true, false,
         [](GxSurface* p, PaletteDesc* d) { gx_blinds_reveal(p, 0, 0, 319, 199, 0, 0, 0, d); }, true},
        {"a picture shown on a slow machine", true, true, true,
         [](GxSurface* p, PaletteDesc* d) { gx_show_picture(p, 5, d); }, true},
        {"iris with a palette", true, true, false, [](GxSurface* p, PaletteDesc* d) { gx_iris_reveal(p, d); }, true},
        {"iris without a palette", true, false, false, [](GxSurface* p, PaletteDesc*) { gx_iris_reveal(p, nullptr); },
         false},
        {"dissolve of 16 colours", false, true, false, [](GxSurface* p, PaletteDesc* d) { gx_dissolve16(p, 40, d); },
         true, true},
        {"dissolve with the pack: a picture shown", true, true, false,
         [](GxSurface* p, PaletteDesc* d) { gx_dissolve16(p, 40, d); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = vga(c.pack);
        lib_config.speed_class = c.slow ? 0 : 1;
        // The old picture: colours 1..15 in columns, the old palette grey.
        for (int i = 0; i < 16; ++i) gx_set_palette_entry(int16_t(i), 20, 20, 20, 0, 19);
        if (c.pack) load_dac(20, 20, 20);
        for (int i = 0; i < 256; ++i) gx_current_r[i] = gx_current_g[i] = gx_current_b[i] = 20;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) s->pixels[y * 320 + x] = uint8_t(1 + x / 22);
        GxSurface* pic = memory(320, 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                pic->pixels[y * 320 + x] = uint8_t(c.pack ? (x + y) % 256 : ((x / 20) ^ (y / 25)) % 16);
        uint8_t rgb[768];
        for (int i = 0; i < 256; ++i) {
            rgb[i * 3] = uint8_t(i % 64);
            rgb[i * 3 + 1] = uint8_t((i * 5) % 64);
            rgb[i * 3 + 2] = uint8_t(63 - i % 64);
        }
        PaletteDesc d{rgb, nullptr, nullptr};
        pc::clear_port_write_log();
        c.run(pic, c.with_palette ? &d : nullptr);
        EXPECT_EQ(!dac_entries().empty(), c.dac_written);
        const Shown after = shown();
        for (int i = 0; i < 64000; ++i) ASSERT_EQ(s->pixels[i], pic->pixels[i]) << i;
        // The same picture copied, in the palette loaded at once.
        gx_clear(s);
        gx_blit(pic, s, 0, 0, 319, 199, 0, 0, 0);
        if (c.with_palette) gx_set_palette_now(&d);
        if (c.combined) {
            pc::outb(0x3C8, 16);
            for (int e = 16; e < 256; ++e)
                for (int k = 0; k < 3; ++k) pc::outb(0x3C9, rgb[(e / 16) * 3 + k]);
        }
        const Shown copied = shown();
        EXPECT_TRUE(after.colours == copied.colours);
        EXPECT_EQ(after.hash, copied.hash);
        gx_free_surface(pic);
        gx_screen_close();
    }
}

}  // namespace
