// IMD animations: the name rules, the refused headers, the parts of each
// frame, the seek rules and their fatal end, every frame type into a
// memory surface and the mode-20 screen, the frame LZSS and its ring kept
// between parts, the rectangle copy to four planes with doubled rows, the
// move, and the parts that do not fit the buffers.
#include "video_fixture.h"

#include "scriptplay/base/imd.h"
#include "scriptplay/base/palette.h"

#include "pc/dos/dos_process.h"
#include "tools/scriptplay/imd_writer.h"

#include <vector>

namespace {

namespace fs = std::filesystem;
using sptest::pixel_at;
using tools::Bytes;
using tools::ImdPacking;
using tools::ImdPart;
using tools::ImdSpec;

// Each test starts from the same player state: no open hook, the prefix unread, single rows, the
// drivers for modes 19 and 20 loaded, and both buffers at 70000 bytes, which leaves room for the
// largest picture used here, 320 x 200 = 64000 bytes. A test that needs another state changes
// these globals after SetUp has run.
class ImdTest : public sptest::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        imd_open_hook = nullptr;
        // The prefix is cached behind this flag. Without the reset an open would go on using the
        // prefix that an earlier test had put in the environment.
        imd_prefix_read = 0;
        imd_prefix[0] = '\0';
        imd_double_rows = 0;
        buffers(70000, 70000);
        gdr_load(19);
        gdr_load(20);
    }
    void TearDown() override {
        // Pointers and sizes are cleared together, ahead of the base teardown, so that no size
        // outlives the pointer it describes.
        imd_frame_buffer = imd_unpack_buffer = nullptr;
        imd_frame_buffer_size = imd_unpack_buffer_size = 0;
        VideoTest::TearDown();
    }
    // Sets each size along with its pointer, because the sizes decide whether a part is loaded or
    // skipped. A test passes a small number here to force the skip.
    void buffers(uint32_t frame, uint32_t unpack) {
        imd_frame_buffer = static_cast<uint8_t*>(ram_alloc(int32_t(frame)));
        imd_unpack_buffer = static_cast<uint8_t*>(ram_alloc(int32_t(unpack)));
        imd_frame_buffer_size = frame;
        imd_unpack_buffer_size = unpack;
    }
    // Restarts the emulated program with the word set in between, so the new program begins with
    // it already in its environment. The cached prefix is a separate matter: a caller that wants
    // the new word read must also clear imd_prefix_read.
    void env(const std::string& word) {
        pc::dos::end_program(0);
        pc::dos::set_environment_word(word);
        pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
    }
    // Collects w * h pixels row by row from (x, y). It reads through pixel_at, so a chained
    // surface and a four-plane one give vectors in the same order, ready to compare with a plain
    // picture.
    static std::vector<uint8_t> box(const Surface* s, int x, int y, int w, int h) {
        std::vector<uint8_t> out;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(pixel_at(s, x + i, y + j));
        return out;
    }
};

// Builds a version 2 file, which has no rectangles, with one frame of one part. The pixel bytes go
// in as given, so for the types that expand their data the caller passes the reduced form: 16
// bytes for an 8 x 4 picture with doubled rows, 8 bytes for one in quads.
Bytes one_frame_file(uint8_t type, const Bytes& pixels, uint16_t w, uint16_t h, int16_t x = 0, int16_t y = 0,
                     ImdPacking packing = ImdPacking::none) {
    ImdSpec s;
    s.version = 2;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.frames = {{ImdPart{false, type, pixels, {}, packing, false}}};
    return tools::write_imd(s);
}

