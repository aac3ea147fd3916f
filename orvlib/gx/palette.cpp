/*
 * Writes colours to the display adapter's ports and mirrors them in the gx_current tables, from
 * which fades work out their next step. A fade first gets its targets from gx_fade_to, then
 * gx_fade_step moves each component by one until it reports arrival. The blinds and iris
 * transitions ask gx_fade_to for targets alone and take the steps between their own copies, so one
 * loop both draws and fades. The pack setting decides whether 256 or 16 entries take part, and
 * below 256 colours a palette is applied at once.
 */
#include "orvlib/gx/palette.h"

#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/bus.h"
#include "pc/core/cpu.h"
#include "pc/core/memory.h"

#include <cstring>

PaletteDesc* gx_palette = nullptr;
PaletteDesc* gx_default_palette = nullptr;
void (*gx_set_palette16_hook)(PaletteDesc*) = gx_set_palette16;

uint8_t gx_current_r[256], gx_current_g[256], gx_current_b[256];
uint8_t gx_target256_r[256], gx_target256_g[256], gx_target256_b[256];
uint8_t gx_target16_r[16], gx_target16_g[16], gx_target16_b[16];
int16_t gx_blinds_counter = 0, gx_iris_counter = 0, gx_crossfade_counter = 0;
uint8_t gx_screen_redirected = 0;

