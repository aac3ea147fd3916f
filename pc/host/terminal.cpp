// The terminal view (see pc/io/terminal.h): terminal bytes to key presses,
// the text screen to escape sequences, and pcrun's loop in raw mode.
#include "pc/io/terminal.h"

#include "pc/video/codepage.h"
#include "pc/io/input_ring.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace pc {

namespace {

constexpr uint8_t kQuitByte = 0x1D;  // Ctrl+]
constexpr int kRedrawTurns = 70;     // about a second of 15 ms turns

bool named(const char* name, KeyCode* k) { return key_by_name(name, k); }

// A printable or control byte alone, as a key (false: none).
bool plain_key(uint8_t c, TermKey* out) {
    *out = TermKey{{0, false}, false, false, false};
    if (c == '\r' || c == '\n') return named("Enter", &out->key);
    if (c == '\t') return named("Tab", &out->key);
    if (c == 0x7F || c == 0x08) return named("Backspace", &out->key);
    if (c == 0x1B) return named("Esc", &out->key);
    if (c >= 0x01 && c <= 0x1A) {
        out->ctrl = true;
        bool shift = false;
        return key_for_char(char('a' + c - 1), &out->key, &shift);
    }
    if (c >= 0x20 && c < 0x7F) return key_for_char(char(c), &out->key, &out->shift);
    return false;
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4).
void apply_modifiers(int param, TermKey* k) {
    if (param < 2) return;
    int m = param - 1;
    k->shift = k->shift || (m & 1);
    k->alt = k->alt || (m & 2);
    k->ctrl = k->ctrl || (m & 4);
}

const char* csi_tilde_key(int n) {
    switch (n) {
    case 1: case 7: return "Home";
    case 2: return "Insert";
    case 3: return "Delete";
    case 4: case 8: return "End";
    case 5: return "PgUp";
    case 6: return "PgDn";
    case 11: return "F1";
    case 12: return "F2";
    case 13: return "F3";
    case 14: return "F4";
    case 15: return "F5";
    case 17: return "F6";
    case 18: return "F7";
    case 19: return "F8";
    case 20: return "F9";
    case 21: return "F10";
    case 23: return "F11";
    case 24: return "F12";
    default: return nullptr;
    }
}

const char* final_letter_key(char f) {
    switch (f) {
    case 'A': return "Up";
    case 'B': return "Down";
    case 'C': return "Right";
    case 'D': return "Left";
    case 'H': return "Home";
    case 'F': return "End";
    case 'P': return "F1";
    case 'Q': return "F2";
    case 'R': return "F3";
    case 'S': return "F4";
    case 'M': return "KPEnter";
    default: return nullptr;
    }
}

// The adapter's colour numbers (blue 1, green 2, red 4) in ANSI order.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct termios saved_modes;
bool modes_saved = false;
constexpr const char kRestore[] = "\x1b[0m\x1b[?25h\x1b[26;1H\r\n";

// The chain's stderr while the view is up: a file of no name, and the
// terminal it stands in for.
int held_fd = -1;
int own_stderr = -1;

void hold_stderr() {
    char name[] = "/tmp/pcrun-stderr.XXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) return;
    unlink(name);
    own_stderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (own_stderr < 0) {
        close(fd);
        return;
    }
    fflush(stderr);
    dup2(fd, 2);  // the copy on 2 is inherited, the held one is not
    held_fd = fd;
}

// What was held, onto the terminal; async-signal-safe (a signal's handler
// calls it).
void release_stderr() {
    if (held_fd < 0) return;
    dup2(own_stderr, 2);
    close(own_stderr);
    own_stderr = -1;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(held_fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(2, buf + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
    }
    close(held_fd);
    held_fd = -1;
}

void restore_terminal() {
    if (modes_saved) {
        (void)!write(1, kRestore, sizeof kRestore - 1);
        tcsetattr(0, TCSANOW, &saved_modes);
        modes_saved = false;
    }
    release_stderr();
}

// The terminal's size, 0 x 0 when it does not say.
void terminal_size(int* cols, int* rows) {
    struct winsize ws {};
    if (ioctl(1, TIOCGWINSZ, &ws) != 0) ws = {};
    *cols = ws.ws_col;
    *rows = ws.ws_row;
}

void on_fatal_signal(int sig) {
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void write_all(const std::string& s) {
    size_t at = 0;
    while (at < s.size()) {
        ssize_t n = write(1, s.data() + at, s.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += size_t(n);
    }
}

} // namespace

std::vector<TermKey> terminal_parse_keys(const std::string& bytes, bool final, size_t* used,
                                         bool* quit) {
    std::vector<TermKey> keys;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        uint8_t c = uint8_t(bytes[i]);
        if (c == kQuitByte) {
            *quit = true;
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A character beyond ASCII: no key of the US layout types it.
            size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            if (i + len > n && !final) break;
            i += std::min(len, n - i);
            continue;
        }
        if (c != 0x1B) {
            TermKey k;
            if (plain_key(c, &k)) keys.push_back(k);
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            if (!final) break;
            TermKey k;
            if (plain_key(c, &k)) keys.push_back(k);
            ++i;
            continue;
        }
        uint8_t next = uint8_t(bytes[i + 1]);
        if (next == '[' || next == 'O') {
            // CSI or SS3: parameters, then a final byte 40h..7Eh.
            size_t j = i + 2;
            while (j < n && (uint8_t(bytes[j]) < 0x40 || uint8_t(bytes[j]) > 0x7E)) ++j;
            if (j >= n) {
                if (!final) break;
                i = n;  // cut short for good: dropped
                continue;
            }
            std::string params = bytes.substr(i + 2, j - i - 2);
            char f = bytes[j];
            int p1 = 0, p2 = 0;
            size_t semi = params.find(';');
            p1 = atoi(params.substr(0, semi).c_str());
            if (semi != std::string::npos) p2 = atoi(params.substr(semi + 1).c_str());
            TermKey k{{0, false}, false, false, false};
            const char* name = f == '~' ? csi_tilde_key(p1) : final_letter_key(f);
            if (f == 'Z') {
                name = "Tab";
                k.shift = true;
            }
            if (name && named(name, &k.key)) {
                apply_modifiers(f == '~' ? p2 : (semi != std::string::npos ? p2 : 0), &k);
                keys.push_back(k);
            }
            i = j + 1;
            continue;
        }
        // ESC before a key: that key with Alt.
        TermKey k;
        if (next != 0x1B && next != kQuitByte && next < 0x80 && plain_key(next, &k)) {
            k.alt = true;
            keys.push_back(k);
            i += 2;
        } else {
            if (plain_key(c, &k)) keys.push_back(k);
            ++i;
        }
    }
    *used = i;
    return keys;
}

std::vector<std::vector<uint8_t>> terminal_key_bytes(const TermKey& k) {
    std::vector<std::vector<uint8_t>> out;
    uint8_t b[6];
    auto add = [&](KeyCode code, bool down) {
        size_t n = key_bytes(code, down, b);
        out.emplace_back(b, b + n);
    };
    const KeyCode shift{0x2A, false}, ctrl{0x1D, false}, alt{0x38, false};
    if (k.ctrl) add(ctrl, true);
    if (k.alt) add(alt, true);
    if (k.shift) add(shift, true);
    add(k.key, true);
    add(k.key, false);
    if (k.shift) add(shift, false);
    if (k.alt) add(alt, false);
    if (k.ctrl) add(ctrl, false);
    return out;
}

std::string terminal_frame(const TextScreen& s, int codepage, int cols, int rows) {
    std::string out = "\x1b[?25l\x1b[H";
    if (!s.text) {
        out += "\x1b[0m\x1b[2J\x1b[H(a graphics mode: the terminal view shows the text modes)";
        return out;
    }
    // Too small a terminal: the rows and columns that fit, under a line
    // that says what is missing (lines longer than the terminal would wrap
    // and scroll the whole view away).
    bool small = cols > 0 && rows > 0 && (cols < kCaptureColumns || rows < kCaptureRows);
    int first = 0, last_row = kCaptureRows, width = kCaptureColumns;
    if (small) {
        std::string say = "pcrun: this terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
                          "; the view needs " + std::to_string(kCaptureColumns) + " x " +
                          std::to_string(kCaptureRows);
        if (int(say.size()) > cols) say.resize(size_t(cols));
        out += "\x1b[0;97;41m" + say + "\x1b[0m\x1b[K";
        first = 1;
        last_row = std::min(rows, int(kCaptureRows));
        width = std::min(cols, int(kCaptureColumns));
    }
    int last = -1;
    char seq[32];
    for (int row = first; row < last_row; ++row) {
        snprintf(seq, sizeof seq, "\x1b[%d;1H", row + 1);
        out += seq;
        for (int col = 0; col < width; ++col) {
            uint8_t a = s.attr[row][col];
            if (a != last) {
                int fg = ((a & 8) ? 90 : 30) + kAnsiOf[a & 7];
                int bg = 40 + kAnsiOf[(a >> 4) & 7];
                snprintf(seq, sizeof seq, "\x1b[0;%d;%dm", fg, bg);
                out += seq;
                last = a;
            }
            uint8_t ch = s.ch[row][col] == 0 ? uint8_t(' ') : s.ch[row][col];
            out += codepage_to_utf8(codepage, &ch, 1);
        }
    }
    out += "\x1b[0m";
    if (!s.cursor_hidden && s.cursor_row >= first && s.cursor_row < last_row && s.cursor_col < width) {
        snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[?25h", s.cursor_row + 1, s.cursor_col + 1);
        out += seq;
    }
    return out;
}

bool terminal_present() { return isatty(0) && isatty(1); }

void terminal_open(Image& image) {
    input_ring_open(input_ring_of(image.rings()));
    hold_stderr();
}

void terminal_close(Image& image) {
    input_ring_close(input_ring_of(image.rings()));
    release_stderr();
}

int terminal_run(Image& image, int chain_pid, int codepage) {
    InputRing& ring = input_ring_of(image.rings());
    if (tcgetattr(0, &saved_modes) == 0) {
        struct termios raw = saved_modes;
        cfmakeraw(&raw);
        raw.c_oflag |= OPOST;  // keep LF as CR LF for what others print
        if (tcsetattr(0, TCSANOW, &raw) == 0) modes_saved = true;
    }
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) signal(sig, on_fatal_signal);
    write_all("\x1b[0m\x1b[2J");

    std::string pending, shown;
    int since_redraw = 0;
    int cols = 0, rows = 0;
    terminal_size(&cols, &rows);
    bool quit = false;
    int status = -1;
    for (;;) {
        struct pollfd p{0, POLLIN, 0};
        int ready = poll(&p, 1, 15);
        if (ready > 0 && (p.revents & POLLIN)) {
            char buf[256];
            ssize_t n = read(0, buf, sizeof buf);
            if (n > 0) pending.append(buf, size_t(n));
        }
        if (!pending.empty()) {
            size_t used = 0;
            // Nothing more came: an ESC or a sequence cut short is what it is.
            bool final = ready == 0;
            for (const TermKey& k : terminal_parse_keys(pending, final, &used, &quit))
                for (const auto& b : terminal_key_bytes(k))
                    (void)input_ring_key(ring, b.data(), b.size());  // a full ring loses it, as on a PC
            pending.erase(0, used);
        }
        int now_cols = 0, now_rows = 0;
        terminal_size(&now_cols, &now_rows);
        if (now_cols != cols || now_rows != rows) {
            // Resized: what the terminal kept of the old view goes.
            cols = now_cols;
            rows = now_rows;
            write_all("\x1b[0m\x1b[2J");
            shown.clear();
        }
        std::string frame = terminal_frame(read_text_screen(), codepage, cols, rows);
        // Now and then the whole screen again, over whatever else wrote to
        // the terminal.
        if (frame != shown || ++since_redraw >= kRedrawTurns) {
            write_all(frame);
            shown = frame;
            since_redraw = 0;
        }
        int st = 0;
        if (quit) {
            kill(chain_pid, SIGKILL);
            waitpid(chain_pid, &st, 0);
            status = 0;
            break;
        }
        pid_t done = waitpid(chain_pid, &st, WNOHANG);
        if (done == chain_pid) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
    }
    write_all(terminal_frame(read_text_screen(), codepage, cols, rows));
    input_ring_close(ring);
    restore_terminal();
    return status;
}

} // namespace pc
