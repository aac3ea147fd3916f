#include "pc/video/vga.h"

#include "pc/video/adapters.h"
#include "pc/core/bus.h"
#include "pc/core/clock.h"
#include "pc/core/costs.h"
#include "pc/core/machine.h"
#include "pc/core/memory.h"
#include "pc/video/render.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace pc {

namespace {

VgaState* st = nullptr;
static_assert(fits_slot<VgaState>(Slot::Video));
VideoAdapter adapter = VideoAdapter::Vga;
EventId retrace_event = kNoEvent;

constexpr uint32_t kPlaneSize = 0x40000;  // 256 KB a plane
constexpr uint32_t kWindowA = 0xA0000;

enum Shadow : uint8_t { kShadowNone, kShadowChain4, kShadowBank };

bool has_dac() { return adapter == VideoAdapter::Vga || adapter == VideoAdapter::Mcga; }
bool has_ega_regs() { return adapter == VideoAdapter::Vga || adapter == VideoAdapter::Ega; }

uint8_t* plane_store(int p, uint32_t off) {
    return image().vram() + uint32_t(p & 3) * kPlaneSize + (off % kPlaneSize);
}

// Where a plane byte lives now: the image's window while it stands for
// the chained memory, else the adapter memory.
uint8_t& plane_ref(int p, uint32_t off) {
    if (st->shadow == kShadowChain4 && (off & 3) == 0 && off < 0x10000)
        return *mem_at(kWindowA + off + uint32_t(p));
    // Odd/even at B0000h or B8000h (text and the CGA-style modes): planes
    // 0 and 1 are the window's even and odd bytes.
    if (p < 2 && !(st->seq[4] & 0x04) && (st->gc[6] & 0x08)) {
        uint32_t base = (st->gc[6] & 0x04) ? 0xB8000 : 0xB0000;
        return *mem_at(base + (((off & ~1u) | uint32_t(p)) & 0x7FFF));
    }
    return *plane_store(p, off);
}

uint8_t& linear_ref(uint32_t off) {
    off %= kVramSize;
    if (st->shadow == kShadowBank && off / 0x10000 == st->vesa_bank) return *mem_at(kWindowA + off % 0x10000);
    return image().vram()[off];
}

void flush_shadow() {
    if (st->shadow == kShadowChain4) {
        for (uint32_t a = 0; a < 0x10000; ++a) *plane_store(int(a & 3), a & ~3u) = *mem_at(kWindowA + a);
    } else if (st->shadow == kShadowBank) {
        memcpy(image().vram() + uint32_t(st->vesa_bank % 16) * 0x10000, mem_at(kWindowA), 0x10000);
    }
    st->shadow = kShadowNone;
}

void load_shadow(uint8_t kind) {
    if (kind == kShadowChain4) {
        for (uint32_t a = 0; a < 0x10000; ++a) *mem_at(kWindowA + a) = *plane_store(int(a & 3), a & ~3u);
    } else if (kind == kShadowBank) {
        st->vesa_bank = uint16_t(st->vesa_bank % 16);
        memcpy(mem_at(kWindowA), image().vram() + uint32_t(st->vesa_bank) * 0x10000, 0x10000);
    }
    st->shadow = kind;
}

uint8_t wanted_shadow() {
    if (st->ext_linear) return kShadowBank;
    if ((st->seq[4] & 0x08) && (st->gc[6] & 0x0C) <= 0x04) return kShadowChain4;
    return kShadowNone;
}

// The window the graphics controller maps: base and size.
void window(uint32_t& base, uint32_t& size) {
    switch ((st->gc[6] >> 2) & 3) {
    case 0: base = 0xA0000; size = 0x20000; break;
    case 1: base = 0xA0000; size = 0x10000; break;
    case 2: base = 0xB0000; size = 0x8000; break;
    default: base = 0xB8000; size = 0x8000; break;
    }
}

uint8_t rotate_right(uint8_t v, int n) { return uint8_t((v >> n) | (v << ((8 - n) & 7))); }

uint8_t logic(uint8_t d, uint8_t latch) {
    switch ((st->gc[3] >> 3) & 3) {
    case 1: return uint8_t(d & latch);
    case 2: return uint8_t(d | latch);
    case 3: return uint8_t(d ^ latch);
    default: return d;
    }
}

// ---- timing -------------------------------------------------------------

struct Timing {
    uint64_t clock_hz;
    uint64_t line_dots, frame_dots;
    uint32_t lines, vde, vrs, vre, hde_dots;
};

Timing timing() {
    Timing t{};
    const uint8_t* c = st->crtc;
    t.clock_hz = ((st->misc >> 2) & 3) == 1 ? 28'322'000 : 25'175'000;
    uint64_t dots = (st->seq[1] & 1) ? 8 : 9;
    if (st->seq[1] & 0x08) dots *= 2;
    t.line_dots = (uint64_t(c[0]) + 5) * dots;
    t.hde_dots = uint32_t((uint32_t(c[1]) + 1) * dots);
    uint32_t vt = c[6] | ((c[7] & 0x01) << 8) | ((c[7] & 0x20) << 4);
    t.lines = vt + 2;
    t.vde = c[0x12] | ((c[7] & 0x02) << 7) | ((c[7] & 0x40) << 3);
    t.vrs = c[0x10] | ((c[7] & 0x04) << 6) | ((c[7] & 0x80) << 2);
    uint32_t span = (uint32_t(c[0x11] & 0x0F) - (t.vrs & 0x0F)) & 0x0F;
    t.vre = t.vrs + (span ? span : 16);
    // The other adapters (and a CRTC not yet programmed) run a fixed 60 Hz
    // frame of 262 lines, retrace on lines 224-227.
    if (!has_ega_regs() && adapter != VideoAdapter::Mcga) {
        t = Timing{};
    }
    if (t.line_dots < 16 || t.lines < 2 || t.hde_dots == 0) {
        t.clock_hz = 14'318'180;
        t.line_dots = 912;
        t.hde_dots = 640;
        t.lines = 262;
        t.vde = 199;
        t.vrs = 224;
        t.vre = 228;
    }
    t.frame_dots = t.line_dots * t.lines;
    return t;
}

uint64_t dots_to_ps(uint64_t dots, uint64_t hz) {
    return uint64_t((unsigned __int128)dots * kPsPerSecond / hz);
}

void schedule_retrace();

// While nobody takes the frames the retrace raises no event (a poll loop
// elsewhere would stop at each one); a slow check notices a viewer.
constexpr uint64_t kFrameCheckPs = 100 * kPsPerMs;

// In real time, a retrace that finds the picture unchanged (and no log
// that wants a line a frame) lets the next ones go: the retrace comes
// again at the next eighth frame (where the blink phases change), or at
// the next frame once the program has changed the picture, which every
// step of the clock looks for at most once a frame. A program waiting at
// its menu is then not woken seventy times a second.
constexpr uint64_t kLazyFrames = 8;
bool lazy = false;
uint64_t lazy_checked_ps = 0;

void on_check(void*) {
    retrace_event = kNoEvent;
    schedule_retrace();
}

void schedule_next(uint64_t step);

void on_retrace(void*) {
    retrace_event = kNoEvent;
    st->frame_number += 1;
    const bool fresh = render_at_retrace();
    lazy = !fresh && real_time() && !frames_logged();
    lazy_checked_ps = now_ps();
    schedule_next(lazy ? kLazyFrames : 1);
}

void after_advance() {
    if (!lazy || !st || now_ps() - lazy_checked_ps < vga_frame_ps()) return;
    lazy_checked_ps = now_ps();
    if (display_changed()) {
        lazy = false;
        schedule_retrace();
    }
}

void schedule_retrace() { schedule_next(1); }

// The next start of vertical retrace (at a frame number that is a multiple
// of step), computed from the frame count since the epoch so that frames
// never drift.
void schedule_next(uint64_t step) {
    cancel(retrace_event);
    if (!st) return;
    if (!frames_wanted()) {
        lazy = false;
        retrace_event = schedule(now_ps() + kFrameCheckPs, on_check, nullptr);
        return;
    }
    Timing t = timing();
    uint64_t now = now_ps();
    uint64_t elapsed = now - st->epoch_ps;
    uint64_t dots = uint64_t((unsigned __int128)elapsed * t.clock_hz / kPsPerSecond);
    uint64_t n = dots / t.frame_dots;
    uint64_t at;
    for (;;) {
        if (n % step) n += step - n % step;
        uint64_t edge_dots = n * t.frame_dots + uint64_t(t.vrs) * t.line_dots;
        at = st->epoch_ps + dots_to_ps(edge_dots, t.clock_hz);
        if (at > now) break;
        ++n;
    }
    retrace_event = schedule(at, on_retrace, nullptr);
}

void timing_changed() {
    if (!st) return;
    st->epoch_ps = now_ps();
    lazy = false;
    if (retrace_event != kNoEvent) schedule_retrace();
}

bool is_timing_crtc(uint8_t i) { return i <= 0x07 || (i >= 0x10 && i <= 0x12); }

// ---- registers ----------------------------------------------------------

void write_crtc(uint8_t index, uint8_t v) {
    index &= 0x1F;
    if (index > 0x18) return;
    // The protection bit guards 00h-07h, except the line compare's bit 8.
    if ((st->crtc[0x11] & 0x80) && index <= 0x07) {
        if (index == 0x07) st->crtc[7] = uint8_t((st->crtc[7] & ~0x10) | (v & 0x10));
        return;
    }
    st->crtc[index] = v;
    if (is_timing_crtc(index)) timing_changed();
}

void write_seq(uint8_t index, uint8_t v) {
    index &= 0x07;
    if (index > 4) return;
    st->seq[index] = v;
    if (index == 1) timing_changed();
    if (index == 4) vga_sync_window();
}

void write_gc(uint8_t index, uint8_t v) {
    index &= 0x0F;
    if (index > 8) return;
    st->gc[index] = v;
    if (index == 6) vga_sync_window();
}

void write_attr(uint8_t v) {
    if (st->attr_flipflop == 0) {
        st->attr_index = uint8_t(v & 0x3F);
    } else {
        uint8_t i = st->attr_index & 0x1F;
        if (i <= 0x14) st->attr[i] = i < 0x10 ? uint8_t(v & 0x3F) : v;
    }
    st->attr_flipflop ^= 1;
}

uint8_t input_status() {
    st->attr_flipflop = 0;
    VgaBeam b = vga_beam();
    return uint8_t((b.display ? 0 : 0x01) | (b.vretrace ? 0x08 : 0));
}

bool colour_ports() { return st->misc & 1; }

void place_crtc_ports();

uint8_t port_read(void*, uint16_t port) {
    switch (port) {
    case 0x3C0: return has_ega_regs() ? st->attr_index : 0xFF;
    case 0x3C1: return adapter == VideoAdapter::Vga ? st->attr[st->attr_index & 0x1F] : 0xFF;
    case 0x3C2: return 0x10;
    case 0x3C3: return 0x01;
    case 0x3C4: return adapter == VideoAdapter::Vga ? st->seq_index : 0xFF;
    case 0x3C5: return adapter == VideoAdapter::Vga ? st->seq[st->seq_index & 7] : 0xFF;
    case 0x3C6: return has_dac() ? st->pel_mask : 0xFF;
    case 0x3C7: return has_dac() ? st->dac_state : 0xFF;
    case 0x3C8: return has_dac() ? st->dac_write : 0xFF;
    case 0x3C9: {
        if (!has_dac()) return 0xFF;
        uint8_t v = st->dac[st->dac_read][st->dac_read_step];
        if (++st->dac_read_step == 3) {
            st->dac_read_step = 0;
            st->dac_read = uint8_t(st->dac_read + 1);
        }
        return v;
    }
    case 0x3CA: return st->feature;
    case 0x3CC: return st->misc;
    case 0x3CE: return adapter == VideoAdapter::Vga ? st->gc_index : 0xFF;
    case 0x3CF: return adapter == VideoAdapter::Vga ? st->gc[st->gc_index & 0x0F] : 0xFF;
    case 0x3B4:
    case 0x3D4: return st->crtc_index;
    case 0x3B5:
    case 0x3D5: {
        uint8_t i = st->crtc_index & 0x1F;
        // The EGA's CRTC answers only for the cursor and light pen.
        if (adapter == VideoAdapter::Ega && !(i >= 0x0C && i <= 0x11)) return 0xFF;
        return i <= 0x18 ? st->crtc[i] : 0xFF;
    }
    case 0x3BA:
    case 0x3DA: return input_status();
    default: return 0xFF;
    }
}

void port_write(void*, uint16_t port, uint8_t v) {
    switch (port) {
    case 0x3C0: if (has_ega_regs()) write_attr(v); return;
    case 0x3C2:
        if (!has_ega_regs()) return;
        {
            bool moved = (st->misc ^ v) & 1;
            st->misc = v;
            timing_changed();
            if (moved) place_crtc_ports();
        }
        return;
    case 0x3C4: st->seq_index = v; return;
    case 0x3C5: if (has_ega_regs()) write_seq(st->seq_index, v); return;
    case 0x3C6: if (has_dac()) st->pel_mask = v; return;
    case 0x3C7:
        st->dac_read = v;
        st->dac_read_step = 0;
        st->dac_state = 0x03;
        return;
    case 0x3C8:
        st->dac_write = v;
        st->dac_write_step = 0;
        st->dac_state = 0x00;
        return;
    case 0x3C9:
        if (!has_dac()) return;
        st->dac[st->dac_write][st->dac_write_step] = uint8_t(v & 0x3F);
        if (++st->dac_write_step == 3) {
            st->dac_write_step = 0;
            st->dac_write = uint8_t(st->dac_write + 1);
        }
        return;
    case 0x3CE: st->gc_index = v; return;
    case 0x3CF: if (has_ega_regs()) write_gc(st->gc_index, v); return;
    case 0x3B4:
    case 0x3D4: st->crtc_index = v; return;
    case 0x3B5:
    case 0x3D5: write_crtc(st->crtc_index, v); return;
    case 0x3BA:
    case 0x3DA: st->feature = v; return;
    default: return;
    }
}

const PortDevice kVgaPorts{"vga", port_read, port_write, nullptr, true};

// The CRTC and status ports answer at 3Dxh or 3Bxh as the miscellaneous
// output's bit 0 says; the other set is left to nobody.
void place_crtc_ports() {
    uint16_t on = colour_ports() ? 0x3D4 : 0x3B4, off = colour_ports() ? 0x3B4 : 0x3D4;
    unregister_ports(off, 2);
    unregister_ports(uint16_t(off + 6), 1);
    register_ports(on, 2, kVgaPorts);
    register_ports(uint16_t(on + 6), 1, kVgaPorts);
}

} // namespace

