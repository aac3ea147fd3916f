// The enhance services: campaign paths, MODEL.DAT, the engine's spool and
// its sound, the music flag and the one loaded song, with their system
// errors.
#include "game_fixture.h"
#include "../../engine/tests/music_fixture.h"

#include "v32sim/files/exchange.h"
#include "v32sim/game/enhance.h"
#include "v32sim/game/sound.h"

#include <string>

namespace {

using tools::Bytes;

// The text is compared letter by letter with the screen, so its spelling and double space have to
// stay as the program prints them.
const std::string kHead =
    "A system error has occured.  Please write down the\nfollowing data and contact Sovrel Customer Support:\n";

// Runs on the music fixture, because the songs here are really loaded and played, with the game's
// files and screen added by GameOn.
class Enhance : public v32test::GameOn<v32test::MusicTest> {
protected:
    void SetUp() override {
        GameOn<v32test::MusicTest>::SetUp();
        forget();
        load_recorder();
    }
    void TearDown() override {
        // The song is freed before forget(), which only sets the pointer to null and would lose
        // it, and before the fixture below takes the music away.
        enh_free_song();
        forget();
        GameOn<v32test::MusicTest>::TearDown();
    }
    // Puts the globals of the enhance, sound and flight modules back to their idle state. It
    // releases nothing, so a loaded song must be freed beforehand.
    static void forget() {
        enh_song = nullptr;
        enh_song_playing = 0;
        enh_music = 0;
        sfx_enabled = 0;
        sfx_one_shot_count = sfx_continuous_count = 0;
        flight_state = FlightState{};
        flight_params = AircraftParams{};
    }
    // Writes a song of one short track under the given name, enough for the loader to accept and
    // the player to start.
    void songs(const char* name) { put(std::string("GAME/") + name, tools::song_file({song("track 0 1 0 100 64 0\n90 3C 64 7F")})); }
};

// The campaign number is written in decimal without padding, so 13 gives two digits and the file
// name follows unchanged.
TEST_F(Enhance, CampaignPaths) {
    struct Row {
        uint8_t campaign;
        const char* name;
        const char* want;
    } rows[] = {{2, "s3.sss", "CMP2\\s3.sss"}, {0, "a.b", "CMP0\\a.b"}, {13, "x", "CMP13\\x"}};
    for (const Row& r : rows) {
        control_prefs.campaign = r.campaign;
        EXPECT_STREQ(enh_campaign_path(r.name), r.want);
    }
}

TEST_F(Enhance, EnginePitchAndTarget) {
    struct Pitch {
        int16_t v, want;
    } pitches[] = {{4096, 14000}, {0, 2000}, {2048, 8000}, {1, 2002}};
    // The pitch is 2000 + v * 12000 / 4096, cut to a whole number: 1 gives 2.9 and so 2002, and
    // 2048 gives 8000.
    for (const Pitch& p : pitches) EXPECT_EQ(enh_engine_pitch(p.v), p.want) << p.v;
    flight_params.top_speed = 4096;
    enh_engine_reset();
    EXPECT_EQ(enh_engine.constant, 4096);
    EXPECT_EQ(enh_engine.controller.max_velocity, 128);
    EXPECT_EQ(enh_engine.controller.shift, 3);
    struct Case {
        int16_t speed, throttle, target;
    } cases[] = {{0, 256, 3072}, {1600, 0, 500}, {4096, 256, 4096}, {2048, 128, 2048}, {1000, 200, 1000 + 3 * 2200 / 4}};
    bool first = true;
    for (const Case& c : cases) {
        flight_state.body_velocity.y = c.speed;
        const int16_t before = enh_engine.controller.value;
        enh_engine_update(c.throttle, nullptr, 0);
        EXPECT_EQ(enh_engine.target, c.target) << c.speed << " " << c.throttle;
        // The reset leaves the settling flag set, so the first update runs the controller all the
        // way to the target. After that each update moves it by one step of at most 128.
        if (first) {
            EXPECT_LE(std::abs(enh_engine.controller.value - c.target), 20) << "settled on the first update";
        } else {
            EXPECT_LE(std::abs(enh_engine.controller.value - before), 128) << "one step after the first";
        }
        EXPECT_EQ(enh_engine.settling, 0);
        first = false;
    }
    // No sound: the target stays.
    flight_state.body_velocity.y = 0;
    enh_engine_update(0, nullptr, 1);
    EXPECT_EQ(enh_engine.target, 1000 + 3 * 2200 / 4);
}

TEST_F(Enhance, TheEngineSoundGoesWithTheMusicFlag) {
    flight_params.top_speed = 4096;
    enh_engine_reset();
    // forget() switched the effects off. Without this the first check would pass for the wrong
    // reason and the last would fail.
    sfx_enable();
    DisplayObject own{};
    enh_engine_update(256, &own, 0);
    EXPECT_EQ(sfx_continuous_count, 0) << "the music flag off";
    enh_set_music(1);
    enh_engine_update(256, &own, 0);
    ASSERT_EQ(sfx_continuous_count, 1);
    EXPECT_EQ(sfx_continuous[0].effect, SFX_ENGINE);
    // The entry keeps the address of the position, so the sound follows the object. The object
    // must therefore outlive the entry, and the count is cleared again in TearDown().
    EXPECT_EQ(sfx_continuous[0].position, &own.position);
    EXPECT_EQ(sfx_continuous[0].pitch, enh_engine_pitch(enh_engine.controller.value));
}

TEST_F(Enhance, SettlingIsBounded) {
    // A controller that cannot move never comes within the tolerance.
    AccelController stuck{};
    stuck.target = 30000;
    enh_engine.settling = 1;
    EXPECT_EQ(enh_engine_settle(&stuck, 0), 0);
    // Without the settling flag one step only.
    AccelController c{};
    c.max_velocity = 128, c.shift = 3;
    acc_controller_setup(&c);
    c.target = 4000;
    enh_engine.settling = 0;
    const int16_t one = enh_engine_settle(&c, 20);
    // One step covers a small part of the 4000. The same controller, with the flag set, then goes
    // on from there until it is within 20.
    EXPECT_LT(one, 4000 - 20);
    enh_engine.settling = 1;
    enh_engine_settle(&c, 20);
    EXPECT_LE(std::abs(c.value - 4000), 20);
}

TEST_F(Enhance, MusicFlagAndSong) {
    songs("BRIEF.SNG");
    enh_set_music(0);
    enh_load_song("BRIEF.SNG");
    ASSERT_NE(enh_song, nullptr);
    enh_start_song();
    EXPECT_EQ(enh_song_playing, 1);
    // 0xFF marks a song that is not playing, as the check after enh_stop_song() shows.
    EXPECT_NE(enh_song->marker, 0xFF) << "it plays";
    EXPECT_EQ(enh_song->volume, 0) << "silently with the music byte 0";
    // The toggle answers the new state of the flag and changes the volume of the playing song at
    // once, without restarting it.
    EXPECT_EQ(enh_toggle_music(), 1);
    EXPECT_EQ(enh_song->volume, 127);
    EXPECT_EQ(enh_toggle_music(), 0);
    EXPECT_EQ(enh_song->volume, 0);
    enh_stop_song();
    EXPECT_EQ(enh_song_playing, 0);
    EXPECT_EQ(enh_song->marker, 0xFF);
    enh_toggle_music();
    EXPECT_EQ(enh_song->volume, 0) << "a stopped song keeps its volume";
    enh_free_song();
    EXPECT_EQ(enh_song, nullptr);
    // Now the flag is set before the load, and the song must start at full volume without a
    // toggle.
    enh_set_music(1);
    enh_load_song("BRIEF.SNG");
    enh_start_song();
    EXPECT_EQ(enh_song->volume, 127);
}

TEST_F(Enhance, SystemErrors) {
    songs("ONE.SNG");
    // Each error ends the program, so every case is a function that exit_status() runs while
    // watching for the end. In the first the opening load succeeds and only the second one fails,
    // as one song can be held at a time.
    struct Case {
        const char* label;
        std::function<void()> run;
        const char* line;
    } cases[] = {
        {"a second song", [] { enh_load_song("ONE.SNG"); enh_load_song("ONE.SNG"); }, "ENHANCE:320 (ONE.SNG)"},
        {"a song that does not load", [] { enh_load_song("NONE.SNG"); }, "ENHANCE:322 (NONE.SNG)"},
        {"no MODEL.DAT", [] { enh_load_model(); }, "ENHANCE:54 ( )"},
    };
    for (const Case& c : cases) {
        clear_screen();
        // The program ends with status 0 even on these errors, so only the text on the screen
        // tells them apart.
        EXPECT_EQ(exit_status(c.run), 0) << c.label;
        EXPECT_EQ(screen_text(), kHead + c.line + "\n") << c.label;
    }
}

TEST_F(Enhance, ModelFile) {
    Bytes model(118);
    // The parameters fill the first 114 bytes, and two little-endian words follow: 34 12 reads as
    // 0x1234. As byte i holds i + 1, a field's value gives its offset: 0x0403 comes from bytes 2
    // and 3.
    for (size_t i = 0; i < 114; ++i) model[i] = uint8_t(i + 1);
    model[114] = 0x34, model[115] = 0x12, model[116] = 0x78, model[117] = 0x05;
    put("GAME/MODEL.DAT", model);
    enh_load_model();
    EXPECT_EQ(enh_model.gravity, 0x1234);
    EXPECT_EQ(enh_model.distance_scale, 0x0578);
    EXPECT_EQ(enh_model.params.stall_alpha, 0x0403);
    DisplayObject own{};
    Matrix m{};
    // Applying the model initialises the flight state with the object and matrix it already points
    // to, so both must be set first.
    flight_state.object = &own;
    flight_state.matrix = &m;
    enh_apply_model(0);
    EXPECT_EQ(flight_gravity, 0x1234);
    EXPECT_EQ(flight_distance_scale, 0x0578);
    EXPECT_EQ(flight_params.stall_alpha, 0x0403);
    EXPECT_EQ(flight_state.params, &flight_params);
    EXPECT_EQ(enh_engine.constant, flight_params.top_speed) << "the engine reset after flight_init";
    EXPECT_EQ(enh_engine.settling, 1);
    // A short file keeps what was there.
    put("GAME/MODEL.DAT", Bytes(10, 0));
    enh_load_model();
    EXPECT_EQ(enh_model.gravity, 0x1234);
    EXPECT_EQ(enh_model.params.stall_alpha, 0);
}

}  // namespace
