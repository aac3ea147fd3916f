// The AdLib driver as the chip sees it (pc/'s registers and the log of
// writes at 388h/389h): the state opl_init leaves, a slot's eight
// registers in their order, the volume rule, the F-number tables, notes
// and their clamps, rhythm mode's percussion, bends and their range, the
// bend cache, voices outside the mode, the presence test, and timbres out
// of banks and single-timbre files.
#include "sound_fixture.h"

namespace {

using sndtest::OplWrite;
using namespace tools;

// Adds nothing to SoundFixture; it only gives these tests a suite of their own. Tests that check
// registers or opl_state call opl_init first, so they start from known defaults.
class AdlibDriver : public sndtest::SoundFixture {};

// Slot number to register offset. The chip lays its slots out in three groups of six, at 00h, 08h
// and 10h, so 06h, 07h, 0Eh and 0Fh are skipped. Slot 10 is at 0Ch, which puts its level register
// at 4Ch.
constexpr uint8_t kOffsets[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                  0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

// Checks the end state through the chip's registers and the driver's copy, then the order of the
// last writes through the log, since registers alone cannot show order.
TEST_F(AdlibDriver, InitLeavesTheChipAtTheMelodicDefaults) {
    opl_init();
    const uint8_t* r = chip();
    EXPECT_EQ(r[0x01], 0x20) << "wave selection on";
    EXPECT_EQ(r[0xBD], 0x00);
    EXPECT_EQ(r[0x08], 0x00);
    for (int s = 0; s < 18; ++s) {
        SCOPED_TRACE(s);
        // Each group of six holds three modulators, then their three carriers: slot 7 gives 1, a
        // modulator; slot 10 gives 4, a carrier.
        const bool carrier = (s % 6) >= 3;
        const uint8_t o = kOffsets[s];
        // Modulator row 1,1,3,15,5,0,1,3,15,0,0,0,1 and carrier row
        // 0,1,1,15,7,0,2,4,0,0,0,1,0 at volume 127.
        EXPECT_EQ(r[0x40 + o], carrier ? 0x00 : 0x4F);
        // Attack is the high nibble and decay the low one: 15 and 1 make F1h, 15 and 2 make F2h.
        // The next register packs sustain and release the same way, 5 and 3 making 53h.
        EXPECT_EQ(r[0x60 + o], carrier ? 0xF2 : 0xF1);
        EXPECT_EQ(r[0x80 + o], carrier ? 0x74 : 0x53);
        EXPECT_EQ(r[0x20 + o], carrier ? 0x11 : 0x01);
        EXPECT_EQ(r[0xE0 + o], 0x00);
        EXPECT_EQ(opl_state.slot_volume[s], 127);
    }
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(c);
        // Both fields come from the modulator's row: feedback 3 shifted left once is 6. The 1 in
        // the carrier's feedback place does not reach the chip.
        EXPECT_EQ(r[0xC0 + c], 0x06) << "feedback 3, frequency modulation";
        EXPECT_EQ(r[0xA0 + c], 0x00);
        EXPECT_EQ(r[0xB0 + c], 0x00);
    }
    EXPECT_EQ(opl_state.bend_range, 1);
    // A halftone is divided into 25 steps, one for each F-number table, so the range is also kept
    // in steps.
    EXPECT_EQ(opl_state.bend_range_x25, 25);
    EXPECT_EQ(opl_state.rhythm, 0);
    // The last steps in the Part's order: the voices off, then the wave
    // selection (18 zeroes into E0h and 20h into 01h).
    std::vector<uint8_t> regs = opl_registers_written();
    // The checks below index back from the end, as far as 21 entries, so a short log must end the
    // test here.
    ASSERT_GE(regs.size(), 19u + 18u);
    EXPECT_EQ(regs.back(), 0x01);
    // The last entry is 01h, so the 18 before it start at size - 19: slot 0 is there and slot 17
    // is at size - 2.
    for (int s = 0; s < 18; ++s) EXPECT_EQ(regs[regs.size() - 19 + size_t(s)], 0xE0 + kOffsets[s]);
    EXPECT_EQ(regs[regs.size() - 20], 0xB8);
    EXPECT_EQ(regs[regs.size() - 21], 0xA8);
}

TEST_F(AdlibDriver, ASlotIsWrittenInItsOrderAndTheCarrierHasNoConnection) {
    opl_init();
    // Drops the writes of opl_init, so that the log holds the timbre's upload alone.
    clear_log();
    TimbreWords t = sample_timbre(1);
    opl_set_timbre(4, reinterpret_cast<const Timbre*>(t.data()));
    const std::vector<uint8_t> order = opl_registers_written();
    // Voice 4: modulator slot 7 (offset 09h, channel 4), carrier slot 10
    // (offset 0Ch).
    const std::vector<uint8_t> expected = {0xBD, 0x08, 0x49, 0xC4, 0x69, 0x89, 0x29, 0xE9,
                                           0xBD, 0x08, 0x4C, 0x6C, 0x8C, 0x2C, 0xEC};
    EXPECT_EQ(order, expected);
    // Modulator 1,1,4,15,5,0,3,5,20,0,0,1,1; carrier 0,1,0,15,7,0,2,5,0,0,0,1,1.
    const uint8_t* r = chip();
    EXPECT_EQ(r[0x49], 0x40 | 20);
    // Feedback 4 sits in bits 1 to 3. The timbre's connection value is the inverse of the chip's
    // bit 0.
    EXPECT_EQ(r[0xC4], 4 << 1) << "connection 1 is frequency modulation: bit 0 clear";
    EXPECT_EQ(r[0x69], 0xF3);
    EXPECT_EQ(r[0x89], 0x55);
    EXPECT_EQ(r[0x29], 0x11);
    EXPECT_EQ(r[0x4C], 0x00);
    EXPECT_EQ(r[0x2C], 0x11);
}

// The volume scales the loudness, 63 minus the level, and not the level itself. At volume 64 with
// level 0 the exact result is 63 - 63 x 64 / 127 = 31.25, and 31 is expected; cutting the loudness
// 31.75 down to 31 first would give 32.
TEST_F(AdlibDriver, TheVolumeRuleGivesTheTimbresLevelAtFullAnd63AtNothing) {
    struct Case {
        int16_t volume;
        uint8_t level, ksl;
        uint8_t expected;  // register 40h of the carrier
    } cases[] = {
        {127, 20, 1, 0x40 | 20}, {127, 0, 0, 0},   {0, 20, 2, 0x80 | 63}, {0, 0, 0, 63},
        {64, 0, 0, 31},          {200, 10, 3, 0xC0 | 10},  // above 127 counts as 127
        {127, 63 + 64, 0, 63},  // the level's bits above 63 are not counted
    };
    opl_init();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.volume << " " << int(c.level));
        TimbreWords t = sample_timbre(0);
        // The carrier's 13 parameters follow the modulator's 13. Within a half, word 8 is the
        // level and word 0 the key scaling that lands in bits 6 and 7.
        t[13 + 8] = c.level;
        t[13 + 0] = c.ksl;
        opl_set_timbre(0, reinterpret_cast<const Timbre*>(t.data()));
        opl_set_volume(0, c.volume);
        // Voice 0's carrier is slot 3, so its level register is 40h + 03h.
        EXPECT_EQ(chip()[0x43], c.expected);
    }
}

