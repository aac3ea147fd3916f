// The video driver file and the drawing interface: the slots before and
// after a load, the loader's failures and mapped codes, the blocks it
// takes and gives back, every slot of our 256-colour driver in mode 13h
// memory, the recording driver's log of the wrappers' arguments, and the
// fatal error with the whole-chunk loads.
#include "video_fixture.h"

#include "chunk/chunk.h"
#include "tools/chunk/stream_writer.h"
#include "tools/v32sim/vmcode_builder.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/engine/vga_driver.h"
#include "pc/bios/bios.h"
#include "pc/core/costs.h"
#include "pc/dos/dos_process.h"
#include "pc/video/vga.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tools::Bytes;
using tools::VmcodeEntry;

class VideoDriver : public v32test::VideoTest {};

// Every wrapper and library slot call, for the tables below.
const std::vector<std::pair<const char*, std::function<void()>>>& every_call() {
    // Room for a saved 64 x 64 rectangle: 4 bytes of width and height, then one byte a pixel. The
    // data is static because the calls in the table capture nothing and outlive this function's
    // first run.
    static uint8_t buf[64 * 64 + 4] = {};
    // The first row, the number of rows, then a left and a right column for each row: rows 10 and
    // 11, columns 0 to 319.
    static uint16_t spans[6] = {10, 2, 0, 319, 0, 319};
    static const uint8_t rgb[768] = {63, 63, 63};
    // The record's pixels are the first bytes of screen memory itself, so the bitmap calls need no
    // block of their own.
    static BitmapRecord rec{0xA000, 0, 0, 8, 8};
    static const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"glyph", [] { gr_drv_glyph(rgb, 8, 3, 5, 5); }},
        {"line", [] { gr_drv_line(0, 0, 319, 199); }},
        {"plain bitmap", [] { gr_draw_bitmap_plain(&rec, 40, 40); }},
        {"copy to screen", [] { gr_copy_to_screen(0, 0, 320, 200); }},
        {"save rect", [] { gr_save_rect(buf, 0, 0, 64, 64); }},
        {"restore rect", [] { gr_restore_rect(buf, 0, 0, 64, 64); }},
        {"set page", [] { gr_set_page(1); }},
        {"copy from screen", [] { gr_copy_from_screen(0, 0, 320, 200); }},
        {"span", [] { gr_drv_span(pc::FarPtr(0xA000, 320), 0, 320, 9, 10); }},
        {"put rows", [] { gr_put_rows4(buf, 0, 0, 320, 10); }},
        {"put high rows", [] { gr_put_rows_high(buf, 0, 0, 320, 10); }},
        {"set palette", [] { gr_drv_set_palette(rgb); }},
        {"plot", [] { gr_plot(3, 3, 7); }},
        {"flash", [] { gr_flash_colour(5); }},
        {"fill spans", [] { gr_fill_spans(spans); }},
        {"bitmap", [] { gr_draw_bitmap(&rec, 50, 50, 0); }},
        {"dac", [] { gr_drv_dac(0, 256, rgb); }},
    };
    return calls;
}

// Runs each call of the table against a patterned screen and compares the screen, the DAC and the
// border register after each one, so a failure names the call that caused it.
TEST_F(VideoDriver, WithNoDriverEveryCallChangesNothing) {
    EXPECT_TRUE(all_null());
    set_mode(0x13);
    // Neighbouring bytes differ by 7, so a stray fill or a shifted copy would show.
    for (uint32_t i = 0; i < 64000; ++i) screen()[i] = uint8_t(i * 7);
    const std::vector<uint8_t> before(screen(), screen() + 64000);
    pc::VgaState dac_before = pc::vga_state();
    for (auto& [label, f] : every_call()) {
        SCOPED_TRACE(label);
        f();
        EXPECT_EQ(std::memcmp(screen(), before.data(), 64000), 0);
        EXPECT_EQ(std::memcmp(pc::vga_state().dac, dac_before.dac, sizeof dac_before.dac), 0);
        EXPECT_EQ(pc::vga_state().attr[0x11], dac_before.attr[0x11]);
    }
    // The slots that return something have to give a harmless value too: colour 0, size 0 and no
    // palette.
    EXPECT_EQ(gr_get_pixel(3, 3), 0);
    EXPECT_EQ(gr_rect_size(10, 10), 0u);
    EXPECT_EQ(gr_drv_load_palette(nullptr, 1), nullptr);
}

