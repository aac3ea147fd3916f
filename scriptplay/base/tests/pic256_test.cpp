// 256-colour pictures: the name hook by the files on the drive and in an
// archive, the whole-file loader through it, the picture hook raw and
// packed (both variants) into chained and unchained surfaces, memory and
// screen, against a model of what the picture should leave; the plane
// columns, transparency, short streams, pictures across every edge with
// the bytes around the surface unchanged, and data that are not a
// 256-colour picture.
#include "video_fixture.h"

#include "scriptplay/base/palette.h"
#include "scriptplay/base/pic256.h"

#include "tools/scriptplay/pic256_writer.h"
#include "tools/scriptplay/stk_writer.h"

#include <vector>

namespace {

namespace fs = std::filesystem;
using sptest::pixel_at;
using tools::Bytes;
using tools::Pic256Form;

class Pic256Test : public sptest::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        pic256_on = 0;
        fio_name_hook = nullptr;
        gdr_load(19);
        gdr_load(20);
    }
    void TearDown() override {
        fio_name_hook = nullptr;
        vid_picture_hook = nullptr;
        VideoTest::TearDown();
    }
    // Bytes in a block of their own, as a loaded resource is.
    static uint8_t* placed(const Bytes& b) {
        auto* p = static_cast<uint8_t*>(ram_alloc(int32_t(b.size())));
        memcpy(p, b.data(), b.size());
        return p;
    }
};

// What a surface of w x h filled with `fill` shows after a picture of
// pw x ph at (x, y): its pixels inside the surface, the zeros left out
// when transparent, rows from `rows` on not drawn.
std::vector<uint8_t> model(int w, int h, uint8_t fill, const Bytes& pic, int pw, int ph, int x, int y,
                           bool transparent, int rows = -1) {
    std::vector<uint8_t> m(size_t(w) * size_t(h), fill);
    if (rows < 0) rows = ph;
    for (int r = 0; r < std::min(ph, rows); ++r)
        for (int c = 0; c < pw; ++c) {
            const int tx = x + c, ty = y + r;
            const uint8_t v = pic[size_t(r) * size_t(pw) + size_t(c)];
            if (tx < 0 || ty < 0 || tx >= w || ty >= h || (transparent && v == 0)) continue;
            m[size_t(ty) * size_t(w) + size_t(tx)] = v;
        }
    return m;
}

std::vector<uint8_t> shown(const Surface* s, int w, int h) {
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = pixel_at(s, x, y);
    return out;
}

