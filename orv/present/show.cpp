/*
 * Computes the flight's path, runs the sunrise with its sound and palette change, and puts up the
 * logo. The stage structures passed in decide how a scene can be ended, which sound is used and
 * what check runs. The sunrise releases its palettes, surfaces, animation and samples before
 * returning, while the logo's surface, script and fonts are handed to the caller.
 */
#include "orv/present/show.h"

#include "orv/present/seq.h"
#include "orv/present/text_pages.h"
#include "orv/station/music.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

#include <cstring>

IntroFlightPath intro_flight_path;
const char* const pres_sun_sample_names[3] = {"C7A.SND", "C7B.SND", "C7C.SND"};
const int16_t pres_sun_sequence[8] = {0, 1, 1, 1, 2, 1, 0, 0};
Sample* pres_sun_samples[3] = {nullptr, nullptr, nullptr};

namespace {

constexpr int16_t kKeyframes[16] = {292, 240, 190, 140, 90, 70, 50, 40, 30, 35, 45, 60, 70, 80, 84, 84};
constexpr uint8_t kSpace = 0x39;

PaletteDesc* new_palette(const uint8_t* rgb) {
    PaletteDesc* p = static_cast<PaletteDesc*>(mem_alloc(int32_t(sizeof(PaletteDesc))));
    p->rgb = static_cast<uint8_t*>(mem_alloc(768));
    memcpy(p->rgb, rgb, 768);
    // The two tables are shared with gx_palette, so free_palette leaves them alone and frees just
    // the colours and the structure.
    p->cga_table = gx_palette->cga_table;
    p->ega_table = gx_palette->ega_table;
    return p;
}
void free_palette(PaletteDesc* p) {
    mem_free(p->rgb);
    mem_free(p);
}

}  // namespace

void pres_build_flight_path(IntroFlightPath* path) {
    for (int16_t j = 0; j < FLIGHT_PATH_LENGTH; ++j) {
        const int16_t k = int16_t(j / 10 * 10), i = int16_t(j - k);
        const int16_t a = kKeyframes[k / 10];
        // On a keyframe b is a itself, so the path may end on the last keyframe without reading
        // past the table.
        const int16_t b = i ? kKeyframes[k / 10 + 1] : a;
        // Goes in a straight line over ten steps between keyframes. For j = 13, k is 10 and i is
        // 3: (240 * 7 + 190 * 3) / 10 = 225.
        path->x[j] = int16_t(int16_t(a * (10 - i) + b * i) / 10);
        path->y[j] = 64;
    }
}

void pres_start_sun_samples() {
    for (int i = 0; i < 3; ++i) pres_sun_samples[i] = smp_load(pres_sun_sample_names[i]);
    smp_play_sequence(pres_sun_samples, pres_sun_sequence, 0);
}

void pres_free_sun_samples() {
    // The entries become null, so a second call or a sample that did not load does no harm.
    for (Sample*& s : pres_sun_samples) {
        if (s) smp_free(s);
        s = nullptr;
    }
}

void pres_palette_from_pack(const char* name) { memcpy(gx_palette->rgb, pack_load_palette(name), 768); }

