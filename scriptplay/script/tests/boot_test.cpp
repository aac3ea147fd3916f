// The start-up in-process: the option and environment words in their
// order of tests, the sound resolution of a run without cards, MDO.CFG
// read and written, the VESA search over the modes the machine offers,
// the screen a called run inherits, the handlers, the shutdown's leak
// reports with their texts (each release step safe to run again), and
// System_Err nested, in its developer form and without the keyboard hook.
#include "scriptplay/base/tests/base_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/fonts.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/palette.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/base/video.h"
#include "scriptplay/script/boot.h"

#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/testing/child_status.h"
#include "tools/scriptplay/script_font_writer.h"

#include <array>
#include <string>
#include <vector>

namespace {

using sptest::BaseFixture;
namespace fs = std::filesystem;

// Puts the start-up globals back to their defaults around each test. With arenas off, a test that
// needs the memory manager calls ram_init or boot_sys_init itself.
class BootTest : public BaseFixture {
protected:
    BootTest() { arenas = false; }
    void SetUp() override {
        BaseFixture::SetUp();
        boot_defaults();
        // Set apart from boot_defaults because CALL= clears it, and a later test must not start
        // with the caller's picture kept.
        vid_hw_switch = 1;
    }
    void TearDown() override {
        // Takes the last case's environment words out again before the fixture goes down.
        restart_with({});
        boot_defaults();
        vid_hw_switch = 1;
        BaseFixture::TearDown();
    }
    // The program started again with these environment words.
    static void restart_with(const std::vector<std::string>& env) {
        // The words are changed between the two programs, so the new one starts with them. The
        // three known names are emptied first; otherwise a TRACK= or _DEBUG_= of one case would
        // still act in the next.
        pc::dos::end_program(0);
        for (const char* w : {"_DEBUG_=", "_BREAK_=", "TRACK="}) pc::dos::set_environment_word(w);
        for (const std::string& w : env) pc::dos::set_environment_word(w);
        pc::dos::begin_program("SCRIPTPL", {"SCRIPTPL"});
    }
    // boot_main's steps 1 to 5 on these words.
    static PlayerCommandLine start(const std::vector<std::string>& env, std::vector<std::string> words) {
        // The order matters: the defaults come before the environment is read, or they would wipe
        // out what _DEBUG_, _BREAK_ and TRACK have set.
        restart_with(env);
        boot_defaults();
        vid_hw_switch = 1;
        boot_read_environment();
        // Static, so that the words a returned line points to stay valid after the call. The next
        // start replaces them, so a line must be checked before then.
        static std::vector<std::string> keep;
        keep = std::move(words);
        keep.insert(keep.begin(), "C:\\GAME.EXE");
        // The pointers are taken only after the program name is inserted, because the insertion
        // moves the strings and short ones keep their text inside the object.
        static std::vector<char*> argv;
        argv.clear();
        for (auto& w : keep) argv.push_back(w.data());
        PlayerCommandLine line{};
        boot_read_options(int(argv.size()), argv.data(), &line);
        // Exactly SND_AUTO means that no sound word was given, and it stays. Next to other bits
        // the automatic bit is dropped: midi, BLASTER and SCARD leave 4006h.
        if (sound_flags != SND_AUTO) sound_flags = uint16_t(sound_flags & ~SND_AUTO);
        return line;
    }
    static std::vector<std::string> free_words(const PlayerCommandLine& l) {
        std::vector<std::string> out;
        // Starts at 1 because word 0 is the program's name, which the count includes: a count of 1
        // means no free words.
        for (int i = 1; i < l.count; ++i) out.emplace_back(l.words[i]);
        return out;
    }
};

TEST_F(BootTest, OptionAndEnvironmentWords) {
    // The checks are plain function pointers, so their lambdas capture nothing. They look at the
    // globals that start has left and get only the command line as an argument.
    struct Case {
        const char* label;
        std::vector<std::string> env, words;
        void (*check)(const PlayerCommandLine&);
    };
    // A name of exactly the limit must be taken whole; the added Y makes the other two one
    // character too long.
    const std::string long_name(BOOT_NAME_CHARS, 'X');
    static std::string run79, run80, call80;
    run79 = "RUN=" + long_name;
    run80 = "RUN=" + long_name + "Y";
    call80 = "CALL=" + long_name + "Y";
    // Every row runs through start and so begins at the defaults; no row depends on the one before
    // it.
    const Case cases[] = {
        {"nothing: the defaults", {}, {}, [](const PlayerCommandLine& l) {
             EXPECT_EQ(sound_flags, SND_AUTO);
             EXPECT_EQ(sound_found, SND_AUTO);
             EXPECT_EQ(input_device, 2);
             EXPECT_EQ(colour_count, 16);
             EXPECT_EQ(language, int16_t(0x8000));
             EXPECT_EQ(card_irq, -1);
             EXPECT_EQ(lpt_port, 1);
             EXPECT_EQ(l.count, 1);
         }},
        {"JOY alone turns the joystick on", {}, {"JOY"}, [](const PlayerCommandLine&) { EXPECT_EQ(joystick_flag, 1); }},
        {"--- then JOY leaves it off", {}, {"---", "JOY"}, [](const PlayerCommandLine&) { EXPECT_EQ(joystick_flag, 0); }},
        {"--- is exact: -- is a free word", {}, {"--", "JOY"}, [](const PlayerCommandLine& l) {
             EXPECT_EQ(joystick_flag, 1);
             EXPECT_EQ(free_words(l), std::vector<std::string>{"--"});
         }},
        {"I: and D: do not end ---", {}, {"---", "I:5", "d:3", "JOY"}, [](const PlayerCommandLine&) {
             // The mark that --- leaves survives I: and D:, so the JOY behind them is still the
             // one it cancels, while both numbers are taken as usual.
             EXPECT_EQ(joystick_flag, 0);
             EXPECT_EQ(card_irq, 5);
             EXPECT_EQ(card_dma, 3);
         }},
        {"another option word ends ---", {}, {"---", "KEY", "joy"}, [](const PlayerCommandLine&) {
             // KEY uses up the mark of ---, so the joy after it works normally. KEY itself selects
             // input device 0 in place of the default 2.
             EXPECT_EQ(joystick_flag, 1);
             EXPECT_EQ(input_device, 0);
         }},
        {"JOY after --- JOY turns it on again", {}, {"---", "JOY", "JOY"},
         [](const PlayerCommandLine&) { EXPECT_EQ(joystick_flag, 1); }},
        {"I: and D: in decimal, any case; without a digit a free word", {}, {"i:12", "D:1", "I:x"},
         [](const PlayerCommandLine& l) {
             EXPECT_EQ(card_irq, 12);
             EXPECT_EQ(card_dma, 1);
             // Without a digit the word is not an option at all: it goes to the free words
             // unchanged, and the 12 read before it stands.
             EXPECT_EQ(free_words(l), std::vector<std::string>{"I:x"});
         }},
        {"SOUND on the automatic default is explicit: 0001h", {}, {"SOUND"},
         [](const PlayerCommandLine&) { EXPECT_EQ(sound_flags, 0x0001); }},
        {"sound words add their bits", {}, {"midi", "BLASTER", "SCARD"},
         [](const PlayerCommandLine&) { EXPECT_EQ(sound_flags, 0x4006); }},
        {"MEDIA: its bit and no printer-port converter", {}, {"MEDIA"}, [](const PlayerCommandLine&) {
             EXPECT_EQ(sound_flags, 0x0010);
             EXPECT_EQ(lpt_port, -1);
         }},
        {"NOSOUND, then SOUND", {}, {"NOSOUND", "SOUND"}, [](const PlayerCommandLine&) { EXPECT_EQ(sound_flags, 0x0001); }},
        {"NOSOUND", {}, {"NOSOUND"}, [](const PlayerCommandLine&) { EXPECT_EQ(sound_flags, 0); }},
        {"video and input words, the last one wins", {}, {"EGA", "cga", "HGC", "V360", "MOUSE"},
         [](const PlayerCommandLine&) {
             EXPECT_EQ(display_mode, 20);
             EXPECT_EQ(input_device, 1);
         }},
        {"LPT2, BPLT", {}, {"LPT2"}, [](const PlayerCommandLine&) { EXPECT_EQ(lpt_port, 2); }},
        {"BPLT", {}, {"LPT2", "bplt"}, [](const PlayerCommandLine&) { EXPECT_EQ(lpt_port, -1); }},
        {"LG_ words", {}, {"LG_DE"}, [](const PlayerCommandLine&) { EXPECT_EQ(language, 1); }},
        {"LG_US", {}, {"lg_us"}, [](const PlayerCommandLine&) { EXPECT_EQ(language, 5); }},
        {"LG_SP", {}, {"LG_SP"}, [](const PlayerCommandLine&) { EXPECT_EQ(language, 3); }},
        {"LG_IT, LG_GB", {}, {"LG_IT", "LG_GB"}, [](const PlayerCommandLine&) { EXPECT_EQ(language, 2); }},
        {"an unknown LG_ word is free", {}, {"LG_XX"}, [](const PlayerCommandLine& l) {
             EXPECT_EQ(language, int16_t(0x8000));
             EXPECT_EQ(free_words(l), std::vector<std::string>{"LG_XX"});
         }},
        {"developer words", {}, {"BREAK", "DEBUG", "CHK_MEM", "NOHI", "NOUMB"}, [](const PlayerCommandLine&) {
             EXPECT_EQ(break_flag, 1);
             EXPECT_EQ(debug_flag, 1);
             EXPECT_EQ(mem_flags & MEM_CHECK, MEM_CHECK);
             EXPECT_EQ(no_high, 1);
             EXPECT_EQ(no_umb, 1);
         }},
        {"_SET_ and _SET2_", {}, {"_SET_"}, [](const PlayerCommandLine&) { EXPECT_EQ(set_flag, 1); }},
        {"_SET2_", {}, {"_set2_"}, [](const PlayerCommandLine&) { EXPECT_EQ(set_flag, 2); }},
        {"RUN= and CALL=, any case", {}, {"run=NEXT", "Call=C:\\X.EXE"}, [](const PlayerCommandLine& l) {
             EXPECT_STREQ(run_program, "NEXT");
             EXPECT_STREQ(call_program, "C:\\X.EXE");
             // CALL= does more than store a name: it marks the run as called and clears the switch
             // that boot_defaults leaves alone.
             EXPECT_EQ(called_flag, 1);
             EXPECT_EQ(vid_hw_switch, 0) << "the first mode change keeps the caller's picture";
             EXPECT_EQ(l.count, 1);
         }},
        {"RUN= of 79 characters", {}, {run79}, [](const PlayerCommandLine&) {
             EXPECT_EQ(strlen(run_program), size_t(BOOT_NAME_CHARS));
         }},
        {"RUN= and CALL= that do not fit are refused, not cut", {}, {run80, call80},
         [](const PlayerCommandLine& l) {
             // A refused CALL= must leave no trace, neither the called flag nor a cleared switch.
             // The words are still used up: the count stays 1, so they do not turn into free
             // words.
             EXPECT_STREQ(run_program, "");
             EXPECT_STREQ(call_program, "");
             EXPECT_EQ(called_flag, 0);
             EXPECT_EQ(vid_hw_switch, 1);
             EXPECT_EQ(l.count, 1);
         }},
        {"INSTLOAD and script words are free words, in order", {}, {"INSTLOAD", "VGA", "game:disk", "instload"},
         [](const PlayerCommandLine& l) {
             // VGA is taken out from between the free words without disturbing their order, and a
             // repeated word is kept in its own spelling.
             EXPECT_EQ(free_words(l), (std::vector<std::string>{"INSTLOAD", "game:disk", "instload"}));
             EXPECT_EQ(display_mode, 19);
         }},
        {"_DEBUG_ and _BREAK_ with o or O", {"_DEBUG_=on", "_BREAK_=Oui"}, {}, [](const PlayerCommandLine&) {
             EXPECT_EQ(debug_flag, 1);
             EXPECT_EQ(break_flag, 1);
             EXPECT_EQ(sound_found, SND_AUTO);
         }},
        {"_DEBUG_ and _BREAK_ with another value", {"_DEBUG_=yes", "_BREAK_=1"}, {}, [](const PlayerCommandLine&) {
             EXPECT_EQ(debug_flag, 0);
             EXPECT_EQ(break_flag, 0);
         }},
        {"TRACK with any value: no detection", {"TRACK=0"}, {}, [](const PlayerCommandLine&) {
             // The word's presence counts, not its value: even TRACK=0 changes the found devices
             // from automatic to none, and boot_sound_choice then does not detect.
             EXPECT_EQ(sound_found, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerCommandLine l = start(c.env, c.words);
        ASSERT_NE(l.words[0], nullptr);
        EXPECT_STREQ(l.words[0], "C:\\GAME.EXE");
        c.check(l);
    }
    // 31 free words count; the 32nd and later do not.
    std::vector<std::string> many;
    // W0 to W39, with VGA put in behind W34. The program's name takes place 0, so W0 to W30 fill
    // places 1 to 31 and the count stops at 32; W31 and later are dropped, yet VGA is still
    // recognised.
    for (int i = 0; i < 40; ++i) many.push_back("W" + std::to_string(i));
    many.insert(many.begin() + 35, "VGA");
    PlayerCommandLine l = start({}, many);
    EXPECT_EQ(l.count, 32);
    EXPECT_STREQ(l.words[31], "W30");
    EXPECT_EQ(display_mode, 19) << "an option word after them still counts";
}

// The detection finds what the profile holds.
class BootNoCard : public BootTest {
protected:
    // Set in the constructor because the profile must be known before SetUp runs.
    BootNoCard() { profile = "nocard"; }
};
class BootPas : public BootTest {
protected:
    BootPas() { profile = "pas"; }
};

TEST_F(BootTest, TheSoundChoiceFindsTheBlasterAndTheAdlib) {
    start({}, {});
    boot_sound_choice(BOOT_NORMAL);
    // The automatic choice is not simply what was found. Of 200Fh it keeps bits 1h and 4h, leaves
    // out 2h and 8h, and adds 4000h, which the found word does not hold.
    EXPECT_EQ(sound_found, 0x200F);
    EXPECT_EQ(sound_flags, 0x4005);
    EXPECT_EQ(card_dma, 1);
    EXPECT_EQ(card_irq, 7);
    // Asked for and found: kept.
    start({}, {"BLASTER", "D:3", "I:5"});
    // An explicit request that the detection confirms is not widened to 4005h, and the DMA and
    // interrupt numbers given as words are not replaced by the 1 and 7 used above.
    boot_sound_choice(BOOT_NORMAL);
    EXPECT_EQ(sound_flags, SND_BLASTER);
    EXPECT_EQ(card_dma, 3);
    EXPECT_EQ(card_irq, 5);
}

TEST_F(BootPas, TheSoundChoiceFindsTheSpectrum) {
    start({}, {});
    boot_sound_choice(BOOT_NORMAL);
    // Compared with the Blaster machine, 10h takes the place of 4h in both words. The printer-port
    // converter is also switched off here, although no MEDIA word asked for it.
    EXPECT_EQ(sound_found, 0x201B);
    EXPECT_EQ(sound_flags, 0x4011);
    EXPECT_EQ(lpt_port, -1);
    start({}, {"MEDIA"});
    boot_sound_choice(BOOT_NORMAL);
    EXPECT_EQ(sound_flags, SND_MEDIA);
}

TEST_F(BootNoCard, TheSoundChoiceOfAMachineWithoutCards) {
    // The resolution's steps hold where the Part's examples say otherwise:
    // the detection always finds 2000h, so NOSOUND stays silent without
    // TRACK; SOUND is not among the devices the steps test, so it stays
    // 0001h even with TRACK.
    struct Case {
        const char* label;
        std::vector<std::string> env, words;
        uint16_t mode;
        uint16_t flags, found;
        int16_t lpt;
    };
    // In these rows a request for a device that was not found falls back to the automatic result,
    // 0003h. BLASTER has no bit in 2003h and falls back; SCARD's 2h is there and stays, until
    // LG_US reduces the found word to 2001h. MEDIA's port of -1 outlives its fallback.
    const Case cases[] = {
        {"automatic: the speaker and the converter", {}, {}, BOOT_NORMAL, 0x0003, 0x2003, 1},
        {"SOUND", {}, {"SOUND"}, BOOT_NORMAL, 0x0001, 0x2003, 1},
        {"SOUND with TRACK", {"TRACK=1"}, {"SOUND"}, BOOT_NORMAL, 0x0001, 0x0000, 1},
        {"NOSOUND: playing without sound is possible", {}, {"NOSOUND"}, BOOT_NORMAL, 0x0000, 0x2003, 1},
        {"NOSOUND with TRACK falls back", {"TRACK=1"}, {"NOSOUND"}, BOOT_NORMAL, 0x0003, 0x0000, 1},
        {"BLASTER without a card", {}, {"BLASTER"}, BOOT_NORMAL, 0x0003, 0x2003, 1},
        {"MIDI without an AdLib", {}, {"MIDI"}, BOOT_NORMAL, 0x0003, 0x2003, 1},
        {"MEDIA without a card", {}, {"MEDIA"}, BOOT_NORMAL, 0x0003, 0x2003, -1},
        {"SCARD: the converter is always found", {}, {"SCARD"}, BOOT_NORMAL, 0x0002, 0x2003, 1},
        {"SCARD in American English: no converter", {}, {"SCARD", "LG_US"}, BOOT_NORMAL, 0x0003, 0x2001, 1},
        {"SCARD with TRACK", {"TRACK=1"}, {"SCARD"}, BOOT_NORMAL, 0x0003, 0x0000, 1},
        {"a read-only medium: automatic", {}, {"NOSOUND"}, BOOT_READ_ONLY, 0x0003, 0x2003, 1},
        {"a read-only medium, called: as asked", {}, {"NOSOUND", "CALL=X"}, BOOT_READ_ONLY, 0x0000, 0x2003, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start(c.env, c.words);
        boot_sound_choice(c.mode);
        EXPECT_EQ(sound_flags, c.flags);
        EXPECT_EQ(sound_found, c.found);
        EXPECT_EQ(lpt_port, c.lpt);
    }
    // A read-only medium decides an open video mode as VGA.
    start({}, {});
    boot_sound_choice(BOOT_READ_ONLY);
    EXPECT_EQ(display_mode, 19);
    // A mode chosen by a word is not open any more: EGA's 13 stays and is not replaced by 19.
    start({}, {"EGA"});
    boot_sound_choice(BOOT_READ_ONLY);
    EXPECT_EQ(display_mode, 13);
}

TEST_F(BootTest, MdoCfgReadAndWritten) {
    struct Case {
        const char* label;
        tools::Bytes file;  // empty: no file
        uint8_t read;
        uint16_t sound;
        uint8_t joy, input;
        int16_t dma, irq, display, colours, lang;
    };
    // The record is 23 bytes, low byte first: two words, the sound word at 4, joystick and input
    // bytes at 6 and 7, then words for DMA, interrupt, display and colours, two reserved words,
    // and the language at 20. So 05 40 reads as 4005h, 0 1 as 256 colours and FF FF as -1.
    const Case cases[] = {
        {"a whole record", {0, 0, 19, 0, 0x05, 0x40, 1, 1, 1, 0, 7, 0, 19, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0}, 1,
         0x4005, 1, 1, 1, 7, 19, 256, 2},
        {"a colour count of 1 is read as 0", {0, 0, 19, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 13, 0, 1, 0, 0, 0,
                                              0, 0, 0, 0, 0},
         1, 0x0003, 0, 0, -1, -1, 13, 0, 0},
        {"the first two words are not checked", {9, 9, 9, 9, 1, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 4, 0, 0, 0,
                                                 0, 0, 1, 0, 0},
         1, 0x0001, 0, 1, -1, -1, 5, 4, 1},
        {"a short file leaves the rest at the defaults", {0, 0, 19, 0, 1, 0, 1}, 1, 0x0001, 1, 2, -1, -1, 0, 16,
         int16_t(0x8000)},
        {"no file", {}, 0, SND_AUTO, 0, 2, -1, -1, 0, 16, int16_t(0x8000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ec;
        // The record of the previous row has to go, or the row without a file would read it.
        fs::remove(root / "MDO.CFG", ec);
        if (!c.file.empty()) file("MDO.CFG", c.file);
        boot_defaults();
        // A file cut short still counts as read: the row of 7 bytes ends after the joystick byte,
        // returns 1 and leaves the input device at its default of 2.
        EXPECT_EQ(cfg_read(), c.read);
        EXPECT_EQ(cfg_missing, c.read ? 0 : 1);
        EXPECT_EQ(sound_flags, c.sound);
        EXPECT_EQ(joystick_flag, c.joy);
        EXPECT_EQ(input_device, c.input);
        EXPECT_EQ(card_dma, c.dma);
        EXPECT_EQ(card_irq, c.irq);
        EXPECT_EQ(display_mode, c.display);
        EXPECT_EQ(colour_count, c.colours);
        EXPECT_EQ(language, c.lang);
        // No handle may stay open, whether the file was whole, short or absent.
        EXPECT_EQ(fio_open_count, 0);
    }
    // CD.CFG: its first 16 bytes.
    file("CD.CFG", {'M', 'S', 'C', 'D', '0', '0', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'x', 'y'});
    // The same call reads CD.CFG too. The name is compared by length, with its trailing spaces,
    // and the x and y past byte 16 must not show up.
    cfg_read();
    EXPECT_EQ(std::string(cd_driver_name, 16), "MSCD001         ");
    // Written: the 23 bytes, the reserved words 0.
    boot_defaults();
    // Values that differ from the defaults, so that a field left out of the writing would show.
    sound_flags = 0x4005;
    joystick_flag = 1;
    input_device = 1;
    card_dma = 1;
    card_irq = 7;
    display_mode = 16;
    colour_count = 256;
    language = 5;
    cfg_write();
    // The length is given because the text holds zero bytes. The second word is 13h, that is 19,
    // although the display mode is 16 and stands as 10h at byte 12.
    EXPECT_EQ(host("MDO.CFG"),
              std::string("\0\0\x13\0\x05\x40\x01\x01\x01\0\x07\0\x10\0\0\x01\0\0\0\0\x05\0\0", 23));
    EXPECT_EQ(fio_open_count, 0);
}

TEST_F(BootTest, MdoCfgOnAReadOnlyDriveIsNotWritten) {
    pc::dos::DriveConfig c;
    // D: shows the same host folder as the test's root, so a file written in spite of the
    // read-only drive would be found there.
    c.folder = root.string();
    c.read_only = true;
    std::string error;
    ASSERT_TRUE(pc::dos::mount('D', c, &error)) << error;
    pc::dos::select_drive(3);
    cfg_write();
    EXPECT_FALSE(fs::exists(root / "MDO.CFG"));
    EXPECT_EQ(fio_open_count, 0);
    // Drives count from 0, so this goes back to C: before D:, the current drive until now, is
    // unmounted.
    pc::dos::select_drive(2);
    pc::dos::unmount('D');
}

TEST_F(BootTest, TheVesaSearchOverTheMachinesModes) {
    // The machine offers 100h (640 x 400) and 101h (640 x 480), 8 bits a
    // pixel, 64 KB windows.
    ram_init(1000);
    struct Case {
        const char* label;
        int16_t w, h, cls;
        uint16_t mode;
        int16_t found_w, found_h;
    };
    // A mode must be at least as large as asked both ways, and the smallest sum of differences
    // wins. For 320 x 200, mode 100h gives 320 + 200 = 520 and 101h gives 320 + 280 = 600. For 640
    // x 401, 100h is one line too low. A width of -1 asks for the largest, and a failed search
    // leaves the size as it was.
    const Case cases[] = {
        {"exactly 640 x 400", 640, 400, 1, 0x100, 640, 400},
        {"the nearest above 600 x 380", 600, 380, 1, 0x100, 640, 400},
        {"320 x 200: the smallest sum of differences", 320, 200, 1, 0x100, 640, 400},
        {"one line more: 640 x 480", 640, 401, 1, 0x101, 640, 480},
        {"640 x 480", 640, 480, 1, 0x101, 640, 480},
        {"wider than any", 641, 400, 1, 0, 641, 400},
        {"higher than any", 640, 481, 1, 0, 640, 481},
        {"the largest", -1, 0, 1, 0x101, 640, 480},
        {"16 bits a pixel: none", 640, 400, 2, 0, 640, 400},
        {"24 bits a pixel: none", -1, 0, 3, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vid_vesa_width = c.w;
        vid_vesa_height = c.h;
        vid_vesa_class = c.cls;
        // A wrong value on purpose, so that the 0 expected below proves that the search has set
        // it.
        vid_vesa_shift = 5;
        vid_find_vesa_mode();
        EXPECT_EQ(vid_vesa_mode, c.mode);
        EXPECT_EQ(vid_vesa_width, c.found_w);
        EXPECT_EQ(vid_vesa_height, c.found_h);
        if (c.mode) {
            EXPECT_EQ(vid_vesa_shift, 0) << "64 KB windows";
        }
        // Whatever memory the search took must be given back, also when it finds no mode.
        EXPECT_EQ(ram_counts[0], 0);
    }
    ram_done();
    // These globals are put back by hand for the tests that follow.
    vid_vesa_width = 640;
    vid_vesa_height = 400;
    vid_vesa_class = 1;
    vid_vesa_mode = 0;
}

TEST_F(BootTest, TheScreenACalledRunInherits) {
    struct Case {
        const char* label;
        std::vector<std::string> words;
        int16_t mode;
        bool area_kept, dac_read;
    };
    const Case cases[] = {
        {"not called: the inter-application area cleared", {}, 19, false, false},
        {"called in mode 19: the DAC read", {"CALL=X"}, 19, true, true},
        {"called in mode 20: the DAC read", {"CALL=X"}, 20, true, true},
        {"called in mode 16: nothing read", {"CALL=X"}, 16, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A0h to A7h, none of them 0, so a cleared area cannot be taken for a kept one.
        for (uint32_t i = 0; i < 8; ++i) pc::pokeb(0x4F0 + i, uint8_t(0xA0 + i));
        // Port 3C8h selects the entry and 3C9h takes red, green and blue in turn. The three
        // formulas differ so that swapped components would show: entry 100 gets 36, 25 and 27.
        for (int i = 0; i < 256; ++i) {
            pc::outb(0x3C8, uint8_t(i));
            pc::outb(0x3C9, uint8_t(i & 63));
            pc::outb(0x3C9, uint8_t((i >> 2) & 63));
            pc::outb(0x3C9, uint8_t(63 - (i & 63)));
        }
        // The DAC's components have 6 bits, so EEh cannot come from it and marks entries that were
        // never read.
        memset(dac_shadow, 0xEE, sizeof dac_shadow);
        start({}, c.words);
        // Only after start, which puts the display mode back to its default.
        display_mode = c.mode;
        boot_caller_screen();
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(pc::peekb(0x4F0 + i), c.area_kept ? 0xA0 + i : 0) << i;
        for (int i : {0, 1, 100, 255}) {
            if (c.dac_read) {
                EXPECT_EQ(dac_shadow[0][i], i & 63) << i;
                EXPECT_EQ(dac_shadow[1][i], (i >> 2) & 63) << i;
                EXPECT_EQ(dac_shadow[2][i], 63 - (i & 63)) << i;
            } else {
                EXPECT_EQ(dac_shadow[0][i], 0xEE) << i;
            }
        }
    }
}

TEST_F(BootTest, TheHandlers) {
    // Ctrl-Break does nothing; the critical error fails the DOS call.
    pc::Regs r;
    boot_ctrl_break(r);
    pc::dos::DriveConfig c;
    c.folder = root.string();
    // A drive without a medium makes the open raise the critical error, which goes through vector
    // 24h to the handler under test.
    c.present = false;
    std::string error;
    ASSERT_TRUE(pc::dos::mount('B', c, &error)) << error;
    const pc::FarPtr before = pc::get_vector(0x24);
    pc::set_vector(0x24, pc::make_stub(demo_crit_error));
    uint16_t h = 0;
    EXPECT_NE(pc::dos::open("B:\\X.DAT", 0, &h), 0) << "the call fails, the program goes on";
    pc::set_vector(0x24, before);
    pc::dos::unmount('B');
    // The divide error and Print Screen end the program.
    EXPECT_EQ(exit_status([] {
                  pc::set_vector(0, pc::make_stub(boot_divide_error));
                  pc::Regs q;
                  pc::int86(0, q);
              }),
              249);
    EXPECT_EQ(child_row0(), "Unknow error -7");
    EXPECT_EQ(exit_status([] {
                  boot_saved_int5 = pc::get_vector(5);
                  pc::set_vector(5, pc::make_stub(boot_print_screen));
                  pc::Regs q;
                  pc::int86(5, q);
              }),
              0);
    // Code 0 gives the same status as a normal end, so only the text on the screen shows that the
    // handler ran.
    EXPECT_EQ(child_row0(), "Unknow error 0");
    EXPECT_EQ(host("SYSTEM.ERR"), "<none>");
}

// The exit status of f run in a child, and the vector table as the child
// left it.
struct ChildEnd {
    int status;
    std::array<uint32_t, 256> vectors;
};
ChildEnd run_child(const std::function<void()>& f) {
    // The child works on the same machine memory as the test, so all of it is saved first and put
    // back at the end. The vectors are read in between, while they are still as the child left
    // them.
    std::string saved(reinterpret_cast<const char*>(pc::mem_base()), pc::kMemSize);
    ChildEnd e{};
    // The status is -1 when f returns instead of ending the program, which is how a clean shutdown
    // is told from one that reports.
    e.status = pc_test::child_exit_status(f);
    for (int v = 0; v < 256; ++v) e.vectors[size_t(v)] = pc::peekd(uint32_t(v) * 4);
    memcpy(pc::mem_base(), saved.data(), saved.size());
    return e;
}

TEST_F(BootTest, TheLeakReportsWithTheirTexts) {
    struct Case {
        const char* label;
        void (*hold)();
        int status;
        std::string file;
    };
    // Each report ends the program with its code in 8 bits, -8 as 248 and -3 as 253, and its text
    // ends in the number of things still held.
    const Case cases[] = {
        {"nothing held: the shutdown returns", [] {}, -1, "<none>"},
        {"an open file", [] { fio_dos_open("A.DAT", FIO_CREATE); }, 248, "System_Err -8 : Open Restant : 1"},
        {"two surfaces", [] {
             vid_surface_create(19, 8, 8, 0);
             vid_surface_create(19, 8, 8, 0);
         }, 253, "System_Err -3 : Bmp Restant : 2"},
        {"a block of the first arena", [] { ram_alloc(100); }, 254, "System_Err -2 : Restant : 1"},
        {"three blocks of the second arena", [] {
             for (int i = 0; i < 3; ++i) ram_alloc_arena(40, 1);
         }, 252, "System_Err -4 : Restant : 3"},
        {"a file and a block: the first report ends it", [] {
             // The block is taken before the file, yet the file is reported: the shutdown's own
             // order of steps decides, not the order in which things were taken.
             ram_alloc(100);
             fio_dos_open("A.DAT", FIO_CREATE);
         }, 248, "System_Err -8 : Open Restant : 1"},
        // An error of its own while blocks are held: its code and message,
        // the nested reports returning at once.
        {"a nested System_Err", [] {
             // Left allocated on purpose: the shutdown that System_Err starts finds it, but must
             // not replace the first error's status and text with a leak report.
             ram_alloc(100);
             System_Err(-20, "Erreur de lecture %d", 5);
         }, 236, "System_Err -20 : Erreur de lecture 5"},
    };
    // Taken before any child runs, as the state each of them has to return to.
    std::array<uint32_t, 256> boot_vectors{};
    for (int v = 0; v < 256; ++v) boot_vectors[size_t(v)] = pc::peekd(uint32_t(v) * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ec;
        fs::remove(root / "SYSTEM.ERR", ec);
        ChildEnd e = run_child([&c] {
            // Lets System_Err run the shutdown as well, so the vectors come back even when the
            // program ends with an error.
            boot_shutdown_hook = boot_shutdown;
            boot_saved_int5 = pc::get_vector(5);
            // As the start-up leaves the machine: no checks, no setup.
            display_mode = 19;
            boot_sys_init(1000, BOOT_READ_ONLY | BOOT_NO_CHECKS);
            c.hold();
            // In the row with its own error this line is not reached, since System_Err has already
            // ended the child.
            boot_shutdown();
        });
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(host("SYSTEM.ERR"), c.file);
        // Every hooked vector back, by the first run of the shutdown or by
        // the one the report's System_Err makes.
        for (int v : {0x00, 0x05, 0x08, 0x09, 0x1B})
            EXPECT_EQ(e.vectors[size_t(v)], boot_vectors[size_t(v)]) << "vector " << v;
    }
}

TEST_F(BootTest, EachReleaseStepRunsAgain) {
    ChildEnd e = run_child([] {
        display_mode = 19;
        boot_sys_init(1000, BOOT_READ_ONLY | BOOT_NO_CHECKS);
        // Checked first, because the two flags being false at the end says nothing unless the
        // hooks were really in.
        EXPECT_TRUE(tick_installed);
        EXPECT_TRUE(key_installed);
        boot_shutdown();
        // The second run finds everything released already and must pass without an error or a
        // report.
        boot_shutdown();
        EXPECT_FALSE(tick_installed);
        EXPECT_FALSE(key_installed);
        // A failed expectation in the child is not seen by the parent's test, so it is passed on
        // as exit status 1.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    EXPECT_EQ(e.status, 0);
}

TEST_F(BootTest, TheDeveloperScreen) {
    // With T:\STICK.EXE: no SYSTEM.ERR. Before the keyboard hook is in,
    // nothing waits for TAB (nothing would mark it); with the hook, TAB
    // down lets it go on.
    fs::create_directories(root / "t");
    // The file's presence on T: is what selects the developer form; its content does not matter
    // here.
    std::ofstream(root / "t" / "STICK.EXE") << "tool";
    pc::dos::DriveConfig c;
    c.folder = (root / "t").string();
    std::string error;
    ASSERT_TRUE(pc::dos::mount('T', c, &error)) << error;
    struct Case {
        const char* label;
        void (*run)();
    };
    const Case cases[] = {
        {"before the keyboard hook", [] { System_Err(-5, "Ram:%d", 0); }},
        {"with the hook and TAB down", [] {
             key_hook();
             // 0Fh is the scan code of TAB. It is marked as down before the error, as no key will
             // arrive to end the wait.
             key_state[0x0F] = 0xFF;
             System_Err(-5, "Ram:%d", 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // 251 is -5 in 8 bits: the developer form ends with the same status as the plain one, but
        // leaves no file.
        EXPECT_EQ(exit_status(k.run), 251);
        EXPECT_EQ(host("SYSTEM.ERR"), "<none>");
        EXPECT_EQ(child_row0(), "") << "the text mode after the screen";
    }
    pc::dos::unmount('T');
}

TEST_F(BootTest, TheFontsOfIntroInf) {
    ram_init(1000);
    tools::LetFont f;
    // The smallest font that will do: the test looks only at which slots are filled, not at
    // glyphs.
    f.glyphs = {tools::GlyphRows(8, "########")};
    for (const char* name : {"JEULET1.LET", "JEUCAR1.LET", "ABCDEFGH.LET", "JEUMATH.LET"})
        file(name, tools::build_let(f));
    struct Case {
        const char* label;
        std::string inf;  // empty: no intro.inf
        std::array<bool, 4> loaded;
    };
    // The row of 15 characters loads because DOS cuts the name to ABCDEFGH, whose file exists. The
    // last line of a file counts without a line end, as JEUCAR1 shows. Of the default names, the
    // one for slot 1 has no file here.
    const Case cases[] = {
        // DOS would find ABCDEFGH.LET for the 16 characters: the name is
        // skipped instead, and its slot stays empty.
        {"names, a missing file, a name too long", "JEULET1\r\nMISSING\r\nABCDEFGHIJKLMNOP\r\nJEUCAR1\r\n",
         {true, false, false, true}},
        {"15 characters are a name", "ABCDEFGHIJKLMNO\r\n", {true, false, false, false}},
        {"at most four names", "JEULET1\r\nJEULET1\r\nJEULET1\r\nJEULET1\r\nJEULET1\r\n", {true, true, true, true}},
        {"an empty line leaves its slot empty", "\r\nJEUCAR1", {false, true, false, false}},
        {"without intro.inf: the default names", "", {true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code ec;
        fs::remove(root / "INTRO.INF", ec);
        if (!c.inf.empty()) file("INTRO.INF", tools::Bytes(c.inf.begin(), c.inf.end()));
        // Emptied first, so that a slot the loader skips reads as null and not as an earlier row's
        // font.
        memset(font_slots, 0, sizeof font_slots);
        const int blocks = ram_counts[0];
        demo_load_fonts();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(font_slots[i] != nullptr, c.loaded[size_t(i)]) << "slot " << i;
        for (int i = 4; i < FONT_SLOTS; ++i) EXPECT_EQ(font_slots[i], nullptr);
        // By reference, so that the slot itself is cleared. The fonts go before the blocks are
        // counted, which leaves intro.inf's buffer as the only thing that could raise the number.
        for (FontInfo*& font : font_slots) {
            fnt_free(font);
            font = nullptr;
        }
        EXPECT_EQ(ram_counts[0], blocks) << "intro.inf's buffer freed";
        EXPECT_EQ(fio_open_count, 0);
    }
    ram_done();
}

}  // namespace