// The first place two pictures differ, for the failure message.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int w) {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        if (got[i] != want[i])
            return "at (" + std::to_string(int(i) % w) + ", " + std::to_string(int(i) / w) + "): " +
                   std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    return got.size() == want.size() ? "" : "sizes differ";
}

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST_F(Pic256Test, TheNameHookByTheFilesOnTheDrive) {
    struct Case {
        const char* label;
        std::vector<const char*> files;
        const char* name;
        uint8_t on;
        const char* want;
    } cases[] = {
        {"the digit variant first", {"2ITLE.IMS", "TITLE.IMS"}, "TITLE.CMP", 1, "2ITLE.IMS"},
        {"else the same name", {"TITLE.IMS"}, "TITLE.CMP", 1, "TITLE.IMS"},
        {"else the name stays", {"TITLE.CMP"}, "TITLE.CMP", 1, "TITLE.CMP"},
        {"pic256_on clear", {"2ITLE.IMS"}, "TITLE.CMP", 0, "TITLE.CMP"},
        {"not a .CMP", {"2ITLE.IMS", "2ITLE.LET"}, "TITLE.LET", 1, "TITLE.LET"},
        {"a directory: the file's first character", {"PICS/2ITLE.IMS"}, "PICS\\TITLE.CMP", 1, "PICS\\2ITLE.IMS"},
        {"a drive and a directory", {"PICS/TITLE.IMS"}, "C:\\PICS\\TITLE.CMP", 1, "C:\\PICS\\TITLE.IMS"},
        {"a drive", {"2ITLE.IMS"}, "C:TITLE.CMP", 1, "C:2ITLE.IMS"},
        {"nothing but the extension", {"2CMP.IMS", "2IMS"}, ".CMP", 1, ".CMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* f : {"2ITLE.IMS", "TITLE.IMS", "TITLE.CMP", "2ITLE.LET", "2CMP.IMS", "2IMS"})
            fs::remove(root / f);
        fs::remove_all(root / "PICS");
        for (const char* f : c.files) touch(root / f);
        pic256_on = c.on;
        char name[32];
        strcpy(name, c.name);
        EXPECT_EQ(pic256_rename(name), nullptr);
        EXPECT_STREQ(name, c.want);
        EXPECT_EQ(fio_open_count, 0) << "what it opened is closed";
    }
}

TEST_F(Pic256Test, TheNameHookFindsArchiveMembersAndFeedsTheLoader) {
    const Bytes ims = tools::write_pic256(tools::pic256_test_pixels(6, 4), Pic256Form::packed);
    tools::write_file((root / "PICS.STK").string(),
                      tools::build_stk({{"2ITLE.IMS", ims}, {"TITLE.CMP", Bytes{0x7B}}}));
    arc_open("PICS");
    pic256_install_hooks();
    EXPECT_EQ(pic256_on, 1);
    EXPECT_EQ(vid_picture_hook, &pic256_decode);
    EXPECT_EQ(fio_name_hook, &pic256_rename);
    char name[16] = "title.cmp";
    auto* p = static_cast<uint8_t*>(fio_load(name));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(name, "2ITLE.IMS");
    EXPECT_EQ(Bytes(p, p + ims.size()), ims) << "the variant loaded";
    for (const ArcMember& m : arc_members) EXPECT_EQ(m.position, 0xFFFFFFFFu) << "member slots free again";
    ram_free(p);
    pic256_on = 0;
    strcpy(name, "TITLE.CMP");
    p = static_cast<uint8_t*>(fio_load(name));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(name, "TITLE.CMP");
    EXPECT_EQ(p[0], 0x7B) << "with pic256_on clear the 16-colour picture";
    ram_free(p);
}

// Raw, packed and long-match pictures into code 19 and code 20, memory
// surfaces and the screen, opaque and transparent, inside the surface:
// exactly the picture, zeros kept out when transparent.
TEST_F(Pic256Test, PicturesInsideTheirSurface) {
    const int pw = 8, ph = 6, x = 5, y = 3;
    const Bytes pixels = tools::pic256_test_pixels(pw, ph);
    struct Kind {
        const char* label;
        int16_t mode;
        bool screen;
    } kinds[] = {{"19 memory", 19, false}, {"19 screen", 19, true}, {"20 memory", 20, false}, {"20 screen", 20, true}};
    struct Form {
        const char* label;
        Pic256Form form;
    } forms[] = {{"raw", Pic256Form::raw}, {"packed", Pic256Form::packed}, {"long", Pic256Form::long_match}};
    for (const Kind& k : kinds) {
        Surface* s;
        int w, h;
        if (k.screen) {
            set_mode(k.mode);
            s = &vid_screen;
            w = 320, h = 200;
        } else {
            s = vid_surface_create(k.mode, 24, 16, 0);
            w = 24, h = 16;
        }
        for (const Form& f : forms)
            for (int16_t blit : {0, 1}) {
                SCOPED_TRACE(testing::Message() << k.label << ", " << f.label << (blit ? ", transparent" : ""));
                vid_fill_rect(s, 0, 0, int16_t(w - 1), int16_t(h - 1), 0x77);
                uint8_t* data = placed(tools::write_pic256(pixels, f.form));
                EXPECT_EQ(pic256_decode(data, pw, ph, x, y, blit, s), 1);
                ram_free(data);
                const auto want = model(w, h, 0x77, pixels, pw, ph, x, y, blit != 0);
                const auto got = shown(s, w, h);
                EXPECT_EQ(got, want) << first_difference(got, want, w);
            }
        if (!k.screen) vid_surface_free(s);
    }
    EXPECT_EQ(pc::vga_state().seq[2], 0x0F) << "the map mask open to all planes again";
}

// x = 5, width 8 (pixels 5 to 12): plane 0 byte columns 2 and 3, planes 1
// to 3 columns 1 and 2, each pixel at column x / 4 of plane x mod 4.
TEST_F(Pic256Test, ThePlaneColumnsOfAPicture) {
    vid_line_buffer[0] = 0;
    Surface* s = vid_surface_create(20, 24, 2, 0);
    vid_plane_ranges(s, 5, 12, 0);
    const VidPlaneRange want[4] = {{2, 3}, {1, 2}, {1, 2}, {1, 2}};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(vid_plane_ranges_of[p].first, want[p].first) << p;
        EXPECT_EQ(vid_plane_ranges_of[p].last, want[p].last) << p;
    }
    uint8_t* pixels = pc::mem_at(s->pixels);
    memset(pixels, 0xEE, 4u * s->plane_size);
    Bytes row = {5, 6, 7, 8, 9, 10, 11, 12};  // each pixel its x
    uint8_t* data = placed(tools::write_pic256(row, Pic256Form::raw));
    pic256_decode(data, 8, 1, 5, 1, 0, s);
    const uint32_t rb = s->width / 4;
    for (int p = 0; p < 4; ++p)
        for (uint32_t col = 0; col < rb; ++col) {
            const uint8_t got = pixels[uint32_t(p) * s->plane_size + rb + col];
            const int px = int(col) * 4 + p;
            EXPECT_EQ(got, px >= 5 && px <= 12 ? px : 0xEE) << "plane " << p << ", column " << col;
            EXPECT_EQ(pixels[uint32_t(p) * s->plane_size + col], 0xEE) << "row 0 untouched";
        }
    ram_free(data);
    vid_surface_free(s);
}

