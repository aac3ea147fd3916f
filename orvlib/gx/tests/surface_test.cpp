// Surfaces: creation by type and flags, the count and the screen
// descriptor, the clipping of blits and fills at every edge, put pixel,
// the dispatch by adapter type (CGA, Hercules and EGA draw nothing), the
// mode set, the screen gx_init makes and gxclose frees, the leak check.
#include "gx_fixture.h"

#include "pc/core/bus.h"
#include "pc/video/render.h"

#include <filesystem>
#include <fstream>

namespace {

using gxtest::GxFixture;
namespace fs = std::filesystem;

// Checks surfaces and the calls that draw on them by comparing pixels, the count of surfaces alive
// and the blocks on the first heap with values worked out by hand. The clipping tests walk tables
// of cases: set the pixels to a known colour, make one call, then look at the whole surface, so a
// stray pixel shows as well as a missing one. The surface count, the screen descriptor, the
// configuration and the transparent colour are global, so the order of set, call and free matters.
// The later tests read the adapter's memory and its rendered frame, and the last one runs start
// and shutdown under exit_status.
class GxSurfaces : public GxFixture {};

TEST_F(GxSurfaces, CreationRecordsWidthPlanesTypeAndPlaneSize) {
    // Planar widths are raised to a multiple of 8 and 128 is added to the type. EGA 13 x 10
    // becomes 16 wide: 2 bytes a row, 20 bytes a plane, 80 for four planes, and a mask is a fifth
    // plane, 100 in all. For VGA the mask only sets bit 80h of planes and the size stays 13 * 10 =
    // 130.
    struct Case {
        const char* label;
        int16_t type, width, height, flags;
        uint16_t width_out;
        uint8_t planes;
        uint16_t type_out, plane_size;
        uint32_t size;
    } cases[] = {
        {"CGA width 13 raised to 16", 5, 13, 10, 0, 16, 4, 133, 0, 40},
        {"Hercules with a mask", 7, 13, 10, GX_WITH_MASK, 16, 0x84, 135, 40, 80},
        {"EGA width 13 raised to 16", 13, 13, 10, 0, 16, 4, 141, 20, 80},
        {"EGA with a mask", 13, 16, 10, GX_WITH_MASK, 16, 0x84, 141, 20, 100},
        {"640 x 350 recorded as EGA", 16, 20, 4, 0, 24, 4, 141, 12, 48},
        {"VGA width 13 kept", 19, 13, 10, 0, 13, 1, 147, 0, 130},
        {"VGA mask adds nothing", 19, 13, 10, GX_WITH_MASK, 13, 0x81, 147, 0, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The size is asked for with the width already raised and covers the pixels alone, without
        // the record in front of them.
        EXPECT_EQ(gx_surface_size(c.width_out, c.height, c.flags & GX_WITH_MASK, c.type), c.size);
        // Taken before the creation, so that the record and its pixels can be shown to cost
        // exactly one heap block and to give it back.
        int16_t blocks = mem_heaps[0].count;
        GxSurface* s = gx_create_surface(c.type, c.width, c.height, c.flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.width_out);
        EXPECT_EQ(s->height, uint16_t(c.height));
        EXPECT_EQ(s->planes, c.planes);
        EXPECT_EQ(s->type, c.type_out);
        EXPECT_EQ(s->plane_size, c.plane_size);
        // The pixels follow the record in the same block.
        EXPECT_EQ(static_cast<uint8_t*>(s->pixels), reinterpret_cast<uint8_t*>(s + 1));
        EXPECT_EQ(mem_heaps[0].count, blocks + 1);
        EXPECT_EQ(gx_surface_count, 1);
        gx_free_surface(s);
        EXPECT_EQ(gx_surface_count, 0);
        EXPECT_EQ(mem_heaps[0].count, blocks);
    }
}

// The descriptor stands for the adapter's own memory, so opening it leaves the count of surfaces
// at 0. Asking for it through GX_RETURN_SCREEN does raise the count, and the matching free lowers
// it again.
TEST_F(GxSurfaces, ScreenDescriptorIsNotCountedAndReturnScreenIsCountedOnly) {
    gx_screen_open(false);
    ASSERT_NE(gx_screen, nullptr);
    EXPECT_EQ(gx_surface_count, 0);
    EXPECT_EQ(gx_screen->type, 19);
    EXPECT_EQ(gx_screen->planes, 1);
    EXPECT_EQ(static_cast<uint8_t*>(gx_screen->pixels), pc::mem_at(0xA0000));
    EXPECT_EQ(gx_screen_width, 320);
    EXPECT_EQ(gx_screen_height, 200);
    // This count already includes the descriptor's own block, which is why the last check of the
    // test expects one less.
    int16_t blocks = mem_heaps[0].count;
    GxSurface* s = gx_create_surface(19, 320, 200, GX_RETURN_SCREEN);
    EXPECT_EQ(s, gx_screen);
    EXPECT_EQ(gx_surface_count, 1);
    // Freeing the returned screen only undoes the count: the heap keeps its blocks, and the
    // descriptor must still be usable, as the reads of its width and pixels show.
    gx_free_surface(s);
    EXPECT_EQ(gx_surface_count, 0);
    EXPECT_EQ(mem_heaps[0].count, blocks);
    EXPECT_EQ(gx_screen->width, 320);
    EXPECT_EQ(static_cast<uint8_t*>(gx_screen->pixels), pc::mem_at(0xA0000));
    // CGA and Hercules screens are at B800h.
    gx_create_surface(5, 320, 200, GX_SCREEN_DESCRIPTOR);
    EXPECT_EQ(static_cast<uint8_t*>(gx_screen->pixels), pc::mem_at(0xB8000));
    EXPECT_EQ(gx_screen->planes, 4);
    gx_screen_close();
    EXPECT_EQ(gx_screen, nullptr);
    // Opening for VGA and then making the type 5 descriptor leaves a single block to free, so the
    // second one does not pile up on the first.
    EXPECT_EQ(mem_heaps[0].count, blocks - 1);
}

TEST_F(GxSurfaces, AFailedAllocationIsNoSurfaceAlive) {
    // With this flag a failed allocation comes back as null, which is what ends the loop below
    // once the heap is full.
    lib_config.lib_flags |= LIB_RETURN_FAILURES;
    std::vector<GxSurface*> held;
    GxSurface* s;
    while ((s = gx_create_surface(19, 320, 200, 0)) != nullptr) held.push_back(s);
    // The last call made no surface, so the count must match the surfaces held and not the calls
    // made.
    EXPECT_EQ(gx_surface_count, int16_t(held.size()));
    for (GxSurface* h : held) gx_free_surface(h);
    EXPECT_EQ(gx_surface_count, 0);
}

// A 10 x 10 source whose pixel (x, y) is 10 y + x + 1, blitted onto a
// destination of 8 x 6 filled with 0xEE.
TEST_F(GxSurfaces, BlitClipsAtEveryEdge) {
    // Both corners of the source rectangle are included, so x 1 to 3 is three wide. In "negative
    // destination" the shift of -5, -3 drops the first 5 columns and 3 rows: the copy starts at
    // source (5, 3), is 10 - 5 = 5 wide, and its 7 remaining rows are cut to the destination's 6.
    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2, dx, dy;
        // The source pixel each destination pixel came from, as the
        // rectangle copied: source (sx, sy) to destination (tx, ty), w x h;
        // w 0 for nothing.
        int sx, sy, tx, ty, w, h;
    } cases[] = {
        {"inside", 1, 2, 3, 4, 2, 1, 1, 2, 2, 1, 3, 3},
        {"corners swapped", 3, 4, 1, 2, 2, 1, 1, 2, 2, 1, 3, 3},
        {"negative destination", 0, 0, 9, 9, -5, -3, 5, 3, 0, 0, 5, 6},
        {"source before its left and top", -2, -3, 2, 2, 0, 0, 0, 0, 2, 3, 3, 3},
        {"past the destination's right", 0, 0, 9, 0, 5, 0, 0, 0, 5, 0, 3, 1},
        {"past the destination's bottom", 0, 0, 0, 9, 0, 4, 0, 0, 0, 4, 1, 2},
        {"past the source's right and bottom", 8, 8, 20, 20, 0, 0, 8, 8, 0, 0, 2, 2},
        {"starts beyond the destination's right", 0, 0, 3, 3, 8, 0, 0, 0, 0, 0, 0, 0},
        {"starts beyond the destination's bottom", 0, 0, 3, 3, 0, 6, 0, 0, 0, 0, 0, 0},
        {"wholly left of the source", -9, 0, -1, 3, 0, 0, 0, 0, 0, 0, 0, 0},
        {"wholly above the source", 0, -9, 3, -1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"starts beyond the source", 10, 0, 12, 3, 0, 0, 0, 0, 0, 0, 0, 0},
        {"cut away by a negative destination", 0, 0, 3, 3, -4, 0, 0, 0, 0, 0, 0, 0},
    };
    // The 100 pixels get the values 1 to 100, all different and none equal to 0xEE, so a pixel
    // fetched from the wrong place cannot pass for the right one.
    GxSurface* src = memory(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) src->pixels[y * 10 + x] = uint8_t(10 * y + x + 1);
    GxSurface* dst = memory(8, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < 48; ++i) dst->pixels[i] = 0xEE;
        gx_blit(src, dst, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // With w 0 this is false for every pixel, so the cases that copy nothing demand an
                // untouched destination.
                bool in = x >= c.tx && x < c.tx + c.w && y >= c.ty && y < c.ty + c.h;
                // For "inside", destination (2, 1) gives 10 * (2 + 1 - 1) + 1 + 2 - 2 + 1 = 22,
                // the value of source pixel (1, 2).
                uint8_t want = in ? uint8_t(10 * (c.sy + y - c.ty) + c.sx + x - c.tx + 1) : 0xEE;
                ASSERT_EQ(at(dst, x, y), want) << x << "," << y;
            }
    }
    gx_free_surface(dst);
    gx_free_surface(src);
}

