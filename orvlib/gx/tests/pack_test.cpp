// The picture pack: pictures served as BIN entries through the three
// hooks, the fallbacks to the .CMP files, the palettes, damaged packs, the
// time a picture takes.
#include "orvlib/gx/pack.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "tools/orv/orv_formats.h"

namespace {

using libtest::Disk;
using tools::Bytes;

class GxPack : public gxtest::GxDiskFixture {
protected:
    void TearDown() override {
        pack_close();
        lib_config.pack_on = 0;
        GxDiskFixture::TearDown();
    }
    // Pixels of a w x h picture: colour (x + 3y) % 200 + 16 with blanks
    // and runs mixed in, so the packer finds matches.
    static Bytes picture(uint16_t w, uint16_t h) {
        Bytes b(size_t(w) * h);
        for (uint16_t y = 0; y < h; ++y)
            for (uint16_t x = 0; x < w; ++x) b[size_t(y) * w + x] = x < 20 ? 0x20 : uint8_t((x / 4 + 3 * y) % 200 + 16);
        return b;
    }
    static Bytes palette(uint8_t base) {
        Bytes p(768);
        for (size_t i = 0; i < 768; ++i) p[i] = uint8_t((base + i) % 64);
        return p;
    }
};

TEST_F(GxPack, PicturesComeFromTheirBinEntries) {
    struct Case {
        const char* label;
        const char* asked;
        uint16_t w, h;
        Bytes entry;
        Bytes expect;  // the surface afterwards
    } cases[] = {
        {"LOGO.CMP whole", "LOGO.CMP", 320, 4, tools::orv_pack(picture(320, 4)), picture(320, 4)},
        {"any extension, lower case", "logo.xyz", 320, 4, tools::orv_pack(picture(320, 4)), picture(320, 4)},
        {"a small surface", "SMALL.CMP", 16, 3, tools::orv_pack(picture(16, 3)), picture(16, 3)},
    };
    // A BIN whose stream is longer than the surface, with high bits in its
    // header: only the surface's pixels are written.
    Bytes longer = tools::orv_pack(picture(320, 8));
    longer[2] = 0xFF;
    std::vector<tools::PackEntry> entries{{"LOGO.BIN", cases[0].entry}, {"SMALL.BIN", cases[2].entry},
                                          {"LONG.BIN", longer}};
    disk->put("ORV.256", tools::build_pack(entries));
    pack_open("orv.256");
    EXPECT_EQ(lib_config.pack_on, 1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        HostSurface s(c.w, c.h, 7);
        gx_load_picture(c.asked, &s.s);
        EXPECT_EQ(s.bytes, c.expect);
    }
    HostSurface s(320, 4);
    gx_load_picture("LONG.CMP", &s.s);
    EXPECT_EQ(s.bytes, picture(320, 4));
    EXPECT_EQ(mem_heaps[0].count, 2);  // the directory and the read buffer
}

TEST_F(GxPack, TheLoaderHookServesCmpNamesOnlyAndTheUnpackHookOnlyItsOwnBlocks) {
    Bytes bin = tools::orv_pack(picture(320, 2));
    // A genuine .CMP of two rows: 320 of colour 3, 320 of colour 5.
    Bytes cmp = tools::encode_cmp([] {
        Bytes p(640, 3);
        std::fill(p.begin() + 320, p.end(), 5);
        return p;
    }());
    disk->put("ORV.256", tools::build_pack({{"LOGO.BIN", bin}}));
    disk->put("LOGO.CMP", {0x11});
    disk->put("OTHER.CMP", cmp);
    disk->put("FONT.LET", tools::build_let(8, 1, 65, 65, {0xFF}));
    disk->put("FONT.BIN", {1, 2, 3});
    pack_open("ORV.256");
    uint8_t* p = file_load("logo.cmp");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + file_loaded_size), bin);
    // The block the loader gave is drawn as a pack picture.
    HostSurface a(320, 2);
    gx_unpack_picture(p, uint32_t(file_loaded_size), 320, 2, 0, 0, 0, &a.s);
    EXPECT_EQ(a.bytes, picture(320, 2));
    mem_free(p);
    // A .CMP whose BIN is missing is loaded from its file and decoded as
    // the picture stream it is.
    HostSurface b(320, 2);
    gx_load_picture("OTHER.CMP", &b.s);
    EXPECT_EQ(count(&b.s, 3), 320);
    EXPECT_EQ(count(&b.s, 5), 320);
    uint8_t* q = file_load("OTHER.CMP");
    HostSurface c(320, 2);
    gx_unpack_picture(q, uint32_t(file_loaded_size), 320, 2, 0, 0, 0, &c.s);
    EXPECT_EQ(c.bytes, b.bytes);
    mem_free(q);
    // Not a .CMP name: the normal load.
    uint8_t* f = file_load("FONT.LET");
    EXPECT_EQ(Bytes(f, f + file_loaded_size), tools::build_let(8, 1, 65, 65, {0xFF}));
    mem_free(f);
}

