/*
 * Carries one mission from program start to the hand-over to the next program. play_entry sets the
 * hooks and runs play_main, which starts up, alternates the orbit screen with the station view,
 * then lands, shows the score and writes the state. Game over is a separate way out: it arrives
 * through a hook, closes the archives and music, reopens what its own screen needs and ends the
 * process. Both paths share the saved game state, the global fonts and palette and the memory mark
 * set at start-up, so the order of opening, marking and releasing matters throughout.
 */
#include "orv/play/play.h"

#include "orv/play/computer.h"
#include "orv/play/orbit.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/chain.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/delta.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/text.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"
#include "pc/core/clock.h"
#include "pc/core/cpu.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

uint8_t first_orbit_entry = 1;
int16_t orbit_debris_flag[6] = {};
uint8_t systems_ok[16] = {};
// Both hooks may stay null: the callers test them and skip the station view or the landing.
int16_t (*sta_enter_station_view_hook)() = nullptr;
int16_t (*lnd_landing_sequence_hook)() = nullptr;

namespace {

PimState& S = pim_state;

constexpr uint8_t kScanEsc = 0x01;
constexpr int16_t kPointerRect = 14;

// A palette descriptor with its own 768 bytes, from the permanent heap.
PaletteDesc* new_palette() {
    // Descriptor and colours share one block, so a single mem_free of the descriptor gives back
    // both.
    auto* p = static_cast<PaletteDesc*>(mem_alloc_perm(int32_t(sizeof(PaletteDesc) + 768)));
    if (!p) return nullptr;
    p->rgb = reinterpret_cast<uint8_t*>(p) + sizeof(PaletteDesc);
    memset(p->rgb, 0, 768);
    p->cga_table = gx_default_cga;
    p->ega_table = gx_default_ega;
    return p;
}

void put_palette(PaletteDesc* p, const char* name) {
    if (p) memcpy(p->rgb, pack_load_palette(name), 768);
}

// The developer traces, at the top-left corner.
void trace(const char* text) {
    // BIOS video function 2 moves the cursor to row 1, column 1, counted from zero. The cursor
    // moves even when break_mode is off; only the text depends on it.
    pc::Regs r;
    r.ah = 2;
    r.bh = 0;
    r.dh = 1;
    r.dl = 1;
    pc::int86(0x10, r);
    if (lib_config.break_mode) pc::dosc::printf("%s", text);
}

// Gives 0 for a missing file or an animation out of range, so frame loops built on it simply do
// not run.
int16_t ani_frames(const AniFile* ani, int16_t animation) {
    if (!ani || animation < 0 || animation >= int16_t(ani->count)) return 0;
    uint16_t frames = 0;
    memcpy(&frames, ani->animations[animation] + offsetof(AniHeader, frames), 2);
    return int16_t(frames);
}

int16_t ani_origin(const AniFile* ani, int16_t animation, bool y) {
    int16_t v = 0;
    if (ani && animation >= 0 && animation < int16_t(ani->count))
        memcpy(&v, ani->animations[animation] + (y ? offsetof(AniHeader, y_origin) : offsetof(AniHeader, x_origin)), 2);
    return v;
}

void set_ani_origin(AniFile* ani, int16_t animation, int16_t x, int16_t y) {
    if (!ani || animation < 0 || animation >= int16_t(ani->count)) return;
    memcpy(ani->animations[animation] + offsetof(AniHeader, x_origin), &x, 2);
    memcpy(ani->animations[animation] + offsetof(AniHeader, y_origin), &y, 2);
}

// The module list ends at the first -1 or after 32 entries: 3, 0, 5, -1 counts as 3, the zero
// included.
int16_t module_count() {
    int16_t n = 0;
    while (n < 32 && S.modules[n] != -1) ++n;
    return n;
}

bool sample_sound() { return (lib_config.sound_flags & (SOUND_DAC | SOUND_BLASTER)) != 0; }

// The hook passes a reason only, so play_game_over runs with its default for control_centre.
void game_over_hook(int16_t reason) { play_game_over(reason); }

}  // namespace

// Entries above zero count as built, measured against one less than the list's length: 11 entries
// with 5 above zero give 5 * 100 / 10 = 50. Fewer than two entries give 0, which also keeps the
// divisor from being zero.
int16_t play_station_percentage() {
    const int16_t n = module_count();
    if (n < 2) return 0;
    int16_t built = 0;
    for (int16_t i = 0; i < n; ++i)
        if (S.modules[i] > 0) ++built;
    return int16_t(built * 100 / (n - 1));
}

