/*
 * Runs the control centre from program start to the hand-over to the next program. hub_main
 * installs the hooks and calls hub_control_centre, which checks the machine, takes up the saved
 * game or starts a new one, loads the fonts, pointers and button sprites, runs hub_loop and frees
 * what it loaded. A zero result goes to the game-over routine. The take-off films then play while
 * sound and graphics are still open, and after the shutdown sys_chain starts DVOX4. The saved-game
 * test and hub_start_mode decide how much is set up and redrawn.
 */
#include "orv/hub/hub.h"

#include "orv/play/orbit.h"
#include "orv/play/play.h"
#include "orv/present/seq_window.h"
#include "orv/station/calendar.h"
#include "orv/station/music.h"
#include "orv/station/resources.h"
#include "orv/station/state.h"
#include "orv/station/text.h"
#include "orv/station/ui.h"
#include "orvlib/chain.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/delta.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/sprite.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/gx/vga256.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "pc/dos/dos_process.h"
#include "pc/dos/dosc.h"

#include <cstring>

const char* const hub_requirement_lines[4] = {
    "Pour utiliser ce programme, il vous faut",
    "  --> Une carte VGA",
    "  --> Une souris Microsoft ou compatible",
    "  --> 640 kO de RAM",
};

namespace {

PimState& S = pim_state;

constexpr int16_t kPointerRect = 14, kHubPointerRect = 15;

void beep(int16_t hz) {
    if (beep_enabled) snd_beep(hz);
}

// One block holds the descriptor and, right behind it, the 768 colour bytes that rgb points to, so
// a single mem_free of the descriptor gives back both. Returns null when the allocation fails.
PaletteDesc* new_palette() {
    auto* p = static_cast<PaletteDesc*>(mem_alloc_perm(int32_t(sizeof(PaletteDesc) + 768)));
    if (!p) return nullptr;
    p->rgb = reinterpret_cast<uint8_t*>(p) + sizeof(PaletteDesc);
    memset(p->rgb, 0, 768);
    p->cga_table = gx_default_cga;
    p->ega_table = gx_default_ega;
    return p;
}

// Does nothing when new_palette failed. It only fills the buffer; the screen's colours change when
// the caller sets or fades to play_palette.
void put_palette(const char* name) {
    if (play_palette) memcpy(play_palette->rgb, pack_load_palette(name), 768);
}

// Rectangle n of a sprite set into a cleared pointer, at 0,0.
void copy_rect(const RxyRect* rects, GxSurface* sheet, int16_t n, GxSurface* to) {
    gx_clear(to);
    int16_t i = 0;
    while (i < n && rects[i].x1 != RXY_END) ++i;
    // The walk stops at the end mark, so i equals n only when the list reaches that far. With the
    // mark at place 14 and n = 15, i stays 14 and the pointer is left blank.
    if (i == n && rects[n].x1 != RXY_END && rects[n].x1 != RXY_EMPTY) {
        const RxyRect& r = rects[n];
        gx_blit(sheet, to, r.x1, r.y1, r.x2, r.y2, 0, 0, 0);
    }
}

// Opens the saved game only to learn whether it exists; the answer separates a resumed game from a
// new one throughout hub_control_centre.
bool state_present() {
    const int16_t h = file_open("PIM.PIM", FILE_READ);
    if (h < 0) return false;
    file_close(h);
    return true;
}

void game_over_hook(int16_t reason) { play_game_over(reason, 1); }

// The take-off over the control-centre screen: the countdown, DEC1.SEQ
// in the window, the DECOL film unless a key cut the sequence short, and
// the window closed by blinds.
void take_off() {
    Sample* samples[2] = {};
    static const int16_t kSequence[6] = {0, 1, 1, 100, -1, -1};
    if (lib_config.sound_flags) {
        mus_stop();
        samples[0] = smp_load("DECA.SND");
        samples[1] = smp_load("DECB.SND");
        // The sequence needs both samples; if either failed to load, the take-off goes on without
        // it.
        if (samples[0] && samples[1]) smp_play_sequence(samples, kSequence, 0);
    } else {
        mus_play("DECOL");
    }
    uint8_t* film = dlt_open("DECOL.CND");
    hub_countdown(0);
    const int16_t r = seq_win_play("DEC1.SEQ", SEQ_KEY_ABORT, nullptr, 108, 2, 128, 80, 0);
    // A film that did not open is skipped.
    if (r != SEQ_ABORTED && film) dlt_play(film, 108, 2, 10, 1);
    GxSurface* blank = gx_create_surface(lib_config.display_type, 128, 80, 0);
    gx_clear(blank);
    smp_stop(20);
    // The cleared surface wipes the sequence's window: 108 + 128 - 1 = 235 and 2 + 80 - 1 = 81 are
    // its inclusive right and bottom edges.
    gx_blinds_reveal(blank, 108, 2, 235, 81, 0, 0, 20, nullptr);
    gx_free_surface(blank);
}

}  // namespace

void hub_show_requirements() {
    pc::dosc::clrscr();
    for (const char* line : hub_requirement_lines) pc::dosc::printf("%s\n", line);
}

