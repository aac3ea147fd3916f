// Volume sets and disk swapping: the disk map, the insert-disk prompt and
// its three-phase wait on real input from a script, the move to the
// sibling disk directory, and the system errors of the module.
#include "file_fixture.h"

#include "pc/io/script.h"

#include <fstream>

namespace {

using namespace v32test;
using tools::VolumeSpec;

constexpr int8_t kPositions[4] = {0, 1, 2, 3};
constexpr uint64_t kMs = 1'000'000'000ull;

struct PromptLog {
    int boxes = 0, saves = 0, restores = 0;
    std::string line1, line2;
    void (*on_box)(int) = nullptr;
};
PromptLog prompt_log;

void log_save(void* block, int16_t x, int16_t y, int16_t w, int16_t h) {
    ++prompt_log.saves;
    swap_prompt_default.save(block, x, y, w, h);
}
void log_box(const char* a, const char* b) {
    ++prompt_log.boxes;
    prompt_log.line1 = a;
    prompt_log.line2 = b;
    swap_prompt_default.box(a, b);
    if (prompt_log.on_box) prompt_log.on_box(prompt_log.boxes);
}
void log_restore(const void* block, int16_t x, int16_t y, int16_t w, int16_t h) {
    ++prompt_log.restores;
    swap_prompt_default.restore(block, x, y, w, h);
}

// A copy of the game on the hard disk in directories named after the
// disks: VOLUME.RMF lists D1.VOL (disk 1) and D2.VOL (disk 2); the program
// runs in V32DISK1, where D2.VOL is not.
class DiskSet : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        VolumeSpec d1{"D1.VOL", {{"A.DAT", tools::bytes_of("on disk one"), {}}}, {}};
        VolumeSpec d2{"D2.VOL", {{"B.DAT", tools::bytes_of("on disk two"), {}}}, {}};
        volumes("GAME/V32DISK1", "VOLUME.RMF", kPositions, {d1, d2});
        fs::create_directories(root / "GAME/V32DISK2");
        fs::rename(root / "GAME/V32DISK1/D2.VOL", root / "GAME/V32DISK2/D2.VOL");
        put("GAME/V32DISK1/VOL1.MAP", tools::disk_map({0, 1, 2}));
        ASSERT_EQ(pc::dos::chdir("C:\\GAME\\V32DISK1"), 0);
        prompt_log = PromptLog{};
        swap_prompt_draw = SwapPromptDraw{log_save, log_box, log_restore};
    }
    void prompts_on() {
        vol_display_ready = 1;
        disk_prompts_enabled = 1;
        kb_install(0);
        ms_init();
    }
    static void start_script(const std::string& s) {
        std::string error;
        ASSERT_TRUE(pc::script_start(s, "prompt", &error)) << error;
        pc::sti();
    }
    static std::string cwd() {
        std::string d;
        pc::dos::getcwd(0, &d);
        return d;
    }
};

TEST_F(DiskSet, TheVolumeSetsDiskMap) {
    put("GAME/V32DISK1/VOL2.MAP", tools::Bytes(20, 3));
    put("GAME/V32DISK1/VOL3.MAP", tools::disk_map({0, 4}));
    for (auto& b : swap_disk_map) b = 9;
    swap_select_volume(2);
    EXPECT_EQ(swap_current_set, 2);
    for (int i = 0; i < SWAP_MAP_BYTES; ++i) EXPECT_EQ(swap_disk_map[i], 3) << "at most 14 bytes, " << i;
    swap_select_volume(3);
    EXPECT_EQ(swap_disk_map[1], 4);
    EXPECT_EQ(swap_disk_map[2], 3) << "past a short map's end the bytes stay";
    // The same set again reads nothing.
    fs::remove(root / "GAME/V32DISK1/VOL3.MAP");
    EXPECT_EQ(exit_status([] { swap_select_volume(3); }), -1);
}

