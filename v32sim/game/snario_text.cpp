// The mission's texts and its end: the briefing's and debriefing's boxes
// over a full-screen picture, texts chosen by triggers and by the goal
// points, the kills and losses, the score and the result files.
#include "v32sim/game/snario.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/font.h"
#include "v32sim/engine/joystick.h"
#include "v32sim/engine/keyboard.h"
#include "v32sim/engine/mouse.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/game/hooks.h"
#include "v32sim/game/main.h"
#include "v32sim/game/prefs.h"
#include "v32sim/game/score.h"
#include "v32sim/game/swap.h"
#include "v32sim/game/util.h"
#include "v32sim/world/pages.h"
#include "pc/core/clock.h"

#include <cstring>

// Pointers into text_copy, valid only until the next text is fetched, because copy_variant
// overwrites the buffer they point into.
char* snario_text_line[SNARIO_TEXT_LINES];
int16_t snario_text_line_count;

namespace {

// The cursor.
const TextEntry* cursor_list;
int16_t cursor_count, cursor_at, cursor_score;
// Holds the result of the last TEXT_SWITCH entry passed; while it is 0 the texts that follow are
// skipped.
uint8_t cursor_show;
char text_copy[SNARIO_TEXT_MAX + 1];

uint8_t map_colour(int16_t n) { return panel_colour(n); }

// The text at a pool offset, k texts skipped; the skips stop at the pool's end.
void copy_variant(uint16_t offset, int16_t k) {
    // Kept in 32 bits so that the scan can step past 65535 without wrapping back to the start of
    // the pool.
    uint32_t p = offset;
    const uint32_t end = uint32_t(snario_pool_size);
    for (int16_t i = 0; i < k && p < end; ++i) {
        while (p < end && snario_pool[p]) ++p;
        // Steps over the closing zero onto the next text. For "A", 0, "B", 0 at offset 0 with k =
        // 1, p stops at 1 and moves on to 2, where "B" starts.
        if (p < end) ++p;
    }
    // snario_string takes a 16-bit offset, so a text lying beyond that range is treated as the
    // pool's end and comes out empty.
    if (p > 0xFFFF) p = end;
    std::strcpy(text_copy, p < end ? snario_string(uint16_t(p)) : "");
}

// The copy split at each '\' into at most five lines.
void split_lines() {
    snario_text_line_count = 0;
    char* start = text_copy;
    // The first line is entered before the scan, so even an empty text counts as one line.
    snario_text_line[snario_text_line_count++] = start;
    // Once the line table is full the scan stops, and a further '\' stays in the last line as an
    // ordinary character.
    for (char* c = text_copy; *c && snario_text_line_count < SNARIO_TEXT_LINES; ++c)
        if (*c == '\\') {
            *c = 0;
            snario_text_line[snario_text_line_count++] = c + 1;
        }
}

// The hook gets one static buffer to write into, so a result has to be used before the next call;
// the callers here pass each line on at once.
const char* expanded(const char* line) {
    static char out[SNARIO_TEXT_MAX + 1];
    if (!msg_expand_hook) return line;
    return msg_expand_hook(out, line);
}

// What the player gives: a key (its queue word) and the buttons held.
uint16_t buttons_down() {
    // The joystick takes bit 0 and the mouse bits 4 and 5, so the sources stay apart, though the
    // waits only test for non-zero.
    uint16_t b = 0;
    if (stick_present[0] && (stick_button(0) || stick_button(1))) b |= 1;
    return uint16_t(b | snario_mouse_buttons());
}

bool key_waiting() { return kb_queue_count != 0; }

}  // namespace

int16_t snario_variant(uint8_t type, int16_t score) {
    // A type of 128 and above has no step: the first variant.
    if (type == 0 || type >= 128) return 0;
    // Each variant covers a band one step wide, its upper edge included. Type 50 gives a step of
    // 100: a score of 100 returns 0, 101 returns 1 and 250 returns 2. Zero and negative scores end
    // after one pass with 0. For types 1 to 127 the step is at least 39, so the loop always ends.
    const int32_t step = 5000 / type;
    int32_t sum = 0;
    int16_t k = 0;
    do {
        sum += step;
        ++k;
    } while (sum < score);
    return int16_t(k - 1);
}

