// The picture writers: palette payloads byte by byte, the nibble and bit
// plane forms of screens and bitmaps, the chunks each file holds in their
// order, the inputs refused, and the commands mkpalette, mkscreen and
// mkbitmaps writing what the functions write.
#include "tools/v32sim/picture_writer.h"

#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tools::Bytes;

// Each byte is widened before its shift. A plain byte would promote to int, and 0x80 << 24, the
// container bit itself, does not fit there.
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The file as one container: its tag, then each child's tag and payload.
struct Parsed {
    std::string tag;
    // Kept in file order, since the order of the chunks is part of what the tests compare.
    std::vector<std::pair<std::string, Bytes>> children;
};
// Walks one level of chunks: 4 bytes of tag, 4 of length, then the payload. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value, so each one that guards a read
// is followed by a plain test that stops.
Parsed parse(const Bytes& f) {
    Parsed p;
    EXPECT_GE(f.size(), 8u);
    // A refused input gives an empty file. It comes back as an empty Parsed and the header is not
    // read.
    if (f.size() < 8) return p;
    p.tag.assign(f.begin(), f.begin() + 4);
    EXPECT_TRUE(le32(f, 4) & 0x80000000u) << "a container";
    // The top bit marks a container, and the other 31 bits count what follows the 8 header bytes.
    EXPECT_EQ(le32(f, 4) & 0x7FFFFFFFu, f.size() - 8);
    for (size_t at = 8; at + 8 <= f.size();) {
        // The top bit is not masked off, so children are taken as leaves: a container among them
        // would give a length far past the end and fail the next check.
        const uint32_t n = le32(f, at + 4);
        EXPECT_LE(at + 8 + n, f.size());
        // The failed EXPECT above does not stop the loop, so this keeps the copies below inside
        // the file.
        if (at + 8 + n > f.size()) break;
        p.children.push_back({std::string(f.begin() + long(at), f.begin() + long(at) + 4),
                              Bytes(f.begin() + long(at) + 8, f.begin() + long(at + 8 + n))});
        // Chunks follow each other with no padding, even after an odd length.
        at += 8 + n;
    }
    return p;
}

// Comparing this list checks number and order at once. The tests do so with ASSERT_EQ before they
// index children, so a missing chunk ends the test and is not read out of range.
std::vector<std::string> tags(const Parsed& p) {
    std::vector<std::string> t;
    for (const auto& c : p.children) t.push_back(c.first);
    return t;
}

TEST(PictureWriter, Palettes) {
    Bytes rgb(768);
    // Colour parts are 6 bits wide, so the values stay within 0 to 63.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i % 64);
    std::string error;
    Parsed p = parse(tools::palette_file("VGA", rgb, &error));
    EXPECT_EQ(p.tag, "PAL:");
    ASSERT_EQ(tags(p), (std::vector<std::string>{"VGA:"}));
    // The count is a little-endian word: 256 colours is 0x0100, stored as 00 01.
    Bytes want = {0x00, 0x01};
    want.insert(want.end(), rgb.begin(), rgb.end());
    EXPECT_EQ(p.children[0].second, want);
    // Fewer colours: the count says how many.
    p = parse(tools::palette_file("EGA", Bytes(48, 7), &error));
    ASSERT_EQ(tags(p), (std::vector<std::string>{"EGA:"}));
    // 48 bytes at three a colour make 16 colours, and the payload is the 2-byte count and then the
    // bytes.
    EXPECT_EQ(p.children[0].second.size(), 2u + 48);
    EXPECT_EQ(p.children[0].second[0], 16);
    // The 32 words of AMG as 22 colours' bytes.
    Bytes words(64);
    for (size_t i = 0; i < 64; ++i) words[i] = uint8_t(i * 3);
    p = parse(tools::palette_file("AMG", words, &error));
    ASSERT_EQ(tags(p), (std::vector<std::string>{"AMG:"}));
    want = {22, 0};
    want.insert(want.end(), words.begin(), words.end());
    // 22 colours of three bytes take 66, two more than the 64 bytes of words, so the payload is
    // filled up with two zeros.
    want.push_back(0), want.push_back(0);
    EXPECT_EQ(p.children[0].second, want);

    // 100 lies within the limits but is not a multiple of three. 768 is good for VGA and refused
    // for AMG, which has a fixed size.
    struct Case {
        const char* tag;
        size_t bytes;
        const char* error;
    } cases[] = {
        {"VGA", 0, "a palette is 3 to 768 bytes of 6-bit RGB, three a colour"},
        {"VGA", 769, "a palette is 3 to 768 bytes of 6-bit RGB, three a colour"},
        {"VGA", 100, "a palette is 3 to 768 bytes of 6-bit RGB, three a colour"},
        {"AMG", 768, "an AMG palette is 64 bytes: 32 words of 12-bit RGB"},
        {"VGAX", 768, "TAG is three characters (VGA, EGA, CGA, AMG)"},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a message left by the row before cannot pass for this one's.
        error.clear();
        EXPECT_TRUE(tools::palette_file(c.tag, Bytes(c.bytes, 1), &error).empty()) << c.tag << c.bytes;
        EXPECT_EQ(error, c.error);
    }
}