PlayScore play_score_figures() {
    PlayScore f{};
    int16_t slots = S.cargo_slots;
    // The stored slot count is clamped to 0 to 16 before it bounds the loop over the cargo.
    if (slots < 0) slots = 0;
    if (slots > 16) slots = 16;
    for (int16_t i = 0; i < slots; ++i) {
        const int16_t k = item_kind(S.cargo[i]);
        if (k == ITEM_SATELLITE) ++f.satellites;
        if (k == ITEM_SPARE_PART) ++f.spare_parts;
        if (k == ITEM_EXPERIMENT) ++f.experiments;
    }
    // Crew is derived, not stored: 3 spare parts and 2 experiments give a crew of 5.
    f.crew = int16_t(f.spare_parts + f.experiments);
    const int16_t n = module_count();
    for (int16_t i = 0; i < n; ++i)
        if (S.modules[i] > 0) ++f.built;
    f.planned = int16_t(n - 1);
    f.percentage = play_station_percentage();
    for (int i = 0; i < PIM_ORBIT_USED; ++i)
        if (S.orbit_objects[i].kind >= 0 && S.orbit_objects[i].kind <= 3) ++f.in_orbit;
    char title[32];
    int16_t rank = 0;
    orb_rank_title(title, &rank);
    f.rank = rank > 10 ? int16_t(10) : rank;
    return f;
}

// Returns null for a kind without a film and then leaves *y untouched, so callers must test the
// name before using y.
const char* play_film_name(int16_t kind, int16_t item, int16_t* y) {
    switch (kind) {
    case 1: *y = 39; return "nave.cnd";
    case 2: {
        *y = 30;
        constexpr const char* kSatellites[3] = {"sats.cnd", "satf.cnd", "satl.cnd"};
        const int16_t m = int16_t(item % 3);
        // The remainder of a negative item is negative in C++, so 3 is added: item -1 gives -1,
        // then 2, the third film.
        return kSatellites[m < 0 ? m + 3 : m];
    }
    case 5: *y = 24; return "stat.cnd";
    default: return nullptr;
    }
}

void play_leave_for_play2(int16_t kind, int16_t item, int16_t) {
    int16_t y = 0;
    const char* name = play_film_name(kind, item, &y);
    if (!name) return;
    uint8_t* film = dlt_open(name);
    if (!film) return;
    gx_fill_rect(gx_screen, 129, 24, 311, 117, 31);
    dlt_play(film, 157, y, 12, 1);
}

void play_score_screen() {
    small_font = font_load("MICROFNT.LET");
    panel_font = font_load("MINIFNT.LET");
    DecScene* scene = dec_load("SCORE.DEC");
    static uint8_t score_rgb[768];
    // The colours are copied into a static buffer because the default palette points at them for
    // as long as the screen is up; the pointer goes back to gx_default_rgb before the function
    // returns.
    memcpy(score_rgb, pack_load_palette("LASER2.PAL"), 768);
    if (gx_default_palette) gx_default_palette->rgb = score_rgb;
    const PlayScore f = play_score_figures();
    // The insignia grow with the rank, as far as the object has parts.
    if (scene && scene->count > 0) {
        uint8_t* head = scene->objects[0];
        uint16_t parts = 0;
        memcpy(&parts, head + offsetof(DecObject, parts), 2);
        const uint16_t shown = uint16_t(f.rank) < parts ? uint16_t(f.rank) : parts;
        // The lower part count is written into the loaded scene itself, so dec_draw stops early:
        // rank 4 of an object with 9 parts draws the first 4. It must happen before the dec_draw
        // below.
        memcpy(head + offsetof(DecObject, parts), &shown, 2);
    }
    char title[32];
    int16_t rank = 0;
    orb_rank_title(title, &rank);
    gx_fade_to(nullptr, 0, 0);
    if (scene) dec_draw(0, scene, gx_screen);
    char line[64];
    snprintf(line, sizeof line, "RANK : %s", title);
    // Centres the line on x = 160, taking 4 pixels as half a character: 12 characters start at 160
    // - 48 = 112.
    gx_draw_text(line, int16_t(160 - 4 * int16_t(strlen(line))), 40, 140, 0, GX_TEXT_TRANSPARENT, gx_screen, panel_font);
    // Only a new best is congratulated; the best is kept as the best.
    if (S.best_rank < f.rank) {
        gx_draw_text("Congratulations !!", 88, 50, 140, 0, GX_TEXT_TRANSPARENT, gx_screen, panel_font);
        // play_end_mission writes the state after this screen, which is how a new best gets saved.
        S.best_rank = f.rank;
    }
    const int16_t ys[7] = {81, 91, 101, 111, 121, 131, 141};
    char lines[7][64];
    snprintf(lines[0], 64, "Crew             %2d", int(f.crew));
    snprintf(lines[1], 64, "Satellite        %2d", int(f.satellites));
    snprintf(lines[2], 64, "Experiment       %2d", int(f.experiments));
    snprintf(lines[3], 64, "Spare Parts      %2d", int(f.spare_parts));
    snprintf(lines[4], 64, "Station    %02d/%02d (%3d%%)", int(f.built), int(f.planned), int(f.percentage));
    snprintf(lines[5], 64, "Capital    %8ld", long(S.capital));
    snprintf(lines[6], 64, "%2d Satellite(s) in orbit", int(f.in_orbit));
    for (int i = 0; i < 7; ++i) gx_draw_text(lines[i], 88, ys[i], 14, 0, GX_TEXT_TRANSPARENT, gx_screen, small_font);
    gx_fade_to(gx_default_palette, 0, 0);
    kbd_flush();
    tmr_delay(1000);
    if (gx_default_palette) gx_default_palette->rgb = gx_default_rgb;
    if (scene) dec_free(scene);
    font_free(panel_font);
    font_free(small_font);
    panel_font = small_font = nullptr;
}

