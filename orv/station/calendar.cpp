/*
 * Keeps the station's game time and applies what depends on it, and draws the clock, the message
 * boxes and the scrolling banners. orb_advance_calendar is the centre: it adds the time to the
 * shared state, ages the satellites and checks the cargo, then carries the units, closes past
 * launches, rebuilds the date text and tests for the end of the game. orb_draw_clock reads only
 * that date text, so it shows the time as of the last advance. Message boxes share the msg_
 * variables, and orb_message_refresh has to be called regularly for them to time out.
 */
#include "orv/station/calendar.h"

#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/system.h"
#include "pc/core/clock.h"

#include <cstring>

int16_t orbit_tick_acc = 0;
uint8_t orbit_tick = 0;
int16_t msg_current = MSG_NONE;
int16_t msg_box = MSG_NONE;
int32_t msg_visible = 0;
int16_t msg_timer = 0;
// The rectangle of the box last drawn; clear_box repaints this one, since the two kinds of message
// use different rectangles of a style.
int16_t msg_rect[4] = {};
int16_t warn_counter = WARN_COUNTER_START;

RxyRect* clock_rects = nullptr;
GxSurface* clock_sheet = nullptr;

// Called with the reason when the game ends; while it is null, the end has no effect here.
void (*play_game_over_hook)(int16_t reason) = nullptr;

namespace {

PimState& S = pim_state;

constexpr uint8_t kScanEsc = 0x01, kScanCtrl = 0x1D, kScanLeftShift = 0x2A, kScanRightShift = 0x36,
                  kScanF1 = 0x3B;

constexpr const char* kWarningText = "WARNING! Urgent to join the station  ";
constexpr const char* kPauseText = "Game in pause...Press any key to continue...";
// Our own words for the two credits banners.
constexpr const char* kAdaptationCredit =
    "Hard disk and compact disc adaptation by the station's porting team...Greetings to every crew in orbit!";
constexpr const char* kProgrammingCredit = "Programmed by the station's development team...";

// The band the banner scrolls in, and the room its text has.
constexpr int16_t kBandTop = 89, kBandBottom = 110, kBandHeight = 24, kStripY = 96;
constexpr int32_t kBannerMemory = 12288;
// With the four blanks added, 251 characters make 255 glyphs, a strip 2040 pixels wide.
constexpr size_t kBannerRoom = 251;

// Level codes to the span of one state's ageing, in game seconds; codes
// the levels never use age with no span.
int32_t level_span(int16_t level) {
    switch (level) {
    case 0:
    case 1:
        return 8035200;  // 93 days
    case 2:
    case 4:
        return 5356800;  // 62 days
    case 6:
    case 7:
        return 2678400;  // 31 days
    default:
        return 0;
    }
}

void beep(int16_t frequency) {
    if (beep_enabled) snd_beep(frequency);
}

void game_over(int16_t reason) {
    if (play_game_over_hook) play_game_over_hook(reason);
}

// Adds through unsigned numbers so that an overflow wraps; in signed arithmetic it would be
// undefined.
int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

bool is_satellite(const OrbitObject& o) { return o.kind >= 1 && o.kind <= 3; }
// A satellite number from the state indexes the 32 contracts' figures
// only when it names one.
bool known_sat(int16_t sat) { return sat >= 0 && sat < 32; }

// Writes exactly width bytes and no closing 0, so digits can be set into the middle of a text: 7
// in width 2 becomes "07".
void put_digits(char* at, int16_t value, uint16_t width) {
    char b[32];
    util_itoa(value, b);
    ui_pad_left(b, '0', width);
    memcpy(at, b, width);
}

const MessageBoxStyle* box_style(int16_t box) {
    for (const MessageBoxStyle& b : orb_message_boxes)
        if (b.box == box) return &b;
    return nullptr;
}

// BIOS mode 3 is a text mode, with no pixels for a box or banner to be drawn on.
bool text_mode() { return gx_bios_mode == 3; }

void clear_box() {
    // Without a style for the current box nothing is repainted, but the message state is still
    // reset.
    if (const MessageBoxStyle* st = box_style(msg_box)) {
        mou_hide_in_rect(msg_rect[0], msg_rect[1], msg_rect[2], msg_rect[3]);
        gx_fill_rect(gx_screen, msg_rect[0], msg_rect[1], msg_rect[2], msg_rect[3], st->paper);
    }
    msg_visible = 0;
    msg_current = MSG_NONE;
    msg_box = MSG_NONE;
    msg_timer = 0;
}

void show_box(const char* text, const MessageBoxStyle& st, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int32_t len = int32_t(strlen(text));
    // Centres glyphs 8 wide, half the text being 4 pixels a character: five characters between 10
    // and 110 start at 10 + 50 - 20 = 40.
    const int16_t x = int16_t(x1 + (x2 - x1) / 2 - 4 * len);
    mou_hide_in_rect(x1, y1, x2, y2);
    gx_draw_text(text, x, y1, st.ink, st.paper, GX_TEXT_TRANSPARENT, gx_screen, panel_font);
    msg_rect[0] = x1;
    msg_rect[1] = y1;
    msg_rect[2] = x2;
    msg_rect[3] = y2;
    msg_visible = 1;
}

// The placeholder's first byte, or null when the body has none (it ends
// at its first ']' or at the text's end).
char* placeholder(char* text) {
    for (char* p = text; *p; ++p) {
        if (*p == ']') return nullptr;
        if (*p == '|') return p;
    }
    return nullptr;
}

// Fills seven bytes, two for the month and four for the year; the byte between them keeps whatever
// the text has there.
void write_date(char* at, int16_t n) {
    put_digits(at, S.launch_month[n], 2);
    put_digits(at + 3, S.launch_year[n], 4);
}

}  // namespace