VgaState& vga_state() { return *st; }

void vga_sync_window() {
    uint8_t want = wanted_shadow();
    if (want == st->shadow && want != kShadowBank) return;
    flush_shadow();
    load_shadow(want);
}

void vga_set_bank(uint16_t bank) {
    flush_shadow();
    st->vesa_bank = uint16_t(bank % 16);
    load_shadow(wanted_shadow());
}

void vga_mode_loaded() {
    flush_shadow();
    load_shadow(wanted_shadow());
    st->attr_flipflop = 0;
    timing_changed();
    place_crtc_ports();
}

void vga_clear_memory() {
    st->shadow = kShadowNone;
    memset(image().vram(), 0, kVramSize);
    memset(mem_at(kWindowA), 0, 0x10000);
}

uint8_t vga_plane_byte(int plane, uint32_t offset) { return plane_ref(plane, offset); }

// Mirrors plane_ref's choice of place.
VgaDirect vga_direct() {
    VgaDirect d{nullptr, nullptr, nullptr, nullptr, 0};
    if (st->shadow == kShadowBank) {
        d.bank = mem_at(kWindowA);
        d.bank_number = st->vesa_bank;
    }
    if (st->shadow == kShadowChain4) {
        d.chained = mem_at(kWindowA);
        return d;
    }
    if (!(st->seq[4] & 0x04) && (st->gc[6] & 0x08))
        d.text = mem_at((st->gc[6] & 0x04) ? 0xB8000 : 0xB0000);
    else
        d.planes = image().vram();
    return d;
}
uint8_t vga_linear_byte(uint32_t offset) { return linear_ref(offset); }
void vga_plane_write(int plane, uint32_t offset, uint8_t value) { plane_ref(plane, offset) = value; }
void vga_linear_write(uint32_t offset, uint8_t value) { linear_ref(offset) = value; }

