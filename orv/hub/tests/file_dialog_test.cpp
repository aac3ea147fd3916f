// The file dialog's pieces and the saved games on drive C (and A): the
// level digits and the level field's filter and cycle, the slot names,
// a save compared with the state file's bytes, loads of whole, short,
// missing and broken files, and the free-space rule at its edge, on a
// drive that is not there and on one that fills up while writing.
#include "orv/hub/file_dialog.h"

#include "orv/hub/tests/screen_fixture.h"
#include "orv/station/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class FileDialog : public hubtest::ScreenFixture {
protected:
    void TearDown() override {
        pc::dos::unmount('A');
        std::filesystem::remove_all(a_dir_);
        ScreenFixture::TearDown();
    }
    static std::vector<uint8_t> read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<uint8_t> encoded() const {
        std::vector<uint8_t> v(PIM_FILE_SIZE);
        pim_encode(pim_state, v.data());
        return v;
    }
    // Drive A on a folder of its own, with the free-space answer given.
    void mount_a(uint16_t spc, int32_t clusters, uint16_t bps, bool present = true) {
        pc::dos::unmount('A');
        std::filesystem::create_directories(a_dir_);
        pc::dos::DriveConfig c;
        c.folder = a_dir_;
        c.sectors_per_cluster = spc;
        c.free_clusters = clusters;
        c.bytes_per_sector = bps;
        c.present = present;
        std::string error;
        ASSERT_TRUE(pc::dos::mount('A', c, &error)) << error;
    }
    void SetUp() override {
        ScreenFixture::SetUp();
        a_dir_ = disk->path("") + "../a";
    }
    std::string a_dir_;
};

TEST_F(FileDialog, LevelDigitsFilterAndCycle) {
    static const int16_t kCodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    static const char kDigits[8] = {'1', '2', '3', '1', '4', '1', '5', '6'};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fdlg_level_digit(kCodes[i]), kDigits[i]) << i;
    for (int d = 0; d < 6; ++d) EXPECT_EQ(fdlg_level_digit(fdlg_level_codes[d]), char('1' + d));

    const struct {
        uint16_t key;
        bool kept;
    } keys[] = {{'0', false}, {'1', true},      {'4', true},  {'6', true},   {'7', false},  {'9', false},
                {'a', false}, {'Z', false},     {0x1C0D, true}, {0x0E08, true}, {0x4B00, true}};
    for (const auto& k : keys)
        EXPECT_EQ(fdlg_level_filter(fdlg_level_text, k.key), k.kept ? k.key : 0) << std::hex << k.key;

    fdlg_level_text[0] = '1';
    std::string seen;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(fdlg_level_cycle(), 0);
        seen += fdlg_level_text[0];
    }
    EXPECT_EQ(seen, "2345612");
    fdlg_level_text[0] = 'x';
    fdlg_level_cycle();
    EXPECT_EQ(fdlg_level_text[0], '1');
    EXPECT_EQ(fdlg_level_ok(), 1);
}

TEST_F(FileDialog, SaveWritesTheStateFilesBytes) {
    pim_state.capital = 123456;
    pim_state.level = 4;
    EXPECT_EQ(hub_save_file("ORV3"), 0);
    pim_write_state();
    const std::vector<uint8_t> inf = read(disk->path("ORV3.INF"));
    EXPECT_EQ(inf.size(), PIM_FILE_SIZE);
    EXPECT_EQ(inf, read(disk->path("PIM.PIM")));
    EXPECT_EQ(inf, encoded());
    EXPECT_FALSE(std::filesystem::exists(disk->path("ORVSAVE.$$$")));
    // A second save replaces the first.
    pim_state.capital = 7;
    EXPECT_EQ(hub_save_file("ORV3"), 0);
    EXPECT_EQ(read(disk->path("ORV3.INF")), encoded());
}

