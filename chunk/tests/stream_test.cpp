/*
 * Drives the stream library through its cs_ calls and checks what each request delivers, where the
 * file is left standing and how many memory blocks stay allocated. Coded bytes are either written
 * by hand in the fixtures or made by encode_stream, whose plain input then serves as the expected
 * output. The table tests put the same bytes through a file stream and a memory stream and expect
 * the same answers. A FileStream closes its own stream and file, while a stream from
 * cs_open_memory has to be closed by the test, or it keeps its number occupied for later tests.
 * The globals file_services and cs_shared_work outlast a test, so a test that changes them must
 * restore them.
 */
#include "chunk/stream.h"

#include "chunk/farmem.h"
#include "chunk/lzw.h"
#include "chunk/tests/temp_dir.h"
#include "chunk/tests/unbound_services.h"
#include "tools/chunk/sample_data.h"
#include "tools/chunk/stream_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace tools;

namespace {

// A stream as a file: a few bytes before it and junk behind it, so that the
// enclosing length, not the end of the file, ends the coded data.
struct FileStream {
    // Members are destroyed after the destructor's body has run, so the directory object outlives
    // the open file.
    TempDir dir;
    FileHandle f = nullptr;
    int stream = -1;
    // Not zero, so that a file position and an offset in the stream differ: position checks must
    // add kLead to the stream's own count.
    static constexpr uint32_t kLead = 3;
    // An enclosing length of 0 stands for the stream's exact size, so a real length of 0 can't be
    // asked for here.
    explicit FileStream(const Bytes& s, uint32_t enclosing = 0) {
        static const uint8_t lead[kLead] = {'j', 'n', 'k'};
        // The junk would decode: as method 1, 0x85 0x41 is a run of five 'A'. A reader that passes
        // the enclosing length therefore delivers extra bytes and fails the comparison.
        static const uint8_t junk[5] = {0x85, 0x41, 0xFF, 0x00, 0x81};
        Bytes file(kLead + s.size() + sizeof junk);
        std::copy(lead, lead + kLead, file.begin());
        std::copy(s.begin(), s.end(), file.begin() + kLead);
        std::copy(junk, junk + sizeof junk, file.begin() + long(kLead + s.size()));
        std::string name = dir.file("s.bin");
        EXPECT_TRUE(write_file(name, file));
        f = file_services->fopen(name.c_str(), "rb");
        // cs_open takes no offset and starts at the file's current position, so the file has to
        // stand on the method byte first.
        file_services->fseek(f, kLead, 0);
        stream = cs_open(0, f, "r", enclosing ? enclosing : uint32_t(s.size()));
    }
    // The stream goes before the file it reads from. A refused open leaves stream at -1 and there
    // is nothing to close, which the refusal tests rely on.
    ~FileStream() {
        if (stream >= 0) cs_close(stream);
        if (f) file_services->fclose(f);
    }
};

// Reads until a request delivers nothing, starting wherever the stream stands, and leaves the
// stream open for the caller to close. The request must be above 0, since a request for no bytes
// would look like the end. A negative answer is recorded as a failure and also ends the loop.
Bytes read_all(int stream, uint32_t request) {
    Bytes out;
    Bytes buf(request);
    for (;;) {
        int32_t n = cs_read(stream, buf.data(), request);
        EXPECT_GE(n, 0);
        if (n <= 0) break;
        EXPECT_LE(uint32_t(n), request);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// ---- Byte fixtures made by hand ----

struct Fixture {
    const char* label;
    Bytes stream;           // header and coded data, written out by hand
    // Runs parallel to expect: entry i of one belongs to entry i of the other, so both need the
    // same length.
    std::vector<uint32_t> requests;
    std::vector<Bytes> expect;  // what each request delivers
};

// Each stream begins with the method byte and the plain size in four bytes, lowest first. In
// method 1 a control byte with the top bit set repeats the next byte, otherwise it counts
// literals: 0x85 0x41 0x01 'B' is AAAAAB, six bytes, which requests of 3 split into AAA and AAB. A
// zero count still takes its operand, so in 0x80 0x41 the 0x41 is swallowed and not read as a
// count of 65 literals. The first fixture promises 7 bytes but holds none, and its request gets an
// empty answer, not an error.
std::vector<Fixture> fixtures() {
    return {
        {"stored, no coded bytes", {0, 7, 0, 0, 0}, {10}, {{}}},
        {"stored bytes", {0, 3, 0, 0, 0, 'a', 'b', 'c'}, {2, 2, 2}, {{'a', 'b'}, {'c'}, {}}},
        {"run 0x85 0x41 split over requests",
         {1, 6, 0, 0, 0, 0x85, 0x41, 0x01, 'B'},
         {3, 3, 3},
         {{'A', 'A', 'A'}, {'A', 'A', 'B'}, {}}},
        {"control bytes 0x00 and 0x80 produce nothing",
         {1, 1, 0, 0, 0, 0x00, 0x80, 0x41, 0x01, 'B', 0x00},
         {5, 5},
         {{'B'}, {}}},
        {"literal group cut by the request",
         {1, 5, 0, 0, 0, 0x05, 'v', 'w', 'x', 'y', 'z'},
         {2, 1, 9},
         {{'v', 'w'}, {'x'}, {'y', 'z'}}},
    };
}

TEST(StreamFixtures, HandMadeBytes) {
    for (const Fixture& fx : fixtures()) {
        for (bool file : {false, true}) {
            // Declared inside the loop, so a file stream is closed at the end of its pass; only
            // the memory stream needs the explicit close below.
            std::unique_ptr<FileStream> fs;
            int s;
            if (file) {
                fs = std::make_unique<FileStream>(fx.stream);
                s = fs->stream;
            } else {
                s = cs_open_memory(0, fx.stream.data(), "r", uint32_t(fx.stream.size()));
            }
            ASSERT_GE(s, 0) << fx.label;
            // The two low size bytes are enough as long as fixtures stay under 65,536 bytes.
            EXPECT_EQ(cs_size(s), fx.stream[1] | uint32_t(fx.stream[2]) << 8) << fx.label;
            for (size_t i = 0; i < fx.requests.size(); ++i) {
                Bytes buf(fx.requests[i]);
                int32_t n = cs_read(s, buf.data(), fx.requests[i]);
                // Has to stop the test before the resize, where a negative count would turn into a
                // huge size.
                ASSERT_GE(n, 0);
                buf.resize(size_t(n));
                EXPECT_EQ(buf, fx.expect[i]) << fx.label << (file ? " (file)" : " (memory)") << " request " << i;
            }
            if (!file) cs_close(s);
        }
    }
}

TEST(StreamOpen, RefusedMethodByteIsGivenBack) {
    // 4 is the first number after the four methods, 0 to 3, that the round trips cover.
    for (uint8_t method : {uint8_t(4), uint8_t(0x7F), uint8_t(0xFF)}) {
        Bytes s = {method, 1, 0, 0, 0, 'x'};
        FileStream fs(s);
        EXPECT_EQ(fs.stream, -1) << int(method);
        // The constructor left the file at kLead before opening, so standing there again shows
        // that the method byte was given back.
        EXPECT_EQ(file_services->ftell(fs.f), int32_t(FileStream::kLead)) << int(method);
        EXPECT_EQ(cs_open_memory(0, s.data(), "r", uint32_t(s.size())), -1);
    }
}

TEST(StreamOpen, NothingToReadLeavesThePositionAlone) {
    TempDir dir;
    std::string name = dir.file("e.bin");
    ASSERT_TRUE(write_file(name, {0, 9, 0}));  // a header cut short
    FileHandle f = file_services->fopen(name.c_str(), "rb");
    EXPECT_EQ(cs_open(0, f, "r", 5), -1);
    EXPECT_EQ(file_services->ftell(f), 0);
    file_services->fseek(f, 0, 2);
    EXPECT_EQ(cs_open(0, f, "r", 5), -1);  // at the end: no byte was taken
    EXPECT_EQ(file_services->ftell(f), 3);
    file_services->fclose(f);
    // One byte short of the five-byte header.
    const uint8_t short_block[4] = {0, 1, 0, 0};
    EXPECT_EQ(cs_open_memory(0, short_block, "r", 4), -1);
    // A complete header of an empty stored stream, so only the mode can be the reason for the
    // refusal.
    const uint8_t block[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(cs_open_memory(0, block, "w", 5), -1);  // no stream is written
}

TEST(StreamOpen, HundredStreamsAtATime) {
    // A bare header is enough to open a stream. Method 2 is used because it needs work memory,
    // which gives the block count at the end something to catch.
    const Bytes s = {2, 0, 0, 0, 0};
    int blocks = fm_host_live_blocks();
    std::vector<int> open;
    for (int i = 0; i < CS_MAX_STREAMS; ++i) {
        int n = cs_open_memory(0, s.data(), "r", 5);
        ASSERT_EQ(n, i);  // the lowest free number
        open.push_back(n);
    }
    EXPECT_EQ(cs_open_memory(0, s.data(), "r", 5), -1);
    EXPECT_EQ(cs_close(42), 0);
    // The freed number is handed out again. It is still listed once in open, so the loop below
    // closes each stream exactly once.
    EXPECT_EQ(cs_open_memory(0, s.data(), "r", 5), 42);
    for (int n : open) EXPECT_EQ(cs_close(n), 0);
    EXPECT_EQ(fm_host_live_blocks(), blocks);  // work memory given back
}

TEST(StreamOpen, InvalidStreamNumbers) {
    const Bytes s = {0, 1, 0, 0, 0, 'q'};
    int closed = cs_open_memory(0, s.data(), "r", 6);
    ASSERT_EQ(cs_close(closed), 0);
    uint8_t b;
    // One past the highest number, a negative one, and one in range whose stream is already
    // closed.
    for (int n : {CS_MAX_STREAMS, -1, closed}) {
        EXPECT_EQ(cs_read(n, &b, 1), -1) << n;
        EXPECT_EQ(cs_size(n), CS_FAIL) << n;
        EXPECT_EQ(cs_seek(n, 0, 0), CS_FAIL) << n;
        EXPECT_EQ(cs_rewind(n), -1) << n;
        EXPECT_EQ(cs_close(n), -1) << n;
    }
}

TEST(StreamOpen, NothingReachesAFileWithoutAServiceSet) {
    const Bytes plain = mixed_data(3000);
    const Bytes coded = encode_stream(2, plain);
    FileStream fs(coded);
    ASSERT_GE(fs.stream, 0);
    const int memory = cs_open_memory(0, coded.data(), "r", uint32_t(coded.size()));
    ASSERT_GE(memory, 0);
    // Both part-way, the file stream with a block read ahead.
    Bytes buf(100);
    ASSERT_EQ(cs_read(fs.stream, buf.data(), 100), 100);
    ASSERT_EQ(cs_read(memory, buf.data(), 100), 100);
    // Position and block count are taken with both streams part-way; each call below must leave
    // the two unchanged, whether it is refused or answered.
    const int32_t parked = file_services->ftell(fs.f);
    const int blocks = fm_host_live_blocks();
    struct Case {
        const char* label;
        std::function<int64_t()> call;
        // Wide enough to hold both a signed -1 and an unsigned size or position.
        int64_t answer;
    } cases[] = {
        {"open on a file", [&] { return int64_t(cs_open(0, fs.f, "r", uint32_t(coded.size()))); }, -1},
        {"open on memory", [&] { return int64_t(cs_open_memory(0, coded.data(), "r", uint32_t(coded.size()))); }, -1},
        {"read a file stream", [&] { return int64_t(cs_read(fs.stream, buf.data(), 10)); }, -1},
        {"seek a file stream on", [&] { return int64_t(cs_seek(fs.stream, 500, 0)); }, CS_FAIL},
        {"seek a file stream back", [&] { return int64_t(cs_seek(fs.stream, 0, 0)); }, CS_FAIL},
        {"rewind a file stream", [&] { return int64_t(cs_rewind(fs.stream)); }, -1},
        {"close a file stream", [&] { return int64_t(cs_close(fs.stream)); }, -1},
        {"close a memory stream", [&] { return int64_t(cs_close(memory)); }, -1},
        // A memory stream reads without a service; sizes are at hand.
        {"read a memory stream", [&] { return int64_t(cs_read(memory, buf.data(), 10)); }, 10},
        {"size", [&] { return int64_t(cs_size(fs.stream)); }, int64_t(plain.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            // Unbound for this one call only: the ftell below goes through file_services and needs
            // the set back.
            UnboundServices none;
            EXPECT_EQ(c.call(), c.answer);
        }
        EXPECT_EQ(file_services->ftell(fs.f), parked);
        EXPECT_EQ(fm_host_live_blocks(), blocks);
    }
    // With the set bound again both go on where they stood.
    Bytes rest = read_all(fs.stream, 777);
    // Resuming at byte 100 shows that the refused reads, seeks, rewind and close did not move the
    // stream or shut it.
    EXPECT_EQ(rest, Bytes(plain.begin() + 100, plain.end()));
    rest = read_all(memory, 777);
    // 110 and not 100, because the table's memory read of 10 bytes succeeded while no service was
    // bound.
    EXPECT_EQ(rest, Bytes(plain.begin() + 110, plain.end()));
    EXPECT_EQ(cs_close(memory), 0);
}

TEST(StreamOpen, SharedWorkAreaIsNotReleased) {
    void* area = fm_alloc(CS_LZW_WORK_BYTES, 0, 0);
    ASSERT_NE(area, nullptr);
    cs_shared_work = area;
    // Counted after the shared area was allocated, so an unchanged count means that the stream
    // took no block of its own, and closing it did not free the area.
    int blocks = fm_host_live_blocks();
    const Bytes plain = mixed_data(5000);
    const Bytes s = encode_stream(2, plain);
    int n = cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
    ASSERT_GE(n, 0);
    EXPECT_EQ(read_all(n, 999), plain);
    EXPECT_EQ(fm_host_live_blocks(), blocks);
    EXPECT_EQ(cs_close(n), 0);
    EXPECT_EQ(fm_host_live_blocks(), blocks);
    // Cleared before the area is freed, or a later method 2 stream would work in released memory.
    cs_shared_work = nullptr;
    fm_free(area);
}

// ---- Round trips through our writers, as a table ----

struct Input {
    const char* label;
    Bytes data;
};

// Built once and kept, since the tests of all methods use the same data. The order matters: the
// test parameter is an index into this list, and round_trip_name holds its names in the same
// order.
const std::vector<Input>& inputs() {
    static const std::vector<Input> all = [] {
        Bytes blanks(304, ' ');
        // Leaves 300 blanks in a row, more than a one-byte count can hold, then a break and a
        // short run of three.
        blanks[300] = 'x';
        return std::vector<Input>{
            {"empty", {}},
            {"one byte", {0x41}},
            {"blanks", blanks},
            {"ring-wrapping", mixed_data(20000, 7)},
            {"multi-megabyte", mixed_data(2 * 1024 * 1024 + 333, 3)},
        };
    }();
    return all;
}

// The parameters are the method number and an index into inputs().
struct RoundTrip : testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RoundTrip, EveryRequestSizeAndSeek) {
    const auto [method, which] = GetParam();
    const Input& in = inputs()[size_t(which)];
    const Bytes s = encode_stream(uint8_t(method), in.data);
    // Only the multi-megabyte input passes this limit; it gets fewer request sizes and fewer seeks
    // to keep the running time down.
    const bool big = in.data.size() > 100000;
    const std::vector<uint32_t> requests =
        big ? std::vector<uint32_t>{1, 127, 128, 1000, 65536}
            : std::vector<uint32_t>{1, 2, 3, 5, 7, 64, 127, 128, 129, 255, 1000, 4096, 65536};
    for (bool file : {false, true}) {
        const char* where = file ? "file" : "memory";
        for (uint32_t r : requests) {
            if (big && file && r == 1) continue;  // a million calls say nothing new
            // Made in the memory pass too, where its stream stays unused and is closed by the
            // destructor.
            FileStream fs(s);
            int n = file ? fs.stream : cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
            ASSERT_GE(n, 0);
            EXPECT_EQ(cs_size(n), in.data.size());
            EXPECT_TRUE(read_all(n, r) == in.data) << in.label << " method " << method << " " << where << " request " << r;
            if (!file) cs_close(n);
        }
        // Seeks against the plain bytes: forward, backward, from the end,
        // before the start, past the end, then a read.
        std::mt19937 rng(uint32_t(method * 31 + which));
        // The seed depends on method and input but not on the pass, so file and memory go through
        // the same seeks and a failure can be repeated.
        FileStream fs(s);
        int n = file ? fs.stream : cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
        const int64_t size = int64_t(in.data.size());
        for (int step = 0; step < (big ? 12 : 40); ++step) {
            int origin = int(rng() % 3);
            // Origins are 0 for the start, 1 for the current position and 2 for the end. A seek by
            // 0 from the current position moves nothing and tells where the stream stands.
            int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(cs_seek(n, 0, 1)) : size;
            // Ranges from -10 to size + 9, so some targets fall outside the data at either end.
            // With size 304, a target of 310 from the end is an offset of 6, and the seek must
            // answer 304.
            int64_t target = int64_t(rng() % uint32_t(size + 20)) - 10;
            uint32_t got = cs_seek(n, int32_t(target - base), origin);
            int64_t want = target < 0 ? 0 : target > size ? size : target;
            ASSERT_EQ(int64_t(got), want) << in.label << " method " << method << " " << where;
            uint32_t len = rng() % 300;
            // One byte extra, so the buffer is not empty when len is 0.
            Bytes buf(len + 1);
            int32_t k = cs_read(n, buf.data(), len);
            int64_t avail = size - want;
            // Near the end a read is cut to what is left: at 300 of 304, a request for 50 delivers
            // 4. Checked fatally because k bounds the comparison that follows.
            ASSERT_EQ(k, int32_t(std::min<int64_t>(len, avail)));
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + k, in.data.begin() + want)) << in.label << " at " << want;
        }
        EXPECT_EQ(cs_rewind(n), 0);
        EXPECT_EQ(cs_seek(n, 0, 1), 0u);
        EXPECT_EQ(cs_seek(n, 0, 2), uint32_t(size));
        EXPECT_EQ(cs_seek(n, -5, 0), 0u);
        if (!file) cs_close(n);
    }
}

// The names follow the order of inputs(). A new input needs a name here and a larger range below,
// or it is not run or the index passes the end of this array.
std::string round_trip_name(const testing::TestParamInfo<std::tuple<int, int>>& info) {
    static const char* const names[] = {"Empty", "OneByte", "Blanks", "RingWrapping", "MultiMegabyte"};
    return "Method" + std::to_string(std::get<0>(info.param)) + "_" + names[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(AllMethods, RoundTrip,
                         testing::Combine(testing::Values(0, 1, 2, 3), testing::Range(0, 5)), round_trip_name);

// Coded data cut short deliver less than the header's size, and never more
// than the data held.
TEST(StreamDamage, CutShortDeliversLess) {
    const Bytes plain = mixed_data(30000, 11);
    for (int method = 0; method < 4; ++method) {
        Bytes s = encode_stream(uint8_t(method), plain);
        // Half of the whole stream, header included, so the header still promises 30,000 bytes.
        // The shortage shows as an early end: read_all accepts no negative answer.
        Bytes cut(s.begin(), s.begin() + long(s.size() / 2));
        int n = cs_open_memory(0, cut.data(), "r", uint32_t(cut.size()));
        ASSERT_GE(n, 0);
        Bytes got = read_all(n, 4000);
        EXPECT_LT(got.size(), plain.size()) << method;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin())) << method;
        cs_close(n);
        // The enclosing length counts the header: below it there are no data.
        n = cs_open_memory(0, s.data(), "r", 5);
        uint8_t b;
        EXPECT_EQ(cs_read(n, &b, 1), 0) << method;
        cs_close(n);
    }
}

// A file stream reads its coded bytes ahead in blocks, yet between
// requests its file stands where a reader of single bytes leaves it: the
// bytes the same requests take from the memory form of the stream. A
// reader that moves the file and puts it back changes nothing; one that
// leaves it elsewhere is read from, as by a reader of single bytes.
TEST(StreamFilePosition, StandsWhereAByteReaderLeavesItAfterEveryRequest) {
    const Bytes plain = mixed_data(300000, 17);
    struct Case {
        const char* label;
        std::vector<uint32_t> requests;  // repeated to the end
        bool seeks;                      // cs_seek forward between requests
    };
    // Requests are taken in rotation, by seeks as well as reads. The largest fixes the size of the
    // two buffers below.
    const Case cases[] = {
        {"single bytes", {1}, false},
        {"odd sizes", {7, 129, 1000, 3}, false},
        {"splitter's blocks", {32768}, false},
        {"larger than a block", {100000}, false},
        {"seeks over data", {64, 5000}, true},
    };
    for (int method = 0; method < 4; ++method) {
        const Bytes s = encode_stream(uint8_t(method), plain);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + ", method " + std::to_string(method));
            FileStream fs(s);
            ASSERT_GE(fs.stream, 0);
            // The memory twin gets the same requests as the file stream, and its count of consumed
            // bytes is the position expected of the file.
            int m = cs_open_memory(0, s.data(), "r", uint32_t(s.size()));
            ASSERT_GE(m, 0);
            Bytes a(100000), b(100000);
            size_t i = 0;
            // An upper bound on the steps: single bytes cover just the first 400, while the large
            // requests reach the end and leave by the break.
            for (int step = 0; step < 400; ++step) {
                uint32_t r = c.requests[i++ % c.requests.size()];
                int32_t got_m, got_f;
                if (c.seeks && step % 3 == 2) {
                    got_m = int32_t(cs_seek(m, int32_t(r), 1));
                    got_f = int32_t(cs_seek(fs.stream, int32_t(r), 1));
                } else {
                    got_m = cs_read(m, a.data(), r);
                    got_f = cs_read(fs.stream, b.data(), r);
                    ASSERT_TRUE(std::equal(a.begin(), a.begin() + std::max(got_m, 0), b.begin()));
                }
                // cs_cur follows the stream served last, so this must be read before the memory
                // stream is touched again. The request for no bytes that follows makes the memory
                // stream current without taking data.
                const uint32_t used = cs_cur->consumed;  // the file stream's, last served
                (void)cs_read(m, a.data(), 0);
                const uint32_t want = cs_cur->consumed;
                ASSERT_EQ(got_m, got_f) << "step " << step;
                ASSERT_EQ(used, want) << "step " << step;
                // The count includes the header, so adding kLead gives the file position.
                ASSERT_EQ(file_services->ftell(fs.f), int32_t(FileStream::kLead + want)) << "step " << step;
                // Another reader looks elsewhere and puts the file back.
                if (step % 5 == 1) {
                    uint8_t peek[4];
                    file_services->fseek(fs.f, 0, 0);
                    ASSERT_EQ(file_services->fread(peek, 1, 4, fs.f), 4);
                    // Back to exactly the position just checked; from anywhere else the next
                    // request would read other bytes.
                    file_services->fseek(fs.f, int32_t(FileStream::kLead + want), 0);
                }
                // After a seek this holds the new position and not a count, so the end is noticed
                // at a read.
                if (got_m == 0) break;
            }
            cs_close(m);
        }
    }
    // A reader that leaves the file elsewhere: the stream goes on from
    // there, as a byte reader would (a stored stream shows it plainly: the
    // byte after a full request waits in the stream's buffer).
    const Bytes s = encode_stream(CS_STORED, plain);
    FileStream fs(s);
    uint8_t buf[16];
    ASSERT_EQ(cs_read(fs.stream, buf, 10), 10);
    // Puts the file on the coded byte of plain[1000], as a stored stream keeps its bytes unchanged
    // behind the header.
    file_services->fseek(fs.f, int32_t(FileStream::kLead + CS_HEADER_BYTES + 1000), 0);
    ASSERT_EQ(cs_read(fs.stream, buf, 16), 16);
    // This byte had been taken from the file before it was moved. The other 15 come from the new
    // place, plain[1000] to plain[1014].
    EXPECT_EQ(buf[0], plain[10]);
    EXPECT_TRUE(std::equal(buf + 1, buf + 16, plain.begin() + 1000));
}

} // namespace
