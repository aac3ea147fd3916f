/*
 * Turns the text of an input script into a list of steps and plays them on the machine's clock
 * through scheduled events. Source text passes through tokenize, LineParser and parse_step; run
 * then walks the list and calls perform, which either finishes a step or sets st->due_ps and asks
 * to be called again. Progress lives in an InputState inside the machine image, while the list is
 * parsed anew from the source, so a hash check guards a script that goes on from an image.
 * script_internal::connect has to come first, as it binds st to the image and clears the list.
 */
#include "pc/io/script.h"

#include "pc/io/capture.h"
#include "pc/core/clock.h"
#include "pc/video/codepage.h"
#include "pc/core/costs.h"
#include "pc/dos/dos_seams.h"
#include "pc/core/image.h"
#include "pc/chipset/joystick.h"
#include "pc/chipset/kbc.h"
#include "pc/io/keys.h"
#include "pc/core/log.h"
#include "pc/core/machine.h"
#include "pc/bios/mouse.h"
#include "pc/bios/vga_text.h"
#include "pc/video/vga.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::dos_internal {
// The DOS file side defines it; in a build without that side a disk change
// stops the run with a clear message.
bool set_drive_present(char letter, bool present) __attribute__((weak));
}

namespace pc {

// connect uses the image's slot directly as an InputState, so a field added there must still fit.
static_assert(fits_slot<InputState>(Slot::Input));

namespace {

// Marks a step without "at". It can't clash with a real time, because parse_duration stops at 24
// hours.
constexpr uint64_t kNoTime = UINT64_MAX;
// In picoseconds this is about 8.6e16, far below the 64-bit limit, so adding such a duration to a
// clock time leaves ample room.
constexpr uint64_t kMaxTimePs = 24ull * 3600 * kPsPerSecond;
// The default for "press", and the fixed hold time of "mouse click".
constexpr uint64_t kPressHoldPs = 50 * kPsPerMs;
constexpr uint64_t kTypeHoldPs = 30 * kPsPerMs;
constexpr uint64_t kTypeGapPs = 30 * kPsPerMs;
// Used by the pixel and area waits as well as the text wait.
constexpr uint64_t kTextPollPs = 10 * kPsPerMs;
constexpr uint64_t kFramePollPs = 1 * kPsPerMs;
// The limit for text, pixel and area waits that give no "timeout".
constexpr uint64_t kTextTimeoutPs = 30 * kPsPerSecond;
constexpr uint64_t kRetryPs = 1 * kPsPerMs;  // the keyboard queue was full
constexpr uint64_t kDefaultBoundMs = 30000;
constexpr size_t kMaxScriptBytes = 1 << 20;

// ---- The parser.

struct Token {
    std::string text;
    // Keeps text apart from keywords: a quoted "wait" is never taken as the word wait.
    bool quoted;
};

// Splits a line into words and quoted strings; stops at '#' outside quotes.
bool tokenize(const std::string& line, std::vector<Token>* out, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Reached only between tokens. Inside quotes a '#' is consumed by the loop below and stays
        // part of the text.
        if (c == '#') break;
        Token t{"", c == '"'};
        if (t.quoted) {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    // A backslash as the last character leaves closed false, so the line is
                    // refused as an unclosed text.
                    if (i >= line.size()) break;
                    char e = line[i++];
                    if (e == 'n') d = '\n';
                    else if (e == 't') d = '\t';
                    else if (e == '"' || e == '\\') d = e;
                    else {
                        *error = std::string("unknown escape \\") + e + " in a quoted text";
                        return false;
                    }
                }
                t.text += d;
            }
            if (!closed) {
                *error = "a quoted text has no closing \"";
                return false;
            }
        } else {
            // The first character is neither blank, quote nor '#', so at least one is consumed and
            // the outer loop moves on. A quote also ends a word: type"abc" gives the word type and
            // the quoted text abc.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '"' && line[i] != '#')
                t.text += line[i++];
        }
        // An empty pair of quotes still makes a token, so parse_step can tell an empty text from a
        // missing one.
        out->push_back(t);
    }
    return true;
}

