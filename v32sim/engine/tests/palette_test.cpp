// Palettes from our writer through the 256-colour driver: the "PAL:AMG:"
// fallback converted in place, the DAC loaded (read back at its ports),
// the table of nine with the working palette beside it, the names pal_load
// builds by picture, video mode and campaign, the panel palette copied
// only into a palette that loaded, and the colour-cycling ranges.
#include "video_fixture.h"

#include "tools/v32sim/picture_writer.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/files/exchange.h"
#include "pc/core/bus.h"

#include <array>

namespace {

using tools::Bytes;

// 768 bytes of 6-bit RGB from a seed.
Bytes rgb_from(uint8_t seed) {
    Bytes b(768);
    // The first byte is the seed itself when that is below 64, so p[0] tells which file was
    // loaded. The mask keeps the values within the DAC's six bits: with seed 5, byte 96 is 5 + 480
    // + 32 = 517, which leaves 5.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((seed + i * 5 + i / 3) & 0x3F);
    return b;
}

// The 32 words of a 32-colour palette, the first one given.
Bytes amg_words(uint16_t first) {
    Bytes b;
    for (int i = 0; i < 32; ++i) {
        // Red, green and blue take a nibble each and the top nibble stays clear: entry 1 is 0x123,
        // entry 15 is 0x110D before the mask and 0x10D after it.
        const uint16_t w = i == 0 ? first : uint16_t((i * 0x123) & 0x0FFF);
        // Low byte first, as the PC stores a word.
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

Bytes palette(const std::string& tag, const Bytes& data) {
    std::string error;
    Bytes f = tools::palette_file(tag, data, &error);
    // An EXPECT does not return, so after a failure here the caller goes on with an empty file and
    // fails again at its load.
    EXPECT_FALSE(f.empty()) << error;
    return f;
}

std::array<uint8_t, 3> dac(uint8_t index) {
    pc::outb(0x3C7, index);
    // Port 0x3C7 takes the index to read, then three reads of 0x3C9 give red, green and blue in
    // turn. A braced list is evaluated left to right, so the components cannot change places;
    // function arguments would not promise that.
    return {pc::inb(0x3C9), pc::inb(0x3C9), pc::inb(0x3C9)};
}

// Gives the tests a started driver and no panel hook. The hook is a global, so it is cleared on
// both sides of a test; one left set would write into palettes that later tests load.
class Palettes : public v32test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on mode
        // 8.
        ASSERT_EQ(start(), 8);
        panel_copy_palette_hook = nullptr;
    }
    void TearDown() override {
        panel_copy_palette_hook = nullptr;
        VideoTest::TearDown();
    }
    static int loaded() {
        int n = 0;
        // Starts at 1 because entry 0 is the working palette, which gr_set_palette makes and no
        // load fills.
        for (int k = 1; k < GR_PALETTES; ++k) n += gr_palettes[k] != nullptr;
        return n;
    }
};

TEST_F(Palettes, OnlyAnAmgPaletteIsConvertedOnA256ColourAdapter) {
    put("GAME/amg.pal", palette("AMG", amg_words(0x0F80)));
    // Measured before the load, so the drop after it and the return after the free both belong to
    // this palette's block.
    const uint16_t dos = pc::dos::largest_block();
    uint8_t* p = gr_load_palette("amg.pal");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(pc::in_image(p)) << "a DOS block";
    EXPECT_LT(pc::dos::largest_block(), dos);
    EXPECT_EQ(gr_palettes[1], p);
    // 0x0F80 has the nibbles 15, 8 and 0, and times 4 they give 60, 32 and 0. Full intensity thus
    // comes out as 60, not 63.
    EXPECT_EQ(p[0], 60);
    EXPECT_EQ(p[1], 32);
    EXPECT_EQ(p[2], 0);
    for (int i = 1; i < 32; ++i) {
        const uint16_t w = uint16_t((i * 0x123) & 0x0FFF);
        EXPECT_EQ(p[3 * i], ((w >> 8) & 15) * 4) << i;
        EXPECT_EQ(p[3 * i + 1], ((w >> 4) & 15) * 4) << i;
        EXPECT_EQ(p[3 * i + 2], (w & 15) * 4) << i;
    }
    int lit = 0;
    // The 64 bytes of words grow to 96 bytes of RGB in the same block. Bytes 96 to 767 have no
    // source colour and must be zero, or stray data would show as colours 32 to 255.
    for (int i = 96; i < 768; ++i) lit += p[i] != 0;
    EXPECT_EQ(lit, 0) << "224 black entries";
    gr_free_palette(p);
    EXPECT_EQ(pc::dos::largest_block(), dos);
    EXPECT_EQ(gr_palettes[1], nullptr);
}

TEST_F(Palettes, WhichChunkIsLoaded) {
    // The mode's own chunk before the fallback; the fallback only on a
    // 256-colour adapter; nothing from a file without either.
    const Bytes vga = rgb_from(9);
    // The AMG chunk stands first in the file, so taking whichever comes first would give 60 from
    // 0x0FFF instead of the 9 that starts the VGA data.
    const Bytes both = tools::build_chunk_file({tools::chunk_container(
        "PAL:", {tools::chunk_leaf("AMG:", tools::amiga_palette_payload(amg_words(0x0FFF))),
                 tools::chunk_leaf("VGA:", tools::palette_payload(vga))})});
    put("GAME/both.pal", both);
    put("GAME/amg.pal", palette("AMG", amg_words(0x0F80)));
    put("GAME/ega.pal", palette("EGA", rgb_from(3)));
    struct Case {
        const char* label;
        const char* file;
        uint8_t colour256;
        int first;  // the first byte, -1: null
    } cases[] = {
        {"the VGA chunk before the AMG one", "both.pal", 1, vga[0]},
        {"the AMG one without 256 colours", "amg.pal", 0, -1},
        {"no chunk of the mode", "ega.pal", 1, -1},
        {"a missing file", "none.pal", 1, -1},
    };
    for (const Case& c : cases) {
        draw_state.colour256 = c.colour256;
        uint8_t* p = gr_load_palette(c.file);
        if (c.first < 0) {
            EXPECT_EQ(p, nullptr) << c.label;
        } else {
            ASSERT_NE(p, nullptr) << c.label;
            EXPECT_EQ(p[0], c.first) << c.label;
            // Compares with the VGA bytes because the one case that loads takes that chunk; a new
            // case loading something else needs its own data here.
            EXPECT_EQ(0, std::memcmp(p, vga.data(), 768)) << c.label;
        }
        // Null in three of the four cases, so the free has to accept null.
        gr_free_palette(p);
    }
    draw_state.colour256 = 1;
    EXPECT_EQ(loaded(), 0);
}

TEST_F(Palettes, TheWritersPaletteReachesTheDacUnchanged) {
    const Bytes rgb = rgb_from(17);
    put("GAME/pic.pal", palette("VGA", rgb));
    EXPECT_EQ(gr_palettes[0], nullptr);
    uint8_t* p = gr_load_palette("pic.pal");
    ASSERT_NE(p, nullptr);
    // Measured after the load, so the drop checked below comes from the working palette and not
    // from the file's block.
    const uint16_t dos = pc::dos::largest_block();
    EXPECT_EQ(gr_set_palette(p), p);
    EXPECT_EQ(gr_current_palette, p);
    ASSERT_NE(gr_palettes[0], nullptr) << "the working palette, made on the first set";
    EXPECT_LT(pc::dos::largest_block(), dos);
    for (int i = 0; i < 256; ++i) {
        const auto c = dac(uint8_t(i));
        EXPECT_EQ(c[0], rgb[3 * i]) << i;
        EXPECT_EQ(c[1], rgb[3 * i + 1]) << i;
        EXPECT_EQ(c[2], rgb[3 * i + 2]) << i;
    }
    // Null: the current palette, the DAC as it was.
    pc::outb(0x3C8, 7);
    for (int k = 0; k < 3; ++k) pc::outb(0x3C9, 1);
    EXPECT_EQ(gr_set_palette(nullptr), p);
    EXPECT_EQ(dac(7)[0], 1);
    // The working palette is made once.
    uint8_t* work = gr_palettes[0];
    gr_set_palette(p);
    EXPECT_EQ(gr_palettes[0], work);
    gr_free_palette(p);
    EXPECT_EQ(gr_current_palette, nullptr) << "no pointer into a block given back";
    EXPECT_EQ(gr_set_palette(nullptr), nullptr);
}

TEST_F(Palettes, NineInTheTableAndOneFreedMakesRoom) {
    put("GAME/pic.pal", palette("VGA", rgb_from(1)));
    uint8_t* p[GR_PALETTES] = {};
    // Loads begin at entry 1 although no palette has been set yet: entry 0 stays reserved.
    for (int k = 1; k < GR_PALETTES; ++k) {
        p[k] = gr_load_palette("pic.pal");
        ASSERT_NE(p[k], nullptr) << k;
        EXPECT_EQ(gr_palettes[k], p[k]) << "the lowest free entry";
    }
    const uint16_t dos = pc::dos::largest_block();
    EXPECT_EQ(gr_load_palette("pic.pal"), nullptr) << "the tenth";
    EXPECT_EQ(pc::dos::largest_block(), dos) << "nothing taken for it";
    // With the other eight held, entry 4 is the one place left, so the next load must find a gap
    // in the middle of the table.
    gr_free_palette(p[4]);
    EXPECT_EQ(gr_palettes[4], nullptr);
    uint8_t* again = gr_load_palette("pic.pal");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(gr_palettes[4], again);
    // A pointer held by two entries: both are cleared.
    gr_palettes[6] = gr_palettes[2];
    gr_free_palette(gr_palettes[2]);
    EXPECT_EQ(gr_palettes[2], nullptr);
    EXPECT_EQ(gr_palettes[6], nullptr);
    gr_free_palette(nullptr);
    // Nine loaded, less entries 2 and 6.
    EXPECT_EQ(loaded(), 7);
    for (int k = 1; k < GR_PALETTES; ++k) gr_free_palette(gr_palettes[k]);
    EXPECT_EQ(loaded(), 0);
}

TEST_F(Palettes, PalLoadNamesTheFileByPictureModeAndCampaign) {
    struct Case {
        int16_t picture;
        uint8_t code;
        uint8_t campaign;
        const char* file;
        const char* tag;
    } cases[] = {
        {0, 8, 1, "eBR256.PAL", "VGA"},   {0, 8, 3, "dBR256.PAL", "VGA"},  {1, 8, 2, "eCP256.PAL", "VGA"},
        {2, 5, 1, "eDBRF256.PAL", "VGA"}, {3, 8, 3, "dCRAM256.PAL", "VGA"}, {4, 9, 1, "eWLD256.PAL", "VGA"},
        {4, 10, 3, "dWLD256.PAL", "VGA"}, {0, 2, 3, "part16.PAL", "EGA"},   {3, 3, 1, "part16.PAL", "EGA"},
        {1, 11, 1, "eCP16.PAL", "EGA"},   {2, 12, 3, "dDBRF16.PAL", "EGA"}, {0, 13, 1, "eBR16.PAL", "EGA"},
        {0, 1, 1, "eBR4.PAL", "CGA"},     {1, 4, 3, "dCP4.PAL", "CGA"},
    };
    // Each case's file, its first colour (the case's number, the first
    // case of a name) telling it from the others; the names pal_load must
    // not use are there too, with colour 60.
    for (const Case& c : cases) {
        // Swaps the first letter: eBR256.PAL gives dBR256.PAL, part16.PAL gives dart16.PAL. Some
        // results are themselves the file of another case, so this loop must run before the one
        // that puts the right contents over them.
        std::string other = c.file;
        other[0] = other[0] == 'd' ? 'e' : 'd';
        put("GAME/" + other, palette(c.tag, rgb_from(60)));
    }
    auto seed = [&](const char* file) {
        // part16.PAL stands at indexes 7 and 8 and gets 8 both times, so its second put writes the
        // same bytes. The seeds run from 1 to 14 and never meet the 60 of the wrong names.
        for (size_t i = 0; i < std::size(cases); ++i)
            if (std::string(cases[i].file) == file) return uint8_t(i + 1);
        return uint8_t(0);
    };
    for (const Case& c : cases) put(std::string("GAME/") + c.file, palette(c.tag, rgb_from(seed(c.file))));
    for (const Case& c : cases) {
        // The mode decides both the name and the chunk looked for. Campaigns 1 and 2 give the
        // letter e and 3 gives d, but codes 2 and 3 take part16.PAL whatever the campaign.
        draw_state.video_mode = c.code;
        control_prefs.campaign = c.campaign;
        uint8_t* p = pal_load(c.picture);
        ASSERT_NE(p, nullptr) << c.file;
        EXPECT_EQ(p[0], seed(c.file)) << c.file;
        gr_free_palette(p);
    }
    draw_state.video_mode = 8;
    control_prefs.campaign = 1;
    // The neighbours of the valid pictures, 0 to 4.
    for (int16_t n : {-1, 5}) EXPECT_EQ(pal_load(n), nullptr) << n;
    // The first loop made eCRAM256.PAL out of dCRAM256.PAL, so null here also shows that campaign
    // 1 does not ask for that name.
    EXPECT_EQ(pal_load(3), nullptr) << "SCRAM256.PAL is missing";
    EXPECT_EQ(loaded(), 0);
}

TEST_F(Palettes, ThePanelPaletteGoesOnlyIntoALoadedPalette) {
    // Static because a lambda must capture nothing to become a plain function pointer. Statics
    // outlive the test body, hence the reset below.
    static int calls;
    static uint8_t* last;
    calls = 0;
    last = nullptr;
    panel_copy_palette_hook = [](uint8_t* p) -> uint8_t* {
        ++calls;
        last = p;
        // 96 bytes are the first 32 colours.
        std::memset(p, 0x2A, 96);
        return p;
    };
    put("GAME/eBR256.PAL", palette("VGA", rgb_from(5)));
    put("GAME/part16.PAL", palette("EGA", rgb_from(5)));
    struct Case {
        const char* label;
        uint8_t code;
        int16_t picture;
        bool copied;
    } cases[] = {
        {"code 8", 8, 0, true},           {"code 2", 2, 0, true},        {"code 3", 3, 2, true},
        {"code 5 takes none", 5, 0, false}, {"missing in code 8", 8, 1, false}, {"code 9 takes none", 9, 0, false},
    };
    for (const Case& c : cases) {
        calls = 0;
        draw_state.video_mode = c.code;
        uint8_t* p = pal_load(c.picture);
        // In the missing case the palette is null and the hook would write through it, so the hook
        // must not be called at all.
        EXPECT_EQ(calls, c.copied ? 1 : 0) << c.label;
        if (c.copied) {
            ASSERT_NE(p, nullptr) << c.label;
            EXPECT_EQ(last, p) << c.label;
            // The file has 63 at byte 95 and 5 at byte 96, both different from the hook's 0x2A, so
            // the two checks fix the exact end of the copy.
            EXPECT_EQ(p[95], 0x2A) << c.label;
            EXPECT_EQ(p[96], rgb_from(5)[96]) << c.label << ": the rest is the file's";
        }
        gr_free_palette(p);
    }
    // Without the panel graphics nothing is copied.
    panel_copy_palette_hook = nullptr;
    draw_state.video_mode = 8;
    uint8_t* p = pal_load(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], rgb_from(5)[0]);
    gr_free_palette(p);
}