// Day and month count with their full values, so the start of 1 January 2010 is 86400 + 2678400 =
// 2764800, not 0. Launch times and cargo stamps are compared with this same scale.
int32_t orb_elapsed_seconds() {
    // In 32 bits, wrapping as the machine's arithmetic does.
    const uint32_t t = uint32_t(int32_t(S.minute)) * 60u + uint32_t(int32_t(S.second)) +
                       uint32_t(int32_t(S.hour)) * 3600u + uint32_t(int32_t(S.day)) * 86400u +
                       uint32_t(int32_t(S.month)) * 2678400u + uint32_t(int32_t(S.year) - 2010) * 31536000u;
    return int32_t(t);
}

void orb_monthly_income() {
    beep(7000);
    for (int i = 0; i < 25; ++i) {
        const OrbitObject& o = S.orbit_objects[i];
        if (!is_satellite(o) || !known_sat(o.sat)) continue;
        // The income is held in tens and read as unsigned, so a stored 500 moves 5000. State 3
        // earns it, state 1 costs it, and the other states leave the capital alone.
        const int32_t amount = 10 * int32_t(uint16_t(S.sat_income[o.sat]));
        if (o.state == 3)
            S.capital = add32(S.capital, amount);
        else if (o.state == 1)
            S.capital = add32(S.capital, -amount);
    }
}

// Moves each satellite down at most one state a call, from 3 towards 0, once its age passes a
// threshold made of its lifetime, its state and the level.
void orb_age_satellites() {
    const int32_t now = orb_elapsed_seconds();
    for (int i = 0; i < 25; ++i) {
        OrbitObject& o = S.orbit_objects[i];
        if (!is_satellite(o) || !known_sat(o.sat)) continue;
        // A divisor of 0 gives no lifetime: that satellite does not age.
        const int16_t divisor = S.sat_divisor[o.sat];
        if (divisor == 0) continue;
        // A divisor of 7 gives 3000 * 10000 = 30000000 seconds. The division comes first and drops
        // its remainder.
        const int32_t life = 3000 * (70000 / int32_t(divisor));
        const int32_t age = int32_t(uint32_t(now) - uint32_t(o.launch_time));
        // Drawn before the state is checked, so a satellite in state 0 uses up a number too;
        // moving this line would shift the random sequence for those after it.
        const int32_t r = sys_random(60);
        if (o.state < 1 || o.state > 3) continue;
        // State 3 gets no extra span, state 2 one and state 1 two. At level 6 in state 2, b is
        // 2678400; with r = 30 a further tenth, 267840, is added to it and the lifetime.
        const int32_t b = level_span(S.level) * (3 - o.state);
        const int32_t threshold = life + b + b * (r - 20) / 100;
        switch (o.state) {
        case 3:
            // Rolled anew at every call while the satellite is in state 3, even in the call that
            // moves it to state 2.
            o.malfunction = sys_random(3);
            if (age > threshold) o.state = 2;
            break;
        case 2:
            if (age > threshold) o.state = 1;
            break;
        case 1:
            if (age > threshold) {
                // State 0 is final here: the loss is charged once, because the check above skips
                // the satellite from then on.
                o.state = 0;
                S.capital = add32(S.capital, -20000);
            }
            break;
        }
    }
}