TEST_F(VideoDriver, AFailedLoadGivesNoDriverAndStillPublishesTheDataSegment) {
    // Each case breaks the load at another point: the file, the tag, the driver's name, the
    // image's size or the file services. The checks after the load are the same for all of them.
    struct Case {
        const char* label;
        bool file;
        std::vector<VmcodeEntry> entries;
        bool unbound = false;  // no file service set bound for the load
    } cases[] = {
        {"no vmcode.ovl", false, {}},
        {"no VGA: tag", true, {{"EGA:", "vga256"}, {"MCG:", "vga256"}}},
        {"a driver we do not have", true, {{"VGA:", "s3trio"}}},
        {"an image too short for its table", true, {{"VGA:", "vga256", 300}}},
        {"65,536 bytes", true, {{"VGA:", "vga256", 65536}}},
        {"65,536 stored bytes", true, {{"VGA:", "vga256", 65536, 0}}},
        {"an empty image", true, {{"VGA:", "vga256", 0}}},
        {"an empty stored image", true, {{"VGA:", "vga256", 0, 0}}},
        {"a good file with no file service set", true, tools::vmcode_default(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset_video();
        // Removes the file of the case before, so that a case without a file really finds none.
        fs::remove(root / "GAME/vmcode.ovl");
        if (c.file) vmcode(c.entries);
        // A marker value, so that the check below proves the load wrote the word and did not just
        // find it right.
        pc::pokew(0x4F0, 0x1234);
        // Taken after the set-up and right before the load; an equal value afterwards shows that
        // no DOS memory was kept.
        const uint16_t largest = pc::dos::largest_block();
        const FileServiceSet* bound = file_services;
        if (c.unbound) file_services_bind(nullptr);
        EXPECT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 0);
        // The services have to be bound again before the checks, since chunk_open below works
        // through them.
        file_services_bind(bound);
        EXPECT_EQ(draw_state.video_mode, 0);
        EXPECT_EQ(pc::peekw(0x4F0), gr_data_segment());
        EXPECT_EQ(pc::peekw(0x4F0), pc::dos::psp());
        EXPECT_TRUE(all_null());
        EXPECT_EQ(gr_driver_block, nullptr);
        EXPECT_EQ(gr_span_block, nullptr);
        EXPECT_EQ(pc::dos::largest_block(), largest) << "nothing kept";
        // Every chunk file the loader opened is closed again.
        FileHandle h[CHUNK_FILES];
        // Opening CHUNK_FILES files at once succeeds only if the failed load left no handle in
        // use.
        if (c.file) {
            for (auto& x : h) EXPECT_NE(x = chunk_open("vmcode.ovl"), nullptr);
            for (auto& x : h) chunk_close(x);
        }
    }
}

TEST_F(VideoDriver, AFailedLoadAfterAGoodOneLeavesEverySlotNull) {
    ASSERT_EQ(start(), 8);
    EXPECT_FALSE(all_null());
    // Replaces the good file with one whose image is 65,536 bytes, one of the sizes the loader
    // refuses. The slots filled by the first load must not survive this.
    vmcode({{"VGA:", "vga256", 65536}});
    EXPECT_EQ(gr_load_driver(8, "vmcode.ovl"), nullptr);
    EXPECT_TRUE(all_null());
    gr_plot(1, 1, 9);
    // Pixel (1, 1) lies at 1 * 320 + 1 = 321. The old driver would have written 9 there.
    EXPECT_NE(screen()[321], 9);
}

TEST_F(VideoDriver, ASpanBlockThatCannotBeHadFailsTheLoad) {
    vmcode(tools::vmcode_default());
    // Room for the driver's image and not a paragraph more.
    const uint16_t image = uint16_t((tools::kVmcodeImageBytes + 15) / 16);
    uint16_t hog = 0, largest = 0;
    // The 1 is the paragraph DOS needs for the header of the block that remains. With 1000
    // paragraphs free and an image of 300, 699 are taken, 1 goes to the header and 300 are left.
    ASSERT_EQ(pc::dos::allocate(uint16_t(pc::dos::largest_block() - image - 1), &hog, &largest), 0);
    ASSERT_EQ(pc::dos::largest_block(), image);
    EXPECT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 0);
    EXPECT_EQ(draw_state.video_mode, 0);
    EXPECT_TRUE(all_null());
    EXPECT_EQ(gr_driver_block, nullptr);
    // The image did fit, so the failure comes at the span block, and the driver's block taken
    // before it has to be released.
    EXPECT_EQ(pc::dos::largest_block(), image) << "the driver's block given back";
    pc::dos::release(hog);
}

TEST_F(VideoDriver, AHandleGivenStaysOpen) {
    vmcode(tools::vmcode_default());
    FileHandle h = chunk_open("vmcode.ovl");
    ASSERT_NE(h, nullptr);
    // With a handle in place of a name the caller keeps ownership: the loader reads from it but
    // leaves closing it to the caller.
    EXPECT_EQ(gr_video_init(8, 0, h), 8);
    EXPECT_EQ(chunk_is_open(h), 1);
    EXPECT_EQ(chunk_close(h), 1);
}

TEST_F(VideoDriver, TheDriverComesFromThePayloadAndFillsTheState) {
    // The request and the code loaded can differ: 0 on at386 gives 8, and 8 on mcga gives 5.
    // gr_requested_mode keeps the request while video_mode holds the result.
    struct Case {
        const char* profile;
        int16_t request;
        int16_t code;
    } cases[] = {
        {"at386", 8, 8},
        {"at386", 0, 8},
        {"mcga", 5, 5},
        {"mcga", 8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " asked for " + std::to_string(c.request));
        restart(c.profile);
        reset_video();
        // Cleared first so that the 1 checked at the end is known to come from this start.
        vol_display_ready = 0;
        EXPECT_EQ(start(c.request), c.code);
        EXPECT_EQ(draw_state.video_mode, c.code);
        EXPECT_EQ(gr_requested_mode, c.request);
        EXPECT_EQ(bios_mode(), 0x13);
        ASSERT_NE(gr_driver_block, nullptr);
        const uint16_t seg = pc::far_of(gr_driver_block).seg;
        for (int k = 0; k < GR_SLOTS; ++k) {
            EXPECT_EQ(gr_table.slot[k].seg, seg) << k;
            // The slot pointers are far addresses inside the loaded image, 4 bytes apart from
            // VD_MARKS on. They are filled even for a slot such as 0, whose entry is the null
            // entry.
            EXPECT_EQ(gr_table.slot[k].off, VD_MARKS + 4 * k) << k;
        }
        EXPECT_EQ(gr_table.entry[0], gr_null_entry) << "a slot the driver leaves empty";
        EXPECT_NE(gr_table.entry[22], gr_null_entry);
        EXPECT_EQ(draw_state.front_page, 0xA000);
        // The back page begins 21 paragraphs, or 336 bytes, into the driver's own block, so it
        // lives only as long as that block does.
        EXPECT_EQ(draw_state.back_page, seg + 21);
        EXPECT_EQ(draw_state.second_page, draw_state.back_page);
        EXPECT_EQ(draw_state.drawing_page, 0xA000);
        EXPECT_EQ(draw_state.colour256, 1);
        EXPECT_EQ(draw_state.plane_mode, 0);
        EXPECT_EQ(screen_desc.row_offset[199], 199 * 320);
        EXPECT_EQ(pc::peekw(0x4F0), pc::dos::psp());
        EXPECT_NE(gr_span_block, nullptr);
        EXPECT_EQ(vol_display_ready, 1);
    }
}

TEST_F(VideoDriver, MappedCodesTakeOtherTagsAndSizes) {
    // Each case pairs a request with the tag the file offers. In the last one the load fails with
    // 0, yet the screen's width and height are already those of code 13.
    struct Case {
        const char* profile;
        int16_t request;
        const char* tag;
        int16_t code;
        uint16_t width, height;
    } cases[] = {
        {"at386", 13, "CGA:", 13, 640, 480},  // the CGA driver on a 640 x 480 screen
        {"at386", 12, "HEG:", 12, 320, 350},
        {"at386", 11, "HEG:", 11, 320, 200},
        {"hercules", 4, "CGA:", 4, 640, 200},
        {"at386", 10, "HVG:", 10, 320, 200},
        {"at386", 13, "HEG:", 0, 640, 480},   // only the CGA tag serves code 13
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.request) + " " + c.tag);
        restart(c.profile);
        reset_video();
        vmcode({{c.tag, "recorder"}});
        EXPECT_EQ(gr_video_init(c.request, 0, "vmcode.ovl"), c.code);
        EXPECT_EQ(screen_desc.width, c.width);
        EXPECT_EQ(screen_desc.height, c.height);
        // A loaded recorder logs its entry call, and a failed load leaves the log empty.
        EXPECT_EQ(std::string(vd_record_log), c.code ? "entry\n" : "");
    }
}

