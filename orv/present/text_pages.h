// The introduction's text pages: the script INTROGB.TXT read a line at a
// time, each line drawn on a text surface with its font and alignment,
// and the page composed over a copy of the picture that was on the screen
// when the text began, then revealed with the interlaced reveal. Lines end
// with CR (an LF after it belongs to the line end); a line begins with any
// number of codes "#" + letter: A flush the page, C centre, D right, G
// left, P the big font, p the small font, F the end. The script ends at
// "#F" or at a NUL where a line would begin. The introduction and the
// start program differ only in their flush (the pause, the abort check).
#pragma once
#include "orvlib/gx/font.h"
#include "orvlib/gx/surface.h"

#include <cstdint>

struct TextPage {
    GxSurface* text;        // 320 x 200 with a mask plane: the page's lines on colour 0
    GxSurface* background;  // the screen at the first flush
    GxSurface* page;        // background and text together
    int16_t line;
    uint8_t not_first;
    const Font* font;       // the current font
    uint8_t left, right;    // the alignment; both clear: centred
    const Font* small_font; // "#p"; also the font before any code chose one
    const Font* big_font;   // "#P"
    void (*flush)();        // the program's page flush
};
extern TextPage pres_page;

// The introduction's abort check, run by its flush; null: none.
extern void (*pres_abort_check)();

// The script loaded whole with a 0 byte behind it, so that the reader
// always meets its end.
char* pres_load_script(const char* name);
char* pres_text_line(char* p);
void pres_put_line(int16_t x, const char* text);
void pres_flush_page();
void go_flush_page();
// The three page surfaces freed (the caller's release at the end).
void pres_free_page();