uint8_t vga_read(uint32_t linear) {
    uint32_t base, size;
    window(base, size);
    if (linear < base || linear >= base + size) return 0xFF;
    uint32_t a = linear - base;
    if (st->ext_linear) return linear_ref(uint32_t(st->vesa_bank) * 0x10000 + (a & 0xFFFF));
    // Text windows and the CGA-style modes keep plain bytes.
    if (base >= 0xB0000 && !(st->seq[4] & 0x04)) return *mem_at(linear);
    uint32_t off = a;
    int map = st->gc[4] & 3;
    if (st->seq[4] & 0x08) {
        map = int(a & 3);
        off = a & ~3u;
    } else if (!(st->seq[4] & 0x04)) {
        map = int((map & 2) | (a & 1));
        off = a & ~1u;
    }
    for (int p = 0; p < 4; ++p) st->latch[p] = plane_ref(p, off);
    if (st->gc[5] & 0x08) {
        // Colour compare: a bit is set where every plane that counts
        // matches its colour.
        uint8_t r = 0xFF;
        for (int p = 0; p < 4; ++p) {
            if (!(st->gc[7] & (1 << p))) continue;
            uint8_t want = (st->gc[2] & (1 << p)) ? 0xFF : 0x00;
            r &= uint8_t(~(st->latch[p] ^ want));
        }
        return r;
    }
    return st->latch[map];
}

