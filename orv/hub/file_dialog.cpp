/*
 * Runs the dialog for new, load, save and quit, and reads and writes the game files. fdlg_run
 * draws the panel and runs edit_field on the name, with the five buttons attached as hot zones;
 * the zone that ends the input selects the branch. It returns the choice, leaving the name in
 * fdlg_name and a new game's level in pim_state, and the caller then does the loading or saving. A
 * loaded file is decoded into a copy and checked before it replaces the running game.
 */
#include "orv/hub/file_dialog.h"

#include "orv/hub/edit.h"
#include "orv/hub/hub.h"
#include "orv/hub/listbox.h"
#include "orv/hub/vfx.h"
#include "orv/station/calendar.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/gx/text.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/stk.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosc.h"

#include <cstdio>
#include <cstring>

char fdlg_name[64] = "ZOZORA";
char fdlg_level_text[2] = "1";
SpriteSet fdlg_sprites{};

namespace {

constexpr int32_t kRoomNeeded = 4000;
// 0x208 allows 8 characters, the base name of a DOS file, with the mouse on. 0x301 allows one
// character, also with the mouse, and puts the background back at the end.
constexpr uint16_t kNameFlags = 0x208, kLevelFlags = 0x301;
constexpr int16_t kNameX = 190, kNameY = 152, kInk = 94;
constexpr char kSaveTemp[] = "ORVSAVE.$$$";

Font* dialog_font = nullptr;
char slot_table[FDLG_SLOTS * FDLG_ENTRY];

struct Button {
    int16_t x1, y1, x2, y2;
};
// The order matters: the index is also the zone number that fdlg_run compares with the FDLG_
// codes, and 6 plus the index is the pressed sprite.
constexpr Button kButtons[5] = {
    {111, 43, 215, 56}, {111, 60, 215, 73}, {111, 77, 215, 90}, {111, 94, 215, 107}, {111, 116, 215, 133}};

// What the pressed picture covers goes into the button slot for restore_button. Returning 1 makes
// the click end the input.
uint8_t press(int16_t n) {
    const Button& b = kButtons[n];
    ui_draw_sheet_sprite(int16_t(6 + n), fdlg_sprites.sheet, fdlg_sprites.list, b.x1, b.y1, 1, gx_screen,
                         FDLG_SLOT_BUTTON);
    mou_wait_release();
    return 1;
}

void restore_button() {
    mou_hide_cursor();
    if (ui_save_slots[FDLG_SLOT_BUTTON].picture) ui_restore_under(FDLG_SLOT_BUTTON);
    mou_show_cursor();
}

// The drive and folder part of a path ("A:", "SAVES\", ""), with the
// drive letter upper-cased.
void path_prefix(const char* path, char* out, size_t room) {
    size_t end = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) end = i + 1;
    if (end >= room) end = room - 1;
    memcpy(out, path, end);
    out[end] = 0;
    if (end >= 2 && out[1] == ':' && out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 32);
}

}  // namespace

// Reverses the lookup fdlg_run makes from digit to level; a level not among the six codes shows as
// 1.
char fdlg_level_digit(int16_t level) {
    for (int16_t i = 0; i < 6; ++i)
        if (fdlg_level_codes[i] == level) return char('1' + i);
    return '1';
}

void fdlg_draw_button(int16_t sprite, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    vfx_zoom_box(190, 134, 235, 179, x1, y1, x2, y2);
    ui_draw_sheet_sprite(sprite, fdlg_sprites.sheet, fdlg_sprites.list, x1, y1, 1, gx_screen, 0);
}

uint8_t fdlg_button_new() { return press(0); }
uint8_t fdlg_button_load() { return press(1); }
uint8_t fdlg_button_save() { return press(2); }
uint8_t fdlg_button_quit() { return press(3); }
uint8_t fdlg_button_cancel() {
    press(4);
    mou_set_window(0, 0, 319, 199);
    return 1;
}

