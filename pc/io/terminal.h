// The terminal view: the 80 x 25 text screen of the machine drawn in the
// host's terminal, and the terminal's keys sent to the keyboard, so that a
// person can run a text-mode program without a window. It runs in pcrun's
// own process while pcrun waits for the chain (pcrun maps the image and is
// the chain's parent, as for the window); keys reach the running program
// through the image's input ring as set-1 scan codes (make and break, with
// Shift, Ctrl or Alt around them where the terminal says so).
//
// The screen is redrawn when it changes: each cell's byte in the chosen
// code page (437 or 850) as UTF-8, its attribute as colours (the adapter's
// 16 colours on 8 backgrounds), the cursor where the BIOS data area has it
// (hidden when the BIOS cursor is). In a graphics mode the view says so.
// Ctrl+] switches the machine off (the chain is stopped, status 0), as
// closing the window does. A terminal smaller than 80 x 25 gets what fits,
// under a first line that says the size the view needs. What the machine
// writes to stderr while the view is up (its log, a program's failure)
// would land on the drawn screen: it is held and follows once the view is
// left.
//
// The parsing and drawing are plain functions (tests call them); the
// terminal modes live in pc/host/terminal.cpp.
#pragma once
#include "pc/io/capture.h"
#include "pc/core/image.h"
#include "pc/io/keys.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// A key from the terminal, with the modifiers held around it.
struct TermKey {
    KeyCode key;
    bool shift, ctrl, alt;
};

// The keys in the terminal's bytes. *used says how many bytes were taken:
// an escape sequence cut short at the end stays for the next read unless
// final (then a lone ESC is the Esc key). *quit is set by Ctrl+].
std::vector<TermKey> terminal_parse_keys(const std::string& bytes, bool final, size_t* used,
                                         bool* quit);
// The bytes the keyboard sends for a key, modifiers included, down then up.
std::vector<std::vector<uint8_t>> terminal_key_bytes(const TermKey& k);
// The terminal output that draws the screen from the top left, in a
// terminal of cols x rows (0: its size unknown, taken as large enough).
std::string terminal_frame(const TextScreen& s, int codepage, int cols = 0, int rows = 0);

// True when standard input and output are both terminals.
bool terminal_present();
// pcrun's loop: shows the machine in the terminal until the chain (process
// chain_pid) ends, then restores the terminal and returns the chain's
// status as run_and_wait does. Open the view (terminal_open: the input
// ring, stderr held) before the chain starts, so that its programs take
// input from it and write their messages where they wait; terminal_close
// undoes it when the chain could not start.
void terminal_open(Image& image);
void terminal_close(Image& image);
int terminal_run(Image& image, int chain_pid, int codepage);

} // namespace pc