TEST_F(ImdTest, NameRulesPrefixFirstBareNameSecond) {
    const Bytes film = one_frame_file(2, Bytes(4, 7), 2, 2);
    fs::create_directories(root / "D");
    // The folder name holds a dot itself, which lets a case show that a dot in the prefix counts
    // just like one in the name: OWL has no extension and is found only if none is added.
    fs::create_directories(root / "E.X");
    file("CAT.IMD", film);
    file("D/DOG.IMD", film);
    file("CAT.FLM", film);
    file("E.X/OWL", film);
    // The rule is traced on the joined name: "D\" and "dog" have no dot, so D\DOG.IMD is tried.
    // "cat." has one, so nothing is added, and no file of that bare name exists. With "D\" and
    // "cat" the first try fails and the second, without the prefix, finds CAT.IMD.
    struct Case {
        const char* label;
        std::string prefix;  // empty: no _IMD_
        const char* name;
        bool opens;
    } cases[] = {
        {"no prefix: .IMD appended", "", "cat", true},
        {"a dot in the name: nothing appended", "", "cat.flm", true},
        {"a dot, the file without .IMD missing", "", "cat.", false},
        {"the prefix's folder first", "D\\", "dog", true},
        {"not in the prefix's folder: the bare name", "D\\", "cat", true},
        {"a dot in the prefix: no .IMD", "E.X\\", "owl", true},
        {"a prefix too long for the name: the bare name", std::string(70, 'Q') + "\\", "cat", true},
        {"missing everywhere", "D\\", "emu", false},
    };
    for (const Case& c : cases) {
        env(c.prefix.empty() ? "_IMD_=" : "_IMD_=" + c.prefix);
        // Makes the next open read the word just set. Otherwise all cases would run with the
        // prefix of the first one.
        imd_prefix_read = 0;
        ImdObject* o = imd_open(c.name, nullptr, 0);
        EXPECT_EQ(o != nullptr, c.opens) << c.label;
        // A refused open hands its null on to imd_close here, so closing null has to do nothing.
        imd_close(o);
    }
    // The prefix is read once a run.
    env("_IMD_=D\\");
    // From here on the flag is cleared once and then left alone. DOG.IMD exists only in folder D,
    // so the second open can succeed only with the prefix remembered from the first, although the
    // environment has changed by then.
    imd_prefix_read = 0;
    ImdObject* o = imd_open("dog", nullptr, 0);
    ASSERT_NE(o, nullptr);
    imd_close(o);
    env("_IMD_=");
    o = imd_open("dog", nullptr, 0);
    EXPECT_NE(o, nullptr) << "the prefix kept from the first open";
    imd_close(o);
    // The count of open files must be back at zero after the failed opens as well as after the
    // closed ones.
    EXPECT_EQ(fio_open_count, 0);
}

TEST_F(ImdTest, RefusedHeaders) {
    struct Case {
        const char* label;
        uint16_t first;
        uint8_t version;
        int rects;
        bool opens;
    } cases[] = {
        {"first word 1", 1, 3, 0, false}, {"version 1", 0, 1, 0, false}, {"version 0", 0, 0, 0, false},
        {"version 2", 0, 2, 0, true},      {"8 rectangles", 0, 3, 8, true}, {"9 rectangles", 0, 3, 9, false},
    };
    for (const Case& c : cases) {
        // Starts from a header that would be accepted and changes three fields, so each refusal
        // comes from the field named in the label. The limits are a first word of 0, a version of
        // at least 2 and at most 8 rectangles.
        ImdSpec s = tools::imd_test_spec(3, 0, 0, 8, 4, 2, ImdPacking::none, false, false, false);
        s.first_word = c.first;
        s.version = c.version;
        s.rects.assign(size_t(c.rects), {0, 0, 1, 1});
        file("T.IMD", tools::write_imd(s));
        ImdObject* o = imd_open("T", nullptr, 0);
        EXPECT_EQ(o != nullptr, c.opens) << c.label;
        imd_close(o);
        // Checked inside the loop, so that a file left open by one refused header is blamed on
        // that case.
        EXPECT_EQ(fio_open_count, 0) << c.label;
    }
}

