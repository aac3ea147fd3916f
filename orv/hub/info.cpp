/*
 * Lets the player choose a language once per run, then page through an illustrated history.
 * info_menu drives both steps, the language first because it selects the index and text files. The
 * browser turns the index into heap copies of title and name pairs, then shows one page at a time:
 * a name holding .TXT leads to lines of text, another name to a picture. While it runs, HIST.256
 * is the open pack in place of ORV.256, and info_entries and info_text hold its data; both are
 * released before it returns.
 */
#include "orv/hub/info.h"

#include "orv/hub/hub.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"

#include <cstddef>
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

// Space belongs to a field, so a title may hold several words; bytes below 0x20 or above 0x7F
// separate the fields.
bool field_byte(uint8_t c) { return c >= 0x20 && c <= 0x7F; }

constexpr int16_t kPointerRect = 76;
constexpr int16_t kFrameSprite = 7;
constexpr int32_t kReplayMs = 3000;

struct Box {
    int16_t x1, y1, x2, y2;
};
constexpr Box kButtons[3] = {{0, 0, 25, 10}, {243, 0, 319, 10}, {50, 0, 75, 10}};

// The list's length is known only from its RXY_END entry, so the walk starts at the front and
// tests n itself too: an index at or past the end gives null. n must not be negative.
const RxyRect* rect_of(const RxyRect* list, int16_t n) {
    if (!list) return nullptr;
    for (int16_t i = 0; i <= n; ++i)
        if (list[i].x1 == RXY_END) return nullptr;
    return &list[n];
}

// Fills the palette in memory, 256 colours of 3 bytes, ahead of the gx_fade_to that takes
// gx_palette as its target.
void put_palette(const char* name) {
    if (gx_palette) memcpy(gx_palette->rgb, pack_load_palette(name), 768);
}

void lit(int16_t entry, uint8_t r, uint8_t g, uint8_t b) { gx_set_palette_entry(entry, r, g, b, 0, lib_config.display_type); }

// Empties each entry as it goes and then the count, so a second call finds nothing to free.
void free_entries() {
    for (int16_t i = 0; i < info_entry_count; ++i) {
        if (info_entries[i].title) mem_free(info_entries[i].title);
        if (info_entries[i].name) mem_free(info_entries[i].name);
        info_entries[i] = {};
    }
    info_entry_count = 0;
}

}  // namespace

const char* info_index_file(int16_t language) {
    return kIndexFiles[language >= 0 && language < 5 ? language : 0];
}

const char* info_text_file(int16_t language) { return kTextFiles[language >= 0 && language < 5 ? language : 0]; }

