#include "pc/video/render.h"

#include "pc/core/clock.h"
#include "pc/core/host_wait.h"
#include "pc/video/font.h"
#include "pc/core/image.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pc {

static_assert(sizeof(FrameRing) <= kFramesSize, "the frames outgrow their region");

namespace {

FILE* frame_log = nullptr;
bool frame_log_tried = false;

FrameRing& ring() { return *reinterpret_cast<FrameRing*>(image().frames()); }

// What the picture was made of at the last frame drawn (see
// display_fingerprint): a retrace that finds the same shows the same
// picture again without drawing it, so a program waiting in a menu costs
// little.
struct LastInputs {
    uint64_t fingerprint = 0;
    bool valid = false;
};
LastInputs last_inputs;

// The character clock addresses [lo, hi) the display fetches in a frame,
// walked as render_vga walks its lines.
void fetched_range(const VgaState& s, const VgaGeometry& g, uint32_t* lo, uint32_t* hi) {
    const uint8_t* c = s.crtc;
    const uint32_t start = (uint32_t(c[0x0C]) << 8) | c[0x0D];
    const uint32_t lc = c[0x18] | ((c[7] & 0x10) << 4) | ((c[9] & 0x40) << 3);
    const int max_scan = c[9] & 0x1F;
    const bool dscan = c[9] & 0x80;
    const uint32_t stride = uint32_t(c[0x13]) * 2;
    uint32_t ma = start, top = start, bottom = start;
    int rsc = g.text ? (c[8] & 0x1F) : 0, half = 0;
    bool split = false;
    for (int line = 0; line < g.lines; ++line) {
        if (!split && uint32_t(line) == lc + 1) {
            split = true;
            ma = 0;
            rsc = 0;
            half = 0;
        }
        if (ma < top) top = ma;
        if (ma > bottom) bottom = ma;
        if (dscan && half == 0) {
            half = 1;
        } else {
            half = 0;
            if (rsc >= max_scan) {
                rsc = 0;
                ma += stride;
            } else {
                ++rsc;
            }
        }
    }
    *lo = top;
    *hi = bottom + uint32_t(g.chars) + 1;
}

// Hashes bytes [lo, hi) of each of the planes from..to-1 in the adapter's
// memory (the whole plane when the range wraps).
uint64_t hash_planes(int from, int to, uint64_t lo, uint64_t hi, uint64_t h) {
    if (hi > 0x40000) hi = 0x40000;
    if (lo >= hi) lo = 0, hi = 0x40000;
    for (int p = from; p < to; ++p) h = bytes_hash(image().vram() + uint32_t(p) * 0x40000 + lo, size_t(hi - lo), h);
    return h;
}

// What the picture is made of, boiled down: the adapter's registers and
// DAC (less what the picture does not show: indexes, latches, the frame
// count), the memory the display fetches, and the blink phases while
// something on the screen blinks. Cheap beside a render: a menu that waits
// costs a hash of its screen per retrace.
uint64_t display_fingerprint() {
    VgaState v;
    memcpy(&v, &vga_state(), sizeof v);
    v.frame_number = 0;
    v.epoch_ps = 0;
    v.seq_index = v.gc_index = v.crtc_index = v.other_crtc_index = v.tandy_index = 0;
    v.attr_flipflop = 0;
    v.dac_write = v.dac_write_step = v.dac_read = v.dac_read_step = v.dac_state = 0;
    memset(v.latch, 0, sizeof v.latch);
    uint64_t h = bytes_hash(&v, sizeof v, 0);
    const uint64_t frames = vga_frames_elapsed();
    const VideoAdapter a = profile().video;
    if (a != VideoAdapter::Vga && a != VideoAdapter::Ega && a != VideoAdapter::Mcga) {
        // The colour and monochrome cards draw from B0000h-BFFFFh, their
        // cursor and blinking every 8 frames.
        h = bytes_hash(mem_at(0xB0000), 0x10000, h);
        uint64_t phase = frames >> 3;
        return bytes_hash(&phase, sizeof phase, h);
    }
    const VgaGeometry g = vga_geometry();
    const VgaDirect d = vga_direct();
    uint32_t lo, hi;
    fetched_range(v, g, &lo, &hi);
    const int shift = (v.crtc[0x14] & 0x40) ? 2 : (v.crtc[0x17] & 0x40) ? 0 : 1;
    uint64_t plo = uint64_t(lo) << shift, phi = uint64_t(hi) << shift;
    if ((v.crtc[0x17] & 0x03) != 0x03) plo = 0, phi = 0x40000;  // bits 13 and 14 from the row scan
    if (g.linear) {
        uint64_t end = (uint64_t(hi) << 2) + uint64_t(g.chars + 1) * 8;
        uint64_t begin = uint64_t(lo) << 2;
        if (end > kVramSize || begin >= end) begin = 0, end = kVramSize;
        h = bytes_hash(image().vram() + begin, size_t(end - begin), h);
        if (d.bank) h = bytes_hash(d.bank, 0x10000, h);
    } else if (d.chained) {
        h = bytes_hash(d.chained, 0x10000, h);
        if (phi > 0x10000) h = hash_planes(0, 4, plo > 0x10000 ? plo : 0x10000, phi, h);
    } else if (d.text) {
        h = bytes_hash(d.text, 0x8000, h);
        if (!g.text) h = hash_planes(2, 4, plo, phi, h);
    } else {
        h = hash_planes(0, 4, plo, phi, h);
    }
    if (!g.text) return h;
    // The cursor blinks while it is on and on the screen; characters
    // blink while the attribute mode says so and one of them has bit 7.
    const uint32_t cursor = (uint32_t(v.crtc[0x0E]) << 8) | v.crtc[0x0F];
    const int cs = v.crtc[0x0A] & 0x1F, ce = v.crtc[0x0B] & 0x1F;
    uint32_t phases = 0;
    if (!(v.crtc[0x0A] & 0x20) && cs <= ce && cs < g.char_height && cursor >= lo && cursor < hi)
        phases |= uint32_t((frames >> 3) & 1) | 2;
    if (v.attr[0x10] & 0x08) {
        bool blinks = !d.text || hi - lo > 0x8000 || shift != 1;
        for (uint32_t c = lo; c < hi && !blinks; ++c) blinks = d.text[((c << 1) & 0x7FFE) | 1] & 0x80;
        if (blinks) phases |= uint32_t((frames >> 4) & 1) << 2 | 8;
    }
    return bytes_hash(&phases, sizeof phases, h);
}

// The EGA has no DAC: its 6-bit palette values drive the monitor as
// rgbRGB, two bits a gun.
void ega_rgb(uint8_t v, uint8_t out[3]) {
    const int shifts[3][2] = {{2, 5}, {1, 4}, {0, 3}};
    for (int g = 0; g < 3; ++g) {
        int level = ((v >> shifts[g][0]) & 1) * 2 + ((v >> shifts[g][1]) & 1);
        out[g] = uint8_t(level * 85);
    }
}

// Each bit of a byte as a byte, bit 7 first (the leftmost pixel): FFh
// where the bit is set, eight to a little-endian word.
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t x = 0; x < 8; ++x)
            if (v & (0x80u >> x)) t[v] |= uint64_t(0xFF) << (8 * x);
    return t;
}
constexpr std::array<uint64_t, 256> kSpread = make_spread();
constexpr uint64_t kBytes1 = 0x0101010101010101ull;