uint8_t hub_control_centre() {
    gx_init(512, GX_INIT_DEFAULTS);
    mem_mark();
    const LibConfig& c = lib_config;
    // Exit 1 at once: there is no game to end yet.
    if (c.colour_count != 256 || c.has_mouse_driver != 1 || c.memory_kb < 400) {
        hub_show_requirements();
        gxclose();
        pc::dos::terminate(1);
    }
    const bool present = state_present();
    mus_start();
    beep_enabled = (hard_disk_flag && !(lib_config.sound_flags & SOUND_ADLIB)) ? 1 : 0;
    pack_open("ORV.256");
    fast_cpu = play_cpu_speed_test();
    lib_config.speed_class = fast_cpu;
    if (present) {
        beep(1000);
        beep(3000);
        pim_read_state();
        beep(1000);
        beep(3000);
    }
    stk_open("DISK");
    vga_set_transparent(0x8000);
    const bool chained = lib_config.started_by_module != 0;
    // The previous program's video mode is kept instead of being set again, so the mode number is
    // recorded by hand: 19 is 13h, the VGA's 320x200 mode in 256 colours.
    if (chained) gx_bios_mode = 19;
    play_palette = new_palette();
    if (hub_start_mode != 2) {
        if (chained) {
            // The picture the previous program left keeps its colours.
            put_palette("LASER2.PAL");
            gx_set_palette16(play_palette);
        } else {
            gx_set_mode(lib_config.display_type);
        }
    }
    // Without a saved game the state must be filled here, before the orbit steps are cleared and
    // the satellites scheduled further down.
    if (!present) {
        hub_new_game();
        hub_load_prices();
    }
    for (int16_t& step : S.orbit_step) step = 0;
    ui_clear_save_slots();
    panel_font = font_load("MINIFNT.LET");
    bold_font = font_load("MICRONB.LET");
    small_font = font_load("MICROFNT.LET");
    pointer_sprite = gx_create_surface(lib_config.display_type, 16, 25, GX_WITH_MASK);
    hub_pointer_sprite = gx_create_surface(lib_config.display_type, 16, 25, GX_WITH_MASK);
    spr_load_set("SANI1", &hub_buttons.list, &hub_buttons.sheet);
    strcpy(text_file_name, "ZEDODERI");
    txt_load_str_file(text_file_name);
    if (!present)
        hub_schedule_satellites();
    else if (hub_start_mode == 0)
        hub_return_from_mission();
    // Start mode 2 becomes 1 and any other value 0. This has to follow the tests above, which need
    // the value from before; from here on 1 means that the picture already on the screen stays,
    // without clearing, loading or fading.
    hub_start_mode = hub_start_mode == 2 ? 1 : 0;
    {
        // The set is needed just long enough to copy the two pointers out of it, and is released
        // at once.
        RxyRect* rects = nullptr;
        GxSurface* sheet = nullptr;
        spr_load_set("STAT1", &rects, &sheet);
        copy_rect(rects, sheet, kPointerRect, pointer_sprite);
        copy_rect(rects, sheet, kHubPointerRect, hub_pointer_sprite);
        spr_release_set(rects, sheet);
    }
    put_palette("SALCON2.PAL");
    if (hub_start_mode != 1) {
        if (chained)
            gx_fade_to(nullptr, 0, 0);
        else
            gx_black_palette();
        gx_clear(gx_screen);
    }
    mou_set_window(0, 160, 319, 199);
    mou_set_pos(32, 180);
    if (hub_start_mode != 1) {
        gx_load_picture("SALCON2.CMP", gx_screen);
        orb_draw_clock(0);
        gx_fade_to(play_palette, 0, 0);
    }

    const uint8_t result = hub_loop();

    // The orbit tables may still be loaded when the loop ends. The pointers are cleared after
    // freeing, since other code tests orb_ell_x to see whether tables exist.
    if (orb_ell_x) mem_free(orb_ell_x);
    if (orb_ell_y) mem_free(orb_ell_y);
    orb_ell_x = orb_ell_y = nullptr;
    gx_free_surface(pointer_sprite);
    gx_free_surface(hub_pointer_sprite);
    pointer_sprite = hub_pointer_sprite = nullptr;
    mem_free(play_palette);
    play_palette = nullptr;
    spr_release_set(hub_buttons.list, hub_buttons.sheet);
    hub_buttons = SpriteSet{};
    font_free(panel_font);
    font_free(small_font);
    font_free(bold_font);
    panel_font = small_font = bold_font = nullptr;
    txt_free_str_file();
    return result;
}

void hub_main(int argc, char** argv) {
    play_set_hard_disk_flag();
    smp_install_hooks();
    play_game_over_hook = game_over_hook;
    hub_parse_words(argc, argv);
    if (!hub_control_centre()) play_game_over(0, 1);
    // The order matters from here: the take-off still draws and plays sound, so it comes before
    // the music, the pack and the graphics are shut down.
    ui_release_save_slots();
    mus_stop();
    // A launch by the right button goes without the films.
    if (!(mou_buttons & 2)) take_off();
    if (beep_enabled && smp_playing) smp_stop(0);
    pack_close();
    mus_shutdown();
    stk_close();
    mem_release();
    gxclose();
    // Changed only after the sound has been shut down, so the added speaker flag does not affect
    // this program's own playback.
    if (lib_config.sound_flags & SOUND_ADLIB) lib_config.sound_flags |= SOUND_SPEAKER;
    sys_chain("DVOX4", nullptr);
}