bool lower_eq(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// "250ms", "2s", "1.5s": picoseconds, at most 24 hours.
bool parse_duration(const std::string& s, uint64_t* ps) {
    size_t i = 0;
    uint64_t whole = 0, frac = 0, scale = 1;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Nine digits keep whole below 10^9, so this loop can't overflow.
        if (++digits > 9) return false;
        whole = whole * 10 + uint64_t(s[i++] - '0');
    }
    if (digits == 0) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        int fd = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Six digits keep frac below 10^6, so frac * unit_ps still fits in 64 bits for
            // seconds.
            if (++fd > 6) return false;
            frac = frac * 10 + uint64_t(s[i++] - '0');
            scale *= 10;
        }
        // Refuses a dot with no digits after it, as in "1.s".
        if (fd == 0) return false;
    }
    std::string unit = s.substr(i);
    uint64_t unit_ps;
    if (unit == "ms") unit_ps = kPsPerMs;
    else if (unit == "s") unit_ps = kPsPerSecond;
    else return false;
    // Checked before the multiplication, which could overflow: 999999999 seconds would be about
    // 10^21 picoseconds.
    if (whole > kMaxTimePs / unit_ps) return false;
    // For "1.5s" whole is 1, frac is 5 and scale is 10, giving one second plus 5/10 of a second.
    // Multiplying before dividing keeps the fraction exact in integers.
    uint64_t v = whole * unit_ps + frac * unit_ps / scale;
    // The earlier check saw only the whole part: "86400.5s" passes it and is stopped here.
    if (v > kMaxTimePs) return false;
    *ps = v;
    return true;
}

bool parse_number(const std::string& s, uint32_t max, uint32_t* out) {
    // Six digits give at most 999999, so v can't overflow. Leading zeros count towards the six.
    if (s.empty() || s.size() > 6) return false;
    uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key name, or 0xNN (plain make code) or 0xE0NN (with the E0h prefix).
bool parse_key(const std::string& s, KeyCode* k) {
    // Needs more than two characters, so the name "0" still reaches the key table.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::string h = s.substr(2);
        if (h.size() != 2 && h.size() != 4) return false;
        uint32_t v = 0;
        for (char c : h) {
            int d = hex_digit(c);
            if (d < 0) return false;
            v = v * 16 + uint32_t(d);
        }
        bool ext = h.size() == 4;
        // For 0xE048 the high byte is E0h and the low byte 48h, which is the Up key. Another high
        // byte, as in 0xE145, is refused.
        if (ext && (v >> 8) != 0xE0) return false;
        uint8_t scan = uint8_t(v);
        // From 0x80 up, bit 7 would already mark a release, and key_bytes adds that bit itself.
        if (scan == 0 || scan >= 0x80) return false;
        *k = KeyCode{scan, ext};
        return true;
    }
    return key_by_name(s, k);
}

// A cursor over one line's tokens. The tokens are held by reference and must outlive the parser.
// Its take_ methods record an error on failure, while word fails silently so that alternatives can
// be tried in turn.
struct LineParser {
    const std::vector<Token>& t;
    size_t i;
    std::string error;

    bool more() const { return i < t.size(); }
    // Moves on only when the word matches; on a mismatch the same token is there for the next
    // attempt.
    bool word(const char* w) {
        if (more() && !t[i].quoted && lower_eq(t[i].text, w)) {
            ++i;
            return true;
        }
        return false;
    }
    // Keeps the first error, which is usually the more exact one, and returns false so that
    // callers can write return p.fail(...).
    bool fail(const std::string& e) {
        if (error.empty()) error = e;
        return false;
    }
    bool take_word(std::string* out, const char* what) {
        if (!more() || t[i].quoted) return fail(std::string("expected ") + what);
        *out = t[i++].text;
        return true;
    }
    bool take_quoted(std::string* out) {
        if (!more() || !t[i].quoted) return fail("expected a text in double quotes");
        *out = t[i++].text;
        return true;
    }
    // A "timeout" or "for" with a bad duration after it is an error, not a return to the default.
    bool take_duration(uint64_t* ps) {
        std::string w;
        if (!take_word(&w, "a duration (250ms, 2s, 1.5s)")) return false;
        if (!parse_duration(w, ps))
            return fail("\"" + w + "\" is not a duration (250ms, 2s, 1.5s; at most 24 hours)");
        return true;
    }
    // Names are resolved while parsing, so a step carries only the scan code and flag.
    bool take_key(Step* s) {
        std::string w;
        if (!take_word(&w, "a key name or scan code")) return false;
        KeyCode k{};
        if (!parse_key(w, &k)) return fail("unknown key \"" + w + "\"");
        s->scan = k.scan;
        s->extended = k.extended;
        return true;
    }
    // The same phrase serves both messages: "expected a colour" when the word is missing, and
    // "300" is not a colour (0 to 255) when it is out of range.
    bool take_number(uint32_t max, uint32_t* v, const char* what) {
        std::string w;
        if (!take_word(&w, what)) return false;
        if (!parse_number(w, max, v))
            return fail("\"" + w + "\" is not " + what + " (0 to " + std::to_string(max) + ")");
        return true;
    }
};