TEST_F(GxSurfaces, TransparentBlitSkipsTheTransparentColourAtTheEdges) {
    // The cut has to move the source start too. With dx -2 and dy -1 only columns 2 and 3 of the
    // source's second row remain, "4.": the 4 lands at (0, 0) and the 0 beside it is skipped,
    // leaving "4EEEE".
    struct Case {
        const char* label;
        uint8_t transparent;
        int16_t dx, dy;
        std::vector<std::string> want;
    } cases[] = {
        {"zeros skipped", 0, 1, 1, {"EEEEE", "E1E2E", "E3E4E"}},
        {"colour 2 skipped, zeros copied", 2, 1, 1, {"EEEEE", "E1.E.", "E3.4."}},
        {"cut at the left and top", 0, -2, -1, {"4EEEE", "EEEEE", "EEEEE"}},
        {"cut at the right and bottom", 0, 3, 2, {"EEEEE", "EEEEE", "EEE1E"}},
    };
    // Source rows "1.2." and "3.4.".
    GxSurface* src = memory(4, 2);
    const uint8_t px[] = {1, 0, 2, 0, 3, 0, 4, 0};
    for (int i = 0; i < 8; ++i) src->pixels[i] = px[i];
    GxSurface* dst = memory(5, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // 0xE appears nowhere in the source, so an E in the rows is a pixel the blit left alone.
        for (int i = 0; i < 15; ++i) dst->pixels[i] = 0xE;
        // The transparent colour is the driver's state and not an argument of the blit, so it has
        // to be set before each call.
        vga_set_transparent(c.transparent);
        gx_blit(src, dst, 0, 0, 3, 1, c.dx, c.dy, GX_TRANSPARENT);
        EXPECT_EQ(rows(dst), c.want);
    }
    // 0x8000 makes the transparent colour 0.
    vga_set_transparent(0x8000);
    EXPECT_EQ(vga_transparent, 0);
    gx_free_surface(dst);
    gx_free_surface(src);
}

