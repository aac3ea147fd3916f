// Volume sets and disk swapping: the disk map, the insert-disk prompt and
// its three-phase wait on real input from a script, the move to the
// sibling disk directory, and the system errors of the module.
#include "game_fixture.h"

#include "prompt_hashes.h"
#include "v32sim/engine/font.h"
#include "pc/core/cpu.h"
#include "pc/io/script.h"
#include "pc/video/render.h"

#include <cstring>
#include <fstream>
#include <memory>

namespace {

using namespace v32test;
using tools::VolumeSpec;

constexpr int8_t kPositions[4] = {0, 1, 2, 3};
// One millisecond in the picoseconds that pc::now_ps() counts.
constexpr uint64_t kMs = 1'000'000'000ull;

// Hashes the rendered frame and not the raw video memory. The frame buffer is made once and used
// again by later calls.
uint64_t screen_hash() {
    static auto frame = std::make_unique<pc::FrameBuffer>();
    pc::render_now(*frame);
    return pc::frame_hash(*frame);
}

// Prompts drawn so far: the box's top row, a span of colour 7 from (80, 90)
// 160 wide, in the recording driver's log.
int prompts_logged() {
    static const char kBoxRow[] = "10 80 160 7 7 A708:0000\n";
    int n = 0;
    // Steps past each match by its length without the closing zero byte. The count runs from the
    // last vd_record_clear(), so it only grows while a test waits.
    for (const char* p = vd_record_log; (p = std::strstr(p, kBoxRow)); p += sizeof kBoxRow - 1) ++n;
    return n;
}

// What the timer's user hook sees while the program waits: each new
// prompt, the first one's screen and frame hash.
struct PromptWatch {
    // The number of prompts already seen; user_tick() acts only when the log shows more.
    int boxes = 0;
    std::vector<uint8_t> screen;  // the first prompt as first seen
    uint64_t hash = 0;            // its frame hash
    // Called with the prompt's number, from inside the timer interrupt, so a test can change
    // something while the program is still waiting.
    void (*on_box)(int) = nullptr;
};
PromptWatch watch;
pc::FarPtr old_user_tick;

// Runs on each timer tick while the program is busy in the prompt's wait, where the test itself
// has no control. The first prompt's screen is copied here because it may be gone once the wait
// ends. The old handler is called last on every tick, whether or not a prompt was new.
void user_tick(pc::Regs& r) {
    const int n = prompts_logged();
    if (n > watch.boxes) {
        watch.boxes = n;
        if (n == 1) {
            const uint8_t* s = pc::mem_at(0xA0000u);
            watch.screen.assign(s, s + 64000);
            watch.hash = screen_hash();
        }
        if (watch.on_box) watch.on_box(n);
    }
    pc::chain(old_user_tick, r);
}

// The text at (x, y) read back in the 6x6 font: each 6 x 6 cell is the
// character whose glyph it shows, colour 1 on the box's 7.
std::string read_text(const std::vector<uint8_t>& screen, int x, int y, int n) {
    // The font is parsed on the first call only.
    static tools::FontPicture font;
    if (font.glyphs.empty()) {
        std::string error;
        EXPECT_TRUE(tools::parse_font_picture(tools::start_up_font_picture("6x6.fnt"), &font, &error)) << error;
    }
    std::string out;
    for (int k = 0; k < n; ++k) {
        // Stays '?' when no glyph fits, so one wrong pixel shows up as a '?' or another character
        // in the compared text.
        char found = '?';
        for (size_t g = 0; g < font.glyphs.size() && found == '?'; ++g) {
            bool same = true;
            for (int r = 0; r < 6 && same; ++r)
                for (int c = 0; c < 6 && same; ++c) {
                    const uint8_t v = screen[size_t((y + r) * 320 + x + 6 * k + c)];
                    // Every pixel of the cell must fit: 1 where the glyph has '#', and 7
                    // elsewhere. A picture showing through the box would spoil the match.
                    same = (font.glyphs[g][size_t(r)][size_t(c)] == '#') ? v == 1 : v == 7;
                }
            if (same) found = char(font.first + g);
        }
        out += found;
    }
    return out;
}

// A copy of the game on the hard disk in directories named after the
// disks: VOLUME.RMF lists D1.VOL (disk 1) and D2.VOL (disk 2); the program
// runs in V32DISK1, where D2.VOL is not.
class DiskSet : public GameVideoTest {
protected:
    void SetUp() override {
        GameVideoTest::SetUp();
        VolumeSpec d1{"D1.VOL", {{"A.DAT", tools::bytes_of("on disk one"), {}}}, {}};
        VolumeSpec d2{"D2.VOL", {{"B.DAT", tools::bytes_of("on disk two"), {}}}, {}};
        volumes("GAME/V32DISK1", "VOLUME.RMF", kPositions, {d1, d2});
        fs::create_directories(root / "GAME/V32DISK2");
        // Both volumes are built in V32DISK1 and D2.VOL is then moved, so VOLUME.RMF still lists a
        // file that the current directory lacks.
        fs::rename(root / "GAME/V32DISK1/D2.VOL", root / "GAME/V32DISK2/D2.VOL");
        // The map is indexed by volume number: entry 1 puts D1.VOL on disk 1, and entry 2 puts
        // D2.VOL on disk 2.
        put("GAME/V32DISK1/VOL1.MAP", tools::disk_map({0, 1, 2}));
        ASSERT_EQ(pc::dos::chdir("C:\\GAME\\V32DISK1"), 0);
        watch = PromptWatch{};
    }
    void TearDown() override {
        // A null old_user_tick means the hook was never set. Otherwise the vector is put back
        // before the base takes the machine down.
        if (!(old_user_tick == pc::FarPtr())) pc::set_vector(0x1C, old_user_tick);
        old_user_tick = pc::FarPtr();
        GameVideoTest::TearDown();
    }
    // What the program has by the time the prompts are enabled: the video
    // through the recording driver and the start-up fonts, here in the
    // disk's directory; and the watch on the timer's user hook.
    void video_and_fonts() {
        put("GAME/V32DISK1/vmcode.ovl", tools::vmcode_file({{"VGA:", "recorder"}}));
        for (const auto& [name, bytes] : tools::start_up_fonts()) put("GAME/V32DISK1/" + name, bytes);
        ASSERT_EQ(gr_video_init(8, 0, "vmcode.ovl"), 8);
        ASSERT_EQ(font_load_all(), 1);
        // The old handler is saved before the new one goes in, since user_tick() passes every tick
        // on to it.
        old_user_tick = pc::get_vector(0x1C);
        pc::set_vector(0x1C, pc::make_stub(user_tick));
        watch = PromptWatch{};
        // Cleared last, so the log holds no calls from the video set-up when a test starts
        // counting.
        vd_record_clear();
    }
    void prompts_on() {
        // Both flags are needed. With either one clear, a missing volume ends in a system error
        // instead of a prompt, as the last test shows.
        vol_display_ready = 1;
        disk_prompts_enabled = 1;
        kb_install(0);
        ms_init();
    }
    static void start_script(const std::string& s) {
        std::string error;
        ASSERT_TRUE(pc::script_start(s, "prompt", &error)) << error;
        // Interrupts must be on for the scripted input and the timer hook to reach the program.
        pc::sti();
    }
    static std::string cwd() {
        std::string d;
        pc::dos::getcwd(0, &d);
        return d;
    }
    // Calls of the recording driver that begin so.
    static int logged(const std::string& head) {
        int n = 0;
        // rfind() from position 0 matches at the start of the line only.
        for (const std::string& l : log_lines()) n += l.rfind(head, 0) == 0;
        return n;
    }
};

TEST_F(DiskSet, TheVolumeSetsDiskMap) {
    // Twenty bytes, more than the map holds, to show that reading stops at the map's size.
    put("GAME/V32DISK1/VOL2.MAP", tools::Bytes(20, 3));
    put("GAME/V32DISK1/VOL3.MAP", tools::disk_map({0, 4}));
    // A value that none of the map files contains, so every byte that was loaded can be told from
    // one that was not.
    for (auto& b : swap_disk_map) b = 9;
    swap_select_volume(2);
    EXPECT_EQ(swap_current_set, 2);
    for (int i = 0; i < SWAP_MAP_BYTES; ++i) EXPECT_EQ(swap_disk_map[i], 3) << "at most 14 bytes, " << i;
    swap_select_volume(3);
    EXPECT_EQ(swap_disk_map[1], 4);
    EXPECT_EQ(swap_disk_map[2], 3) << "past a short map's end the bytes stay";
    // The same set again reads nothing.
    fs::remove(root / "GAME/V32DISK1/VOL3.MAP");
    // With the file gone, a second read would end the program with a system error; -1 here means
    // that it did not exit.
    EXPECT_EQ(exit_status([] { swap_select_volume(3); }), -1);
}

TEST_F(DiskSet, TheSetsAddedMapAndTheProbe) {
    volumes("GAME/V32DISK1", "CMP1.RMF", kPositions, {{"C1.VOL", {{"M.DAT", tools::bytes_of("m"), {}}}, {}}});
    // Logging is on only during the volume selection, so the log shows exactly what that call
    // opened through my_fopen().
    vol_log_toggle();
    swap_select_volume(1);
    vol_log_toggle();
    EXPECT_EQ(host("GAME/PSFILES.LOG"), tools::bytes_of("my_fopen(\"vmcode.ovl\",\"rb\")\r\n"));
    // The two volumes of VOLUME.RMF and the one that CMP1.RMF adds.
    EXPECT_EQ(vol_total, 3);
    EXPECT_EQ(open_and_read("M.DAT"), "m");
}

TEST_F(DiskSet, RunningFromDiskDirectoriesIsAskedOnce) {
    struct Case {
        const char* dir;
        int16_t answer;
    } cases[] = {{"C:\\GAME\\V32DISK1", 1}, {"C:\\GAME", 0}, {"c:\\game\\v32disk2", 1}};
    for (const Case& c : cases) {
        // -1 marks the question as not yet asked; any other value would be returned as the stored
        // answer.
        swap_from_disks = -1;
        ASSERT_EQ(pc::dos::chdir(c.dir), 0);
        EXPECT_EQ(swap_running_from_disks(), c.answer) << c.dir;
        // Moves to a directory that would give the opposite answer, so the second check can only
        // pass on the stored one.
        ASSERT_EQ(pc::dos::chdir(c.answer ? "C:\\GAME" : "C:\\GAME\\V32DISK1"), 0);
        EXPECT_EQ(swap_running_from_disks(), c.answer) << "the first answer stays, " << c.dir;
    }
}

TEST_F(DiskSet, APromptEndsOnlyOnReleasePressRelease) {
    // earliest_ms is when the last release comes. For the mouse, the held button goes up at 300, a
    // new press comes at 600 and its release at 900. Letting go of the held button must not end
    // the prompt, and neither must the new press by itself. The key case ends at 600, since press
    // Space follows there at once.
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
        SCOPED_TRACE(c.label);
        // The vector of the case before is put back before the machine restarts and
        // video_and_fonts() hooks it again.
        if (!(old_user_tick == pc::FarPtr())) pc::set_vector(0x1C, old_user_tick);
        restart(c.profile);
        forget_fonts();
        reset_video();
        ASSERT_EQ(pc::dos::chdir("C:\\GAME\\V32DISK1"), 0);
        video_and_fonts();
        swap_select_volume(1);
        prompts_on();
        // Done before the script starts, while the stick is still centred and no button is down.
        stick_calibrate();
        start_script(c.script);
        // The button or key is down before the prompt comes.
        uint64_t bound = pc::now_ps() + 100 * kMs;
        while (!ms_button(0) && !kb_queue_count && !stick_button(1) && pc::now_ps() < bound) pc::idle();
        uint64_t t0 = pc::now_ps();
        // B.DAT is in D2.VOL, so opening it brings up the prompt. The call returns only after the
        // wait and the move to the other directory.
        EXPECT_EQ(open_and_read("B.DAT"), "on disk two");
        uint64_t took = (pc::now_ps() - t0) / kMs;
        // The clock starts a little after the button went down, so the call may take slightly less
        // than the script's own time; 20 ms are allowed for that.
        EXPECT_GE(took, c.earliest_ms - 20);
        EXPECT_LT(took, c.earliest_ms + 200);
        EXPECT_EQ(watch.boxes, 1);
        // Must hold before read_text() indexes into the copy.
        ASSERT_EQ(watch.screen.size(), 64000u);
        EXPECT_EQ(read_text(watch.screen, 85, 94, 25), "Please Insert V32 Disk 2.");
        EXPECT_EQ(read_text(watch.screen, 85, 100, 25), "Press a key when ready...");
        EXPECT_EQ(logged("5 80 90 168 25 "), 1) << "the rectangle saved";
        EXPECT_EQ(logged("7 80 90 168 25 "), 1) << "and put back";
        EXPECT_EQ(cwd(), "GAME\\V32DISK2");
        while (!pc::script_ended()) pc::idle();
        kb_remove();
        ms_shutdown();
        free_fonts();
    }
}