TEST_F(ImdTest, FramesInOrderByPartsAndRectangles) {
    // Frame 0 whole; frames 1 on by the two halves, the right one empty in
    // frame 2.
    ImdSpec s = tools::imd_test_spec(3, 4, 2, 16, 6, 4, ImdPacking::none, true, false, false);
    // Empties the right half of frame 2. The surface is not cleared between frames, so columns 8
    // to 15 of the picture must still show frame 1 afterwards.
    s.frames[2][1] = ImdPart{true, 0, {}, {}, ImdPacking::none, false};
    file("BANDS.IMD", tools::write_imd(s));
    Surface* m = vid_surface_create(19, 40, 20, 0);
    vid_clear_surface(m);
    ImdObject* o = imd_open("bands", m, 2);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->palette != nullptr);
    // The unary plus passes a plain value. EXPECT_EQ takes its arguments by reference, and this
    // keeps it from binding one to a field of the object.
    EXPECT_EQ(+o->rect_count, 2);
    EXPECT_EQ(imd_largest_frame, 16 * 6 + 500);
    // The low byte is the frame type, 02h for raw pixels. 1000h is added when the frame was drawn
    // by rectangles, so it is missing for frame 0, and 0800h appears for frame 2, where one of the
    // two parts is empty.
    const uint16_t want[] = {0x02, 0x1002, 0x1802, 0x1002};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(imd_frame(o, int16_t(f)), want[f]) << "frame " << f;
        // Position and width must stay those of the whole picture, even after a frame drawn half
        // by half.
        EXPECT_EQ(+o->x, 4);
        EXPECT_EQ(+o->width, 16);
        const Bytes p = tools::imd_test_pixels(16, 6, f);
        // The picture expected in the right half: frame 1 for f == 2, and the current frame
        // otherwise. In the left half the current frame always counts.
        const Bytes kept = tools::imd_test_pixels(16, 6, f == 2 ? 1 : f);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t v = (x >= 8 ? kept : p)[size_t(y * 16 + x)];
                ASSERT_EQ(pixel_at(m, 4 + x, 2 + y), v) << "frame " << f << " at " << x << "," << y;
            }
    }
    // The picture covers columns 4 to 19, so columns 3 and 20 are its nearest neighbours and must
    // keep the cleared colour.
    EXPECT_EQ(pixel_at(m, 3, 2), 0);
    EXPECT_EQ(pixel_at(m, 20, 2), 0);
    // Outside 0..frames - 1: nothing.
    EXPECT_EQ(imd_frame(o, 4), IMD_NONE);
    EXPECT_EQ(imd_frame(o, -1), IMD_NONE);
    // A null object gets the same answer as a frame number out of range, so a caller may ask for a
    // frame after a failed open.
    EXPECT_EQ(imd_frame(nullptr, 0), IMD_NONE);
    // Back to 0 seeks.
    EXPECT_EQ(imd_frame(o, 0), 0x2002);
    imd_close(o);
    vid_surface_free(m);
}

TEST_F(ImdTest, SeekingNeedsATableOrEndsTheRun) {
    for (bool table : {false, true}) {
        // Both files hold the same eight packed frames and differ in the version and the offset
        // table. That leaves the table as the reason why a jump works in one and ends the program
        // in the other.
        ImdSpec s = tools::imd_test_spec(table ? 4 : 3, 0, 0, 8, 4, 8, ImdPacking::standard, false, table, false);
        file("S.IMD", tools::write_imd(s));
        Surface* m = vid_surface_create(19, 8, 4, 0);
        ImdObject* o = imd_open("s", m, 0);
        ASSERT_NE(o, nullptr);
        // Frame 0 right after the open counts as the next frame in order, so none of these three
        // may report a seek.
        for (int f = 0; f <= 2; ++f) EXPECT_EQ(imd_frame(o, int16_t(f)) & IMD_SEEKED, 0);
        if (!table) {
            std::error_code ec;
            // Removes a report left from before, so the text read below must come from this run.
            // The overload with an error code does not throw if there is nothing to remove.
            fs::remove(root / "SYSTEM.ERR", ec);
            EXPECT_EQ(exit_status([&] { imd_frame(o, 5); }), 100);
            EXPECT_EQ(host("SYSTEM.ERR"), "System_Err 100 : Image innaccessible IMD 5");
        } else {
            // The jump from 2 to 5 passes over frames 3 and 4. 82h is type 02h with 80h added for
            // packed data.
            EXPECT_EQ(imd_frame(o, 5), IMD_SEEKED | IMD_RECTS | 0x82);
            const Bytes p = tools::imd_test_pixels(8, 4, 5);
            EXPECT_EQ(box(m, 0, 0, 8, 4), std::vector<uint8_t>(p.begin(), p.end()));
            // After the jump the file position stands behind frame 5, so frame 6 is again the next
            // one and needs no seek.
            EXPECT_EQ(imd_frame(o, 6) & IMD_SEEKED, 0);
        }
        imd_close(o);
        vid_surface_free(m);
    }
}

