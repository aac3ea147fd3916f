// The preference and exchange files byte for byte, the result files the
// debriefing ends with and their failures, and the system-error handler.
#include "game_fixture.h"

#include <cstring>

namespace {

using namespace v32test;
using tools::Bytes;

// The object's memory as it lies, so a comparison covers every byte of the record, and each
// record's in-memory size must equal its size on disk.
template <class T>
Bytes raw(const T& r) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return Bytes(p, p + sizeof r);
}

// Compared with the whole screen text, so each character and both line ends count; a test appends
// the module, line and file name that follow.
const char* const kErrorHead =
    "A system error has occured.  Please write down the\n"
    "following data and contact Sovrel Customer Support:\n";

TEST_F(GameFileTest, ControlPrefsAndSimInAreReadWhole) {
    struct Case {
        const char* label;
        Bytes control, simin;
    } cases[] = {
        {"whole files", {1, 5, 3, 1, 0, 1, 1}, bytes_n(51, 9)},
        {"short files keep zeros", {2, 8}, {7, 0, 3}},
        {"longer files give their records only", Bytes(20, 4), bytes_n(80, 1)},
        {"empty files", {}, {}},
    };
    // Both records are zeroed first, so the zeros expected past the end of a short file can't be
    // left over from the case before. The resize gives the expected bytes for both directions: {2,
    // 8} becomes 2, 8 and five zeros, and twenty 4s are cut to seven.
    for (const Case& c : cases) {
        control_prefs = ControlPrefs{};
        sim_in = SimInRecord{};
        put("GAME/CONTROL.PRF", c.control);
        put("GAME/SIM.IN", c.simin);
        main_read_control_prefs();
        main_read_sim_in();
        Bytes want_c = c.control, want_s = c.simin;
        want_c.resize(7);
        want_s.resize(51);
        EXPECT_EQ(raw(control_prefs), want_c) << c.label;
        EXPECT_EQ(raw(sim_in), want_s) << c.label;
    }
    // The fields at their places.
    SimInRecord in{};
    in.play_mode = 2;
    in.mission = 3;
    in.level = 1;
    in.invulnerable = 1;
    in.campaign_flags[24] = 1;
    in.skip_briefing = 1;
    // Unlike values at known offsets pin the layout: flag 24 at byte 49 puts the first campaign
    // flag at 25, and skip_briefing is the last byte, 50.
    Bytes file = tools::sim_in_file(in);
    EXPECT_EQ(file.size(), 51u);
    EXPECT_EQ(file[0], 2);
    EXPECT_EQ(file[2], 3);
    EXPECT_EQ(file[6], 1);
    EXPECT_EQ(file[8], 1);
    EXPECT_EQ(file[49], 1);
    EXPECT_EQ(file[50], 1);
    put("GAME/SIM.IN", file);
    main_read_sim_in();
    EXPECT_EQ(int(sim_in.mission), 3);
    EXPECT_EQ(int(sim_in.campaign_flags[24]), 1);
    EXPECT_EQ(int(sim_in.skip_briefing), 1);
}

TEST_F(GameFileTest, ResultFilesWithoutText) {
    // The read matters: the log below shows CONTROL.PRF reopened with "wb", which empties it, so
    // the 2, 5, 3 expected back at its start can only come from the record in memory.
    put("GAME/CONTROL.PRF", Bytes{2, 5, 3, 1, 1, 0, 0});
    main_read_control_prefs();
    sim_out.score = 12345;
    sim_out.result = 1;
    sim_out.kills[7] = 0x0102;
    sim_out.campaign_flags[0] = 1;
    // Switched on only around the write, after the prefs were read, so the log holds the two opens
    // for writing and shows SIM.OUT going first.
    vol_log_toggle();
    snario_write_results(0, 1, 1);
    vol_log_toggle();
    Bytes out = host("GAME/SIM.OUT");
    ASSERT_EQ(out.size(), 50u);
    // Words are stored low byte first: 12345 is 0x3039, giving 0x39 then 0x30, and kills[7] =
    // 0x0102 gives 0x02 then 0x01.
    EXPECT_EQ(out[0], 0x39);
    EXPECT_EQ(out[1], 0x30);
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[20], 0x02);
    EXPECT_EQ(out[21], 0x01);
    EXPECT_EQ(out[22], 0);
    EXPECT_EQ(out[23], 0);
    EXPECT_EQ(out[24], 0);
    EXPECT_EQ(out[25], 1);
    EXPECT_EQ(host("GAME/CONTROL.PRF"), (Bytes{2, 5, 3, 0, 1, 1, 1}));
    EXPECT_EQ(host("PSFILES.LOG"), tools::bytes_of("my_fopen(\"SIM.OUT\",\"wb\")\r\n"
                                                    "my_fopen(\"CONTROL.PRF\",\"wb\")\r\n"));
}

