#include "orv/hub/bay.h"

#include "chunk/lzss.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <cstdio>

int16_t bay_last_entry[BAY_CATALOGUES] = {};
SpriteSet bay_navld{};

namespace {

constexpr int16_t kFigureY = 187, kFigureAX = 72, kFigureBX = 0;
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kPictureSize = 320u * 200u;

// A saved game is outside input: its counts index fixed arrays only
// within their bounds.
int16_t clamp(int16_t n, int16_t top) { return n < 0 ? 0 : n > top ? top : n; }

void print_figures() {
    bay_print_figure(10 * pim_state.launch_cost, 6, kFigureBX, kFigureY, 15);
    bay_print_figure(pim_state.load_total, 5, kFigureAX, kFigureY, 15);
}

void retrace() { gx_wait_retrace(lib_config.display_type); }

}  // namespace

int32_t bay_load_value(int16_t code) {
    const int16_t kind = int16_t(code >> 8), n = int16_t(code & 0xFF);
    switch (kind) {
    case 2: return n < 32 ? pim_state.sat_price[n] : 0;
    case 3: return n < 3 ? pim_state.rep_price[n] : 0;
    case 4: return n < 6 ? pim_state.exp_price[n] : 0;
    case 5: return n < 5 ? bay_module_load[n] : 0;
    default: return 0;
    }
}

int16_t bay_wrap_entry(int16_t kind, int16_t e) {
    const int16_t n = kind > 0 && kind < BAY_CATALOGUES ? bay_entry_count[kind] : 1;
    const int16_t m = int16_t(e % n);
    return m < 0 ? int16_t(m + n) : m;
}

uint8_t bay_entry_available(int16_t kind, int16_t e) {
    if (kind == 1 || kind == 5) return 1;
    if (kind < 2 || kind > 4 || e < 0 || e >= bay_entry_count[kind]) return 0;
    const PimState& s = pim_state;
    if (kind == 2) {
        if (s.launch_year[e] < s.year || (s.launch_year[e] == s.year && s.launch_month[e] < s.month)) return 0;
        if ((s.launch_year[e] - s.year) * 12 + s.launch_month[e] - s.month > 4) return 0;
    }
    const int16_t code = int16_t(kind * 256 + e);
    const int16_t holds = clamp(s.hold_count, BAY_HOLD_PLACES);
    for (int16_t i = 0; i < holds; ++i)
        if (s.hold_items[i] == code) return 0;
    const int16_t cargo = clamp(s.cargo_slots, 16);
    for (int16_t i = 0; i < cargo; ++i)
        if (s.cargo[i] == code) return 0;
    const int16_t used = clamp(s.used_count, 128);
    for (int16_t i = 0; i < used; ++i)
        if (s.used_items[i] == code) return 0;
    return 1;
}

int32_t bay_pay_step(int32_t value, int32_t* pending) {
    const int32_t p = *pending;
    if (p == 0) return value;
    if (p > -4 && p < 4) {
        *pending = 0;
        return value - p;
    }
    const int32_t q = p / 4;
    *pending = p - q;
    return value - q;
}

uint8_t bay_apply_costs(int32_t dA, int32_t dB) {
    if (pim_state.load_total - dA > BAY_LOAD_LIMIT) {
        if (beep_enabled) snd_beep(500);
        for (int i = 0; i < 8; ++i) {
            retrace();
            bay_print_figure(pim_state.load_total, 5, kFigureAX, kFigureY, 2);
            tmr_delay(100);
            retrace();
            bay_print_figure(pim_state.load_total, 5, kFigureAX, kFigureY, 15);
            tmr_delay(100);
        }
        return 0;
    }
    if (pim_state.load_total < dA) return 0;
    // dB itself against the capital, not ten times it: the launch makes
    // the full test again.
    if (dB > 0 && pim_state.capital - dB + 10 * pim_state.launch_cost < 0) return 0;
    int32_t pa = dA, pb = dB;
    do {
        if (fast_cpu) retrace();
        ui_restore_under(int16_t(-BAY_SLOT_FIGURES));
        print_figures();
        pim_state.load_total = bay_pay_step(pim_state.load_total, &pa);
        pim_state.launch_cost = bay_pay_step(pim_state.launch_cost, &pb);
    } while (pa != 0 || pb != 0);
    retrace();
    bay_draw_gauges();
    return 1;
}