// A packed stream whose unpacked size ends before the last row leaves the
// rows after it as they were (a partial row: stored in code 19 as it comes,
// not copied in code 20, whose rows go out whole); so does a stream whose
// data end early.
TEST_F(Pic256Test, PackedStreamsThatEndEarly) {
    const int pw = 8, ph = 5;
    const Bytes pixels = tools::pic256_test_pixels(pw, ph);
    struct Case {
        const char* label;
        int16_t mode;
        size_t unpacked;  // the size word
        size_t cut;       // bytes of the stream kept (0: all)
        int rows;         // whole rows drawn
        int partial;      // pixels of the next row drawn
    } cases[] = {
        {"19: three rows", 19, 3 * pw, 0, 3, 0},
        {"20: three rows", 20, 3 * pw, 0, 3, 0},
        {"19: two and a half rows", 19, 2 * pw + pw / 2, 0, 2, pw / 2},
        {"20: two and a half rows", 20, 2 * pw + pw / 2, 0, 2, 0},
        // An even size: the block holds no byte past the data.
        {"19: the data end", 19, pw * ph, 13, -1, 0},
        {"20: the data end", 20, pw * ph, 13, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes data = tools::write_pic256(pixels, Pic256Form::packed, tools::LzssOptions{LzssVariant::standard, LzssPreset::below_start, false});
        data[3] = uint8_t(c.unpacked);
        if (c.cut) data.resize(3 + 4 + c.cut);
        Surface* s = vid_surface_create(c.mode, 16, 8, 0);
        vid_fill_rect(s, 0, 0, 15, 7, 0x77);
        uint8_t* d = placed(data);
        EXPECT_EQ(pic256_decode(d, pw, ph, 0, 0, 0, s), 1);
        auto want = model(16, 8, 0x77, pixels, pw, ph, 0, 0, false, c.rows);
        if (c.rows < 0) {
            // A literal-only stream: 9 bytes for every 8 pixels.
            const int bytes = int(c.cut / 9 * 8 + (c.cut % 9 ? c.cut % 9 - 1 : 0));
            const int whole = c.mode == 19 ? bytes : bytes / pw * pw;
            want = model(16, 8, 0x77, pixels, pw, ph, 0, 0, false, 0);
            for (int i = 0; i < whole; ++i) want[size_t(i / pw) * 16 + size_t(i % pw)] = pixels[size_t(i)];
        }
        for (int i = 0; i < c.partial; ++i) want[size_t(c.rows) * 16 + size_t(i)] = pixels[size_t(c.rows * pw + i)];
        const auto got = shown(s, 16, 8);
        EXPECT_EQ(got, want) << first_difference(got, want, 16);
        ram_free(d);
        vid_surface_free(s);
    }
}

// Pictures across each edge of memory surfaces and of the screens: the
// part inside drawn, nothing written past the surface's block (the block
// after it keeps its bytes), the line buffer or the last row.
TEST_F(Pic256Test, PicturesAcrossTheEdgesAreClipped) {
    const int pw = 10, ph = 7;
    const Bytes pixels = tools::pic256_test_pixels(pw, ph);
    struct Place {
        int x, y;
    } places[] = {{-3, -2}, {20, 4}, {4, 13}, {-9, 14}, {22, -6}, {-9, 2}, {500, 500}, {-100, -100}, {-3, 15}};
    for (int16_t mode : {19, 20}) {
        const int w = 24, h = 16;
        Surface* s = vid_surface_create(mode, w, h, 0);
        auto* after = static_cast<uint8_t*>(ram_alloc(64));
        ASSERT_EQ(lin(after), lin(s) + uint32_t(data_size(s)) + 4) << "the next block follows the surface";
        for (Pic256Form form : {Pic256Form::raw, Pic256Form::packed})
            for (const Place& at : places)
                for (int16_t blit : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << "code " << mode << (form == Pic256Form::raw ? " raw" : " packed")
                                                    << " at " << at.x << ", " << at.y << (blit ? " transparent" : ""));
                    memset(after, 0xA5, 64);
                    const uint32_t header = ram_header(lin(after) - 4);
                    vid_fill_rect(s, 0, 0, w - 1, h - 1, 0x77);
                    uint8_t* d = placed(tools::write_pic256(pixels, form));
                    EXPECT_EQ(pic256_decode(d, pw, ph, int16_t(at.x), int16_t(at.y), blit, s), 1);
                    ram_free(d);
                    const auto want = model(w, h, 0x77, pixels, pw, ph, at.x, at.y, blit != 0);
                    const auto got = shown(s, w, h);
                    EXPECT_EQ(got, want) << first_difference(got, want, w);
                    EXPECT_EQ(ram_header(lin(after) - 4), header);
                    EXPECT_EQ(Bytes(after, after + 64), Bytes(64, 0xA5));
                }
        ram_free(after);
        vid_surface_free(s);
    }
    // The screens: below the last row lies more video memory, which keeps
    // its bytes.
    for (int16_t mode : {19, 20}) {
        SCOPED_TRACE(mode);
        set_mode(mode);
        // The bytes behind the last row: the chained window's, or those of
        // each plane.
        auto behind = [mode](uint32_t i, int p) {
            return mode == 19 ? pc::peekb(0xA0000 + 64000 + i) : pc::vga_plane_byte(p, 16000 + i);
        };
        for (uint32_t i = 0; i < 400; ++i) {
            if (mode == 19) pc::pokeb(0xA0000 + 64000 + i, 0x5A);
            else
                for (int p = 0; p < 4; ++p) pc::vga_plane_write(p, 16000 + i, 0x5A);
        }
        for (Pic256Form form : {Pic256Form::raw, Pic256Form::packed})
            for (const Place& at : {Place{315, 196}, Place{-4, 195}, Place{-5, -3}}) {
                vid_fill_rect(&vid_screen, 0, 0, 319, 199, 0x77);
                uint8_t* d = placed(tools::write_pic256(pixels, form));
                EXPECT_EQ(pic256_decode(d, pw, ph, int16_t(at.x), int16_t(at.y), 0, &vid_screen), 1);
                ram_free(d);
                const auto want = model(320, 200, 0x77, pixels, pw, ph, at.x, at.y, false);
                const auto got = shown(&vid_screen, 320, 200);
                EXPECT_EQ(got, want) << first_difference(got, want, 320);
            }
        for (uint32_t i = 0; i < 400; ++i)
            for (int p = 0; p < (mode == 19 ? 1 : 4); ++p) EXPECT_EQ(behind(i, p), 0x5A) << i;
    }
    // A wide unchained surface: the columns past the line buffer are left
    // out.
    Surface* wide = vid_surface_create(20, 1200, 2, 0);
    vid_fill_rect(wide, 0, 0, 1199, 1, 0x77);
    const Bytes strip = tools::pic256_test_pixels(100, 2);
    uint8_t* d = placed(tools::write_pic256(strip, Pic256Form::packed));
    pic256_decode(d, 100, 2, 1000, 0, 0, wide);
    for (int x = 990; x < 1110; ++x)
        EXPECT_EQ(pixel_at(wide, x, 1), x >= 1000 && x < VID_LINE_BUFFER ? strip[size_t(100 + x - 1000)] : 0x77) << x;
    ram_free(d);
    vid_surface_free(wide);
}

