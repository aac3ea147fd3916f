// The FM layer and the .ADL player against the chip's register log: the
// tables, the order of a slot's registers, the modes, volumes and bends,
// and songs from our writer played on the running clock.
#include "sound_fixture.h"

#include "scriptplay/base/adlib.h"
#include "tools/scriptplay/adl_writer.h"

#include <map>

namespace sptest {
namespace {

// One register write as the chip sees it: the index from port 388h joined with the data byte from
// 389h.
struct Reg {
    uint8_t reg, value;
    uint64_t ms;  // tick_ms at the write
};

// SetUp brings the FM layer up with music allowed and only then opens the log, so a test sees just
// the writes it causes. Songs run on the emulated clock through run_ms, and the log is then read
// back through regs, only and key_ons.
class AdlibTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        debug_flag = 0;
        sound_flags = uint16_t(sound_flags | SND_MIDI);
        // Longer than the runs of the tests that keep it, so a song's end does not get into their
        // logs. Tests that wait for the end set a shorter pause first.
        adl_end_pause = 2000;
        adl_master_volume = 256;
        adl_warm_init();
        // Must come after adl_warm_init: its register writes would otherwise shift the positions
        // and counts that the tests compare exactly.
        begin_log();
    }
    void TearDown() override {
        // A song's end is held back while ram_busy is set, so the flag is cleared before the stop.
        // The song is then over before the base fixture takes the memory manager down.
        ram_busy = 0;
        adl_music_stop(0);
        pc::watch_port_writes(0x388, false);
        pc::watch_port_writes(0x389, false);
        // adl_music_start sets both hooks, and they are globals, so they are cleared here to keep
        // them out of the next test.
        adl_stop_hook = nullptr;
        adl_reset_hook = nullptr;
        SoundFixture::TearDown();
    }
    static void begin_log() {
        pc::watch_port_writes(0x388);
        pc::watch_port_writes(0x389);
        pc::clear_port_write_log();
    }
    // The register writes since the log began: index then data.
    static std::vector<Reg> regs() {
        // The index is carried from one log entry to the next, since the chip keeps it until
        // another is written. A data write with no index before it in the log counts as register
        // 0.
        std::vector<Reg> out;
        uint8_t index = 0;
        // A millisecond is 10^9 ps and the division rounds down, so two writes within the same
        // millisecond of the machine's clock get equal times.
        const uint64_t ps_per_ms = 1'000'000'000ull;
        for (const pc::PortWrite& w : pc::port_write_log()) {
            if (w.port == 0x388) index = w.value;
            if (w.port == 0x389) out.push_back({index, w.value, w.time_ps / ps_per_ms});
        }
        return out;
    }
    static std::vector<Reg> only(const std::vector<Reg>& all, uint8_t reg) {
        // The order of the log is kept, so front and [0] give the first write of a register and
        // back() the value it was left with.
        std::vector<Reg> out;
        for (const Reg& r : all)
            if (r.reg == reg) out.push_back(r);
        return out;
    }
    // Key-on writes of a channel (B0h+c with bit 5).
    static std::vector<Reg> key_ons(const std::vector<Reg>& all, int c) {
        // Every write with bit 5 set counts, not only a change from off to on. A bend on a
        // sounding note rewrites B0h with the bit still set and would count as another key-on, so
        // the songs counted this way bend only before their note.
        std::vector<Reg> out;
        for (const Reg& r : all)
            if (r.reg == 0xB0 + c && (r.value & 0x20)) out.push_back(r);
        return out;
    }
    // The song in a block of the memory manager, as the sound slots hold it.
    static uint8_t* song(const std::string& text) {
        // The text is parsed into a song, built into .ADL bytes and copied into a fresh block. A
        // parse error is reported with its message, but the test goes on.
        tools::AdlSongText s;
        std::string error;
        EXPECT_TRUE(tools::parse_adl(text, &s, &error)) << error;
        return place_song(tools::build_adl(s));
    }
    // The block has the song's exact size, which matters for a song without an end mark: there the
    // end of the block ends it. The block belongs to the test; those that do not free it leave it
    // to the fixture's ram_done.
    static uint8_t* place_song(const tools::Bytes& b) {
        auto* p = static_cast<uint8_t*>(ram_alloc(int32_t(b.size())));
        memcpy(p, b.data(), b.size());
        return p;
    }
    // Interrupts must be on, or the timer would not advance tick_ms and the loop would not end.
    // The unsigned difference stays right when the counter wraps.
    static void run_ms(uint32_t n) {
        pc::sti();
        const uint32_t t0 = tick_ms();
        while (tick_ms() - t0 < n) pc::idle();
    }
    static uint64_t now_ms() { return pc::now_ps() / 1'000'000'000ull; }
};

// 13 numbers for the modulator, 13 for the carrier and the two wave forms make the 28 words of an
// instrument. Word 0 is the modulator's KSL (1) and word 8 its level (20), so its 40h register
// reads 40h + 20.
constexpr const char* kInstrument0 = "instrument 1 3 5 10 6 1 4 7 20 1 0 1 0 / 2 1 0 12 5 0 3 8 0 0 1 0 0 wave 2 1\n";
// Its modulator has KSL 0 and level 30, so a voice on this instrument can be told from one on the
// other by its 40h register alone.
constexpr const char* kInstrument1 = "instrument 0 1 0 15 4 0 2 5 30 0 0 0 1 / 0 1 0 15 4 0 2 5 10 0 0 0 1\n";

// The rows are steps of 1/25 half-tone. Row 24 is almost a whole half-tone up, so its first eleven
// entries equal entries 1 to 11 of row 0: 91, 96, 102 and so on.
TEST_F(AdlibTest, FrequencyRowsFollowTheFormula) {
    struct Case {
        int row;
        uint16_t expected[12];
    } cases[] = {
        {0, {86, 91, 96, 102, 108, 114, 121, 128, 136, 144, 153, 162}},
        {12, {88, 94, 99, 105, 111, 118, 125, 132, 140, 148, 157, 167}},
        {24, {91, 96, 102, 108, 114, 121, 128, 136, 144, 153, 162, 171}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 12; ++i) EXPECT_EQ(adl_fnums[c.row][i], c.expected[i]) << "row " << c.row << " entry " << i;
    // The arguments are a fraction of a half-tone, and the results agree with eight times the
    // table's entries: 686 / 8 = 85.75 for the 86 of row 0, and 725 / 8 = 90.6 for the 91 of row
    // 24, as 96/100 is 24/25.
    EXPECT_EQ(adl_calc_fnum(0, 100), 686);
    EXPECT_EQ(adl_calc_fnum(96, 100), 725);
}

TEST_F(AdlibTest, ASlotGoesOutInItsRegisterOrder) {
    // Modulator on slot 1 (offset 1, channel 1), carrier on slot 4.
    std::vector<uint8_t> ins(56, 0);
    const uint16_t words[28] = {2, 3, 5, 10, 6, 1, 4, 7, 20, 1, 0, 1, 0, 1, 1, 0, 12, 5, 0, 3, 8, 0, 0, 1, 0, 1, 2, 1};
    // An instrument's words lie low byte first. All of these fit in a byte, so the high bytes keep
    // the 0 they were filled with.
    for (int i = 0; i < 28; ++i) ins[size_t(2 * i)] = uint8_t(words[i]);
    adl_set_voice_timbre(1, ins.data());
    const std::vector<Reg> r = regs();
    // Eight writes for the modulator and seven for the carrier, which has no C0h. The check is
    // fatal because the loops below index up to 14.
    ASSERT_EQ(r.size(), 15u);
    // Each value packs several words. 61h is attack 10 and decay 4, A4h; 81h is sustain 6 and
    // release 7, 67h; 21h is 80h + 20h + 10h from words 9, 5 and 11 with multiple 3, B3h. In C1h
    // the feedback 5 sits in bits 1-3 and word 12 goes in inverted, so its 0 gives the 1.
    const uint8_t modulator[8][2] = {{0xBD, 0x00}, {0x08, 0x00}, {0x41, 0x80 | 20}, {0xC1, 0x0A | 1},
                                     {0x61, 0xA4}, {0x81, 0x67}, {0x21, 0xB3},       {0xE1, 0x02}};
    // The carrier: level 0 at volume 127 stays 0; KSL 1.
    const uint8_t carrier[7][2] = {{0xBD, 0x00}, {0x08, 0x00}, {0x44, 0x40}, {0x64, 0xC3},
                                   {0x84, 0x58}, {0x24, 0x41}, {0xE4, 0x01}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r[size_t(i)].reg, modulator[i][0]) << i;
        EXPECT_EQ(r[size_t(i)].value, modulator[i][1]) << i;
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(r[size_t(8 + i)].reg, carrier[i][0]) << i;
        EXPECT_EQ(r[size_t(8 + i)].value, carrier[i][1]) << i;
    }
}

TEST_F(AdlibTest, RhythmModeSilencesThePercussionChannelsAndSetsTheirDefaults) {
    adl_set_mode(1);
    const std::vector<Reg> r = regs();
    ASSERT_GE(r.size(), 10u);
    // Channels 6-8 off, then the tom at note 24 and the snare at 31 (block
    // 2), keys off.
    const uint8_t first[10][2] = {{0xA6, 0}, {0xB6, 0}, {0xA7, 0}, {0xB7, 0},
                                  {0xA8, 0}, {0xB8, 0}, {0xA8, uint8_t(adl_fnums[0][0])}, {0xB8, 0x08},
                                  {0xA7, uint8_t(adl_fnums[0][7])}, {0xB7, 0x08}};
    // The note divided by 12 is the block and the rest the table entry: 31 is block 2, entry 7.
    // Block 2 shifted to bits 2-4 is 08h, and the F-numbers are below 256, so they add nothing to
    // the B registers.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(r[size_t(i)].reg, first[i][0]) << i;
        EXPECT_EQ(r[size_t(i)].value, first[i][1]) << i;
    }
    EXPECT_EQ(r.back().reg, 0xBD);
    // Bit 5 alone: rhythm mode is on and the five drum bits below it are clear, so no drum sounds
    // yet.
    EXPECT_EQ(r.back().value, 0x20);
    // The last 60h/80h of each percussion slot: its defaults.
    struct Case {
        const char* label;
        uint8_t offset;
        const uint8_t* p;
    } cases[] = {{"bass modulator", 16, adl_bass_modulator}, {"bass carrier", 19, adl_bass_carrier},
                 {"snare", 20, adl_snare_params},          {"tom", 18, adl_tom_params},
                 {"cymbal", 21, adl_cymbal_params},        {"hi-hat", 17, adl_hihat_params}};
    for (const Case& c : cases) {
        // Only the last write of each register counts, since a slot may be programmed more than
        // once on the way. The fatal check on the next lines keeps back() off an empty list.
        const auto a = only(r, uint8_t(0x60 + c.offset));
        const auto s = only(r, uint8_t(0x80 + c.offset));
        ASSERT_FALSE(a.empty()) << c.label;
        EXPECT_EQ(a.back().value, uint8_t(c.p[ADL_ATTACK] << 4 | c.p[ADL_DECAY])) << c.label;
        EXPECT_EQ(s.back().value, uint8_t(c.p[ADL_SUSTAIN] << 4 | c.p[ADL_RELEASE])) << c.label;
    }
    // A melodic slot keeps the melodic defaults.
    EXPECT_EQ(only(r, 0x60).back().value, uint8_t(15 << 4 | 1));
}

