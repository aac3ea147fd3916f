// The music player on the recording driver: delays, the 16 slots, note
// messages, the one rewrite of a song's directory, fades, loops, volume
// scaling, channel allocation with its budget and the state a channel gets,
// the player's own controls, device data names, loading failures and the
// checks that keep a song inside its block, and the timer task's rate.
#include "music_fixture.h"

#include "v32sim/engine/ticks.h"
#include "v32sim/engine/timer.h"
#include "chunk/chunk.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/dos/dos.h"

#include <cstring>

namespace {

using tools::Bytes;
using v32test::MusicTest;

// Gives these tests their suite name; their set-up and helpers come from the fixture.
class Music : public MusicTest {};

// A delay byte of F8h adds 240 ticks and lets another delay byte follow, so F8 F8 03 is 240 + 240
// + 3 = 483. F8 00 shows that a closing 0 is needed for exactly 240.
TEST_F(Music, DelaysWaitTheirTicksAndF8hAdds240) {
    struct Case {
        const char* delay;
        int ticks;  // from the note on to the note off
    } cases[] = {
        {"01", 1}, {"05", 5}, {"F8 0A", 250}, {"F8 00", 240}, {"F8 F8 00", 480}, {"F8 F8 03", 483},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        reset();
        load_recorder();
        uint8_t** songs = load_songs({song(std::string("track 0 1 0 100 64 0\n90 3C 64 ") + c.delay + "\n80 3C 00 00")});
        Voice v = voice_on(songs[0]);
        music_start_voice(&v, 0);
        // The note on comes at tick 1, and the next count starts after that tick, so it gives the
        // distance from note on to note off. The limit of 600 leaves room for the longest case,
        // 483.
        ASSERT_EQ(ticks_until("5 0 60 100", 2), 1);
        EXPECT_EQ(ticks_until("4 0 60 0", 600), c.ticks);
        music_stop_voice(&v);
        music_free_songs(songs);
    }
}

// The slots are kept in order of priority, the highest in slot 0. A new voice goes in before those
// of equal priority, and when all sixteen are taken the one in slot 15 has to go.
TEST_F(Music, ASeventeenthSongBelowAllSixteenIsNotPlayedAboveThemItPushesTheLowestOut) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 0 0 0 100 64 0\n90 3C 64 10")});
    // The slots hold the addresses of these voices, so the vector gets its full size at once.
    // Growing it later would move voices that are playing.
    std::vector<Voice> v(18);
    for (int i = 0; i < 16; ++i) {
        v[size_t(i)] = voice_on(songs[0], 5);
        music_start_voice(&v[size_t(i)], 0);
    }
    for (int i = 0; i < 16; ++i) EXPECT_NE(slot_of(&v[size_t(i)]), -1);
    // Priority 4 is below the 5 of all sixteen, so the start leaves the slots as they are and the
    // voice has the marker FFh, as a stopped one has.
    v[16] = voice_on(songs[0], 4);
    music_start_voice(&v[16], 0);
    EXPECT_EQ(slot_of(&v[16]), -1);
    EXPECT_EQ(v[16].marker, 0xFF);
    // Equal priorities: the newest goes first, so the first started is last.
    EXPECT_EQ(slot_of(&v[0]), 15);
    // Priority 6 goes to slot 0 and moves the others down one: the first voice drops out of slot
    // 15 and the second takes its place.
    v[17] = voice_on(songs[0], 6);
    music_start_voice(&v[17], 0);
    EXPECT_EQ(slot_of(&v[17]), 0);
    EXPECT_EQ(slot_of(&v[0]), -1);
    EXPECT_EQ(v[0].marker, 0xFF);
    EXPECT_EQ(slot_of(&v[1]), 15);
    for (Voice& x : v) music_stop_voice(&x);
    music_free_songs(songs);
}

// A line of the log is the driver's function number followed by its arguments, the channel first
// for the note messages. Every delay but the last is 0, so a single tick sends all the events.
TEST_F(Music, NoteMessagesGoOutAsTheirFunctionsANoteOnOfVelocity0AsANoteOff) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 0 1 0 100 64 0\n"
                                       "90 3C 64 00  3C 00 00  A0 3C 22 00  D0 11 00  E0 01 40 00  80 3D 05 00\n"
                                       "C0 07 00  B0 0B 33 01")});
    Voice v = voice_on(songs[0]);
    music_start_voice(&v, 0);
    sd_record_clear();
    music_tick();
    // The first note off is the running-status pair 3C 00, a note on of velocity 0. The second is
    // the real 80h message, which keeps its velocity of 5.
    EXPECT_EQ(lines_of("4 0"), (std::vector<std::string>{"4 0 60 0", "4 0 61 5"}));
    EXPECT_EQ(lines_of("5 0"), (std::vector<std::string>{"5 0 60 100"}));
    EXPECT_TRUE(logged("6 0 60 34"));
    EXPECT_TRUE(logged("9 0 17"));
    EXPECT_TRUE(logged("10 0 1 64"));
    EXPECT_TRUE(logged("8 0 7"));
    EXPECT_TRUE(logged("7 0 11 51"));
    // The voice keeps the bend as one 14-bit number, the second data byte on top: 64 * 128 + 1 =
    // 8193. The driver gets the two halves apart.
    EXPECT_EQ(v.bend[0], (0x40 << 7) | 1);
    EXPECT_EQ(v.program[0], 7);
    EXPECT_EQ(v.key[0], 0);
    music_stop_voice(&v);
    music_free_songs(songs);
}

