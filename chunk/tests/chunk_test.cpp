/*
 * Exercises the chunk reader on files that are built in memory, written to a temporary directory
 * and opened by OpenChunkFile. Searches are checked by payload position, by a byte read there and
 * by copies of the reader's record. The reader shares one file position with plain reads on the
 * same handle, so the order of finds and reads matters: after a read, a search for the same path
 * goes on to the next match, and without one it stays. Later tests cover the limit on open files,
 * saved states, calls with no services bound and the tag comparison.
 */
#include "chunk/chunk.h"

#include "chunk/tests/temp_dir.h"
#include "chunk/tests/unbound_services.h"
#include "tools/chunk/chunk_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace tools;

namespace {

Bytes payload(char c, size_t n) { return Bytes(n, uint8_t(c)); }

// Opens a chunk file built from the given chunks; closes it at the end.
struct OpenChunkFile {
    TempDir dir;
    FileHandle h = nullptr;
    // The ASSERT macros can't be used in a constructor, so a failed write or open is reported here
    // and the test goes on with a null h.
    explicit OpenChunkFile(const Bytes& bytes) {
        std::string name = dir.file("f.chk");
        EXPECT_TRUE(write_file(name, bytes));
        h = chunk_open(name.c_str());
        EXPECT_NE(h, nullptr);
    }
    ~OpenChunkFile() {
        if (h) chunk_close(h);
    }
    // Reads through the handle the chunk reader uses, so it moves the file off the payload start;
    // a following chunk_find of the same path with 0 then looks for the next match.
    uint8_t read_byte() {
        uint8_t b = 0;
        EXPECT_EQ(file_services->fread(&b, 1, 1, h), 1);
        return b;
    }
    ChunkFileState state() {
        ChunkFileState s;
        EXPECT_EQ(chunk_get_state(&s, h), &s);
        return s;
    }
};

// Compares field by field, with the path as a string, so bytes behind its terminator and padding
// in the struct don't count.
bool same_state(const ChunkFileState& a, const ChunkFileState& b) {
    return a.handle == b.handle && std::strcmp(a.path, b.path) == 0 &&
           std::memcmp(a.level_end, b.level_end, sizeof a.level_end) == 0 &&
           a.path_length == b.path_length && a.occurrence == b.occurrence &&
           a.position == b.position && a.length == b.length;
}

// OPN:(A x3) CNT:(C x2) OPN:(B x4) VGA:(V) BMP:[VGA:(W x2)] OPN:(D)
Bytes sample() {
    // Chunks follow each other without padding: the three bytes of A end at 11, where the header
    // of CNT: starts, so its payload is at 19.
    return build_chunk_file({
        chunk_leaf("OPN:", payload('A', 3)),
        chunk_leaf("CNT:", payload('C', 2)),
        chunk_leaf("OPN:", payload('B', 4)),
        chunk_leaf("VGA:", payload('V', 1)),
        chunk_container("BMP:", {chunk_leaf("VGA:", payload('W', 2))}),
        chunk_leaf("OPN:", payload('D', 1)),
    });
}

// Payload positions in sample(): each header is 8 bytes.
constexpr uint32_t kA = 8, kC = 19, kB = 29, kV = 41, kW = 58, kD = 68;

TEST(ChunkFind, NextOccurrenceAfterReadingThePayload) {
    OpenChunkFile f(sample());
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kA);
    EXPECT_EQ(chunk_length(f.h), 3u);
    EXPECT_EQ(f.read_byte(), 'A');
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kB);
    EXPECT_EQ(f.read_byte(), 'B');
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kD);
    EXPECT_EQ(f.read_byte(), 'D');
    ChunkFileState before = f.state();
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), CHUNK_FAIL);
    // A failed search leaves the reader where it was.
    EXPECT_TRUE(same_state(before, f.state()));
    // Reading 'D' moved the file to 69; after the failed search it stands at the start of the
    // payload, 68, not where the read ended.
    EXPECT_EQ(file_services->ftell(f.h), int32_t(kD));
}

TEST(ChunkFind, SamePathStandingAtThePayloadReturnsItAgain) {
    OpenChunkFile f(sample());
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kA);
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kA);
    EXPECT_EQ(f.read_byte(), 'A');
    EXPECT_EQ(chunk_find(f.h, "OPN:", -1), kA);  // the current chunk again
    EXPECT_EQ(f.read_byte(), 'A');
}

