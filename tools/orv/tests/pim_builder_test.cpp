// The state-file builder from the shell: mkpim's words land where the
// builder's calls put them, bad words are refused, sizes cut and lengthen;
// and the new game holds the figures a new game starts with.
#include "tools/orv/pim_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tools;

// Owns a folder of its own for one test. The destructor removes it even when a failed assertion
// leaves the test early.
struct Mkpim {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mkpim_test." + std::to_string(::getpid()));
    Mkpim() { std::filesystem::create_directories(dir); }
    ~Mkpim() { std::filesystem::remove_all(dir); }
    std::string out() const { return (dir / "PIM.PIM").string(); }
    int run(const std::string& words) const {
        // The program's complaints are dropped, as the bad words below produce them on purpose.
        const int st = std::system((std::string(MKPIM) + " " + out() + " " + words + " 2>/dev/null").c_str());
        // Gives the exit code, or -1 when the program did not end by itself, so a crash cannot
        // pass for a refusal.
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    Bytes file() const {
        Bytes b;
        // ASSERT_TRUE needs a void function, so a failed read is noted here and the bytes read so
        // far are returned.
        EXPECT_TRUE(read_file(out(), b));
        return b;
    }
};

TEST(PimBuilder, TheCommandsWordsSetTheFieldsTheBuilderSets) {
    struct Case {
        const char* word;
        const char* field;
        int index;
        int32_t value;
    };
    // The command puts the index after the array's name, while the builder takes the dotted field
    // and the index apart. 65535 is expected as -1, since the field reads back as signed 16 bits.
    const Case cases[] = {
        {"capital=-5", "capital", 0, -5},
        {"hold_items[7]=0x301", "hold_items", 7, 0x301},
        {"orbit_objects[63].launch_time=70000", "orbit_objects.launch_time", 63, 70000},
        {"orbit_objects[24].kind=5", "orbit_objects.kind", 24, 5},
        {"best_rank=65535", "best_rank", 0, -1},
        {"launch_open[31]=7", "launch_open", 31, 7},
    };
    Mkpim m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(m.run(c.word), 0);
        // Each run starts from a new game and not from the file of the run before, so a single set
        // gives the whole expected file.
        PimImage want = pim_new_game();
        want.set(c.field, c.index, c.value);
        // Catches a value that the builder itself would narrow; comparing the two files alone
        // would miss it.
        EXPECT_EQ(want.get(c.field, c.index), c.value);
        EXPECT_EQ(m.file(), want.bytes);
    }
    ASSERT_EQ(m.run("date_text=12345678901234 --level 6"), 0);
    PimImage dated = pim_new_game(6);
    dated.set_text("date_text", "12345678901234");
    EXPECT_EQ(m.file(), dated.bytes);
    ASSERT_EQ(m.run("--distinct"), 0);
    EXPECT_EQ(m.file(), pim_distinct().bytes);
    ASSERT_EQ(m.run("--size 1975"), 0);
    EXPECT_EQ(m.file(), pim_new_game().sized(1975));
    ASSERT_EQ(m.run("--size 2000"), 0);
    // For the longer file only the size is checked.
    EXPECT_EQ(m.file().size(), 2000u);
    // In order: no value, an unknown field, an index past the end, an unknown subfield, a value
    // that is no number, a text too long, an open bracket and an option without its number. Each
    // must exit with 2.
    for (const char* bad : {"capital", "nothing=1", "hold_items[8]=1", "orbit_objects[1].colour=2", "capital=x",
                            "date_text=1234567890123456", "hold_items[1=2", "--size"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(m.run(bad), 2);
    }
}

TEST(PimBuilder, ANewGameHoldsTheStartingFigures) {
    const PimImage g = pim_new_game(2);
    struct Case {
        const char* field;
        int index;
        int32_t value;
    };
    const Case cases[] = {
        {"load_total", 0, 1450},         {"capital", 0, 200000},         {"launch_cost", 0, -1500},
        {"time_speed", 0, -10},          {"cargo_slots", 0, 4},          {"level", 0, 2},
        {"orbit_objects.kind", 0, -1},   {"orbit_objects.kind", 1, -2},  {"orbit_objects.kind", 23, -1},
        {"orbit_objects.kind", 24, -2},  {"orbit_objects.kind", 25, 0},  {"orbit_of", 23, 3},
        {"orbit_of", 24, 4},             {"orbit_pos", 1, 66},           {"orbit_pos", 7, 99},
        {"orbit_pos", 24, 0},            {"hold_items", 5, -1},          {"hold_items", 6, 0},
        {"crew_items", 1, -1},           {"launch_open", 9, 1},          {"hour", 0, 12},
        {"year", 0, 2010},
    };
    for (const Case& c : cases) EXPECT_EQ(g.get(c.field, c.index), c.value) << c.field << "[" << c.index << "]";
    // The text agrees with the fields above: it begins with hour 12 and ends with year 2010.
    EXPECT_EQ(g.text("date_text"), "12000001012010");
    // The launch dates are held to a range and not to exact values.
    for (int n = 0; n < 32; ++n) {
        EXPECT_GE(g.get("launch_month", n), 1);
        EXPECT_LE(g.get("launch_month", n), 12);
        EXPECT_GE(g.get("launch_year", n), 2010);
        EXPECT_LE(g.get("launch_year", n), 2013);
    }
}

}  // namespace
