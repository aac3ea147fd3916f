// mkscriptfont OUT [-p] [-w WIDTH]: writes a font of the characters 32 to 127
// drawn from the machine's 8 x 8 screen font: a compact font when OUT ends
// in "CRF" (any case), else a .let font, proportional with -p (each
// advance the glyph's inked width plus one); -w narrows the cell.
//   mkscriptfont CARD.LET      mkscriptfont SMALL.CRF -w 6      mkscriptfont PROP.LET -p
#include "tools/scriptplay/script_font_writer.h"

#include "pc/video/font.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tools;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkscriptfont OUT [-p] [-w WIDTH]\n");
        return 2;
    }
    bool proportional = false;
    int width = 8;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-p")) proportional = true;
        else if (!std::strcmp(argv[i], "-w") && i + 1 < argc) width = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "mkscriptfont: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (width < 1 || width > 8) {
        std::fprintf(stderr, "mkscriptfont: the width is 1 to 8\n");
        return 2;
    }
    std::string out = argv[1];
    std::string upper = out;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const bool crf = upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "CRF") == 0;
    auto rows_of = [&](int ch) {
        GlyphRows g;
        for (int r = 0; r < 8; ++r) {
            std::string row;
            for (int c = 0; c < width; ++c) row += (pc::kFont8x8[0][ch][r] >> (7 - c)) & 1 ? '#' : '.';
            g.push_back(row);
        }
        return g;
    };
    Bytes bytes;
    if (crf) {
        CrfFont f;
        f.width = width;
        f.height = 8;
        for (int ch = 32; ch <= 127; ++ch) f.glyphs.push_back({uint16_t(ch), rows_of(ch)});
        bytes = build_crf(f);
    } else {
        LetFont f;
        f.width = width;
        f.height = 8;
        f.first = 32;
        for (int ch = 32; ch <= 127; ++ch) {
            f.glyphs.push_back(rows_of(ch));
            if (proportional) {
                int inked = 0;
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < width; ++c)
                        if ((pc::kFont8x8[0][ch][r] >> (7 - c)) & 1 && c + 1 > inked) inked = c + 1;
                f.widths.push_back(uint8_t(ch == 32 ? width / 2 : inked + 1));
            }
        }
        bytes = build_let(f);
    }
    if (!write_file(out, bytes)) {
        std::fprintf(stderr, "mkscriptfont: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
