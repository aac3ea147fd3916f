#include "orv/hub/info.h"

#include "orv/station/resources.h"
#include "orvlib/gx/text.h"

#include <cstring>

uint8_t info_language_chosen = 0;
Font* info_font = nullptr;
HistoryEntry info_entries[INFO_ENTRIES] = {};
int16_t info_entry_count = 0;
char* info_text = nullptr;
uint32_t info_text_size = 0;

namespace {

constexpr const char* kIndexFiles[5] = {"ihisfr.dat", "ihisde.dat", "ihisgb.dat", "ihissp.dat", "ihisit.dat"};
constexpr const char* kTextFiles[5] = {"photo.tfr", "photo.tde", "photo.tgb", "photo.tsp", "photo.tit"};
constexpr int16_t kTitleChars = 20;

bool field_byte(uint8_t c) { return c >= 0x20 && c <= 0x7F; }

}  // namespace

const char* info_index_file(int16_t language) {
    return kIndexFiles[language >= 0 && language < 5 ? language : 0];
}

const char* info_text_file(int16_t language) { return kTextFiles[language >= 0 && language < 5 ? language : 0]; }

int16_t info_parse_index(const uint8_t* data, uint32_t size, char (*titles)[INFO_TITLE_ROOM],
                         char (*names)[INFO_NAME_ROOM], int16_t max) {
    uint32_t p = 0;
    // The next field into out (room bytes with its NUL); false at the end.
    auto field = [&](char* out, uint32_t room) {
        while (p < size && !field_byte(data[p])) ++p;
        if (p >= size) return false;
        uint32_t n = 0;
        for (; p < size && field_byte(data[p]); ++p)
            if (n + 1 < room) out[n++] = char(data[p]);
        out[n] = 0;
        return true;
    };
    int16_t count = 0;
    while (count < max) {
        if (!field(titles[count], INFO_TITLE_ROOM)) break;
        if (!field(names[count], INFO_NAME_ROOM)) break;
        ++count;
    }
    return count;
}

uint8_t info_page_lines(const char* text, uint32_t size, const char* name,
                        char lines[INFO_PAGE_LINES][INFO_LINE_ROOM + 1]) {
    for (int16_t k = 0; k < INFO_PAGE_LINES; ++k) lines[k][0] = 0;
    const size_t len = strlen(name);
    if (!text || len == 0 || len > size) return 0;
    uint32_t p = 0;
    bool found = false;
    for (; p + len <= size; ++p)
        if (memcmp(text + p, name, len) == 0) {
            found = true;
            break;
        }
    if (!found) return 0;
    while (p < size && text[p] != 13) ++p;
    if (p < size) ++p;
    for (int16_t k = 0; k < INFO_PAGE_LINES && p < size; ++k) {
        int16_t j = 0;
        for (; p < size && text[p] != 13; ++p) {
            if (text[p] == 10) continue;
            if (j < INFO_LINE_ROOM) lines[k][j++] = text[p];
        }
        lines[k][j] = 0;
        if (p < size) ++p;
    }
    return 1;
}

int16_t info_title_x(int16_t length) {
    if (length > kTitleChars) length = kTitleChars;
    return int16_t(78 + 4 * (kTitleChars - length));
}

void info_print_title(int16_t n) {
    gx_fill_rect(gx_screen, 80, 0, 239, 9, 0);
    if (n < 0 || n >= info_entry_count || !info_entries[n].title) return;
    char* title = info_entries[n].title;
    title[kTitleChars] = 0;
    const int16_t length = int16_t(strlen(title));
    const int16_t x0 = info_title_x(length);
    for (int16_t i = 0; i < length; ++i) {
        const char c[2] = {title[i], 0};
        gx_draw_text(c, int16_t(x0 + 8 * i), 0, 2, 0, 0, gx_screen, panel_font);
    }
}

void info_print_page_text(const char* name) {
    gx_fill_rect(gx_screen, 1, 13, 318, 172, 0);
    static char lines[INFO_PAGE_LINES][INFO_LINE_ROOM + 1];
    if (!info_page_lines(info_text, info_text_size, name, lines)) return;
    for (int16_t k = 0; k < INFO_PAGE_LINES; ++k)
        for (int16_t j = 0; lines[k][j]; ++j) {
            const char c[2] = {lines[k][j], 0};
            gx_draw_text(c, int16_t(10 + 6 * j), int16_t(13 + 11 * k), 16, 0, 0, gx_screen, info_font);
        }
}