// Steps from 1 to 6 and back to 1; an empty field also becomes 1. The wait makes one click count
// once, and returning 0 keeps the input open, so edit_field draws the new digit.
uint8_t fdlg_level_cycle() {
    mou_wait_release();
    char& d = fdlg_level_text[0];
    d = (d >= '1' && d <= '5') ? char(d + 1) : '1';
    fdlg_level_text[1] = 0;
    return 0;
}

uint8_t fdlg_level_ok() { return 1; }

// Drops the digit 0 and characters above 6. Codes below the digits pass, among them Enter,
// Backspace and the arrows with their zero low byte.
uint16_t fdlg_level_filter(char*, uint16_t key) {
    const uint8_t c = uint8_t(key & 0xFF);
    if (c == '0' || c > '6') return 0;
    return key;
}

// Offers the fixed names ORV1, ORV2 and so on, whether or not such files exist.
int16_t fdlg_list_slots(int16_t x, int16_t y, char* field, const char*) {
    for (int16_t i = 0; i < FDLG_SLOTS; ++i) snprintf(slot_table + FDLG_ENTRY * i, FDLG_ENTRY, "ORV%0d", int(i + 1));
    return list_choose(field, x, y, slot_table, FDLG_ENTRY, FDLG_SLOTS);
}

// Searches twice, to size the table and then to fill it. The second pass stops at the first count,
// so a file that appears in between cannot run past the table.
int16_t fdlg_list_saves(int16_t x, int16_t y, char* field, const char* pattern) {
    pc::dos::Dta dta{};
    int16_t count = 0;
    for (int e = pc::dos::find_first(pattern, 0, &dta); e == 0 && count < 0x7FFF; e = pc::dos::find_next(&dta))
        ++count;
    // At least one entry is needed because an empty search still lists a placeholder name.
    char* table = static_cast<char*>(mem_alloc(int32_t(count ? count : 1) * FDLG_ENTRY));
    if (!table) return -1;
    memset(table, 0, size_t(count ? count : 1) * FDLG_ENTRY);
    int16_t found = 0;
    for (int e = pc::dos::find_first(pattern, 0, &dta); e == 0 && found < count; e = pc::dos::find_next(&dta)) {
        // 13 bytes hold a DOS name of 8, the dot, 3 more and the terminator.
        memcpy(table + FDLG_ENTRY * found, dta.name, 13);
        table[FDLG_ENTRY * found + 13] = 0;
        ++found;
    }
    if (!found) snprintf(table, FDLG_ENTRY, "DURUVU_A");
    const int16_t r = list_choose(field, x, y, table, FDLG_ENTRY, found ? found : 1);
    mem_free(table);
    return r;
}

// Asks DOS function 36h; -1 means a bad drive. Drive 0 is the current one, and C: becomes 3.
int32_t hub_free_space(const char* path) {
    uint8_t drive = 0;
    if (path[0] && path[1] == ':') {
        char letter = path[0];
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
        if (letter < 'A' || letter > 'Z') return -1;
        drive = uint8_t(letter - 'A' + 1);
    }
    pc::Regs r;
    r.ah = 0x36;
    r.dl = drive;
    pc::int86(0x21, r);
    // AX holds sectors per cluster, BX free clusters and CX bytes per sector: 8 * 1000 * 512 gives
    // 4096000. FFFF in AX marks an invalid drive.
    if (r.ax == 0xFFFF) return -1;
    return int32_t(uint32_t(r.ax) * uint32_t(r.bx) * uint32_t(r.cx));
}

// Returns 1 with pim_state replaced, or 0 with it untouched.
uint8_t hub_load_game(const char* name) {
    char path[80];
    snprintf(path, sizeof path, "%s.INF", name);
    const int16_t h = file_open(path, FILE_READ);
    if (h < 0) return 0;
    static uint8_t bytes[PIM_FILE_SIZE];
    uint16_t got = 0;
    // A read may deliver less than asked, so it repeats until the buffer is full, the file ends or
    // an error comes.
    while (got < PIM_FILE_SIZE) {
        const int16_t n = file_read(h, bytes + got, uint16_t(PIM_FILE_SIZE - got));
        if (n <= 0) break;
        got = uint16_t(got + n);
    }
    file_close(h);
    static PimState copy;
    // Starting from the current state, fields that pim_decode does not set keep their present
    // value.
    copy = pim_state;
    pim_decode(copy, bytes, got);
    if (!pim_state_valid(copy)) return 0;
    pim_state = copy;
    return 1;
}

