// Link files: the DOS executables of our drives. A link names one of our
// host programs (see pc/dos/dos_process.h for the format); exec of the DOS name
// starts that program. Used by tests to lay out a drive and by the shell
// through mklink.
#pragma once
#include <string>

namespace tools {

// The bytes of a link to the host program `program` (a bare name, found in
// the folder PC_BIN_DIR names when the link is executed).
std::string link_file_bytes(const std::string& program);

// Writes a link at host_path. False with a message when the name is not a
// valid host program name or the file cannot be written.
bool write_link_file(const std::string& host_path, const std::string& program, std::string* error);

} // namespace tools