// The standard 16 colours of the EGA and VGA: levels 0, 21, 42, 63, with
// colour 6 brown rather than dark yellow; the other 240 entries black.
uint8_t gx_default_rgb[256 * 3] = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63,
};
// The CGA's four colours for the sixteen (colour mod 4), then its palette
// number and background: nothing is drawn on a CGA, only the shape counts.
uint16_t gx_default_cga[18] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 1, 0};
uint16_t gx_default_ega[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

namespace {

constexpr uint16_t kDacIndex = 0x3C8, kDacData = 0x3C9, kAttr = 0x3C0, kStatus = 0x3DA,
                   kMonoStatus = 0x3BA, kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;

bool pack_on() { return lib_config.pack_on != 0; }
bool fast() { return lib_config.speed_class == 1; }
int16_t adapter() { return lib_config.display_type; }
bool cga_or_hercules() { return adapter() == 5 || adapter() == 7; }

// The DAC takes the index once, then red, green and blue in that order; the third data write
// completes the entry.
void dac_write(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    pc::outb(kDacIndex, index);
    pc::outb(kDacData, r);
    pc::outb(kDacData, g);
    pc::outb(kDacData, b);
}

// Moves by one at most and stays put on equality, so a fade cannot overshoot or swing about its
// target.
uint8_t step_towards(uint8_t v, uint8_t target) {
    if (v > target) return uint8_t(v - 1);
    if (v < target) return uint8_t(v + 1);
    return v;
}

// The CGA and Hercules palette entry: nothing is shown on those adapters.
void cga_palette_entry(uint8_t, uint16_t) {}

// The EGA table has 16 words while callers may run over 256 entries, so a higher index, like a
// missing table, gives 0.
uint16_t ega_of(const PaletteDesc* p, int i) { return p->ega_table && i < 16 ? p->ega_table[i] : 0; }

// The CGA and Hercules screen drawn unseen: copied to the second work
// surface, cleared, and the descriptor pointed at the copy.
void redirect_screen() {
    GxSurface* work = gx_work_surfaces[1];
    // The flag keeps a second fade to black from copying the already cleared screen over the saved
    // picture.
    if (gx_screen_redirected || !gx_screen || !work) return;
    // The order matters: the picture is saved before the clear, and the clear reaches the real
    // screen only while the descriptor still points there.
    gx_blit(gx_screen, work, 0, 0, 319, 199, 0, 0, 0);
    gx_clear(gx_screen);
    gx_screen->pixels = work->pixels;
    gx_screen->type = uint16_t(gx_screen->type | GX_MEMORY_SURFACE);
    gx_screen_redirected = 1;
}

void undo_redirection() {
    GxSurface* work = gx_work_surfaces[1];
    if (!gx_screen_redirected || !gx_screen) return;
    gx_screen_redirected = 0;
    // The descriptor goes back to display memory at B8000 before the blit, so that what was drawn
    // unseen lands on the real screen.
    gx_screen->pixels = pc::mem_at(0xB8000u);
    gx_screen->type = uint16_t(gx_screen->type & ~GX_MEMORY_SURFACE);
    if (work) gx_blit(work, gx_screen, 0, 0, 319, 199, 0, 0, 0);
}

// One copy of a transition, counted: once the counter has reached the
// interval it starts again and the fade takes its next step.
void count_copy(int16_t& counter, int16_t interval, bool& done) {
    // The test comes before the count, so a step falls on every (interval + 1)th copy: with 3,
    // three copies count up to 3 and the fourth steps. An interval of 0 steps on each copy.
    if (counter >= interval) {
        counter = 0;
        if (!done) done = gx_fade_step(0) != 0;
    } else {
        ++counter;
    }
}

// Sets the targets of a transition's fade; true when there is nothing to
// fade (no palette).
bool start_fade(PaletteDesc* palette) {
    // Mode -1 sets targets without stepping. Below 256 colours the same call applies the palette
    // at once, and the first gx_fade_step then reports done, so callers need no separate case.
    if (!palette) return true;
    gx_fade_to(palette, 1, -1);
    return false;
}

void copy(GxSurface* picture, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t dx, int16_t dy) {
    gx_blit(picture, gx_screen, x1, y1, x2, y2, dx, dy, 0);
}

// One ring of the iris: everything outside the circle of radius r about
// the centre, along the rows and columns the turning point passes. Its
// corners leave the screen; the clipping blit cuts them.
void iris_ring(GxSurface* picture, int16_t r, int16_t& counter, int16_t interval, bool& done) {
    // X and Y are in 1/128 pixel, starting at the circle's rightmost point; the loop covers a
    // quarter turn and mirrors each point into the four quadrants.
    int32_t X = int32_t(r) * 128, Y = 0;
    while ((X >> 7) >= 0) {
        const int16_t a = int16_t(X >> 7), b = int16_t(Y >> 7);
        const int16_t left = int16_t(160 - a), right = int16_t(160 + a);
        const int16_t top = int16_t(100 - b), bottom = int16_t(100 + b);
        copy(picture, 0, top, left, top, 0, top);
        copy(picture, right, top, 319, top, right, top);
        copy(picture, 0, bottom, left, bottom, 0, bottom);
        copy(picture, right, bottom, 319, bottom, right, bottom);
        copy(picture, left, 0, left, top, left, 0);
        copy(picture, left, bottom, left, 199, left, bottom);
        copy(picture, right, 0, right, top, right, 0);
        copy(picture, right, bottom, right, 199, right, bottom);
        // Turns the point by about a quarter radian using shifts alone. For r = 160 the points (a,
        // b) run (160, 0), (160, 40), (150, 80). Both new values must come from the old pair,
        // hence the temporaries.
        const int32_t nx = X - (Y >> 2), ny = Y + (X >> 2);
        X = nx;
        Y = ny;
    }
    count_copy(counter, interval, done);
}

uint8_t* screen_bytes() { return pc::mem_at(0xA0000u); }

}  // namespace

// Only the descriptor is allocated; its three pointers lead to static tables. If the allocation
// fails, both palette pointers stay as they were.
void gx_palette_init() {
    auto* p = static_cast<PaletteDesc*>(mem_alloc_perm(int32_t(sizeof(PaletteDesc))));
    if (!p) return;
    p->rgb = gx_default_rgb;
    p->cga_table = gx_default_cga;
    p->ega_table = gx_default_ega;
    gx_default_palette = p;
    gx_palette = p;
}

void gx_palette_done() {
    // Forgotten once freed: the nested gxclose of a leak would free it twice.
    PaletteDesc* p = gx_default_palette;
    if (!p) return;
    gx_default_palette = nullptr;
    // A palette the program has made current itself is left in place; only a pointer to the block
    // about to be freed is dropped.
    if (gx_palette == p) gx_palette = nullptr;
    mem_free(p);
}

// Updates the mirror first, then writes the entry in the way the adapter type needs. A type
// without a case changes the mirror alone.
void gx_set_palette_entry(int16_t index, uint8_t r, uint8_t g, uint8_t b, int16_t ega_value,
                          int16_t type) {
    const uint8_t i = uint8_t(index);
    gx_current_r[i] = r;
    gx_current_g[i] = g;
    gx_current_b[i] = b;
    if (cga_or_hercules() && index == 2) ega_value = 0;
    // With 256 colours type 13 goes through the DAC, as type 16 does, instead of the attribute
    // controller.
    if (type == 13 && lib_config.colour_count == 256) type = 16;
    switch (type) {
    case 5:
    case 7: cga_palette_entry(i, uint16_t(ega_value)); break;
    case 13:
    case 14: {
        // On this path the mirror's red holds the attribute value, not the red level passed in.
        gx_current_r[i] = uint8_t(ega_value);
        // Colours 0 to 7 pass unchanged and higher values move up by 16: 8 becomes 0x18, 15
        // becomes 0x1F.
        if (ega_value > 7) ega_value = int16_t(ega_value + 0x10);
        // Index and value share one port, told apart by the flip-flop. An interrupt handler
        // touching it between the writes would make a value count as an index, so interrupts stay
        // off for the whole sequence.
        const bool on = pc::save_interrupts();
        pc::cli();
        (void)pc::inb(kStatus);  // the attribute controller's flip-flop to its index
        pc::outb(kAttr, i);
        pc::outb(kAttr, uint8_t(ega_value));
        // Writing an index with bit 5 clear takes the palette away from the display; 0x20 sets the
        // bit again, without which the screen would stay blank.
        pc::outb(kAttr, 0x20);
        pc::restore_interrupts(on);
        break;
    }
    // The upper eight colours sit 8 places higher in the DAC: colour 7 is entry 7, colour 8 is
    // entry 16.
    case 16: dac_write(uint8_t(i > 7 ? i + 8 : i), r, g, b); break;
    // These are the DAC entries that the standard VGA attribute values select: colour 6 is entry
    // 20, and colours 8 to 15 are entries 56 to 63.
    case 18: dac_write(uint8_t(i == 6 ? 0x14 : i > 7 ? i + 0x30 : i), r, g, b); break;
    case 19: dac_write(i, r, g, b); break;
    default: break;
    }
}

void gx_set_palette16(PaletteDesc* palette) {
    if (!palette) return;
    int16_t type = adapter();
    const int16_t configured = type;
    // The changed type only chooses how many entries are written. Each entry still goes out under
    // the configured type, so type 16 with 256 colours keeps its own DAC placing.
    if (lib_config.colour_count == 256 && type != 13 && type != 18) type = 19;
    const uint8_t* rgb = palette->rgb;
    auto rgb_entries = [&](int n) {
        if (!rgb) return;
        for (int i = 0; i < n; ++i)
            gx_set_palette_entry(int16_t(i), rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2],
                                 int16_t(ega_of(palette, i)), configured);
    };
    switch (type) {
    case 5:
    case 7: {
        if (!palette->cga_table) return;
        // In mode 3, a text mode, the first two entries are skipped. The loop runs to 18 because
        // the palette number and background follow the sixteen colours.
        const int first = pc::peekb(0x449) == 3 ? 2 : 0;  // the BIOS's current mode
        for (int i = first; i < 18; ++i)
            gx_set_palette_entry(int16_t(i), 0, 0, 0, int16_t(palette->cga_table[i]), configured);
        break;
    }
    case 13:
        if (lib_config.colour_count == 256) {
            rgb_entries(16);
        } else {
            // Here the attribute value carries the colour, so a palette without an RGB table is
            // still written, with black levels, where rgb_entries would do nothing.
            for (int i = 0; i < 16; ++i)
                gx_set_palette_entry(int16_t(i), rgb ? rgb[i * 3] : 0, rgb ? rgb[i * 3 + 1] : 0,
                                     rgb ? rgb[i * 3 + 2] : 0, int16_t(ega_of(palette, i)), configured);
        }
        break;
    case 14:
    // While the pack is on, the RGB table must hold all 768 bytes.
    case 19: rgb_entries(pack_on() ? 256 : 16); break;
    case 16:
    case 18: rgb_entries(16); break;
    default: break;
    }
}

