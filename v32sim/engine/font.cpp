/*
 * Loads fonts from "FNT:" chunks into the numbered slots of draw_state, and measures and draws
 * text with the selected one. Slot 0 is the current font: selecting copies a loaded slot's values
 * and pointers there, and measuring and drawing look up their glyphs in slot 0 alone, so a font
 * has to be loaded and then selected before text appears. A slot counts as taken while its bits
 * pointer is set. Plain unclipped text goes to the driver a glyph at a time; styled or clipped
 * text is plotted here pixel by pixel.
 */
#include "v32sim/engine/font.h"

#include "chunk/chunk.h"
#include "chunk/farmem.h"
#include "chunk/stream.h"
#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"

int16_t font_4x6 = 0, font_6x6 = 0, font_6x8 = 0, font_8x6 = 0, font_symbol = 0, font_text = 0;

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Glyph rows are padded to whole bytes: 8 pixels take 1 byte, 9 take 2.
int32_t row_bytes(int32_t width) { return (width + 7) / 8; }

bool loaded(int16_t n) { return n >= GR_FONT_FIRST_SLOT && n <= GR_FONT_LAST_SLOT && draw_state.font_bits[n]; }

// The pointers are copied, not the glyph data, so both slots then share one block, which must be
// freed only once.
void copy_slot(int to, int from) {
    DrawState& s = draw_state;
    s.font_width[to] = s.font_width[from];
    s.font_height[to] = s.font_height[from];
    s.font_first[to] = s.font_first[from];
    s.font_count[to] = s.font_count[from];
    s.font_underline[to] = s.font_underline[from];
    s.font_bits[to] = s.font_bits[from];
    s.font_offsets[to] = s.font_offsets[from];
    s.font_widths[to] = s.font_widths[from];
}

void clear_slot(int n) {
    DrawState& s = draw_state;
    s.font_width[n] = s.font_height[n] = s.font_first[n] = s.font_count[n] = s.font_underline[n] = 0;
    s.font_bits[n] = s.font_offsets[n] = s.font_widths[n] = nullptr;
}

// Two empty slots would compare equal too, so callers first make sure that a font is there.
bool same_as_current(int n) {
    const DrawState& s = draw_state;
    return s.font_bits[n] == s.font_bits[0] && s.font_offsets[n] == s.font_offsets[0] &&
           s.font_widths[n] == s.font_widths[0] && s.font_width[n] == s.font_width[0] &&
           s.font_height[n] == s.font_height[0] && s.font_first[n] == s.font_first[0] &&
           s.font_count[n] == s.font_count[0] && s.font_underline[n] == s.font_underline[0];
}

// Raw glyph bits after the 4-byte header, into a near block.
bool read_fixed(FileHandle h, int slot, const uint8_t head[GR_FIXED_HEADER], uint32_t chunk_bytes) {
    const uint8_t width = head[0], height = head[1], first = head[2], count = head[3];
    // For example, 96 glyphs of 6 x 8 take 96 x 1 x 8 = 768 bytes.
    const uint32_t bytes = uint32_t(count) * uint32_t(row_bytes(width)) * height;
    // The near heap is one segment: a font that cannot fit it is refused,
    // as is one whose chunk is too short for its glyphs.
    if (bytes > 0xFFFFu || bytes > chunk_bytes - GR_FIXED_HEADER) return false;
    // A font without glyph bits still gets one byte, because a null bits pointer would mark its
    // slot as free.
    auto* bits = static_cast<uint8_t*>(sys_malloc(uint16_t(bytes ? bytes : 1)));
    if (!bits) return false;
    if (bytes && vol_fread(bits, 1, uint16_t(bytes), h) != bytes) {
        sys_free(bits);
        return false;
    }
    // The slot is filled in only after every read has succeeded, so a failed load leaves it free.
    DrawState& s = draw_state;
    s.font_width[slot] = width;
    s.font_height[slot] = height;
    s.font_first[slot] = first;
    s.font_count[slot] = count;
    // The fixed-width header names no underline row: the bottom row.
    s.font_underline[slot] = height ? uint8_t(height - 1) : 0;
    s.font_bits[slot] = bits;
    // Null offsets mark a fixed-width font: glyph then computes positions, and gr_free_font gives
    // the bits back to the near heap instead of DOS.
    s.font_offsets[slot] = nullptr;
    s.font_widths[slot] = nullptr;
    return true;
}

