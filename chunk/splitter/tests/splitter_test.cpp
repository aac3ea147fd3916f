// splitter's edge cases as one table of scenarios, each run on the real
// binary in a scratch directory: exit code, standard output and error, and
// the files left on disk (and, for refused names, nowhere else).
#include "chunk/tests/temp_dir.h"
#include "tools/chunk/archive_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>

// The scenario table leaves trailing fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace tools;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void put(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(write_file(p.string(), b));
}

ArchiveMember member(const std::string& tag, const std::string& name, const std::string& data, uint8_t method = 2) {
    ArchiveMember m;
    m.tag = tag;
    m.name = name;
    m.data = bytes_of(data);
    m.method = method;
    return m;
}

// A stream whose header claims more than its coded data hold.
ChunkNode short_member(uint8_t method, const std::string& tag = "OPN:") {
    ArchiveMember m = member(tag, "SHORT.DAT", std::string(3000, 'q') + "tail", method);
    Bytes s = member_stream(m);
    uint32_t claimed = uint32_t(m.name.size() + 1 + m.data.size() + 10);
    for (int i = 0; i < 4; ++i) s[size_t(1 + i)] = uint8_t(claimed >> (8 * i));
    return chunk_leaf(tag, s);
}

struct SplitterRun {
    int code = -1;
    std::string out, err;
};

// Runs splitter from dir, with an optional shell prefix (a file-size limit).
SplitterRun run_splitter(const fs::path& dir, const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string cmd = "cd '" + dir.string() + "' && (" + prefix + " exec '" SPLITTER_BIN "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += ") >stdout.txt 2>stderr.txt; echo $? >rc.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    SplitterRun r;
    r.code = std::atoi(slurp(dir / "rc.txt").c_str());
    r.out = slurp(dir / "stdout.txt");
    r.err = slurp(dir / "stderr.txt");
    for (const char* f : {"rc.txt", "stdout.txt", "stderr.txt"}) fs::remove(dir / f);
    return r;
}

const std::string kTime = "Extraction time = 0 minutes, 0 seconds\n";
std::string echo(int code) { return "\nExiting with return code " + std::to_string(code) + "\n"; }

struct Scenario {
    const char* label;
    std::function<void(const fs::path&)> setup;  // builds the input in the scratch dir
    std::vector<std::string> args;
    int code;
    std::string out;                              // kTime stands for any elapsed time
    std::string err;
    std::map<std::string, std::string> files;     // relative to the scratch dir
    std::vector<std::string> absent;
    std::string prefix;
};

void part(const fs::path& dir, const std::vector<ArchiveMember>& members) {
    put(dir / "part", build_archive_part(members));
}

const std::string name48(48, 'N');
const std::string name49(49, 'N');
const std::string refused_msg = "Member name leaves the output directory: ";
const std::string not_own_msg = "Output file has another name or is not a plain file: ";

