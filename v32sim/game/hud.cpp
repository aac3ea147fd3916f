/*
 * Turns the flight state into speed, altitude, pitch and compass heading and draws them in one of
 * two forms. With the cockpit in view these are moving tapes, a heading scale with a target caret,
 * a pitch number and a climb needle; otherwise a text panel with location, weapon, target and
 * warning. hud_draw computes the shared values first, since the drawing routines read them or are
 * passed them. What must be erased later is remembered per display page, because two alternating
 * pages hold different old pictures.
 */
#include "v32sim/game/hud.h"

#include "v32sim/engine/font.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/engine/draw.h"
#include "v32sim/game/flight.h"
#include "v32sim/game/panel.h"
#include "v32sim/game/playerw.h"
#include "v32sim/game/smap.h"
#include "v32sim/game/tad.h"
#include "v32sim/game/util.h"
#include "v32sim/world/cockpit.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/views.h"

#include <cstring>

BitmapSet hud_bitmaps = nullptr;
int16_t hud_speed, hud_pitch, hud_heading;
int32_t hud_altitude;
HudPageMemory hud_page_memory[2];
// The remembered tips start at the pivot, so the first erase on each page covers no more than the
// pivot's own corner.
int16_t hud_needle_x[2] = {HUD_NEEDLE_X, HUD_NEEDLE_X}, hud_needle_y[2] = {HUD_NEEDLE_Y, HUD_NEEDLE_Y};
int16_t (*hud_collision_warning_hook)() = nullptr;
int16_t (*hud_ir_warning_hook)() = nullptr;
int16_t (*hud_radar_warning_hook)() = nullptr;

// The null text in the first entry is replaced by view_label() when the panel is drawn.
const HudLabel hud_labels[HUD_LABELS] = {
    {nullptr, 120, 0},     {"HEADING", 0, 6},  {"ALT.", 96, 6},    {"ft", 162, 6},     {"SPEED", 192, 6},
    {"kts", 252, 6},       {"LOCATION:", 0, 12}, {"WEAPON:", 144, 12}, {"TARGET:", 0, 18}, {"RANGE:", 144, 18},
};
// Indexed by the warning code; the null entry is not reached, as text is drawn for codes above 0
// alone.
const char* const hud_warning_texts[4] = {nullptr, "COLLISION WARNING!", "IR SAM WARNING!", "RADAR SAM WARNING!"};

namespace {

constexpr int16_t kHalfTurn = HUD_COMPASS_TURN / 2;

const BitmapRecord* symbol(int16_t n) { return view_bitmap(hud_bitmaps, n); }

// The symbols are cut to the clip window like the lines.
void draw_symbol(int16_t n, int16_t x, int16_t y) {
    if (const BitmapRecord* b = symbol(n)) bm_draw_scaled_clip(b, x, y, 0, int16_t(b->width), int16_t(b->height));
}

// Takes both x limits before both y limits. The window stays in force after the return, so a
// caller that needs another one must set it again.
void clip(int16_t x0, int16_t x1, int16_t y0, int16_t y1) {
    DrawState& s = draw_state;
    s.clip_enable = 1;
    s.clip_x_min = x0, s.clip_x_max = x1, s.clip_y_min = y0, s.clip_y_max = y1;
}

void line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour) {
    draw_state.line_colour = colour;
    gr_line(x0, y0, x1, y1);
}

void box(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t colour) {
    DrawState& s = draw_state;
    s.fill_enable = 1;
    // Changes line_colour along with the fill colours; code that draws lines after a box has to
    // set its own colour.
    s.fill_colour = s.line_colour = s.fill_colour2 = colour;
    gr_fill_rect(x, y, width, height);
}