void vga_write(uint32_t linear, uint8_t v) {
    uint32_t base, size;
    window(base, size);
    if (linear < base || linear >= base + size) return;
    uint32_t a = linear - base;
    if (st->ext_linear) {
        linear_ref(uint32_t(st->vesa_bank) * 0x10000 + (a & 0xFFFF)) = v;
        return;
    }
    if (base >= 0xB0000 && !(st->seq[4] & 0x04)) {
        *mem_at(linear) = v;
        return;
    }
    uint8_t planes = st->seq[2] & 0x0F;
    uint32_t off = a;
    if (st->seq[4] & 0x08) {
        planes &= uint8_t(1 << (a & 3));
        off = a & ~3u;
    } else if (!(st->seq[4] & 0x04)) {
        planes &= (a & 1) ? 0x0A : 0x05;
        off = a & ~1u;
    }
    const uint8_t mode = st->gc[5] & 3, mask = st->gc[8], sr = st->gc[0], esr = st->gc[1];
    const uint8_t rv = rotate_right(v, st->gc[3] & 7);
    for (int p = 0; p < 4; ++p) {
        if (!(planes & (1 << p))) continue;
        uint8_t latch = st->latch[p];
        uint8_t out;
        switch (mode) {
        case 0: {
            uint8_t d = (esr & (1 << p)) ? ((sr & (1 << p)) ? 0xFF : 0x00) : rv;
            out = uint8_t((logic(d, latch) & mask) | (latch & ~mask));
            break;
        }
        case 1: out = latch; break;
        case 2: {
            uint8_t d = (v & (1 << p)) ? 0xFF : 0x00;
            out = uint8_t((logic(d, latch) & mask) | (latch & ~mask));
            break;
        }
        default: {
            uint8_t m = uint8_t(rv & mask);
            uint8_t d = (sr & (1 << p)) ? 0xFF : 0x00;
            out = uint8_t((logic(d, latch) & m) | (latch & ~m));
            break;
        }
        }
        plane_ref(p, off) = out;
    }
}