TEST_F(GameFileTest, ResultFilesWithTheDebriefingLines) {
    ASSERT_EQ(snario_text_add("Mission complete"), 1);
    ASSERT_EQ(snario_text_add(""), 1);
    ASSERT_EQ(snario_text_add("Score: 500"), 1);
    sim_out.score = 500;
    snario_write_results(1, 0, 0);
    Bytes out = host("GAME/SIM.OUT");
    // The text follows the 50-byte record, each line taking one byte more than its length: 16 + 1,
    // 0 + 1 and 10 + 1, the 29 of text_bytes.
    EXPECT_EQ(out.size(), 50u + 17 + 1 + 11);
    tools::SimOut s;
    ASSERT_TRUE(tools::read_sim_out(out, &s));
    EXPECT_EQ(int(s.record.line_count), 3);
    EXPECT_EQ(int(s.record.text_bytes), 29);
    EXPECT_EQ(int(s.record.score), 500);
    EXPECT_EQ(s.lines, (std::vector<std::string>{"Mission complete", "", "Score: 500"}));
}

TEST_F(GameFileTest, TheTextBufferTakesWhatFits) {
    std::string hundred(100, 'x');
    // Each line costs 101 bytes, so 14 take 1,414. A fifteenth would need 1,515 and is refused
    // whole, while 55 + 1 fills the buffer to exactly 1,470. Then even an empty line fails, as it
    // needs one byte, and a refused line changes neither the byte count nor the line count.
    for (int i = 0; i < 14; ++i) ASSERT_EQ(snario_text_add(hundred.c_str()), 1) << i;
    EXPECT_EQ(snario_text_used, 1414);
    EXPECT_EQ(snario_text_add(hundred.c_str()), 0) << "1,515 bytes would not fit";
    EXPECT_EQ(snario_text_add(std::string(55, 'y').c_str()), 1) << "exactly 1,470";
    EXPECT_EQ(snario_text_add(""), 0);
    EXPECT_EQ(snario_text_used, SNARIO_TEXT_BYTES);
    EXPECT_EQ(snario_text_lines, 15);
}

TEST_F(GameFileTest, ResultFilesThatCannotBeWritten) {
    struct Case {
        const char* label;
        bool read_only_drive, full_disk, prefs_read_only;
        const char* line;
    } cases[] = {
        {"a drive that takes no writes", true, false, false, "SNARIO:776 (SIM.OUT)"},
        {"a full disk", false, true, false, "SNARIO:776 (SIM.OUT)"},
        {"a read-only CONTROL.PRF", false, false, true, "SNARIO:787 (CONTROL.PRF)"},
    };
    // SIM.OUT is written first, so a drive that refuses everything is reported under its name;
    // CONTROL.PRF is named only when SIM.OUT succeeded.
    for (const Case& c : cases) {
        pc::dos::DriveConfig drive;
        drive.read_only = c.read_only_drive;
        if (c.full_disk) drive.free_clusters = 0;
        fs::remove(root / "GAME/SIM.OUT");
        put("GAME/CONTROL.PRF", Bytes{1, 5, 3, 1, 1, 0, 0});
        mount_c(drive);
        if (c.prefs_read_only) {
            ASSERT_EQ(pc::dos::set_attributes("CONTROL.PRF", pc::dos::kAttrReadOnly), 0);
        }
        reset();
        main_read_control_prefs();
        snario_text_add("a line");
        clear_screen();
        // The error path also ends with status 0, so the screen text is what proves the failure.
        EXPECT_EQ(exit_status([] { snario_write_results(1, 1, 1); }), 0) << c.label;
        EXPECT_EQ(screen_text(), std::string(kErrorHead) + c.line + "\n") << c.label;
        if (c.prefs_read_only) pc::dos::set_attributes("CONTROL.PRF", 0);
        mount_c();
    }
}