// A tape label: the digits right-aligned to x (4 pixels each) or, with
// left set, starting at x; a negative value's minus line 4 pixels before.
void tape_label(int32_t value, int16_t x, int16_t y, bool left) {
    const char* digits = util_ltoa_pad(value < 0 ? -value : value, -1, ' ');
    const auto n = int16_t(std::strlen(digits));
    int16_t at = left ? x : int16_t(x - 4 * n);
    if (value < 0) {
        // Left-aligned digits move right by 4 so that the minus starts at x itself; right-aligned
        // ones stay put and the minus sticks out to the left.
        if (left) at = int16_t(at + 4);
        line(int16_t(at - 4), int16_t(y + 2), int16_t(at - 3), int16_t(y + 2), HUD_COLOUR);
    }
    hud_draw_number(digits, at, y);
}

const LVec3* own_position() { return flight_state.object ? &flight_state.object->position : nullptr; }

// The text of a panel field after its box is cleared.
void field(int label, int16_t offset, int16_t width, const char* text) {
    const HudLabel& l = hud_labels[label];
    const auto x = int16_t(l.x + offset + HUD_PANEL_X), y = int16_t(l.y + HUD_PANEL_Y);
    // The width counts character cells of 6 pixels. Zero skips the clearing, which text_field uses
    // after clearing by its own measure.
    if (width > 0) box(x, y, int16_t(width * 6), 6, panel_colour(22));
    draw_state.text_colour = panel_colour(1);
    draw_state.text_style = GR_TEXT_TRANSPARENT;
    gr_draw_text(text, x, y);
}

// A text field cleared as wide as this page last drew it.
void text_field(int label, int16_t offset, int16_t* length, const char* text) {
    const HudLabel& l = hud_labels[label];
    // The old length matters because a shorter text would leave the tail of the longer one: after
    // 10 characters, 60 pixels are cleared even if the new text has 4.
    if (*length > 0)
        box(int16_t(l.x + offset + HUD_PANEL_X), int16_t(l.y + HUD_PANEL_Y), int16_t(*length * 6), 6, panel_colour(22));
    field(label, offset, 0, text);
    *length = int16_t(std::strlen(text));
}

}  // namespace

// Gives the index into the per-page memories. With a single page, where back and front are the
// same, the answer is 0.
int16_t hud_page() {
    const DrawState& s = draw_state;
    return s.drawing_page == s.back_page && s.back_page != s.front_page ? 1 : 0;
}

int16_t hud_compass(uint16_t heading) {
    // Compass units are 32 a degree and run against the model's heading, hence the subtraction.
    // Heading 16,384, a quarter turn, gives 11,520 - 2,880 = 8,640, or 270 degrees. Heading 0
    // gives the full turn, which the next line folds to 0.
    const uint32_t c = (0x2D000000u - uint32_t(heading) * uint32_t(HUD_COMPASS_TURN)) >> 16;
    return c >= uint32_t(HUD_COMPASS_TURN) ? 0 : int16_t(c);
}

void hud_compute_values() {
    // A factor of 1.875 in 32 bits, as the product can exceed a word: 160 becomes 300.
    hud_speed = int16_t((int32_t(flight_state.scaled[1]) * 15) >> 3);
    const DisplayObject* o = flight_state.object;
    if (!o) {
        hud_altitude = 0, hud_pitch = 0, hud_heading = 0;
        return;
    }
    const LVec3 p = o->position;
    const Angles a = o->attitude;
    // Twice the world z; the tape labels and the panel both show a tenth of this.
    hud_altitude = p.z * 2;
    // The shift rounds down, so the smallest negative pitch already reads -1, while 8,192 reads
    // 45.
    hud_pitch = int16_t((int32_t(a.pitch) * 360) >> 16);
    hud_heading = hud_compass(uint16_t(a.heading));
}