void play_game_over_screen() {
    pim_delete();
    pack_open("ORV.256");
    stk_open("DISK.STK");
    vga_set_transparent(0x8000);
    ui_clear_save_slots();
    play_palette = new_palette();
    kbd_flush();

    put_palette(play_palette, "NAVEXFD.PAL");
    AniFile* gamovr = ani_load("GAMOVR.ANI");
    AniFile* sol = ani_load("SOL.ANI");
    PaletteDesc* dark = new_palette();
    if (dark) {
        memcpy(dark->rgb, play_palette->rgb, 768);
        // Blacks out colours 112 to 159, 48 entries of 3 bytes, and leaves the rest as in
        // play_palette. The sunrise fades towards this palette step by step.
        memset(dark->rgb + 112 * 3, 0, (160 - 112) * 3);
    }
    gx_fade_to(nullptr, 0, 0);
    gx_load_picture("NAVEXFD.CMP", gx_screen);
    gx_fade_to(play_palette, 0, 0);

    Sample* samples[3] = {};
    // Indexes into samples, so the middle sample repeats between the first and the last.
    static const int16_t kSequence[8] = {0, 1, 1, 1, 2, 1, 0, 0};
    const bool with_samples = sample_sound();
    if (with_samples) {
        samples[0] = smp_load("C7A.SND");
        samples[1] = smp_load("C7B.SND");
        samples[2] = smp_load("C7C.SND");
        if (samples[0] && samples[1] && samples[2]) smp_play_sequence(samples, kSequence, 0);
    } else {
        mus_play("ORV4_6");
    }
    kbd_flush();

    const int16_t type = lib_config.display_type;
    // The explosion over the saved background.
    GxSurface* drawing = gx_create_surface(type, 170, 100, 0);
    GxSurface* saved = gx_create_surface(type, 170, 100, 0);
    gx_clear(drawing);
    gx_clear(saved);
    // The area 60 to 229 by 90 to 189 is exactly the 170 x 100 of the two surfaces.
    gx_blit(gx_screen, saved, 60, 90, 229, 189, 0, 0, 0);
    GxSurface* column = gx_create_surface(type, 120, 200, 0);
    gx_clear(column);
    const int16_t sx = ani_origin(sol, 0, false);
    gx_blit(gx_screen, column, sx, 0, int16_t(sx + 119), 199, 0, 0, 0);
    set_ani_origin(sol, 0, sx, -37);
    tmr_set_fps(10);
    // The frames are drawn into a surface whose corner is screen point (60, 90), so the origin
    // moves by the same amount: (100, 120) becomes (40, 30).
    set_ani_origin(gamovr, 0, int16_t(ani_origin(gamovr, 0, false) - 60), int16_t(ani_origin(gamovr, 0, true) - 90));
    for (int16_t i = 0; i < ani_frames(gamovr, 0); ++i) {
        // Each frame starts from the saved background, otherwise the previous frame would show
        // through. The result reaches the screen only once it is complete.
        gx_blit(saved, drawing, 0, 0, 169, 99, 0, 0, 0);
        ani_draw_frame(0, i, drawing, gamovr);
        tmr_wait_frame();
        gx_blit(drawing, gx_screen, 0, 0, 169, 99, 60, 90, 0);
    }
    gx_free_surface(drawing);
    gx_free_surface(saved);

    // The sunrise behind the landscape.
    if (dark) gx_fade_to(dark, 0, 2);
    GxSurface* composition = gx_create_surface(type, 120, 200, 0);
    gx_clear(composition);
    // The strip's left edge stands for screen column sx, so x origins become 0. sx had to be read
    // before this.
    for (int16_t a = 0; a < int16_t(sol ? sol->count : 0); ++a) set_ani_origin(sol, a, 0, ani_origin(sol, a, true));
    // Taken again because the explosion has since drawn on the screen, and its last frame must
    // stay in the backdrop.
    gx_blit(gx_screen, column, sx, 0, int16_t(sx + 119), 199, 0, 0, 0);
    tmr_set_fps(10);
    set_ani_origin(sol, 0, 0, 199);
    // 260 positions at 10 frames a second make about 26 seconds unless Esc is held down.
    for (int16_t y = 199; y >= -60; --y) {
        set_ani_origin(sol, 0, 0, y);
        // Three layers make the sun rise behind the land: the backdrop wipes the last position,
        // the sun is drawn, then the backdrop goes over it again with its transparent pixels left
        // open. Only the band from y to y + 100 is redrawn.
        gx_blit(column, composition, 0, y, 119, int16_t(y + 100), 0, y, 0);
        if (ani_frames(sol, 0) > 0) ani_draw_frame(0, 0, composition, sol);
        gx_blit(column, composition, 0, y, 119, int16_t(y + 100), 0, y, GX_TRANSPARENT);
        gx_blit(composition, gx_screen, 0, y, 119, int16_t(y + 100), sx, y, 0);
        // One fade step every fourth row, 65 over the full rise, spreads the darkening along it.
        if (y % 4 == 0) gx_fade_step(0);
        tmr_wait_frame();
        if (kbd_keys[kScanEsc]) break;
    }
    if (dark) {
        while (!gx_fade_step(0)) gx_wait_retrace(type);
        gx_set_palette_now(dark);
        mem_free(dark);
    }
    gx_free_surface(composition);
    gx_free_surface(column);
    ani_free(sol);
    if (with_samples) {
        smp_stop(10);
        // The fade-out goes on reading the sample: it is freed once quiet.
        const int32_t t0 = tmr_now_ms();
        while (smp_playing && tmr_now_ms() - t0 < 3000) pc::idle();
        smp_stop(0);
        for (Sample*& s : samples)
            if (s) smp_free(s);
    } else {
        mus_wait_end(1, 8500);
    }
    kbd_flush();
    gx_fade_to(nullptr, 0, 0);
    ani_free(gamovr);
    ui_release_save_slots();
    gx_set_mode(-1);
    pack_close();
    stk_close();
    if (play_palette) mem_free(play_palette);
    play_palette = nullptr;
}