std::vector<Scenario> scenarios() {
    std::vector<Scenario> v = {
        {"no arguments", nullptr, {}, 10, "", "Usage: splitter infile outdir\n"},
        {"one argument", nullptr, {"part"}, 10, "", "Usage: splitter infile outdir\n"},
        {"three arguments", nullptr, {"part", "OUT", "x"}, 10, "", "Usage: splitter infile outdir\n"},
        {"missing input", nullptr, {"nothing", "OUT"}, 5, "", echo(5), {}, {"OUT"}},
        {"continuation appends, then two files are created",
         [](const fs::path& d) {
             put(d / "OUT/OLD.DAT", bytes_of("abc"));
             put(d / "OUT/NEW1", bytes_of("stale bytes"));
             part(d, {member("CNT:", "OLD.DAT", "def"), member("OPN:", "NEW1", "one", 1),
                      member("OPN:", "NEW2", "two", 3)});
         },
         {"part", "OUT"}, 0,
         "Continuing extraction of: OLD.DAT\nExtracting: NEW1\nExtracting: NEW2\n" + kTime, "",
         {{"OUT/OLD.DAT", "abcdef"}, {"OUT/NEW1", "one"}, {"OUT/NEW2", "two"}}},
        {"an OPN: member in front of the CNT: chunk is not extracted",
         [](const fs::path& d) {
             part(d, {member("OPN:", "SKIPPED", "s"), member("CNT:", "CONT", "c", 0), member("OPN:", "AFTER", "a")});
         },
         {"part", "OUT"}, 0, "Continuing extraction of: CONT\nExtracting: AFTER\n" + kTime, "",
         {{"OUT/CONT", "c"}, {"OUT/AFTER", "a"}}, {"OUT/SKIPPED"}},
        {"directories are created for A\\B\\C.DAT",
         [](const fs::path& d) { part(d, {member("OPN:", "A\\B\\C.DAT", "deep")}); },
         {"part", "OUT"}, 0, "Extracting: A\\B\\C.DAT\n" + kTime, "", {{"OUT/A/B/C.DAT", "deep"}}},
        {"case and length of names are kept",
         [](const fs::path& d) { part(d, {member("OPN:", "Dir\\MixedCase.Longer", "m")}); },
         {"part", "OUT"}, 0, "Extracting: Dir\\MixedCase.Longer\n" + kTime, "", {{"OUT/Dir/MixedCase.Longer", "m"}}},
        {"48 characters are accepted",
         [](const fs::path& d) { part(d, {member("OPN:", name48, "x")}); },
         {"part", "OUT"}, 0, "Extracting: " + name48 + "\n" + kTime, "", {{"OUT/" + name48, "x"}}},
        {"49 characters are refused",
         [](const fs::path& d) { part(d, {member("OPN:", name49, "x")}); },
         {"part", "OUT"}, 7, "", echo(7), {}, {"OUT/" + name49}},
        {"a name cut short",
         [](const fs::path& d) { put(d / "part", build_chunk_file({chunk_leaf("OPN:", encode_stream(0, bytes_of("NONUL")))})); },
         {"part", "OUT"}, 1, "", echo(1)},
        {"no members",
         [](const fs::path& d) { put(d / "part", build_chunk_file({chunk_leaf("TXT:", bytes_of("hello"))})); },
         {"part", "OUT"}, 4, "", echo(4)},
        {"a tag with NUL bytes is not OPN:",
         [](const fs::path& d) {
             put(d / "part", build_chunk_file({chunk_leaf(std::string("OP\0\0", 4), member_stream(member("OPN:", "NUL.DAT", "n"))),
                                               chunk_leaf(std::string(4, '\0'), member_stream(member("OPN:", "ZERO.DAT", "z")))}));
         },
         {"part", "OUT"}, 4, "", echo(4), {}, {"OUT/NUL.DAT", "OUT/ZERO.DAT"}},
        {"no stream on a member",
         [](const fs::path& d) { put(d / "part", build_chunk_file({chunk_leaf("OPN:", {9, 1, 0, 0, 0, 'x'})})); },
         {"part", "OUT"}, 3, "", echo(3)},
        {"an empty member makes an empty file",
         [](const fs::path& d) { part(d, {member("OPN:", "EMPTY.DAT", "", 0), member("OPN:", "E2", "", 3)}); },
         {"part", "OUT"}, 0, "Extracting: EMPTY.DAT\nExtracting: E2\n" + kTime, "", {{"OUT/EMPTY.DAT", ""}, {"OUT/E2", ""}}},
        {"output is a directory",
         [](const fs::path& d) {
             fs::create_directories(d / "OUT/D");
             part(d, {member("OPN:", "D", "x")});
         },
         {"part", "OUT"}, 6, "Extracting: D\n", echo(6)},
        {"a directory cannot be created",
         [](const fs::path& d) {
             put(d / "OUT/F", bytes_of("file"));
             part(d, {member("OPN:", "F\\G.DAT", "x")});
         },
         {"part", "OUT"}, 8, "Extracting: F\\G.DAT\n", echo(8), {{"OUT/F", "file"}}},
        {"a link in the way",
         [](const fs::path& d) {
             fs::create_directories(d / "OUT");
             fs::create_directories(d / "outside");
             fs::create_directory_symlink(d / "outside", d / "OUT/LNK");
             part(d, {member("OPN:", "LNK\\F.DAT", "x")});
         },
         {"part", "OUT"}, 9, "", refused_msg + "LNK\\F.DAT\n" + echo(9), {}, {"outside/F.DAT"}},
        {"a link as the file",
         [](const fs::path& d) {
             put(d / "victim", bytes_of("keep"));
             fs::create_directories(d / "OUT");
             fs::create_symlink(d / "victim", d / "OUT/F.DAT");
             part(d, {member("OPN:", "F.DAT", "x")});
         },
         {"part", "OUT"}, 9, "", refused_msg + "F.DAT\n" + echo(9), {{"victim", "keep"}}},
        {"a hard link as the file",
         [](const fs::path& d) {
             put(d / "victim", bytes_of("keep"));
             fs::create_directories(d / "OUT");
             fs::create_hard_link(d / "victim", d / "OUT/F.DAT");
             part(d, {member("OPN:", "F.DAT", "x")});
         },
         {"part", "OUT"}, 9, "", not_own_msg + "F.DAT\n" + echo(9), {{"victim", "keep"}, {"OUT/F.DAT", "keep"}}},
        {"a hard link as the file a continuation appends to",
         [](const fs::path& d) {
             put(d / "victim", bytes_of("keep"));
             fs::create_directories(d / "OUT");
             fs::create_hard_link(d / "victim", d / "OUT/OLD.DAT");
             part(d, {member("CNT:", "OLD.DAT", "more"), member("OPN:", "NEW", "n")});
         },
         {"part", "OUT"}, 9, "", not_own_msg + "OLD.DAT\n" + echo(9), {{"victim", "keep"}}, {"OUT/NEW"}},
        {"a FIFO as the file",
         [](const fs::path& d) {
             fs::create_directories(d / "OUT");
             ASSERT_EQ(mkfifo((d / "OUT/F.DAT").c_str(), 0600), 0);
             part(d, {member("OPN:", "F.DAT", "x")});
         },
         {"part", "OUT"}, 9, "", not_own_msg + "F.DAT\n" + echo(9)},
        {"a write cut short by the file-size limit",
         [](const fs::path& d) { part(d, {member("OPN:", "BIG", std::string(100000, 'b'), 0)}); },
         {"part", "OUT"}, 2, "Extracting: BIG\n", echo(2), {}, {}, "trap '' XFSZ; ulimit -f 1;"},
        {"a close that fails to flush",
         [](const fs::path& d) { part(d, {member("OPN:", "MID", std::string(2000, 'm'), 0)}); },
         {"part", "OUT"}, 2, "Extracting: MID\n", echo(2), {}, {}, "trap '' XFSZ; ulimit -f 1;"},
    };
    for (const char* bad : {"\\ROOT", "/ROOT", "C:ROOT", "A:B", "..\\UP", "A\\..\\..\\UP", "A/../../UP", "..", "X\\.."}) {
        std::string name = bad;
        v.push_back({"refused name", [name](const fs::path& d) { part(d, {member("OPN:", name, "x")}); },
                     {"part", "OUT/IN"}, 9, "", refused_msg + name + "\n" + echo(9), {}, {"UP", "OUT/UP", "OUT/IN"}});
    }
    // A member whose data end early leaves no part of itself: a new file
    // is removed (also one that was there before, which it began to
    // replace), a continued one goes back to what the part before left; the
    // members before it stay.
    for (uint8_t method = 0; method < 4; ++method) {
        v.push_back({"a short member", [method](const fs::path& d) { put(d / "part", build_chunk_file({short_member(method)})); },
                     {"part", "OUT"}, 11, "Extracting: SHORT.DAT\n", echo(11), {}, {"OUT/SHORT.DAT"}});
        v.push_back({"a short member over an older file",
                     [method](const fs::path& d) {
                         put(d / "OUT/SHORT.DAT", bytes_of("older"));
                         put(d / "part", build_chunk_file({member_chunk(member("OPN:", "FIRST", "whole")),
                                                           short_member(method)}));
                     },
                     {"part", "OUT"}, 11, "Extracting: FIRST\nExtracting: SHORT.DAT\n", echo(11),
                     {{"OUT/FIRST", "whole"}}, {"OUT/SHORT.DAT"}});
        v.push_back({"a short continuation",
                     [method](const fs::path& d) {
                         put(d / "OUT/SHORT.DAT", bytes_of("first part"));
                         put(d / "part", build_chunk_file({short_member(method, "CNT:")}));
                     },
                     {"part", "OUT"}, 11, "Continuing extraction of: SHORT.DAT\n", echo(11),
                     {{"OUT/SHORT.DAT", "first part"}}});
        // The part itself cut short on its disk: the last 59 bytes of its
        // last member missing.
        v.push_back({"a part cut short",
                     [method](const fs::path& d) {
                         Bytes noise(24000);
                         for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
                         ArchiveMember m = member("OPN:", "BIG.DAT", "", method);
                         m.data = noise;
                         part(d, {member("OPN:", "FIRST", std::string(30000, 'w'), 0), m});
                         fs::resize_file(d / "part", fs::file_size(d / "part") - 59);
                     },
                     {"part", "OUT"}, 11, "Extracting: FIRST\nExtracting: BIG.DAT\n", echo(11),
                     {{"OUT/FIRST", std::string(30000, 'w')}}, {"OUT/BIG.DAT"}});
    }
    return v;
}

