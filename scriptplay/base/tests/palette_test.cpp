// Palettes, the DAC and fades on each adapter: the colour writes of every
// mode read back through the DAC's ports and the attribute registers, the
// palette load of a mode change, the start-up record, black, fades a step
// at a time and whole (with their delays in virtual time), the one-time
// timing of the synchronised upload, and the CGA and Hercules screens
// hidden by a fade to black and shown by the next palette load, and the
// 16 colours of the 640 x 400 screen after a palette load (a screenshot).
#include "video_fixture.h"

#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"
#include "scriptplay/base/timer.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/testing/pcrun_runner.h"
#include "pc/video/render.h"

#include <array>
#include <memory>
#include <set>
#include <vector>

namespace {

using Rgb = std::array<uint8_t, 3>;

// An entry of the DAC as a program reads it back: 3C7h, then 3C9h three
// times.
Rgb dac_at(int i) {
    pc::outb(0x3C7, uint8_t(i));
    Rgb c;
    for (uint8_t& v : c) v = pc::inb(0x3C9);
    return c;
}

void dac_fill(uint8_t v) { memset(pc::vga_state().dac, v, sizeof pc::vga_state().dac); }

// A status read that shows the visible picture: the beam is on a line of
// it, not in a blank.
void beam_into_picture() {
    while (!(pc::inb(0x3DA) & 0x08)) {
    }
    while (pc::inb(0x3DA) & 0x09) {
    }
}

class PaletteTest : public sptest::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        vid_palette_hook = pal_load_current;
        pal_current = nullptr;
        pal_tables = nullptr;
        dac_slow = 0;
        dac_timed = 0;
        dac_step_size = 1;
        pic256_on = 0;
        vid_programmed_mode = 0;
        memset(dac_shadow, 0, sizeof dac_shadow);
        memset(dac_target, 0, sizeof dac_target);
        switch (pc::profile().video) {
        case pc::VideoAdapter::Vga: colour_count = 256; break;
        case pc::VideoAdapter::Cga: colour_count = 4; break;
        case pc::VideoAdapter::Hercules: colour_count = 2; break;
        default: colour_count = 16; break;
        }
    }
    void TearDown() override {
        tick_stop();
        pal_current = nullptr;
        VideoTest::TearDown();
    }

    // A record in the image: entry i of its RGB table (i, 2i, 3i) mod 64
    // unless rgb is given, the start-up's CGA and EGA tables.
    static PaletteRecord* record(const std::vector<uint8_t>& rgb = {}) {
        auto* block = static_cast<uint8_t*>(ram_alloc(12 + 768 + 36 + 32));
        auto* r = reinterpret_cast<PaletteRecord*>(block);
        uint8_t* table = block + 12;
        for (int i = 0; i < 768; ++i) table[i] = uint8_t((i / 3) * (i % 3 + 1) % 64);
        if (!rgb.empty()) memcpy(table, rgb.data(), rgb.size());
        memcpy(block + 12 + 768, pal_standard_cga, 36);
        memcpy(block + 12 + 768 + 36, pal_standard_ega, 32);
        r->rgb = pc::far_of(table);
        r->cga = pc::far_of(block + 12 + 768);
        r->ega = pc::far_of(block + 12 + 768 + 36);
        return r;
    }
    static Rgb entry(const PaletteRecord* r, int i) {
        const uint32_t a = r->rgb.linear() + uint32_t(i) * 3;
        return {pc::peekb(a), pc::peekb(a + 1), pc::peekb(a + 2)};
    }
    static void start_clock() {
        tick_start();
        pc::sti();
    }
};

TEST_F(PaletteTest, FadeStepValues) {
    struct Case {
        int16_t step, current, target, want;
    } cases[] = {
        {2, 10, 11, 11}, {2, 10, 10, 10}, {2, 0, 63, 2},  {2, 63, 0, 61}, {2, 11, 10, 10},
        {4, 2, 0, 0},    {4, 60, 63, 63}, {1, 5, 7, 6},   {10, 0, 63, 10}, {4, 63, 9, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << ": " << c.current << " to " << c.target);
        dac_step_size = c.step;
        EXPECT_EQ(dac_fade_step_value(c.current, c.target), c.want);
    }
}

