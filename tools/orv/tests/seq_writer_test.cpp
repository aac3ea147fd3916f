// The sequence writer: the count bytes, the 13-byte name slots, the rate,
// the scene events and the four tracks at their offsets; counts that
// disagree with the names; mkseq writing what the function writes, cut
// short with --cut, refusing words it cannot read.
#include "tools/orv/orv_formats.h"
#include "tools/orv/seq_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tools;

// Reads unsigned, so negative fields appear as their two's complement: -1 as FFFFh and -5 as
// FFFBh.
uint16_t u16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Covers the edge cases in one sequence: a name too long for its slot, -1 as object and animation,
// a negative coordinate, and two empty tracks between filled ones.
SeqSpec sample() {
    SeqSpec s;
    s.scenes = {"INTRO.DEC", "A_LONG_NAME_OF.DEC"};
    s.animations = {"SHIP.ANI"};
    s.frame_rate = 12;
    s.events = {{0, 0}, {40, -1}};
    s.tracks[0] = {{0, 0, 20, -5, 5}, {30, -1, 0, 0, 0}};
    s.tracks[3] = {{2, 1, 300, 190, 9}};
    return s;
}

TEST(SeqWriter, FieldsAtTheirOffsets) {
    const Bytes b = build_seq(sample());
    // The sum follows the file: counts, three names, rate and event count, two events of 4 bytes,
    // then the tracks, each a count and 10 bytes an event. It comes to 91.
    ASSERT_EQ(b.size(), 2 + 13 * 3 + 4 + 2 * 4 + (2 + 20) + 2 + 2 + (2 + 10));
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2])), "INTRO.DEC");
    // A name of more than 12 characters is cut to keep its NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[15])), "A_LONG_NAME_");
    EXPECT_EQ(b[27], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[28])), "SHIP.ANI");
    size_t p = 2 + 13 * 3;
    EXPECT_EQ(u16(b, p), 12);
    EXPECT_EQ(u16(b, p + 2), 2);
    EXPECT_EQ(u16(b, p + 4), 0);
    // The second event's frame: 4 bytes of rate and count and 4 of the first event lie ahead.
    EXPECT_EQ(u16(b, p + 8), 40);
    EXPECT_EQ(u16(b, p + 10), 0xFFFF);
    p += 4 + 8;
    EXPECT_EQ(u16(b, p), 2);
    EXPECT_EQ(u16(b, p + 2), 0);
    EXPECT_EQ(u16(b, p + 6), 20);
    EXPECT_EQ(u16(b, p + 8), 0xFFFB);
    EXPECT_EQ(u16(b, p + 10), 5);
    EXPECT_EQ(u16(b, p + 14), 0xFFFF);
    p += 2 + 20;
    // Tracks 1 and 2 are empty but still store a zero count each, which puts the count of track 3
    // at p + 4.
    EXPECT_EQ(u16(b, p), 0);
    EXPECT_EQ(u16(b, p + 2), 0);
    EXPECT_EQ(u16(b, p + 4), 1);
    EXPECT_EQ(u16(b, p + 6), 2);
    EXPECT_EQ(u16(b, p + 8), 1);
    EXPECT_EQ(u16(b, p + 10), 300);
    EXPECT_EQ(u16(b, p + 14), 9);
    // Counts that disagree with the names: only the two bytes change.
    SeqSpec odd = sample();
    odd.last_scene = 9;
    odd.last_animation = 126;
    Bytes c = build_seq(odd);
    EXPECT_EQ(c[0], 9);
    EXPECT_EQ(c[1], 126);
    // With the two count bytes put back, the rest must match byte for byte.
    c[0] = b[0];
    c[1] = b[1];
    EXPECT_EQ(c, b);
}

TEST(SeqWriter, MkseqWritesWhatTheFunctionWrites) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("mkseq_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    auto run = [&](const std::string& args) {
        const int st = std::system((std::string(MKSEQ) + " " + args + " 2>/dev/null").c_str());
        // A program ended by a signal gives -1, which matches neither 0 nor 2.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    };
    auto file = [&](const std::string& name) {
        Bytes b;
        EXPECT_TRUE(read_file((dir / name).string(), b)) << name;
        return b;
    };
    // The same sequence as sample(): commas part the entries, colons the fields of an entry, and a
    // dash stands for an empty track.
    const std::string words = " INTRO.DEC,A_LONG_NAME_OF.DEC SHIP.ANI 12 0:0,40:-1 0:0:20:-5:5,30:-1:0:0:0 - - 2:1:300:190:9";
    ASSERT_EQ(run((dir / "a.seq").string() + words), 0);
    EXPECT_EQ(file("a.seq"), build_seq(sample()));
    ASSERT_EQ(run((dir / "b.seq").string() + words + " --counts 9,126 --cut 20"), 0);
    SeqSpec odd = sample();
    odd.last_scene = 9;
    odd.last_animation = 126;
    EXPECT_EQ(file("b.seq"), cut_short(build_seq(odd), 20));
    ASSERT_EQ(run((dir / "c.seq").string() + " - - 25"), 0);
    SeqSpec none;
    none.frame_rate = 25;
    // The same byte comes from having no names, as 0 - 1 narrows to 255.
    none.last_scene = none.last_animation = 255;
    EXPECT_EQ(file("c.seq"), build_seq(none));
    // A missing rate, a rate that is no number, a wrong separator, a track entry with three of its
    // five fields, one track too many, and --counts with one number.
    for (const char* bad : {" A.DEC B.ANI", " A.DEC B.ANI fast", " A.DEC B.ANI 12 0-0", " A.DEC B.ANI 12 0:0 0:0:1", " A.DEC B.ANI 12 - - - - - -",
                            " A.DEC B.ANI 12 --counts 1"})
        EXPECT_EQ(run((dir / "x.seq").string() + bad), 2) << bad;
    fs::remove_all(dir);
}

}  // namespace
