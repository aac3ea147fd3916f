// Zeroed blocks of the near heap.
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(Mem, ZeroedBlocks) {
    int blocks = sys_heap_blocks();
    const uint16_t sizes[] = {1, 7, 50, 1000, 20000};
    for (uint16_t n : sizes) {
        // The same room filled first, so that the zeroes are the call's.
        void* dirty = sys_malloc(n);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0x5A, n);
        sys_free(dirty);
        auto* p = static_cast<uint8_t*>(mem_calloc(n));
        ASSERT_EQ(static_cast<void*>(p), dirty) << n;
        std::vector<uint8_t> got(p, p + n);
        EXPECT_EQ(got, std::vector<uint8_t>(n, 0)) << n;
        EXPECT_EQ(sys_heap_blocks(), blocks + 1);
        mem_cfree(p);
        EXPECT_EQ(sys_heap_blocks(), blocks) << n;
    }
    EXPECT_EQ(mem_calloc(65000), nullptr) << "more than the heap holds";
    mem_cfree(nullptr);
    EXPECT_EQ(sys_heap_blocks(), blocks);
}

}  // namespace