void hud_draw(int16_t first) {
    hud_compute_values();
    if (!view_state.cockpit) {
        hud_draw_panel(first);
        return;
    }
    clip(0, 319, HUD_CLIP_Y0, HUD_CLIP_Y1);
    hud_speed_tape(hud_speed);
    hud_altitude_tape(hud_altitude);
    hud_heading_scale(hud_heading);
    // hud_heading_scale has narrowed the window to its own columns, so the wide one is set again
    // for the symbols that follow.
    clip(0, 319, HUD_CLIP_Y0, HUD_CLIP_Y1);
    hud_target_caret();
    if (const BitmapRecord* m = symbol(HUD_BM_FLIGHT_PATH))
        draw_symbol(HUD_BM_FLIGHT_PATH, int16_t(160 - m->width / 2), int16_t(52 - m->height / 2));
    draw_symbol(HUD_BM_SIDE_LEFT, 116, 49);
    draw_symbol(HUD_BM_SIDE_RIGHT, 196, 49);
    hud_pitch_readout(hud_pitch);
    // The needle is drawn with the clip window opened to the full screen.
    util_full_clip();
    hud_draw_needle();
}

// Draws digits 4 pixels wide, two to a symbol where possible. When x has bit 2 set, the first
// digit comes from the half-digit set, placed 4 pixels earlier, and the rest go in pairs: "350" at
// x 12 is a half 3 at 8, then the pair 50 at 16. At x 16 it is the pair 35, then a single 0 at 24.
// The text must be digits alone, since each character is used as a symbol index; callers draw
// signs themselves.
void hud_draw_number(const char* text, int16_t x, int16_t y) {
    if (!text || !*text) return;
    const char* p = text;
    if (x & 4) {
        draw_symbol(int16_t(HUD_BM_HALF_DIGITS + (*p - '0')), int16_t(x - 4), y);
        x = int16_t(x + 4);
        ++p;
    }
    for (; p[0] && p[1]; p += 2, x = int16_t(x + 8)) draw_symbol(int16_t((p[0] - '0') * 10 + (p[1] - '0')), x, y);
    if (*p) draw_symbol(int16_t(HUD_BM_DIGITS + (*p - '0')), x, y);
}

void hud_speed_tape(int16_t speed) {
    // The tape moves 40 pixels for 50 units. At 320, r is 20 and o is 16, so top is -3 and the
    // labels 250, 300, 350 and 400 stand at -3, 37, 77 and 117. The current speed thus falls at 53
    // whatever its value.
    const int16_t r = int16_t(speed % 50), o = int16_t(r * 40 / 50);
    const auto top = int16_t(13 - o);
    draw_symbol(HUD_BM_SPEED_TAPE, 108, top);
    for (int16_t k = 0; k < 4; ++k)
        tape_label(int32_t(speed - r - 50 + 50 * k), 108, int16_t(top + 40 * k), false);
}

void hud_altitude_tape(int32_t altitude) {
    const int32_t r = altitude % 50;
    // Runs opposite to the speed tape, with higher values above. At 1,230, r is 30 and top is -3;
    // the labels, in tens, are 130, 125, 120 and 115, which again puts the current value at 53.
    const auto top = int16_t(r * 40 / 50 - 27);
    draw_symbol(HUD_BM_ALTITUDE_TAPE, 204, top);
    const int32_t first = (altitude - r) / 10 + 10;
    for (int16_t k = 0; k < 4; ++k) tape_label(first - 5 * k, 212, int16_t(top + 40 * k), true);
}