TEST(Splitter, Scenarios) {
    for (const Scenario& s : scenarios()) {
        TempDir dir;
        if (s.setup) s.setup(dir.path);
        if (testing::Test::HasFatalFailure()) return;
        SplitterRun r = run_splitter(dir.path, s.args, s.prefix);
        std::string out = std::regex_replace(r.out, std::regex("Extraction time = [0-9]+ minutes, [0-9]+ seconds\n"), kTime);
        EXPECT_EQ(r.code, s.code) << s.label;
        EXPECT_EQ(out, s.out) << s.label;
        EXPECT_EQ(r.err, s.err) << s.label;
        for (const auto& [path, content] : s.files) {
            EXPECT_TRUE(fs::exists(dir.path / path)) << s.label << ": " << path;
            EXPECT_EQ(slurp(dir.path / path), content) << s.label << ": " << path;
        }
        for (const std::string& path : s.absent) EXPECT_FALSE(fs::exists(dir.path / path)) << s.label << ": " << path;
    }
}

// A tree packed over several parts, members split across them, comes back
// whole when the parts are extracted in turn.
TEST(Splitter, PartsInTurnRebuildTheTree) {
    TempDir dir;
    const fs::path src = dir.path / "src";
    put(src / "A.TXT", Bytes(7000, 'a'));
    Bytes noise(30000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
    put(src / "SUB/NOISE.BIN", noise);
    put(src / "SUB/DEEP/Z.DAT", bytes_of("zz"));
    for (uint8_t method = 0; method < 4; ++method) {
        std::vector<Bytes> parts = pack_directory(src.string(), 9000, method);
        ASSERT_GE(parts.size(), 4u);
        fs::remove_all(dir.path / "OUT");
        for (size_t i = 0; i < parts.size(); ++i) {
            std::string name = "p" + std::to_string(i);
            put(dir.path / name, parts[i]);
            SplitterRun r = run_splitter(dir.path, {name, "OUT"});
            ASSERT_EQ(r.code, 0) << int(method) << " part " << i << r.err;
        }
        EXPECT_EQ(slurp(dir.path / "OUT/A.TXT"), std::string(7000, 'a'));
        EXPECT_EQ(slurp(dir.path / "OUT/SUB/NOISE.BIN"), std::string(noise.begin(), noise.end()));
        EXPECT_EQ(slurp(dir.path / "OUT/SUB/DEEP/Z.DAT"), "zz");
    }
}

} // namespace
