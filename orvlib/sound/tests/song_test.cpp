// The song sequencer: tempos and their divisors, the waits its steps
// return (first delay, F8h overflows, events in one step), key-ons timed
// by the timer's interrupts, remembered velocities, tempo changes, bad
// status bytes and their report, voices the song's mode lacks, the end of
// the events, timbre changes, bends, the end and the loop, loading and
// freeing.
#include "sound_fixture.h"

#include "pc/chipset/pit.h"
#include "pc/io/capture.h"
#include "pc/sound/wav.h"
#include "pc/testing/pcrun_runner.h"
#include "pc/testing/sound_listen.h"
#include "tools/machine/link_file.h"

#include <filesystem>
#include <sstream>

namespace {

using namespace tools;
using sndtest::OplWrite;

constexpr uint64_t kPitHz = 1193182;

class Sequencer : public sndtest::SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        opl_init();
        clear_log();
    }
    // A song of the given events (first delay included) and header fields.
    Song* load(const Bytes& events, uint8_t tpb = 96, uint16_t tempo = 120, int8_t rhythm = 0) {
        MdySong h;
        h.ticks_per_beat = tpb;
        h.tempo = tempo;
        h.rhythm = rhythm;
        put("S.MDY", build_mdy_raw(h, events));
        return song_load("s.mdy");
    }
    const TimbreBank* bank(int n) {
        std::vector<TimbreWords> t;
        for (int i = 0; i < n; ++i) t.push_back(sample_timbre(i));
        put("B.TBR", build_tbr(t));
        return reinterpret_cast<const TimbreBank*>(song_load_file("b.tbr"));
    }
    // One step made as the timer's handler makes it, without the timer.
    static uint16_t step() {
        pc::cli();
        return song_step();
    }
    // The key-on writes (B0h to B8h with bit 5) since the log was cleared.
    static std::vector<pc::PortWrite> key_ons() {
        std::vector<pc::PortWrite> k;
        uint8_t reg = 0;
        for (const pc::PortWrite& e : pc::port_write_log()) {
            if (e.port == 0x388) reg = e.value;
            if (e.port == 0x389 && reg >= 0xB0 && reg <= 0xB8 && (e.value & 0x20)) k.push_back(e);
        }
        return k;
    }
    static double ticks(uint64_t ps, uint16_t divisor) {
        return double(ps) * double(kPitHz) / double(divisor) / double(pc::kPsPerSecond);
    }
};

TEST_F(Sequencer, TheTempoGivesTheTimersDivisor) {
    struct Case {
        uint8_t tempo, tpb;
        uint16_t divisor;  // 0: the BIOS rate
    } cases[] = {
        {120, 96, 6214},   // 192 interrupts a second
        {10, 96, 62798},   // 16, raised to 19
        {60, 18, 62798},   // 18, raised to 19
        {60, 19, 62798},
        {255, 255, 1101},  // 1,083
        {0, 96, 0},
        {1, 1, 0},         // 1 / 60 truncates to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.tempo) << " " << int(c.tpb));
        song_set_tempo(c.tempo, c.tpb);
        EXPECT_EQ(tmr_state.divisor, c.divisor);
        EXPECT_EQ(tmr_state.standard_rate, c.divisor == 0 ? 1 : 0);
        EXPECT_EQ(pc::pit_reload(0), c.divisor ? c.divisor : 65536u);
    }
}