// The first start turns the file's directory of sections into a table of track offsets, in place
// in the block. The table no longer has the file's form, so a second start has to recognize it and
// leave it alone.
TEST_F(Music, StartingASongTwiceRewritesItsDirectoryOnce) {
    load_recorder();
    uint8_t** songs = load_songs({song("priority 3\ntrack 2 1 0 100 64 0\n90 40 64 02")});
    uint8_t* data = songs[0] + 2 + songs[0][1];
    Voice v = voice_on(songs[0]);
    music_start_voice(&v, 0);
    // FCh, FDh, FEh at bytes 33 to 35 mark a directory that has been rewritten.
    EXPECT_EQ(data[33], 0xFC);
    EXPECT_EQ(data[34], 0xFD);
    EXPECT_EQ(data[35], 0xFE);
    EXPECT_EQ(data[32], 3) << "the prefix's priority";
    const uint16_t first = uint16_t(data[0] | data[1] << 8);
    // The rewritten directory takes 36 bytes, so no track can start before offset 36. An offset of
    // 0 stands for a track the song does not have.
    EXPECT_GE(first, 36);
    EXPECT_EQ(data[2], 0);
    EXPECT_EQ(data[3], 0);
    // The copy is compared with the block after the second start: working through the table as if
    // it were sections would change these bytes.
    Bytes once(data, data + 36);
    music_start_voice(&v, 0);
    EXPECT_EQ(Bytes(data, data + 36), once);
    EXPECT_EQ(ticks_until("5 0 64 100", 2), 1) << "the song plays from its directory";
    music_stop_voice(&v);
    music_free_songs(songs);
}

// A fade target of 80h means going down to 0 and then stopping the voice. From volume 3 in steps
// of one a tick, the voice is at 2, 1 and 0 after three ticks.
TEST_F(Music, AFadeTo128LowersTheVolumeOneATickAndStopsTheSongAt0) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 0 1 0 100 64 0\n90 3C 64 F8 F8 F8 00")});
    Voice v = voice_on(songs[0]);
    v.volume = 3;
    music_start_voice(&v, 0);
    music_tick();
    music_voice_fade(&v, 0x80, 1, 1);
    for (int expect : {2, 1}) {
        sd_record_clear();
        music_tick();
        EXPECT_EQ(v.volume, expect);
        EXPECT_NE(slot_of(&v), -1);
        // 100 scaled by the voice's volume, sent as a pending value.
        const int scaled = ((101 * (expect + 1)) >> 8) * 2;
        // At volume 2 this is 101 * 3 = 303, shifted to 1, doubled to 2, less one: 1 is sent. At
        // volume 1 it is 202, shifted to 0, and 0 is sent, not -1.
        EXPECT_TRUE(logged("7 0 7 " + std::to_string(scaled ? scaled - 1 : 0)));
    }
    // The tick that reaches 0 empties the slot, but the driver channel keeps its owner until the
    // following tick frees it and sends controller 123, all notes off.
    music_tick();
    EXPECT_EQ(v.volume, 0);
    EXPECT_EQ(slot_of(&v), -1);
    EXPECT_EQ(v.marker, 0xFF);
    sd_record_clear();
    music_tick();
    EXPECT_EQ(music.channels[0].owner, nullptr) << "freed at the next tick";
    EXPECT_TRUE(logged("7 0 123 0"));
    music_free_songs(songs);
}

// CF 7F sets the loop point. In the first song it stands at tick 3, before the second note, so the
// loop leaves out the first note and the header. The second song has none and goes back to its
// very start.
TEST_F(Music, ALoopingSongRestartsAtItsLoopPointOrAtTheHeaderRunsWithItsTickCount) {
    load_recorder();
    uint8_t** songs = load_songs({
        song("track 0 1 4 100 64 0\n90 3C 64 02  CF 7F 00  90 3E 64 03"),
        song("track 0 1 4 100 64 0\n90 3C 64 02  90 3E 64 03"),
    });
    for (int n : {0, 1}) {
        SCOPED_TRACE(n ? "no loop point" : "loop point");
        sd_record_clear();
        Voice v = voice_on(songs[n]);
        v.loop = 1;
        music_start_voice(&v, 0);
        ticks(5);  // notes at ticks 1 and 3, the end at tick 6
        EXPECT_EQ(lines_of("5 0"), (std::vector<std::string>{"5 0 60 100", "5 0 62 100"}));
        sd_record_clear();
        // The sixth tick meets the end and takes the song back without playing a note; the notes
        // come with the tick after it. The count goes back as well, to 3 or to 0.
        music_tick();
        EXPECT_NE(slot_of(&v), -1);
        EXPECT_EQ(v.ticks, n ? 0 : 3) << "the tick count of the loop point";
        ticks(1);
        if (n == 0) {
            EXPECT_EQ(lines_of("5 0"), (std::vector<std::string>{"5 0 62 100"}));
            EXPECT_TRUE(lines_of("8 0").empty());
        } else {
            // The header's run: program, volume, pan, then the events.
            EXPECT_EQ(lines_of("8 0"), (std::vector<std::string>{"8 0 4"}));
            // The header's 100 goes out as 99 at full voice volume: 101 * 128 = 12928, shifted
            // right by 8 is 50, doubled and less one is 99.
            EXPECT_TRUE(logged("7 0 7 99"));
            EXPECT_TRUE(logged("7 0 10 64"));
            EXPECT_EQ(lines_of("5 0"), (std::vector<std::string>{"5 0 60 100"}));
        }
        music_stop_voice(&v);
    }
    // Without the loop flag the song ends.
    Voice w = voice_on(songs[1]);
    music_start_voice(&w, 0);
    ticks(6);
    EXPECT_EQ(slot_of(&w), -1);
    EXPECT_EQ(w.marker, 0xFF);
    music_free_songs(songs);
}