void hud_heading_scale(int16_t heading) {
    clip(HUD_SCALE_X0, HUD_SCALE_X1, HUD_CLIP_Y0, HUD_CLIP_Y1);
    const int16_t r = int16_t(heading % 320);
    // Starts one 10-degree mark below the heading, wrapping below zero: heading 0 starts at 350
    // degrees.
    int16_t value = int16_t(heading - r - 320);
    if (value < 0) value = int16_t(value + HUD_COMPASS_TURN);
    for (int16_t k = 0; k < 4; ++k) {
        // Ten compass units make a pixel, so marks 10 degrees apart stand 32 pixels apart and the
        // current heading falls at x 160. At 95 degrees r is 160, and the marks 80, 90 and 100
        // stand at 112, 144 and 176.
        const auto x = int16_t(128 - r / 10 + 32 * k);
        line(x, 86, x, 90, HUD_COLOUR);
        line(int16_t(x + 16), 86, int16_t(x + 16), 90, HUD_COLOUR);
        const int16_t degrees = int16_t(value / 32);
        if (degrees < 100) draw_symbol(int16_t(HUD_BM_PAIRS + degrees), int16_t(x - 3), 80);
        else hud_draw_number(util_itoa_pad(degrees, -1, ' '), int16_t(x - 6), 80);
        value = int16_t(value + 320);
        if (value > HUD_COMPASS_TURN - 1) value = int16_t(value - HUD_COMPASS_TURN);
    }
    line(120, 91, 151, 91, HUD_COLOUR);
    line(168, 91, 199, 91, HUD_COLOUR);
}

void hud_target_caret() {
    const LVec3* own = own_position();
    const LVec3* target = snario_selected_target_pos();
    if (!own || !target) return;
    const LVec3 a = *own, b = *target;
    // The difference is folded into half a turn either way so the caret takes the shorter side.
    // Heading 350 and bearing 10 degrees give -10,880, which becomes 640, or 20 degrees to the
    // right.
    int32_t t = int32_t(hud_compass(fx_atan2_long(b.x - a.x, b.y - a.y))) - hud_heading;
    while (t >= kHalfTurn) t -= HUD_COMPASS_TURN;
    while (t < -kHalfTurn) t += HUD_COMPASS_TURN;
    const int32_t d = t / 10;
    // Uses the heading scale's 10 units a pixel, centred on 160. From about 12 degrees off, the
    // caret is pinned at its left or right end position.
    const auto x = int16_t(d < -38 ? HUD_CARET_LEFT : d >= 38 ? HUD_CARET_RIGHT : d + 160);
    // Below the clip window: drawn whole.
    if (const BitmapRecord* c = symbol(HUD_BM_CARET)) gr_draw_bitmap(c, x, HUD_CARET_Y, 0);
}

void hud_pitch_readout(int16_t pitch) {
    if (pitch == 0) {
        hud_draw_number("0", 188, 60);
        return;
    }
    if (pitch > 0) draw_symbol(HUD_BM_PLUS, 184, 61);
    else line(188, 62, 190, 62, HUD_COLOUR);
    hud_draw_number(util_itoa_pad(int16_t(pitch < 0 ? -pitch : pitch), -1, ' '), 192, 60);
}

void hud_draw_needle() {
    const int16_t page = hud_page();
    int16_t v = flight_state.scaled[5];
    v = clamp_range(v, -HUD_CLIMB_LIMIT, HUD_CLIMB_LIMIT);
    // Level flight gives angle 0, with the needle pointing left; a climb swings it up and a
    // descent down. The full deflection of 30,720 is 168.75 degrees, so the two extremes never
    // meet on the right.
    const auto angle = uint16_t(int32_t(-v) * 30720 / HUD_CLIMB_LIMIT);
    const auto x = int16_t(HUD_NEEDLE_X - mul_cos(HUD_NEEDLE_LENGTH, angle));
    const auto y = int16_t(HUD_NEEDLE_Y + mul_sin(HUD_NEEDLE_LENGTH, angle));
    // The old needle goes with the background of its rectangle, which the
    // work page holds (none set: nothing to take it from).
    if (draw_state.work_page) {
        // The second page is saved around the copy and put back, so later drawing finds the page
        // setting it had before.
        const uint16_t second = draw_state.second_page;
        page_dst_work();
        page_copy_rect(rect_from_corners(HUD_NEEDLE_X, HUD_NEEDLE_Y, hud_needle_x[page], hud_needle_y[page]));
        draw_state.second_page = second;
    }
    dirty_add_both(rect_from_corners(HUD_NEEDLE_X, HUD_NEEDLE_Y, x, y));
    line(HUD_NEEDLE_X, HUD_NEEDLE_Y, x, y, panel_colour(HUD_NEEDLE_COLOUR));
    // Stored for this page alone; the other page still shows its own earlier needle and needs its
    // own tip to erase it.
    hud_needle_x[page] = x, hud_needle_y[page] = y;
}

