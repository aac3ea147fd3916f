/*
 * Plays the long introduction from the sun to the slide show, then chains to the demo.
 * pres_module_entry prepares the library and calls pres_run, which shows the scenes one after
 * another; each scene starts with a fade to black or a new picture and frees its own surfaces.
 * SPACE shortens single parts, while ESC or a mouse button reaches pres_check_abort, which closes
 * everything and leaves the program from wherever it is called. The open archives are shared, so
 * the order of the scenes matters.
 */
#include "orv/present/intro.h"

#include "orv/engine3d/actors.h"
#include "orv/engine3d/horizon.h"
#include "orv/engine3d/scene_draw.h"
#include "orv/present/seq.h"
#include "orv/present/seq_window.h"
#include "orv/present/show.h"
#include "orv/present/text_pages.h"
#include "orv/station/music.h"
#include "orvlib/chain.h"
#include "orvlib/fatal.h"
#include "orvlib/gx/anim.h"
#include "orvlib/gx/delta.h"
#include "orvlib/gx/pack.h"
#include "orvlib/gx/palette.h"
#include "orvlib/gx/surface.h"
#include "orvlib/gx/text.h"
#include "orvlib/keyboard.h"
#include "orvlib/memory.h"
#include "orvlib/mouse.h"
#include "orvlib/sound/sample.h"
#include "orvlib/sound/song.h"
#include "orvlib/stk.h"
#include "orvlib/system.h"
#include "orvlib/timer.h"

uint8_t pres_skip = 0;

namespace {

// Two ways of reading keys: this is a scan code that indexes the table of held keys, while kEscape
// is a whole key word, scan code 01 and ASCII 1B, as kbd_poll returns it.
constexpr uint8_t kSpace = 0x39;
constexpr uint16_t kEscape = 0x011B;
constexpr uint16_t kSampleDevices = SOUND_DAC | SOUND_BLASTER;

bool space_held() { return kbd_keys[kSpace] != 0; }
// Narrower than samples_on: the Sound Blaster alone does not count here, in line with the
// SOUND_DAC handed to pres_sun.
bool sun_samples_on() { return (lib_config.sound_flags & SOUND_DAC) != 0; }
bool samples_on() { return (lib_config.sound_flags & kSampleDevices) != 0; }
int16_t surface_type() { return int16_t(lib_config.display_type); }

void fade_in() { gx_fade_to(gx_palette, 0, 0); }
void fade_out() { gx_fade_to(nullptr, 0, 0); }
void clear_screen() { gx_fill_rect(gx_screen, 0, 0, 319, 199, 0); }

// "%d" after the key's first place: spaces, a sign, digits. False when no
// digit follows.
bool read_number(const char* text, const char* key, int16_t* value) {
    // Only the first place where both characters of the key match is tried. If no number follows
    // there, the search does not go on to a later one.
    const char* p = text;
    for (; *p; ++p)
        if (p[0] == key[0] && p[1] == key[1]) break;
    if (!*p) return false;
    p += 2;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int32_t v = 0;
    // No more digits are taken in once v has reached 100000, which keeps it from overflowing.
    // 1234567 stops at 123456 and is then clamped to 32767.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 100000) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    *value = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    return true;
}

// The films of the computer screens and where each plays.
struct Film {
    const char* name;
    int16_t x, y;
};
constexpr Film kFilms[4] = {{"satf.cnd", 157, 30}, {"satl.cnd", 157, 30}, {"nave.cnd", 157, 39}, {"stat.cnd", 157, 24}};

// The landing's cockpit: source rectangles of taba.cmp and their places.
struct Piece {
    int16_t x1, y1, x2, y2, dx, dy;
};
constexpr Piece kCockpit[4] = {
    {0, 0, 319, 53, 0, 146}, {288, 55, 319, 99, 144, 157}, {88, 55, 111, 68, 24, 186}, {64, 55, 86, 68, 48, 186}};

// The box of 183 by 95 pixels encloses the starting corners of all four films, so one reveal of
// the plain surface wipes any of them.
void clear_film_box(GxSurface* w) { gx_blinds_reveal(w, 129, 24, 311, 118, 0, 0, 1, nullptr); }

// The world drawn from the camera with the projection 120 and the
// world's own settings.
void draw_world(SceneWorld* world, Pose3D* camera, GxSurface* view) {
    r3d_draw_world(int16_t(world->object_count), world->objects, camera, view, 120, nullptr, world->view_words[9], 0);
}

}  // namespace

