// The music glue: tracks by name (the same name going on, the first 8
// characters for the files, a missing song tried again), the waits for the
// end with their keys and time-outs, nothing without the AdLib, the
// external back-end's poll, the speed test, and a fatal error silencing
// the music.
#include "orv/station/music.h"

#include "orvlib/fatal.h"
#include "orvlib/memory.h"
#include "orvlib/sound/adlib.h"
#include "orvlib/sound/sample.h"
#include "orvlib/tests/disk_fixture.h"
#include "orvlib/tests/lib_fixture.h"
#include "pc/core/image.h"
#include "orvlib/gx/delta.h"
#include "pc/io/script.h"
#include "pc/sound/mixer.h"
#include "tools/orv/song_builder.h"

#include <cstring>
#include <memory>

// What the library's fixture expects of the program's hooks; the glue
// itself is the program's mus_error_hook here.
namespace libtest {
std::vector<std::string> entry_words;
int mus_hook_calls = 0;
std::string screen_file;
}  // namespace libtest
int module_entry(int, char**) { return 0; }

namespace {

using namespace tools;

class Music : public libtest::LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        disk_ = std::make_unique<libtest::Disk>();
        libtest::reset_files();
        mem_init(2000);
        mus_state = MusicState{};
        hard_disk_flag = 0;
        lib_config.sound_flags = SOUND_ADLIB | SOUND_DAC;
        lib_config.loops_per_ms = loops_per_ms();
        play_set_hard_disk_flag();
        SongFiles f = sample_tune();
        tune_ = f.mdy;
        put("CONTROL.MDY", f.mdy);
        put("CONTROL.TBR", f.tbr);
        pc::watch_port_writes(0x388);
        pc::sti();
    }
    void TearDown() override {
        mus_shutdown();
        song_stop();
        disk_.reset();
        LibFixture::TearDown();
    }
    // The delay loop's iterations a millisecond, as gx_init finds them.
    static uint16_t loops_per_ms() {
        uint64_t t0 = pc::now_ps();
        tmr_spin(100000);
        return uint16_t(100000 * 1'000'000'000ull / (pc::now_ps() - t0));
    }
    void put(const std::string& name, const Bytes& b) { disk_->put(name, b); }
    static double ms_since(uint64_t t0) { return double(pc::now_ps() - t0) / pc::kPsPerMs; }
    static size_t adlib_writes() {
        size_t n = 0;
        for (const pc::PortWrite& w : pc::port_write_log()) n += w.port == 0x388;
        return n;
    }
    static void wait_ms(uint32_t ms) {
        const uint64_t end = pc::now_ps() + ms * pc::kPsPerMs;
        while (pc::now_ps() < end) pc::idle();
    }
    std::unique_ptr<libtest::Disk> disk_;
    Bytes tune_;
};

TEST_F(Music, TheSameTrackAskedAgainGoesOnWithoutReloading) {
    mus_start();
    mus_play("CONTROL");
    ASSERT_TRUE(mus_is_playing());
    EXPECT_STREQ(mus_state.track, "CONTROL");
    EXPECT_TRUE(song_playing);
    Song* song = mus_state.song;
    wait_ms(700);
    const uint16_t at = song_state.pos;
    ASSERT_GT(at, 0u);
    const int16_t blocks = mem_heaps[0].count;
    disk_->remove("CONTROL.MDY");  // a reload would find nothing
    mus_play("control");
    EXPECT_EQ(mus_state.song, song);
    EXPECT_EQ(song_state.pos, at) << "from where it was";
    EXPECT_EQ(mem_heaps[0].count, blocks);
    EXPECT_TRUE(mus_is_playing());
}

TEST_F(Music, ALongNameOpensItsFirstEightCharactersAndIsKeptWhole) {
    put("CONTROLL.MDY", tune_);
    put("CONTROLL.TBR", sample_tune().tbr);
    mus_start();
    mus_play("controllers theme");
    EXPECT_TRUE(mus_is_playing());
    EXPECT_STREQ(mus_state.track, "controllers theme");
    Song* song = mus_state.song;
    mus_play("CONTROLLERS THEME");
    EXPECT_EQ(mus_state.song, song) << "the whole name compared";
    mus_play("CONTROLL");
    EXPECT_NE(mus_state.song, nullptr);
    EXPECT_STREQ(mus_state.track, "CONTROLL") << "another name: loaded again";
    // A name past the buffer is kept cut to 31 characters.
    const std::string longer(40, 'C');
    put("CCCCCCCC.MDY", tune_);
    put("CCCCCCCC.TBR", sample_tune().tbr);
    mus_play(longer.c_str());
    EXPECT_EQ(std::string(mus_state.track), longer.substr(0, 31));
    EXPECT_TRUE(mus_is_playing());
}