// Every glyph inside the glyph bits the block holds.
bool glyphs_fit(const uint8_t* block, uint32_t size, uint8_t count, uint8_t height) {
    // The block starts with a 2-byte offset and then a 1-byte width for each glyph. With 96 glyphs
    // the widths start at byte 192 and the bits at 288, and the offsets count from there.
    const uint32_t tables = 3u * count;
    // Checked first, as the subtraction below would wrap round to a huge size.
    if (size < tables) return false;
    const uint32_t bits = size - tables;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t need = uint32_t(row_bytes(block[2 * count + i])) * height;
        if (le16(block + 2 * i) + need > bits) return false;
    }
    return true;
}

// The compressed stream on the rest of the chunk, whole, into a DOS block.
bool read_proportional(FileHandle h, int slot, uint32_t chunk_bytes) {
    // One byte shorter than the header, since read_font has already taken the first byte to tell
    // the kind.
    uint8_t head[GR_PROPORTIONAL_HEADER - 1];
    if (chunk_bytes < GR_PROPORTIONAL_HEADER || vol_fread(head, 1, sizeof head, h) != sizeof head) return false;
    const uint8_t width = head[0], height = head[1], underline = head[2], first = head[3], count = head[4];
    const uint16_t size = le16(head + 5);
    const int stream = cs_open(0, h, "r", chunk_bytes - GR_PROPORTIONAL_HEADER);
    if (stream < 0) return false;
    uint8_t* block = nullptr;
    // Each step runs only if the one before it held, so the stream is closed and a refused block
    // freed in one place. The size in the header must agree with the stream's own.
    bool ok = cs_size(stream) == size && size > 0;
    if (ok) ok = (block = static_cast<uint8_t*>(fm_alloc(size, 0, 0))) != nullptr;
    if (ok) ok = cs_read(stream, block, size) == int32_t(size);
    cs_close(stream);
    // Offsets and widths come from the file: a glyph that would reach past
    // the block refuses the font.
    if (ok) ok = glyphs_fit(block, size, count, height);
    if (!ok) {
        if (block) fm_free(block);
        return false;
    }
    DrawState& s = draw_state;
    s.font_width[slot] = width;
    s.font_height[slot] = height;
    s.font_first[slot] = first;
    s.font_count[slot] = count;
    s.font_underline[slot] = underline;
    s.font_offsets[slot] = block;
    s.font_widths[slot] = block + 2 * count;
    s.font_bits[slot] = block + 3 * count;
    return true;
}

bool read_font(FileHandle h, int slot) {
    const uint32_t bytes = chunk_length(h);
    uint8_t first = 0;
    if (bytes < 1 || vol_fread(&first, 1, 1, h) != 1) return false;
    if (first == GR_FONT_PROPORTIONAL) return read_proportional(h, slot, bytes);
    // In a fixed-width font the byte already read is the glyph width, so it goes back in as the
    // header's first.
    uint8_t head[GR_FIXED_HEADER] = {first};
    if (bytes < GR_FIXED_HEADER || vol_fread(head + 1, 1, GR_FIXED_HEADER - 1, h) != GR_FIXED_HEADER - 1) return false;
    // The length check above keeps read_fixed's subtraction of the header from wrapping.
    return read_fixed(h, slot, head, bytes);
}

// The current font's glyph of c; false outside its range.
bool glyph(uint8_t c, const uint8_t** bits, int32_t* width) {
    const DrawState& s = draw_state;
    if (!s.font_bits[0]) return false;
    // With a first character of 32, 'A' (65) is glyph 33; in a fixed 6 x 8 font its bits start at
    // byte 33 x 1 x 8 = 264.
    const int32_t i = int32_t(c) - s.font_first[0];
    if (i < 0 || i >= s.font_count[0]) return false;
    if (s.font_offsets[0]) {
        *width = s.font_widths[0][i];
        *bits = s.font_bits[0] + le16(s.font_offsets[0] + 2 * i);
    } else {
        *width = s.font_width[0];
        *bits = s.font_bits[0] + i * row_bytes(*width) * s.font_height[0];
    }
    return true;
}