TEST_F(ImdTest, FrameTypesIntoMemory) {
    const int w = 8, h = 4;
    // Values 10 to 41, all different, so a pixel from a wrong row or column shows up at once.
    Bytes pic(w * h);
    for (int i = 0; i < w * h; ++i) pic[size_t(i)] = uint8_t(10 + i);
    Bytes half;  // rows 0 and 2 of pic
    for (int y = 0; y < h; y += 2) half.insert(half.end(), pic.begin() + y * w, pic.begin() + (y + 1) * w);
    // Each byte paints four pixels side by side, so two bytes fill a row of eight: the first row
    // becomes 1 1 1 1 2 2 2 2.
    Bytes quads = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 rows of 2
    // A row of codes: draw 3 (1, 2, 3), skip 2, draw 3; the second row
    // skips everything; the third has a draw that passes w, cut at w.
    Bytes runs = {0x82, 1, 2, 3, 0x01, 0x82, 4, 5, 6, 0x07, 0x89, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x87, 7, 7, 7, 7, 7, 7, 7, 7};
    // In the run codes bit 7 means draw, and the low bits plus one give the length: 82h draws 3,
    // 01h skips 2, 07h skips 8. 89h draws 10 in a row of 8; its last two bytes are consumed but
    // not shown, so 87h is read as the first code of the fourth row.
    struct Case {
        const char* label;
        uint8_t type;
        Bytes data;
        std::string rows;  // what the 8 x 4 box shows on a surface of 0EEh
    } cases[] = {
        {"02h raw", 0x02, pic, ""},
        {"42h quads", 0x42, quads, "quads"},
        {"22h doubled raw rows", 0x22, half, "doubled"},
        {"01h runs", 0x01, runs, "runs"},
    };
    for (const Case& c : cases) {
        // Packing must not change the picture, so the three forms of a case share one expected
        // result and differ only in bit 80h of the returned type.
        for (ImdPacking k : {ImdPacking::none, ImdPacking::standard, ImdPacking::long_match}) {
            file("F.IMD", one_frame_file(c.type, c.data, w, h, 1, 1, k));
            Surface* m = vid_surface_create(19, 10, 6, 0);
            // EEh occurs in none of the pictures. A pixel that was skipped or never reached can
            // therefore be told from one that was drawn, which a background of 0 would not
            // guarantee for a stray zero.
            memset(pc::mem_at(m->pixels), 0xEE, 60);
            ImdObject* o = imd_open("f", m, 0);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(imd_frame(o, 0) & 0xFF, c.type | (k == ImdPacking::none ? 0 : 0x80)) << c.label;
            std::vector<uint8_t> want(size_t(w * h), 0xEE);
            const std::string r = c.rows;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t& v = want[size_t(y * w + x)];
                    if (r.empty()) v = pic[size_t(y * w + x)];
                    else if (r == "doubled") v = pic[size_t((y & ~1) * w + x)];
                    else if (r == "runs") {
                        // Columns 3 and 4 are the skip of two and keep the background. Row 1 has
                        // no branch below because it is skipped whole and keeps the EEh that want
                        // was filled with.
                        const uint8_t row0[8] = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6};
                        if (y == 0) v = row0[x];
                        else if (y == 2) v = 9;
                        else if (y == 3) v = 7;
                    } else v = quads[size_t(y * 2 + x / 4)];
                }
            EXPECT_EQ(box(m, 1, 1, w, h), want) << c.label << " packing " << int(k);
            // Nothing outside the box.
            for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel_at(m, x, 0), 0xEE) << c.label;
            for (int y = 0; y < 6; ++y) EXPECT_EQ(pixel_at(m, 9, y), 0xEE) << c.label;
            imd_close(o);
            vid_surface_free(m);
        }
    }
}