void gx_set_palette_now(PaletteDesc* palette) {
    if (!palette) return;
    if (pack_on()) {
        if (!palette->rgb) return;
        // One index write is enough for the whole table, since the DAC moves to the next entry
        // after every third data byte.
        pc::outb(kDacIndex, 0);
        for (int i = 0; i < 768; ++i) pc::outb(kDacData, palette->rgb[i]);
        for (int i = 0; i < 256; ++i) {
            gx_current_r[i] = palette->rgb[i * 3];
            gx_current_g[i] = palette->rgb[i * 3 + 1];
            gx_current_b[i] = palette->rgb[i * 3 + 2];
        }
        return;
    }
    // An earlier fade to black may have left the screen redirected; drawing has to be visible
    // again once a palette is set.
    if (cga_or_hercules()) undo_redirection();
    gx_set_palette16(palette);
}

void gx_black_palette() {
    switch (adapter()) {
    case 13:
    case 14:
    case 16:
    case 18:
    case 19:
        if (pack_on()) {
            pc::outb(kDacIndex, 0);
            for (int i = 0; i < 768; ++i) pc::outb(kDacData, 0);
            // The mirror must go black with the DAC, or the next fade would start from colours no
            // longer shown.
            memset(gx_current_r, 0, sizeof gx_current_r);
            memset(gx_current_g, 0, sizeof gx_current_g);
            memset(gx_current_b, 0, sizeof gx_current_b);
        } else {
            for (int16_t i = 0; i < 16; ++i) gx_set_palette_entry(i, 0, 0, 0, 0, adapter());
        }
        break;
    case 5:
    // There are no levels to lower on these adapters, so black is made by hiding the drawing.
    case 7: redirect_screen(); break;
    default: break;
    }
}

