// The sound-effect manager on the music player with our recording driver:
// reach and loudness by distance, the pitch of moving sources, the
// outside views' substitute, the places that keep voices free, one-shots
// that miss their frame, songs the effect file lacks, the start delay
// after a stop, and the set-up with its timer scheduler.
#include "game_fixture.h"
#include "../../engine/tests/music_fixture.h"

#include "v32sim/game/main.h"
#include "v32sim/game/sound.h"

#include <vector>

namespace {

using tools::Bytes;

// The fixture for the sound-effect manager. SetUp() clears the manager's globals and loads the
// recording driver. A test then calls manager() to give the manager songs, voices and ranges
// directly, without sfx_init(). Tests queue requests, run frame(), and read the manager's voices
// and lists to see what was started.
class Sounds : public v32test::GameOn<v32test::MusicTest> {
protected:
    // The base comes first, then forget(), so the recorder is loaded over a manager that holds
    // nothing from the test before.
    void SetUp() override {
        GameOn<v32test::MusicTest>::SetUp();
        forget();
        load_recorder();
    }
    // The songs are freed before forget() sets their pointer to null, and before the base takes
    // its own parts down.
    void TearDown() override {
        if (sfx_songs) music_free_songs(sfx_songs);
        forget();
        GameOn<v32test::MusicTest>::TearDown();
    }
    // Runs before and after each test, because these globals outlive the fixture object. The
    // tuning is that of device 2, so the pitch channel is 1 and both delays are 8 unless a test
    // picks another profile.
    static void forget() {
        sfx_voices = nullptr;
        sfx_songs = nullptr;
        music_effect_voices = nullptr;
        sfx_enabled = sfx_initialised = sfx_device3 = 0;
        sfx_one_shot_count = sfx_continuous_count = 0;
        sfx_listener = LVec3{0, 0, 0};
        sfx_tuning = sfx_profile(2);
        sfx_delay = IntervalTimer{0, 0};
    }
    // n effect songs (a held note each) and every range r.
    void manager(int n = SFX_EFFECTS, uint16_t range = 5000) {
        std::vector<Bytes> blocks;
        for (int i = 0; i < n; ++i) blocks.push_back(song("track 0 1 0 100 64 0\n90 3C 64 7F\n80 3C 00 7F"));
        sfx_songs = load_songs(blocks);
        sfx_voices = music_alloc_voices();
        // A failed ASSERT here returns from manager() only; the calling test goes on.
        ASSERT_NE(sfx_voices, nullptr);
        // All effects share one range at first. A test may then change single entries, as the
        // distance test does with entry 0.
        for (auto& r : sfx_ranges) r = range;
        sfx_enabled = 1;
    }
    // A marker of 0xFF means the voice is free. It is tested together with the effect number,
    // since the effect entry alone does not tell whether the voice is in use.
    static int voices_of(uint8_t effect) {
        int n = 0;
        for (int v = 0; v < SFX_VOICES; ++v) n += sfx_voices[v].marker != 0xFF && sfx_voice_effect[v] == effect;
        return n;
    }
    // Counts the voices in use for any effect. Next to voices_of() it shows that no other effect
    // has taken a voice.
    static int busy() {
        int n = 0;
        for (int v = 0; v < SFX_VOICES; ++v) n += sfx_voices[v].marker != 0xFF;
        return n;
    }
    // One frame with the listener at the origin. The positional requests are cleared afterwards,
    // so a continuous sound must be requested again before every call or it stops. One-shots stay
    // listed.
    static void frame(int16_t outside = 0) {
        sfx_frame(&kOrigin, outside);
        sfx_clear_positional();
    }
    static constexpr LVec3 kOrigin{0, 0, 0};
};

TEST_F(Sounds, RequestsAndTheirLimits) {
    EXPECT_EQ(sfx_play(3, nullptr), 0) << "disabled";
    sfx_enable();
    EXPECT_EQ(sfx_valid_id(21), 1);
    EXPECT_EQ(sfx_valid_id(22), 0);
    EXPECT_EQ(sfx_play(22, nullptr), 0);
    // This request takes the first of the fifty continuous places, which the loop below relies on.
    SoundRequest* r = sfx_request(0, nullptr, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pitch, 8192);
    EXPECT_EQ(r->voice, 0xFF);
    EXPECT_EQ(r->priority, 80);
    EXPECT_EQ(r->flags, SFX_CONTINUOUS);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sfx_play(9, nullptr), 1) << i;
    EXPECT_EQ(sfx_play(9, nullptr), 0) << "ten one-shots at most";
    // Starts at 1 because the request for effect 0 already holds a place: 1 + 49 fills the fifty.
    for (int i = 1; i < 50; ++i) EXPECT_EQ(sfx_play(19, nullptr), 1) << i;
    EXPECT_EQ(sfx_play(19, nullptr), 0) << "fifty continuous at most";
    EXPECT_EQ(sfx_one_shots[0].priority, 120);
}

