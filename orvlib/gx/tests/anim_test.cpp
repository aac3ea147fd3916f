// Animations (.ANI) and scenes (.DEC) written by our builders and loaded
// from drive C: with their sprite sets: part positions, frames, boxes,
// depths and file order, the fatal errors, and damaged files.
#include "orvlib/gx/anim.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"
#include "tools/orv/orv_formats.h"

namespace {

using libtest::Disk;
using libtest::Outcome;
using tools::AniPartSpec;
using tools::AniSpec;
using tools::Bytes;
using tools::DecPartSpec;

class GxAnim : public gxtest::GxDiskFixture {
protected:
    void SetUp() override {
        GxDiskFixture::SetUp();
        clear_caches();
        // Set SPR: sprite 0 a 4 x 4 block of colour 1, 1 one of colour 2,
        // 2 an empty place, 3 a checker of 3 and 0 (transparent).
        disk->put("SPR.RXY", tools::build_rxy({{0, 3, 0, 3}, {4, 7, 0, 3}, {-1, 0, 0, 0}, {8, 11, 0, 3}}));
        Bytes sheet(320 * 4, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 12; ++x)
                sheet[size_t(y * 320 + x)] = uint8_t(x < 4 ? 1 : x < 8 ? 2 : (x + y) % 2 ? 3 : 0);
        disk->put("SPR.CMP", tools::encode_cmp(sheet));
    }
    void TearDown() override {
        clear_caches();
        GxDiskFixture::TearDown();
    }
    static void clear_caches() {
        for (auto& e : spr_list_cache) e = SprListEntry{};
        for (auto& e : spr_sheet_cache) e = SprSheetEntry{};
    }
    static int16_t list_refs(const char* name) {
        for (auto& e : spr_list_cache)
            if (!strcmp(e.name, name)) return e.refs;
        return 0;
    }
    static int blocks() { return mem_heaps[0].count + mem_heaps[1].count; }
    static AniBox box(int16_t l, int16_t t, int16_t r, int16_t b) { return {l, t, r, b}; }
    static bool same(const AniBox& a, const AniBox& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    // Where part 0 of the first animation lies in an .ANI of one set.
    static size_t first_part(size_t sets) { return ANI_HEAD + ANI_NAME * (sets + 1) + ANI_HEADER; }
};

std::string text(const AniBox& b) {
    return std::to_string(b.left) + "," + std::to_string(b.top) + "-" + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
}

// A part's low byte is extended away from zero by 128 times its two high
// bits, then the origin is added: in the file's own bytes, through the
// loader, and as our writer encodes the offset.
TEST_F(GxAnim, PartPositionsFromTheirLowBytesAndHighBits) {
    struct Case {
        uint8_t low, high;
        int16_t offset;
    } cases[] = {
        {0x85, 2, -379}, {0x05, 2, 261}, {0x7F, 3, 511}, {0x81, 3, -511},
        {0x00, 1, 128},  {0xFF, 0, -1},  {0x80, 0, -128}, {0x00, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(ani_part_offset(c.low, c.high), c.offset);
        uint8_t low = 0, high = 0;
        tools::ani_offset(c.offset, &low, &high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        // The same bytes in a file, for x and (with the other high bits) y.
        Bytes f = tools::build_ani({"SPR.RXY"}, {{100, 60, false, {{{1, 0, 0, 0}}}}});
        const size_t p = first_part(1);
        f[p] = uint8_t(1 | c.high << 6 | ((c.high + 1) & 3) << 4);
        f[p + 2] = c.low;
        f[p + 3] = c.low;
        disk->put("POS.ANI", f);
        AniFile* a = ani_load("pos");
        ASSERT_NE(a, nullptr);
        ani_frame_box(0, 0, a);
        const int16_t x = int16_t(100 + c.offset), y = int16_t(60 + ani_part_offset(c.low, uint8_t((c.high + 1) & 3)));
        EXPECT_TRUE(same(ani_box, box(x, y, int16_t(x + 3), int16_t(y + 3)))) << text(ani_box);
        ani_free(a);
        EXPECT_EQ(blocks(), 0);
    }
}

// A frame ends with its first part whose byte 4 is not 1: a frame whose
// first part has 0 there is that part alone. The box covers the frame's
// sprites and nothing else, drawn or measured.
TEST_F(GxAnim, FramesEndAtTheirLastPartAndSetTheBox) {
    const Bytes f = tools::build_ani(
        {"SPR.RXY"}, {{10, 20, false, {{{1, 0, 0, 0}}, {{1, 1, 8, 0}, {1, 0, 20, 5}}, {{1, 1, -8, -4}}}},
                      {200, 100, false, {{{1, 1, 0, 0}}}}});
    // The first frame's only part: byte 4 is 0.
    ASSERT_EQ(f[first_part(1) + 4], 0);
    disk->put("WALK.ANI", f);
    AniFile* a = ani_load("walk.xyz");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(a->sets, 2);
    struct Case {
        int16_t animation, frame;
        AniBox want;
    } cases[] = {
        {0, 0, {10, 20, 13, 23}},
        {0, 1, {18, 20, 33, 28}},
        {0, 2, {2, 16, 5, 19}},
        {1, 0, {200, 100, 203, 103}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.animation) + "/" + std::to_string(c.frame));
        ani_box = box(0, 0, 0, 0);
        ani_frame_box(c.animation, c.frame, a);
        EXPECT_TRUE(same(ani_box, c.want)) << text(ani_box);
        HostSurface s(320, 200, 9);
        ani_box = box(0, 0, 0, 0);
        ani_draw_frame(c.animation, c.frame, &s.s, a);
        EXPECT_TRUE(same(ani_box, c.want)) << text(ani_box);
        // Everything drawn lies in the box; the box's corners are drawn.
        int drawn = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (at(&s.s, x, y) != 9) {
                    ++drawn;
                    EXPECT_TRUE(x >= c.want.left && x <= c.want.right && y >= c.want.top && y <= c.want.bottom)
                        << x << "," << y;
                }
        EXPECT_EQ(drawn, c.frame == 1 ? 32 : 16);
        EXPECT_NE(at(&s.s, c.want.left, c.want.top), 9);
        EXPECT_NE(at(&s.s, c.want.right, c.want.bottom), 9);
    }
    ani_free(a);
    EXPECT_EQ(blocks(), 0);
}

// A frame or animation number beyond the file is fatal: -8 when drawing,
// -49 when measuring, the animation number as the text.
TEST_F(GxAnim, FrameNumbersBeyondTheAnimationAreFatal) {
    disk->put("TWO.ANI", tools::build_ani({"SPR.RXY"}, {{0, 0, false, {{{1, 0, 0, 0}}, {{1, 1, 0, 0}}}},
                                                        {0, 0, false, {{{1, 0, 0, 0}}}}}));
    AniFile* a = ani_load("TWO");
    ASSERT_NE(a, nullptr);
    HostSurface s(40, 40);
    struct Case {
        const char* label;
        bool draw;
        int16_t animation, frame;
        int16_t code;
        const char* text;
    } cases[] = {
        {"drawn: frame = frames", true, 0, 2, -8, "0"},
        {"measured: frame = frames", false, 0, 2, -49, "0"},
        {"drawn: the second's only frame is its last", true, 1, 1, -8, "1"},
        {"drawn: animation = count", true, 2, 0, -8, "2"},
        {"measured: animation = count", false, 2, 0, -49, "2"},
        {"measured: a negative frame", false, 1, -1, -49, "1"},
        {"drawn: the last frame is fine", true, 0, 1, 1, ""},
        {"measured: the last frame is fine", false, 1, 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sys_fatal_nesting = 0;
        Outcome o = Disk::run([&] {
            if (c.draw)
                ani_draw_frame(c.animation, c.frame, &s.s, a);
            else
                ani_frame_box(c.animation, c.frame, a);
        });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, c.text);
    }
    ani_free(a);
}

// Header byte 36: 0 draws the frames opaque (the checker's colour 0 too),
// any other value leaves colour 0 out.
TEST_F(GxAnim, TheHeaderChoosesOpaqueOrTransparentFrames) {
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        disk->put("CHK.ANI", tools::build_ani({"SPR.RXY"}, {{2, 1, transparent, {{{1, 3, 0, 0}}}}}));
        AniFile* a = ani_load("CHK");
        ASSERT_NE(a, nullptr);
        HostSurface s(8, 6, 9);
        ani_draw_frame(0, 0, &s.s, a);
        const std::vector<std::string> want =
            transparent ? std::vector<std::string>{"99999999", "99939399", "99393999", "99939399", "99393999", "99999999"}
                        : std::vector<std::string>{"99999999", "99.3.399", "993.3.99", "99.3.399", "993.3.99", "99999999"};
        EXPECT_EQ(rows(&s.s), want);
        ani_free(a);
    }
}

// A part naming set 0, a set beyond S - 1, a set whose name was empty, an
// empty place or a sprite beyond the list is left out: not drawn, not in
// the box, and no error.
TEST_F(GxAnim, PartsThatNameNoSpriteAreLeftOut) {
    disk->put("BAD.ANI", tools::build_ani({"SPR.RXY", "", "SPR"},
                                          {{0, 0, false,
                                            {{{0, 0, 50, 50},
                                              {4, 0, 60, 60},
                                              {2, 0, 70, 70},
                                              {3, 0, 80, 80},
                                              {1, 2, 90, 90},
                                              {1, 9, 100, 100},
                                              {1, 1, 5, 6},
                                              {15, 0, 110, 110}}}}}));
    AniFile* a = ani_load("BAD");
    ASSERT_NE(a, nullptr);
    HostSurface s(200, 200, 9);
    Outcome o = Disk::run([&] { ani_draw_frame(0, 0, &s.s, a); });
    EXPECT_FALSE(o.fatal()) << o.text;
    EXPECT_TRUE(same(ani_box, box(5, 6, 8, 9))) << text(ani_box);
    EXPECT_EQ(count(&s.s, 9), 200 * 200 - 16);
    EXPECT_EQ(count(&s.s, 2), 16);
    ani_free(a);
    EXPECT_EQ(blocks(), 0);
}

// The sets come through the shared cache: two files naming SPR share its
// list, and freeing them releases it.
TEST_F(GxAnim, LoadingTakesTheSetsAndFreeingReleasesThem) {
    disk->put("ONE.ANI", tools::build_ani({"SPR.RXY"}, {{0, 0, false, {{{1, 0, 0, 0}}}}}));
    disk->put("ONE.DEC", tools::build_dec("", {"SPR.RXY"}, {{{1, 0, 0, 0, 0, 0}}}));
    AniFile* a = ani_load("ONE");
    EXPECT_EQ(list_refs("SPR"), 1);
    DecScene* d = dec_load("ONE");
    EXPECT_EQ(list_refs("SPR"), 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->background == nullptr);
    ani_free(a);
    EXPECT_EQ(list_refs("SPR"), 1);
    dec_free(d);
    EXPECT_EQ(list_refs("SPR"), 0);
    EXPECT_EQ(blocks(), 0);
    EXPECT_EQ(gx_surface_count, 0);
}

// Within an object, depth 0 is drawn first and 9 last whatever the file
// order; parts of one depth in file order; depths outside 0..9 and set 0
// never. Each object is the one at its place in the file.
TEST_F(GxAnim, SceneObjectsDrawByDepthThenInFileOrder) {
    disk->put("BAY.DEC", tools::build_dec("", {"SPR.RXY"},
                                          {{{1, 1, 9, 0, 0, 0},
                                            {1, 0, 0, 2, 2, 0},
                                            {1, 0, 5, 6, 0, 0},
                                            {1, 1, 5, 8, 0, 0},
                                            {1, 0, 10, 0, 6, 0},
                                            {1, 0, -1, 4, 6, 0},
                                            {0, 0, 3, 8, 6, 0}},
                                           {{1, 1, 0, 0, 4, 0}},
                                           {{1, 3, 0, 8, 4, 1}}}));
    DecScene* d = dec_load("bay.dec");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->count, 3);
    struct Case {
        int16_t object;
        std::vector<std::string> want;
    } cases[] = {
        {0,
         {"2222..112222", "2222..112222", "222211112222", "222211112222", "..1111......", "..1111......", "............",
          "............"}},
        {1,
         {"............", "............", "............", "............", "2222........", "2222........", "2222........",
          "2222........"}},
        {2,
         {"............", "............", "............", "............", ".........3.3", "........3.3.", ".........3.3",
          "........3.3."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        HostSurface s(12, 8);
        dec_draw(c.object, d, &s.s);
        EXPECT_EQ(rows(&s.s), c.want);
    }
    dec_free(d);
    EXPECT_EQ(blocks(), 0);
}

// The background picture named in field 0 (its extension made .CMP) is
// drawn under the object; with the field empty the target keeps all but
// the object's sprites.
TEST_F(GxAnim, TheBackgroundIsDrawnUnderTheObjectWhenThereIsOne) {
    Bytes back(320 * 200);
    for (size_t i = 0; i < back.size(); ++i) back[i] = uint8_t(4 + (i / 320) % 3);
    disk->put("BACK.CMP", tools::encode_cmp(back));
    for (bool with : {true, false}) {
        SCOPED_TRACE(with ? "a background" : "none");
        disk->put("ROOM.DEC", tools::build_dec(with ? "BACK.PIC" : "", {"SPR.RXY"}, {{{1, 0, 3, 100, 50, 0}}}));
        DecScene* d = dec_load("ROOM");
        ASSERT_NE(d, nullptr);
        HostSurface s(320, 200, 9);
        dec_draw(0, d, &s.s);
        EXPECT_EQ(count(&s.s, 1), 16);
        EXPECT_EQ(at(&s.s, 100, 50), 1);
        EXPECT_EQ(at(&s.s, 104, 50), with ? back[50 * 320 + 104] : 9);
        EXPECT_EQ(at(&s.s, 0, 199), with ? back[199 * 320] : 9);
        EXPECT_EQ(count(&s.s, 9), with ? 0 : 320 * 200 - 16);
        dec_free(d);
        EXPECT_EQ(blocks(), 0);
    }
}

// A file shorter than its counts say is fatal -1 with its name, or no
// file under LIB_RETURN_FAILURES with nothing left behind; so is a
// missing background picture. Every length comes from the walk of the
// file as it is.
TEST_F(GxAnim, DamagedFilesAreRefused) {
    const Bytes ani = tools::build_ani({"SPR.RXY"}, {{0, 0, false, {{{1, 0, 0, 0}, {1, 1, 4, 0}}, {{1, 0, 0, 0}}}},
                                                     {0, 0, true, {{{1, 1, 0, 0}}}}});
    const Bytes dec = tools::build_dec("", {"SPR.RXY"}, {{{1, 0, 0, 0, 0, 0}, {1, 1, 1, 4, 0, 0}}, {}});
    Bytes ani_no_end = ani;
    ani_no_end[ani.size() - 1] = 0;  // the last part of the last frame lost its FFh
    Bytes ani_more = ani;
    ani_more[2] = 3;  // three animations said, two there
    Bytes dec_more = dec;
    dec_more[ANI_HEAD + 2 * ANI_NAME + DEC_OBJECT - 2] = 3;  // the first object says three parts
    Bytes dec_sets = dec;
    dec_sets[4] = 200;  // 200 name fields said
    struct Case {
        const char* label;
        bool scene;
        Bytes file;
        const char* text;
    } cases[] = {
        {"ANI: the head cut", false, tools::cut_short(ani, 5), "DAMAGED.ANI"},
        {"ANI: the names cut", false, tools::cut_short(ani, ANI_HEAD + 2 * ANI_NAME - 1), "DAMAGED.ANI"},
        {"ANI: an animation header cut", false, tools::cut_short(ani, ANI_HEAD + 2 * ANI_NAME + 20), "DAMAGED.ANI"},
        {"ANI: inside the parts", false, tools::cut_short(ani, ani.size() - 3), "DAMAGED.ANI"},
        {"ANI: no last part", false, ani_no_end, "DAMAGED.ANI"},
        {"ANI: more animations than there are", false, ani_more, "DAMAGED.ANI"},
        {"ANI: empty", false, {}, "DAMAGED.ANI"},
        {"DEC: the head cut", true, tools::cut_short(dec, 3), "DAMAGED.DEC"},
        {"DEC: an object cut", true, tools::cut_short(dec, dec.size() - 1), "DAMAGED.DEC"},
        {"DEC: more parts than there are", true, dec_more, "DAMAGED.DEC"},
        {"DEC: more names than there are", true, dec_sets, "DAMAGED.DEC"},
        {"DEC: no background picture", true, tools::build_dec("GONE.PIC", {"SPR.RXY"}, {{}}), "GONE.CMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        disk->put(c.scene ? "DAMAGED.DEC" : "DAMAGED.ANI", c.file);
        for (bool soft : {false, true}) {
            SCOPED_TRACE(soft ? "returning failures" : "fatal");
            lib_config.lib_flags = soft ? LIB_RETURN_FAILURES : 0;
            sys_fatal_nesting = 0;
            const int before = blocks();
            void* got = nullptr;
            Outcome o = Disk::run([&] {
                got = c.scene ? static_cast<void*>(dec_load("damaged")) : static_cast<void*>(ani_load("damaged"));
            });
            if (soft) {
                EXPECT_FALSE(o.fatal()) << o.text;
                // A scene whose background is missing is the one failure
                // that leaves a scene: it is drawn without it.
                if (got && c.scene) {
                    EXPECT_TRUE(static_cast<DecScene*>(got)->background == nullptr);
                    dec_free(static_cast<DecScene*>(got));
                } else {
                    EXPECT_EQ(got, nullptr);
                }
                EXPECT_EQ(blocks(), before);
            } else {
                EXPECT_EQ(o.code, -1);
                EXPECT_EQ(o.text, c.text);
            }
        }
        lib_config.lib_flags = 0;
    }
}

}  // namespace