TEST_F(VideoDriver, ASecondLoadFreesTheFirstBlock) {
    vmcode(tools::vmcode_default());
    uint8_t* first = gr_load_driver(8, "vmcode.ovl");
    ASSERT_NE(first, nullptr);
    // Measured with one driver loaded. If the second load kept the first block, the largest free
    // block would be smaller afterwards.
    const uint16_t largest = pc::dos::largest_block();
    uint8_t* second = gr_load_driver(5, "vmcode.ovl");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pc::dos::largest_block(), largest);
    // The same address shows the order of the steps: the old block is freed before the new one is
    // allocated, so two images are not held at once.
    EXPECT_EQ(second, first) << "the new block takes the room the old one left";
    EXPECT_EQ(std::memcmp(second, "VDRV", 4), 0);
}

// ---- The time the drawing takes ----

// What the timed drawing draws from, in the machine's far memory: a 16 x 16
// bitmap, 4-bit rows and a saved rectangle's buffer.
namespace timed {
// These stand at file scope because the table below holds plain function pointers, which cannot
// capture. The timing test sets them anew for each machine.
uint8_t* pixels = nullptr;
uint8_t* saved = nullptr;
BitmapRecord bitmap{0, 0, 0, 16, 16};
uint16_t columns[64];
}  // namespace timed

// Each call of the driver costs its work at the machine's speed: the same
// drawing takes longer on the slow profile (an 8088 on the 8-bit bus) than
// on at386, and a byte of the screen more than one of a page in memory.
TEST_F(VideoDriver, TheDrawingTakesTheMachinesTime) {
    // The order of the first two entries matters: the checks at the end of the test use index 0
    // for the screen fill and index 1 for the same fill on the back page.
    struct Case {
        const char* label;
        void (*draw)();
    } cases[] = {
        {"a rectangle filled on the screen", [] { gr_fill_rect(0, 0, 320, 200); }},
        {"the same rectangle on the back page",
         [] {
             draw_state.drawing_page = draw_state.back_page;
             gr_fill_rect(0, 0, 320, 200);
             // Puts the front page back, or the cases that follow would be timed on memory and not
             // on the screen.
             draw_state.drawing_page = draw_state.front_page;
         }},
        {"lines", [] {
             for (int16_t k = 0; k < 20; ++k) gr_line(0, k, 319, int16_t(199 - k));
             // Both ends lie outside the screen, so the cost of cutting a line is timed too.
             gr_line(-50, 10, 400, 30);
         }},
        {"a polygon", [] {
             const int16_t xs[] = {10, 300, 160}, ys[] = {10, 20, 190};
             gr_fill_polygon(3, xs, ys);
         }},
        {"a circle", [] { gr_fill_circle(60, 160, 100); }},
        {"glyphs", [] {
             static const uint8_t bits[8] = {0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00};
             for (int16_t k = 0; k < 40; ++k) gr_drv_glyph(bits, 8, 8, int16_t(k * 8), 100);
         }},
        {"the back page shown", [] { gr_set_page(1); }},
        {"a rectangle copied to the screen", [] { gr_copy_to_screen(0, 0, 320, 100); }},
        {"a rectangle saved and put back", [] {
             gr_save_rect(timed::saved, 0, 0, 100, 100);
             gr_restore_rect(timed::saved, 100, 50, 100, 100);
         }},
        {"a bitmap, plain and transparent", [] {
             gr_draw_bitmap_plain(&timed::bitmap, 10, 10);
             gr_draw_bitmap(&timed::bitmap, 40, 10, 2);
         }},
        {"4-bit rows", [] {
             gr_put_rows4(timed::pixels, 0, 0, 64, 8);
             gr_put_rows_high(timed::pixels, 0, 8, 64, 8);
         }},
        {"a scaled row", [] { gr_drv_scaled_row(timed::pixels, pc::FarPtr(0xA000, 320), 0, 64, timed::columns); }},
    };
    constexpr int kCases = int(sizeof cases / sizeof cases[0]);
    const char* const profiles[2] = {"at386", "slow"};
    uint64_t took[2][kCases] = {};
    for (int p = 0; p < 2; ++p) {
        // A restart gives another machine, so the driver has to be loaded and the buffers
        // allocated again for each profile.
        restart(profiles[p]);
        reset_video();
        ASSERT_EQ(start(), 8) << profiles[p];
        draw_state.fill_enable = 1;
        draw_state.fill_colour = 3, draw_state.line_colour = 4, draw_state.text_colour = 5;
        timed::pixels = static_cast<uint8_t*>(fm_alloc(512, 0, 0));
        timed::saved = static_cast<uint8_t*>(fm_alloc(gr_rect_size(100, 100), 0, 0));
        ASSERT_NE(timed::pixels, nullptr);
        ASSERT_NE(timed::saved, nullptr);
        // Each third byte is 0, which gives the transparent drawing pixels to skip as well as
        // pixels to write.
        for (int i = 0; i < 512; ++i) timed::pixels[i] = uint8_t(i % 3 ? i : 0);
        const pc::FarPtr at = pc::far_of(timed::pixels);
        // The record needs the segment and offset of the far block. Its 16 x 16 pixels are the
        // first 256 of the 512 bytes.
        timed::bitmap = BitmapRecord{at.seg, at.off, 0, 16, 16};
        // Source columns go up to 63 * 3 = 189, well within the 512 bytes of pixels.
        for (int i = 0; i < 64; ++i) timed::columns[i] = uint16_t(i * 3);
        for (int i = 0; i < kCases; ++i) {
            // The clock is the machine's virtual time in picoseconds, so the speed of the host
            // plays no part in the result.
            const uint64_t t0 = pc::now_ps();
            cases[i].draw();
            took[p][i] = pc::now_ps() - t0;
        }
        fm_free(timed::saved);
        fm_free(timed::pixels);
    }
    for (int i = 0; i < kCases; ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_GT(took[0][i], 0u);
        EXPECT_GT(took[1][i], 2 * took[0][i]) << took[1][i] << " ps on the slow machine, " << took[0][i] << " on at386";
    }
    // The whole screen filled: each of its bytes crosses the bus once.
    const uint64_t bus = 64000ull * pc::kWorkCosts[int(pc::Work::VideoByte)].bus16_ps;
    EXPECT_GE(took[0][0], bus);
    // The upper bound of twice the bus time leaves room for the driver's own work but would catch
    // each byte being charged twice.
    EXPECT_LT(took[0][0], 2 * bus);
    EXPECT_LT(took[0][1], took[0][0] / 2) << "a page in memory is no bus away";
}