void orb_check_cargo_warning(int16_t style) {
    warn_counter = int16_t(warn_counter + 1);
    // When no cargo is due the counter is not set back, so the next call looks again.
    if (warn_counter < 100) return;
    const int32_t now = orb_elapsed_seconds();
    const int16_t slots = S.cargo_slots < 0 ? 0 : S.cargo_slots > 16 ? 16 : S.cargo_slots;
    for (int16_t i = 0; i < slots; ++i) {
        // The high byte of a cargo word is its kind: 0x0305 is of kind 3.
        const uint16_t kind = uint16_t(S.cargo[i]) >> 8;
        if (kind != 3 && kind != 4) continue;
        // Whole months of 31 days since the stamp: 8035200 seconds make 3. The cargo is due when
        // its own number of months is no more than this.
        const int32_t months = int32_t(uint32_t(now) - uint32_t(S.cargo_stamp[i])) / 3600 / 24 / 31;
        if (S.cargo_months[i] > months) continue;
        // At 0 the slot counts as due at later checks as well, so the warning comes back while the
        // cargo stays there.
        S.cargo_months[i] = 0;
        if (style == 1 || style == 3 || style == 4) {
            orb_message_box(24, style);
            // From 90 the next check comes at the tenth call, while after a banner, from 0, it
            // comes at the hundredth.
            warn_counter = 90;
        } else {
            orb_banner(kWarningText, style);
            warn_counter = 0;
        }
    }
}

void orb_advance_calendar(int16_t hours, int16_t minutes, int16_t seconds, int16_t days, int16_t months,
                          int16_t years, int16_t style) {
    S.hour = int16_t(S.hour + hours);
    S.minute = int16_t(S.minute + minutes);
    S.second = int16_t(S.second + seconds);
    S.day = int16_t(S.day + days);
    S.month = int16_t(S.month + months);
    S.year = int16_t(S.year + years);
    // Works on sums not yet carried: the elapsed time weighs each unit, so 75 seconds count the
    // same as 1 minute 15.
    orb_age_satellites();
    // Pays for the months passed in; a month reached by carrying days is paid in the day loop
    // below.
    for (int16_t i = 0; i < months; ++i) orb_monthly_income();
    orb_check_cargo_warning(style);

    // The carries run from the smallest unit up, because each can push the next over its limit.
    // They go upward only: a negative sum is not borrowed from the next unit.
    while (S.second > 59) {
        S.second = int16_t(S.second - 60);
        S.minute = int16_t(S.minute + 1);
    }
    while (S.minute > 59) {
        S.minute = int16_t(S.minute - 60);
        S.hour = int16_t(S.hour + 1);
    }
    while (S.hour > 23) {
        S.hour = int16_t(S.hour - 24);
        S.day = int16_t(S.day + 1);
    }
    // Days run from 1 to 30, so day 31 becomes day 1 of the next month.
    while (S.day > 30) {
        S.day = int16_t(S.day - 30);
        S.month = int16_t(S.month + 1);
        orb_monthly_income();
    }
    while (S.month > 12) {
        S.month = int16_t(S.month - 12);
        S.year = int16_t(S.year + 1);
    }

    for (int16_t n = 0; n < 32; ++n) {
        if (!S.launch_open[n]) continue;
        // A launch stays open through its own month: one for March 2015 closes at the first
        // advance that reaches April.
        if (!(S.launch_year[n] < S.year || (S.launch_year[n] == S.year && S.launch_month[n] < S.month))) continue;
        S.launch_open[n] = 0;
        // The moved entry is not looked at again, as the original did.
        int16_t count = S.hold_count < 0 ? 0 : S.hold_count > 8 ? 8 : S.hold_count;
        for (int16_t i = 0; i < count; ++i) {
            // The hold stores launch n as 512 + n. The last item fills the gap, so the order in
            // the hold is not kept.
            if (S.hold_items[i] != 512 + n) continue;
            beep(2000);
            S.hold_items[i] = S.hold_items[count - 1];
            --count;
            S.hold_count = count;
        }
    }

    // Fixed places without separators: 09:05:07 on 3 November 2014 becomes "09050703112014". The
    // clock picks its digits by these places.
    put_digits(S.date_text + 0, S.hour, 2);
    put_digits(S.date_text + 2, S.minute, 2);
    put_digits(S.date_text + 4, S.second, 2);
    put_digits(S.date_text + 6, S.day, 2);
    put_digits(S.date_text + 8, S.month, 2);
    put_digits(S.date_text + 10, S.year, 4);
    S.date_text[14] = 0;

    // Tested after the carries, and again at each advance, so the hook is called every time the
    // total is at or past the end.
    if (orb_elapsed_seconds() >= ORB_GAME_END) game_over(0);
}