// The volume sent is (value + 1) * (volume + 1), shifted right by 8, doubled and less one, but not
// below 0. For 100 at 64 that is 101 * 65 = 6565, then 25, 50 and 49. The doubling makes each
// nonzero result odd.
TEST_F(Music, Controller7IsScaledByTheVoiceVolume) {
    struct Case {
        int value, volume, sent;
    } cases[] = {{127, 127, 127}, {100, 64, 49}, {0, 127, 0}, {127, 0, 0}, {63, 127, 63}};
    load_recorder();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.volume));
        char text[80];
        std::snprintf(text, sizeof text, "track 0 1 0 100 64 0\nB0 07 %02X 05", c.value);
        uint8_t** songs = load_songs({song(text)});
        Voice v = voice_on(songs[0]);
        v.volume = uint8_t(c.volume);
        music_start_voice(&v, 0);
        sd_record_clear();
        music_tick();
        EXPECT_EQ(lines_of("7 0 7 "), (std::vector<std::string>{"7 0 7 " + std::to_string(c.sent)}));
        // The voice keeps the song's own value, not the scaled one, so a later change of the
        // voice's volume can be worked out from it afresh.
        EXPECT_EQ(v.ch_volume[0], c.value);
        music_stop_voice(&v);
        music_free_songs(songs);
    }
}

// A fixed track asks for the driver channel of its own number. Another takes the lowest free one,
// and the channel's track_channel then tells which of the song's channels it carries.
TEST_F(Music, AFixedChannelKeepsItsNumberAnOtherTakesTheFirstFree) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 5 1 0 100 64 0 fixed\n90 3C 64 05"),
                                  song("track 5 1 0 100 64 0\n90 3C 64 05")});
    Voice a = voice_on(songs[0], 5);
    music_start_voice(&a, 0);
    EXPECT_EQ(music.channels[5].owner, &a);
    EXPECT_EQ(ticks_until("5 5 60 100", 1), 1);
    Voice b = voice_on(songs[1]);
    music_start_voice(&b, 0);
    EXPECT_EQ(music.channels[0].owner, &b);
    EXPECT_EQ(music.channels[0].track_channel, 5);
    // Mode 2 marks every channel fixed.
    music_stop_voice(&b);
    // With 1 as second argument the unmarked track asks for channel 5 too. While the voice of
    // higher priority holds it, the track falls back to the first free channel and still plays.
    music_start_voice(&b, 1);
    EXPECT_EQ(music.channels[5].owner, &a);
    EXPECT_EQ(out_of(&b), 0) << "its number taken: the first free one";
    music_stop_voice(&a);
    music_start_voice(&b, 1);
    EXPECT_EQ(music.channels[5].owner, &b);
    music_stop_voice(&b);
    music_free_songs(songs);
}

// Channels go to a song as a whole or not at all, within the voices the driver has, four here. A
// track's second number holds its voice need in the low four bits and its steal priority in the
// high four: 242 is F2h, two voices at steal priority 15.
TEST_F(Music, ASongThatCannotPlaceEveryChannelGetsNoneAndTheEarlierOwnersKeepTheirs) {
    tools::RecorderSettings s;
    s.voices = 4;
    load_recorder(s);
    uint8_t** songs = load_songs({
        song("track 0 1 0 100 64 0\n90 3C 64 10\ntrack 1 1 0 100 64 0\n90 3C 64 10"),
        song("track 2 1 0 100 64 0\n90 3C 64 10\ntrack 3 1 0 100 64 0\n90 3C 64 10\n"
             "track 4 1 0 100 64 0\n90 3C 64 10"),
        // Steal priority 15: the least important, given up first.
        song("track 6 242 0 100 64 0\n90 3C 64 10"),
        song("track 7 1 0 100 64 0\n90 3C 64 10"),
    });
    Voice a = voice_on(songs[0], 10), b = voice_on(songs[1], 5);
    music_start_voice(&a, 0);
    // The first song uses two of the four voices. This one needs three, so it gets no channel, not
    // even the two it could have filled, but it keeps its slot.
    music_start_voice(&b, 0);
    EXPECT_EQ(music.channels[0].owner, &a);
    EXPECT_EQ(music.channels[1].owner, &a);
    for (int d = 2; d < 16; ++d) EXPECT_EQ(music.channels[d].owner, nullptr) << d;
    // Two voices left: a song that needs two gets them; B could take them
    // but still not place all three of its channels, so C keeps them.
    Voice c = voice_on(songs[2], 9);
    music_start_voice(&c, 0);
    EXPECT_EQ(music.channels[2].owner, &c);
    EXPECT_EQ(music.channels[2].voices, 2);
    EXPECT_EQ(out_of(&b), -1);
    // One that needs one voice takes them from C's less important channel.
    Voice d = voice_on(songs[3], 8);
    music_start_voice(&d, 0);
    EXPECT_EQ(out_of(&c), -1);
    EXPECT_NE(out_of(&d), -1);
    EXPECT_EQ(music.channels[0].owner, &a);
    EXPECT_EQ(music.channels[1].owner, &a);
    music_stop_voice(&d);
    // Stopping a voice shares the channels out again, so the song that lost its channel gets it
    // back without being started anew.
    EXPECT_EQ(music.channels[2].owner, &c) << "given back";
    music_stop_voice(&c);
    // The first two songs are still in their slots here. Freeing the blocks has to take them out,
    // or the next tick would read freed memory.
    music_free_songs(songs);
    EXPECT_EQ(slot_of(&a), -1);
    EXPECT_EQ(slot_of(&b), -1);
}