void bay_print_figure(int32_t value, int16_t digits, int16_t x, int16_t y, uint8_t colour) {
    char text[32];
    const int width = digits < 0 ? 0 : digits > 11 ? 11 : digits;  // a 32-bit value needs at most 11
    snprintf(text, sizeof text, "%0*ld", width, long(value));
    gx_draw_text(text, x, y, colour, 0, GX_TEXT_TRANSPARENT, gx_screen, panel_font);
}

void bay_draw_gauges() {
    if (fast_cpu) retrace();
    ui_restore_under(int16_t(-BAY_SLOT_FIGURES));
    print_figures();
    if (fast_cpu) retrace();
    RxyRect* r = bay_navld.list;
    GxSurface* sheet = bay_navld.sheet;
    const int16_t h = int16_t((100 - pim_state.life_support) * 23 / 100 + 10);
    ui_draw_sheet_sprite(7, sheet, r, 93, 23, 1, gx_screen, 0);
    gx_blit(sheet, gx_screen, r[11].x1, int16_t(r[11].y1 + h), r[11].x2, r[11].y2, 93, int16_t(23 + h),
            GX_TRANSPARENT);
    const int16_t energies[2] = {pim_state.orbit_energy, pim_state.approach_energy};
    const int16_t bar_x[2] = {2, 76};
    for (int i = 0; i < 2; ++i) {
        const int16_t w = int16_t(energies[i] * 36 / 100);
        ui_draw_sheet_sprite(12, sheet, r, bar_x[i], 5, 1, gx_screen, 0);
        gx_blit(sheet, gx_screen, r[10].x1, r[10].y1, int16_t(r[10].x1 + w), r[10].y2, bar_x[i], 5, GX_TRANSPARENT);
    }
}

void bay_draw_cargo() {
    const int16_t n = clamp(pim_state.hold_count, BAY_HOLD_PLACES);
    for (int16_t i = 0; i < n; ++i)
        ui_draw_sheet_sprite(int16_t(pim_state.hold_items[i] >> 8), bay_navld.sheet, bay_navld.list, bay_hold_x[i],
                             bay_hold_y[i], 0, gx_screen, 0);
    for (int16_t c = 0; c < 2; ++c)
        if (pim_state.crew_items[c] != -1)
            ui_draw_sheet_sprite(bay_crew_sprite[c], bay_navld.sheet, bay_navld.list, bay_crew_x[c], BAY_CREW_Y, 0,
                                 gx_screen, 0);
}

void bay_add_cargo(GxSurface* picture, int16_t code) {
    const int16_t n = clamp(pim_state.hold_count, BAY_HOLD_PLACES);
    if (n == BAY_HOLD_PLACES) return;
    gx_blit(picture, gx_screen, 0, 0, int16_t(picture->width - 1), int16_t(picture->height - 1), bay_hold_x[n],
            bay_hold_y[n], 0);
    pim_state.hold_items[n] = code;
    pim_state.hold_count = int16_t(n + 1);
}

void bay_add_extra(int16_t kind) {
    const int16_t n = clamp(pim_state.crew_count, 2);
    if (n >= 2) return;
    ui_draw_sheet_sprite(bay_crew_sprite[n], bay_navld.sheet, bay_navld.list, bay_crew_x[n], BAY_CREW_Y, 0,
                         gx_screen, 0);
    pim_state.crew_items[n] = kind;
    pim_state.crew_count = int16_t(n + 1);
}

