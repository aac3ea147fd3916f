/*
 * Builds numbered file names in one static buffer and reads a file's items through the volume
 * layer with one open, read and close. A name must be used or copied before the next
 * color_file_name call overwrites it.
 */
#include "v32sim/files/color.h"

#include "v32sim/files/volume.h"
#include "pc/dos/dosc.h"

namespace {
char name_text[COLOR_NAME_BYTES];
}  // namespace

char* color_file_name(const char* base, int16_t n, const char* extension) {
    if (n < 0)
        pc::dosc::snprintf(name_text, sizeof name_text, "%s.%s", base, extension);
    else
        pc::dosc::snprintf(name_text, sizeof name_text, "%s%d.%s", base, int(n), extension);
    return name_text;
}

uint16_t color_load_file(void* buffer, uint16_t size, uint16_t count, const char* name) {
    FileHandle h = my_fopen(name, "rb");
    // A missing file reads nothing rather than reading through no handle.
    if (!h) return 0;
    uint16_t got = vol_fread(buffer, size, count, h);
    vol_fclose(h);
    return got;
}