// ---- The 256-colour driver's slots ----

class Vga : public VideoDriver {
protected:
    // Loads the default driver before each test. If the ASSERT fails, the test's body is not run,
    // so the tests can rely on mode 13h and a valid back page.
    void SetUp() override {
        VideoDriver::SetUp();
        ASSERT_EQ(start(), 8);
        // Read after the start, because the page's segment depends on where the driver's block was
        // placed.
        back = draw_state.back_page;
    }
    uint16_t back = 0;
};

TEST_F(Vga, PlotAndGetPixelFollowTheClipRule) {
    // The window is 10 to 100 by 5 to 50 with its edges included. A point refused by the window
    // gives -1, while a point off the screen with clipping off gives 0 and is simply not drawn.
    struct Case {
        const char* label;
        uint8_t clip;
        int16_t x, y;
        int16_t result;  // of gr_plot
        bool drawn;
    } cases[] = {
        {"inside, clipping on", 1, 20, 20, 0, true},
        {"left of the window", 1, 9, 20, -1, false},
        {"right of the window", 1, 101, 20, -1, false},
        {"above the window", 1, 20, 4, -1, false},
        {"below the window", 1, 20, 51, -1, false},
        {"the window's corners are in", 1, 10, 5, 0, true},
        {"the far corner is in", 1, 100, 50, 0, true},
        {"clipping off: outside the window", 0, 9, 20, 0, true},
        {"clipping off: off the screen", 0, 320, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::memset(screen(), 0, 64000);
        draw_state.clip_enable = c.clip;
        draw_state.clip_x_min = 10, draw_state.clip_x_max = 100;
        draw_state.clip_y_min = 5, draw_state.clip_y_max = 50;
        EXPECT_EQ(gr_plot(c.x, c.y, 77), c.result);
        // Screen memory is read back only for points on the screen, since at() has no pixel to
        // offer for x = 320.
        if (c.x >= 0 && c.x < 320 && c.y >= 0 && c.y < 200) {
            EXPECT_EQ(at(c.x, c.y), c.drawn ? 77 : 0);
        }
        // Reading follows the same rule as drawing: -1 outside the window, the colour where it was
        // drawn, 0 off the screen.
        EXPECT_EQ(gr_get_pixel(c.x, c.y), c.result < 0 ? -1 : c.drawn ? 77 : 0);
        if (c.x == 320) {
            // Without a check of x, the point (320, 0) would land at offset 320, which is the
            // first pixel of row 1.
            EXPECT_EQ(screen()[320], 0) << "no wrap onto the next row";
        }
    }
}

TEST_F(Vga, PixelsGoToTheDrawingPage) {
    draw_state.drawing_page = back;
    gr_plot(5, 6, 33);
    EXPECT_EQ(page(back)[6 * 320 + 5], 33);
    EXPECT_EQ(at(5, 6), 0);
    EXPECT_EQ(gr_get_pixel(5, 6), 33);
}

TEST_F(Vga, SpansAlternateTheirTwoColours) {
    // The expected row starts one pixel before the span to catch a write too far left. For x = 10
    // and 5 pixels, column 9 stays 0, columns 10 to 14 read 4 9 4 9 4, and column 15 stays 0.
    struct Case {
        const char* label;
        int16_t y, x, count;
        uint8_t a, b;
        std::vector<uint8_t> row;  // pixels from x - 1
    } cases[] = {
        {"dithered", 7, 10, 5, 4, 9, {0, 4, 9, 4, 9, 4, 0}},
        {"one colour", 8, 0, 3, 6, 6, {6, 6, 6, 0}},
        {"cut at the row's end", 9, 318, 5, 1, 2, {0, 1, 2}},
        {"nothing", 10, 50, 0, 1, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::memset(screen(), 0, 64000);
        gr_drv_span(pc::FarPtr(0xA000, screen_desc.row_offset[c.y]), c.x, c.count, c.a, c.b);
        // A span at x = 0 has no pixel before it, so its comparison starts at column 0.
        const int first = c.x > 0 ? c.x - 1 : 0;
        for (size_t i = 0; i < c.row.size(); ++i) EXPECT_EQ(at(first + int(i), c.y), c.row[i]) << i;
        EXPECT_EQ(screen()[(c.y + 1) * 320], 0) << "the next row untouched";
    }
}

TEST_F(Vga, FillSpansFillTheirRowsInTheFillColour) {
    draw_state.fill_colour = 12;
    // Three rows from 198 on: row 198 gets columns 5 to 7, and row 199 asks for 0 to 400 and is
    // cut at 319. The third pair belongs to row 200 and must write nothing.
    const uint16_t table[] = {198, 3, 5, 7, 0, 400, 9, 2};  // row 200 is off the page
    gr_fill_spans(table);
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(at(x, 198), x >= 5 && x <= 7 ? 12 : 0) << x;
        EXPECT_EQ(at(x, 199), 12) << x;
    }
    EXPECT_EQ(at(4, 198), 0);
}

TEST_F(Vga, ASavedRectangleComesBackWhereAsked) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen()[y * 320 + x] = uint8_t(x + 3 * y);
    // The size is a 4-byte header plus one byte a pixel. A full screen gives 64004, which is too
    // large for a signed 16-bit value.
    EXPECT_EQ(gr_rect_size(16, 8), 4u + 128u);
    EXPECT_EQ(gr_rect_size(320, 200), 64004u);
    uint8_t* buf = static_cast<uint8_t*>(fm_alloc(gr_rect_size(16, 8), 0, 0));
    ASSERT_NE(buf, nullptr);
    gr_save_rect(buf, 35, 7, 16, 8);
    // The header holds the width and then the height, each as a word with its low byte first.
    EXPECT_EQ(buf[0] | buf[1] << 8, 16);
    EXPECT_EQ(buf[2] | buf[3] << 8, 8);
    // The first pixel saved is (35, 7), whose pattern value is 35 + 3 * 7 = 56.
    EXPECT_EQ(buf[4], uint8_t(35 + 21));
    std::memset(screen(), 0, 64000);
    gr_restore_rect(buf, 100, 150, 16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(at(100 + x, 150 + y), uint8_t(35 + x + 3 * (7 + y)));
    // The pixels just left of, right of and below the 16 x 8 target have to stay clear.
    EXPECT_EQ(at(99, 150), 0);
    EXPECT_EQ(at(116, 150), 0);
    EXPECT_EQ(at(100, 158), 0);
    fm_free(buf);
}

TEST_F(Vga, CopiesRunBetweenTheSecondAndTheDrawingPage) {
    // With 251 the pattern moves by 69 from one row to the next and does not repeat within 200
    // rows, so a copy from a wrong row cannot match.
    for (uint32_t i = 0; i < 64000; ++i) page(back)[i] = uint8_t(i % 251);
    std::memset(screen(), 0, 64000);
    // Copies from the second page to the drawing page at the same coordinates. Here these are the
    // back page and the screen.
    gr_copy_to_screen(10, 20, 30, 5);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool in = x >= 10 && x < 40 && y >= 20 && y < 25;
            ASSERT_EQ(at(x, y), in ? uint8_t((y * 320 + x) % 251) : 0) << x << "," << y;
        }
    std::memset(screen(), 0x55, 64000);
    // This copy runs the other way, from the screen to the back page. Columns 300 to 339 and rows
    // 190 to 229 are asked for, and those past 319 and 199 are dropped.
    gr_copy_from_screen(300, 190, 40, 40);  // cut at the page's corner
    EXPECT_EQ(page(back)[199 * 320 + 319], 0x55);
    // The row above and the column left of the copied corner keep the old pattern.
    EXPECT_EQ(page(back)[189 * 320 + 319], uint8_t((189 * 320 + 319) % 251));
    EXPECT_EQ(page(back)[199 * 320 + 299], uint8_t((199 * 320 + 299) % 251));
}