TEST_F(Sounds, ReachAndLoudnessByDistance) {
    manager();
    // The rows compare an eighth of the distance with the range. 199999 / 8 gives 24999, which is
    // within 25000 but not within 24999. 200000 is refused even with the widest range. For 4000
    // and range 1000 the volume is 127 - 500 * 128 / 1000 = 63.
    struct Case {
        int32_t z;
        uint16_t range;
        int16_t volume;  // -1: out of reach
    } cases[] = {
        {200000, 65535, -1}, {199999, 25000, 127 - int16_t(int32_t(24999) * 128 / 25000)}, {199999, 24999, -1},
        {4000, 1000, 63},    {0, 1, 127},
    };
    for (const Case& c : cases) {
        sfx_ranges[0] = c.range;
        const LVec3 at{0, 0, c.z};
        sfx_request(0, &at, 0);
        frame();
        if (c.volume < 0) {
            EXPECT_EQ(sfx_play_count, 0) << c.z << " " << c.range;
        } else {
            ASSERT_EQ(sfx_play_count, 1) << c.z << " " << c.range;
            EXPECT_EQ(sfx_play_list[0]->volume, c.volume) << c.z << " " << c.range;
        }
        sfx_stop_all();
        // A stop begins a wait in which no voice starts. Clearing the timer lets the next case
        // sound in its first frame.
        sfx_delay = IntervalTimer{0, 0};
    }
}

TEST_F(Sounds, PitchOfAMovingSource) {
    manager();
    // The source stands at z 10000, so a negative speed brings it nearer and raises the pitch. A
    // speed of 300 shifts it by 300, but 2000 by only 1000. The last two rows meet the limits:
    // 15500 + 1000 gives 16000, and 500 - 1000 gives 100.
    struct Case {
        int16_t pitch, vz;
        uint16_t want;
    } cases[] = {
        {8192, -2000, 9192}, {8192, 2000, 7192}, {8192, -300, 8492}, {8192, 0, 8192},
        {15500, -2000, 16000}, {500, 2000, 100},
    };
    const LVec3 at{0, 0, 10000};
    for (const Case& c : cases) {
        const Vec3 v{0, 0, c.vz};
        ASSERT_EQ(sfx_play_pitch(1, &at, c.pitch, &v, 0), 1);
        frame();
        ASSERT_EQ(voices_of(1), 1);
        // frame() has cleared the requests, but the entry can still be read. Each case makes a
        // single request, so it is entry 0.
        EXPECT_EQ(sfx_voices[sfx_continuous[0].voice].bend[sfx_tuning.pitch_channel], c.want) << c.pitch << " " << c.vz;
    }
    // One-shots keep the song's own pitch.
    const Vec3 v{0, 0, -2000};
    sfx_play_pitch(9, &at, 8192, &v, 0);
    frame();
    const uint8_t k = sfx_one_shots[0].voice;
    // Stops the test before 0xFF, meaning no voice, is used as an index.
    ASSERT_NE(k, 0xFF);
    EXPECT_EQ(sfx_voices[k].bend[sfx_tuning.pitch_channel], 8192) << "not shifted";
}

TEST_F(Sounds, OutsideViewsPlayTheJetForTheEngine) {
    manager();
    const LVec3 own{0, 0, 0};
    sfx_request(SFX_ENGINE, &own, 0);
    frame(0);
    EXPECT_EQ(voices_of(SFX_ENGINE), 1);
    sfx_request(SFX_ENGINE, &own, 0);
    frame(0);
    EXPECT_EQ(voices_of(SFX_ENGINE), 1) << "the same voice goes on";
    EXPECT_EQ(busy(), 1);
    sfx_request(SFX_ENGINE, &own, 0);
    // The request is still for the engine; only the outside argument changes. The single busy
    // voice checked below shows that the engine's voice was given up and not left sounding beside
    // the jet.
    frame(1);
    EXPECT_EQ(voices_of(SFX_ENGINE), 0);
    EXPECT_EQ(voices_of(SFX_JET), 1);
    EXPECT_EQ(busy(), 1);
    // A continuous voice without its request stops.
    frame(1);
    EXPECT_EQ(busy(), 0);
}

