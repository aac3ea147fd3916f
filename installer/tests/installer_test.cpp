// The installer as a person meets it: the real program under pcrun, keys
// from an input script, the text screen read back as the capture gives it,
// the tree left on the hard disk and the exit code. The free-space
// comparison and the free-space query are also tried directly, at byte
// counts the DOS fields cannot produce.
#include "installer/game.h"
#include "pc/dos/dos.h"
#include "pc/core/machine.h"
#include "pc/video/render.h"
#include "pc/io/script.h"
#include "pc/dos/dos_process.h"
#include "pc/testing/pcrun_runner.h"
#include "tools/machine/disc_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// --- The expected screens, painted as a person would describe them ------

// One cell a UTF-8 character, as the capture shows it in code page 850.
struct Screen {
    std::string ch[25][80];
    uint8_t attr[25][80];

    Screen(const char* fill, uint8_t a) {
        for (auto& row : ch)
            for (auto& c : row) c = fill;
        for (auto& row : attr)
            for (auto& c : row) c = a;
    }
    // 0-based cells, as the box routine counts.
    void box(int x, int y, int w, int h) {
        for (int r = y; r <= y + h; ++r)
            for (int c = x; c <= x + w; ++c) put(c, r, " ");
        for (int c = x; c <= x + w; ++c) put(c, y, "═"), put(c, y + h, "═");
        for (int r = y; r <= y + h; ++r) put(x, r, "║"), put(x + w, r, "║");
        put(x, y, "╔"), put(x + w, y, "╗"), put(x, y + h, "╚"), put(x + w, y + h, "╝");
    }
    // 1-based column and row, as the text routines count; UTF-8 text.
    void text(int col, int row, const std::string& s, uint8_t a = 0x1F) {
        int c = col - 1;
        for (size_t i = 0; i < s.size();) {
            size_t n = (uint8_t(s[i]) & 0x80) == 0 ? 1 : (uint8_t(s[i]) & 0xE0) == 0xC0 ? 2 : 3;
            ch[row - 1][c] = s.substr(i, n);
            attr[row - 1][c] = a;
            ++c;
            i += n;
        }
    }
    void put(int c, int r, const char* s) {
        ch[r][c] = s;
        attr[r][c] = 0x1F;
    }
    // Lines 1 to 51 of the capture format.
    std::string capture() const {
        std::string out;
        for (const auto& row : ch) {
            for (const auto& c : row) out += c;
            out += '\n';
        }
        out += '\n';
        char hex[3];
        for (const auto& row : attr) {
            for (uint8_t a : row) {
                snprintf(hex, sizeof hex, "%02X", a);
                out += hex;
            }
            out += '\n';
        }
        return out;
    }
};

Screen menu_screen() {
    Screen s("▒", 0x1F);
    s.box(20, 1, 36, 20);
    s.text(23, 3, "Que voulez-vous installer ?   ");
    const char* items[] = {"[1] V32 Dust Lancer",       "[2] Vermo Vorlan",
                           "[3] Vermo Vorlan Mission Disk", "[4] Orv Vasta",
                           "[5] Démo d'Taruk2",         "[6] Démo de Hollow Hours",
                           "[7] Démo de Murkels III"};
    for (int i = 0; i < 7; ++i) s.text(23, 7 + 2 * i, items[i]);
    s.text(23, 21, "[8] Quitter");
    return s;
}

Screen drive_screen() {
    Screen s("▒", 0x1F);
    s.box(13, 2, 53, 15);
    s.text(18, 4, "Taper la touche correspondant à votre partition");
    for (int i = 0; i < 12; ++i) {
        std::string line = "[" + std::string(1, char('C' + i)) + "]" + std::string(22, ' ') + "[" +
                           std::string(1, char('O' + i)) + "]";
        s.text(26, 6 + i, line);
    }
    return s;
}

