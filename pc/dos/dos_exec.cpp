// Exec, the process side's other half: a DOS name resolved through the
// drives to a link file and the host program it names; the replacing exec
// of the C library's exec family (the chains), DOS's load-and-return exec
// of interrupt 21h 4B00h, and the start of a chain from a launcher.
#include "pc/dos/dos_process.h"

#include "pc/core/clock.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/dos/dos_files_internal.h"
#include "pc/dos/dos_process_internal.h"
#include "pc/dos/dos_seams.h"
#include "pc/dos/exec_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pc {

using namespace process_internal;

namespace {

struct ExecPlan {
    std::string dos_path;    // as the caller named it
    std::string full_path;   // fully qualified, for argv[0] and the environment
    std::string host_program;
    std::string tail;
    std::vector<std::string> env;
};

int prepare_exec(const std::string& dos_path, const std::string& tail,
                 const std::vector<std::string>& env, ExecPlan* plan, std::string* why) {
    if (tail.size() > kTailMax) {
        *why = "the command tail is longer than 126 characters";
        return 10;
    }
    if (env_size(env) > kEnvStringsMax) {
        *why = "the environment is too large";
        return 10;
    }
    std::string host;
    int err = 0;
    if (!dos_internal::resolve_path(dos_path, &host, &err)) {
        *why = "no such program on the drives";
        return err ? err : 2;
    }
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) {
        *why = "no such program on the drives";
        return 2;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = "not a file";
        return 5;
    }
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = "the file cannot be read";
        return 5;
    }
    char buf[kLinkMaxBytes + 1];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    std::string program;
    if (n < 0 || size_t(n) > kLinkMaxBytes ||
        !parse_link(std::string(buf, size_t(n)), &program)) {
        *why = "not a link to a program of ours";
        return 11;
    }
    const char* bin = ::getenv(kBinDirVar);
    if (!bin || !*bin) {
        *why = std::string("it links to \"") + program + "\", but " + kBinDirVar + " is not set";
        return 2;
    }
    std::string target = std::string(bin) + "/" + program;
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(target.c_str(), X_OK) != 0) {
        *why = "it links to \"" + program + "\", which is not in " + bin;
        return 2;
    }
    plan->dos_path = dos_path;
    plan->full_path = full_dos_path(dos_path);
    plan->host_program = target;
    plan->tail = tail;
    plan->env = env;
    return 0;
}

// In this process (the replacing exec) or in a forked child (a chain's
// start, a load-and-return exec, whose parent keeps its program).
[[noreturn]] void run_exec(const ExecPlan& plan, bool replace) {
    ProcessState& p = ps();
    exec_log_exec(plan.dos_path, plan.tail);
    if (replace) finish_program(false);
    snprintf(p.pending_path, sizeof p.pending_path, "%s", plan.full_path.c_str());
    snprintf(p.pending_tail, sizeof p.pending_tail, "%s", plan.tail.c_str());
    store_next_env(plan.env);
    p.pending = replace ? kPendingReplace : kPendingChild;
    std::vector<std::string> words = dos::split_tail(plan.tail);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(plan.host_program.c_str()));
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int err = exec_host(plan.host_program.c_str(), argv.data());
    PC_FAIL("exec of %s (for %s) failed: %s", plan.host_program.c_str(), plan.dos_path.c_str(),
            strerror(err));
}

// The caller gets the error back and handles it (a program that tries
// SETUP.COM before SETUP.EXE): the exec log and a log file have the line,
// stderr does not.
void exec_failed(const std::string& path, int err, const std::string& why) {
    exec_log_fail(path, err);
    log_file_only("exec %s failed with DOS error %d: %s", path.c_str(), err, why.c_str());
}

int do_exec(const std::string& path, const std::string& tail, const std::vector<std::string>& env) {
    ExecPlan plan;
    std::string why;
    int err = prepare_exec(path, tail, env, &plan, &why);
    if (err) {
        exec_failed(path, err, why);
        return err;
    }
    run_exec(plan, true);
}