void snario_text_begin(const TextEntry* list, int16_t count, int16_t score) {
    // The list is kept by pointer and must outlive the walk. There is one cursor for the whole
    // program, so a new walk drops the one before.
    cursor_list = list;
    cursor_count = list ? count : 0;
    cursor_at = 0;
    cursor_score = score;
    cursor_show = 1;
    snario_text_line_count = 0;
}

int16_t snario_text_next() {
    while (cursor_at < cursor_count) {
        const TextEntry& e = cursor_list[cursor_at++];
        // Switches are handled before the test of cursor_show, so a later switch can bring texts
        // back after an earlier one hid them.
        if (e.type == TEXT_SWITCH) {
            cursor_show = uint8_t(snario_trigger(e.value));
            continue;
        }
        if (e.type == TEXT_PICTURE || !cursor_show) continue;
        copy_variant(e.value, snario_variant(e.type, cursor_score));
        split_lines();
        return 1;
    }
    return 0;
}

void snario_show_text(const TextEntry* list, int16_t count, int16_t score) {
    DrawState& s = draw_state;
    // The boxes go on the visible page; the back page keeps the picture
    // that each box is wiped with.
    const uint16_t drawing = s.drawing_page, second = s.second_page;
    page_src_front();
    page_dst_back();
    gr_select_font(font_6x8);
    if (inp_mouse_center_hook) inp_mouse_center_hook();
    if (inp_panel_mode_hook) inp_panel_mode_hook();
    snario_text_begin(list, count, score);
    while (snario_text_next()) {
        // The box is centred on row 175. Three lines give h = 27 and y = 162; five give h = 43 and
        // y = 154, whose frame ends on row 197, still on the screen.
        const int16_t h = int16_t(8 * snario_text_line_count + 3), y = int16_t(175 - h / 2);
        const uint8_t fill_enable = s.fill_enable;
        s.fill_enable = 1;
        s.fill_colour = s.fill_colour2 = s.line_colour = map_colour(39);
        // Drawn one pixel larger on each side than the box that follows, which leaves a one-pixel
        // frame in the first colour.
        gr_fill_rect(9, int16_t(y - 1), 302, int16_t(h + 2));
        s.fill_colour = s.fill_colour2 = s.line_colour = map_colour(16);
        gr_fill_rect(10, y, 300, h);
        s.fill_enable = fill_enable;
        s.text_colour = map_colour(17);
        s.text_style = uint8_t(s.text_style | GR_TEXT_TRANSPARENT);
        for (int16_t i = 0; i < snario_text_line_count; ++i)
            gr_draw_text(expanded(snario_text_line[i]), 32, int16_t(y + 2 + 8 * i));
        // Let go of what was held, then wait for a key or a button.
        while (key_waiting() || buttons_down()) {
            util_flush_keys();
            pc::idle();
        }
        // Stays 0 when a button ends the wait, so a button goes on to the next text and cannot
        // match the Esc test.
        uint16_t key = 0;
        for (;;) {
            if (key_waiting()) {
                key = kb_get_key();
                break;
            }
            if (buttons_down()) break;
            pc::idle();
        }
        // Esc by its ASCII code in the low byte or its scan code in the high one. It skips the
        // remaining texts and leaves the current box unwiped.
        if ((key & 0xFF) == 27 || (key >> 8) == 1) break;
        gr_copy_to_screen(0, 0, 320, 200);
    }
    if (main_one_colour_set) {
        page_clear();
        snario_fade_in();
    }
    s.drawing_page = drawing;
    s.second_page = second;
    if (inp_flight_mode_hook) inp_flight_mode_hook();
}

