// The video layer and its drivers: surface sizes and records, the loader
// and its failures, the clipping of blits, fills, lines and pixels in every
// surface format (memory surfaces and the screen, read back from the image
// and from the adapter's planes), the mode setter's registers, the keeping
// form and the plane save through VIDEO.INF.
#include "video_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/gdr_drivers.h"
#include "scriptplay/base/lines.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/video.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/video/render.h"
#include "pc/video/vga.h"
#include "tools/scriptplay/gdr_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using sptest::BaseFixture;
using sptest::VideoTest;
using sptest::pixel_at;
using sptest::picture;
namespace fs = std::filesystem;

// The byte counts follow from rounding a row up first and then multiplying. A width of 13 in code
// 20 becomes 16 pixels, 4 bytes in each of four planes, so 4 * 10 * 4 = 160. In code 13 it becomes
// 2 bytes a row in each plane, and a mask adds a fifth plane of the same size. In code 5 the mask
// is as large as the picture and doubles the count.
TEST_F(VideoTest, PixelBytesOfEachMode) {
    struct Case {
        const char* label;
        int16_t w, h, mask, mode;
        int32_t bytes;
    } cases[] = {
        {"19", 320, 200, 0, 19, 64000},
        {"19 with mask: none kept", 320, 200, 1, 19, 64000},
        {"20 rounds to 4", 13, 10, 0, 20, 4 * 10 * 4},
        {"20 with mask: none kept", 13, 10, 1, 20, 4 * 10 * 4},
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

// A record keeps the rounded width, not the one asked for: 13 becomes 16 in code 13 but stays 13
// in code 19. Bit 80h of the mode field marks a memory surface, and bit 80h of the planes field
// marks a mask. Code 5 has a plane size only with a mask, where it is the distance from the
// picture to the mask.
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
        // The pixels follow the 14-byte header in the same block, so one allocation holds both and
        // freeing the record frees the picture.
        EXPECT_EQ(s->pixels.linear(), lin(s) + 14);
        // The block may be larger than needed, hence the lower bound. The need is worked out from
        // the rounded width, since that is what the drivers step by from row to row.
        EXPECT_GE(data_size(s), 14 + vid_surface_bytes(int16_t(c.width), c.h, c.flags & 2, c.mode));
        EXPECT_EQ(vid_surface_count, 1);
        vid_surface_free(s);
        EXPECT_EQ(vid_surface_count, 0);
    }
}

// Describing the screen fills the one global record instead of allocating. It also rounds the
// width, so 358 in code 21 becomes 360, and hands the resulting size to the mouse layer, whose
// limits must agree with the picture.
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
    // This flag also returns the global record but takes part in the count, so every such request
    // needs a matching free. Otherwise the count would never get back to zero.
    EXPECT_EQ(vid_surface_create(19, 1, 1, VID_SCREEN_RECORD), &vid_screen);
    EXPECT_EQ(vid_surface_count, 1);
    vid_surface_free(&vid_screen);
    EXPECT_EQ(vid_surface_count, 0);
    // The heap's block count must not move, because the screen record is a global and never came
    // from the heap.
    EXPECT_EQ(ram_counts[0], blocks);
    // A header without pixels is the bare 14 bytes, the same distance at which the pixels of a
    // full memory surface begin.
    Surface* h = vid_surface_create(19, 50, 50, VID_HEADER_ONLY);
    EXPECT_EQ(data_size(h), 14) << "only the header";
    vid_surface_free(h);
}

// Driver entries are far pointers into the driver itself, so they can't be used until the loader
// has written the real segment into each. The test reads the patched header back byte by byte,
// then calls through the pointer stored in it.
TEST_F(VideoTest, TheLoaderPatchesTheDriver) {
    gdr_load(19);
    const GdrSlot& s = gdr_slots[1];
    ASSERT_NE(s.block, nullptr);
    pc::FarPtr at = pc::far_of(s.header);
    EXPECT_EQ(at.off, 0) << "the header at offset 0 of a segment";
    // The header must begin on a 16-byte boundary to have offset 0, which the heap block itself
    // need not do. It therefore lies a little way into the block, and the block pointer, not the
    // header, is what has to be kept for freeing.
    EXPECT_LE(lin(s.block), at.linear());
    EXPECT_LT(at.linear(), lin(s.block) + 32);
    // Words in the header are little-endian, and a far pointer has its offset first and its
    // segment two bytes later.
    auto word = [&](uint16_t o) { return uint16_t(s.header[o] | (s.header[o + 1] << 8)); };
    // Entry k points at its stub, four bytes after the one before, so entry 2 has offset GDR_STUBS
    // + 8. Patching replaces the segment word and must leave this offset word as the file has it.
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
    // The registers carry the line from (0, 0) to (4, 2). The routine answers through the two
    // global edge arrays, where row 1 gets 1 and 2 as its ends.
    r.ax = 0;
    r.bx = 0;
    r.cx = 4;
    r.dx = 2;
    pc::call_far(cb, r);
    EXPECT_EQ(vid_edge_a[1], 1);
    EXPECT_EQ(vid_edge_b[1], 2);
    // A second load keeps the first; unloading empties the slot.
    void* block = s.block;
    // Loading a loaded driver reports success and keeps the same block. A second block here would
    // leave the first one without an owner.
    EXPECT_EQ(gdr_load(19), 1);
    EXPECT_EQ(gdr_slots[1].block, block);
    gdr_unload(19);
    EXPECT_EQ(gdr_slots[1].block, nullptr);
    // An unloaded slot goes back to the default table, not to a null one, so a drawing call
    // through it still has an entry to land on.
    EXPECT_EQ(gdr_slots[1].table, &gdr_default_table);
    EXPECT_EQ(ram_counts[0], 0);
}

