// Animation libraries: names found by the open hook (extension cut, upper
// case, 8 characters, the lower slot first), the box cut at row 200, the
// fifth library, missing files, frames read from the library through
// handles of their own (two animations in turn, one after its library's
// close), frames without data, and an index shorter than its count.
#include "video_fixture.h"

#include "scriptplay/base/imd.h"
#include "scriptplay/base/ltk.h"

#include "tools/scriptplay/ltk_writer.h"

#include <vector>

namespace {

namespace fs = std::filesystem;
using sptest::pixel_at;
using tools::Bytes;
using tools::ImdPacking;
using tools::LtkAnimation;

// Each test writes small libraries into the test root, opens them by base name and checks what a
// lookup or a drawn frame gives back. The films come from one helper, which drops the first part
// of each frame after frame 0, so later frames are compared only in their right half. Slots, hook
// and unpack buffers are globals shared by all tests, so the fixture resets them around each one.
// Objects are closed before the surfaces they draw on are freed.
tools::ImdSpec film(int16_t x, int16_t y, uint16_t w, uint16_t h, int frames, ImdPacking k = ImdPacking::none) {
    tools::ImdSpec s = tools::imd_test_spec(3, x, y, w, h, frames, k, true, false, false);
    // The loop starts at 1 because frame 0 keeps its first part; erasing at begin() needs at least
    // one part in each later frame.
    for (size_t f = 1; f < s.frames.size(); ++f) s.frames[f].erase(s.frames[f].begin());
    s.rects.erase(s.rects.begin());
    return s;
}

class LtkTest : public sptest::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        // The hook starts null, so a test that finds it set knows that ltk_open did it.
        imd_open_hook = nullptr;
        imd_prefix_read = 1;
        imd_prefix[0] = '\0';
        for (LtkSlot& s : ltk_slots) s = {0, 0, 0, 0, nullptr};
        imd_frame_buffer_size = imd_unpack_buffer_size = 70000;
        // The base SetUp has to come first, since these two blocks come from ram_alloc.
        imd_frame_buffer = static_cast<uint8_t*>(ram_alloc(70000));
        imd_unpack_buffer = static_cast<uint8_t*>(ram_alloc(70000));
        gdr_load(19);
    }
    void TearDown() override {
        // Libraries are closed while the base fixture still stands; the pointers are then cleared
        // so that no stale buffer address reaches the next test.
        ltk_close_all();
        imd_open_hook = nullptr;
        imd_frame_buffer = imd_unpack_buffer = nullptr;
        VideoTest::TearDown();
    }
    void library(const std::string& base, const std::vector<LtkAnimation>& all) {
        const tools::LtkFiles f = tools::write_ltk(all);
        file(base + ".LTK", f.ltk);
        file(base + ".ITK", f.itk);
    }
    int slots_in_use() const {
        int n = 0;
        // Adding the flags counts slots only because an open slot holds 1 and a closed one 0.
        for (const LtkSlot& s : ltk_slots) n += s.flags;
        return n;
    }
};