// Rows are copied by the C library's memcpy: the inline string move GCC
// puts in its place is several times slower on rows this short.
void* (*const volatile copy_row)(void*, const void*, size_t) = std::memcpy;

struct Line {
    const VgaState& s;
    const VgaGeometry& g;
    VgaDirect dir;
    uint8_t lut16[16];
    uint8_t lut256[256];
    bool identity256;     // lut256 maps every byte to itself
    uint8_t cursor_on, blink_on;
    bool ega;
    int shift;            // character clock to plane offset: byte, word, doubleword
    bool sub13, sub14;    // the row scan counter's bits stand for address bits 13 and 14
    const uint8_t* glyphs;  // the font of the code page and height, `stride` bytes a glyph
    int stride;
};

// The DAC index of a 4-bit colour through the attribute palette and the
// colour select.
uint8_t colour_of(const VgaState& s, bool ega, uint8_t v) {
    uint8_t pal = s.attr[v & 0x0F] & 0x3F;
    if (ega) return pal;
    uint8_t idx = (s.attr[0x10] & 0x80) ? uint8_t(((s.attr[0x14] & 0x0F) << 4) | (pal & 0x0F))
                                         : uint8_t(((s.attr[0x14] & 0x0C) << 4) | pal);
    return uint8_t(idx & s.pel_mask);
}

// The physical plane offset of a character clock's address: word or
// doubleword addressing, and the CGA-style substitution of address bits
// 13 and 14 by the row scan counter.
inline uint32_t phys_of(const Line& L, uint32_t ma, int rsc) {
    uint32_t a = (ma << L.shift) & 0x3FFFF;
    if (L.sub13) a = (a & ~0x2000u) | (uint32_t(rsc & 1) << 13);
    if (L.sub14) a = (a & ~0x4000u) | (uint32_t((rsc >> 1) & 1) << 14);
    return a;
}

// A text cell as its scan lines need it, prepared once per character row.
struct Cell {
    uint64_t bg8, xor8;  // the background in every byte, and its difference to the foreground
    uint8_t fg, bg;
    uint8_t ninth;       // 1: a 9th dot that repeats the 8th (line graphics)
};

struct TextRow {
    uint32_t ma = 0;
    int count = -1;
    int cursor_cell = -1;
    Cell cells[257];
    uint8_t bits[16][257];  // each cell's glyph, a scan line at a time
};
TextRow text_row;

void text_prepare(const Line& L, uint32_t ma, int rsc, int count) {
    const VgaState& s = L.s;
    TextRow& t = text_row;
    t.ma = ma;
    t.count = count;
    const uint32_t cursor = (uint32_t(s.crtc[0x0E]) << 8) | s.crtc[0x0F];
    t.cursor_cell = cursor >= ma && cursor - ma < uint32_t(count) ? int(cursor - ma) : -1;
    const bool blink = s.attr[0x10] & 0x08;
    const bool line_graphics = L.g.dots == 9 && (s.attr[0x10] & 0x04);
    // The text window read in step, where the CRTC's addressing allows.
    const uint8_t* const win = L.sub13 || L.sub14 ? nullptr : L.dir.text;
    const uint32_t step = 1u << L.shift;
    uint32_t a = (ma << L.shift) & 0x3FFFF;
    for (int c = 0; c < count; ++c, a += step) {
        uint8_t ch, at;
        if (win) {
            const uint32_t o = a & 0x7FFE;
            ch = win[o];
            at = win[o | 1];
        } else {
            uint32_t p = phys_of(L, ma + uint32_t(c), rsc);
            ch = vga_plane_byte(0, p);
            at = vga_plane_byte(1, p);
        }
        uint8_t fg = at & 0x0F, bg = blink ? (at >> 4) & 7 : at >> 4;
        if (blink && (at & 0x80) && !L.blink_on) fg = bg;
        Cell& e = t.cells[c];
        const uint8_t* glyph = L.glyphs + size_t(ch) * size_t(L.stride);
        for (int r = 0; r < L.stride; ++r) t.bits[r][c] = glyph[r];
        e.fg = L.lut16[fg];
        e.bg = L.lut16[bg];
        e.bg8 = e.bg * kBytes1;
        e.xor8 = uint64_t(e.fg ^ e.bg) * kBytes1;
        e.ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF;
    }
}