// The first index is the fraction of a halftone in twenty-fifths, the second the note within the
// octave. Table 24 is thus almost one halftone up: its entry 0 is 363, next to 364 for entry 1 of
// table 0.
TEST_F(AdlibDriver, FNumberTablesZeroAndTwentyFour) {
    opl_init();
    const uint16_t t0[12] = {343, 364, 385, 408, 433, 459, 486, 515, 546, 579, 614, 650};
    const uint16_t t24[12] = {363, 385, 408, 432, 458, 485, 514, 545, 578, 612, 649, 688};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(opl_fnum[0][i], t0[i]) << i;
        EXPECT_EQ(opl_fnum[24][i], t24[i]) << i;
    }
    for (int f = 1; f < 25; ++f)
        for (int i = 0; i < 12; ++i) EXPECT_GE(opl_fnum[f][i], opl_fnum[f - 1][i]) << "a finer table is not lower";
}

// The driver takes 12 off the note and holds the result within 0 to 95. Note 69 becomes 57 = 4 x
// 12 + 9, so octave 4 and F-number 579 (243h): 43h goes to A2h, and 20h + 10h + 02h = 32h to B2h.
// Note 120 becomes 108 and is held at 95, octave 7 entry 11.
TEST_F(AdlibDriver, NotesAreTransposedAndClamped) {
    struct Case {
        const char* label;
        int16_t note;
        uint8_t a0, b0;
    } cases[] = {
        {"note 5 is internal note 0", 5, 343 & 0xFF, 0x20 | (343 >> 8)},
        {"note 12 is internal note 0", 12, 343 & 0xFF, 0x20 | (343 >> 8)},
        {"note 69 is octave 4, entry 9", 69, 579 & 0xFF, 0x20 | (4 << 2) | (579 >> 8)},
        {"past 95 plays 95", 120, 650 & 0xFF, 0x20 | (7 << 2) | (650 >> 8)},
        {"at 107 it is 95", 107, 650 & 0xFF, 0x20 | (7 << 2) | (650 >> 8)},
    };
    opl_init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear_log();
        opl_note_on(2, c.note);
        // The low byte must go out before the B register, whose bit 5 starts the note; the other
        // way round the note would start on the previous pitch's low byte.
        EXPECT_EQ(opl_writes(), (std::vector<OplWrite>{{0xA2, c.a0}, {0xB2, c.b0}}));
        opl_note_off(2);
        // Only the key bit may fall: the note still sounds through its release, and clearing the
        // octave or the high F-number bits would shift its pitch.
        EXPECT_EQ(chip()[0xB2], c.b0 & ~0x20) << "key off at the same pitch";
    }
}

