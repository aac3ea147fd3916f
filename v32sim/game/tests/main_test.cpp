// The ways out: the emergency exit (every machine service handed back,
// the start-up text mode, exit code 255 through DOS), called directly and
// from Ctrl+Esc; the engine's fatal error through the shutdown; the
// shutdown run once, for what is installed.
#include "game_fixture.h"

#include "tools/chunk/chunk_builder.h"
#include "tools/v32sim/sound_builder.h"
#include "v32sim/engine/music.h"
#include "v32sim/engine/sound_driver.h"
#include "v32sim/engine/fatal.h"
#include "v32sim/game/main.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos_process.h"

namespace {

using tools::Bytes;
using v32test::GameTest;

// Checks how the program gives the machine back, in two ways. Endings that leave the process run
// inside exit_status, which yields the exit code; the test then compares interrupt vectors, the
// video mode and other machine state with copies taken beforehand. The plain shutdown returns to
// its caller, so those tests call it directly and count its effects through a hook or the
// recording sound driver's log. Vectors must be saved before anything is installed, or the
// comparisons prove nothing.
class MainQuit : public GameTest {};
class MainShutdown : public v32test::GameVideoTest {};

TEST_F(MainQuit, HandsEveryServiceBackAndEndsWith255) {
    pc::FarPtr v0 = pc::get_vector(0), v8 = pc::get_vector(8), v9 = pc::get_vector(9);
    uint8_t mask = pc::pic_imr(0);
    int status = exit_status([] {
        pc::Regs r;
        // Mode 13h is set first so that finding mode 3 afterwards proves the exit changed it.
        r.ax = 0x0013;
        pc::int86(0x10, r);
        gr_saved_display_bits = gr_bios_display_bits();
        kb_install(0);
        ms_init();
        divtrap_install();
        timer_install(13);
        main_quit();
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(pc::get_vector(0), v0);
    EXPECT_EQ(pc::get_vector(8), v8);
    EXPECT_EQ(pc::get_vector(9), v9);
    EXPECT_EQ(pc::pic_imr(0), mask);
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), 3);
    // The mouse driver holds no event handler of the ended program.
    pc::Regs r;
    // Mouse function 14h exchanges handlers and returns the previous event mask in CX and its
    // address in ES:DX, so zeros mean none was left.
    r.ax = 0x0014;
    pc::int86(0x33, r);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.es, 0);
    EXPECT_EQ(r.dx, 0);
}

TEST_F(MainQuit, CtrlEscEndsWith255AndTheVectorsBack) {
    pc::FarPtr v0 = pc::get_vector(0), v8 = pc::get_vector(8), v9 = pc::get_vector(9);
    int status = exit_status([] {
        pc::Regs r;
        r.ax = 0x0013;
        pc::int86(0x10, r);
        gr_saved_display_bits = 0;
        kb_install(0);
        divtrap_install();
        timer_install(13);
        task_add(sys_tick_isr, 1);
        // Scan codes for Ctrl and Esc going down, with no releases. Nothing here calls an exit, so
        // the 255 has to come from handling these keys.
        keys({0x1D, 0x01});
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(pc::get_vector(0), v0);
    EXPECT_EQ(pc::get_vector(8), v8);
    EXPECT_EQ(pc::get_vector(9), v9);
    EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), 3) << "the start-up text mode";
}

TEST_F(MainShutdown, AFatalErrorFromMode13hEndsInTextModeWith255) {
    put("GAME/data.chk", tools::build_chunk_file({tools::chunk_leaf("DAT:", Bytes(4000, 1))}));
    vmcode(tools::vmcode_default());
    pc::FarPtr v0 = pc::get_vector(0), v8 = pc::get_vector(8), v9 = pc::get_vector(9), v24 = pc::get_vector(0x24);
    uint8_t mask = pc::pic_imr(0);
    pc::pokeb(0x4FE, 0);
    int status = exit_status([] {
        // The sound's shutdown leaves its mark where the parent can see it.
        main_sound_shutdown_hook = [] { pc::pokeb(0x4FE, uint8_t(pc::peekb(0x4FE) + 1)); };
        // Codes 201 and 202 differ from the expected 255, so a failure tells whether video
        // start-up failed or hmalloc returned.
        if (gr_video_init(8, 0, "vmcode.ovl") != 8) _exit(201);
        kb_install(0);
        ms_init();
        divtrap_install();
        timer_install(13);
        // No DOS memory left for the chunk: hmalloc gives up.
        uint16_t seg, largest = 0;
        // A request for 0xFFFF paragraphs, nearly 1 MB, cannot be met; it is made to learn the
        // largest free block, which the next call takes.
        pc::dos::allocate(0xFFFF, &seg, &largest);
        pc::dos::allocate(largest, &seg, &largest);
        hmalloc("data.chk", "DAT:");
        _exit(202);
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(bios_mode(), 3);
    EXPECT_EQ(screen_row(0), "hmalloc");
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(pc::get_vector(0), v0);
    EXPECT_EQ(pc::get_vector(8), v8);
    EXPECT_EQ(pc::get_vector(9), v9);
    EXPECT_EQ(pc::get_vector(0x24), v24) << "the volume layer closed";
    EXPECT_EQ(pc::pic_imr(0), mask);
    EXPECT_EQ(pc::peekb(0x4FE), 1) << "the sound shut down once";
}

TEST_F(MainShutdown, TheShutdownRunsOnceAndOnlyForWhatIsInstalled) {
    int16_t n = 0;
    // The hook's lambda captures nothing, so it reaches the local counter through a static
    // pointer.
    static int16_t* count;
    count = &n;
    main_sound_shutdown_hook = [] { ++*count; };
    pc::FarPtr v9 = pc::get_vector(9);
    set_mode(0x13);
    main_shutdown();  // nothing installed, no display bits saved
    EXPECT_EQ(bios_mode(), 0x13);
    EXPECT_EQ(pc::get_vector(9), v9);
    EXPECT_EQ(n, 1);
    main_shutdown();
    EXPECT_EQ(n, 1);
    // The hook would otherwise outlive n and increment a dead local at a later shutdown.
    main_sound_shutdown_hook = nullptr;
}

TEST_F(MainShutdown, TheShutdownStopsALoadedSoundDriver) {
    put("GAME/SXCODE.OVL", tools::sxcode_file({{"ADL:", tools::sxcode_image("recorder")}}));
    music_reset();
    ASSERT_EQ(music_load_driver(2, "SXCODE.OVL"), 1);
    // Cleared after loading, so the log holds only what the shutdown sends to the driver.
    sd_record_clear();
    main_shutdown();
    EXPECT_EQ(std::string(sd_record_log, sd_record_length), "12 15\n2\n");
    music_reset();
}

}  // namespace
