// The loading bay's figures and hold, by direct calls: the figure strip
// read back through a font whose glyphs spell their own codes, the
// animation's steps, the refusals (with the speaker's tone and the time
// the flashes take), the load values, the hold and crew places with
// counts from outside, and the background's unpack with its bounds.
#include "orv/hub/bay.h"

#include "orv/hub/tests/hub_fixture.h"
#include "orv/station/state.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class Bay : public hubtest::HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        // Each glyph's top row holds its character code, the rest is blank.
        tools::Bytes glyphs;
        for (int c = 32; c <= 127; ++c)
            for (int r = 0; r < 8; ++r) glyphs.push_back(r == 0 ? uint8_t(c) : 0);
        disk->put("CODES.LET", tools::build_let(8, 8, 32, 127, glyphs));
        codes_ = font_load("CODES.LET");
        panel_font = codes_;
        // NAVLD: rectangles 0..13 side by side, 16 x 16, each its own colour.
        rects_ = static_cast<RxyRect*>(mem_alloc(16 * int32_t(sizeof(RxyRect))));
        for (int16_t i = 0; i < 15; ++i) rects_[i] = {int16_t(i * 16), int16_t(i * 16 + 15), 0, 15};
        rects_[15] = {RXY_END, 0, 0, 0};
        sheet_ = memory(240, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 240; ++x) sheet_->pixels[y * 240 + x] = uint8_t(100 + x / 16);
        bay_navld = {rects_, sheet_};
        memset(&pim_state, 0, sizeof pim_state);
        pim_state.crew_items[0] = pim_state.crew_items[1] = -1;
        pim_state.capital = 100000;
        ui_save_under(BAY_SLOT_FIGURES, 0, 187, 115, 199);
    }
    void TearDown() override {
        gx_free_surface(sheet_);
        mem_free(rects_);
        bay_navld = {};
        font_free(codes_);
        panel_font = nullptr;
        HubFixture::TearDown();
    }
    // The text printed at (x, 187), n characters, in the colour.
    static std::string strip(int x, int n, uint8_t colour = 15) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            int c = 0;
            for (int b = 0; b < 8; ++b) c = c << 1 | (pixel(x + 8 * i + b, 187) == colour);
            s += char(c);
        }
        return s;
    }
    static std::string figure_a() { return strip(72, 5); }
    static std::string figure_b() { return strip(0, 6); }
    // A new game's energies, with the figures as the bay sets them up.
    static void new_game_figures() {
        pim_state.life_support = pim_state.orbit_energy = pim_state.approach_energy = 50;
        pim_state.load_total = 9 * 50 + 15 * 50 + 5 * 50;
        pim_state.launch_cost = -10 * 150;
    }
    Font* codes_ = nullptr;
    RxyRect* rects_ = nullptr;
    GxSurface* sheet_ = nullptr;
};

TEST_F(Bay, PayStepMovesAQuarterOfWhatIsLeftAndTheLastThreeAtOnce) {
    struct Case {
        int32_t value, pending, result, left;
    } cases[] = {
        {500, 0, 500, 0},       {500, 3, 497, 0},   {500, -3, 503, 0},   {500, 4, 499, 3},
        {0, 1000, -250, 750},   {0, 750, -187, 563}, {0, -1000, 250, -750}, {0, -7, 1, -6},
        {70000, 65537, 53616, 49153},
    };
    for (const Case& c : cases) {
        int32_t p = c.pending;
        EXPECT_EQ(bay_pay_step(c.value, &p), c.result) << c.value << " " << c.pending;
        EXPECT_EQ(p, c.left) << c.value << " " << c.pending;
    }
    // From 1000 the whole amount arrives, the last step 3 or fewer.
    int32_t v = 0, p = 1000, last = 0, steps = 0;
    while (p != 0) {
        const int32_t before = v;
        v = bay_pay_step(v, &p);
        last = before - v;
        ++steps;
    }
    EXPECT_EQ(v, -1000);
    EXPECT_LE(last, 3);
    EXPECT_GT(steps, 10);
}

