// The keyboard driver, fed scan codes through the keyboard controller:
// the queue of one, the held keys, the characters with Ctrl, Shift and
// Caps Lock, the ignored prefixes, the shift flags, the Tandy translation,
// Ctrl+P and Ctrl+Esc; the direction sets and the vectors.
#include "engine_fixture.h"

#include "pc/bios/bios.h"

#include <string>
#include <vector>

namespace {

using v32test::EngineTest;

// Feeds raw scan codes to the engine's keyboard handler and compares the three things it produces:
// key words for the game's polls, the table of held keys and the shift flags in the BIOS data
// area. All of this state is global and outlasts a case, so the tables of cases call fresh()
// before each one. Other tests check which interrupt vectors the driver takes and gives back, the
// calls it makes on Ctrl+P and Ctrl+Esc, and the axes it builds from direction keys.
class Keyboard : public EngineTest {
protected:
    // The handler installed afresh over an empty state.
    void fresh() {
        kb_remove();
        // Zeroes whole entries, direction attributes as well as the held state, so a test that
        // wants attributes must set them after fresh().
        for (auto& k : kb_keys) k = 0;
        kb_queue_write = kb_queue_read = kb_queue_count = 0;
        pc::pokeb(pc::bda(pc::kBdaShift), 0);
        ASSERT_EQ(kb_install(0), 1);
    }
    // kb_get_key returns 0 when the queue is empty, which ends the loop. Collecting a list rather
    // than a single word lets a surplus word show up as a failure.
    static std::vector<uint16_t> drain() {
        std::vector<uint16_t> words;
        while (uint16_t w = kb_get_key()) words.push_back(w);
        return words;
    }
};

uint8_t shift_flags() { return pc::peekb(pc::bda(pc::kBdaShift)); }

TEST_F(Keyboard, ScanCodesBecomeHeldKeysKeyWordsAndShiftFlags) {
    struct Case {
        const char* label;
        // A release is the press code with bit 7 set: 1Eh pressed, 9Eh released.
        std::vector<uint8_t> bytes;
        // The high byte is the scan code and the low byte the character: 1E61h is key 1Eh with
        // 'a'. Ctrl sets bit 7 of the character, 61h to E1h, and keys without a character, such as
        // F11, have 0 there.
        std::vector<uint16_t> words;  // what the game's polls then take
        std::vector<uint8_t> held;
        // The BIOS shift byte: 01h right Shift, 02h left Shift, 04h Ctrl, 08h Alt, 40h Caps Lock
        // on.
        uint8_t flags;
    } cases[] = {
        {"two presses before a poll: one queued, both held", {0x1E, 0x30}, {0x1E61}, {0x1E, 0x30}, 0},
        {"a release without a press", {0x9E}, {}, {}, 0},
        {"press and release", {0x1E, 0x9E}, {0x1E61}, {}, 0},
        {"Ctrl+A: the character with bit 7", {0x1D, 0x1E}, {0x1EE1}, {0x1D, 0x1E}, 0x04},
        {"Shift+A", {0x2A, 0x1E}, {0x1E41}, {0x2A, 0x1E}, 0x02},
        {"right Shift+1", {0x36, 0x02}, {0x0221}, {0x36, 0x02}, 0x01},
        {"Shift released", {0x2A, 0xAA, 0x1E}, {0x1E61}, {0x1E}, 0},
        {"Alt sets its flag", {0x38, 0xB8, 0x38}, {}, {0x38}, 0x08},
        {"Caps Lock changes no letter here", {0x3A, 0xBA, 0x1E}, {0x1E61}, {0x1E}, 0x40},
        {"Caps Lock held repeating toggles once", {0x3A, 0x3A, 0x3A, 0xBA}, {}, {}, 0x40},
        {"Caps Lock twice", {0x3A, 0xBA, 0x3A, 0xBA}, {}, {}, 0},
        {"grey arrow: the prefix ignored", {0xE0, 0x48, 0xE0, 0xC8}, {0x4800}, {}, 0},
        {"F11", {0x57}, {0x5700}, {0x57}, 0},
        {"F12", {0x58}, {0x5800}, {0x58}, 0},
        {"Shift+keypad 7", {0x2A, 0x47}, {0x4737}, {0x2A, 0x47}, 0x02},
        {"Enter", {0x1C}, {0x1C0D}, {0x1C}, 0},
        {"codes from 59h on are not keys", {0x59, 0x7F}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        for (uint8_t b : c.bytes) keys({b});
        EXPECT_EQ(drain(), c.words);
        // Goes through the whole table and not just the expected keys, so a key left down by
        // mistake is caught too.
        for (int code = 0; code < KB_KEYS; ++code) {
            bool want = false;
            for (uint8_t h : c.held) want |= h == code;
            EXPECT_EQ(kb_key_down(int16_t(code)), want ? 1 : 0) << "scan " << code;
        }
        EXPECT_EQ(shift_flags(), c.flags);
        EXPECT_EQ(pc::bios_key_count(), 0) << "nothing reaches the BIOS";
    }
    // 89 is 59h, one past F12 at 58h. Codes outside the table answer 0 at either end.
    EXPECT_EQ(kb_key_down(89), 0);
    EXPECT_EQ(kb_key_down(-1), 0);
}

TEST_F(Keyboard, TheQueueTakesOneWordAtATime) {
    fresh();
    keys({0x10, 0x90});
    // The word 1071h is still waiting, so this press is dropped, not stored behind it. The same
    // key is accepted further down, once the poll has emptied the queue.
    keys({0x11, 0x91});
    EXPECT_EQ(kb_get_key(), 0x1071);
    EXPECT_EQ(kb_get_key(), 0);
    keys({0x11, 0x91});
    EXPECT_EQ(kb_get_key(), 0x1177);
    EXPECT_EQ(kb_queue_count, 0);
}

TEST_F(Keyboard, InstallClearsNumLockOnEveryCallAndRemoveGivesTheVectorsBack) {
    pc::FarPtr v9 = pc::get_vector(9), v1c = pc::get_vector(0x1C);
    // 20h is Num Lock. Only that bit may go: 22h becomes 02h, and the left Shift flag survives.
    pc::pokeb(pc::bda(pc::kBdaShift), 0x20 | 0x02);
    EXPECT_EQ(kb_install(0), 1);
    EXPECT_EQ(shift_flags(), 0x02);
    EXPECT_EQ(pc::get_vector(9), pc::make_stub(kb_isr));
    EXPECT_EQ(pc::get_vector(0x1C), v1c) << "no key-axis tick with flag 0";
    pc::pokeb(pc::bda(pc::kBdaShift), 0x20);
    // A second install while the driver is in place. It clears Num Lock again but must not save
    // the vector anew: the remove below has to restore v9, not kb_isr itself.
    EXPECT_EQ(kb_install(0), 1);
    EXPECT_EQ(shift_flags(), 0);
    // Someone hooks 1Ch meanwhile: our remove leaves it alone.
    pc::set_vector(0x1C, pc::FarPtr(0x1111, 0x2222));
    EXPECT_EQ(kb_remove(), 1);
    EXPECT_EQ(pc::get_vector(9), v9);
    EXPECT_EQ(pc::get_vector(0x1C), pc::FarPtr(0x1111, 0x2222));
    EXPECT_EQ(kb_remove(), 0);
    // The remove left the foreign hook in place, so the test puts the old vector back itself; the
    // install with flag 1 then has the right one to save and restore.
    pc::set_vector(0x1C, v1c);

    EXPECT_EQ(kb_install(1), 1);
    EXPECT_EQ(pc::get_vector(0x1C), pc::make_stub(kb_axis_tick));
    EXPECT_EQ(kb_remove(), 1);
    EXPECT_EQ(pc::get_vector(0x1C), v1c);
}

TEST_F(Keyboard, TheTandyKeysAreTranslated) {
    struct Case {
        const char* label;
        // The install decides on the keyboard type, so the byte has to be in memory by then. With
        // 10h in it kb_reduced becomes 1 and only part of the translation applies.
        int16_t kbd_flags3;  // poked into 0040:0096 before the install; -1: the Tandy's own (00h)
        uint8_t reduced;
        // Translation leaves the release bit alone: 59h becomes 57h and D9h becomes D7h, so F11
        // goes down and up again and no key stays held.
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> words;
        std::vector<uint8_t> held;
        uint8_t flags;
    } cases[] = {
        {"29h is the up arrow", -1, 0, {0x29}, {0x4800}, {0x48}, 0},
        {"59h is F11", -1, 0, {0x59}, {0x5700}, {0x57}, 0},
        {"57h is Enter", -1, 0, {0x57}, {0x1C0D}, {0x1C}, 0},
        {"a release keeps bit 7", -1, 0, {0x59, 0xD9}, {0x5700}, {}, 0},
        {"untranslated codes pass", -1, 0, {0x1E}, {0x1E61}, {0x1E}, 0},
        {"reduced: 29h is still the up arrow", 0x10, 1, {0x29}, {0x4800}, {0x48}, 0},
        {"reduced: 59h is no key", 0x10, 1, {0x59}, {}, {}, 0},
        {"reduced: 57h stays F11", 0x10, 1, {0x57}, {0x5700}, {0x57}, 0},
        {"reduced: a Caps Lock release counts as a press", 0x10, 1, {0xBA}, {}, {}, 0x40},
        {"full: a Caps Lock release alone does nothing", -1, 0, {0xBA}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken out while the old machine still stands, so that the remove inside fresh() has no
        // old vectors to write into the rebooted one.
        kb_remove();
        reboot("tandy");
        if (c.kbd_flags3 >= 0) pc::pokeb(pc::bda(pc::kBdaKbdFlags3), uint8_t(c.kbd_flags3));
        fresh();
        EXPECT_EQ(kb_reduced, c.reduced);
        EXPECT_EQ(draw_state.tandy_flag, 1);
        for (uint8_t b : c.bytes) keys({b});
        EXPECT_EQ(drain(), c.words);
        for (int code = 0; code < KB_KEYS; ++code) {
            bool want = false;
            for (uint8_t h : c.held) want |= h == code;
            EXPECT_EQ(kb_key_down(int16_t(code)), want ? 1 : 0) << "scan " << code;
        }
        EXPECT_EQ(shift_flags(), c.flags);
    }
}

// The same 29h that means the up arrow on the Tandy keeps its own code here and gives the
// character 60h.
TEST_F(Keyboard, OffTheTandyNothingIsTranslated) {
    fresh();
    EXPECT_EQ(kb_reduced, 0);
    keys({0x29});
    EXPECT_EQ(kb_get_key(), 0x2960);
}

int print_screens = 0;
// Stands in for the handler of INT 5, the print screen interrupt, and only counts.
void count_print_screen(pc::Regs&) { ++print_screens; }

TEST_F(Keyboard, CtrlPIssuesInterrupt5) {
    print_screens = 0;
    pc::set_vector(5, pc::make_stub(count_print_screen));
    fresh();
    keys({0x19});
    EXPECT_EQ(print_screens, 0);
    EXPECT_EQ(kb_get_key(), 0x1970);
    keys({0x99, 0x1D, 0x19});
    EXPECT_EQ(print_screens, 1);
    // Ctrl+P is queued as well as acted on: 'p' is 70h, and with bit 7 it is F0h.
    EXPECT_EQ(kb_get_key(), 0x19F0);
}

TEST_F(Keyboard, CtrlEscCallsTheProgramsExitOrIsOnlyQueued) {
    struct Case {
        const char* label;
        bool hook;
        int status;
    } cases[] = {{"an exit bound", true, 9}, {"none bound", false, -1}};
    for (const Case& c : cases) {
        // The lambdas below capture nothing, so the current case reaches them through a static
        // pointer.
        static const Case* now;
        now = &c;
        // The word at 4FCh carries the key out of the program run. Clearing it keeps the previous
        // case's result from passing for this one.
        pc::pokew(0x4FC, 0);
        // Status 9 means the hook ended the program with interrupts on, 8 with interrupts off; -1
        // is the result when the program returns without an exit.
        int status = exit_status([] {
            kb_install(0);
            if (now->hook)
                kb_quit_hook = [] {
                    // The exit sees the key queued and interrupts on.
                    pc::pokew(0x4FC, kb_get_key());
                    pc::Regs r;
                    r.ax = uint16_t(0x4C00 | (pc::interrupts_enabled() ? 9 : 8));
                    pc::int86(0x21, r);
                };
            keys({0x1D, 0x01});
            // Reached only when no hook is bound. Had the hook returned, this poll would find the
            // queue already empty and overwrite the word with 0.
            pc::pokew(0x4FC, kb_get_key());
            kb_remove();
        });
        EXPECT_EQ(status, c.status) << c.label;
        EXPECT_EQ(pc::peekw(0x4FC), 0x019B) << c.label;
    }
}

TEST_F(Keyboard, DirectionKeysAndTheAxisTick) {
    fresh();
    // Attributes no key of this program has: W in set 0 as A+ (1), S in
    // set 1 as B- (7), D in set 0 as the centre (9).
    kb_keys[0x11] = 0x10;
    // The high nibble is the direction code and bit 3 picks the set: 78h is code 7 in set 1, while
    // 10h and 90h are codes 1 and 9 in set 0.
    kb_keys[0x1F] = 0x78;
    kb_keys[0x20] = 0x90;
    pc::Regs r;
    struct Step {
        const char* label;
        std::vector<uint8_t> bytes;
        int ticks;
        // Each tick moves a held direction by 3: W for two ticks gives 6, a third gives 9. S has
        // reached -6 when its 50 ticks begin, and -6 - 150 = -156 is cut to -127. A released
        // direction returns to 0 on the next tick.
        int16_t a0, b0, a1, b1;
        int16_t axis0, axis1;
    } steps[] = {
        {"W held", {0x11}, 2, 6, 0, 0, 0, 0x08, 0},
        {"S held too", {0x1F}, 1, 9, 0, 0, -3, 0x08, 0x01},
        {"W released: set 0 back to centre", {0x91}, 1, 0, 0, 0, -6, 0, 0x01},
        {"S for 50 ticks: limited to 127", {}, 50, 0, 0, 0, -127, 0, 0x01},
        {"D is the centre", {0x9F, 0x20}, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        for (uint8_t b : s.bytes) keys({b});
        // Called directly. fresh() installs with flag 0, which leaves 1Ch unhooked, so no timer
        // tick adds to the count.
        for (int i = 0; i < s.ticks; ++i) kb_axis_tick(r);
        EXPECT_EQ(kb_dir_sets[0].a, s.a0);
        EXPECT_EQ(kb_dir_sets[0].b, s.b0);
        EXPECT_EQ(kb_dir_sets[1].a, s.a1);
        EXPECT_EQ(kb_dir_sets[1].b, s.b1);
        EXPECT_EQ(kb_key_axis(0), s.axis0);
        EXPECT_EQ(kb_key_axis(1), s.axis1);
    }
    // W came first and nothing polled since, so the words of S and D found the queue full.
    EXPECT_EQ(kb_get_key(), 0x1177) << "direction keys still queue their words";
}

}  // namespace
