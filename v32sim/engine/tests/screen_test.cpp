// Full screens from our writer through the 256-colour driver: the result
// by the layers a file holds and the adapter, the pixels put equal to the
// writer's input, the pieces the near buffer allows (the recording
// driver's log of slot 17), failures and what they leave, and the bit
// plane's expansion in place.
#include "video_fixture.h"

#include "chunk/chunk.h"
#include "tools/chunk/stream_writer.h"
#include "tools/v32sim/picture_writer.h"
#include "v32sim/engine/screen.h"

namespace {

using tools::Bytes;
using tools::ScreenLayers;

// A picture of 8-bit colours: stripes, a gradient and a few runs.
Bytes test_picture(uint8_t seed) {
    Bytes p(tools::kScreenPixels);
    for (uint32_t i = 0; i < p.size(); ++i) {
        const uint32_t x = i % 320, y = i / 320;
        p[i] = uint8_t(y < 50 ? (x / 7 + seed) : y < 120 ? (x ^ y) + seed : (x * 3 + y) >> 2);
    }
    return p;
}

Bytes screen_of(const Bytes& pixels, ScreenLayers layers) {
    std::string error;
    Bytes f = tools::screen_file(pixels, layers, &error);
    EXPECT_FALSE(f.empty()) << error;
    return f;
}

// What each layer leaves in a pixel.
Bytes expected(const Bytes& pixels, int result) {
    Bytes e(pixels.size());
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = uint8_t(result == 5 ? pixels[i] : result == 6 ? (pixels[i] & 0x1F) : (pixels[i] & 0x0F));
    return e;
}

class Screens : public v32test::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        ASSERT_EQ(start(), 8);
        clear(0xEE);
    }
    static Bytes shown() { return Bytes(screen(), screen() + 64000); }
    // Leaves one free region of about n bytes in the near heap: n reserved,
    // everything else taken, the reservation given back. free_fillers
    // gives the rest back.
    void leave_near(uint32_t n) {
        void* r = sys_malloc(uint16_t(n - 16));
        ASSERT_NE(r, nullptr);
        for (uint32_t size = 32768; size >= 16; size /= 2)
            while (void* p = sys_malloc(uint16_t(size))) fillers.push_back(p);
        sys_free(r);
    }
    void free_fillers() {
        for (void* p : fillers) sys_free(p);
        fillers.clear();
    }
    std::vector<void*> fillers;
};

TEST_F(Screens, TheResultFollowsTheLayersAndTheAdapter) {
    const Bytes pixels = test_picture(3);
    Bytes bad_layer;
    {
        // A "SCR:VGA:" whose stream refuses to open (method 9).
        Bytes low = tools::encode_stream(1, tools::screen_low_nibbles(pixels));
        bad_layer = tools::build_chunk_file({tools::chunk_container(
            "SCR:", {tools::chunk_leaf("BIN:", low), tools::chunk_leaf("VGA:", {9, 0, 0, 0, 0})})});
    }
    Bytes short_base;
    {
        Bytes low = tools::screen_low_nibbles(pixels);
        low.resize(low.size() - 160);
        short_base = tools::build_chunk_file(
            {tools::chunk_container("SCR:", {tools::chunk_leaf("BIN:", tools::encode_stream(1, low))})});
    }
    Bytes only_vga = tools::build_chunk_file({tools::chunk_container(
        "SCR:", {tools::chunk_leaf("VGA:", tools::encode_stream(1, tools::screen_high_nibbles(pixels)))})});
    struct Case {
        const char* label;
        Bytes file;
        uint8_t colour256;
        int16_t result;
        int drawn;  // what the screen shows: a result's pixels, -1 untouched
    } cases[] = {
        {"no layer", screen_of(pixels, {false, false, 1}), 1, 1, 1},
        {"the VGA layer", screen_of(pixels, {true, false, 1}), 1, 5, 5},
        {"the AMG layer", screen_of(pixels, {false, true, 1}), 1, 6, 6},
        {"VGA before AMG", screen_of(pixels, {true, true, 2}), 1, 5, 5},
        {"not a 256-colour adapter", screen_of(pixels, {true, true, 0}), 0, 1, 1},
        {"the second stream fails", bad_layer, 1, 5, 1},
        {"no SCR:BIN:", only_vga, 1, 0, -1},
        {"the base picture short", short_base, 1, 0, -2},
    };
    for (const Case& c : cases) {
        put("GAME/pic.scr", c.file);
        clear(0xEE);
        draw_state.colour256 = c.colour256;
        const uint16_t dos = pc::dos::largest_block();
        const int heap = sys_heap_blocks();
        EXPECT_EQ(gr_load_screen("pic.scr"), c.result) << c.label;
        EXPECT_EQ(pc::dos::largest_block(), dos) << c.label;
        EXPECT_EQ(sys_heap_blocks(), heap) << c.label;
        const Bytes s = shown();
        if (c.drawn > 0) {
            EXPECT_EQ(s, expected(pixels, c.drawn)) << c.label;
        } else if (c.drawn == -1) {
            EXPECT_EQ(count(0xEE), 64000) << c.label;
        } else {
            EXPECT_EQ(s[320 * 198], 0xEE) << c.label << ": the rows it had are put, no more";
            EXPECT_EQ(s[0], pixels[0] & 0x0F) << c.label;
        }
    }
    draw_state.colour256 = 1;
    EXPECT_EQ(gr_load_screen("none.scr"), 0) << "a missing file";
    EXPECT_EQ(gr_load_screen(nullptr), 0);
}