TEST_F(GxSurfaces, FillClampsToTheSurfaceOrDrawsNothing) {
    // Corners are included and may come in either order: (9, 9) to (0, 0) is 10 x 10 = 100 pixels.
    // From x 310 to 330 only 310 to 319 are left, 10 pixels. A rectangle wholly outside must draw
    // nothing, rather than be clamped to a line along the edge.
    struct Case {
        const char* label;
        int16_t x1, y1, x2, y2;
        int filled;       // pixels of the colour afterwards
        int16_t fx, fy;   // one of them (when filled)
    } cases[] = {
        {"the whole surface and beyond", -10, -10, 400, 300, 64000, 319, 199},
        {"left of the surface", -10, 5, -1, 9, 0, 0, 0},
        {"above the surface", 5, -9, 9, -1, 0, 0, 0},
        {"right of the surface", 320, 0, 400, 10, 0, 0, 0},
        {"below the surface", 0, 200, 10, 210, 0, 0, 0},
        {"corners swapped", 9, 9, 0, 0, 100, 0, 0},
        {"across the right edge", 310, 0, 330, 0, 10, 319, 0},
        {"across the bottom edge", 0, 195, 0, 250, 5, 0, 199},
        {"one pixel", 7, 8, 7, 8, 1, 7, 8},
    };
    GxSurface* s = memory(320, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint32_t i = 0; i < 64000; ++i) s->pixels[i] = 0;
        gx_fill_rect(s, c.x1, c.y1, c.x2, c.y2, 7);
        // The total catches pixels drawn in the wrong place, and the single pixel checked after it
        // fixes where the area ends.
        EXPECT_EQ(count(s, 7), c.filled);
        if (c.filled) {
            EXPECT_EQ(at(s, c.fx, c.fy), 7);
        }
    }
    // gx_clear fills with 0 whatever was there.
    gx_fill_rect(s, 0, 0, 319, 199, 9);
    gx_clear(s);
    EXPECT_EQ(count(s, 0), 64000);
    gx_free_surface(s);
}