TEST(ChunkFind, OtherPathContinuesBehindTheCurrentChunk) {
    OpenChunkFile f(sample());
    EXPECT_EQ(chunk_find(f.h, "CNT:", 0), kC);
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kB);
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kB);  // not read yet: the same one
}

// A positive count names an occurrence from the top of the file, wherever the reader stands, while
// 0 after a read is relative to the recorded occurrence.
TEST(ChunkFind, CountedOccurrences) {
    OpenChunkFile f(sample());
    EXPECT_EQ(chunk_find(f.h, "OPN:", 1), kA);
    EXPECT_EQ(chunk_find(f.h, "OPN:", 3), kD);   // passes two further matches
    EXPECT_EQ(chunk_find(f.h, "OPN:", 3), kD);   // the same occurrence
    EXPECT_EQ(chunk_find(f.h, "OPN:", 1), kA);   // starts again at the top
    EXPECT_EQ(chunk_find(f.h, "OPN:", 2), kB);
    EXPECT_EQ(f.read_byte(), 'B');
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kD);   // occurrence 2 + 1
    EXPECT_EQ(f.state().occurrence, 3);
    EXPECT_EQ(chunk_find(f.h, "OPN:", 4), CHUNK_FAIL);
    EXPECT_EQ(f.state().position, kD);
}

TEST(ChunkFind, RefusedPathsLeaveTheRecordUntouched) {
    OpenChunkFile f(sample());
    ASSERT_EQ(chunk_find(f.h, "CNT:", 0), kC);
    ChunkFileState before = f.state();
    // Lengths 3, 5, 0 and 24: the first two aren't whole four-character tags, the third has no
    // tag, and the last has six, one more than NestingDepthLimit finds.
    for (const char* path : {"CNT", "CNT:O", "", "OPN:OPN:OPN:OPN:OPN:OPN:"}) {
        EXPECT_EQ(chunk_find(f.h, path, 0), CHUNK_FAIL) << '"' << path << '"';
        EXPECT_TRUE(same_state(before, f.state())) << path;
    }
    EXPECT_EQ(chunk_find(nullptr, "CNT:", 0), CHUNK_FAIL);
    int not_a_chunk_file = 0;
    EXPECT_EQ(chunk_find(&not_a_chunk_file, "CNT:", 0), CHUNK_FAIL);
    EXPECT_EQ(chunk_length(&not_a_chunk_file), CHUNK_FAIL);
}

TEST(ChunkFind, NestedPathsMatchOnlyAtTheirDepth) {
    OpenChunkFile f(sample());
    EXPECT_EQ(chunk_find(f.h, "BMP:VGA:", 0), kW);
    EXPECT_EQ(chunk_length(f.h), 2u);
    EXPECT_EQ(chunk_find(f.h, "VGA:", 1), kV);   // the top-level one only
    EXPECT_EQ(chunk_find(f.h, "VGA:", 2), CHUNK_FAIL);
    // Equal paths need equal lengths: standing on BMP:VGA:, "BMP:" is
    // another path, not the current chunk.
    EXPECT_EQ(chunk_find(f.h, "BMP:VGA:", 0), kW);
    // The header of BMP: is at 42, before the reader's place at 58, so a forward search misses it,
    // while a count of 1 starts at the top. The length of 10 is the inner header of 8 bytes and 2
    // bytes of data.
    EXPECT_EQ(chunk_find(f.h, "BMP:", 0), CHUNK_FAIL);
    EXPECT_EQ(chunk_find(f.h, "BMP:", 1), kW - 8);
    EXPECT_EQ(chunk_length(f.h), 10u);
}

struct DepthCase {
    const char* label;
    int depth;
    const char* path;
    bool found;
};

// A chain of containers depth deep, the innermost holding a leaf "LEAF".
Bytes nested(int depth) {
    // Built from the inside out: depth 5 wraps the leaf in four NST: containers, which puts the
    // leaf on level 5. END: follows the whole chain, so a search for it meets the deep levels
    // first.
    ChunkNode node = chunk_leaf("LEA:", payload('x', 2));
    for (int d = depth - 1; d >= 1; --d) node = chunk_container("NST:", {node});
    return build_chunk_file({node, chunk_leaf("END:", payload('e', 1))});
}