// The small window over whatever screen is below.
Screen with_message(Screen s, const std::string& text) {
    s.box(20, 10, 40, 5);
    s.text(23, 13, text);
    return s;
}

// The copy-error window: what failed between its two lines.
Screen with_error(Screen s, const std::string& what) {
    s.box(20, 10, 40, 5);
    s.text(23, 12, "Erreur de copie :");
    s.text(23, 13, what);
    s.text(23, 14, "[ENTER]");
    return s;
}

Screen mission_screen() {
    Screen s(" ", 0x07);
    const char* lines[] = {
        "Pour installer les missions de Vermo Vorlan Taper 'install'",
        "suivi de la lettre de la partition sur laquelle vous avez",
        "installé Vermo Vorlan. Par exemple :",
        "          INSTALL C:",
        "si vous avez préalablement installé Vermo Vorlan sur votre partition C:",
    };
    for (int i = 0; i < 5; ++i) s.text(2, 2 + i, lines[i], 0x07);
    const char* more[] = {
        "Si vous avez transféré vos fichiers de Vermo Vorlan sur un autre",
        "répertoire que : \\PELVAR\\VORLAN, taper entiérement le chemin d'accès",
        "au répertoire aprés la lettre de la partition.",
        "IMPORTANT : laisser un espace entre la lettre de la partition et",
        "le chemin d'accès. par exemple :",
        "          INSTALL D: \\GAMES\\VORLAN",
        "si vous avez transféré Vermo Vorlan dans le répertoire \\GAMES\\VORLAN",
        "de la partition D:",
    };
    for (int i = 0; i < 8; ++i) s.text(2, 11 + i, more[i], 0x07);
    return s;
}

// Lines 1 to 51 of a capture.
std::string cells(const std::string& capture) {
    size_t at = 0;
    for (int i = 0; i < 51 && at != std::string::npos; ++i) at = capture.find('\n', at + (i ? 1 : 0));
    return at == std::string::npos ? capture : capture.substr(0, at + 1);
}

// Line n (from 1) of a capture.
std::string line(const std::string& capture, int n) {
    std::istringstream in(capture);
    std::string l;
    for (int i = 0; i < n && std::getline(in, l); ++i) {
    }
    return l;
}

std::string first_rows(const std::string& capture, int rows) {
    std::string out;
    for (int i = 1; i <= rows; ++i) out += line(capture, i) + "\n";
    return out;
}

std::string cursor_line(const std::string& capture) {
    size_t at = capture.find("cursor ");
    return at == std::string::npos ? "" : capture.substr(at, capture.find('\n', at) - at);
}

// --- Runs ---------------------------------------------------------------

struct Outcome {
    int status = -1;
    std::string out;      // pcrun's stdout and stderr
    std::string capture;  // the text screen at the end
};

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/installer.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "hd");
        fs::create_directories(dir_ / "hd2");
        fs::create_directories(dir_ / "fd");
        std::string error;
        ASSERT_TRUE(tools::write_disc_layout((dir_ / "disc").string(), "installer", "demo_stand_in", &error))
            << error;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The installer started from the disc's top directory with the script;
    // extra are more pcrun options.
    Outcome run(const std::string& script, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {
            "--drive", "D=" + (dir_ / "disc").string() + disc_flags_,
            "--drive", "C=" + (dir_ / "hd").string(), "--drive", "Z=" + (dir_ / "hd2").string(),
            "--cwd", "D:\\", "--codepage", "850", "--run-bound", "2000"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("INSTALL.EXE");
        pc_test::PcrunFiles files;
        files.dir = dir_.string();
        files.script = script;
        files.text_capture = true;
        files.screenshots = true;
        // The disc's own marks file hides its hidden and system files.
        pc_test::Start start;
        if (!more_attrib_.empty()) start.env = {"PC_ATTRIB=" + more_attrib_};
        pc_test::PcrunRun run = pc_test::run_pcrun(args, files, start);
        shots_ = run.shots;
        return {run.status, run.out, run.screen};
    }
    std::string shot(const std::string& name) { return shots_[name]; }

    // The names and bytes in a host folder (files only), and its folders.
    static std::set<std::string> names(const fs::path& p) {
        std::set<std::string> s;
        if (fs::is_directory(p))
            for (const auto& e : fs::directory_iterator(p)) s.insert(e.path().filename().string());
        return s;
    }
    void expect_title_copied(const fs::path& target, const std::string& title) {
        std::set<std::string> want;
        for (const auto& f : tools::disc_title_files(title)) {
            want.insert(f.name);
            EXPECT_EQ(slurp(target / f.name), f.bytes) << f.name;
        }
        // No subdirectory, no hidden or system file.
        EXPECT_EQ(names(target), want) << target;
    }

    fs::path dir_;
    std::string disc_flags_ = ",ro";  // a CD
    std::string more_attrib_;         // PC_ATTRIB: "PATH=LETTERS;..." besides the disc's
    std::map<std::string, std::string> shots_;  // the last run's screenshots
};

