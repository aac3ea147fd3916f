/*
 * Key names, set 1 scan bytes and US-layout characters are converted into each other here by
 * linear search over constant tables. Typed text takes two calls: key_for_char gives a key and a
 * Shift flag, then key_bytes turns a key into the bytes for its press or release. Sending the
 * Shift key's own bytes is left to the caller. No state is kept, so a caller must itself pair each
 * press with its release.
 */
#include "pc/io/keys.h"

#include <cctype>
#include <strings.h>

namespace pc {

namespace {

// The scan code and the extended flag identify a key only together: 0x1C is Enter when plain and
// KPEnter when extended.
struct KeyName {
    const char* name;
    uint8_t scan;
    bool extended;
};

// Set 1 make codes of an AT 101/102-key keyboard.
constexpr KeyName kKeys[] = {
    {"Esc", 0x01, false},     {"1", 0x02, false},        {"2", 0x03, false},
    {"3", 0x04, false},       {"4", 0x05, false},        {"5", 0x06, false},
    {"6", 0x07, false},       {"7", 0x08, false},        {"8", 0x09, false},
    {"9", 0x0A, false},       {"0", 0x0B, false},        {"Minus", 0x0C, false},
    {"Equals", 0x0D, false},  {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},
    {"Q", 0x10, false},       {"W", 0x11, false},        {"E", 0x12, false},
    {"R", 0x13, false},       {"T", 0x14, false},        {"Y", 0x15, false},
    {"U", 0x16, false},       {"I", 0x17, false},        {"O", 0x18, false},
    {"P", 0x19, false},       {"LBracket", 0x1A, false}, {"RBracket", 0x1B, false},
    {"Enter", 0x1C, false},   {"Ctrl", 0x1D, false},     {"A", 0x1E, false},
    {"S", 0x1F, false},       {"D", 0x20, false},        {"F", 0x21, false},
    {"G", 0x22, false},       {"H", 0x23, false},        {"J", 0x24, false},
    {"K", 0x25, false},       {"L", 0x26, false},        {"Semicolon", 0x27, false},
    {"Quote", 0x28, false},   {"Backquote", 0x29, false}, {"LShift", 0x2A, false},
    {"Backslash", 0x2B, false}, {"Z", 0x2C, false},      {"X", 0x2D, false},
    {"C", 0x2E, false},       {"V", 0x2F, false},        {"B", 0x30, false},
    {"N", 0x31, false},       {"M", 0x32, false},        {"Comma", 0x33, false},
    {"Period", 0x34, false},  {"Slash", 0x35, false},    {"RShift", 0x36, false},
    {"KPStar", 0x37, false},  {"Alt", 0x38, false},      {"Space", 0x39, false},
    {"CapsLock", 0x3A, false}, {"F1", 0x3B, false},      {"F2", 0x3C, false},
    {"F3", 0x3D, false},      {"F4", 0x3E, false},       {"F5", 0x3F, false},
    {"F6", 0x40, false},      {"F7", 0x41, false},       {"F8", 0x42, false},
    {"F9", 0x43, false},      {"F10", 0x44, false},      {"NumLock", 0x45, false},
    {"ScrollLock", 0x46, false}, {"KP7", 0x47, false},   {"KP8", 0x48, false},
    {"KP9", 0x49, false},     {"KPMinus", 0x4A, false},  {"KP4", 0x4B, false},
    {"KP5", 0x4C, false},     {"KP6", 0x4D, false},      {"KPPlus", 0x4E, false},
    {"KP1", 0x4F, false},     {"KP2", 0x50, false},      {"KP3", 0x51, false},
    {"KP0", 0x52, false},     {"KPPeriod", 0x53, false}, {"F11", 0x57, false},
    {"F12", 0x58, false},     {"KPEnter", 0x1C, true},   {"RCtrl", 0x1D, true},
    {"KPSlash", 0x35, true},  {"PrintScreen", 0x37, true}, {"RAlt", 0x38, true},
    {"Home", 0x47, true},     {"Up", 0x48, true},        {"PgUp", 0x49, true},
    {"Left", 0x4B, true},     {"Right", 0x4D, true},     {"End", 0x4F, true},
    {"Down", 0x50, true},     {"PgDn", 0x51, true},      {"Insert", 0x52, true},
    {"Delete", 0x53, true},   {"Pause", 0x45, true},
};

// Other names people write for the same keys.
constexpr KeyName kAliases[] = {
    {"Escape", 0x01, false}, {"Return", 0x1C, false}, {"LCtrl", 0x1D, false},
    {"LAlt", 0x38, false},   {"Shift", 0x2A, false},  {"PrtSc", 0x37, true},
    {"PageUp", 0x49, true},  {"PageDown", 0x51, true}, {"Ins", 0x52, true},
    {"Del", 0x53, true},     {"BS", 0x0E, false},
};

// There is no extended flag because key_for_char gives every character a plain key.
struct CharKey {
    char c;
    uint8_t scan;
    bool shift;
};

// Letters and digits are absent because key_for_char handles them before it looks here. Both '\n'
// and '\r' map to Enter, so a CR LF pair in a text presses Enter twice.
constexpr CharKey kPunct[] = {
    {' ', 0x39, false}, {'\n', 0x1C, false}, {'\r', 0x1C, false}, {'\t', 0x0F, false},
    {'\b', 0x0E, false}, {'-', 0x0C, false}, {'_', 0x0C, true},  {'=', 0x0D, false},
    {'+', 0x0D, true},  {'[', 0x1A, false},  {'{', 0x1A, true},  {']', 0x1B, false},
    {'}', 0x1B, true},  {';', 0x27, false},  {':', 0x27, true},  {'\'', 0x28, false},
    {'"', 0x28, true},  {'`', 0x29, false},  {'~', 0x29, true},  {'\\', 0x2B, false},
    {'|', 0x2B, true},  {',', 0x33, false},  {'<', 0x33, true},  {'.', 0x34, false},
    {'>', 0x34, true},  {'/', 0x35, false},  {'?', 0x35, true},  {'!', 0x02, true},
    {'@', 0x03, true},  {'#', 0x04, true},   {'$', 0x05, true},  {'%', 0x06, true},
    {'^', 0x07, true},  {'&', 0x08, true},   {'*', 0x09, true},  {'(', 0x0A, true},
    {')', 0x0B, true},
};

// Indexed by the letter's distance from 'a'. Scan codes follow the keyboard rows, not the
// alphabet, so they can't be computed: 'q' has index 16 and gives 0x10, while 'a' has index 0 and
// gives 0x1E.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

} // namespace

// On an unknown name *out is left as it was, so the result must be checked before the key is used.
bool key_by_name(const std::string& name, KeyCode* out) {
    for (const auto& k : kKeys)
        if (strcasecmp(k.name, name.c_str()) == 0) {
            *out = KeyCode{k.scan, k.extended};
            return true;
        }
    // A name without a side means the left key here: "Shift" gives 0x2A, the same code as LShift.
    for (const auto& k : kAliases)
        if (strcasecmp(k.name, name.c_str()) == 0) {
            *out = KeyCode{k.scan, k.extended};
            return true;
        }
    return false;
}

// Aliases are not searched, so a key found as "Escape" is still reported as "Esc". The result
// points to a constant string and must not be freed.
const char* key_name(KeyCode k) {
    for (const auto& e : kKeys)
        if (e.scan == k.scan && e.extended == k.extended) return e.name;
    return "";
}

// The flag matters: a plain 0x45 is NumLock. The extended pair only marks Pause inside the
// program, as key_bytes never sends E0h 45h.
bool is_pause(KeyCode k) { return k.extended && k.scan == 0x45; }

// Up gives E0h 48h when pressed and E0h C8h when released. The return value may be 0, so callers
// must use the count and not assume a byte was written.
size_t key_bytes(KeyCode k, bool down, uint8_t out[6]) {
    if (is_pause(k)) {
        // Pause sends its make and break together, and nothing on release.
        if (!down) return 0;
        // Each half starts with E1h: 1Dh 45h is the make, and 9Dh C5h is the same two codes with
        // bit 7 set for the break.
        const uint8_t seq[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        for (int i = 0; i < 6; ++i) out[i] = seq[i];
        return 6;
    }
    // A plain 0x37 is KPStar and takes the general path below.
    if (k.extended && k.scan == kScanPrintScreen) {
        // The key's own code is paired with an extended 2Ah. The release undoes the press in
        // reverse order, so B7h comes before AAh.
        const uint8_t make[4] = {0xE0, 0x2A, 0xE0, 0x37};
        const uint8_t brk[4] = {0xE0, 0xB7, 0xE0, 0xAA};
        for (int i = 0; i < 4; ++i) out[i] = down ? make[i] : brk[i];
        return 4;
    }
    size_t n = 0;
    if (k.extended) out[n++] = 0xE0;
    // Bit 7 marks a release, which needs make codes below 0x80: Esc is 01h down and 81h up.
    out[n++] = uint8_t(down ? k.scan : (k.scan | 0x80));
    return n;
}

// When no key is found, *key and *shift stay unset.
bool key_for_char(char c, KeyCode* key, bool* shift) {
    if (c >= 'a' && c <= 'z') {
        *key = KeyCode{kLetterScan[c - 'a'], false};
        *shift = false;
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        *key = KeyCode{kLetterScan[c - 'A'], false};
        *shift = true;
        return true;
    }
    // The codes for 1 to 9 run in order from 0x02, so '5' gives 0x02 + 4 = 0x06. On the keyboard 0
    // comes after 9, hence its own case below.
    if (c >= '1' && c <= '9') {
        *key = KeyCode{uint8_t(0x02 + (c - '1')), false};
        *shift = false;
        return true;
    }
    if (c == '0') {
        *key = KeyCode{0x0B, false};
        *shift = false;
        return true;
    }
    for (const auto& p : kPunct)
        if (p.c == c) {
            *key = KeyCode{p.scan, false};
            *shift = p.shift;
            return true;
        }
    return false;
}

// Aliases are not counted, so a listing built with key_name_at shows a key once.
size_t key_count() { return sizeof kKeys / sizeof kKeys[0]; }
// An index past the end gives an empty string instead of reading beyond the table.
const char* key_name_at(size_t i) { return i < key_count() ? kKeys[i].name : ""; }

} // namespace pc