// Renders one scan line into dots[], one entry per pixel clock, starting
// one character clock early so that panning has pixels to draw from. The
// cells are read once per character row (unless the CGA-style addressing
// puts the row scan counter into the address).
void text_line(const Line& L, uint32_t ma, int rsc, uint8_t* dots, int count) {
    const VgaState& s = L.s;
    const int dots_per = L.g.dots, h = L.g.char_height;
    TextRow& t = text_row;
    if (t.count != count || t.ma != ma || L.sub13 || L.sub14) text_prepare(L, ma, rsc, count);
    const bool has_row = rsc < 16 && (h >= 14 || rsc < 8);
    static const uint8_t kNoBits[257] = {};
    const uint8_t* const bits = has_row ? t.bits[rsc] : kNoBits;
    const Cell* const cells = t.cells;
    uint8_t* d = dots;
    if (dots_per == 9) {
        for (int c = 0; c < count; ++c, d += 9) {
            const Cell& e = cells[c];
            const uint64_t px = e.bg8 ^ (kSpread[bits[c]] & e.xor8);
            std::memcpy(d, &px, 8);
            d[8] = uint8_t(e.bg ^ (uint8_t(0u - (e.ninth & bits[c])) & uint8_t(e.xor8)));
        }
    } else {
        for (int c = 0; c < count; ++c, d += 8) {
            const Cell& e = cells[c];
            const uint64_t px = e.bg8 ^ (kSpread[bits[c]] & e.xor8);
            std::memcpy(d, &px, 8);
        }
    }
    const int cs = s.crtc[0x0A] & 0x1F, ce = s.crtc[0x0B] & 0x1F;
    if (t.cursor_cell >= 0 && !(s.crtc[0x0A] & 0x20) && L.cursor_on && rsc >= cs && rsc <= ce)
        memset(dots + t.cursor_cell * dots_per, cells[t.cursor_cell].fg, size_t(dots_per));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PC_TEXT_AVX2 1

// Sixteen cells of `dots` pixels (9 or 8) make `dots` runs of 16 pixels:
// for each pixel its cell (a byte shuffle's index), the glyph bit it shows
// and whether it is the 9th dot.
struct TextLanes {
    alignas(32) uint8_t cell[9][16];
    alignas(32) uint8_t bit[9][16];
    alignas(32) uint8_t ninth[9][16];
};
constexpr TextLanes make_lanes(int dots) {
    TextLanes t{};
    for (int p = 0; p < 16 * dots; ++p) {
        const int x = p % dots;
        t.cell[p / 16][p % 16] = uint8_t(p / dots);
        t.bit[p / 16][p % 16] = uint8_t(x < 8 ? 0x80 >> x : 0x01);
        t.ninth[p / 16][p % 16] = x == 8 ? 0xFF : 0;
    }
    return t;
}
constexpr TextLanes kLanes9 = make_lanes(9);
constexpr TextLanes kLanes8 = make_lanes(8);

// One round of transpose16: the vectors that differ in bit B of their
// number interleaved, low halves into the one without it.
template <int B>
__attribute__((target("avx2"), always_inline)) inline void interleave16(__m128i v[16]) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const int p = ((i & ~(B - 1)) << 1) | (i & (B - 1));
        const __m128i lo = _mm_unpacklo_epi8(v[p], v[p | B]);
        const __m128i hi = _mm_unpackhi_epi8(v[p], v[p | B]);
        v[p] = lo;
        v[p | B] = hi;
    }
}

// Sixteen glyphs of sixteen rows each into sixteen rows of sixteen cells,
// the top bit of the vector's number first.
__attribute__((target("avx2"), always_inline)) inline void transpose16(__m128i v[16]) {
    interleave16<8>(v);
    interleave16<4>(v);
    interleave16<2>(v);
    interleave16<1>(v);
}