// Component 0 steps all three colours, 1 red, 2 green and 3 blue. Each moves independently, so
// those nearest their targets arrive first. The result is 1 once everything selected has arrived.
int16_t gx_fade_step(int16_t component) {
    // Reporting done at once lets every loop that waits for a fade end where no fade is possible.
    if (lib_config.colour_count != 256) return 1;
    bool done = true;
    if (component == 0 && pack_on()) {
        for (int i = 0; i < 256; ++i) {
            gx_current_r[i] = step_towards(gx_current_r[i], gx_target256_r[i]);
            gx_current_g[i] = step_towards(gx_current_g[i], gx_target256_g[i]);
            gx_current_b[i] = step_towards(gx_current_b[i], gx_target256_b[i]);
            dac_write(uint8_t(i), gx_current_r[i], gx_current_g[i], gx_current_b[i]);
            // Compared after the step, so the step that reaches the targets already returns done
            // and no idle pass follows.
            if (gx_current_r[i] != gx_target256_r[i] || gx_current_g[i] != gx_target256_g[i] ||
                gx_current_b[i] != gx_target256_b[i])
                done = false;
        }
        return done ? 1 : 0;
    }
    for (int i = 0; i < 16; ++i) {
        uint8_t r = gx_current_r[i], g = gx_current_g[i], b = gx_current_b[i];
        if (component == 0 || component == 1) r = step_towards(r, gx_target16_r[i]);
        if (component == 0 || component == 2) g = step_towards(g, gx_target16_g[i]);
        if (component == 0 || component == 3) b = step_towards(b, gx_target16_b[i]);
        gx_set_palette_entry(int16_t(i), r, g, b, -1, adapter());
        const bool r_off = r != gx_target16_r[i], g_off = g != gx_target16_g[i], b_off = b != gx_target16_b[i];
        if ((component == 0 && (r_off || g_off || b_off)) || (component == 1 && r_off) ||
            (component == 2 && g_off) || (component == 3 && b_off))
            done = false;
    }
    return done ? 1 : 0;
}

