// The video layer and its drivers: surface sizes and records, the loader
// and its failures, the clipping of blits, fills, lines and pixels in every
// surface format (memory surfaces and the screen, read back from the image
// and from the adapter's planes), the mode setter's registers, the keeping
// form and the plane save through VIDEO.INF.
#include "base_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/gdr_drivers.h"
#include "scriptplay/base/lines.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/video.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/video/vga.h"
#include "tools/gdr_writer.h"

#include <string>
#include <vector>

namespace {

using sptest::BaseFixture;
namespace fs = std::filesystem;

class VideoTest : public BaseFixture {
protected:
    void SetUp() override {
        BaseFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_aux_surfaces[0] = vid_aux_surfaces[1] = nullptr;
        vid_clip_on = 1;
        vid_hw_switch = 1;
        vid_picture_hook = nullptr;
        vid_palette_hook = nullptr;
        vid_vesa_mode = 0;
        called_flag = 0;
        display_mode = 19;
        gdr_set_line_routine();
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
    }

    // The mode set as the start-up and the mode operation do it.
    void set_mode(int16_t code) {
        display_mode = code;
        vid_set_mode(code);
    }
};

// A pixel of a surface, decoded from the image or the adapter's planes by
// the layout each format has.
uint8_t pixel_at(const Surface* s, int x, int y) {
    const uint16_t mode = s->mode & 0x7F;
    const bool screen = !(s->mode & VID_MEMORY);
    const uint8_t* m = screen ? nullptr : pc::mem_at(s->pixels);
    const uint32_t w = s->width;
    switch (mode) {
    case 19:
        return screen ? pc::peekb(0xA0000u + uint32_t(y) * w + uint32_t(x)) : m[uint32_t(y) * w + uint32_t(x)];
    case 20: case 21: case 22: case 23: {
        uint32_t off = uint32_t(y) * (w / 4) + uint32_t(x) / 4;
        return screen ? pc::vga_plane_byte(x & 3, off) : m[uint32_t(x & 3) * s->plane_size + off];
    }
    case 13: {
        uint32_t off = uint32_t(y) * (w / 8) + uint32_t(x) / 8;
        uint8_t c = 0;
        for (int p = 0; p < 4; ++p) {
            uint8_t b = screen ? pc::vga_plane_byte(p, off) : m[uint32_t(p) * s->plane_size + off];
            c = uint8_t(c | (((b >> (7 - (x & 7))) & 1) << p));
        }
        return c;
    }
    case 5: {
        uint32_t off = screen ? uint32_t(y & 1) * 0x2000 + uint32_t(y >> 1) * 80 + uint32_t(x) / 4
                              : uint32_t(y) * ((w + 3) / 4) + uint32_t(x) / 4;
        uint8_t b = screen ? pc::peekb(0xB8000u + off) : m[off];
        return uint8_t((b >> (6 - 2 * (x & 3))) & 3);
    }
    default: return 0xEE;
    }
}

// The surface as rows of hex digits ('.' for 0).
std::string picture(const Surface* s, int w, int h) {
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t c = pixel_at(s, x, y);
            out += c == 0 ? '.' : "0123456789ABCDEF"[c & 15];
        }
        out += '\n';
    }
    return out;
}