// Level 0 is the loudest and 63 silence. Volume 100 gives 63 - 63 x 100 / 127 = 13.4, so 13; half
// the master makes it 50, and 63 - 63 x 50 / 127 = 38.2, so 38.
TEST_F(AdlibTest, VolumeScalesTheCarrierLevelByTheMaster) {
    struct Case {
        const char* label;
        int16_t master, volume;
        uint8_t expected;
    } cases[] = {
        {"full at 127", 256, 127, 0},
        {"100 at full master", 256, 100, 13},
        {"100 at half master", 128, 100, 38},
        {"0 is silent", 256, 0, 63},
        {"a byte above 127 is 127", 256, 200, 0},
    };
    for (const Case& c : cases) {
        adl_master_volume = c.master;
        // Cleared for each case, so that exactly one write is left to check: a volume change
        // touches only the carrier's level, at once, even with no note on.
        pc::clear_port_write_log();
        adl_note_volume(0, c.volume);
        const auto r = regs();
        ASSERT_EQ(r.size(), 1u) << c.label;
        // Voice 0's carrier is slot 3 (offset 3); its default level is 0.
        EXPECT_EQ(r[0].reg, 0x43) << c.label;
        EXPECT_EQ(r[0].value, c.expected) << c.label;
    }
}

// Note 60 goes out as 48, an octave down, and a bend moves it in 1/25 half-tones. Range 2 with
// 16,383 is 8,191 x 50 / 8,192 = 49 steps, or one note and row 24. Range 1 with 4,000 is 4,192 x
// 25 / 8,192 = 12 steps down, which is note 47 (25 down) and row 13 up again.
TEST_F(AdlibTest, BendsMoveByFractionsOfAHalfTone) {
    struct Case {
        const char* label;
        int16_t range;
        uint16_t bend;
        int note;  // what the F-number and block should be
        int row;
    } cases[] = {
        {"8,192 leaves the pitch", 1, 8192, 48, 0},
        {"range 2, 16,383: almost two half-tones up", 2, 16383, 49, 24},
        {"range 1, 0: one half-tone down", 1, 0, 47, 0},
        {"range 2, 4,096: a half-tone down", 2, 4096, 47, 0},
        {"range 1, 4,000: 12/25 down", 1, 4000, 47, 13},
        {"above 3FFFh is 3FFFh", 2, 0x7FFF, 49, 24},
    };
    for (const Case& c : cases) {
        adl_set_pitch_range(c.range);
        // A voice keeps its bend, so the one from the previous case is centred before the note
        // starts. The note must be sounding for the key bit expected below.
        adl_set_voice_pitch(0, 8192);
        adl_note_on(0, 60);
        pc::clear_port_write_log();
        adl_set_voice_pitch(0, c.bend);
        const auto r = regs();
        ASSERT_EQ(r.size(), 2u) << c.label;
        const uint16_t f = adl_fnums[c.row][c.note % 12];
        EXPECT_EQ(r[0].reg, 0xA0) << c.label;
        EXPECT_EQ(r[0].value, uint8_t(f)) << c.label;
        // The key bit stays set, so a bend does not restart the note. The block goes to bits 2-4
        // and the F-number's top two bits to 0-1: note 49 in row 24 has F-number 96 and block 4,
        // so A0h gets 60h and B0h gets 30h.
        EXPECT_EQ(r[1].value, uint8_t(0x20 | (c.note / 12) << 2 | f >> 8)) << c.label;
    }
}

