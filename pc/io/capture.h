// The text capture: the text screen as a person reads it, in one format
// written down here, for tests and scenario checks. It is written when
// the run ends (to the file PC_TEXT_CAPTURE names, by whichever program of
// a chain ends the run) and by the input script's screenshots.
//
// Format: UTF-8 text, every line ending in LF.
//   lines 1-25   the 25 rows of the active page, 80 characters each; every
//                byte is the character the code page shows for it (437, or
//                850 when PC_CODEPAGE=850), the byte 00h a blank; in a
//                40-column mode columns 41-80 are blanks
//   line 26      empty
//   lines 27-51  the attribute bytes of the same cells, as 80 two-digit
//                upper-case hexadecimal numbers a line, with no separator
//                (00 for the columns a 40-column mode lacks)
//   line 52      empty
//   line 53      "cursor <column> <row> <start line> <end line> shown" (or
//                "hidden"), counted from 0, the shape as the data area
//                holds it; hidden when bit 5 of the start line is set
//   line 54      "mode <hex> text page <n> codepage <437|850>"
// In a graphics mode the rows are blank, the attributes 00, the cursor
// "hidden", and line 54 says "graphics" for "text".
//
// The words, read at every program's start:
//   PC_TEXT_CAPTURE  the file the text screen is written to when the run
//                    ends (the program exits, or the machine stops it)
//   PC_CAPTURE_DIR   the folder of the input script's screenshots
//   PC_CODEPAGE      437 (the default) or 850: the code page of the
//                    captures and of the script's "wait text"
#pragma once
#include <cstdint>
#include <string>

namespace pc {

inline constexpr int kCaptureRows = 25;
inline constexpr int kCaptureColumns = 80;

struct TextScreen {
    uint8_t ch[kCaptureRows][kCaptureColumns];
    uint8_t attr[kCaptureRows][kCaptureColumns];
    bool text;
    uint8_t mode, page;
    uint8_t cursor_row, cursor_col;
    uint8_t shape_start, shape_end;
    bool cursor_hidden;
};

// The screen as the data area describes it now.
TextScreen read_text_screen();
std::string format_text_capture(const TextScreen& s, int codepage);
bool write_text_capture(const std::string& path, int codepage, std::string* error);

// True when the code-page bytes appear on one row of the text screen, or,
// in a graphics mode, on a text row drawn with the video BIOS's characters.
bool screen_has_text(const std::string& bytes);

// The code page of the captures: PC_CODEPAGE, 437 when it is not set.
int capture_codepage();

// A screenshot's name: 1 to 64 letters, digits, '_', '-' and '.', not
// starting with '.', so that it stays inside the capture folder.
bool capture_name_ok(const std::string& name);
// The screenshot NAME into the folder PC_CAPTURE_DIR names: NAME.txt in
// the text capture's format.
bool screenshot(const std::string& name, std::string* error);

namespace capture_internal {
// Every attach: reads PC_TEXT_CAPTURE and PC_CODEPAGE and arranges for the
// capture at the end of the run.
void connect();
}

} // namespace pc
