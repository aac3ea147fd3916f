/*
 * Writes prefixed log lines to a chosen file, to stderr while none is open, or nowhere once
 * set_log_file was given an empty path.
 */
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
    // If the open fails, sink stays null and log falls back to stderr, while log_file_only drops
    // its lines.
    sink = fopen(path, "a");
}

namespace {

void write_line(FILE* f, const char* fmt, va_list ap) {
    fputs("pc: ", f);
    vfprintf(f, fmt, ap);
    fputc('\n', f);
    fflush(f);
}

} // namespace

void log(const char* fmt, ...) {
    if (quiet) return;
    va_list ap;
    va_start(ap, fmt);
    write_line(sink ? sink : stderr, fmt, ap);
    va_end(ap);
}

void log_file_only(const char* fmt, ...) {
    if (quiet || !sink) return;
    va_list ap;
    va_start(ap, fmt);
    write_line(sink, fmt, ap);
    va_end(ap);
}

} // namespace pc