// Does not go back to the game: it ends the process with code 1. The archives and music are shut
// first because the game over screen opens its own. The reason is ignored.
void play_game_over(int16_t, uint8_t control_centre) {
    mou_free_cursor();
    pack_close();
    stk_close();
    mus_shutdown();
    mem_release();
    // Outside the control centre a new mark is set here and matched by the release after
    // gx_set_mode; the control centre sets none and releases before that call.
    if (!control_centre) mem_mark();
    mus_start();
    play_game_over_screen();
    mus_shutdown();
    if (control_centre) mem_release();
    gx_set_mode(-1);
    if (!control_centre) mem_release();
    gxclose();
    pc::dos::terminate(1);
}

// The mark comes before the music, fonts and palette, so that the mem_release at the mission's end
// covers them. The state must be read before the orbit steps and the station's place are set, or
// the loaded values would replace them.
void play_start_up() {
    fast_cpu = play_cpu_speed_test();
    lib_config.speed_class = fast_cpu;
    gx_init(512, GX_INIT_DEFAULTS | GX_INIT_NO_DETECT);
    mem_mark();
    mus_start();
    pack_open("ORV.256");
    beep_enabled = (lib_config.sound_flags & SOUND_ADLIB) ? 0 : 1;
    pim_read_state();
    stk_open("DISK");
    for (int16_t& step : S.orbit_step) step = 0;
    vga_set_transparent(0x8000);
    // A program started by another module takes the screen as already in mode 19, the 320 x 200
    // mode with 256 colours, and only sets the palette; otherwise the mode is set here.
    if (lib_config.started_by_module) gx_bios_mode = 19;
    ui_clear_save_slots();
    play_palette = new_palette();
    if (lib_config.started_by_module) {
        put_palette(play_palette, "SALCON2.PAL");
        gx_set_palette16(play_palette);
    } else {
        gx_set_mode(lib_config.display_type);
    }
    ui_clear_save_slots();
    panel_font = font_load("MINIFNT.LET");
    bold_font = font_load("MICRONB.LET");
    small_font = font_load("MICROFNT.LET");
    pointer_sprite = gx_create_surface(lib_config.display_type, 16, 25, GX_WITH_MASK);
    put_palette(play_palette, "STAT1.PAL");
    strcpy(text_file_name, "ZEDODERI");
    txt_load_str_file(text_file_name);
    RxyRect* rects = nullptr;
    GxSurface* sheet = nullptr;
    spr_load_set("STAT1", &rects, &sheet);
    gx_clear(pointer_sprite);
    // Walks to the wanted rectangle instead of indexing it, since the set may end sooner. If it
    // does, or the rectangle is empty, the pointer stays a cleared sprite.
    int16_t n = 0;
    while (n < kPointerRect && rects[n].x1 != RXY_END) ++n;
    if (n == kPointerRect && rects[n].x1 != RXY_END && rects[n].x1 != RXY_EMPTY) {
        const RxyRect& r = rects[n];
        gx_blit(sheet, pointer_sprite, r.x1, r.y1, r.x2, r.y2, 0, 0, 0);
    }
    spr_release_set(rects, sheet);
    first_orbit_entry = 1;
    for (uint8_t& f : systems_ok) f = 1;
    // Whatever the state held, the station starts each run at point 0 of the home orbit.
    S.orbit_of[ORB_STATION] = ORB_HOME_ORBIT;
    S.orbit_pos[ORB_STATION] = 0;
    // If the draws run from 0 to 15, each flag is set with a chance of 2 in 16, or one in eight.
    for (int16_t& d : orbit_debris_flag) d = sys_random(16) < 2 ? 1 : 0;
}

