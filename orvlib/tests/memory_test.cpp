// The two heaps: best fit and splitting, the limits and their fatal
// errors, the permanent heap's growth and give-back, the fallback of
// mem_alloc_perm, mark and release, the figures display.
#include "lib_fixture.h"

#include <fstream>
#include <sstream>

namespace {

using libtest::LibFixture;

class LibMemory : public LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        mem_init(512);
    }
    void TearDown() override {
        mem_done();
        LibFixture::TearDown();
    }
    static uint32_t lin(void* p) { return pc::far_of(p).linear(); }
    static int32_t usable_at(void* p) {
        uint32_t b = lin(p) - 4;
        return int32_t((mem_header(b) & kMemNextMask) - b - 4);
    }
    static std::vector<uint32_t> list(int16_t h) {
        std::vector<uint32_t> v;
        for (uint32_t b = mem_heaps[h].head;; b = mem_header(b) & kMemNextMask) {
            v.push_back(mem_header(b));
            if (mem_header(b) == 0) break;
        }
        return v;
    }
};

TEST_F(LibMemory, ArenaIsTheLargestDosBlockLessTenThousandSplitIntoTwoHeaps) {
    EXPECT_EQ(heap_total, 573440 - 10000);
    EXPECT_EQ(mem_largest_free_perm(), ((512 + 32) & ~3) - 8);
    EXPECT_EQ(mem_largest_free_main(), ((heap_total - 512 - 32) & ~3) - 8);
    EXPECT_EQ(mem_heaps[1].head, mem_heaps[0].head + uint32_t((heap_total - 512 - 32) & ~3));
}

TEST_F(LibMemory, SizesSplitsAndTies) {
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    // 7 bytes take 8.
    void* a = mem_alloc_in(7, 0);
    EXPECT_EQ(usable_at(a), 8);
    mem_free(a);
    // Carve blocks of 14 and 16 usable bytes with used blocks between.
    void* f14 = mem_alloc_in(14, 0);
    void* u1 = mem_alloc_in(2, 0);
    void* f16 = mem_alloc_in(16, 0);
    void* u2 = mem_alloc_in(2, 0);
    mem_free(f14);
    mem_free(f16);
    ASSERT_EQ(usable_at(f14), 14);
    // A request of 8 takes the 14 whole (14 is below 8 + 8).
    void* p = mem_alloc_in(8, 0);
    EXPECT_EQ(p, f14);
    EXPECT_EQ(usable_at(p), 14);
    // The 16 is split and leaves a free block of 4.
    void* q = mem_alloc_in(8, 0);
    EXPECT_EQ(q, f16);
    EXPECT_EQ(usable_at(q), 8);
    uint32_t rest = lin(q) + 8;
    EXPECT_EQ(mem_header(rest) & kMemFree, kMemFree);
    EXPECT_EQ(int32_t((mem_header(rest) & kMemNextMask) - rest - 4), 4);
    for (void* x : {p, q, u1, u2}) mem_free(x);
    EXPECT_EQ(mem_heaps[0].count, 0);
    EXPECT_EQ(list(0).size(), 2u);  // everything merged back into one block
}

TEST_F(LibMemory, TwoFreeBlocksOfTheSameSizeTheLaterIsTaken) {
    void* a = mem_alloc_in(20, 0);
    void* s1 = mem_alloc_in(2, 0);
    void* b = mem_alloc_in(20, 0);
    void* s2 = mem_alloc_in(2, 0);
    mem_free(a);
    mem_free(b);
    EXPECT_EQ(mem_alloc_in(20, 0), b);
    EXPECT_EQ(mem_alloc_in(20, 0), a);
    (void)s1;
    (void)s2;
}