TEST_F(AdlibTest, NothingIsWrittenWithoutTheMusicBitOrInDebugMode) {
    struct Case {
        const char* label;
        uint16_t flags;
        int16_t debug;
    } cases[] = {{"no music bit", SND_BLASTER | SND_SPEAKER, 0}, {"debug mode", SND_MIDI | SND_BLASTER, 1}};
    uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 + "on 0 60 100 10\noff 0 0\n");
    for (const Case& c : cases) {
        sound_flags = c.flags;
        debug_flag = c.debug;
        pc::clear_port_write_log();
        // The start itself must refuse: music_state stays 0, so the clock has nothing to play in
        // the 20 ms that follow. The case without the music bit also checks that adl_reset writes
        // nothing.
        adl_music_start(s, 1, 0);
        run_ms(20);
        if (!c.debug) adl_reset();
        EXPECT_TRUE(regs().empty()) << c.label;
        EXPECT_EQ(music_state, 0) << c.label;
    }
    // Put back before TearDown, whose adl_music_stop then runs outside debug mode.
    debug_flag = 0;
}

TEST_F(AdlibTest, ALoopCountPlaysThatOftenWithThePauseBeforeEachEnd) {
    adl_end_pause = 300;
    uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 + "start 0\non 0 60 100 10\noff 0 10\n");
    // Taken after the song's own block was made and before the start, so an equal count at the end
    // means that what the player allocated is gone.
    const int16_t blocks = ram_counts[0];
    adl_music_start(s, 2, 0);
    EXPECT_EQ(adl_stop_hook, &adl_music_stop);
    EXPECT_EQ(adl_reset_hook, &adl_reset);
    pc::clear_port_write_log();
    // The second pass begins 311 ms after the first and ends about 310 ms later, near 622 ms. At
    // 615 ms the song must still play, and at 635 ms it must be over.
    run_ms(615);
    EXPECT_EQ(music_state, 2);
    run_ms(20);
    EXPECT_EQ(music_state, 0);
    const auto on = key_ons(regs(), 0);
    ASSERT_EQ(on.size(), 2u);
    // The note, 10 ms, the off, the end pause, the end; the next pass
    // begins at the next tick.
    EXPECT_EQ(on[1].ms - on[0].ms, 311u);
    // The working copy of the instruments is given back.
    EXPECT_EQ(ram_counts[0], blocks);
}

