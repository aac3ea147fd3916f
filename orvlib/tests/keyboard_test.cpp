// The key-down table and its handler: held keys, lock keys, Ctrl+S and
// Ctrl+C kept from the BIOS, counted installs.
#include "lib_fixture.h"

#include "pc/bios/bios.h"

namespace {

using libtest::LibFixture;

class LibKeyboard : public LibFixture {};

TEST_F(LibKeyboard, TableFollowsTheKeysAndCtrlCNeverReachesTheBios) {
    pc::FarPtr bios = pc::get_vector(9);
    kbd_install();
    kbd_install();  // counted: one handler
    struct Step {
        uint8_t code;
        uint8_t entry, value;
        uint16_t bios_keys;  // keys in the BIOS buffer after the step
    } steps[] = {
        {0x1E, 0x1E, 0xFF, 1},  // A down: the BIOS gets it too
        {0x9E, 0x1E, 0x00, 1},  // A up
        {0x3A, 0x3A, 0xFF, 1},  // Caps Lock down
        {0xBA, 0x3A, 0xFF, 1},  // its release is ignored
        {0x1D, 0x1D, 0xFF, 1},  // Ctrl down
        {0x2E, 0x2E, 0xFF, 1},  // C with Ctrl: in the table, not in the BIOS
        {0x1F, 0x1F, 0xFF, 1},  // S with Ctrl likewise
        {0xAE, 0x2E, 0x00, 1},
        {0x9D, 0x1D, 0x00, 1},
        {0x2E, 0x2E, 0xFF, 2},  // C alone reaches the BIOS
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.code));
        key_down(s.code);
        EXPECT_EQ(kbd_keys[s.entry], s.value);
        EXPECT_EQ(pc::bios_key_count(), s.bios_keys);
    }
    kbd_remove(0);
    EXPECT_NE(pc::get_vector(9), bios);
    kbd_remove(0);
    EXPECT_EQ(pc::get_vector(9), bios);
    EXPECT_EQ(kbd_keys[0x3A], 0);  // cleared on removal
    kbd_install();
    kbd_install();
    kbd_remove(1);  // forced: out at once
    EXPECT_EQ(pc::get_vector(9), bios);
}

}  // namespace
