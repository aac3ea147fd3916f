// The layer's own log: what a test or a person may want to know about a
// run (stale vectors reset, unanswered ports, execs). Lines go to the file
// PC_LOG names, or to stderr.
#pragma once

namespace pc {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A line for a log file alone, never stderr: what a program meets and
// handles itself (an exec it falls back from) is no message for the person
// at the terminal.
void log_file_only(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Sends the log to a file (nullptr: back to stderr; "" : nowhere).
void set_log_file(const char* path);

} // namespace pc
