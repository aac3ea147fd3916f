// pcrun [options] PROGRAM [DOS arguments]: the launcher. It builds the
// machine (profile, drives, current drive and directory, the DOS
// environment), starts PROGRAM, a DOS name resolved through the drives,
// exactly as an exec would, waits for the whole chain of programs and exits
// with the last one's status. Every option sets a PC_ word that the
// programs of the chain read; --help lists them.
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/core/machine.h"
#include "pc/core/profile.h"
#include "pc/io/terminal.h"
#ifdef ORV_VIEWER
#include "pc/io/viewer.h"
#endif

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kUsageStatus = pc::kStatusUsage;
constexpr long kMaxRunBoundMs = 24L * 3600 * 1000;

void help() {
    printf(
        "usage: pcrun [options] PROGRAM [DOS arguments]\n"
        "\n"
        "Runs PROGRAM, a DOS name on the drives (a link file naming one of our host\n"
        "programs, e.g. C:\\GO.EXE or GO.EXE in the current directory), on the emulated\n"
        "PC, with the DOS arguments joined into its command tail. pcrun waits until\n"
        "the last program of the chain (programs that exec others) has ended and\n"
        "exits with its exit code; with the program's process status when that is not\n"
        "a DOS exit (99 a sanitizer finding, 128+n a signal); 96 when the watchdog\n"
        "stopped it, 97 when the run bound stopped it, 98 when the machine could not\n"
        "be built, PROGRAM could not be started (not found, not a link: the message\n"
        "says which) or a step of the input script failed (a \"wait text\" whose text\n"
        "did not appear in time: the message gives the script's line), 2 for a bad\n"
        "command line (one line says what is wrong: no --drive, a host path as\n"
        "PROGRAM, --free for a drive not given, a missing folder for an output\n"
        "file, --window where no window can be seen). When pcrun ends by a signal\n"
        "(SIGTERM, SIGHUP), the chain's program ends with it. The programs a link\n"
        "names start only through pcrun: started by hand, one ends at once with\n"
        "status 2 and a line that says so.\n"
        "\n"
        "The machine:\n"
        "  --profile NAME          machine profile (PC_PROFILE); known: %s\n"
        "  --drive L=FOLDER[,ro][,cd][,absent]\n"
        "                          drive L is the host FOLDER (a hard disk); ro:\n"
        "                          read-only; cd: a read-only CD-ROM drive, read at\n"
        "                          its speed; absent: no disk in the drive (PC_DRIVE_L)\n"
        "  --free L=SPC,CLUSTERS,BPS\n"
        "                          what drive L answers for free space: sectors per\n"
        "                          cluster, free clusters, bytes per sector; writes\n"
        "                          become short once it is used up (PC_DRIVE_FREE_L)\n"
        "  --cwd D:\\DIR            current drive and directory at the start (PC_CWD)\n"
        "  --env NAME=VALUE        a word of the DOS environment, after COMSPEC, PATH\n"
        "                          and BLASTER (as the profile has a Sound Blaster);\n"
        "                          a word of the same name is replaced, NAME= removes\n"
        "                          it. The host environment never reaches DOS.\n"
        "  --bin-dir DIR           folder of the host programs links name (PC_BIN_DIR;\n"
        "                          default: pcrun's own folder)\n"
        "\n"
        "Time, input and captures:\n"
        "  --real-time             pace virtual time against the host clock (PC_TIME=real;\n"
        "                          the default is virtual time, PC_TIME=virtual)\n"
        "  --watchdog MS           host milliseconds without a safe point before a\n"
        "                          program is stopped, 0 for none (PC_WATCHDOG_MS; 10000)\n"
        "  --script FILE           the input script, one timeline across the chain\n"
        "                          (PC_SCRIPT)\n"
        "  --run-bound MS          virtual milliseconds a headless run may go on after\n"
        "                          its script ended, or from the start without a\n"
        "                          script (PC_RUN_BOUND_MS; 30000 in virtual time, with\n"
        "                          or without a script; 0 for none; at most 86400000)\n"
        "  --text-capture FILE     the text screen written there when the run ends\n"
        "                          (PC_TEXT_CAPTURE)\n"
        "  --capture-dir DIR       folder of the script's screenshots, made by the first\n"
        "                          one if missing (PC_CAPTURE_DIR)\n"
        "  --codepage 437|850      code page of the text capture (PC_CODEPAGE)\n"
        "  --exec-log FILE         a line per exec and exit of the chain, and per exec\n"
        "                          that failed (PC_EXEC_LOG)\n"
        "  --log FILE              the machine's own log (PC_LOG; default stderr); an\n"
        "                          exec a program falls back from is logged only here\n"
        "  --wav FILE              the mixed sound stream as a WAV file (PC_WAV)\n"
        "  --port-log FILE         a line per write to the watched ports, with its\n"
        "                          time (PC_PORT_LOG): seconds.microseconds, port\n"
        "                          and value in hexadecimal\n"
        "  --port-log-ports LIST   the ports it watches: hexadecimal ports and ranges\n"
        "                          such as 388-389,61,3E0 (PC_PORT_LOG_PORTS; default\n"
        "                          the timer, 61h, AdLib, converters and DSP)\n"
        "  --frame-log FILE        a line with the hash of every frame shown\n"
        "                          (PC_FRAME_LOG)\n"
        "  The folder of each file (and of --capture-dir) is checked before the run.\n"
        "\n"
        "Words without an option (set them in the environment):\n"
        "  PC_ATTRIB=PATH=LETTERS[;...]  hidden (H), system (S), read-only (R) and\n"
        "                          archive (A) attributes of DOS paths at the start,\n"
        "                          added to the marks of each drive's own .pcattrib\n"
        "                          (lines PATH=LETTERS, paths from the drive's root)\n"
        "  PC_DRIVE_LABEL_L=LABEL  the volume label of drive L\n"
        "  PC_DOS_VERSION=M.N      what interrupt 21h 30h answers (5.0)\n"
        "\n"
        "Output:\n"
        "  --headless, --window, --terminal\n"
        "                          the choice is what is asked; else a window when a\n"
        "                          display takes one (X11 or Wayland) and SDL2 is\n"
        "                          there; else the terminal view when standard output\n"
        "                          is a terminal; else headless. --window on a display\n"
        "                          that shows none ends at once (2), naming it.\n"
        "                          %s\n"
        "  --square-pixels         the window shows the pixels square, not 4:3\n"
        "  --fullscreen            the window starts fullscreen (Alt+Enter toggles)\n"
        "                          In the window time is real (PC_TIME=real unless\n"
        "                          set); a click takes the mouse, Ctrl+Alt+G gives it\n"
        "                          back; Ctrl+Alt+B sends Ctrl-Break, Ctrl+Alt+P Print\n"
        "                          Screen; closing the window switches the machine off.\n"
        "                          Without a sound device the window runs silent\n"
        "                          (\"no sound device: running silent\").\n"
        "  --help                  this text\n"
        "\n"
        "Options are words of the environment too: a PC_ word already set by the\n"
        "caller goes to the programs unchanged unless an option sets it.\n",
        pc::profile_names().c_str(),
#ifdef ORV_VIEWER
        "In the terminal view (80 x 25; a smaller terminal\n"
        "                          says so on its first line) Ctrl+] switches the\n"
        "                          machine off; the machine's messages follow once the\n"
        "                          view is left.");
#else
        "This build has no window (SDL2): --window is refused.\n"
        "                          In the terminal view (80 x 25; a smaller terminal\n"
        "                          says so on its first line) Ctrl+] switches the\n"
        "                          machine off; the machine's messages follow once the\n"
        "                          view is left.");
