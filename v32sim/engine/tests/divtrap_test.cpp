// The divide trap: the quotients of the four division helpers (the
// dividend halved until the quotient fits, zero divisors defined), the
// handler in the vector table, and vector 0 given back.
#include "engine_fixture.h"

#include <climits>

namespace {

using v32test::EngineTest;

// Kept apart from DivTrapHelpers because its tests need the booted machine and its vector table;
// the helpers are plain arithmetic and run as TEST without a fixture.
class DivTrap : public EngineTest {};

// The dividend is halved until the quotient fits. 70,000 / 1 goes 70,000, 35,000, 17,500, the
// first value not above 32,767. INT32_MIN / -1 needs 17 halvings: 2^31 / 2^17 = 16,384, since 2^15
// is still one too large for int16_t.
TEST(DivTrapHelpers, QuotientsOfTheHalvedDividend) {
    struct Wide {
        const char* label;
        int32_t dividend;
        int16_t divisor;
        int16_t quotient;
    } signed_cases[] = {
        {"fits at once", 1000, 7, 142},
        {"negative, truncated toward 0", -1000, 7, -142},
        {"70,000 / 1 after two halvings", 70000, 1, 17500},
        {"-70,000 / 1", -70000, 1, -17500},
        {"65,536 / 2: 32,768 does not fit signed", 65536, 2, 16384},
        {"-32,768 fits", -32768, 1, -32768},
        {"the largest dividend", INT32_MAX, 1, 32767},
        {"the smallest by -1", INT32_MIN, -1, 16384},
        {"a negative divisor", 70000, -1, -17500},
        {"x / 0: saturated", 5, 0, 32767},
        {"-x / 0: saturated negative", -5, 0, -32768},
        {"0 / 0", 0, 0, 0},
    };
    for (const Wide& c : signed_cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(divtrap_idiv(c.dividend, c.divisor), c.quotient);
    }

    struct UWide {
        const char* label;
        uint32_t dividend;
        uint16_t divisor;
        uint16_t quotient;
    } unsigned_cases[] = {
        {"65,536 / 2 fits unsigned", 65536, 2, 32768},
        {"70,000 / 1 after one halving", 70000, 1, 35000},
        {"the largest quotient", 65535u * 3u, 3, 65535},
        {"the sign bit never halves away", 0x80000000u, 1, 0xFFFF},
        {"x / 0", 5, 0, 0xFFFF},
        {"0 / 0", 0, 0, 0},
    };
    // The unsigned limit is 65,535, so 35,000 is accepted one halving earlier than in the signed
    // table, and 65,535 * 3 / 3 fits at once.
    for (const UWide& c : unsigned_cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(divtrap_div(c.dividend, c.divisor), c.quotient);
    }

    struct Byte {
        const char* label;
        int16_t dividend;
        int8_t divisor;
        int8_t quotient;
    } byte_cases[] = {
        {"fits", 100, 3, 33},
        {"300 / 1 after two halvings", 300, 1, 75},
        {"-300 / 1", -300, 1, -75},
        {"256 / 2: 128 does not fit signed", 256, 2, 64},
        {"x / 0", 5, 0, 127},
        {"-x / 0", -5, 0, -128},
        {"0 / 0", 0, 0, 0},
    };
    // The same rule with a signed byte quotient: 300 goes to 150 and then 75, as 127 is the limit,
    // and 256 / 2 = 128 misses it by one and becomes 64.
    for (const Byte& c : byte_cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(divtrap_idiv8(c.dividend, c.divisor), c.quotient);
    }

    struct UByte {
        const char* label;
        uint16_t dividend;
        uint8_t divisor;
        uint8_t quotient;
    } ubyte_cases[] = {
        {"256 / 2 fits unsigned", 256, 2, 128},
        {"300 / 1 after one halving", 300, 1, 150},
        {"the sign bit never halves away", 0x8000, 1, 0xFF},
        {"x / 0", 5, 0, 0xFF},
        {"0 / 0", 0, 0, 0},
    };
    for (const UByte& c : ubyte_cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(divtrap_div8(c.dividend, c.divisor), c.quotient);
    }
}

TEST_F(DivTrap, TheHandlerHalvesDxAxAndRemoveGivesVector0Back) {
    pc::FarPtr before = pc::get_vector(0);
    divtrap_install();
    EXPECT_EQ(pc::get_vector(0), pc::make_stub(divtrap_handler));
    divtrap_install();  // a second install keeps the first one's vector
    // A save on the second call would put the handler's own address here, and remove would then
    // leave the handler in the table.
    EXPECT_EQ(divtrap_old_vector, before);

    struct Case {
        const char* label;
        uint16_t dx, ax;
        uint16_t dx_after, ax_after;
    } cases[] = {
        {"70,000", 0x0001, 0x1170, 0x0000, 0x88B8},
        {"-70,000", 0xFFFE, 0xEE90, 0xFFFF, 0x7748},
    };
    // Raising vector 0 by hand runs the handler once, so DX:AX is halved once as a signed 32-bit
    // value: 0x00011170 (70,000) becomes 0x000088B8 (35,000), and 0xFFFEEE90 becomes 0xFFFF7748,
    // the sign carried into DX.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        pc::Regs r;
        r.dx = c.dx;
        r.ax = c.ax;
        pc::int86(0x00, r);
        EXPECT_EQ(r.dx, c.dx_after);
        EXPECT_EQ(r.ax, c.ax_after);
    }

    divtrap_remove();
    EXPECT_EQ(pc::get_vector(0), before);
    EXPECT_EQ(divtrap_installed, 0);
    // A second remove leaves alone what was set since.
    pc::set_vector(0, pc::FarPtr(0x1234, 0x5678));
    divtrap_remove();
    EXPECT_EQ(pc::get_vector(0), pc::FarPtr(0x1234, 0x5678));
}

}  // namespace
