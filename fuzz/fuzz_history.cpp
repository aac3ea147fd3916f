// The history browser's index parser and page lookup on any bytes: the
// input's first byte picks where the index ends and the photo texts
// begin; every entry's name (and the input's last 8 bytes as a name) is
// looked up in the texts. Fields and lines must stay within their room
// and be terminated.
#include "orv/hub/info.h"

#include "orvlib_harness.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void must(bool ok) {
    if (!ok) std::abort();
}

void lookup(const char* text, uint32_t size, const char* name) {
    char lines[INFO_PAGE_LINES][INFO_LINE_ROOM + 1];
    memset(lines, 0x55, sizeof lines);
    const uint8_t found = info_page_lines(text, size, name, lines);
    for (auto& l : lines) {
        must(memchr(l, 0, sizeof l) != nullptr);
        for (size_t j = 0; l[j]; ++j) must(l[j] != 13 && l[j] != 10);
        if (!found) must(l[0] == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const size_t split = 1 + (size - 1) * data[0] / 255;
    static char titles[INFO_ENTRIES][INFO_TITLE_ROOM];
    static char names[INFO_ENTRIES][INFO_NAME_ROOM];
    const int16_t n = info_parse_index(data + 1, uint32_t(split - 1), titles, names, INFO_ENTRIES);
    must(n >= 0 && n <= INFO_ENTRIES);
    const std::string text(reinterpret_cast<const char*>(data + split), size - split);
    for (int16_t i = 0; i < n; ++i) {
        must(strlen(titles[i]) < INFO_TITLE_ROOM && strlen(names[i]) < INFO_NAME_ROOM);
        must(names[i][0] != 0 && titles[i][0] != 0);
        lookup(text.data(), uint32_t(text.size()), names[i]);
    }
    if (size >= 9) {
        std::string name(reinterpret_cast<const char*>(data + size - 8), 8);
        lookup(text.data(), uint32_t(text.size()), name.c_str());
    }
    must(info_title_x(int16_t(size & 0x7FFF)) >= 78);
    return 0;
}