// Takes runs of printable bytes in pairs, title then name. A pair counts only once its name is
// read, so a title left alone at the end is dropped even though its text is already in the table.
int16_t info_parse_index(const uint8_t* data, uint32_t size, char (*titles)[INFO_TITLE_ROOM],
                         char (*names)[INFO_NAME_ROOM], int16_t max) {
    uint32_t p = 0;
    // The next field into out (room bytes with its NUL); false at the end.
    auto field = [&](char* out, uint32_t room) {
        while (p < size && !field_byte(data[p])) ++p;
        if (p >= size) return false;
        uint32_t n = 0;
        // Characters beyond the room are still consumed, or the tail of a long field would be
        // taken for the next one. A title of 45 characters keeps 39.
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
    // An empty name would match at offset 0 and show the start of the text as its page.
    if (!text || len == 0 || len > size) return 0;
    uint32_t p = 0;
    bool found = false;
    // The first match anywhere in the text wins, so a page's name must not occur earlier in the
    // file.
    for (; p + len <= size; ++p)
        if (memcmp(text + p, name, len) == 0) {
            found = true;
            break;
        }
    if (!found) return 0;
    while (p < size && text[p] != 13) ++p;
    // Steps over the CR that ends the name's own line; the page begins right after it.
    if (p < size) ++p;
    for (int16_t k = 0; k < INFO_PAGE_LINES && p < size; ++k) {
        int16_t j = 0;
        for (; p < size && text[p] != 13; ++p) {
            // LF is dropped, so CR LF ends a line just as a lone CR does, and no LF lands at the
            // start of the next line.
            if (text[p] == 10) continue;
            // A longer line is cut at 51 characters and does not wrap onto the next one.
            if (j < INFO_LINE_ROOM) lines[k][j++] = text[p];
        }
        lines[k][j] = 0;
        if (p < size) ++p;
    }
    return 1;
}

// Characters are 8 pixels apart, so each one fewer moves the start right by 4: 20 characters start
// at 78, 10 at 118.
int16_t info_title_x(int16_t length) {
    if (length > kTitleChars) length = kTitleChars;
    return int16_t(78 + 4 * (kTitleChars - length));
}

void info_print_title(int16_t n) {
    gx_fill_rect(gx_screen, 80, 0, 239, 9, 0);
    if (n < 0 || n >= info_entry_count || !info_entries[n].title) return;
    char* title = info_entries[n].title;
    // This shortens the stored title for good. Index 20 lies inside the 40 bytes allocated for
    // each title.
    title[kTitleChars] = 0;
    const int16_t length = int16_t(strlen(title));
    const int16_t x0 = info_title_x(length);
    for (int16_t i = 0; i < length; ++i) {
        const char c[2] = {title[i], 0};
        // Drawing one character at a time holds the pitch at the 8 pixels info_title_x counts on.
        gx_draw_text(c, int16_t(x0 + 8 * i), 0, 2, 0, 0, gx_screen, panel_font);
    }
}

void info_print_page_text(const char* name) {
    // Cleared before the search, so a name missing from the text gives an empty page and not the
    // previous one.
    gx_fill_rect(gx_screen, 1, 13, 318, 172, 0);
    static char lines[INFO_PAGE_LINES][INFO_LINE_ROOM + 1];
    if (!info_page_lines(info_text, info_text_size, name, lines)) return;
    for (int16_t k = 0; k < INFO_PAGE_LINES; ++k)
        for (int16_t j = 0; lines[k][j]; ++j) {
            const char c[2] = {lines[k][j], 0};
            // The last line starts at y 156 and the 51st character at x 310, both inside the
            // cleared area.
            gx_draw_text(c, int16_t(10 + 6 * j), int16_t(13 + 11 * k), 16, 0, 0, gx_screen, info_font);
        }
}

// A hit returns with the mouse button still down, so the browser can light the arrow and turn the
// page before it waits for the release. A miss waits here.
int16_t info_hit_buttons() {
    for (int16_t i = 0; i < 3; ++i)
        if (mou_in_rect(kButtons[i].x1, kButtons[i].y1, kButtons[i].x2, kButtons[i].y2)) return i;
    mou_wait_release();
    return -1;
}

// Leaves the pointer hidden; the browser's loop shows it again once the page is complete.
void info_show_page(GxSurface* work, int16_t n) {
    mou_hide_cursor();
    info_print_title(n);
    if (n < 0 || n >= info_entry_count) return;
    const char* name = info_entries[n].name;
    if (strstr(name, ".TXT")) {
        info_print_page_text(name);
    } else {
        gx_load_picture(name, work);
        // Only rows 13 to 172 are revealed, which keeps the title and the buttons on the top edge.
        gx_blinds_reveal(work, 0, 13, 319, 172, 0, 0, 5, nullptr);
    }
}

void info_choose_language() {
    if (info_language_chosen) return;
    put_palette("CHXFLAG.PAL");
    gx_fade_to(nullptr, 0, 0);
    DecScene* scene = dec_load("CHXFLAG.DEC");
    Box boxes[6] = {};
    int16_t flags = 0;
    // Rectangle 0 gives the one size used for all the flags; the object's parts supply only their
    // corners.
    const RxyRect* size = scene && scene->sets > 0 ? rect_of(scene->lists[0], 0) : nullptr;
    if (scene && scene->count > 0 && size) {
        const uint8_t* head = scene->objects[0];
        uint16_t parts = 0;
        memcpy(&parts, head + offsetof(DecObject, parts), 2);
        // The part count comes from the file, so it is cut to the whole parts that fit between the
        // object's header and the end of the data.
        const uint32_t room = uint32_t(scene->data + scene->size - head - DEC_OBJECT) / DEC_PART;
        if (parts > room) parts = uint16_t(room);
        for (uint16_t i = 0; i < parts && i < 6; ++i) {
            DecPart part;
            memcpy(&part, head + DEC_OBJECT + DEC_PART * i, sizeof part);
            boxes[i] = {part.x, part.y, int16_t(part.x + (size->x2 - size->x1)), int16_t(part.y + (size->y2 - size->y1))};
            ++flags;
        }
    }
    const int16_t type = lib_config.display_type;
    GxSurface* pointer = gx_create_surface(type, 19, 25, GX_WITH_MASK);
    gx_clear(pointer);
    GxSurface* picture = gx_create_surface(type, 320, 200, GX_WITH_MASK);
    gx_load_picture("JPROTEC.CMP", picture);
    RxyRect* rects = nullptr;
    int16_t height = 0;
    spr_load_rects("JPROTEC.RXY", &rects, &height);
    if (const RxyRect* r = rect_of(rects, kPointerRect))
        gx_blit(picture, pointer, r->x1, r->y1, r->x2, r->y2, 0, 0, 0);
    gx_free_surface(picture);
    spr_release_set(rects, nullptr);
    if (scene) dec_draw(0, scene, gx_screen);
    gx_fade_to(gx_palette, 0, 0);
    mou_set_window(0, 0, 319, 199);
    mou_hide_cursor();
    mou_set_pos(160, 100);
    mou_set_cursor(pointer, 1, 4);
    int16_t chosen = -1;
    while (chosen < 0) {
        mou_update_cursor();
        pc::idle();
        if (!mou_buttons) continue;
        snd_beep(3000);
        while (mou_buttons) {
            mou_update_cursor();
            pc::idle();
        }
        snd_beep(1000);
        // The pointer's place at the release decides, not at the press. Outside the boxes nothing
        // is chosen and the wait goes on.
        for (int16_t i = 0; i < flags; ++i)
            if (mou_x >= boxes[i].x1 && mou_x <= boxes[i].x2 && mou_y >= boxes[i].y1 && mou_y <= boxes[i].y2) {
                chosen = i;
                break;
            }
    }
    mou_hide_cursor();
    // A choice needs a filled box, and boxes are filled only from a loaded scene, so scene is not
    // null here.
    if (const RxyRect* f = rect_of(scene->lists[0], kFrameSprite))
        gx_blit(scene->sheets[0], gx_screen, f->x1, f->y1, f->x2, f->y2, boxes[chosen].x1, boxes[chosen].y1,
                GX_TRANSPARENT);
    mou_show_cursor();
    tmr_delay(1000);
    dec_free(scene);
    // The index is a flag's place on screen, not a language code: flags 0 and 2 both give 2, flag
    // 5 gives 0.
    lib_config.language = info_flag_language[chosen];
    mou_free_cursor();
    gx_free_surface(pointer);
    info_language_chosen = 1;
}

void info_history() {
    const char* index = info_index_file(lib_config.language);
    const char* texts = info_text_file(lib_config.language);
    const int32_t size = file_size(index);
    uint8_t* data = file_load(index);
    static char titles[INFO_ENTRIES][INFO_TITLE_ROOM];
    static char names[INFO_ENTRIES][INFO_NAME_ROOM];
    const int16_t count = data ? info_parse_index(data, uint32_t(size > 0 ? size : 0), titles, names, INFO_ENTRIES) : 0;
    if (data) mem_free(data);
    info_entry_count = 0;
    for (int16_t i = 0; i < count; ++i) {
        auto* t = static_cast<char*>(mem_alloc(INFO_TITLE_ROOM));
        auto* n = static_cast<char*>(mem_alloc(INFO_NAME_ROOM));
        // Out of memory, the half-made pair is freed and the browser runs with the pages stored so
        // far.
        if (!t || !n) {
            if (t) mem_free(t);
            if (n) mem_free(n);
            break;
        }
        memcpy(t, titles[i], INFO_TITLE_ROOM);
        memcpy(n, names[i], INFO_NAME_ROOM);
        info_entries[info_entry_count++] = {t, n};
    }
    // No page to show: the browser closes before it opens.
    if (info_entry_count == 0) {
        free_entries();
        return;
    }
    const int32_t text_size = file_size(texts);
    info_text = reinterpret_cast<char*>(file_load(texts));
    // Without the text file the size is 0: text pages come up empty, while picture pages still
    // work.
    info_text_size = info_text && text_size > 0 ? uint32_t(text_size) : 0;

    gx_fade_to(nullptr, 0, 0);
    mou_hide_cursor();
    gx_load_picture("DATA.CMP", gx_screen);
    put_palette("DATA.PAL");
    mou_set_window(0, 0, 319, 199);
    mou_set_pos(160, 100);
    mou_set_cursor(hub_pointer_sprite, 4, 1);
    // DATA.CMP and DATA.PAL are read before the packs change, the page pictures after.
    pack_close();
    pack_open("HIST.256");
    GxSurface* work = gx_create_surface(lib_config.display_type, 320, 200, 0);
    gx_clear(work);
    gx_fade_to(gx_palette, 0, 0);

    int16_t page = 0;
    info_show_page(work, 0);
    mus_play("REMPLI");
    int32_t noted = tmr_now_ms();
    bool quit = false;
    while (!quit) {
        mou_show_cursor();
        for (;;) {
            mou_update_cursor();
            if (mou_buttons) break;
            // A finished tune restarts once more than 3 seconds have passed since it was started
            // or since the last press was handled.
            if (!mus_is_playing() && tmr_now_ms() - noted > kReplayMs) {
                mus_play("REMPLI");
                noted = tmr_now_ms();
            }
            pc::idle();
        }
        mou_hide_cursor();
        switch (info_hit_buttons()) {
        case 0:
            lit(5, 63, 0, 0);
            // On the first page this redraws nothing, whereas next on the last page shows that
            // page again.
            if (page > 0) info_show_page(work, --page);
            break;
        case 1:
            quit = true;
            break;
        case 2:
            lit(6, 63, 0, 0);
            if (page < info_entry_count - 1) ++page;
            info_show_page(work, page);
            break;
        default:
            break;
        }
        lit(3, 63, 0, 0);
        mou_wait_release();
        // Both arrows return to green only after the release, so the red lasts as long as the
        // press.
        lit(5, 0, 63, 0);
        lit(6, 0, 63, 0);
        noted = tmr_now_ms();
    }
    free_entries();
    lit(5, 0, 0, 0);
    lit(6, 0, 0, 0);
    mou_hide_cursor();
    gx_fade_to(nullptr, 0, 0);
    gx_free_surface(work);
    if (info_text) mem_free(info_text);
    info_text = nullptr;
    info_text_size = 0;
    // The early return for an empty index skips this, as it leaves before the pack is changed.
    pack_close();
    pack_open("ORV.256");
}

void info_menu() {
    info_choose_language();
    info_font = font_load("GENEPETI.LET");
    info_history();
    font_free(info_font);
    info_font = nullptr;
}