// The order is the priority: the first hook that reports a danger wins and the later ones are not
// called. Unbound hooks are passed over.
int16_t hud_warning(int16_t first) {
    if (hud_collision_warning_hook && hud_collision_warning_hook()) return HUD_WARN_COLLISION;
    if (hud_ir_warning_hook && hud_ir_warning_hook()) return HUD_WARN_IR;
    if (hud_radar_warning_hook && hud_radar_warning_hook()) return HUD_WARN_RADAR;
    return first ? HUD_WARN_CLEARING : HUD_WARN_NONE;
}

void hud_draw_panel(int16_t first) {
    HudPageMemory& m = hud_page_memory[hud_page()];
    util_full_clip();
    gr_select_font(font_4x6);
    if (first) {
        // A region of its own stands in for the current panel while the frame and bevel are drawn;
        // the caller's region is put back afterwards.
        static PanelRegion frame = {0, 141, 320, 59, nullptr, 0, 0, nullptr, 0, 0};
        PanelRegion* region = panel_region;
        panel_region = &frame;
        panel_rect = {0, 141, 320, 59};
        panel_draw_frame();
        panel_rect = {15, 153, 290, 33};
        panel_draw_bevel();
        box(15, 153, 290, 33, panel_colour(22));
        panel_region = region;
        util_full_clip();
        for (const HudLabel& l : hud_labels)
            panel_draw_text(l.text ? l.text : view_label(), int16_t(l.x + HUD_PANEL_X), int16_t(l.y + HUD_PANEL_Y),
                            font_4x6);
        // The panel is blank again: nothing of the last view to clear.
        m = HudPageMemory{0, 0, 0, HUD_WARN_NONE};
    }
    char heading[8];
    // Copied to a local buffer before the suffix is appended. A heading under 360 takes at most
    // three digits, so with suffix and terminator 5 of the 8 bytes are used.
    std::strcpy(heading, util_itoa_pad(int16_t(hud_heading / 32), -1, ' '));
    std::strcat(heading, "`");
    field(1, 52, 4, heading);
    field(2, 31, 5, util_ltoa_pad(hud_altitude / 10, -1, ' '));
    field(4, 37, 3, util_itoa_pad(hud_speed, -1, ' '));
    const LVec3* own = own_position();
    field(6, 64, 3, own ? smap_grid_ref(own->x, own->y) : "");
    text_field(7, 44, &m.weapon_length, pw_name_text());
    text_field(9, 43, &m.range_length, tad_range_text());
    text_field(8, 49, &m.target_length, tad_target_name());
    const int16_t w = hud_warning(first);
    // The line is redrawn when the code differs from what this page shows. On a first draw without
    // danger, the clearing code differs from the freshly reset memory, so the box is wiped once
    // without text.
    if (w != m.warning) {
        box(HUD_WARNING_X, HUD_WARNING_Y, HUD_WARNING_WIDTH, 6, panel_colour(22));
        if (w > 0) {
            const char* t = hud_warning_texts[w];
            draw_state.text_colour = panel_colour(1);
            draw_state.text_style = GR_TEXT_TRANSPARENT;
            gr_draw_text(t, int16_t(16 + (288 - gr_text_width(t)) / 2), HUD_WARNING_Y);
        }
        // After the clearing the line shows nothing, and stays so.
        m.warning = w < 0 ? int16_t(HUD_WARN_NONE) : w;
    }
}
