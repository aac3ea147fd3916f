/*
 * Checks disk space, mouse, adapter class and memory in that order; the first one that fails draws
 * its own screen, and a result of 0 makes req_check_or_exit end the program. The message file is
 * loaded by the first text lookup, and each screen releases it before waiting for its key, so a
 * later screen would load it afresh. Texts are found by line number in that buffer and go straight
 * into the text-mode cells as character and attribute pairs. The buffer pointer, its size and its
 * DOS segment form one shared state, set by load_file and cleared by req_msg_free.
 */
#include "scriptplay/base/requirements.h"

#include "scriptplay/base/config.h"
#include "scriptplay/base/keyboard.h"
#include "scriptplay/base/machine.h"

#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>
#include <string>

// The checks multiply the kb values by 1,000, not 1,024: 440 asks for 440,000 bytes.
int16_t req_disk_kb = 50;
int16_t req_mouse = 21;
int16_t req_adapter_class = 17;
int16_t req_memory_kb = 440;

// A null buffer is what makes req_msg_text load the file, so req_msg_free must reset it along with
// the block.
uint8_t* req_msg_buffer = nullptr;
uint16_t req_msg_size = 0;
uint8_t req_first_screen = 1;

namespace {

// Kept beside the pointer because DOS releases a block by its segment.
uint16_t msg_segment = 0;
// Shared result of the path searches: each join that fits overwrites it, so a returned path holds
// only until the next search.
char msg_path[160];

// Text attributes: the high nibble is the background, the low one the foreground, so 1Eh is yellow
// on blue.
constexpr uint8_t kTitle = 0x9C, kText = 0x1E, kBottom = 0x74;

// Two bytes a cell, the character first and then its attribute; column 35 of row 3 is cell 275, at
// B8226h.
uint8_t* cell(int i) { return pc::mem_at(0xB8000u + uint32_t(i) * 2u); }

void text_mode() {
    pc::Regs r;
    r.ax = 0x0003;
    pc::int86(0x10, r);
}

// DOS does not put interrupt 5 back when a program ends, so the vector must be restored before
// terminate.
[[noreturn]] void leave() {
    text_mode();
    pc::set_vector(5, boot_saved_int5);
    pc::dos::terminate(0);
}

bool opens(const char* path) {
    uint16_t h = 0;
    if (pc::dos::open(path, 0, &h) != 0) return false;
    pc::dos::close(h);
    return true;
}

// dir + name into msg_path when it fits.
bool join(const std::string& dir, const char* name) {
    // An empty dir leaves the bare name, which means the current directory, and "C:" gets no
    // backslash, so it stays relative to that drive. The terminator needs a byte, so a path of 160
    // characters is refused and msg_path keeps its old contents.
    std::string p = dir;
    if (!p.empty() && p.back() != '\\' && p.back() != ':') p += '\\';
    p += name;
    if (p.size() >= sizeof msg_path) return false;
    memcpy(msg_path, p.c_str(), p.size() + 1);
    return true;
}

// The run-time's search: the current directory, then each of PATH's.
const char* search_path(const char* name) {
    if (join("", name) && opens(msg_path)) return msg_path;
    const char* path = pc::dos::getenv("PATH");
    if (!path) return nullptr;
    std::string all = path;
    size_t from = 0;
    // With "C:\DOS;D:\T" the pieces start at 0 and 7; after the last one, from is one past the
    // size and the loop ends. Empty pieces, as between two semicolons, are skipped.
    while (from <= all.size()) {
        size_t semi = all.find(';', from);
        if (semi == std::string::npos) semi = all.size();
        std::string dir = all.substr(from, semi - from);
        if (!dir.empty() && join(dir, name) && opens(msg_path)) return msg_path;
        from = semi + 1;
    }
    return nullptr;
}

// The file as one DOS block: false (nothing held) when it does not open,
// is empty, is larger than 65,535 bytes or finds no memory.
bool load_file(const char* path) {
    uint16_t h = 0;
    if (pc::dos::open(path, 0, &h) != 0) return false;
    uint32_t size = 0, at = 0;
    // Seeking to the end yields the size; the second seek goes back so that the read starts at
    // byte 0.
    bool ok = pc::dos::seek(h, 0, 2, &size) == 0 && pc::dos::seek(h, 0, 0, &at) == 0;
    // An empty file or one past 65,535 bytes counts as missing.
    if (!ok || size == 0 || size > 0xFFFFu) {
        pc::dos::close(h);
        return false;
    }
    uint16_t seg = 0, largest = 0;
    // DOS allocates in paragraphs of 16 bytes, rounded up here: 100 bytes take 7.
    if (pc::dos::allocate(uint16_t((size + 15u) / 16u), &seg, &largest) != 0) {
        pc::dos::close(h);
        return false;
    }
    uint8_t* p = pc::mem_at(uint32_t(seg) << 4);
    uint16_t done = 0;
    pc::dos::read(h, p, uint16_t(size), &done);
    pc::dos::close(h);
    // After a short read the rest becomes zeros, which find takes for line ends, instead of
    // whatever the block held before.
    memset(p + done, 0, size - done);
    // The end marker is overwritten with 0, so a last line without a CR is still a terminated
    // string.
    p[size - 1] = 0;
    for (uint32_t i = 0; i < size; ++i)
        if (p[i] == '~') p[i] = ' ';
    msg_segment = seg;
    req_msg_buffer = p;
    req_msg_size = uint16_t(size);
    return true;
}

bool line_end_byte(uint8_t c) { return c == '\r' || c == 0; }

// One attempt: the text of the line numbered number, or null. The end is
// known by position, and a 0 that an earlier lookup left for a CR ends its
// line as the CR did, so that each lookup finds what the file holds.
const char* find(int32_t number) {
    // Walks the lines from the start on each call. It changes the buffer: the CR after a found
    // line becomes 0, so the returned pointer is a C string inside the buffer and is good until
    // req_msg_free.
    uint8_t* b = req_msg_buffer;
    // Cannot wrap below zero, since load_file refuses an empty file.
    const uint32_t end = uint32_t(req_msg_size) - 1u;  // the end marker
    uint32_t p = 0;
    while (p < end) {
        uint32_t e = p;
        while (e < end && !line_end_byte(b[e])) ++e;
        // A line shorter than three characters has no number. For "089 Text" the sum is 0 + 80 + 9
        // = 89, and the text starts four bytes in, after the blank.
        if (e - p >= 3) {
            int32_t n = (int32_t(b[p]) - '0') * 100 + (int32_t(b[p + 1]) - '0') * 10 +
                        (int32_t(b[p + 2]) - '0');
            if (n == number) {
                if (e < end) b[e] = 0;
                // A line of just the number gives an empty string, the 0 at its end, rather than a
                // pointer into the next line.
                return reinterpret_cast<const char*>(b + (e - p >= 4 ? p + 4 : e));
            }
        }
        if (e >= end) return nullptr;
        p = e + 1;
        if (p < end) ++p;  // the LF
        while (p < end && (b[p] == '\r' || b[p] == '\n')) ++p;
    }
    return nullptr;
}

// The message's one integer conversion filled in, within the buffer; any
// other conversion is printed as it stands (the text comes from a file).
void format(char* out, const char* text, int32_t value) {
    size_t o = 0;
    bool used = false;
    auto put = [&](char c) {
        // Characters past the first 199 are dropped, which leaves room for the final 0.
        if (o + 1 < size_t(REQ_FORMAT_MAX)) out[o++] = c;
    };
    for (const char* s = text; *s; ++s) {
        if (*s != '%') {
            put(*s);
            continue;
        }
        if (s[1] == '%') {
            put('%');
            ++s;
            continue;
        }
        const char* q = s + 1;
        while (*q && strchr("-+ 0#", *q)) ++q;
        while (*q >= '0' && *q <= '9') ++q;
        bool is_long = *q == 'l';
        if (is_long) ++q;
        // The limit of 16 keeps the copy within conversion: at most 15 characters, an added 'l',
        // the letter and the 0. "%5d" thus becomes "%5ld".
        if (!used && *q && strchr("diuxX", *q) && q - s < 16) {
            // The conversion as written, made a long one for the 32-bit value.
            char conversion[24];
            size_t n = size_t(q - s);
            memcpy(conversion, s, n);
            if (!is_long) conversion[n++] = 'l';
            conversion[n++] = *q;
            conversion[n] = 0;
            char piece[64];
            pc::dosc::snprintf(piece, sizeof piece, conversion, long(value));
            for (const char* c = piece; *c; ++c) put(*c);
            used = true;
            s = q;
            continue;
        }
        // The sign goes out as an ordinary character and the loop carries on with the one after
        // it, so "%s" or a second "%d" appears literally and no argument is read for it.
        put('%');
    }
    out[o] = 0;
}

void put_formatted(int16_t x, int16_t y, int16_t n, int32_t value) {
    const char* t = req_msg_text(n);
    if (!t) return;
    char buf[REQ_FORMAT_MAX];
    format(buf, t, value);
    req_put_text(x, y, kText, buf);
}

// A text of 20 characters starts at column 30.
void put_centred(int16_t y, uint8_t attr, int16_t n) {
    const char* t = req_msg_text(n);
    if (!t) return;
    req_put_text(int16_t((80 - int32_t(strlen(t))) / 2), y, attr, t);
}

void put(int16_t x, int16_t y, uint8_t attr, int16_t n) { req_put_text(x, y, attr, req_msg_text(n)); }

// Shared by the mouse and adapter screens, which differ in the message on row 6. The texts can be
// freed before the key, as the cells already hold their characters. The result of 0 is the failed
// check itself.
int16_t failure_screen(int16_t line6) {
    req_screen();
    put(35, 3, kTitle, 80);
    put(15, 9, kText, 85);
    put_centred(22, kBottom, 88);
    put(15, 6, kText, line6);
    req_msg_free();
    key_get();
    return 0;
}

}  // namespace

