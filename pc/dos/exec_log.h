// The exec log: a line per exec and per exit of a program of the machine,
// with the virtual time, so that a test can follow a whole chain. The file
// is named by the environment word PC_EXEC_LOG (appended to, so that every
// program of a chain writes into one log).
//
// Format, one event a line, fields separated by one blank:
//   <seconds>.<microseconds> exec <program> <tail>
//   <seconds>.<microseconds> exit <program> <code>
//   <seconds>.<microseconds> fail <program> <DOS error>
// <program> is the DOS name as the caller gave it (exec) or the running
// program's own name (exit); <tail> is the DOS command tail as passed, to
// the end of the line (it may be empty or hold blanks). A fail line is an
// exec that could not start, with the DOS error the caller got back.
#pragma once
#include <string>

namespace pc {

void exec_log_exec(const std::string& program, const std::string& tail);
void exec_log_exit(const std::string& program, int code);
void exec_log_fail(const std::string& program, int dos_error);
// The line as it would be written, for tests.
std::string exec_log_line(const char* kind, const std::string& program, const std::string& rest);

} // namespace pc