// The fade lasts as long as its widest gap: a component going from 10 to 52 needs 42 steps,
// whatever the others need. The targets must be set before this is called.
int16_t gx_fade_steps() {
    if (adapter() < 16) return 1;
    const bool all = pack_on();
    const int n = all ? 256 : 16;
    int steps = 0;
    auto widest = [&](uint8_t a, uint8_t b) {
        int d = a > b ? a - b : b - a;
        if (d > steps) steps = d;
    };
    for (int i = 0; i < n; ++i) {
        widest(gx_current_r[i], all ? gx_target256_r[i] : gx_target16_r[i]);
        widest(gx_current_g[i], all ? gx_target256_g[i] : gx_target16_g[i]);
        widest(gx_current_b[i], all ? gx_target256_b[i] : gx_target16_b[i]);
    }
    // Callers divide by the result, so it is at least 1 even when nothing differs.
    return int16_t(steps < 1 ? 1 : steps);
}

// Sets the targets and, in modes 0 and 1, blocks until the fade is complete.
void gx_fade_to(PaletteDesc* palette, int16_t ms, int16_t mode) {
    if (lib_config.colour_count < 256) {
        if (cga_or_hercules()) {
            if (palette)
                undo_redirection();
            else
                redirect_screen();
        }
        if (palette)
            gx_set_palette_now(palette);
        else if (adapter() == 13)
            gx_black_palette();
        return;
    }
    // Without a palette, or without its RGB table, every target is 0, so a fade to black takes the
    // same path.
    const uint8_t* rgb = palette ? palette->rgb : nullptr;
    if (pack_on()) {
        for (int i = 0; i < 256; ++i) {
            gx_target256_r[i] = rgb ? rgb[i * 3] : 0;
            gx_target256_g[i] = rgb ? rgb[i * 3 + 1] : 0;
            gx_target256_b[i] = rgb ? rgb[i * 3 + 2] : 0;
        }
    } else {
        for (int i = 0; i < 16; ++i) {
            gx_target16_r[i] = rgb ? rgb[i * 3] : 0;
            gx_target16_g[i] = rgb ? rgb[i * 3 + 1] : 0;
            gx_target16_b[i] = rgb ? rgb[i * 3 + 2] : 0;
        }
    }
    // The sign of ms is a switch: a negative value gives the same delay but, in mode 0, leaves out
    // the retrace wait.
    const int16_t wait = int16_t(ms < 0 ? -ms : ms);
    auto run = [&](int16_t component, bool retrace) {
        int16_t done;
        do {
            if (retrace) gx_wait_retrace(adapter());
            done = gx_fade_step(component);
            tmr_delay(wait);
        } while (!done);
    };
    if (mode == 0) {
        run(0, ms >= 0);
    } else if (mode == 1) {
        for (int16_t c = 1; c <= 3; ++c) run(c, true);
    } else {
        // The targets are ready and the mirror is unchanged, so the caller can count the steps and
        // take them itself.
        return;
    }
    if (palette)
        gx_set_palette_now(palette);
    else
        gx_black_palette();
}

// ms matters only for the blinds, where it is the pause after each pass; the plain copy ignores it
// and sets the palette at once.
void gx_show_picture(GxSurface* picture, int16_t ms, PaletteDesc* palette) {
    if (fast()) {
        gx_blinds_reveal(picture, 0, 0, 319, 199, 0, 0, ms, palette);
        return;
    }
    copy(picture, 0, 0, 319, 199, 0, 0);
    if (palette) gx_set_palette_now(palette);
}

void gx_blinds_reveal(GxSurface* picture, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t sx,
                      int16_t sy, int16_t ms, PaletteDesc* palette) {
    bool done = start_fade(palette);
    // Spreads the fade over the column and row copies. A full screen with 63 steps gives 520 / 63
    // = 8, a step on every ninth copy. This has to follow start_fade, whose targets gx_fade_steps
    // reads.
    const int16_t interval = int16_t((y2 - y1 + 1 + x2 - x1 + 1) / gx_fade_steps());
    gx_wait_retrace(adapter());
    if (fast()) {
        // Each pass draws every eighth column and row. The offsets visit all eight places in a
        // scattered order, so the picture thickens evenly instead of sweeping across.
        static constexpr int16_t kOffsets[8] = {0, 4, 2, 6, 1, 7, 3, 5};
        for (int16_t k : kOffsets) {
            for (int32_t c = x1 + k; c < x2; c += 8) {
                // Turns the screen column into the matching picture column, since the picture part
                // may start elsewhere.
                const int16_t px = int16_t(sx + (c - x1));
                copy(picture, px, sy, px, int16_t(sy + (y2 - y1)), int16_t(c), y1);
                count_copy(gx_blinds_counter, interval, done);
            }
            for (int32_t r = y1 + k; r < y2; r += 8) {
                const int16_t py = int16_t(sy + (r - y1));
                copy(picture, sx, py, int16_t(sx + (x2 - x1)), py, x1, int16_t(r));
                count_copy(gx_blinds_counter, interval, done);
            }
            tmr_delay(ms);
            gx_wait_retrace(adapter());
        }
    }
    // The loops stop before x2 and y2, so this copy supplies the last column and row. When the
    // blinds are skipped it draws the whole picture.
    copy(picture, sx, sy, int16_t(sx + (x2 - x1)), int16_t(sy + (y2 - y1)), x1, y1);
    // The division and the interval + 1 count leave steps over; they are taken here, one per
    // retrace.
    while (!done) {
        gx_wait_retrace(adapter());
        done = gx_fade_step(0) != 0;
    }
}