// text_block's cells sixteen at a time, a scan line left to right in
// 32-byte stores, made for each cell width and glyph stride so that the
// scan line loop tests nothing. Returns how many cells it drew (a multiple
// of 16; the rest and the cursor are left to the caller).
template <int dots, int stride>
__attribute__((target("avx2"))) int text_cells_avx2(const Line& L, uint32_t a, uint8_t* out, uint32_t w, int cells,
                                                    int rows, int glyph_rows, bool blink, bool line_graphics) {
    const TextLanes& T = dots == 9 ? kLanes9 : kLanes8;
    const uint8_t* const win = L.dir.text;
    const uint32_t step = 1u << L.shift;
    __m256i cell[4], bit[4], ninth[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        cell[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(T.cell[2 * q]));
        bit[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(T.bit[2 * q]));
        ninth[q] = _mm256_load_si256(reinterpret_cast<const __m256i*>(T.ninth[2 * q]));
    }
    const __m128i cell8 = _mm_load_si128(reinterpret_cast<const __m128i*>(T.cell[8]));
    const __m128i bit8 = _mm_load_si128(reinterpret_cast<const __m128i*>(T.bit[8]));
    const __m128i ninth8 = _mm_load_si128(reinterpret_cast<const __m128i*>(T.ninth[8]));
    const __m128i lut = _mm_loadu_si128(reinterpret_cast<const __m128i*>(L.lut16));
    const __m128i even = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i odd = _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i nib = _mm_set1_epi8(0x0F), bg_mask = _mm_set1_epi8(blink ? 0x07 : 0x0F);
    const bool blink_off = blink && !L.blink_on;
    int c = 0;
    for (; c + 16 <= cells; c += 16) {
        alignas(16) uint8_t chs[16];
        __m128i bgv, xv, xnv;
        const uint32_t o = a & 0x7FFE;
        if (step == 2 && o + 32 <= 0x8000) {
            // Sixteen character and attribute pairs in a row of the window.
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(win + o));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(win + o + 16));
            const __m128i ch = _mm_unpacklo_epi64(_mm_shuffle_epi8(lo, even), _mm_shuffle_epi8(hi, even));
            const __m128i at = _mm_unpacklo_epi64(_mm_shuffle_epi8(lo, odd), _mm_shuffle_epi8(hi, odd));
            __m128i fg = _mm_and_si128(at, nib);
            const __m128i bg = _mm_and_si128(_mm_srli_epi16(at, 4), bg_mask);
            if (blink_off) fg = _mm_blendv_epi8(fg, bg, at);  // bit 7: the character blinks
            const __m128i fc = _mm_shuffle_epi8(lut, fg);
            bgv = _mm_shuffle_epi8(lut, bg);
            xv = _mm_xor_si128(fc, bgv);
            xnv = _mm_setzero_si128();
            if (line_graphics)
                xnv = _mm_and_si128(xv, _mm_cmpeq_epi8(_mm_and_si128(ch, _mm_set1_epi8(char(0xE0))),
                                                       _mm_set1_epi8(char(0xC0))));
            _mm_store_si128(reinterpret_cast<__m128i*>(chs), ch);
            a += 16 * step;
        } else {
            alignas(16) uint8_t bgs[16], xs[16], xns[16];
            for (int k = 0; k < 16; ++k, a += step) {
                const uint32_t ok = a & 0x7FFE;
                const uint8_t ch = win[ok], at = win[ok | 1];
                uint8_t fg = at & 0x0F, bg = blink ? (at >> 4) & 7 : at >> 4;
                if (blink_off && (at & 0x80)) fg = bg;
                const uint8_t fc = L.lut16[fg], bc = L.lut16[bg];
                chs[k] = ch;
                bgs[k] = bc;
                xs[k] = uint8_t(fc ^ bc);
                xns[k] = line_graphics && ch >= 0xC0 && ch <= 0xDF ? uint8_t(fc ^ bc) : 0;
            }
            bgv = _mm_load_si128(reinterpret_cast<const __m128i*>(bgs));
            xv = _mm_load_si128(reinterpret_cast<const __m128i*>(xs));
            xnv = _mm_load_si128(reinterpret_cast<const __m128i*>(xns));
        }
        __m128i g[16];
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            const uint8_t* const glyph = L.glyphs + size_t(chs[k]) * stride;
            g[k] = stride == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph))
                                : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph));
        }
        transpose16(g);
        const __m256i bgv2 = _mm256_broadcastsi128_si256(bgv);
        const __m256i xv2 = _mm256_broadcastsi128_si256(xv);
        const __m256i xnv2 = _mm256_broadcastsi128_si256(xnv);
        // Each run's background and foreground, the same for every scan
        // line of the row.
        __m256i back[4], fore[4];
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            back[q] = _mm256_shuffle_epi8(bgv2, cell[q]);
            fore[q] = _mm256_xor_si256(back[q], _mm256_blendv_epi8(_mm256_shuffle_epi8(xv2, cell[q]),
                                                                   _mm256_shuffle_epi8(xnv2, cell[q]), ninth[q]));
        }
        const __m128i back8 = _mm_shuffle_epi8(bgv, cell8);
        const __m128i fore8 = _mm_xor_si128(
            back8, _mm_blendv_epi8(_mm_shuffle_epi8(xv, cell8), _mm_shuffle_epi8(xnv, cell8), ninth8));
        uint8_t* d = out + size_t(c) * size_t(dots);
        int r = 0;
        for (; r < glyph_rows; ++r, d += w) {
            const __m256i row = _mm256_broadcastsi128_si256(g[r]);
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) {
                const __m256i b = _mm256_and_si256(_mm256_shuffle_epi8(row, cell[q]), bit[q]);
                const __m256i lit = _mm256_cmpeq_epi8(b, bit[q]);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * q),
                                    _mm256_blendv_epi8(back[q], fore[q], lit));
            }
            if constexpr (dots == 9) {
                const __m128i b = _mm_and_si128(_mm_shuffle_epi8(g[r], cell8), bit8);
                const __m128i lit = _mm_cmpeq_epi8(b, bit8);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 128), _mm_blendv_epi8(back8, fore8, lit));
            }
        }
        for (; r < rows; ++r, d += w) {
#pragma GCC unroll 4
            for (int q = 0; q < 4; ++q) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * q), back[q]);
            if constexpr (dots == 9) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 128), back8);
        }
    }
    return c;
}

// Asked while statics are made, perhaps before the library's own look.
bool cpu_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool have_avx2 = cpu_has_avx2();
#endif
bool text_vectors = true;  // see render_internal::set_text_vectors