TEST_F(Vga, TheFlipShowsTheBackPage) {
    for (uint32_t i = 0; i < 64000; ++i) page(back)[i] = uint8_t(i * 13);
    std::memset(screen(), 1, 64000);
    gr_set_page(0);
    EXPECT_EQ(at(0, 0), 1) << "page 0 is the screen";
    gr_set_page(1);
    // Showing page 1 copies all 64,000 bytes of the back page to the screen, so the two are equal
    // afterwards.
    EXPECT_EQ(std::memcmp(screen(), page(back), 64000), 0);
}

TEST_F(Vga, TheFlashColourIsTheBorder) {
    for (uint8_t c : {uint8_t(50), uint8_t(53), uint8_t(0)}) {
        gr_flash_colour(c);
        // Register 0x11 of the attribute controller is the overscan colour, which is the border.
        EXPECT_EQ(pc::vga_state().attr[0x11], c);
        // Bit 5 of the attribute index has to be set again after a register is written, because
        // the VGA blanks the display while it is clear.
        EXPECT_TRUE(pc::vga_state().attr_index & 0x20) << "the picture stays on";
    }
}

TEST_F(Vga, DacLoads) {
    uint8_t pal[768];
    // Values stay below 64 because a DAC entry has 6 bits for each colour.
    for (int i = 0; i < 768; ++i) pal[i] = uint8_t(i % 64);
    gr_drv_set_palette(pal);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(pc::vga_state().dac[i][k], (i * 3 + k) % 64);
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    // Five entries are asked for, but only 254 and 255 exist. The cut also bounds the reading: rgb
    // holds just the two colours that are used.
    gr_drv_dac(254, 5, rgb);  // cut at entry 255
    EXPECT_EQ(pc::vga_state().dac[254][0], 1);
    EXPECT_EQ(pc::vga_state().dac[255][2], 6);
    EXPECT_EQ(pc::vga_state().dac[0][0], 0) << "no wrap to entry 0";
}

