// The control centre's information button: the first time in a run the
// player picks a language from six flags (it travels on to the chained
// programs); then the history browser turns pages of a title and either a
// picture of the pack HIST.256 or fourteen lines of the language's photo
// texts, with previous, next and quit along the top edge.
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

// 1 once the language has been chosen in this run.
extern uint8_t info_language_chosen;
// GENEPETI.LET while the menu runs: the page texts.
extern Font* info_font;

inline constexpr int16_t INFO_ENTRIES = 50;
inline constexpr int16_t INFO_TITLE_ROOM = 40, INFO_NAME_ROOM = 14;
inline constexpr int16_t INFO_PAGE_LINES = 14;
// A page line's characters across the text area, 6 pixels each from x 10.
inline constexpr int16_t INFO_LINE_ROOM = 51;

struct HistoryEntry {
    char* title;  // 40 bytes
    char* name;   // 14 bytes: a picture of the pack, or a name with ".TXT"
};
extern HistoryEntry info_entries[INFO_ENTRIES];
extern int16_t info_entry_count;
// The photo texts while the browser runs.
extern char* info_text;
extern uint32_t info_text_size;

// The language each flag stands for.
inline constexpr int16_t info_flag_language[6] = {2, 1, 2, 4, 3, 0};
// The index and text file names of a language (French for one not known).
const char* info_index_file(int16_t language);
const char* info_text_file(int16_t language);

void info_menu();
void info_choose_language();
void info_history();
void info_show_page(GxSurface* work, int16_t n);
void info_print_title(int16_t n);
void info_print_page_text(const char* name);
int16_t info_hit_buttons();

// The pieces, open to tests and the fuzz target.
// The index's title and name pairs into the tables, each field cut to the
// room it has; the entries read (at most max).
int16_t info_parse_index(const uint8_t* data, uint32_t size, char (*titles)[INFO_TITLE_ROOM],
                         char (*names)[INFO_NAME_ROOM], int16_t max);
// A page's fourteen lines from the text: empty lines when the name is not
// in it, and each line stops at the text's end and at the room it has.
// 1 when the name was found.
uint8_t info_page_lines(const char* text, uint32_t size, const char* name,
                        char lines[INFO_PAGE_LINES][INFO_LINE_ROOM + 1]);
// Where a title of that length starts, centred on x 158 (20 at most).
int16_t info_title_x(int16_t length);
