// What a program waiting at its menu costs the host, and how fast the
// self-check runs (a measurement, not a timed test):
//   - the installer under pcrun at its menu in real time, headless, then in
//     a window under a virtual display (xvfb-run, as CI runs the window's
//     tests): the CPU time of every process of the run (pcrun and the
//     chain, the X server not counted) over a stretch of the wait, as a
//     share of one core;
//   - the self-check in virtual time: the virtual seconds it reports over
//     the wall time of its whole run.
//   pc_idle_cpu [SECONDS]        the stretch measured (default 8)
#include "tools/machine/disc_layout.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kSettleSeconds = 3;  // the chain is up and at its menu by then

// Nanoseconds on a CPU of every thread of every process whose ancestry
// reaches root (root too), from the scheduler's own account.
uint64_t tree_cpu_ns(pid_t root) {
    std::map<pid_t, pid_t> parent;
    std::vector<pid_t> pids;
    DIR* d = opendir("/proc");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0) continue;
        std::ifstream f("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        if (!std::getline(f, line)) continue;
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        long long ppid = 0;
        rest >> state >> ppid;
        parent[pid_t(pid)] = pid_t(ppid);
        pids.push_back(pid_t(pid));
    }
    closedir(d);
    uint64_t sum = 0;
    for (pid_t pid : pids) {
        bool ours = false;
        for (pid_t p = pid; p > 1 && !ours;) {
            if (p == root) ours = true;
            auto it = parent.find(p);
            if (it == parent.end()) break;
            p = it->second;
        }
        if (!ours) continue;
        std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* t = opendir(tasks.c_str());
        if (!t) continue;
        while (dirent* e = readdir(t)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream f(tasks + "/" + e->d_name + "/schedstat");
            uint64_t ns = 0;
            if (f >> ns) sum += ns;
        }
        closedir(t);
    }
    return sum;
}

std::string self_dir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    return fs::path(buf).parent_path().string();
}

struct Setup {
    fs::path dir;
    std::string bin;
};

bool make_setup(Setup* s, const std::string& bin) {
    char tmpl[] = "/tmp/idle_cpu.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    s->dir = tmpl;
    s->bin = bin;
    fs::create_directories(s->dir / "hd");
    std::string error;
    if (!tools::write_disc_layout((s->dir / "disc").string(), "installer", "demo_stand_in", &error)) {
        fprintf(stderr, "pc_idle_cpu: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Runs the installer at its menu for settle + seconds + 1 and measures
// the stretch after the settle. Returns the share of one core in percent,
// or a negative number.
double measure_menu(const Setup& s, const char* output, double seconds) {
    int wait_ms = int((kSettleSeconds + seconds + 1) * 1000);
    std::string script = s.dir.string() + "/menu.txt";
    std::ofstream(script) << "wait text \"Que voulez-vous\"\nwait " << wait_ms << "ms\ntype \"8\"\n";
    std::vector<std::string> args = {s.bin + "/pcrun", output, "--real-time",
                                     "--drive", "D=" + (s.dir / "disc").string() + ",ro",
                                     "--drive", "C=" + (s.dir / "hd").string(),
                                     "--cwd", "D:\\", "--codepage", "850",
                                     "--script", script, "INSTALL.EXE"};
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        unsetenv("PC_IMAGE_FD");
        unsetenv("PC_BIN_DIR");
        if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    auto t0 = std::chrono::steady_clock::now();
    uint64_t c0 = tree_cpu_ns(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    uint64_t c1 = tree_cpu_ns(pid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        fprintf(stderr, "pc_idle_cpu: pcrun %s ended with status %d\n", output,
                WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
        return -1;
    }
    return 100.0 * double(c1 - c0) / 1e9 / wall;
}

// The self-check's own run: virtual seconds over the wall time.
double selfcheck_speed(const Setup& s, double* virt, double* wall) {
    int p[2];
    if (pipe(p) != 0) return -1;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        close(p[0]);
        unsetenv("PC_IMAGE_FD");
        unsetenv("PC_TIME");
        unsetenv("PC_SCRIPT");
        execl(PC_SELFCHECK, PC_SELFCHECK, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(p[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The last program's report holds the virtual time at its end.
    size_t at = out.rfind("virtual time ");
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || at == std::string::npos) {
        fprintf(stderr, "pc_idle_cpu: the self-check failed:\n%s", out.c_str());
        return -1;
    }
    *virt = atof(out.c_str() + at + 13);
    return *wall > 0 ? *virt / *wall : -1;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 8;
    bool window_only = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--window-inside") == 0) window_only = true;
        else seconds = atof(argv[i]);
    }
    if (seconds <= 0) {
        fprintf(stderr, "usage: pc_idle_cpu [SECONDS]\n");
        return 2;
    }
    Setup s;
    if (!make_setup(&s, PC_BIN)) return 1;
    int status = 0;
    if (window_only) {
        // Inside xvfb-run: the window's run alone, measured here so that
        // the X server (xvfb-run's child, not ours) is not counted.
        double w = measure_menu(s, "--window", seconds);
        if (w < 0) status = 1;
        else printf("menu in a window, real time:   %6.2f %% of one core (asked: under 1 %%)\n", w);
        fs::remove_all(s.dir);
        return status;
    }
    double h = measure_menu(s, "--headless", seconds);
    if (h < 0) status = 1;
    else printf("menu headless, real time:      %6.2f %% of one core (asked: under 0.5 %%)\n", h);
    fflush(stdout);
    // The window under a virtual display, as CI runs the window's tests.
    std::string cmd = "xvfb-run -a -s \"-screen 0 1024x768x24\" \"" + self_dir() +
                      "/pc_idle_cpu\" --window-inside " + std::to_string(seconds);
    if (system(cmd.c_str()) != 0) status = 1;
    double virt = 0, wall = 0;
    double x = selfcheck_speed(s, &virt, &wall);
    if (x < 0) status = 1;
    else
        printf("self-check, virtual time:      %6.0f x real time (%.2f virtual s in %.3f wall s; "
               "asked: over 500 x)\n",
               x, virt, wall);
    fs::remove_all(s.dir);
    return status;
}