// The numbers are bit positions, which set_mouse_buttons shifts into its mask.
bool parse_mouse_button(const std::string& w, uint8_t* b) {
    if (lower_eq(w, "left")) *b = 0;
    else if (lower_eq(w, "right")) *b = 1;
    else if (lower_eq(w, "middle")) *b = 2;
    else return false;
    return true;
}

// One step from the tokens of a line.
bool parse_step(LineParser& p, int codepage, Step* s) {
    // Step fields are shared between kinds: x may be a column, a frame count or a down flag, and
    // button may be a colour or a drive's presence. A change here needs the matching case in
    // perform.
    std::string w;
    if (p.word("wait")) {
        if (p.word("text")) {
            s->kind = StepKind::WaitText;
            std::string utf8, err;
            if (!p.take_quoted(&utf8)) return false;
            if (utf8.empty()) return p.fail("the text to wait for is empty");
            // The bytes are kept in the code page because perform looks for them on the screen in
            // that form. It converts them back to UTF-8 only for its failure message.
            if (!utf8_to_codepage(codepage, utf8, &s->text, &err)) return p.fail(err);
            // The default is set first, and an optional "timeout" then overwrites it.
            s->duration_ps = kTextTimeoutPs;
            if (p.word("timeout") && !p.take_duration(&s->duration_ps)) return false;
            return true;
        }
        if (p.word("frame")) {
            s->kind = StepKind::WaitFrame;
            uint32_t n = 0;
            if (!p.take_number(65535, &n, "a number of frames")) return false;
            // Zero would be met at once, so it is refused as a mistake.
            if (n == 0) return p.fail("wait frame takes 1 to 65535 frames");
            s->x = uint16_t(n);
            return true;
        }
        if (p.word("pixel")) {
            s->kind = StepKind::WaitPixel;
            uint32_t x = 0, y = 0, colour = 0;
            if (!p.take_number(4095, &x, "a pixel column") || !p.take_number(4095, &y, "a pixel row") ||
                !p.take_number(255, &colour, "a colour"))
                return false;
            s->x = uint16_t(x);
            s->y = uint16_t(y);
            // The colour is stored in button, where 255 just fits.
            s->button = uint8_t(colour);
            s->duration_ps = kTextTimeoutPs;
            if (p.word("timeout") && !p.take_duration(&s->duration_ps)) return false;
            return true;
        }
        if (p.word("area")) {
            s->kind = StepKind::WaitArea;
            uint32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, colour = 0;
            if (!p.take_number(4095, &x1, "a pixel column") || !p.take_number(4095, &y1, "a pixel row") ||
                !p.take_number(4095, &x2, "a pixel column") || !p.take_number(4095, &y2, "a pixel row") ||
                !p.take_number(255, &colour, "a colour"))
                return false;
            // Both corners belong to the area, so equal corners are allowed and mean a single
            // pixel.
            if (x2 < x1 || y2 < y1) return p.fail("the area's second corner is left of or above its first");
            s->x = uint16_t(x1);
            s->y = uint16_t(y1);
            s->x2 = uint16_t(x2);
            s->y2 = uint16_t(y2);
            s->button = uint8_t(colour);
            s->duration_ps = kTextTimeoutPs;
            if (p.word("timeout") && !p.take_duration(&s->duration_ps)) return false;
            return true;
        }
        // Comes last, after the keywords: whatever follows "wait" now has to be a duration.
        s->kind = StepKind::Wait;
        return p.take_duration(&s->duration_ps);
    }
    if (p.word("key")) {
        if (p.word("down")) s->kind = StepKind::KeyDown;
        else if (p.word("up")) s->kind = StepKind::KeyUp;
        else return p.fail("expected \"key down\" or \"key up\"");
        return p.take_key(s);
    }
    if (p.word("press")) {
        s->kind = StepKind::Press;
        s->duration_ps = kPressHoldPs;
        if (!p.take_key(s)) return false;
        if (p.word("for") && !p.take_duration(&s->duration_ps)) return false;
        return true;
    }
    if (p.word("type")) {
        s->kind = StepKind::Type;
        if (!p.take_quoted(&s->text)) return false;
        // Every character is tried here, so a text that can't be typed is refused before the run,
        // and perform can ignore the result of the same lookup. The text stays as raw bytes, so a
        // UTF-8 letter such as é is reported by its first byte, C3h.
        for (char c : s->text) {
            KeyCode k{};
            bool shift = false;
            if (!key_for_char(c, &k, &shift)) {
                char m[80];
                if (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F)
                    snprintf(m, sizeof m, "the US layout cannot type '%c'", c);
                else
                    snprintf(m, sizeof m, "the US layout cannot type the byte %02Xh", uint8_t(c));
                return p.fail(m);
            }
        }
        return true;
    }
    if (p.word("mouse")) {
        uint32_t x = 0, y = 0;
        if (p.word("move")) {
            s->kind = StepKind::MouseMove;
            if (!p.take_number(4095, &x, "a pixel column") || !p.take_number(4095, &y, "a pixel row"))
                return false;
            s->x = uint16_t(x);
            s->y = uint16_t(y);
            return true;
        }
        bool click = p.word("click");
        if (!click && !p.word("button")) return p.fail("expected \"mouse move\", \"mouse button\" or \"mouse click\"");
        s->kind = click ? StepKind::MouseClick : StepKind::MouseButton;
        // When the word is missing, take_word has already set the error and this second fail
        // leaves it unchanged.
        if (!p.take_word(&w, "left, right or middle") || !parse_mouse_button(w, &s->button))
            return p.fail("expected left, right or middle");
        if (click) return true;
        // For a button step x is the direction: 1 is down and 0 is up.
        if (p.word("down")) s->x = 1;
        else if (p.word("up")) s->x = 0;
        else return p.fail("expected down or up");
        return true;
    }
    if (p.word("joystick")) {
        s->kind = StepKind::Joystick;
        uint32_t x = 0, y = 0;
        if (!p.take_number(255, &x, "a stick position") || !p.take_number(255, &y, "a stick position"))
            return false;
        s->x = uint16_t(x);
        s->y = uint16_t(y);
        // Starts with no button held, so a joystick step without numbers releases both.
        s->button = 0;
        while (p.more()) {
            uint32_t b = 0;
            if (p.t[p.i].quoted || !parse_number(p.t[p.i].text, 2, &b) || b == 0)
                return p.fail("joystick buttons are 1 and 2");
            ++p.i;
            // Button 1 is bit 0 and button 2 is bit 1, so "1 2" gives 3. Naming a button twice
            // changes nothing.
            s->button = uint8_t(s->button | (1u << (b - 1)));
        }
        return true;
    }
    if (p.word("drive")) {
        s->kind = StepKind::Drive;
        if (!p.take_word(&w, "a drive such as A:")) return false;
        // Clearing bit 20h makes a small letter a capital: 61h becomes 41h. A word of another
        // shape gives 0, which the range check refuses.
        char l = w.size() == 2 && w[1] == ':' ? char(w[0] & ~0x20) : 0;
        if (l < 'A' || l > 'Z') return p.fail("\"" + w + "\" is not a drive such as A:");
        s->drive = l;
        if (p.word("absent")) s->button = 0;
        else if (p.word("present")) s->button = 1;
        else return p.fail("expected absent or present");
        return true;
    }
    if (p.word("screenshot")) {
        s->kind = StepKind::Screenshot;
        if (!p.take_word(&s->text, "a screenshot name")) return false;
        // Checked while parsing, so a bad name shows up before the run and not hours into it.
        if (!capture_name_ok(s->text))
            return p.fail("\"" + s->text + "\" is not a screenshot name (letters, digits, _ - .)");
        return true;
    }
    if (p.more()) return p.fail("unknown step \"" + p.t[p.i].text + "\"");
    return p.fail("expected a step");
}