// DOS's load-and-return: the child runs in a process of its own while this
// one waits; the parent's blocks stay allocated (the child gets what is
// free after them), its files and handlers are its own again afterwards,
// and 4Dh gives the child's code.
int exec_and_return(const std::string& path, const std::string& tail,
                    const std::vector<std::string>& env) {
    ExecPlan plan;
    std::string why;
    int err = prepare_exec(path, tail, env, &plan, &why);
    if (err) {
        exec_failed(path, err, why);
        return err;
    }
    ProcessState& p = ps();
    const uint16_t parent = p.psp;
    const uint8_t parent_running = p.running;
    char name[sizeof p.name];
    memcpy(name, p.name, sizeof name);
    dos_internal::OpenFiles files = dos_internal::save_open_files();
    machine_internal::ChildSave cpu = machine_internal::before_child();
    p.running = 0;  // the child's start must not release the parent's blocks
    p.psp = 0;
    p.parent_psp = parent;
    p.last_code = 0;
    p.last_type = kNoExitYet;
    stop_watchdog();  // the parent only waits
    fflush(nullptr);
    pid_t parent_pid = getpid();
    pid_t pid = fork();
    if (pid < 0) PC_FAIL("fork for the exec of %s failed: %s", path.c_str(), strerror(errno));
    if (pid == 0) {
        // The child ends with the program waiting for it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent_pid) _exit(kStatusMachineError);
        run_exec(plan, false);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) PC_FAIL("waitpid for %s failed: %s", path.c_str(), strerror(errno));
    machine_internal::after_child(cpu);
    dos_internal::restore_open_files(files);
    p.psp = parent;
    p.running = parent_running;
    p.parent_psp = 0;
    memcpy(p.name, name, sizeof name);
    // A child stopped by the machine (a watchdog, a run bound, a fault)
    // never reached DOS's exit: its status stands for the code.
    if (p.last_type == kNoExitYet) {
        p.last_code = uint8_t(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
        p.last_type = 0;
    }
    return 0;
}

} // namespace

namespace process_internal {

std::vector<std::string> running_env() {
    ProcessState& p = ps();
    if (p.running) return env_of_segment(peekw(lin(p.psp) + 0x2C));
    return env_words(p.env, sizeof p.env);
}

// Interrupt 21h 4B00h, load and return: DS:DX the name, ES:BX the parameter block
// (environment segment, or 0 for a copy of the caller's; far pointer to
// the command tail: a count byte, the characters, CR).
int exec_registers(const Regs& r) {
    bool ok = false;
    std::string name = read_asciiz(FarPtr(r.ds, r.dx).linear(), kPathMax, &ok);
    if (!ok) return 3;
    uint32_t block = FarPtr(r.es, r.bx).linear();
    uint16_t env_seg = peekw(block);
    uint32_t tail_at = FarPtr::from_dword(peekd(block + 2)).linear();
    uint8_t count = peekb(tail_at);
    std::string tail;
    for (uint32_t i = 0; i < count; ++i) {
        char c = char(peekb(tail_at + 1 + i));
        if (c == '\r') break;
        tail += c;
    }
    std::vector<std::string> env = env_seg ? env_of_segment(env_seg) : running_env();
    return exec_and_return(name, tail, env);
}


} // namespace process_internal

// --- Link files ---------------------------------------------------------

bool valid_link_program(const std::string& n) {
    if (n.empty() || n.size() > kLinkNameMax || n[0] == '.') return false;
    for (char c : n) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// The host program a link file names, or false when the bytes are not a link.
bool parse_link(const std::string& bytes, std::string* program) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t j = bytes.find('\n', i);
        if (j == std::string::npos) return false;  // every line ends
        std::string l = bytes.substr(i, j - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        i = j + 1;
    }
    if (lines.size() != 2 || lines[0] != kLinkMagic || !valid_link_program(lines[1])) return false;
    *program = lines[1];
    return true;
}

namespace dos {

int exec(const char* path, const std::vector<std::string>& args) {
    return exec_tail(path, join_tail(args));
}

int exec_tail(const char* path, const std::string& tail) {
    return do_exec(path ? path : "", tail, running_env());
}

int start_chain(const char* path, const std::string& tail, int* dos_error, std::string* message) {
    ExecPlan plan;
    *dos_error = prepare_exec(path, tail, running_env(), &plan, message);
    if (*dos_error) return -1;
    stop_watchdog();  // the parent only waits
    fflush(nullptr);
    pid_t launcher = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *message = std::string("fork failed: ") + strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // The chain ends with its launcher, however the launcher ends (a
        // signal, a closed terminal): the setting outlives the execs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != launcher) _exit(kStatusMachineError);
        run_exec(plan, false);
    }
    return int(pid);
}

int run_and_wait(const char* path, const std::string& tail, int* dos_error, std::string* message) {
    int pid = start_chain(path, tail, dos_error, message);
    if (pid < 0) return -1;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) {
            *message = std::string("waitpid failed: ") + strerror(errno);
            return -1;
        }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

} // namespace dos

} // namespace pc