TEST_F(ImdTest, FramePaletteGoesToTheDac) {
    // The first byte is the first colour index, 32, and 16 triples follow. Byte i holds i, so
    // colour 32 gets 1, 2, 3 and colour 47, the last one, gets 46, 47, 48. All values stay within
    // the six bits of a DAC component.
    Bytes pal(49);
    pal[0] = 32;
    for (int i = 1; i < 49; ++i) pal[size_t(i)] = uint8_t(i);
    ImdSpec s;
    s.version = 2;
    s.width = 2;
    s.height = 1;
    s.frames = {{ImdPart{false, 0x02, {5, 6}, pal, ImdPacking::standard, false}}};
    file("P.IMD", tools::write_imd(s));
    Surface* m = vid_surface_create(19, 2, 1, 0);
    ImdObject* o = imd_open("p", m, 0);
    ASSERT_NE(o, nullptr);
    // 02h raw pixels, 80h packed and 10h for the palette that came with the frame.
    EXPECT_EQ(imd_frame(o, 0), 0x92);
    EXPECT_EQ(pixel_at(m, 1, 0), 6);
    const pc::VgaState& v = pc::vga_state();
    EXPECT_EQ(v.dac[32][0], 1);
    EXPECT_EQ(v.dac[47][2], 48);
    imd_close(o);
    vid_surface_free(m);
}

