// The film test program under pcrun: a film of 120 frames made by our
// film writer is played whole, then streamed along a path; the script
// takes a screenshot once both are over (the program marks the corner)
// and presses a key. Two runs give the same frame log, every frame of
// both films is in it, the run takes far less host time than the films
// take on the machine, and the screenshot is the expected one (after a
// change, run this test, look at the PNG it names and copy the values it
// prints).
//
// The program runs with DEBUG, so that the DOS clock paces the frames:
// with the real-time clock the frame wait reads the clock chip through
// its ports some ten thousand times a frame, as the library's timer does,
// and that host time is the timer's, not the film's. A sound word keeps
// the set-up question away.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/orv/orv_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pc_test::read_file;

constexpr const char* kFilmPngHash = "dc7bf562bb067062";
constexpr const char* kFilmFrameHash = "5229f99405490ca1";

constexpr uint16_t kFrames = 120;
constexpr double kFps = 2;  // the program's rate

struct Frame {
    uint64_t time_ps;
    std::string hash;
};

std::vector<Frame> frames_of(const std::string& log) {
    std::vector<Frame> v;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        unsigned n = 0;
        unsigned long long t = 0;
        char size[32], hash[32];
        if (sscanf(line.c_str(), "%u %llu %31s %31s", &n, &t, size, hash) == 4) v.push_back({t, hash});
    }
    return v;
}

class GxFilm : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvlib_film.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string c = dir_ + "/c";
        fs::create_directories(c);
        std::string error;
        ASSERT_TRUE(tools::write_link_file(c + "/GXFILM.EXE", "gxtest_film", &error)) << error;
        const tools::Bytes film = tools::build_cnd(100, 50, tools::sample_film_palette(),
                                                   tools::sample_film_frames(100, 50, kFrames));
        // Streamed, the film reads several blocks of 16 KB.
        ASSERT_GT(film.size(), 3u * 16384u);
        ASSERT_TRUE(tools::write_file(c + "/FILM.CND", film));
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    // One run in dir/name; its host time in seconds.
    double run(const std::string& name) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + name;
        fs::create_directories(files.dir);
        // The films are over well before 300 s; the mark says so.
        files.script = "wait 300s\nwait pixel 0 0 64 timeout 1s\nscreenshot film\npress Esc\n";
        files.screenshots = true;
        const auto t0 = std::chrono::steady_clock::now();
        pc_test::PcrunRun r = pc_test::run_pcrun(
            {"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\", "--frame-log",
             files.dir + "/frames.log", "--run-bound", "400000", "GXFILM.EXE", "DEBUG", "sound"},
            files);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.status, 0) << r.out;
        return took;
    }
    std::string dir_;
};

TEST_F(GxFilm, AFilmOfTheWriterPlaysTheSameOnEveryRunAndFast) {
    // The faster of two equal runs: a busy host slows one now and then.
    const double host_s = std::min(run("one"), run("two"));
    const std::string log = read_file(dir_ + "/one/frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(read_file(dir_ + "/two/frames.log"), log);
    const std::vector<Frame> frames = frames_of(log);
    ASSERT_FALSE(frames.empty());
    // Each film frame is a picture of its own: both films' frames are in
    // the log, from the first picture after the cleared screen to the
    // last change.
    std::set<std::string> pictures;
    uint64_t first_ps = 0, last_ps = 0;
    for (const Frame& f : frames) {
        if (!pictures.empty() && !pictures.count(f.hash)) {
            if (!first_ps) first_ps = f.time_ps;
            last_ps = f.time_ps;
        }
        pictures.insert(f.hash);
    }
    EXPECT_GE(pictures.size(), 2u * kFrames);
    // The two films last at least 2 x 120 / 2 = 120 s of the machine's
    // time; the whole run (two programs' start, the films, the wait)
    // takes a hundredth of that at most.
    const double film_s = double(last_ps - first_ps) / 1e12;
    EXPECT_GE(film_s, 2 * (kFrames - 1) / kFps);
    EXPECT_LT(host_s * 100, film_s) << host_s << " s of host time";
    EXPECT_EQ(frames.back().hash, kFilmFrameHash);
    const std::string png = read_file(dir_ + "/one/shots/film.png");
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(pc_test::png_hash(png), kFilmPngHash) << dir_ + "/one/shots/film.png";
    EXPECT_EQ(read_file(dir_ + "/two/shots/film.png"), png);
}

}  // namespace
