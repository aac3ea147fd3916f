#include "pc/video/render.h"

#include "pc/core/clock.h"
#include "pc/video/font.h"
#include "pc/core/image.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/vga.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace pc {

static_assert(sizeof(FrameRing) <= kFramesSize, "the frames outgrow their region");

namespace {

FILE* frame_log = nullptr;
bool frame_log_tried = false;

FrameRing& ring() { return *reinterpret_cast<FrameRing*>(image().frames()); }

// What the picture is made of, as it was at the last frame drawn: the
// adapter's registers, the memory windows, the planes and the blink phase.
// A retrace that finds them all unchanged shows the same picture again
// without drawing it, so that a program waiting in a menu costs little.
struct DisplayInputs {
    std::vector<uint8_t> bytes;
    bool valid = false;
};
DisplayInputs last_inputs;

constexpr uint32_t kWindowStart = 0xA0000, kWindowSize = 0x20000;

bool display_unchanged() {
    VgaState v;
    memcpy(&v, &vga_state(), sizeof v);
    // The cursor blinks every 16 frames and blinking characters every 32.
    uint32_t blink = v.frame_number >> 4;
    v.frame_number = 0;
    v.epoch_ps = 0;
    size_t need = sizeof v + sizeof blink + kWindowSize + kVramSize;
    std::vector<uint8_t>& b = last_inputs.bytes;
    bool same = last_inputs.valid && b.size() == need &&
                memcmp(b.data(), &v, sizeof v) == 0 &&
                memcmp(b.data() + sizeof v, &blink, sizeof blink) == 0 &&
                memcmp(b.data() + sizeof v + sizeof blink, mem_at(kWindowStart), kWindowSize) == 0 &&
                memcmp(b.data() + sizeof v + sizeof blink + kWindowSize, image().vram(), kVramSize) == 0;
    if (same) return true;
    b.resize(need);
    memcpy(b.data(), &v, sizeof v);
    memcpy(b.data() + sizeof v, &blink, sizeof blink);
    memcpy(b.data() + sizeof v + sizeof blink, mem_at(kWindowStart), kWindowSize);
    memcpy(b.data() + sizeof v + sizeof blink + kWindowSize, image().vram(), kVramSize);
    last_inputs.valid = true;
    return false;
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

struct Line {
    const VgaState& s;
    const VgaGeometry& g;
    uint8_t lut16[16];
    uint8_t lut256[256];
    uint8_t cursor_on, blink_on;
    bool ega;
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
uint32_t phys_of(const VgaState& s, uint32_t ma, int rsc) {
    int shift = (s.crtc[0x14] & 0x40) ? 2 : (s.crtc[0x17] & 0x40) ? 0 : 1;
    uint32_t a = (ma << shift) & 0x3FFFF;
    if (!(s.crtc[0x17] & 0x01)) a = (a & ~0x2000u) | (uint32_t(rsc & 1) << 13);
    if (!(s.crtc[0x17] & 0x02)) a = (a & ~0x4000u) | (uint32_t((rsc >> 1) & 1) << 14);
    return a;
}

// Renders one scan line into dots[], one entry per pixel clock, starting
// one character clock early so that panning has pixels to draw from.
void text_line(const Line& L, uint32_t ma, int rsc, uint8_t* dots, int count) {
    const VgaState& s = L.s;
    const int dots_per = L.g.dots, h = L.g.char_height;
    const uint32_t cursor = (uint32_t(s.crtc[0x0E]) << 8) | s.crtc[0x0F];
    const int cs = s.crtc[0x0A] & 0x1F, ce = s.crtc[0x0B] & 0x1F;
    const bool cursor_shown = !(s.crtc[0x0A] & 0x20) && L.cursor_on && rsc >= cs && rsc <= ce;
    const bool blink = s.attr[0x10] & 0x08;
    for (int c = 0; c < count; ++c) {
        uint32_t a = phys_of(s, ma + uint32_t(c), rsc);
        uint8_t ch = vga_plane_byte(0, a), at = vga_plane_byte(1, a);
        uint8_t fg = at & 0x0F, bg = blink ? (at >> 4) & 7 : at >> 4;
        if (blink && (at & 0x80) && !L.blink_on) fg = bg;
        uint8_t bits = 0;
        if (rsc < 16 && (h >= 14 || rsc < 8)) bits = font_glyph(s.codepage, h, ch)[rsc];
        bool ninth = dots_per == 9 && (s.attr[0x10] & 0x04) && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
        if (cursor_shown && ma + uint32_t(c) == cursor) {
            bits = 0xFF;
            ninth = true;
        }
        uint8_t* d = dots + c * dots_per;
        for (int x = 0; x < 8; ++x) d[x] = L.lut16[(bits & (0x80 >> x)) ? fg : bg];
        if (dots_per == 9) d[8] = L.lut16[ninth ? fg : bg];
    }
}

void planar_line(const Line& L, uint32_t ma, int rsc, uint8_t* dots, int count) {
    const VgaState& s = L.s;
    const uint8_t enable = s.attr[0x12] & 0x0F;
    const bool interleave = s.gc[5] & 0x20;
    for (int c = 0; c < count; ++c) {
        uint32_t a = phys_of(s, ma + uint32_t(c), rsc);
        uint8_t p[4];
        for (int i = 0; i < 4; ++i) p[i] = vga_plane_byte(i, a);
        uint8_t* d = dots + c * 8;
        for (int x = 0; x < 8; ++x) {
            uint8_t v;
            if (interleave) {
                // Two bits a pixel, plane 0's byte then plane 1's.
                uint8_t b = x < 4 ? p[0] : p[1];
                v = uint8_t((b >> (6 - 2 * (x & 3))) & 3);
            } else {
                int bit = 7 - x;
                v = uint8_t(((p[0] >> bit) & 1) | (((p[1] >> bit) & 1) << 1) |
                            (((p[2] >> bit) & 1) << 2) | (((p[3] >> bit) & 1) << 3));
            }
            d[x] = L.lut16[v & enable];
        }
    }
}

void chained_line(const Line& L, uint32_t ma, int rsc, uint8_t* dots, int count) {
    for (int c = 0; c < count; ++c) {
        uint32_t a = phys_of(L.s, ma + uint32_t(c), rsc);
        for (int i = 0; i < 4; ++i) dots[c * 4 + i] = L.lut256[vga_plane_byte(i, a)];
    }
}

void linear_line(const Line& L, uint32_t ma, uint8_t* dots, int count) {
    uint32_t base = ma << 2;
    for (int x = 0; x < count * 8; ++x) dots[x] = uint8_t(vga_linear_byte(base + uint32_t(x)) & L.s.pel_mask);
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
    Line L{s, g, {}, {}, 0, 0, ega};
    for (int v = 0; v < 16; ++v) L.lut16[v] = colour_of(s, ega, uint8_t(v));
    for (int v = 0; v < 256; ++v)
        L.lut256[v] = uint8_t((((s.attr[v >> 4] & 0x0F) << 4) | (s.attr[v & 0x0F] & 0x0F)) & s.pel_mask);
    const uint64_t frames = vga_frames_elapsed();
    L.cursor_on = ((frames >> 3) & 1) == 0;
    L.blink_on = ((frames >> 4) & 1) == 0;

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
    for (int line = 0; line < g.lines; ++line) {
        if (!split && uint32_t(line) == lc + 1) {
            split = true;
            ma_row = 0;
            rsc = 0;
            half = 0;
        }
        if (line % g.fold == 0 && uint32_t(line / g.fold) < h) {
            int pan = (split && (s.attr[0x10] & 0x20)) ? 0 : pan_unit;
            int shift;
            if (g.text && g.dots == 9) shift = pan >= 8 ? 0 : pan + 1;
            else if (g.eight_bit) shift = (pan & 7) >> 1;
            else shift = pan & 7;
            if (g.linear) linear_line(L, ma_row, dots, count);
            else if (g.text) text_line(L, ma_row, rsc, dots, count);
            else if (g.eight_bit) chained_line(L, ma_row, rsc, dots, count);
            else planar_line(L, ma_row, rsc, dots, count);
            int avail = count * dots_per_char - shift;
            uint32_t n = avail < int(w) ? uint32_t(avail > 0 ? avail : 0) : w;
            uint8_t* out = f.pixels + size_t(line / g.fold) * w;
            memcpy(out, dots + shift, n);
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

uint64_t frame_hash(const FrameBuffer& f) {
    uint64_t x = 1469598103934665603ull;
    auto mix = [&](uint8_t b) {
        x ^= b;
        x *= 1099511628211ull;
    };
    for (int i = 0; i < 4; ++i) mix(uint8_t(f.h.width >> (8 * i)));
    for (int i = 0; i < 4; ++i) mix(uint8_t(f.h.height >> (8 * i)));
    size_t n = size_t(f.h.width) * f.h.height;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* rgb = f.h.palette[f.pixels[i]];
        mix(rgb[0]);
        mix(rgb[1]);
        mix(rgb[2]);
    }
    return x;
}

bool frames_wanted() {
    open_log();
    return frame_log || ring().watchers.load(std::memory_order_acquire) != 0;
}

void render_at_retrace() {
    FrameRing& r = ring();
    if (!frames_wanted()) return;
    if (display_unchanged() && r.counter.load(std::memory_order_acquire) != 0) {
        // The same picture: the frame shown stays and counts as this
        // retrace's frame; the log still hears of it.
        FrameBuffer& f = r.frame[r.front.load(std::memory_order_relaxed) & 1];
        f.h.number = vga_state().frame_number;
        f.h.time_ps = now_ps();
        r.counter.fetch_add(1, std::memory_order_release);
        write_log_line(f);
        return;
    }
    uint32_t back = r.front.load(std::memory_order_relaxed) ^ 1;
    render_now(r.frame[back]);
    r.front.store(back, std::memory_order_release);
    r.counter.fetch_add(1, std::memory_order_release);
    write_log_line(r.frame[back]);
}

const FrameBuffer& front_frame() { return ring().frame[ring().front.load(std::memory_order_acquire) & 1]; }
uint32_t frame_counter() { return ring().counter.load(std::memory_order_acquire); }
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
}

} // namespace render_internal

} // namespace pc