// The cut keeps the separator: "C:\T\P.EXE" gives "C:\T\". A program path without one gives an
// empty directory, so the first try is then the current directory.
const char* req_msg_path(const char* name) {
    std::string self = pc::dos::program_path();
    size_t cut = self.find_last_of(":\\");
    std::string dir = cut == std::string::npos ? std::string() : self.substr(0, cut + 1);
    if (join(dir, name) && opens(msg_path)) return msg_path;
    return search_path(name);
}

// Returns only with a buffer loaded, which lets req_msg_text search straight afterwards. A file
// that opens but cannot be loaded also passes the turn to the second name; the name reported is
// the one tried first.
void req_msg_load() {
    const char* names[2] = {"ALL.ASK", "INSTALL.ASK"};
    if (set_flag == 2) {
        names[0] = "INSTALL.ASK";
        names[1] = "ALL.ASK";
    }
    for (const char* name : names) {
        const char* path = req_msg_path(name);
        if (path && load_file(path)) return;
    }
    text_mode();
    pc::set_vector(5, boot_saved_int5);
    pc::dosc::printf("%s is missing.\n", names[0]);
    pc::dos::terminate(0);
}

// May be called with nothing loaded; the null buffer then keeps release from being called.
void req_msg_free() {
    if (req_msg_buffer) pc::dos::release(msg_segment);
    req_msg_buffer = nullptr;
    req_msg_size = 0;
    msg_segment = 0;
}