TEST_F(DiskSet, TheSetsAddedMapAndTheProbe) {
    volumes("GAME/V32DISK1", "CMP1.RMF", kPositions, {{"C1.VOL", {{"M.DAT", tools::bytes_of("m"), {}}}, {}}});
    vol_log_toggle();
    swap_select_volume(1);
    vol_log_toggle();
    EXPECT_EQ(host("GAME/PSFILES.LOG"), tools::bytes_of("my_fopen(\"vmcode.ovl\",\"rb\")\r\n"));
    EXPECT_EQ(vol_total, 3);
    EXPECT_EQ(open_and_read("M.DAT"), "m");
}

TEST_F(DiskSet, RunningFromDiskDirectoriesIsAskedOnce) {
    struct Case {
        const char* dir;
        int16_t answer;
    } cases[] = {{"C:\\GAME\\V32DISK1", 1}, {"C:\\GAME", 0}, {"c:\\game\\v32disk2", 1}};
    for (const Case& c : cases) {
        swap_from_disks = -1;
        ASSERT_EQ(pc::dos::chdir(c.dir), 0);
        EXPECT_EQ(swap_running_from_disks(), c.answer) << c.dir;
        ASSERT_EQ(pc::dos::chdir(c.answer ? "C:\\GAME" : "C:\\GAME\\V32DISK1"), 0);
        EXPECT_EQ(swap_running_from_disks(), c.answer) << "the first answer stays, " << c.dir;
    }
}

TEST_F(DiskSet, APromptEndsOnlyOnReleasePressRelease) {
    struct Case {
        const char* label;
        const char* profile;
        const char* script;
        uint64_t earliest_ms;
    } cases[] = {
        {"a mouse button held at the start", "at386",
         "mouse button left down\nwait 300ms\nmouse button left up\nwait 300ms\n"
         "mouse button left down\nwait 300ms\nmouse button left up\n",
         900},
        {"a key held at the start", "at386",
         "key down Space\nwait 300ms\nkey up Space\nwait 300ms\npress Space\n", 600},
        {"a stick button held at the start", "joystick",
         "joystick 128 128 2\nwait 300ms\njoystick 128 128\nwait 300ms\njoystick 128 128 1\n"
         "wait 300ms\njoystick 128 128\n",
         900},
    };
    for (const Case& c : cases) {
        restart(c.profile);
        prompt_log = PromptLog{};
        swap_prompt_draw = SwapPromptDraw{log_save, log_box, log_restore};
        ASSERT_EQ(pc::dos::chdir("C:\\GAME\\V32DISK1"), 0);
        swap_select_volume(1);
        prompts_on();
        stick_calibrate();
        start_script(c.script);
        // The button or key is down before the prompt comes.
        uint64_t bound = pc::now_ps() + 100 * kMs;
        while (!ms_button(0) && !kb_queue_count && !stick_button(1) && pc::now_ps() < bound) pc::idle();
        uint64_t t0 = pc::now_ps();
        EXPECT_EQ(open_and_read("B.DAT"), "on disk two") << c.label;
        uint64_t took = (pc::now_ps() - t0) / kMs;
        EXPECT_GE(took, c.earliest_ms - 20) << c.label;
        EXPECT_LT(took, c.earliest_ms + 200) << c.label;
        EXPECT_EQ(prompt_log.boxes, 1) << c.label;
        EXPECT_EQ(prompt_log.line1, "Please Insert V32 Disk 2.") << c.label;
        EXPECT_EQ(prompt_log.line2, "Press a key when ready...") << c.label;
        EXPECT_EQ(prompt_log.saves, 1) << c.label;
        EXPECT_EQ(prompt_log.restores, 1) << c.label;
        EXPECT_EQ(cwd(), "GAME\\V32DISK2") << c.label;
        while (!pc::script_ended()) pc::idle();
        kb_remove();
        ms_shutdown();
    }
}

