// The film test program under pcrun, headless: an IMD film with its
// palette in code 19, a library film and an IMD film through its work
// surface in code 20, and a scroll over a 640-wide screen with a 40-row
// split ending with a page hold and flip. The screenshots are the
// expected pictures (looked at once: run with SPTEST_KEEP_FILM set to
// keep them as /tmp/sp_film_NAME.png), and the frame hash logs are the
// same on two runs. In code 20 the scene's cursor sheet, made again by
// the mode operation, shows a few stray pixels at the mouse's place; with
// the split, the window shows the screen record's 40 rows below rows of
// the upper copy, as the split surfaces are laid out.
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/link_file.h"
#include "tools/scriptplay/gdr_writer.h"
#include "tools/scriptplay/ltk_writer.h"
#include "tools/scriptplay/tot_assembler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using pc_test::png_hash;
using pc_test::read_file;

struct Script {
    const char* name;
    const char* body;
    const char* size;      // in the frame log
    const char* png_hash;
};

const Script kScripts[] = {
    {"F19",
     "xop 131 \"FILM\" ; 80 ; 50 ; 0 ; -1 ; 0 ; 3 ; -1 ; -1\n",
     " 320x200 ", "c5e5291039275a22"},
    {"F20",
     "xop 128 20 -1 ; -1\n"
     "xop 133 \"LIB\"\n"
     "xop 131 \"CAT\" ; 10 ; 10 ; 0 ; -1 ; 0 ; 3 ; -1 ; -1\n"
     "xop 131 \"FILM\" ; 140 ; 90 ; 0 ; -1 ; 0 ; 0 ; -1 ; -1\n"
     "xop 134\n",
     " 320x200 ", "f3e8849146d308c8"},
    {"SCROLL",
     "xop 128 10260 640 ; 200\n"
     "op D3 word 20 ; 0 ; 0 ; 640 ; 160 ; 1\n"
     "op D3 word 20 ; 300 ; 20 ; 40 ; 100 ; 200\n"
     "op D3 word 20 ; 600 ; 60 ; 30 ; 30 ; 100\n"
     "op D3 word 20 ; 0 ; 160 ; 320 ; 40 ; 50\n"
     "xop 131 \"FILM\" ; 400 ; 30 ; 0 ; -1 ; 0 ; 3 ; -1 ; -1\n"
     "xop 129 0 ; 0 ; 300 ; 0 ; 40 ; 0\n"
     "xop 135\n"
     "xop 136\n",
     " 320x200 ", "705448e568653e1c"},
};

class FilmRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sptest_film.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ + "/c");
        std::string error;
        ASSERT_TRUE(tools::write_link_file(dir_ + "/c/FILM.EXE", "sptest_film", &error)) << error;
        ASSERT_TRUE(tools::write_gdr_files(dir_ + "/c"));
        for (const Script& s : kScripts) {
            tools::TotFiles f;
            const std::string src = std::string("name ") + s.name + "\nheader vars=100\nmain start\nstart:\nblock {\n" +
                                    s.body + "}\n";
            ASSERT_TRUE(tools::assemble_tot(src, &f, &error)) << error;
            ASSERT_TRUE(tools::write_file(dir_ + "/c/" + s.name + ".TOT", f.tot));
        }
        ASSERT_TRUE(tools::write_file(dir_ + "/c/FILM.IMD",
                                      tools::write_imd(tools::imd_test_spec(3, 0, 0, 160, 100, 6, tools::ImdPacking::standard,
                                                                            true, false, false))));
        tools::ImdSpec cat = tools::imd_test_spec(3, 0, 0, 64, 40, 4, tools::ImdPacking::long_match, true, false, false);
        for (size_t i = 1; i < cat.frames.size(); ++i) cat.frames[i].erase(cat.frames[i].begin());
        cat.rects.erase(cat.rects.begin());
        const tools::LtkFiles lib = tools::write_ltk({{"CAT", cat}});
        ASSERT_TRUE(tools::write_file(dir_ + "/c/LIB.LTK", lib.ltk));
        ASSERT_TRUE(tools::write_file(dir_ + "/c/LIB.ITK", lib.itk));
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& run_name, const std::string& script) {
        pc_test::PcrunFiles files;
        files.dir = dir_ + "/" + run_name;
        fs::create_directories(files.dir);
        files.script = "wait 3s\nscreenshot film\npress Space\n";
        files.screenshots = true;
        pc_test::PcrunRun r = pc_test::run_pcrun({"--headless", "--drive", "C=" + dir_ + "/c", "--cwd", "C:\\",
                                                  "--frame-log", files.dir + "/frames.log", "--run-bound", "8000",
                                                  "FILM.EXE", script},
                                                 files);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.status;
    }
    std::string dir_;
};

TEST_F(FilmRun, FilmsAScrollWithASplitAndAPageFlip) {
    for (const Script& s : kScripts) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(run(std::string("one") + s.name, s.name), 0);
        ASSERT_EQ(run(std::string("two") + s.name, s.name), 0);
        const std::string png = read_file(dir_ + "/one" + s.name + "/shots/film.png");
        ASSERT_FALSE(png.empty());
        if (getenv("SPTEST_KEEP_FILM"))
            fs::copy_file(dir_ + "/one" + s.name + "/shots/film.png", std::string("/tmp/sp_film_") + s.name + ".png",
                          fs::copy_options::overwrite_existing);
        EXPECT_EQ(png_hash(png), s.png_hash);
        EXPECT_EQ(read_file(dir_ + "/two" + s.name + "/shots/film.png"), png);
        const std::string log = read_file(dir_ + "/one" + s.name + "/frames.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(read_file(dir_ + "/two" + s.name + "/frames.log"), log);
        EXPECT_NE(log.find(s.size), std::string::npos);
    }
}

}  // namespace
