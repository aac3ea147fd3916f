/*
 * Runs the screen on which items go into the hold and the three energies are set. bay_screen works
 * the two figures out afresh from pim_state, readies the save-under slots and pictures, then sends
 * each click to bay_catalogue or bay_item_dialog. Both of those change the figures through
 * bay_apply_costs, which tests a change before it touches anything and then animates it. Drawing
 * over the hold and the figure strip relies on slots BAY_SLOT_HOLD and BAY_SLOT_FIGURES holding
 * the bare background, so bay_screen must set them up before the other drawing methods run. A
 * nonzero hub_start_mode makes the screen open straight into a catalogue without a fade.
 */
#include "orv/hub/bay.h"

#include "chunk/lzss.h"
#include "orv/hub/hub.h"
#include "orv/play/computer.h"
#include "orv/play/play.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/ui.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "orv/station/text.h"
#include "pc/core/clock.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

int16_t bay_last_entry[BAY_CATALOGUES] = {};
SpriteSet bay_navld{};
// Null except while bay_screen runs; frame_origin and open_frame both accept null, giving origin
// 0,0 and no frame picture.
DecScene* bay_frame = nullptr;
SpriteSet bay_pressed{}, bay_buttons{}, bay_station{};

namespace {

// Both figures must stay inside the strip that bay_screen saves under BAY_SLOT_FIGURES (0,187 to
// 115,199), since restoring that slot is what erases them.
constexpr int16_t kFigureY = 187, kFigureAX = 72, kFigureBX = 0;
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kPictureSize = 320u * 200u;

// A saved game is outside input: its counts index fixed arrays only
// within their bounds.
int16_t clamp(int16_t n, int16_t top) { return n < 0 ? 0 : n > top ? top : n; }

// The digits are drawn transparent, so the strip has to be restored first or the new figures mix
// with the old ones. launch_cost is kept at a tenth of what is shown: -150 prints as -01500, the
// sign counting as one of the six places.
void print_figures() {
    bay_print_figure(10 * pim_state.launch_cost, 6, kFigureBX, kFigureY, 15);
    bay_print_figure(pim_state.load_total, 5, kFigureAX, kFigureY, 15);
}

void retrace() { gx_wait_retrace(lib_config.display_type); }

void beep(int16_t f) {
    if (beep_enabled) snd_beep(f);
}

constexpr int16_t kSlotFrame = 8, kSlotText = 31, kSlotButton = 7, kSlotItemButton = 17;
constexpr int16_t kFrameW = 200, kFrameH = 183;

// The dialogs' origin: the first part of the frame scene's first object;
// the information panel draws from it too.
void frame_origin(int16_t* x0, int16_t* y0) {
    *x0 = *y0 = 0;
    DecScene* scene = bay_frame;
    if (scene && scene->count > 0) {
        const uint8_t* head = scene->objects[0];
        uint16_t parts = 0;
        // Copied bytewise because the object is reached through a byte pointer, which promises no
        // alignment for a 16-bit read.
        memcpy(&parts, head + offsetof(DecObject, parts), 2);
        // The first part follows the object's header directly; it must end inside the scene's data
        // before its x and y are read, otherwise the origin stays 0,0.
        if (parts > 0 && head + DEC_OBJECT + DEC_PART <= scene->data + scene->size) {
            memcpy(x0, head + DEC_OBJECT + offsetof(DecPart, x), 2);
            memcpy(y0, head + DEC_OBJECT + offsetof(DecPart, y), 2);
        }
    }
    panel_x = *x0;
    panel_y = *y0;
}

// The frame saved under slot 8 and drawn, the text area saved under slot
// 31, the text window set inside it.
void open_frame(int16_t x0, int16_t y0) {
    // Saved before the frame is drawn, so that closing brings back what was underneath; the slot
    // is filled even when there is no frame scene to draw.
    ui_save_under(kSlotFrame, x0, y0, int16_t(x0 + kFrameW), int16_t(y0 + kFrameH));
    if (bay_frame) dec_draw(0, bay_frame, gx_screen);
}

void open_text_area(int16_t x0, int16_t y0) {
    // Call after open_frame and after any drawing that belongs behind the text: the slot then
    // holds the empty text area, and restoring it clears the text only. The text window lies 4
    // pixels inside the saved area on each side.
    ui_save_under(kSlotText, int16_t(x0 + 9), int16_t(y0 + 17), int16_t(x0 + 191), int16_t(y0 + 111));
    txt_set_window(gx_screen, panel_font, small_font, int16_t(x0 + 13), int16_t(y0 + 21), int16_t(x0 + 187),
                   int16_t(y0 + 107));
}

void draw_button(int16_t n, int16_t x, int16_t y) {
    ui_draw_sheet_sprite(n, bay_buttons.sheet, bay_buttons.list, x, y, 0, gx_screen, 0);
}

// A pressed button shown while held, then put back.
void press(int16_t sprite, int16_t x, int16_t y, int16_t slot) {
    // The sprite is drawn with a save-under slot so that the restore below can take it off again.
    // Waiting for the release in between makes one press count once.
    ui_draw_sheet_sprite(sprite, bay_pressed.sheet, bay_pressed.list, x, y, 1, gx_screen, slot);
    beep(1000);
    mou_wait_release();
    ui_restore_under(slot);
    beep(100);
}

// For the paging arrows, which have no pressed picture. Without the wait a held button would page
// again on the next pass of the caller's loop.
void click_beeps() {
    beep(1000);
    mou_wait_release();
    beep(100);
}

// Until a button is down, with the picture as the pointer; the pointer is
// taken down after.
void wait_click(GxSurface* pointer) {
    mou_set_cursor(pointer, 4, 1);
    for (;;) {
        mou_update_cursor();
        orb_poll_pause_keys(2);
        // This tests the button's state, not a fresh click, so callers wait for the release before
        // coming back here.
        if (mou_buttons) break;
        pc::idle();
    }
    // Once the pointer is down its surface is no longer in use, which lets callers free a carried
    // picture right after this returns.
    mou_free_cursor();
}

// The pointer's tip relative to the origin inside a rectangle.
bool tip_in(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    // The 4 and 1 are the same offsets that wait_click gives to mou_set_cursor; change them
    // together.
    return ui_point_in_rect(int16_t(mou_x + 4 - x0), int16_t(mou_y + 1 - y0), x1, y1, x2, y2) != 0;
}

bool in_rect(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return mou_in_rect(int16_t(x0 + x1), int16_t(y0 + y1), int16_t(x0 + x2), int16_t(y0 + y2)) != 0;
}

// The energies panel's buttons: a rectangle from the origin, the energy,
// the change of the figures for a step up.
struct EnergyButton {
    int16_t x1, y1, x2, y2;
    // A pointer to member lets one loop in bay_catalogue serve all three energies.
    int16_t PimState::*energy;
    int16_t load;  // a point's load
    bool up;
};
// Left buttons lower an energy, right ones raise it. Neighbouring rows share a y value (59, 69);
// the loop stops at its first match, so a click there cannot change two energies.
constexpr EnergyButton kEnergyButtons[6] = {
    {16, 49, 36, 59, &PimState::orbit_energy, BAY_ORBIT_LOAD, false},
    {164, 49, 184, 59, &PimState::orbit_energy, BAY_ORBIT_LOAD, true},
    {16, 59, 36, 69, &PimState::approach_energy, BAY_APPROACH_LOAD, false},
    {164, 59, 184, 69, &PimState::approach_energy, BAY_APPROACH_LOAD, true},
    {16, 69, 36, 79, &PimState::life_support, BAY_LIFE_LOAD, false},
    {164, 69, 184, 79, &PimState::life_support, BAY_LIFE_LOAD, true},
};

// The frame rectangle painted again from BACKFI.CCC.
void repaint_from_background(int16_t x0, int16_t y0) {
    // For a dialog opened by hub_start_mode: bay_screen did not put the bay's picture on the
    // screen then, so the pixels saved under the frame are not the ones to show after closing.
    GxSurface* picture = gx_create_surface(lib_config.display_type, 320, 200, 0);
    bay_unpack_background(picture);
    gx_blit(picture, gx_screen, x0, y0, int16_t(x0 + kFrameW), int16_t(y0 + kFrameH), x0, y0, 0);
    gx_free_surface(picture);
}

}  // namespace