// Returns 0 when saved, 1 when the drive lacks room or gives no figure, 2 when the file cannot be
// created, written in full or renamed.
int16_t hub_save_file(const char* name) {
    char path[80];
    snprintf(path, sizeof path, "%s.INF", name);
    char prefix[80];
    path_prefix(path, prefix, sizeof prefix);
    if (prefix[0] && prefix[1] == ':') path[0] = prefix[0];
    const int32_t room = hub_free_space(path);
    if (room < 0 || room <= kRoomNeeded) return 1;
    // The old game stays until the new one is whole.
    char temp[96];
    // The temporary file goes into the target's folder because a DOS rename cannot move a file to
    // another drive.
    snprintf(temp, sizeof temp, "%s%s", prefix, kSaveTemp);
    static uint8_t bytes[PIM_FILE_SIZE];
    pim_encode(pim_state, bytes);
    const int16_t h = file_open(temp, FILE_CREATE | FILE_WRITE);
    if (h < 0) return 2;
    const int16_t put = file_write(h, bytes, PIM_FILE_SIZE);
    file_close(h);
    if (put != int16_t(PIM_FILE_SIZE)) {
        pc::dos::remove(temp);
        return 2;
    }
    // DOS refuses to rename onto an existing name, so the old file goes first.
    pc::dos::remove(path);
    if (pc::dos::rename(temp, path) != 0) {
        pc::dos::remove(temp);
        return 2;
    }
    return 0;
}

void hub_save_game(const char* name) {
    if (hub_save_file(name) != 0) orb_banner("Not enough place to save...", 0);
}