TEST_F(Screens, ThePixelsAreTheWritersInput) {
    const Bytes pixels = test_picture(11);
    put("GAME/pic.scr", screen_of(pixels, ScreenLayers{}));
    EXPECT_EQ(gr_load_screen("pic.scr"), 5);
    EXPECT_EQ(shown(), pixels);
    // An open chunk file stays open, and another picture loads over it.
    FileHandle h = chunk_open("pic.scr");
    ASSERT_NE(h, nullptr);
    clear();
    EXPECT_EQ(gr_load_screen(h), 5);
    EXPECT_EQ(chunk_is_open(h), 1);
    EXPECT_EQ(shown(), pixels);
    chunk_close(h);
    // The rows go to the work page when one is set.
    const uint16_t back = draw_state.back_page;
    ASSERT_NE(back, 0xA000);
    draw_state.work_page = back;
    clear();
    EXPECT_EQ(gr_load_screen("pic.scr"), 5);
    EXPECT_EQ(count(0), 64000);
    EXPECT_EQ(0, std::memcmp(page(back), pixels.data(), 64000));
    draw_state.work_page = 0;
}

TEST_F(Screens, ThePiecesFollowTheNearHeap) {
    ASSERT_EQ(start(8, "recorder"), 8);
    put("GAME/pic.scr", screen_of(test_picture(2), {false, false, 1}));
    // The stream's record and buffer come from the near heap first.
    const uint32_t stream = ((sizeof(CodecStream) + 15) & ~15u) + 16 + CS_BUFFER_BYTES + 16;
    struct Case {
        const char* label;
        uint32_t free_bytes;
        int16_t rows;  // a piece; 0: no buffer
    } cases[] = {
        {"the whole buffer", 0, 128},
        {"3,000 bytes free: 2,560 bytes", 3000, 16},
        {"one row", stream + 160 + 16 + 50, 1},
        {"less than a row", stream + 100, 0},
    };
    for (const Case& c : cases) {
        FileHandle h = chunk_open("pic.scr");
        ASSERT_NE(h, nullptr);
        if (c.free_bytes) leave_near(c.free_bytes);
        vd_record_clear();
        EXPECT_EQ(gr_load_screen(h), c.rows ? 1 : 0) << c.label;
        if (c.free_bytes) free_fillers();
        chunk_close(h);
        std::vector<std::string> puts;
        for (const std::string& l : log_lines())
            if (l.rfind("17 ", 0) == 0) puts.push_back(l);
        std::vector<std::string> want;
        for (int y = 0; c.rows && y < 200; y += c.rows)
            want.push_back("17 0 " + std::to_string(y) + " 320 " + std::to_string(y + c.rows > 200 ? 200 - y : c.rows) +
                           " near");
        EXPECT_EQ(puts, want) << c.label;
    }
}

TEST_F(Screens, ExpandingABitPlane) {
    uint8_t one[4] = {0x81};
    gr_expand_bitplane(one, one, 1);
    EXPECT_EQ(Bytes(one, one + 4), (Bytes{0x10, 0x00, 0x00, 0x01}));
    // In place over a whole row, as into a buffer of its own.
    uint8_t row[160] = {}, apart[160] = {};
    for (int i = 0; i < 40; ++i) row[i] = uint8_t(i * 37 + 5);
    const Bytes src(row, row + 40);
    gr_expand_bitplane(src.data(), apart, 40);
    gr_expand_bitplane(row, row, 40);
    EXPECT_EQ(Bytes(row, row + 160), Bytes(apart, apart + 160));
    for (int i = 0; i < 320; ++i) {
        const bool set = src[i / 8] & (0x80 >> (i % 8));
        const uint8_t nib = i % 2 ? apart[i / 2] & 0x0F : apart[i / 2] >> 4;
        EXPECT_EQ(nib, set ? 1 : 0) << i;
    }
}

}  // namespace