// The second song is fixed on channel 0 and has the higher priority, so the first has to move to
// channel 1 in mid-note. The new channel knows nothing of what was sent to the old one and needs
// the song's whole state.
TEST_F(Music, AChannelThatChangesOwnerGetsItsStateAFreedOneIsSilenced) {
    load_recorder();
    uint8_t** songs = load_songs({
        song("track 0 1 4 90 30 0\nB0 01 20 00  B0 40 7F 00  E0 05 41 00  90 3C 64 F8 F8 00"),
        song("track 0 3 0 100 64 0 fixed\n90 3C 64 F8 F8 00"),
    });
    Voice x = voice_on(songs[0], 1);
    music_start_voice(&x, 0);
    music_tick();
    ASSERT_EQ(music.channels[0].owner, &x);
    sd_record_clear();
    Voice y = voice_on(songs[1], 9);
    music_start_voice(&y, 0);
    ASSERT_EQ(music.channels[0].owner, &y);
    ASSERT_EQ(music.channels[1].owner, &x);
    EXPECT_EQ(lines_of("7 1 ").size() + lines_of("8 1 ").size() + lines_of("10 1 ").size(), 9u);
    std::vector<std::string> to_one;
    // The second field is the channel for these functions, so the first space of a wanted line
    // begins " 1 ". Function 11 has a value there instead and is left out.
    for (const std::string& l : log_lines())
        if (l.find(" 1 ") == l.find(' ') && l.compare(0, 2, "11") != 0) to_one.push_back(l);
    // The order counts: the channel is silenced by 123 and told its number of voices by 75 before
    // program, volume, pan, modulation, pedal and bend follow. The key still held, 60, comes last,
    // by controller 78, when the sound is set.
    EXPECT_EQ(to_one, (std::vector<std::string>{"7 1 123 0", "7 1 75 1", "8 1 4", "7 1 7 89", "7 1 10 30",
                                                "7 1 1 32", "7 1 64 127", "10 1 5 65", "7 1 78 60"}));
    EXPECT_TRUE(logged("7 0 75 3"));
    // Y stops: X keeps channel 1, channel 0 is freed.
    sd_record_clear();
    music_stop_voice(&y);
    EXPECT_EQ(music.channels[1].owner, &x);
    EXPECT_EQ(music.channels[0].owner, nullptr);
    // A freed channel has its pedal lifted (64), its notes ended (123) and its voices set to 0
    // (75). The other song is not moved back to channel 0, so channel 1 gets no message.
    EXPECT_EQ(lines_of("7 0 "), (std::vector<std::string>{"7 0 64 0", "7 0 123 0", "7 0 75 0"}));
    EXPECT_TRUE(lines_of("7 1 ").empty());
    music_stop_voice(&x);
    music_free_songs(songs);
}

// On channel 15, program changes set the marker and controllers steer the player. The first song
// does one thing a tick: marker 5, global value 3, back to the player's value, two beats, a
// skipped note, and the stop by CF FF at tick 6.
TEST_F(Music, TheChannel15ControlsMarkStopSetTheGlobalCountBeatsAndEndSections) {
    load_recorder();
    // Set before the song starts, this is the player's value that 7Fh goes back to at tick 3.
    music_global(6);
    uint8_t** songs = load_songs({
        song("track 0 1 0 100 64 0\nCF 05 01  BF 50 03 01  BF 50 7F 01  BF 60 00 00  BF 60 01 01  9F 10 10 01  "
             "CF FF 05  90 3C 64 01"),
        song("track 0 1 0 100 64 0\nBF 52 02 01  90 3C 64 05\ntrack 1 1 0 100 64 0\n90 3D 64 05"),
    });
    Voice v = voice_on(songs[0]);
    music_start_voice(&v, 0);
    music_tick();
    EXPECT_EQ(v.marker, 5);
    sd_record_clear();
    music_tick();
    EXPECT_EQ(lines_of("11 "), (std::vector<std::string>{"11 3"}));
    EXPECT_EQ(v.global, 3);
    sd_record_clear();
    music_tick();
    EXPECT_EQ(lines_of("11 "), (std::vector<std::string>{"11 6"})) << "7Fh: the player's value";
    music_tick();
    // Both 60h controllers come in this tick, with the values 0 and 1. Each counts as one beat,
    // whatever its value.
    EXPECT_EQ(v.beats, 2);
    sd_record_clear();
    ticks(2);
    EXPECT_TRUE(lines_of("5 ").empty()) << "a channel-15 note is skipped";
    EXPECT_EQ(v.marker, 0xFF);
    EXPECT_EQ(slot_of(&v), -1);

    // The section selector: a match ends every track, and the song loops.
    for (int section : {1, 2}) {
        SCOPED_TRACE(section);
        Voice w = voice_on(songs[1]);
        music_start_voice(&w, 0);
        // The selector is the song's first event, so the section has to be set before the first
        // tick. The note stands one tick behind it, which is why two ticks are run.
        music_set_section(&w, uint8_t(section));
        sd_record_clear();
        ticks(2);
        if (section == 2) {
            EXPECT_FALSE(logged("5 0 60 100"));
            EXPECT_NE(slot_of(&w), -1) << "a section selector loops the song";
            // The selector is in the first track, yet the second is back at its loop position too:
            // a match ends every track, not just its own.
            EXPECT_EQ(w.pos[1], w.loop_pos[1]);
        } else {
            EXPECT_TRUE(logged("5 0 60 100"));
        }
        music_stop_voice(&w);
    }
    music_free_songs(songs);
}

// A track of channel 15 gets no driver channel, so its note and controller 7 reach nobody. In its
// header the byte that is the volume of other tracks is the global value, 4 here. The marker comes
// at tick 3.
TEST_F(Music, ATrackOfChannel15TakesTheGlobalParameterAndSendsNoChannelMessages) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 15 1 0 4 64 0\n90 3C 64 01  B0 07 10 01  CF 09 01")});
    Voice v = voice_on(songs[0]);
    music_start_voice(&v, 0);
    EXPECT_EQ(v.global, 4) << "byte 8 of its header";
    EXPECT_EQ(out_of(&v), -1);
    sd_record_clear();
    ticks(3);
    EXPECT_TRUE(lines_of("5 ").empty());
    EXPECT_TRUE(lines_of("7 ").empty());
    EXPECT_EQ(v.marker, 9) << "its controls still work";
    music_stop_voice(&v);
    music_free_songs(songs);
}

