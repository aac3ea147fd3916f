// The extended-memory store on the machine's XMS driver: the set-up with
// its limits, pieces handed out and freed (exact reuse, splitting,
// merging), the descriptor table that covers the whole block after any
// sequence, moves through the driver into the locked block, and the fatal
// errors with SYSTEM.ERR and the exit status.
#include "base_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/numbers.h"
#include "scriptplay/base/xms.h"

#include "pc/bios/xms.h"
#include "pc/chipset/dma.h"
#include "pc/core/bus.h"
#include "pc/core/image.h"

#include <vector>

namespace {

using sptest::BaseFixture;

// The part of a descriptor that the split and merge cases compare by value. The offset is left out
// because expect_covering derives and checks it separately.
struct Piece {
    uint32_t size;
    uint8_t used;
};
bool operator==(const Piece& a, const Piece& b) { return a.size == b.size && a.used == b.used; }
// A failed comparison prints through this: 10 bytes in use show as 10u, 30 free bytes as 30f.
std::ostream& operator<<(std::ostream& o, const Piece& p) { return o << p.size << (p.used ? "u" : "f"); }

class XmsTest : public BaseFixture {
protected:
    // Puts the globals that steer the set-up into a known state before each test: no_high at 0
    // lets the store come up, break_flag at 0 keeps the palette flash out, and the fixed seed
    // makes runs repeatable.
    void SetUp() override {
        BaseFixture::SetUp();
        no_high = 0;
        xms_present = 0;
        break_flag = 0;
        display_mode = 16;
        num_srand(7);
    }
    // The count of pieces is cleared first, because a shutdown with pieces still counted ends the
    // program with an error. A test that stops half way can so be cleaned up like the others.
    void TearDown() override {
        xms_blocks = 0;
        xms_store_shutdown();
        BaseFixture::TearDown();
    }
    // A fatal case in a child: the driver's state, shared through the
    // image, is put back afterwards as the memory is.
    int fatal(const std::function<void()>& f) {
        // An old SYSTEM.ERR would let a case that writes none pass on the text of the case before
        // it.
        std::filesystem::remove(root / "SYSTEM.ERR");
        auto& driver = pc::image().slot<pc::XmsState>(pc::Slot::Xms);
        const pc::XmsState saved = driver;
        const int status = exit_status(f);
        driver = saved;
        return status;
    }
    // The table in address order covers the block without a gap.
    static void expect_covering(uint32_t total) {
        // Descriptor offsets count from the 1 MB line, not from physical address 0, so the first
        // must equal the block's base less 1 MB. Each later one must start where its predecessor
        // ends.
        uint32_t at = xms_base - XMS_ONE_MB, sum = 0;
        for (int16_t i = 0; i < xms_count; ++i) {
            EXPECT_EQ(xms_table[i].offset, at) << "descriptor " << i;
            at += xms_table[i].size;
            sum += xms_table[i].size;
            // Two free neighbours in a row mean that a free did not merge them. The first
            // descriptor has no predecessor to compare with.
            if (i > 0) {
                EXPECT_FALSE(!xms_table[i].used && !xms_table[i - 1].used) << "unmerged at " << i;
            }
        }
        EXPECT_EQ(sum, total);
    }
    static std::vector<Piece> pieces() {
        std::vector<Piece> v;
        for (int16_t i = 0; i < xms_count; ++i) v.push_back({xms_table[i].size, xms_table[i].used});
        return v;
    }
};


// Each limit runs through a full set-up and shutdown on a machine with 4,096 KB free. The limit of
// -1 MB leaves 4,194,304 - 1,048,576 = 3,145,728 bytes, while -8 MB would go negative and counts
// as 0. A limit of 1,000 is under the 1,024-byte minimum, so no block is taken.
TEST_F(XmsTest, TheSetUpAndItsLimits) {
    const uint32_t all = 4096u * 1024u;
    struct Case {
        const char* label;
        int32_t limit;
        uint32_t size;
    } cases[] = {
        {"0 takes all", 0, all},
        {"a positive limit caps", 100000, 100000},
        {"a limit above the free memory takes all", 8 * 1024 * 1024, all},
        {"a negative limit is held back", -1024 * 1024, all - 1024 * 1024},
        {"not below 0: no block", -8 * 1024 * 1024, 0},
        {"below 1 KB: no block", 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        xms_store_init(60, c.limit);
        // The store counts as active even when no block was taken. It then holds a single free
        // descriptor of size 0, which leaves nothing to hand out.
        ASSERT_EQ(xms_store_active, 1);
        EXPECT_EQ(xms_present, 1);
        EXPECT_EQ(xms_count, 1);
        EXPECT_EQ(xms_capacity, 60);
        EXPECT_EQ(xms_table[0].size, c.size);
        EXPECT_EQ(xms_table[0].used, 0);
        EXPECT_EQ(xms_largest_free(), int32_t(c.size));
        if (c.size) {
            EXPECT_NE(xms_handle, 0);
            EXPECT_EQ(xms_base, pc::kXmsPhysicalBase) << "the block is locked at its physical address";
            EXPECT_EQ(xms_table[0].offset, pc::kXmsPhysicalBase - XMS_ONE_MB);
        } else {
            EXPECT_EQ(xms_handle, 0);
        }
        EXPECT_NE(xms_alloc_hook, nullptr);
        EXPECT_EQ(ram_counts[0], 1) << "the descriptor table";
        xms_store_shutdown();
        EXPECT_EQ(xms_store_active, 0);
        EXPECT_EQ(xms_alloc_hook, nullptr);
        EXPECT_EQ(xms_largest_free(), 0);
        EXPECT_EQ(ram_counts[0], 0);
        // This is also what the next case relies on: a block still held would leave it less than
        // the full 4,096 KB.
        EXPECT_EQ(xms_largest_kb(), 4096) << "the block went back to the driver";
    }
}

TEST_F(XmsTest, NoStoreWithNohi) {
    no_high = 1;
    xms_store_init(60, 0);
    EXPECT_EQ(xms_store_active, 0);
    EXPECT_EQ(xms_largest_free(), 0);
    EXPECT_EQ(xms_alloc_hook, nullptr);
}

// The profile is chosen in the constructor because the framework runs it before SetUp, where a
// later choice could come too late for the machine's set-up.
class XmsNoDriver : public XmsTest {
protected:
    XmsNoDriver() { profile = "slow"; }
};

TEST_F(XmsNoDriver, NoDriverNoStore) {
    xms_store_init(60, 0);
    EXPECT_EQ(xms_present, 0);
    EXPECT_EQ(xms_store_active, 0);
    EXPECT_EQ(xms_largest_kb(), 0);
    EXPECT_EQ(xms_largest_free(), 0);
    EXPECT_EQ(ram_counts[0], 0);
}

// Runs each list of steps on a fresh store of 100,000 bytes and compares the final table. In the
// exact-fit case the frees leave holes of 30 and 20 bytes; the request for 20 takes the second
// hole whole, though the 30 lies lower, and so needs no split.
TEST_F(XmsTest, PiecesSplitReuseAndMerge) {
    const uint32_t total = 100000;
    // A step > 0 allocates so many bytes; -n frees the piece of step n.
    struct Case {
        const char* label;
        std::vector<int32_t> steps;
        std::vector<Piece> table;
    } cases[] = {
        {"10, 20, free the first, 10 again: the first piece exactly", {10, 20, -1, 10},
         {{10, 1}, {20, 1}, {total - 30, 0}}},
        {"two neighbours freed: one free descriptor", {10, 20, 30, -1, -2},
         {{30, 0}, {30, 1}, {total - 60, 0}}},
        {"freed in the other order", {10, 20, 30, -2, -1}, {{30, 0}, {30, 1}, {total - 60, 0}}},
        {"a freed piece merges with the free rest", {10, 20, -2}, {{10, 1}, {total - 10, 0}}},
        {"all freed: the one descriptor again", {10, 20, 30, -2, -3, -1}, {{total, 0}}},
        {"a smaller request splits the lowest free piece", {10, 20, 30, -2, 8}, {{10, 1}, {8, 1}, {12, 0}, {30, 1}, {total - 60, 0}}},
        {"an exact fit wins over a lower larger piece", {30, 10, 20, 5, -1, -3, 20},
         {{30, 0}, {10, 1}, {20, 1}, {5, 1}, {total - 65, 0}}},
        {"the whole block", {int32_t(total)}, {{total, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        xms_store_init(60, int32_t(total));
        // Ids in order of allocation. A negative step looks up its piece here, which works because
        // the frees name only pieces allocated before the first free, where step number and slot
        // agree.
        std::vector<int16_t> ids;
        for (int32_t s : c.steps) {
            if (s > 0) {
                int16_t id = xms_alloc_main(s);
                EXPECT_GE(id, 2);
                EXPECT_LE(id, 1001);
                // A new id must differ from those still held. Freed slots hold -5, so an id may
                // come round again after its piece was freed.
                for (int16_t other : ids) {
                    EXPECT_NE(id, other);
                }
                ids.push_back(id);
            } else {
                xms_free(ids[size_t(-s - 1)]);
                ids[size_t(-s - 1)] = -5;
            }
            // Checked after each step and not just at the end, so that a gap or a missed merge
            // shows at the step that caused it.
            expect_covering(total);
        }
        EXPECT_EQ(pieces(), c.table);
        int16_t live = 0;
        for (int16_t id : ids)
            if (id > 0) {
                ++live;
                // The two lookups must agree: xms_descriptor gives a pointer into the table,
                // xms_find the index of the same entry and, through its second argument, the
                // table's start.
                XmsDescriptor* d = xms_descriptor(id);
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->used, 1);
                XmsDescriptor* t = nullptr;
                EXPECT_EQ(xms_find(id, &t), int16_t(d - xms_table));
                EXPECT_EQ(t, xms_table);
            }
        EXPECT_EQ(xms_blocks, live);
        // Whatever the steps left allocated is freed in order of allocation, and the merges must
        // bring the table back to one free descriptor of 100,000 bytes.
        for (int16_t id : ids)
            if (id > 0) xms_free(id);
        EXPECT_EQ(pieces(), (std::vector<Piece>{{total, 0}}));
        xms_store_shutdown();
    }
    // The reuse keeps the offset of the first piece.
    xms_store_init(60, int32_t(total));
    int16_t a = xms_alloc_main(10);
    const uint32_t where = xms_descriptor(a)->offset;
    xms_alloc_main(20);
    xms_free(a);
    EXPECT_EQ(xms_descriptor(xms_alloc_main(10))->offset, where);
    // Id 0 is not found, and the second argument may be null in this lookup.
    EXPECT_EQ(xms_find(0, nullptr), -1);
    EXPECT_EQ(xms_descriptor(1234), nullptr);
}

// Two neighbouring pieces are filled through the store and then read at their physical addresses,
// which shows where the bytes landed without trusting the store's own read path.
TEST_F(XmsTest, MovesGoThroughTheDriverIntoTheBlock) {
    xms_store_init(60, 65536);
    const int16_t a = xms_alloc_main(16);
    const int16_t b = xms_alloc_main(8);
    auto* buf = static_cast<uint8_t*>(ram_alloc(32));
    for (int i = 0; i < 32; ++i) buf[i] = uint8_t(0x40 + i);
    // Two moves from different places in the buffer land one behind the other: 6 bytes from 0x40
    // on, then 4 from 0x54 on. The position of the piece goes from 0 to 6 to 10.
    xms_write_next(a, buf, 6);
    xms_write_next(a, buf + 20, 4);
    EXPECT_EQ(xms_descriptor(a)->position, 10u);
    xms_write(b, buf + 10, 8);
    EXPECT_EQ(xms_descriptor(b)->position, 0u) << "xms_write does not advance";
    // The bytes at the pieces' physical addresses, as DMA reads them.
    const uint32_t pa = xms_descriptor(a)->offset + XMS_ONE_MB, pb = xms_descriptor(b)->offset + XMS_ONE_MB;
    // A split hands out the low end of the free piece, so the second piece starts right behind the
    // 16 bytes of the first.
    EXPECT_EQ(pb, pa + 16);
    const std::vector<uint8_t> want_a = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x54, 0x55, 0x56, 0x57};
    for (size_t i = 0; i < want_a.size(); ++i) {
        EXPECT_EQ(pc::dma_memory(pa + uint32_t(i)), want_a[i]) << i;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(pc::dma_memory(pb + i), 0x4A + i);
    }
    // The buffer is cleared so that the values read next can only come from the block.
    memset(buf, 0, 32);
    // Reading from position 4 crosses the seam between the two writes: 0x44 and 0x45 from the
    // first, 0x54 and 0x55 from the second.
    xms_set_position(a, 4);
    xms_read_next(a, buf, 4);
    EXPECT_EQ(xms_descriptor(a)->position, 8u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{0x44, 0x45, 0x54, 0x55}));
    xms_read(b, buf, 8);
    // Piece b was filled from buf + 10, whose first value is 0x4A, so its eighth byte is 0x4A + 7
    // = 0x51.
    EXPECT_EQ(buf[7], 0x51);
    // A move that ends exactly at the piece's end is allowed.
    xms_set_position(a, 14);
    xms_write(a, buf, 2);
    ram_free(buf);
    xms_free(a);
    xms_free(b);
}

// Each case runs on its own store of 65,536 bytes and 60 descriptors, and is judged by its exit
// status and, where a text is given, by SYSTEM.ERR.
TEST_F(XmsTest, FatalErrors) {
    struct Case {
        const char* label;
        std::function<void()> run;
        int status;
        std::string file;
    };
    const Case cases[] = {
        {"the 61st descriptor of 60", [] {
             // The table starts with one free descriptor and each split adds one. After 59 pieces
             // all 60 are in use, so the sixtieth request fails for want of a descriptor although
             // memory is left.
             for (int i = 0; i < 60; ++i) xms_alloc_main(10);
         }, 205, "System_Err -307 : Plus assez de descripteurs.\n"},
        {"an odd count", [] {
             int16_t id = xms_alloc_main(10);
             xms_write(id, ram_alloc(4), 3);
         }, 209, "System_Err -303 : Taille impaire."},
        {"a full store", [] {
             // The first piece leaves 65,536 - 60,000 = 5,536 bytes, too few for 6,000. The
             // message ends with the size that was refused.
             xms_alloc_main(60000);
             xms_alloc_main(6000);
         }, 206, "System_Err -306 : [CHK_6] M\x82moire \x82tendue pleine. 6000\n"},
        {"freeing an unknown id", [] { xms_free(999); }, 210, "System_Err -302 : Handle Inconnu 999\n"},
        {"freeing id 0", [] { xms_free(0); }, 210, "System_Err -302 : Handle Inconnu 0\n"},
        {"a freed id freed again", [] {
             int16_t id = xms_alloc_main(10);
             xms_free(id);
             xms_free(id);
         }, 210, ""},
        {"a move past its piece", [] {
             int16_t id = xms_alloc_main(10);
             // 6 + 6 = 12 runs past the 10 bytes of the piece. Both numbers are even, so the check
             // for odd counts cannot be what stops it.
             xms_set_position(id, 6);
             xms_write(id, ram_alloc(8), 6);
         }, 212, "System_Err -300 : Erreur Transfert 167"},
        {"a move on an unknown id", [] { xms_write(77, ram_alloc(8), 2); }, 212,
         "System_Err -300 : Erreur Transfert 163"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        xms_store_init(60, 65536);
        EXPECT_EQ(fatal(c.run), c.status);
        if (!c.file.empty()) {
            EXPECT_EQ(host("SYSTEM.ERR"), c.file);
        }
        // With the count cleared, the shutdown gives the block back without ending on pieces still
        // out.
        xms_blocks = 0;
        xms_store_shutdown();
    }
    // The shutdown with a piece still out: the block goes back all the
    // same, then the error with the count.
    EXPECT_EQ(fatal([] {
                  xms_store_init(60, 65536);
                  xms_alloc_main(10);
                  int16_t b = xms_alloc_main(20);
                  xms_alloc_main(30);
                  // The hole of 20 bytes is too small for the 40 asked for next, which come from
                  // the free rest. The table then reads 10 used, 20 free, 30 used, 40 used, rest
                  // free.
                  xms_free(b);
                  xms_alloc_main(40);
                  // Freeing the first piece merges it with the hole behind it, so entry 1 is now
                  // the piece of 30. Freeing that as well leaves only the piece of 40, the one in
                  // the message.
                  xms_free(xms_table[0].id);
                  xms_free(xms_table[1].id);
                  xms_store_shutdown();
              }),
              212);
    EXPECT_EQ(host("SYSTEM.ERR"), "System_Err -300 : Allocation m\x82moire \x82tendue restante :1\n");
    // A move refused touches nothing: the neighbour keeps its bytes.
    xms_store_init(60, 65536);
    int16_t a = xms_alloc_main(4), b = xms_alloc_main(4);
    auto* buf = static_cast<uint8_t*>(ram_alloc(8));
    memset(buf, 0x11, 8);
    xms_write(b, buf, 4);
    // A different fill value makes a stray byte in the neighbour visible. Eight bytes into the
    // 4-byte piece a would cover all of b.
    memset(buf, 0x99, 8);
    EXPECT_EQ(fatal([&] { xms_write(a, buf, 8); }), 212);
    const uint32_t pb = xms_descriptor(b)->offset + XMS_ONE_MB;
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pc::dma_memory(pb + i), 0x11);
    }
    ram_free(buf);
    xms_free(a);
    xms_free(b);
}

// With MEM_QUIET set, the two allocation failures that are fatal elsewhere return -1 and leave the
// store usable. The store has just 1,024 bytes and 3 descriptors, so both limits are soon reached.
TEST_F(XmsTest, TheQuietBitGivesMinusOne) {
    xms_store_init(3, 1024);
    mem_flags = MEM_QUIET;
    EXPECT_EQ(xms_alloc_main(2000), -1) << "full";
    std::vector<int16_t> ids = {xms_alloc_main(10), xms_alloc_main(10)};
    EXPECT_GT(ids[0], 0);
    EXPECT_GT(ids[1], 0);
    EXPECT_EQ(xms_count, 3);
    EXPECT_EQ(xms_alloc_main(10), -1) << "no descriptor left";
    // 1,024 - 10 - 10 = 1,004 bytes are free in one piece. Taking it whole marks the existing
    // descriptor as used and adds none.
    ids.push_back(xms_alloc_main(1004));
    EXPECT_GT(ids[2], 0) << "an exact fit needs no descriptor";
    mem_flags = 0;
    EXPECT_EQ(xms_blocks, 3);
    for (int16_t id : ids) xms_free(id);
    EXPECT_EQ(xms_blocks, 0);
}

// The set-up flashes only when break_flag is set and the display mode is one of 18, 19, 20 or 23
// here. Each of the two conditions has a case where it alone fails.
TEST_F(XmsTest, TheBreakModeFlash) {
    struct Case {
        int16_t breaking, mode;
        bool flash;
    } cases[] = {{1, 19, true}, {1, 18, true}, {1, 20, true}, {1, 23, true}, {1, 16, false}, {0, 19, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.breaking << " " << c.mode);
        break_flag = c.breaking;
        display_mode = c.mode;
        pc::watch_port_writes(0x3C9);
        // Writes left in the log from the case before would be counted again.
        pc::clear_port_write_log();
        const uint64_t t0 = pc::now_ps();
        xms_store_init(60, 0);
        std::vector<uint8_t> v;
        for (const auto& w : pc::port_write_log())
            if (w.port == 0x3C9) v.push_back(uint8_t(w.value));
        // 0x3C9 is the VGA palette data port, which takes red, green and blue in turn, each up to
        // 63. The six writes are thus one colour set to full white and then back to black.
        EXPECT_EQ(v, c.flash ? (std::vector<uint8_t>{63, 63, 63, 0, 0, 0}) : std::vector<uint8_t>{});
        if (c.flash) {
            // The white must be held long enough to see, so at least 99 ms of machine time go by.
            EXPECT_GE(pc::now_ps() - t0, 99 * pc::kPsPerMs);
        }
        pc::watch_port_writes(0x3C9, false);
        xms_store_shutdown();
    }
    break_flag = 0;
}

}  // namespace