// Where an index of each mode lands in the DAC (and that nothing else
// moves), on a VGA with 256 colours or with a 16-colour configuration.
TEST_F(PaletteTest, TheDacEntryOfAnIndexInEachMode) {
    struct Case {
        const char* label;
        int16_t mode, index, colours;
        int entry;  // -1: nothing written
    } cases[] = {
        {"16: 9 to 17", 16, 9, 16, 17},
        {"16: below 8 kept", 16, 5, 16, 5},
        {"18: 6 to 14h", 18, 6, 16, 20},
        {"18: 9 to 57", 18, 9, 16, 57},
        {"18: 15 to 3Fh", 18, 15, 16, 63},
        {"18: 3 kept", 18, 3, 16, 3},
        {"19", 19, 200, 256, 200},
        {"20", 20, 9, 256, 9},
        {"21", 21, 255, 256, 255},
        {"23", 23, 77, 256, 77},
        {"13 on 256 colours as 16", 13, 9, 256, 17},
        {"14 on 256 colours as 16", 14, 12, 256, 20},
        {"22: nothing", 22, 3, 256, -1},
        {"24: nothing", 24, 3, 256, -1},
        {"3: nothing", 3, 3, 256, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        colour_count = c.colours;
        display_mode = c.mode;
        dac_fill(0);
        vid_set_colour(c.index, 11, 22, 33, 0, c.mode);
        EXPECT_EQ((Rgb{dac_shadow[0][c.index], dac_shadow[1][c.index], dac_shadow[2][c.index]}), (Rgb{11, 22, 33}));
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(dac_at(i), (i == c.entry ? Rgb{11, 22, 33} : Rgb{0, 0, 0})) << i;
    }
}

// Modes 13 and 14 on a 16-colour adapter: the attribute register of the
// index takes the value (values above 7 plus 10h), the display on again.
class PaletteEga : public PaletteTest {
protected:
    PaletteEga() { profile = "ega"; }
};

TEST_F(PaletteEga, Modes13And14WriteTheAttributeRegisters) {
    struct Case {
        int16_t mode, index, value;
        uint8_t attr;
    } cases[] = {{13, 3, 5, 0x05}, {13, 9, 9, 0x19}, {13, 0, 7, 0x07}, {14, 7, 8, 0x18}, {14, 15, 15, 0x1F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << ": " << c.index << " = " << c.value);
        display_mode = c.mode;
        pc::outb(0x3C0, 0x00);  // the display off, the flip-flop left on data
        vid_set_colour(c.index, 1, 2, 3, c.value, c.mode);
        const pc::VgaState& v = pc::vga_state();
        EXPECT_EQ(v.attr[c.index], c.attr);
        EXPECT_EQ(v.attr_index & 0x20, 0x20) << "the display reads the palette again";
        EXPECT_EQ(dac_shadow[0][c.index], uint8_t(c.value)) << "the shadow's r takes the value";
        EXPECT_EQ(dac_shadow[1][c.index], 2);
        EXPECT_EQ(dac_shadow[2][c.index], 3);
    }
}

// The palette of a mode change on the EGA, black, fades that cannot step
// (16 colours): the record is set at once, black only in mode 13.
TEST_F(PaletteEga, Mode13PaletteBlackAndFades) {
    PaletteRecord* r = record();
    uint16_t ega[16];
    for (int i = 0; i < 16; ++i) ega[i] = uint16_t(15 - i);
    for (int i = 0; i < 16; ++i) pc::pokew(r->ega.linear() + 2u * uint32_t(i), ega[i]);
    auto attrs = [] {
        std::vector<uint8_t> a(pc::vga_state().attr, pc::vga_state().attr + 16);
        return a;
    };
    std::vector<uint8_t> want;
    for (int i = 0; i < 16; ++i) want.push_back(uint8_t(ega[i] > 7 ? ega[i] + 0x10 : ega[i]));
    pal_current = r;
    set_mode(13);
    EXPECT_EQ(attrs(), want) << "the palette load of the mode change";
    dac_black();
    EXPECT_EQ(attrs(), std::vector<uint8_t>(16, 0));
    dac_target[0][3] = 40;
    EXPECT_EQ(dac_fade_step(0), 1) << "no DAC fade on a 16-colour adapter";
    EXPECT_EQ(attrs(), std::vector<uint8_t>(16, 0)) << "nothing stepped";
    dac_fade_to(r, 10, 0);
    EXPECT_EQ(attrs(), want) << "a fade to a record sets it";
    dac_fade_to(nullptr, -3, 0);
    EXPECT_EQ(attrs(), std::vector<uint8_t>(16, 0)) << "a fade to black in mode 13";
    vid_set_palette(r);
    display_mode = 16;
    dac_fade_to(nullptr, 10, 0);
    EXPECT_EQ(attrs(), want) << "other modes are left as they are";
    EXPECT_EQ(dac_step_size, 2);
}

TEST_F(PaletteTest, TheStartUpRecord) {
    PaletteRecord* r = pal_startup_create(16);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(pal_tables, nullptr);
    EXPECT_EQ(r->rgb.linear(), lin(pal_tables->rgb16));
    EXPECT_EQ(r->cga.linear(), lin(pal_tables->cga));
    EXPECT_EQ(r->ega.linear(), lin(pal_tables->ega));
    const Rgb standard[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                              {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                              {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(entry(r, i), standard[i]) << i;
    const uint16_t cga[18] = {0, 11, 0, 0x5555, 0xAAAA, 0xFFFF, 0, 0x5555, 0xAAAA, 0xFFFF,
                              0, 0x5555, 0xAAAA, 0xFFFF, 0, 0x5555, 0xAAAA, 0xFFFF};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(pc::peekw(r->cga.linear() + 2u * uint32_t(i)), cga[i]) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::peekw(r->ega.linear() + 2u * uint32_t(i)), i);
    // Every RGB table holds 768 bytes inside the block: an upload of 256
    // entries from the 16-colour table reads black behind the 16 colours.
    EXPECT_GE(ram_bytes_after(pal_tables->rgb16), 768);
    // pic256_on as the start-up leaves it. On the 640 x 400 screen the 16
    // colours go where mode 0Eh reads them (8 to 15 at 10h to 17h) and
    // nothing else is written; on a 256-colour screen all 256 one to one.
    pic256_on = 1;
    display_mode = 16;
    dac_fill(9);
    vid_set_palette(r);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(dac_at(i), (i < 8 ? standard[i] : i >= 16 && i < 24 ? standard[i - 8] : Rgb{9, 9, 9})) << i;
    pal_startup_point(r, 19);
    EXPECT_EQ(r->rgb.linear(), lin(pal_tables->rgb256));
    display_mode = 19;
    dac_fill(9);
    vid_set_palette(r);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(dac_at(i), (i < 16 ? standard[i] : Rgb{0, 0, 0})) << i;
    pal_current = r;
    pal_startup_free(r);
    EXPECT_EQ(pal_current, nullptr);
    EXPECT_EQ(pal_tables, nullptr);
    EXPECT_EQ(ram_counts[0], 0);
}

// The palette load after a clearing mode change: the record's colours as
// the mode and the adapter want them over the BIOS's own; nothing without
// a record, when another program started this one, or keeping memory.
TEST_F(PaletteTest, ThePaletteLoadOfAModeChange) {
    PaletteRecord* r = record();
    struct Case {
        const char* label;
        int16_t mode, colours;
        uint8_t pic256;
        int16_t keep;
        bool record, called;
        std::vector<std::pair<int, int>> entries;  // DAC entry, record entry (-1: the BIOS's)
    } cases[] = {
        {"19, 16 entries", 19, 256, 0, 0, true, false, {{1, 1}, {15, 15}, {16, -1}, {255, -1}}},
        {"19 with pic256_on: all 256", 19, 256, 1, 0, true, false, {{1, 1}, {16, 16}, {254, 254}}},
        {"20 with pic256_on", 20, 256, 1, 0, true, false, {{1, 1}, {200, 200}}},
        {"18 in 16 colours", 18, 16, 0, 0, true, false, {{20, 6}, {6, -1}, {56, 8}, {63, 15}, {5, 5}}},
        {"16 in 16 colours", 16, 16, 0, 0, true, false, {{17, 9}, {23, 15}, {9, -1}, {7, 7}}},
        {"16 on 256 colours: its own mapping", 16, 256, 0, 0, true, false, {{17, 9}, {23, 15}, {7, 7}, {9, -1}}},
        {"16 with pic256_on", 16, 256, 1, 0, true, false, {{17, 9}, {23, 15}, {7, 7}, {9, -1}, {30, -1}}},
        {"18 with pic256_on", 18, 256, 1, 0, true, false, {{20, 6}, {57, 9}, {6, -1}, {9, -1}}},
        {"13 with pic256_on on 256 colours: as 16", 13, 256, 1, 0, true, false, {{17, 9}, {9, -1}}},
        {"no record", 19, 256, 0, 0, false, false, {{1, -1}, {15, -1}}},
        {"started by another program", 19, 256, 0, 0, true, true, {{1, -1}}},
        {"keeping memory", 19, 256, 0, 1, true, false, {{1, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pal_current = nullptr;
        set_mode(c.mode);
        Rgb bios[256];
        for (int i = 0; i < 256; ++i) bios[i] = dac_at(i);
        colour_count = c.colours;
        pic256_on = c.pic256;
        pal_current = c.record ? r : nullptr;
        called_flag = c.called ? 1 : 0;
        vid_set_mode(c.keep ? int16_t(-c.mode) : c.mode);
        for (auto [e, k] : c.entries) {
            if (k >= 0) {
                EXPECT_NE(entry(r, k), bios[e]) << "the case tells them apart";
            }
            EXPECT_EQ(dac_at(e), k < 0 ? bios[e] : entry(r, k)) << e;
        }
        called_flag = 0;
    }
}

TEST_F(PaletteTest, Black) {
    struct Case {
        const char* label;
        int16_t mode, colours;
        uint8_t pic256;
        std::vector<int> black, kept;
    } cases[] = {
        {"19 with pic256_on: all 256", 19, 256, 1, {0, 15, 16, 255}, {}},
        {"19: the first 16", 19, 256, 0, {0, 15}, {16, 255}},
        {"18: the 16 colours where mode 12h shows them", 18, 16, 0, {0, 5, 20, 56, 63}, {6, 8, 15}},
        {"16", 16, 16, 0, {0, 7, 16, 23}, {8, 15, 24}},
        {"21: nothing", 21, 256, 0, {}, {0, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        display_mode = c.mode;
        colour_count = c.colours;
        pic256_on = c.pic256;
        dac_fill(30);
        memset(dac_shadow, 30, sizeof dac_shadow);
        dac_black();
        for (int i : c.black) EXPECT_EQ(dac_at(i), (Rgb{0, 0, 0})) << i;
        for (int i : c.kept) EXPECT_EQ(dac_at(i), (Rgb{30, 30, 30})) << i;
    }
}

// A fade held for the caller: the targets are set, each step moves every
// component by the step (4 for speed -4) and uploads only the range that
// changed, and the step after the last change says done.
TEST_F(PaletteTest, AHeldFadeStepsByItsSpeed) {
    display_mode = 19;
    pic256_on = 1;
    std::vector<uint8_t> rgb(768, 0);
    rgb[7 * 3] = 63, rgb[7 * 3 + 1] = 40, rgb[7 * 3 + 2] = 9;
    rgb[200 * 3 + 2] = 63;
    PaletteRecord* r = record(rgb);
    dac_fill(0);
    pc::vga_state().dac[3][0] = 5;    // outside the changed range
    pc::vga_state().dac[250][1] = 5;
    dac_fade_to(r, -4, 1);
    EXPECT_EQ(dac_step_size, 4);
    EXPECT_EQ(dac_at(7), (Rgb{0, 0, 0})) << "holding: nothing moves yet";
    EXPECT_EQ(dac_target[0][7], 63);
    int steps = 0;
    while (dac_fade_step(0) == 0) {
        ++steps;
        const int v = 4 * steps;
        EXPECT_EQ(dac_at(7), (Rgb{uint8_t(std::min(v, 63)), uint8_t(std::min(v, 40)), uint8_t(std::min(v, 9))}))
            << steps;
        EXPECT_EQ(dac_at(200), (Rgb{0, 0, uint8_t(std::min(v, 63))})) << steps;
        ASSERT_LT(steps, 100);
    }
    EXPECT_EQ(steps, 16);
    EXPECT_EQ(dac_at(3), (Rgb{5, 0, 0})) << "below the changed range: not uploaded";
    EXPECT_EQ(dac_at(250), (Rgb{0, 5, 0})) << "above it";
}

// The same on a 16-colour screen of a 256-colour adapter, with or without
// pic256_on: a retrace waited for, the 16 colours where the mode's mapping
// reads them (mode 12h's for 18, mode 0Eh's for the 640 x 400 screen) and
// nowhere else, and the step that reaches the targets says done at once.
TEST_F(PaletteTest, ASixteenColourFadeOnTheDac) {
    struct Case {
        const char* label;
        int16_t mode;
        uint8_t pic256;
        int colour9, colour6;  // their DAC entries
    } cases[] = {
        {"18", 18, 0, 57, 20},
        {"18 with pic256_on", 18, 1, 57, 20},
        {"the 640 x 400 screen", 16, 0, 17, 6},
        {"the 640 x 400 screen with pic256_on", 16, 1, 17, 6},
    };
    std::vector<uint8_t> rgb(768, 0);
    rgb[9 * 3] = 63;
    rgb[6 * 3 + 1] = 30;
    rgb[17 * 3 + 2] = 50;  // seen only where entry 17 went one to one
    PaletteRecord* r = record(rgb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        display_mode = c.mode;
        pic256_on = c.pic256;
        dac_fill(0);
        memset(dac_shadow, 0, sizeof dac_shadow);
        dac_fade_to(r, -8, 1);
        int steps = 0;
        const uint64_t t0 = pc::now_ps();
        for (int16_t done = 0; !done; ++steps) {
            done = dac_fade_step(0);
            ASSERT_LT(steps, 100);
        }
        EXPECT_EQ(steps, 8) << "8, 16, ... 56, then 63";
        for (int i = 0; i < 256; ++i) {
            const Rgb want = i == c.colour9 ? Rgb{63, 0, 0} : i == c.colour6 ? Rgb{0, 30, 0} : Rgb{0, 0, 0};
            EXPECT_EQ(dac_at(i), want) << i;
        }
        EXPECT_GE(pc::now_ps() - t0, 7 * pc::vga_frame_ps()) << "a retrace a step";
    }
}

// Whole fades in virtual time: a negative speed steps without waiting; a
// positive one waits speed ms between steps, 10 less unless dac_slow.
TEST_F(PaletteTest, AWholeFadeWaitsItsDelay) {
    start_clock();
    display_mode = 19;
    pic256_on = 1;
    std::vector<uint8_t> rgb(768, 0);
    rgb[7 * 3] = 63;
    PaletteRecord* r = record(rgb);
    struct Case {
        const char* label;
        int16_t speed;
        uint8_t slow;
        uint32_t at_least_ms, below_ms;
    } cases[] = {
        // 16 steps with a change, then the one that finds none.
        {"-4: no waits", -4, 1, 0, 3},
        // 32 steps with a change, each followed by the delay.
        {"12 with dac_slow: 12 ms", 12, 1, 32 * 12, 32 * 13 + 3},
        {"30 with dac_slow: 30 ms", 30, 1, 32 * 30, 32 * 31 + 3},
        // Without dac_slow the delay is 10 ms less; each upload waits for
        // a retrace, which takes less than the 10 ms on the whole.
        {"30: 20 ms", 30, 0, 32 * 20, 32 * 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dac_slow = c.slow;
        dac_timed = 1;
        memset(dac_shadow, 0, sizeof dac_shadow);
        vid_upload_dac(0, 255);
        const uint32_t t0 = tick_ms();
        dac_fade_to(r, c.speed, 0);
        const uint32_t took = tick_ms() - t0;
        EXPECT_GE(took, c.at_least_ms);
        EXPECT_LT(took, c.below_ms);
        EXPECT_EQ(dac_at(7), (Rgb{63, 0, 0}));
    }
    // A fade to black ends black.
    dac_fade_to(nullptr, -16, 0);
    EXPECT_EQ(dac_at(7), (Rgb{0, 0, 0}));
}

// The first upload made while the clock runs is timed: more than 390 us an
// entry sets dac_slow, and uploads no longer wait for a retrace.
TEST_F(PaletteTest, TheFirstTimedUploadDecidesDacSlow) {
    display_mode = 19;
    vid_upload_dac(0, 255);
    EXPECT_EQ(dac_timed, 0) << "the clock does not run: no timing";
    start_clock();
    struct Case {
        const char* label;
        int16_t first, last;
        uint8_t slow;
    } cases[] = {
        // The first entry waits for the next retrace (most of a frame);
        // the others go in the blank after it.
        {"16 entries from the picture: slow", 0, 15, 1},
        {"256 entries from the picture: not slow", 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dac_timed = 0;
        dac_slow = 0;
        beam_into_picture();
        const uint32_t t0 = tick_ms();
        vid_upload_dac(c.first, c.last);
        const uint32_t us = (tick_ms() - t0) * 1000u / uint32_t(c.last - c.first + 1);
        EXPECT_EQ(dac_timed, 1);
        EXPECT_EQ(dac_slow, us > 390 ? 1 : 0) << us;
        EXPECT_EQ(dac_slow, c.slow) << us;
        // Only the first timed upload decides.
        beam_into_picture();
        vid_upload_dac(0, c.slow ? 255 : 0);
        EXPECT_EQ(dac_slow, c.slow);
    }
    // Slow: written straight away, in the picture too.
    dac_slow = 1;
    beam_into_picture();
    const uint64_t in_picture = pc::now_ps();
    vid_upload_dac(0, 255);
    EXPECT_LT(pc::now_ps() - in_picture, pc::vga_frame_ps() / 10);
    // The synchronised writer itself: an entry written in the picture
    // waits for the next retrace.
    beam_into_picture();
    const uint64_t t1 = pc::now_ps();
    dac_upload_synced(0, 0);
    EXPECT_TRUE(pc::inb(0x3DA) & 0x08) << "it returns in the retrace";
    EXPECT_GE(pc::now_ps() - t1, pc::vga_frame_ps() / 2);
}

// CGA and Hercules: the palette load programs the driver's colour
// registers and table; a fade to black hides the screen (the picture kept
// in the auxiliary surface, drawing going there), the next palette load
// shows it with what was drawn meanwhile.
class PaletteCga : public PaletteTest {
protected:
    PaletteCga() { profile = "cga"; }
};
class PaletteHercules : public PaletteTest {
protected:
    PaletteHercules() { profile = "hercules"; }
};

// Where two screens differ first, or "same" (a screen is too long to print).
std::string differs(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "byte " + std::to_string(i) + ": " + std::to_string(uint8_t(a[i])) + " and " + std::to_string(uint8_t(b[i]));
    return a.size() == b.size() ? "same" : "sizes";
}

void hidden_and_shown(int16_t mode, std::function<void(int16_t)> set_mode) {
    // The CGA's 16 KB, the Hercules card's page 1.
    const size_t bytes = mode == 5 ? 0x4000 : 0x8000;
    auto cga_screen = [bytes] { return std::string(reinterpret_cast<const char*>(pc::mem_at(0xB8000u)), bytes); };
    PaletteRecord* r = pal_startup_create(mode);
    pal_current = r;
    // What the two drawings give on a screen that stays shown.
    set_mode(mode);
    vid_fill_rect(&vid_screen, 0, 0, 39, 9, 3);
    vid_fill_rect(&vid_screen, 20, 5, 59, 19, 2);
    const std::string both = cga_screen();
    set_mode(mode);
    vid_fill_rect(&vid_screen, 0, 0, 39, 9, 3);
    const std::string first = cga_screen();
    dac_fade_to(nullptr, 10, 0);
    EXPECT_EQ(vid_screen.mode, uint16_t(mode | VID_MEMORY)) << "hidden";
    EXPECT_EQ(vid_screen.pixels, vid_aux_surfaces[1]->pixels);
    const std::string blank(bytes, '\0');
    EXPECT_EQ(differs(cga_screen(), blank), "same") << "the picture is gone";
    vid_fill_rect(&vid_screen, 20, 5, 59, 19, 2);
    EXPECT_EQ(differs(cga_screen(), blank), "same") << "drawing goes off screen";
    dac_black();
    EXPECT_EQ(vid_screen.pixels, vid_aux_surfaces[1]->pixels) << "hidden once";
    pal_load_current();
    EXPECT_EQ(vid_screen.mode, uint16_t(mode));
    EXPECT_EQ(vid_screen.pixels.linear(), 0xB8000u);
    EXPECT_EQ(differs(cga_screen(), both), "same") << "shown with what was drawn meanwhile";
    EXPECT_NE(differs(cga_screen(), first), "same");
    // A fade to a record shows a hidden screen too.
    dac_black();
    dac_fade_to(r, 10, 0);
    EXPECT_EQ(vid_screen.mode, uint16_t(mode));
    EXPECT_EQ(differs(cga_screen(), both), "same");
    pal_current = nullptr;
    pal_startup_free(r);
    set_mode(3);
}

TEST_F(PaletteCga, Mode5HiddenByAFadeToBlack) {
    hidden_and_shown(5, [this](int16_t m) { set_mode(m); });
}

TEST_F(PaletteHercules, Mode7HiddenByAFadeToBlack) {
    hidden_and_shown(7, [this](int16_t m) { set_mode(m); });
}

TEST_F(PaletteCga, Mode5ColoursThroughTheDriver) {
    PaletteRecord* r = pal_startup_create(5);
    pal_current = r;
    pc::outb(0x3D9, 0x0F);
    set_mode(5);
    // Index 0 the background, index 1 palette 1 and intensity (11: bits 0
    // and 1), the table's patterns the four colours.
    EXPECT_EQ(pc::vga_state().cga_colour, 0x30);
    vid_fill_rect(&vid_screen, 0, 0, 3, 0, 1);
    EXPECT_EQ(pc::peekb(0xB8000u), 0x55);
    // Before the adapter left text mode, the colour registers are left
    // alone; the table is still set: colour 1 drawn with pattern FFFFh.
    pc::pokew(r->cga.linear() + 0, 5);
    pc::pokew(r->cga.linear() + 2, 0);
    pc::pokew(r->cga.linear() + 6, 0xFFFF);
    vid_programmed_mode = 3;
    vid_set_palette_small(r);
    EXPECT_EQ(pc::vga_state().cga_colour, 0x30);
    vid_fill_rect(&vid_screen, 0, 0, 3, 0, 1);
    EXPECT_EQ(pc::peekb(0xB8000u), 0xFF);
    vid_programmed_mode = 5;
    vid_set_palette_small(r);
    EXPECT_EQ(pc::vga_state().cga_colour, 0x05);
    // No fade on a 4-colour adapter.
    dac_target[0][1] = 40;
    EXPECT_EQ(dac_fade_step(0), 1);
    pal_current = nullptr;
    pal_startup_free(r);
    set_mode(3);
}

// The player's 640 x 400 screen as the start-up leaves it (pic256_on
// set), blacked out, the start-up palette loaded, then a bar of each of
// the 16 colours: the screenshot shows 16 colours. On the VGA they are
// the palette's, from the DAC entries mode 0Eh reads (the picture looked
// at once; its PNG hash); the EGA has no DAC and shows its attribute
// registers' colours, the load or not: 16 of them, no hash.
void sixteen_bars(const std::filesystem::path& folder, bool dac, const char* want_hash) {
    pic256_on = 1;
    display_mode = 16;
    vid_set_mode(16);
    PaletteRecord* r = pal_startup_create(16);
    ASSERT_NE(r, nullptr);
    dac_black();
    vid_set_palette(r);
    for (int16_t i = 0; i < 16; ++i) vid_fill_rect(&vid_screen, int16_t(i * 40), 0, int16_t(i * 40 + 39), 399, i);
    auto frame = std::make_unique<pc::FrameBuffer>();
    pc::render_now(*frame);
    ASSERT_EQ(frame->h.width, 640u);
    ASSERT_EQ(frame->h.height, 400u);
    std::set<std::array<uint8_t, 3>> seen;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // The bar's middle on its first and last row.
        for (uint32_t y : {0u, 399u}) {
            const uint8_t* c = frame->h.palette[frame->pixels[y * 640 + uint32_t(i) * 40 + 20]];
            const std::array<uint8_t, 3> rgb = {c[0], c[1], c[2]};
            seen.insert(rgb);
            if (dac) {
                std::array<uint8_t, 3> want;
                for (int k = 0; k < 3; ++k) {
                    const uint8_t v = pal_standard_rgb[i * 3 + k];
                    want[size_t(k)] = uint8_t((v << 2) | (v >> 4));
                }
                EXPECT_EQ(rgb, want) << "row " << y;
            }
        }
    }
    EXPECT_EQ(seen.size(), 16u) << "16 colours, none lost to black";
    pal_startup_free(r);
    if (!want_hash) return;
    const std::string path = (folder / "sixteen.png").string();
    std::string error;
    ASSERT_TRUE(pc::write_png(*frame, path.c_str(), &error)) << error;
    EXPECT_EQ(pc_test::png_hash(pc_test::read_file(path)), want_hash);
}

TEST_F(PaletteTest, TheSixteenColoursOfThe640x400ScreenAfterAPaletteLoad) {
    ASSERT_EQ(colour_count, 256);
    sixteen_bars(root, true, "d8d26444ed9f2590");
}

TEST_F(PaletteEga, TheSixteenColoursOfThe640x400ScreenAfterAPaletteLoad) {
    sixteen_bars(root, false, nullptr);
}

}  // namespace