// The driver names its data by a number, and the chunk's name is that number in three digits with
// leading zeros and a colon: 5 is "005:". FFh asks for no data, so the chunk "255:" is not used
// though it is there.
TEST_F(Music, DeviceDataIsFoundByItsThreeDigitName) {
    struct Case {
        int number;
        const char* chunk;
        bool found;
    } cases[] = {{5, "005:", true}, {105, "105:", true}, {42, "042:", true}, {5, "05:a", false}, {0xFF, "255:", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        reset();
        tools::RecorderSettings s;
        s.data_number = uint8_t(c.number);
        s.first = 2;
        s.last = 9;
        // The driver is loaded directly, not through load_recorder, which clears the log and with
        // it the function 1 line read below.
        put("GAME/SXCODE.OVL", tools::sxcode_file({{"ADL:", tools::sxcode_image("recorder", s)},
                                                   {c.chunk, tools::sxcode_device_data({1, 2, 3})}}));
        ASSERT_EQ(music_load_driver(2, "SXCODE.OVL"), 1);
        const std::vector<std::string> fn1 = lines_of("1 ");
        ASSERT_EQ(fn1.size(), 1u);
        // Function 1 logs the address of the data it was given; @0 is a null pointer, no data.
        EXPECT_EQ(fn1[0] != "1 @0", c.found) << fn1[0];
        // The driver's first and last channel are taken over into the player's range.
        EXPECT_EQ(music.channel_range[0], 2);
        EXPECT_EQ(music.channel_range[1], 9);
    }
}

// Each kind of failure has to leave the player with no entry point and the loaded flag at 0, so
// that later calls do not reach a driver.
TEST_F(Music, AMissingDriverLeavesTheLoadedFlagClear) {
    struct Case {
        const char* label;
        std::vector<tools::SxcodeEntry> file;
        int code;
    } cases[] = {
        {"no chunk of the tag", {{"STD:", tools::sxcode_image("recorder")}}, 2},
        {"a driver none of ours", {{"ADL:", tools::sxcode_image("gus")}}, 2},
        {"a short image", {{"ADL:", Bytes{'S', 'D', 'R', 'V', 1}}}, 2},
        {"a code without a tag", {{"ADL:", tools::sxcode_image("recorder")}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reset();
        put("GAME/SXCODE.OVL", tools::sxcode_file(c.file));
        EXPECT_EQ(music_load_driver(int16_t(c.code), "SXCODE.OVL"), 0);
        EXPECT_EQ(music.loaded, 0);
        EXPECT_EQ(music.entry, nullptr);
        // With no driver loaded, the stop has nobody to call, and the log stays empty.
        music_driver_stop();
        EXPECT_EQ(sd_record_length, 0u);
    }
    reset();
    EXPECT_EQ(music_load_driver(2, "NOFILE.OVL"), 0);
    // A driver loaded again gives its first block back.
    put("GAME/SXCODE.OVL", tools::sxcode_file({{"ADL:", tools::sxcode_image("recorder")}}));
    // The largest free DOS block shows whether driver memory is given back. The second load has to
    // free the first driver's block, and the failed third one the second's, so the size ends where
    // it began.
    const uint16_t largest = pc::dos::largest_block();
    ASSERT_EQ(music_load_driver(2, "SXCODE.OVL"), 1);
    ASSERT_EQ(music_load_driver(2, "SXCODE.OVL"), 1);
    EXPECT_EQ(music_load_driver(2, "NOFILE.OVL"), 0);
    EXPECT_EQ(music.entry, nullptr);
    EXPECT_EQ(pc::dos::largest_block(), largest);
    // No device: the silent driver's tag whatever the code.
    put("GAME/SXCODE.OVL", tools::sxcode_file({{"NLD:", tools::sxcode_image("recorder")}}));
    // The hook reports no device, so "NLD:" is looked for although code 2 would mean "ADL:", the
    // tag the file does not have.
    music_no_device_hook = [] { return 1; };
    EXPECT_EQ(music_load_driver(2, "SXCODE.OVL"), 1);
    sd_record_clear();
    music_driver_stop();
    // The stop first calls function 12 with 15 and then function 2, each once.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"12 15", "2"}));
}

// A song's prefix can carry a priority, which replaces the voice's own at each start unless the
// voice is locked.
TEST_F(Music, ThePrefixPriorityHoldsUnlessTheLockIsSet) {
    load_recorder();
    uint8_t** songs = load_songs({song("priority 9\ntrack 0 1 0 100 64 0\n90 3C 64 05"),
                                  song("track 0 1 0 100 64 0\n90 3C 64 05")});
    Voice v = voice_on(songs[0], 3);
    music_start_voice(&v, 0);
    EXPECT_EQ(v.priority, 9);
    v.priority = 3;
    v.priority_lock = 1;
    music_start_voice(&v, 0);
    EXPECT_EQ(v.priority, 3);
    Voice w = voice_on(songs[1], 4);
    music_start_voice(&w, 0);
    EXPECT_EQ(w.priority, 4) << "no prefix: the voice's own";
    // Slot 0 shows that the locked 3 is also what the slots are ordered by: against the prefix's
    // 9, a voice of priority 4 would come second.
    EXPECT_EQ(slot_of(&w), 0);
    music_stop_voice(&v);
    music_stop_voice(&w);
    music_free_songs(songs);
}

// A direct track sends on its own channel number without owning the channel. Its notes go out even
// beside a song that owns it, but its controllers and programs would change that song's sound and
// are dropped.
TEST_F(Music, ADirectTracksControlsAndProgramsAreDroppedWhileASongOwnsItsChannel) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 0 1 0 100 64 0 direct\n90 3C 64 00  B0 07 50 00  C0 05 01"),
                                  song("track 0 1 0 100 64 0\n90 3E 64 F8 F8 00")});
    for (bool owned : {false, true}) {
        SCOPED_TRACE(owned ? "owned" : "free");
        Voice song = voice_on(songs[1], 9);
        if (owned) music_start_voice(&song, 0);
        Voice d = voice_on(songs[0], 1);
        music_start_voice(&d, 0);
        EXPECT_EQ(out_of(&d), -1) << "a direct track takes no channel";
        sd_record_clear();
        music_tick();
        // The header run first (program 0, volume, pan), then the events.
        EXPECT_TRUE(logged("5 0 60 100"));
        // 50h is 80, sent as 79 by the volume scaling.
        EXPECT_EQ(logged("7 0 7 79"), !owned);
        EXPECT_EQ(logged("8 0 5"), !owned);
        EXPECT_EQ(logged("8 0 0"), !owned);
        // The voice notes the values whether or not they were sent, so its own state is the same
        // in both cases.
        EXPECT_EQ(d.ch_volume[0], 80) << "kept all the same";
        EXPECT_EQ(d.program[0], 5);
        music_stop_voice(&d);
        music_stop_voice(&song);
    }
    music_free_songs(songs);
}