// Missing or unreadable numbers fall back to PRES_DEFAULT_FRAMES. "E=12 A=-5" gives e = 12 and a =
// 0, with which the landing loop draws no frame. pres_run passes on only a.
DemoPositions pres_read_demo_positions(const char* text) {
    DemoPositions d{PRES_DEFAULT_FRAMES, PRES_DEFAULT_FRAMES};
    if (!read_number(text, "E=", &d.e)) d.e = PRES_DEFAULT_FRAMES;
    if (!read_number(text, "A=", &d.a)) d.a = PRES_DEFAULT_FRAMES;
    if (d.a < 0) d.a = 0;
    return d;
}

// Comes back only if neither ESC nor a mouse button is down; other keys are ignored. Otherwise
// sound and archives are closed before the memory goes, and GO is started. Scenes call it while
// they still hold surfaces and samples, which they get no chance to free themselves; mem_release
// takes care of those.
void pres_check_abort() {
    const uint16_t key = kbd_poll();
    int16_t buttons = 0;
    mou_read(nullptr, nullptr, &buttons);
    if (key != kEscape && buttons == 0) return;
    smp_stop(0);
    song_stop();
    stk_close();
    pack_close();
    mus_shutdown();
    gx_set_mode(-1);
    mem_release();
    gxclose();
    sys_chain("GO", nullptr);
}

int16_t pres_abort_callback() {
    pres_check_abort();
    return 1;
}

void pres_computer_screens() {
    // PRESENT gives way to DISK, which stays open for all later scenes until pres_run closes it.
    stk_close();
    stk_open("DISK");
    gx_load_picture("SALCON2.CMP", gx_screen);
    pres_palette_from_pack("SALCON2.PAL");
    mus_play("CONTROL");
    fade_in();
    tmr_delay(3000);
    pres_check_abort();
    DecScene* scene = dec_load("NAV1");
    fade_out();
    // Both scenes are drawn on the cleared screen while the palette is black, and appear together
    // with the fade below.
    clear_screen();
    dec_draw(0, scene, gx_screen);
    dec_free(scene);
    scene = dec_load("CPTCHX");
    dec_draw(0, scene, gx_screen);
    dec_free(scene);
    pres_palette_from_pack("CPTCHX.PAL");
    fade_in();
    GxSurface* w = gx_create_surface(surface_type(), 186, 95, 0);
    gx_fill_rect(w, 0, 0, 185, 94, 31);
    clear_film_box(w);
    for (const Film& f : kFilms) {
        // Film and wipe alternate, so every film starts on an empty box, and the last one leaves
        // it empty too.
        dlt_play(dlt_open(f.name), f.x, f.y, 12, 1);
        pres_check_abort();
        clear_film_box(w);
    }
    tmr_delay(500);
    pres_check_abort();
    gx_free_surface(w);
}

void pres_launch_film() {
    fade_out();
    clear_screen();
    gx_load_picture("SALCON2.CMP", gx_screen);
    pres_palette_from_pack("SALCON2.PAL");
    fade_in();
    tmr_delay(3000);
    pres_check_abort();
    // Sequence and film are both loaded before either plays, so the film can take over without a
    // gap. They share the corner (108, 2) and look like one picture.
    SeqFile* seq = seq_win_load("DEC1.SEQ", 1, 0);
    uint8_t* film = dlt_open("DECOL.CND");
    Sample* chh = nullptr;
    if (samples_on()) {
        chh = smp_load("CHH.SND");
        mus_stop();
        smp_play(chh, 0, 0);
    }
    seq_win_run(seq, SEQ_KEY_ABORT, nullptr, 108, 2, 128, 80);
    seq_win_free(seq, 1);
    dlt_play(film, 108, 2, 10, 1);
    // chh is null without a sample device, and nothing was started that would need stopping.
    if (chh) {
        smp_stop(0);
        smp_free(chh);
    }
}

