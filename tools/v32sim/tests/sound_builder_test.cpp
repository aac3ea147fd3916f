// The sound file builders: a song block byte by byte (prefix, sections,
// the 36-byte directory, offsets from the song data), the text form's
// statements and its refusals, driver images and device data, and the
// commands mksxcode and mkv32song writing what the functions write.
#include "tools/v32sim/sound_builder.h"
#include "tools/v32sim/picture_writer.h"

#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tools::Bytes;

// The expected positions follow from the sizes: 2 prefix bytes, 3 header bytes, a 36-byte
// directory, then tracks of 13 and 1 bytes.
TEST(SoundBuilder, ASongBlockHasItsPrefixSectionsDirectoryAndTracks) {
    tools::Song s;
    s.prefix = true;
    s.priority = 7;
    s.header_length = 3;
    s.tracks = {tools::track_header(0x21, 0x12, 5, 100, 64, 0xF8), {0xFE}};
    s.sections = {{2, {0, 1}}, {9, {1}}};
    const Bytes b = tools::song_block(s);
    ASSERT_GE(b.size(), 2u + 3 + 36 + 14);
    EXPECT_EQ(b[1], 3);
    // The song data starts after the two prefix bytes and the header, at 2 + 3 = 5. The offsets in
    // the directory count from here and not from the start of the block, so the checks below index
    // from d.
    const uint8_t* d = b.data() + 5;
    EXPECT_EQ(d[0], 0xF0);
    EXPECT_EQ(d[1], 7);
    // Section 2: two entries; section 9: one; then the end id.
    EXPECT_EQ(d[8], 2);
    // Eight bytes come before the first section id at d[8]. A track entry takes six bytes and has
    // its little-endian offset in its third and fourth: the entries start at d[9] and d[15], so
    // the offsets are at 11 and 17, and the section's end mark follows at 21.
    const uint16_t t0 = uint16_t(d[11] | d[12] << 8), t1 = uint16_t(d[17] | d[18] << 8);
    EXPECT_EQ(d[21], 0xFF);
    EXPECT_EQ(d[22], 9);
    // Section 9 lists only track 1, and its entry must carry the offset section 2 gave for that
    // track: a track used by two sections is stored once and shared.
    EXPECT_EQ(uint16_t(d[25] | d[26] << 8), t1);
    EXPECT_EQ(d[29], 0xFF);
    EXPECT_EQ(d[30], 0xFF);
    EXPECT_EQ(t0, 36) << "the tracks start past the 36 bytes the player rewrites";
    EXPECT_EQ(t1, 36 + 13);
    const Bytes header(d + t0, d + t0 + 13);
    // The low four bits of the first argument, 0x21, give channel 1, which returns in the MIDI
    // status bytes 0xC1 and 0xB1. After them stand program 5, controller 7 with 100 and controller
    // 10 with 64; the last argument, 0xF8, closes the 13 bytes.
    EXPECT_EQ(header, (Bytes{0x21, 0x12, 0, 0xC1, 5, 0, 0xB1, 7, 100, 0, 10, 64, 0xF8}));
    EXPECT_EQ(d[t1], 0xFE);
}