TEST_F(Vga, PaletteChunksLoadThroughTheServices) {
    // A payload is a colour count, low byte first, then three bytes a colour. {1, 1} is therefore
    // 1 + 256 = 257 colours, and the short one promises 3 colours, or 9 bytes, but holds 3 bytes.
    struct Case {
        const char* label;
        Bytes payload;
        bool loaded;
    } cases[] = {
        {"two colours", {2, 0, 10, 20, 30, 40, 50, 60}, true},
        {"no colours", {0, 0}, false},
        {"257 colours", {1, 1}, false},
        {"short", {3, 0, 1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("GAME/pal.chk", tools::build_chunk_file({tools::chunk_container("PAL:", {tools::chunk_leaf("VGA:", c.payload)})}));
        FileHandle h = chunk_open("pal.chk");
        ASSERT_NE(h, nullptr);
        ASSERT_NE(chunk_find(h, "PAL:VGA:", 1), CHUNK_FAIL);
        const uint16_t largest = pc::dos::largest_block();
        auto* pal = static_cast<uint8_t*>(gr_drv_load_palette(h, 1));
        chunk_close(h);
        EXPECT_EQ(pal != nullptr, c.loaded);
        if (!pal) {
            // A refused palette must leave no block behind.
            EXPECT_EQ(pc::dos::largest_block(), largest);
            continue;
        }
        EXPECT_EQ(pal[0], 10);
        EXPECT_EQ(pal[5], 60);
        // The block has room for all 256 colours, and the entries the chunk does not supply are
        // cleared. The caller frees it.
        for (int i = 6; i < 768; ++i) ASSERT_EQ(pal[i], 0) << i;
        fm_free(pal);
    }
}

TEST_F(Vga, FullScreenRowsAndTheirHighNibbles) {
    uint8_t rows[2 * 160];
    for (int i = 0; i < 320; ++i) rows[i] = uint8_t(0x12 + i);
    gr_put_rows4(rows, 0, 198, 320, 2);
    EXPECT_EQ(at(0, 198), 0x1);
    EXPECT_EQ(at(1, 198), 0x2);
    // The second row starts 160 bytes on, since two pixels share a byte: 0x12 + 160 = 0xB2, so its
    // first pixel is 0xB.
    EXPECT_EQ(at(0, 199), uint8_t(0x12 + 160) >> 4);
    const uint8_t high[160] = {0xAB};
    gr_put_rows_high(high, 0, 198, 320, 1);
    // The left pixel takes the high nibble of the byte: 0xA goes above the 1 already there and
    // gives 0xA1. The next pixel takes 0xB above its 2.
    EXPECT_EQ(at(0, 198), 0xA1);
    EXPECT_EQ(at(1, 198), 0xB2);
    EXPECT_EQ(at(2, 198), uint8_t(0x13) >> 4) << "a 0 nibble clears the high half";
    // A work page, once set, takes the rows.
    draw_state.work_page = back;
    // The same call drew on the screen before work_page was set. Now the screen's first row has to
    // stay clear.
    gr_put_rows4(rows, 0, 0, 320, 1);
    EXPECT_EQ(page(back)[0], 0x1);
    EXPECT_EQ(at(0, 0), 0);
}

TEST_F(Vga, GlyphsLinesAndScaledRows) {
    // Bits are read from the left: 0xA0 gives the columns 1 0 1 and 0x40 gives 0 1 0.
    const uint8_t bits[2] = {0xA0, 0x40};
    draw_state.text_colour = 14;
    draw_state.text_background = 3;
    gr_drv_glyph(bits, 3, 2, 10, 10);
    EXPECT_EQ(at(10, 10), 14);
    EXPECT_EQ(at(11, 10), 3);
    EXPECT_EQ(at(12, 10), 14);
    EXPECT_EQ(at(13, 10), 0) << "three columns wide";
    // With this style a 0 bit leaves the pixel as it is, so (21, 10) stays 0 and does not turn to
    // the background colour 3.
    draw_state.text_style = 1;  // transparent background
    gr_drv_glyph(bits, 3, 2, 20, 10);
    EXPECT_EQ(at(21, 10), 0);
    EXPECT_EQ(at(21, 11), 14);

    draw_state.line_colour = 8;
    gr_drv_line(0, 0, 4, 2);
    EXPECT_EQ(at(0, 0), 8);
    EXPECT_EQ(at(4, 2), 8);
    // Both ends of the line are drawn, and half way from (0, 0) to (4, 2) it passes through (2,
    // 1).
    EXPECT_EQ(at(2, 1), 8);

    const uint8_t src[4] = {5, 0, 7, 9};
    const uint16_t cols[6] = {0, 0, 1, 2, 3, 3};
    screen()[50 * 320 + 101] = 44;
    // The 1 is the first entry of cols to use and the 5 is the number of pixels, while the target
    // pointer is not shifted. cols[1] to cols[5] are 0 1 2 3 3, so the source colours are 5 0 7 9
    // 9 from column 100 on.
    gr_drv_scaled_row(src, pc::FarPtr(0xA000, uint16_t(50 * 320 + 100)), 1, 5, cols);
    const uint8_t want[] = {5, 44, 7, 9, 9, 0};  // colour 0 leaves what is there
    for (int i = 0; i < 6; ++i) EXPECT_EQ(at(100 + i, 50), want[i]) << i;
}

TEST_F(Vga, BitmapSetsAreLaidOutMergedAndDrawn) {
    // The two records need 3 * 2 + 2 * 2 = 10 bytes. Their kind starts at 7 and scratch at 99, so
    // that the zeros written by the driver can be seen.
    BitmapRecord recs[2] = {{0, 0, 7, 3, 2}, {0, 0, 7, 2, 2}};
    BitmapRecord* set[3] = {&recs[0], &recs[1], nullptr};
    uint16_t scratch = 99;
    const uint32_t bytes = gr_drv_bitmap_bytes(set, &scratch);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(scratch, 0);
    auto* block = static_cast<uint8_t*>(fm_alloc(bytes, 0, 0));
    const uint8_t bin[] = {1, 0, 2, 3, 4, 5, 6, 0xEE};  // two bytes short: cleared
    std::memcpy(block, bin, 8);
    // Only 8 of the 10 bytes are filled. The layout clears the rest and points each record at its
    // pixels, the second one 6 bytes after the first.
    gr_drv_bitmap_layout(set, block, 8, nullptr, bytes);
    // Linear addresses are compared because one address can be written as several segment and
    // offset pairs.
    EXPECT_EQ(pc::FarPtr(recs[0].seg, recs[0].off).linear(), pc::far_of(block).linear());
    EXPECT_EQ(pc::FarPtr(recs[1].seg, recs[1].off).linear(), pc::far_of(block).linear() + 6);
    EXPECT_EQ(recs[0].kind, 0);
    EXPECT_EQ(block[8], 0);
    const uint8_t high[2] = {0x12, 0x30};
    // Two bytes hold the high nibbles of four pixels: 1, 2, 3 and 0. Merged with the pixels 1 0 2
    // 3 they give 0x11 0x20 0x32 0x03, and the pixels after them keep their values.
    gr_drv_bitmap_merge(high, block, 2);
    EXPECT_EQ(block[0], 0x11);
    EXPECT_EQ(block[1], 0x20);
    EXPECT_EQ(block[2], 0x32);
    EXPECT_EQ(block[3], 0x03);

    // Bit 0 of the flags turns the picture upside down and bit 1 mirrors it. Where a pixel is 0
    // the background of 99 shows, except in the plain draw, which writes the 0.
    struct Case {
        const char* label;
        bool plain;
        int16_t flags;
        uint8_t row0[3], row1[3];  // what the 3 x 2 bitmap leaves over a background of 99
    } cases[] = {
        {"transparent", false, 0, {0x11, 0x20, 0x32}, {0x03, 99, 5}},
        {"upside down", false, 1, {0x03, 99, 5}, {0x11, 0x20, 0x32}},
        {"mirrored", false, 2, {0x32, 0x20, 0x11}, {5, 99, 0x03}},
        {"plain", true, 0, {0x11, 0x20, 0x32}, {0x03, 0, 5}},
    };
    block[4] = 0;  // row 1, column 1: transparent but in the plain draw
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::memset(screen(), 99, 64000);
        if (c.plain)
            gr_draw_bitmap_plain(&recs[0], 318, 10);  // cut at the right edge
        else
            gr_draw_bitmap(&recs[0], 318, 10, c.flags);
        // Drawn at column 318, the picture shows just two of its three columns, so the third
        // expected value is not compared. When mirrored, it is the bitmap's own left column that
        // is cut off.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(at(318 + i, 10), c.row0[i]) << i;
            EXPECT_EQ(at(318 + i, 11), c.row1[i]) << i;
        }
        // Column 320 of row 10 is the same byte as column 0 of row 11.
        EXPECT_EQ(at(0, 11), 99) << "no wrap onto the next row";
    }
    recs[0].kind = -2;  // packed: not ours to draw
    std::memset(screen(), 99, 64000);
    gr_draw_bitmap(&recs[0], 0, 0, 0);
    EXPECT_EQ(at(0, 0), 99);
    fm_free(block);
}

