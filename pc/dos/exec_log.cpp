/*
 * Turns an exec, an exit or a failed exec into one line stamped with the machine's virtual time
 * and appends it to the log. The public calls differ only in the kind word and the last field.
 */
#include "pc/dos/exec_log.h"

#include "pc/core/clock.h"
#include "pc/core/costs.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

std::string exec_log_line(const char* kind, const std::string& program, const std::string& rest) {
    uint64_t us = now_ps() / kPsPerUs;
    char stamp[48];
    // The zero padding keeps the fraction right: 2000045 microseconds print as 2.000045, not 2.45.
    snprintf(stamp, sizeof stamp, "%llu.%06llu", (unsigned long long)(us / 1000000),
             (unsigned long long)(us % 1000000));
    return std::string(stamp) + " " + kind + " " + program + " " + rest + "\n";
}

static void append(const std::string& line) {
    const char* path = getenv("PC_EXEC_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fputs(line.c_str(), f);
    fclose(f);
}

void exec_log_exec(const std::string& program, const std::string& tail) {
    append(exec_log_line("exec", program, tail));
}

void exec_log_exit(const std::string& program, int code) {
    append(exec_log_line("exit", program, std::to_string(code)));
}

void exec_log_fail(const std::string& program, int dos_error) {
    append(exec_log_line("fail", program, std::to_string(dos_error)));
}

} // namespace pc