TEST(PictureWriter, ScreenLayers) {
    Bytes px(tools::kScreenPixels, 0);
    // The rest of the screen is 0, so these five show where a pixel goes: the first two share a
    // byte, 7 is the right half of byte 3, 319 ends the first row and 320 begins the second.
    px[0] = 0x5A, px[1] = 0x3C, px[7] = 0x10, px[319] = 0xF1, px[320] = 0x2F;
    const Bytes low = tools::screen_low_nibbles(px), high = tools::screen_high_nibbles(px),
                plane = tools::screen_bitplane(px);
    // Two pixels to a byte make 64000 / 2 = 32000, and eight to a byte make 64000 / 8 = 8000.
    ASSERT_EQ(low.size(), 32000u);
    ASSERT_EQ(plane.size(), 8000u);
    // The left pixel takes the upper half: 0x5A and 0x3C give A and C in the low form, 5 and 3 in
    // the high form.
    EXPECT_EQ(low[0], 0xAC);
    EXPECT_EQ(high[0], 0x53);
    EXPECT_EQ(low[3], 0x00);
    EXPECT_EQ(high[3], 0x01) << "the right pixel in the low nibble";
    // Pixel 319 is the right half of byte 319 / 2 = 159. Its 0xF1 leaves 1 in one form and F in
    // the other.
    EXPECT_EQ(low[159], 0x01);
    EXPECT_EQ(high[159], 0x0F);
    EXPECT_EQ(low[160], 0xF0) << "a row is 160 bytes";
    // The leftmost pixel is the top bit, so pixels 0, 1 and 7 make 1100 0001.
    EXPECT_EQ(plane[0], 0xC1) << "0x5A, 0x3C and 0x10 have bit 4";
    EXPECT_EQ(plane[39], 0x01);
    // Pixel 320 is 0x2F, which is not zero but has bit 4 clear, so the second row's first byte
    // stays 0.
    EXPECT_EQ(plane[40], 0x00);

    // The first flag adds VGA:, the second AMG:, and the number is the coding method used for
    // every chunk of the file. BIN: is there with both flags off.
    struct Case {
        tools::ScreenLayers layers;
        std::vector<std::string> tags;
    } cases[] = {
        {{true, false, 1}, {"BIN:", "VGA:"}},
        {{false, false, 0}, {"BIN:"}},
        {{false, true, 2}, {"BIN:", "AMG:"}},
        {{true, true, 1}, {"BIN:", "VGA:", "AMG:"}},
    };
    for (const Case& c : cases) {
        std::string error;
        Parsed p = parse(tools::screen_file(px, c.layers, &error));
        EXPECT_EQ(p.tag, "SCR:");
        ASSERT_EQ(tags(p), c.tags);
        // The expected bytes come from the same encoder, so this checks which pixels go into which
        // chunk and not the coding itself.
        EXPECT_EQ(p.children[0].second, tools::encode_stream(c.layers.method, low));
        // Looked up by tag, because AMG: is second or third depending on whether VGA: is there.
        for (const auto& [tag, payload] : p.children) {
            if (tag == "VGA:") {
                EXPECT_EQ(payload, tools::encode_stream(c.layers.method, high));
            }
            if (tag == "AMG:") {
                EXPECT_EQ(payload, tools::encode_stream(c.layers.method, plane));
            }
        }
    }
    std::string error;
    EXPECT_TRUE(tools::screen_file(Bytes(63999), {}, &error).empty());
    EXPECT_EQ(error, "a screen is 320 x 200 = 64000 bytes of colours");
}