TEST_F(GxSurfaces, PutPixelClipsAlways) {
    struct Case {
        const char* label;
        int16_t x, y;
        bool drawn;
    } cases[] = {
        {"inside", 5, 5, true},        {"last pixel", 319, 199, true}, {"x 320", 320, 0, false},
        {"y 200", 0, 200, false},      {"x -1", -1, 5, false},          {"y -1", 5, -1, false},
    };
    // Clipping is switched off in the configuration to show that put pixel keeps its bounds check
    // regardless.
    lib_config.clip_enabled = 0;
    GxSurface* s = memory(320, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint32_t i = 0; i < 64000; ++i) s->pixels[i] = 0;
        gx_put_pixel(c.x, c.y, 4, s);
        // The whole surface is counted because an unchecked x 320 on row 0 would be offset 320,
        // the first pixel of row 1, still inside the buffer.
        EXPECT_EQ(count(s, 4), c.drawn ? 1 : 0);
        if (c.drawn) {
            EXPECT_EQ(at(s, c.x, c.y), 4);
        }
    }
    gx_free_surface(s);
}

TEST_F(GxSurfaces, OnlyTheVgaTypeDraws) {
    struct Case {
        const char* label;
        int16_t type;
        bool draws;
    } cases[] = {
        {"CGA", 5, false}, {"Hercules", 7, false}, {"EGA", 13, false}, {"VGA", 19, true},
    };
    // Each bit is set, so a glyph that is drawn cannot leave the surface all zero.
    static const uint8_t glyph[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Font font{glyph, 8, 8, 'A', 'A', 8};
    // Two runs of 8 pixels of colour 5, just enough for the 16 x 1 picture unpacked below.
    static const uint8_t picture[] = {0x5F, 0x5F};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GxSurface* s = gx_create_surface(c.type, 16, 8, 0);
        // A VGA surface filled with 3, the target of the blit at the end of the case.
        GxSurface* src = memory(16, 8, 3);
        // The loops below must stop at the type's own size: 16 x 8 is 128 bytes for VGA but 32 for
        // CGA.
        const uint32_t bytes = gx_surface_size(16, 8, 0, c.type);
        auto all_zero = [&] {
            for (uint32_t i = 0; i < bytes; ++i)
                if (s->pixels[i]) return false;
            return true;
        };
        // Run before each call, so that what is found afterwards was drawn by that call alone.
        auto clear = [&] {
            for (uint32_t i = 0; i < bytes; ++i) s->pixels[i] = 0;
        };
        clear();
        gx_fill_rect(s, 0, 0, 3, 3, 9);
        EXPECT_EQ(all_zero(), !c.draws) << "fill";
        clear();
        gx_put_pixel(1, 1, 9, s);
        EXPECT_EQ(all_zero(), !c.draws) << "pixel";
        clear();
        gx_draw_glyph('A', 0, 0, &font, 0, 9, 1, s);
        EXPECT_EQ(all_zero(), !c.draws) << "glyph";
        clear();
        gx_unpack_picture(picture, sizeof picture, 16, 1, 0, 0, 0, s);
        EXPECT_EQ(all_zero(), !c.draws) << "picture";
        clear();
        // A blit goes by its source's type: a VGA source draws even on
        // another type's surface, and the other types' sources never.
        gx_blit(s, src, 0, 0, 3, 3, 0, 0, 0);
        // The source has just been cleared, so a blit that draws turns the target's 3 into 0, and
        // one that does not leaves the 3.
        EXPECT_EQ(at(src, 0, 0), c.draws ? 0 : 3) << "blit";
        gx_free_surface(src);
        gx_free_surface(s);
    }
}