const char* req_msg_text(int16_t n) {
    if (!req_msg_buffer) req_msg_load();
    // Falls back from the language's own number to n and then to n + 400: message 80 in language 1
    // is looked up as 280, 80 and 480. The first line found wins.
    const int32_t attempts[3] = {int32_t(n) + (language == 5 ? 400 : 200 * int32_t(language)),
                                 int32_t(n), int32_t(n) + 400};
    for (int32_t a : attempts)
        if (const char* t = find(a)) return t;
    return nullptr;
}

// Cells are counted through the whole screen, so a text running past column 79 continues on the
// next row. Characters before cell 0 are skipped but still counted, so the rest keeps its place.
void req_put_text(int16_t x, int16_t y, uint8_t attr, const char* text) {
    if (!text) return;
    // Text that would run past the last cell is cut there.
    for (int32_t i = int32_t(y) * 80 + x; *text && i < 2000; ++text, ++i) {
        if (i < 0) continue;
        cell(i)[0] = uint8_t(*text);
        cell(i)[1] = attr;
    }
}

void req_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t attr) {
    auto set = [](int32_t x, int32_t y, uint8_t ch, uint8_t a) {
        if (x < 0 || x >= 80 || y < 0 || y >= 25) return;
        cell(int(y * 80 + x))[0] = ch;
        cell(int(y * 80 + x))[1] = a;
    };
    auto shade = [](int32_t x, int32_t y) {
        if (x < 0 || x >= 80 || y < 0 || y >= 25) return;
        // Clearing bit 3 takes the brightness from the foreground, 1Fh to 17h, and leaves the
        // character: a shadow over what is already drawn.
        cell(int(y * 80 + x))[1] &= 0xF7;
    };
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) {
            uint8_t ch = ' ';
            bool top = y == y1, bottom = y == y2, left = x == x1, right = x == x2;
            if (top && left) ch = 201;
            else if (top && right) ch = 187;
            else if (bottom && left) ch = 200;
            else if (bottom && right) ch = 188;
            else if (top || bottom) ch = 205;
            else if (left || right) ch = 186;
            set(x, y, ch, attr);
        }
    // The shadow starts one row down and one column in, and the bottom run reaches x2 + 1 to
    // include the corner.
    for (int32_t y = y1 + 1; y <= y2; ++y) shade(x2 + 1, y);
    for (int32_t x = x1 + 1; x <= x2 + 1; ++x) shade(x, y2 + 1);
}