TEST_F(FileDialog, LoadWholeShortMissingAndBroken) {
    const PimState saved = pim_state;
    pim_state.capital = 999;
    pim_state.load_total = 77;
    pim_state.hold_count = 3;
    pim_state.level = 6;
    const std::vector<uint8_t> bytes = encoded();
    disk->put("GAME1.INF", bytes);
    pim_state = saved;
    EXPECT_EQ(hub_load_game("GAME1"), 1);
    EXPECT_EQ(pim_state.capital, 999);
    EXPECT_EQ(pim_state.level, 6);
    EXPECT_EQ(encoded(), bytes);

    // Short files: only the blocks covered whole (load_total 4 bytes,
    // capital 4, hold_count 2).
    const struct {
        size_t size;
        int32_t load_total, capital;
        int16_t hold_count;
    } shorts[] = {{0, 1, 2, 0}, {3, 1, 2, 0}, {4, 77, 2, 0}, {9, 77, 999, 0}, {10, 77, 999, 3}};
    for (const auto& c : shorts) {
        SCOPED_TRACE(c.size);
        disk->put("SHORT.INF", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(c.size)));
        pim_state = saved;
        pim_state.load_total = 1;
        pim_state.capital = 2;
        pim_state.hold_count = 0;
        EXPECT_EQ(hub_load_game("SHORT"), 1);
        EXPECT_EQ(pim_state.load_total, c.load_total);
        EXPECT_EQ(pim_state.capital, c.capital);
        EXPECT_EQ(pim_state.hold_count, c.hold_count);
        EXPECT_EQ(pim_state.level, saved.level);
    }

    pim_state = saved;
    EXPECT_EQ(hub_load_game("DURUVU_A"), 0);
    EXPECT_EQ(pim_state.capital, saved.capital);

    // A hold count the screens would index past the hold with.
    std::vector<uint8_t> broken = bytes;
    broken[8] = 50;
    disk->put("BROKEN.INF", broken);
    EXPECT_EQ(hub_load_game("BROKEN"), 0);
    EXPECT_EQ(pim_state.capital, saved.capital);
}

TEST_F(FileDialog, FreeSpaceEdgeAndMissingDrives) {
    // 4,000 bytes free is full; 4,008 is not.
    mount_a(1, 500, 8);
    EXPECT_EQ(hub_free_space("A:X.INF"), 4000);
    EXPECT_EQ(hub_free_space("a:X.INF"), 4000);
    disk->put("X.INF", {1, 2, 3});
    EXPECT_EQ(hub_save_file("A:X"), 1);
    EXPECT_EQ(hub_save_file("a:X"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(a_dir_));
    mount_a(1, 501, 8);
    EXPECT_EQ(hub_save_file("a:X"), 0);
    EXPECT_EQ(read(a_dir_ + "/X.INF"), encoded());
    EXPECT_EQ(read(disk->path("X.INF")), (std::vector<uint8_t>{1, 2, 3}));

    // No drive Q at all, and a drive A with no disk in it.
    EXPECT_EQ(hub_free_space("Q:X.INF"), -1);
    EXPECT_EQ(hub_save_file("Q:X"), 1);
    mount_a(1, 501, 8, false);
    EXPECT_EQ(hub_save_file("A:Y"), 1);
    // The current drive without a letter.
    EXPECT_GT(hub_free_space("X.INF"), 4000);
}

TEST_F(FileDialog, AFailedWriteKeepsTheOldGame) {
    // An old game marked read-only cannot be replaced, and a folder that
    // is not there cannot take the copy: the old game stays whole and
    // nothing is left behind either time.
    mount_a(1, 501, 8);
    {
        std::ofstream f(a_dir_ + "/OLD.INF", std::ios::binary);
        f << "old game";
    }
    ASSERT_EQ(pc::dos::set_attributes("A:OLD.INF", pc::dos::kAttrReadOnly), 0);
    EXPECT_EQ(hub_save_file("A:OLD"), 2);
    std::ifstream f(a_dir_ + "/OLD.INF", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "old game");
    EXPECT_FALSE(std::filesystem::exists(a_dir_ + "/ORVSAVE.$$$"));
    EXPECT_EQ(hub_save_file("A:NODIR\\OLD"), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(a_dir_), {}), 1);
}

}  // namespace