TEST_F(Vga, SaveAndRestoreStateCoverTheirFieldsAndSelectTheFontAgain) {
    const char* glyph = "fixed 2 2\nchar 'A'\n#.\n.#\n";
    // The fonts differ in width, 2 and 3, so the width at the end tells which of them is selected.
    font("one.fnt", glyph);
    font("two.fnt", "fixed 3 1\nchar 'A'\n#.#\n");
    const int16_t one = gr_load_font("one.fnt"), two = gr_load_font("two.fnt");
    ASSERT_EQ(one, 1);
    ASSERT_EQ(two, 2);
    ASSERT_EQ(gr_select_font(one), one);
    draw_state.clip_enable = 1;
    draw_state.clip_x_min = 3, draw_state.clip_x_max = 30, draw_state.clip_y_min = 4, draw_state.clip_y_max = 40;
    // These segments are mere marks to be saved and restored. Nothing may be drawn while they are
    // set.
    draw_state.drawing_page = 0x1111, draw_state.second_page = 0x2222;
    draw_state.text_colour = 5, draw_state.text_background = 6, draw_state.text_style = 7;
    draw_state.fill_colour = 9;
    gr_save_state();
    // All the saved fields are changed, and the other font is selected, so that a field the
    // restore leaves out would show.
    draw_state.clip_enable = 0;
    draw_state.clip_x_min = draw_state.clip_x_max = draw_state.clip_y_min = draw_state.clip_y_max = 0;
    draw_state.drawing_page = draw_state.second_page = 0;
    draw_state.text_colour = draw_state.text_background = draw_state.text_style = 0;
    draw_state.fill_colour = 1;
    gr_select_font(two);
    gr_restore_state();
    EXPECT_EQ(draw_state.clip_enable, 1);
    EXPECT_EQ(draw_state.clip_x_min, 3);
    EXPECT_EQ(draw_state.clip_x_max, 30);
    EXPECT_EQ(draw_state.clip_y_min, 4);
    EXPECT_EQ(draw_state.clip_y_max, 40);
    EXPECT_EQ(draw_state.drawing_page, 0x1111);
    EXPECT_EQ(draw_state.second_page, 0x2222);
    EXPECT_EQ(draw_state.text_colour, 5);
    EXPECT_EQ(draw_state.text_background, 6);
    EXPECT_EQ(draw_state.text_style, 7);
    EXPECT_EQ(draw_state.fill_colour, 1) << "not in the save area";
    // Selecting 0 changes nothing here and returns the number of the current font.
    EXPECT_EQ(gr_select_font(0), one) << "the font saved is the current one again";
    EXPECT_EQ(draw_state.font_width[0], 2);
}

// ---- The recording driver ----