TEST_F(LtkTest, NamesAndSlots) {
    library("ONE", {{"CAT", film(10, 20, 8, 4, 2)}, {"ABCDEFGH", film(0, 0, 4, 4, 1)}, {"DOG", film(1, 2, 4, 4, 1)}});
    // DOG is in both libraries with different x, 1 in slot 0 and 7 in slot 1, so the x that comes
    // back tells which slot answered.
    library("TWO", {{"DOG", film(7, 8, 4, 4, 1)}, {"TALL", film(0, 150, 4, 80, 1)}});
    ltk_open("ONE");
    ltk_open("TWO");
    EXPECT_EQ(slots_in_use(), 2);
    EXPECT_EQ(ltk_slots[0].count, 3);
    ASSERT_EQ(imd_open_hook, ltk_find);
    struct Case {
        const char* request;
        bool found;
        int16_t x;
    } cases[] = {
        {"cat.imd", true, 10}, {"CAT", true, 10}, {"cats", false, 0}, {"ca", false, 0},
        {"abcdefgh", true, 0}, {"ABCDEFGHIJ.IMD", true, 0}, {"ABCDEFG", false, 0},
        {"dog", true, 1},  // the lower slot wins
    };
    for (const Case& c : cases) {
        // A name must match whole after the cut: ABCDEFGHIJ.IMD becomes ABCDEFGH and is found,
        // while cats and ABCDEFG match nothing.
        ImdObject* o = ltk_find(c.request, nullptr, 0);
        EXPECT_EQ(o != nullptr, c.found) << c.request;
        if (o) {
            EXPECT_EQ(+o->version, IMD_LIBRARY) << c.request;
            EXPECT_EQ(+o->x, c.x) << c.request;
        }
        // Also reached with null, for the three requests that are not found.
        imd_close(o);
    }
    // The box starts at row 150 and is 80 high, so it would end at 230; cut at 200, 50 rows are
    // left.
    ImdObject* tall = ltk_find("tall", nullptr, 2);
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(+tall->height, 50);
    EXPECT_TRUE(tall->palette != nullptr);
    EXPECT_EQ(tall->palette[3 * 255], 63) << "the test palette's white";
    imd_close(tall);
    // imd_open asks the library first, then the file.
    file("CATS.IMD", tools::write_imd(film(5, 5, 4, 4, 1)));
    ImdObject* o = imd_open("cat", nullptr, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(+o->version, IMD_LIBRARY);
    imd_close(o);
    // No library has CATS, so the request falls through to the file, whose version is the 3 that
    // film passes.
    o = imd_open("cats", nullptr, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(+o->version, 3);
    imd_close(o);
    // Closing goes from the highest slot down, and the hook has to stay while slot 0 is still
    // open.
    ltk_close_last();
    EXPECT_EQ(ltk_slots[1].flags, 0);
    EXPECT_EQ(imd_open_hook, ltk_find);
    ltk_close_last();
    EXPECT_EQ(imd_open_hook, nullptr);
    ltk_close_last();  // none open: nothing
    // Counts the handles of the objects as well as those of the libraries, so one missed close
    // anywhere above shows here.
    EXPECT_EQ(fio_open_count, 0);
}

TEST_F(LtkTest, MissingFilesAndTheFifthLibrary) {
    library("LIB", {{"CAT", film(0, 0, 4, 4, 1)}});
    const tools::LtkFiles f = tools::write_ltk({{"CAT", film(0, 0, 4, 4, 1)}});
    file("NOITK.LTK", f.ltk);
    file("NOLTK.ITK", f.itk);
    // Each half of the pair is missing once, then both; none of the three may leave a slot taken
    // or the hook set.
    ltk_open("NOITK");
    ltk_open("NOLTK");
    ltk_open("NONE");
    EXPECT_EQ(slots_in_use(), 0);
    EXPECT_EQ(imd_open_hook, nullptr);
    // The same library may be opened repeatedly, each time taking a slot of its own.
    for (int i = 0; i < 4; ++i) ltk_open("LIB");
    EXPECT_EQ(slots_in_use(), 4);
    std::error_code ec;
    // Removed first so that the text compared below can only come from this run; the error code
    // absorbs a file that is not there.
    fs::remove(root / "SYSTEM.ERR", ec);
    EXPECT_EQ(exit_status([] { ltk_open("LIB"); }), 100);
    EXPECT_EQ(host("SYSTEM.ERR"), "System_Err 100 : Trop de LTK ouvert");
}

TEST_F(LtkTest, IndexShorterThanItsCount) {
    tools::LtkFiles f = tools::write_ltk({{"CAT", film(0, 0, 4, 4, 2)}, {"DOG", film(0, 0, 4, 4, 2)}});
    f.ltk[0] = 9;  // nine announced, two there
    file("CUT.LTK", f.ltk);
    file("CUT.ITK", f.itk);
    ltk_open("CUT");
    // The count kept is that of the entries really read, so a search stops at the second entry,
    // and DOG, the last one, is still found.
    EXPECT_EQ(ltk_slots[0].count, 2);
    ImdObject* o = ltk_find("dog", nullptr, 0);
    EXPECT_NE(o, nullptr);
    imd_close(o);
}

TEST_F(LtkTest, FramesReadInTurnAndAfterTheClose) {
    auto cat = film(0, 0, 8, 4, 4, ImdPacking::standard);
    auto dog = film(0, 0, 8, 4, 4);
    // Replaces the frame's parts by a single one without pixels, which the 0x8000 below relies on.
    dog.frames[2] = {tools::ImdPart{true, 0, {}, {}, ImdPacking::none, false}};
    library("ZOO", {{"CAT", cat}, {"DOG", dog}});
    ltk_open("ZOO");
    Surface* a = vid_surface_create(19, 8, 4, 0);
    Surface* b = vid_surface_create(19, 8, 4, 0);
    ImdObject* c = imd_open("cat", a, 0);
    ImdObject* d = imd_open("dog", b, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    // 8 x 4 pixels make 32 bytes.
    EXPECT_EQ(imd_largest_unpacked, 32);
    auto check = [&](Surface* s, int f, const char* what) {
        const Bytes p = tools::imd_test_pixels(8, 4, f);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                if (f == 0 || x >= 4) {
                    // A failed ASSERT leaves only the lambda, so the test goes on with the next
                    // frame.
                    ASSERT_EQ(pixel_at(s, x, y), p[size_t(y * 8 + x)]) << what << " frame " << f;
                }
    };
    // In turn: each keeps its place in the ITK file.
    EXPECT_EQ(imd_frame(c, 0), 0x4082);
    // The results for cat and dog differ by 0x80; cat's film is packed and dog's is not.
    EXPECT_EQ(imd_frame(d, 0), 0x4002);
    check(a, 0, "cat");
    check(b, 0, "dog");
    EXPECT_EQ(imd_frame(c, 1), 0x5082);
    EXPECT_EQ(imd_frame(d, 1), 0x5002);
    check(a, 1, "cat");
    check(b, 1, "dog");
    // A frame without data: its type byte, nothing read.
    EXPECT_EQ(imd_frame(d, 2), 0x8000);
    // The library closed: both still read, by seeking where needed.
    ltk_close_last();
    // Cat jumps from frame 1 to frame 3, so its handle has to skip frame 2, while dog below simply
    // goes on from frame 2.
    EXPECT_EQ(imd_frame(c, 3), 0x7082);
    check(a, 3, "cat");
    EXPECT_EQ(imd_frame(d, 3), 0x7002);
    check(b, 3, "dog");
    // Going back from frame 3 to frame 0 cannot be done by reading on, so the result must carry
    // the seek bit.
    EXPECT_EQ(imd_frame(c, 0) & IMD_SEEKED, IMD_SEEKED);
    imd_close(c);
    imd_close(d);
    vid_surface_free(a);
    vid_surface_free(b);
}

}  // namespace