TEST_F(Bay, FiguresOfANewGameAndOfTheEnergyButtons) {
    new_game_figures();
    bay_draw_gauges();
    EXPECT_EQ(figure_a(), "01450");
    EXPECT_EQ(figure_b(), "-15000");
    // Orbit energy up from 50 to 60.
    ASSERT_EQ(bay_apply_costs(-150, 100), 1);
    EXPECT_EQ(pim_state.load_total, 1600);
    EXPECT_EQ(pim_state.launch_cost, -1600);
    EXPECT_EQ(figure_a(), "01600");
    EXPECT_EQ(figure_b(), "-16000");
    // And down again: a refund needs no capital.
    pim_state.capital = 0;
    ASSERT_EQ(bay_apply_costs(150, -100), 1);
    EXPECT_EQ(figure_a(), "01450");
    EXPECT_EQ(figure_b(), "-15000");
}

TEST_F(Bay, RefusedChangesLeaveBothFigures) {
    struct Case {
        const char* what;
        int32_t load, cost, capital, dA, dB;
        uint8_t applied;
    } cases[] = {
        {"A to 7000 exactly", 6900, 0, 100000, -100, 0, 1},
        {"A past 7000", 6900, 0, 100000, -101, 0, 0},
        {"A to 0 exactly", 200, 0, 100000, 200, 0, 1},
        {"A below 0", 200, 0, 100000, 201, 0, 0},
        // The capital is tested against dB itself, with ten times the cost so far.
        {"the capital just bears it", 1000, -1500, 20000, 0, 5000, 1},
        {"one more than it bears", 1000, -1500, 20000, 0, 5001, 0},
        {"a refund with no capital", 1000, -1500, -5, 0, -100, 1},
    };
    for (const Case& c : cases) {
        pim_state.load_total = c.load;
        pim_state.launch_cost = c.cost;
        pim_state.capital = c.capital;
        EXPECT_EQ(bay_apply_costs(c.dA, c.dB), c.applied) << c.what;
        EXPECT_EQ(pim_state.load_total, c.applied ? c.load - c.dA : c.load) << c.what;
        EXPECT_EQ(pim_state.launch_cost, c.applied ? c.cost - c.dB : c.cost) << c.what;
        EXPECT_EQ(pim_state.capital, c.capital) << c.what;
    }
}

TEST_F(Bay, PastTheLimitBeepsAndFlashesAEightTimes) {
    pim_state.load_total = 6950;
    beep_enabled = 1;
    struct Case {
        int32_t dA, dB;
        size_t tones;
        uint64_t frames;  // vertical retraces waited for
    } cases[] = {
        {-51, 0, 1, 16},     // past the limit: one 500 Hz beep, 16 prints each after a retrace
        {7000, 0, 0, 0},     // below zero: silently
        {0, 1000000, 0, 0},  // unbearable: silently
    };
    // The delays between the prints spin for nothing here (no loops
    // calibrated), so the retraces pace what is seen: 70 a second.
    for (const Case& c : cases) {
        const uint64_t from = pc::pit_state().speaker_events;
        const uint64_t t0 = pc::now_ps();
        EXPECT_EQ(bay_apply_costs(c.dA, c.dB), 0);
        const uint64_t ms = (pc::now_ps() - t0) / 1'000'000'000ull;
        const std::vector<uint32_t> tones = tones_since(from);
        ASSERT_EQ(tones.size(), c.tones) << c.dA;
        if (c.tones) {
            EXPECT_EQ(tones[0], 1193182u / 500u);
            EXPECT_GE(ms, (c.frames - 1) * 1000 / 70);
            EXPECT_LE(ms, (c.frames + 1) * 1000 / 70);
            EXPECT_EQ(figure_a(), "06950");  // the last print in colour 15
        } else {
            EXPECT_LT(ms, 1000u / 70) << c.dA;
        }
    }
}

