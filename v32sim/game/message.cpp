/*
 * Passes messages from a ring to the screen in two separately timed halves. msg_queue fills the
 * ring, msg_update counts the head's time down once a flight step and moves to its next lines or
 * the next message, and msg_draw paints what msg_current points at, for as many frames as
 * msg_redraw asks. The ring and the history hold pointers to the texts, not copies, so a text must
 * stay in memory as long as either refers to it. msg_init has to run before the rest, as it sets
 * up the slider map and the blocks that keep the picture under the strip.
 */
#include "v32sim/game/message.h"

#include "chunk/farmem.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/input.h"
#include "v32sim/game/main.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/util.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/random.h"
#include "v32sim/world/views.h"

RadioMessage msg_ring[MSG_QUEUE_SIZE];
int16_t msg_head = 0, msg_tail = 0, msg_count = 0;
RadioMessage* msg_current = nullptr;
int16_t msg_redraw = 0;
LerpStepper msg_wait_map;
int16_t msg_wait_value = MSG_WAIT_START;
uint16_t msg_display_time = 0;
MessageHistory msg_history[MSG_HISTORY_SIZE];
int16_t msg_history_index = 0;
char msg_first_name[MSG_NAME_BYTES], msg_last_name[MSG_NAME_BYTES];
char msg_call_name[MSG_CALL_NAME_BYTES];
const MessageLayout* msg_layout = &MSG_LAYOUT_EXTERNAL;
void* msg_strip_save = nullptr;
void* msg_portrait_save = nullptr;