// A whole character row of `rows` scan lines straight into the frame (w
// bytes a line): the common text screen, whose cells fill the row exactly
// with no panning, no split inside the row and no CGA-style addressing.
// Sixteen cells at a time where the processor has AVX2, else (and for the
// last few) cell by cell.
void text_block(const Line& L, uint32_t ma, uint8_t* out, uint32_t w, int cells, int rows) {
    const VgaState& s = L.s;
    const int dots_per = L.g.dots, h = L.g.char_height;
    const int glyph_rows = std::min(rows, h >= 14 ? 16 : 8);
    const bool blink = s.attr[0x10] & 0x08;
    const bool line_graphics = dots_per == 9 && (s.attr[0x10] & 0x04);
    const uint8_t* const win = L.dir.text;
    const uint32_t step = 1u << L.shift;
    uint32_t a = (ma << L.shift) & 0x3FFFF;
    int c = 0;
#ifdef PC_TEXT_AVX2
    if (have_avx2 && text_vectors && (dots_per == 8 || dots_per == 9)) {
        auto* const draw = dots_per == 9 ? (L.stride == 16 ? text_cells_avx2<9, 16> : text_cells_avx2<9, 8>)
                                         : (L.stride == 16 ? text_cells_avx2<8, 16> : text_cells_avx2<8, 8>);
        c = draw(L, a, out, w, cells, rows, glyph_rows, blink, line_graphics);
        a += uint32_t(c) * step;
    }
#endif
    for (; c < cells; ++c, a += step) {
        const uint32_t o = a & 0x7FFE;
        const uint8_t ch = win[o], at = win[o | 1];
        uint8_t fg = at & 0x0F, bg = blink ? (at >> 4) & 7 : at >> 4;
        if (blink && (at & 0x80) && !L.blink_on) fg = bg;
        const uint8_t fc = L.lut16[fg], bc = L.lut16[bg];
        const uint64_t bg8 = bc * kBytes1, xor8 = uint64_t(fc ^ bc) * kBytes1;
        const uint8_t* const glyph = L.glyphs + size_t(ch) * size_t(L.stride);
        uint8_t* d = out + c * dots_per;
        if (dots_per == 9) {
            const uint8_t ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF ? uint8_t(fc ^ bc) : 0;
            for (int r = 0; r < glyph_rows; ++r, d += w) {
                const uint32_t bits = glyph[r];
                const uint64_t px = bg8 ^ (kSpread[bits] & xor8);
                std::memcpy(d, &px, 8);
                d[8] = uint8_t(bc ^ (ninth & uint8_t(0u - (bits & 1))));
            }
            for (int r = glyph_rows; r < rows; ++r, d += w) {
                std::memcpy(d, &bg8, 8);
                d[8] = bc;
            }
        } else {
            for (int r = 0; r < glyph_rows; ++r, d += w) {
                const uint64_t px = bg8 ^ (kSpread[glyph[r]] & xor8);
                std::memcpy(d, &px, 8);
            }
            for (int r = glyph_rows; r < rows; ++r, d += w) std::memcpy(d, &bg8, 8);
        }
    }
    // The cursor over its cell's scan lines, in the cell's foreground.
    const uint32_t cursor = (uint32_t(s.crtc[0x0E]) << 8) | s.crtc[0x0F];
    const int cs = s.crtc[0x0A] & 0x1F, ce = s.crtc[0x0B] & 0x1F;
    if (!(s.crtc[0x0A] & 0x20) && L.cursor_on && cursor - ma < uint32_t(cells)) {
        const uint32_t k = cursor - ma;
        const uint8_t at = win[(((ma << L.shift) + k * step) & 0x7FFE) | 1];
        uint8_t fg = at & 0x0F;
        if (blink && (at & 0x80) && !L.blink_on) fg = (at >> 4) & 7;
        for (int r = cs; r <= ce && r < rows; ++r)
            memset(out + size_t(r) * w + size_t(k) * size_t(dots_per), L.lut16[fg], size_t(dots_per));
    }
}

void planar_line(const Line& L, uint32_t ma, int rsc, uint8_t* dots, int count) {
    const VgaState& s = L.s;
    const uint8_t enable = s.attr[0x12] & 0x0F;
    const bool interleave = s.gc[5] & 0x20;
    const uint8_t* const planes = L.dir.planes;
    for (int c = 0; c < count; ++c) {
        uint32_t a = phys_of(L, ma + uint32_t(c), rsc);
        uint8_t p[4];
        if (planes) {
            for (int i = 0; i < 4; ++i) p[i] = planes[uint32_t(i) * 0x40000 + a];
        } else {
            for (int i = 0; i < 4; ++i) p[i] = vga_plane_byte(i, a);
        }
        uint8_t* d = dots + c * 8;
        if (interleave) {
            // Two bits a pixel, plane 0's byte then plane 1's.
            for (int x = 0; x < 8; ++x) {
                uint8_t b = x < 4 ? p[0] : p[1];
                d[x] = L.lut16[((b >> (6 - 2 * (x & 3))) & 3) & enable];
            }
            continue;
        }
        // The four planes' bits of each pixel, a byte a pixel.
        const uint64_t v = (kSpread[p[0]] & kBytes1) | (kSpread[p[1]] & (kBytes1 << 1)) |
                           (kSpread[p[2]] & (kBytes1 << 2)) | (kSpread[p[3]] & (kBytes1 << 3));
        for (int x = 0; x < 8; ++x) d[x] = L.lut16[(v >> (8 * x)) & enable];
    }
}

void chained_line(const Line& L, uint32_t ma, int rsc, uint8_t* dots, int count) {
    for (int c = 0; c < count; ++c) {
        uint32_t a = phys_of(L, ma + uint32_t(c), rsc);
        for (int i = 0; i < 4; ++i) dots[c * 4 + i] = L.lut256[vga_plane_byte(i, a)];
    }
}

// The chained bytes of a whole line, straight from the window, where the
// line lies inside it in one piece (mode 13h); null otherwise.
const uint8_t* chained_row(const Line& L, uint32_t ma, int count) {
    if (!L.dir.chained || L.shift != 2 || L.sub13 || L.sub14) return nullptr;
    if ((uint64_t(ma) + uint64_t(count)) * 4 > 0x10000) return nullptr;
    return L.dir.chained + (ma << 2);
}

