// Writes our GDR driver files: the header the script player's loader
// expects (version, entry words, the callback's word pair) and the record
// that names a driver built into the program (the layout is described
// beside the drivers, scriptplay/base/gdr_drivers.h).
#pragma once
#include "tools/chunk/chunk_builder.h"

#include <string>

namespace tools {

struct GdrOptions {
    uint16_t version = 4;
};

// name: LVGA, LEGA, LCGA, L360 or LVESA (any name up to 8 characters).
Bytes build_gdr(const std::string& name, const GdrOptions& options = {});
// The five files, NAME.GDR each, into a folder; false on a write failure.
bool write_gdr_files(const std::string& folder);

} // namespace tools
