// System_Err in its plain form: the console line, SYSTEM.ERR with the
// formatted message (cut at 255 characters), the exit status of the code's
// low byte, the running flag that makes a nested call return, and the
// divide-error road.
#include "base_fixture.h"

#include "scriptplay/base/numbers.h"

namespace {

using sptest::BaseFixture;

using FatalTest = BaseFixture;

// Runs as the shutdown hook inside a System_Err that is already under way. If this call were not
// refused, the case would exit with 253 and leave this text in SYSTEM.ERR, instead of the outer
// call's 248 and its own text.
void nested_report() { System_Err(-3, "Bmp Restant : %d", 2); }

TEST_F(FatalTest, ThePlainForm) {
    struct Case {
        const char* label;
        std::function<void()> run;
        int status;
        std::string file;
        std::string screen;
    };
    // The case captures this string by reference, so it has to outlive the loop that runs the
    // cases.
    const std::string long_text(300, 'x');
    const Case cases[] = {
        {"a code without a message", [] { System_Err(-7, nullptr); }, 249, "<none>", "Unknow error -7"},
        {"a formatted message", [] { System_Err(100, "Image innaccessible IMD %d", 12); }, 100,
         "System_Err 100 : Image innaccessible IMD 12", "Unknow error 100"},
        {"the code's low byte", [] { System_Err(-300, "Erreur Transfert %d", 3); }, 212,
         "System_Err -300 : Erreur Transfert 3", "Unknow error -300"},
        {"a message cut at 255 characters", [&] { System_Err(-1, "%s", long_text.c_str()); }, 255,
         "System_Err -1 : " + std::string(255, 'x'), "Unknow error -1"},
        {"a nested call returns at once", [] {
             boot_shutdown_hook = nested_report;
             System_Err(-8, "Open Restant : %d", 1);
         }, 248, "System_Err -8 : Open Restant : 1", "Unknow error -8"},
        {"the divide-error road", [] { sys_divide_error(); }, 249, "<none>", "Unknow error -7"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        std::filesystem::remove(root / "SYSTEM.ERR", ec);
        EXPECT_EQ(exit_status(c.run), c.status) << c.label;
        EXPECT_EQ(host("SYSTEM.ERR"), c.file) << c.label;
        EXPECT_EQ(child_row0(), c.screen) << c.label;
    }
    // Once running, a call returns.
    sys_err_running = 1;
    System_Err(-5, "never");
    EXPECT_EQ(host("SYSTEM.ERR"), "<none>");
    sys_err_running = 0;
}

TEST(NumRandom, RangeAndTheRunTimeSequence) {
    num_srand(1);
    int16_t first = num_rand();
    num_srand(1);
    EXPECT_EQ(num_rand(), first) << "a seed gives its sequence";
    num_srand(0x1234);
    for (int i = 0; i < 2000; ++i) {
        // The limit is exclusive: 7 gives 0 to 6, and 1 can only give 0.
        int32_t r = num_random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        ASSERT_EQ(num_random(1), 0);
        int16_t raw = num_rand();
        ASSERT_GE(raw, 0);
    }
    EXPECT_EQ(num_random(0), 0);
}

} // namespace