void linear_line(const Line& L, uint32_t ma, uint8_t* dots, int count) {
    const uint32_t n = uint32_t(count) * 8;
    uint32_t base = ma << 2;
    for (uint32_t x = 0; x < n;) {
        // A piece inside one 64 KB bank: the window's, or the memory's.
        const uint32_t o = (base + x) % uint32_t(kVramSize);
        uint32_t k = 0x10000 - (o & 0xFFFF);
        if (k > n - x) k = n - x;
        const uint8_t* src = L.dir.bank && o / 0x10000 == L.dir.bank_number
                                 ? L.dir.bank + (o & 0xFFFF)
                                 : image().vram() + o;
        for (uint32_t i = 0; i < k; ++i) dots[x + i] = uint8_t(src[i] & L.s.pel_mask);
        x += k;
    }
}

void render_vga(FrameBuffer& f) {
    const VgaState& s = vga_state();
    VgaGeometry g = vga_geometry();
    const bool ega = profile().video == VideoAdapter::Ega;
    uint32_t w = uint32_t(g.width) < kFrameMaxWidth ? uint32_t(g.width) : kFrameMaxWidth;
    uint32_t h = uint32_t(g.height) < kFrameMaxHeight ? uint32_t(g.height) : kFrameMaxHeight;
    f.h.width = w;
    f.h.height = h;
    for (int i = 0; i < 256; ++i) {
        if (ega) {
            ega_rgb(uint8_t(i), f.h.palette[i]);
        } else {
            for (int c = 0; c < 3; ++c) {
                uint8_t v = s.dac[i][c] & 0x3F;
                f.h.palette[i][c] = uint8_t((v << 2) | (v >> 4));
            }
        }
    }
    // The screen is dark while the palette is open to the processor or
    // the sequencer turned it off.
    if (!(s.attr_index & 0x20) || (s.seq[1] & 0x20)) {
        memset(f.h.palette, 0, sizeof f.h.palette);
        memset(f.pixels, 0, size_t(w) * h);
        return;
    }
    Line L{s, g, vga_direct(), {}, {}, true, 0, 0, ega, 1, false, false, nullptr, 16};
    for (int v = 0; v < 16; ++v) L.lut16[v] = colour_of(s, ega, uint8_t(v));
    for (int v = 0; v < 256; ++v) {
        L.lut256[v] = uint8_t((((s.attr[v >> 4] & 0x0F) << 4) | (s.attr[v & 0x0F] & 0x0F)) & s.pel_mask);
        if (L.lut256[v] != v) L.identity256 = false;
    }
    const uint64_t frames = vga_frames_elapsed();
    L.cursor_on = ((frames >> 3) & 1) == 0;
    L.blink_on = ((frames >> 4) & 1) == 0;
    L.shift = (s.crtc[0x14] & 0x40) ? 2 : (s.crtc[0x17] & 0x40) ? 0 : 1;
    L.sub13 = !(s.crtc[0x17] & 0x01);
    L.sub14 = !(s.crtc[0x17] & 0x02);
    L.glyphs = font_glyph(s.codepage, g.char_height, 0);
    L.stride = g.char_height >= 14 ? 16 : 8;
    text_row.count = -1;  // memory may have changed since the last frame

    const uint8_t* c = s.crtc;
    const uint32_t start = (uint32_t(c[0x0C]) << 8) | c[0x0D];
    const uint32_t lc = c[0x18] | ((c[7] & 0x10) << 4) | ((c[9] & 0x40) << 3);
    const int max_scan = c[9] & 0x1F;
    const bool dscan = c[9] & 0x80;
    const uint32_t stride = uint32_t(c[0x13]) * 2;
    const int count = g.chars + 1;
    static uint8_t dots[(256 + 1) * 9 * 2];
    int dots_per_char = g.linear ? 8 : g.text ? g.dots : g.eight_bit ? 4 : 8;
    const int pan_unit = s.attr[0x13] & 0x0F;
    uint32_t ma_row = start;
    int rsc = g.text ? (c[8] & 0x1F) : 0;
    int half = 0;
    bool split = false;
    // Whole character rows at a time where the common text screen allows.
    const int text_cells = g.text ? (int(w) + g.dots - 1) / g.dots : 0;
    const bool text_blocks = g.text && L.dir.text && !L.sub13 && !L.sub14 && g.fold == 1 && !dscan &&
                             uint32_t(text_cells * g.dots) == w && text_cells <= count;
    int fold_at = 0;  // line % g.fold, kept without dividing
    uint32_t out_row = 0;
    for (int line = 0; line < g.lines; ++line) {
        if (!split && uint32_t(line) == lc + 1) {
            split = true;
            ma_row = 0;
            rsc = 0;
            half = 0;
        }
        if (text_blocks && rsc == 0 && out_row + uint32_t(max_scan) < h && line + max_scan < g.lines &&
            (split || lc + 1 > uint32_t(line + max_scan))) {
            int pan = (split && (s.attr[0x10] & 0x20)) ? 0 : pan_unit;
            int shift = g.dots == 9 ? (pan >= 8 ? 0 : pan + 1) : pan & 7;
            if (shift == 0) {
                text_block(L, ma_row, f.pixels + size_t(out_row) * w, w, text_cells, max_scan + 1);
                line += max_scan;
                out_row += uint32_t(max_scan) + 1;
                ma_row += stride;
                continue;
            }
        }
        const bool shown = fold_at == 0 && out_row < h;
        if (++fold_at == g.fold) fold_at = 0;
        if (shown) {
            int pan = (split && (s.attr[0x10] & 0x20)) ? 0 : pan_unit;
            int shift;
            if (g.text && g.dots == 9) shift = pan >= 8 ? 0 : pan + 1;
            else if (g.eight_bit) shift = (pan & 7) >> 1;
            else shift = pan & 7;
            int avail = count * dots_per_char - shift;
            uint32_t n = avail < int(w) ? uint32_t(avail > 0 ? avail : 0) : w;
            uint8_t* out = f.pixels + size_t(out_row++) * w;
            const uint8_t* row = g.eight_bit && !g.linear ? chained_row(L, ma_row, count) : nullptr;
            bool continue_line = false;
            if (row) {
                // Mode 13h: the row straight from the adapter's memory.
                if (L.identity256) {
                    copy_row(out, row + shift, n);
                } else {
                    for (uint32_t x = 0; x < n; ++x) out[x] = L.lut256[row[shift + int(x)]];
                }
            } else {
                const int cells = (shift + int(w) + dots_per_char - 1) / dots_per_char;
                if (g.text && shift == 0 && n == w && uint32_t(cells * dots_per_char) == w) {
                    // Straight into the frame: the cells fill the row exactly.
                    text_line(L, ma_row, rsc, out, cells);
                    continue_line = true;
                } else if (g.linear) linear_line(L, ma_row, dots, count);
                else if (g.text) text_line(L, ma_row, rsc, dots, count);
                else if (g.eight_bit) chained_line(L, ma_row, rsc, dots, count);
                else planar_line(L, ma_row, rsc, dots, count);
                if (!continue_line) copy_row(out, dots + shift, n);
            }
            if (n < w) memset(out + n, 0, w - n);
        }
        if (dscan && half == 0) {
            half = 1;
        } else {
            half = 0;
            if (rsc >= max_scan) {
                rsc = 0;
                ma_row += stride;
            } else {
                ++rsc;
            }
        }
    }
}