// Each case ends the program, so it runs through exit_status and is judged by its status and the
// text left in SYSTEM.ERR. The status is the low byte of a negative code: -9 gives 256 - 9 = 247,
// and -1 gives 255.
TEST_F(VideoTest, TheLoadersFailures) {
    file("LVGA.GDR", tools::build_gdr("LVGA", {3}));
    struct Case {
        const char* label;
        std::function<void()> run;
        int status;
        const char* system_err;  // "" none
    } cases[] = {
        {"version 3", [] { gdr_load(19); }, 247, "System_Err -9 : Version GDR incorrecte."},
        {"missing", [this] { fs::remove(root / "LEGA.GDR"); gdr_load(13); }, 255, "System_Err -1 : T:\\LEGA.GDR"},
        {"code 6", [] { gdr_load(6); }, 246, ""},
        {"a file of version 4 shorter than its header: loaded, draws nothing", [this] {
             // The first byte is the version, so these three bytes pass the version check though
             // the header is cut short. Status 247 comes without a message here, unlike the
             // refused version 3, so the two ways of ending can be told apart.
             file("LCGA.GDR", {4, 0, 0});
             gdr_load(5);
             Surface* s = vid_surface_create(5, 8, 8, 0);
             vid_put_pixel(1, 1, 3, s);
         }, 247, ""},
        {"empty slot", [] {
             // Creating a surface does not load the driver for its code. The first drawing call
             // then goes through the default table, which ends the program.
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
    // The cases overwrote LVGA.GDR and LCGA.GDR and removed LEGA.GDR, so the whole set is written
    // again.
    ASSERT_TRUE(tools::write_gdr_files(root.string()));
}

TEST_F(VideoTest, ADriverMissingHereComesFromDriveT) {
    fs::create_directories(root / "t");
    // The file is moved, not copied: a copy left in the root would be found first and drive T
    // would never be tried.
    fs::rename(root / "LEGA.GDR", root / "t" / "LEGA.GDR");
    pc::dos::DriveConfig t;
    t.folder = (root / "t").string();
    std::string error;
    ASSERT_TRUE(pc::dos::mount('T', t, &error)) << error;
    char name[16];
    // The size query also writes the path at which the file was found into the caller's buffer.
    // "T:\LEGA.GDR" takes 11 characters and the closing zero, which fits the 16 bytes.
    EXPECT_EQ(gdr_file_size(13, name), int32_t(GDR_FILE_SIZE));
    EXPECT_STREQ(name, "T:\\LEGA.GDR");
    EXPECT_EQ(gdr_load(13), 1);
    ASSERT_NE(gdr_slots[2].block, nullptr);
    Surface* s = vid_surface_create(13, 8, 1, 0);
    // An 8 x 1 surface has one byte in each plane, so the byte index is the plane number. Colour 9
    // is binary 1001, which fills planes 0 and 3.
    vid_fill_rect(s, 0, 0, 7, 0, 9);
    EXPECT_EQ(pc::mem_at(s->pixels)[0], 0xFF) << "plane 0 of colour 9";
    EXPECT_EQ(pc::mem_at(s->pixels)[3], 0xFF) << "plane 3";
    vid_surface_free(s);
}

TEST_F(VideoTest, ThePaletteAndPictureHooks) {
    // The palette load: after each clearing change to a graphics code,
    // unless another program started this one.
    static int loads;
    // The counter is static because the hook is a plain function pointer: a lambda that captured a
    // local could not be stored in it. It is reset by hand for the same reason, since a static
    // outlives one run of the test.
    loads = 0;
    vid_palette_hook = [] { ++loads; };
    set_mode(19);
    EXPECT_EQ(loads, 1);
    // The negative code is passed straight to the mode setter, so display_mode stays 19. Going
    // through set_mode would store -19 there.
    vid_set_mode(-19);
    EXPECT_EQ(loads, 1) << "keeping memory";
    set_mode(3);
    EXPECT_EQ(loads, 1) << "text mode";
    called_flag = 1;
    set_mode(19);
    EXPECT_EQ(loads, 1) << "started by another program";
    called_flag = 0;
    vid_palette_hook = nullptr;
    // The picture hook: a non-zero answer means it drew the picture.
    static int16_t answer;
    vid_picture_hook = [](const uint8_t*, int16_t, int16_t, int16_t, int16_t, int16_t, Surface*) { return answer; };
    Surface* s = vid_surface_create(19, 4, 1, 0);
    vid_clear_surface(s);
    auto* data = static_cast<uint8_t*>(ram_alloc(1));
    data[0] = 0x7B;  // four pixels of colour 7
    // The test's hook draws nothing itself, so a pixel still 0 after the call proves that the
    // driver was skipped.
    answer = 1;
    vid_draw_packed(data, 4, 1, 0, 0, 0, s);
    EXPECT_EQ(pc::mem_at(s->pixels)[0], 0) << "the hook drew it";
    answer = 0;
    vid_draw_packed(data, 4, 1, 0, 0, 0, s);
    EXPECT_EQ(pc::mem_at(s->pixels)[3], 7) << "the driver drew it";
    vid_picture_hook = nullptr;
    ram_free(data);
    vid_surface_free(s);
}

// With no line routine set, the loader still has to put a callable address into the header,
// because the driver calls it without asking. It stores a stub that prints a message and returns.
TEST_F(VideoTest, ThePaintRoutineBeforeTheStartUpSetsIt) {
    gdr_line_routine = pc::FarPtr();
    gdr_load(19);
    const uint8_t* h = gdr_slots[1].header;
    pc::FarPtr cb(uint16_t(h[GDR_CALLBACK + 2] | h[GDR_CALLBACK + 3] << 8),
                  uint16_t(h[GDR_CALLBACK] | h[GDR_CALLBACK + 1] << 8));
    EXPECT_NE(pc::stub_slot(cb), -1);
    // A value that the routine would not leave by chance; finding it unchanged shows that the edge
    // arrays were not written.
    vid_edge_a[0] = 77;
    pc::Regs r;
    r.ax = 0;
    r.bx = 0;
    r.cx = 4;
    r.dx = 2;
    pc::call_far(cb, r);
    // The console: the text screen.
    std::string screen;
    // A text cell is a character byte followed by an attribute byte, so the characters are at
    // every second address.
    for (uint32_t i = 0; i < 80 * 25; ++i) screen += char(pc::peekb(0xB8000u + 2 * i));
    EXPECT_NE(screen.find("Init Paint absent"), std::string::npos);
    EXPECT_EQ(vid_edge_a[0], 77) << "no edges";
}

// One table of drawings, run on memory surfaces and on the screen of each
// format: the pictures must be the same everywhere.
struct Drawing {
    const char* label;
    // The drawings are lambdas without captures, so they convert to this plain function pointer.
    // All they need must come in through the two surfaces.
    void (*draw)(Surface* s, Surface* src);
    const char* expected;  // 8 x 6
};

// The source has zeros on its diagonals and colours 1 to 3 elsewhere, which makes a shift by one
// pixel visible and gives transparent blits something to skip. Its rows repeat every three:
// ".23.23.2", "12.12.12", "1.31.31.".
void pattern(Surface* src) {
    for (int16_t y = 0; y < 6; ++y)
        for (int16_t x = 0; x < 8; ++x) vid_put_pixel(x, y, int16_t((x + y) % 3 == 0 ? 0 : 1 + (x % 3)), src);
}

// Clipping the source must move the destination along with it. In the blit from x1 = -5, five
// columns are cut, so source columns 0 to 2 (".23") land at 5 to 7, not at 0. With the destination
// at (-6, -4), the first source pixel drawn is (6, 4), and the picture begins with "12".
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
         // The width is 8, so 8 is the first column outside and 7 the last inside. The pixel at
         // row -1 must be dropped too, not written in front of the picture.
         vid_put_pixel(8, 1, 4, s);
         vid_put_pixel(7, 1, 4, s);
         vid_put_pixel(0, -1, 4, s);
     },
     "........\n.......4\n........\n........\n........\n........\n"},
    {"opaque blit", [](Surface* s, Surface* src) { vid_blit(src, s, 0, 0, 3, 1, 2, 3, 0); },
     "........\n........\n........\n...23...\n..12.1..\n........\n"},
    {"transparent blit", [](Surface* s, Surface* src) {
         // The background is 9, not 0, so that a skipped source zero can be told from one that was
         // copied.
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
    {"rectangle operation, corners reversed", [](Surface* s, Surface*) { vid_rect_op(s, 5, 4, 1, 1); },
     "........\n.FFFFF..\n.F...F..\n.F...F..\n.FFFFF..\n........\n"},
    {"rectangle operation twice takes itself away", [](Surface* s, Surface*) {
         // The operation inverts the outline's pixels: 5 XOR 15 is 10, shown as A. The first and
         // third outlines are equal and cancel, leaving the second. That one is a single row high,
         // and its row must be inverted once, since drawing it as both top and bottom edge would
         // undo it.
         vid_fill_rect(s, 0, 0, 7, 5, 5);
         vid_rect_op(s, 1, 1, 5, 4);
         vid_rect_op(s, 2, 2, 6, 2);
         vid_rect_op(s, 1, 1, 5, 4);
     },
     "55555555\n55555555\n55AAAAA5\n55555555\n55555555\n55555555\n"},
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
        // The mode is set for memory surfaces as well, because this is what loads the driver they
        // are drawn with.
        set_mode(f.code);
        for (const Drawing& d : kDrawings) {
            SCOPED_TRACE(std::string(f.label) + ": " + d.label);
            // The screen is larger than the 8 x 6 corner that is compared. There, pixels drawn
            // past column 7 or row 5 simply lie outside the comparison, while on a memory surface
            // they have to be clipped.
            Surface* s = f.screen ? &vid_screen : vid_surface_create(f.code, 8, 6, 0);
            Surface* src = vid_surface_create(f.code, 8, 6, 0);
            vid_clear_surface(src);
            pattern(src);
            // The screen still holds the drawing before, and nothing here relies on a new memory
            // surface being zero, so both are cleared.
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


// Fills and blits on a 40 x 12 surface whose spans start and end inside
// bytes, cover whole bytes and whole rows, against a plain pixel model: the
// inner bytes, the edge bits and the blits of equal and unequal bit
// positions of every format, transparent blits with and without a mask
// plane, and blits of a surface onto itself (down and to the right, where
// rows and bytes are read after others were written).
TEST_F(VideoTest, FillsAndBlitsAcrossBytesMatchAPixelModel) {
    // A width of 40 is a multiple of 8, so no format rounds it, and the model can use y * W + x
    // with the same width as the surface.
    constexpr int W = 40, H = 12;
    struct Format {
        const char* label;
        int16_t code;
        bool screen;
        int16_t flags;
        int colours;
    } formats[] = {{"19 memory", 19, false, 0, 256}, {"19 screen", 19, true, 0, 256},
                   {"20 memory", 20, false, 0, 256}, {"20 screen", 20, true, 0, 256},
                   {"13 memory", 13, false, 0, 16},  {"13 memory with mask", 13, false, VID_WITH_MASK, 16},
                   {"13 screen", 13, true, 0, 16},   {"18 screen", 18, true, 0, 16},
                   {"22 screen", 22, true, 0, 256},  {"5 memory with mask", 5, false, VID_WITH_MASK, 4},
                   {"5 screen", 5, true, 0, 4}};
    using Model = std::vector<uint8_t>;
    auto fill = [](Model& m, int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) m[size_t(y * W + x)] = c;
    };
    // The model copies its source first, so an overlapping blit gives the result of reading
    // everything before writing anything. A driver matches it only by choosing its copying order
    // or by buffering.
    auto blit = [](const Model& from, Model& to, int x1, int y1, int x2, int y2, int dx, int dy, bool transparent) {
        const Model s = from;  // as it was before the copy
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) {
                uint8_t c = s[size_t(y * W + x)];
                if (!transparent || c) to[size_t((dy + y - y1) * W + dx + x - x1)] = c;
            }
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.label);
        set_mode(f.code);
        Surface* s = f.screen ? &vid_screen : vid_surface_create(f.code, W, H, f.flags);
        Surface* src = vid_surface_create(f.code, W, H, f.flags);
        ASSERT_EQ(src->width, W);
        Model ms(W * H), md(W * H);
        // Colours are reduced to what the format can hold. With four colours the pattern's values
        // 4, 5 and 6 become 0, 1 and 2, so more of its pixels are transparent there.
        auto c = [&](int i) { return uint8_t(i % f.colours); };
        for (int16_t y = 0; y < H; ++y)
            for (int16_t x = 0; x < W; ++x) {
                uint8_t k = c((x * 3 + y) % 7);
                vid_put_pixel(x, y, k, src);
                ms[size_t(y * W + x)] = k;
            }
        // The steps build on one another and their order matters. The first fills every row, which
        // gives a memory surface never cleared here a known content. "Same bit position" means
        // equal within a byte, as with columns 1 and 9; 2 to 1 needs shifting. Copying rows 0 to 5
        // onto 3 to 8 overwrites rows 3 to 5, which are still to be read.
        struct Step {
            bool is_blit, onto_itself, transparent;
            int x1, y1, x2, y2, dx, dy, colour;
        } steps[] = {
            {false, false, false, 0, 0, W - 1, H - 1, 0, 0, 1},     // whole rows
            {false, false, false, 3, 1, 29, 4, 0, 0, 2},            // edges inside bytes
            {false, false, false, 9, 5, 11, 5, 0, 0, 3},            // inside one byte
            {false, false, false, 16, 6, 23, 7, 0, 0, 0},           // whole bytes
            {true, false, false, 1, 0, 30, 3, 9, 2, 0},             // same bit position
            {true, false, true, 1, 4, 30, 7, 9, 5, 0},              // same, transparent
            {true, false, false, 2, 8, 37, 11, 1, 8, 0},            // another bit position
            {true, false, true, 0, 0, 35, 5, 3, 0, 0},              // another, transparent
            {true, true, false, 0, 0, W - 1, 5, 0, 3, 0},           // itself, down
            {true, true, false, 0, 6, 30, 11, 5, 6, 0},             // itself, to the right
            {true, true, true, 2, 0, 33, 8, 6, 2, 0},               // itself, transparent
        };
        for (const Step& st : steps) {
            if (!st.is_blit) {
                vid_fill_rect(s, int16_t(st.x1), int16_t(st.y1), int16_t(st.x2), int16_t(st.y2), c(st.colour));
                fill(md, st.x1, st.y1, st.x2, st.y2, c(st.colour));
            } else {
                vid_blit(st.onto_itself ? s : src, s, int16_t(st.x1), int16_t(st.y1), int16_t(st.x2), int16_t(st.y2),
                         int16_t(st.dx), int16_t(st.dy), st.transparent);
                blit(st.onto_itself ? md : ms, md, st.x1, st.y1, st.x2, st.y2, st.dx, st.dy, st.transparent);
            }
            std::string want, got = picture(s, W, H);
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    uint8_t k = md[size_t(y * W + x)];
                    want += k == 0 ? '.' : "0123456789ABCDEF"[k & 15];
                }
                want += '\n';
            }
            // A mismatch stops the test here, since all later steps start from this picture and
            // would fail as well.
            ASSERT_EQ(got, want) << "after the step from (" << st.x1 << ", " << st.y1 << ")";
        }
        if (f.flags & VID_WITH_MASK) {
            // The mask plane still marks the pixels of colour 0.
            const uint8_t* p = pc::mem_at(s->pixels);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    bool zero = md[size_t(y * W + x)] == 0;
                    // In code 13 the mask is the plane after the four colour planes, one bit a
                    // pixel: pixel (10, 2) is bit 5 of byte 2 * 5 + 1 = 11. In code 5 it follows
                    // the picture with two bits a pixel, and the lower one is tested: the same
                    // pixel is in byte 2 * 10 + 2 = 22, shifted by 2.
                    bool marked = f.code == 13
                                      ? (p[4 * s->plane_size + uint32_t(y * W / 8 + x / 8)] >> (7 - x % 8)) & 1
                                      : (p[s->plane_size + uint32_t(y * W / 4 + x / 4)] >> (6 - 2 * (x % 4))) & 1;
                    ASSERT_EQ(marked, zero) << x << ", " << y;
                }
        }
        vid_surface_free(src);
        if (!f.screen) vid_surface_free(s);
    }
    set_mode(19);  // code 5's two surfaces go
    EXPECT_EQ(vid_surface_count, 0);
}

}  // namespace