TEST(PictureWriter, BitmapSets) {
    // All of a's colours fit in 4 bits, while b has two that do not. Together they have 6 + 3 = 9
    // pixels, an odd count that is also one past a full byte of the bit plane.
    const tools::BitmapPicture a{3, 2, {1, 2, 3, 4, 5, 6}}, b{1, 3, {0x17, 0, 0xF0}};
    using Layer = tools::BitmapSetOptions::Layer;
    // Options are the marker, when to write the layer, whether it is the AMG plane in place of
    // VGA:, and the coding method. Auto writes the layer only when a colour is past 15, so a alone
    // gets none and a with b does. A marker comes last.
    struct Case {
        const char* label;
        std::vector<tools::BitmapPicture> bitmaps;
        tools::BitmapSetOptions options;
        std::vector<std::string> tags;
    } cases[] = {
        {"16 colours", {a}, {}, {"INF:", "BIN:"}},
        {"a colour past 15", {a, b}, {}, {"INF:", "BIN:", "VGA:"}},
        {"packed", {a, b}, {tools::BitmapMarker::Rle, Layer::Auto, false, 1}, {"INF:", "BIN:", "VGA:", "RLE:"}},
        {"marked for scaling", {a}, {tools::BitmapMarker::Scl, Layer::Auto, false, 0}, {"INF:", "BIN:", "SCL:"}},
        {"the layer always", {a}, {tools::BitmapMarker::None, Layer::Always, false, 2}, {"INF:", "BIN:", "VGA:"}},
        {"the layer never", {a, b}, {tools::BitmapMarker::None, Layer::Never, false, 2}, {"INF:", "BIN:"}},
        {"the AMG layer", {a, b}, {tools::BitmapMarker::Rle, Layer::Auto, true, 2}, {"INF:", "BIN:", "AMG:", "RLE:"}},
    };
    for (const Case& c : cases) {
        std::string error;
        Parsed p = parse(tools::bitmap_set_file(c.bitmaps, c.options, &error));
        EXPECT_EQ(p.tag, "BMP:") << c.label;
        ASSERT_EQ(tags(p), c.tags) << c.label;
        // The info chunk is a count, then all the widths, then all the heights, not pairs. For a
        // and b its words are 2, 3, 1, 2, 3. The high bytes can be written as 0 because the sizes
        // here are small.
        Bytes info = {uint8_t(c.bitmaps.size()), 0}, all;
        for (const auto& x : c.bitmaps) info.push_back(uint8_t(x.width)), info.push_back(0);
        for (const auto& x : c.bitmaps) info.push_back(uint8_t(x.height)), info.push_back(0);
        for (const auto& x : c.bitmaps) all.insert(all.end(), x.pixels.begin(), x.pixels.end());
        EXPECT_EQ(p.children[0].second, info) << c.label;
        // Unlike a screen, a bitmap set keeps one byte per pixel in BIN:, with just the upper half
        // cleared.
        Bytes low = all;
        for (uint8_t& v : low) v &= 0x0F;
        EXPECT_EQ(p.children[1].second, tools::encode_stream(c.options.method, low)) << c.label;
        // The size is tested first because some rows have only two chunks.
        if (c.tags.size() > 2 && c.tags[2] == "VGA:") {
            EXPECT_EQ(p.children[2].second, tools::encode_stream(c.options.method, tools::high_nibble_bytes(all)));
        }
        // A marker says what it has to by being there, so its payload is empty.
        if (c.tags.back() == "RLE:" || c.tags.back() == "SCL:") {
            EXPECT_TRUE(p.children.back().second.empty());
        }
    }
    // The high nibbles of an odd count end in a half byte; the plane holds
    // bit 4.
    EXPECT_EQ(tools::high_nibble_bytes({0x17, 0x00, 0xF0}), (Bytes{0x10, 0xF0}));
    std::string error;
    Parsed p = parse(tools::bitmap_set_file({a, b}, {tools::BitmapMarker::None, Layer::Always, true, 0}, &error));
    ASSERT_EQ(tags(p), (std::vector<std::string>{"INF:", "BIN:", "AMG:"}));
    // The plane runs on across bitmaps without starting a new byte. Counting from 0, 0x17 is pixel
    // 6 and gives 0x02 in the first byte, and 0xF0 is pixel 8 and gives 0x80 in the second.
    EXPECT_EQ(p.children[2].second, tools::encode_stream(0, {0x02, 0x80}));

    // Bitmaps are numbered from 1 in the message, so the second is "bitmap 2". It has 3 bytes
    // where 2 x 2 needs 4.
    struct Bad {
        std::vector<tools::BitmapPicture> bitmaps;
        const char* error;
    } bad[] = {
        {{}, "a set holds 1 to 65535 bitmaps"},
        {{a, tools::BitmapPicture{2, 2, {1, 2, 3}}}, "bitmap 2 is not 2 x 2 bytes"},
    };
    for (const Bad& c : bad) {
        error.clear();
        EXPECT_TRUE(tools::bitmap_set_file(c.bitmaps, {}, &error).empty());
        EXPECT_EQ(error, c.error);
    }
}

