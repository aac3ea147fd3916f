// The scenes of a run in-process, on the 640 x 400 screen as demo_main
// sets it: chains of scenes that keep their variables, the switch and its
// refusals, calls with their own or the shared variables, the sixth call
// ignored, functions of outer levels through 65 (and k outside the
// levels), a switch inside a called function, the early returns while a
// scene is left, the preset variables, and the run's surfaces in every
// mode they are made for, with nothing left held afterwards.
#include "exec_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/gdr.h"
#include "scriptplay/base/mouse.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/scene.h"

#include "pc/core/bus.h"
#include "pc/dos/dos.h"
#include "pc/video/vga.h"
#include "tools/scriptplay/gdr_writer.h"

#include <map>

namespace {

using sptest::ExecFixture;

// Assembles small scripts, runs them in-process and reads the outcome from the script variables
// and the interpreter's globals. A test writes its scripts as .TOT files with scene or script, and
// play then gives demo_run a zeroed block of 100 variables, which stays allocated so that var can
// read it afterwards. Tests that use play set the screen mode first. Others skip the whole run and
// call the loader, tot_call, demo_screen_init or demo_state_init directly, with the globals set by
// hand. Memory blocks and surfaces are counted before and after, so a scene, record or buffer left
// behind shows up as a difference.
class SceneTest : public ExecFixture {
protected:
    // These globals outlive a test, so they are put back to known values here. The base set-up
    // comes first, because write_gdr_files needs its root directory. Starting vid_surface_count at
    // 0 lets the tests expect exactly 0 again after a run.
    void SetUp() override {
        ExecFixture::SetUp();
        for (GdrSlot& s : gdr_slots) s = {nullptr, nullptr, &gdr_default_table};
        vid_surface_count = 0;
        vid_clip_on = 1;
        vid_hw_switch = 1;
        vid_palette_hook = nullptr;
        called_flag = 0;
        split_rows = 0;
        input_device = 0;
        gdr_set_line_routine();
        ASSERT_TRUE(tools::write_gdr_files(root.string()));
    }
    void TearDown() override {
        gdr_unload_all();
        display_mode = 0;
        ExecFixture::TearDown();
    }
    // The screen as demo_main makes it.
    static void screen_640x400() {
        display_mode = 16;
        vid_set_mode(16);
    }
    // The file is named after the script's own "name" line, not after an argument, so that line
    // must match the name used by the switches and calls. A source that does not assemble is
    // reported with its text, and no file is written for it.
    void script(const std::string& src) {
        tools::TotFiles f;
        std::string error;
        ASSERT_TRUE(tools::assemble_tot(src, &f, &error)) << error << "\n" << src;
        file(f.name + ".TOT", f.tot);
    }
    // NAME with these variables and these commands as its main block (and
    // function blocks after it: "function N LABEL" lines in extra).
    void scene(const std::string& name, const std::string& body, const std::string& extra = "",
               int vars = 100) {
        // The default of 100 variables matches the 400 bytes that play allocates, at 4 bytes a
        // variable. A smaller count matters for a script called with variables of its own, whose
        // block takes its size from this header.
        script("name " + name + "\nheader vars=" + std::to_string(vars) + "\nmain start\n" + extra +
               "start:\nblock {\n" + body + "\n}\n");
    }
    // A run from NAME with a fresh variable block of 100, as demo_main
    // starts it; the block stays for the test to read.
    void play(const char* name) {
        // The scene and the variable block of an earlier play go first, so a test may call play
        // repeatedly and each run starts from zeroed variables.
        tot_free_scene();
        if (script_vars) ram_free(script_vars);
        script_vars_size = 400;
        script_vars = static_cast<uint8_t*>(ram_alloc(400));
        memset(script_vars, 0, 400);
        strcpy(tot_name, name);
        // Counted after the variable block is allocated, so that block is part of the baseline. A
        // later difference from blocks_now is then due to demo_run alone.
        blocks_before = ram_counts[0] + ram_counts[1];
        demo_run();
    }
    int blocks_before = 0;
    int blocks_now() const { return ram_counts[0] + ram_counts[1]; }
};

TEST_F(SceneTest, AChainOfScenesKeepsItsVariables) {
    screen_640x400();
    // The two switches use the two forms of the command, a literal name (in lower case, though the
    // file is B.TOT) and an expression. The values trace the order: A stores 5, B makes 5 + 1 = 6
    // of it and C 6 * 10 = 60, which works only if all three share one variable block.
    scene("A", "assign v:20 = 5\nnext \"b\"\nassign v:30 = 1");
    scene("B", "assign v:21 = v:20 + 1\nnext = \"C\" + \"\"");
    scene("C", "assign v:22 = v:21 * 10");
    play("A.TOT");
    EXPECT_EQ(var(20), 5);
    EXPECT_EQ(var(21), 6);
    EXPECT_EQ(var(22), 60);
    EXPECT_EQ(var(30), 0) << "the rest of the scene is left at the switch";
    EXPECT_EQ(leave_flag, 0);
    EXPECT_STREQ(tot_name, "A.TOT") << "the run's name back";
    EXPECT_EQ(script_base, nullptr);
    EXPECT_EQ(blocks_now(), blocks_before) << "every scene released";
    EXPECT_EQ(vid_surface_count, 0);
    EXPECT_EQ(fio_open_count, 0);
    EXPECT_EQ(install_code, 0);
}

TEST_F(SceneTest, TheSwitchAndItsRefusals) {
    screen_640x400();
    struct Case {
        const char* label;
        const char* body;
        std::string next;  // next_script as the scene's F2 left it
        int16_t install;
        int32_t went_on;   // variable 39 after the F2
    };
    // The limit is 14 characters before ".TOT" is added. A refused switch leaves next_script empty
    // and lets the block run on, so variable 39 becomes 1; an accepted one leaves the block first
    // and variable 39 stays 0. For install, 12345h is cut to its low word, 2345h.
    const Case cases[] = {
        {"a counted name, upper-cased, .TOT added", "next \"scene2\"", "SCENE2.TOT", 0, 0},
        {"an expression", "assign s:4 = \"ab\"\nnext = s:4 + \"c\"", "ABC.TOT", 0, 0},
        {"install in lower case: variable 58's low word", "assign v:58 = i32:0x12345\nnext \"install\"",
         "INSTALL.TOT", 0x2345, 0},
        {"14 characters", "next \"ABCDEFGHIJKLMN\"", "ABCDEFGHIJKLMN.TOT", 0, 0},
        {"15 characters are refused, not cut", "next \"ABCDEFGHIJKLMNO\"", "", 0, 1},
        {"an expression of 15 characters is refused", "next = \"ABCDEFGHIJKLMNO\"", "", 0, 1},
        {"an expression that gives a number is refused", "next = 1 + 2", "", 0, 1},
        {"an empty name is refused", "next \"\"", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        // Loaded and run without demo_run, which would act on the switch. That way next_script,
        // install_code and leave_flag can be read just as the command left them.
        ASSERT_TRUE(load(head("vars=100") + "start:\nblock {\n" + c.body + "\nassign v:39 = 1\n}\n"));
        run();
        EXPECT_STREQ(next_script, c.next.c_str());
        EXPECT_EQ(install_code, c.install);
        EXPECT_EQ(var(39), c.went_on);
        EXPECT_EQ(leave_flag, c.went_on ? 0 : 1);
    }
    // A switch to INSTALL goes on with INSTALL.TOT when there is one.
    scene("INSTALL", "assign v:40 = v:58");
    // The mixed case shows that the install name is recognised after upper-casing. INSTALL copies
    // variable 58 to 40, so a 9 there proves both that the scene ran and that it kept the
    // variables.
    scene("FIRST", "assign v:58 = 9\nnext \"Install\"");
    play("FIRST.TOT");
    EXPECT_EQ(install_code, 9);
    EXPECT_EQ(var(40), 9);
    // Without one, the run ends there.
    std::filesystem::remove(root / "INSTALL.TOT");
    // Cleared so that the 9 expected below must come from the second run. The switch still sets
    // the code although its file is gone; the missing file shows up in leave_flag, which becomes 2
    // as for a run whose first script is missing.
    install_code = 0;
    play("FIRST.TOT");
    EXPECT_EQ(install_code, 9);
    EXPECT_EQ(leave_flag, 2);
    EXPECT_EQ(blocks_now(), blocks_before);
}

TEST_F(SceneTest, CallsWithTheirOwnOrTheSharedVariables) {
    screen_640x400();
    // Own variables: 3 of them, as CALLEE's header says; its writes past
    // them are dropped, its reads give 0. What it pushes comes back.
    scene("OWN", "assign v:2 = 5\nassign v:20 = 1\nxop 66 v:2 ; v:20 ; v:25", "", 3);
    scene("SHARED", "assign v:20 = v:20 + 1");
    // Values come back in reverse order of pushing. OWN pushes variables 2, 20 and 25, that is 5,
    // 0 and 0, so the first target, variable 33, takes the last of them and variable 31 takes the
    // 5. Had OWN seen the caller's block, 9 or 4 would turn up among them. SHARED then raises the
    // caller's 9 to 10.
    scene("MAIN",
          "assign v:20 = 9\nassign v:25 = 4\nxop 64 \"OWN\" 1\nxop 67 v:33 ; v:32 ; v:31\n"
          "assign v:34 = v:20\nxop 64 \"SHARED\" 0\nassign v:35 = v:20");
    play("MAIN.TOT");
    EXPECT_EQ(var(31), 5) << "the callee's own variable 2";
    EXPECT_EQ(var(32), 0) << "variable 20 lies past the callee's block";
    EXPECT_EQ(var(33), 0);
    EXPECT_EQ(var(2), 0) << "the caller's variable 2 untouched";
    EXPECT_EQ(var(34), 9) << "the caller's variables back after the call";
    EXPECT_EQ(var(35), 10) << "a call without its own variables shares them";
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(call_current, 0);
    EXPECT_EQ(blocks_now(), blocks_before) << "the callee's block freed";
}

TEST_F(SceneTest, TheSixthNestedCallIsIgnored) {
    screen_640x400();
    // LEVEL counts its starts and calls itself; the run's first scene is
    // level 0, so five calls nest and the sixth does nothing.
    scene("LEVEL", "assign v:1 = v:1 + 1\nxop 64 \"LEVEL\" 0\nassign v:2 = v:2 + 1");
    scene("MAIN", "xop 64 \"LEVEL\" 0\nassign v:3 = 1");
    // Variable 1 counts the way down and variable 2 the way back. The fifth LEVEL makes the
    // ignored call and simply goes on to its next command, so both end at 5; a sixth level would
    // make them 6.
    play("MAIN.TOT");
    EXPECT_EQ(var(1), 5);
    EXPECT_EQ(var(2), 5) << "each level went on after its call";
    EXPECT_EQ(var(3), 1);
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(blocks_now(), blocks_before);
}

TEST_F(SceneTest, FunctionsOfOuterLevels) {
    screen_640x400();
    // C, two levels down, runs B's function 1 (k 0) and A's (k 1); k
    // values that name no kept level do nothing.
    script("name A\nheader vars=100\nmain start\nfunction 1 fa\nstart:\nblock {\nxop 64 \"B\" 0\n"
           "assign v:39 = v:39 + 1\n}\nfa:\nblock {\nassign v:33 = v:33 + 1\n}\n");
    script("name B\nheader vars=100\nmain start\nfunction 1 fb\nstart:\nblock {\nxop 64 \"C\" 0\n}\n"
           "fb:\nblock {\nassign v:34 = v:34 + 1\n}\n");
    // A and B both have a function 1, so k alone decides whose runs. Each function counts its
    // runs, and a count of exactly 1 shows that 2, -1, -3 and 32767 were not wrapped or clamped to
    // a kept level.
    scene("C", "xop 65 0 1\nxop 65 1 1\nxop 65 2 1\nxop 65 -1 1\nxop 65 -3 1\nxop 65 32767 1\nassign v:35 = 1");
    play("A.TOT");
    EXPECT_EQ(var(34), 1) << "k 0: the calling script's function";
    EXPECT_EQ(var(33), 1) << "k 1: one level further up; the other k do nothing";
    EXPECT_EQ(var(35), 1);
    EXPECT_EQ(var(39), 1);
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(blocks_now(), blocks_before);
}

TEST_F(SceneTest, AFunctionOfTheDeepestLevelHasItsRecord) {
    screen_640x400();
    // Five levels deep, 65 saves a sixth record; a call from the function
    // it runs is ignored.
    script("name LEVEL\nheader vars=100\nmain start\nfunction 1 up\nstart:\nblock {\nassign v:31 = v:31 + 1\n"
           "if v:31 < 5 {\nxop 64 \"LEVEL\" 0\n} else {\nxop 65 0 1\n}\n}\n"
           "up:\nblock {\nassign v:37 = v:37 + 1\nxop 64 \"LEVEL\" 0\n}\n");
    scene("MAIN", "xop 64 \"LEVEL\" 0");
    // The first four starts call LEVEL again, and the fifth finds variable 31 at 5 and runs
    // function 1 of its caller instead. That function adds 1 to variable 37 and tries one more
    // call. Were it honoured, variable 31 would reach 6.
    play("MAIN.TOT");
    EXPECT_EQ(var(31), 5);
    EXPECT_EQ(var(37), 1);
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(blocks_now(), blocks_before);
}

TEST_F(SceneTest, ASwitchInACalledFunctionEndsTheCallersScene) {
    screen_640x400();
    script("name A\nheader vars=100\nmain start\nfunction 1 fa\nstart:\nblock {\nxop 64 \"B\" 0\n"
           "assign v:40 = 1\n}\nfa:\nblock {\nnext \"c\"\nassign v:43 = 1\n}\n");
    scene("B", "xop 65 0 1\nassign v:41 = 1");
    scene("C", "assign v:42 = 1");
    // Control goes from A to B, back into A's function fa through 65, and from there to the
    // switch. The switch ends fa and then B, C takes B's place in the call, and when C ends the
    // call returns to A as usual.
    play("A.TOT");
    EXPECT_EQ(var(43), 0) << "the function left at the switch";
    EXPECT_EQ(var(41), 0) << "B, whose function switched, left too";
    EXPECT_EQ(var(42), 1) << "C played at B's level";
    EXPECT_EQ(var(40), 1) << "A goes on after its call";
    EXPECT_EQ(blocks_now(), blocks_before);
}

TEST_F(SceneTest, WhileASceneIsLeftCallsLeaveTheLevelAsItWas) {
    ASSERT_TRUE(load(head("vars=100") + "start:\nblock {\n}\n"));
    uint8_t* base = script_base;
    uint8_t* vars = script_vars;
    const int blocks = ram_counts[0];
    // Set by hand to stand for a scene that is being left. With it set, tot_call must return
    // before it saves a level, swaps the script or the variables, or changes tot_name, since
    // nothing would undo those steps.
    leave_flag = 1;
    tot_call("OTHER", 1);
    EXPECT_EQ(call_depth, 0);
    EXPECT_EQ(script_base, base);
    EXPECT_EQ(script_vars, vars);
    EXPECT_STREQ(tot_name, "game.tot");
    // The same for 65 from a called level.
    call_depth = call_current = 1;
    tot_return(0, 1);
    EXPECT_EQ(call_depth, 1);
    EXPECT_EQ(call_current, 1);
    EXPECT_EQ(ram_counts[0], blocks);
    // Put back by hand, because no real call raised these counters and later tests expect to start
    // at level 0 with no scene being left.
    call_depth = call_current = 0;
    leave_flag = 0;
}

TEST_F(SceneTest, TheVariablesPresetAtEachSceneStart) {
    screen_640x400();
    pc::dos::set_date({1996, 4, 17, 0});
    pc::dos::set_time({13, 45, 30, 0});
    scene("A", "assign v:7 = 99");
    struct Case {
        uint16_t sound;
        uint8_t input;
        int16_t lang;
        int32_t v14;
    };
    // In the first case the low byte of 4005h is 5, and 8 more for AdLib music makes 13. In the
    // second, 0003h has no such bit and stays 3. The language 8000h is negative as a 16-bit value
    // and must arrive in the 32-bit variable with its sign.
    for (const Case& c : {Case{0x4005, 1, 2, 13}, Case{0x0003, 0, int16_t(0x8000), 3}}) {
        sound_flags = c.sound;
        input_device = c.input;
        language = c.lang;
        play("A.TOT");
        EXPECT_EQ(var(5), 1996);
        EXPECT_EQ(var(6), 4);
        EXPECT_EQ(var(7), 99) << "0 at the scene's start, then the script's";
        EXPECT_EQ(var(8), 17);
        EXPECT_EQ(var(9), 13);
        EXPECT_EQ(var(10), 45);
        EXPECT_NEAR(var(11), 30, 1) << "the clock runs on the BIOS ticks";
        EXPECT_EQ(var(13), c.input);
        EXPECT_EQ(var(14), c.v14) << "the low byte of the sound flags, 8 more with AdLib music";
        EXPECT_EQ(var(15), 15) << "the 640 x 400 screen";
        EXPECT_EQ(var(16), c.lang);
    }
    // Both are globals that the loop changed, so they are set again for the tests that follow.
    sound_flags = SND_AUTO;
    language = int16_t(0x8000);
}

TEST_F(SceneTest, AMissingScriptEndsTheRun) {
    screen_640x400();
    // No file of this name is written, so the load fails at the first scene. The run must still
    // give back what it took before that point.
    play("NONE.TOT");
    EXPECT_EQ(leave_flag, 2);
    EXPECT_EQ(blocks_now(), blocks_before);
    EXPECT_EQ(vid_surface_count, 0);
}

TEST_F(SceneTest, TheRunsSurfaces) {
    struct Case {
        const char* label;
        int16_t mode, w, h;
        int16_t split;
        bool back_is_screen, back_is_record;
        uint32_t back_offset;  // of the back buffer's pixels from A000:0000
    };
    // The offsets follow from the bytes in a row. Mode 16 has 640 / 8 = 80 bytes a row, so 400
    // rows end at 32,000. Mode 20 at 320 wide also has 80, so 200 rows end at 16,000; at 400 x 480
    // it needs 100 * 480 = 48,000, too much for a second page. Split at 40, the second copy of 40
    // rows adds 3,200 to 16,000, which gives 19,200.
    const Case cases[] = {
        {"the 640 x 400 screen: its second page", 16, 640, 400, 0, false, true, 32000},
        {"mode 19: a surface of its own", 19, 320, 200, 0, false, false, 0},
        {"mode 20, a page of 16,000 bytes: one page on", 20, 320, 200, 0, false, true, 16000},
        {"mode 20, a page above 32,768 bytes: the screen itself", 20, 400, 480, 0, true, false, 0},
        {"mode 20 split: behind the second copy", 20, 320, 200, 40, false, true, 19200},
        {"mode 19 split", 19, 320, 200, 40, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vid_surface_count = 0;
        if (c.mode == 16) {
            screen_640x400();
            // Something on the second page, which the back buffer clears.
            pc::outw(0x3C4, 0x0F02);
            // The port write before this enables all four planes in the VGA map mask, so this one
            // byte sets bits in each plane, 5 bytes into the second page.
            pc::vga_write(0xA0000 + 32000 + 5, 0xFF);
        } else {
            display_mode = c.mode;
            vid_set_mode(c.mode);
            // The size is put into the screen record after the mode is set, because
            // demo_screen_init works from the record. That is how the 400 x 480 case is reached
            // through the same mode code.
            vid_screen.width = uint16_t(c.w);
            vid_screen.height = uint16_t(c.h);
        }
        split_rows = c.split;
        // A copy, because a split makes demo_screen_init change the height and the pixel address
        // of vid_screen. The checks below need the full height.
        const Surface screen = vid_screen;
        const int blocks = ram_counts[0] + ram_counts[1];
        demo_screen_init();
        ASSERT_NE(demo_back_buffer, nullptr);
        EXPECT_EQ(pic_slots[PIC_SCREEN], &vid_screen);
        EXPECT_EQ(pic_slots[PIC_BACK], demo_back_buffer);
        EXPECT_EQ(pic_slots[PIC_CURSOR], demo_cursor_sheet);
        EXPECT_EQ(demo_back_buffer == &vid_screen, c.back_is_screen);
        if (c.back_is_record) {
            EXPECT_EQ(demo_back_buffer->pixels.linear(), 0xA0000u + c.back_offset);
        }
        if (!c.back_is_screen && !c.back_is_record) {
            EXPECT_EQ(demo_back_buffer->mode, c.mode | VID_MEMORY);
            EXPECT_EQ(demo_back_buffer->width, 320);
            EXPECT_EQ(demo_back_buffer->height, 200);
        }
        ASSERT_NE(demo_cursor_sheet, nullptr);
        EXPECT_EQ(demo_cursor_sheet->width, 32);
        EXPECT_EQ(demo_cursor_sheet->height, 16);
        EXPECT_NE(demo_cursor_sheet->planes & VID_MASK_PLANE, 0) << "the sheet has its mask";
        ASSERT_NE(demo_cursor_back, nullptr);
        EXPECT_EQ(demo_cursor_back->width, 16);
        // The cursor sheet and the cursor's background make 2, and a back buffer with memory of
        // its own makes 3. A back buffer that is a record on video memory is not counted, nor are
        // the split records.
        EXPECT_EQ(vid_surface_count, c.back_is_screen || c.back_is_record ? 2 : 3);
        if (c.mode == 16) {
            // Selects plane 0 for reading, so the check below sees that plane's byte of the second
            // page.
            pc::outw(0x3CE, 0x0004);
            EXPECT_EQ(pc::vga_read(0xA0000 + 32000 + 5), 0) << "the back buffer cleared";
        }
        if (c.split) {
            ASSERT_NE(pic_slots[PIC_SPLIT], nullptr);
            ASSERT_NE(pic_slots[PIC_SPLIT + 1], nullptr);
            EXPECT_EQ(pic_slots[PIC_SPLIT]->height, screen.height - c.split);
            EXPECT_EQ(vid_screen.height, c.split) << "the screen record holds the lower part";
            // With 200 rows split at 40, the upper part has 160 rows and the screen record starts
            // behind them: at 80 * 160 = 12,800 in mode 20 and at 320 * 160 = 51,200 in mode 19.
            // The second copy starts behind all 200 rows, at 16,000 or 64,000.
            const uint32_t row = c.mode == 20 ? 80 : 320;
            EXPECT_EQ(vid_screen.pixels.linear(), 0xA0000u + row * uint32_t(screen.height - c.split));
            EXPECT_EQ(pic_slots[PIC_SPLIT + 1]->width, 320);
            EXPECT_EQ(pic_slots[PIC_SPLIT + 1]->pixels.linear(), 0xA0000u + row * screen.height);
        } else {
            EXPECT_EQ(pic_slots[PIC_SPLIT], nullptr);
        }
        demo_screen_free();
        EXPECT_EQ(vid_surface_count, 0);
        EXPECT_EQ(ram_counts[0] + ram_counts[1], blocks) << "nothing held";
        EXPECT_EQ(demo_back_buffer, nullptr);
        // The split moved and shortened the screen record, so freeing must also restore it.
        // Otherwise the next split would start from the lower part.
        if (c.split) {
            EXPECT_EQ(vid_screen.pixels.linear(), 0xA0000u);
            EXPECT_EQ(vid_screen.width, 320);
            EXPECT_EQ(vid_screen.height, 200);
        }
        split_rows = 0;
    }
}

TEST_F(SceneTest, AStateInitOnTheMouse) {
    screen_640x400();
    input_device = 1;
    // A shift of 1 doubles each coordinate on its way to the driver, so 152 and 92 become 304 and
    // 184. Function 3 of interrupt 33h reports the driver's own position in CX and DX, before any
    // scaling back to script coordinates.
    mse_shift_x = mse_shift_y = 1;
    hot_table = nullptr;
    demo_state_init();
    pc::Regs r;
    r.ax = 3;
    pc::int86(0x33, r);
    EXPECT_EQ(r.cx, 304) << "the mouse at (152, 92) of the script, doubled for the driver";
    EXPECT_EQ(r.dx, 184);
    EXPECT_EQ(scr_flags, 0);
    demo_screen_free();
    mse_shift_x = mse_shift_y = 0;
    input_device = 0;
}

}  // namespace