TEST_F(LibMemory, LimitOfOneRequest) {
    void* p = mem_alloc_in(500000, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(usable_at(p), 500000);
    mem_free(p);
    kbd_install();
    key_down(0x0F);
    EXPECT_EQ(exit_status([&] { mem_alloc_in(500001, 0); }), 251);
    EXPECT_EQ(exit_status([&] { mem_alloc_in(-1, 1); }), 251);
    // Exhaustion: fatal, or null with LIB_RETURN_FAILURES and no output.
    void* big = mem_alloc_in(kMemMaxRequest, 0);
    void* rest = mem_alloc_in(mem_largest_free_main(), 0);
    EXPECT_EQ(exit_status([&] { mem_alloc_in(10, 0); }), 250);
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    EXPECT_EQ(mem_alloc_in(10, 0), nullptr);
    mem_free(big);
    mem_free(rest);
    kbd_remove(1);
}

TEST_F(LibMemory, PermanentHeapGrowsDownIntoTheMainHeapAndGivesItBack) {
    int32_t main_free = mem_total_free_main();
    uint32_t start = mem_heaps[1].start;
    void* small = mem_alloc_in(100, 1);  // fits the starting block
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(lin(small), start + 4);
    void* grown = mem_alloc_in(1000, 1);  // must grow
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(lin(grown), start - 1004 + 4);
    EXPECT_EQ(mem_heaps[1].head, start - 1004);
    EXPECT_EQ(mem_total_free_main(), main_free - 1004);
    EXPECT_EQ(mem_heaps[1].count, 2);
    // Freeing the grown first block returns its room to the main heap's
    // last free block.
    mem_free(grown);
    EXPECT_EQ(mem_heaps[1].head, start);
    EXPECT_EQ(mem_total_free_main(), main_free);
    mem_free(small);
    EXPECT_EQ(mem_heaps[1].count, 0);
}

TEST_F(LibMemory, PermanentHeapPastItsLimitIsNullAndMemAllocPermTakesTheMainHeapTop) {
    perm_heap_limit = 2000;
    EXPECT_EQ(mem_alloc_in(3000, 1), nullptr);  // silent, whatever the flags
    int32_t top = int32_t(mem_heaps[1].start);
    void* p = mem_alloc_perm(3000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_heaps[0].count, 1);
    // The top of the main heap: the remainder of 3,004 bytes the filler left
    // is used whole, below the main heap's end marker.
    EXPECT_EQ(int32_t(lin(p)) + 3004 + 4, top);
    // heap_select 1 goes the same road instead of a silent null.
    lib_config.heap_select = 1;
    void* q = mem_alloc(3000);
    EXPECT_NE(q, nullptr);
    lib_config.heap_select = 0;
    mem_free(p);
    mem_free(q);
    EXPECT_EQ(mem_heaps[0].count, 0);
}

TEST_F(LibMemory, FallbackFillerAboveTheRequestLimitIsNotFatal) {
    // The main heap's largest block is about 563,000 bytes: a filler of
    // largest - size passes the limit of one request.
    ASSERT_GT(mem_largest_free_main() - 8 - 1000, kMemMaxRequest);
    perm_heap_limit = 0;
    void* p = mem_alloc_perm(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem_heaps[0].count, 1);
    mem_free(p);
}

TEST_F(LibMemory, ReleaseRestoresListsCountsAndSurfacesOfTheMark) {
    std::vector<void*> before;
    for (int i = 0; i < 60; ++i) before.push_back(mem_alloc_in(10 + i, i % 3 == 0 ? 1 : 0));
    for (int i = 0; i < 60; i += 4) mem_free(before[size_t(i)]);
    gx_surface_count = 3;
    auto l0 = list(0), l1 = list(1);
    auto c0 = mem_heaps[0].count, c1 = mem_heaps[1].count;
    auto h1 = mem_heaps[1].head;
    ASSERT_GT(l0.size(), 30u);  // past the first 30 headers of the list
    mem_mark();
    for (int i = 0; i < 20; ++i) mem_alloc_in(2000, i % 2 ? 1 : 0);
    mem_free(before[1]);
    mem_free(before[3]);
    gx_surface_count = 9;
    mem_release();
    EXPECT_EQ(list(0), l0);
    EXPECT_EQ(list(1), l1);
    EXPECT_EQ(mem_heaps[0].count, c0);
    EXPECT_EQ(mem_heaps[1].count, c1);
    EXPECT_EQ(mem_heaps[1].head, h1);
    EXPECT_EQ(gx_surface_count, 3);
    gx_surface_count = 0;
}

TEST_F(LibMemory, FiguresOnWithF11CtrlRightShiftUntilLeftShift) {
    kbd_install();
    for (uint8_t k : {0x57, 0x1D, 0x36}) key_down(k);
    pc::idle();
    void* a = mem_alloc(100);
    EXPECT_EQ(row(0).substr(0, 3), "   ");
    char want[64];
    snprintf(want, sizeof want, "   %06ld %06ld %06ld %04d", long(mem_largest_free_main()),
             long(mem_total_free_main()), long(mem_lowest_free), 1);
    EXPECT_EQ(row(0), want);
    for (uint8_t k : {0xD7, 0x9D, 0xB6}) key_down(k);  // released: stays on
    pc::idle();
    mem_free(a);
    snprintf(want, sizeof want, "   %06ld %06ld -%04d", long(mem_largest_free_main()),
             long(mem_total_free_main()), 0);
    EXPECT_EQ(row(1), want);
    key_down(0x2A);  // left Shift: shown once more, then off
    pc::idle();
    (void)mem_alloc(10);
    key_down(0xAA);
    pc::idle();
    pc::pokeb(0xB8000, 'X');
    (void)mem_alloc(10);
    EXPECT_EQ(char(pc::peekb(0xB8000)), 'X');
    kbd_remove(1);
}

}  // namespace