void bay_unload_item(int16_t s) {
    const int16_t n = clamp(pim_state.hold_count, BAY_HOLD_PLACES);
    if (s < 0 || s >= n) return;
    ui_restore_under(int16_t(-BAY_SLOT_HOLD));
    const int16_t code = pim_state.hold_items[s];
    const int16_t kind = int16_t(code >> 8);
    // With no crew place taken there is nothing to free.
    const int16_t crew = clamp(pim_state.crew_count, 2);
    if ((kind == 3 || kind == 4) && crew > 0) {
        pim_state.crew_items[crew - 1] = -1;
        pim_state.crew_count = int16_t(crew - 1);
    }
    bay_apply_costs(bay_load_value(code), 0);
    pim_state.hold_items[s] = pim_state.hold_items[n - 1];
    pim_state.hold_count = int16_t(n - 1);
    bay_draw_gauges();
    bay_draw_cargo();
}

GxSurface* bay_cut_picture(int16_t n) {
    const RxyRect r = bay_navld.list[n];
    GxSurface* s = gx_create_surface(lib_config.display_type, int16_t(r.x2 - r.x1 + 1), int16_t(r.y2 - r.y1 + 1),
                                     GX_WITH_MASK);
    gx_clear(s);
    gx_blit(bay_navld.sheet, s, r.x1, r.y1, r.x2, r.y2, 0, 0, 0);
    return s;
}

void bay_unpack_background(GxSurface* surface) {
    static const char kName[] = "BACKFI.CCC";
    uint8_t* file = file_load(kName);
    const int32_t size = file_size(kName);
    // The header, then the packed block's unpacked size, then the stream;
    // whatever the size says, no more than the picture comes out.
    LzssResult res{0, 0};
    if (file && size > int32_t(kHeaderSize + 4)) {
        uint8_t* ring = static_cast<uint8_t*>(mem_alloc(LZSS_RING_ALLOC));
        LzssRing r{ring, 0};
        lzss_preset(&r, LzssVariant::standard, LzssPreset::whole_ring);
        res = lzss_decode(file + kHeaderSize + 4, size_t(size) - kHeaderSize - 4, surface->pixels, kPictureSize,
                          LzssVariant::standard, &r);
        mem_free(ring);
    }
    if (file) mem_free(file);
    if (res.produced != kPictureSize) System_Err(-1, "%s", kName);
}

void bay_loading_banner() {
    constexpr int16_t kTop = 93, kRows = 14, kWidth = 198, kMeet = 61;
    const int16_t type = lib_config.display_type;
    GxSurface* a = gx_create_surface(type, 320, kRows, 0);
    GxSurface* b = gx_create_surface(type, 320, kRows, 0);
    GxSurface* banner = gx_create_surface(type, kWidth, kRows, 0);
    gx_blit(gx_screen, a, 0, kTop, 319, int16_t(kTop + kRows - 1), 0, 0, 0);
    gx_blit(gx_screen, b, 0, kTop, 319, int16_t(kTop + kRows - 1), 0, 0, 0);
    gx_fill_rect(banner, 0, 0, int16_t(kWidth - 1), int16_t(kRows - 1), 15);
    gx_fill_rect(banner, 1, 1, int16_t(kWidth - 2), int16_t(kRows - 2), 0);
    gx_draw_text("Please Wait...Loading...", 3, 3, 1, 0, 0, banner, panel_font);
    const int16_t step = fast_cpu ? 2 : 8;
    for (int16_t p = -kWidth; p < kMeet; p = int16_t(p + step)) {
        gx_blit(b, a, 0, 0, 319, int16_t(kRows - 1), 0, 0, 0);
        // Even rows come in from the left, odd ones from the right; each
        // row is cut to the band.
        for (int16_t r = 0; r < kRows; ++r) {
            const int16_t x = (r & 1) ? int16_t(122 - p) : p;
            const int16_t from = x < 0 ? int16_t(-x) : 0;
            const int16_t to = x + kWidth > 320 ? int16_t(320 - x - 1) : int16_t(kWidth - 1);
            if (from > to) continue;
            gx_blit(banner, a, from, r, to, r, int16_t(x + from), r, 0);
        }
        retrace();
        gx_blit(a, gx_screen, 0, 0, 319, int16_t(kRows - 1), 0, kTop, 0);
    }
    gx_blit(banner, gx_screen, 0, 0, int16_t(kWidth - 1), int16_t(kRows - 1), kMeet, kTop, 0);
    gx_free_surface(banner);
    gx_free_surface(b);
    gx_free_surface(a);
}