#endif
}

[[noreturn]] void usage_error(const std::string& what) {
    fprintf(stderr, "pcrun: %s (pcrun --help lists the options)\n", what.c_str());
    exit(kUsageStatus);
}

struct ViewChoice {
    bool square_pixels = false;
    bool fullscreen = false;
};

bool is_number(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "L=REST" with a drive letter; returns the upper-case letter.
char drive_word(const std::string& opt, const std::string& v, std::string* rest) {
    if (v.size() < 3 || v[1] != '=' || !isalpha(static_cast<unsigned char>(v[0])))
        usage_error(opt + " wants L=..., a drive letter first: \"" + v + "\"");
    *rest = v.substr(2);
    return char(toupper(static_cast<unsigned char>(v[0])));
}

void set_word(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

std::string own_folder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    size_t s = p.rfind('/');
    return s == std::string::npos ? "." : p.substr(0, s);
}

// A headless run in virtual time without a script has the script's default
// bound, counted from the start: a program that waits for a key would
// otherwise run for ever at full speed.
void headless_bound() {
    const char* script = getenv("PC_SCRIPT");
    const char* time = getenv("PC_TIME");
    bool real = time && strcmp(time, "real") == 0;
    if ((!script || !*script) && !getenv("PC_RUN_BOUND_MS") && !real) set_word("PC_RUN_BOUND_MS", "30000");
}

// The folder a file is written into is there before the run starts, not
// found missing when the run ends.
void check_output(const std::string& opt, const std::string& path) {
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (opt == "--capture-dir") {
        if (exists && S_ISDIR(st.st_mode)) return;
        if (exists) usage_error(opt + " " + path + ": not a folder");
        // Made on the first screenshot: the folder it goes into is needed.
    } else if (exists && S_ISDIR(st.st_mode)) {
        usage_error(opt + " " + path + ": a folder, not a file");
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        usage_error(opt + " " + path + ": no folder " + parent);
}

bool drive_given(char letter) {
    const char* w = getenv((std::string("PC_DRIVE_") + letter).c_str());
    return w && *w;
}

bool any_drive() {
    for (char l = 'A'; l <= 'Z'; ++l)
        if (drive_given(l)) return true;
    return false;
}

// A host file named where a DOS name belongs (the program's own build
// path, say).
bool is_host_path(const std::string& program) {
    struct stat st {};
    return program.find('/') != std::string::npos && stat(program.c_str(), &st) == 0;
}

std::string host_path_message(const std::string& program) {
    return "PROGRAM is a DOS name on the drives, such as C:\\CARD.EXE, not a host path: \"" +
           program + "\"";
}

int start_failed(const char* program, int dos_error, const std::string& error) {
    // Not on the drives, and written as a host path: say what PROGRAM is.
    bool drive_named = isalpha(static_cast<unsigned char>(program[0])) && program[1] == ':';
    if ((dos_error == 2 || dos_error == 3) && strchr(program, '/') && !drive_named)
        usage_error(host_path_message(program));
    if (dos_error)
        fprintf(stderr, "pcrun: cannot start %s: DOS error %d, %s\n", program, dos_error, error.c_str());
    else
        fprintf(stderr, "pcrun: cannot start %s: %s\n", program, error.c_str());
    return pc::kStatusMachineError;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> env_words;
    std::string profile = getenv("PC_PROFILE") ? getenv("PC_PROFILE") : pc::kDefaultProfile;
    std::string output;  // what was asked: "--headless", "--window", "--terminal" or nothing
    ViewChoice view;
    std::string cwd;     // --cwd, applied after the boot
    std::vector<char> free_letters;       // drives --free names
    std::vector<std::string> free_words;  // and the options as given
    std::vector<std::pair<std::string, std::string>> outputs;  // option, file it writes
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a.size() < 2 || a.compare(0, 2, "--") != 0) break;
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help") {
            help();
            return 0;
        }
        if (a == "--headless" || a == "--window") {
            output = a;
            continue;
        }
        if (a == "--square-pixels" || a == "--fullscreen") {
            (a == "--square-pixels" ? view.square_pixels : view.fullscreen) = true;
            continue;
        }
        if (a == "--terminal") {
            output = a;
            continue;
        }
        if (a == "--real-time") {
            set_word("PC_TIME", "real");
            continue;
        }
        if (i + 1 >= argc) usage_error(a + " wants a value");
        std::string v = argv[++i];
        std::string rest;
        if (a == "--profile") {
            if (!pc::find_profile(v)) usage_error("unknown profile \"" + v + "\"; the known ones are " + pc::profile_names());
            profile = v;
            set_word("PC_PROFILE", v);
        } else if (a == "--drive") {
            char l = drive_word(a, v, &rest);
            std::string folder = rest.substr(0, rest.find(','));
            std::string flags = rest.substr(folder.size());
            bool flags_ok = true;
            for (size_t at = 0; at < flags.size();) {
                size_t next = flags.find(',', at + 1);
                std::string f = flags.substr(at + 1, next == std::string::npos ? next : next - at - 1);
                if (f != "ro" && f != "cd" && f != "absent") flags_ok = false;
                at = next == std::string::npos ? flags.size() : next;
            }
            if (!flags_ok) usage_error("--drive flags are ,ro ,cd and ,absent: \"" + v + "\"");
            struct stat st {};
            if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                usage_error("--drive " + std::string(1, l) + ": no folder \"" + folder + "\"");
            char* real = realpath(folder.c_str(), nullptr);
            set_word(std::string("PC_DRIVE_") + l, std::string(real ? real : folder.c_str()) + flags);
            free(real);
        } else if (a == "--free") {
            char l = drive_word(a, v, &rest);
            size_t c1 = rest.find(','), c2 = c1 == std::string::npos ? c1 : rest.find(',', c1 + 1);
            if (c2 == std::string::npos || !is_number(rest.substr(0, c1)) ||
                !is_number(rest.substr(c1 + 1, c2 - c1 - 1)) || !is_number(rest.substr(c2 + 1)))
                usage_error("--free wants L=SPC,CLUSTERS,BPS in numbers: \"" + v + "\"");
            long spc = atol(rest.substr(0, c1).c_str()), clusters = atol(rest.substr(c1 + 1, c2 - c1 - 1).c_str()),
                 bps = atol(rest.substr(c2 + 1).c_str());
            if (spc < 1 || spc > 65535 || clusters > 65535 || bps < 1 || bps > 65535)
                usage_error("--free: sectors per cluster and bytes per sector are 1 to 65535, free "
                            "clusters 0 to 65535: \"" + v + "\"");
            set_word(std::string("PC_DRIVE_FREE_") + l, rest);
            free_words.push_back(a + " " + v);
            free_letters.push_back(l);
        } else if (a == "--cwd") {
            // Tried on the machine once its drives are there.
            cwd = v;
        } else if (a == "--env") {
            if (v.find('=') == std::string::npos || v[0] == '=')
                usage_error("--env wants NAME=VALUE: \"" + v + "\"");
            env_words.push_back(v);
        } else if (a == "--bin-dir") {
            set_word(pc::kBinDirVar, v);
        } else if (a == "--watchdog" || a == "--run-bound") {
            if (!is_number(v)) usage_error(a + " wants milliseconds: \"" + v + "\"");
            if (a == "--run-bound" && atol(v.c_str()) > kMaxRunBoundMs)
                usage_error("--run-bound is at most 86400000 (24 hours): \"" + v + "\"");
            set_word(a == "--watchdog" ? "PC_WATCHDOG_MS" : "PC_RUN_BOUND_MS", v);
        } else if (a == "--script") {
            set_word("PC_SCRIPT", v);
        } else if (a == "--text-capture") {
            set_word("PC_TEXT_CAPTURE", v);
            outputs.emplace_back(a, v);
        } else if (a == "--capture-dir") {
            set_word("PC_CAPTURE_DIR", v);
            outputs.emplace_back(a, v);
        } else if (a == "--codepage") {
            if (v != "437" && v != "850") usage_error("--codepage is 437 or 850");
            set_word("PC_CODEPAGE", v);
        } else if (a == "--exec-log") {
            set_word("PC_EXEC_LOG", v);
            outputs.emplace_back(a, v);
        } else if (a == "--log") {
            set_word("PC_LOG", v);
            outputs.emplace_back(a, v);
        } else if (a == "--wav") {
            set_word("PC_WAV", v);
            outputs.emplace_back(a, v);
        } else if (a == "--port-log") {
            set_word("PC_PORT_LOG", v);
            outputs.emplace_back(a, v);
        } else if (a == "--port-log-ports") {
            std::vector<std::pair<uint16_t, uint16_t>> ranges;
            if (!pc::parse_port_list(v, &ranges))
                usage_error("--port-log-ports wants hexadecimal ports and ranges such as 388-389,61: \"" + v + "\"");
            set_word("PC_PORT_LOG_PORTS", v);
        } else if (a == "--frame-log") {
            set_word("PC_FRAME_LOG", v);
            outputs.emplace_back(a, v);
        } else {
            usage_error("unknown option " + a);
        }
    }
    if (i >= argc) usage_error("no PROGRAM given");