TEST_F(Palettes, EntriesLoadTheDacAndAreRemembered) {
    const Bytes rgb = rgb_from(33);
    const auto before = dac(23);
    gr_palette_entry(20, 3, rgb.data());
    // The caller's own address is remembered, not a copy of the colours.
    EXPECT_EQ(gr_dac_source, rgb.data());
    EXPECT_EQ(gr_dac_count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dac(uint8_t(20 + i))[1], rgb[3 * i + 1]) << i;
    EXPECT_EQ(dac(23), before) << "only count entries";
}

TEST_F(Palettes, CycleRangesRotateFromTheBase) {
    put("GAME/pic.pal", palette("VGA", rgb_from(1)));
    uint8_t* p = gr_load_palette("pic.pal");
    gr_set_palette(p);
    uint8_t* work = gr_palettes[0];
    ASSERT_NE(work, nullptr);
    // The working palette has two halves of 768 bytes: the colours shown, then the base that the
    // ranges rotate from. Red is the colour's number modulo 64, so it tells which base colour is
    // shown.
    for (int i = 0; i < 256; ++i) work[768 + 3 * i] = uint8_t(i & 0x3F), work[768 + 3 * i + 1] = uint8_t(i >> 2);
    gr_palette_entry(0, 256, work);
    struct Case {
        int16_t first, count, shift;
        // Colour first + i shows base colour first + (i + shift) mod count. A shift of 6 over 4
        // colours acts as 2, so colour 10 shows 12; a shift of -1 makes it show 13.
        int shows[4];  // what colours first .. first + 3 show, of the base
    } cases[] = {
        {10, 4, 1, {11, 12, 13, 10}},
        {10, 4, -1, {13, 10, 11, 12}},
        {10, 4, 6, {12, 13, 10, 11}},
        {10, 4, 0, {10, 11, 12, 13}},
    };
    // Every case starts again from the base. If rotations added up, the shift of -1 after the
    // shift of 1 would give 10, 11, 12, 13 and not 13, 10, 11, 12.
    for (const Case& c : cases) {
        // A negative first colour empties the list. Without this the second case would return 2,
        // the number of ranges held, and overlap the first.
        gr_add_cycle_range(-1, 0, 0);
        ASSERT_EQ(gr_add_cycle_range(c.first, c.count, c.shift), 1);
        gr_apply_cycle_ranges();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dac(uint8_t(c.first + i))[0], c.shows[i] & 0x3F) << c.shift << " " << i;
            EXPECT_EQ(work[3 * (c.first + i)], c.shows[i] & 0x3F) << "the working half";
        }
        EXPECT_EQ(dac(9)[0], 9) << "outside the range";
        EXPECT_EQ(dac(14)[0], 14);
    }
    // Two ranges at once.
    gr_add_cycle_range(-1, 0, 0);
    gr_add_cycle_range(0, 2, 1);
    EXPECT_EQ(gr_add_cycle_range(100, 3, 2), 2);
    gr_apply_cycle_ranges();
    EXPECT_EQ(dac(0)[0], 1);
    EXPECT_EQ(dac(1)[0], 0);
    // The range covers 100 to 102, and base colour 102 has red 102 - 64 = 38.
    EXPECT_EQ(dac(100)[0], 102 & 0x3F);
    gr_free_palette(p);
}