void req_screen() {
    if (req_first_screen) {
        text_mode();
        req_first_screen = 0;
    }
    pc::Regs r;
    // A cursor start line with bit 5 set hides the cursor.
    r.ah = 0x01;
    r.cx = 0x2000;
    pc::int86(0x10, r);
    for (int i = 0; i < 2000; ++i) {
        cell(i)[0] = 176;
        cell(i)[1] = 0x1F;
    }
    // The upper frame holds the messages; the lower one encloses row 22, where the screens put
    // their closing line.
    req_frame(8, 2, 70, 18, 0x1E);
    req_frame(6, 21, 72, 23, 0x7F);
}

int16_t req_wait_answer() {
    for (;;) {
        // The extended read: through the old one the keypad Enter would
        // answer as Enter.
        uint16_t k = key_poll_extended();
        // The codes hold the scan code above the ASCII byte: 011Bh is Esc, 1C0Dh the main Enter.
        // Idling happens only when no key is waiting.
        if (k == 0x011B) return 0;
        if (k == 0x1C0D) return 1;
        if (k == 0) pc::idle();
    }
}

int16_t req_check_disk(int16_t kb) {
    pc::Regs r;
    r.ah = 0x19;
    pc::int86(0x21, r);
    // DOS numbers drives from 0 for A, so a current drive of A or B is refused without measuring
    // and shows message 86 instead of the figures.
    int32_t free_bytes = r.al < 2 ? -1 : hw_disk_free(0);
    if (free_bytes != -1 && free_bytes >= int32_t(kb) * 1000) return 1;
    req_screen();
    put(35, 3, kTitle, 80);
    int16_t bottom = 88;
    if (free_bytes == -1) {
        put_centred(6, kText, 86);
        bottom = 87;
    } else {
        put(13, 5, kText, 81);
        put_formatted(13, 7, 83, kb);
        // Rounds down, so the free figure shown is always below the needed one: 49,999 bytes read
        // as 49 against 50.
        put_formatted(13, 9, 84, free_bytes / 1000);
        put(13, 13, kText, 85);
    }
    put_centred(22, kBottom, bottom);
    req_msg_free();
    key_get();
    return 0;
}

int16_t req_check_memory(int16_t kb) {
    int32_t available = hw_conventional_memory();
    if (available >= int32_t(kb) * 1000) return 1;
    req_screen();
    put(35, 3, kTitle, 80);
    put(15, 5, kText, 81);
    put_formatted(15, 7, 82, kb);
    put_formatted(15, 9, 84, available / 1000);
    put(15, 11, kText, 85);
    put_centred(22, kBottom, 86);
    req_msg_free();
    return req_wait_answer();
}

int16_t req_screen_mouse() { return failure_screen(89); }
int16_t req_screen_adapter() { return failure_screen(90); }

// Memory comes last because its screen can be answered with Enter, and that answer is then the
// result of the whole check. The display mode is filled in only after the VGA test has passed, and
// only where it was still 0.
int16_t req_check_all() {
    if (req_disk_kb != 0 && !req_check_disk(req_disk_kb)) return 0;
    if (req_mouse != 0 && !hw_mouse_found) return req_screen_mouse();
    if (req_adapter_class == 17 && !hw_vga_found) return req_screen_adapter();
    if (display_mode == 0 && req_adapter_class == 17) display_mode = 19;
    return req_check_memory(req_memory_kb);
}

int16_t req_check_or_exit() {
    if (req_check_all()) return 1;
    leave();
}