#ifdef ORV_VIEWER
    if (output == "--window" && !pc::display_present())
        usage_error("--window: no display to open a window on (DISPLAY is not set)");
#else
    if (output == "--window") usage_error("--window: this build has no window (SDL2)");
#endif
    if (output == "--terminal" && !pc::terminal_present())
        usage_error("--terminal wants a terminal on standard input and output");
    const char* program = argv[i++];
    std::vector<std::string> dos_args = {program};
    for (; i < argc; ++i) dos_args.push_back(argv[i]);
    if (is_host_path(program)) usage_error(host_path_message(program));
    if (!any_drive())
        usage_error("no --drive given: PROGRAM (" + std::string(program) +
                    ") is a DOS name found on the drives; --drive C=FOLDER gives drive C");
    for (size_t f = 0; f < free_letters.size(); ++f)
        if (!drive_given(free_letters[f]))
            usage_error(free_words[f] + ": no drive " + std::string(1, free_letters[f]) +
                        ": given (--drive " + std::string(1, free_letters[f]) + "=FOLDER)");
    for (const auto& [opt, path] : outputs) check_output(opt, path);
    if (!getenv(pc::kBinDirVar)) set_word(pc::kBinDirVar, own_folder());

    // pcrun itself runs no program code: no watchdog, and the programs of
    // the chain read PC_WATCHDOG_MS themselves.
    pc::BootOptions o;
    o.profile = profile;
    o.watchdog_ms = 0;
    o.program = "pcrun";
    std::string error;
    if (!cwd.empty()) unsetenv("PC_CWD");
    if (!pc::boot(o, &error)) {
        fprintf(stderr, "pcrun: %s\n", error.c_str());
        return pc::kStatusMachineError;
    }
    if (!cwd.empty()) {
        // A directory the drives do not have is the command line's fault.
        if (cwd.size() >= 2 && cwd[1] == ':') {
            if (!isalpha(static_cast<unsigned char>(cwd[0])) || !pc::dos::drive_configured(cwd[0]))
                usage_error("--cwd " + cwd + ": no drive " + cwd.substr(0, 2) + " given");
            pc::dos::select_drive(uint8_t(toupper(static_cast<unsigned char>(cwd[0])) - 'A'));
        }
        if (int err = pc::dos::chdir(cwd.c_str()))
            usage_error("--cwd " + cwd + ": no such directory (DOS error " + std::to_string(err) + ")");
        set_word("PC_CWD", cwd);
    }
    for (const auto& w : env_words)
        if (!pc::dos::set_environment_word(w)) {
            fprintf(stderr, "pcrun: the DOS environment is full at \"%s\" (%zu bytes at most)\n",
                    w.c_str(), pc::kEnvBytes);
            return kUsageStatus;
        }
    std::string tail = pc::dos::join_tail(dos_args);
    int dos_error = 0;
    bool time_set = getenv("PC_TIME") != nullptr;
