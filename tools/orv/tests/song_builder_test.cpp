// The sound file writers: delays and their F8h overflows (decoded by the
// format's rule), the .MDY header's fields at their offsets, channel
// events and running status, .TBR banks and timbre files, .SND samples,
// the sample tune, and mksong writing what the functions write.
#include "tools/orv/song_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace tools;

// The ticks a run of delay bytes stands for, by the format's rule: F8h is
// 240 and the byte after it unless that is F8h too, which then stands in
// the place of an event and counts the same way; -1 when bytes are left.
long decode_delay(const Bytes& b, size_t i = 0) {
    // An overflow is followed up only when the delay opens with F8h; a plain byte stands for
    // itself and must be the only one left.
    if (i >= b.size()) return -1;
    if (b[i] != 0xF8) return i + 1 == b.size() ? b[i] : -1;
    long total = 0;
    while (i < b.size() && b[i] == 0xF8) {
        ++i;
        total += 240;
        // An F8h here is left for the next turn of the loop, so F8 F8 08 counts 240, then 240 + 8,
        // which makes 488.
        if (i < b.size() && b[i] != 0xF8) {
            total += b[i++];
            // A count closes the delay. Bytes after it, even another F8h, stay unread, and the
            // check on the return turns them into -1.
            break;
        }
    }
    return i == b.size() ? total : -1;
}

// The table fixes the exact bytes where the form changes. 248 needs an overflow because its own
// byte would be F8h, yet 249 and 255 go out plain. 488 is 240 + 248 and takes a second F8h for the
// same reason, while 495 still fits as 240 + 255.
TEST(SongBuilder, DelaysAndTheirOverflows) {
    struct Case {
        uint32_t ticks;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},         {5, {0x05}},         {247, {0xF7}},       {248, {0xF8, 0x08}},
        {249, {0xF9}},       {252, {0xFC}},       {255, {0xFF}},       {256, {0xF8, 0x10}},
        {485, {0xF8, 0xF5}}, {488, {0xF8, 0xF8, 0x08}}, {495, {0xF8, 0xFF}}, {496, {0xF8, 0xF8, 0x10}},
        {1000, {0xF8, 0xF8, 0xF8, 0xF8, 0x28}},
    };
    for (const Case& c : cases) EXPECT_EQ(mdy_delay(c.ticks), c.bytes) << c.ticks;
    for (uint32_t t = 0; t < 3000; ++t) ASSERT_EQ(decode_delay(mdy_delay(t)), long(t)) << t;
    // The first delay is a plain count; more comes as F8h waits in the
    // place of events.
    EXPECT_EQ(mdy_first_delay(0), Bytes{0x00});
    EXPECT_EQ(mdy_first_delay(255), Bytes{0xFF});
    EXPECT_EQ(mdy_first_delay(256), (Bytes{0x01, 0xF8, 0x0F}));
    for (uint32_t t = 1; t < 3000; ++t) {
        Bytes b = mdy_first_delay(t);
        long total = b[0];
        // Past the first byte the delay is read in pairs, F8h and a count: 256 is 1, then 240 +
        // 15. The count may not be F8h itself, or it would read as another overflow.
        for (size_t i = 1; i < b.size(); i += 2) {
            ASSERT_EQ(b[i], 0xF8) << t;
            ASSERT_NE(b[i + 1], 0xF8) << t;
            total += 240 + b[i + 1];
        }
        ASSERT_EQ(total, long(t));
        ASSERT_GE(b[0], 1) << "never the 0 that counts as 1";
    }
}

