// The colour text screen of the set-up questions as cells (character and
// attribute), read from the text memory or from a text capture, and the
// screen a test expects: blanks in attribute 7 (what clrscr leaves) with
// texts put at their column and row (both counted from 1).
#pragma once
#include "pc/core/memory.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace asktest {

struct Cells {
    uint8_t ch[25][80];
    uint8_t attr[25][80];

    Cells() {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                ch[r][c] = ' ';
                attr[r][c] = 7;
            }
    }
    Cells& put(int column, int row, uint8_t a, char c) {
        ch[row - 1][column - 1] = uint8_t(c);
        attr[row - 1][column - 1] = a;
        return *this;
    }
    Cells& text(int column, int row, uint8_t a, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) put(column + int(i), row, a, s[i]);
        return *this;
    }
    // The text memory at B800h now.
    static Cells of_screen() {
        Cells s;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                s.ch[r][c] = pc::peekb(0xB8000u + uint32_t(r * 160 + c * 2));
                s.attr[r][c] = pc::peekb(0xB8000u + uint32_t(r * 160 + c * 2 + 1));
            }
        return s;
    }
    // A text capture's rows and attribute grid. Characters outside ASCII
    // read as 0xFF (the tests' texts are ASCII); false when the capture is
    // not whole.
    static bool of_capture(const std::string& capture, Cells* out) {
        std::istringstream in(capture);
        std::string line;
        for (int r = 0; r < 25; ++r) {
            if (!std::getline(in, line)) return false;
            int c = 0;
            for (size_t i = 0; i < line.size() && c < 80; ++c) {
                unsigned char b = uint8_t(line[i]);
                if (b < 0x80) {
                    out->ch[r][c] = b;
                    ++i;
                    continue;
                }
                out->ch[r][c] = 0xFF;
                ++i;
                while (i < line.size() && (uint8_t(line[i]) & 0xC0) == 0x80) ++i;
            }
            if (c != 80) return false;
        }
        if (!std::getline(in, line) || !line.empty()) return false;
        for (int r = 0; r < 25; ++r) {
            if (!std::getline(in, line) || line.size() != 160) return false;
            for (int c = 0; c < 80; ++c) out->attr[r][c] = uint8_t(std::stoi(line.substr(size_t(c) * 2, 2), nullptr, 16));
        }
        return true;
    }
    // The first cell that differs from want, "" when none does.
    std::string differs(const Cells& want) const {
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                if (ch[r][c] != want.ch[r][c] || attr[r][c] != want.attr[r][c]) {
                    char b[120];
                    snprintf(b, sizeof b, "column %d, row %d holds '%c' (%02Xh) in %02Xh, not '%c' in %02Xh", c + 1,
                             r + 1, ch[r][c], ch[r][c], attr[r][c], want.ch[r][c], want.attr[r][c]);
                    return b;
                }
        return "";
    }
};

}  // namespace asktest