// The first song ends at once, and the voices below it move up while the tick is still going
// through the slots. Going straight on to the next slot would miss the voice that has just moved
// into this one.
TEST_F(Music, WhenAVoiceStopsInATickTheNextMovesUpAndStepsThatTick) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 0 1 0 100 64 0\nFC"), song("track 1 1 0 100 64 0\n90 3C 64 05"),
                                  song("track 2 1 0 100 64 0\n90 3D 64 05")});
    Voice a = voice_on(songs[0], 9), b = voice_on(songs[1], 5), c = voice_on(songs[2], 1);
    music_start_voice(&a, 0);
    music_start_voice(&b, 0);
    music_start_voice(&c, 0);
    sd_record_clear();
    music_tick();
    EXPECT_EQ(slot_of(&a), -1);
    // A count of 1 for both shows that neither was missed nor stepped twice.
    EXPECT_EQ(b.ticks, 1);
    EXPECT_EQ(c.ticks, 1);
    EXPECT_EQ(lines_of("5 ").size(), 2u);
    music_stop_voice(&b);
    music_stop_voice(&c);
    music_free_songs(songs);
}

// When the driver plays effects, a block with effect data goes to it whole, and the player just
// asks each tick whether it is done. The note in the block's track is there to show that it is not
// played.
TEST_F(Music, EffectVoicesPlayThroughTheDriverAndEndAtItsAnswer) {
    tools::RecorderSettings s;
    s.effects = 1;
    s.polls = 3;
    load_recorder(s);
    uint8_t** songs = load_songs({song("track 0 1 0 100 64 0\n90 3C 64 05\neffect\n11 22 33")});
    Voice* e = music_alloc_voices();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(music_alloc_voices(), e) << "once";
    for (int i = 0; i < MUSIC_EFFECT_VOICES; ++i) EXPECT_EQ(e[i].marker, 0xFF);
    e[0].block = songs[0];
    e[0].volume = 99;
    music_start_voice(&e[0], 0);
    EXPECT_EQ(e[0].effect, 2);
    EXPECT_EQ(music.effect_slot, &e[0]);
    sd_record_clear();
    music_tick();
    // The start itself only files the voice; the call of function 14, with the voice's volume of
    // 99, comes with the first tick.
    EXPECT_EQ(lines_of("14 ").size(), 1u);
    EXPECT_EQ(lines_of("14 ")[0].substr(0, 8), "14 99 0 ");
    EXPECT_TRUE(lines_of("5 ").empty()) << "an effect voice is not stepped";
    ticks(2);
    EXPECT_NE(slot_of(&e[0]), -1);
    // The first tick starts the effect and the next three poll the driver, so the voice still has
    // its slot after the third tick and loses it at the fourth.
    music_tick();
    EXPECT_EQ(slot_of(&e[0]), -1) << "done at the third poll";
    EXPECT_EQ(e[0].effect, 0);
    EXPECT_EQ(music.effect_slot, nullptr);
    music_free_voice(&e[0]);
    music_free_songs(songs);
}

// The player runs at about 59.17 ticks a second, which makes 591.7 in ten seconds: 591 or 592,
// depending on where in a tick the count starts.
TEST_F(Music, TheTaskAtPeriod4OnTheTimerAtRate13Ends591Or592TicksIn10Seconds) {
    load_recorder();
    ASSERT_EQ(timer_install(13), 1);
    ASSERT_EQ(task_add(music_tick, 4), 1);
    ASSERT_EQ(task_add(sys_tick_isr, 1), 2);
    while (sys_ticks() < 2) pc::idle();
    // The count starts after two system ticks, when the timer is known to be running, so the
    // start-up is not part of the ten seconds.
    sd_record_clear();
    const uint64_t end = pc::now_ps() + 10 * pc::kPsPerSecond;
    while (pc::now_ps() < end) pc::idle();
    // Function 3 is called once a tick, so its count is the number of ticks.
    EXPECT_GE(sd_record_calls[3], 591u);
    EXPECT_LE(sd_record_calls[3], 592u);
    timer_remove();
}