TEST_F(Music, AMissingSongIsSilentAndTriedAgain) {
    mus_start();
    const int16_t blocks = mem_heaps[0].count;
    mus_play("RESPLENT");
    EXPECT_FALSE(mus_is_playing());
    EXPECT_STREQ(mus_state.track, "");
    EXPECT_EQ(mem_heaps[0].count, blocks);
    EXPECT_FALSE(song_playing);
    put("RESPLENT.MDY", tune_);
    put("RESPLENT.TBR", sample_tune().tbr);
    mus_play("RESPLENT");
    EXPECT_TRUE(mus_is_playing());
    EXPECT_TRUE(song_playing);
    // Another track replaces it: the first stopped and freed.
    mus_play("CONTROL");
    EXPECT_STREQ(mus_state.track, "CONTROL");
    EXPECT_EQ(mem_heaps[0].count, blocks + 3) << "one bank, one record, one event block";
    mus_stop();
    EXPECT_EQ(mem_heaps[0].count, blocks);
    EXPECT_FALSE(song_playing);
    EXPECT_FALSE(tmr_installed());
}

TEST_F(Music, WaitingForTheEnd) {
    mus_start();
    mus_play("CONTROL");
    // (1, -1): only a key ends it, the track stopped.
    std::string error;
    ASSERT_TRUE(pc::script_start("wait 1500ms\npress Enter\n", "keys", &error)) << error;
    uint64_t t0 = pc::now_ps();
    EXPECT_EQ(mus_wait_end(1, -1), 1);
    EXPECT_NEAR(ms_since(t0), 1550, 60);
    EXPECT_FALSE(mus_is_playing());
    EXPECT_FALSE(song_playing);
    // (1, 30000) right after mus_stop: at once.
    t0 = pc::now_ps();
    EXPECT_EQ(mus_wait_end(1, 30000), 0);
    EXPECT_LT(ms_since(t0), 1.0);
    // (0, 2000) while a track plays: the time-out ends it and stops it.
    mus_play("CONTROL");
    t0 = pc::now_ps();
    EXPECT_EQ(mus_wait_end(0, 2000), 0);
    EXPECT_NEAR(ms_since(t0), 2030, 60) << "on DOS's clock, a BIOS tick at a time";
    EXPECT_FALSE(song_playing);
    // A key waiting before the wait is flushed first.
    mus_play("CONTROL");
    bios_key(0x1C0D);
    t0 = pc::now_ps();
    EXPECT_EQ(mus_wait_end(1, 300), 0);
    EXPECT_NEAR(ms_since(t0), 330, 60);
}

TEST_F(Music, WithoutTheAdlibNothingPlays) {
    lib_config.sound_flags = SOUND_DAC;
    pc::clear_port_write_log();
    mus_start();
    EXPECT_EQ(adlib_writes(), 0u) << "the chip is not initialised";
    mus_play("CONTROL");
    EXPECT_FALSE(mus_is_playing());
    EXPECT_STREQ(mus_state.track, "");
    EXPECT_FALSE(song_playing);
    const uint64_t t0 = pc::now_ps();
    EXPECT_EQ(mus_wait_end(1, -1), 0);
    EXPECT_LT(ms_since(t0), 1.0);
    mus_play_ambience();
    mus_play_theme();
    mus_shutdown();
    EXPECT_EQ(adlib_writes(), 0u);
    // With it, mus_start initialises the chip.
    lib_config.sound_flags = SOUND_ADLIB;
    mus_start();
    EXPECT_GT(adlib_writes(), 0u);
    EXPECT_EQ(opl_state.bend_range, 1);
}