// The walk handles five levels. At depth 6 a search fails once it has to enter the sixth, even for
// a top-level END: behind it, while a path of five tags matches before the walk gets there.
TEST(ChunkFind, NestingDepthLimit) {
    const DepthCase cases[] = {
        {"five levels found", 5, "NST:NST:NST:NST:LEA:", true},
        {"sixth level fails the walk", 6, "END:", false},
        {"a match above the sixth level", 6, "NST:NST:NST:NST:NST:", true},
        {"sixth level fails a path below", 6, "NST:NST:NST:NST:NST:LEA:", false},
        {"behind five levels", 5, "END:", true},
    };
    for (const DepthCase& c : cases) {
        OpenChunkFile f(nested(c.depth));
        uint32_t r = chunk_find(f.h, c.path, 0);
        EXPECT_EQ(r != CHUNK_FAIL, c.found) << c.label;
    }
}

TEST(ChunkFind, LengthNotBelowTheFileSizeEndsTheSearch) {
    Bytes good = build_chunk_file({chunk_leaf("AAA:", payload('a', 4)), chunk_leaf("OPN:", payload('o', 1))});
    // The good file has 12 + 9 = 21 bytes, and here AAA: claims a length of 21. Equal to the file
    // size is already too long, so the search ends before the OPN: at 12.
    Bytes bad = build_chunk_file(
        {chunk_with_raw_length(chunk_leaf("AAA:", payload('a', 4)), uint32_t(good.size())),
         chunk_leaf("OPN:", payload('o', 1))});
    OpenChunkFile g(good);
    EXPECT_EQ(chunk_find(g.h, "OPN:", 0), 20u);
    OpenChunkFile b(bad);
    EXPECT_EQ(chunk_find(b.h, "OPN:", 0), CHUNK_FAIL);
    EXPECT_EQ(b.state().path_length, 0);
}

TEST(ChunkFind, TruncatedHeaderIsNotFound) {
    Bytes bytes = build_chunk_file({chunk_leaf("AAA:", payload('a', 4))});
    // The tag matches in full but two of the four length bytes are missing; the tag alone must not
    // count as a match.
    bytes.insert(bytes.end(), {'O', 'P', 'N', ':', 1, 0});
    OpenChunkFile f(bytes);
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), CHUNK_FAIL);
}

TEST(ChunkFind, TagsWithNulBytesMatchOnlyThemselves) {
    struct Case {
        const char* label;
        std::string tag;  // the chunk in front of the one asked for
        const char* path;
        uint32_t found;   // payload position
    } cases[] = {
        {"four NUL bytes", std::string(4, '\0'), "OPN:", 20},
        {"two NUL bytes at the end", std::string("OP\0\0", 4), "OPN:", 20},
        {"a NUL byte first", std::string("\0PN:", 4), "OPN:", 20},
        {"a NUL byte inside a nested path", std::string("OP\0:", 4), "BOX:OPN:", 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OpenChunkFile f(build_chunk_file({chunk_leaf(c.tag, payload('z', 4)), chunk_leaf("OPN:", payload('o', 1)),
                                          chunk_container("BOX:", {chunk_leaf(c.tag, payload('y', 2)),
                                                                   chunk_leaf("OPN:", payload('p', 1))})}));
        // The chunk in front is met first. A comparison that stopped at its NUL could accept the
        // tag as a prefix and answer 8, where the right payload is at 12 + 8 = 20. Inside BOX:,
        // whose payload starts at 29, it is at 29 + 8 + 2 + 8 = 47.
        EXPECT_EQ(chunk_find(f.h, c.path, 1), c.found);
        EXPECT_EQ(f.read_byte(), std::string(c.path) == "OPN:" ? 'o' : 'p');
    }
}

TEST(ChunkFind, EmptyContainerIsEnteredAndLeft) {
    OpenChunkFile f(build_chunk_file({chunk_container("BOX:", {}), chunk_leaf("OPN:", payload('o', 1))}));
    // The payload position of the empty container, 8, is also where the next header starts, so the
    // walk must leave BOX: before reading there, or OPN: would pass for its child.
    EXPECT_EQ(chunk_find(f.h, "BOX:", 0), 8u);
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), 16u);
}

