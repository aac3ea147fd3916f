// The input variables and F4: keys through the machine's keyboard
// controller, mapped into variable 0; the keys held; the mouse variables.
#include "exec_fixture.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/memory.h"
#include "scriptplay/base/timer.h"
#include "scriptplay/script/hotspot.h"
#include "scriptplay/script/input.h"

#include "pc/bios/bios.h"
#include "pc/chipset/kbc.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"

#include <vector>

namespace {

using sptest::ExecFixture;

// Each test begins with a cleared hot table and input device 0. Keys enter as raw scan codes
// through send, scripts run through go, and results are read from the script variables and the
// BIOS key buffer.
class InputTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        hot_table = static_cast<uint8_t*>(ram_alloc(HOT_TABLE_BYTES));
        hot_table_clear();
        hot_input_reset(0, 0);
        input_device = 0;
    }
    void TearDown() override {
        // Runs even when an assertion has ended the test early, so the hook set in F4 cannot stay
        // in place for the next test.
        key_unhook(1);
        ram_free(hot_table);
        hot_table = nullptr;
        ExecFixture::TearDown();
    }
    static void send(std::vector<uint8_t> codes) {
        ASSERT_TRUE(pc::kbc_send(codes.data(), codes.size()));
        // The keyboard interrupt can come only while interrupts are enabled, so this precedes the
        // wait for the controller to drain.
        pc::sti();
        while (pc::kbc_pending()) pc::idle();
        pc::idle();
    }
    bool go(const std::string& code, const std::string& header = "vars=40 elem=2") {
        reset();
        if (!load(head(header) + "start:\nblock {\n" + code + "\n}\n")) return false;
        run();
        return true;
    }
};

TEST_F(InputTest, KeysMappedIntoVariable0) {
    ASSERT_TRUE(go(""));
    struct Case {
        uint16_t key;
        int32_t v0;
    } cases[] = {
        {0x4800, 11}, {0x5000, 10}, {0x4D00, 9},  {0x4B00, 8},          {0x011B, 27}, {0x0E08, 25},
        {0x5300, 26}, {0x1E61, 'a'}, {0x3B00, 0x3B00}, {0x4200, 0x4200}, {0, 0},
    };
    // A key is the BIOS word, scan code above character: 1E61h gives its low byte, 61h, while
    // 3B00h has no character and comes through whole.
    for (const Case& c : cases) {
        // Filled with ones first, so that the 0 expected for no key shows a real write.
        expr_var_put(0, 4, 0xFFFFFFFFu);
        hot_key_to_vars(c.key);
        EXPECT_EQ(var(0), c.v0) << std::hex << c.key;
    }
    // A key empties the buffer; no key leaves it.
    send({0x1E, 0x9E});
    hot_key_to_vars(0);
    EXPECT_EQ(pc::bios_key_count(), 1);
    hot_key_to_vars(0x1E61);
    EXPECT_EQ(pc::bios_key_count(), 0);
}

TEST_F(InputTest, F4) {
    // 2: the keys held, Ctrl and left.
    key_hook();
    // Only the press codes are sent, so both keys are still down while the script runs; the
    // releases, each 80h higher, follow after the check.
    send({0x1D, 0x4B});
    ASSERT_TRUE(go("op F4 word 2"));
    EXPECT_EQ(var(0), 0x88);
    send({0x9D, 0xCB});
    EXPECT_EQ(pc::bios_key_count(), 0) << "the buffer emptied";
    // 1: one poll, Escape passed on as 4200h.
    send({0x01, 0x81});
    ASSERT_TRUE(go("op F4 word 1"));
    EXPECT_EQ(var(0), 0x4200);
    // 0: the wait, Escape giving 27.
    send({0x01, 0x81});
    ASSERT_TRUE(go("op F4 word 0"));
    EXPECT_EQ(var(0), 27);
    // Other: a wait of m ms.
    tick_start();
    const uint32_t t0 = tick_ms();
    ASSERT_TRUE(go("op F4 word 30"));
    EXPECT_GE(tick_ms() - t0, 30u);
    EXPECT_LT(tick_ms() - t0, 40u);
    tick_stop();
}

TEST_F(InputTest, MouseVariablesInScriptUnits) {
    ASSERT_TRUE(go("", "vars=40 elem=2 level=3"));
    hot_mouse_x = 101;
    hot_mouse_y = 60;
    hot_mouse_buttons = 2;
    hot_mouse_to_vars();
    EXPECT_EQ(var(2), 50);
    EXPECT_EQ(var(3), 30);
    EXPECT_EQ(var(4), 2);
    // Without level=3 the same 101 that gave 50 (101 / 2, rounded down) is stored unhalved.
    ASSERT_TRUE(go(""));
    hot_mouse_to_vars();
    EXPECT_EQ(var(2), 101) << "mode 2: screen units";
}

}  // namespace