// A missing file is a system error, unlike an empty one, which just leaves the record zero.
TEST_F(GameFileTest, MissingExchangeFiles) {
    struct Case {
        void (*read)();
        const char* line;
    } cases[] = {
        {main_read_control_prefs, "MAIN:140 (CONTROL.PRF)"},
        {main_read_sim_in, "MAIN:152 (SIM.IN)"},
    };
    for (const Case& c : cases) {
        clear_screen();
        EXPECT_EQ(exit_status(c.read), 0) << c.line;
        EXPECT_EQ(screen_text(), std::string(kErrorHead) + c.line + "\n");
    }
}

int sound_shutdowns = 0;

TEST_F(GameFileTest, TheSystemErrorHandler) {
    // The printed module is the path after its last slash or backslash, up to the first dot, in
    // capitals: "wloade.old.c" gives WLOADE. Empty text prints "()" but null text "( )", and a
    // null path prints nothing yet must still restore the machine.
    struct Case {
        const char* path;
        uint16_t line;
        const char* text;
        const char* printed;  // null: nothing
    } cases[] = {
        {"C:\\V32\\SRC\\main.c", 140, "CONTROL.PRF", "MAIN:140 (CONTROL.PRF)"},
        {"swap.c", 121, "VOL3.MAP", "SWAP:121 (VOL3.MAP)"},
        {"src/snario.c", 166, "", "SNARIO:166 ()"},
        {"main.c", 375, nullptr, "MAIN:375 ( )"},
        {"wloade.old.c", 7, "x", "WLOADE:7 (x)"},
        {nullptr, 1, "never shown", nullptr},
    };
    pc::FarPtr v0 = pc::get_vector(0), v8 = pc::get_vector(8), v9 = pc::get_vector(9);
    put("GAME/A.DAT", "a");
    for (const Case& c : cases) {
        clear_screen();
        // Static so that the lambda can reach the case without a capture.
        static const Case* now;
        now = &c;
        int status = exit_status([] {
            // The counter is never set back, yet each case expects 1, so the body's changes to
            // ordinary variables don't come back here; the count is carried out through byte 0x5F0
            // of the emulated memory.
            main_sound_shutdown_hook = [] {
                ++sound_shutdowns;
                pc::pokeb(0x5F0, uint8_t(sound_shutdowns));
            };
            pc::Regs r;
            // Function 0 of the video BIOS with mode 13h, 320x200 in 256 colours, so the handler
            // has a graphics mode to leave; mode 3 afterwards is 80x25 text.
            r.ax = 0x0013;
            pc::int86(0x10, r);
            gr_saved_display_bits = gr_bios_display_bits();
            kb_install(0);
            divtrap_install();
            timer_install(13);
            my_fopen("A.DAT", "rb");
            system_error_exit(now->path, now->line, now->text);
        });
        EXPECT_EQ(status, 0);
        std::string want = c.printed ? std::string(kErrorHead) + c.printed + "\n" : "";
        EXPECT_EQ(screen_text(), want) << (c.printed ? c.printed : "silent");
        EXPECT_EQ(pc::peekb(pc::bda(0x49)), 3) << "text mode again";
        EXPECT_EQ(pc::peekb(0x5F0), 1) << "the sound driver shut down once";
        // Cleared so the next case can't pass on this one's count.
        pc::pokeb(0x5F0, 0);
        // Divide error, timer and keyboard: the interrupts the three installs above take over must
        // point where they did before the run.
        EXPECT_EQ(pc::get_vector(0), v0);
        EXPECT_EQ(pc::get_vector(8), v8);
        EXPECT_EQ(pc::get_vector(9), v9);
    }
}

}  // namespace