constexpr const char* kAtMenu = "wait text \"Que voulez-vous\"\n";
constexpr const char* kAtDrive = "wait text \"Taper la touche\"\n";

TEST_F(Installer, MenuIgnoresOtherKeysAndEightEndsWithZero) {
    Outcome r = run(std::string(kAtMenu) + "type \"a0 x\\n\"\npress Esc\npress F1\ntype \"8\"\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(cells(r.capture), menu_screen().capture()) << r.capture;
    EXPECT_EQ(cursor_line(r.capture), "cursor 0 21 32 0 hidden") << r.capture;
    EXPECT_TRUE(names(dir_ / "hd").empty());
}

TEST_F(Installer, NineEndsAtOnceWithFiftySevenAndNoOutput) {
    Outcome r = run(std::string(kAtMenu) + "type \"9\"\n");
    EXPECT_EQ(r.status, 57) << r.out;
    EXPECT_EQ(cells(r.capture), menu_screen().capture()) << r.capture;
    EXPECT_TRUE(names(dir_ / "hd").empty());
}

TEST_F(Installer, MissionPageThenExitZero) {
    Outcome r = run(std::string(kAtMenu) + "type \"3\"\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(cells(r.capture), mission_screen().capture()) << r.capture;
    EXPECT_EQ(cursor_line(r.capture), "cursor 0 22 32 0 hidden") << r.capture;
}

TEST_F(Installer, DemonstrationInstallersStartInTheirDirectoryWithAnEmptyTail) {
    struct Case {
        const char* key;
        const char* line;
    };
    const Case cases[] = {
        {"5", "DEMO D:\\TARUK2\\INSTALL.COM IN D:\\TARUK2 TAIL []"},
        {"6", "DEMO D:\\HOLLOW\\INSTALL.EXE IN D:\\HOLLOW TAIL []"},
        {"7", "DEMO D:\\MURK3\\INSTALL.EXE IN D:\\MURK3 TAIL []"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        Outcome r = run(std::string(kAtMenu) + "type \"" + k.key + "\"\n");
        EXPECT_EQ(r.status, 0) << r.out;
        std::string row25 = line(r.capture, 25);
        EXPECT_EQ(row25.substr(0, std::string(k.line).size()), k.line) << r.capture;
        // The stand-in ran over the menu: the program showed nothing else.
        EXPECT_EQ(first_rows(r.capture, 24), first_rows(menu_screen().capture(), 24));
    }
}

TEST_F(Installer, AMissingDemonstrationInstallerEndsWith255) {
    struct Case {
        const char* key;
        const char* file;
    };
    const Case cases[] = {{"5", "disc/Taruk2/INSTALL.COM"},
                          {"6", "disc/Hollow/INSTALL.EXE"},
                          {"7", "disc/Murk3/INSTALL.EXE"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        fs::remove(dir_ / k.file);
        Outcome r = run(std::string(kAtMenu) + "type \"" + k.key + "\"\n");
        EXPECT_EQ(r.status, 255) << r.out;
        EXPECT_EQ(cells(r.capture), menu_screen().capture()) << r.capture;
    }
}

TEST_F(Installer, EachTitleIsCopiedToItsDirectory) {
    struct Case {
        const char* key;
        const char* title;
        const char* maker;
        const char* final_text;
    };
    const Case cases[] = {
        {"1", "V32", "PELVAR", "Taper install pour démarrer."},
        {"2", "Vorlan", "PELVAR", "Taper install pour démarrer."},
        {"4", "Orv", "BRISOLT", "Taper GO pour démarrer."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.title);
        fs::remove_all(dir_ / "hd");
        fs::create_directories(dir_ / "hd");
        std::string upper = k.title;
        for (char& c : upper) c = char(toupper(uint8_t(c)));
        Outcome r = run(std::string(kAtMenu) + "type \"" + k.key + "\"\n" + kAtDrive +
                    "screenshot drive\ntype \"c\"\nwait text \"" + k.final_text +
                    "\"\nscreenshot done\npress Enter\n");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(cells(shot("drive")), drive_screen().capture());
        EXPECT_EQ(cells(shot("done")), with_message(drive_screen(), k.final_text).capture());
        // Done leaves a cleared grey screen.
        EXPECT_EQ(cells(r.capture), Screen(" ", 0x07).capture());
        expect_title_copied(dir_ / "hd" / k.maker / upper, k.title);
        EXPECT_EQ(names(dir_ / "hd"), std::set<std::string>{k.maker});
    }
}

// A title with a 4 MB file, installed from a CD-ROM drive: read at the
// drive's 300 KB a second and written at the hard disk's 1 MB, it takes
// about 18 s of virtual time.
TEST_F(Installer, AFourMegabyteFileFromACdTakesAPlausibleTime) {
    disc_flags_ = ",cd";
    std::string big(4u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 / 5);
    std::ofstream(dir_ / "disc" / "V32" / "ZBIG.BIN", std::ios::binary) << big;
    fs::path log = dir_ / "exec.log";
    Outcome r = run(std::string(kAtMenu) + "type \"1\"\n" + kAtDrive +
                        "type \"c\"\nwait text \"Taper install pour d\xC3\xA9marrer.\" timeout 60s\n"
                        "press Enter\n",
                    {"--exec-log", log.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(slurp(dir_ / "hd" / "PELVAR" / "V32" / "ZBIG.BIN") == big);
    // The exit line's virtual time: "SECONDS.MICROSECONDS exit INSTALL 0".
    std::string text = slurp(log);
    size_t at = text.find(" exit ");
    ASSERT_NE(at, std::string::npos) << text;
    size_t start = text.rfind('\n', at);
    double seconds = std::stod(text.substr(start == std::string::npos ? 0 : start + 1));
    EXPECT_GT(seconds, 10.0);
    EXPECT_LT(seconds, 30.0);
}

TEST_F(Installer, DriveScreenTakesOnlyLettersCToZInEitherCase) {
    struct Case {
        const char* label;
        const char* keys;
        const char* folder;  // where the copy lands
    };
    const Case cases[] = {
        {"Z", "AB12@[`Z", "hd2"},
        {"z", "ab{z", "hd2"},
        {"C", "C", "hd"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        fs::remove_all(dir_ / "hd" / "PELVAR");
        fs::remove_all(dir_ / "hd2" / "PELVAR");
        // A and B are drives with room: only the drive screen keeps them out.
        Outcome r = run(std::string(kAtMenu) + "type \"1\"\n" + kAtDrive + "type \"" + k.keys +
                            "\"\nwait text \"Taper install\"\npress Enter\n",
                        {"--drive", "A=" + (dir_ / "fd").string(), "--drive",
                         "B=" + (dir_ / "fd").string()});
        EXPECT_EQ(r.status, 0) << r.out;
        expect_title_copied(dir_ / k.folder / "PELVAR" / "V32", "V32");
        const char* other = std::string(k.folder) == "hd" ? "hd2" : "hd";
        EXPECT_TRUE(names(dir_ / other).empty());
        EXPECT_TRUE(names(dir_ / "fd").empty());
    }
}

TEST_F(Installer, AnExtendedKeyIsOneKeyItsScanCodeNeverACharacter) {
    // Each key without a character comes as 00h and its scan code: Alt+N's
    // is 31h ("1"), Down's 50h ("P"), F9's 43h ("C").
    struct Case {
        const char* label;
        std::string script;
        const char* folder;  // where the copy lands; "" for none
        int status;
    };
    const Case cases[] = {
        {"Alt+N on the menu starts nothing",
         std::string(kAtMenu) + "key down Alt\npress N\nkey up Alt\ntype \"8\"\n", "", 0},
        {"Down on the drive screen picks no drive",
         std::string(kAtMenu) + "type \"1\"\n" + kAtDrive +
             "press Down\ntype \"z\"\nwait text \"Taper install\"\npress Enter\n",
         "hd2", 0},
        {"F9 dismisses the no-room box and picks no drive",
         std::string(kAtMenu) + "type \"1\"\n" + kAtDrive +
             "type \"q\"\nwait text \"Espace disque\"\npress F9\ntype \"z\"\n"
             "wait text \"Taper install\"\npress F10\n",
         "hd2", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        fs::remove_all(dir_ / "hd" / "PELVAR");
        fs::remove_all(dir_ / "hd2" / "PELVAR");
        Outcome r = run(k.script);
        EXPECT_EQ(r.status, k.status) << r.out;
        for (const char* f : {"hd", "hd2"})
            if (std::string(f) == k.folder)
                expect_title_copied(dir_ / f / "PELVAR" / "V32", "V32");
            else
                EXPECT_TRUE(names(dir_ / f).empty()) << f;
        if (!*k.folder) {
            EXPECT_EQ(cells(r.capture), menu_screen().capture()) << r.capture;
        }
    }
}

TEST_F(Installer, FreeSpaceAtTheLimitIsRefusedAndOneByteMoreAccepted) {
    // Title 2 needs more than 3,397,565 bytes: 1 x 64105 x 53 is exactly
    // that, 1 x 46542 x 73 one byte more.
    Outcome r = run(std::string(kAtMenu) + "type \"2\"\n" + kAtDrive +
                    "type \"C\"\nwait text \"Espace disque\"\nscreenshot noroom\npress Enter\n" +
                    kAtDrive + "screenshot again\ntype \"Z\"\nwait text \"Taper install\"\n"
                               "press Enter\n",
                {"--free", "C=1,64105,53", "--free", "Z=1,46542,73"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(cells(shot("noroom")),
              with_message(drive_screen(), "Espace disque insuffisant [ENTER]").capture());
    EXPECT_EQ(cells(shot("again")), drive_screen().capture());
    EXPECT_TRUE(names(dir_ / "hd").empty());
    expect_title_copied(dir_ / "hd2" / "PELVAR" / "VORLAN", "Vorlan");
}

TEST_F(Installer, NoDriveTheDiscAndAnAbsentDriveHaveNoRoom) {
    // Q is not a drive; D is the disc itself; Z has no disk in it.
    Outcome r = run(std::string(kAtMenu) + "type \"1\"\n" + kAtDrive +
                    "type \"q\"\nwait text \"Espace disque\"\npress Enter\n" + kAtDrive +
                    "type \"d\"\nwait text \"Espace disque\"\npress Enter\n" + kAtDrive +
                    "type \"z\"\nwait text \"Espace disque\"\npress Enter\n" + kAtDrive +
                    "type \"c\"\nwait text \"Taper install\"\npress Enter\n",
                {"--drive", "Z=" + (dir_ / "hd2").string() + ",absent"});
    EXPECT_EQ(r.status, 0) << r.out;
    expect_title_copied(dir_ / "hd" / "PELVAR" / "V32", "V32");
    EXPECT_TRUE(names(dir_ / "hd2").empty());
    EXPECT_EQ(names(dir_ / "disc" / "V32").count("PELVAR"), 0u);
}

TEST_F(Installer, AWritableDiscIsNeverItsOwnTarget) {
    // A disc folder with room: copies onto the disc would re-create each
    // file onto itself.
    disc_flags_ = "";
    Outcome r = run(std::string(kAtMenu) + "type \"1\"\n" + kAtDrive +
                    "type \"D\"\nwait text \"Espace disque\"\nscreenshot noroom\npress Enter\n" +
                    kAtDrive + "type \"C\"\nwait text \"Taper install\"\npress Enter\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(cells(shot("noroom")),
              with_message(drive_screen(), "Espace disque insuffisant [ENTER]").capture());
    EXPECT_FALSE(fs::exists(dir_ / "disc" / "PELVAR"));
    for (const auto& f : tools::disc_title_files("V32"))
        EXPECT_EQ(slurp(dir_ / "disc" / "V32" / f.name), f.bytes) << f.name;
    expect_title_copied(dir_ / "hd" / "PELVAR" / "V32", "V32");
}

TEST_F(Installer, ASecondInstallCopiesOverTheFirst) {
    std::string script = std::string(kAtMenu) + "type \"4\"\n" + kAtDrive +
                         "type \"c\"\nwait text \"Taper GO\"\npress Enter\n";
    ASSERT_EQ(run(script).status, 0);
    fs::path target = dir_ / "hd" / "BRISOLT" / "ORV";
    // A longer file in its place, and one of the user's own beside it.
    std::ofstream(target / "DATA.BIN", std::ios::binary) << std::string(70000, 'x');
    std::ofstream(target / "EMPTY.DAT", std::ios::binary) << "not empty";
    Outcome r = run(script);
    EXPECT_EQ(r.status, 0) << r.out;
    expect_title_copied(target, "Orv");
}

TEST_F(Installer, AFailedCopyIsReportedAndLeavesNoPartialFile) {
    struct Case {
        const char* label;
        std::vector<std::string> extra;
        std::string between;  // script steps on the drive screen: "C" and the event
        const char* message;
        std::vector<std::string> left;  // files left in C:\PELVAR\V32
    };
    // ZBIG.BIN, searched last, takes about 16 s of virtual time to copy (read
    // and written at a hard disk's 1 MB/s), the files before it about 0.1 s;
    // it does not fit on the small disk.
    std::ofstream(dir_ / "disc" / "V32" / "ZBIG.BIN", std::ios::binary) << std::string(8000000, 'b');
    const std::vector<std::string> before = {"DATA.BIN", "EMPTY.DAT", "EXACT.BIN", "README.TXT"};
    const Case cases[] = {
        {"the disc taken out before the copy", {}, "drive D: absent\ntype \"C\"\n", "D:\\V32", {}},
        // The key goes down, the copy starts; 0.5 s later, inside ZBIG.BIN,
        // the disc goes.
        {"the disc taken out in the middle of a file", {},
         "key down C\nwait 500ms\ndrive D: absent\nkey up C\n", "D:\\V32\\ZBIG.BIN", before},
        {"a full disk", {"--free", "C=1,7465,512"}, "type \"C\"\n", "C:\\PELVAR\\V32\\ZBIG.BIN",
         before},
        // A CD with room said: the target directory cannot be made there.
        {"a read-only target drive", {"--drive", "Y=" + (dir_ / "hd2").string() + ",ro", "--free", "Y=64,65535,512"},
         "type \"Y\"\n", "Y:\\PELVAR\\V32", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        fs::remove_all(dir_ / "hd" / "PELVAR");
        Outcome r = run(std::string(kAtMenu) + "type \"1\"\n" + kAtDrive + k.between +
                        "wait text \"Erreur de copie\"\nscreenshot failed\n"
                        "press Enter\n",
                    k.extra);
        EXPECT_EQ(r.status, 1) << r.out;
        // Over the copy window, and never the success text.
        EXPECT_EQ(cells(shot("failed")), with_error(drive_screen(), k.message).capture());
        EXPECT_EQ(cells(r.capture), Screen(" ", 0x07).capture());
        EXPECT_TRUE(names(dir_ / "hd2").empty());
        fs::path target = dir_ / "hd" / "PELVAR" / "V32";
        // A copy that could not begin makes nothing on the target.
        if (k.left.empty()) {
            EXPECT_TRUE(names(dir_ / "hd").empty());
        }
        EXPECT_EQ(names(target), std::set<std::string>(k.left.begin(), k.left.end()));
        for (const auto& f : tools::disc_title_files("V32"))
            if (names(target).count(f.name)) {
                EXPECT_EQ(slurp(target / f.name), f.bytes) << f.name;
            }
    }
}

TEST_F(Installer, ATargetThatCannotBeCreatedIsReportedAndKept) {
    // The user's own read-only DATA.BIN where the copy would go.
    fs::path target = dir_ / "hd" / "PELVAR" / "V32";
    fs::create_directories(target);
    std::ofstream(target / "DATA.BIN", std::ios::binary) << "old";
    more_attrib_ = "C:\\PELVAR\\V32\\DATA.BIN=R";
    Outcome r = run(std::string(kAtMenu) + "type \"1\"\n" + kAtDrive +
                    "type \"C\"\nwait text \"Erreur de copie\"\nscreenshot failed\npress Enter\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(cells(shot("failed")), with_error(drive_screen(), "C:\\PELVAR\\V32\\DATA.BIN").capture());
    EXPECT_EQ(slurp(target / "DATA.BIN"), "old");
    EXPECT_EQ(names(target), std::set<std::string>{"DATA.BIN"});
}

// --- The free-space check, directly -------------------------------------

// Started by hand, without pcrun's machine, the installer would run
// unseen: it ends at once and says how to start it.
TEST(InstallerByHand, SaysToStartItThroughPcrun) {
    auto t0 = std::chrono::steady_clock::now();
    pc_test::ProcessRun r = pc_test::run_program(pc_test::bin_dir() + "/installer", {});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "start it through pcrun: " + pc_test::pcrun_path() + " ... INSTALLER.EXE\n");
}

TEST(InstallerPlace, TheLimitItselfIsNotEnough) {
    struct Case {
        uint32_t free_bytes, limit;
        bool room;
    };
    const Case cases[] = {
        {3821805, 3821805, false}, {3821806, 3821805, true},  {3397565, 3397565, false},
        {3397566, 3397565, true},  {5434967, 5434967, false}, {5434968, 5434967, true},
        {0, 3821805, false},       {0xFFFFFFFFu, 5434967, true},
    };
    for (const auto& k : cases)
        EXPECT_EQ(game::has_room(k.free_bytes, k.limit), k.room) << k.free_bytes << " " << k.limit;
}

TEST(InstallerPlace, FreeBytesAreTheProductOfTheThreeFields) {
    char tmpl[] = "/tmp/installer-place.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::boot(o, &error)) << error;
    struct Case {
        uint16_t spc;
        int32_t clusters;
        uint16_t bps;
        uint32_t bytes;
    };
    const Case cases[] = {
        {1, 64105, 53, 3397565},
        {1, 46542, 73, 3397566},
        {1, 7465, 512, 3822080},
        {8, 0, 512, 0},
    };
    for (const auto& k : cases) {
        pc::dos::DriveConfig c;
        c.folder = tmpl;
        c.sectors_per_cluster = k.spc;
        c.free_clusters = k.clusters;
        c.bytes_per_sector = k.bps;
        ASSERT_TRUE(pc::dos::mount('E', c, &error)) << error;
        EXPECT_EQ(game::place(5), k.bytes) << k.clusters;
        pc::dos::unmount('E');
    }
    // No such drive: no room.
    EXPECT_EQ(game::place(17), 0u);
    pc::shutdown();
    fs::remove_all(tmpl);
}

// The menu as the adapter shows it: the program's own code run in this
// process with a scripted "9", then the renderer's picture. The PNG goes to
// INSTALLER_MENU_PNG when that is set, for a person to look at.
TEST(InstallerPicture, MenuIsWhiteOnBlueWithItsBox) {
    pc::BootOptions o;
    o.watchdog_ms = 0;
    std::string error;
    ASSERT_TRUE(pc::boot(o, &error)) << error;
    pc::dos::begin_program("installer", {"installer"});
    ASSERT_TRUE(pc::script_start("type \"9\"\n", "menu", &error)) << error;
    EXPECT_EQ(game::game_main(0, nullptr), 57);
    auto f = std::make_unique<pc::FrameBuffer>();
    pc::render_now(*f);
    ASSERT_EQ(f->h.width, 720u);
    ASSERT_EQ(f->h.height, 400u);
    auto rgb = [&](uint32_t x, uint32_t y) {
        const uint8_t* c = f->h.palette[f->pixels[y * f->h.width + x]];
        return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
    };
    // Inside the box (cell 30, row 5: a blank) all blue; the light shade
    // outside mixes blue and white; the box's top line is white somewhere.
    std::set<uint32_t> inside, shade, line;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 9; ++x) {
            inside.insert(rgb(30 * 9 + x, 5 * 16 + y));
            shade.insert(rgb(2 * 9 + x, 0 * 16 + y));
            line.insert(rgb(30 * 9 + x, 1 * 16 + y));
        }
    const uint32_t blue = 0x0000AA, white = 0xFFFFFF;
    EXPECT_EQ(inside, std::set<uint32_t>{blue});
    EXPECT_EQ(shade, (std::set<uint32_t>{blue, white}));
    EXPECT_EQ(line, (std::set<uint32_t>{blue, white}));
    if (const char* path = getenv("INSTALLER_MENU_PNG")) {
        EXPECT_TRUE(pc::write_png(*f, path, &error)) << error;
    }
    pc::dos::end_program(57);
    pc::shutdown();
}

TEST(DiscLayout, HoldsTheSevenDirectoriesAndWhatMustNotBeCopied) {
    char tmpl[] = "/tmp/disc-layout.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string error;
    ASSERT_TRUE(tools::write_disc_layout(tmpl, "installer", "demo_stand_in", &error));
    for (const char* d : {"V32", "Vorlan", "Orv", "Taruk2", "Hollow", "Murk3", "mission"})
        EXPECT_TRUE(fs::is_directory(fs::path(tmpl) / d)) << d;
    for (const char* l : {"INSTALL.EXE", "Taruk2/INSTALL.COM", "Hollow/INSTALL.EXE", "Murk3/INSTALL.EXE"})
        EXPECT_EQ(slurp(fs::path(tmpl) / l).rfind("PC-LINK 1", 0), 0u) << l;
    std::string marks = slurp(fs::path(tmpl) / ".pcattrib");
    for (const char* t : {"V32", "Vorlan", "Orv"})
        for (const char* m : {"\\HIDDEN.DAT=H\n", "\\SYSTEM.DAT=S\n"})
            EXPECT_NE(marks.find(t + std::string(m)), std::string::npos) << marks;
    EXPECT_TRUE(fs::exists(fs::path(tmpl) / "Vorlan" / "EXTRA" / "INNER.DAT"));
    fs::remove_all(tmpl);
}

} // namespace
