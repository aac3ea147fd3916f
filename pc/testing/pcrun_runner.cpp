/*
 * Starts a program in a child process and turns what it did into strings and a status that a test
 * can compare. The runner for pcrun turns the requested files into command line options, hands the
 * start to the general runner, then reads back whatever files the run left. The general runner
 * builds the environment and argument arrays, forks, drains one pipe carrying both output streams,
 * and only then collects the exit status. The remaining functions reduce results to comparable
 * form.
 */
#include "pc/testing/pcrun_runner.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pc_test {

namespace fs = std::filesystem;

std::string bin_dir() { return PC_TESTING_BIN_DIR; }
std::string pcrun_path() { return bin_dir() + "/pcrun"; }

namespace {

bool starts_with(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The child's environment, made before the fork: between fork and exec
// the child only moves descriptors.
std::vector<std::string> child_environment(const Start& start) {
    std::vector<std::string> env;
    // A word the start sets replaces the test's own of the same name (the
    // first of two is the one getenv finds).
    auto set_by_start = [&](const char* e) {
        for (const auto& w : start.env) {
            size_t eq = w.find('=');
            // The comparison includes the equals sign, so PATH=x replaces PATH=/bin but leaves
            // PATHEXT=y alone.
            if (eq != std::string::npos && std::strncmp(e, w.c_str(), eq + 1) == 0) return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (starts_with(*e, "PC_") || set_by_start(*e)) continue;
        if (!start.keep_display && (starts_with(*e, "DISPLAY=") || starts_with(*e, "WAYLAND_DISPLAY=")))
            continue;
        env.push_back(*e);
    }
    for (const auto& w : start.env) env.push_back(w);
    return env;
}

} // namespace

ProcessRun run_program(const std::string& exe, const std::vector<std::string>& args,
                       const Start& start) {
    std::vector<std::string> env = child_environment(start);
    std::vector<std::string> words = {exe};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words and env, so neither vector may change before
    // the exec.
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& w : env) envp.push_back(w.data());
    envp.push_back(nullptr);

    ProcessRun r;
    int p[2];
    // Close-on-exec drops the original pipe ends in the child, while the copies dup2 makes on 1
    // and 2 lack the flag and stay open.
    if (pipe2(p, O_CLOEXEC) != 0) {
        r.out = std::string("pipe: ") + std::strerror(errno);
        return r;
    }
    // No run reads the terminal of the person who started the tests.
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(null, 0);
        dup2(p[1], 1);
        dup2(p[1], 2);
        // Clearing the flag after the fork changes the child's descriptor only; this process's own
        // keeps its setting.
        for (int fd : start.keep_fds) fcntl(fd, F_SETFD, 0);
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While this process held a write end, the read loop would never see end of file.
    close(p[1]);
    close(null);
    if (pid < 0) {
        close(p[0]);
        r.out = std::string("fork: ") + std::strerror(errno);
        return r;
    }
    char buf[4096];
    // Drain before waiting: a child blocked on a full pipe would never exit. End of file comes
    // once every holder of the write end has closed it, including descendants that inherited it.
    for (;;) {
        ssize_t n = read(p[0], buf, sizeof buf);
        if (n > 0) {
            r.out.append(buf, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(p[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

PcrunRun run_pcrun(const std::vector<std::string>& args, const PcrunFiles& files,
                   const Start& start) {
    const fs::path dir = files.dir;
    const fs::path script = dir / "script.txt", log = dir / "exec.log", screen = dir / "screen.txt",
                   shots = dir / "shots";
    std::vector<std::string> all;
    std::error_code ec;
    if (!files.script.empty()) {
        // The temporary stream closes at the end of this statement, so the script is written out
        // before the child starts.
        std::ofstream(script, std::ios::binary) << files.script;
        all.insert(all.end(), {"--script", script.string()});
    }
    if (files.exec_log) {
        // With the old log gone, a run that writes none yields an empty string instead of stale
        // lines. The error code overload keeps a failed removal from throwing.
        fs::remove(log, ec);
        all.insert(all.end(), {"--exec-log", log.string()});
    }
    if (files.text_capture) {
        fs::remove(screen, ec);
        all.insert(all.end(), {"--text-capture", screen.string()});
    }
    if (files.screenshots) {
        fs::remove_all(shots, ec);
        fs::create_directories(shots, ec);
        all.insert(all.end(), {"--capture-dir", shots.string()});
    }
    all.insert(all.end(), args.begin(), args.end());

    PcrunRun r;
    static_cast<ProcessRun&>(r) = run_program(pcrun_path(), all, start);
    if (files.exec_log) r.exec_log = read_file(log.string());
    if (files.text_capture) r.screen = read_file(screen.string());
    if (files.screenshots && fs::is_directory(shots, ec))
        for (const auto& e : fs::directory_iterator(shots))
            if (e.path().extension() == ".txt")
                r.shots[e.path().stem().string()] = read_file(e.path().string());
    return r;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string png_hash(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Unsigned bytes matter: a sign-extended FFh would flip the upper bits of the hash too.
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    char b[17];
    snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

// Cuts through the first space, so "12 exec A" gives "exec A". Without a space, npos plus one
// wraps to zero and the line stays whole.
std::vector<std::string> exec_log_lines(const std::string& log) {
    std::istringstream in(log);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l.substr(l.find(' ') + 1));
    return lines;
}

} // namespace pc_test