// A change of a voice's volume does not go to the driver at once but marks the channels. Each tick
// sends at most two of them, going on from where the last one stopped and round to channel 0
// again.
TEST_F(Music, PendingVolumesGoOutTwoATickCyclingOn) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 0 1 0 100 64 0\n90 3C 64 F8 F8 00\ntrack 1 1 0 90 64 0\n90 3C 64 F8 F8 00\n"
                                       "track 2 1 0 80 64 0\n90 3C 64 F8 F8 00")});
    Voice v = voice_on(songs[0]);
    music_start_voice(&v, 0);
    music_tick();
    struct Case {
        int from;  // where the last tick stopped
        std::vector<std::string> first, second;
    } cases[] = {
        {0, {"7 0 7 49", "7 1 7 45"}, {"7 2 7 39"}},
        {1, {"7 1 7 45", "7 2 7 39"}, {"7 0 7 49"}},
        {3, {"7 0 7 49", "7 1 7 45"}, {"7 2 7 39"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        music.next_pending = uint8_t(c.from);
        // The volume is 64 already from the second case on, and the values still go out: setting
        // it marks the channels even without a change.
        music_voice_volume(&v, 64);
        sd_record_clear();
        music_tick();
        EXPECT_EQ(lines_of("7 "), c.first);
        sd_record_clear();
        music_tick();
        EXPECT_EQ(lines_of("7 "), c.second);
        sd_record_clear();
        music_tick();
        // What has been sent is no longer marked, so the third tick has nothing to send.
        EXPECT_TRUE(lines_of("7 ").empty());
    }
    music_stop_voice(&v);
    music_free_songs(songs);
}

TEST_F(Music, TheOfferedRoutinesPauseSteerAndReplay) {
    load_recorder();
    uint8_t** songs = load_songs({song("track 0 1 0 100 64 0\n90 3C 64 02  90 3E 64 02  90 40 64 F8 F8 00"),
                                  song("track 1 1 0 100 64 0\n90 3C 64 F8 F8 00")});
    Voice v = voice_on(songs[0], 2), w = voice_on(songs[1], 1);
    music_start_voice(&v, 0);
    music_start_voice(&w, 0);
    // The whole player paused: a tick does nothing, not even function 3.
    music_pause_all();
    sd_record_clear();
    music_tick();
    EXPECT_EQ(sd_record_length, 0u);
    music_resume_all();
    // A paused voice keeps its place; the others play on.
    music_pause_voice(&v);
    music_tick();
    EXPECT_EQ(v.ticks, 0);
    EXPECT_EQ(w.ticks, 1);
    music_resume_voice(&v);
    ticks(3);
    EXPECT_EQ(v.ticks, 3);
    EXPECT_EQ(music_beats(&v), 0);
    EXPECT_EQ(music_marker(&v), 0);
    // The replay runs the song silently up to its tick count.
    const std::vector<uint16_t> pos(v.pos, v.pos + MUSIC_TRACKS);
    sd_record_clear();
    music_replay(&v);
    EXPECT_TRUE(lines_of("5 ").empty());
    EXPECT_EQ(v.ticks, 3);
    EXPECT_EQ(std::vector<uint16_t>(v.pos, v.pos + MUSIC_TRACKS), pos);
    EXPECT_EQ(v.key[0], 0x3E);
    // Pitch, controller, priority, mute, the wrappers of 11 to 13.
    sd_record_clear();
    music_voice_pitch(&v, 0, 0x2345);
    // The 14-bit pitch is split into seven-bit halves, the low one first: 2345h is 9029, which is
    // 70 * 128 + 69.
    EXPECT_TRUE(logged("10 0 69 70"));
    music_set_controller(&v, 0, 10, 20);
    EXPECT_TRUE(logged("7 0 10 20"));
    // Raising the priority from 1 to 9 moves the voice past the other, of priority 2, while both
    // are playing.
    music_voice_priority(&w, 9);
    EXPECT_EQ(slot_of(&w), 0);
    EXPECT_EQ(slot_of(&v), 1);
    // A muted track gives up its driver channel. Unmuting shares the channels out again, and the
    // number it gets may differ, so the test asks just for some channel.
    music_mute_channel(&w, 1, 1);
    EXPECT_EQ(out_of(&w), -1);
    music_mute_channel(&w, 1, 0);
    EXPECT_NE(out_of(&w), -1);
    sd_record_clear();
    music_global(3);
    music_device_level(7);
    music_device_word(513);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"11 3", "12 7", "13 513"}));
    // The play time: 59.17 ticks a second.
    v.ticks = 3600;
    uint16_t m, sec;
    // 3600 ticks at 59.17 a second are 60.8 seconds; the fraction is dropped, which gives 1 minute
    // and 0 seconds.
    music_play_time(&v, &m, &sec);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(sec, 0);
    music_stop_voice(&v);
    music_stop_voice(&w);
    music_free_songs(songs);
}

// ---- Songs that do not fit their block ----

