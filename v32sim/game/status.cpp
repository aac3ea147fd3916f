/*
 * Runs a full-screen display of the aircraft's condition and its stores. status_open makes the
 * objects, status_frame is called every frame until it returns 0, and status_close frees them. The
 * first frame draws the whole screen on the back page and copies it to the front; later frames
 * redraw and copy only the column of turning weapons. The aircraft and the weapons share one
 * camera, viewport and model object, so each drawing sets these up anew. If any of the three could
 * not be made, the models are left out but boxes and texts still appear.
 */
#include "v32sim/game/status.h"

#include "v32sim/engine/font.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/exchange.h"
#include "v32sim/files/mem.h"
#include "v32sim/files/volume.h"
#include "v32sim/game/damage.h"
#include "v32sim/game/sim.h"
#include "v32sim/game/units.h"
#include "v32sim/game/util.h"
#include "v32sim/world/shapes.h"
#include "v32sim/world/world.h"

#include <cstring>

// The number of states a gauge can show: 3 gives 0 to 2, 2 gives 0 or 1. The order is that of
// dmg_percent.
const uint8_t status_gauge_type[STATUS_SYSTEMS] = {3, 3, 3, 3, 2, 2, 2};
int16_t status_gauge[STATUS_SYSTEMS];
uint16_t status_load = 0;
int16_t status_roll = 0;
uint8_t status_first_frame = 0, status_pressed = 0, status_leave = 0;
CameraPose* status_camera = nullptr;
Viewport* status_viewport = nullptr;
DisplayObject50* status_model = nullptr;
// Both gun hooks may stay null; the gun then counts as not jammed, with a heat of 0.
int16_t (*status_gun_heat_hook)() = nullptr;
int16_t (*status_gun_jammed_hook)() = nullptr;

namespace {

// The order must match the first five entries of wload_counts and the shapes that follow
// STATUS_WEAPON_SHAPE.
constexpr const char* kWeaponNames[5] = {"MAVERICK", "GBU-10 LGB", "ROCKEYE II", "DURANDAL", "SIDEWINDER"};
// Indents in character widths, larger for the shorter names. With characters 4 pixels wide,
// MAVERICK starts at 250 + 2 * 4 + 1 = 259.
constexpr int16_t kIndents[5] = {2, 1, 1, 2, 1};

uint8_t colour(int16_t n) { return panel_colour(n); }

void text(const char* t, int16_t x, int16_t y) {
    draw_state.text_style = uint8_t(draw_state.text_style | GR_TEXT_TRANSPARENT);
    gr_draw_text(t, x, y);
}

void label() { panel_draw_label(panel_region->text); }

// Drawing on the back page, the visible page the second.
void back_pages() {
    draw_state.drawing_page = draw_state.back_page;
    draw_state.second_page = draw_state.front_page;
}

// The view clips to its window; the screen's text and boxes go past it.
void render_model() {
    DisplayObject* list[1] = {&status_model->obj};
    r3_set_view(status_viewport);
    r3_render_list(status_viewport, list, 1);
    util_full_clip();
}

}  // namespace

PanelRegion status_regions[STATUS_REGIONS] = {
    {0, 0, 320, 200, panel_draw_frame, 0x40, 0, nullptr, 0, 0},
    {30, 14, 161, 9, label, 0x40, 0, "AIRCRAFT STATUS", 0, 0},
    {224, 14, 76, 9, label, 0x40, 0, "STORES", 0, 0},
    {30, 180, 270, 9, label, 0x40, 0, "PRESS ANY KEY TO CONTINUE", 0, 0},
};

void status_open() {
    // Each object is made only if it is missing, so opening again reuses what is there. The
    // viewport is built on the camera and is not tried without one.
    if (!status_camera) status_camera = static_cast<CameraPose*>(sys_calloc(1, sizeof(CameraPose)));
    if (status_camera) {
        std::memset(status_camera, 0, sizeof(CameraPose));
        if (!status_viewport) status_viewport = ts_new_viewport(status_camera);
    }
    if (!status_model) status_model = util_new_model_object(uint16_t(unit_shape_base + STATUS_AIRCRAFT_SHAPE));
    panel_set_regions(status_regions, STATUS_REGIONS);
    status_leave = 0;
    status_first_frame = 1;
}