TEST_F(AdlibTest, EndlessLoopsRestoreTheInstrumentsAndFEhReprogramsItsVoices) {
    adl_end_pause = 20;
    // Voice 1 takes instrument 1; instrument 0's level (word 8) becomes
    // 63 by the FEh event, and back at the next pass.
    uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 + kInstrument1 +
                      "timbre 1 1 0\ntimbre 0 0 0\non 0 60 100 5\nselect 0 8 63 5\noff 0 5\n");
    // A count of 0 repeats without end. The delays and the 20 ms pause keep a pass well below 50
    // ms, so 200 ms hold several, and the checks below ask for at least three.
    adl_music_start(s, 0, 0);
    run_ms(200);
    EXPECT_EQ(music_state, 2);
    const auto r = regs();
    // Voice 0's modulator (slot 0, 40h): 20 with KSL 1 at each timbre
    // event, 63 after the FEh.
    const auto level = only(r, 0x40);
    std::vector<uint8_t> values;
    for (const Reg& x : level) values.push_back(x.value);
    // If the level were not restored, the 63 would stay in the working copy and the timbre event
    // of later passes would send it again. The original level would then not come back three
    // times.
    int original = 0, changed = 0;
    for (uint8_t v : values) {
        if (v == (0x40 | 20)) ++original;
        if (v == (0x40 | 63)) ++changed;
    }
    EXPECT_GE(original, 3) << "the timbre event of each pass has the song's level";
    EXPECT_GE(changed, 3);
    // The FEh reprograms voices 0 and 2-8 (all on instrument 0), not 1.
    const uint8_t modulator_offsets[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    // The chip's modulator offsets run in groups of three with gaps between them, so voice 3 has
    // 48h and voice 6 has 50h.
    for (int v = 0; v < 9; ++v) {
        bool seen = false;
        for (const Reg& x : only(r, uint8_t(0x40 + modulator_offsets[v])))
            if (x.value == (0x40 | 63)) seen = true;
        EXPECT_EQ(seen, v != 1) << "voice " << v;
    }
}