TEST_F(Music, ASongWithAnOffsetOutsideItsBlockOrInsideItsDirectoryIsNotPlayed) {
    load_recorder();
    Bytes good = song("track 0 1 0 100 64 0\n90 3C 64 05");
    const size_t entry = 2 + 1 + 2;  // the block header, the device id, the entry's offset
    // Each bad block is the good one with its track offset overwritten, so nothing else can be the
    // reason for the refusal. The offset is stored low byte first.
    auto with_offset = [&](uint16_t off) {
        Bytes b = good;
        b[entry] = uint8_t(off);
        b[entry + 1] = uint8_t(off >> 8);
        return b;
    };
    // Offsets count from behind the two header bytes, so the block's size is two past the end.
    // Size - 2 - 5 leaves five bytes, too few for a track header. 20 lies inside the 36 bytes of
    // the rewritten directory. The last block stops in its first entry, before an FFh.
    struct Case {
        const char* label;
        Bytes block;
        bool plays;
    } cases[] = {
        {"as built", good, true},
        {"past the end", with_offset(uint16_t(good.size())), false},
        {"its header past the end", with_offset(uint16_t(good.size() - 2 - 5)), false},
        {"in the directory", with_offset(20), false},
        {"the sections unended", Bytes{0, 0, 9, 0, 40, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t** songs = load_songs({c.block});
        // Loading takes such a block; it is the start that looks at the offsets and refuses it.
        ASSERT_NE(songs[0], nullptr);
        Voice v = voice_on(songs[0]);
        music_start_voice(&v, 0);
        EXPECT_EQ(slot_of(&v) != -1, c.plays);
        sd_record_clear();
        music_tick();
        EXPECT_EQ(logged("5 0 60 100"), c.plays);
        music_stop_voice(&v);
        music_free_songs(songs);
    }
}

TEST_F(Music, ATrackEndsAtTheEndOfItsBlock) {
    load_recorder();
    // No FCh: each track's last bytes run to the block's end.
    struct Case {
        const char* label;
        Bytes tail;
    } cases[] = {
        {"an event cut short", {0x90, 0x3C}},
        {"a system run without F7h", {0xF0, 1, 2, 3}},
        {"a delay missing", {0x90, 0x3C, 0x64}},
        {"an F8h without its byte", {0x90, 0x3C, 0x64, 0xF8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        tools::Song s;
        // The track is put together by hand from a header and the raw tail, which keeps an end
        // mark from getting in behind it.
        Bytes t = tools::track_header(0, 1, 0, 100, 64, 0);
        t.insert(t.end(), c.tail.begin(), c.tail.end());
        s.tracks = {t};
        s.sections = {{9, {0}}};
        uint8_t** songs = load_songs({tools::song_block(s)});
        Voice v = voice_on(songs[0]);
        music_start_voice(&v, 0);
        // An F8h stands for at least 240 ticks even if its next byte is missing, so 300 ticks are
        // enough to bring each case to its end.
        ticks(300);
        EXPECT_EQ(slot_of(&v), -1) << "ended";
        music_free_songs(songs);
    }
}

TEST_F(Music, ABlockOverTheLimitIsRefusedAndSongFilesHoldAtMost200) {
    load_recorder();
    // 70000 bytes do not fit a 16-bit size. The good song behind this block shows that loading
    // stops there instead of going on to the next one.
    Bytes huge(70000, 0);
    huge[1] = 0;
    put("GAME/HUGE.SNG", tools::song_file({huge, song("track 0 1 0 100 64 0\n90 3C 64 05")}, 0));
    uint8_t** s = music_load_songs("HUGE.SNG");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], nullptr) << "the list ends at the refused block";
    music_free_songs(s);

    std::vector<Bytes> many(205, song("track 0 1 0 100 64 0\n90 3C 64 05"));
    s = load_songs(many);
    int n = 0;
    while (s[n]) ++n;
    // The five songs above the limit are left out and the list is still ended by a null pointer;
    // the load itself does not fail.
    EXPECT_EQ(n, 200);
    music_free_songs(s);

    put("GAME/EMPTY.SNG", tools::build_chunk_file({tools::chunk_container("SSM:", {tools::chunk_leaf("TXT:", {1})})}));
    s = music_load_songs("EMPTY.SNG");
    ASSERT_NE(s, nullptr);
    // For a file without songs this loader gives an empty list, while the song list loader below
    // gives a null pointer.
    EXPECT_EQ(s[0], nullptr);
    music_free_songs(s);
    Voice* list = music_load_song_list("EMPTY.SNG");
    EXPECT_EQ(list, nullptr);
    // A null list counts as empty: its length is 0, and playing from it leaves the slots as they
    // are.
    EXPECT_EQ(music_list_length(list), 0);
    music_play(list, 0, 127);
    EXPECT_EQ(music.slots[0], nullptr);
}

// A song list is a chain of voices linked both ways, one for each song, and the calls pick a voice
// by its place, counted from 0.
TEST_F(Music, ASongListPlaysOneSongAndFreedWhilePlayingLeavesNoSlotOnIt) {
    load_recorder();
    put("GAME/LIST.SNG", tools::song_file({song("track 0 1 0 100 64 0\n90 3C 64 05"),
                                           song("track 1 1 0 100 64 0\n90 3D 64 05")}));
    Voice* list = music_load_song_list("LIST.SNG");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(music_list_length(list), 2);
    EXPECT_EQ(music_list_nth(list, 1), list->next);
    EXPECT_EQ(list->next->prev, list);
    EXPECT_EQ(list->volume, 127);
    music_play(list, 1, 100);
    Voice* v = music_list_nth(list, 1);
    EXPECT_EQ(slot_of(v), 0);
    // Playing from a list sets the loop flag by itself, unlike starting a voice directly, where
    // the caller sets it.
    EXPECT_EQ(v->loop, 1);
    EXPECT_EQ(v->start_mode, 2);
    music_set_volume(list, 1, 64);
    EXPECT_EQ(v->volume, 64);
    music_fade_out(list, 1);
    // 80h is the target that stops the voice at volume 0, so a fade-out also gives its slot back.
    EXPECT_EQ(v->fade_target, 0x80);
    // The voices belong to the list and go with it, and one of them is playing and fading. Its
    // slot and its channel have to be cleared first, since both point to the voice.
    music_free_song_list(list);
    for (Voice* s : music.slots) EXPECT_EQ(s, nullptr);
    for (const MusicChannel& c : music.channels) EXPECT_EQ(c.owner, nullptr);
    // One more tick runs over the emptied slots; a pointer left behind would be followed here.
    music_tick();
}

}  // namespace
