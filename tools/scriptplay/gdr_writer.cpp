/*
 * Starts from a zero-filled image of fixed size and patches in the header words, a small stub for
 * each entry and the naming record. write_gdr_files repeats this for its five names and stops at
 * the first failed write, leaving the earlier files in place.
 */
#include "tools/scriptplay/gdr_writer.h"

#include "scriptplay/base/gdr_drivers.h"

#include <cstring>

namespace tools {

namespace {
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
}  // namespace

Bytes build_gdr(const std::string& name, const GdrOptions& options) {
    Bytes b(GDR_FILE_SIZE, 0);
    put16(b, 0, options.version);
    for (int k = 0; k < GDR_ENTRY_COUNT; ++k) {
        // Entry 3's word holds GDR_STUBS + 12, where its own stub begins with 'E' and 3.
        put16(b, gdr_entry_offset(k), uint16_t(GDR_STUBS + 4 * k));
        b[GDR_STUBS + 4 * size_t(k)] = 'E';
        b[GDR_STUBS + 4 * size_t(k) + 1] = uint8_t(k);
    }
    put16(b, 0x44, GDR_CALLBACK);
    put16(b, 0x46, GDR_CALLBACK + 2);
    memcpy(&b[GDR_RECORD], GDR_MAGIC, 8);
    for (size_t i = 0; i < 8 && i < name.size(); ++i) b[GDR_NAME + i] = uint8_t(name[i]);
    return b;
}

bool write_gdr_files(const std::string& folder) {
    for (const char* n : {"LVGA", "LEGA", "LCGA", "L360", "LVESA"})
        if (!write_file(folder + "/" + n + ".GDR", build_gdr(n))) return false;
    return true;
}

}  // namespace tools