void open_log() {
    if (!frame_log_tried) {
        frame_log_tried = true;
        if (const char* path = getenv("PC_FRAME_LOG")) {
            frame_log = fopen(path, "a");
            if (!frame_log) PC_FAIL("cannot write the frame hash log %s", path);
        }
    }
}

// The CGA's sixteen colours (the Tandy's too), as 8-bit RGB.
void cga_palette(FrameBuffer& f) {
    memset(f.h.palette, 0, sizeof f.h.palette);
    for (int i = 0; i < 16; ++i) {
        int bright = (i & 8) ? 85 : 0;
        f.h.palette[i][0] = uint8_t(((i & 4) ? 170 : 0) + bright);
        f.h.palette[i][1] = uint8_t(((i & 2) ? 170 : 0) + bright);
        f.h.palette[i][2] = uint8_t(((i & 1) ? 170 : 0) + bright);
    }
    f.h.palette[6][1] = 85;  // brown
}

void set_size(FrameBuffer& f, uint32_t w, uint32_t h) {
    f.h.width = w;
    f.h.height = h;
    memset(f.pixels, 0, size_t(w) * h);
}

// The colour cards draw from B8000h as their mode register (3D8h) says:
// 40 or 80 columns of text, 320x200 in four colours, 640x200 in two.
void render_cga(FrameBuffer& f) {
    const VgaState& s = vga_state();
    cga_palette(f);
    const uint8_t mode = s.cga_mode, colour = s.cga_colour;
    const uint32_t start = ((uint32_t(s.other_crtc[0x0C]) << 8) | s.other_crtc[0x0D]) * 2;
    if (!(mode & 0x08)) return set_size(f, 640, 200);
    if (mode & 0x02) {
        bool hires = mode & 0x10;
        set_size(f, hires ? 640 : 320, 200);
        uint8_t map[4] = {uint8_t(colour & 0x0F), 2, 4, 6};
        if (colour & 0x20 || (mode & 0x04)) map[1] = 3, map[2] = 5, map[3] = 7;
        if (mode & 0x04) map[2] = 4;
        if (colour & 0x10) map[1] |= 8, map[2] |= 8, map[3] |= 8;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < f.h.width; ++x) {
                uint32_t a = 0xB8000 + ((start + (y & 1) * 0x2000 + (y / 2) * 80 + x / (hires ? 8 : 4)) & 0x3FFF);
                uint8_t b = peekb(a);
                uint8_t v = hires ? uint8_t(((b >> (7 - (x & 7))) & 1) ? (colour & 0x0F) : 0)
                                  : map[(b >> (6 - 2 * (x & 3))) & 3];
                f.pixels[size_t(y) * f.h.width + x] = v;
            }
        return;
    }
    uint32_t cols = (mode & 0x01) ? 80 : 40;
    set_size(f, cols * 8, 200);
    const uint32_t cursor = ((uint32_t(s.other_crtc[0x0E]) << 8) | s.other_crtc[0x0F]) * 2;
    const uint64_t frames = vga_frames_elapsed();
    bool cursor_on = ((frames >> 3) & 1) == 0, blink_on = ((frames >> 4) & 1) == 0;
    for (uint32_t row = 0; row < 25; ++row)
        for (uint32_t col = 0; col < cols; ++col) {
            uint32_t off = (start + (row * cols + col) * 2) & 0x3FFF;
            uint8_t ch = peekb(0xB8000 + off), at = peekb(0xB8000 + off + 1);
            uint8_t fg = at & 0x0F, bg = (mode & 0x20) ? (at >> 4) & 7 : at >> 4;
            if ((mode & 0x20) && (at & 0x80) && !blink_on) fg = bg;
            const uint8_t* g = font_glyph(s.codepage, 8, ch);
            for (uint32_t y = 0; y < 8; ++y) {
                uint8_t bits = g[y];
                if (cursor_on && off == cursor && y >= 6) bits = 0xFF;
                for (uint32_t x = 0; x < 8; ++x)
                    f.pixels[size_t(row * 8 + y) * f.h.width + col * 8 + x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
}

// The Hercules card: 80x25 monochrome text in 9x14 cells at B0000h, or
// with graphics enabled (3BFh bit 0) and chosen (3B8h bit 1) 720x348 in
// four interleaved banks, page 1 at B8000h (3B8h bit 7).
void render_hercules(FrameBuffer& f) {
    const VgaState& s = vga_state();
    memset(f.h.palette, 0, sizeof f.h.palette);
    f.h.palette[7][0] = f.h.palette[7][1] = f.h.palette[7][2] = 170;
    f.h.palette[15][0] = f.h.palette[15][1] = f.h.palette[15][2] = 255;
    const uint8_t mode = s.herc_mode;
    if (!(mode & 0x08)) return set_size(f, 720, 350);
    if ((mode & 0x02) && (s.herc_config & 0x01)) {
        set_size(f, 720, 348);
        uint32_t base = (mode & 0x80) && (s.herc_config & 0x02) ? 0xB8000 : 0xB0000;
        for (uint32_t y = 0; y < 348; ++y)
            for (uint32_t x = 0; x < 720; ++x) {
                uint8_t b = peekb(base + (y & 3) * 0x2000 + (y / 4) * 90 + x / 8);
                f.pixels[size_t(y) * 720 + x] = ((b >> (7 - (x & 7))) & 1) ? 15 : 0;
            }
        return;
    }
    set_size(f, 720, 350);
    for (uint32_t row = 0; row < 25; ++row)
        for (uint32_t col = 0; col < 80; ++col) {
            uint32_t a = 0xB0000 + (row * 80 + col) * 2;
            uint8_t ch = peekb(a), at = peekb(a + 1);
            bool inverse = (at & 0x77) == 0x70;
            uint8_t on = (at & 0x08) ? 15 : 7, fg = inverse ? 0 : on, bg = inverse ? 7 : 0;
            if ((at & 0x77) == 0) fg = 0;
            const uint8_t* g = font_glyph(s.codepage, 16, ch);
            for (uint32_t y = 0; y < 14; ++y) {
                uint8_t bits = g[y + 1];
                if (y == 13 && (at & 0x07) == 0x01) bits = 0xFF;  // underline
                for (uint32_t x = 0; x < 9; ++x) {
                    bool lit = x < 8 ? (bits & (0x80 >> x)) : (ch >= 0xC0 && ch <= 0xDF && (bits & 1));
                    f.pixels[size_t(row * 14 + y) * 720 + col * 9 + x] = lit ? fg : bg;
                }
            }
        }
}

void write_log_line(const FrameBuffer& f) {
    if (!frame_log) return;
    fprintf(frame_log, "%u %llu %ux%u %016llx\n", f.h.number, (unsigned long long)f.h.time_ps,
            f.h.width, f.h.height, (unsigned long long)f.h.hash);
    fflush(frame_log);
}

} // namespace

void render_now(FrameBuffer& f) {
    f.h.number = vga_state().frame_number;
    f.h.time_ps = now_ps();
    VideoAdapter a = profile().video;
    if (a == VideoAdapter::Vga || a == VideoAdapter::Ega || a == VideoAdapter::Mcga) {
        render_vga(f);
    } else if (mono_card(a)) {
        render_hercules(f);
    } else {
        render_cga(f);
    }
    f.h.hash = frame_hash(f);
}

bool frames_wanted() {
    open_log();
    return frame_log || ring().watchers.load(std::memory_order_acquire) != 0;
}

bool frames_logged() {
    open_log();
    return frame_log != nullptr;
}

bool display_changed() { return !last_inputs.valid || display_fingerprint() != last_inputs.fingerprint; }

bool render_at_retrace() {
    FrameRing& r = ring();
    if (!frames_wanted()) return false;
    const uint64_t fingerprint = display_fingerprint();
    const bool same = last_inputs.valid && last_inputs.fingerprint == fingerprint;
    last_inputs.fingerprint = fingerprint;
    last_inputs.valid = true;
    if (same && r.counter.load(std::memory_order_acquire) != 0) {
        // The same picture: the frame shown stays and counts as this
        // retrace's frame; the log still hears of it.
        FrameBuffer& f = r.frame[r.front.load(std::memory_order_relaxed) & 1];
        f.h.number = vga_state().frame_number;
        f.h.time_ps = now_ps();
        r.counter.fetch_add(1, std::memory_order_release);
        write_log_line(f);
        return false;
    }
    uint32_t back = r.front.load(std::memory_order_relaxed) ^ 1;
    render_now(r.frame[back]);
    r.front.store(back, std::memory_order_release);
    r.counter.fetch_add(1, std::memory_order_release);
    if (r.watchers.load(std::memory_order_relaxed)) viewer_bell();
    write_log_line(r.frame[back]);
    return true;
}

void viewer_bell() {
    if (!attached()) return;
    FrameRing& r = ring();
    r.bell.fetch_add(1, std::memory_order_release);
    word_wake(r.bell);
}

const FrameBuffer& front_frame() { return ring().frame[ring().front.load(std::memory_order_acquire) & 1]; }
uint32_t frame_counter() { return ring().counter.load(std::memory_order_acquire); }
bool frames_watched() { return attached() && ring().watchers.load(std::memory_order_acquire) != 0; }
void frames_watch() { ring().watchers.fetch_add(1, std::memory_order_acq_rel); }
void frames_unwatch() {
    uint32_t n = ring().watchers.load(std::memory_order_acquire);
    while (n > 0 && !ring().watchers.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {}
}

bool capture_png(const char* path, std::string* error) {
    auto f = std::make_unique<FrameBuffer>();
    render_now(*f);
    return write_png(*f, path, error);
}

namespace render_internal {

void reset_process_state() {
    last_inputs.valid = false;
    if (frame_log) fclose(frame_log);
    frame_log = nullptr;
    frame_log_tried = false;
    text_vectors = true;
}

bool set_text_vectors(bool on) {
    const bool before = text_vectors;
    text_vectors = on;
    return before;
}

} // namespace render_internal

} // namespace pc