// The values are picked to show byte order and position: 0x0102 has two different bytes, so a
// swapped tempo would fail, and the delay of 256 makes the second event's delay two bytes long.
TEST(SongBuilder, TheHeaderHoldsItsFieldsAndTheEventsFollow) {
    MdySong s;
    s.ticks_per_beat = 48;
    s.rhythm = 1;
    s.bend_range = 12;
    s.tempo = 0x0102;
    s.events.push_back({3, mdy_note_on(2, 60, 100)});
    s.events.push_back({256, mdy_note_off(2)});
    s.end_delay = 7;
    Bytes f = build_mdy(s);
    // Header 70, delay 3 in one byte, note on in three, delay 256 in two, note off in three, the
    // end delay and the end byte: 81 in all, so the size field at 42 holds 11.
    ASSERT_EQ(f.size(), 70u + 1 + 3 + 2 + 3 + 1 + 1);
    EXPECT_EQ(f[36], 48);
    EXPECT_EQ(f[42] | f[43] << 8 | f[44] << 16 | f[45] << 24, int(f.size() - 70));
    EXPECT_EQ(f[58], 1);
    EXPECT_EQ(f[59], 12);
    EXPECT_EQ(f[60], 0x02);
    EXPECT_EQ(f[61], 0x01);
    EXPECT_EQ(Bytes(f.begin() + 70, f.end()), (Bytes{3, 0x92, 60, 100, 0xF8, 0x10, 0x82, 0, 0, 7, 0xFC}));
    for (size_t i = 0; i < 70; ++i) {
        if (i != 36 && (i < 42 || i > 45) && (i < 58 || i > 61)) {
            EXPECT_EQ(f[i], 0) << i;
        }
    }
    s.end_mark = false;
    s.size_field = 0x12345;
    f = build_mdy(s);
    EXPECT_EQ(f.back(), 7) << "no end byte";
    EXPECT_EQ(f[42] | f[43] << 8 | f[44] << 16, 0x12345);
    // The raw form puts the two given bytes straight after the header's 70; the song's events and
    // end delay do not go in.
    EXPECT_EQ(build_mdy_raw(s, {9, 8}).size(), 72u);
}

TEST(SongBuilder, ChannelEventsAndRunningStatus) {
    EXPECT_EQ(mdy_note_on(3, 69, 127), (Bytes{0x93, 69, 127}));
    EXPECT_EQ(mdy_note_off(15, 1), (Bytes{0x8F, 1, 0}));
    EXPECT_EQ(mdy_volume(0, 64), (Bytes{0xA0, 64}));
    EXPECT_EQ(mdy_timbre(4, 2), (Bytes{0xC4, 2}));
    // The bend is split into two groups of seven bits, the low one first: 8192 is 0x40 << 7,
    // giving 00 40, and 16383 fills both.
    EXPECT_EQ(mdy_bend(1, 8192), (Bytes{0xE1, 0x00, 0x40}));
    EXPECT_EQ(mdy_bend(1, 16383), (Bytes{0xE1, 0x7F, 0x7F}));
    EXPECT_EQ(mdy_controller(2, 7, 100), (Bytes{0xB2, 7, 100}));
    EXPECT_EQ(mdy_tempo(2, 0x40), (Bytes{0xF0, 0x7F, 0x00, 0x02, 0x40, 0xF7}));
    EXPECT_EQ(mdy_running(mdy_note_on(0, 60, 90)), (Bytes{60, 90}));
}

TEST(SongBuilder, BanksTimbreFilesAndSamples) {
    // The two operators get separate ranges, 1 to 13 and 21 to 33, so swapped or shifted words
    // would show.
    const TimbreWords a = make_timbre({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                                      {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}, 2, 3);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[12], 13);
    EXPECT_EQ(a[13], 21);
    EXPECT_EQ(a[25], 33);
    EXPECT_EQ(a[26], 2);
    EXPECT_EQ(a[27], 3);
    const TimbreWords b = sample_timbre(1);
    Bytes bank = build_tbr({a, b});
    ASSERT_EQ(bank.size(), 6u + 2 * 56);
    EXPECT_EQ(bank[2] | bank[3] << 8, 2);
    EXPECT_EQ(bank[4] | bank[5] << 8, 6);
    // A timbre is 28 little-endian words, 56 bytes, so the second starts at 6 + 56 = 62. The cast
    // lets a negative word compare with the unsigned value read back.
    for (int w = 0; w < 28; ++w) {
        EXPECT_EQ(bank[6 + 2 * w] | bank[7 + 2 * w] << 8, uint16_t(a[size_t(w)])) << w;
        EXPECT_EQ(bank[62 + 2 * w] | bank[63 + 2 * w] << 8, uint16_t(b[size_t(w)])) << w;
    }
    // The count 9 and the offset 40 are written as given although the bank has one timbre; its
    // data moves to byte 40 to match.
    bank = build_tbr({a}, 9, 40);
    EXPECT_EQ(bank.size(), 40u + 56);
    EXPECT_EQ(bank[2], 9);
    EXPECT_EQ(bank[4], 40);
    EXPECT_EQ(bank[40], 1);
    const Bytes one = build_timbre_file(b);
    ASSERT_EQ(one.size(), 58u);
    const Bytes single = build_tbr({b});
    EXPECT_EQ(Bytes(one.begin() + 2, one.end()), Bytes(single.begin() + 6, single.end()));
    // .SND: big-endian length and rate.
    const Bytes snd = build_snd(0x85, 8000, {1, 2, 3});
    EXPECT_EQ(snd, (Bytes{0x85, 0, 0, 3, 0x1F, 0x40, 1, 2, 3}));
    EXPECT_EQ(build_snd(0, 11025, {}, 70000), (Bytes{0, 0x01, 0x11, 0x70, 0x2B, 0x11}));
    // At 8000 samples a second, 1000 Hz takes 8 samples a period; 100 times the sine of 45 degrees
    // rounds to 71, and the negative half is stored as signed bytes.
    const Bytes sine = snd_sine(1000, 8000, 8, 100);
    EXPECT_EQ(sine, (Bytes{0, 71, 100, 71, 0, uint8_t(-71), uint8_t(-100), uint8_t(-71)}));
}

