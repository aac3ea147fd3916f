// The state file: every block read into its field and written back byte for
// byte (odd offsets, long files), reads past the end and states that break
// the invariants fatal with the file gone, the last operation deciding
// whether PIM.PIM stays, and full or write-protected drives leaving no
// partial file. The offsets are the builder's own table, not the reader's.
#include "orv/station/state.h"

#include "orvlib/keyboard.h"
#include "orvlib/tests/disk_fixture.h"
#include "orvlib/tests/lib_fixture.h"
#include "pc/dos/dos.h"
#include "tools/orv/pim_builder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

using tools::Bytes;
using tools::PimImage;

// An exit status keeps one byte, so -38 comes back as 256 - 38 = 218.
constexpr int kExit38 = 218;  // -38 as DOS keeps it

// The field of the state that a builder name stands for.
template <class T, size_t N>
int32_t element(const T (&a)[N], int i) {
    return int32_t(a[i]);
}
// Overload resolution prefers the array form above for array members, so this one gets the scalars
// and ignores the index. Both widen to int32_t, which gives fields of different widths one getter
// type.
template <class T>
int32_t element(const T& v, int) {
    return int32_t(v);
}
// get is null for orbit_objects and date_text. expect_state_is compares those two blocks in
// branches of their own and must not call it.
struct FieldOf {
    const char* name;
    int32_t (*get)(const PimState&, int);
};
// Name and member come from one token, so a state member has to be spelled like the builder's
// field. The lambda captures nothing and so converts to the plain function pointer in FieldOf.
#define FIELD(n) {#n, [](const PimState& s, int i) { return element(s.n, i); }}
// expect_state_is walks this table and the builder's with one index, so a new block has to go in
// at the same place in both.
const FieldOf kFieldsOf[] = {
    FIELD(load_total),   FIELD(capital),         FIELD(hold_count),   FIELD(crew_count),
    FIELD(launch_month), FIELD(launch_year),     FIELD(launch_open),  FIELD(hour),
    FIELD(minute),       FIELD(second),          FIELD(day),          FIELD(month),
    FIELD(year),         {"orbit_objects", nullptr}, FIELD(hold_items), FIELD(crew_items),
    FIELD(orbit_of),     FIELD(orbit_pos),       FIELD(orbit_step),   {"date_text", nullptr},
    FIELD(frame_countdown), FIELD(time_speed),   FIELD(life_support), FIELD(orbit_energy),
    FIELD(approach_energy), FIELD(level),        FIELD(modules),      FIELD(module_type),
    FIELD(sat_price),    FIELD(sat_divisor),     FIELD(sat_film),     FIELD(sat_income),
    FIELD(exp_price),    FIELD(exp_row2),        FIELD(rep_price),    FIELD(rep_cost),
    FIELD(reserved_byte), FIELD(cargo),          FIELD(cargo_slots),  FIELD(used_items),
    FIELD(used_count),   FIELD(cargo_months),    FIELD(cargo_stamp),  FIELD(launch_cost),
    FIELD(exp_reward),   FIELD(best_rank),
};
#undef FIELD

// A name other than the four tested gives malfunction. A part added to the builder's list needs a
// line here, or it is compared with the wrong member.
int32_t object_part(const OrbitObject& o, const std::string& part) {
    if (part == "kind") return o.kind;
    if (part == "sat") return o.sat;
    if (part == "state") return o.state;
    if (part == "launch_time") return o.launch_time;
    return o.malfunction;
}

