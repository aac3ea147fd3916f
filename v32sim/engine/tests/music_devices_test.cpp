// Our sound drivers on the machine's devices: the AdLib driver's pitch,
// key-ons and timbre bank on the OPL2, the same driver where no card
// answers, the speaker driver's highest note, and the silent driver.
#include "music_fixture.h"

#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/testing/sound_listen.h"

namespace {

using tools::Bytes;
using v32test::MusicTest;

// Plays short songs through the built sound drivers and checks the result in two ways: by the port
// writes that were logged and by the frequency and loudness of the captured sound. A test loads a
// driver, loads its songs, starts a voice and then advances the music by calling music_tick
// itself. The voice is stopped before its songs are freed. The second fixture does the same with
// the sound files of the build and follows voice slots and bar markers instead of listening.
class MusicDevices : public MusicTest {
protected:
    // The build's driver file, loaded as device code.
    void load_default(int code) {
        // The file must be in the game directory before the driver can be loaded from it by name.
        put("GAME/SXCODE.OVL", tools::sxcode_file(tools::sxcode_default()));
        ASSERT_EQ(music_load_driver(int16_t(code), "SXCODE.OVL"), 1);
    }
    // A song for every device of the build: the tracks' events as text.
    static Bytes device_song(const std::string& tracks) {
        // Counts the "track " entries and lists their numbers, so two tracks give " 0 1". That
        // list goes under sections 0, 2 and 6, the codes of the drivers these tests load, so one
        // song text serves them all.
        std::string list;
        for (size_t at = 0, n = 0; (at = tracks.find("track ", at)) != std::string::npos; ++at, ++n)
            list += " " + std::to_string(n);
        return song(tracks + "\nsection 0" + list + "\nsection 2" + list + "\nsection 6" + list);
    }
    // Starts a song on a voice and plays its first tick.
    void play(Voice* v, uint8_t** songs, int n) {
        *v = voice_on(songs[n]);
        // Starting alone plays nothing yet; the tick handles the events at time 0, so the first
        // notes are on when play() returns.
        music_start_voice(v, 0);
        music_tick();
    }
};

TEST_F(MusicDevices, TheAdlibDriversKey69SoundsAt440Hz) {
    load_default(2);
    uint8_t** songs = load_songs({device_song("track 0 1 0 127 64 0\n90 45 7F F8 F8 00")});
    // 388h selects an OPL2 register and 389h writes its data. Logging has to start before play(),
    // because the key-on comes in the first tick.
    pc::watch_port_writes(0x388);
    pc::watch_port_writes(0x389);
    sound_test::Capture cap;
    cap.start();
    Voice v;
    play(&v, songs, 0);
    // The key-on: B0h with bit 5, block 4, F-number 580 (244h).
    bool key_on = false;
    // The register selected last. A data write carries no register number, so the log must be
    // replayed in order to know where each byte went.
    uint8_t reg = 0;
    for (const pc::PortWrite& w : pc::port_write_log()) {
        if (w.port == 0x388) reg = w.value;
        else if (reg == 0xB0 && w.value == (0x20 | 4 << 2 | 2)) key_on = true;
    }
    EXPECT_TRUE(key_on);
    sound_test::run_for(pc::kPsPerSecond, &cap);
    const size_t n = cap.s.size();
    // Guards the measurements below against an almost empty capture.
    ASSERT_GT(n, size_t(pc::kMixRateHz / 2));
    // Skips the first quarter, where the note is still starting. F-number 580 at block 4 gives 580
    // x 49716 / 65536 = 440 Hz.
    EXPECT_NEAR(sound_test::frequency(cap.s, n / 4, n), 440.0, 1.0);
    EXPECT_GT(sound_test::rms(cap.s, n / 4, n), 500.0);
    // The note off keys it off: silence follows.
    music_stop_voice(&v);
    sd_record_clear();
    music_driver_stop();
    cap.start();
    sound_test::run_for(pc::kPsPerSecond / 2, &cap);
    // Only the second half is measured, which leaves the note a quarter of a second to die away.
    EXPECT_LT(sound_test::rms(cap.s, cap.s.size() / 2, cap.s.size()), 50.0);
    music_free_songs(songs);
}

TEST_F(MusicDevices, TheAdlibDriverFollowsVolumeBendAndTheTimbreBank) {
    load_default(2);
    // Program 1 of the bank: the organ (modulator level 10h).
    uint8_t** songs = load_songs({device_song("track 0 1 1 127 64 0\n90 45 7F 10  E0 00 60 10  B0 07 20 F8 00")});
    pc::watch_port_writes(0x388);
    pc::watch_port_writes(0x389);
    Voice v;
    play(&v, songs, 0);
    std::vector<std::pair<uint8_t, uint8_t>> writes;  // register, value
    // Kept outside take(), since a data byte in one batch may belong to a register selected in the
    // batch before.
    uint8_t reg = 0;
    auto take = [&] {
        writes.clear();
        for (const pc::PortWrite& w : pc::port_write_log()) {
            if (w.port == 0x388) reg = w.value;
            else writes.push_back({reg, w.value});
        }
        // Each take() then sees only what was written since the previous one.
        pc::clear_port_write_log();
    };
    // The last write wins, as on the chip; -1 means the register was not written in this batch.
    auto last = [&](uint8_t r) {
        int value = -1;
        for (auto [k, x] : writes)
            if (k == r) value = x;
        return value;
    };
    take();
    EXPECT_EQ(last(0x40), 0x10) << "the bank's modulator level";
    EXPECT_EQ(last(0xC0), 0x01);
    // The low six bits of 43h are the carrier's attenuation, so a larger number is quieter. The
    // two bits above them are key scaling and are masked off.
    const int loud = last(0x43) & 0x3F;
    // The 10h after the note is a wait of 16 ticks, after which the bend arrives. Another 16 lead
    // from the bend to the volume change.
    for (int i = 0; i < 16; ++i) music_tick();
    take();
    // A bend up by a semitone: between 580 and 615 at block 4, key on.
    const int fnum = last(0xA0) | (last(0xB0) & 3) << 8;
    // A semitone is a factor of 1.0595, and 580 x 1.0595 is about 614.5. The block stays at 4, so
    // the F-number alone carries the bend.
    EXPECT_GT(fnum, 600);
    EXPECT_LE(fnum, 615);
    EXPECT_EQ(last(0xB0) & 0x3C, 0x20 | 4 << 2);
    for (int i = 0; i < 16; ++i) music_tick();
    take();
    EXPECT_GT(last(0x43) & 0x3F, loud) << "a lower volume attenuates the carrier";
    music_stop_voice(&v);
    music_free_songs(songs);
}

TEST_F(MusicDevices, WithoutACardTheAdlibDriverPlaysNothing) {
    // The machine is replaced before the driver is loaded, so the driver meets a machine without
    // the card from the start.
    restart("nocard");
    load_default(2);
    uint8_t** songs = load_songs({device_song("track 0 1 0 127 64 0\n90 45 7F F8 F8 00")});
    sound_test::Capture cap;
    cap.start();
    Voice v;
    play(&v, songs, 0);
    // The driver does write to the port; the silence comes from nothing answering there.
    EXPECT_GT(pc::port_writes(0x389), 0u);
    sound_test::run_for(pc::kPsPerSecond / 2, &cap);
    EXPECT_LT(sound_test::rms(cap.s, 0, cap.s.size()), 5.0);
    music_stop_voice(&v);
    music_free_songs(songs);
}

TEST_F(MusicDevices, TheSpeakerDriverSoundsTheHighestKeyHeld) {
    load_default(0);
    uint8_t** songs = load_songs({device_song("track 0 1 0 127 64 0\n90 3C 7F 00  90 45 7F 40  80 45 00 40  80 3C 00 40\n"
                                               "track 1 1 0 127 64 0\n90 30 7F F8 F8 00")});
    sound_test::Capture cap;
    cap.start();
    Voice v;
    play(&v, songs, 0);
    // One music tick is 4 x 5041 cycles of the 1193182 Hz timer clock, about 16.9 ms. The product
    // is formed before the division to keep precision.
    const uint64_t tick = 4ull * 5041 * pc::kPsPerSecond / 1193182;
    // Lets ticks_to ticks pass but measures only from tick ticks_from on, to leave out the change
    // of note. The first call ends after 60 ticks and key 69 is released at 64, 4 ticks into the
    // second call, well inside the 8 it skips. The second ends at 124 and key 60 goes at 128,
    // again 4 ticks in.
    auto listen = [&](int ticks_from, int ticks_to) {
        const size_t a = cap.index_at(pc::now_ps() + uint64_t(ticks_from) * tick);
        for (int t = 0; t < ticks_to; ++t) {
            sound_test::run_for(tick, &cap);
            music_tick();
        }
        const size_t b = cap.index_at(pc::now_ps());
        return sound_test::frequency(cap.s, a, b);
    };
    // Keys 60, 69 and 48 held: 69 sounds; 69 let go: 60; then 48.
    EXPECT_NEAR(listen(8, 60), 440.0, 1.0);
    EXPECT_NEAR(listen(8, 64), 261.6, 1.0);
    EXPECT_NEAR(listen(8, 60), 130.8, 1.0);
    music_stop_voice(&v);
    music_free_songs(songs);
}

TEST_F(MusicDevices, TheSilentDriverTouchesNoDevice) {
    load_default(6);
    EXPECT_EQ(music.init[2], 6);
    uint8_t** songs = load_songs({device_song("track 0 1 0 127 64 0\n90 45 7F F8 F8 00")});
    // Drops whatever loading the driver did, so the counts below cover the playing alone.
    pc::clear_port_log();
    sound_test::Capture cap;
    cap.start();
    Voice v;
    play(&v, songs, 0);
    // The voice holds a slot, so the song really is playing and the silence is the driver's doing.
    EXPECT_NE(slot_of(&v), -1);
    // The AdLib's two ports, then the speaker's gate at 61h and its timer channel at 42h.
    EXPECT_EQ(pc::port_writes(0x388) + pc::port_writes(0x389) + pc::port_writes(0x61) + pc::port_writes(0x42), 0u);
    sound_test::run_for(pc::kPsPerSecond / 2, &cap);
    EXPECT_LT(sound_test::rms(cap.s, 0, cap.s.size()), 5.0);
    music_stop_voice(&v);
    music_free_songs(songs);
}

}  // namespace