uint8_t pres_sun(const PresSunStage& stage) {
    PaletteDesc* a = new_palette(pack_load_palette("NAVEXFD.PAL"));
    uint8_t work[768];
    memcpy(work, a->rgb, 768);
    // Palette b is a with colours 112 to 159 set to colour 0, which hides whatever is drawn in
    // them until the fade back to a.
    for (int e = 112; e <= 159; ++e) memcpy(work + e * 3, a->rgb, 3);
    PaletteDesc* b = new_palette(work);
    AniFile* sol = ani_load("SOL");
    gx_load_picture("NAVEXFD2.CMP", gx_screen);
    const bool samples = (lib_config.sound_flags & stage.sample_mask) != 0;
    if (samples)
        pres_start_sun_samples();
    else
        mus_play("ORV4_6");
    gx_fade_to(b, 0, 0);
    // This fade is carried on by gx_fade_step inside the loop, so the colours come up while the
    // sun moves.
    gx_fade_to(a, 0, -1);
    const int16_t type = int16_t(lib_config.display_type);
    GxSurface* back = gx_create_surface(type, 120, 200, 0);
    GxSurface* strip = gx_create_surface(type, 120, 200, 0);
    gx_clear(back);
    gx_clear(strip);
    // The rise is drawn into a strip at the second animation's x.
    int16_t x0, y1, x_first, y_first;
    seq_get_origin(sol, 1, &x0, &y1);
    seq_get_origin(sol, 0, &x_first, &y_first);
    // The x positions become 0 because the strip's left edge stands for x0 on the screen.
    seq_set_origin(sol, 0, 0, y_first);
    seq_set_origin(sol, 1, 0, y1);
    gx_blit(gx_screen, back, x0, 0, int16_t(x0 + 119), 199, 0, 0, 0);
    tmr_set_fps(20);
    seq_set_origin(sol, 0, 0, -50);
    uint8_t ended = 0;
    // Drops keys pressed earlier, or one of them would end the scene on its first pass.
    if (stage.any_key_ends) kbd_flush();
    // 250 passes at 20 a second, about 12.5 seconds; the first animation goes down one line in
    // each, from -50 to 200.
    for (int16_t counter = -50; counter < 200; ++counter) {
        if (stage.any_key_ends) {
            if (kbd_poll()) {
                ended = 1;
                break;
            }
        } else if (kbd_keys[kSpace]) {
            ended = 1;
            break;
        }
        if (stage.check) stage.check();
        gx_blit(back, strip, 0, 0, 119, 199, 0, 0, 0);
        int16_t sx, sy;
        seq_get_origin(sol, 0, &sx, &sy);
        seq_set_origin(sol, 0, sx, int16_t(sy + 1));
        ani_draw_frame(0, 0, strip, sol);
        ani_draw_frame(1, 0, strip, sol);
        gx_blit(strip, gx_screen, 0, 0, 119, 199, x0, 0, 0);
        // Every fourth pass, from -48 to 196, makes 62 fade steps.
        if (counter % 4 == 0) gx_fade_step(0);
        tmr_wait_frame();
    }
    // Brings the palette fully to a, also when the scene was ended before the fade was through.
    gx_fade_to(a, 0, 0);
    free_palette(a);
    free_palette(b);
    gx_free_surface(back);
    gx_free_surface(strip);
    ani_free(sol);
    if (stage.any_key_ends) kbd_flush();
    if (samples) {
        // The samples are stopped before their memory is freed. Music started in their place is
        // not stopped here.
        smp_stop(0);
        pres_free_sun_samples();
    }
    return ended;
}

PresLogo pres_logo(const PresLogoStage& stage, Font** first_font) {
    PresLogo logo{};
    if (stage.fade_out_first) gx_fade_to(nullptr, 0, 0);
    // The palette is blacked out before the picture is loaded straight to the screen, so the logo
    // appears through the fade and not while loading.
    gx_black_palette();
    gx_load_picture("LOGO.CMP", gx_screen);
    pres_palette_from_pack("LOGOFD.PAL");
    gx_fade_to(gx_palette, 0, 0);
    logo.surface = gx_create_surface(int16_t(lib_config.display_type), 320, 200, 0);
    gx_load_picture("LOGOFD.CMP", logo.surface);
    logo.script = pres_load_script("INTROGB.TXT");
    // The caller's font is released here and its pointer cleared, so the caller must not free it
    // again.
    if (*first_font) font_free(*first_font);
    *first_font = nullptr;
    logo.small_font = font_load("GENEPETI.LET");
    logo.big_font = font_load("GENEGROS.LET");
    tmr_delay(1000);
    if (stage.check) stage.check();
    gx_show_picture(logo.surface, 5, nullptr);
    return logo;
}