// ---- The runner.

InputState fallback{};
// Points at the fallback until connect moves it to the image, so script_ended and script_position
// can be called before that.
InputState* st = &fallback;
// Not part of the image. st->step is an index into this list, so the two agree only when the list
// comes from the same source.
std::vector<Step> steps;
// The one pending call of run, or kNoEvent.
EventId run_event = kNoEvent;
uint64_t bound_ms = 0;   // 0: none

// Covers the whole source, comments and blanks included, so even an edit that changes no step
// counts as a different script.
uint64_t hash_of(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

[[noreturn]] void step_fail(const Step& s, const std::string& what) {
    PC_FAIL("input script, line %u: %s", s.line, what.c_str());
}

// Counted from the stored end time, not from now, so going on from an image after the script has
// ended doesn't extend the bound.
void apply_bound() {
    if (st->ended && bound_ms) set_run_bound(st->ended_ps + bound_ms * kPsPerMs, "the input script has ended");
}

// Shift goes down before the key and up after it: 'A' is 2Ah 1Eh when pressed and 9Eh AAh when
// released. At most 7 bytes are built, 1 for Shift and 6 for Pause. On false the callers leave
// their phase alone and try the same bytes again.
bool send_key(uint8_t scan, bool ext, bool down, bool shift) {
    uint8_t bytes[16];
    size_t n = 0;
    KeyCode shift_key{0x2A, false};
    if (shift && down) n += key_bytes(shift_key, true, bytes + n);
    n += key_bytes(KeyCode{scan, ext}, down, bytes + n);
    if (shift && !down) n += key_bytes(shift_key, false, bytes + n);
    return kbc_send(bytes, n);
}

// The mask holds all buttons, so one change leaves the others held: with left down, pressing right
// takes it from 1 to 3.
void set_mouse_buttons(uint8_t button, bool down) {
    uint16_t bit = uint16_t(1u << button);
    st->mouse_buttons = down ? uint16_t(st->mouse_buttons | bit) : uint16_t(st->mouse_buttons & ~bit);
    mouse_set_buttons(st->mouse_buttons);
}

// Runs a step or the next part of it. True when the step is done; false
// with st->due_ps set when it goes on later.
bool perform(const Step& s, uint64_t now) {
    switch (s.kind) {
    case StepKind::Wait:
        // The first call starts the wait and the second, at the due time, finishes it. A zero
        // duration is done at once.
        if (st->phase == 0 && s.duration_ps > 0) {
            st->phase = 1;
            st->due_ps = now + s.duration_ps;
            return false;
        }
        return true;
    case StepKind::WaitText: {
        // Looked at before the limit is tested, so a text that shows up exactly at the limit still
        // counts.
        if (screen_has_text(s.text)) return true;
        uint64_t limit = st->step_start_ps + s.duration_ps;
        if (now >= limit) {
            step_fail(s, "the text \"" +
                             codepage_to_utf8(capture_codepage(),
                                              reinterpret_cast<const uint8_t*>(s.text.data()),
                                              s.text.size()) +
                             "\" did not appear on the screen in time");
        }
        // The next look is never later than the limit, so the last one falls exactly on it.
        st->due_ps = now + kTextPollPs < limit ? now + kTextPollPs : limit;
        return false;
    }
    case StepKind::WaitFrame: {
        // Frames counted from the clock (a frame's end is a retrace whether
        // or not anyone takes the picture); phase holds the count at the
        // start plus one, and a timing change (a mode set) restarts it.
        uint32_t frame = uint32_t(vga_frames_elapsed());
        // With 100 frames at the start, phase becomes 101 and a wait for 3 ends at 103. If the
        // count then falls to 5, 6 is below 101, so phase becomes 6 and the wait starts over.
        if (st->phase == 0 || frame + 1 < st->phase) st->phase = frame + 1;
        if (frame - (st->phase - 1) >= s.x) return true;
        st->due_ps = now + kFramePollPs;
        return false;
    }
    case StepKind::WaitPixel: {
        // A text screen never matches but the time still runs, so a program that stays in text
        // mode ends in the failure below.
        if (!read_text_screen().text && video_get_pixel(s.x, s.y) == s.button) return true;
        uint64_t limit = st->step_start_ps + s.duration_ps;
        if (now >= limit) {
            char m[120];
            snprintf(m, sizeof m, "pixel (%u, %u) did not take colour %u in time", unsigned(s.x),
                     unsigned(s.y), unsigned(s.button));
            step_fail(s, m);
        }
        st->due_ps = now + kTextPollPs < limit ? now + kTextPollPs : limit;
        return false;
    }
    case StepKind::WaitArea: {
        // Stops at the first match, but an unmatched area is read in full at each poll, so a large
        // one costs time.
        if (!read_text_screen().text)
            for (uint32_t y = s.y; y <= s.y2; ++y)
                for (uint32_t x = s.x; x <= s.x2; ++x)
                    if (video_get_pixel(x, y) == s.button) return true;
        uint64_t limit = st->step_start_ps + s.duration_ps;
        if (now >= limit) {
            char m[160];
            snprintf(m, sizeof m, "no pixel of (%u, %u) to (%u, %u) took colour %u in time", unsigned(s.x),
                     unsigned(s.y), unsigned(s.x2), unsigned(s.y2), unsigned(s.button));
            step_fail(s, m);
        }
        st->due_ps = now + kTextPollPs < limit ? now + kTextPollPs : limit;
        return false;
    }
    case StepKind::KeyDown:
    case StepKind::KeyUp:
        if (send_key(s.scan, s.extended, s.kind == StepKind::KeyDown, false)) return true;
        st->due_ps = now + kRetryPs;
        return false;
    case StepKind::Press:
        // Phase 0 sends the press and phase 1 the release. The phase moves only after a successful
        // send, so the hold time starts when the press was accepted.
        if (!send_key(s.scan, s.extended, st->phase == 0, false)) {
            st->due_ps = now + kRetryPs;
            return false;
        }
        if (st->phase == 1) return true;
        st->phase = 1;
        st->due_ps = now + s.duration_ps;
        return false;
    case StepKind::Type: {
        // phase counts half strokes: for "ab", 0 and 1 press and release a, 2 and 3 do the same
        // for b, and 4 gives index 2, the end of the text. The gap after the last release
        // therefore passes before the next step starts.
        uint32_t index = st->phase / 2;
        if (index >= s.text.size()) return true;
        KeyCode k{};
        bool shift = false;
        key_for_char(s.text[index], &k, &shift);
        bool down = st->phase % 2 == 0;
        if (!send_key(k.scan, k.extended, down, shift)) {
            st->due_ps = now + kRetryPs;
            return false;
        }
        st->phase += 1;
        st->due_ps = now + (down ? kTypeHoldPs : kTypeGapPs);
        return false;
    }
    case StepKind::MouseMove: mouse_move_to(s.x, s.y); return true;
    case StepKind::MouseButton: set_mouse_buttons(s.button, s.x != 0); return true;
    case StepKind::MouseClick:
        // The first call presses and the second, with phase 1, releases before it reports the step
        // done.
        set_mouse_buttons(s.button, st->phase == 0);
        if (st->phase == 1) return true;
        st->phase = 1;
        st->due_ps = now + kPressHoldPs;
        return false;
    case StepKind::Joystick: joystick_set(0, uint8_t(s.x), uint8_t(s.y), s.button); return true;
    case StepKind::Drive: {
        // The function is weak, so its address is null in a build without it and must be tested
        // before the call.
        auto fn = &dos_internal::set_drive_present;
        if (!fn) step_fail(s, "disk changes need the DOS drives, which this build lacks");
        if (!fn(s.drive, s.button != 0))
            step_fail(s, std::string("drive ") + s.drive + ": is not a drive of this machine");
        return true;
    }
    case StepKind::Screenshot: {
        std::string error;
        if (!screenshot(s.text, &error)) step_fail(s, error);
        return true;
    }
    }
    return true;
}

// Declared ahead because run and schedule_run need each other.
void run(void*);

// Cancels the earlier event first, so at most one call of run is pending.
void schedule_run(uint64_t at) {
    cancel(run_event);
    run_event = schedule(at, run, nullptr);
}

void run(void*) {
    // This event has fired, so its id must not be cancelled later.
    run_event = kNoEvent;
    if (!st->active || st->ended) return;
    uint64_t now = now_ps();
    // A call before the due time only schedules itself again and leaves the step untouched.
    if (now < st->due_ps) {
        schedule_run(st->due_ps);
        return;
    }
    // Steps that finish at once follow each other at the same clock time. Only a step that has to
    // go on later leaves the loop.
    while (st->step < steps.size()) {
        const Step& s = steps[st->step];
        // "at" counts from the start of the script, not from the step before. If that time has
        // passed, the step runs at once: "at 2s" reached at 3 s is not delayed. Phase 0 limits the
        // check to a step not yet begun.
        if (st->phase == 0 && s.at_ps != kNoTime && now < st->origin_ps + s.at_ps) {
            st->due_ps = st->origin_ps + s.at_ps;
            schedule_run(st->due_ps);
            return;
        }
        if (!perform(s, now)) {
            schedule_run(st->due_ps);
            return;
        }
        st->step += 1;
        st->phase = 0;
        // Timeouts of the next step count from here, and phase must be 0 again before perform sees
        // that step.
        st->step_start_ps = now;
        st->due_ps = now;
    }
    // Stored in the image, so a script that has ended is not played again from there.
    st->ended = 1;
    st->ended_ps = now;
    log("input script: ended at %.6f s", double(now) / double(kPsPerSecond));
    apply_bound();
}

// Only a plain file is a script: a folder would read as an empty script,
// and a FIFO or a device could hold the run for ever before any watchdog
// runs. The file opened is the one checked.
bool read_file(const char* path, std::string* out, std::string* error) {
    // O_NONBLOCK lets the open of a FIFO return at once, so the check below can refuse it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot read the input script ") + path + ": " + strerror(errno);
        return false;
    }
    // This local st hides the global pointer to the input state within the function.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool folder = S_ISDIR(st.st_mode);
        close(fd);
        *error = std::string("the input script ") + path +
                 (folder ? " is a folder, not a file" : " is not a plain file");
        return false;
    }
    // From here the stream owns the descriptor, and fclose closes both. Only when fdopen fails
    // must it be closed by hand.
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        *error = std::string("cannot read the input script ") + path + ": " + strerror(errno);
        return false;
    }
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        out->append(buf, n);
        // Tested after each block, so memory goes at most one 4096-byte block over the limit. A
        // file of exactly 1 << 20 bytes is accepted.
        if (out->size() > kMaxScriptBytes) {
            fclose(f);
            *error = std::string("the input script ") + path + " is over 1 MB";
            return false;
        }
    }
    fclose(f);
    return true;
}