#ifdef ORV_VIEWER
    // The window runs here, in pcrun's own process, while pcrun waits for
    // the chain: pcrun maps the image already and is the chain's parent,
    // so it sees the chain end and can switch the machine off.
    pc::Viewer viewer;
    bool window = output == "--window" || (output.empty() && pc::display_present());
    if (window) {
        if (!time_set) set_word("PC_TIME", "real");
        pc::ViewerOptions vo;
        vo.program = program;
        vo.square_pixels = view.square_pixels;
        vo.fullscreen = view.fullscreen;
        vo.mouse = pc::profile().mouse;
        vo.joystick = pc::profile().joystick;
        if (!viewer.open(pc::image(), vo, &error)) {
            // A window nobody sees is no window: asked for, it is refused;
            // else the run goes on as without a display.
            if (output == "--window") {
                fprintf(stderr, "pcrun: --window: %s\n", error.c_str());
                return kUsageStatus;
            }
            if (!time_set) unsetenv("PC_TIME");
            window = false;
        } else if (viewer.silent()) {
            fprintf(stderr, "pcrun: no sound device: running silent\n");
        }
    }
    if (window) {
        int pid = pc::dos::start_chain(program, tail, &dos_error, &error);
        int status = pid < 0 ? -1 : pc::viewer_run(viewer, pid);
        viewer.close();
        if (status < 0) return start_failed(program, dos_error, error);
        pc::shutdown();
        return status;
    }
#endif
    // The terminal view: asked for, or nothing asked, no window and a
    // terminal there. It runs here while pcrun waits, as the window does.
    if (output == "--terminal" || (output.empty() && pc::terminal_present())) {
        if (!time_set) set_word("PC_TIME", "real");
        const char* cp = getenv("PC_CODEPAGE");
        pc::terminal_open(pc::image());
        int pid = pc::dos::start_chain(program, tail, &dos_error, &error);
        if (pid < 0) {
            pc::terminal_close(pc::image());
            return start_failed(program, dos_error, error);
        }
        int status = pc::terminal_run(pc::image(), pid, cp && strcmp(cp, "850") == 0 ? 850 : 437);
        pc::shutdown();
        return status;
    }
    headless_bound();
    int status = pc::dos::run_and_wait(program, tail, &dos_error, &error);
    if (status < 0) return start_failed(program, dos_error, error);
    pc::shutdown();
    return status;
}