// On each sound profile, the sound gx_init's defaults settle on (the
// converter, and the AdLib where the test finds one) decides whether the
// track plays.
TEST_F(Music, TheTrackPlaysOnlyWhereTheAdlibTestFindsTheChip) {
    struct Case {
        const char* profile;
        bool plays;
    } cases[] = {{"at386", true}, {"noadlib", false}, {"nocard", false}, {"tandy", false}, {"slow", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        reboot(c.profile);
        disk_ = std::make_unique<libtest::Disk>();
        SongFiles f = sample_tune();
        put("CONTROL.MDY", f.mdy);
        put("CONTROL.TBR", f.tbr);
        mem_init(2000);
        mus_state = MusicState{};
        lib_config.loops_per_ms = loops_per_ms();
        lib_config.sound_detected = SOUND_SPEAKER;
        snd_detect_blaster();
        snd_detect_adlib();
        lib_config.sound_flags = uint16_t(SOUND_DAC | (lib_config.sound_detected & SOUND_ADLIB));
        pc::sti();
        mus_start();
        mus_play("CONTROL");
        EXPECT_EQ(mus_is_playing(), c.plays ? 1 : 0);
        EXPECT_EQ(song_playing, c.plays ? 1 : 0);
        wait_ms(600);
        const uint8_t* r = pc::image().slot<pc::SoundState>(pc::Slot::Sound).adlib.opl.regs;
        bool keyed = false;
        for (int ch = 0; ch < 9; ++ch) keyed |= (r[0xB0 + ch] & 0x20) != 0;
        EXPECT_EQ(keyed, c.plays) << "notes on the chip";
        mus_shutdown();
        EXPECT_FALSE(song_playing);
    }
}

// With the flag clear the external back-end is asked at most every three
// seconds and answers that nothing plays; the AdLib is left alone.
TEST_F(Music, TheExternalBackEndIsPolledEveryThreeSeconds) {
    hard_disk_flag = 0;
    pc::clear_port_write_log();
    mus_start();
    EXPECT_EQ(adlib_writes(), 0u);
    mus_play("CONTROL");
    EXPECT_FALSE(song_playing);
    EXPECT_EQ(mus_is_playing(), 1) << "not asked yet";
    wait_ms(3100);
    EXPECT_EQ(mus_is_playing(), 0) << "asked";
    EXPECT_EQ(mus_is_playing(), 1) << "asked just now";
    const uint64_t t0 = pc::now_ps();
    EXPECT_EQ(mus_wait_end(1, -1), 0);
    EXPECT_NEAR(ms_since(t0), 3030, 60);
    // The ambience and theme pick a track at random.
    sys_random_seed(77);
    mus_play_ambience();
    mus_play_theme();
    sys_random_seed(77);
    sys_random(8);
    const uint32_t after_two = (sys_random(2), sys_random_state());
    sys_random_seed(77);
    mus_play_ambience();
    mus_play_theme();
    EXPECT_EQ(sys_random_state(), after_two);
    mus_stop();
    mus_shutdown();
    EXPECT_EQ(adlib_writes(), 0u);
    // With the flag set they do nothing; the films stream from their files.
    dlt_hard_disk = 0;
    play_set_hard_disk_flag();
    EXPECT_EQ(dlt_hard_disk, 1);
    dlt_hard_disk = 0;
    sys_random_seed(77);
    mus_play_ambience();
    mus_play_theme();
    EXPECT_EQ(sys_random_state(), 77u);
    EXPECT_FALSE(mus_is_playing());
}

TEST_F(Music, TheSpeedTestCountsUpTo3585MillisecondsAsFast) {
    struct Case {
        int32_t elapsed;
        uint8_t fast;
    } cases[] = {{0, 1}, {3585, 1}, {3586, 0}, {10000, 0}, {-1, 1}, {-86399000, 1}};
    for (const Case& c : cases) EXPECT_EQ(play_speed_verdict(c.elapsed), c.fast) << c.elapsed;
    // On the machine: the passes take what the processor needs for them.
    for (const char* profile : {"at386", "slow"}) {
        SCOPED_TRACE(profile);
        reboot(profile);
        const uint64_t t0 = pc::now_ps();
        EXPECT_EQ(play_cpu_speed_test(), 1);
        const double ms = ms_since(t0);
        const double expected = double(pc::work_ps(pc::Work::MulDivPass, 10000)) / pc::kPsPerMs;
        EXPECT_NEAR(ms, expected, 1.0);
        EXPECT_GT(expected, std::string(profile) == "slow" ? 2000.0 : 100.0);
    }
}

// A fatal error calls the hook: the music stops, the timer and its vector
// are given back, every voice is silent (read from the machine the child
// shared).
TEST_F(Music, AFatalErrorSilencesTheMusic) {
    const pc::FarPtr bios = pc::get_vector(8);
    mus_start();
    int code = exit_status([] {
        sys_fatal_hook = nullptr;  // the real road, not the test's catch
        if (!kbd_installed) kbd_install();
        key_down(0x0F);  // TAB held: the error screen ends
        mus_play("CONTROL");
        const uint64_t end = pc::now_ps() + 300 * pc::kPsPerMs;
        while (pc::now_ps() < end) pc::idle();
        if (!song_playing || pc::get_vector(8) == pc::resident_stub(8)) _exit(201);
        System_Err(-1, "%s", "GONE.CMP");
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(pc::get_vector(8), bios);
    const uint8_t* r = pc::image().slot<pc::SoundState>(pc::Slot::Sound).adlib.opl.regs;
    for (int c = 0; c < 9; ++c) EXPECT_EQ(r[0xB0 + c] & 0x20, 0) << "channel " << c;
}

}  // namespace