void pres_station_scene() {
    DecScene* scene = dec_load("TAB2");
    fade_out();
    clear_screen();
    dec_draw(0, scene, gx_screen);
    dec_free(scene);
    pres_palette_from_pack("TAB2.PAL");
    fade_in();
    // 92 rows copied to row 53 end at row 144, just above the panel that begins at row 145.
    GxSurface* view = gx_create_surface(surface_type(), 320, 92, 0);
    Pose3D* camera = r3d_new_pose_at(POSE_FULL, 0, 0, 0);
    gx_clear(view);
    r3d_set_cpu_class(lib_config.cpu_class);
    // The breaths, out first.
    Sample* breaths[2] = {nullptr, nullptr};
    const bool breathing = samples_on();
    if (breathing) {
        breaths[1] = smp_load("INSPI.SND");
        breaths[0] = smp_load("EXPI.SND");
        mus_stop();
    }
    // 320 frames at this rate last about 32 seconds. The landing scene waits for frames too but
    // sets no rate of its own.
    tmr_set_fps(10);
    SceneWorld* world = scn_load_world("STAT2.3DW", 0);
    scn_actors_init(world, camera);
    int16_t quiet = 0, next = 0;
    for (int16_t frame = 0; frame < 320; ++frame) {
        // quiet counts only frames without a playing sample. The next breath comes on the eleventh
        // of them, and the xor below switches between the two samples.
        if (breathing && !smp_playing && ++quiet > 10) {
            smp_play(breaths[next], 1, 0);
            next = int16_t(next ^ 1);
            quiet = 0;
        }
        if (space_held()) break;
        pres_check_abort();
        // The view is wiped for every frame, since the world alone need not cover all of it.
        gx_fill_rect(view, 0, 0, 319, 91, 0);
        scn_actors_step(false);
        draw_world(world, camera, view);
        gx_blit(view, gx_screen, 0, 0, 319, 91, 0, 53, 0);
        tmr_wait_frame();
    }
    // The actors were set up with the world and the camera, so they go before either of these.
    scn_actors_free();
    mem_free(camera);
    if (breathing) {
        smp_stop(0);
        smp_free(breaths[0]);
        smp_free(breaths[1]);
    }
    scn_free_world(world);
    gx_free_surface(view);
}

void pres_landing_scene(int16_t frames) {
    fade_out();
    clear_screen();
    GxSurface* cockpit = gx_create_surface(surface_type(), 320, 100, GX_WITH_MASK);
    gx_load_picture("taba.cmp", cockpit);
    mus_play("INTRO");
    // The pieces are drawn under a black palette. The cockpit surface is only their source and is
    // freed at once.
    for (const Piece& p : kCockpit) gx_blit(cockpit, gx_screen, p.x1, p.y1, p.x2, p.y2, p.dx, p.dy, 0);
    pres_palette_from_pack("TABA.PAL");
    gx_free_surface(cockpit);
    // 146 rows fill the screen down to row 145; the first cockpit piece starts at row 146.
    GxSurface* view = gx_create_surface(surface_type(), 320, 146, 0);
    Pose3D* camera = r3d_new_pose_at(POSE_FULL, 0, 0, 0);
    gx_clear(view);
    r3d_set_cpu_class(lib_config.cpu_class);
    SceneWorld* world = scn_load_world("ATER.3DW", 0);
    scn_actors_init(world, camera);
    for (int16_t frame = 0; frame < frames; ++frame) {
        if (space_held()) break;
        pres_check_abort();
        scn_actors_step(false);
        // The horizon is drawn first and the world over it. It also stands in for the wipe that
        // the station scene makes before each frame.
        scn_draw_horizon(camera, view, 120, uint8_t(world->view_words[8]), uint8_t(world->view_words[7]),
                         world->view_words[9]);
        draw_world(world, camera, view);
        gx_blit(view, gx_screen, 0, 0, 319, 145, 0, 0, 0);
        // The fade waits for the first finished frame, so the view does not show up empty above
        // the cockpit.
        if (frame == 0) fade_in();
        tmr_wait_frame();
    }
    scn_actors_free();
    mem_free(camera);
    scn_free_world(world);
    // This music is started here for the slide show, which starts none itself.
    mus_play("ORV4_6");
    gx_free_surface(view);
}

