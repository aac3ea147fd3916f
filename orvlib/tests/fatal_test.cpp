// The fatal road: exit statuses and the error screen of each code, the
// error-text file, nesting, the leak checks of gxclose, the handlers of
// divide error, Print Screen and Ctrl-Break, the heap texts, the key wait,
// and a shutdown before start-up.
// Each fatal case runs in a child process; the machine image is shared, so
// the screen it showed while it waited for TAB is read back here.
#include "lib_fixture.h"

#include "pc/dos/dos.h"
#include "pc/io/script.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using libtest::LibFixture;

class LibFatal : public LibFixture {
protected:
    void SetUp() override {
        LibFixture::SetUp();
        char tmpl[] = "/tmp/orvlib_fatal.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c/UTILS");
        pc::dos::DriveConfig c;
        c.folder = dir_ + "/c";
        std::string error;
        ASSERT_TRUE(pc::dos::mount('C', c, &error)) << error;
        libtest::screen_file = dir_ + "/screen.txt";
    }
    void TearDown() override {
        sys_fatal_nesting = 0;
        LibFixture::TearDown();
        fs::remove_all(dir_);
    }
    void error_file(const std::string& bytes) {
        std::ofstream(dir_ + "/c/UTILS/SYSTEM.000", std::ios::binary) << bytes;
    }
    // The rows of the screen the fatal error showed (trailing blanks cut).
    std::vector<std::string> screen() {
        std::ifstream in(libtest::screen_file);
        std::vector<std::string> rows;
        std::string l;
        while (rows.size() < 25 && std::getline(in, l))
            rows.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
        fs::remove(libtest::screen_file);
        return rows;
    }
    // Runs f in a child with TAB held, so that the error screen ends.
    int fatal(const std::function<void()>& f) {
        return exit_status([&] {
            if (!kbd_installed) kbd_install();
            key_down(0x0F);
            f();
        });
    }
    std::string dir_;
};

const char* kTab = "Appuyez sur TAB pour sortir de l\xC3\xA0";  // UTF-8 of the capture

TEST_F(LibFatal, EachCodeExitsWithItsLowByteAndShowsItsScreen) {
    struct Case {
        const char* label;
        std::function<void()> raise;
        int status;
        const char* banner;
        const char* message;
    } cases[] = {
        {"print screen", [] { System_Err(0, nullptr); }, 0, "--->>>    System_Err(0)    <<---", ""},
        {"file", [] { System_Err(-1, "%s", "DISK%d.STK"); }, 255,
         "--->>>    System_Err(-1)    <<---", "DISK%d.STK"},
        {"request", [] { mem_init(512); mem_alloc(600000); }, 251,
         "--->>>    System_Err(-5)    <<---", "Ram:0"},
        {"exhausted", [] {
             mem_init(512);
             mem_alloc(500000);
             mem_alloc(100000);
         }, 250, "--->>>    System_Err(-6)    <<---", nullptr},
        {"palette", [] { System_Err(-9, "%s", "SAT1.PAL"); }, 247,
         "--->>>    System_Err(-9)    <<---", "SAT1.PAL"},
        {"scene", [] { System_Err(2, "Obj Error %d", 12); }, 2,
         "--->>>    System_Err(2)    <<---", "Obj Error 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fatal(c.raise), c.status);
        auto rows = screen();
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[1], c.banner);
        EXPECT_EQ(rows[2], kTab);
        if (c.message) {
            EXPECT_EQ(rows[3], c.message);
        }
    }
    // The exhausted main heap names the request and its end marker.
    EXPECT_EQ(fatal([] {
                  mem_init(512);
                  mem_alloc(500000);
                  mem_alloc(100000);
              }),
              250);
    auto rows = screen();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[3].substr(0, 20), "Ram:0 Size=00100000 ");
    EXPECT_EQ(rows[3].size(), 29u) << rows[3];  // "SSSS:OOOO"
    EXPECT_EQ(rows[3][24], ':');
}

