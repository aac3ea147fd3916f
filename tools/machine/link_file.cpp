/*
 * Builds the text of a link, the magic and the program name each ended by CR LF, and writes it in
 * binary mode so that the line ends stay as they are.
 */
#include "tools/machine/link_file.h"

#include "pc/dos/dos_process.h"

#include <cstdio>

namespace tools {

std::string link_file_bytes(const std::string& program) {
    return std::string(pc::kLinkMagic) + "\r\n" + program + "\r\n";
}

bool write_link_file(const std::string& host_path, const std::string& program, std::string* error) {
    // Checked before the file is opened, so a refused name does not truncate an existing link.
    if (!pc::valid_link_program(program)) {
        *error = "\"" + program + "\" is not a host program name (letters, digits, _ - . +; no path)";
        return false;
    }
    FILE* f = fopen(host_path.c_str(), "wb");
    if (!f) {
        *error = "cannot write " + host_path;
        return false;
    }
    std::string b = link_file_bytes(program);
    bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose stands first so that it runs even after a short write; its result counts because
    // buffered bytes may fail only then.
    ok = fclose(f) == 0 && ok;
    if (!ok) *error = "cannot write " + host_path;
    return ok;
}

} // namespace tools
