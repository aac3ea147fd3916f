// The keyboard hook with scan codes through the keyboard controller: the
// key-state table, the keys it swallows and the ones it ignores, the BIOS
// buffer behind it, the hook's nesting count, and the BIOS wrappers.
#include "machine_fixture.h"

#include "pc/bios/bios.h"
#include "pc/chipset/kbc.h"

namespace {

using KeyTest = sptest::MachineFixture;

void send(std::vector<uint8_t> v) {
    ASSERT_TRUE(pc::kbc_send(v.data(), v.size()));
    pc::sti();
    while (pc::kbc_pending()) pc::idle();
    pc::idle();
}

TEST_F(KeyTest, TheTableTheSwallowedKeysAndTheBiosBuffer) {
    key_hook();
    struct Case {
        const char* label;
        std::vector<uint8_t> codes;
        std::vector<std::pair<uint8_t, uint8_t>> table;  // scan code, entry
        std::vector<uint16_t> buffer;                    // BIOS key words
    } cases[] = {
        {"Ctrl+C down: in the table, not in the buffer", {0x1D, 0x2E}, {{0x1D, 0xFF}, {0x2E, 0xFF}}, {}},
        {"Ctrl+S down", {0x1F}, {{0x1F, 0xFF}, {0x1D, 0xFF}}, {}},
        {"their releases", {0x9F, 0xAE, 0x9D}, {{0x1F, 0}, {0x2E, 0}, {0x1D, 0}}, {}},
        {"C without Ctrl reaches the BIOS", {0x2E, 0xAE}, {{0x2E, 0}}, {0x2E63}},
        {"Ctrl+A reaches the BIOS", {0x1D, 0x1E, 0x9E, 0x9D}, {{0x1E, 0}, {0x1D, 0}}, {0x1E01}},
        {"Caps Lock's release leaves FFh", {0x3A, 0xBA}, {{0x3A, 0xFF}}, {}},
        {"Num Lock's and Scroll Lock's too", {0x45, 0xC5, 0x46, 0xC6}, {{0x45, 0xFF}, {0x46, 0xFF}}, {}},
        {"Q after Caps Lock: the BIOS saw the lock too", {0x10, 0x90}, {{0x10, 0}}, {0x1051}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        key_flush();
        for (uint8_t code : c.codes) send({code});
        for (auto [scan, v] : c.table) EXPECT_EQ(key_state[scan], v) << std::hex << int(scan);
        std::vector<uint16_t> got;
        while (uint16_t k = key_poll()) got.push_back(k);
        EXPECT_EQ(got, c.buffer);
    }
    key_unhook(0);
}

TEST_F(KeyTest, TheHooksNestingCount) {
    const pc::FarPtr bios = pc::get_vector(9);
    const pc::FarPtr hook = pc::make_stub(key_irq);
    key_hook();
    key_hook();
    EXPECT_EQ(pc::get_vector(9), hook);
    key_state[0x30] = 0xFF;
    key_unhook(0);
    EXPECT_EQ(pc::get_vector(9), hook);
    EXPECT_EQ(key_state[0x30], 0);  // each call clears the table
    key_unhook(0);
    EXPECT_EQ(pc::get_vector(9), bios);
    EXPECT_EQ(key_nesting, 0);
    key_unhook(0);  // nothing left to undo
    EXPECT_EQ(key_nesting, 0);
    EXPECT_EQ(pc::get_vector(9), bios);
    key_hook();
    key_hook();
    key_hook();
    key_unhook(1);
    EXPECT_EQ(pc::get_vector(9), bios);
    EXPECT_EQ(key_nesting, 0);
    // Without the hook the table stays as it is.
    send({0x1E, 0x9E});
    EXPECT_EQ(key_state[0x1E], 0);
    EXPECT_EQ(key_poll(), 0x1E61);
}

TEST_F(KeyTest, BiosWrappers) {
    send({0x1E, 0x9E, 0x30, 0xB0, 0x1C, 0x9C});
    EXPECT_EQ(pc::bios_key_count(), 3);
    EXPECT_EQ(key_get(), 0x1E61);
    EXPECT_EQ(key_poll(), 0x3062);
    key_flush();
    EXPECT_EQ(pc::bios_key_count(), 0);
    EXPECT_EQ(key_poll(), 0);
    // key_get waits for the key that comes later.
    uint8_t esc[] = {0x01, 0x81};
    pc::kbc_send(esc, 2);
    pc::sti();
    EXPECT_EQ(key_get(), 0x011B);
}

// The old and the extended reads of the same keys: only the extended one
// tells the grey keys from their twins.
TEST_F(KeyTest, TheOldAndTheExtendedPoll) {
    struct Case {
        const char* label;
        std::vector<uint8_t> codes;
        uint16_t old_word, extended_word;
    } cases[] = {
        {"Enter", {0x1C, 0x9C}, 0x1C0D, 0x1C0D},
        {"keypad Enter", {0xE0, 0x1C, 0xE0, 0x9C}, 0x1C0D, 0xE00D},
        {"Esc", {0x01, 0x81}, 0x011B, 0x011B},
        {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, 0x4800, 0x48E0},
        {"a letter", {0x1E, 0x9E}, 0x1E61, 0x1E61},
    };
    for (bool extended : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (extended ? ", extended" : ", old"));
            send(c.codes);
            EXPECT_EQ(extended ? key_poll_extended() : key_poll(), extended ? c.extended_word : c.old_word);
            EXPECT_EQ(pc::bios_key_count(), 0) << "taken";
            EXPECT_EQ(extended ? key_poll_extended() : key_poll(), 0) << "nothing more";
        }
    }
}

}  // namespace