void gx_iris_reveal(GxSurface* picture, PaletteDesc* palette) {
    bool done = start_fade(palette);
    // The radius goes from 160 to 4 by twos, 79 rings. With 63 steps the interval is 1, so about
    // 39 steps fall during the rings and the rest follow afterwards.
    const int16_t interval = int16_t(78 / gx_fade_steps());
    for (int16_t r = 160; r >= 4; r = int16_t(r - 2)) iris_ring(picture, r, gx_iris_counter, interval, done);
    // Fills the small circle that the last ring leaves open in the middle.
    copy(picture, 0, 0, 319, 199, 0, 0);
    while (!done) {
        gx_wait_retrace(adapter());
        done = gx_fade_step(0) != 0;
    }
}

void gx_dissolve16(GxSurface* picture, int16_t interval, PaletteDesc* palette) {
    // The method needs 256 entries free for pairs of 16 colours, so it runs only on type 19 with
    // the pack off.
    if (adapter() != 19 || pack_on()) {
        gx_show_picture(picture, 0, palette);
        return;
    }
    // Entry new x 16 + old: the old colour in the first table, the new one
    // in the second.
    uint8_t old_rgb[768], new_rgb[768];
    // Without a palette the new colours are the current ones, and only the picture changes.
    const uint8_t* given = palette ? palette->rgb : nullptr;
    for (int n = 0; n < 16; ++n)
        for (int o = 0; o < 16; ++o) {
            // New 3 over old 5 is entry 53, whose three bytes start at 159.
            const int e = (n * 16 + o) * 3;
            old_rgb[e] = gx_current_r[o];
            old_rgb[e + 1] = gx_current_g[o];
            old_rgb[e + 2] = gx_current_b[o];
            new_rgb[e] = given ? given[n * 3] : gx_current_r[n];
            new_rgb[e + 1] = given ? given[n * 3 + 1] : gx_current_g[n];
            new_rgb[e + 2] = given ? given[n * 3 + 2] : gx_current_b[n];
        }
    uint8_t* screen = screen_bytes();
    // Leaves the old colour in the low four bits, making room for the new one above it.
    for (uint32_t i = 0; i < 64000; ++i) screen[i] &= 0x0F;
    uint8_t r[256], g[256], b[256];
    pc::outb(kDacIndex, 0);
    for (int i = 0; i < 256; ++i) {
        r[i] = old_rgb[i * 3];
        g[i] = old_rgb[i * 3 + 1];
        b[i] = old_rgb[i * 3 + 2];
        pc::outb(kDacData, r[i]);
        pc::outb(kDacData, g[i]);
        pc::outb(kDacData, b[i]);
    }
    // The picture is as wide as the screen; a shorter one leaves the rows
    // below it as they are.
    const uint32_t pixels =
        picture->width == 320 ? uint32_t(picture->height < 200 ? picture->height : 200) * 320u : 0;
    // The first table shows entry 53 in old colour 5, so nothing changes on the screen yet; the
    // crossfade then turns it into new colour 3.
    for (uint32_t i = 0; i < pixels; ++i) screen[i] = uint8_t(picture->pixels[i] * 16 + screen[i]);
    gx_crossfade256(new_rgb, interval, r, g, b);
    // New colour 0 over old 5 stands at entry 5, which the next loop gives to colour 5. Putting
    // the new colour in both halves moves that pixel to 0 and a 3 to 51, neither of which changes
    // its look.
    for (uint32_t i = 0; i < pixels; ++i) screen[i] = uint8_t(picture->pixels[i] * 16 + picture->pixels[i]);
    // Colour j of the new table: the entries j x 16 + old all hold it.
    for (int j = 0; j < 16; ++j) {
        const int e = j * 16 * 3;
        gx_set_palette_entry(int16_t(j), new_rgb[e], new_rgb[e + 1], new_rgb[e + 2], -1, 19);
    }
    // Ends with plain colour numbers on the screen, now that entries 0 to 15 hold the new colours.
    copy(picture, 0, 0, 319, 199, 0, 0);
}