int32_t bay_load_value(int16_t code) {
    // The low byte is 0 to 255, so the cases below need only an upper bound. Code 515 is 2 * 256 +
    // 3: kind 2, entry 3. A negative code such as -1 gives a negative kind and so falls to 0.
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
    // An unknown kind counts as one entry, which keeps the remainder below from dividing by zero;
    // kind 0 is shut out because its count is 0.
    const int16_t n = kind > 0 && kind < BAY_CATALOGUES ? bay_entry_count[kind] : 1;
    // The remainder keeps the sign of e, hence the correction after it: with 32 entries, -1 gives
    // -1 and then 31, while 32 gives 0.
    const int16_t m = int16_t(e % n);
    return m < 0 ? int16_t(m + n) : m;
}

uint8_t bay_entry_available(int16_t kind, int16_t e) {
    // No search for duplicates here, so the same station module can be loaded several times. The
    // entry is not checked either; bay_catalogue passes wrapped ones.
    if (kind == 1 || kind == 5) return 1;
    // Must come before the year and month arrays are indexed with e.
    if (kind < 2 || kind > 4 || e < 0 || e >= bay_entry_count[kind]) return 0;
    const PimState& s = pim_state;
    if (kind == 2) {
        if (s.launch_year[e] < s.year || (s.launch_year[e] == s.year && s.launch_month[e] < s.month)) return 0;
        // Whole months across the year's end: from month 11, month 3 of the next year is 12 + 3 -
        // 11 = 4 and still passes, month 4 gives 5 and does not.
        if ((s.launch_year[e] - s.year) * 12 + s.launch_month[e] - s.month > 4) return 0;
    }
    // The same packing that bay_catalogue stores in the hold, so a plain comparison finds the item
    // in each of the three lists.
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
    // A quarter of 1 to 3 is 0 in integer division, so without this case the caller's loop would
    // never end.
    if (p > -4 && p < 4) {
        *pending = 0;
        return value - p;
    }
    // Division rounds toward zero, so negative amounts work alike. A pending 30 goes 7, 5, 4, 3,
    // 2, 2, 1, 1, 1, 1 and then the last 3 at once; value moves by exactly what pending loses, so
    // no rounding error builds up.
    const int32_t q = p / 4;
    *pending = p - q;
    return value - q;
}