TEST_F(DiskSet, AMissingSiblingDirectoryPromptsAgain) {
    fs::rename(root / "GAME/V32DISK2", root / "GAME/LATER");
    swap_select_volume(1);
    prompts_on();
    prompt_log.on_box = [](int n) {
        // The disk directory turns up while the second prompt is shown.
        if (n == 2) fs::rename(fs::path(getenv("V32_TEST_ROOT")) / "GAME/LATER",
                               fs::path(getenv("V32_TEST_ROOT")) / "GAME/V32DISK2");
    };
    setenv("V32_TEST_ROOT", root.c_str(), 1);
    start_script("wait 100ms\npress Space\nwait 100ms\npress Space\nwait 100ms\npress Space\n");
    EXPECT_EQ(open_and_read("B.DAT"), "on disk two");
    EXPECT_EQ(prompt_log.boxes, 2);
    EXPECT_EQ(cwd(), "GAME\\V32DISK2");
    unsetenv("V32_TEST_ROOT");
}

TEST_F(DiskSet, ThePromptsBoxOverTheScreenPutBack) {
    struct Case {
        const char* label;
        bool memory_short;
    } cases[] = {{"with its save block", false}, {"without room for the save block", true}};
    for (const Case& c : cases) {
        restart();
        swap_prompt_draw = SwapPromptDraw{log_save, log_box, log_restore};
        pc::Regs r;
        r.ax = 0x0013;
        pc::int86(0x10, r);
        for (uint32_t i = 0; i < 64000; ++i) pc::pokeb(0xA0000u + i, uint8_t(i * 13u));
        uint16_t hog = 0, largest = 0;
        if (c.memory_short) {
            ASSERT_EQ(pc::dos::allocate(pc::dos::largest_block(), &hog, &largest), 0);
        }
        prompt_log = PromptLog{};
        static uint8_t box_corner, shadow_corner;
        prompt_log.on_box = [](int) {
            box_corner = pc::peekb(0xA0000u + 90 * 320 + 80);
            shadow_corner = pc::peekb(0xA0000u + 113 * 320 + 243);
        };
        kb_install(0);
        start_script("wait 100ms\npress Space\n");
        swap_prompt();
        EXPECT_EQ(prompt_log.boxes, 1) << c.label;
        EXPECT_EQ(box_corner, 7) << c.label;
        EXPECT_EQ(shadow_corner, 1) << c.label;
        EXPECT_EQ(prompt_log.saves, c.memory_short ? 0 : 1) << c.label;
        EXPECT_EQ(prompt_log.restores, c.memory_short ? 0 : 1) << c.label;
        EXPECT_EQ(pc::peekb(0xA0000u + 90 * 320 + 80), c.memory_short ? 7 : uint8_t((90 * 320 + 80) * 13u))
            << c.label;
        if (hog) pc::dos::release(hog);
        while (!pc::script_ended()) pc::idle();
        kb_remove();
    }
}

TEST_F(DiskSet, SystemErrorsOfTheModule) {
    struct Case {
        const char* label;
        void (*run)();
        const char* line;
    } cases[] = {
        {"no disk map", [] { swap_select_volume(3); }, "SWAP:121 (VOL3.MAP)"},
        {"a volume on no disk",
         [] {
             swap_select_volume(1);
             swap_disk_map[2] = 0x80;
             vol_display_ready = 1;
             disk_prompts_enabled = 1;
             my_fopen("B.DAT", "rb");
         },
         "SWAP:163 (D2.VOL)"},
        {"a missing volume before the display is set up",
         [] {
             swap_select_volume(1);
             disk_prompts_enabled = 1;
             my_fopen("B.DAT", "rb");
         },
         "VOL:0 (D2.VOL)"},
        {"a missing volume before the prompts are enabled",
         [] {
             swap_select_volume(1);
             vol_display_ready = 1;
             my_fopen("B.DAT", "rb");
         },
         "VOL:0 (D2.VOL)"},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_EQ(exit_status(c.run), 0) << c.label;
        std::string screen = screen_text();
        EXPECT_EQ(screen,
                  "A system error has occured.  Please write down the\n"
                  "following data and contact Sovrel Customer Support:\n" +
                      std::string(c.line) + "\n")
            << c.label;
    }
}

}  // namespace
