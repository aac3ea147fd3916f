// The key-down table and its handler: held keys, lock keys, Ctrl+S and
// Ctrl+C kept from the BIOS, counted installs, the E0h prefix; key strokes
// read from the BIOS buffer by kbd_poll, kbd_get and kbd_flush; the
// confirmation beep.
#include "lib_fixture.h"

#include "pc/bios/bios.h"
#include "pc/chipset/pit.h"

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

class LibKeyStrokes : public LibFixture {};

// An E0h prefix is a byte like any other to the table: bit 7 set, so it
// clears entry 60h; the key after it takes its own entry.
TEST_F(LibKeyStrokes, AnE0PrefixClearsItsOwnEntryAndTheKeyTakesItsOwn) {
    kbd_install();
    struct Step {
        uint8_t code;
        uint8_t entry60, entry48;
    } steps[] = {
        {0x60, 0xFF, 0x00},  // a byte 60h held, so that its clearing shows
        {0xE0, 0x00, 0x00},  // the prefix
        {0x48, 0x00, 0xFF},  // the grey Up key: entry 48h, as the keypad's
        {0xE0, 0x00, 0xFF},
        {0xC8, 0x00, 0x00},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.code));
        key_down(s.code);
        EXPECT_EQ(kbd_keys[0x60], s.entry60);
        EXPECT_EQ(kbd_keys[0x48], s.entry48);
    }
    // The BIOS saw the prefixed key: the old functions give it as 4800h.
    EXPECT_EQ(kbd_poll(), 0x4800);
    kbd_remove(1);
}

TEST_F(LibKeyStrokes, PollGetAndFlushOnTheBiosBuffer) {
    kbd_install();
    struct Case {
        const char* label;
        std::vector<uint8_t> codes;  // sent to the keyboard first
        char call;                   // 'p' kbd_poll, 'g' kbd_get, 'f' kbd_flush
        uint16_t result;             // of p and g
        uint16_t left;               // keys left in the BIOS buffer
    } cases[] = {
        {"poll, nothing waiting", {}, 'p', 0, 0},
        {"poll takes the key", {0x1E, 0x9E}, 'p', 0x1E61, 0},
        {"poll takes one of two", {0x1E, 0x9E, 0x30, 0xB0}, 'p', 0x1E61, 1},
        {"get gives the next", {}, 'g', 0x3062, 0},
        {"get of Esc", {0x01, 0x81}, 'g', 0x011B, 0},
        {"flush empties the buffer", {0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C}, 'f', 0, 0},
        {"Ctrl+C never reaches it", {0x1D, 0x2E, 0xAE, 0x9D}, 'p', 0, 0},
        {"C alone does", {0x2E, 0xAE}, 'p', 0x2E63, 0},
        {"shifted", {0x2A, 0x1E, 0x9E, 0xAA}, 'p', 0x1E41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint8_t code : c.codes) key_down(code);
        uint16_t got = 0;
        if (c.call == 'p') got = kbd_poll();
        if (c.call == 'g') got = kbd_get();
        if (c.call == 'f') kbd_flush();
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(pc::bios_key_count(), c.left);
    }
    kbd_remove(1);
}

// kbd_get waits for a key that comes later: virtual time moves on while
// it waits.
TEST_F(LibKeyStrokes, GetWaitsForAKeyThatComesLater) {
    kbd_install();
    pc::sti();
    const uint8_t enter[] = {0x1C, 0x9C};
    pc::kbc_send(enter, sizeof enter);
    EXPECT_EQ(kbd_get(), 0x1C0D);
    kbd_remove(1);
}

// The screens' confirmation beep: 50 ms of the pitch on the speaker, then
// silence; nothing at all when sound_flags is 0.
TEST_F(LibKeyboard, TheBeepSoundsFiftyMillisecondsUnlessThereIsNoSound) {
    struct Case {
        const char* label;
        uint16_t sound_flags;
        int16_t frequency;
        uint32_t reload;  // 0: the speaker stays silent
    } cases[] = {
        {"speaker", SOUND_SPEAKER, 2000, 596},
        {"AdLib and speaker", SOUND_ADLIB | SOUND_SPEAKER, 440, 2711},
        {"no sound", 0, 2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reboot("at386");
        lib_config.sound_flags = SOUND_SPEAKER;
        gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
        lib_config.sound_flags = c.sound_flags;
        const pc::PitState& pit = pc::pit_state();
        const uint64_t from = pit.speaker_events;
        const uint64_t t0 = pc::now_ps();
        snd_beep(c.frequency);
        // On with the pitch, off 50 ms of the library's clock later (it
        // counts in the real-time clock's steps of about a millisecond).
        std::vector<pc::SpeakerEvent> on, off;
        for (uint64_t n = from; n < pit.speaker_events; ++n) {
            const pc::SpeakerEvent& e = pit.speaker_log[n % pc::kSpeakerLogSize];
            ((e.port61 & 3) == 3 ? on : off).push_back(e);
        }
        if (c.reload == 0) {
            EXPECT_TRUE(on.empty());
            EXPECT_EQ(pc::port61_bits() & 3, 0);
        } else {
            ASSERT_FALSE(on.empty());
            ASSERT_FALSE(off.empty());
            EXPECT_EQ(on.back().reload2, c.reload);
            const uint64_t held = off.back().at_ps - on.front().at_ps;
            EXPECT_GE(held, 49 * pc::kPsPerMs);
            EXPECT_LT(held, 52 * pc::kPsPerMs);
            EXPECT_EQ(pc::port61_bits() & 3, 0) << "silent afterwards";
            EXPECT_GE(pc::now_ps() - t0, held);
        }
        gxclose();
    }
}

}  // namespace