namespace {

// The dialog itself with input scripts, each run in a child.
class FileDialogRun : public FileDialog {
protected:
    struct Outcome {
        int16_t result;
        int16_t level;
        char name[64];
    };
    Outcome dialog(const std::string& script, const std::string& before = "ZOZORA", int16_t level = 0,
                   const std::vector<std::string>& files = {}) {
        auto* out = stationtest::shared_record<Outcome>();
        memset(out, 0, sizeof *out);
        // The panel and its buttons zoom open first.
        const int status = run("wait 5s\n" + script, [&] {
            hub_pointer_sprite = pointer_sprite;
            for (const std::string& f : files) disk->put(f, std::vector<uint8_t>(PIM_FILE_SIZE, 0));
            snprintf(fdlg_name, sizeof fdlg_name, "%s", before.c_str());
            pim_state.level = level;
            const int16_t blocks = int16_t(mem_heaps[0].count), surfaces = gx_surface_count;
            out->result = fdlg_run();
            check(mem_heaps[0].count == uint16_t(blocks), "blocks left");
            check(gx_surface_count == surfaces, "surfaces left");
            for (int16_t n = 0; n < UI_SAVE_SLOTS; ++n)
                check(ui_save_slots[n].picture == nullptr, "slot " + std::to_string(n));
            out->level = pim_state.level;
            memcpy(out->name, fdlg_name, sizeof out->name);
        });
        EXPECT_EQ(status, -1) << report_->failure;
        EXPECT_EQ(report_->failure[0], 0) << report_->failure;
        Outcome o = *out;
        stationtest::free_shared_record(out);
        return o;
    }
    static std::string at(int x, int y) {
        return "mouse move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 150ms\nmouse click left\nwait 700ms\n";
    }
};

constexpr int kNewX = 150, kNewY = 50, kLoadY = 66, kSaveY = 83, kQuitY = 100, kCancelY = 124;

TEST_F(FileDialogRun, CancelPutsBackTheName) {
    const auto o = dialog("type \"ABC\"\nwait 300ms\n" + at(kNewX, kCancelY));
    EXPECT_EQ(o.result, FDLG_CANCEL);
    EXPECT_STREQ(o.name, "ZOZORA");
}

TEST_F(FileDialogRun, QuitAnswersThree) {
    const auto o = dialog(at(kNewX, kQuitY));
    EXPECT_EQ(o.result, FDLG_QUIT);
}

TEST_F(FileDialogRun, SaveIntoATypedSlot) {
    const auto o = dialog(at(kNewX, kSaveY) + "type \"ORV3\\n\"\nwait 500ms\n");
    EXPECT_EQ(o.result, FDLG_SAVE);
    EXPECT_STREQ(o.name, "ORV3");
}

TEST_F(FileDialogRun, LevelFieldRefusesAndTakesDigits) {
    // '0', '7', '9' and a letter refused; 4 gives level code 4.
    auto o = dialog(at(kNewX, kNewY) + "press Backspace\ntype \"079q4\\n\"\nwait 500ms\n");
    EXPECT_EQ(o.result, FDLG_NEW);
    EXPECT_EQ(o.level, 4);
    // From level code 2 (digit 3) the left part cycles 4, 5, 6, 1, 2 and
    // the confirm zone takes it: level code 1.
    std::string clicks;
    for (int i = 0; i < 5; ++i) clicks += at(50, 155);
    o = dialog(at(kNewX, kNewY) + clicks + at(100, 150), "ZOZORA", 2);
    EXPECT_EQ(o.result, FDLG_NEW);
    EXPECT_EQ(o.level, 1);
}

TEST_F(FileDialogRun, LoadOnlyAFileThatOpens) {
    // No saved game: the list holds DURUVU_A, which does not open; the
    // dialog stays (with that name) until quit.
    auto o = dialog(at(kNewX, kLoadY) + at(200, 61) + "press Enter\nwait 500ms\n" + at(kNewX, kQuitY));
    EXPECT_EQ(o.result, FDLG_QUIT);
    EXPECT_STREQ(o.name, "DURUVU_A");
    o = dialog(at(kNewX, kLoadY) + at(200, 61) + "press Enter\nwait 500ms\n", "ZOZORA", 0, {"GAME1.INF"});
    EXPECT_EQ(o.result, FDLG_LOAD);
    EXPECT_STREQ(o.name, "GAME1");
}

}  // namespace