// In this mode BDh holds the mode bit 20h and one key bit for each drum, so the drums' B registers
// are written without their own key bit.
TEST_F(AdlibDriver, RhythmModeDrumsWriteBdAndTheTomTomRetunesChannelSeven) {
    opl_init();
    opl_set_rhythm(1);
    EXPECT_EQ(chip()[0xBD], 0x20);
    struct Case {
        int16_t voice;
        uint8_t bit;
    } drums[] = {{7, 0x08}, {9, 0x02}, {10, 0x01}};
    for (const Case& d : drums) {
        SCOPED_TRACE(d.voice);
        clear_log();
        opl_note_on(d.voice, 60);
        EXPECT_EQ(opl_writes(), (std::vector<OplWrite>{{0xBD, uint8_t(0x20 | d.bit)}})) << "BDh only";
        clear_log();
        opl_note_off(d.voice);
        // The note-off clears the drum's bit but must keep 20h, or the chip would leave rhythm
        // mode.
        EXPECT_EQ(opl_writes(), (std::vector<OplWrite>{{0xBD, 0x20}}));
    }
    clear_log();
    // Channel 7 is kept seven halftones above the tom-tom: 48 + 7 = 55 = 4 x 12 + 7, whose
    // F-number is 515. The BDh write comes last, when both pitches are in place.
    opl_note_on(8, 60);  // internal 48: octave 4 entry 0; channel 7 at 55: entry 7
    EXPECT_EQ(opl_writes(), (std::vector<OplWrite>{{0xA8, 343 & 0xFF},
                                                   {0xB8, (4 << 2) | (343 >> 8)},
                                                   {0xA7, 515 & 0xFF},
                                                   {0xB7, (4 << 2) | (515 >> 8)},
                                                   {0xBD, 0x20 | 0x04}}));
    clear_log();
    // Note 36 is internal 24, octave 2 entry 0. The tom-tom was not released, so its 04h is still
    // in the BDh value.
    opl_note_on(6, 36);  // the bass drum tunes its own channel, key off
    EXPECT_EQ(opl_writes(),
              (std::vector<OplWrite>{{0xA6, 343 & 0xFF}, {0xB6, (2 << 2) | (343 >> 8)}, {0xBD, 0x20 | 0x04 | 0x10}}));
    // Volumes go to the percussion slots: the snare's is slot 16 (14h).
    opl_set_volume(7, 0);
    // The mask leaves out the key scaling bits; a level of 63 is the quietest.
    EXPECT_EQ(chip()[0x54] & 63, 63);
    // Switching on retuned channels 8 and 7 to 24 and 31 with the keys off.
    opl_set_rhythm(0);
    opl_set_rhythm(1);
    EXPECT_EQ(opl_state.voice_note[8], 24);
    EXPECT_EQ(opl_state.voice_note[7], 31);
}