int16_t status_frame(int16_t x, int16_t y, int16_t buttons, int16_t key) {
    if (status_first_frame) {
        status_pressed = 0;
        panel_update(x, y, buttons, 1);
        // The regions under the rest, on the back page too.
        back_pages();
        gr_copy_to_screen(0, 0, 320, 200);
        // Needs the regions already copied to the back page, as it draws over them; the finished
        // page is then copied to the front in one go.
        status_draw();
        draw_state.drawing_page = draw_state.front_page;
        draw_state.second_page = draw_state.back_page;
        gr_copy_to_screen(0, 0, 320, 200);
        status_first_frame = 0;
    } else {
        back_pages();
        status_draw_model();
        draw_state.drawing_page = draw_state.front_page;
        draw_state.second_page = draw_state.back_page;
        // Covers the five weapon boxes, which run from row 30 to row 169.
        gr_copy_to_screen(250, 30, 50, 141);
    }
    // The screen is left on release, not on the press: the press is noted, and the first later
    // frame with no key or button ends it.
    if (key || buttons) status_pressed = 1;
    else if (status_pressed) status_leave = 1;
    return status_leave ? 0 : 1;
}

void status_close() {
    if (status_model) {
        // The animation counters are released while the object still exists. Clearing the pointers
        // afterwards makes a second close do nothing and lets status_open start afresh.
        anim_release(&status_model->obj);
        mem_cfree(status_model);
    }
    status_model = nullptr;
    if (status_viewport) ts_free_viewport(status_viewport);
    status_viewport = nullptr;
    if (status_camera) mem_cfree(status_camera);
    status_camera = nullptr;
}

uint16_t status_total_load() {
    status_load = uint16_t(STATUS_EMPTY_AIRCRAFT + wload_weight(wload_counts));
    return status_load;
}

void status_gauge_states() {
    for (int i = 0; i < STATUS_SYSTEMS; ++i) {
        // The lower the percentage, the higher the state. With three states 32 gives 2, 33 and 65
        // give 1, and 66 gives 0; with two, 49 gives 1 and 50 gives 0.
        const int16_t h = dmg_percent[i];
        if (status_gauge_type[i] == 3) status_gauge[i] = h < 33 ? 2 : h < 66 ? 1 : 0;
        else status_gauge[i] = h < 50 ? 1 : 0;
    }
}

void status_draw() {
    if (status_camera && status_viewport && status_model) {
        status_camera->position = {0, -1000, 0};
        status_camera->angles = {0, 0, 0};
        status_viewport->window_x = 30, status_viewport->window_y = 30;
        status_viewport->window_width = 161, status_viewport->window_height = 141;
        status_viewport->shade_table = sim_shade_table;
        DisplayObject& m = status_model->obj;
        dobj_set_shape(&m, uint16_t(unit_shape_base + STATUS_AIRCRAFT_SHAPE));
        m.attitude = {int16_t(0xE000), 0, int16_t(0x8000)};
        m.position = {0, 0, 150};
        // The states must be worked out before they are copied into the model's counters below.
        // That copy stops at the shape's own number of channels if it has fewer than
        // STATUS_SYSTEMS.
        status_gauge_states();
        if (!m.anim_counters) anim_alloc(&m);
        if (uint8_t* c = r3_near(m.anim_counters))
            for (int i = 0; i < STATUS_SYSTEMS && i < int(ts_anim_channels(m.shape)); ++i) c[i] = uint8_t(status_gauge[i]);
    }
    // The box goes down before the model, which would otherwise be painted over.
    util_framed_box(7, 55, 30, 30, 161, 141, 1);
    if (status_camera && status_viewport && status_model) render_model();
    status_draw_stores();
    for (int16_t i = 0; i < 5; ++i) {
        util_framed_box(7, 16, 224, int16_t(30 + 29 * i), 20, 24, 1);
        gr_select_font(font_6x6);
        draw_state.text_colour = colour(17);
        status_draw_number(wload_counts[i], 2, 228, int16_t(40 + 29 * i));
    }
    // status_draw_model chooses no font or colour of its own, so the weapon names in this and
    // later frames rely on what is set here.
    gr_select_font(font_4x6);
    draw_state.text_colour = colour(7);
    status_roll = 0;
    status_draw_model();
}