namespace {

// The VGA's registers sit behind an index port and a data port, so the index must be written
// before the read. The chosen index stays selected afterwards.
uint8_t crtc(uint8_t i) {
    pc::outb(0x3D4, i);
    return pc::inb(0x3D5);
}
uint8_t seq(uint8_t i) {
    pc::outb(0x3C4, i);
    return pc::inb(0x3C5);
}
uint8_t gc(uint8_t i) {
    pc::outb(0x3CE, i);
    return pc::inb(0x3CF);
}

TEST_F(VideoTest, TheRegistersOfCodes20And21) {
    struct Case {
        int16_t code;
        uint8_t misc;
        std::vector<std::pair<uint8_t, uint8_t>> crtc;
        int16_t w, h;
    } cases[] = {
        {20, 0x63, {{0x14, 0x00}, {0x17, 0xE3}, {0x13, 0x28}}, 320, 200},
        {21, 0xE7, {{0x00, 0x6B}, {0x01, 0x59}, {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A},
                    {0x06, 0x0D}, {0x07, 0x3E}, {0x09, 0x41}, {0x10, 0xEA}, {0x11, 0xAC}, {0x12, 0xDF},
                    {0x13, 0x2D}, {0x14, 0x00}, {0x15, 0xE7}, {0x16, 0x06}, {0x17, 0xE3}}, 360, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        set_mode(c.code);
        // Sequencer register 4 with the value 6 turns chain-4 off, so each plane is addressed by
        // itself. The graphics controller must have its odd/even addressing off too, or
        // neighbouring bytes would go to different planes.
        EXPECT_EQ(seq(4), 0x06);
        EXPECT_EQ(gc(5) & 0x10, 0);
        EXPECT_EQ(gc(6) & 0x06, 0x04);
        // The miscellaneous output register is written at 3C2h but read back at 3CCh.
        EXPECT_EQ(pc::inb(0x3CC), c.misc);
        // Register 13h counts words: 28h is 40, so 80 bytes a row and, at four pixels a byte, 320
        // pixels; 2Dh gives 90 bytes and 360 pixels. For code 21, DFh in register 12h with its
        // ninth bit from register 7 is 479, so 480 lines, and register 9 shows each row twice,
        // which leaves 240.
        for (auto [i, v] : c.crtc) EXPECT_EQ(crtc(i), v) << "CRTC " << int(i);
        EXPECT_EQ(vid_screen.width, uint16_t(c.w));
        EXPECT_EQ(mse_screen_height, c.h);
        // Both codes start from BIOS mode 13h and are then reprogrammed by registers, which the
        // BIOS's own mode number does not show.
        EXPECT_EQ(pc::vga_state().bios_mode, 0x13);
        EXPECT_NE(gdr_slots[4].block, nullptr) << "L360 loaded";
    }
}

TEST_F(VideoTest, TheKeepingForm) {
    set_mode(19);
    vid_fill_rect(&vid_screen, 0, 0, 9, 0, 4);
    // Twice keeping memory: the picture stays, only the screen size moves.
    for (int i = 0; i < 2; ++i) {
        // A wrong width is planted before each call, so the 320 found afterwards must have been
        // written by the keeping form.
        mse_screen_width = 1;
        vid_set_mode(-19);
        EXPECT_EQ(pc::peekb(0xA0000u + 9), 4);
        EXPECT_EQ(mse_screen_width, 320);
    }
    vid_set_mode(19);
    EXPECT_EQ(pc::peekb(0xA0000u + 9), 0) << "the clearing form clears";
    // The hardware switch off: the first clearing change leaves the
    // adapter alone and turns the switch on.
    vid_fill_rect(&vid_screen, 0, 0, 9, 0, 4);
    // With the switch off, the software side still follows: the screen record describes code 13
    // while the adapter stays in 13h. The same call made again then reaches the hardware.
    vid_hw_switch = 0;
    set_mode(13);
    EXPECT_EQ(pc::vga_state().bios_mode, 0x13);
    EXPECT_EQ(vid_hw_switch, 1);
    EXPECT_EQ(vid_screen.planes, 4) << "the screen described for 13";
    set_mode(13);
    EXPECT_EQ(pc::vga_state().bios_mode, 0x0D);
}

TEST_F(VideoTest, TheBiosModeOfEachCode) {
    struct Case {
        int16_t code;
        uint8_t bios;
        int16_t w, h;
        int slot;
    } cases[] = {{13, 0x0D, 320, 200, 2}, {14, 0x0E, 640, 200, 2}, {16, 0x0E, 640, 400, 2},
                 {18, 0x12, 640, 480, 2}, {19, 0x13, 320, 200, 1}, {22, 0x16, 400, 480, 4},
                 {5, 0x05, 320, 200, 3},  {3, 0x03, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The width is zeroed so that a value left by the code before can't pass. The text mode
        // has 0 in the table for its size and slot, and those checks are skipped for it.
        mse_screen_width = 0;
        set_mode(c.code);
        EXPECT_EQ(pc::vga_state().bios_mode, c.bios);
        if (c.w) {
            EXPECT_EQ(mse_screen_width, c.w);
        }
        if (c.slot) {
            EXPECT_NE(gdr_slots[c.slot].block, nullptr);
        }
    }
    // Code 5's two surfaces: the screen record (counted) and a memory one,
    // freed by the next clearing change.
    set_mode(5);
    ASSERT_NE(vid_aux_surfaces[0], nullptr);
    EXPECT_EQ(vid_aux_surfaces[0], &vid_screen);
    ASSERT_NE(vid_aux_surfaces[1], nullptr);
    EXPECT_EQ(vid_aux_surfaces[1]->mode, 5 | 0x80);
    EXPECT_EQ(vid_surface_count, 2);
    set_mode(19);
    EXPECT_EQ(vid_surface_count, 0);
}

// Code 16 is the player's 640 x 400 screen in 16 colours: BIOS mode 0Eh
// with maximum scan line 0, whatever came before, the size the same in
// the keeping form, which leaves the picture.
TEST_F(VideoTest, Code16IsThe640x400Screen) {
    int16_t w = 0, h = 0;
    vid_mode_size(16, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    struct Case {
        const char* label;
        int16_t before, code;
        bool kept;
    } cases[] = {
        {"after code 19", 19, 16, false},
        {"after text mode", 3, 16, false},
        {"after code 14", 14, 16, false},
        {"keeping memory", 16, -16, true},
    };
    auto frame = std::make_unique<pc::FrameBuffer>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        set_mode(c.before);
        // The mark goes into the last row, at byte 399 * 80 = 31,920 of the planes, so the check
        // covers the full 400 rows and not just the 200 of the plain BIOS mode.
        if (c.before == 16) vid_fill_rect(&vid_screen, 0, 399, 7, 399, 9);  // the last row
        mse_screen_width = mse_screen_height = 0;
        // display_mode gets the positive code even when the call is -16, so it is set by hand and
        // not through set_mode.
        display_mode = 16;
        vid_set_mode(c.code);
        EXPECT_EQ(pc::vga_state().bios_mode, 0x0E);
        // The maximum scan line decides how often a row is repeated. At 0 each of the 400 scan
        // lines shows a row of its own; the plain 200-line mode shows every row twice.
        EXPECT_EQ(crtc(9), 0x00);
        EXPECT_EQ(vid_screen.width, 640);
        EXPECT_EQ(vid_screen.height, 400);
        EXPECT_EQ(vid_screen.mode, 13);
        EXPECT_EQ(vid_screen.planes, 4);
        EXPECT_EQ(vid_screen.pixels.linear(), 0xA0000u);
        EXPECT_EQ(mse_screen_width, 640);
        EXPECT_EQ(mse_screen_height, 400);
        EXPECT_NE(gdr_slots[2].block, nullptr) << "LEGA loaded";
        EXPECT_EQ(sptest::pixel_at(&vid_screen, 3, 399), c.kept ? 9 : 0);
        pc::render_now(*frame);
        EXPECT_EQ(frame->h.width, 640u);
        EXPECT_EQ(frame->h.height, 400u);
    }
}

TEST_F(VideoTest, VesaCodes) {
    // 23 without a VESA number is 20.
    vid_vesa_mode = 0;
    set_mode(23);
    EXPECT_EQ(pc::vga_state().vesa_mode, 0);
    EXPECT_EQ(seq(4), 0x06);
    // 23 with a VESA number: the VESA mode, then unchained.
    vid_vesa_mode = 0x100;
    set_mode(23);
    EXPECT_EQ(pc::vga_state().vesa_mode, 0x100);
    EXPECT_EQ(seq(4), 0x06);
    EXPECT_EQ(gc(5) & 0x10, 0);
    EXPECT_EQ(vid_screen.width, 640);
    EXPECT_EQ(vid_screen.height, 400);
    EXPECT_EQ(vid_screen.planes, 1);
    EXPECT_NE(gdr_slots[4].block, nullptr) << "L360";
    vid_vesa_mode = 0;
    // 24: the search finds 640 x 400 for a wanted 600 x 380, and the
    // mode is set through the VESA BIOS.
    vid_vesa_width = 600;
    vid_vesa_height = 380;
    vid_vesa_class = 1;
    // The search takes a mode at least as large as the wanted size and leaves its number in
    // vid_vesa_mode, replacing the 0 set above.
    set_mode(24);
    EXPECT_EQ(vid_vesa_mode, 0x100);
    EXPECT_EQ(pc::vga_state().vesa_mode, 0x100);
    EXPECT_EQ(vid_screen.width, 640);
    EXPECT_EQ(vid_screen.height, 400);
    EXPECT_NE(gdr_slots[5].block, nullptr) << "LVESA";
    // Drawing across the first bank's end.
    vid_fill_rect(&vid_screen, 0, 101, 639, 103, 7);
    EXPECT_EQ(pc::vga_linear_byte(101u * 640), 7);
    EXPECT_EQ(pc::vga_linear_byte(103u * 640 + 639), 7);
    EXPECT_EQ(pc::vga_linear_byte(104u * 640), 0);
    // -1: the largest mode, with its own bank shift (64 KB windows: 0),
    // not the one left from before.
    vid_vesa_width = -1;
    vid_vesa_shift = 3;
    vid_vesa_bytes_per_pixel = 2;
    vid_find_vesa_mode();
    EXPECT_EQ(vid_vesa_mode, 0x101);
    EXPECT_EQ(vid_vesa_height, 480);
    EXPECT_EQ(vid_vesa_shift, 0);
    EXPECT_EQ(vid_vesa_bytes_per_pixel, 1);
    // A class nothing offers.
    vid_vesa_class = 3;
    vid_vesa_width = 320;
    vid_find_vesa_mode();
    // A failed search must clear the number. Were 101h still there, the next mode set would use a
    // mode of the wrong class.
    EXPECT_EQ(vid_vesa_mode, 0);
}

TEST_F(VideoTest, PlanesThroughVideoInfWhenTheVesaSetIsRefused) {
    set_mode(20);
    // Sixteen neighbouring pixels put four bytes into each of the four planes, all different, so a
    // plane that was lost or put back in the wrong place would show.
    for (int16_t x = 0; x < 16; ++x) vid_put_pixel(x, 3, int16_t(x + 1), &vid_screen);
    // A VESA number the BIOS refuses: the keeping form saves the planes,
    // sets the mode again (refused too), unchains, and puts them back.
    vid_vesa_mode = 0x155;
    display_mode = 23;
    const uint64_t before = pc::now_ps();
    // The time is the emulated machine's, in picoseconds, so the bound is half a second. It shows
    // that the planes really went through the disk, since 2 * 4 * 65,535 is 524,280 bytes.
    vid_set_mode(-23);
    // 4 x 65,535 bytes written and read again at the disk's speed.
    EXPECT_GT(pc::now_ps() - before, 500 * 1'000'000'000ull);
    for (int16_t x = 0; x < 16; ++x) EXPECT_EQ(pixel_at(&vid_screen, x, 3), x + 1) << x;
    EXPECT_FALSE(fs::exists(root / "VIDEO.INF"));
    EXPECT_EQ(fio_open_count, 0);
    // Putting the planes back selects them one at a time. The map mask must end at 0Fh, or later
    // drawing would reach a single plane.
    EXPECT_EQ(seq(2), 0x0F);
}

// Four pixels share a byte, the leftmost in the top two bits, so four pixels of colour 3 make FFh.
// Odd rows begin 2000h after the even ones.
TEST_F(VideoTest, CgaDrawsThroughItsColourTable) {
    set_mode(5);
    vid_fill_rect(&vid_screen, 0, 0, 3, 1, 3);
    EXPECT_EQ(picture(&vid_screen, 6, 3), "3333..\n3333..\n......\n");
    EXPECT_EQ(pc::peekb(0xB8000u), 0xFF);
    EXPECT_EQ(pc::peekb(0xBA000u), 0xFF) << "odd rows in the second bank";
    // The table maps the 16 drawing colours to the four.
    uint16_t table[16] = {0, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    // The table stays in force for the calls that follow: colour 1 is drawn as 2 and colour 15 as
    // 3, which gives "2223".
    gdr_call_3c(table);
    vid_fill_rect(&vid_screen, 0, 2, 2, 2, 1);
    vid_put_pixel(3, 2, 15, &vid_screen);
    EXPECT_EQ(picture(&vid_screen, 6, 3), "3333..\n3333..\n2223..\n");
    // A memory surface with a mask: bit pairs set for colour 0.
    Surface* m = vid_surface_create(5, 8, 2, VID_WITH_MASK);
    vid_clear_surface(m);
    vid_put_pixel(1, 0, 3, m);
    const uint8_t* p = pc::mem_at(m->pixels);
    // Pixel 1 has bits 5 and 4, so colour 3 there gives 30h. The mask is the reverse, FFh with
    // that pair cleared, because the other three pixels are still colour 0.
    EXPECT_EQ(p[0], 0x30);
    EXPECT_EQ(p[m->plane_size], 0xCF);
    uint16_t identity[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    gdr_call_3c(identity);
    vid_surface_free(m);
    vid_set_mode(-1);
}

// Code 7 on a Hercules card: graphics on page 1 (B800:0000) through driver
// entry +06h, each pixel two dots in four interleaved banks, the dots of a
// colour from the colour table; back to text through +02h.
class VideoHercules : public VideoTest {
protected:
    // The profile is set in the constructor because the test framework runs it before SetUp, where
    // the base fixture prepares the machine.
    VideoHercules() { profile = "hercules"; }
};

TEST_F(VideoHercules, Code7DrawsTwoDotsAPixelOnPage1) {
    set_mode(7);
    // This is a reference to the live state, so the checks after the return to text see the new
    // register values.
    const pc::VgaState& v = pc::vga_state();
    EXPECT_EQ(v.herc_config & 0x03, 0x03) << "graphics allowed, page 1 too";
    EXPECT_EQ(v.herc_mode & 0x8A, 0x8A) << "graphics, page 1, shown";
    EXPECT_EQ(vid_screen.pixels.linear(), 0xB8000u);
    EXPECT_EQ(vid_surface_count, 2) << "the two surfaces of the first palette load";
    // A pixel is two dots wide, so four of colour 3 fill a byte. Colour 1 at pixel 4 is 01 in the
    // top pair of the next byte, 40h, and colour 2 at pixel 5 is 10 in the second pair, 20h. Row y
    // lies at (y mod 4) * 2000h + (y / 4) * 90, so row 4 is at 90.
    vid_fill_rect(&vid_screen, 0, 0, 3, 0, 3);
    vid_put_pixel(4, 0, 1, &vid_screen);
    vid_put_pixel(5, 1, 2, &vid_screen);
    vid_put_pixel(0, 4, 3, &vid_screen);
    EXPECT_EQ(pc::peekb(0xB8000u), 0xFF);
    EXPECT_EQ(pc::peekb(0xB8001u), 0x40);
    EXPECT_EQ(pc::peekb(0xBA001u), 0x20) << "row 1 in the second bank";
    EXPECT_EQ(pc::peekb(0xB8000u + 90), 0xC0) << "row 4 on the next line of the first bank";
    // A colour table that draws colour 1 with the dots of 3.
    uint16_t table[16] = {0, 3, 2, 3, 1, 2, 3, 3, 1, 1, 2, 3, 1, 2, 3, 3};
    gdr_call_3c(table);
    // Pixel 7 has the lowest pair of byte 1. With the new table it adds 03h to the 40h of pixel 4,
    // which was drawn before the change and keeps its dots.
    vid_put_pixel(7, 0, 1, &vid_screen);
    EXPECT_EQ(pc::peekb(0xB8001u), 0x43);
    uint16_t standard[16] = {0, 1, 2, 3, 1, 2, 3, 3, 1, 1, 2, 3, 1, 2, 3, 3};
    gdr_call_3c(standard);
    set_mode(3);
    EXPECT_EQ(v.herc_mode & 0x02, 0) << "text again";
    EXPECT_EQ(v.herc_config & 0x01, 0) << "graphics no longer allowed";
    EXPECT_EQ(pc::peekb(0xB0000u), 0x20) << "the text screen cleared";
    EXPECT_EQ(vid_surface_count, 0);
}

// Code 5 on a CGA card: the interleaved rows at B800:0000, and the colour
// select register through driver entry +22h (index 0: the background,
// index 1: palette and intensity; the others change nothing).
class VideoCga : public VideoTest {
protected:
    VideoCga() { profile = "cga"; }
};

TEST_F(VideoCga, Code5AndItsColourSelect) {
    set_mode(5);
    EXPECT_EQ(pc::vga_state().bios_mode, 5);
    // Colour 2 is binary 10, and four of them side by side make AAh. Columns 4 to 7 are the second
    // byte of a row.
    vid_fill_rect(&vid_screen, 4, 0, 7, 1, 2);
    EXPECT_EQ(pc::peekb(0xB8001u), 0xAA);
    EXPECT_EQ(pc::peekb(0xBA001u), 0xAA) << "row 1 in the second bank";
    const GdrEntries& e = gdr_entries_of(5);
    struct Case {
        int16_t index, value;
        uint8_t colour_select;
    } cases[] = {{0, 1, 0x31}, {1, 11, 0x31}, {1, 0, 0x01}, {1, 1, 0x21}, {0, 0x1C, 0x2C}, {5, 3, 0x2C}};
    // The register carries over from case to case, so the order counts. Index 0 replaces the low
    // four bits: 1Ch gives 0Ch, and its bit 10h is dropped. Index 1 replaces bits 10h and 20h: 11
    // sets both, 0 clears both, and 1 sets just 20h.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index * 100 + c.value);
        e.palette_entry(c.index, 0, 0, 0, c.value, 5);
        EXPECT_EQ(pc::vga_state().cga_colour, c.colour_select);
    }
    // Leaving code 5 by a clearing change frees the two surfaces that its mode set created.
    set_mode(3);
}

}  // namespace
