#include "orvlib/ask.h"

#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/core/memory.h"
#include "pc/dos/dosc.h"

const uint8_t* ask_text = nullptr;
int32_t ask_size = 0;
int32_t ask_pos = 0;

namespace {

LibConfig& C = lib_config;

// Room for a line of the file formatted into an adapter's description.
constexpr int kDescriptionRoom = ASK_LINE_ROOM + 24;

bool sound_undecided() { return (C.sound_flags & SOUND_UNDECIDED) != 0; }

// The next key's character; the cursor waits at column 45 of row 20.
uint8_t next_key() {
    pc::dosc::gotoxy(45, 20);
    return uint8_t(sys_wait_key());
}

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// The label of a choice that is not available: "[D]" as "|d|".
void grey_label(const char* label, char* out, int room) {
    int n = 0;
    for (; label[n] && n < room - 1; ++n) {
        char c = label[n];
        if (c == '[' || c == ']') c = '|';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        out[n] = c;
    }
    out[n] = 0;
}

// Where the scan for a section stops: the first "#", or the end of the
// data when the file has none.
int32_t searchable_end() {
    for (int32_t i = 0; i < ask_size; ++i)
        if (ask_text[i] == '#') return i;
    return ask_size;
}

// The first tag "@" letter (and digit, unless digit is 0) before end; -1
// when there is none.
int32_t find_tag(char letter, char digit, int32_t end) {
    for (int32_t i = 0; i < end; ++i) {
        if (ask_text[i] != '@') continue;
        if (i + 1 >= ask_size || ask_text[i + 1] != uint8_t(letter)) continue;
        if (digit && (i + 2 >= ask_size || ask_text[i + 2] != uint8_t(digit))) continue;
        return i;
    }
    return -1;
}

struct Adapter {
    int16_t LibConfig::*present;
    int16_t display_type;
    const char* confirm;   // the confirmation screen's description
    const char* label;     // the adapter screen's choice
    const char* name;
    const char* description;
};

// In the order the confirmation screen takes the best one found.
constexpr Adapter kAdapters[] = {
    {&LibConfig::has_vga, 19, "VGA 320x200, 256 %s.", "[C] ", "VGA", " 320x200 256 %s."},
    {&LibConfig::has_ega, 13, "EGA 320x200,  16 %s.", "[B] ", "EGA", " 320x200  16 %s."},
    {&LibConfig::has_cga, 5, "CGA 320x200,   4 %s.", "[A] ", "CGA", " 320x200   4 %s."},
    {&LibConfig::has_hercules, 7, "HGC 720x348,   2 %s.", "[D] ", "HER", " 720x348   2 %s."},
};
// The adapter screen's rows, A to D: CGA, EGA, VGA, Hercules.
constexpr int kAdapterRows[] = {2, 1, 0, 3};

}  // namespace

void con_write_at(int16_t column, int16_t row, uint8_t attribute, const char* text) {
    int32_t c = column, r = row;
    for (const char* p = text; *p; ++p) {
        if (c > 80) {
            c = 1;
            ++r;
        }
        if (r > 25) r = 1;
        // A far pointer into the text segment: the offset wraps in it.
        uint16_t offset = uint16_t(uint32_t((r - 1) * 160 + (c - 1) * 2));
        pc::pokeb(0xB8000u + offset, uint8_t(*p));
        pc::pokeb(0xB8000u + uint16_t(offset + 1), attribute);
        ++c;
    }
}

void ask_print_at(int16_t column, int16_t row, int16_t colour, const char* text) {
    pc::dosc::gotoxy(column, row);
    pc::dosc::printf("%s", text);
    con_write_at(column, row, uint8_t(colour), text);
}

void ask_print_option(int16_t column, int16_t row, const char* label, const char* text, int16_t available) {
    if (available) {
        ask_print_at(column, row, ASK_LABEL, label);
        ask_print_at(int16_t(column + 4), row, ASK_TEXT, text);
        return;
    }
    char grey[16];
    grey_label(label, grey, sizeof grey);
    ask_print_at(column, row, ASK_GREY, grey);
    ask_print_at(int16_t(column + 4), row, ASK_GREY, text);
}

void ask_print_choice(int16_t column, int16_t row, const char* label, const char* name, const char* description,
                      int16_t available) {
    char grey[16];
    if (!available) grey_label(label, grey, sizeof grey);
    ask_print_at(column, row, available ? ASK_LABEL : ASK_GREY, available ? label : grey);
    ask_print_at(int16_t(column + 4), row, available ? ASK_NAME : ASK_GREY, name);
    ask_print_at(int16_t(column + 7), row, available ? ASK_TEXT : ASK_GREY, description);
}

void ask_find_section(char letter) {
    const char digit = char('0' + C.language);
    const int32_t end = searchable_end();
    int32_t at = find_tag(letter, digit, end);
    // Not in the language: the first section of the letter, whatever its
    // language.
    if (at < 0) at = find_tag(letter, 0, end);
    // A section missing altogether reads as empty lines, not as whatever
    // lies past the file.
    if (at < 0) {
        ask_pos = ask_size;
        return;
    }
    ask_pos = at + 5 < ask_size ? at + 5 : ask_size;
}

void ask_read_line(char* buffer) {
    if (ask_pos < ask_size && ask_text[ask_pos] == '\n') ++ask_pos;
    int n = 0;
    // A line longer than the room is cut there; the rest of it is skipped.
    for (; ask_pos < ask_size && ask_text[ask_pos] != '\r'; ++ask_pos)
        if (n < ASK_LINE_ROOM - 1) buffer[n++] = char(ask_text[ask_pos]);
    buffer[n] = 0;
    if (ask_pos < ask_size) ++ask_pos;
}