TEST_F(GxSurfaces, SetModeFillsTheDescriptorForTheConfiguredTypeAndLoadsThePalette) {
    // Static because the hook is a lambda without captures and could not reach ordinary locals;
    // they are set again below, since statics outlive one run of the test.
    static int loads;
    static PaletteDesc* loaded;
    loads = 0;
    gx_set_palette16_hook = [](PaletteDesc* p) {
        ++loads;
        loaded = p;
    };
    gx_palette_init();
    gx_screen_open(false);
    struct Case {
        const char* label;
        int16_t display_type, mode;
        uint8_t bios_mode;
        uint16_t width, height, type;
        int palette_loads;
    } cases[] = {
        {"VGA", 19, 19, 0x13, 320, 200, 19, 1},
        {"text", 19, -1, 0x03, 320, 200, 19, 0},
        {"EGA 640 x 350", 16, 16, 0x10, 640, 350, 13, 1},
        {"EGA 320 x 200", 13, 13, 0x0D, 320, 200, 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The descriptor follows the configured type as well as the mode, so both are set for each
        // case. Type 16 is recorded as 13, with 640 x 350 as its size.
        lib_config.display_type = c.display_type;
        loads = 0;
        loaded = nullptr;
        gx_set_mode(c.mode);
        // 0040:0049h is where the BIOS keeps the current video mode. Text mode is asked for as -1
        // and reads back as 3, without a palette load.
        EXPECT_EQ(pc::peekb(0x449), c.bios_mode);
        EXPECT_EQ(gx_bios_mode, c.mode == -1 ? 3 : c.mode);
        EXPECT_EQ(gx_screen->width, c.width);
        EXPECT_EQ(gx_screen->height, c.height);
        EXPECT_EQ(gx_screen->type, c.type);
        EXPECT_EQ(gx_screen_width, int16_t(c.width));
        EXPECT_EQ(loads, c.palette_loads);
        if (c.palette_loads) {
            EXPECT_EQ(loaded, gx_palette);
        }
    }
    // The mode sets refill the screen descriptor, and that is not counted as a surface.
    EXPECT_EQ(gx_surface_count, 0);
}

// The first work surface is the screen itself and the second lies in memory. Both are counted
// here, unlike a screen that was only opened.
TEST_F(GxSurfaces, CgaAndHerculesHaveTwoWorkSurfaces) {
    struct Case {
        const char* label;
        int16_t type;
        uint8_t intro;
        uint8_t second_planes;
    } cases[] = {
        {"CGA", 5, 0, 4},
        {"Hercules", 7, 0, 4},
        {"CGA, introduction", 5, 1, 0x84},
    };
    gx_screen_open(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lib_config.display_type = c.type;
        // Set before the mode set, which makes the second surface: with the introduction's variant
        // that one also gets a mask, 0x84 instead of 4.
        gx_intro_variant = c.intro;
        gx_set_mode(c.type);
        EXPECT_EQ(gx_surface_count, 2);
        EXPECT_EQ(gx_work_surfaces[0], gx_screen);
        ASSERT_NE(gx_work_surfaces[1], nullptr);
        EXPECT_EQ(gx_work_surfaces[1]->planes, c.second_planes);
        EXPECT_EQ(gx_work_surfaces[1]->type, c.type + GX_MEMORY_SURFACE);
        // Another mode set frees them first.
        lib_config.display_type = 19;
        gx_set_mode(19);
        EXPECT_EQ(gx_surface_count, 0);
        EXPECT_EQ(gx_work_surfaces[1], nullptr);
    }
}

// Each routine draws into the adapter's memory: the frame rendered from
// the registers shows it, and its hash moves with it.
TEST_F(GxSurfaces, TheScreenSurfaceIsTheAdaptersPicture) {
    static const uint8_t glyph[1] = {0x80};
    static const Font font{glyph, 1, 1, 'X', 'X', 1};
    // A run of 3 pixels of colour 6. Placed at x 317 it ends on 319, the pixel checked.
    static const uint8_t stream[] = {0x6A};
    // The order of the cases matters: the blit copies the block that "fill" painted at (10, 20) to
    // (300, 180), and "clear" is checked on the last pixel of that copy, (309, 189).
    struct Case {
        const char* label;
        void (*draw)(GxSurface*);
        int x, y;
        uint8_t colour;
    } cases[] = {
        {"fill", [](GxSurface* s) { gx_fill_rect(s, 10, 20, 19, 29, 4); }, 19, 29, 4},
        {"pixel", [](GxSurface* s) { gx_put_pixel(319, 199, 15, s); }, 319, 199, 15},
        {"line", [](GxSurface* s) { gx_draw_line(s, 0, 100, 319, 120, 9); }, 319, 120, 9},
        {"glyph", [](GxSurface* s) { gx_draw_glyph('X', 200, 5, &font, 0, 14, 0, s); }, 200, 5, 14},
        {"picture", [](GxSurface* s) { gx_unpack_picture(stream, 1, 3, 1, 317, 0, 0, s); }, 319, 0, 6},
        {"blit", [](GxSurface* s) { gx_blit(s, s, 10, 20, 19, 29, 300, 180, 0); }, 309, 189, 4},
        {"clear", [](GxSurface* s) { gx_clear(s); }, 309, 189, 0},
    };
    GxSurface* s = screen();
    pc::FrameBuffer& f = *new pc::FrameBuffer;
    pc::render_now(f);
    ASSERT_EQ(f.h.width, 320u);
    ASSERT_EQ(f.h.height, 200u);
    uint64_t hash = pc::frame_hash(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Makes sure the colour is not there from an earlier case, so that the check after the
        // draw proves something.
        if (c.colour) {
            ASSERT_NE(f.pixels[c.y * 320 + c.x], c.colour);
        }
        c.draw(s);
        pc::render_now(f);
        EXPECT_EQ(f.pixels[c.y * 320 + c.x], c.colour);
        // One byte a pixel from A0000h on: (309, 189) is at offset 189 * 320 + 309 = 60789.
        EXPECT_EQ(pc::peekb(0xA0000u + uint32_t(c.y * 320 + c.x)), c.colour);
        EXPECT_NE(pc::frame_hash(f), hash);
        // The next case is compared with this frame and not with the first, so each draw has to
        // change the picture.
        hash = pc::frame_hash(f);
    }
    delete &f;
    gx_screen_close();
}

TEST_F(GxSurfaces, HerculesProbeFindsTheCardOnlyWhereThereIsOne) {
    EXPECT_EQ(gx_is_hercules(), 0);
    reboot("hercules");
    EXPECT_EQ(gx_is_hercules(), 1);
}

// gx_init makes the screen descriptor (and the work surfaces of a CGA or
// Hercules adapter); gxclose frees them; a surface left alive is the
// fatal error -3 with its count.
TEST_F(GxSurfaces, InitMakesTheScreenAndCloseFreesItOrReportsALeak) {
    // The status is -1 when the lambda runs to its end. The fatal error -3 leaves as exit code
    // 253, its low byte, and 10 to 13 are the lambda's own codes for the check that failed.
    struct Case {
        const char* label;
        int16_t display_type;
        int leaked;
        int status;
    } cases[] = {
        {"VGA, nothing left", 19, 0, -1},
        {"CGA, work surfaces freed", 5, 0, -1},
        {"Hercules, work surfaces freed", 7, 0, -1},
        {"one surface left", 19, 1, 253},
    };
    // mkdtemp writes the name it chose over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/orvlib_gx.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The error screen's text goes to this file, where it can be read after the run that printed
    // it has ended.
    libtest::screen_file = std::string(tmpl) + "/screen.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        libtest::mus_hook_calls = 0;
        int status = exit_status([&] {
            mem_done();
            reset_drawing();
            lib_config.display_type = c.display_type;
            // A pack's hook left from before: no pack is open at start.
            gx_unpack_hook = [](const uint8_t*, uint32_t, int16_t, int16_t, uint16_t, GxSurface*) {
                return true;
            };
            sound_decided();
            gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
            // The hook planted above must have been dropped by gx_init.
            if (gx_unpack_hook) _exit(13);
            // With three components a colour, index 6 * 3 + 1 = 19 is the second component of
            // entry 6.
            if (!gx_screen || gx_screen->width != 320 || gx_palette != gx_default_palette ||
                gx_palette->rgb[6 * 3 + 1] != 21)
                _exit(10);
            const bool two = c.display_type != 19;
            if (gx_surface_count != (two ? 2 : 0) || (gx_work_surfaces[1] != nullptr) != two) _exit(11);
            for (int i = 0; i < c.leaked; ++i) gx_create_surface(19, 10, 10, 0);
            if (c.leaked) {
                kbd_keys[0x0F] = 0xFF;  // TAB held, so the error screen ends
            }
            // With a surface left alive this call ends the run with the fatal error, so the check
            // below it is reached only when nothing leaked.
            gxclose();
            if (gx_screen || gx_surface_count || gx_work_surfaces[0] || gx_default_palette) _exit(12);
        });
        EXPECT_EQ(status, c.status);
        if (c.leaked) {
            std::ifstream in(libtest::screen_file);
            std::vector<std::string> r;
            // Trailing blanks are cut from each line. On a line of blanks only the search finds
            // nothing, npos + 1 wraps to 0, and the result is an empty string.
            std::string l;
            while (std::getline(in, l)) r.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
            ASSERT_GE(r.size(), 4u);
            EXPECT_EQ(r[1], "--->>>    System_Err(-3)    <<---");
            EXPECT_EQ(r[3], "Restant : 1");
        }
    }
    fs::remove_all(tmpl);
}

}  // namespace