// ---- block operations ----------------------------------------------------

namespace {

// The registers leave a written byte as it is: write mode 0, no rotation,
// no logical function, no set/reset, every bit of the bit mask.
bool plain_writes() {
    return (st->gc[5] & 3) == 0 && st->gc[3] == 0 && (st->gc[1] & 0x0F) == 0 && st->gc[8] == 0xFF;
}

// Where a span lies inside the window the graphics controller maps: its
// offset in the window, or false when any of it falls outside.
bool span_in_window(uint32_t linear, uint32_t count, uint32_t* offset) {
    uint32_t base, size;
    window(base, size);
    if (linear < base || count > size || linear - base > size - count) return false;
    *offset = linear - base;
    return true;
}

// The window's bytes are the memory itself: the text windows and the
// CGA-style modes.
bool plain_window(uint32_t linear) {
    uint32_t base, size;
    window(base, size);
    return !st->ext_linear && base >= 0xB0000 && linear >= base && !(st->seq[4] & 0x04);
}

// Planar addressing (neither chained nor odd/even): a window offset is the
// offset in each plane.
bool planar() { return !st->ext_linear && !(st->seq[4] & 0x08) && (st->seq[4] & 0x04); }

} // namespace

void video_fill(uint32_t linear, uint8_t value, uint32_t count) {
    uint32_t off;
    bool inside = count && span_in_window(linear, count, &off);
    if (inside && plain_window(linear)) {
        memset(mem_at(linear), value, count);
    } else if (inside && plain_writes() && st->shadow == kShadowChain4 && off + count <= 0x10000 &&
               (st->seq[2] & 0x0F) == 0x0F) {
        memset(mem_at(linear), value, count);
    } else if (inside && plain_writes() && planar()) {
        for (int p = 0; p < 4; ++p)
            if (st->seq[2] & (1 << p)) {
                uint32_t o = off % kPlaneSize;
                uint32_t first = std::min(count, kPlaneSize - o);
                memset(plane_store(p, o), value, first);
                if (first < count) memset(plane_store(p, 0), value, count - first);
            }
    } else {
        for (uint32_t i = 0; i < count; ++i) vga_write(linear + i, value);
    }
    charge(Work::VideoByte, count);
}