// The bend's distance from 8192, times the range in twenty-fifths, divided by 8192, gives whole
// steps. These split into halftones and a table from 0 to 24. At range 1, 328 x 25 / 8192 is just
// over 1: upwards that is halftone 0, table 1; downwards it is -1 step, written as halftone -1,
// table 24. At range 12 the top gives 8191 x 300 / 8192, cut to 299 = 11 x 25 + 24.
TEST_F(AdlibDriver, BendsFollowTheRangeAndRhythmModeBendsOnlyTheBassDrum) {
    opl_init();
    struct Range {
        int16_t asked, range;
    } ranges[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {12, 12}, {20, 12}};
    // Requests are held within 1 to 12 halftones, and the range in steps must follow each change.
    for (const Range& r : ranges) {
        opl_set_bend_range(r.asked);
        EXPECT_EQ(opl_state.bend_range, r.range) << r.asked;
        EXPECT_EQ(opl_state.bend_range_x25, r.range * 25) << r.asked;
    }
    struct Case {
        const char* label;
        int16_t range, bend;
        int16_t halftone;
        uint8_t table;
    } cases[] = {
        {"range 1, bend 0: one halftone down", 1, 0, -1, 0},
        {"the centre", 2, 8192, 0, 0},
        {"a twenty-fifth up", 1, 8192 + 328, 0, 1},
        {"a twenty-fifth down", 1, 8192 - 328, -1, 24},
        {"range 12, the top", 12, 16383, 11, 24},
        {"above the top counts as the top", 12, 30000, 11, 24},
        {"range 2, bend 0", 2, 0, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        opl_set_bend_range(c.range);
        opl_note_on(0, 69);  // internal 57
        clear_log();
        opl_pitch_bend(0, c.bend);
        EXPECT_EQ(opl_state.voice_halftone[0], c.halftone);
        EXPECT_EQ(opl_state.voice_table[0], c.table);
        // The halftones move the internal note before it is split, so a bend can cross an octave:
        // 57 + 11 = 68 is octave 5, entry 8.
        const int n = 57 + c.halftone;
        const uint16_t f = opl_fnum[c.table][n % 12];
        EXPECT_EQ(opl_writes(), (std::vector<OplWrite>{{0xA0, uint8_t(f)}, {0xB0, uint8_t(0x20 | ((n / 12) << 2) | (f >> 8))}}))
            << "the note sent again, key still on";
        // Back to the centre, so that the next case's note starts without this bend.
        opl_pitch_bend(0, 8192);
    }
    opl_set_bend_range(1);
    opl_set_rhythm(1);
    opl_note_on(6, 48);
    for (int16_t v : {7, 8, 9, 10}) {
        clear_log();
        opl_pitch_bend(v, 0);
        EXPECT_TRUE(opl_writes().empty()) << "voice " << v << " is not bent";
        EXPECT_EQ(opl_state.voice_halftone[v], 0);
    }
    clear_log();
    opl_pitch_bend(6, 0);
    EXPECT_EQ(opl_state.voice_halftone[6], -1);
    // Voice 6 still has a channel of its own in rhythm mode, so its bend rewrites that channel's
    // pitch and nothing else.
    EXPECT_EQ(opl_registers_written(), (std::vector<uint8_t>{0xA6, 0xB6}));
}

// A product met before gives the voice the remembered results without a
// new division (results planted here so that the two roads differ).
TEST_F(AdlibDriver, ABendProductMetBeforeTakesTheCachedResults) {
    opl_init();
    opl_pitch_bend(1, 0);
    // The cache is keyed by the whole product, here -204800, so a change of either the bend or the
    // range counts as new.
    EXPECT_EQ(opl_state.bend_product, (0 - 8192) * 25);
    opl_state.bend_halftone = 3;
    opl_state.bend_table = 7;
    opl_pitch_bend(2, 0);
    // A fresh division would give -1 and table 0 for this product, so 3 and 7 can only come from
    // the planted values.
    EXPECT_EQ(opl_state.voice_halftone[2], 3);
    EXPECT_EQ(opl_state.voice_table[2], 7);
    // (100 - 8192) x 25 = -202300 is not the cached product, so the planted 3 must be replaced.
    opl_pitch_bend(2, 100);
    EXPECT_EQ(opl_state.voice_halftone[2], -1) << "a new product is computed";
}

// Voices the driver has no entries for change nothing: no register, no
// other voice's state.
TEST_F(AdlibDriver, VoicesOutsideTheModeChangeNothing) {
    static_assert(sizeof(OplDriver) == 344, "no padding for memcmp");
    opl_init();
    // Gives a real voice a sounding note, so that the comparison has something to lose.
    opl_note_on(0, 60);
    TimbreWords t = sample_timbre(3);
    for (bool rhythm : {false, true}) {
        opl_set_rhythm(rhythm);
        // Taken after the mode switch, which may itself change the state; the calls below must not
        // change a byte, the bend cache included.
        const OplDriver now = opl_state;
        // Melodic mode has voices 0 to 8 and rhythm mode 0 to 10, so 9 and 10 are tried only in
        // melodic mode.
        for (int16_t v : rhythm ? std::vector<int16_t>{11, 12, 15, -1} : std::vector<int16_t>{9, 10, 11, 15, -1}) {
            SCOPED_TRACE(::testing::Message() << (rhythm ? "rhythm " : "melodic ") << v);
            clear_log();
            opl_note_on(v, 60);
            opl_note_off(v);
            opl_set_volume(v, 10);
            opl_set_timbre(v, reinterpret_cast<const Timbre*>(t.data()));
            opl_pitch_bend(v, 0);
            EXPECT_TRUE(opl_writes().empty());
            EXPECT_EQ(memcmp(&opl_state, &now, sizeof now), 0);
        }
    }
}

TEST_F(AdlibDriver, DepthsAndWaveSelection) {
    opl_init();
    opl_set_depths(1, 0, 1);
    EXPECT_EQ(chip()[0xBD], 0x80);
    EXPECT_EQ(chip()[0x08], 0x40);
    opl_set_rhythm(1);
    // Any value but 0 counts as on. The vibrato depth bit 40h joins the rhythm bit 20h, which a
    // change of depths must keep.
    opl_set_depths(0, 5, 0);
    EXPECT_EQ(chip()[0xBD], 0x60);
    EXPECT_EQ(chip()[0x08], 0x00);
    // Wave selection off: every E0h register 0 and 01h 0; a waveform set
    // then goes out as 0.
    opl_set_wave_select(0);
    EXPECT_EQ(chip()[0x01], 0x00);
    TimbreWords t = sample_timbre(2);  // carrier waveform 1
    opl_set_timbre(0, reinterpret_cast<const Timbre*>(t.data()));
    EXPECT_EQ(chip()[0xE3], 0);
    opl_set_wave_select(1);
    opl_set_timbre(0, reinterpret_cast<const Timbre*>(t.data()));
    EXPECT_EQ(chip()[0xE3], 1);
}

TEST_F(AdlibDriver, ThePresenceTestFindsTheChipOnlyWhereThereIsOne) {
    for (const char* profile : {"at386", "noadlib", "nocard", "tandy"}) {
        SCOPED_TRACE(profile);
        reboot_sound(profile);
        lib_config.sound_detected = SOUND_SPEAKER;
        snd_detect_adlib();
        EXPECT_EQ((lib_config.sound_detected & SOUND_ADLIB) != 0, pc::profile().adlib);
        // The detection may change only its own bit: devices found before it must stay in the
        // word.
        EXPECT_EQ(lib_config.sound_detected & ~SOUND_ADLIB, SOUND_SPEAKER);
    }
}

// An index must be inside the bank's count and its 56 bytes inside the file. With a count of 5
// over three timbres, index 3 passes the first test and fails the second; in the cut bank, timbre
// 2 has only 20 of its bytes.
TEST_F(AdlibDriver, TimbresComeOutOfTheBankOnlyWhenItHasThem) {
    std::vector<TimbreWords> timbres = {sample_timbre(0), sample_timbre(1), sample_timbre(3)};
    struct Case {
        const char* label;
        Bytes file;
        int16_t n;
        int copied;  // index into timbres, -1 for nothing
    } cases[] = {
        {"the first", build_tbr(timbres), 0, 0},
        {"the last", build_tbr(timbres), 2, 2},
        {"at the count", build_tbr(timbres), 3, -1},
        {"below 0", build_tbr(timbres), -1, -1},
        {"at an offset of 40", build_tbr(timbres, -1, 40), 1, 1},
        {"a count past the file's end", build_tbr(timbres, 5), 3, -1},
        {"a cut bank", cut_short(build_tbr(timbres), 6 + 2 * 56 + 20), 2, -1},
        {"a negative count", build_tbr(timbres, 0xFFFF), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("BANK.TBR", c.file);
        const int16_t blocks = mem_heaps[0].count;
        uint8_t* bank = song_load_file("bank.tbr");
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(mem_heaps[0].count, blocks + 1) << "a block of the main heap";
        Timbre d;
        // The fill shows a refused request leaving the caller's timbre alone, which a zeroed one
        // could not tell from a copy of zeroes.
        memset(&d, 0xA5, sizeof d);
        song_get_timbre(c.n, &d, reinterpret_cast<const TimbreBank*>(bank));
        if (c.copied < 0) {
            for (size_t i = 0; i < sizeof d; ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(&d)[i], 0xA5);
        } else {
            EXPECT_EQ(memcmp(&d, timbres[size_t(c.copied)].data(), 56), 0);
        }
        mem_free(bank);
    }
}

TEST_F(AdlibDriver, ASingleTimbreFileIsCopiedAndFreed) {
    put("ONE.TIM", build_timbre_file(sample_timbre(3)));
    put("SHORT.TIM", cut_short(build_timbre_file(sample_timbre(3)), 30));
    const int16_t blocks = mem_heaps[0].count;
    Timbre d;
    opl_load_timbre("one.tim", &d);
    EXPECT_EQ(memcmp(&d, sample_timbre(3).data(), 56), 0);
    EXPECT_EQ(mem_heaps[0].count, blocks) << "the file is freed";
    // The record still holds the first file's timbre, which would hide what the short file does.
    memset(&d, 0, sizeof d);
    opl_load_timbre("short.tim", &d);
    int16_t words[28];
    memcpy(words, &d, sizeof words);
    for (int16_t w : words) EXPECT_EQ(w, 0) << "a file too short gives nothing";
    EXPECT_EQ(mem_heaps[0].count, blocks);
    // A missing file is the loader's fatal error -1 with the name.
    libtest::Outcome o = run([&] { opl_load_timbre("gone.tim", &d); });
    EXPECT_EQ(o.code, -1);
    EXPECT_NE(o.text.find("GONE.TIM"), std::string::npos) << o.text;
}

TEST_F(AdlibDriver, InitOnlyWithTheAdlibWord) {
    for (uint16_t flags : {uint16_t(SOUND_SPEAKER | SOUND_DAC), uint16_t(SOUND_ADLIB | SOUND_DAC)}) {
        SCOPED_TRACE(flags);
        // The log must be emptied on each turn, or writes from before would count for these flags.
        clear_log();
        lib_config.sound_flags = flags;
        opl_init_if_adlib();
        // Checks both ways at once: without the AdLib bit nothing is written, with it something
        // is. The DAC bit is set in both words and must not matter.
        EXPECT_EQ(opl_writes().empty(), !(flags & SOUND_ADLIB));
    }
}

}  // namespace