TEST_F(ImdTest, WholeWidthPackedFrameStraightIntoMemoryThroughTheBufferOnScreen) {
    const int w = 320, h = 200;
    const Bytes pic = tools::imd_test_pixels(w, h, 3);
    file("W.IMD", one_frame_file(2, pic, w, h, 0, 0, ImdPacking::standard));
    // Into a memory surface of the box's width: the unpack buffer unused.
    Surface* m = vid_surface_create(19, w, h, 0);
    // Marks the buffer so that any unpacking into it can be noticed.
    memset(imd_unpack_buffer, 0x5A, imd_unpack_buffer_size);
    ImdObject* o = imd_open("w", m, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(imd_frame(o, 0), 0x82);
    EXPECT_EQ(memcmp(pc::mem_at(m->pixels), pic.data(), pic.size()), 0);
    // The mark is still there: when box and surface have the same width, rows follow each other
    // without a gap and can be unpacked right where they belong.
    EXPECT_EQ(imd_unpack_buffer[0], 0x5A);
    imd_close(o);
    vid_surface_free(m);
    // On the chained screen through the unpack buffer.
    set_mode(19);
    o = imd_open("w", &vid_screen, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(imd_frame(o, 0), 0x82);
    // The same file drawn on the screen does pass through the buffer, which afterwards holds the
    // whole unpacked picture of 64000 bytes.
    EXPECT_EQ(memcmp(imd_unpack_buffer, pic.data(), pic.size()), 0);
    EXPECT_EQ(box(&vid_screen, 0, 0, w, h), std::vector<uint8_t>(pic.begin(), pic.end()));
    imd_close(o);
}

TEST_F(ImdTest, PartsThatDoNotFitAreSkipped) {
    const Bytes pic = tools::imd_test_pixels(40, 10, 0);
    // A frame unpacks to 40 x 10 = 400 bytes, so an unpack buffer of 399 is one byte short. The 20
    // bytes of the other case are too few for the packed data itself.
    ImdSpec s = tools::imd_test_spec(2, 0, 0, 40, 10, 3, ImdPacking::standard, false, false, false);
    file("B.IMD", tools::write_imd(s));
    Surface* m = vid_surface_create(19, 20, 10, 0);  // narrower: through the buffer
    struct Case {
        const char* label;
        uint32_t frame, unpack;
    } cases[] = {{"frame buffer too small", 20, 70000}, {"unpack buffer too small", 70000, 399}};
    for (const Case& c : cases) {
        buffers(c.frame, c.unpack);
        memset(pc::mem_at(m->pixels), 0, 200);
        ImdObject* o = imd_open("b", m, 0);
        ASSERT_NE(o, nullptr);
        // No frame may report a seek: a skipped part is still passed over in the file, and the
        // next frame is found in its place.
        for (int f = 0; f < 3; ++f) EXPECT_EQ(imd_frame(o, int16_t(f)) & (IMD_NO_DATA | IMD_SEEKED), IMD_NO_DATA) << c.label;
        EXPECT_EQ(box(m, 0, 0, 20, 10), std::vector<uint8_t>(200, 0)) << c.label;
        imd_close(o);
    }
    vid_surface_free(m);
}

TEST_F(ImdTest, LzssRingStartsAndCarriesOverBetweenParts) {
    // Part one writes "ABC" from the start; part two copies the three
    // bytes at the start again from the kept ring, and three blanks from
    // below it.
    for (ImdPacking k : {ImdPacking::standard, ImdPacking::long_match}) {
        // Both variants run through the same steps. They differ in the ring position where output
        // starts and in the four marker bytes that the long-match form carries after its size
        // word.
        const bool lm = k == ImdPacking::long_match;
        const LzssVariant v = lm ? LzssVariant::long_match : LzssVariant::standard;
        const uint16_t start = lm ? 0x111 : 0xFEE;
        Bytes one = {3, 0};
        if (lm) one.insert(one.end(), {0x34, 0x12, 0x78, 0x56});
        // The flag byte 07h has its three lowest bits set, one for each literal that follows. They
        // land in the ring from the start position on.
        one.insert(one.end(), {0x07, 'A', 'B', 'C'});
        Bytes two = {6, 0};
        if (lm) two.insert(two.end(), {0x34, 0x12, 0x78, 0x56});
        // A flag byte of zero makes both items references: the first to the three letters, the
        // second to the three positions just below them, which still hold the blanks the ring was
        // filled with.
        two.push_back(0x00);
        const Bytes r1 = tools::lzss_reference(start, 3, v);
        const Bytes r2 = tools::lzss_reference(uint16_t(start - 3), 3, v);
        two.insert(two.end(), r1.begin(), r1.end());
        two.insert(two.end(), r2.begin(), r2.end());
        uint8_t out[8] = {};
        EXPECT_EQ(imd_lzss_unpack(one.data(), uint32_t(one.size()), out, 8), 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABC");
        EXPECT_EQ(imd_lzss_unpack(two.data(), uint32_t(two.size()), out, 8), 6);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "ABC   ") << int(k);
        // The size bounds the output even inside a reference, and a size
        // beyond the room writes nothing.
        two[0] = 4;
        // Cleared so that the fifth byte can show where the output stopped. With a size of 4 the
        // second reference, three bytes long, is cut after its first blank.
        memset(out, 0, sizeof out);
        EXPECT_EQ(imd_lzss_unpack(two.data(), uint32_t(two.size()), out, 8), 4);
        EXPECT_EQ(out[4], 0);
        two[0] = 9;
        // A size of 9 against room for 8 is refused before any output, with -1 instead of a count.
        EXPECT_EQ(imd_lzss_unpack(two.data(), uint32_t(two.size()), out, 8), -1);
        // Only the stored bytes are read.
        EXPECT_EQ(imd_lzss_unpack(one.data(), uint32_t(one.size() - 1), out, 8), 2);
    }
}

TEST_F(ImdTest, MoveSparesEmptyCoordinateEntries) {
    ImdSpec s = tools::imd_test_spec(3, 10, 20, 8, 4, 3, ImdPacking::none, false, false, true);
    // One entry per frame. The second has -1 as its first value, which marks a frame without a
    // changed area.
    s.coord_table = {{0, 0, 7, 3}, {-1, 0, 0, 0}, {2, 1, 5, 2}};
    file("M.IMD", tools::write_imd(s));
    ImdObject* o = imd_open("m", nullptr, 0);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->coords != nullptr);
    // The arguments are the new position, not a distance. From (10, 20) to (20, 20) everything
    // shifts by 10 across and 0 down: the right half goes from 14 to 24, and the first entry from
    // 0..7 to 10..17.
    imd_move(o, 20, 20);
    EXPECT_EQ(+o->x, 20);
    EXPECT_EQ(+o->rects[0].x, 20);
    EXPECT_EQ(+o->rects[1].x, 24);
    EXPECT_EQ(+o->rects[1].y, 20);
    EXPECT_EQ(+o->coords[0].x1, 10);
    EXPECT_EQ(+o->coords[0].x2, 17);
    // The marker must survive the move. Shifted by 10 it would read as 9 and turn the empty entry
    // into a real area.
    EXPECT_EQ(+o->coords[1].x1, -1);
    EXPECT_EQ(+o->coords[1].x2, 0);
    EXPECT_EQ(+o->coords[2].x1, 12);
    EXPECT_EQ(+o->coords[2].y1, 1);
    imd_close(o);
}

TEST_F(ImdTest, CopyRectToPlanesAndDoubledRows) {
    set_mode(20);
    ASSERT_EQ(vid_screen.mode, 20);
    Surface* src = vid_surface_create(19, 16, 4, 0);
    // Source pixel (x, y) holds y * 16 + x + 1, so no pixel is 0 and the second row starts at 17.
    for (int i = 0; i < 64; ++i) pc::mem_at(src->pixels)[i] = uint8_t(i + 1);
    // The corners are inclusive: 8 x 2 pixels go to column 5. A start that is no multiple of four
    // makes each plane begin and end at its own byte column.
    imd_copy_rect(src, &vid_screen, 0, 0, 7, 1, 5, 0);
    // Pixel 5 (source 0) is plane 1's byte column 1; pixel 8 (source 3)
    // plane 0's column 2.
    EXPECT_EQ(pc::vga_plane_byte(1, 1), 1);
    EXPECT_EQ(pc::vga_plane_byte(0, 2), 4);
    // Plane 0's column 1 is pixel 4, just left of the copy, and plane 1's column 3 below is pixel
    // 13, just right of it. Both must stay 0.
    EXPECT_EQ(pc::vga_plane_byte(0, 1), 0);
    EXPECT_EQ(pc::vga_plane_byte(0, 3), 8);
    EXPECT_EQ(pc::vga_plane_byte(1, 3), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pixel_at(&vid_screen, 5 + i, 0), i + 1);
        EXPECT_EQ(pixel_at(&vid_screen, 5 + i, 1), 17 + i);
    }
    EXPECT_EQ(pixel_at(&vid_screen, 4, 0), 0);
    EXPECT_EQ(pixel_at(&vid_screen, 13, 0), 0);
    // Into a memory surface of four planes: the same pixels.
    Surface* four = vid_surface_create(20, 32, 4, 0);
    vid_clear_surface(four);
    imd_copy_rect(src, four, 0, 0, 7, 1, 5, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pixel_at(four, 5 + i, 1), 17 + i);
    // Doubled rows: source rows to every second row, then latch copies.
    imd_double_rows = 1;
    // The rectangle's four rows give the height on the screen, so only source rows 0 and 1 are
    // shown, each twice, in rows 10 to 13. Row 14 must stay blank.
    imd_copy_rect(src, &vid_screen, 0, 0, 15, 3, 32, 10);
    imd_double_rows = 0;
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(pixel_at(&vid_screen, 32 + i, 10 + y), (y / 2) * 16 + i + 1) << i << "," << y;
    EXPECT_EQ(pixel_at(&vid_screen, 32, 14), 0);
    // Copying through the latches uses write mode 1 and its own plane mask. Both registers must be
    // back at write mode 0 and all four planes, or later drawing would go wrong.
    EXPECT_EQ(pc::vga_state().gc[5] & 0x03, 0);
    EXPECT_EQ(pc::vga_state().seq[2], 0x0F);
    vid_surface_free(four);
    vid_surface_free(src);
}

