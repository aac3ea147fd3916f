/*
 * Checks the far-memory functions with and without a bound allocator. The FarMemory fixture binds
 * Arena, which records the paragraphs asked for and hands out one static block, so a test can see
 * what fm_alloc requested and inspect the bytes afterwards; the binding is taken away after each
 * test. The remaining tests bind nothing and work on their own arrays or on the host's blocks.
 */
#include "chunk/farmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A DOS arena stand-in that records what it was asked for.
struct Arena {
    static std::vector<uint16_t> asked;
    alignas(16) static uint8_t block[0x20000];
    // Records the request before answering, so a refused one is seen too. Granted requests all get
    // the same block, so two allocations would share their bytes; 0xFFFF paragraphs, 0xFFFF0
    // bytes, exceed its 0x20000 and give null.
    static void* alloc(uint16_t paragraphs) {
        asked.push_back(paragraphs);
        return uint32_t(paragraphs) * 16u <= sizeof block ? block : nullptr;
    }
    static void free(void*) {}
    static uint16_t largest() { return 0x2345; }
};
std::vector<uint16_t> Arena::asked;
alignas(16) uint8_t Arena::block[0x20000];
const FarMemoryServices arena_services = {Arena::alloc, Arena::free, Arena::largest};

struct FarMemory : testing::Test {
    void SetUp() override {
        Arena::asked.clear();
        fm_bind(&arena_services);
    }
    void TearDown() override { fm_bind(nullptr); }
};

TEST_F(FarMemory, WholeParagraphs) {
    struct Case {
        uint32_t count;
        int paragraphs;  // -1: refused without asking
    };
    // Counts round up to 16 bytes: 17 asks for 2 paragraphs and 0xFFFF0 for 0xFFFF, the largest
    // 16-bit number. One byte more would need 0x10000, which would wrap to 0, so it must be
    // refused before the arena is asked.
    const Case cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {0xFFFF0, 0xFFFF}, {0xFFFF1, -1}, {0x7FFFFFFF, -1}};
    for (const Case& c : cases) {
        Arena::asked.clear();
        void* p = fm_alloc(c.count, 0, 0);
        if (c.paragraphs < 0) {
            EXPECT_EQ(p, nullptr) << c.count;
            EXPECT_TRUE(Arena::asked.empty()) << c.count;
        } else {
            ASSERT_EQ(Arena::asked.size(), 1u) << c.count;
            EXPECT_EQ(Arena::asked[0], c.paragraphs) << c.count;
        }
    }
}

// A binding with a cost hook hears of every byte moved, copied or filled
// (a program on the machine charges them at its processor's speed).
TEST_F(FarMemory, TheBindingsCostHookHearsOfEveryByteTouched) {
    // Static because a lambda used as a plain function pointer can't capture; it is cleared by
    // hand since it outlives a single run of the test.
    static uint64_t charged;
    charged = 0;
    const FarMemoryServices costed = {Arena::alloc, Arena::free, Arena::largest,
                                      [](uint32_t n) { charged += n; }};
    fm_bind(&costed);
    uint8_t* a = static_cast<uint8_t*>(fm_alloc(1000, 0, FM_ZERO));
    ASSERT_NE(a, nullptr);
    struct Case {
        const char* label;
        void (*op)(uint8_t* a);
        uint64_t bytes;
    } cases[] = {
        {"zero-filled block", [](uint8_t*) {}, 1000},
        {"move", [](uint8_t* a) { fm_move(a + 500, a, 300); }, 300},
        {"copy up over itself", [](uint8_t* a) { fm_copy(a + 1, a, 200); }, 200},
        {"fill", [](uint8_t* a) { fm_fill(a, 7, 999); }, 999},
        {"nothing", [](uint8_t* a) { fm_fill(a, 7, 0); }, 0},
    };
    // The hook keeps a running sum, so the expected total grows too: 1000 from the allocation
    // before the loop, then 1300, 1500, 2499 and 2499 again.
    uint64_t total = 0;
    for (const Case& c : cases) {
        c.op(a);
        total += c.bytes;
        EXPECT_EQ(charged, total) << c.label;
    }
    fm_free(a);
    fm_bind(&arena_services);  // no hook: nothing charged
    fm_fill(a, 1, 100);
    EXPECT_EQ(charged, total);
}