void pres_slide_show() {
    GxSurface* picture = gx_create_surface(surface_type(), 320, 160, 0);
    fade_out();
    gx_load_picture("DATA.CMP", gx_screen);
    pres_palette_from_pack("DATA.PAL");
    fade_in();
    // The slides are in a pack of their own. DATA.CMP has to be loaded before the change, and
    // ORV.256 is opened again afterwards so that the caller finds its pack open.
    pack_close();
    pack_open("HIST.256");
    for (const char* name : pres_slide_names) {
        pres_check_abort();
        // SPACE passes over slides only while it is held: after its release the remaining ones are
        // shown. The abort check comes first, so it works during skipping as well.
        if (space_held()) continue;
        gx_load_picture(name, picture);
        // Rows 13 to 172 are 160 rows, the height of the picture surface.
        gx_blinds_reveal(picture, 0, 13, 319, 172, 0, 0, 5, nullptr);
        tmr_delay(1000);
    }
    pack_close();
    pack_open("ORV.256");
    fade_out();
    gx_free_surface(picture);
}

void pres_run() {
    const uint8_t fast = play_cpu_speed_test();
    mus_start();
    pres_skip = 0;
    stk_open("PRESENT");
    pack_open("ORV.256");
    lib_config.speed_class = fast;
    gx_set_mode(lib_config.display_type);
    Font* mini = font_load("MINIFNT.LET");
    pres_build_flight_path(&intro_flight_path);
    gx_black_palette();

    // The sun; SPACE held skips the flight and the sequence.
    pres_skip = pres_sun(PresSunStage{SOUND_DAC, 0, pres_check_abort});

    if (!pres_skip) {
        SeqFile* seq = seq_full_load("INTRO.SEQ", 1);
        uint8_t* film = dlt_open("GENEA.CND");
        if (dlt_play_path(film, intro_flight_path.x, intro_flight_path.y, FLIGHT_PATH_LENGTH, 12, 1)) pres_skip = 1;
        // The sample is stopped whether the flight ran through or was broken off, as the sequence
        // does not need it.
        if (sun_samples_on()) smp_stop(0);
        if (!pres_skip && seq_full_run(seq, SEQ_KEY_ABORT, nullptr) == SEQ_ABORTED) pres_skip = 1;
        seq_full_free(seq, 1);
    }

    // The logo, then the text pages with the introduction's flush.
    PresLogo logo = pres_logo(PresLogoStage{1, pres_check_abort}, &mini);
    pres_page.small_font = logo.small_font;
    pres_page.big_font = logo.big_font;
    pres_page.font = nullptr;
    pres_page.flush = pres_flush_page;
    // Set before the first text line, so that the page code can leave the program as well.
    pres_abort_check = pres_check_abort;
    pres_page.not_first = 0;
    // An empty line goes out first with not_first at 0; the script's own lines are all handled
    // with it at 1.
    pres_put_line(0, nullptr);
    pres_page.not_first = 1;
    pres_skip = 0;
    for (char* p = logo.script; p;) {
        p = pres_text_line(p);
        if (space_held()) {
            pres_skip = 1;
            break;
        }
        pres_check_abort();
    }
    // p has moved on through the script, so the block is freed by its start.
    mem_free(logo.script);
    gx_free_surface(logo.surface);
    mus_stop();
    fade_out();
    font_free(logo.small_font);
    font_free(logo.big_font);
    pres_free_page();
    clear_screen();

    pres_computer_screens();
    pres_launch_film();
    char* text = pres_load_script("DEMO.POS");
    const DemoPositions positions = pres_read_demo_positions(text);
    // The numbers have been copied into positions, so the text can go before the scenes start.
    mem_free(text);
    pres_station_scene();
    pres_landing_scene(positions.a);
    pres_slide_show();

    gx_black_palette();
    stk_close();
    pack_close();
    mus_shutdown();
    gx_set_mode(-1);
}

void pres_module_entry(int, char**) {
    // The library's variants of the introduction, before anything loads.
    scn_choose_engine();
    gx_intro_variant = 1;
    dlt_path_stops_on_esc = 1;
    perm_heap_limit = 50000;
    play_set_hard_disk_flag();
    smp_install_hooks();
    lib_config.input_device = 1;
    gx_init(256, GX_INIT_DEFAULTS);
    mou_set_pos(0, 0);
    // A detected AdLib is switched on here, whatever the flags held before.
    if (lib_config.sound_detected & SOUND_ADLIB) lib_config.sound_flags |= SOUND_ADLIB;
    // The mark lies before pres_run, so the release below, like the one in pres_check_abort,
    // covers all that the scenes allocate.
    mem_mark();
    pres_run();
    song_stop();
    mem_release();
    gxclose();
    sys_chain("ORVDEMO", nullptr);
}