// Calls the driver's slot 22 without going through gr_plot. Both plotters take the same
// parameters, so gr_draw_glyph can choose one for the whole glyph instead of testing each pixel.
void plot_direct(int32_t x, int32_t y, uint8_t colour) {
    DriverCall c;
    c.n[0] = int16_t(x), c.n[1] = int16_t(y), c.n[2] = colour;
    c.numbers = 3;
    gr_call_slot(22, c);
}
void plot_clipped(int32_t x, int32_t y, uint8_t colour) { gr_plot(int16_t(x), int16_t(y), colour); }

}  // namespace

// The lowest free slot is found before the file is touched, so a full table costs no file work. A
// file the caller had open stays open; one opened here is closed even when reading fails. Loading
// does not change the current font.
int16_t gr_load_font(const void* file) {
    int16_t slot = 0;
    for (int16_t n = GR_FONT_FIRST_SLOT; n <= GR_FONT_LAST_SLOT && !slot; ++n)
        if (!draw_state.font_bits[n]) slot = n;
    if (!slot) return 0;
    const bool given = chunk_is_open(file);
    FileHandle h = given ? const_cast<void*>(file) : file ? chunk_open(static_cast<const char*>(file)) : nullptr;
    if (!h) return 0;
    const bool ok = chunk_find(h, "FNT:", 1) != CHUNK_FAIL && read_font(h, slot);
    if (!given) chunk_close(h);
    return ok ? slot : 0;
}

// 0 asks which loaded slot the current font came from and changes nothing. A number that is not
// loaded gives 0 and leaves the current font as it was.
int16_t gr_select_font(int16_t n) {
    if (n == 0) {
        if (!draw_state.font_bits[0]) return 0;
        for (int16_t k = GR_FONT_FIRST_SLOT; k <= GR_FONT_LAST_SLOT; ++k)
            if (loaded(k) && same_as_current(k)) return k;
        return GR_FONT_UNMATCHED;
    }
    if (!loaded(n)) return 0;
    copy_slot(0, n);
    return n;
}

void gr_free_font(int16_t n) {
    if (!loaded(n)) return;
    DrawState& s = draw_state;
    // This has to come before the slot is cleared: afterwards the two would no longer match, and
    // slot 0 would keep pointers into freed memory.
    if (same_as_current(n)) clear_slot(0);
    if (s.font_offsets[n])
        fm_free(const_cast<uint8_t*>(s.font_offsets[n]));
    else
        sys_free(const_cast<uint8_t*>(s.font_bits[n]));
    clear_slot(n);
}

int16_t gr_font_loaded(int16_t n) { return loaded(n) ? 1 : 0; }

// Unlike loaded, this and gr_font_height accept 0, which asks about the current font.
int16_t gr_font_width(int16_t n) {
    return n >= 0 && n <= GR_FONT_LAST_SLOT ? draw_state.font_width[n] : 0;
}

int16_t gr_font_height(int16_t n) {
    return n >= 0 && n <= GR_FONT_LAST_SLOT ? draw_state.font_height[n] : 0;
}

int16_t gr_glyph_size(uint8_t c, int16_t* width, int16_t* height) {
    const uint8_t* bits;
    int32_t w;
    if (!glyph(c, &bits, &w)) return 0;
    if (width) *width = int16_t(w);
    if (height) *height = draw_state.font_height[0];
    return 1;
}

// Characters outside the font add nothing. The sum takes the glyph widths alone, without the extra
// column that gr_draw_text gives a bold character.
int16_t gr_text_width(const char* text) {
    if (!text) return 0;
    uint16_t sum = 0;
    for (const char* p = text; *p; ++p) {
        const uint8_t* bits;
        int32_t w;
        if (glyph(uint8_t(*p), &bits, &w)) sum = uint16_t(sum + w);
    }
    return int16_t(sum);
}