// The blocks before limit (a file offset) hold the image's values; the
// ones from it on are as the state was (all 0x5A bytes).
void expect_state_is(const PimImage& image, size_t limit) {
    const auto& fields = tools::pim_fields();
    // Tables of different lengths stop the check here, before the loop could index past kFieldsOf.
    // The ASSERT leaves this function alone; the calling test goes on.
    ASSERT_EQ(fields.size(), std::size(kFieldsOf));
    for (size_t k = 0; k < fields.size(); ++k) {
        const tools::PimField& f = fields[k];
        ASSERT_STREQ(f.name, kFieldsOf[k].name) << "the test's table in file order";
        // A block counts as read when its last byte lies within limit. With limit 1974 the
        // two-byte block at 1974 ends at 1976, so it must still hold the fill.
        const bool read = f.offset + tools::pim_field_size(f) <= limit;
        if (std::string(f.name) == "orbit_objects") {
            for (int i = 0; i < f.count; ++i)
                for (const auto& p : tools::pim_object_parts()) {
                    const int32_t want = read ? image.get(std::string(f.name) + "." + p.name, i)
                                              : p.wide ? 0x5A5A5A5A : int16_t(0x5A5A);
                    EXPECT_EQ(object_part(pim_state.orbit_objects[i], p.name), want)
                        << "orbit_objects[" << i << "]." << p.name;
                }
        } else if (std::string(f.name) == "date_text") {
            const char* want = reinterpret_cast<const char*>(image.bytes.data() + f.offset);
            // Both strings are built with a length, so all 15 bytes are compared, those after the
            // NUL too. 'Z' is 0x5A, the same byte as the fill.
            const std::string shown(read ? want : "ZZZZZZZZZZZZZZZ", 15);
            EXPECT_EQ(std::string(pim_state.date_text, 15), shown);
        } else {
            for (int i = 0; i < f.count; ++i) {
                const bool byte = f.type == tools::PimType::U8;
                // The fill as each width shows it: 90 in a byte, 23130 in 16 bits, 0x5A5A5A5A in
                // 32.
                const int32_t untouched = byte ? 0x5A : f.type == tools::PimType::S32 ? 0x5A5A5A5A : int16_t(0x5A5A);
                EXPECT_EQ(kFieldsOf[k].get(pim_state, i), read ? image.get(f.name, i) : untouched)
                    << f.name << "[" << i << "] at " << f.offset;
            }
        }
    }
}