// Takes up the script: from its first step on a machine that has not run
// it yet, else where the image says.
bool begin(const std::string& source, std::string* error) {
    std::vector<Step> parsed;
    // Parses into a local list first, so a faulty script leaves steps and the stored progress as
    // they were.
    if (!script_parse(source, capture_codepage(), &parsed, error)) return false;
    uint64_t h = hash_of(source);
    // Step number and phase in the image mean something only for the same list of steps.
    if (st->active && st->source_hash != h) {
        *error = "the input script is not the one this chain began with";
        return false;
    }
    steps = std::move(parsed);
    // A fresh start takes its origin from the current clock, which need not be zero. When the
    // image is already active, its times, step and phase are kept.
    if (!st->active) {
        *st = InputState{};
        st->active = 1;
        st->source_hash = h;
        st->origin_ps = now_ps();
        st->step_start_ps = st->origin_ps;
        st->due_ps = st->origin_ps;
    }
    // The due time in the image may lie in the past, so the event is set for now at the earliest.
    if (!st->ended) schedule_run(st->due_ps > now_ps() ? st->due_ps : now_ps());
    // Needed for a script that had already ended in the image, since run won't get there again.
    // For an unfinished one it does nothing.
    apply_bound();
    return true;
}

} // namespace

bool script_parse(const std::string& source, int codepage, std::vector<Step>* out,
                  std::string* error) {
    out->clear();
    uint32_t line_no = 0;
    size_t pos = 0;
    // With <= the text after the last newline is read too, and an empty source passes once as a
    // blank line. For "a\nb" pos goes 0, 2, 4 and then exceeds the size of 3.
    while (pos <= source.size()) {
        size_t nl = source.find('\n', pos);
        if (nl == std::string::npos) nl = source.size();
        std::string line = source.substr(pos, nl - pos);
        pos = nl + 1;
        // Blank and comment lines are counted too, so messages give the line as an editor shows
        // it.
        ++line_no;
        std::vector<Token> tokens;
        std::string terr;
        // Empties the list as well, so after a failure the caller holds no partial script.
        auto bad = [&](const std::string& what) {
            *error = "line " + std::to_string(line_no) + ": " + what;
            out->clear();
            return false;
        };
        if (!tokenize(line, &tokens, &terr)) return bad(terr);
        if (tokens.empty()) continue;
        LineParser p{tokens, 0, ""};
        Step s{};
        s.line = line_no;
        s.at_ps = kNoTime;
        if (p.word("at")) {
            if (!p.take_duration(&s.at_ps)) return bad(p.error);
            // Only looks at the next word without taking it, so that parse_step still finds the
            // start of the step.
            if (p.more() && !p.t[p.i].quoted && lower_eq(p.t[p.i].text, "wait"))
                return bad("\"at\" takes a step, not a wait");
        }
        if (!parse_step(p, codepage, &s)) return bad(p.error);
        // parse_step stops after what it needs, so a surplus word is caught here: "press A B" is
        // refused at B.
        if (p.more()) return bad("unexpected \"" + p.t[p.i].text + "\" at the end of the line");
        out->push_back(std::move(s));
    }
    return true;
}