TEST_F(Sounds, VoicesKeptFree) {
    manager();
    // Six clicks at the listener before an explosion farther off: the
    // explosion stands seventh and keeps one voice free.
    const LVec3 far{0, 0, 2000};
    for (int i = 0; i < 6; ++i) sfx_play(9, nullptr);
    sfx_play(3, &far);
    frame();
    EXPECT_EQ(voices_of(9), 6);
    EXPECT_EQ(voices_of(3), 0);
    sfx_stop_all();
    // One-shots stay listed after a frame, so the count is cleared to keep the clicks and the
    // explosion out of the jet cases.
    sfx_one_shot_count = 0;
    sfx_delay = IntervalTimer{0, 0};
    // An aircraft's jet needs one of the first five places.
    for (int louder : {5, 4}) {
        // Each request is given the address of its own element, so the sources keep different
        // positions until the frame is worked out.
        static LVec3 places[8];
        for (int i = 0; i < louder; ++i) {
            places[i] = LVec3{0, 0, 100 * i};
            sfx_request(1, &places[i], 0);
        }
        // Farther than the others, which lie at 0 to 400, so the jet is placed after them: sixth
        // with five louder sources and silent, fifth with four and heard.
        places[7] = LVec3{0, 0, 3000};
        sfx_request(SFX_JET, &places[7], 0);
        frame();
        EXPECT_EQ(voices_of(SFX_JET), louder == 4 ? 1 : 0) << louder;
        EXPECT_EQ(voices_of(1), louder) << louder;
        sfx_stop_all();
        sfx_delay = IntervalTimer{0, 0};
    }
}

TEST_F(Sounds, AOneShotWithoutAVoiceIsDroppedOnTheNextFrame) {
    manager();
    static LVec3 places[7];
    for (int i = 0; i < 7; ++i) {
        places[i] = LVec3{0, 0, 10 * i};
        sfx_request(1, &places[i], 0);
    }
    sfx_play(7, nullptr);  // priority 60: after the seven
    // sfx_frame() is called directly because frame() would clear the seven continuous requests.
    // They must still hold their voices in the second frame, or the one-shot could get one.
    sfx_frame(&kOrigin, 0);
    EXPECT_EQ(busy(), 7);
    EXPECT_EQ(sfx_one_shot_count, 1);
    EXPECT_EQ(sfx_one_shots[0].voice, 0xFF);
    sfx_frame(&kOrigin, 0);
    EXPECT_EQ(sfx_one_shot_count, 0) << "dropped on its second frame";
    // One that got a voice stays while it plays.
    sfx_clear_positional();
    sfx_stop_all();
    sfx_delay = IntervalTimer{0, 0};
    sfx_play(7, nullptr);
    frame();
    frame();
    frame();
    // Three frames have passed, so a one-shot that has a voice is not held to the two-frame limit.
    EXPECT_EQ(sfx_one_shot_count, 1);
    EXPECT_EQ(voices_of(7), 1);
}

TEST_F(Sounds, AnEffectWithoutItsSongGetsNoVoice) {
    // Five songs serve effects 0 to 4, so effect 4 is the last with a song and effect 9 has none.
    manager(5);
    sfx_play(9, nullptr);
    sfx_request(4 + 15 - 15, nullptr, 0);  // effect 4: its song is there
    frame();
    EXPECT_EQ(voices_of(9), 0);
    EXPECT_EQ(voices_of(4), 1);
    EXPECT_EQ(busy(), 1);
}

TEST_F(Sounds, NoVoiceStartsDuringTheDelayAfterAStop) {
    manager();
    timer_install(13);
    // sys_ticks() has to advance here, since the test measures the wait in ticks.
    task_add(sys_tick_isr, 1);
    for (int16_t device : {int16_t(3), int16_t(0)}) {
        sfx_tuning = sfx_profile(device);
        itimer_reset(&sfx_delay);
        sfx_play(9, nullptr);
        frame();
        ASSERT_EQ(voices_of(9), 1) << device;
        const uint32_t t0 = sys_ticks();
        sfx_stop_voices();
        sfx_one_shot_count = 0;
        const LVec3 own{0, 0, 0};
        bool started = false;
        uint32_t at = 0;
        // The limit of 100 ticks is above the longest wait, 60 for device 3, so the loop ends even
        // if no voice ever starts.
        while (!started && sys_ticks() < t0 + 100) {
            sfx_request(SFX_ENGINE, &own, 0);
            frame();
            started = voices_of(SFX_ENGINE) == 1;
            at = sys_ticks();
            if (!started) pc::idle();
        }
        EXPECT_TRUE(started) << device;
        // The wait must have fully passed: a delay of 5 allows a start at 6 or 7 ticks, one of 60
        // at 61 or 62.
        EXPECT_GT(at - t0, uint32_t(sfx_profile(device).after_stop)) << device;
        EXPECT_LE(at - t0, uint32_t(sfx_profile(device).after_stop) + 2) << device;
        sfx_stop_all();
        sfx_set_enabled(1);
    }
    timer_remove();
}