// The code under test works on the globals pim_state and pim_file. SetUp therefore gives each test
// a fresh disk, no open file and a filled state, whatever the test before left in them.
class State : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        disk_ = std::make_unique<libtest::Disk>();
        libtest::reset_files();
        // Handle -1 means that no file is open; TearDown closes handles from 0 up.
        pim_file = PimFile{-1, 0, 0, 1, 0};
        untouched_state();
    }
    void TearDown() override {
        // A test that stopped early may leave the file open. It is closed while its drive is still
        // mounted.
        if (pim_file.handle >= 0) pc::dos::close(uint16_t(pim_file.handle));
        pim_file = PimFile{-1, 0, 0, 1, 0};
        // Still set when a test ended with D: mounted. Drive 2 is C:, counting A: as 0, and it is
        // selected first so that D: is not the current drive when it goes.
        if (extra_drive_) {
            pc::dos::select_drive(2);
            pc::dos::unmount('D');
            std::filesystem::remove_all(*extra_drive_);
        }
        disk_.reset();
        LibFixture::TearDown();
    }
    static void untouched_state() {
        std::memset(&pim_state, 0x5A, sizeof pim_state);
        std::memset(pim_state.date_text, 'Z', sizeof pim_state.date_text);
    }
    void put(const Bytes& b) const { disk_->put("PIM.PIM", b); }
    // PIM.PIM as DOS finds it in the current directory, or nothing.
    static std::optional<Bytes> on_disk() {
        uint16_t h = 0;
        // Mode 0 opens for reading alone, so this works on a write-protected drive too. A failed
        // open of whatever kind counts as no file.
        if (pc::dos::open("PIM.PIM", 0, &h) != 0) return std::nullopt;
        Bytes b;
        uint8_t piece[512];
        uint16_t got = 0;
        while (pc::dos::read(h, piece, sizeof piece, &got) == 0 && got) b.insert(b.end(), piece, piece + got);
        pc::dos::close(h);
        return b;
    }
    // The exit status of f on the real road of a fatal error (TAB held, so
    // the error screen ends at once).
    static int exit_of(const std::function<void()>& f) {
        // f runs in a child. What it does to pim_state and pim_file is lost with the child, but
        // its changes to the disk stay, so the tests can look at on_disk() afterwards.
        return exit_status([&] {
            sys_fatal_hook = nullptr;
            // The handler has to be in place before the key goes down, or it would not see it.
            // 0x0F is TAB's scan code.
            if (!kbd_installed) kbd_install();
            key_down(0x0F);
            f();
            // f returned (a fault): the image keeps no handler of this child.
            kbd_remove(1);
        });
    }
    // Drive D: on a fresh folder, made current.
    void use_drive_d(const pc::dos::DriveConfig& base) {
        // mkdtemp writes the name it made over the X's, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/state_drive.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Stored before the mount, so that TearDown removes the folder even if mounting fails.
        extra_drive_ = tmpl;
        pc::dos::DriveConfig c = base;
        c.folder = tmpl;
        std::string error;
        ASSERT_TRUE(pc::dos::mount('D', c, &error)) << error;
        pc::dos::select_drive(3);
    }
    void put_on_d(const Bytes& b) const {
        // Written straight into the host folder and not through DOS, so that a full or
        // write-protected D: can still be given a file.
        std::ofstream(*extra_drive_ + "/PIM.PIM", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::unique_ptr<libtest::Disk> disk_;
    std::optional<std::string> extra_drive_;
};

TEST_F(State, EveryBlockIsReadIntoItsFieldAndWrittenBackByteForByte) {
    struct Case {
        const char* label;
        PimImage image;
        size_t size;  // the file's size; the blocks take the first 1,976
    };
    const Case cases[] = {
        {"every field its own value", tools::pim_distinct(), tools::kPimSize},
        {"a new game", tools::pim_new_game(4), tools::kPimSize},
        {"a longer file", tools::pim_distinct(), 2100},
        {"a file past 64 KB", tools::pim_distinct(), 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        untouched_state();
        // The bytes past 1,976 are 0xEE. The position checked below shows that the reader stops
        // before them, and the file written back has none of them.
        put(c.image.sized(c.size, 0xEE));
        const libtest::Outcome read = libtest::Disk::run([] { pim_read_state(); });
        EXPECT_FALSE(read.fatal()) << read.code;
        expect_state_is(c.image, tools::kPimSize);
        EXPECT_EQ(pim_file.position, tools::kPimSize);
        EXPECT_EQ(on_disk(), std::nullopt) << "a state is read once";
        // This writes the state just read, so one image checks both directions. The read removed
        // the file, so the writer has to create it.
        const libtest::Outcome write = libtest::Disk::run([] { pim_write_state(); });
        EXPECT_FALSE(write.fatal()) << write.code;
        const std::optional<Bytes> back = on_disk();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.image.bytes) << "1,976 bytes, each where the builder puts it";
        EXPECT_EQ(pim_file.handle, -1);
    }
    // The reader leaves the steps as they were: clearing them is the play
    // program's business.
    EXPECT_EQ(pim_state.orbit_step[0], tools::pim_distinct().get("orbit_step", 0));
    EXPECT_EQ(tools::pim_new_game().get("orbit_step", 24), 1);
}

TEST_F(State, AReadPastTheEndIsFatalAndTakesTheFileWithIt) {
    const PimImage image = tools::pim_distinct();
    struct Case {
        const char* label;
        std::optional<size_t> size;  // nothing: no PIM.PIM at all
        uint16_t failing_block;      // the offset of the block that ran past the end
    };
    const Case cases[] = {
        {"no file: created empty", std::nullopt, 0},
        {"an empty file", 0, 0},
        {"1,975 bytes: the last block", 1975, 1974},
        {"cut inside the orbit objects", 500, 184},
        {"cut at an odd offset", 1138, 1137},
        {"cut one byte into a long block", 1605, 1604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto lay_out = [&] {
            disk_->remove("PIM.PIM");
            // This tests whether there is a size, not whether it is 0. The case of size 0 still
            // writes an empty file, which the reader finds (created 0); without a size there is no
            // file and created becomes 1.
            if (c.size) put(image.sized(*c.size));
        };
        lay_out();
        untouched_state();
        const libtest::Outcome o = libtest::Disk::run([] { pim_read_state(); });
        EXPECT_EQ(o.code, -38);
        EXPECT_EQ(pim_file.position, c.failing_block) << "nothing read past the size";
        EXPECT_EQ(pim_file.created, c.size ? 0 : 1);
        EXPECT_EQ(pim_file.handle, -1) << "closed";
        EXPECT_EQ(on_disk(), std::nullopt) << "no empty or short PIM.PIM stays behind";
        // The block that ran short must be untouched as a whole. In the 500-byte file 316 bytes of
        // the orbit objects at 184 are there, yet all the objects keep the fill.
        expect_state_is(image, c.failing_block);
        // The program's own end.
        lay_out();
        EXPECT_EQ(exit_of([] { pim_read_state(); }), kExit38);
        EXPECT_EQ(on_disk(), std::nullopt);
    }
}

TEST_F(State, AFatalErrorAlreadyBeingHandledLetsTheReaderCarryOnWithoutReading) {
    const PimImage image = tools::pim_distinct();
    put(image.sized(1000));
    sys_fatal_hook = nullptr;
    // With the error returning, pim_read_state runs on through its remaining blocks. The count
    // goes back to 0 afterwards so that later errors are handled again.
    sys_fatal_nesting = 1;  // System_Err returns at once
    pim_read_state();
    sys_fatal_nesting = 0;
    // Once a block has come up short, no later one may take the leftover bytes: each block that
    // ends past 1000 keeps the fill.
    expect_state_is(image, 1000);
    EXPECT_EQ(pim_file.handle, -1);
    EXPECT_EQ(on_disk(), std::nullopt);
}

TEST_F(State, TheLastOperationDecidesWhetherTheFileStays) {
    const Bytes file = tools::pim_new_game().bytes;
    const uint8_t word[4] = {1, 2, 3, 4};
    uint8_t got[4] = {};
    struct Case {
        const char* label;
        void (*steps)(const uint8_t* word, uint8_t* got);
        bool stays;
    };
    const Case cases[] = {
        {"open and close", [](const uint8_t*, uint8_t*) {}, false},
        {"a read", [](const uint8_t*, uint8_t* g) { pim_read(g, 4); }, false},
        {"a write after a read", [](const uint8_t* w, uint8_t* g) { pim_read(g, 4); pim_write(w, 4); }, true},
        {"a read after a write", [](const uint8_t* w, uint8_t* g) { pim_write(w, 4); pim_read(g, 4); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put(file);
        pim_open(0);
        EXPECT_EQ(pim_file.size, file.size());
        EXPECT_EQ(pim_file.created, 0);
        c.steps(word, got);
        pim_close();
        const std::optional<Bytes> left = on_disk();
        ASSERT_EQ(left.has_value(), c.stays);
        if (!c.stays) continue;
        Bytes want = file;
        // The read moved the position to 4, so the write lands on bytes 4 to 7 and the rest of the
        // file keeps its bytes.
        std::copy(word, word + 4, want.begin() + 4);  // written after the first four bytes
        EXPECT_EQ(*left, want);
        EXPECT_EQ(0, std::memcmp(got, file.data(), 4));
    }
    // A writer with no file before it creates one of 1,976 bytes.
    disk_->remove("PIM.PIM");
    pim_state = PimState{};
    pim_write_state();
    const std::optional<Bytes> made = on_disk();
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->size(), tools::kPimSize);
    // pim_delete whatever was last.
    pim_delete();
    EXPECT_EQ(on_disk(), std::nullopt);
}

TEST_F(State, AStateThatBreaksAnInvariantIsABadFile) {
    struct Case {
        const char* label;
        const char* field;
        int index;
        int64_t value;
        bool valid;
    };
    // Most limits come as a pair, the last value allowed and the first one refused: 8 and 9 holds,
    // 16 and 17 cargo slots, 399 and 400 for a position. Counts and positions below 0 are refused
    // as well.
    const Case cases[] = {
        {"hold_count 8", "hold_count", 0, 8, true},
        {"hold_count 9", "hold_count", 0, 9, false},
        {"hold_count -1", "hold_count", 0, -1, false},
        {"crew_count 2", "crew_count", 0, 2, true},
        {"crew_count 3", "crew_count", 0, 3, false},
        {"crew_count -1", "crew_count", 0, -1, false},
        {"cargo_slots 16", "cargo_slots", 0, 16, true},
        {"cargo_slots 17", "cargo_slots", 0, 17, false},
        {"cargo_slots -1", "cargo_slots", 0, -1, false},
        {"used_count 128", "used_count", 0, 128, true},
        {"used_count 129", "used_count", 0, 129, false},
        {"used_count -1", "used_count", 0, -1, false},
        {"orbit_of 4 on the station", "orbit_of", 24, 4, true},
        {"orbit_of 5 on the station", "orbit_of", 24, 5, false},
        {"orbit_of -1", "orbit_of", 3, -1, false},
        {"orbit_pos 399", "orbit_pos", 24, 399, true},
        {"orbit_pos 400", "orbit_pos", 0, 400, false},
        {"orbit_pos -1", "orbit_pos", 12, -1, false},
    };
    auto run = [&](const char* label, const PimImage& image, bool valid) {
        SCOPED_TRACE(label);
        put(image.bytes);
        const libtest::Outcome o = libtest::Disk::run([] { pim_read_state(); });
        // Code 1 is what Disk::run gives when no fatal error came.
        EXPECT_EQ(o.code, valid ? 1 : -38);
        EXPECT_EQ(on_disk(), std::nullopt) << "read or refused, the file is gone";
        if (valid) return;
        put(image.bytes);
        EXPECT_EQ(exit_of([] { pim_read_state(); }), kExit38);
        EXPECT_EQ(on_disk(), std::nullopt);
    };
    for (const Case& c : cases) {
        // A fresh image for each case, so that the one field set here is the sole cause of a
        // refusal.
        PimImage image = tools::pim_distinct();
        image.set(c.field, c.index, c.value);
        run(c.label, image, c.valid);
    }
    // The end mark of the modules, and the date's NUL.
    PimImage last = tools::pim_distinct();
    last.fill("modules", 7);
    // Index 31 is the last of the modules, so the search for the mark has to go as far as the last
    // entry and no further.
    last.set("modules", 31, -1);
    run("the end mark in the last module entry", last, true);
    PimImage none = tools::pim_distinct();
    none.fill("modules", 7);
    run("no end mark in the modules", none, false);
    PimImage unended = tools::pim_distinct();
    // Fifteen characters fill the 15-byte field and leave no byte for the NUL; the fourteen below
    // leave just one.
    unended.set_text("date_text", "123456789012345");
    run("a date with no NUL", unended, false);
    PimImage fourteen = tools::pim_distinct();
    fourteen.set_text("date_text", "12345678901234");
    run("a NUL in the date's last byte", fourteen, true);
    // Objects past the map carry what they hold.
    PimImage past = tools::pim_distinct();
    past.set("orbit_objects.kind", 63, -7);
    run("an object past the map", past, true);
}

TEST_F(State, AFullOrWriteProtectedDriveLeavesNoPartialFile) {
    struct Case {
        const char* label;
        int32_t free_clusters;  // of one 512-byte sector each
        bool read_only;
        bool file_before;        // a state of the same size there already
        bool fatal;
        uint16_t failing_block;  // the offset of the write that came out short
    };
    // The failing block is the first that does not fit in the free bytes: the orbit objects at 184
    // run past 512, the block at 1533 past 1,536. Four clusters hold 2,048 bytes, enough for
    // 1,976. Writing over a file of the same size needs no new cluster.
    const Case cases[] = {
        {"no room at all", 0, false, false, true, 0},
        {"room for 512 bytes", 1, false, false, true, 184},
        {"room for 1,536 bytes", 3, false, false, true, 1533},
        {"room for 2,048 bytes", 4, false, false, false, 0},
        {"no room, but an old state to write over", 0, false, true, false, 0},
        {"write-protected: neither opened nor created", 4, true, false, true, 0},
    };
    // The state to write: every field its own value.
    const PimImage image = tools::pim_distinct();
    // The state is loaded by reading it from C:, which also removes that file. Every case below
    // writes this same pim_state to D:.
    put(image.bytes);
    ASSERT_FALSE(libtest::Disk::run([] { pim_read_state(); }).fatal());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::dos::DriveConfig d;
        d.sectors_per_cluster = 1;
        d.free_clusters = c.free_clusters;
        d.read_only = c.read_only;
        use_drive_d(d);
        if (c.file_before) put_on_d(tools::pim_new_game().bytes);
        const libtest::Outcome o = libtest::Disk::run([] { pim_write_state(); });
        EXPECT_EQ(pim_file.handle, -1);
        if (c.fatal) {
            EXPECT_EQ(o.code, -38);
            EXPECT_EQ(pim_file.position, c.failing_block);
            EXPECT_EQ(on_disk(), std::nullopt) << "no partial state";
            // The run above left nothing on the drive, so the child starts with the same free
            // space and fails in the same way.
            EXPECT_EQ(exit_of([] { pim_write_state(); }), kExit38);
            EXPECT_EQ(on_disk(), std::nullopt);
        } else {
            EXPECT_FALSE(o.fatal()) << o.code;
            EXPECT_EQ(on_disk(), image.bytes);
        }
        // C: is made current before D: goes. Clearing extra_drive_ afterwards keeps TearDown from
        // unmounting and removing it again.
        pc::dos::select_drive(2);
        pc::dos::unmount('D');
        std::filesystem::remove_all(*extra_drive_);
        extra_drive_.reset();
    }
    // A state on a write-protected drive cannot be opened for reading and
    // writing: -38 at the first read, and the file is left as it was.
    pc::dos::DriveConfig ro;
    ro.read_only = true;
    use_drive_d(ro);
    put_on_d(image.bytes);
    // Here the failure does not remove the file, unlike in the other tests, so the child below
    // finds it without its being written again.
    EXPECT_EQ(libtest::Disk::run([] { pim_read_state(); }).code, -38);
    EXPECT_EQ(pim_file.position, 0);
    EXPECT_EQ(on_disk(), image.bytes);
    EXPECT_EQ(exit_of([] { pim_read_state(); }), kExit38);
}

}  // namespace