TEST(ChunkFiles, FourAtATimeAndTheHandleTests) {
    TempDir dir;
    std::string name = dir.file("f.chk");
    ASSERT_TRUE(write_file(name, sample()));
    FileHandle h[5];
    for (int i = 0; i < 4; ++i) {
        h[i] = chunk_open(name.c_str());
        ASSERT_NE(h[i], nullptr);
        EXPECT_EQ(chunk_is_open(h[i]), 1);
    }
    EXPECT_EQ(chunk_open(name.c_str()), nullptr);
    EXPECT_EQ(chunk_is_open(name.c_str()), 0);
    EXPECT_EQ(chunk_close(h[2]), 1);
    EXPECT_EQ(chunk_close(h[2]), 0);
    // Asked before the next open, which might hand out the same handle value again.
    EXPECT_EQ(chunk_is_open(h[2]), 0);
    h[4] = chunk_open(name.c_str());
    EXPECT_NE(h[4], nullptr);
    EXPECT_EQ(chunk_open(dir.file("missing").c_str()), nullptr);
    for (FileHandle x : {h[0], h[1], h[3], h[4]}) EXPECT_EQ(chunk_close(x), 1);
    EXPECT_EQ(chunk_close(nullptr), 0);
}

TEST(ChunkFiles, SavedStateResumesTheOuterSearch) {
    OpenChunkFile f(sample());
    ASSERT_EQ(chunk_find(f.h, "OPN:", 0), kA);
    ChunkFileState saved;
    ASSERT_EQ(chunk_get_state(&saved, f.h), &saved);
    EXPECT_EQ(chunk_find(f.h, "BMP:VGA:", 0), kW);
    // The nested search moved both the record and the file to 58. Putting the state back restores
    // both, so the outer search can read its payload at 8 and go on to 29.
    ASSERT_EQ(chunk_set_state(&saved), 1);
    EXPECT_EQ(file_services->ftell(f.h), int32_t(kA));
    EXPECT_EQ(f.read_byte(), 'A');
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kB);
    EXPECT_EQ(chunk_get_state(nullptr, f.h), nullptr);
    EXPECT_EQ(chunk_get_state(&saved, nullptr), nullptr);
    EXPECT_EQ(chunk_set_state(nullptr), 0);
    ChunkFileState bogus = saved;
    bogus.path_length = 28;
    EXPECT_EQ(chunk_set_state(&bogus), 0);
}

TEST(ChunkFiles, NothingReachesAFileWithoutAServiceSet) {
    OpenChunkFile f(sample());
    ASSERT_EQ(chunk_find(f.h, "CNT:", 0), kC);
    const ChunkFileState before = f.state();
    const std::string name = f.dir.file("f.chk");
    struct Case {
        const char* label;
        std::function<int64_t()> call;
        int64_t answer;
    } cases[] = {
        {"open", [&] { return int64_t(chunk_open(name.c_str()) != nullptr); }, 0},
        {"find the chunk it stands on", [&] { return int64_t(chunk_find(f.h, "CNT:", 0)); }, CHUNK_FAIL},
        {"find it again", [&] { return int64_t(chunk_find(f.h, "CNT:", -1)); }, CHUNK_FAIL},
        {"find the next", [&] { return int64_t(chunk_find(f.h, "OPN:", 0)); }, CHUNK_FAIL},
        {"find an occurrence from the top", [&] { return int64_t(chunk_find(f.h, "OPN:", 2)); }, CHUNK_FAIL},
        {"put a state back", [&] { return int64_t(chunk_set_state(&before)); }, 0},
        {"close: the record stays", [&] { return int64_t(chunk_close(f.h)); }, 0},
        // What needs no file still answers.
        {"length", [&] { return int64_t(chunk_length(f.h)); }, 2},
        {"is open", [&] { return int64_t(chunk_is_open(f.h)); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The services are missing for this inner block only: the ftell below goes through
            // file_services, so the set has to be back by then.
            UnboundServices none;
            EXPECT_EQ(c.call(), c.answer);
            EXPECT_TRUE(same_state(before, f.state()));
        }
        EXPECT_EQ(file_services->ftell(f.h), int32_t(kC));  // the file was not moved
    }
    // With the set bound again the reader goes on where it stood.
    EXPECT_EQ(chunk_find(f.h, "OPN:", 0), kB);
    EXPECT_EQ(f.read_byte(), 'B');
}

TEST(ChunkTagEqual, PrefixRule) {
    EXPECT_EQ(chunk_tag_equal("BMP:", "BMP:", 4), 1);
    // The shorter path ends after 4 of the 8 characters and still counts as equal, so a caller
    // that wants the same path has to compare lengths as well.
    EXPECT_EQ(chunk_tag_equal("BMP:", "BMP:VGA:", 8), 1);  // agree up to the common end
    EXPECT_EQ(chunk_tag_equal("BMP:VGA:", "BMP:VGB:", 8), 0);
    EXPECT_EQ(chunk_tag_equal("BMP:VGA:", "BMP:VGB:", 4), 1);
}

} // namespace
