// The machine across processes: the image handed on through exec, stale
// handlers reset, images of another layout refused, the watchdog.
#include "pc/core/clock.h"
#include "pc/core/image.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/testing/pcrun_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ProbeRun {
    int status = -1;
    std::string err;  // stdout and stderr
};

// Starts the probe with the machine handed on (or, with fd < 0, on a fresh
// machine of its own) and waits for it.
ProbeRun run_probe(const char* mode, int fd, const char* env = nullptr) {
    pc_test::Start start;
    if (fd >= 0) {
        start.keep_fds = {fd};
        start.env.push_back(std::string(pc::kImageFdVar) + "=" + std::to_string(fd));
    }
    if (env) start.env.push_back(env);
    pc_test::ProcessRun r = pc_test::run_program(PC_PROBE, {mode}, start);
    return {r.status, r.out};
}

class Exec : public ::testing::Test {
protected:
    void SetUp() override {
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
    }
    void TearDown() override { pc::shutdown(); }
};

TEST_F(Exec, ValueWrittenBeforeAnExecIsFoundAfterItAndStaleVectorsAreReset) {
    pc::pokew(0x4F0, 0xBEEF);
    // The harness's own handler on 60h is stale for the probe too; leave
    // the vector as the BIOS set it so the probe's hook is the one reset.
    ProbeRun r = run_probe("marker", pc::image().fd());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pc::peekw(0x4F2), 0xBEF0) << "the first program saw the harness's word";
    EXPECT_EQ(pc::peekw(0x4F4), 1) << "one vector pointed at the ended program";
    EXPECT_EQ(pc::peekw(0x4F6), 1) << "and it is back to the BIOS's value";
    EXPECT_NE(r.err.find("vector 60h"), std::string::npos) << r.err;
    EXPECT_GE(pc::generation(), 4u) << "two programs attached after the harness";
}

TEST_F(Exec, ImageOfAnotherVersionOrSizeIsRefused) {
    struct Case {
        const char* label;
        void (*spoil)(int fd);
        const char* message;
    };
    const Case cases[] = {
        {"another version",
         [](int fd) {
             uint32_t v = pc::kImageVersion + 1;
             ASSERT_EQ(pwrite(fd, &v, 4, offsetof(pc::ImageHeader, version)), 4);
         },
         "version"},
        {"another size",
         [](int fd) {
             struct stat st {};
             fstat(fd, &st);
             ASSERT_EQ(ftruncate(fd, st.st_size + 4096), 0);
         },
         "size"},
        {"not an image",
         [](int fd) { ASSERT_EQ(pwrite(fd, "NOTANIMG", 8, 0), 8); },
         "not a machine image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        pc::BootOptions o;
        o.watchdog_ms = 0;
        std::string error;
        ASSERT_TRUE(pc::boot(o, &error)) << error;
        int fd = dup(pc::image().fd());
        c.spoil(fd);
        // In this process the attach is refused with its message...
        int fd2 = dup(fd);
        EXPECT_FALSE(pc::attach(fd2, o, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        close(fd2);
        // ...and a program handed the image stops with status 98.
        ProbeRun r = run_probe("stale", fd);
        EXPECT_EQ(r.status, pc::kStatusMachineError);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        close(fd);
        ASSERT_TRUE(pc::boot(o, &error)) << error;
    }
}

TEST_F(Exec, AdapterRegistersDacAndVideoMemorySurviveAnExec) {
    pc::pokew(0x4F8, 0);
    ProbeRun r = run_probe("video", pc::image().fd());
    ASSERT_EQ(r.status, 0) << r.err;
    uint16_t found = pc::peekw(0x4F8);
    EXPECT_TRUE(found & 1) << "the video mode";
    EXPECT_TRUE(found & 2) << "the DAC entry";
    EXPECT_TRUE(found & 4) << "the pixel in plane 2";
    EXPECT_TRUE(found & 8) << "the CRTC start address";
}

TEST(Watchdog, LoopWithoutSafePointIsStoppedWithItsMessage) {
    ProbeRun r = run_probe("spin", -1, "PC_WATCHDOG_MS=300");
    EXPECT_EQ(r.status, pc::kStatusWatchdog);
    EXPECT_NE(r.err.find("watchdog"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pc_probe"), std::string::npos) << r.err;
}

// Stopping the watchdog (at every exit and exec) wakes it at once, at any
// point of its wait, whatever its limit.
TEST(Watchdog, StoppingItNeverWaitsForItsNextLook) {
    struct Case {
        uint32_t limit_ms;
        int after_ms;  // how long it ran before the stop
    };
    const Case cases[] = {{10000, 0}, {10000, 30}, {10000, 110}, {500, 7}, {500, 15}};
    for (const Case& c : cases) {
        pc::start_watchdog(c.limit_ms, "watchdog_test");
        std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
        auto t0 = std::chrono::steady_clock::now();
        pc::stop_watchdog();
        auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_LT(took, std::chrono::milliseconds(15)) << c.limit_ms << " ms limit, stopped after " << c.after_ms << " ms";
    }
}

TEST(Start, BadDescriptorWordIsAClearError) {
    ProbeRun r = run_probe("stale", -1, "PC_IMAGE_FD=banana");
    EXPECT_EQ(r.status, pc::kStatusMachineError);
    EXPECT_NE(r.err.find("PC_IMAGE_FD"), std::string::npos) << r.err;
}

} // namespace