TEST_F(DiskSet, AMissingSiblingDirectoryPromptsAgain) {
    // With the directory renamed, the first answer to the prompt leads nowhere and the program has
    // to ask again.
    fs::rename(root / "GAME/V32DISK2", root / "GAME/LATER");
    video_and_fonts();
    swap_select_volume(1);
    prompts_on();
    // A lambda without captures cannot reach the fixture's root, so the path is passed through an
    // environment variable.
    watch.on_box = [](int n) {
        // The disk directory turns up while the second prompt is shown.
        if (n == 2) fs::rename(fs::path(getenv("V32_TEST_ROOT")) / "GAME/LATER",
                               fs::path(getenv("V32_TEST_ROOT")) / "GAME/V32DISK2");
    };
    setenv("V32_TEST_ROOT", root.c_str(), 1);
    start_script("wait 100ms\npress Space\nwait 100ms\npress Space\nwait 100ms\npress Space\n");
    EXPECT_EQ(open_and_read("B.DAT"), "on disk two");
    EXPECT_EQ(watch.boxes, 2);
    // Each prompt saves the rectangle anew.
    EXPECT_EQ(logged("5 80 90 168 25 "), 2);
    EXPECT_EQ(cwd(), "GAME\\V32DISK2");
    unsetenv("V32_TEST_ROOT");
}