// The three tables are the fade's running state and are changed in place, ending equal to the
// target. The gx_current mirror is not touched; gx_dissolve16 updates it afterwards.
void gx_crossfade256(const uint8_t* target, int16_t interval, uint8_t* r_table, uint8_t* g_table,
                     uint8_t* b_table) {
    bool differs;
    do {
        differs = false;
        pc::outb(kDacIndex, 0);
        for (int i = 0; i < 256; ++i) {
            // Paces the fade by entries written, with a retrace wait after every interval entries.
            // The counter runs on across passes and calls, so the wait need not fall on the same
            // entry each time.
            if (gx_crossfade_counter >= interval) {
                gx_wait_retrace(adapter());
                gx_crossfade_counter = 0;
            } else {
                ++gx_crossfade_counter;
            }
            r_table[i] = step_towards(r_table[i], target[i * 3]);
            g_table[i] = step_towards(g_table[i], target[i * 3 + 1]);
            b_table[i] = step_towards(b_table[i], target[i * 3 + 2]);
            if (r_table[i] != target[i * 3] || g_table[i] != target[i * 3 + 1] || b_table[i] != target[i * 3 + 2])
                differs = true;
            pc::outb(kDacData, r_table[i]);
            pc::outb(kDacData, g_table[i]);
            pc::outb(kDacData, b_table[i]);
        }
    } while (differs);
}

void gx_shake(int16_t on) {
    gx_wait_retrace(adapter());
    if (on == 0) {
        gx_set_display_start(0);
        return;
    }
    const uint16_t n = uint16_t(sys_random(8));
    // An eighth of the width is one row when an address covers 8 pixels. With 256 colours it
    // covers 4, hence the doubling below: n = 3 at width 320 gives 120 or 240, three rows either
    // way.
    uint16_t offset = uint16_t(n * uint16_t(gx_screen_width / 8));
    if (lib_config.colour_count == 256) offset = uint16_t(offset * 2);
    gx_set_display_start(offset);
}

void gx_set_display_start(uint16_t offset) {
    // The start address takes two index and data pairs; interrupts stay off so that no handler can
    // select another CRTC register between them.
    const bool on = pc::save_interrupts();
    pc::cli();
    pc::outb(kCrtcIndex, 0x0C);
    pc::outb(kCrtcData, uint8_t(offset >> 8));
    pc::outb(kCrtcIndex, 0x0D);
    pc::outb(kCrtcData, uint8_t(offset));
    pc::restore_interrupts(on);
}

// Returns at the end of a vertical retrace. A call made during one waits only for that one to
// finish.
void gx_wait_retrace(int16_t type) {
    // The Hercules status bit is clear during the retrace, the reverse of bit 3 on the colour
    // port, so the two loops test opposite states.
    if (type == 7) {
        while (pc::inb(kMonoStatus) & 0x80) {
        }
        while (!(pc::inb(kMonoStatus) & 0x80)) {
        }
        return;
    }
    while (!(pc::inb(kStatus) & 0x08)) {
    }
    while (pc::inb(kStatus) & 0x08) {
    }
}

void gx_retrace_delay(int16_t n) {
    gx_wait_retrace(adapter());
    // Adds a delay that grows with n: 0 gives 2, 79 gives 5 + 2 = 7. From 80 on the retrace wait
    // is all there is.
    if (n < 80) tmr_delay(int16_t(n * 15 / 200 + 2));
}