void video_write(uint32_t linear, const uint8_t* src, uint32_t count) {
    uint32_t off;
    bool inside = count && span_in_window(linear, count, &off);
    // A source that runs into the span from below is copied byte by byte,
    // as the bytes one at a time would copy it.
    const uint8_t* to = mem_at(linear);
    bool overlap_forward = src < to && to - src < ptrdiff_t(count);
    if (inside && !overlap_forward &&
        (plain_window(linear) || (plain_writes() && st->shadow == kShadowChain4 &&
                                  off + count <= 0x10000 && (st->seq[2] & 0x0F) == 0x0F))) {
        memmove(mem_at(linear), src, count);
    } else {
        for (uint32_t i = 0; i < count; ++i) vga_write(linear + i, src[i]);
    }
    charge(Work::VideoByte, count);
}

void video_write_masked(uint32_t linear, const uint8_t* src, const uint8_t* mask, uint32_t count) {
    const uint8_t bit_mask = st->gc[8];
    uint32_t off;
    // Write mode 0 in the planes with nothing else to apply: each masked
    // bit from the source, the others from the latches.
    if (count && (st->gc[5] & 3) == 0 && st->gc[3] == 0 && (st->gc[1] & 0x0F) == 0 && planar() &&
        span_in_window(linear, count, &off) && off + count <= kPlaneSize) {
        for (int p = 0; p < 4; ++p) {
            if (!(st->seq[2] & (1 << p))) continue;
            uint8_t* plane = plane_store(p, off);
            const uint8_t latch = st->latch[p];
            for (uint32_t i = 0; i < count; ++i) {
                if (!mask[i]) continue;
                uint8_t m = uint8_t(bit_mask & mask[i]);
                plane[i] = uint8_t((src[i] & m) | (latch & ~m));
            }
        }
        charge(Work::VideoByte, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!mask[i]) continue;
        st->gc[8] = uint8_t(bit_mask & mask[i]);
        vga_write(linear + i, src[i]);
    }
    st->gc[8] = bit_mask;
    charge(Work::VideoByte, count);
}

void video_copy_latched(uint32_t dst, uint32_t src, uint32_t count) {
    uint32_t d, s;
    bool overlap_forward = dst > src && dst - src < count;
    if (count && (st->gc[5] & 3) == 1 && planar() && span_in_window(dst, count, &d) &&
        span_in_window(src, count, &s) && !overlap_forward && d + count <= kPlaneSize &&
        s + count <= kPlaneSize) {
        for (int p = 0; p < 4; ++p) {
            if (st->seq[2] & (1 << p)) memmove(plane_store(p, d), plane_store(p, s), count);
            st->latch[p] = *plane_store(p, s + count - 1);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) vga_write(dst + i, vga_read(src + i));
    }
    charge(Work::VideoByte, 2 * uint64_t(count));
}