namespace {

constexpr const char* kModule = "message.c";
constexpr int16_t kKeyD = 0x20;

uint8_t colour(int16_t n) { return panel_colour(n); }

// The line after a NUL-terminated one.
const char* next_line(const char* line) {
    while (*line) ++line;
    return line + 1;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// First letter upper case, the rest lower case, at most room - 1 of them.
void store_name(char* dest, int room, const char* from, int length) {
    // Leaves room for the NUL: with a room of 16 at most 15 characters are kept. A length of 0
    // stores an empty name.
    int n = length < room - 1 ? length : room - 1;
    for (int i = 0; i < n; ++i) dest[i] = i == 0 ? upper(from[i]) : lower(from[i]);
    dest[n] = 0;
}

void copy_upper(char*& d, const char* end, const char* name) {
    for (; *name && d < end; ++name) *d++ = upper(*name);
}
void copy_plain(char*& d, const char* end, const char* name) {
    for (; *name && d < end; ++name) *d++ = *name;
}

// Both layouts use a strip of 260 by 15 and a portrait of 48 by 48, so blocks sized for the
// external one serve either. A layout of another size would need larger blocks. The picture must
// be saved before a message is painted over it, or the message itself would be put back later.
void save_under(const MessageLayout* layout) {
    msg_layout = layout;
    const Rect& s = layout->strip;
    const Rect& p = layout->portrait;
    if (msg_strip_save) gr_save_rect(msg_strip_save, s.x, s.y, s.width, s.height);
    if (msg_portrait_save) gr_save_rect(msg_portrait_save, p.x, p.y, p.width, p.height);
}

void restore(const Rect& r, const void* block) {
    if (block) gr_restore_rect(block, r.x, r.y, r.width, r.height);
    dirty_add(&r);
}

void draw_portrait(const RadioMessage& m) {
    const Rect& p = msg_layout->portrait;
    // A message of another kind, or a missing bitmap, puts the saved picture back instead, which
    // also wipes the portrait of the message before.
    const BitmapRecord* portrait = m.kind == 0 ? view_bitmap(panel_optional_set, MSG_PORTRAIT_BITMAP) : nullptr;
    if (portrait) view_draw_bitmap(portrait, p.x, p.y);
    else if (msg_portrait_save) gr_restore_rect(msg_portrait_save, p.x, p.y, p.width, p.height);
    dirty_add(&p);
}

void draw_strip(const RadioMessage& m) {
    const Rect& s = msg_layout->strip;
    DrawState& d = draw_state;
    const uint8_t fill_enable = d.fill_enable;
    d.fill_enable = 1;
    d.fill_colour = d.line_colour = colour(36);
    d.fill_colour2 = colour(37);
    gr_fill_rect(s.x, s.y, s.width, s.height);
    d.fill_enable = fill_enable;
    const int16_t font = gr_select_font(0);
    gr_select_font(font_text);
    d.text_colour = colour(38);
    d.text_style = uint8_t(d.text_style | GR_TEXT_TRANSPARENT);
    char line[MSG_EXPAND_BYTES];
    gr_draw_text(msg_expand(line, m.text), int16_t(s.x + 5), int16_t(s.y + 2));
    // The second line is read only when the count promises it; behind a single line there may be
    // no further string.
    if (m.lines >= 2) gr_draw_text(msg_expand(line, next_line(m.text)), int16_t(s.x + 5), int16_t(s.y + 8));
    if (font > 0 && font != GR_FONT_UNMATCHED) gr_select_font(font);
    dirty_add(&s);
}

// The log's frame, the log itself and the exit button.
void log_exit() {
    panel_draw_icon(6);
    // Result 4 is what msg_log_poll takes as the wish to leave.
    if (panel_events & PANEL_PRESS) panel_result = 4;
}

}  // namespace

PanelRegion msg_log_regions[MSG_LOG_REGIONS] = {
    {0, 0, 320, 200, panel_draw_frame, 0x40, 0, "MESSAGE LOG", 0, 6},
    {14, 20, 254, 172, msg_log_draw, 0x40, 0, nullptr, 0, 0},
    {280, 160, 24, 26, log_exit, 0x74, 2, nullptr, 0, 0},
};

void msg_bind_hooks() {
    msg_queue_hook = msg_queue;
    msg_expand_hook = msg_expand;
}

void msg_init() {
    // Has to come before msg_set_wait, which reads the map. The starting slider value 31 is half
    // of 62 and so gives 29 flight steps, midway between 13 and 45.
    lerp_setup(&msg_wait_map, 0, MSG_TIME_MIN, PANEL_SLIDER_MAX, MSG_TIME_MAX);
    msg_set_wait(MSG_WAIT_START);
    msg_head = msg_tail = msg_count = 0;
    msg_current = nullptr;
    msg_redraw = 0;
    for (auto& h : msg_history) h = {nullptr, 0};
    msg_history_index = 0;
    msg_layout = &MSG_LAYOUT_EXTERNAL;
    // The blocks outlive a new msg_init and are allocated just once. A size of 0 counts as a
    // refusal too and ends in the system error.
    if (!msg_strip_save) {
        const uint32_t strip = gr_rect_size(MSG_LAYOUT_EXTERNAL.strip.width, MSG_LAYOUT_EXTERNAL.strip.height);
        msg_strip_save = strip ? fm_alloc(strip, 0, 0) : nullptr;
        if (!msg_strip_save) system_error_exit(kModule, MSG_MODULE_LINE, nullptr);
    }
    if (!msg_portrait_save) {
        const uint32_t portrait = gr_rect_size(MSG_LAYOUT_EXTERNAL.portrait.width, MSG_LAYOUT_EXTERNAL.portrait.height);
        msg_portrait_save = portrait ? fm_alloc(portrait, 0, 0) : nullptr;
        if (!msg_portrait_save) system_error_exit(kModule, MSG_MODULE_LINE, nullptr);
    }
    msg_bind_hooks();
}

int16_t msg_queue(const char* text, int16_t lines, int16_t priority, int16_t kind) {
    if (lines <= 0 || !text || !*text) return 0;
    // The history is written before the queue is checked, so a priority text reaches the log even
    // if all eight slots are taken. The index wraps at ten, overwriting the oldest entry.
    if (priority) {
        msg_history[msg_history_index] = {text, uint16_t(lines)};
        msg_history_index = int16_t((msg_history_index + 1) % MSG_HISTORY_SIZE);
    }
    if (msg_count >= MSG_QUEUE_SIZE) return 0;
    if (msg_count) {
        if (!priority) return 0;
        // Keep, in order, the priority messages and the head while shown.
        RadioMessage kept[MSG_QUEUE_SIZE];
        int16_t n = 0;
        for (int16_t i = 0; i < msg_count; ++i) {
            RadioMessage& m = msg_ring[(msg_head + i) % MSG_QUEUE_SIZE];
            // A message without priority enters an empty queue only, so the one that can be
            // dropped here is a head that msg_update has not yet picked up. A head on screen stays
            // in its own slot, which keeps msg_current valid.
            if (m.priority || (i == 0 && msg_current == &m)) kept[n++] = m;
        }
        for (int16_t i = 0; i < n; ++i) msg_ring[(msg_head + i) % MSG_QUEUE_SIZE] = kept[i];
        msg_count = n;
        msg_tail = int16_t((msg_head + n) % MSG_QUEUE_SIZE);
        if (n == 0) msg_current = nullptr;
    }
    // The display time is fixed when the message is queued; moving the slider later affects new
    // messages and the following lines of a longer one.
    msg_ring[msg_tail] = {text, uint16_t(lines), msg_display_time, uint8_t(priority ? 1 : 0), 1, uint8_t(kind)};
    msg_tail = int16_t((msg_tail + 1) % MSG_QUEUE_SIZE);
    ++msg_count;
    return 1;
}

void msg_random_alternative(const MsgAlternatives* list) {
    // The high byte is the number of texts and the low byte the kind: 0x0301 means three texts of
    // kind 1. A count of 0 is turned away before it is used as a divisor.
    const int16_t n = int16_t(list->head >> 8);
    if (n <= 0) return;
    const char* text = list->texts[(random16() & 0x0FFF) % n];
    int16_t lines = 0;
    for (const char* l = text; *l; l = next_line(l)) ++lines;
    // Queued without priority, so the text is lost when another message is waiting or shown, and
    // it never enters the log.
    msg_queue(text, lines, 0, int16_t(list->head & 0xFF));
}

char* msg_expand(char* dest, const char* text) {
    char* d = dest;
    // One byte is held back for the NUL, so at most 299 characters are written. The dest buffer
    // must have MSG_EXPAND_BYTES of room, however short the text.
    const char* end = dest + MSG_EXPAND_BYTES - 1;
    while (*text && d < end) {
        if (text[0] == '%') {
            const char* name = nullptr;
            bool up = false;
            switch (text[1]) {
            case 'C': up = true; [[fallthrough]];
            case 'c': name = msg_call_name; break;
            case 'F': up = true; [[fallthrough]];
            case 'f': name = msg_first_name; break;
            case 'L': up = true; [[fallthrough]];
            case 'l': name = msg_last_name; break;
            default: break;
            }
            // A code outside the six falls through and is copied as it stands, and so is a "%" at
            // the end of the text. Names are copied straight to the output, so a "%" inside a name
            // is not expanded again.
            if (name) {
                if (up) copy_upper(d, end, name);
                else copy_plain(d, end, name);
                text += 2;
                continue;
            }
        }
        *d++ = *text++;
    }
    *d = 0;
    return dest;
}

void msg_set_wait(int16_t slider) {
    msg_wait_value = slider;
    msg_display_time = uint16_t(lerp_eval(&msg_wait_map, slider));
}

void msg_load_pilot() {
    uint8_t player[MSG_PLAYER_BYTES];
    util_load_file(player, MSG_PLAYER_BYTES, 1, "player.dat");
    msg_first_name[0] = msg_last_name[0] = msg_call_name[0] = 0;
    if (!player[2]) return;
    // Ends the name inside the buffer even when the file has no NUL there, so the scan for its
    // length cannot run past the 91 bytes.
    player[MSG_PLAYER_NAME_END] = 0;
    const char* name = reinterpret_cast<const char*>(player + 2);
    int length = 0;
    while (name[length]) ++length;
    // The first and the last blank-separated word.
    int first = 0;
    while (first < length && name[first] == ' ') ++first;
    int first_end = first;
    while (first_end < length && name[first_end] != ' ') ++first_end;
    int last_end = length;
    while (last_end > 0 && name[last_end - 1] == ' ') --last_end;
    int last = last_end;
    while (last > 0 && name[last - 1] != ' ') --last;
    store_name(msg_first_name, MSG_NAME_BYTES, name + first, first_end - first);
    store_name(msg_last_name, MSG_NAME_BYTES, name + last, last_end - last);
    // With two or more words the call name is the whole name, otherwise the one word. "RED FOX"
    // gives "Red", "Fox" and the call name "Red fox", as only the first character is raised.
    if (last != first) store_name(msg_call_name, MSG_CALL_NAME_BYTES, name, length);
    else store_name(msg_call_name, MSG_CALL_NAME_BYTES, name + first, first_end - first);
}

void msg_update() {
    if (!msg_count) return;
    RadioMessage& m = msg_ring[msg_head];
    // The first step only puts the head on show; its time starts to run on the next one.
    if (msg_current != &m) {
        msg_current = &m;
    } else {
        if (m.time) --m.time;
        if (m.time) return;
        // Lines go out in pairs, so one or two left means the message is done: five lines show as
        // 2, 2 and 1. Clearing msg_current lets msg_draw wipe the strip, and the next message is
        // picked up one step later.
        if (m.lines < 3) {
            msg_head = int16_t((msg_head + 1) % MSG_QUEUE_SIZE);
            --msg_count;
            msg_current = nullptr;
        } else {
            m.text = next_line(next_line(m.text));
            m.lines = uint16_t(m.lines - 2);
            m.time = msg_display_time;
        }
    }
    // Reached only when the shown lines changed; the early return above spares the strip a repaint
    // while the time runs.
    msg_redraw = panel_redraw_count;
}

void msg_draw(int16_t r) {
    // The first frame of a view redraw is the moment to choose the layout and save what lies under
    // it, before the message is drawn below.
    if (r == panel_redraw_count) {
        if (view_is_cockpit()) msg_layout_cockpit();
        else msg_layout_external();
    }
    if (msg_current) {
        if (msg_redraw > 0 || r) {
            if (msg_current->is_new || r) {
                draw_portrait(*msg_current);
                msg_current->is_new = 0;
            }
            draw_strip(*msg_current);
        }
    } else if (msg_redraw > 0 && r == 0) {
        restore(msg_layout->strip, msg_strip_save);
        restore(msg_layout->portrait, msg_portrait_save);
    }
    if (msg_redraw > 0) --msg_redraw;
}

void msg_layout_cockpit() { save_under(&MSG_LAYOUT_COCKPIT); }
void msg_layout_external() { save_under(&MSG_LAYOUT_EXTERNAL); }

void msg_log_open() {
    panel_set_regions(msg_log_regions, MSG_LOG_REGIONS);
    sim_panel_full_draw = 1;
}

int16_t msg_log_poll(int16_t x, int16_t y, int16_t buttons, int16_t key) {
    if (key == INP_KEY_TAB) panel_select_next();
    if (key == INP_KEY_SHIFT_TAB) panel_select_prev();
    const int16_t result = panel_update(x, y, buttons, sim_panel_full_draw);
    panel_draw(0);
    sim_panel_full_draw = 0;
    // The keys are tested after the update and the drawing, so the panel handles its frame even
    // when the screen is about to be left.
    if (key == INP_KEY_ESC || key == INP_KEY_ENTER || key == kKeyD) return 0;
    return result == 4 ? 0 : 1;
}

void msg_log_draw() {
    panel_draw_bevel();
    DrawState& d = draw_state;
    const uint8_t fill_enable = d.fill_enable;
    d.fill_enable = 1;
    d.fill_colour = d.fill_colour2 = d.line_colour = colour(16);
    gr_fill_rect(panel_rect.x, panel_rect.y, panel_rect.width, panel_rect.height);
    d.fill_enable = fill_enable;
    gr_select_font(font_6x8);
    d.text_colour = colour(17);
    d.text_style = uint8_t(d.text_style | GR_TEXT_TRANSPARENT);
    int16_t y = MSG_LOG_FIRST_Y;
    bool first = true;
    char line[MSG_EXPAND_BYTES];
    for (int16_t k = 0; k < MSG_HISTORY_SIZE; ++k) {
        // Walks back from the newest entry. Adding 20 keeps the left side of the remainder
        // positive: with the index at 0 and k = 0 it is 19 % 10 = 9, the entry written last.
        const MessageHistory& h = msg_history[(msg_history_index - 1 - k + 2 * MSG_HISTORY_SIZE) % MSG_HISTORY_SIZE];
        if (!h.lines || !h.text) continue;
        // The extra 8 allows for the row of dashes. An entry that does not fit ends the list, so a
        // shorter but older one is not shown out of turn.
        if (y + 8 * h.lines + 8 >= MSG_LOG_END_Y) break;
        if (!first) {
            for (int16_t x = 16; x <= 260; x = int16_t(x + 6)) gr_draw_text("-", x, y);
            y = int16_t(y + 8);
        }
        first = false;
        const char* l = h.text;
        for (uint16_t i = 0; i < h.lines; ++i, l = next_line(l)) {
            gr_draw_text(msg_expand(line, l), 17, y);
            y = int16_t(y + 8);
        }
    }
}