void snario_fade_in() { util_show_page(); }

uint16_t snario_mouse_buttons() {
    if (!ms_installed) return 0;
    return uint16_t((ms_button(0) ? 0x10 : 0) | (ms_button(1) ? 0x20 : 0));
}

void snario_count_kill(MissionObject* unit) {
    // A unit already destroyed is not counted a second time, neither as a kill nor as a loss.
    if (unit->status & UNIT_DESTROYED) return;
    if (unit_destroy(unit)) {
        ++snario_friendly_losses;
        return;
    }
    const uint8_t category = type_category(unit);
    if (category < 8) ++sim_out.kills[category];
}

int16_t snario_enemy_value(const MissionObject* unit) {
    if (!unit_is_enemy(unit)) return 0;
    switch (unit_kind(unit)) {
    case 1: case 4: case 10: return 4;
    case 5: case 6: case 9: return 3;
    case 7: return 6;
    case 0: case 2: case 3: case 8: return 2;
    default: return 0;
    }
}

void snario_score() {
    int32_t total = 0, destroyed = 0;
    // The first two mission objects are left out of the score.
    for (int16_t i = 2; i < mission_object_count; ++i) {
        const MissionObject& u = mission_objects[i];
        const int16_t v = snario_enemy_value(&u);
        total += v;
        if (u.status & UNIT_DESTROYED) destroyed += v;
    }
    // The allowance pulls the goal points towards zero and never past it. At level 0, 3000 becomes
    // 2000, 800 becomes 0 and -1500 becomes -500.
    const int16_t by_level = sim_in.level == 0 ? 1000 : sim_in.level == 1 ? 500 : 0;
    int16_t points = snario_goal_points;
    if (points > 0) points = int16_t(points > by_level ? points - by_level : 0);
    else if (points < 0) points = int16_t(points < -by_level ? points + by_level : 0);
    sim_out.score = score_mission(points, destroyed, total, snario_friendly_losses == 1, snario_friendly_losses > 1,
                                  sim_out.result == 2);
}

void snario_debrief() {
    if (main_one_colour_set) {
        page_clear();
        snario_fade_in();
    }
    snario_check_goals(&snario_goal_points);
    // The incoming flags are carried over first, then missions 0 to 5 overwrite their own group,
    // which starts at four times the mission number. A trigger of -1 stores 0.
    std::memcpy(sim_out.campaign_flags, sim_in.campaign_flags, SIM_FLAGS);
    if (snario_mission >= 0 && snario_mission <= 5)
        for (int i = 0; i < SNARIO_OUTCOMES; ++i) {
            const int16_t t = snario_outcome_triggers[i];
            sim_out.campaign_flags[4 * snario_mission + i] = uint8_t(t == -1 ? 0 : snario_trigger(uint16_t(t)));
        }
    if (sim_out.result != 2) {
        if (main_one_colour_set) panel_colour_set[1 + 16] = 4;
        inp_briefing = 1;
        if (music_song_start_hook) music_song_start_hook("v32title.sng");
        util_show_picture(util_picture_edbrf, 2);
        snario_fade_in();
        snario_show_text(snario_debrief_display, snario_debrief_display_count, snario_goal_points);
        if (main_one_colour_set) panel_colour_set[1 + 16] = 2;
        if (snario_friendly_losses > 1) sim_out.result = 1;
        if (music_song_stop_hook) music_song_stop_hook();
    }
    // Reuses the shared cursor, so it can only start once the shown texts are finished. These
    // lines and the score are completed before the results are written.
    snario_text_begin(snario_debrief_results, snario_debrief_result_count, snario_goal_points);
    while (snario_text_next())
        for (int16_t i = 0; i < snario_text_line_count; ++i) snario_text_add(expanded(snario_text_line[i]));
    snario_score();
    swap_probe_disk();
    snario_write_results(control_prefs.sound_on, control_prefs.joystick_on, control_prefs.mouse_on);
}