bool script_start(const std::string& source, const std::string& name, std::string* error) {
    std::string e;
    if (!begin(source, &e)) {
        *error = name + ", " + e;
        return false;
    }
    return true;
}

bool script_ended() { return st->ended != 0; }
// Counts finished steps, so after the end it equals the number of steps.
uint32_t script_position() { return st->step; }

namespace script_internal {

void connect() {
    st = &image().slot<InputState>(Slot::Input);
    run_event = kNoEvent;
    steps.clear();
    const char* path = getenv("PC_SCRIPT");
    bool has_script = path && *path;
    // The default bound applies only with a script and when real_time() is false.
    bound_ms = (has_script && !real_time()) ? kDefaultBoundMs : 0;
    // An explicit value replaces the default even without a script, and 0 turns the bound off.
    if (const char* b = getenv("PC_RUN_BOUND_MS")) {
        char* end = nullptr;
        // strtoull reports an overflow only through errno and doesn't clear it on success, so an
        // old value would look like a failure.
        errno = 0;
        unsigned long long v = strtoull(b, &end, 10);
        // Refuses an empty value, trailing characters, an overflow and more than 24 hours.
        if (!*b || *end || errno || v > 24ull * 3600 * 1000)
            PC_FAIL("PC_RUN_BOUND_MS is a number of milliseconds, not \"%s\"", b);
        bound_ms = v;
    }
    if (!has_script) {
        // Without a script the run counts as having ended its script at boot.
        if (!st->active && bound_ms) set_run_bound(bound_ms * kPsPerMs, "a run without a script");
        // An image whose script has ended keeps the bound counted from its stored end. With one
        // still unfinished, no bound is set here.
        if (st->active) apply_bound();
        return;
    }
    std::string source, error;
    // Failures while reading or starting the script stop the run here, whereas script_start hands
    // its error back to the caller.
    if (!read_file(path, &source, &error)) PC_FAIL("%s", error.c_str());
    if (!begin(source, &error)) PC_FAIL("input script %s, %s", path, error.c_str());
}

} // namespace script_internal

} // namespace pc
