// The memory manager: the arenas the start-up lays out, best fit with
// splitting and merging, the quiet bit and the busy flag, arena 1's borrow
// from the top of arena 0 and its return, ram_alloc_or_die's spacer, the
// chain check of ram_free, every fatal text with its exit status, and the
// statistics line.
#include "base_fixture.h"

#include "pc/core/bus.h"

#include <vector>

namespace {

using sptest::BaseFixture;

// Checks the manager from outside by reading the header words in emulated memory and comparing
// them with the pointers and totals it reports. Each block is a 4-byte header followed by its
// data; the header holds the link to the next header plus a free bit, and a zero word ends the
// arena. Arena 1 lies directly above arena 0, which is what lets it grow downwards. Most expected
// numbers follow from those 4 bytes and from sizes being rounded up to even.
class RamTest : public BaseFixture {
protected:
    static uint32_t terminator(int16_t arena) {
        uint32_t b = ram_heads[arena];
        while (ram_header(b) != 0) b = ram_header(b) & RAM_LINK;
        return b;
    }
    static std::string row(int r) {
        std::string s;
        for (uint32_t i = 0; i < 80; ++i) s += char(pc::peekb(0xB8000u + uint32_t(r) * 160 + i * 2));
        // On a blank row find_last_not_of returns npos, and adding 1 wraps to 0, so the result is
        // empty.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static std::string far_text(uint32_t linear) {
        char s[16];
        // Normalised so that the text can be compared with the addresses printed in the error
        // messages.
        pc::FarPtr f = pc::FarPtr::normalised(linear);
        snprintf(s, sizeof s, "%04X:%04X", f.seg, f.off);
        return s;
    }
};

TEST_F(RamTest, TheStartUpLayout) {
    int32_t size = int32_t(573440) - 10000 + 5000;
    EXPECT_EQ(ram_total, size);
    // The size is 568,440, so arena 0 spans 567,408 bytes and arena 1 the other 1,032; the mask
    // keeps the boundary a multiple of 4.
    int32_t span_0 = (size - 1000 - 32) & ~3;
    EXPECT_EQ(ram_heads[1], ram_heads[0] + uint32_t(span_0));
    EXPECT_EQ(ram_base_1, ram_heads[1]);
    // One free block and a zero end word in each arena, both inside the block.
    EXPECT_EQ(ram_header(ram_heads[0]), (ram_heads[0] + uint32_t(span_0) - 4) | RAM_FREE);
    EXPECT_EQ(ram_header(ram_heads[0] + uint32_t(span_0) - 4), 0u);
    // The 8 bytes taken off are the free block's header and the end word: 567,400 remain here and
    // 1,024 in arena 1.
    EXPECT_EQ(ram_largest_free_0(), span_0 - 8);
    EXPECT_EQ(ram_largest_free_1(), ((1000 + 32) & ~3) - 8);
    EXPECT_EQ(ram_total_free_1(), ram_largest_free_1());
    EXPECT_EQ(ram_counts[0], 0);
    EXPECT_EQ(ram_counts[1], 0);
}

TEST_F(RamTest, BestFitSplitsAndMerges) {
    mem_flags = MEM_QUIET;
    void* a = ram_alloc_arena(7, 0);
    EXPECT_EQ(data_size(a), 8) << "7 bytes take 8";
    ram_free(a);
    // Free blocks of 14 and 16 data bytes with used blocks between them.
    void* f14 = ram_alloc_arena(14, 0);
    void* u1 = ram_alloc_arena(2, 0);
    void* f16 = ram_alloc_arena(16, 0);
    void* u2 = ram_alloc_arena(2, 0);
    ram_free(f14);
    ram_free(f16);
    // Only used blocks are counted, so the two small separators remain.
    EXPECT_EQ(ram_counts[0], 2);
    // 8 + 6 = 14 is below 8 + 8: taken whole.
    void* p = ram_alloc_arena(8, 0);
    // Splitting would leave 6 bytes, too few for a header and a useful remainder, so the caller
    // gets 14 for the 8 it asked for.
    EXPECT_EQ(p, f14);
    EXPECT_EQ(data_size(p), 14);
    // 16 = 8 + 8: split, leaving a free block of 4.
    void* q = ram_alloc_arena(8, 0);
    // The first free block is in use by now, and the 16-byte one fits better than the large block
    // at the end.
    EXPECT_EQ(q, f16);
    EXPECT_EQ(data_size(q), 8);
    // The remainder's header follows the 8 data bytes directly: 4 bytes of header and 4 of data
    // make up the rest of the 16.
    uint32_t rest = lin(q) + 8;
    EXPECT_EQ(ram_header(rest) & RAM_FREE, RAM_FREE);
    // Releasing a block between two free blocks leaves one spanning all.
    ram_free(p);
    ram_free(u2);
    ram_free(q);  // between the free rest and the free block of u2's
    // Released last, u1 lies between the free block left by p and the free space above it, so this
    // one call has to join both sides.
    ram_free(u1);
    EXPECT_EQ(ram_counts[0], 0);
    EXPECT_EQ(ram_header(ram_heads[0]), terminator(0) | RAM_FREE) << "one free block left";
}

TEST_F(RamTest, OfTwoEqualFreeBlocksTheLaterWins) {
    void* a = ram_alloc_arena(20, 0);
    void* s1 = ram_alloc_arena(2, 0);
    void* b = ram_alloc_arena(20, 0);
    // Keeps b from merging with the large free block behind it, as s1 keeps a and b apart.
    void* s2 = ram_alloc_arena(2, 0);
    ram_free(a);
    ram_free(b);
    // The search goes upwards and lets an equal fit replace the earlier one; the second request
    // then finds only a of that size.
    EXPECT_EQ(ram_alloc_arena(20, 0), b);
    EXPECT_EQ(ram_alloc_arena(20, 0), a);
    (void)s1;
    (void)s2;
}

TEST_F(RamTest, QuietFailuresReturnNullWithTheBusyFlagClear) {
    mem_flags = MEM_QUIET;
    void* big = ram_alloc_arena(RAM_MAX_REQUEST, 0);
    ASSERT_NE(big, nullptr);
    // One request may not exceed RAM_MAX_REQUEST, which is less than the arena holds, so filling
    // it takes a second block.
    void* rest = ram_alloc_arena(ram_largest_free_0(), 0);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(ram_alloc_arena(10, 0), nullptr);
    // A failure has to clear the flag on its way out as well, or the manager would look busy to
    // the next caller.
    EXPECT_EQ(ram_busy, 0);
    // Despite the name, the quiet bit makes this return null too; 2,000 bytes are more than the
    // 1,024 of arena 1.
    EXPECT_EQ(ram_alloc_or_die(2000), nullptr) << "arena 1 cannot borrow from a full arena 0 either";
    // With arena 1's own space used up as well, even 10 bytes would have to be borrowed.
    void* r1 = ram_alloc_arena(ram_largest_free_1(), 1);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(ram_alloc_arena(10, 1), nullptr);
    EXPECT_EQ(ram_busy, 0);
    ram_free(r1);
    ram_free(big);
    ram_free(rest);
    EXPECT_EQ(ram_counts[0], 0);
}

TEST_F(RamTest, ArenaOneBorrowsFromTheTopOfArenaZeroAndGivesItBack) {
    int32_t free_0 = ram_total_free_0();
    uint32_t term_0 = terminator(0);
    void* small = ram_alloc_arena(100, 1);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(lin(small), ram_base_1 + 4);
    // After the first block and its header, 1,024 - 100 - 4 = 920 bytes are left, so 2,000 have to
    // be borrowed.
    void* grown = ram_alloc_arena(2000, 1);  // more than arena 1 holds
    ASSERT_NE(grown, nullptr);
    // The head moves down by the data plus one header, 2,000 + 4, and arena 0's end word moves
    // down by the same amount.
    EXPECT_EQ(ram_heads[1], ram_base_1 - 2004);
    EXPECT_EQ(lin(grown) + 2000, ram_base_1) << "its data end where the old head began";
    EXPECT_EQ(terminator(0), term_0 - 2004);
    EXPECT_EQ(ram_total_free_0(), free_0 - 2004);
    EXPECT_EQ(ram_counts[1], 2);
    // The borrowed block is the lowest in arena 1, so its room can go back even while small is
    // still in use above it.
    ram_free(grown);
    EXPECT_EQ(ram_heads[1], ram_base_1);
    EXPECT_EQ(terminator(0), term_0);
    EXPECT_EQ(ram_total_free_0(), free_0) << "the room went back to arena 0's last free block";
    ram_free(small);
    EXPECT_EQ(ram_counts[1], 0);
    // Past arena 1's limit: null, whatever the quiet bit.
    ram_limit_1 = 2000;
    EXPECT_EQ(ram_alloc_arena(3000, 1), nullptr);
}

TEST_F(RamTest, AllocOrDieWithRamHighPutsTheBlockAtTheTopOfArenaZero) {
    ram_limit_1 = 2000;  // arena 1 cannot serve 3,000 bytes
    ram_high = 1;
    void* p = ram_alloc(3000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ram_high, 1) << "restored";
    // The spacer fills the low part of the free space so that the block lands above it; a count of
    // 2 would mean it was left behind.
    EXPECT_EQ(ram_counts[0], 1) << "the spacer is gone again";
    EXPECT_EQ(lin(p) + uint32_t(data_size(p)), terminator(0)) << "the block ends at arena 0's end";
    // A small request still comes from arena 1.
    void* q = ram_alloc(100);
    // ram_high does not matter to a request that arena 1 can serve.
    EXPECT_EQ(lin(q), ram_base_1 + 4);
    ram_high = 0;
    ram_free(p);
    ram_free(q);
}

TEST_F(RamTest, FatalErrorsWithTheirTextsAndExitStatus) {
    // An arena 0 whose last block is used, so that arena 1 cannot borrow.
    auto fill_arena_0 = [] {
        // Quiet only while filling; the flag is cleared again so that the next failing request is
        // fatal.
        mem_flags = MEM_QUIET;
        ram_alloc_arena(RAM_MAX_REQUEST, 0);
        ram_alloc_arena(ram_largest_free_0(), 0);
        mem_flags = 0;
    };
    struct Case {
        const char* label;
        std::function<void()> run;
        // Exit statuses are one byte, so error -5 comes out as 251 and -6 as 250.
        int status;
        std::string text;  // SYSTEM.ERR
    };
    // Formatted before any case runs, so the expected texts hold the heads of the start-up layout.
    std::string head_0 = far_text(ram_heads[0]), head_1 = far_text(ram_heads[1]);
    // What the used last block of arena 0 reports: its data size + 4.
    char mmax2[16];
    // The -4 is the header of the first filling block, and the +4 adds the second block's own
    // header to its data size.
    snprintf(mmax2, sizeof mmax2, "%08ld", long(ram_largest_free_0() - RAM_MAX_REQUEST - 4 + 4));
    char big_text[64];
    // The request is for 9 bytes, but the message gives the size after rounding up to 10.
    snprintf(big_text, sizeof big_text, "Ram:0 Size=%08ld %s", 10L, head_0.c_str());
    const Case cases[] = {
        {"500,001 bytes", [] { ram_alloc_arena(500001, 0); }, 251, "System_Err -5 : Ram:0"},
        {"500,001 bytes even quiet", [] { mem_flags = MEM_QUIET; ram_alloc_arena(500001, 1); }, 251,
         "System_Err -5 : Ram:1"},
        {"a negative size", [] { ram_alloc_arena(-2, 0); }, 251, "System_Err -5 : Ram:0"},
        {"arena 0 full", [&] { fill_arena_0(); ram_alloc_arena(9, 0); }, 250,
         std::string("System_Err -6 : ") + big_text},
        {"arena 1 full, nothing to borrow", [&] { fill_arena_0(); ram_alloc_arena(2000, 1); }, 250,
         "System_Err -6 : Ram:1 MMax2=" + std::string(mmax2) + " Size=00002000 " + head_1},
        {"no room for ram_alloc_or_die", [] { ram_alloc_or_die(RAM_MAX_REQUEST); ram_alloc_or_die(200000); },
         250, "System_Err -6 : Ram toute pleine"},
        {"a pointer that is no block", [] { ram_free(pc::mem_at(ram_heads[0] + 40)); }, 251,
         "System_Err -5 : Ram:0 Ptr=" + far_text(ram_heads[0] + 40)},
        {"a chain out of order", [] {
             void* a = ram_alloc_arena(10, 0);
             void* b = ram_alloc_arena(10, 0);
             // The header lies 4 bytes below the data. As a is the first block, the link now fails
             // to go upwards, and releasing b must notice it while walking the chain from the
             // head.
             pc::poked(lin(a) - 4, ram_heads[0]);  // a's link points back to itself
             ram_free(b);
         }, 251, ""},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        std::filesystem::remove(root / "SYSTEM.ERR", ec);
        EXPECT_EQ(exit_status(c.run), c.status) << c.label;
        // An empty text means that only the exit status is checked.
        if (!c.text.empty()) {
            EXPECT_EQ(host("SYSTEM.ERR"), c.text) << c.label;
        }
    }
}

TEST_F(RamTest, TheStatisticsLine) {
    struct Case {
        const char* label;
        int16_t flags;
        std::vector<uint8_t> keys;
        bool shown;
        bool check_after;
    };
    const Case cases[] = {
        {"off", 0, {}, false, false},
        {"CHK_MEM", MEM_CHECK, {}, true, true},
        {"F11, Ctrl and Right Shift switch it on", 0, {0x57, 0x1D, 0x36}, true, true},
        {"Left Shift switches it off after this once", MEM_CHECK, {0x2A}, true, false},
        {"F11 and Ctrl alone do nothing", 0, {0x57, 0x1D}, false, false},
    };
    for (const Case& c : cases) {
        // Blanks all 80 x 25 cells, with a space in each even byte and attribute 7 in each odd
        // one, so anything in row 0 was written by this case.
        for (uint32_t i = 0; i < 4000; ++i) pc::pokeb(0xB8000u + i, i & 1 ? 7 : ' ');
        memset(key_state, 0, sizeof key_state);
        // The table is indexed by scan code: 0x57 is F11, 0x1D Ctrl, 0x36 Right Shift and 0x2A
        // Left Shift.
        for (uint8_t k : c.keys) key_state[k] = 0xFF;
        mem_flags = c.flags;
        void* p = ram_alloc(64);
        EXPECT_EQ(row(0).empty(), !c.shown) << c.label;
        EXPECT_EQ((mem_flags & MEM_CHECK) != 0, c.check_after) << c.label;
        // Flags and keys are cleared before the release, so that ram_free prints no line of its
        // own and row 1 stays blank for the check after the loop.
        mem_flags = 0;
        memset(key_state, 0, sizeof key_state);
        ram_free(p);
    }
    mem_flags = MEM_CHECK;
    void* p = ram_alloc(64);
    char line[80];
    // Built after the call from the manager's own figures, so it matches only if the line was
    // printed with the block already counted.
    snprintf(line, sizeof line, "   %06ld %06ld %06ld %04d", long(ram_largest_free_0()), long(ram_total_free_0()),
             long(ram_lowest_free), 1);
    EXPECT_EQ(row(0), line);
    ram_free(p);
    // A release prints to row 1, without the lowest-free figure and with a minus before the count,
    // which is already back to 0.
    snprintf(line, sizeof line, "   %06ld %06ld -%04d", long(ram_largest_free_0()), long(ram_total_free_0()), 0);
    EXPECT_EQ(row(1), line);
    mem_flags = 0;
}

} // namespace