TEST_F(ImdTest, UnchainedFramesOnTheMode20Screen) {
    set_mode(20);
    const int w = 16, h = 8;
    const Bytes pic = tools::imd_test_pixels(w, h, 0);
    Bytes half;
    for (int y = 0; y < h; y += 2) half.insert(half.end(), pic.begin() + y * w, pic.begin() + (y + 1) * w);
    Bytes quads(size_t(w / 4 * h));
    // One byte for four pixels, values 100 to 131. Pixel (5, 2) of the picture takes byte 2 * 4 +
    // 1 = 9, which is 109.
    for (size_t i = 0; i < quads.size(); ++i) quads[i] = uint8_t(100 + i);
    struct Case {
        const char* label;
        uint8_t type;
        Bytes data;
    } cases[] = {{"raw", 0x02, pic}, {"doubled (20h)", 0x22, half}, {"quads (40h)", 0x42, quads},
                 {"quads doubled? no: half the rows", 0x62, Bytes(quads.begin(), quads.begin() + 16)}};
    for (const Case& c : cases) {
        // The last case fills only the upper four rows and expects 0 below, so pixels of the case
        // before must be gone.
        vid_clear_surface(&vid_screen);
        file("U.IMD", one_frame_file(c.type, c.data, w, h, 8, 4, ImdPacking::standard));
        ImdObject* o = imd_open("u", &vid_screen, 0);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(imd_frame(o, 0), c.type | 0x80) << c.label;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t want;
                if (c.type == 0x02) want = pic[size_t(y * w + x)];
                else if (c.type == 0x22) want = pic[size_t((y & ~1) * w + x)];
                else if (c.type == 0x42) want = quads[size_t(y * 4 + x / 4)];
                else want = y < 4 ? quads[size_t(y * 4 + x / 4)] : 0;
                ASSERT_EQ(pixel_at(&vid_screen, 8 + x, 4 + y), want) << c.label << " " << x << "," << y;
            }
        EXPECT_EQ(pixel_at(&vid_screen, 7, 4), 0) << c.label;
        EXPECT_EQ(pixel_at(&vid_screen, 24, 4), 0) << c.label;
        imd_close(o);
    }
}

