// The disc the installer is started from: the seven title directories in
// the disc's top folder, a few files in each, the demonstrations' installers
// as link files, and what must not be copied (a subdirectory, a hidden and
// a system file in each copied title). Used by the installer's tests and,
// through mkdisc, to make the sample disc.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct DiscFile {
    std::string name;  // DOS name, upper case
    std::string bytes;
};

// The normal files of a copied title's directory ("V32", "Vorlan", "Orv"),
// exactly what an install must leave in the target directory.
std::vector<DiscFile> disc_title_files(const std::string& title);

// Writes the layout into folder (created when missing). The disc's top
// folder gets INSTALL.EXE, a link to installer_program; the demonstrations'
// INSTALL.COM (Taruk2) and INSTALL.EXE (Hollow, Murk3) link to
// demo_program. Hidden and system files are marked in the drive's marks
// file (.pcattrib, see pc/dos/dos.h), which every drive reads at boot.
bool write_disc_layout(const std::string& folder, const std::string& installer_program,
                       const std::string& demo_program, std::string* error);

} // namespace tools