TEST_F(Bay, LoadValuesByKind) {
    for (int i = 0; i < 32; ++i) pim_state.sat_price[i] = int16_t(100 + i);
    for (int i = 0; i < 3; ++i) pim_state.rep_price[i] = int16_t(300 + i);
    for (int i = 0; i < 6; ++i) pim_state.exp_price[i] = int16_t(400 + i);
    struct Case {
        int16_t code;
        int32_t load;
    } cases[] = {
        {0x200, 100}, {0x21F, 131}, {0x220, 0},  {0x300, 300}, {0x302, 302}, {0x303, 0},  {0x405, 405},
        {0x406, 0},   {0x500, 1000}, {0x501, 600}, {0x502, 600}, {0x503, 4000}, {0x504, 2800}, {0x505, 0},
        {0x100, 0},   {0x600, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bay_load_value(c.code), c.load) << std::hex << c.code;
}

TEST_F(Bay, EntriesWrapIntoTheirCatalogue) {
    struct Case {
        int16_t kind, e, wrapped;
    } cases[] = {
        {2, 5, 5}, {2, 32, 0}, {2, 37, 5}, {2, -1, 31}, {3, 3, 0}, {3, 7, 1}, {3, -1, 2},
        {4, 6, 0}, {5, 5, 0}, {5, 12, 2}, {5, -1, 4}, {1, 9, 0}, {2, 32767, 31}, {2, -32768, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bay_wrap_entry(c.kind, c.e), c.wrapped) << c.kind << " " << c.e;
}

TEST_F(Bay, WhatACatalogueOffers) {
    pim_state.month = 11;
    pim_state.year = 1999;
    struct Due {
        int16_t month, year;
        uint8_t offered;
    } dues[] = {
        {11, 1999, 1}, {3, 2000, 1}, {4, 2000, 0}, {10, 1999, 0}, {12, 1998, 0}, {1, 2000, 1},
    };
    for (const Due& d : dues) {
        pim_state.launch_month[7] = d.month;
        pim_state.launch_year[7] = d.year;
        EXPECT_EQ(bay_entry_available(2, 7), d.offered) << d.month << "/" << d.year;
    }
    // In the hold, the cargo or the used items: skipped; counts from a
    // saved game read no further than their arrays.
    pim_state.launch_month[7] = 12;
    pim_state.launch_year[7] = 1999;
    struct Where {
        const char* what;
        int16_t kind, e;
        int16_t* list;
        int16_t* count;
        int16_t at;
        uint8_t offered;
    } wheres[] = {
        {"contract in the hold", 2, 7, pim_state.hold_items, &pim_state.hold_count, 3, 0},
        {"spare part in the cargo", 3, 1, pim_state.cargo, &pim_state.cargo_slots, 15, 0},
        {"experiment used", 4, 5, pim_state.used_items, &pim_state.used_count, 127, 0},
        {"station module in the hold", 5, 2, pim_state.hold_items, &pim_state.hold_count, 0, 1},
        {"spare part in the hold's last place", 3, 1, pim_state.hold_items, &pim_state.hold_count, 7, 0},
    };
    for (const Where& w : wheres) {
        memset(pim_state.hold_items, 0, sizeof pim_state.hold_items);
        memset(pim_state.cargo, 0, sizeof pim_state.cargo);
        memset(pim_state.used_items, 0, sizeof pim_state.used_items);
        pim_state.hold_count = pim_state.cargo_slots = pim_state.used_count = 0;
        EXPECT_EQ(bay_entry_available(w.kind, w.e), 1) << w.what;
        w.list[w.at] = int16_t(w.kind * 256 + w.e);
        *w.count = 30000;  // clamped to the array
        EXPECT_EQ(bay_entry_available(w.kind, w.e), w.offered) << w.what;
        *w.count = int16_t(w.at + 1);
        EXPECT_EQ(bay_entry_available(w.kind, w.e), w.offered) << w.what;
        *w.count = w.at;  // the entry just past the count is not looked at
        EXPECT_EQ(bay_entry_available(w.kind, w.e), 1) << w.what;
    }
    EXPECT_EQ(bay_entry_available(1, 0), 1);
}

TEST_F(Bay, HoldAndCrewPlacesFillInOrderAndKeepToTheirArrays) {
    GxSurface* picture = bay_cut_picture(2);
    ASSERT_EQ(picture->width, 16);
    EXPECT_EQ(picture->pixels[0], 102);
    for (int16_t i = 0; i < 9; ++i) bay_add_cargo(picture, int16_t(0x200 + i));
    EXPECT_EQ(pim_state.hold_count, 8);
    EXPECT_EQ(pim_state.hold_items[7], 0x207);
    EXPECT_EQ(pixel(54, 123), 102);  // place 7
    EXPECT_EQ(pixel(34, 89), 102);   // place 1
    bay_add_extra(3);
    bay_add_extra(4);
    bay_add_extra(3);
    EXPECT_EQ(pim_state.crew_count, 2);
    EXPECT_EQ(pim_state.crew_items[0], 3);
    EXPECT_EQ(pim_state.crew_items[1], 4);
    EXPECT_EQ(pixel(32, 48), 106);
    EXPECT_EQ(pixel(56, 48), 108);
    // Counts from a saved game beyond the arrays write nothing anywhere.
    pim_state.hold_count = 40;
    pim_state.crew_count = 9;
    const PimState before = pim_state;
    bay_add_cargo(picture, 0x300);
    bay_add_extra(4);
    EXPECT_EQ(memcmp(&before, &pim_state, sizeof before), 0);
    bay_draw_cargo();  // draws the eight places, reads no further
    gx_free_surface(picture);
    // The hold drawn again: each item's picture by its kind.
    paint_screen();
    pim_state.hold_items[0] = 0x503;
    pim_state.crew_items[1] = -1;
    bay_draw_cargo();
    EXPECT_EQ(pixel(34, 72), 105);
    EXPECT_EQ(pixel(34, 89), 102);
    EXPECT_EQ(pixel(32, 48), 106);
    EXPECT_EQ(changed_in(56, 48, 71, 63), "");
}

TEST_F(Bay, UnloadingMovesTheLastItemAndFreesTheLastCrewPlace) {
    ui_save_under(BAY_SLOT_HOLD, 29, 40, 76, 142);
    for (int i = 0; i < 3; ++i) pim_state.rep_price[i] = int16_t(200 + i);
    for (int i = 0; i < 6; ++i) pim_state.exp_price[i] = int16_t(300 + i);
    for (int i = 0; i < 32; ++i) pim_state.sat_price[i] = int16_t(100 + i);
    struct Case {
        const char* what;
        int16_t crew_count;
        int16_t crew0, crew1;
        int16_t place;
        int16_t crew_after, crew0_after, crew1_after;
        int32_t load_after;
    } cases[] = {
        // Hold: a satellite, a spare part, a satellite, an experiment, a module.
        {"a satellite", 2, 3, 4, 2, 2, 3, 4, 5000 - 102},
        {"a spare part", 2, 3, 4, 1, 1, 3, -1, 5000 - 201},
        {"an experiment", 1, 3, -1, 3, 0, -1, -1, 5000 - 303},
        {"an experiment, no crew place taken", 0, -1, -1, 3, 0, -1, -1, 5000 - 303},
        {"the last item", 2, 3, 4, 4, 2, 3, 4, 5000 - 1000},
    };
    for (const Case& c : cases) {
        const int16_t hold[5] = {0x200, 0x301, 0x202, 0x403, 0x500};
        memcpy(pim_state.hold_items, hold, sizeof hold);
        pim_state.hold_count = 5;
        pim_state.crew_count = c.crew_count;
        pim_state.crew_items[0] = c.crew0;
        pim_state.crew_items[1] = c.crew1;
        pim_state.load_total = 5000;
        bay_draw_cargo();
        ASSERT_EQ(pixel(54, 72), 105);
        bay_unload_item(c.place);
        EXPECT_EQ(pim_state.hold_count, 4) << c.what;
        for (int16_t i = 0; i < 4; ++i) {
            if (i == c.place) {
                EXPECT_EQ(pim_state.hold_items[i], 0x500) << c.what;
            } else {
                EXPECT_EQ(pim_state.hold_items[i], hold[i]) << c.what << " " << i;
            }
        }
        EXPECT_EQ(pim_state.crew_count, c.crew_after) << c.what;
        EXPECT_EQ(pim_state.crew_items[0], c.crew0_after) << c.what;
        EXPECT_EQ(pim_state.crew_items[1], c.crew1_after) << c.what;
        EXPECT_EQ(pim_state.load_total, c.load_after) << c.what;
        // The hold drawn again: place 4 emptied (back to the saved image).
        EXPECT_EQ(changed_in(54, 72, 69, 87), "") << c.what;
    }
    // A place past the items unloads nothing.
    const PimState before = pim_state;
    bay_unload_item(4);
    bay_unload_item(-1);
    EXPECT_EQ(memcmp(&before, &pim_state, sizeof before), 0);
}

TEST_F(Bay, BackgroundUnpacksToThePictureAndNoFurther) {
    tools::Bytes picture(64000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i * 7 + i / 320) % 251);
    GxSurface* s = memory(320, 200);
    disk->put("BACKFI.CCC", tools::build_ccc(picture));
    ASSERT_FALSE(libtest::Disk::run([&] { bay_unpack_background(s); }).fatal());
    EXPECT_EQ(memcmp(s->pixels, picture.data(), 64000), 0);
    // A longer picture stops at 64,000 bytes.
    tools::Bytes longer = picture;
    longer.resize(70000, 9);
    disk->put("BACKFI.CCC", tools::build_ccc(longer));
    GxSurface* big = memory(320, 220, 33);
    ASSERT_FALSE(libtest::Disk::run([&] { bay_unpack_background(big); }).fatal());
    EXPECT_EQ(memcmp(big->pixels, picture.data(), 64000), 0);
    EXPECT_EQ(big->pixels[64000], 33);
    // Short streams are fatal with the name, the file given back.
    const int32_t free_before = mem_total_free_main();
    for (size_t cut : {size_t(0), size_t(20), size_t(28), size_t(1000)}) {
        tools::Bytes file = tools::build_ccc(picture);
        file.resize(cut);
        disk->put("BACKFI.CCC", file);
        const libtest::Outcome o = libtest::Disk::run([&] { bay_unpack_background(s); });
        EXPECT_TRUE(o.fatal()) << cut;
        EXPECT_NE(o.text.find("BACKFI.CCC"), std::string::npos) << cut << " " << o.text;
        EXPECT_EQ(mem_total_free_main(), free_before) << cut;
    }
    gx_free_surface(big);
    gx_free_surface(s);
}

TEST_F(Bay, BannerMeetsInTheMiddleAStepARetrace) {
    struct Case {
        uint8_t fast;
        uint64_t frames;  // (61 + 198) / step, rounded up
        int last;         // the last step's p: its rows stay beside the banner
    } cases[] = {{0, 33, 58}, {1, 130, 60}};
    for (const Case& c : cases) {
        paint_screen();
        fast_cpu = c.fast;
        const int16_t surfaces = gx_surface_count;
        const uint64_t t0 = pc::now_ps();
        bay_loading_banner();
        const uint64_t ms = (pc::now_ps() - t0) / 1'000'000'000ull;
        EXPECT_GE(ms, (c.frames - 1) * 1000 / 70) << int(c.fast);
        EXPECT_LE(ms, (c.frames + 1) * 1000 / 70) << int(c.fast);
        EXPECT_EQ(gx_surface_count, surfaces);
        // The frame in colour 15, its inside 0 but for the text in colour 1.
        for (int x = 61; x <= 258; ++x) {
            EXPECT_EQ(pixel(x, 93), 15) << x;
            EXPECT_EQ(pixel(x, 106), 15) << x;
        }
        for (int y = 93; y <= 106; ++y) {
            EXPECT_EQ(pixel(61, y), 15) << y;
            EXPECT_EQ(pixel(258, y), 15) << y;
        }
        EXPECT_EQ(pixel(62, 94), 0);
        std::string text;
        for (int i = 0; i < 24; ++i) {
            int ch = 0;
            for (int b = 0; b < 8; ++b) ch = ch << 1 | (pixel(64 + 8 * i + b, 96) == 1);
            text += char(ch);
        }
        EXPECT_EQ(text, "Please Wait...Loading...");
        // The last step's rows reach p on the left (even rows) and
        // 122 - p + 197 on the right (odd rows); past them the band is as
        // it was, and so are the rows above and below.
        EXPECT_EQ(pixel(c.last, 93), 15);
        EXPECT_EQ(pixel(122 - c.last + 197, 94), 15);
        EXPECT_EQ(changed_in(0, 93, c.last - 1, 106), "");
        EXPECT_EQ(changed_in(122 - c.last + 198, 93, 319, 106), "");
        EXPECT_EQ(changed_in(0, 0, 319, 92), "");
        EXPECT_EQ(changed_in(0, 107, 319, 199), "");
    }
}

}  // namespace