void orb_draw_clock(int16_t mode) {
    if (mode < 0 || mode > 4) return;
    const ClockLayout& c = orb_clock_layouts[mode];
    mou_hide_in_rect(c.hx1, c.hy1, c.hx2, c.hy2);
    const char* d = S.date_text;
    if (mode == 0) {
        // Takes day, month and year from places 6 to 13, giving "03.11.2014"; the other modes draw
        // the six digits of the time as sprites.
        const char date[11] = {d[6], d[7], '.', d[8], d[9], '.', d[10], d[11], d[12], d[13], 0};
        gx_draw_text(date, c.x[0], c.y, 15, 31, 0, gx_screen, bold_font);
        return;
    }
    if (!clock_rects || !clock_sheet) return;
    for (int i = 0; i < 6; ++i) {
        // A byte that is no digit would give an index outside the digit table, so its place is
        // left undrawn.
        if (d[i] < '0' || d[i] > '9') continue;
        const int16_t digit = int16_t(d[i] - '0');
        // Digit 4 is sprite 21 in mode 3 and sprite 10 in modes 2 and 4; mode 1 takes its number
        // from a table.
        const int16_t sprite = mode == 1 ? orb_clock_digits1[digit] : int16_t(digit + (mode == 3 ? 17 : 6));
        ui_draw_sheet_sprite(sprite, clock_sheet, clock_rects, c.x[i], c.y, 1, gx_screen, 0);
    }
}

// Holds the caller until a key or mouse button is pressed, then puts back the rows it covered. In
// text mode or with little memory it returns at once without showing anything.
void orb_banner(const char* text, int16_t style) {
    if (text_mode() || mem_largest_free_main() < kBannerMemory) return;
    // An unknown style scrolls in the first one's colours.
    const BannerStyle& st = orb_banner_styles[style >= 0 && style < 7 ? style : 0];
    mou_hide_cursor();
    // The text and its four blanks in a buffer of the banner's own: the
    // callers' texts are constants.
    char line[kBannerRoom + 5];
    size_t len = strlen(text);
    if (len > kBannerRoom) len = kBannerRoom;
    memcpy(line, text, len);
    memcpy(line + len, "    ", 5);
    len += 4;

    const int16_t type = lib_config.display_type;
    const int16_t right = int16_t(gx_screen_width - 1);
    GxSurface* band = gx_create_surface(type, 320, kBandHeight, 0);
    gx_blit(gx_screen, band, 0, kBandTop, 319, kBandBottom, 0, 0, 0);
    // Opens from the middle outwards, one pair of rows a retrace: first 99 and 100, at last 89 and
    // 110, exactly the rows saved above.
    for (int16_t i = 1; i <= 11; ++i) {
        gx_wait_retrace(type);
        gx_fill_rect(gx_screen, 0, int16_t(100 - i), right, int16_t(100 - i), st.lines[i - 1]);
        gx_fill_rect(gx_screen, 0, int16_t(99 + i), right, int16_t(99 + i), st.lines[i - 1]);
    }
    const int16_t width = int16_t(8 * len);
    GxSurface* strip = gx_create_surface(type, width, 8, 0);
    gx_draw_text(line, 0, 0, st.ink, st.paper, 0, strip, panel_font);

    int16_t offset = 0;
    for (;;) {
        gx_wait_retrace(type);
        int16_t x = 0, from = offset;
        while (x < 320) {
            // Repeats the strip across the screen: 160 wide at offset 100, it gives pieces of 60,
            // 160 and 100 pixels. The four blanks keep the width at 32 or more, so each piece has
            // pixels and the loop ends.
            const int16_t n = int16_t(width - from < 320 - x ? width - from : 320 - x);
            gx_blit(strip, gx_screen, from, 0, int16_t(from + n - 1), 7, x, kStripY, 0);
            x = int16_t(x + n);
            from = 0;
        }
        offset = int16_t((offset + 1) % width);
        if (kbd_poll() != 0) break;
        int16_t buttons = 0;
        mou_read(nullptr, nullptr, &buttons);
        if (buttons) break;
    }
    // Waits so that the press that ended the banner is not still held when the caller reads the
    // mouse.
    mou_wait_release();

    for (int i = 0; i < 12; ++i) {
        gx_wait_retrace(type);
        gx_blit(band, gx_screen, 0, 0, 319, kBandBottom - kBandTop, 0, kBandTop, 0);
    }
    gx_free_surface(strip);
    gx_free_surface(band);
    mou_show_cursor();
}