TEST_F(VideoDriver, TheWrappersForwardTheirArgumentsUnchanged) {
    ASSERT_EQ(start(8, "recorder"), 8);
    EXPECT_EQ(std::string(vd_record_log), "entry\n");
    auto* buf = static_cast<uint8_t*>(fm_alloc(4096, 0, 0));
    // The recorder writes far pointers as segment and offset, so the expected lines need the
    // address this buffer got.
    const pc::FarPtr b = pc::far_of(buf);
    char far[16];
    std::snprintf(far, sizeof far, "%04X:%04X", b.seg, b.off);
    const std::string f = far;
    // The record lies in the program's own data and not in far memory, which is why the log shows
    // it as "near".
    static BitmapRecord rec{0xA000, 0, 0, 1, 1};
    const uint16_t spans[4] = {0, 1, 0, 0};
    // A line holds the slot number, the arguments and then the pointer. The span's A000:0280 is
    // logged normalised: 640 / 16 = 40 = 0x28 paragraphs, hence A028:0000. Values such as -3 or
    // 32767 have to arrive without being cut to the screen.
    struct Case {
        const char* label;
        std::function<void()> call;
        std::string line;
    } cases[] = {
        {"plain bitmap", [] { gr_draw_bitmap_plain(&rec, -3, 7); }, "3 -3 7 near"},
        {"copy to screen", [] { gr_copy_to_screen(1, 2, 3, 4); }, "4 1 2 3 4"},
        {"save rect", [&] { gr_save_rect(buf, 35, 7, 16, 8); }, "5 35 7 16 8 " + f},
        {"rect size", [] { gr_rect_size(-1, 32767); }, "6 -1 32767"},
        {"restore rect", [&] { gr_restore_rect(buf, 1, 2, 16, 8); }, "7 1 2 16 8 " + f},
        {"set page", [] { gr_set_page(1); }, "8 1"},
        {"copy from screen", [] { gr_copy_from_screen(-5, 300, 0, 1); }, "9 -5 300 0 1"},
        {"put rows", [&] { gr_put_rows4(buf, 0, 16, 320, 3); }, "17 0 16 320 3 " + f},
        {"put high rows", [&] { gr_put_rows_high(buf, 0, 19, 320, 2); }, "18 0 19 320 2 " + f},
        {"get pixel", [] { gr_get_pixel(319, 199); }, "21 319 199"},
        {"plot", [] { gr_plot(10, 20, 255); }, "22 10 20 255"},
        {"flash", [] { gr_flash_colour(52); }, "25 52"},
        {"fill spans", [&] { gr_fill_spans(spans); }, "27 near"},
        {"bitmap", [] { gr_draw_bitmap(&rec, 4, 5, 3); }, "29 4 5 3 near"},
        {"span", [] { gr_drv_span(pc::FarPtr(0xA000, 640), 7, 8, 1, 2); }, "10 7 8 1 2 A028:0000"},
        {"page segment", [] { gr_drv_page_segment(0xA000); }, "28 40960"},
        {"dac", [&] { gr_drv_dac(16, 4, buf); }, "34 16 4 " + f},
        {"outside the window: not forwarded", [] {
             draw_state.clip_enable = 1;
             gr_plot(-1, 0, 1);
             draw_state.clip_enable = 0;
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case is compared with the whole log, so the lines of the call before have to go
        // first.
        vd_record_clear();
        c.call();
        EXPECT_EQ(std::string(vd_record_log), c.line.empty() ? "" : c.line + "\n");
    }
    // And it draws as the 256-colour driver.
    gr_plot(10, 20, 255);
    EXPECT_EQ(screen()[20 * 320 + 10], 255);
    fm_free(buf);
}

TEST_F(VideoDriver, TheLogDropsWhatItCannotHold) {
    ASSERT_EQ(start(8, "recorder"), 8);
    // Each plot logs "22 100 100 1" and a newline, 13 bytes, so 2000 of them would need 26,000.
    for (int i = 0; i < 2000; ++i) gr_plot(100, 100, 1);
    EXPECT_LT(vd_record_length, VD_LOG_BYTES);
    EXPECT_GT(vd_record_dropped, 0u);
    // The last byte kept is a newline, so a line that does not fit is dropped whole and not cut.
    EXPECT_EQ(vd_record_log[vd_record_length - 1], '\n');
}

// ---- The fatal error and the whole-chunk loads ----

TEST_F(VideoDriver, AFatalErrorRunsTheProgramsShutdownThenEndsWith255) {
    struct Case {
        const char* label;
        bool hook;
        uint8_t shutdowns;
    } cases[] = {{"a shutdown bound", true, 1}, {"none bound", false, 0}};
    for (const Case& c : cases) {
        // Static, so that the two lambdas below can read the case without capturing it.
        static const Case* now;
        now = &c;
        set_mode(3);
        // Clears the mark before each case. The hook adds 1 to it, so a shutdown run twice would
        // read 2.
        pc::pokeb(0x4FE, 0);
        int status = exit_status([] {
            // The shutdown leaves its mark where the parent can see it.
            if (now->hook) fatal_shutdown_hook = [] { pc::pokeb(0x4FE, uint8_t(pc::peekb(0x4FE) + 1)); };
            fatal_error("no room");
        });
        EXPECT_EQ(status, 255) << c.label;
        EXPECT_EQ(screen_row(0), "no room") << c.label;
        EXPECT_EQ(pc::peekb(0x4FE), c.shutdowns) << c.label;
    }
}

TEST_F(VideoDriver, HmallocLoadsAChunkAsStored) {
    // 70,000 bytes do not fit one 64 KB segment, so the load has to go on past the end of the
    // first.
    Bytes big = v32test::bytes_n(70000, 3);
    put("GAME/big.chk", tools::build_chunk_file({tools::chunk_container("DAT:", {tools::chunk_leaf("SHP:", big)}),
                                                 tools::chunk_leaf("GID:", Bytes{1, 2, 3})}));
    struct Case {
        const char* label;
        const char* file;
        const char* path;
        size_t bytes;
    } cases[] = {
        {"70,000 bytes across a segment", "big.chk", "DAT:SHP:", 70000},
        {"a small one", "big.chk", "GID:", 3},
        {"a missing chunk", "big.chk", "PAL:", 0},
        {"a missing file", "none.chk", "GID:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const uint16_t largest = pc::dos::largest_block();
        auto* p = static_cast<uint8_t*>(hmalloc(c.file, c.path));
        EXPECT_EQ(p != nullptr, c.bytes > 0);
        if (!p) {
            // A load that fails for want of the chunk or the file must not keep any memory.
            EXPECT_EQ(pc::dos::largest_block(), largest);
            continue;
        }
        const uint32_t base = pc::far_of(p).linear();
        if (c.bytes == 70000) {
            EXPECT_EQ(std::memcmp(p, big.data(), big.size()), 0);
            // Byte 65,536 lies in the next 64 KB of the block.
            pc::FarPtr beyond = pc::FarPtr::normalised(base + 65536);
            EXPECT_EQ(pc::peekb(beyond), big[65536]);
            // Adding 0x1000 paragraphs to the segment moves the address by 65,536 bytes, so both
            // ways of reaching the byte have to agree.
            EXPECT_EQ(pc::peekb(pc::FarPtr(uint16_t(pc::far_of(p).seg + 0x1000), pc::far_of(p).off)), big[65536]);
        } else {
            EXPECT_EQ(p[2], 3);
        }
        fm_free(p);
    }
    FileHandle h = chunk_open("big.chk");
    ASSERT_NE(h, nullptr);
    void* g = hmalloc(h, "GID:");
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(chunk_is_open(h), 1) << "a handle given stays open";
    fm_free(g);
    chunk_close(h);
    FileHandle all[CHUNK_FILES];
    // Getting all CHUNK_FILES handles at once shows that loading by name closed its file each
    // time, failures included.
    for (auto& x : all) EXPECT_NE(x = chunk_open("big.chk"), nullptr) << "none left open";
    for (auto& x : all) chunk_close(x);
}

TEST_F(VideoDriver, TheBounceBufferShrinksWithTheNearHeap) {
    Bytes data = v32test::bytes_n(30000, 11);
    put("GAME/raw.bin", data);
    struct Case {
        const char* label;
        uint16_t hole;  // a free block among a full heap (0: the heap full)
        uint16_t buffer;
    } cases[] = {
        {"room for 16,384", 20000, 16384},
        {"a 5,000-byte hole", 5000, 4096},
        {"a 2,000-byte hole", 2000, 1792},
        {"a 300-byte hole", 300, 256},
        {"almost no near heap", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<void*> held;
        // The hole is taken first, then the heap is filled with 16-byte blocks until it gives no
        // more. Freeing the hole afterwards leaves one free block of about the wanted size.
        void* hole = c.hole ? sys_malloc(c.hole) : nullptr;
        while (void* p = sys_malloc(16)) held.push_back(p);
        if (hole) sys_free(hole);
        std::vector<uint8_t> out(30000, 0);
        FileHandle f = my_fopen("raw.bin", "rb");
        ASSERT_NE(f, nullptr);
        chunk_read_far(out.data(), 30000, f);
        vol_fclose(f);
        // The buffer shrinks to fit the hole: 5,000 free bytes give 4,096 and 300 give 256. With
        // no room at all it is 0, and the data still has to arrive complete.
        EXPECT_EQ(chunk_read_far_buffer, c.buffer);
        EXPECT_TRUE(out == data);
        // The hole is not in this list, as it was freed before the read.
        for (void* p : held) sys_free(p);
    }
    // A short file ends the copy early; the rest keeps what it held.
    std::vector<uint8_t> out(40000, 0xCC);
    FileHandle f = my_fopen("raw.bin", "rb");
    // Asks for 40,000 bytes of a 30,000-byte file, so the byte at 30,000 is the first that has to
    // keep its 0xCC.
    chunk_read_far(out.data(), 40000, f);
    vol_fclose(f);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(out[30000], 0xCC);
}

}  // namespace
