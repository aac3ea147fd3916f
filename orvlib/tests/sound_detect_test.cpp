// The sound devices as gx_init asks them: the Sound Blaster's base and the
// DSP port handed to the sample player, and the speaker's tone on timer
// channel 2 and port 61h; the confirmation beep.
#include "lib_fixture.h"

#include "orvlib/sound_detect.h"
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

// The screens' confirmation beep: 50 ms of the pitch on the speaker, then
// silence; nothing at all when sound_flags is 0.
TEST_F(LibSound, TheBeepSoundsFiftyMillisecondsUnlessThereIsNoSound) {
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