TEST_F(LibFatal, ErrorTextFileLines) {
    error_file("-002 main heap leak\r\n 002 two\r\nX003 three\r\n 009 last line");
    struct Case {
        int16_t code;
        const char* line;
    } cases[] = {
        {-2, "-002 main heap leak"}, {2, " 002 two"}, {3, "X003 three"}, {9, ""}, {4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(fatal([&] { System_Err(c.code, "msg"); }), uint8_t(c.code));
        auto rows = screen();
        ASSERT_GE(rows.size(), 5u);
        EXPECT_EQ(rows[3], "msg");
        EXPECT_EQ(rows[4], c.line);
    }
    // A line longer than the buffer is cut, not overrun, and the next
    // line is still found.
    error_file(" 001 " + std::string(300, 'L') + "\r\n 005 five\r\n");
    EXPECT_EQ(fatal([] { System_Err(5, nullptr); }), 5);
    EXPECT_EQ(screen()[3], " 005 five");
}

TEST_F(LibFatal, SecondFatalErrorReturnsAtOnce) {
    sys_fatal_nesting = 1;
    pc::pokeb(0xB8000 + 160, 'Q');
    System_Err(-3, "Restant : %d", 1);
    EXPECT_EQ(char(pc::peekb(0xB8000 + 160)), 'Q');
    EXPECT_EQ(libtest::mus_hook_calls, 0);
}

TEST_F(LibFatal, LeakChecksOfGxclose) {
    struct Case {
        const char* label;
        std::function<void()> leak;
        int status;
        const char* banner;
    } cases[] = {
        {"surface", [] { gx_surface_count = 1; }, 253, "--->>>    System_Err(-3)    <<---"},
        {"main heap", [] { mem_alloc(10); }, 254, "--->>>    System_Err(-2)    <<---"},
        {"permanent heap", [] { mem_alloc_perm(10); }, 252, "--->>>    System_Err(-4)    <<---"},
        {"both heaps: main first", [] {
             mem_alloc_perm(10);
             mem_alloc(10);
         }, 254, "--->>>    System_Err(-2)    <<---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fatal([&] {
                      sound_decided();
                      gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
                      key_down(0x0F);  // the table was cleared when its handler came in
                      c.leak();
                      gxclose();
                  }),
                  c.status);
        auto rows = screen();
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[1], c.banner);
        EXPECT_EQ(rows[3], "Restant : 1");
    }
    // Everything freed: gxclose returns and the program goes on.
    EXPECT_EQ(exit_status([] {
                  sound_decided();
                  gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
                  mem_mark();
                  mem_alloc(100);
                  mem_alloc_perm(100);
                  mem_release();
                  gxclose();
              }),
              -1);
}

TEST_F(LibFatal, DivideErrorPrintsAndEndsWith249) {
    EXPECT_EQ(fatal([] {
                  sound_decided();
                  gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
                  key_down(0x0F);
                  pc::Regs r;
                  pc::int86(0, r);
              }),
              249);
    auto rows = screen();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Divide Error !!! Tout kaput !!");
    EXPECT_EQ(rows[2], "--->>>    System_Err(-7)    <<---");
}

TEST_F(LibFatal, PrintScreenInDeveloperModeEndsWith0) {
    pc::FarPtr prtsc = pc::get_vector(5);
    EXPECT_EQ(fatal([] {
                  char a0[] = "C:\\LIBTEST.EXE", a1[] = "break";
                  char* argv[] = {a0, a1, nullptr};
                  char* out[33];
                  lib_parse_args(2, argv, out);
                  pc::Regs r;
                  pc::int86(5, r);
              }),
              0);
    // The child put the system's own Print Screen back before it ended.
    EXPECT_EQ(pc::get_vector(5), prtsc);
}