namespace {

class BuildSoundFiles : public v32test::MusicTest {
protected:
    // Brings a file of the build into the game directory under the upper-case name the loader is
    // given.
    void copy(const char* name, const char* as) {
        Bytes b;
        ASSERT_TRUE(tools::read_file(std::string(V32_FILES) + "/" + name, b)) << name;
        put(std::string("GAME/") + as, b);
    }
};

TEST_F(BuildSoundFiles, EveryTagLoadsAndEverySongPlaysToItsEndOrItsLoop) {
    copy("sxcode.ovl", "SXCODE.OVL");
    copy("sounds.sng", "SOUNDS.SNG");
    copy("fighter.sng", "FIGHTER.SNG");
    copy("v32title.sng", "V32TITLE.SNG");
    // The driver id expected for each device code: 0 and 2 have drivers of their own, the others
    // get the silent driver, 6.
    const int ids[7] = {0, 6, 2, 6, 6, 6, 6};
    for (int code = 0; code <= 6; ++code) {
        SCOPED_TRACE(code);
        // Clears what the previous device code left behind before the next driver is loaded.
        music_reset();
        ASSERT_EQ(music_load_driver(int16_t(code), "SXCODE.OVL"), 1);
        EXPECT_EQ(music.init[2], ids[code]);
        uint8_t** effects = music_load_songs("SOUNDS.SNG");
        ASSERT_NE(effects, nullptr);
        int n = 0;
        // The list of effects ends with a null pointer, so n is their number after the loop.
        for (; effects[n]; ++n) {
            Voice v = voice_on(effects[n]);
            music_start_voice(&v, 0);
            ASSERT_EQ(slot_of(&v), 0) << n;
            // An effect that ends gives up its slot and slot_of turns to -1. The limit of 200
            // ticks keeps one that never ends from hanging the test.
            for (int t = 0; t < 200 && slot_of(&v) >= 0; ++t) music_tick();
            EXPECT_EQ(slot_of(&v), -1) << "effect " << n << " ends";
        }
        EXPECT_EQ(n, 22);
        music_free_songs(effects);
        for (const char* name : {"FIGHTER.SNG", "V32TITLE.SNG"}) {
            SCOPED_TRACE(name);
            Voice* list = music_load_song_list(name);
            ASSERT_EQ(music_list_length(list), 1);
            music_play(list, 0, 127);
            uint8_t top = 0;
            for (int t = 0; t < 2000; ++t) {
                music_tick();
                // The highest marker is kept because a song that loops goes back to its earlier
                // bars, and the value at the end could be a low one.
                if (list->marker > top) top = list->marker;
            }
            EXPECT_EQ(slot_of(list), 0) << "it loops";
            EXPECT_GE(top, 2) << "its bars are marked";
            music_free_song_list(list);
        }
        music_driver_stop();
    }
}

}  // namespace
