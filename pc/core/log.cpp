#include "pc/core/log.h"

#include <cstdarg>
#include <cstdio>

namespace pc {

namespace {
FILE* sink = nullptr;
bool quiet = false;
}

void set_log_file(const char* path) {
    if (sink) fclose(sink);
    sink = nullptr;
    quiet = false;
    if (!path) return;
    if (!*path) {
        quiet = true;
        return;
    }
    sink = fopen(path, "a");
}

void log(const char* fmt, ...) {
    if (quiet) return;
    FILE* f = sink ? sink : stderr;
    fputs("pc: ", f);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fputc('\n', f);
    fflush(f);
}

} // namespace pc