// A choice that cannot be completed, such as Load with a name that has no file, leads to another
// pass with the dialog still up.
int16_t fdlg_run() {
    char kept[64];
    // Kept so that Cancel can undo edits to the name.
    memcpy(kept, fdlg_name, sizeof kept);
    ui_save_under(FDLG_SLOT_PANEL, 101, 20, 225, 142);
    ui_save_under(FDLG_SLOT_FIELD, 183, 149, 300, 162);
    spr_load_set("CONTROL2", &fdlg_sprites.list, &fdlg_sprites.sheet);
    spr_load_set("LISTMGR", &list_sprites, &list_sheet);
    dialog_font = font_load("MINIFNT.LET");
    list_font = dialog_font;
    list_text_colour = 94;
    list_back_colour = 1;
    fdlg_draw_button(0, 101, 20, 225, 142);
    for (int16_t i = 0; i < 5; ++i)
        fdlg_draw_button(int16_t(1 + i), kButtons[i].x1, kButtons[i].y1, kButtons[i].x2, kButtons[i].y2);
    fdlg_draw_button(11, 183, 149, 300, 162);
    mou_set_cursor(hub_pointer_sprite, 4, 1);
    mou_set_pos(161, 125);

    static const EditZoneRoutine kZones[5] = {fdlg_button_new, fdlg_button_load, fdlg_button_save, fdlg_button_quit,
                                              fdlg_button_cancel};
    int16_t result = FDLG_CANCEL;
    bool done = false;
    while (!done) {
        // The list box and the level field use the same zones, so the buttons are attached again
        // on each pass.
        edit_zones_clear();
        for (int16_t i = 0; i < 5; ++i)
            edit_zone_set(i, kButtons[i].x1, kButtons[i].y1, kButtons[i].x2, kButtons[i].y2, kZones[i]);
        const int16_t r = edit_field(fdlg_name, kNameFlags, kNameX, kNameY, kInk, EDIT_TRANSPARENT, dialog_font,
                                     nullptr, nullptr);
        if (r == FDLG_LOAD || r == FDLG_SAVE) {
            if (r == FDLG_LOAD)
                fdlg_list_saves(177, 54, fdlg_name, "*.INF");
            else
                fdlg_list_slots(177, 54, fdlg_name, "");
            // A name picked from the saves has its extension: GAME1.INF becomes GAME1, since
            // loading and saving add .INF themselves.
            if (char* dot = strchr(fdlg_name, '.')) *dot = 0;
            mou_hide_cursor();
            if (ui_save_slots[FDLG_SLOT_BUTTON].picture) ui_restore_under(FDLG_SLOT_BUTTON);
            ui_draw_sheet_sprite(11, fdlg_sprites.sheet, fdlg_sprites.list, 183, 149, 0, gx_screen, 0);
            gx_draw_text(fdlg_name, kNameX, kNameY, 7, 1, 0, gx_screen, dialog_font);
            mou_show_cursor();
            if (fdlg_name[0]) {
                if (r == FDLG_SAVE) {
                    done = true;
                } else {
                    char path[80];
                    snprintf(path, sizeof path, "%s.INF", fdlg_name);
                    const int16_t h = file_open(path, FILE_READ);
                    if (h >= 0) {
                        file_close(h);
                        done = true;
                    }
                }
            }
            result = r;
        } else if (r == FDLG_QUIT) {
            done = true;
            result = r;
            mou_free_cursor();
        } else if (r == FDLG_CANCEL) {
            done = true;
            result = r;
            memcpy(fdlg_name, kept, sizeof fdlg_name);
            restore_button();
        } else if (r == FDLG_NEW) {
            restore_button();
            result = r;
            if (fdlg_name[0]) {
                vfx_zoom_box(111, 43, 215, 56, 35, 148, 115, 161);
                ui_save_under(FDLG_SLOT_LEVEL, 35, 148, 116, 162);
                ui_draw_sheet_sprite(12, fdlg_sprites.sheet, fdlg_sprites.list, 35, 148, 0, gx_screen, 0);
                fdlg_level_text[0] = fdlg_level_digit(pim_state.level);
                fdlg_level_text[1] = 0;
                edit_zones_clear();
                edit_zone_set(0, 35, 148, 90, 161, fdlg_level_cycle);
                edit_zone_set(1, 94, 141, 115, 159, fdlg_level_ok);
                edit_field(fdlg_level_text, kLevelFlags, 94, 151, kInk, 1, dialog_font, fdlg_level_filter, nullptr);
                edit_zone_clear(0);
                edit_zone_clear(1);
                if (fdlg_level_text[0]) {
                    const int16_t d = int16_t(fdlg_level_text[0] - '0');
                    // Tested again because the filter passes codes below the digits, such as a
                    // space; the level then stays as it was.
                    if (d >= 1 && d <= 6) pim_state.level = fdlg_level_codes[d - 1];
                    done = true;
                }
                mou_hide_cursor();
                ui_restore_under(FDLG_SLOT_LEVEL);
                vfx_zoom_close(35, 148, 115, 161);
                mou_show_cursor();
            }
        }
    }
    edit_zones_clear();
    mou_free_cursor();
    font_free(dialog_font);
    dialog_font = nullptr;
    // Shares the font just freed, so it is cleared and not freed again.
    list_font = nullptr;
    spr_release_set(list_sprites, list_sheet);
    list_sprites = nullptr;
    list_sheet = nullptr;
    spr_release_set(fdlg_sprites.list, fdlg_sprites.sheet);
    fdlg_sprites = {};
    // After Quit the slot still holds a picture. It is dropped undrawn because restoring the panel
    // covers the button.
    if (ui_save_slots[FDLG_SLOT_BUTTON].picture) ui_drop_save_slot(FDLG_SLOT_BUTTON);
    ui_restore_under(FDLG_SLOT_FIELD);
    vfx_zoom_close(183, 149, 300, 162);
    ui_restore_under(FDLG_SLOT_PANEL);
    vfx_zoom_close(101, 20, 225, 142);
    return result;
}