TEST_F(FarMemory, QueryAllocatesNothing) {
    EXPECT_EQ(fm_alloc(FM_QUERY, 0, 0), nullptr);
    EXPECT_TRUE(Arena::asked.empty());
    EXPECT_EQ(fm_largest_block(), 0x2345u * 16u);
}

TEST_F(FarMemory, ZeroFillCoversTheCount) {
    std::memset(Arena::block, 0xAA, 64);
    uint8_t* p = static_cast<uint8_t*>(fm_alloc(20, 0, FM_ZERO));
    ASSERT_EQ(p, Arena::block);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p[i], 0) << i;
    // The request took 2 paragraphs, 32 bytes, but zeroing stops at the 20 asked for.
    EXPECT_EQ(p[20], 0xAA);
    p = static_cast<uint8_t*>(fm_alloc(20, 0, 0));
    std::memset(p, 0xAA, 20);
    EXPECT_EQ(p[0], 0xAA);  // without the flag nothing is filled
}

TEST(FarMemoryCopies, OverlappingMoves) {
    std::vector<uint8_t> area(100002);
    // Neighbouring bytes differ by 13, so a shift by one place shows. The 100000 bytes moved are
    // more than a 16-bit count can hold.
    for (size_t i = 0; i < area.size(); ++i) area[i] = uint8_t(i * 13);
    std::vector<uint8_t> orig = area;
    EXPECT_EQ(fm_move(area.data() + 1, area.data(), 100000), area.data() + 1);
    for (size_t i = 0; i < 100000; ++i) ASSERT_EQ(area[i + 1], orig[i]) << i;
    area = orig;
    fm_move(area.data(), area.data() + 1, 100000);
    for (size_t i = 0; i < 100000; ++i) ASSERT_EQ(area[i], orig[i + 1]) << i;
    area = orig;
    EXPECT_EQ(fm_move(area.data(), area.data(), 100000), area.data());
    EXPECT_EQ(fm_move(area.data() + 5, area.data(), 0), area.data() + 5);
    EXPECT_EQ(area, orig);
}

TEST(FarMemoryCopies, FillAndCopy) {
    std::vector<uint8_t> area(70010, 0x11);
    fm_fill(area.data() + 5, 0x7E, 70000);
    EXPECT_EQ(area[4], 0x11);
    EXPECT_EQ(area[5], 0x7E);
    EXPECT_EQ(area[70004], 0x7E);
    EXPECT_EQ(area[70005], 0x11);
    for (size_t i = 5; i < 70005; ++i) ASSERT_EQ(area[i], 0x7E);
    // An upward copy onto itself one byte higher repeats the first byte.
    uint8_t s[6] = {1, 2, 3, 4, 5, 6};
    fm_copy(s + 1, s, 4);
    const uint8_t want[6] = {1, 1, 1, 1, 1, 6};
    EXPECT_EQ(std::memcmp(s, want, 6), 0);
    uint8_t d[3] = {9, 9, 9};
    fm_copy(d, s + 5, 0);
    EXPECT_EQ(d[0], 9);
}

TEST(FarMemoryCopies, CompareByAddress) {
    uint8_t a[4] = {};
    EXPECT_EQ(fm_compare(a, a + 1), -1);
    EXPECT_EQ(fm_compare(a + 1, a), 1);
    EXPECT_EQ(fm_compare(a + 2, a + 2), 0);
    EXPECT_EQ(fm_normalize_far(a + 3), a + 3);
}

TEST(FarMemoryHost, BlocksAreAlignedAndCounted) {
    // Later counts are compared with this one, as other blocks may be live; freeing null must not
    // lower the count.
    int live = fm_host_live_blocks();
    void* p = fm_alloc(17, 0, FM_ZERO);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(fm_host_live_blocks(), live + 1);
    fm_free(p);
    fm_free(nullptr);
    EXPECT_EQ(fm_host_live_blocks(), live);
}

} // namespace