TEST_F(Sequencer, StepsReturnTheirWaits) {
    struct Case {
        const char* label;
        Bytes events;
        uint16_t countdown;  // after song_play
        std::vector<uint16_t> waits;  // of the steps, the last one the end's 0
        size_t key_ons;
    } cases[] = {
        {"a first delay of 0 starts on the next tick", {0x00, 0x90, 60, 100, 5, 0xFC}, 1, {5, 0}, 1},
        {"a first delay of 7", {7, 0x90, 60, 100, 9, 0xFC}, 7, {9, 0}, 1},
        {"events of delay 0 in one step", {1, 0x90, 60, 100, 0, 0x91, 62, 100, 0, 0x92, 64, 100, 3, 0xFC}, 1, {3, 0}, 3},
        {"F8 10 waits 256", {1, 0x90, 60, 100, 0xF8, 0x10, 0x91, 62, 100, 1, 0xFC}, 1, {256, 1, 0}, 2},
        {"F8 F8 05 waits 240, then 245", {1, 0x90, 60, 100, 0xF8, 0xF8, 0x05, 0x91, 62, 100, 1, 0xFC}, 1, {240, 245, 1, 0}, 2},
        {"F8 F8 F8 00 waits 240, 240, then 240", {1, 0x90, 60, 100, 0xF8, 0xF8, 0xF8, 0x00, 0xFC}, 1, {240, 240, 240, 0}, 1},
        {"a delay of FCh is a count", {1, 0x90, 60, 100, 0xFC, 0xFC}, 1, {252, 0}, 1},
        {"F8 in the place of the first event", {3, 0xF8, 0x20, 0x90, 60, 100, 2, 0xFC}, 3, {272, 2, 0}, 1},
        {"running status", {1, 0x90, 60, 100, 4, 62, 100, 4, 64, 0, 4, 0xFC}, 1, {4, 4, 4, 0}, 2},
        {"controllers and the D0h group are skipped", {1, 0xB0, 7, 100, 1, 0xD0, 5, 1, 0x90, 60, 100, 1, 0xFC}, 1,
         {1, 1, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Song* s = load(c.events);
        ASSERT_NE(s, nullptr);
        clear_log();
        song_play(s, nullptr, 0, 0);
        EXPECT_EQ(tmr_state.countdown, c.countdown);
        EXPECT_EQ(song_playing, 1);
        std::vector<uint16_t> waits;
        while (song_playing && waits.size() < 10) waits.push_back(step());
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(key_ons().size(), c.key_ons);
        EXPECT_LE(song_state.pos, song_state.size);
        pc::sti();
        song_free(s);
    }
}

// Under the timer's interrupts: the first step on the first tick, and the
// key-ons as many ticks apart as the delays say.
TEST_F(Sequencer, KeyOnsComeAtTheirTicks) {
    struct Case {
        const char* label;
        Bytes events;
        double first;   // ticks from the start to the first key-on
        double second;  // from the first to the second
    } cases[] = {
        {"first delay 0, then F8 F8 05", {0x00, 0x90, 60, 100, 0xF8, 0xF8, 0x05, 0x91, 62, 100, 1, 0xFC}, 1, 485},
        {"first delay 3, then F8 10", {3, 0x90, 60, 100, 0xF8, 0x10, 0x91, 62, 100, 1, 0xFC}, 3, 256},
        {"a delay of 40", {1, 0x90, 60, 100, 40, 0x91, 62, 100, 1, 0xFC}, 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Song* s = load(c.events);
        ASSERT_NE(s, nullptr);
        pc::sti();
        clear_log();
        song_play(s, nullptr, 0, 0);
        const uint64_t t0 = pc::now_ps();
        while (song_playing) pc::idle();
        std::vector<pc::PortWrite> k = key_ons();
        ASSERT_EQ(k.size(), 2u);
        // The timer's first period after the new count runs from the end
        // of the one in progress: up to a tick late.
        EXPECT_GE(ticks(k[0].time_ps - t0, 6214), c.first - 1.0);
        EXPECT_LE(ticks(k[0].time_ps - t0, 6214), c.first + 0.05);
        EXPECT_NEAR(ticks(k[1].time_ps - k[0].time_ps, 6214), c.second, 0.05);
        song_free(s);
    }
}

TEST_F(Sequencer, ANoteOnWithTheRememberedVelocitySendsNoVolume) {
    // Voice 0's carrier is slot 3: its level is register 43h.
    Song* s = load({1, 0x90, 60, 100, 1, 0xA0, 50, 1, 0x90, 62, 100, 1, 0x90, 64, 90, 1, 0x90, 65, 0, 1,
                    0x90, 67, 90, 1, 0xFC});
    song_play(s, nullptr, 0, 0);
    std::vector<size_t> level_writes;
    for (int i = 0; i < 6; ++i) {
        clear_log();
        step();
        size_t n = 0;
        for (const OplWrite& w : opl_writes()) n += w.reg == 0x43;
        level_writes.push_back(n);
    }
    // Velocity 100 sent; the volume event sent, not remembered; 100 again
    // sends nothing; 90 sent; velocity 0 is a note-off; 90 again nothing.
    EXPECT_EQ(level_writes, (std::vector<size_t>{1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(song_state.volume[0], 90);
    pc::sti();
    song_free(s);
}

TEST_F(Sequencer, TempoChangesInSystemExclusiveEvents) {
    struct Case {
        const char* label;
        uint16_t base;
        Bytes sysex;
        uint16_t divisor;  // at 48 ticks a beat
    } cases[] = {
        {"F0 7F 00 02 40 F7 at base 100 is 250", 100, {0xF0, 0x7F, 0x00, 0x02, 0x40, 0xF7}, 1193180 / 200},
        {"once the base", 100, {0xF0, 0x7F, 0x00, 0x01, 0x00, 0xF7}, 1193180 / 80},
        {"the sum is 16 bits, the tempo its low byte", 300, {0xF0, 0x7F, 0x00, 0xFF, 0x00, 0xF7}, 1193180 / 169},
        {"another system exclusive is skipped", 100, {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}, 1193180 / 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes e = c.sysex;
        e.insert(e.begin(), 1);  // the first delay
        for (uint8_t b : {0, 0x90, 60, 100, 1, 0xFC}) e.push_back(b);
        Song* s = load(e, 48, c.base);
        song_play(s, nullptr, 0, 0);
        clear_log();
        EXPECT_EQ(step(), 1);
        EXPECT_EQ(tmr_state.divisor, c.divisor);
        EXPECT_EQ(key_ons().size(), 1u) << "the event after it";
        pc::sti();
        song_stop();
        song_free(s);
    }
}

// Bad status bytes are skipped as the Part says, the last byte skipped
// serving as the delay; the report waits for the main program's next
// song call and goes to the standard output.
TEST_F(Sequencer, BadStatusBytesAreSkippedAndReported) {
    struct Case {
        const char* label;
        Bytes events;
        std::vector<uint16_t> waits;
        int16_t status;
    } cases[] = {
        {"F1 and two data bytes", {1, 0xF1, 0x10, 0x20, 0x90, 60, 100, 1, 0xFC}, {0x20, 1, 0}, 241},
        {"F1 straight before a status: itself the delay", {1, 0xF1, 0x90, 60, 100, 1, 0xFC}, {0xF1, 1, 0}, 241},
        {"the skip reaching F8", {1, 0xF4, 0x10, 0xF8, 0x10, 0x90, 60, 100, 1, 0xFC}, {256, 1, 0}, 244},
        {"running status before any status", {1, 0x3C, 0x64, 0x05, 0x90, 60, 100, 1, 0xFC}, {5, 1, 0}, 0},
        {"the bad status stays the running status",
         {1, 0xF5, 0x10, 0x22, 0xF8, 0x05, 0x30, 0x33, 0x90, 60, 100, 1, 0xFC}, {245, 0x33, 1, 0}, 245},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Song* s = load(c.events);
        song_state.status = 0;  // as at the program's start
        song_play(s, nullptr, 0, 0);
        std::vector<uint16_t> waits;
        while (song_playing && waits.size() < 10) waits.push_back(step());
        EXPECT_EQ(waits, c.waits);
        // The end stopped the song inside the step: the report waits.
        EXPECT_EQ(song_bad_status, c.status);
        pc::sti();
        song_stop();
        EXPECT_EQ(song_bad_status, -1);
        song_free(s);
    }
}

TEST_F(Sequencer, TheReportWaitsForTheMainProgram) {
    Song* s = load({1, 0xF1, 0x10, 0x20, 0x90, 60, 100, 1, 0xFC});
    song_play(s, nullptr, 1, 0);
    const uint16_t before = song_bad_status_count;
    EXPECT_EQ(step(), 0x20);
    EXPECT_EQ(song_bad_status, 241) << "kept while in interrupt time";
    EXPECT_EQ(song_bad_status_count, before + 1);
    pc::sti();
    EXPECT_FALSE(pc::screen_has_text("Bad MIDI"));
    song_stop();
    EXPECT_EQ(song_bad_status, -1);
    EXPECT_TRUE(pc::screen_has_text("Bad MIDI status byte: 241")) << row(0) << "|" << row(1);
    song_free(s);
}

TEST_F(Sequencer, EventsForVoicesTheModeLacksAreDropped) {
    struct Case {
        const char* label;
        int8_t rhythm;
        uint8_t voice;
        bool sounds;
    } cases[] = {
        {"melodic voice 8", 0, 8, true},   {"melodic voice 9", 0, 9, false},
        {"melodic voice 15", 0, 15, false}, {"rhythm voice 10", 1, 10, true},
        {"rhythm voice 11", 1, 11, false},  {"rhythm voice 15", 1, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const uint8_t v = c.voice;
        Song* s = load({1, uint8_t(0xC0 | v), 0, 0, uint8_t(0xA0 | v), 90, 0, uint8_t(0xE0 | v), 0, 0, 0,
                        uint8_t(0x90 | v), 60, 100, 1, uint8_t(0x80 | v), 60, 0, 1, 0xFC},
                       96, 120, c.rhythm);
        const TimbreBank* b = bank(1);
        song_play(s, b, 0, 0);
        clear_log();
        step();
        EXPECT_EQ(!opl_writes().empty(), c.sounds);
        const SongState before = song_state;
        step();
        EXPECT_EQ(memcmp(before.volume, song_state.volume, sizeof before.volume), 0);
        pc::sti();
        song_stop();
        song_free(s);
        mem_free(const_cast<TimbreBank*>(b));
    }
}

// The events end where the file or the size field says: what lies past
// reads as the end byte, and an event cut short is not made.
TEST_F(Sequencer, TheEndOfTheEventsCountsAsTheEnd) {
    struct Case {
        const char* label;
        Bytes events;
        int64_t size_field;
        uint16_t size;  // the events the record holds
        std::vector<uint16_t> waits;
        size_t key_ons;
    } cases[] = {
        {"no end byte", {1, 0x90, 60, 100, 2, 0x91, 62, 100}, -1, 8, {2, 0}, 2},
        {"no delay after the last event", {1, 0x90, 60, 100}, -1, 4, {0}, 1},
        {"a size past the file", {1, 0x90, 60, 100, 2, 0xFC}, 5000, 6, {2, 0}, 1},
        {"a size field's high bits", {1, 0x90, 60, 100, 2, 0xFC}, 0x10000 + 6, 6, {2, 0}, 1},
        {"a size short of the events", {1, 0x90, 60, 100, 2, 0x91, 62, 100, 2, 0xFC}, 6, 6, {2, 0}, 1},
        {"an event cut short", {1, 0x90, 60, 100, 2, 0x91, 62}, -1, 7, {2, 0}, 1},
        {"a tempo change cut short", {1, 0x90, 60, 100, 2, 0xF0, 0x7F, 0x00, 0x02}, -1, 9, {2, 0}, 1},
        {"no events at all", {}, -1, 0, {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MdySong h;
        h.size_field = c.size_field;
        put("S.MDY", build_mdy_raw(h, c.events));
        Song* s = song_load("s.mdy");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(uint32_t(s->header.data_size), c.size);
        clear_log();
        song_play(s, nullptr, 0, 0);
        std::vector<uint16_t> waits;
        while (song_playing && waits.size() < 10) waits.push_back(step());
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(key_ons().size(), c.key_ons);
        EXPECT_LE(song_state.pos, song_state.size);
        pc::sti();
        song_free(s);
    }
}

TEST_F(Sequencer, TimbreChangesTakeTheBanksTimbreOrLeaveTheVoice) {
    const TimbreBank* b = bank(2);
    Song* s = load({1, 0xC0, 1, 1, 0xC0, 2, 1, 0xC1, 0x7F, 1, 0xFC});
    song_play(s, b, 0, 0);
    step();
    // Timbre 1 (sample_timbre(1)): the modulator's output level 20, the
    // carrier's envelope scaling set.
    EXPECT_EQ(opl_state.slots[0].output_level, 20);
    EXPECT_EQ(opl_state.slots[3].envelope_scaling, 1);
    const OplSlotParams kept = opl_state.slots[0];
    clear_log();
    step();
    EXPECT_TRUE(opl_writes().empty()) << "timbre 2 is beyond the bank's count";
    EXPECT_EQ(memcmp(&kept, &opl_state.slots[0], sizeof kept), 0);
    step();
    EXPECT_EQ(opl_state.slots[1].output_level, 15) << "voice 1 keeps the default";
    pc::sti();
    song_stop();
    song_free(s);
    // Without a bank no timbre changes.
    s = load({1, 0xC0, 0, 1, 0xFC});
    song_play(s, nullptr, 0, 0);
    clear_log();
    step();
    EXPECT_TRUE(opl_writes().empty());
    pc::sti();
    song_stop();
    song_free(s);
    mem_free(const_cast<TimbreBank*>(b));
}

TEST_F(Sequencer, BendsAndNoteOffs) {
    Song* s = load({1, 0x90, 69, 100, 1, 0xE0, 0x00, 0x00, 1, 0xE0, 0x00, 0x40, 1, 0x80, 69, 0, 1, 0x90, 69, 100,
                    1, 0x90, 69, 0, 1, 0xFC});
    song_play(s, nullptr, 0, 0);  // bend range 1 from the header
    step();
    EXPECT_EQ(chip()[0xA0], 579 & 0xFF);
    step();  // bend 0: a halftone down, entry 8
    EXPECT_EQ(chip()[0xA0], 546 & 0xFF);
    EXPECT_EQ(chip()[0xB0] & 0x20, 0x20);
    step();  // the centre
    EXPECT_EQ(chip()[0xA0], 579 & 0xFF);
    step();
    EXPECT_EQ(chip()[0xB0] & 0x20, 0) << "note off";
    step();
    EXPECT_EQ(chip()[0xB0] & 0x20, 0x20);
    step();
    EXPECT_EQ(chip()[0xB0] & 0x20, 0) << "velocity 0 is a note off";
    pc::sti();
    song_free(s);
}

TEST_F(Sequencer, TheEndStopsTheSongAndGivesTheTimerAndTheVectorBack) {
    const pc::FarPtr bios = pc::get_vector(8);
    Song* s = load({2, 0x90, 60, 100, 0, 0x91, 64, 100, 5, 0xFC});
    pc::sti();
    song_play(s, nullptr, 0, 0);
    EXPECT_NE(pc::get_vector(8), bios);
    EXPECT_EQ(pc::pit_reload(0), 6214u);
    EXPECT_TRUE(tmr_installed());
    const uint32_t t0 = bios_ticks();
    while (song_playing) pc::idle();
    EXPECT_EQ(pc::get_vector(8), bios);
    EXPECT_FALSE(tmr_installed());
    EXPECT_EQ(pc::pit_reload(0), 65536u);
    EXPECT_EQ(chip()[0xB0] & 0x20, 0);
    EXPECT_EQ(chip()[0xB1] & 0x20, 0);
    // The BIOS went on at 18.2 Hz: 7 song ticks are 36 ms.
    EXPECT_LE(bios_ticks() - t0, 1u);
    song_free(s);
}

TEST_F(Sequencer, ALoopingSongStartsAgainAfterItsFirstDelay) {
    const TimbreBank* b = bank(1);
    Song* s = load({4, 0xC0, 0, 0, 0x90, 60, 100, 2, 0xFC}, 96, 120, 1);
    song_play(s, b, 1, 0);
    EXPECT_EQ(tmr_state.countdown, 4);
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(opl_state.slots[0].output_level, 12) << "timbre 0";
    clear_log();
    tmr_set_rate(0);
    EXPECT_EQ(step(), 4) << "the first delay again";
    EXPECT_TRUE(song_playing);
    EXPECT_EQ(tmr_state.divisor, 6214) << "the start tempo again";
    EXPECT_EQ(opl_state.slots[0].output_level, 15) << "the defaults again";
    EXPECT_EQ(chip()[0xBD], 0x20) << "rhythm mode again";
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(opl_state.slots[0].output_level, 12);
    pc::sti();
    song_stop();
    EXPECT_FALSE(song_playing);
    song_free(s);
    mem_free(const_cast<TimbreBank*>(b));
}

TEST_F(Sequencer, StopSilencesEveryVoiceAndGivesTheTimerBack) {
    const pc::FarPtr bios = pc::get_vector(8);
    Song* s = load({1, 0x90, 60, 100, 0, 0x93, 60, 100, 0, 0x98, 60, 100, 200, 0xFC});
    pc::sti();
    song_play(s, nullptr, 0, 0);
    while (key_ons().size() < 3) pc::idle();
    song_stop();
    for (int c : {0, 3, 8}) EXPECT_EQ(chip()[0xB0 + c] & 0x20, 0) << c;
    EXPECT_EQ(pc::get_vector(8), bios);
    EXPECT_EQ(pc::pit_reload(0), 65536u);
    clear_log();
    song_stop();
    EXPECT_TRUE(opl_writes().empty()) << "nothing plays: nothing to do";
    // A second start of a song that plays stops it first: one handler.
    song_play(s, nullptr, 0, 0);
    song_play(s, nullptr, 0, 0);
    song_stop();
    EXPECT_EQ(pc::get_vector(8), bios);
    song_free(s);
}

TEST_F(Sequencer, LoadingCopiesTheHeaderAndTheEventsAndFreesTheFile) {
    MdySong h;
    h.ticks_per_beat = 48;
    h.tempo = 0x1234;
    h.bend_range = 3;
    h.rhythm = 1;
    h.events.push_back({1, mdy_note_on(0, 60, 100)});
    const Bytes file = build_mdy(h);
    put("S.MDY", file);
    const int16_t main = mem_heaps[0].count, perm = mem_heaps[1].count;
    Song* s = song_load("s.mdy");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mem_heaps[0].count, main + 2) << "the record and the events";
    EXPECT_EQ(mem_heaps[1].count, perm) << "the file is freed";
    EXPECT_EQ(memcmp(&s->header, file.data(), 42), 0);
    EXPECT_EQ(s->header.ticks_per_beat, 48);
    EXPECT_EQ(uint16_t(s->header.base_tempo), 0x1234);
    EXPECT_EQ(s->header.bend_range, 3);
    EXPECT_EQ(s->header.rhythm, 1);
    EXPECT_EQ(uint32_t(s->header.data_size), file.size() - 70);
    EXPECT_EQ(memcmp(pc::mem_at(pc::FarPtr::from_dword(s->events)), file.data() + 70, file.size() - 70), 0);
    song_free(s);
    EXPECT_EQ(mem_heaps[0].count, main);
    // A file shorter than its header is damaged: -1 with the name, or
    // nothing under LIB_RETURN_FAILURES.
    put("CUT.MDY", cut_short(file, 69));
    libtest::Outcome o = run([] { song_load("cut.mdy"); });
    EXPECT_EQ(o.code, -1);
    EXPECT_NE(o.text.find("cut.mdy"), std::string::npos) << o.text;
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    EXPECT_EQ(song_load("cut.mdy"), nullptr);
    EXPECT_EQ(song_load("gone.mdy"), nullptr);
    EXPECT_EQ(mem_heaps[0].count, main);
    EXPECT_EQ(mem_heaps[1].count, perm);
}

// A song of our builder played by a program under pcrun, headless, into a
// WAV file through pc/'s FM synthesis: MIDI note 69 sounds at about 439 Hz
// (F-number 579 in octave 4), each note starting when its key-on was
// written (the run's port log), the key-ons a second (192 ticks) apart.
TEST(SongUnderPcrun, PlaysIntoTheWavFileWithItsPitchAndOnsets) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/song_wav.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    fs::create_directories(dir + "/c");
    std::string error;
    ASSERT_TRUE(tools::write_link_file(dir + "/c/PLAY.EXE", "sndtest_play", &error)) << error;
    // A sine on the carrier alone: the modulator silent, frequency
    // modulation (so no sum), a fast attack and a held sustain.
    const TimbreWords sine = make_timbre({0, 1, 0, 15, 0, 1, 0, 15, 63, 0, 0, 0, 1}, {0, 1, 0, 15, 0, 1, 0, 8, 0, 0, 0, 0, 1});
    MdySong m;  // 120 beats a minute, 96 ticks a beat: 192 ticks a second
    m.events.push_back({0, mdy_timbre(0, 0)});
    m.events.push_back({96, mdy_note_on(0, 69, 127)});
    m.events.push_back({96, mdy_note_off(0, 69)});
    m.events.push_back({96, mdy_note_on(0, 69, 127)});
    m.events.push_back({96, mdy_note_off(0, 69)});
    m.end_delay = 96;
    ASSERT_TRUE(write_file(dir + "/c/TUNE.MDY", build_mdy(m)));
    ASSERT_TRUE(write_file(dir + "/c/TUNE.TBR", build_tbr({sine})));
    const std::string wav = dir + "/run.wav", log = dir + "/ports.log";
    pc_test::PcrunRun r = pc_test::run_pcrun({"--headless", "--wav", wav, "--port-log", log, "--port-log-ports",
                                              "388-389", "--drive", "C=" + dir + "/c", "--cwd", "C:\\", "PLAY.EXE",
                                              "TUNE", "2600"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The key-ons of the log: "seconds.microseconds port value" lines.
    std::vector<double> key_on;
    std::istringstream lines(pc_test::read_file(log));
    std::string line;
    unsigned reg = 0;
    size_t count = 0;
    while (std::getline(lines, line)) {
        double t;
        unsigned port, value;
        ASSERT_EQ(sscanf(line.c_str(), "%lf %x %x", &t, &port, &value), 3) << line;
        ASSERT_TRUE(port == 0x388 || port == 0x389) << line;
        ++count;
        if (port == 0x388) reg = value;
        if (port == 0x389 && reg == 0xB0 && (value & 0x20)) key_on.push_back(t);
    }
    EXPECT_GT(count, 100u);
    // The song loops: at least its two notes, a second apart.
    ASSERT_GE(key_on.size(), 2u);
    const double tick = 6214.0 / 1193182.0;
    EXPECT_NEAR(key_on[1] - key_on[0], 192 * tick, 1e-4);
    uint32_t rate;
    std::vector<int16_t> s;
    ASSERT_TRUE(pc::wav_read(wav, &rate, &s, &error)) << error;
    ASSERT_EQ(rate, 48000u);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const size_t on = size_t(key_on[size_t(n)] * rate);
        ASSERT_LT(on + rate / 2, s.size());
        EXPECT_LT(sound_test::rms(s, on - rate / 10, on), 20.0) << "silent before the note";
        const double level = sound_test::rms(s, on + rate / 10, on + rate * 4 / 10);
        EXPECT_GT(level, 500.0);
        // Its onset: the first sample past a third of the note's level.
        size_t first = on;
        while (first < on + rate / 10 && std::abs(s[first]) < level / 3) ++first;
        EXPECT_LT(double(first - on) / rate, 0.004) << "on time";
        EXPECT_NEAR(sound_test::frequency(s, on + rate / 10, on + rate * 4 / 10), 439.2, 1.0);
        EXPECT_GT(sound_test::amplitude_at(s, on + rate / 10, on + rate * 4 / 10, 439.2), level);
        EXPECT_LT(sound_test::rms(s, on + rate * 6 / 10, on + rate * 9 / 10), level / 20) << "off after half a second";
    }
    fs::remove_all(dir);
}

}  // namespace