TEST(SongBuilder, TheSampleTuneHasItsTempoItsBankAndNote69) {
    SongFiles t = sample_tune();
    EXPECT_EQ(t.mdy[36], 48);
    EXPECT_EQ(t.mdy[60], 120);
    EXPECT_EQ(t.tbr[2], 3);
    EXPECT_EQ(t.mdy.back(), 0xFC);
    const Bytes a = mdy_note_on(0, 69, 110);
    EXPECT_NE(std::search(t.mdy.begin(), t.mdy.end(), a.begin(), a.end()), t.mdy.end());
}

// The command writes what the functions write.
TEST(SongBuilder, MksongWritesWhatTheFunctionsWrite) {
    namespace fs = std::filesystem;
    const std::string dir = fs::temp_directory_path() / ("mksong_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    auto run = [&](const std::string& args) { return std::system((std::string(MKSONG) + " " + args).c_str()); };
    auto file = [&](const std::string& name) {
        Bytes b;
        EXPECT_TRUE(read_file(dir + "/" + name, b)) << name;
        return b;
    };
    // The same song is put together by hand here and as words below, so the two must change
    // together. "~on" is the running form, "hex" gives raw bytes, and the delay of 300 needs an
    // overflow.
    MdySong s;
    s.ticks_per_beat = 48;
    s.rhythm = 1;
    s.events.push_back({0, mdy_timbre(0, 1)});
    s.events.push_back({96, mdy_note_on(0, 69, 100)});
    s.events.push_back({300, mdy_running(mdy_note_on(0, 64, 90))});
    s.events.push_back({20, mdy_tempo(2, 64)});
    s.events.push_back({0, {0xF1, 0x10}});
    s.end_delay = 5;
    ASSERT_EQ(run("mdy " + dir + "/a.mdy --tpb 48 --rhythm --end 5 0:timbre,0,1 96:on,0,69,100 300:~on,0,64,90 "
                  "20:tempo,2,64 0:hex,F1,10"),
              0);
    EXPECT_EQ(file("a.mdy"), build_mdy(s));
    ASSERT_EQ(run("tbr " + dir + "/b.tbr 3 --count 5"), 0);
    EXPECT_EQ(file("b.tbr"), build_tbr({sample_timbre(0), sample_timbre(1), sample_timbre(2)}, 5));
    ASSERT_EQ(run("timbre " + dir + "/c.tim 2"), 0);
    EXPECT_EQ(file("c.tim"), build_timbre_file(sample_timbre(2)));
    ASSERT_EQ(run("snd " + dir + "/d.snd --rate 8000 --threshold 133 --sine 1000,8,100"), 0);
    EXPECT_EQ(file("d.snd"), build_snd(133, 8000, snd_sine(1000, 8000, 8, 100)));
    ASSERT_EQ(run("snd " + dir + "/e.snd --rate 11025 --length 9 --cut 7 --hex 1,FF"), 0);
    // The head is 6 bytes and the samples 2, so the cut to 7 drops the last sample, while the
    // length field still says 9.
    EXPECT_EQ(file("e.snd"), cut_short(build_snd(0, 11025, {1, 0xFF}, 9), 7));
    ASSERT_EQ(run("tune " + dir + " T"), 0);
    EXPECT_EQ(file("T.MDY"), sample_tune().mdy);
    EXPECT_EQ(file("T.TBR"), sample_tune().tbr);
    // Words it cannot take: the usage and status 2.
    EXPECT_NE(run("mdy " + dir + "/x.mdy 5:on,0 2>/dev/null"), 0);
    EXPECT_NE(run("snd " + dir + "/x.snd --rate 8000 2>/dev/null"), 0);
    EXPECT_NE(run("sing 2>/dev/null"), 0);
    fs::remove_all(dir);
}

}  // namespace