// Each pixel is decided by the decoder and written: a full-screen picture
// takes the machine's time, more on the screen than in memory.
TEST_F(GxPack, APictureUnpackedTakesTheMachinesTime) {
    struct Case {
        const char* label;
        bool to_screen;
        double min_ms, max_ms;
    } cases[] = {
        {"onto the screen", true, 75, 110},
        {"into a memory surface", false, 45, 70},
    };
    disk->put("ORV.256", tools::build_pack({{"LOGO.BIN", tools::orv_pack(picture(320, 200))}}));
    pack_open("ORV.256");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t* p = file_load("logo.cmp");
        ASSERT_NE(p, nullptr);
        GxSurface* s = c.to_screen ? screen() : memory(320, 200);
        const uint64_t t = pc::now_ps();
        gx_unpack_picture(p, uint32_t(file_loaded_size), 320, 200, 0, 0, 0, s);
        const double ms = double(pc::now_ps() - t) / 1e9;
        EXPECT_GE(ms, c.min_ms);
        EXPECT_LE(ms, c.max_ms);
        EXPECT_EQ(Bytes(s->pixels, s->pixels + 64000), picture(320, 200));
        if (!c.to_screen) gx_free_surface(s);
        mem_free(p);
    }
}

TEST_F(GxPack, PalettesShareOneBuffer) {
    disk->put("ORV.256", tools::build_pack({{"SAT1.PAL", palette(1)}, {"SAT2.PAL", palette(9)},
                                             {"SHORT.PAL", Bytes(767, 1)}}));
    pack_open("ORV.256");
    uint8_t* first = pack_load_palette("sat1.pal");
    EXPECT_EQ(Bytes(first, first + 768), palette(1));
    uint8_t* second = pack_load_palette("SAT2.PAL");
    EXPECT_EQ(second, first);
    EXPECT_EQ(Bytes(first, first + 768), palette(9));
    struct Case {
        const char* name;
        uint16_t flags;
        int16_t code;
        bool null;
    } cases[] = {
        {"NONE.PAL", 0, -9, false},
        {"NONE.PAL", LIB_RETURN_FAILURES, -9, false},  // missing is fatal whatever the flag
        {"SHORT.PAL", 0, -9, false},
        {"SHORT.PAL", LIB_RETURN_FAILURES, 1, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.flags ? " (returned)" : ""));
        lib_config.lib_flags = c.flags;
        uint8_t* r = first;
        auto o = Disk::run([&] { r = pack_load_palette(c.name); });
        EXPECT_EQ(o.code, c.code);
        if (o.fatal()) {
            EXPECT_EQ(o.text, c.name);
        }
        EXPECT_EQ(r == nullptr, c.null);
    }
}

TEST_F(GxPack, ClosingRemovesTheHooksAndKeepsPackOn) {
    disk->put("ORV.256", tools::build_pack({{"LOGO.BIN", tools::orv_pack(picture(320, 1))}}));
    disk->put("LOGO.CMP", tools::encode_cmp(Bytes(320, 9)));
    pack_open("ORV.256");
    pack_close();
    EXPECT_EQ(lib_config.pack_on, 1);
    EXPECT_EQ(gx_load_hook, nullptr);
    EXPECT_EQ(gx_unpack_hook, nullptr);
    EXPECT_EQ(file_load_hook, nullptr);
    EXPECT_EQ(mem_heaps[0].count, 0);
    HostSurface s(320, 1);
    gx_load_picture("LOGO.CMP", &s.s);
    EXPECT_EQ(count(&s.s, 9), 320);
}

// A pack opened after mem_mark and closed after mem_release: its blocks
// are given back once.
TEST_F(GxPack, ClosingAfterTheReleaseFreesItsBlocksOnce) {
    disk->put("ORV.256", tools::build_pack({{"LOGO.BIN", tools::orv_pack(picture(320, 1))}}));
    const int16_t before = mem_heaps[0].count;
    mem_mark();
    pack_open("ORV.256");
    EXPECT_EQ(mem_heaps[0].count, before + 2);
    mem_release();
    pack_close();
    EXPECT_EQ(mem_heaps[0].count, before);
}

TEST_F(GxPack, DamagedPacksAndPicturesFailWithTheirName) {
    Bytes whole = tools::build_pack({{"LOGO.BIN", tools::orv_pack(picture(320, 4))}});
    struct Case {
        const char* label;
        Bytes pack;
        int16_t open_code, load_code;
        std::string text;
    } cases[] = {
        {"the directory cut", tools::cut_short(whole, 10), -1, 1, "ORV.256"},
        {"the picture cut", tools::cut_short(whole, whole.size() - 40), 1, -1, "LOGO.BIN"},
        {"the stream ends early", [&] {
             Bytes b = tools::build_pack({{"LOGO.BIN", tools::cut_short(tools::orv_pack(picture(320, 4)), 60)}});
             return b;
         }(), 1, -1, "LOGO.BIN"},
    };
    for (auto& c : cases) {
        for (bool soft : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (soft ? " (returned)" : ""));
            lib_config.lib_flags = soft ? LIB_RETURN_FAILURES : 0;
            disk->put("ORV.256", c.pack);
            auto o = Disk::run([] { pack_open("ORV.256"); });
            EXPECT_EQ(o.code, c.open_code);
            if (o.fatal()) {
                EXPECT_EQ(o.text, c.text);
                pack_close();
                continue;
            }
            HostSurface s(320, 4);
            auto l = Disk::run([&] { gx_load_picture("LOGO.CMP", &s.s); });
            EXPECT_EQ(l.code, soft ? 1 : c.load_code);
            if (l.fatal()) {
                EXPECT_EQ(l.text, c.text);
            }
            pack_close();
        }
    }
}

}  // namespace