TEST_F(AdlibTest, AFadeInRisesFrom90To256InItsLength) {
    uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 + "on 0 60 100 3000:long\noff 0 0\n");
    // The note is held for 3,000 ms, so the song outlasts the fade of 1,000 ms and its end cannot
    // disturb the volume.
    adl_music_start(s, 1, 1000);
    EXPECT_EQ(adl_master_volume, 90);
    run_ms(1);
    EXPECT_EQ(adl_master_volume, 100);
    // After the first tick the volume climbs evenly from 100 to 256: half way it is 100 + 78 =
    // 178, with 2 allowed either way.
    run_ms(499);
    EXPECT_NEAR(adl_master_volume, 100 + 156 / 2, 2);
    run_ms(502);
    EXPECT_EQ(adl_master_volume, 256);
    // The fade must stop at full volume and not climb past it.
    run_ms(100);
    EXPECT_EQ(adl_master_volume, 256);
}

TEST_F(AdlibTest, EventsBeforeTheFirstNoteComeOneAMillisecond) {
    uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 +
                      "start 100\nvolume 0 100 50\ntimbre 0 0 50\nbend 0 64 50\non 0 60 100 7\noff 0 5\n");
    adl_music_start(s, 1, 0);
    pc::clear_port_write_log();
    // The written delays before the note add up to 250 ms. If they counted, the note would not
    // come within these 30 ms.
    run_ms(30);
    const auto r = regs();
    const auto volume = only(r, 0x43);
    const auto timbre = only(r, 0xC0);
    const auto bend = only(r, 0xA0);
    const auto on = key_ons(r, 0);
    ASSERT_FALSE(volume.empty());
    ASSERT_FALSE(timbre.empty());
    ASSERT_FALSE(bend.empty());
    ASSERT_EQ(on.size(), 1u);
    // The first write of each register marks its event: 43h the volume, C0h the timbre, A0h the
    // bend. The timbre writes the carrier's level in 43h too, but later, so [0] is still the
    // volume's.
    EXPECT_EQ(timbre[0].ms - volume[0].ms, 1u);
    EXPECT_EQ(bend[0].ms - timbre[0].ms, 1u);
    EXPECT_EQ(on[0].ms - bend[0].ms, 1u);
    // After the note the delays count: the off comes 7 ms later.
    const auto b0 = only(r, 0xB0);
    ASSERT_FALSE(b0.empty());
    EXPECT_EQ(b0.back().value & 0x20, 0);
    EXPECT_EQ(b0.back().ms - on[0].ms, 7u);
}