TEST_F(Sounds, DeviceProfiles) {
    // The values stand in the order after_one_shot, after_stop, pitch_channel. Devices 1 and 5
    // expect the same profile, as do 2 and 4. Only device 3 has two different delays.
    struct Row {
        int16_t device;
        SoundProfile want;
    } rows[] = {{0, {5, 5, 0}}, {1, {8, 8, 0}}, {5, {8, 8, 0}}, {2, {8, 8, 1}}, {4, {8, 8, 1}}, {3, {20, 60, 1}}};
    for (const Row& r : rows) {
        const SoundProfile& p = sfx_profile(r.device);
        EXPECT_EQ(p.after_one_shot, r.want.after_one_shot) << r.device;
        EXPECT_EQ(p.after_stop, r.want.after_stop) << r.device;
        EXPECT_EQ(p.pitch_channel, r.want.pitch_channel) << r.device;
    }
}

TEST_F(Sounds, SetUpAndShutdown) {
    std::vector<Bytes> blocks(3, song("track 0 1 0 100 64 0\n90 3C 64 05"));
    put("GAME/TEST.SNG", tools::song_file(blocks));
    Bytes ranges;
    // Each range is two bytes, low byte first. Entry 21 is 15 01 in hex and must be read as
    // 0x0115.
    for (int i = 0; i < SFX_EFFECTS; ++i) ranges.push_back(uint8_t(i)), ranges.push_back(1);
    put("GAME/snd.dat", ranges);
    EXPECT_EQ(sfx_init("SXCODE.OVL", "TEST.SNG", 2, 1), 0) << "skipped";
    EXPECT_EQ(timer_installed, 0);
    // Cleared first, so that the check below proves sfx_init() has set the hook.
    main_sound_shutdown_hook = nullptr;
    ASSERT_EQ(sfx_init("SXCODE.OVL", "TEST.SNG", 2, 0), 1);
    EXPECT_EQ(timer_installed, 1);
    EXPECT_EQ(timer_divisor, 0x13B1);
    // Two bits set in the mask mean that two timer tasks are enabled.
    EXPECT_EQ(__builtin_popcount(timer_enable_mask), 2);
    EXPECT_EQ(sfx_ranges[21], 0x0115);
    EXPECT_NE(sfx_voices, nullptr);
    EXPECT_NE(sfx_songs, nullptr);
    EXPECT_EQ(main_sound_shutdown_hook, music_driver_stop);
    EXPECT_EQ(sfx_tuning.after_one_shot, 8);
    const uint32_t t0 = sys_ticks();
    sfx_shutdown(1);
    EXPECT_GE(sys_ticks() - t0, 10u) << "the ten-tick wait";
    EXPECT_EQ(timer_installed, 0);
    EXPECT_EQ(sfx_songs, nullptr);
    EXPECT_EQ(sfx_initialised, 0);
    sfx_shutdown(1);  // again: nothing to undo
    // A driver that does not load.
    EXPECT_EQ(sfx_init("NONE.OVL", "TEST.SNG", 2, 0), 0);
    // A set-up that fails must not leave the timer installed.
    EXPECT_EQ(timer_installed, 0);
}

TEST_F(Sounds, TheSilentDeviceOutsideDeveloperMode) {
    // The answer is 1 only with sfx_device3 set and developer mode off; changing either one gives
    // 0.
    sfx_device3 = 1;
    main_developer = 0;
    EXPECT_EQ(sfx_no_device(), 1);
    main_developer = 1;
    EXPECT_EQ(sfx_no_device(), 0);
    main_developer = 0;
    sfx_device3 = 0;
    EXPECT_EQ(sfx_no_device(), 0);
}

}  // namespace