// A positive dA lightens the load and a negative one adds to it; a positive dB is a further
// charge, as launch_cost is negative. All the tests come before the first change, so a refusal
// leaves both figures as they were.
uint8_t bay_apply_costs(int32_t dA, int32_t dB) {
    // Exactly 7000 still passes: from 6900, a dA of -100 is accepted and -150, giving 7050, is
    // refused.
    if (pim_state.load_total - dA > BAY_LOAD_LIMIT) {
        if (beep_enabled) snd_beep(500);
        // The same digits are drawn over themselves in two colours, so nothing needs restoring
        // between them, and the last pass leaves the normal colour.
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
    // Both amounts are paid off side by side; the one that reaches zero first simply stands still.
    // The figures are printed before each step, so the final values appear only with
    // bay_draw_gauges after the loop.
    do {
        if (fast_cpu) retrace();
        // A negated slot number is used wherever the saved picture is needed again later; the
        // plain number appears when the slot is finished with.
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
    // The width is a minimum, not a limit: a longer value still prints in full, and the buffer has
    // room for it.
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
    // The rows left empty at the top, from 10 when full to 33 at zero: life support 50 gives 50 *
    // 23 / 100 = 11, plus 10, so 21.
    const int16_t h = int16_t((100 - pim_state.life_support) * 23 / 100 + 10);
    // The whole gauge is drawn first to wipe the old level, because the filled part is laid over
    // it transparently and would not erase a higher one.
    ui_draw_sheet_sprite(7, sheet, r, 93, 23, 1, gx_screen, 0);
    // Source and target move down by the same h, so the filled picture stays lined up with the
    // gauge beneath and is merely cut at the top.
    gx_blit(sheet, gx_screen, r[11].x1, int16_t(r[11].y1 + h), r[11].x2, r[11].y2, 93, int16_t(23 + h),
            GX_TRANSPARENT);
    const int16_t energies[2] = {pim_state.orbit_energy, pim_state.approach_energy};
    const int16_t bar_x[2] = {2, 76};
    for (int i = 0; i < 2; ++i) {
        // Full energy is 36 pixels to the right of the first column and 50 is 18. Blit corners are
        // inclusive, so zero still copies one column.
        const int16_t w = int16_t(energies[i] * 36 / 100);
        ui_draw_sheet_sprite(12, sheet, r, bar_x[i], 5, 1, gx_screen, 0);
        gx_blit(sheet, gx_screen, r[10].x1, r[10].y1, int16_t(r[10].x1 + w), r[10].y2, bar_x[i], 5, GX_TRANSPARENT);
    }
}

// This only adds pictures and erases none, so after an item has gone the hold's slot must be
// restored first. The kind in an item's high byte doubles as its sprite number.
void bay_draw_cargo() {
    const int16_t n = clamp(pim_state.hold_count, BAY_HOLD_PLACES);
    for (int16_t i = 0; i < n; ++i)
        ui_draw_sheet_sprite(int16_t(pim_state.hold_items[i] >> 8), bay_navld.sheet, bay_navld.list, bay_hold_x[i],
                             bay_hold_y[i], 0, gx_screen, 0);
    // A place is judged by its own entry, where -1 means free, rather than by crew_count;
    // bay_add_extra and bay_unload_item keep the two in step.
    for (int16_t c = 0; c < 2; ++c)
        if (pim_state.crew_items[c] != -1)
            ui_draw_sheet_sprite(bay_crew_sprite[c], bay_navld.sheet, bay_navld.list, bay_crew_x[c], BAY_CREW_Y, 0,
                                 gx_screen, 0);
}

// A full hold is ignored without a word, so callers check for room before they charge the load.
// The picture goes to the screen only, not into the hold's slot, which must keep the bare
// background.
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
    // Only the kind is stored, so a crew place is not tied to a particular item; unloading can
    // therefore free the last place whichever item leaves.
    pim_state.crew_items[n] = kind;
    pim_state.crew_count = int16_t(n + 1);
}

void bay_unload_item(int16_t s) {
    const int16_t n = clamp(pim_state.hold_count, BAY_HOLD_PLACES);
    if (s < 0 || s >= n) return;
    // The slot spans both the hold places and the crew places, so this wipes all their pictures;
    // bay_draw_cargo at the end puts back those that remain.
    ui_restore_under(int16_t(-BAY_SLOT_HOLD));
    const int16_t code = pim_state.hold_items[s];
    const int16_t kind = int16_t(code >> 8);
    // With no crew place taken there is nothing to free.
    const int16_t crew = clamp(pim_state.crew_count, 2);
    if ((kind == 3 || kind == 4) && crew > 0) {
        pim_state.crew_items[crew - 1] = -1;
        pim_state.crew_count = int16_t(crew - 1);
    }
    // A positive dA takes the item's load off the figure; launch_cost is untouched.
    bay_apply_costs(bay_load_value(code), 0);
    // Closes the gap without shifting: with five items, removing place 1 moves the item of place 4
    // there. For the last place this copies the item onto itself. The order of the hold is not
    // kept.
    pim_state.hold_items[s] = pim_state.hold_items[n - 1];
    pim_state.hold_count = int16_t(n - 1);
    bay_draw_gauges();
    bay_draw_cargo();
}

GxSurface* bay_cut_picture(int16_t n) {
    const RxyRect r = bay_navld.list[n];
    // Rectangle corners are inclusive, hence the extra 1 in width and height.
    GxSurface* s = gx_create_surface(lib_config.display_type, int16_t(r.x2 - r.x1 + 1), int16_t(r.y2 - r.y1 + 1),
                                     GX_WITH_MASK);
    gx_clear(s);
    gx_blit(bay_navld.sheet, s, r.x1, r.y1, r.x2, r.y2, 0, 0, 0);
    return s;
}

void bay_unpack_background(GxSurface* surface) {
    static const char kName[] = "BACKFI.CCC";
    uint8_t* file = file_load(kName);
    // The size is a global set by the load, so it is read before another load can replace it. A
    // missing file counts as size 0 and ends in the fatal error below.
    const int32_t size = file ? file_loaded_size : 0;
    // The header, then the packed block's unpacked size, then the stream;
    // whatever the size says, no more than the picture comes out.
    LzssResult res{0, 0};
    if (file && size > int32_t(kHeaderSize + 4)) {
        uint8_t* ring = static_cast<uint8_t*>(mem_alloc(LZSS_RING_ALLOC));
        LzssRing r{ring, 0};
        // Early matches in the stream may refer to ring positions not yet written, so the ring
        // needs its starting contents before decoding.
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
    // Two copies of the band: b stays as the clean background, a is where each step is put
    // together before it goes to the screen in one blit.
    gx_blit(gx_screen, a, 0, kTop, 319, int16_t(kTop + kRows - 1), 0, 0, 0);
    gx_blit(gx_screen, b, 0, kTop, 319, int16_t(kTop + kRows - 1), 0, 0, 0);
    gx_fill_rect(banner, 0, 0, int16_t(kWidth - 1), int16_t(kRows - 1), 15);
    gx_fill_rect(banner, 1, 1, int16_t(kWidth - 2), int16_t(kRows - 2), 0);
    gx_draw_text("Please Wait...Loading...", 3, 3, 1, 0, 0, banner, panel_font);
    const int16_t step = fast_cpu ? 2 : 8;
    // The even rows start at -198, just off the left edge, and the odd ones at 122 + 198 = 320,
    // just off the right. The loop stops short of 61, at 60 with steps of 2 and 58 with steps of
    // 8; the blit after it sets both halves at 61.
    for (int16_t p = -kWidth; p < kMeet; p = int16_t(p + step)) {
        gx_blit(b, a, 0, 0, 319, int16_t(kRows - 1), 0, 0, 0);
        // Even rows come in from the left, odd ones from the right; each
        // row is cut to the band.
        for (int16_t r = 0; r < kRows; ++r) {
            // 122 is twice kMeet, so the two halves stand at the same x when p is 61.
            const int16_t x = (r & 1) ? int16_t(122 - p) : p;
            const int16_t from = x < 0 ? int16_t(-x) : 0;
            const int16_t to = x + kWidth > 320 ? int16_t(320 - x - 1) : int16_t(kWidth - 1);
            // At the first step a row lies wholly outside the band, leaving nothing to copy: an
            // even row has from 198 and to 197.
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

int16_t bay_catalogue(int16_t kind) {
    if (kind < 1 || kind >= BAY_CATALOGUES) return -1;
    // Remembered here because hub_start_mode is cleared below, while closing still has to know how
    // the dialog was opened.
    const bool synth = hub_start_mode != 0;
    if (kind == 1) hub_start_mode = 0;
    int16_t x0, y0;
    frame_origin(&x0, &y0);
    open_frame(x0, y0);
    int16_t e = bay_wrap_entry(kind, bay_last_entry[kind]);
    const bool film = kind == 1 || kind == 2 || kind == 5;
    if (film) draw_button(0, int16_t(x0 + 9), int16_t(y0 + 114));
    mou_set_pos(154, 173);
    // The energies panel has nothing to take, so it gets another sprite in place of the take
    // button.
    draw_button(kind == 1 ? 4 : 1, int16_t(x0 + 7), int16_t(y0 + 136));
    draw_button(3, int16_t(x0 + 7), int16_t(y0 + 160));
    draw_button(4, int16_t(x0 + 7), int16_t(y0 + 148));
    if (kind == 5) {
        constexpr int16_t kDrawing[5][3] = {{0, 16, 19}, {4, 16, 67}, {1, 160, 19}, {3, 168, 61}, {2, 168, 93}};
        for (const auto& d : kDrawing)
            ui_draw_sheet_sprite(d[0], bay_station.sheet, bay_station.list, int16_t(x0 + d[1]), int16_t(y0 + d[2]), 1,
                                 gx_screen, 0);
    }
    // Comes after the station drawing so that the drawing is part of what the slot restores when
    // the text is cleared.
    open_text_area(x0, y0);

    int16_t carried = 0, taken = -1, direction = 1;
    GxSurface* picture = nullptr;
    // The requested entry replaces the remembered one. For kind 1 the mode is already cleared, so
    // hub_synth_item is not used there.
    if (synth && hub_start_mode) e = bay_wrap_entry(kind, hub_synth_item);
    // Without this the loop in bay_screen would open the same catalogue again as soon as it
    // closed.
    hub_start_mode = 0;
    auto drop_carried = [&] {
        carried = 0;
        if (picture) gx_free_surface(picture);
        picture = nullptr;
    };

    // search asks for the panel to be drawn again, from e onward; shown tells whether e is an
    // entry that can be taken, and guards the film, take and paging buttons.
    bool shown = false, search = true;
    for (;;) {
        if (search) {
            search = false;
            shown = false;
            // More steps than the largest catalogue has entries (32), so each entry is tried at
            // least once before giving up. The search runs in the direction last paged.
            for (int16_t step = 0; step < 101; ++step) {
                if (bay_entry_available(kind, e)) {
                    orb_satellite_text_date(e);
                    cpt_info_panel(e, kind);
                    shown = true;
                    break;
                }
                e = bay_wrap_entry(kind, int16_t(e + direction));
            }
            if (!shown) {
                ui_restore_under(int16_t(-kSlotText));
                const char* text = txt_find_section(0, "NOTFOUND_", 1);
                if (text && *text) txt_draw_formatted(text, 0);
            }
        }
        wait_click(picture ? picture : pointer_sprite);

        if (film && shown && in_rect(x0, y0, 11, 118, 57, 128)) {
            press(25, int16_t(x0 + 9), int16_t(y0 + 116), kSlotButton);
            if (cpt_film_room(mem_largest_free_main())) play_leave_for_play2(kind, pim_state.sat_film[e], e);
            search = true;
            continue;
        }
        if (kind == 1) {
            for (const EnergyButton& b : kEnergyButtons) {
                if (!in_rect(x0, y0, b.x1, b.y1, b.x2, b.y2)) continue;
                int16_t& energy = pim_state.*b.energy;
                // Together with steps of 10, these limits keep an energy that starts within 0 to
                // 100 inside that range.
                const bool allowed = b.up ? energy <= 90 : energy > 9;
                // Raising orbit energy by 10 points gives dA = -150 and dB = 100: the load rises
                // by 150 and launch_cost falls by 100, the same 10 a point that bay_screen uses.
                const int32_t dA = b.up ? -10 * b.load : 10 * b.load, dB = b.up ? 100 : -100;
                if (allowed && bay_apply_costs(dA, dB)) {
                    energy = int16_t(energy + (b.up ? 10 : -10));
                    beep(1000);
                    // Drawn once more because bay_apply_costs drew the gauges while the energy
                    // still had its old value.
                    bay_draw_gauges();
                }
                mou_wait_release();
                break;
            }
        } else if (shown && in_rect(x0, y0, 11, 138, 57, 148)) {
            press(1, int16_t(x0 + 7), int16_t(y0 + 136), kSlotButton);
            // Set on picking up, so the returned entry does not tell whether the item was ever put
            // into the hold.
            taken = e;
            // Frees the picture of an earlier pick before a new one replaces the pointer to it.
            drop_carried();
            carried = kind;
            picture = bay_cut_picture(kind);
        }
        const bool next = tip_in(x0, y0, 82, 137, 108, 146), previous = tip_in(x0, y0, 58, 137, 81, 146);
        if (kind != 1 && shown && (next || previous)) {
            click_beeps();
            // The item's code is built from e when it is put down, so nothing may stay in hand
            // while e changes.
            drop_carried();
            direction = next ? 1 : -1;
            e = bay_wrap_entry(kind, int16_t(e + direction));
            search = true;
        }
        if (carried && mou_in_rect(32, 70, 72, 139)) {
            const int16_t what = carried;
            carried = 0;
            // Room in the hold and in the crew places is tested before bay_apply_costs, as
            // otherwise the load would be charged for an item that finds no place.
            const bool room = pim_state.hold_count < BAY_HOLD_PLACES;
            const bool crew = pim_state.crew_count < 2;
            const int16_t code = int16_t(what * 256 + e);
            switch (what) {
            case 2:
                if (room && bay_apply_costs(-pim_state.sat_price[e], 0)) bay_add_cargo(picture, code);
                break;
            case 3:
            case 4: {
                const int32_t load = what == 3 ? pim_state.rep_price[e] : pim_state.exp_price[e];
                if (room && crew && bay_apply_costs(-load, 0)) {
                    bay_add_cargo(picture, code);
                    bay_add_extra(what);
                    if (what == 4) pim_state.exp_reward[e] = pim_state.exp_row2[e];
                }
                break;
            }
            case 5:
                if (room && bay_apply_costs(-bay_module_load[e], 0)) bay_add_cargo(picture, code);
                break;
            default: break;
            }
            // The carried item is let go whether it was loaded or refused; bay_add_cargo has
            // already copied the picture to the screen by now.
            drop_carried();
            // An item of kind 2, 3 or 4 just loaded is no longer available, so the search moves on
            // to the next one; a module stays on show.
            search = true;
        }
        if (in_rect(x0, y0, 10, 161, 58, 171)) {
            press(3, int16_t(x0 + 8), int16_t(y0 + 160), kSlotButton);
            break;
        }
    }
    drop_carried();
    // The text area was saved last, from inside the frame, so it goes back first.
    ui_restore_under(kSlotText);
    if (synth) {
        ui_drop_save_slot(kSlotFrame);
        repaint_from_background(x0, y0);
    } else {
        ui_restore_under(kSlotFrame);
    }
    bay_last_entry[kind] = e;
    mou_set_pos(160, 40);
    // If the last search found nothing, the result is -1 even when an entry was taken earlier.
    return shown ? taken : int16_t(-1);
}

void bay_item_dialog(int16_t s) {
    // The count can be kept for the whole dialog because unloading waits until the dialog has
    // closed.
    const int16_t n = clamp(pim_state.hold_count, BAY_HOLD_PLACES);
    if (s < 0 || s >= n) return;
    int16_t x0, y0;
    frame_origin(&x0, &y0);
    open_frame(x0, y0);
    draw_button(2, int16_t(x0 + 7), int16_t(y0 + 148));
    draw_button(3, int16_t(x0 + 7), int16_t(y0 + 160));
    draw_button(4, int16_t(x0 + 7), int16_t(y0 + 136));
    open_text_area(x0, y0);
    mou_set_pos(154, 161);
    bool unload = false;
    for (;;) {
        const int16_t code = pim_state.hold_items[s];
        const int16_t kind = int16_t(code >> 8);
        cpt_info_panel(int16_t(code & 0xFF), kind);
        // A code of any other kind falls back to picture 2, so the rectangle list is not indexed
        // with an unknown number.
        GxSurface* picture = bay_cut_picture(kind >= 2 && kind <= 5 ? kind : 2);
        wait_click(picture);
        gx_free_surface(picture);
        if (in_rect(x0, y0, 9, 149, 57, 159)) {
            press(2, int16_t(x0 + 8), int16_t(y0 + 148), kSlotItemButton);
            unload = true;
            break;
        }
        if (tip_in(x0, y0, 82, 137, 94, 146)) {
            click_beeps();
            // Paging wraps at both ends: with three items, place 2 leads to 0 and, going back, 0
            // leads to 2.
            s = int16_t(s + 1 >= n ? 0 : s + 1);
        } else if (tip_in(x0, y0, 69, 137, 81, 146)) {
            click_beeps();
            s = int16_t(s - 1 < 0 ? n - 1 : s - 1);
        } else if (in_rect(x0, y0, 10, 161, 58, 171)) {
            press(3, int16_t(x0 + 8), int16_t(y0 + 160), kSlotItemButton);
            break;
        }
    }
    ui_restore_under(kSlotText);
    ui_restore_under(kSlotFrame);
    // Last, because it redraws the hold and the figures; done before the restores, older saved
    // pixels could be put back over them.
    if (unload) bay_unload_item(s);
}

int32_t bay_screen() {
    PimState& st = pim_state;
    txt_set_colour_map(1, 1);
    txt_set_colour_map(2, 2);
    txt_set_colour_map(3, 3);
    // Both figures are rebuilt from the energies and the hold rather than carried over. Life
    // support 50, orbit 40 and approach 60 give 450 + 600 + 300 = 1350, plus the items, and a
    // launch_cost of -1500.
    st.load_total = BAY_LIFE_LOAD * st.life_support + BAY_ORBIT_LOAD * st.orbit_energy +
                    BAY_APPROACH_LOAD * st.approach_energy;
    const int16_t held = clamp(st.hold_count, BAY_HOLD_PLACES);
    for (int16_t i = 0; i < held; ++i) st.load_total += bay_load_value(st.hold_items[i]);
    st.launch_cost = -10 * (int32_t(st.life_support) + st.orbit_energy + st.approach_energy);

    spr_load_set("NAVLD", &bay_navld.list, &bay_navld.sheet);
    if (!hub_start_mode) gx_fade_to(nullptr, 0, 0);
    // These calls fix the corners and create the slots' pictures; the pixels they catch are
    // replaced from the background just below.
    ui_save_under(BAY_SLOT_HOLD, 29, 40, 76, 142);
    ui_save_under(BAY_SLOT_FIGURES, 0, 187, 115, 199);
    {
        GxSurface* picture = gx_create_surface(lib_config.display_type, 320, 200, 0);
        GxSurface* screen = gx_screen;
        gx_screen = picture;
        bay_unpack_background(picture);
        // What the slots put back is the bay's picture, not what was there.
        for (int16_t n : {BAY_SLOT_HOLD, BAY_SLOT_FIGURES}) {
            const SaveUnderSlot& slot = ui_save_slots[n];
            gx_blit(picture, slot.picture, slot.x0, slot.y0, slot.x1, slot.y1, 0, 0, 0);
        }
        if (!hub_start_mode) gx_blit(picture, screen, 0, 0, 319, 199, 0, 0, 0);
        // gx_screen must point to the real screen again before the temporary picture is freed.
        gx_screen = screen;
        gx_free_surface(picture);
    }
    memcpy(play_palette->rgb, pack_load_palette("CPTCHX.PAL"), 768);
    bay_draw_cargo();
    if (!hub_start_mode) gx_fade_to(play_palette, 0, 0);
    bay_draw_gauges();

    bay_frame = dec_load("CPTCHX.DEC");
    spr_load_set("CPTCHX", &bay_pressed.list, &bay_pressed.sheet);
    spr_load_set("CPTCHXAC", &bay_buttons.list, &bay_buttons.sheet);
    spr_load_set("STAT1", &bay_station.list, &bay_station.sheet);
    // The information panel draws with the caller's sets.
    cpt_rects = bay_pressed.list;
    cpt_sheet = bay_pressed.sheet;
    cpt_station_rects = bay_station.list;
    cpt_station_sheet = bay_station.sheet;
    mus_play("REMPLI");

    for (bool leave = false; !leave;) {
        // A request waiting from outside is served before any click. bay_catalogue clears
        // hub_start_mode, so the next pass goes on to the normal loop.
        if (hub_start_mode && (hub_synth_kind == 1 || hub_synth_kind == 2 || hub_synth_kind == 5)) {
            bay_catalogue(hub_synth_kind);
            continue;
        }
        wait_click(pointer_sprite);
        beep(1000);
        mou_wait_release();
        // Read after the release, so the place where the button is let go decides, and one
        // position serves all the tests below.
        const int16_t x = mou_x, y = mou_y;
        auto hit = [&](int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
            return ui_point_in_rect(x, y, x1, y1, x2, y2) != 0;
        };
        if (hit(278, 183, 315, 196)) leave = true;
        bool opened = false;
        // The order matters because area 2 overlaps others: point 290,70 lies in both 3 and 2 and
        // goes to 3. Kind 2 comes last and gets only what the rest leave.
        for (int16_t kind : {1, 4, 3, 5, 2}) {
            const BayRect& a = bay_catalogue_area[kind];
            if (!opened && hit(a.x1, a.y1, a.x2, a.y2)) {
                bay_catalogue(kind);
                opened = true;
            }
        }
        if (opened) continue;
        int16_t place = -1;
        for (int16_t i = 0; i < BAY_HOLD_PLACES; ++i)
            if (hit(bay_hold_x[i], bay_hold_y[i], int16_t(bay_hold_x[i] + 15), int16_t(bay_hold_y[i] + 15))) place = i;
        if (place >= 0) {
            beep(5000);
            beep(1000);
            beep(7000);
            // An empty place gives the beeps but no dialog.
            if (place < clamp(st.hold_count, BAY_HOLD_PLACES)) bay_item_dialog(place);
        }
    }
    // The screen goes dark before the pictures are released and the slots put back.
    gx_fade_to(nullptr, 0, 0);
    dec_free(bay_frame);
    bay_frame = nullptr;
    spr_release_set(bay_pressed.list, bay_pressed.sheet);
    spr_release_set(bay_station.list, bay_station.sheet);
    spr_release_set(bay_buttons.list, bay_buttons.sheet);
    spr_release_set(bay_navld.list, bay_navld.sheet);
    // Emptied so that no pointer to a released set is left behind for the next visit.
    bay_pressed = bay_station = bay_buttons = bay_navld = {};
    cpt_rects = nullptr;
    cpt_sheet = nullptr;
    cpt_station_rects = nullptr;
    cpt_station_sheet = nullptr;
    ui_restore_under(BAY_SLOT_FIGURES);
    ui_restore_under(BAY_SLOT_HOLD);
    return st.launch_cost;
}