// The play fonts and palette are freed before the landing, and the score screen loads its own
// fonts. The archives stay open until the score is done, and the state is written after it.
void play_end_mission(int16_t result) {
    orb_message_box(-1, 1);
    const bool skip = result == ORB_TO_EARTH_NO_LANDING;
    gx_free_surface(pointer_sprite);
    pointer_sprite = nullptr;
    font_free(panel_font);
    panel_font = nullptr;
    gx_fade_to(nullptr, 0, 0);
    font_free(small_font);
    font_free(bold_font);
    small_font = bold_font = nullptr;
    txt_free_str_file();
    mem_free(play_palette);
    play_palette = nullptr;
    ui_release_save_slots();
    if (!skip && lnd_landing_sequence_hook) lnd_landing_sequence_hook();
    mus_stop();
    trace("avant draw");
    play_score_screen();
    trace("apres draw");
    trace("avant dlgl");
    stk_close();
    trace("avant initpim");
    pim_write_state();
    smp_stop(0);
    pack_close();
    trace("avant shutdown");
    mus_shutdown();
    mem_release();
    trace("avant gxclose");
    gxclose();
}

int16_t play_main() {
    play_start_up();
    int16_t r = orb_screen();
    // Only ORB_TO_VIEW keeps the loop going; either return to Earth ends it. Without a view hook
    // the orbit screen just opens again.
    while (r == ORB_TO_VIEW) {
        if (sta_enter_station_view_hook) sta_enter_station_view_hook();
        r = orb_screen();
    }
    play_end_mission(r);
    return 0;
}

void play_entry() {
    play_set_hard_disk_flag();
    smp_install_hooks();
    // Must be set before play_main, so that a game over raised during the mission finds its
    // handler.
    play_game_over_hook = game_over_hook;
    play_main();
    sys_chain("DVOX1", nullptr);
}
