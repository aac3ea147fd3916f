// Start-up: option and environment words, the words handed to the
// program's entry, gx_init's defaults by machine, its calibration, the
// handlers it installs and gxclose takes out again; the chain's words
// and their round trip through the next program's start-up.
#include "lib_fixture.h"

#include "disk_fixture.h"
#include "tools/orv/orv_formats.h"

#include "orvlib/chain.h"
#include "orvlib/joystick.h"
#include "pc/chipset/joystick.h"
#include "pc/core/profile.h"
#include "pc/bios/bios.h"
#include "pc/core/bus.h"
#include "pc/chipset/pit.h"

#include <cstring>
#include <fstream>

namespace {

using libtest::entry_words;
using libtest::LibFixture;

// lib_main over a list of words (argv[0] the path).
void run_main(std::vector<std::string> words) {
    // The pointers lead into the strings of words, which is taken by value, so the caller's list
    // is unaffected if the start-up changes its arguments in place. The closing null is not part
    // of the count, as in a C argv.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    lib_main(int(words.size()), argv.data());
}

class LibStartup : public LibFixture {};

TEST_F(LibStartup, OptionWordsInTheirOrder) {
    // 0x8000 stands while no sound word was given, which keeps "not said" apart from NOSOUND's 0.
    // Sound words add up, ADLIB 8 and SOUND 1 making 9, BLASTER and SCARD making 6. Of NOSOUND and
    // SOUND the later one wins, as does the later display word. Words that match no option whole
    // go on to the entry in upper case.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        uint16_t sound;
        int16_t language, display;
        uint8_t input;
        std::vector<std::string> left;
    } cases[] = {
        {"none", {}, 0x8000, 2, 0, 2, {}},
        {"adlib Sound", {"adlib", "Sound", "pim"}, 9, 2, 0, 2, {"PIM"}},
        {"NOSOUND then SOUND", {"NOSOUND", "SOUND"}, 1, 2, 0, 2, {}},
        {"SOUND then NOSOUND", {"sound", "nosound"}, 0, 2, 0, 2, {}},
        {"NOSOUND alone", {"NOSOUND"}, 0, 2, 0, 2, {}},
        {"languages", {"LG_SP"}, 0x8000, 3, 0, 2, {}},
        {"languages", {"lg_it"}, 0x8000, 4, 0, 2, {}},
        {"display and input", {"ega", "Key", "whatever", "CGA"}, 0x8000, 2, 5, 0, {"WHATEVER"}},
        {"whole words only", {"VGAX", "MOUSE2", "mouse"}, 0x8000, 2, 0, 1, {"VGAX", "MOUSE2"}},
        {"consumed words", {"COM1", "COM2", "RECORD", "BLASTER", "SCARD"}, 6, 2, 0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both are global, and flags or words from the previous case would mix with this one's.
        lib_config = LibConfig{};
        entry_words.clear();
        std::vector<std::string> w{"C:\\LIBTEST.EXE"};
        w.insert(w.end(), c.args.begin(), c.args.end());
        run_main(w);
        EXPECT_EQ(lib_config.sound_flags, c.sound);
        EXPECT_EQ(lib_config.language, c.language);
        EXPECT_EQ(lib_config.display_type, c.display);
        EXPECT_EQ(lib_config.input_device, c.input);
        std::vector<std::string> want{"C:\\LIBTEST.EXE"};
        want.insert(want.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(entry_words, want);
        EXPECT_EQ(lib_config.clip_enabled, 1);
    }
}

TEST_F(LibStartup, FortyUnknownWordsReachTheEntryAsThirtyOne) {
    std::vector<std::string> w{"C:\\LIBTEST.EXE"};
    // The entry's list holds 32 words with the path, so W0 to W30 get through and W31 to W39 are
    // dropped without an error.
    for (int i = 0; i < 40; ++i) w.push_back("W" + std::to_string(i));
    run_main(w);
    ASSERT_EQ(entry_words.size(), 32u);
    EXPECT_EQ(entry_words[31], "W30");
}

TEST_F(LibStartup, EnvironmentWordsLookAtTheFirstLetterOnly) {
    // Both results are checked in each row, so a word for one setting must leave the other at 0. A
    // value counts as on when it starts with o in either case, which is why "no" and "yes" do
    // nothing.
    struct Case {
        const char* word;
        int16_t debug, break_mode;
    } cases[] = {
        {"_DEBUG_=off", 1, 0},   // "off" turns debug on
        {"_DEBUG_=On", 1, 0},
        {"_DEBUG_=yes", 0, 0},
        {"_BREAK_=o", 0, 1},
        {"_BREAK_=no", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_TRUE(pc::dos::set_environment_word(c.word));
        // The word is set before the restart, so that the restarted program is the one that finds
        // it.
        restart_program();
        lib_config = LibConfig{};
        run_main({"C:\\LIBTEST.EXE"});
        EXPECT_EQ(lib_config.debug, c.debug);
        EXPECT_EQ(lib_config.break_mode, c.break_mode);
        // Setting the name with nothing after the equals sign takes the word out again, so the
        // next case sees only its own.
        std::string name(c.word, strchr(c.word, '=') - c.word);
        pc::dos::set_environment_word(name + "=");
    }
}

// With a Sound Blaster and no sound word the sound question is asked: its
// screen comes up, and the key A (no sound) answers it.
TEST_F(LibStartup, DefaultsOfGxInitByMachine) {
    struct Case {
        const char* profile;
        uint16_t detected;
        uint16_t sound;
        bool asked;
    } cases[] = {
        {"pas", SOUND_SPEAKER | SOUND_ADLIB, SOUND_DAC | SOUND_ADLIB, false},  // 10
        {"nocard", SOUND_SPEAKER, SOUND_DAC, false},                          // 2
        {"at386", SOUND_SPEAKER | SOUND_ADLIB | SOUND_BLASTER, 0, true},
        {"noadlib", SOUND_SPEAKER | SOUND_BLASTER, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        reboot(c.profile);
        // The question's screen is described in ALL.ASK, so the file has to be on the drive before
        // gx_init. The drive lasts for one case only.
        libtest::Disk disk;
        disk.put("ALL.ASK", tools::build_setup_ask({{'S', 2, {"SOUND", "a", "b", "c", "d", "e", "?"}}}));
        // The key waits in the BIOS buffer before gx_init runs, as nobody could press it during
        // the call. If no question is asked it is still there afterwards, and the count of 1 shows
        // that.
        bios_key('a');
        gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
        EXPECT_EQ(lib_config.sound_detected, c.detected);
        EXPECT_EQ(lib_config.sound_flags, c.sound);
        EXPECT_EQ(pc::bios_key_count(), c.asked ? 0 : 1) << "the key is taken only by the question";
        EXPECT_EQ(lib_config.display_type, 19);
        EXPECT_EQ(lib_config.colour_count, 256);
        EXPECT_EQ(lib_config.input_device, 1);
        gxclose();
    }
}

TEST_F(LibStartup, GxInitOnEveryProfile) {
    struct Case {
        const char* profile;
        int16_t vga, ega, cga, hercules, mouse;
        uint8_t rtc_on;
        uint16_t detected;
        uint8_t joystick;
    } cases[] = {
        {"at386", 1, 1, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"ega", 0, 1, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"cga", 0, 0, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"mcga", 1, 0, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"hercules", 0, 0, 0, 1, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        // Mode 7 at the start: taken as the monochrome card without a test.
        {"mda", 0, 0, 0, 1, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"vgamono", 0, 0, 0, 1, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"tandy", 0, 0, 1, 0, 0, 0, SOUND_SPEAKER, 0},
        {"nomouse", 1, 1, 1, 0, 0, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"noadlib", 1, 1, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_BLASTER, 0},
        {"nocard", 1, 1, 1, 0, 1, 1, SOUND_SPEAKER, 0},
        {"pas", 1, 1, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_ADLIB, 0},
        {"slow", 1, 1, 1, 0, 1, 0, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"at286", 1, 1, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 0},
        {"joystick", 1, 1, 1, 0, 1, 1, SOUND_SPEAKER | SOUND_BLASTER | SOUND_ADLIB, 1},
    };
    // Collects the names of the rows in order. The comparison at the end fails when a profile is
    // added without a row here, or when the order differs.
    std::string listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        listed += std::string(listed.empty() ? "" : ", ") + c.profile;
        reboot(c.profile);
        // Settles the sound beforehand, so that gx_init does not stop at the sound question on
        // machines with a Sound Blaster.
        sound_decided();
        // The centre is global and would keep the value of an earlier machine; from 0, a positive
        // centre can only come from this gx_init.
        joy_centre_x = joy_centre_y = 0;
        // Without a mouse driver gx_init returns all the same (the
        // program decides), the mouse reset left out.
        gx_init(512, GX_INIT_DEFAULTS);
        EXPECT_EQ(lib_config.has_vga, c.vga);
        EXPECT_EQ(lib_config.has_ega, c.ega);
        EXPECT_EQ(lib_config.has_cga, c.cga);
        EXPECT_EQ(lib_config.has_hercules, c.hercules);
        EXPECT_EQ(lib_config.has_mouse_driver, c.mouse);
        EXPECT_EQ(lib_config.rtc_clock_on, c.rtc_on);
        EXPECT_EQ(lib_config.sound_detected, c.detected);
        EXPECT_EQ(lib_config.joystick_present, c.joystick);
        EXPECT_EQ(joy_centre_x > 0, c.joystick == 1) << "the centre is taken only from a stick";
        EXPECT_EQ(lib_config.memory_kb, 640);
        EXPECT_EQ(lib_config.display_type, 19);
        EXPECT_EQ(lib_config.input_device, 1);
        gxclose();
    }
    EXPECT_EQ(listed, pc::profile_names()) << "a row for every profile";
}

TEST_F(LibStartup, JoyDetectTakesTheCentreWhereTheStickStands) {
    struct Case {
        uint8_t x, y;
    } cases[] = {{128, 128}, {40, 220}, {250, 10}};
    int16_t last_x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        reboot("joystick");
        // The stick is moved after the reboot and before gx_init, because gx_init takes whatever
        // position it finds as the centre.
        pc::joystick_set(0, c.x, c.y, 0);
        joy_centre_x = joy_centre_y = 0;
        sound_decided();
        gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
        ASSERT_EQ(lib_config.joystick_present, 1);
        int16_t x = 0, y = 0;
        // The stick has not moved since, so a fresh reading must agree with the stored centre.
        joy_read_axes(&x, &y);
        // Interrupts served inside the count add a few passes.
        EXPECT_NEAR(joy_centre_x, x, 10);
        EXPECT_NEAR(joy_centre_y, y, 10);
        // At 128,128 neither axis may be greater, at 40,220 x is the smaller and at 250,10 the
        // larger, so swapped axes would fail here.
        EXPECT_EQ(joy_centre_x > joy_centre_y, c.x > c.y);
        // last_x is 0 only in the first round. After that a different stick position must give a
        // different centre, which rules out a fixed value.
        if (last_x) {
            EXPECT_NE(joy_centre_x, last_x);
        }
        last_x = joy_centre_x;
        gxclose();
    }
}

TEST_F(LibStartup, GxInitMeasuresTheMachineAndGxcloseUndoesIt) {
    // The largest free DOS block is noted before gx_init takes its memory, and must be the same
    // size again after gxclose.
    uint16_t free_before = pc::dos::largest_block();
    // Divide error, timer tick, keyboard, Ctrl-Break and the real-time clock. The order matters,
    // since the checks below use the index.
    pc::FarPtr before[] = {pc::get_vector(0), pc::get_vector(8), pc::get_vector(9),
                           pc::get_vector(0x1B), pc::get_vector(0x70)};
    sound_decided();
    gx_init(512, GX_INIT_DEFAULTS);
    EXPECT_EQ(lib_config.rtc_clock_on, 1);
    EXPECT_EQ(lib_config.has_vga, 1);
    EXPECT_EQ(lib_config.has_mouse_driver, 1);
    EXPECT_EQ(lib_config.memory_kb, 640);
    EXPECT_EQ(lib_config.joystick_present, 0);
    EXPECT_EQ(mem_heaps[1].count, 1);  // the default palette descriptor
    EXPECT_NE(pc::get_vector(0), before[0]);
    EXPECT_NE(pc::get_vector(9), before[2]);
    EXPECT_NE(pc::get_vector(0x70), before[4]);
    EXPECT_EQ(pc::get_vector(8), before[1]);  // the tick counter is gone again
    gxclose();
    pc::FarPtr after[] = {pc::get_vector(0), pc::get_vector(8), pc::get_vector(9),
                          pc::get_vector(0x1B), pc::get_vector(0x70)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << i;
    // Writing 0Bh to port 70h selects status register B of the real-time clock, which is then read
    // at port 71h. Its bit 6 enables the periodic interrupt, and left on it would go on firing
    // after the handler is gone.
    pc::outb(0x70, 0x0B);
    EXPECT_EQ(pc::inb(0x71) & 0x40, 0);  // the periodic interrupt is off
    EXPECT_EQ(pc::dos::largest_block(), free_before);
}

// What gx_init measures on each machine: the processor class from the
// flags test, the clock it keeps, the delay loop's speed, the speed class
// when it is asked to measure it, and the timer calibration with its tones.
TEST_F(LibStartup, GxInitMeasuresEachMachine) {
    // The loop speeds are ranges, since a measured count varies a little. The ranges of the 386,
    // the 286 and the two slow machines do not overlap, so a result from the wrong class cannot
    // pass.
    struct Case {
        const char* profile;
        int16_t cpu_class;
        uint8_t rtc;
        uint16_t loops_min, loops_max;  // loops_per_ms
        int16_t speed_class;
    } cases[] = {
        {"at386", 3, 1, 2500, 3500, 1},
        {"at286", 2, 1, 600, 900, 1},
        {"slow", 0, 0, 120, 200, 0},
        {"tandy", 0, 0, 120, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        reboot(c.profile);
        // 2 asks gx_init to measure the class. The rows expect 0 or 1, so a 2 still there
        // afterwards would mean that nothing was measured.
        lib_config.speed_class = 2;
        all_decided();
        pc::clear_port_log();
        gx_init(512, GX_INIT_NO_DETECT);
        EXPECT_EQ(lib_config.cpu_class, c.cpu_class);
        EXPECT_EQ(lib_config.rtc_clock_on, c.rtc);
        EXPECT_GE(lib_config.loops_per_ms, c.loops_min);
        EXPECT_LE(lib_config.loops_per_ms, c.loops_max);
        EXPECT_EQ(lib_config.speed_class, c.speed_class);
        gxclose();
    }
}

// The calibration compares the DOS clock with the ticks counted from a
// little earlier, so where in a tick gx_init starts decides it: a tick
// that falls between the two starts brings it under 64,000, and then the
// three tones sound, 100 ms each, the last at 1,000 Hz (divisor 1193).
TEST_F(LibStartup, TheTimerCalibrationAndItsTonesFollowTheTickPhase) {
    for (const char* profile : {"at386", "at286"}) {
        SCOPED_TRACE(profile);
        int kept = 0, dropped = 0;
        // A tick lasts about 55 ms, so twenty starts 3 ms apart cover a whole one and meet both
        // outcomes.
        for (int ms = 0; ms < 60; ms += 3) {
            SCOPED_TRACE(ms);
            reboot(profile);
            pc::advance(uint64_t(ms) * pc::kPsPerMs);
            pc::clear_port_log();
            // The event count only grows, so taking it here leaves earlier events out. The log is
            // a ring, hence the remainder in the index below.
            uint64_t events = pc::pit_state().speaker_events;
            all_decided();
            gx_init(512, GX_INIT_NO_DETECT);
            // When the speaker went on and off, and the count it was left with.
            const auto& pit = pc::pit_state();
            uint64_t on_ps = 0, off_ps = 0;
            for (uint64_t e = events; e < pit.speaker_events; ++e) {
                const auto& ev = pit.speaker_log[e % pc::kSpeakerLogSize];
                // Keeps the first time the speaker went on and the last time it went off, so
                // off_ps - on_ps spans all three tones, whatever happens between them.
                if (ev.port61 == 0x03 && on_ps == 0) on_ps = ev.at_ps;
                if (ev.port61 == 0x00 && on_ps != 0) off_ps = ev.at_ps;
            }
            const auto& ch2 = pit.ch[2];
            // A count written to the timer can still be waiting to take effect. The pending one is
            // then the last one programmed, and reload would show the one before.
            uint32_t last_count = ch2.has_pending ? ch2.pending : ch2.reload;
            if (lib_config.timer_calibration != 0) {
                ++kept;
                EXPECT_LE(lib_config.timer_calibration, 64000);
                EXPECT_GT(lib_config.timer_calibration, 50000);
                // Each tone's divisor goes to port 42h as two bytes, so three tones make six
                // writes. The times are in picoseconds: 300e9 is 300 ms, with 2 ms allowed either
                // way.
                EXPECT_EQ(pc::port_writes(0x42), 6u);
                EXPECT_NEAR(double(off_ps - on_ps), 300e9, 2e9);  // three tones of 100 ms
                EXPECT_EQ(last_count, 1193u);                    // the last one 1,000 Hz
                EXPECT_EQ(pc::inb(0x61) & 0x03, 0);              // silent again
            } else {
                // A dropped calibration is stored as 0, and then channel 2 must not be touched at
                // all.
                ++dropped;
                EXPECT_EQ(pc::port_writes(0x42), 0u);
                EXPECT_EQ(on_ps, 0u);
            }
            gxclose();
        }
        // If every start fell on the same side, the loop would have tested only one of the two
        // branches.
        EXPECT_GT(kept, 0);
        EXPECT_GT(dropped, 0);
    }
}

TEST_F(LibStartup, DetectionSetsTheStartModeAgainAndSoClearsTheScreen) {
    // A program chained to with detection on (DVOX1, intro) starts on the
    // screen its detection leaves; one without it (DVOX4) keeps the picture.
    for (bool detect : {false, true}) {
        SCOPED_TRACE(detect ? "detection" : "no detection");
        // A text row is 160 bytes, so 162 is the character in the second column of the second row.
        // Detection's mode set turns it into a blank; without detection the Z must survive.
        pc::pokeb(0xB8000 + 162, 'Z');
        lib_config = LibConfig{};
        sound_decided();
        gx_init(512, int16_t(GX_INIT_DEFAULTS | (detect ? 0 : GX_INIT_NO_DETECT)));
        EXPECT_EQ(char(pc::peekb(0xB8000 + 162)), detect ? ' ' : 'Z');
        EXPECT_EQ(pc::peekb(pc::bda(pc::kBdaVideoMode)), 3);
        // Without detection has_cga reads 2, which keeps "not looked for" apart from 0, "not
        // there".
        EXPECT_EQ(lib_config.has_cga, detect ? 1 : 2);
        gxclose();
    }
}

TEST_F(LibStartup, DebugModeHasNoCpuTestAndNoClock) {
    // Debug mode must be set before gx_init, which then leaves out the processor test. The class
    // reads 0, the same value as on the slow machines, and the clock is not only off but no longer
    // allowed.
    lib_config.debug = 1;
    sound_decided();
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    EXPECT_EQ(lib_config.cpu_class, 0);
    EXPECT_EQ(lib_config.rtc_clock_on, 0);
    EXPECT_EQ(lib_config.rtc_allowed, 0);
    gxclose();
}

TEST_F(LibStartup, CalibrationValue) {
    // The value is the timer's count per tick: elapsed milliseconds times about 1193.18 counts,
    // divided by the ticks, with the fraction dropped. 110 ms over 2 ticks is 55 x 1193.18, or
    // 65624. 1931 over 36 comes to 64000.8 and so still counts as 64000.
    struct Case {
        int32_t elapsed;
        uint16_t ticks;
        int32_t value;
    } cases[] = {
        {110, 2, 65624},  // above 64,000: no calibration
        {55, 1, 65624},
        {107, 2, 63835},
        {100, 0, 0},      // no tick counted: no divide
        {1931, 36, 64000},  // the boundary: kept, with the tones
        {3272, 61, 64001},  // just above it: dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(gx_calibration_value(c.elapsed, c.ticks), c.value) << c.elapsed << "/" << c.ticks;
}

TEST_F(LibStartup, RandomGenerator) {
    // Draws worked out apart from the code, from the generator's
    // definition: after seed 1 the state is 22,695,478, bits 16..30 346,
    // and 346 x 1000 / 32768 is 10.
    struct Case {
        uint16_t seed;
        int16_t n;
        std::vector<int16_t> draws;
    } cases[] = {
        {1, 1000, {10, 3, 335}},
        {1, 32767, {345, 129, 10981}},
        {0, 100, {0, 1, 0}},
        {0x1FFF, 2, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        sys_random_seed(c.seed);
        std::vector<int16_t> got;
        for (size_t i = 0; i < c.draws.size(); ++i) got.push_back(sys_random(c.n));
        EXPECT_EQ(got, c.draws) << "seed " << c.seed << ", n " << c.n;
    }
    sys_random_seed(1);
    // The generator's bits are at most 32767, and 32767 x 100 / 32768 is 99, so n itself can never
    // be drawn.
    for (int i = 0; i < 1000; ++i) {
        int16_t v = sys_random(100);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 100);
    }
}

// The next program's start-up reading the chain's words back.
void receive(const ChainArgs& a) {
    // Joining and splitting again turns an argument such as "SOUND ADLIB " into separate words, as
    // the next program gets them. The tail does not hold the program's name, so a[0] is put back
    // in front.
    std::string tail = pc::dos::join_tail(a);
    std::vector<std::string> words = pc::dos::split_tail(tail);
    words.insert(words.begin(), a[0]);
    // The settings go back to their defaults, so whatever the caller checks afterwards can only
    // have come through the words.
    lib_config = LibConfig{};
    entry_words.clear();
    run_main(words);
}

TEST_F(LibStartup, ChainWordsAndTheirRoundTrip) {
    // Sound 9 is written as SOUND and ADLIB, 15 as all four sound words. The VGA word follows the
    // colour count: mode 13 with 256 colours goes out as VGA and comes back as 19, with 16 colours
    // as EGA and stays 13. EXTERN is taken by the start-up and sets started_by_module; NOBREAK is
    // no option and reaches the entry, while BREAK is consumed.
    struct Case {
        const char* label;
        uint16_t sound;
        uint8_t video;
        int16_t display, colours;
        int16_t break_mode;
        std::vector<std::string> args;
        std::vector<std::string> entry;
    } cases[] = {
        {"speaker and AdLib", 9, 0, 19, 256, 0,
         {"DVOX4.EXE", "EXTERN", "PIM", "VGA", "MOUSE", "SOUND ADLIB ", "LG_GB", "NOBREAK"},
         {"DVOX4.EXE", "PIM", "NOBREAK"}},
        {"no sound with VIDEO", 0, 1, 13, 16, 0,
         {"DVOX4.EXE", "EXTERN", "PIM", "EGA", "MOUSE", "NOSOUND VIDEO", "LG_GB", "NOBREAK"},
         {"DVOX4.EXE", "PIM", "NOBREAK"}},
        {"256 colours say VGA", 15, 0, 13, 256, 1,
         {"DVOX4.EXE", "EXTERN", "PIM", "VGA", "MOUSE", "BLASTER SCARD SOUND ADLIB ", "LG_GB",
          "BREAK"},
         {"DVOX4.EXE", "PIM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lib_config = LibConfig{};
        lib_config.sound_flags = c.sound;
        lib_config.display_option = c.video;
        lib_config.display_type = c.display;
        lib_config.colour_count = c.colours;
        lib_config.input_device = 1;
        lib_config.break_mode = c.break_mode;
        ChainArgs a = sys_chain_args("DVOX4", nullptr);
        EXPECT_EQ(a, c.args);
        receive(a);
        EXPECT_EQ(entry_words, c.entry);
        EXPECT_EQ(lib_config.sound_flags, c.sound);
        EXPECT_EQ(lib_config.display_option, c.video);
        EXPECT_EQ(lib_config.display_type, c.colours == 256 ? 19 : c.display);
        EXPECT_EQ(lib_config.started_by_module, 1);
        EXPECT_EQ(lib_config.break_mode, c.break_mode);
        // Vector 5 goes back to the resident stub, so that nothing a start-up may have put there
        // reaches the next case or test.
        pc::set_vector(5, pc::resident_stub(5));
    }
}

TEST_F(LibStartup, ChainExtraTextIsCutToTheTail) {
    lib_config.sound_flags = 15;
    lib_config.display_option = 1;
    lib_config.display_type = 19;
    // 200 characters are more than a DOS command tail can hold, so the extra text has to be cut,
    // and the joined tail must come out at exactly kTailMax.
    std::string extra(200, 'X');
    ChainArgs a = sys_chain_args("DVOX1", extra.c_str());
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(pc::dos::join_tail(a).size(), pc::kTailMax);
    // Text that fits is passed on whole, as the last argument.
    ChainArgs b = sys_chain_args("DVOX1", "HISTO");
    EXPECT_EQ(b.back(), "HISTO");
}

}  // namespace
