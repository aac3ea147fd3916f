// go's hardware test in-process: a machine short of 400 KB, without a
// mouse driver or with fewer than 256 colours gets the four lines on the
// cleared text screen and nothing else; 400 KB passes on to the show
// (whose archive this drive lacks: the loader's fatal error).
#include "orv/present/go.h"
#include "orvlib/gx/tests/gx_disk_fixture.h"

namespace {

class GoRequirements : public gxtest::GxDiskFixture {};

TEST_F(GoRequirements, FourLinesOrTheShow) {
    struct Case {
        const char* label;
        int16_t colours, mouse, kb;
        bool lines;
    } cases[] = {
        {"399 KB", 256, 1, 399, true},
        {"16 colours", 16, 1, 640, true},
        {"no mouse driver", 256, 0, 640, true},
        {"400 KB", 256, 1, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (uint32_t i = 0; i < 80 * 25; ++i) pc::pokeb(0xB8000u + i * 2, 'x');
        lib_config.colour_count = c.colours;
        lib_config.has_mouse_driver = c.mouse;
        lib_config.memory_kb = c.kb;
        const libtest::Outcome o = libtest::Disk::run([] { EXPECT_EQ(go_run(), 0); });
        if (c.lines) {
            EXPECT_FALSE(o.fatal()) << o.text;
            EXPECT_EQ(row(0), "Pour utiliser ce programme, il vous faut");
            EXPECT_EQ(row(1), "  --> Une carte VGA");
            EXPECT_EQ(row(2), "  --> Une souris Microsoft ou compatible");
            EXPECT_EQ(row(3), "  --> 640 kO de RAM");
            EXPECT_EQ(row(4), "");
            EXPECT_EQ(row(24), "");
        } else {
            EXPECT_EQ(o.code, -1);
            EXPECT_EQ(o.text, "PRESENT.STK");
            EXPECT_EQ(row(0), std::string(80, 'x'));
        }
    }
}

}  // namespace
