// What a program waiting for a key costs the host: the machine in real time
// waits in interrupt 16h for a key that the input script presses after a
// while (10 s unless a duration is given, as the script writes it), and the
// host CPU time of the wait is measured; then the same wait in virtual
// time, whose host time is measured.
//   pc_idle_cpu [DURATION]      e.g. pc_idle_cpu 10s
// Prints one line a run; the CPU share is of one host core.
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/cpu.h"
#include "pc/core/machine.h"
#include "pc/io/script.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool run(bool real, const std::string& wait) {
    pc::BootOptions o;
    o.real_time = real;
    o.program = "pc_idle_cpu";
    std::string error;
    if (!pc::boot(o, &error)) {
        fprintf(stderr, "pc_idle_cpu: %s\n", error.c_str());
        return false;
    }
    if (!pc::script_start("wait " + wait + "\npress Esc\n", "the wait", &error)) {
        fprintf(stderr, "pc_idle_cpu: %s\n", error.c_str());
        return false;
    }
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpu_seconds();
    uint64_t v0 = pc::now_ps();
    pc::Regs r;
    r.ah = 0x00;
    pc::int86(0x16, r);
    double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = cpu_seconds() - c0;
    double virt = double(pc::now_ps() - v0) / double(pc::kPsPerSecond);
    printf("%s time: key %04Xh after %.3f s of virtual time; host %.3f s, CPU %.3f s (%.2f %% "
           "of one core)\n",
           real ? "real" : "virtual", r.ax, virt, host, cpu, host > 0 ? 100.0 * cpu / host : 0.0);
    pc::shutdown();
    return r.ax == 0x011B;
}

} // namespace

int main(int argc, char** argv) {
    std::string wait = argc > 1 ? argv[1] : "10s";
    bool ok = run(true, wait) && run(false, wait);
    return ok ? 0 : 1;
}