// Gives back the glyph's width, by which gr_draw_text moves on, or 0 for a character the font
// lacks.
int16_t gr_draw_glyph(uint8_t c, int16_t x, int16_t y) {
    const uint8_t* bits;
    int32_t width;
    if (!glyph(c, &bits, &width)) return 0;
    DrawState& s = draw_state;
    const int32_t height = s.font_height[0];
    const uint8_t style = s.text_style;
    const bool bold = style & GR_TEXT_BOLD, italic = style & GR_TEXT_ITALIC;
    const int32_t lean = italic ? height / 2 : 0;
    // The box reaches one column past the glyph (the background line and
    // a bold glyph's last pixel), and an italic glyph's top rows lean
    // right by up to half its height: only a box wholly in the window
    // is drawn without clipping.
    const bool inside = x >= s.clip_x_min && x + lean + width <= s.clip_x_max && y >= s.clip_y_min &&
                        y + height <= s.clip_y_max;
    void (*plot)(int32_t, int32_t, uint8_t) = inside ? plot_direct : plot_clipped;
    const int32_t per_row = row_bytes(width);
    int32_t row_x = x + lean;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t py = y + row;
        if (!(style & GR_TEXT_TRANSPARENT)) {
            // The line colour stays the background's after the glyph.
            s.line_colour = s.text_background;
            // Drawn before the row's pixels, which it would otherwise cover.
            gr_line(int16_t(row_x), int16_t(py), int16_t(row_x + width), int16_t(py));
        }
        const bool underline = (style & GR_TEXT_UNDERLINE) && row == s.font_underline[0];
        const uint8_t* line = bits + row * per_row;
        for (int32_t col = 0; col < width; ++col) {
            // The leftmost pixel is the high bit: column 10 is bit 20h of the row's second byte.
            // The underline row ignores the bits and fills every column.
            if (!underline && !(line[col >> 3] & (0x80 >> (col & 7)))) continue;
            const int32_t px = row_x + col;
            if (style & GR_TEXT_CHECKERED) {
                // Only places with an odd x + y are coloured. In bold, a pixel on an even place
                // colours its right neighbour instead, which is odd, so the pattern holds.
                if ((px + py) & 1)
                    plot(px, py, s.text_colour);
                else if (bold)
                    plot(px + 1, py, s.text_colour);
            } else {
                plot(px, py, s.text_colour);
                if (bold) plot(px + 1, py, s.text_colour);
            }
        }
        // A step left after every second row makes the slant. At height 8 the rows start 4, 4, 3,
        // 3, 2, 2, 1 and 1 columns right of x.
        if (italic && (row & 1)) --row_x;
    }
    return int16_t(width);
}

void gr_draw_text(const char* text, int16_t x, int16_t y) {
    if (!text) return;
    const DrawState& s = draw_state;
    // The driver's glyph call is given neither style nor window, so other styles and clipping take
    // the slower path below.
    if ((s.text_style == 0 || s.text_style == GR_TEXT_TRANSPARENT) && !s.clip_enable) {
        for (const char* p = text; *p; ++p) {
            const uint8_t* bits;
            int32_t w;
            if (!glyph(uint8_t(*p), &bits, &w)) continue;
            // Up to 8 pixels a glyph row is a single byte; wider glyphs are plotted here instead.
            if (w <= 8) {
                if (w > 0) gr_drv_glyph(bits, int16_t(w), s.font_height[0], x, y);
            } else {
                gr_draw_glyph(uint8_t(*p), x, y);
            }
            x = int16_t(x + w);
        }
        return;
    }
    // Bold glyphs reach one column further right, so each character moves on by one more.
    const int16_t extra = (s.text_style & GR_TEXT_BOLD) ? 1 : 0;
    for (const char* p = text; *p; ++p) x = int16_t(x + gr_draw_glyph(uint8_t(*p), x, y) + extra);
}

int16_t font_load_all() {
    // The order must match FONT_START_UP, as the index pairs each variable with its file. A font
    // that fails leaves 0 in its variable and the others are still loaded.
    int16_t* slots[6] = {&font_4x6, &font_6x6, &font_6x8, &font_8x6, &font_symbol, &font_text};
    int16_t all = 1;
    for (int i = 0; i < 6; ++i)
        if ((*slots[i] = gr_load_font(FONT_START_UP[i])) == 0) all = 0;
    return all;
}

void font_free_all() {
    int16_t* slots[6] = {&font_4x6, &font_6x6, &font_6x8, &font_8x6, &font_symbol, &font_text};
    for (int16_t* s : slots) {
        // gr_free_font ignores 0, so this also works after a partly failed load or when called
        // twice.
        gr_free_font(*s);
        *s = 0;
    }
}