// ---- The commands ----

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("picture_writer." + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // This runs even when an ASSERT ended the test early, so the folder does not stay behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    // ASSERT_TRUE needs a function returning void. On failure it leaves this helper, not the test
    // that called it.
    void write(const char* name, const Bytes& b) const { ASSERT_TRUE(tools::write_file(path(name), b)); }
    Bytes read(const char* name) const {
        Bytes b;
        tools::read_file(path(name), b);
        return b;
    }
    // The exit code is taken out of the wait status, and the messages the refused commands print
    // are dropped.
    int run(const std::string& line) const { return WEXITSTATUS(std::system((line + " 2>/dev/null").c_str())); }
    std::filesystem::path dir;
};

TEST_F(Commands, WriteWhatTheFunctionsWrite) {
    Bytes rgb(768), words(64), px(tools::kScreenPixels), sprite(12);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 % 64);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint8_t(i);
    // Row plus column, wrapped at 256, so both halves of the pixels vary and a swapped or shifted
    // row would show.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i / 320 + i % 320);
    // Twelve bytes serve as 4 x 3 and as 2 x 6. From the second on they are 20 or more, past the
    // 15 that calls for the high layer.
    for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = uint8_t(i * 20);
    write("rgb", rgb);
    write("words", words);
    write("px", px);
    write("sprite", sprite);
    std::string error;
    ASSERT_EQ(run(std::string(MKPALETTE) + " " + path("a.pal") + " VGA " + path("rgb")), 0);
    EXPECT_EQ(read("a.pal"), tools::palette_file("VGA", rgb, &error));
    ASSERT_EQ(run(std::string(MKPALETTE) + " " + path("b.pal") + " AMG " + path("words")), 0);
    EXPECT_EQ(read("b.pal"), tools::palette_file("AMG", words, &error));
    ASSERT_EQ(run(std::string(MKSCREEN) + " " + path("a.scr") + " " + path("px")), 0);
    // With no options given, the command has to agree with the function's default layers. The
    // bitmap commands below are held to the defaults in the same way, apart from the marker.
    EXPECT_EQ(read("a.scr"), tools::screen_file(px, {}, &error));
    const tools::BitmapPicture s{4, 3, sprite}, t{2, 6, sprite};
    ASSERT_EQ(run(std::string(MKBITMAPS) + " " + path("a.bmp") + " 4:3:" + path("sprite") + " 2:6:" + path("sprite")), 0);
    EXPECT_EQ(read("a.bmp"), tools::bitmap_set_file({s, t}, {}, &error));
    ASSERT_EQ(run(std::string(MKBITMAPS) + " " + path("r.bmp") + " --rle 4:3:" + path("sprite")), 0);
    EXPECT_EQ(read("r.bmp"), tools::bitmap_set_file({s}, {tools::BitmapMarker::Rle}, &error));
    ASSERT_EQ(run(std::string(MKBITMAPS) + " " + path("c.bmp") + " --scl 2:6:" + path("sprite")), 0);
    EXPECT_EQ(read("c.bmp"), tools::bitmap_set_file({t}, {tools::BitmapMarker::Scl}, &error));

    // Status 2 means the arguments themselves are wrong, 1 that they were understood but an input
    // is missing or has the wrong size. So 70000:1 gives 2, while 5:3 with a 12-byte file gives 1.
    struct Case {
        const char* label;
        std::string line;
        int status;
    } cases[] = {
        {"no arguments", MKPALETTE, 2},
        {"a palette of the wrong size", std::string(MKPALETTE) + " x.pal AMG " + path("rgb"), 1},
        {"a missing input", std::string(MKSCREEN) + " x.scr " + path("none"), 1},
        {"a screen of the wrong size", std::string(MKSCREEN) + " " + path("x.scr") + " " + path("rgb"), 1},
        {"two markers", std::string(MKBITMAPS) + " x.bmp --rle --scl 4:3:" + path("sprite"), 2},
        {"no size", std::string(MKBITMAPS) + " x.bmp " + path("sprite"), 2},
        {"a size past 16 bits", std::string(MKBITMAPS) + " x.bmp 70000:1:" + path("sprite"), 2},
        {"pixels not W x H", std::string(MKBITMAPS) + " " + path("x.bmp") + " 5:3:" + path("sprite"), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.line), c.status) << c.label;
}

}  // namespace
