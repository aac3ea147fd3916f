// Adapter detection: the code each request gives on each adapter, the
// colour text mode it switches to on the way, the Tandy test, and the
// display bits with the text mode the program ends in.
#include "engine_fixture.h"

#include "pc/bios/bios.h"

namespace {

using v32test::EngineTest;

class Adapter : public EngineTest {};

uint8_t bios_mode() { return pc::peekb(pc::bda(pc::kBdaVideoMode)); }

void set_mode(uint8_t mode) {
    pc::Regs r;
    r.ax = mode;
    pc::int86(0x10, r);
}

TEST_F(Adapter, DetectionByProfileAndRequest) {
    struct Case {
        const char* profile;
        int16_t request;
        int16_t code;
        bool text_mode;  // switched to the colour adapter's text mode
    } cases[] = {
        {"at386", 0, 8, false},
        {"at386", 1, 1, true},
        {"at386", 2, 2, false},
        {"at386", 3, 0, true},
        {"at386", 4, 0, false},
        {"at386", 5, 5, false},
        {"at386", 6, 0, false},
        {"at386", 7, 0, false},
        {"at386", 8, 8, false},
        {"at386", 9, 9, true},
        {"at386", 10, 10, false},
        {"at386", 11, 11, false},
        {"at386", 12, 12, false},
        {"at386", 13, 13, false},
        {"at386", 14, 0, false},
        {"at386", -1, 0, false},
        {"ega", 0, 2, false},  // the EGA found, not "no adapter"
        {"ega", 1, 1, true},
        {"ega", 2, 2, false},
        {"ega", 3, 0, true},
        {"ega", 5, 5, false},
        {"ega", 8, 8, false},
        {"ega", 9, 9, true},
        {"ega", 13, 13, false},
        {"mcga", 0, 5, false},
        {"mcga", 5, 5, false},
        {"mcga", 8, 5, false},
        {"mcga", 10, 5, false},
        {"mcga", 2, 0, false},
        {"mcga", 1, 1, true},
        {"mcga", 11, 0, false},
        {"cga", 0, 1, true},
        {"cga", 1, 1, true},
        {"cga", 3, 0, true},
        {"cga", 2, 0, false},
        {"cga", 4, 0, false},
        {"cga", 5, 0, false},
        {"cga", 8, 0, false},
        {"cga", 9, 9, true},
        {"hercules", 0, 4, false},
        {"hercules", 4, 4, false},
        {"hercules", 1, 0, false},
        {"hercules", 2, 0, false},
        {"hercules", 8, 0, false},
        {"tandy", 0, 3, true},
        {"tandy", 3, 3, true},
        {"tandy", 1, 1, true},
        {"tandy", 2, 0, false},
        {"tandy", 4, 0, false},
        {"tandy", 6, 0, false},
        {"tandy", 7, 0, false},
        {"tandy", 14, 0, false},
        // A plain monochrome card: its CRTC answers, its vertical sync bit
        // never moves, so it is no Hercules card.
        {"mda", 0, 0, false},
        {"mda", 4, 0, false},
        {"mda", 1, 0, false},
        {"mda", 3, 0, false},
        {"mda", 2, 0, false},
        {"mda", 5, 0, false},
        {"mda", 8, 0, false},
        {"mda", 11, 0, false},
        {"mda", 13, 0, false},
        // The VGA as the alternate display: switched to before its code is
        // given, by the display codes or by the EGA information byte.
        {"vgamono", 0, 8, true},
        {"vgamono", 8, 8, true},
        {"vgamono", 10, 10, true},
        {"vgamono", 13, 13, true},
        {"vgamono", 5, 5, true},
        {"vgamono", 2, 2, true},
        {"vgamono", 11, 11, true},
        {"vgamono", 12, 12, true},
        {"vgamono", 9, 9, true},
        {"vgamono", 4, 0, false},
        {"vgamono", 6, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " asked for " + std::to_string(c.request));
        reboot(c.profile);
        uint8_t bits = gr_bios_display_bits();
        EXPECT_EQ(gr_detect_adapter(c.request), c.code);
        if (c.text_mode) {
            EXPECT_EQ(gr_bios_display_bits(), 2);
            EXPECT_EQ(bios_mode(), 3);
        } else {
            EXPECT_EQ(gr_bios_display_bits(), bits);
        }
    }
}

TEST_F(Adapter, AnEgaThatIsNotTheActiveDisplayIsSwitchedTo) {
    reboot("ega");
    pc::pokeb(pc::bda(0x87), uint8_t(pc::peekb(pc::bda(0x87)) | 0x08));
    EXPECT_EQ(gr_bios_display_bits(), 0);
    EXPECT_EQ(gr_detect_adapter(11), 11);
    EXPECT_EQ(gr_bios_display_bits(), 2);
}

TEST_F(Adapter, TheCrtcRegisterProbedIsPutBack) {
    // (The CGA's is reprogrammed anyway by the text mode it switches to.)
    reboot("hercules");
    pc::outb(0x3B4, 0x0F);
    pc::outb(0x3B5, 0x42);
    EXPECT_EQ(gr_detect_adapter(4), 4);
    pc::outb(0x3B4, 0x0F);
    EXPECT_EQ(pc::inb(0x3B5), 0x42);
}

TEST_F(Adapter, TheTandyTestSetsTheFlagAndNeverClearsIt) {
    EXPECT_EQ(is_tandy1000(), 0);
    EXPECT_EQ(draw_state.tandy_flag, 0);
    reboot("tandy");
    EXPECT_EQ(is_tandy1000(), 1);
    EXPECT_EQ(draw_state.tandy_flag, 1);
    pc::pokeb(0xC0000, 0x00);
    EXPECT_EQ(is_tandy1000(), 0);
    EXPECT_EQ(draw_state.tandy_flag, 1);
}

TEST_F(Adapter, TheProgramEndsInTextMode3OnTheDisplayOfItsStart) {
    struct Case {
        const char* label;
        uint8_t saved;
        uint8_t mode_after;
        uint8_t bits_after;
    } cases[] = {
        {"nothing saved: the mode stays", 0xFF, 0x13, 0},
        {"bits 0 saved", 0, 3, 0},
        {"bits 2 saved", 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        set_mode(0x13);
        gr_set_bios_mode(0);
        set_mode(0x13);
        gr_saved_display_bits = c.saved;
        EXPECT_EQ(gr_restore_video_mode(), c.saved);
        EXPECT_EQ(bios_mode(), c.mode_after);
        EXPECT_EQ(gr_bios_display_bits(), c.bits_after);
    }
}

}  // namespace