TEST_F(LibFatal, CtrlBreakNeverEndsTheProgramWhileTheLibraryRuns) {
    // Ctrl-Break as the keyboard sends it (Ctrl, then the Pause key's
    // E0h-prefixed code), then a DOS call that looks for a break: with
    // DOS's own handlers the program ends there; with the library's it
    // goes on, and after gxclose DOS's road is back.
    struct Case {
        const char* label;
        bool library;
        int status;  // -1: the program went on
    } cases[] = {
        {"between gx_init and gxclose", true, -1},
        {"without the library's handler", false, 0},  // DOS ends it (code 0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool library = c.library;
        EXPECT_EQ(exit_status([library] {
                      if (library) {
                          sound_decided();
                          gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
                      }
                      pc::sti();
                      const uint8_t down[] = {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D};
                      pc::kbc_send(down, sizeof down);
                      while (pc::kbc_pending()) pc::idle();
                      pc::idle();
                      pc::dos::console_out('.');
                      pc::Regs r;
                      r.ah = 0x0B;  // the input status: DOS checks for a break
                      pc::int86(0x21, r);
                      if (library) gxclose();
                  }),
                  c.status);
    }
}

TEST_F(LibFatal, HeapTextsOfTheFullHeaps) {
    // The arena as mem_init leaves it, and the permanent heap's end marker,
    // as the figures a fatal error names.
    mem_init(512);
    lib_config.lib_flags = LIB_RETURN_FAILURES;
    ASSERT_NE(mem_alloc(500000), nullptr);
    ASSERT_EQ(mem_alloc_in(100000, 1), nullptr);
    int32_t last_span = mem_largest_free_main() + 4;
    uint32_t end = mem_heaps[1].head;
    while (mem_header(end) != 0) end = mem_header(end) & kMemNextMask;
    pc::FarPtr marker = pc::FarPtr::normalised(end);
    lib_config.lib_flags = 0;
    mem_heaps[0].count = mem_heaps[1].count = 0;
    mem_done();
    char mmax[64];
    std::snprintf(mmax, sizeof mmax, "Ram:1 MMax2=%08d Size=00100000 %04X:%04X", int(last_span), marker.seg,
                  marker.off);
    struct Case {
        const char* label;
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {"the permanent heap cannot grow", [] {
             mem_init(512);
             mem_alloc(500000);
             mem_alloc_in(100000, 1);
         }, mmax},
        {"no room for the permanent block anywhere", [] {
             mem_init(512);
             mem_alloc(500000);
             mem_alloc_perm(100000);
         }, "Ram toute pleine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(fatal(c.raise), 250);
        auto rows = screen();
        ASSERT_GE(rows.size(), 4u);
        EXPECT_EQ(rows[1], "--->>>    System_Err(-6)    <<---");
        EXPECT_EQ(rows[3], c.text);
    }
    EXPECT_EQ(marker.off < 16 && marker.seg > 0x0100 && marker.seg < 0xA000, true) << mmax;
}

TEST_F(LibFatal, WaitKeyGivesTheCharacterAndStirsTheGeneratorWhileItWaits) {
    struct Case {
        const char* label;
        const char* script;
        int16_t key;
        bool stirred;
    } cases[] = {
        {"a key already there", "type \"x\"\n", 'x', false},
        {"a key after a while", "wait 300ms\ntype \"A\"\n", 'A', true},
        {"a key without a character", "wait 100ms\npress F1\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reboot("at386");
        std::string error;
        ASSERT_TRUE(pc::script_start(c.script, "keys", &error)) << error;
        pc::sti();
        if (!c.stirred) {
            while (!pc::script_ended()) pc::idle();
            for (int i = 0; i < 10; ++i) pc::idle();
        }
        sys_random_seed(77);
        EXPECT_EQ(sys_wait_key(), c.key);
        EXPECT_EQ(sys_random_state() != 77u, c.stirred);
        pc::Regs r;
        r.ah = 1;
        pc::int86(0x16, r);
        EXPECT_TRUE(r.zf()) << "the key was taken";
    }
}

TEST_F(LibFatal, ShutdownBeforeStartUpPutsBackNoVectorItNeverSaved) {
    pc::FarPtr v0 = pc::get_vector(0), v1b = pc::get_vector(0x1B), v9 = pc::get_vector(9);
    gxclose();
    EXPECT_EQ(pc::get_vector(0), v0);
    EXPECT_EQ(pc::get_vector(0x1B), v1b);
    EXPECT_EQ(pc::get_vector(9), v9);
    EXPECT_FALSE(v0.is_null());
}

}  // namespace