void video_read(uint8_t* dst, uint32_t linear, uint32_t count) {
    uint32_t off;
    bool inside = count && span_in_window(linear, count, &off);
    if (inside && plain_window(linear)) {
        memcpy(dst, mem_at(linear), count);
    } else {
        for (uint32_t i = 0; i < count; ++i) dst[i] = vga_read(linear + i);
    }
    charge(Work::VideoByte, count);
}

VgaGeometry vga_geometry() {
    VgaGeometry g{};
    const uint8_t* c = st->crtc;
    g.text = !(st->attr[0x10] & 0x01);
    g.eight_bit = !g.text && (st->attr[0x10] & 0x40);
    g.linear = st->ext_linear != 0;
    g.dots = g.text ? ((st->seq[1] & 1) ? 8 : 9) : 8;
    g.chars = int(c[1]) + 1;
    g.width = g.chars * g.dots;
    if (g.eight_bit && !g.linear) g.width /= 2;
    g.lines = int(c[0x12] | ((c[7] & 0x02) << 7) | ((c[7] & 0x40) << 3)) + 1;
    int repeat = (c[9] & 0x80) ? 2 : 1;
    g.char_height = (c[9] & 0x1F) + 1;
    // Row scan lines that fetch the same memory fold into one row, unless
    // the CGA-style addressing puts the row scan counter into the address.
    int distinct = ((c[0x17] & 0x01) ? 1 : 2) * ((c[0x17] & 0x02) ? 1 : 2);
    int same = g.char_height / distinct;
    g.fold = g.text ? repeat : repeat * (same > 0 ? same : 1);
    g.height = g.lines / g.fold;
    if (g.height < 1) g.height = 1;
    return g;
}

VgaBeam vga_beam() {
    Timing t = timing();
    uint64_t elapsed = now_ps() - st->epoch_ps;
    uint64_t dots = uint64_t((unsigned __int128)elapsed * t.clock_hz / kPsPerSecond);
    uint64_t in_frame = dots % t.frame_dots;
    VgaBeam b;
    b.line = uint32_t(in_frame / t.line_dots);
    uint64_t col = in_frame % t.line_dots;
    b.display = b.line <= t.vde && col < t.hde_dots;
    b.vretrace = b.line >= t.vrs && b.line < t.vre;
    return b;
}

uint64_t vga_frames_elapsed() {
    Timing t = timing();
    uint64_t dots = uint64_t((unsigned __int128)(now_ps() - st->epoch_ps) * t.clock_hz / kPsPerSecond);
    return dots / t.frame_dots;
}

uint64_t vga_frame_ps() {
    Timing t = timing();
    return dots_to_ps(t.frame_dots, t.clock_hz);
}

void vga_set_reg(uint16_t space, uint8_t index, uint8_t v) {
    switch (space) {
    case kVgaSeq: if (index < 8) st->seq[index] = v; break;
    case kVgaGc: if (index < 16) st->gc[index] = v; break;
    case kVgaCrtc: if (index < 32) st->crtc[index] = v; break;
    case kVgaAttr: if (index < 32) st->attr[index] = v; break;
    case kVgaMisc: st->misc = v; break;
    default: break;
    }
}

namespace vga_internal {

void bind(VgaState* state) { st = state; }

void boot(const Profile& p) {
    adapter = p.video;
    memset(st, 0, sizeof *st);
    st->pel_mask = 0xFF;
    st->codepage = 437;
    st->misc = mono_card(p.video) ? 0x66 : 0x67;
}

void register_ports(const Profile& p) {
    adapter = p.video;
    // The font's code page follows the run's (the installer's screens are
    // in 850).
    if (const char* cp = getenv("PC_CODEPAGE")) st->codepage = strcmp(cp, "850") == 0 ? 850 : 437;
    if (p.video == VideoAdapter::Vga || p.video == VideoAdapter::Ega ||
        p.video == VideoAdapter::Mcga) {
        pc::register_ports(0x3C0, 16, kVgaPorts);
        place_crtc_ports();
    }
    adapters_internal::register_ports(p);
}

void resume() {
    lazy = false;
    set_after_advance(after_advance);
    schedule_retrace();
}

void reset_process_state() {
    retrace_event = kNoEvent;
    lazy = false;
}

} // namespace vga_internal

} // namespace pc