TEST_F(AdlibTest, AFadeOutStopsAfterItsLength) {
    uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 + "on 0 60 100 3000:long\noff 0 0\n");
    // The song repeats without end and its note lasts 3,000 ms, so only the fade can stop it in
    // the time tested.
    adl_music_start(s, 0, 0);
    run_ms(10);
    adl_music_stop(500);
    run_ms(250);
    EXPECT_NEAR(adl_master_volume, 90 + 160 / 2, 2);
    // 10 ms before the stop do not count: 250 + 248 = 498 ms into the fade the song still plays,
    // and 6 ms more take it past 500.
    run_ms(248);
    EXPECT_EQ(music_state, 2);
    pc::clear_port_write_log();
    run_ms(6);
    EXPECT_EQ(music_state, 0);
    // The voices keyed off.
    const auto b0 = only(regs(), 0xB0);
    ASSERT_FALSE(b0.empty());
    EXPECT_EQ(b0.back().value & 0x20, 0);
}

TEST_F(AdlibTest, AStopWaitsWhileTheMemoryManagerIsBusy) {
    adl_end_pause = 10;
    uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 + "on 0 60 100 5\noff 0 0\n");
    const int16_t blocks = ram_counts[0];
    adl_music_start(s, 1, 0);
    ram_busy = 1;
    // The song and its pause take about 16 ms, so the end is long due. It waits because the
    // working copy cannot go back while the manager is busy, and it must be retried on a later
    // tick, not lost.
    run_ms(100);
    EXPECT_EQ(music_state, 2);
    ram_busy = 0;
    run_ms(2);
    EXPECT_EQ(music_state, 0);
    EXPECT_EQ(ram_counts[0], blocks);
}

