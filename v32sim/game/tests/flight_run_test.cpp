// The flight test program under pcrun: the build's MODEL.DAT, vmcode.ovl
// and the 6x8 start-up font on drive C:; the script takes a screenshot
// and presses Esc. The picture is the expected one, and the picture and
// the frame log FLIGHT.LOG are the same on two runs.
#include "tools/v32sim/font_writer.h"
#include "v32sim/game/tests/run_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// FNV-1a (64 bits) of the screenshot's PNG file. It changes with the
// aircraft, the flight model, the script or the drawing: look at the kept
// screenshot the failure names, then copy the value it prints.
constexpr const char* kFlightPngHash = "f83f329ebf3309bc";

class V32Flight : public ProgramRun {
protected:
    void SetUp() override {
        lay_out_disc("V32FLITE.EXE", "v32test_flight");
        fs::copy_file(V32_VMCODE, c() + "/vmcode.ovl");
        fs::copy_file(V32_MODEL, c() + "/MODEL.DAT");
        for (const auto& [name, bytes] : tools::start_up_fonts())
            if (name == "6x8.fnt") {
                ASSERT_TRUE(tools::write_file(c() + "/" + name, bytes));
            }
    }
    static Options flight() {
        Options o;
        o.bound = "5000";
        o.frame_log = false;
        return o;
    }
    pc_test::PcrunRun run(const std::string& name) {
        pc_test::PcrunRun r = run_program(name, "wait 500ms\nscreenshot flight\npress Esc\n", flight());
        fs::copy_file(c() + "/FLIGHT.LOG", dir_ + "/" + name + "/FLIGHT.LOG", fs::copy_options::overwrite_existing);
        return r;
    }
};

TEST_F(V32Flight, TheFlightsAreDrawnAndLoggedTheSameOnEveryRun) {
    const pc_test::PcrunRun one = run("one");
    ASSERT_EQ(one.status, 0) << one.out;
    const pc_test::PcrunRun two = run("two");
    ASSERT_EQ(two.status, 0) << two.out;
    const std::string png = pc_test::read_file(dir_ + "/one/shots/flight.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kFlightPngHash) << "the picture: " << dir_ << "/one/shots/flight.png";
    EXPECT_EQ(pc_test::read_file(dir_ + "/two/shots/flight.png"), png);

    const std::string log = pc_test::read_file(dir_ + "/one/FLIGHT.LOG");
    EXPECT_EQ(pc_test::read_file(dir_ + "/two/FLIGHT.LOG"), log);
    // Both runs, every phase of the script, and a clean touchdown: the last
    // line of the healthy run stands still after a landing of severity 0.
    std::istringstream lines(log);
    std::string l, last_healthy;
    int healthy = 0, damaged = 0;
    while (std::getline(lines, l)) {
        if (l.rfind("0 ", 0) == 0) ++healthy, last_healthy = l;
        if (l.rfind("1 ", 0) == 0) ++damaged;
    }
    EXPECT_GT(healthy, 500);
    EXPECT_GT(damaged, 500);
    EXPECT_NE(last_healthy.find(" stopped "), std::string::npos) << last_healthy;
    EXPECT_NE(last_healthy.find(" s0 "), std::string::npos) << last_healthy;
    for (const char* phase : {" roll ", " rotate ", " climb ", " turn ", " stall ", " recover ", " descend ", " flare "})
        EXPECT_NE(log.find(phase), std::string::npos) << phase;
    EXPECT_NE(log.find("st-120,"), std::string::npos) << "the damaged wing's roll pulses";
}

TEST_F(V32Flight, WithoutMODELDATItSaysSoAndEndsWith1) {
    fs::remove(dir_ + "/c/MODEL.DAT");
    Options o = flight();
    o.text_capture = true;
    const pc_test::PcrunRun r = run_program("none", "", o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.screen.find("no MODEL.DAT"), std::string::npos) << r.screen;
}

}  // namespace