TEST_F(DiskSet, ThePromptIsDrawnOverAPictureAndThePictureComesBack) {
    struct Case {
        const char* label;
        bool memory_short;
    } cases[] = {{"with its save block", false}, {"without room for the save block", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!(old_user_tick == pc::FarPtr())) pc::set_vector(0x1C, old_user_tick);
        restart();
        forget_fonts();
        reset_video();
        ASSERT_EQ(pc::dos::chdir("C:\\GAME\\V32DISK1"), 0);
        video_and_fonts();
        // Neighbouring pixels differ, so a rectangle put back in the wrong place or only in part
        // would change the frame hash.
        for (uint32_t i = 0; i < 64000; ++i) pc::pokeb(0xA0000u + i, uint8_t(i * 13u));
        const uint64_t before = screen_hash();
        uint16_t hog = 0, largest = 0;
        if (c.memory_short) {
            // Takes the largest free block, leaving the prompt too little memory for its save
            // block.
            ASSERT_EQ(pc::dos::allocate(pc::dos::largest_block(), &hog, &largest), 0);
        }
        kb_install(0);
        start_script("wait 100ms\npress Space\n");
        // Position 23 is the digit in "Please Insert V32 Disk 3."; swap_prompt() is called
        // directly here, so the test writes the disk number itself.
        swap_prompt_text[23] = '3';
        swap_prompt();
        EXPECT_EQ(watch.boxes, 1);
        // The same hash is expected in both cases: running short of memory must not change how the
        // prompt looks.
        EXPECT_EQ(watch.hash, std::strtoull(kPromptFrameHash, nullptr, 16))
            << "the prompt's frame: " << std::hex << watch.hash;
        EXPECT_EQ(read_text(watch.screen, 85, 94, 25), "Please Insert V32 Disk 3.");
        EXPECT_EQ(logged("5 80 90 168 25 "), c.memory_short ? 0 : 1);
        EXPECT_EQ(logged("7 80 90 168 25 "), c.memory_short ? 0 : 1);
        if (c.memory_short) {
            // Without a saved copy the box stays on the screen, so the frame after the wait is the
            // same as during it.
            EXPECT_EQ(screen_hash(), watch.hash) << "nothing to put back";
        } else {
            EXPECT_EQ(screen_hash(), before) << "the picture back";
        }
        if (hog) pc::dos::release(hog);
        while (!pc::script_ended()) pc::idle();
        kb_remove();
        free_fonts();
    }
}

TEST_F(DiskSet, SystemErrorsOfTheModule) {
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas capture nothing and set globals instead. The
        // third case needs vol_display_ready clear although the second sets it, so what a case
        // changes must not outlast its exit_status() run.
        void (*run)();
        const char* line;
    } cases[] = {
        {"no disk map", [] { swap_select_volume(3); }, "SWAP:121 (VOL3.MAP)"},
        {"a volume on no disk",
         [] {
             swap_select_volume(1);
             // Entry 2 belongs to D2.VOL. The value 0x80 marks it as being on no disk, so there is
             // nothing to ask for and the error comes at once.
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
        // The whole text screen is compared below, so nothing from the previous case may be left
        // on it.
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