TEST_F(AdlibTest, InRhythmModeATimbreOnTheCymbalProgramsOnlyItsSlot) {
    uint8_t* s = song(std::string("mode rhythm\n") + kInstrument0 + "timbre 9 0 0\non 9 60 100 5\noff 9 0\n");
    adl_music_start(s, 1, 0);
    pc::clear_port_write_log();
    // The timbre and the note come on the first ticks, and the key-off follows 5 ms after the
    // note. Stopping at 3 ms leaves the cymbal's bit still set in BDh.
    run_ms(3);
    const auto r = regs();
    std::map<uint8_t, int> slot_regs;
    // BDh and 08h belong to the whole chip and are written along with every slot, so they are left
    // out. Comparing whole maps then fails on a missing register as well as on a write to another
    // slot.
    for (const Reg& x : r)
        if (x.reg != 0xBD && x.reg != 0x08) ++slot_regs[x.reg];
    // Slot 17 (offset 21): 40h, 60h, 80h, 20h, E0h, no C0h (a carrier).
    // The note's volume writes 40h once more.
    std::map<uint8_t, int> expected = {{0x55, 2}, {0x75, 1}, {0x95, 1}, {0x35, 1}, {0xF5, 1}};
    EXPECT_EQ(slot_regs, expected);
    // The note: the cymbal's bit (02h) in BDh with the rhythm bit.
    EXPECT_EQ(only(r, 0xBD).back().value, 0x22);
}

// Each case puts one bad event before a good note. If the player took the wrong number of bytes
// for the bad event, it would misread what follows and the single key-on of voice 0 would be
// missing or doubled.
TEST_F(AdlibTest, StrayEventsAreIgnoredAndTheBlockEndEndsTheSong) {
    struct Case {
        const char* label;
        std::string events;
        bool end_mark;
        int key_ons;  // of voice 0 in 100 ms
        uint8_t state;  // after 100 ms
    } cases[] = {
        {"voice 11: data skipped, nothing written", "on 11 60 100 0\non 0 60 100 5\noff 0 0\n", true, 1, 0},
        {"an instrument beyond the count", "timbre 0 5 0\non 0 60 100 5\noff 0 0\n", true, 1, 0},
        {"a parameter index above 27", "select 0 28 63 0\non 0 60 100 5\noff 0 0\n", true, 1, 0},
        {"the block's end is an end event", "on 0 60 100 5\noff 0 0\n", false, 1, 0},
        {"raw 10h-70h are skipped alone", "raw 15 0\non 0 60 100 5\noff 0 0\n", true, 1, 0},
    };
    adl_end_pause = 10;
    for (const Case& c : cases) {
        uint8_t* s = song(std::string("mode melodic\n") + kInstrument0 + c.events + (c.end_mark ? "" : "noend\n"));
        adl_music_start(s, 1, 0);
        // Cleared after the start, so C0h writes made while the song is set up do not count
        // against the events.
        pc::clear_port_write_log();
        run_ms(100);
        const auto r = regs();
        EXPECT_EQ(int(key_ons(r, 0).size()), c.key_ons) << c.label;
        EXPECT_EQ(music_state, c.state) << c.label;
        // No slot of voice 0 reprogrammed by the ignored events (no C0h).
        EXPECT_TRUE(only(r, 0xC0).empty()) << c.label;
        // Stopped before the block is freed: a song still playing would be read by the clock from
        // memory that may already hold something else.
        adl_music_stop(0);
        ram_free(s);
    }
}

}  // namespace
}  // namespace sptest