// Data that are not a 256-colour picture go to the driver; the hook draws
// 256-colour data whether pic256_on is set or not; a packed picture without
// a ring block is not drawn.
TEST_F(Pic256Test, WhatTheHookTakesAndLeaves) {
    pic256_install_hooks();
    Surface* s = vid_surface_create(19, 8, 2, 0);
    struct Case {
        const char* label;
        Bytes data;
        int16_t result;
        uint8_t first;  // pixel 0 afterwards
    } cases[] = {
        {"a 16-colour picture", {0x7B}, 0, 7},
        {"1, 2, 3: not one", {1, 2, 3, 0x7B}, 0, 0x77},
        {"2, 2, 2: not one", {2, 2, 2, 9}, 0, 0x77},
        {"raw", tools::write_pic256(Bytes(16, 9), Pic256Form::raw), 1, 9},
        {"packed", tools::write_pic256(Bytes(16, 8), Pic256Form::packed), 1, 8},
    };
    for (uint8_t on : {1, 0})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.label << (on ? "" : ", pic256_on clear"));
            pic256_on = on;
            vid_fill_rect(s, 0, 0, 7, 1, 0x77);
            uint8_t* d = placed(c.data);
            EXPECT_EQ(pic256_decode(d, 8, 2, 0, 0, 0, s), c.result);
            if (c.result == 0 && c.first == 7) vid_draw_packed(d, 8, 2, 0, 0, 0, s);
            EXPECT_EQ(pc::mem_at(s->pixels)[0], c.first);
            ram_free(d);
        }
    // Through the video layer: the hook first.
    uint8_t* d = placed(tools::write_pic256(Bytes(16, 5), Pic256Form::raw));
    vid_draw_packed(d, 8, 2, 0, 0, 0, s);
    EXPECT_EQ(pc::mem_at(s->pixels)[15], 5);
    // No memory for the ring: not drawn (raw data need none).
    mem_flags = MEM_QUIET;
    std::vector<void*> taken;
    while (void* p = ram_alloc(4000)) taken.push_back(p);
    while (void* p = ram_alloc(16)) taken.push_back(p);
    uint8_t packed[64];
    const Bytes pk = tools::write_pic256(Bytes(16, 3), Pic256Form::packed);
    memcpy(packed, pk.data(), pk.size());
    EXPECT_EQ(pic256_decode(packed, 8, 2, 0, 0, 0, s), 0);
    EXPECT_EQ(pic256_decode(d, 8, 2, 0, 0, 0, s), 1);
    for (void* p : taken) ram_free(p);
    mem_flags = 0;
    ram_free(d);
    vid_surface_free(s);
}

}  // namespace