int16_t orb_poll_pause_keys(int16_t style) {
    // Empties the queued keys first; the tests below read the held-key table instead.
    kbd_flush();
    if (kbd_keys[kScanEsc]) {
        const bool shift = kbd_keys[kScanLeftShift] || kbd_keys[kScanRightShift];
        const bool ctrl = kbd_keys[kScanCtrl] != 0;
        while (kbd_keys[kScanEsc]) pc::idle();
        // A button still held would end the banner in its first round.
        mou_wait_release();
        // Ctrl goes before Shift when both are held.
        orb_banner(ctrl ? kAdaptationCredit : shift ? kProgrammingCredit : kPauseText, style);
        mou_buttons = 0;
    } else if (kbd_keys[kScanF1]) {
        mus_stop();
        // Ctrl gives reason 0, left Shift 1, and F1 without either 2.
        game_over(kbd_keys[kScanCtrl] ? 0 : kbd_keys[kScanLeftShift] ? 1 : 2);
    }
    return 0;
}

// Returns 1 when the message is on the screen, whether drawn now or already there, and 0 when it
// is not shown. Number -1 only clears the box.
int16_t orb_message_box(int16_t number, int16_t box) {
    if (text_mode() || (msg_current == number && msg_box == box)) return 1;
    // Messages 0 and 1 give way to whatever is showing; other numbers replace it.
    if ((number == 0 || number == 1) && msg_visible) return 0;
    if (msg_visible) clear_box();
    const MessageBoxStyle* st = box_style(box);
    if (number == -1 || !st) return 0;
    char text[129];
    txt_copy_to_bracket(txt_find_section(0, "MSG_", number), text, 128);
    show_box(text, *st, st->x1, st->y1, st->x2, st->y2);
    msg_current = number;
    msg_box = box;
    // A timer of 1 runs out at the very next refresh.
    msg_timer = number == MSG_SHORT ? 1 : MSG_TIMEOUT;
    return 1;
}

void orb_message_text(const char* text, int16_t box) {
    if (text_mode()) return;
    if (msg_visible) clear_box();
    const MessageBoxStyle* st = box_style(box);
    if (!st) return;
    show_box(text, *st, st->tx1, st->ty1, st->tx2, st->ty2);
    // A free text has no number.
    msg_current = MSG_NONE;
    msg_box = box;
    msg_timer = MSG_TIMEOUT;
}

void orb_message_refresh() {
    // 0 means no countdown is running; without this test the timer would go below 0.
    if (msg_timer == 0) return;
    msg_timer = int16_t(msg_timer - 1);
    if (msg_timer == 0) clear_box();
}

char* orb_satellite_text(int16_t n) {
    char* text = txt_find_section(0, "SAT_", n);
    if (!known_sat(n)) return text;
    // The date needs the placeholder's seven bytes: a body that ends
    // sooner keeps its text.
    if (char* p = placeholder(text)) {
        for (int i = 0; i < 7; ++i)
            if (p[i] == 0 || p[i] == ']') return text;
        write_date(p, n);
    }
    return text;
}

void orb_satellite_text_date(int16_t n) {
    char* text = txt_find_section(0, "SAT_", n);
    if (!known_sat(n)) return;
    // Finds the date by its distance from the first ']', seven bytes of date and two after it, so
    // it does not need the '|' that the first writing replaces.
    char* close = strchr(text, ']');
    // A body too short to hold the date before its closing line is left.
    if (!close || close - text < 9) return;
    write_date(close - 9, n);
}

void orb_rank_title(char* title, int16_t* level) {
    // Ranks count from a capital of 200000, each step 1.6 times the last, up to 500000. A capital
    // of 230000 leaves 30000: steps of 10000 and 16000 are taken, 4000 remains below 25600, and
    // the level is 2.
    int32_t v = add32(S.capital, -200000);
    int32_t step = 10000;
    int16_t lv = 0;
    // The loop may go one level past the top; the line after it brings that back.
    while (v > step && lv <= ORB_RANK_TOP) {
        ++lv;
        v -= step;
        step = step * 16 / 10;
        if (step > 500000) step = 500000;
    }
    if (lv > ORB_RANK_TOP) lv = ORB_RANK_TOP;
    if (lv < 10) {
        strcpy(title, orb_rank_titles[lv]);
    } else {
        strcpy(title, orb_rank_high);
        // The high ranks share one title whose last character is replaced by a digit: level 10
        // shows 2, level 11 shows 3.
        title[strlen(title) - 1] = char('0' + (lv - 8));
    }
    *level = lv;
}