TEST(SoundBuilder, TheTextFormReadsItsStatementsAndRefusesBadLines) {
    tools::Song s;
    std::string error;
    // The numbers of a track line are decimal, while an event line is hexadecimal, so 17 stays 17
    // but 90 becomes 0x90. The text has no end byte for the first track.
    ASSERT_TRUE(tools::song_from_text("priority 4 # the prefix\n"
                                      "track 3 17 2 90 30 5 direct muted\n"
                                      "90 3C 64 02\n"
                                      "effect\n"
                                      "section 9 0 1\n",
                                      &s, &error))
        << error;
    EXPECT_TRUE(s.prefix);
    EXPECT_EQ(s.priority, 4);
    ASSERT_EQ(s.tracks.size(), 2u);
    // Channel 3 is in the low four bits; the two flags, direct and muted, add the bits 0x40 and
    // 0x10, which makes 0x53.
    EXPECT_EQ(s.tracks[0][0], 0x53);
    EXPECT_EQ(s.tracks[0][1], 17);
    // The events begin behind the 13-byte track header, and the reader has added the closing 0xFC
    // itself.
    EXPECT_EQ(Bytes(s.tracks[0].begin() + 13, s.tracks[0].end()), (Bytes{0x90, 0x3C, 0x64, 0x02, 0xFC}));
    EXPECT_EQ(s.tracks[1].size(), 13u) << "an effect track gets no end";
    ASSERT_EQ(s.sections.size(), 1u);
    EXPECT_EQ(s.sections[0].tracks, (std::vector<size_t>{0, 1}));

    // Each text breaks one rule, and the reason is matched as a part of the error, so the rest of
    // the message may change. For example, 300 is too large for a byte, and section 9 asks for
    // track 3 where only track 0 exists.
    struct Case {
        const char* text;
        const char* why;
    } bad[] = {
        {"90 3C", "events before a track"},
        {"track 0 1 2 3 4", "track CH"},
        {"track 0 1 2 3 4 300", "bad number"},
        {"track 0 1 2 3 4 5 loud", "bad flag"},
        {"track 0 1 2 3 4 5\n9G", "bad byte"},
        {"track 0 1 2 3 4 5\nsection 9 3", "missing track"},
        {"priority", "priority P"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(tools::song_from_text(c.text, &s, &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(SoundBuilder, DriverImagesNameTheirDriverAndCarryTheSettings) {
    tools::RecorderSettings r{3, 8, 1, 5, 105, 2, 12};
    const Bytes img = tools::sxcode_image("recorder", r);
    ASSERT_EQ(img.size(), 24u);
    EXPECT_EQ(std::string(img.begin(), img.begin() + 4), "SDRV");
    EXPECT_EQ(img[4], 1);
    // The image states its own whole length, 24, as a little-endian word at 6. A longer settings
    // block or name would have to change this word too.
    EXPECT_EQ(img[6] | img[7] << 8, 24);
    EXPECT_EQ(std::string(img.begin() + 8, img.begin() + 16), "recorder") << "eight characters, no NUL";
    // The seven settings stand in the order of the struct's fields, one byte each, right after the
    // name that fills bytes 8 to 15.
    EXPECT_EQ(Bytes(img.begin() + 16, img.begin() + 23), (Bytes{3, 8, 1, 5, 105, 2, 12}));
    // Device data gets two zero bytes in front and is otherwise unchanged.
    EXPECT_EQ(tools::sxcode_device_data({9, 8}), (Bytes{0, 0, 9, 8}));
    const Bytes bank = tools::adl_timbre_bank();
    // The first byte is the number of timbres, and each takes 11 bytes, so count and size must
    // change together.
    EXPECT_EQ(bank.size(), 1u + bank[0] * 11u);
    // The build's file: all seven tags, then the bank.
    std::vector<std::string> tags;
    for (const auto& e : tools::sxcode_default()) tags.push_back(e.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"STD:", "TAN:", "ADL:", "M32:", "SBL:", "PS1:", "NLD:", "000:"}));
    EXPECT_EQ(tools::effect_songs().size(), 22u);
}

// Gives each test a folder of its own, named by the process id so that test processes running at
// the same time do not share files. It is emptied and removed after the test, even if an ASSERT
// ended it early.
class SoundCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("sound_builder." + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
    // std::system returns a wait status, not the exit code: an exit with 1 arrives as 256 on
    // Linux. WEXITSTATUS takes the code out, so the tests can compare with 0 and 1. The error text
    // of the expected refusals is dropped.
    int run(const std::string& line) const { return WEXITSTATUS(std::system((line + " 2>/dev/null").c_str())); }
    // Reports no failure of its own; the caller's comparison with the expected bytes has to show
    // it.
    Bytes read(const char* name) const {
        Bytes b;
        tools::read_file(path(name), b);
        return b;
    }
    std::filesystem::path dir;
};

TEST_F(SoundCommands, TheCommandsWriteWhatTheFunctionsWrite) {
    ASSERT_EQ(run(std::string(MKSXCODE) + " " + path("a.ovl")), 0);
    EXPECT_EQ(read("a.ovl"), tools::sxcode_file(tools::sxcode_default()));
    ASSERT_TRUE(tools::write_file(path("bank"), {1, 2, 3}));
    // An argument is a tag with its colon, an equals sign and a source: either a driver name with
    // its settings after commas, or the path of a file whose bytes become device data. Both forms
    // appear here, and the output must keep their order.
    ASSERT_EQ(run(std::string(MKSXCODE) + " " + path("b.ovl") + " ADL:=recorder,3,8,1,5,105,2,12 005:=" + path("bank")),
              0);
    EXPECT_EQ(read("b.ovl"), tools::sxcode_file({{"ADL:", tools::sxcode_image("recorder", {3, 8, 1, 5, 105, 2, 12})},
                                                 {"005:", tools::sxcode_device_data({1, 2, 3})}}));
    EXPECT_NE(run(std::string(MKSXCODE) + " " + path("c.ovl") + " ADL=adl"), 0);

    const std::string text = "track 0 1 0 100 64 0\n90 3C 64 05\nsection 2 0\n";
    ASSERT_TRUE(tools::write_file(path("s.txt"), Bytes(text.begin(), text.end())));
    // The same text is given twice to show that each input file becomes a block of its own in the
    // one song file.
    ASSERT_EQ(run(std::string(MKV32SONG) + " " + path("s.sng") + " " + path("s.txt") + " " + path("s.txt")), 0);
    tools::Song s;
    std::string error;
    ASSERT_TRUE(tools::song_from_text(text, &s, &error));
    EXPECT_EQ(read("s.sng"), tools::song_file({tools::song_block(s), tools::song_block(s)}));
    ASSERT_EQ(run(std::string(MKV32SONG) + " " + path("e.sng") + " --build sounds"), 0);
    EXPECT_EQ(read("e.sng"), tools::song_file(tools::effect_songs()));
    // The two characters are the event byte 90 with no track before it, which the text reader
    // refuses, so the command must end with 1.
    ASSERT_TRUE(tools::write_file(path("bad.txt"), Bytes{'9', '0'}));
    EXPECT_EQ(run(std::string(MKV32SONG) + " " + path("x.sng") + " " + path("bad.txt")), 1);
}

TEST_F(SoundCommands, EffectRangesAndThePanelColourSet) {
    std::vector<uint16_t> ranges;
    std::string line = std::string(MKV32FILES) + " snd " + path("snd.dat");
    for (size_t i = 0; i < tools::SOUND_RANGES; ++i) {
        // Steps of 3000 give every range a different value, and the last, 21 * 3000 + 1 = 63001,
        // still fits in 16 bits while needing its high byte.
        ranges.push_back(uint16_t(i * 3000 + 1));
        line += " " + std::to_string(ranges.back());
    }
    ASSERT_EQ(run(line), 0);
    const Bytes snd = read("snd.dat");
    ASSERT_EQ(snd.size(), 44u);
    EXPECT_EQ(snd, tools::sound_ranges_file(ranges));
    EXPECT_EQ(snd[42] | snd[43] << 8, 63001) << "little-endian";
    EXPECT_TRUE(tools::sound_ranges_file({1, 2}).empty());
    EXPECT_NE(run(std::string(MKV32FILES) + " snd " + path("x.dat") + " 1 2 3"), 0) << "not 22";
    // The line already holds the 22 accepted values, so one more number makes it too long by
    // exactly one.
    EXPECT_NE(run(line + " 7"), 0) << "23";

    // Kept as int and not as bytes, so that the value 256 can reach the writer below and be
    // refused there instead of wrapping to 0.
    std::vector<int> numbers;
    line = std::string(MKV32FILES) + " colourset " + path("set.dat");
    for (size_t i = 0; i < tools::PANEL_COLOUR_SET; ++i) {
        // Counts down from 255 to 255 - 56 = 199, so a reversed or shifted file would not match.
        numbers.push_back(int(255 - i));
        line += " " + std::to_string(numbers.back());
    }
    ASSERT_EQ(run(line), 0);
    const Bytes set = read("set.dat");
    ASSERT_EQ(set.size(), 57u);
    EXPECT_EQ(set[0], 255);
    EXPECT_EQ(set[56], 199);
    EXPECT_EQ(set, tools::panel_colour_set_file(numbers));
    numbers[3] = 256;
    EXPECT_TRUE(tools::panel_colour_set_file(numbers).empty());
    EXPECT_NE(run(std::string(MKV32FILES) + " colourset " + path("y.dat") + " 1 2"), 0);
}

}  // namespace
