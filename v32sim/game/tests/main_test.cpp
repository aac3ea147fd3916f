// The emergency exit: every machine service handed back, the start-up
// text mode, exit code 255 through DOS.
#include "game_fixture.h"

#include "v32sim/game/main.h"
#include "pc/bios/bios.h"

namespace {

using v32test::GameTest;

class MainQuit : public GameTest {};

TEST_F(MainQuit, HandsEveryServiceBackAndEndsWith255) {
    pc::FarPtr v0 = pc::get_vector(0), v8 = pc::get_vector(8), v9 = pc::get_vector(9);
    uint8_t mask = pc::pic_imr(0);
    int status = exit_status([] {
        pc::Regs r;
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
    r.ax = 0x0014;
    pc::int86(0x33, r);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.es, 0);
    EXPECT_EQ(r.dx, 0);
}

TEST_F(MainQuit, TheTickCounterIsReadWhole) {
    sys_tick_count = 0xFFFFFFFFu;
    sys_tick_isr();
    EXPECT_EQ(sys_ticks(), 0u) << "wraps at 32 bits";
    sys_tick_isr();
    EXPECT_EQ(sys_ticks(), 1u);
}

}  // namespace
