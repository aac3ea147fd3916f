// Runs pcrun (and through it a chain of programs), or any program of the
// build, from a test the way a shell would: in a child process with the
// machine's words of the test's own environment cleared, its output
// captured; gives back the status, the output, the exec log and the
// captures the run left. No SDL: the window's tests use it with the
// display kept.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace pc_test {

// The programs' folder of the build: pcrun, the probes, and the programs
// that link files name.
std::string bin_dir();
std::string pcrun_path();

// How a program is started.
struct Start {
    // NAME=value words set in the child, after every PC_ word of this
    // process is cleared; each replaces this process's word of its name.
    std::vector<std::string> env;
    // Descriptors the child keeps across its exec (a machine image).
    std::vector<int> keep_fds;
    // DISPLAY and WAYLAND_DISPLAY stay, so that a window may come up;
    // otherwise a run is headless even on a desktop.
    bool keep_display = false;
};

struct ProcessRun {
    int status = -1;  // the exit code, or 128 + the signal that ended it
    std::string out;  // what it wrote to stdout and stderr
};

// Runs exe with args (argv[0] is exe), its input /dev/null, and waits for it.
ProcessRun run_program(const std::string& exe, const std::vector<std::string>& args,
                       const Start& start = {});

// Where a pcrun run keeps its files, and which of them it asks for.
struct PcrunFiles {
    std::string dir;            // the run's folder; needed by the four below
    std::string script;         // an input script: dir/script.txt, --script
    bool exec_log = false;      // --exec-log dir/exec.log
    bool text_capture = false;  // --text-capture dir/screen.txt
    bool screenshots = false;   // --capture-dir dir/shots
};

struct PcrunRun : ProcessRun {
    std::string exec_log;                      // as written, a line per exec and exit
    std::string screen;                        // the text screen at the end
    std::map<std::string, std::string> shots;  // the script's text screenshots, by name
};

// pcrun with the files' options first, then args (options, the program and
// its words). What an earlier run left in dir is removed before it starts.
PcrunRun run_pcrun(const std::vector<std::string>& args, const PcrunFiles& files = {},
                   const Start& start = {});

// A host file whole ("" when there is none).
std::string read_file(const std::string& path);
// The hash screenshots are compared by: FNV-1a (64 bits) of the PNG file's
// bytes, in hexadecimal.
std::string png_hash(const std::string& bytes);
// The lines of an exec log without their time words.
std::vector<std::string> exec_log_lines(const std::string& log);

} // namespace pc_test