TEST_F(Palettes, WhatACycleRangeRefuses) {
    gr_add_cycle_range(-1, 0, 0);
    for (int i = 0; i < GR_CYCLE_RANGES; ++i) EXPECT_EQ(gr_add_cycle_range(int16_t(i * 10), 5, 1), i + 1);
    // Colours 200 to 204 would be valid by themselves, so the full list is the reason for the 0.
    EXPECT_EQ(gr_add_cycle_range(200, 5, 1), 0) << "a tenth";
    EXPECT_EQ(gr_add_cycle_range(-3, 5, 1), 0) << "a negative first colour clears";
    EXPECT_EQ(gr_cycle_count, 0);
    struct Case {
        const char* label;
        int16_t first, count;
        uint8_t colour256;
    } cases[] = {
        {"a count of 1", 5, 1, 1},
        {"a count of 0", 5, 0, 1},
        {"past colour 255", 250, 7, 1},
        {"not 256 colours", 5, 4, 0},
    };
    for (const Case& c : cases) {
        draw_state.colour256 = c.colour256;
        // A range needs two colours or more and must end by 255: 250 with 7 would reach 256. The
        // last case has a good range and fails on the adapter alone.
        EXPECT_EQ(gr_add_cycle_range(c.first, c.count, 1), 0) << c.label;
    }
    draw_state.colour256 = 1;
    // 252 + 4 - 1 is exactly 255. The result of 1 also shows that none of the refused ranges was
    // stored.
    EXPECT_EQ(gr_add_cycle_range(252, 4, 1), 1) << "up to colour 255";
    // Without a working palette, or on another adapter, nothing happens.
    gr_apply_cycle_ranges();
    draw_state.colour256 = 0;
    uint8_t rgb[768] = {};
    gr_palette_entry(0, 256, rgb);
    gr_apply_cycle_ranges();
    draw_state.colour256 = 1;
}

}  // namespace