void status_draw_model() {
    const bool model = status_camera && status_viewport && status_model;
    if (model) {
        status_camera->position = {0, -175, 0};
        status_viewport->window_x = 250;
        // The view is 17 rows high in a box of 24, which leaves room for the name 18 rows below
        // the box's top.
        status_viewport->window_width = 50, status_viewport->window_height = 17;
        DisplayObject& m = status_model->obj;
        // The aircraft's counters are dropped, because the same object now takes the weapon
        // shapes.
        anim_release(&m);
        m.anim_counters = 0;
        m.attitude = {0, status_roll, int16_t(0x6000)};
        m.position = {0, 0, 0};
    }
    for (int16_t i = 0; i < 5; ++i) {
        const int16_t top = int16_t(30 + 29 * i);
        // Redrawing the box wipes the model and name of the frame before.
        util_framed_box(7, 55, 250, top, 50, 24, 1);
        if (model) {
            status_viewport->window_y = top;
            dobj_set_shape(&status_model->obj, uint16_t(unit_shape_base + STATUS_WEAPON_SHAPE + i));
            render_model();
        }
        text(kWeaponNames[i], int16_t(250 + kIndents[i] * gr_font_width(0) + 1), int16_t(48 + 29 * i));
    }
    // Advanced once after all five, so the weapons turn together.
    status_roll = int16_t(status_roll + STATUS_ROLL_STEP);
}

void status_draw_stores() {
    gr_select_font(font_4x6);
    draw_state.text_colour = colour(7);
    text("AVENGER AMMO", 34, 120);
    status_draw_number(wload_counts[WLOAD_GUN], 4, 42, 128);
    text("CHAFF", 34, 136);
    status_draw_number(wload_counts[WLOAD_CHAFF], 2, 42, 144);
    text("FLARES", 34, 152);
    status_draw_number(wload_counts[WLOAD_FLARE], 2, 42, 160);
    text("ALQ-119 ECM", 134, 120);
    text(wload_counts[WLOAD_ECM_POD] > 0 ? "OK" : "LOST", 142, 128);
    // With unlimited stores the load and the gun's heat are not shown at all.
    if (sim_in.unlimited_stores) return;
    text("LOAD", 134, 136);
    status_draw_number(int16_t(status_total_load()), 5, 142, 144);
    text("LBS", 165, 144);
    text("AVENGER HEAT", 134, 152);
    const bool jammed = status_gun_jammed_hook && status_gun_jammed_hook();
    const int16_t heat = status_gun_heat_hook ? status_gun_heat_hook() : 0;
    // A jam takes precedence over the heat, and a heat of exactly STATUS_HEAT_COOL still reads
    // COOL.
    text(jammed ? "JAMMED" : heat <= STATUS_HEAT_COOL ? "COOL" : "HOT", 142, 160);
}

void status_draw_number(int16_t value, int16_t width, int16_t x, int16_t y) {
    // Unlimited stores show a fixed sign instead of a number, and font_4x6 is selected afterwards
    // whatever the caller had chosen.
    if (sim_in.unlimited_stores) {
        gr_select_font(font_6x6);
        text("|}", x, y);
        gr_select_font(font_4x6);
        return;
    }
    // Padded with zeros to the width: 7 at width 2 is drawn as 07.
    text(util_itoa_pad(value, width, '0'), x, y);
}