TEST_F(VideoTest, PixelBytesOfEachMode) {
    struct Case {
        const char* label;
        int16_t w, h, mask, mode;
        int32_t bytes;
    } cases[] = {
        {"19", 320, 200, 0, 19, 64000},
        {"20 rounds to 4", 13, 10, 0, 20, 4 * 10 * 4},
        {"23", 640, 400, 0, 23, 256000},
        {"13 rounds to 8", 13, 10, 0, 13, 2 * 10 * 4},
        {"13 with mask", 13, 10, 1, 13, 2 * 10 * 5},
        {"16 as 13", 16, 3, 0, 16, 2 * 3 * 4},
        {"5", 13, 10, 0, 5, 4 * 10},
        {"5 with mask", 13, 10, 1, 5, 4 * 10 * 2},
        {"24 8-bit", 640, 400, 0, 24, 256000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(vid_surface_bytes(c.w, c.h, c.mask, c.mode), c.bytes);
    }
}

TEST_F(VideoTest, MemorySurfaceRecords) {
    struct Case {
        const char* label;
        int16_t mode, w, h, flags;
        uint16_t width, mode_field;
        uint8_t planes;
        uint16_t plane_size;
    } cases[] = {
        {"13 width 13", 13, 13, 10, 0, 16, 13 | 0x80, 4, 2 * 10},
        {"18 stored as 13", 18, 20, 4, 0, 24, 13 | 0x80, 4, 3 * 4},
        {"13 with mask", 13, 16, 2, 2, 16, 13 | 0x80, 4 | 0x80, 2 * 2},
        {"19", 19, 13, 5, 0, 13, 19 | 0x80, 1, 0},
        {"20", 20, 13, 5, 0, 16, 20 | 0x80, 4, 4 * 5},
        {"5", 5, 13, 5, 0, 16, 5 | 0x80, 4, 0},
        {"5 with mask", 5, 13, 5, 2, 16, 5 | 0x80, 4 | 0x80, 4 * 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Surface* s = vid_surface_create(c.mode, c.w, c.h, c.flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.width);
        EXPECT_EQ(s->height, uint16_t(c.h));
        EXPECT_EQ(s->mode, c.mode_field);
        EXPECT_EQ(s->planes, c.planes);
        EXPECT_EQ(s->plane_size, c.plane_size);
        EXPECT_EQ(s->pixels.linear(), lin(s) + 14);
        EXPECT_GE(data_size(s), 14 + vid_surface_bytes(int16_t(c.width), c.h, c.flags & 2, c.mode));
        EXPECT_EQ(vid_surface_count, 1);
        vid_surface_free(s);
        EXPECT_EQ(vid_surface_count, 0);
    }
}

TEST_F(VideoTest, TheScreenRecordAndTheCount) {
    struct Case {
        int16_t mode, w, h;
        uint32_t pixels;
        uint8_t planes;
    } cases[] = {{5, 320, 200, 0xB8000, 4}, {7, 320, 200, 0xB8000, 4}, {13, 320, 200, 0xA0000, 4},
                 {19, 320, 200, 0xA0000, 1}, {21, 358, 240, 0xA0000, 1}, {16, 640, 350, 0xA0000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Surface* s = vid_surface_create(c.mode, c.w, c.h, VID_DESCRIBE_SCREEN);
        EXPECT_EQ(s, &vid_screen);
        EXPECT_EQ(vid_surface_count, 0) << "describing counts nothing";
        EXPECT_EQ(vid_screen.pixels.linear(), c.pixels);
        EXPECT_EQ(vid_screen.planes, c.planes);
        EXPECT_EQ(vid_screen.width, uint16_t(c.mode == 21 ? 360 : c.w));
        EXPECT_EQ(mse_screen_width, int16_t(vid_screen.width));
        EXPECT_EQ(mse_screen_height, c.h);
    }
    // The screen record asked for counts one, and freeing it counts down
    // without releasing anything.
    int16_t blocks = ram_counts[0];
    EXPECT_EQ(vid_surface_create(19, 1, 1, VID_SCREEN_RECORD), &vid_screen);
    EXPECT_EQ(vid_surface_count, 1);
    vid_surface_free(&vid_screen);
    EXPECT_EQ(vid_surface_count, 0);
    EXPECT_EQ(ram_counts[0], blocks);
    Surface* h = vid_surface_create(19, 50, 50, VID_HEADER_ONLY);
    EXPECT_EQ(data_size(h), 14) << "only the header";
    vid_surface_free(h);
}

TEST_F(VideoTest, TheLoaderPatchesTheDriver) {
    gdr_load(19);
    const GdrSlot& s = gdr_slots[1];
    ASSERT_NE(s.block, nullptr);
    pc::FarPtr at = pc::far_of(s.header);
    EXPECT_EQ(at.off, 0) << "the header at offset 0 of a segment";
    EXPECT_LE(lin(s.block), at.linear());
    EXPECT_LT(at.linear(), lin(s.block) + 32);
    auto word = [&](uint16_t o) { return uint16_t(s.header[o] | (s.header[o + 1] << 8)); };
    for (int k = 0; k < GDR_ENTRY_COUNT; ++k) {
        EXPECT_EQ(word(uint16_t(gdr_entry_offset(k) + 2)), at.seg) << k;
        EXPECT_EQ(word(gdr_entry_offset(k)), GDR_STUBS + 4 * k) << "offsets kept";
    }
    EXPECT_EQ(word(0x48), 400);
    EXPECT_EQ(word(0x30), 800);
    EXPECT_EQ(word(0x32), 802);
    pc::FarPtr cb(word(GDR_CALLBACK + 2), word(GDR_CALLBACK));
    EXPECT_EQ(cb, gdr_line_callback());
    // The callback is the line routine with its register arguments.
    pc::Regs r;
    r.ax = 0;
    r.bx = 0;
    r.cx = 4;
    r.dx = 2;
    pc::call_far(cb, r);
    EXPECT_EQ(vid_edge_a[1], 1);
    EXPECT_EQ(vid_edge_b[1], 2);
    // A second load keeps the first; unloading empties the slot.
    void* block = s.block;
    EXPECT_EQ(gdr_load(19), 1);
    EXPECT_EQ(gdr_slots[1].block, block);
    gdr_unload(19);
    EXPECT_EQ(gdr_slots[1].block, nullptr);
    EXPECT_EQ(gdr_slots[1].table, &gdr_default_table);
    EXPECT_EQ(ram_counts[0], 0);
}

TEST_F(VideoTest, TheLoadersFailures) {
    file("LEGA.GDR", tools::build_gdr("LEGA", {3}));
    struct Case {
        const char* label;
        std::function<void()> run;
        int status;
        const char* system_err;  // "" none
    } cases[] = {
        {"version 3", [] { gdr_load(13); }, 247, "System_Err -9 : Version GDR incorrecte."},
        {"missing", [this] { fs::remove(root / "LVGA.GDR"); gdr_load(19); }, 255, "System_Err -1 : T:\\LVGA.GDR"},
        {"code 6", [] { gdr_load(6); }, 246, ""},
        {"empty slot", [] {
             Surface* s = vid_surface_create(20, 8, 8, 0);
             vid_put_pixel(1, 1, 3, s);
         }, 247, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(root / "SYSTEM.ERR");
        EXPECT_EQ(exit_status(c.run), c.status);
        EXPECT_EQ(host("SYSTEM.ERR"), *c.system_err ? c.system_err : "<none>");
    }
    ASSERT_TRUE(tools::write_gdr_files(root.string()));
}

TEST_F(VideoTest, ThePaintRoutineBeforeTheStartUpSetsIt) {
    gdr_line_routine = pc::FarPtr();
    gdr_load(19);
    const uint8_t* h = gdr_slots[1].header;
    pc::FarPtr cb(uint16_t(h[GDR_CALLBACK + 2] | h[GDR_CALLBACK + 3] << 8),
                  uint16_t(h[GDR_CALLBACK] | h[GDR_CALLBACK + 1] << 8));
    EXPECT_NE(pc::stub_slot(cb), -1);
    vid_edge_a[0] = 77;
    pc::Regs r;
    r.ax = 0;
    r.bx = 0;
    r.cx = 4;
    r.dx = 2;
    pc::call_far(cb, r);
    // The console: the text screen.
    std::string screen;
    for (uint32_t i = 0; i < 80 * 25; ++i) screen += char(pc::peekb(0xB8000u + 2 * i));
    EXPECT_NE(screen.find("Init Paint absent"), std::string::npos);
    EXPECT_EQ(vid_edge_a[0], 77) << "no edges";
}

// One table of drawings, run on memory surfaces and on the screen of each
// format: the pictures must be the same everywhere.
struct Drawing {
    const char* label;
    void (*draw)(Surface* s, Surface* src);
    const char* expected;  // 8 x 6
};

void pattern(Surface* src) {
    for (int16_t y = 0; y < 6; ++y)
        for (int16_t x = 0; x < 8; ++x) vid_put_pixel(x, y, int16_t((x + y) % 3 == 0 ? 0 : 1 + (x % 3)), src);
}

const Drawing kDrawings[] = {
    {"fill in order", [](Surface* s, Surface*) { vid_fill_rect(s, 1, 1, 3, 2, 5); },
     "........\n.555....\n.555....\n........\n........\n........\n"},
    {"fill reversed", [](Surface* s, Surface*) { vid_fill_rect(s, 3, 2, 1, 1, 5); },
     "........\n.555....\n.555....\n........\n........\n........\n"},
    {"fill clamped", [](Surface* s, Surface*) { vid_fill_rect(s, -4, 4, 20, 9, 2); },
     "........\n........\n........\n........\n22222222\n22222222\n"},
    {"fill wholly outside", [](Surface* s, Surface*) { vid_fill_rect(s, 8, 0, 12, 3, 2); },
     "........\n........\n........\n........\n........\n........\n"},
    {"vertical line clipped", [](Surface* s, Surface*) { vid_line(s, 3, -2, 3, 10, 7); },
     "...7....\n...7....\n...7....\n...7....\n...7....\n...7....\n"},
    {"diagonal line clipped per pixel", [](Surface* s, Surface*) { vid_line(s, -2, -2, 9, 9, 6); },
     "6.......\n.6......\n..6.....\n...6....\n....6...\n.....6..\n"},
    {"pixel at x = width", [](Surface* s, Surface*) {
         vid_put_pixel(8, 1, 4, s);
         vid_put_pixel(7, 1, 4, s);
         vid_put_pixel(0, -1, 4, s);
     },
     "........\n.......4\n........\n........\n........\n........\n"},
    {"opaque blit", [](Surface* s, Surface* src) { vid_blit(src, s, 0, 0, 3, 1, 2, 3, 0); },
     "........\n........\n........\n...23...\n..12.1..\n........\n"},
    {"transparent blit", [](Surface* s, Surface* src) {
         vid_fill_rect(s, 0, 0, 7, 5, 9);
         vid_blit(src, s, 0, 0, 3, 1, 2, 3, 1);
     },
     "99999999\n99999999\n99999999\n99923999\n99129199\n99999999\n"},
    {"blit from x1 = -5", [](Surface* s, Surface* src) { vid_blit(src, s, -5, 0, 2, 0, 0, 0, 0); },
     "......23\n........\n........\n........\n........\n........\n"},
    {"blit right of the source", [](Surface* s, Surface* src) { vid_blit(src, s, 8, 0, 12, 5, 0, 0, 0); },
     "........\n........\n........\n........\n........\n........\n"},
    {"blit past the right and bottom", [](Surface* s, Surface* src) { vid_blit(src, s, 0, 0, 7, 5, 6, 4, 0); },
     "........\n........\n........\n........\n.......2\n......12\n"},
    {"blit from a negative destination", [](Surface* s, Surface* src) { vid_blit(src, s, 0, 0, 7, 5, -6, -4, 0); },
     "12......\n1.......\n........\n........\n........\n........\n"},
};

TEST_F(VideoTest, DrawingsOnEveryFormat) {
    struct Format {
        const char* label;
        int16_t code;
        bool screen;
    } formats[] = {{"19 memory", 19, false}, {"19 screen", 19, true},  {"20 memory", 20, false},
                   {"20 screen", 20, true},  {"13 memory", 13, false}, {"13 screen", 13, true},
                   {"16 screen", 16, true},  {"22 screen", 22, true},  {"23 memory", 23, false}};
    for (const Format& f : formats) {
        set_mode(f.code);
        for (const Drawing& d : kDrawings) {
            SCOPED_TRACE(std::string(f.label) + ": " + d.label);
            Surface* s = f.screen ? &vid_screen : vid_surface_create(f.code, 8, 6, 0);
            Surface* src = vid_surface_create(f.code, 8, 6, 0);
            vid_clear_surface(src);
            pattern(src);
            vid_clear_surface(s);
            d.draw(s, src);
            std::string want = d.expected;
            EXPECT_EQ(picture(s, 8, 6), want);
            vid_surface_free(src);
            if (!f.screen) vid_surface_free(s);
        }
    }
    EXPECT_EQ(vid_surface_count, 0);
}

}  // namespace
