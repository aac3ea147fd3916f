// The sound devices as gx_init asks them: the Sound Blaster's base and the
// DSP port handed to the sample player, and the speaker's tone on timer
// channel 2 and port 61h; the confirmation beep.
#include "orvlib/tests/lib_fixture.h"

#include "orvlib/sound/sample.h"
#include "pc/chipset/pit.h"

namespace {

using libtest::LibFixture;

class LibSound : public LibFixture {};

TEST_F(LibSound, TheBlasterSearchFindsTheCardItsBaseAndItsDspPort) {
    struct Case {
        const char* profile;
        uint16_t base, dsp_port;
        bool found;
    } cases[] = {
        {"at386", 0x220, 0x22C, true},
        {"noadlib", 0x220, 0x22C, true},
        {"nocard", 0, 0, false},
        {"pas", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        reboot(c.profile);
        snd_blaster_base = 0;
        smp_blaster_port = 0;
        lib_config.sound_detected = SOUND_SPEAKER;
        snd_detect_blaster();
        EXPECT_EQ(snd_blaster_base, c.base);
        EXPECT_EQ(smp_blaster_port, c.dsp_port);
        EXPECT_EQ((lib_config.sound_detected & SOUND_BLASTER) != 0, c.found);
    }
}

TEST_F(LibSound, TheSpeakerToneSetsChannelTwoAndOpensTheGate) {
    struct Case {
        const char* label;
        uint16_t sound_flags;
        int16_t frequency;
        uint32_t reload;  // channel 2's count, 0 when untouched
        uint8_t gate;     // port 61h bits 0-1 afterwards
    } cases[] = {
        {"3,000 Hz", SOUND_SPEAKER, 3000, 397, 3},
        {"5,000 Hz", SOUND_SPEAKER, 5000, 238, 3},
        {"1,000 Hz", SOUND_DAC, 1000, 1193, 3},
        {"the lowest tone", SOUND_SPEAKER, 19, 62799, 3},
        {"below the timer's reach", SOUND_SPEAKER, 18, 0, 0},
        {"no sound", 0, 3000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reboot("at386");
        uint32_t before = pc::pit_reload(2);
        lib_config.sound_flags = c.sound_flags;
        snd_speaker_tone(c.frequency);
        EXPECT_EQ(pc::pit_reload(2), c.reload ? c.reload : before);
        if (c.reload) {
            EXPECT_EQ(pc::pit_mode(2), 3) << "a square wave";
        }
        EXPECT_EQ(pc::port61_bits() & 0x03, c.gate);
        snd_speaker_off();
        EXPECT_EQ(pc::port61_bits() & 0x03, 0);
    }
}

}  // namespace
