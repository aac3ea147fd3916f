/*
 * Copies the text screen out of the machine's memory, lays it out as text and writes it to a file;
 * it also searches the live screen for a run of bytes. read_text_screen fills a snapshot,
 * format_text_capture works from that alone, and write_text_capture joins the two. Captures start
 * either from screenshot or, at the end of the run, from write_end_capture, which needs connect to
 * have stored its path and code page first.
 */
#include "pc/io/capture.h"

#include "pc/bios/bios.h"
#include "pc/bios/bios_video.h"
#include "pc/bios/vga_text.h"
#include "pc/core/clock.h"
#include "pc/video/codepage.h"
#include "pc/video/font_codepages.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/render.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace pc {

namespace {

std::string end_capture_path;
int end_codepage = 437;

void write_end_capture() {
    if (end_capture_path.empty() || !attached()) return;
    std::string path = end_capture_path;
    end_capture_path.clear();  // once, whichever road ends the run
    std::string error;
    if (!write_text_capture(path, end_codepage, &error)) fprintf(stderr, "pc: %s\n", error.c_str());
}

} // namespace

TextScreen read_text_screen() {
    TextScreen s{};
    TextLayout l = text_layout();
    s.text = l.text;
    s.mode = l.mode;
    s.page = l.page;
    // One word per page, row in the high byte and column in the low: for page 3 it is the word at
    // kBdaCursor + 6, and 0C22h there means row 12, column 34.
    uint16_t cur = peekw(bda(uint16_t(kBdaCursor + 2 * (l.page & 7))));
    s.cursor_row = uint8_t(cur >> 8);
    s.cursor_col = uint8_t(cur);
    uint16_t shape = peekw(bda(kBdaCursorShape));
    s.shape_start = uint8_t(shape >> 8);
    s.shape_end = uint8_t(shape);
    s.cursor_hidden = !l.text || (s.shape_start & 0x20);
    int cols = l.columns < kCaptureColumns ? l.columns : kCaptureColumns;
    for (int r = 0; r < kCaptureRows; ++r)
        for (int c = 0; c < kCaptureColumns; ++c) {
            bool in = l.text && c < cols;
            // The step between rows is the mode's own width, not the clamped one, so a wider
            // screen is cropped instead of skewed. In 40 columns, row 2, column 5 lies (2 * 40 +
            // 5) * 2 = 170 bytes past page_base, its attribute one byte later.
            uint32_t a = l.page_base + (uint32_t(r) * l.columns + uint32_t(c)) * 2;
            s.ch[r][c] = in ? peekb(a) : 0x20;
            s.attr[r][c] = in ? peekb(a + 1) : 0x00;
        }
    return s;
}

std::string format_text_capture(const TextScreen& s, int codepage) {
    std::string out;
    for (int r = 0; r < kCaptureRows; ++r) {
        for (int c = 0; c < kCaptureColumns; ++c) {
            uint8_t b = s.ch[r][c];
            append_utf8(out, b == 0 ? 0x20 : codepage_char(codepage, b));
        }
        out += '\n';
    }
    out += '\n';
    static const char kHex[] = "0123456789ABCDEF";
    for (int r = 0; r < kCaptureRows; ++r) {
        for (int c = 0; c < kCaptureColumns; ++c) {
            out += kHex[s.attr[r][c] >> 4];
            out += kHex[s.attr[r][c] & 15];
        }
        out += '\n';
    }
    out += '\n';
    char line[120];
    snprintf(line, sizeof line, "cursor %u %u %u %u %s\n", s.cursor_col, s.cursor_row,
             s.shape_start, s.shape_end, s.cursor_hidden ? "hidden" : "shown");
    out += line;
    snprintf(line, sizeof line, "mode %02X %s page %u codepage %d\n", s.mode,
             s.text ? "text" : "graphics", s.page, codepage == 850 ? 850 : 437);
    out += line;
    return out;
}

bool write_text_capture(const std::string& path, int codepage, std::string* error) {
    std::string text = format_text_capture(read_text_screen(), codepage);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot write the text capture " + path + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that it runs even after a short write; buffered bytes may also fail
    // to reach the file only at this point.
    ok = (fclose(f) == 0) && ok;
    if (!ok) *error = "cannot write the text capture " + path + ": " + strerror(errno);
    return ok;
}

bool screen_has_text(const std::string& bytes) {
    if (bytes.empty()) return true;
    TextLayout l = text_layout();
    if (!l.text) return video_graphics_has_text(bytes);
    if (bytes.size() > l.columns) return false;
    for (uint32_t r = 0; r < l.rows; ++r) {
        uint32_t row = l.page_base + r * l.columns * 2;
        // A match must lie within one row: 5 bytes on 80 columns start no later than column 75,
        // and text that wraps onto the next row is not found.
        for (uint32_t c = 0; c + bytes.size() <= l.columns; ++c) {
            // The cast matters for bytes from 80h up: where char is signed they would be negative
            // and never equal a screen byte.
            size_t k = 0;
            while (k < bytes.size() && peekb(row + (c + uint32_t(k)) * 2) == uint8_t(bytes[k])) ++k;
            if (k == bytes.size()) return true;
        }
    }
    return false;
}

int capture_codepage() {
    const char* cp = getenv("PC_CODEPAGE");
    return cp && strcmp(cp, "850") == 0 ? 850 : 437;
}

bool capture_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// The name and the folder variable are checked before the disk is touched, so a call refused there
// creates nothing. mkdir makes one level only: the folder's parent must exist.
bool screenshot(const std::string& name, std::string* error) {
    if (!capture_name_ok(name)) {
        *error = "\"" + name + "\" is not a screenshot name";
        return false;
    }
    const char* dir = getenv("PC_CAPTURE_DIR");
    if (!dir || !*dir) {
        *error = "a screenshot needs a folder: pcrun --capture-dir DIR (PC_CAPTURE_DIR)";
        return false;
    }
    // The folder is made on the first screenshot, as a user expects.
    if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
        *error = std::string("cannot make the screenshot folder ") + dir + ": " + strerror(errno);
        return false;
    }
    // The text screen as text, and whatever the adapter shows as a picture.
    std::string base = std::string(dir) + "/" + name;
    // The picture is tried only once the text is written; if the picture then fails, the .txt file
    // stays.
    return write_text_capture(base + ".txt", capture_codepage(), error) &&
           capture_png((base + ".png").c_str(), error);
}

namespace capture_internal {

void connect() {
    const char* cp = getenv("PC_CODEPAGE");
    if (cp && strcmp(cp, "437") != 0 && strcmp(cp, "850") != 0)
        PC_FAIL("PC_CODEPAGE is 437 or 850, not \"%s\"", cp);
    end_codepage = capture_codepage();
    const char* path = getenv("PC_TEXT_CAPTURE");
    end_capture_path = path ? path : "";
    if (end_capture_path.empty()) return;
    add_stop_hook(write_end_capture);
    // atexit registrations add up while connect runs at every attach, so this flag keeps it to one
    // per process.
    static bool at_exit = false;
    if (!at_exit) {
        at_exit = true;
        atexit(write_end_capture);
    }
}

} // namespace capture_internal

} // namespace pc