TEST_F(ImdTest, ShowFrameCopiesWhatChanged) {
    set_mode(20);
    // Both files hold the same two frames; only the second gets a coordinate table, whose entry
    // for frame 1 is marked empty.
    ImdSpec s = tools::imd_test_spec(3, 0, 0, 16, 4, 2, ImdPacking::none, false, false, false);
    file("V.IMD", tools::write_imd(s));
    s.coords = true;
    s.coord_table = {{0, 0, 15, 3}, {-1, 0, 0, 0}};
    file("C.IMD", tools::write_imd(s));
    // Frames are drawn here first and reach the screen only through imd_show_frame, so the two
    // calls have to come in this order for every frame.
    Surface* work = vid_surface_create(19, 16, 4, 0);
    for (const char* name : {"v", "c"}) {
        vid_clear_surface(&vid_screen);
        ImdObject* o = imd_open(name, work, 0);
        ASSERT_NE(o, nullptr);
        imd_frame(o, 0);
        imd_show_frame(o, 0, 40, 10);
        EXPECT_EQ(pixel_at(&vid_screen, 40, 10), tools::imd_test_pixels(16, 4, 0)[0]) << name;
        imd_frame(o, 1);
        imd_show_frame(o, 1, 40, 10);
        // Without a table the whole frame is copied and the screen shows frame 1. With the empty
        // entry nothing is copied, and the screen keeps frame 0 although the work surface has
        // moved on.
        const uint8_t want = name[0] == 'v' ? tools::imd_test_pixels(16, 4, 1)[0] : tools::imd_test_pixels(16, 4, 0)[0];
        EXPECT_EQ(pixel_at(&vid_screen, 40, 10), want) << name;
        imd_close(o);
    }
    vid_surface_free(work);
}

}  // namespace