void ask_sound_card() {
    pc::dosc::clrscr();
    ask_find_section('S');
    char line[ASK_LINE_ROOM];
    ask_read_line(line);
    ask_print_at(5, 3, ASK_TITLE, line);
    const bool adlib = C.sound_detected & SOUND_ADLIB;
    const bool blaster = C.sound_detected & SOUND_BLASTER;
    static const char* const kLabels[] = {"[A]", "[B]", "[C]", "[D]", "[E]"};
    const bool available[] = {true, true, true, adlib, blaster};
    for (int i = 0; i < 5; ++i) {
        ask_read_line(line);
        ask_print_option(10, int16_t(6 + 2 * i), kLabels[i], line, available[i]);
    }
    ask_read_line(line);
    ask_print_at(30, 20, ASK_GREY, line);
    for (;;) {
        switch (upper(next_key())) {
        case 'A': C.sound_flags = 0; return;
        case 'B': C.sound_flags = SOUND_SPEAKER; return;
        case 'C':
            C.sound_flags = SOUND_DAC;
            C.sound_detected |= SOUND_DAC;
            return;
        case 'D':
            if (!adlib) break;
            C.sound_flags = SOUND_ADLIB + SOUND_SPEAKER;
            return;
        case 'E':
            if (!blaster) break;
            C.sound_flags = SOUND_BLASTER;
            return;
        default: break;
        }
    }
}

void ask_video_card() {
    ask_find_section('G');
    pc::dosc::clrscr();
    char line[ASK_LINE_ROOM], colours[ASK_LINE_ROOM];
    ask_read_line(line);
    ask_print_at(5, 3, ASK_TITLE, line);
    ask_read_line(colours);
    for (int i = 0; i < 4; ++i) {
        const Adapter& a = kAdapters[kAdapterRows[i]];
        char description[kDescriptionRoom];
        pc::dosc::snprintf(description, sizeof description, a.description, colours);
        ask_print_choice(10, int16_t(6 + 2 * i), a.label, a.name, description, C.*a.present != 0);
    }
    ask_read_line(line);
    ask_print_at(30, 20, ASK_GREY, line);
    // An adapter shown as not there can be chosen all the same.
    for (;;) {
        uint8_t k = upper(next_key());
        if (k >= 'A' && k <= 'D') {
            C.display_type = kAdapters[kAdapterRows[k - 'A']].display_type;
            return;
        }
    }
}

void ask_input_device() {
    C.input_device = 0;
    if (C.has_mouse_driver == 0) return;
    ask_find_section('M');
    pc::dosc::clrscr();
    char line[ASK_LINE_ROOM];
    ask_read_line(line);
    ask_print_at(5, 3, ASK_TITLE, line);
    ask_read_line(line);
    ask_print_option(10, 6, "[A] ", line, 1);
    ask_read_line(line);
    ask_print_option(10, 8, "[B] ", line, 1);
    ask_read_line(line);
    ask_print_at(30, 20, ASK_GREY, line);
    for (;;) {
        uint8_t k = upper(next_key());
        if (k == 'A') {
            C.input_device = 1;
            return;
        }
        if (k == 'B') return;
    }
}

void ask_confirm_config() {
    ask_find_section('P');
    pc::dosc::clrscr();
    char line[ASK_LINE_ROOM], colours[ASK_LINE_ROOM];
    ask_read_line(line);
    ask_print_at(15, 4, ASK_TITLE, line);
    ask_read_line(line);
    ask_print_at(20, 7, ASK_NAME, line);
    ask_read_line(colours);
    // The best adapter found; 2 (not tested) counts as there.
    const Adapter* best = nullptr;
    for (const Adapter& a : kAdapters)
        if (C.*a.present != 0) {
            best = &a;
            break;
        }
    if (!best) return;
    char description[kDescriptionRoom];
    pc::dosc::snprintf(description, sizeof description, best->confirm, colours);
    ask_print_at(34, 7, ASK_NAME, description);
    char mouse[ASK_LINE_ROOM], keyboard[ASK_LINE_ROOM];
    ask_read_line(mouse);
    ask_read_line(keyboard);
    ask_print_at(20, 9, ASK_NAME, C.has_mouse_driver ? mouse : keyboard);
    ask_read_line(line);
    ask_print_at(30, 15, ASK_LABEL, line);
    for (;;) {
        switch (next_key()) {
        case 'Y': case 'y': case 'O': case 'o': case 'S': case 's': case 'J': case 'j':
            C.display_type = best->display_type;
            C.input_device = C.has_mouse_driver ? 1 : 0;
            return;
        case 'N': case 'n': return;
        default: break;
        }
    }
}

void ask_run() {
    if (C.display_type != 0 && C.input_device != 2 && !sound_undecided()) return;
    uint8_t* data = file_load("ALL.ASK");
    // Under LIB_RETURN_FAILURES a missing file reads as one without sections.
    ask_text = data;
    ask_size = data ? file_loaded_size : 0;
    ask_pos = 0;
    if (C.display_type == 0 && C.input_device == 2) ask_confirm_config();
    if (C.display_type == 0) ask_video_card();
    if (C.input_device == 2) ask_input_device();
    if (sound_undecided()) ask_sound_card();
    if (data) mem_free(data);
    ask_text = nullptr;
    ask_size = 0;
    ask_pos = 0;
    pc::dosc::clrscr();
}
