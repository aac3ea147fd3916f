/*
 * Turns the window detail level into screen rectangles and paints what surrounds the 3D picture.
 * view_init_window_ramps must run before view_set_window_detail, which evaluates the ramps into
 * each record's current window. view_setup_viewport then copies the chosen class's rectangles into
 * view_window and view_outer, which the frame and canopy drawing read, so it has to come before
 * them. The drawing shares draw_state, and each painter sets the clip and fill fields it depends
 * on instead of restoring them afterwards.
 */
#include "v32sim/world/cockpit.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/panel_look.h"
#include "v32sim/engine/video_driver.h"
#include "v32sim/files/volume.h"
#include "v32sim/world/pages.h"
#include "v32sim/world/views.h"

// The empty third member is the four ramps, filled at run time. Each current window starts equal
// to the low one, so the smallest window applies until a level is set.
ViewWindowRecord view_window_table[VIEW_CLASSES] = {
    {{88, 232, 15, 104}, {0, 319, 0, 104}, {}, {88, 232, 15, 104}},
    {{88, 232, 18, 104}, {0, 319, 0, 132}, {}, {88, 232, 18, 104}},
    {{88, 232, 18, 104}, {0, 319, 0, 140}, {}, {88, 232, 18, 104}},
    {{88, 232, 18, 104}, {0, 319, 0, 140}, {}, {88, 232, 18, 104}},
};
int16_t view_window_detail;
ViewWindow view_window, view_outer;
int16_t view_panel_counter;
BitmapSet panel_optional_set;
BitmapSet panel_essential_set;
int16_t panel_redraw_count = 1;
uint8_t (*sim_full_work_page_hook)() = nullptr;

namespace {

// Clipping goes off along with the black fill and stays off, so the fills that follow can reach
// outside the 3D window.
void black() {
    DrawState& s = draw_state;
    s.fill_enable = 1;
    s.clip_enable = 0;
    s.fill_colour = s.line_colour = 0;
}

void line(uint8_t colour, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    draw_state.line_colour = colour;
    gr_line(x0, y0, x1, y1);
}

// An out-of-range class falls back to 0, which keeps the table index valid.
int16_t class_of_view() {
    const int16_t c = view_state.view_class;
    return c < 0 || c >= VIEW_CLASSES ? 0 : c;
}

}  // namespace

void view_init_window_ramps() {
    for (ViewWindowRecord& r : view_window_table) {
        const int16_t lo[4] = {r.low.x0, r.low.x1, r.low.y0, r.low.y1};
        const int16_t hi[4] = {r.high.x0, r.high.x1, r.high.y0, r.high.y1};
        // The order x0, x1, y0, y1 is the one view_set_window_detail reads the ramps back in.
        // Equal ends give a flat ramp: class 0 keeps its bottom row at 104 while its top goes from
        // 15 to 0.
        for (int k = 0; k < 4; ++k) lerp_setup(&r.maps[k], VIEW_DETAIL_LOW, lo[k], VIEW_DETAIL_HIGH, hi[k]);
    }
}

void view_set_window_detail(int16_t level) {
    view_window_detail = level < 0 ? 0 : level > 255 ? 255 : level;
    for (ViewWindowRecord& r : view_window_table) {
        r.current.x0 = lerp_eval(&r.maps[0], view_window_detail);
        r.current.x1 = lerp_eval(&r.maps[1], view_window_detail);
        r.current.y0 = lerp_eval(&r.maps[2], view_window_detail);
        r.current.y1 = lerp_eval(&r.maps[3], view_window_detail);
    }
}

void view_setup_viewport(Viewport* viewport) {
    const ViewWindowRecord& r = view_window_table[class_of_view()];
    view_window = r.current;
    view_outer = r.high;
    viewport->window_x = view_window.x0;
    viewport->window_y = view_window.y0;
    // The bounds are inclusive, hence the extra one: columns 88 to 232 make a width of 145.
    viewport->window_width = int16_t(view_window.x1 - view_window.x0 + 1);
    viewport->window_height = int16_t(view_window.y1 - view_window.y0 + 1);
    Angles rotation = viewport->view_rotation;
    // Only the heading is replaced; pitch and roll keep what the viewport held. A full turn is
    // 65536, so modes 1 and 2 look a quarter turn to opposite sides.
    rotation.heading = view_state.mode == 1 ? int16_t(0x4000) : view_state.mode == 2 ? int16_t(0xC000) : int16_t(0);
    viewport->view_rotation = rotation;
}

void view_draw_frame(int16_t full) {
    black();
    const ViewWindow w = view_window, o = view_outer;
    const int16_t h = int16_t(w.y1 - w.y0 + 1);
    Rect dirty;
    if (full) {
        // The side bands span only the window's rows, while the top and bottom bands run the full
        // outer width, so no pixel is filled twice. Where the window touches the outer frame the
        // size comes out as 0 and view_fill skips it.
        view_fill(o.x0, w.y0, int16_t(w.x0 - o.x0), h);
        view_fill(int16_t(w.x1 + 1), w.y0, int16_t(o.x1 - w.x1), h);
        view_fill(o.x0, o.y0, int16_t(o.x1 - o.x0 + 1), int16_t(w.y0 - o.y0));
        view_fill(o.x0, int16_t(w.y1 + 1), int16_t(o.x1 - o.x0 + 1), int16_t(o.y1 - w.y1));
        dirty = DIRTY_SCREEN;
    } else {
        view_fill_left(w.x0, w.y0, h);
        view_fill_right(w.x1, w.y0, h);
        dirty = Rect{w.x0, w.y0, int16_t(w.x1 - w.x0 + 1), h};
    }
    dirty_add(&dirty);
    if (!view_state.callback) view_draw_canopy(full);
}

void view_draw_canopy(int16_t full) {
    DrawState& s = draw_state;
    s.clip_enable = 0;
    const int16_t level = view_window_detail;
    if (level >= VIEW_DETAIL_CORNERS) {
        view_draw_bitmap(view_bitmap(panel_optional_set, VIEW_BM_CORNER_LEFT), 0, 0);
        view_draw_bitmap(view_bitmap(panel_optional_set, VIEW_BM_CORNER_RIGHT), 290, 0);
    }
    int16_t bottom = 104;
    // The strut bitmaps start at row 18, so with them the side lines end there (17 + 1); without
    // them the lines run down to row 105.
    if (level >= VIEW_DETAIL_HIGH && view_bitmap(panel_optional_set, VIEW_BM_STRUT_LEFT)) {
        bottom = 17;
        view_draw_bitmap(view_bitmap(panel_optional_set, VIEW_BM_STRUT_LEFT), 80, 18);
        view_draw_bitmap(view_bitmap(panel_optional_set, VIEW_BM_STRUT_RIGHT), 229, 18);
        view_draw_bitmap(view_bitmap(panel_optional_set, VIEW_BM_POST), 99, 97);
    }
    const uint8_t a = panel_colour_set[VIEW_FRAME_COLOUR_A], b = panel_colour_set[VIEW_FRAME_COLOUR_B],
                  c = panel_colour_set[VIEW_FRAME_COLOUR_C];
    const int16_t down = int16_t(bottom + 1);
    line(a, 88, 15, 232, 15);
    line(a, 87, 16, 87, down);
    line(a, 232, 16, 232, down);
    line(b, 89, 16, 231, 16);
    line(b, 88, 16, 88, down);
    line(b, 231, 16, 231, down);
    // Plotted after the lines because the top line already covers column 232, where colour B has
    // to win.
    gr_plot(87, 15, b);
    gr_plot(232, 15, b);
    line(c, 89, 17, 231, 17);
    if (level < VIEW_DETAIL_HIGH) {
        line(c, 89, 18, 89, 105);
        line(c, 230, 18, 230, 105);
    }
    // The lower corners reach into the window's bottom rows from 101 on. A partial frame clips
    // them to the window, and clipping is still on when this returns.
    if (!full) {
        s.clip_enable = 1;
        s.clip_x_min = view_window.x0, s.clip_x_max = view_window.x1;
        s.clip_y_min = view_window.y0, s.clip_y_max = view_window.y1;
    }
    view_draw_bitmap(view_bitmap(panel_essential_set, VIEW_BM_LOWER_LEFT), 0, 101);
    view_draw_bitmap(view_bitmap(panel_essential_set, VIEW_BM_LOWER_RIGHT), 272, 101);
}

void view_draw_panel(int16_t frames) {
    ViewState& v = view_state;
    // A mode change loads the full count and ignores frames; otherwise frames can raise the
    // counter but not lower it. With 1 left, a request for 2 makes this call and the next one
    // redraw.
    if (v.panel_mode != v.mode) {
        v.panel_mode = v.mode;
        view_panel_counter = panel_redraw_count;
    } else if (frames > view_panel_counter) {
        view_panel_counter = frames;
    }
    if (view_panel_counter <= 0) return;
    switch (v.mode) {
    case 0: {
        page_dst_work();
        page_src_front();
        gr_copy_to_screen(0, 105, 320, 95);
        page_dst_front();
        // A row above the copied ones, as it always was.
        const Rect dirty{0, 104, 320, 96};
        dirty_add(&dirty);
        break;
    }
    // The side views' strips lie one above the other in the work page: mode 1 takes rows 0 to 51,
    // mode 2 rows 52 to 103.
    case 1: view_draw_lower_panel(0); break;
    case 2: view_draw_lower_panel(VIEW_STRIP_ROWS); break;
    case 7: break;
    default:
        black();
        page_src_front();
        // Rows 141 to 199, directly below the tallest windows in the table, which end at row 140.
        gr_fill_rect(0, 141, 320, 59);
        break;
    }
    --view_panel_counter;
}

void view_draw_lower_panel(int16_t first_row) {
    draw_state.clip_enable = 0;
    page_src_front();
    page_dst_work();
    bool copied = false;
    if (sim_full_work_page_hook && sim_full_work_page_hook()) {
        const uint32_t bytes = gr_rect_size(320, 1);
        // sys_malloc takes a 16-bit size, so a larger row is refused here instead of being cut
        // short. Without a buffer the strip is filled black.
        void* row = bytes <= 0xFFFF ? sys_malloc(uint16_t(bytes)) : nullptr;
        if (row) {
            for (int16_t i = 0; i < VIEW_STRIP_ROWS; ++i) {
                // The page is switched for each row, to work for the save and to front for the
                // restore. The loop ends with front selected, which the tiles below rely on.
                page_src_work();
                gr_save_rect(row, 0, int16_t(first_row + i), 320, 1);
                page_src_front();
                gr_restore_rect(row, 0, int16_t(VIEW_STRIP_TOP + i), 320, 1);
            }
            sys_free(row);
            copied = true;
        }
    }
    if (!copied) {
        black();
        gr_fill_rect(0, VIEW_STRIP_TOP, 320, VIEW_STRIP_ROWS);
    }
    // Five tiles 64 pixels apart span the 320 columns. They come last so that they lie over the
    // strip wherever the two overlap.
    for (int16_t k = 0; k < 5; ++k)
        view_draw_bitmap(view_bitmap(panel_essential_set, VIEW_BM_TILE), int16_t(k * 64), VIEW_STRIP_TILE_Y);
    page_dst_front();
}

void view_fill(int16_t x, int16_t y, int16_t width, int16_t height) {
    if (width > 0 && height > 0) gr_fill_rect(x, y, width, height);
}

void view_fill_left(int16_t x, int16_t y, int16_t height) {
    // For x = 93 this starts at 88 and fills 5 columns; an x already on a boundary fills none.
    const int16_t from = int16_t(x & ~7);
    view_fill(from, y, int16_t(x - from), height);
}

void view_fill_right(int16_t x, int16_t y, int16_t height) {
    const int16_t from = int16_t(x + 1);
    // For x = 232 the fill covers 233 to 239; for x = 239 both ends are 240 and nothing is drawn.
    const int16_t to = int16_t((from + 7) & ~7);
    view_fill(from, y, int16_t(to - from), height);
}

const BitmapRecord* view_bitmap(BitmapSet set, int16_t index) {
    if (!set || index < 0) return nullptr;
    // Every earlier entry is checked first, so an index beyond the end of a short set stops at the
    // null entry and does not read past it.
    for (int16_t k = 0; k < index; ++k)
        if (!set[k]) return nullptr;
    return set[index];
}

void view_draw_bitmap(const BitmapRecord* bitmap, int16_t x, int16_t y) {
    if (bitmap) gr_draw_bitmap(bitmap, x, y, 0);
}
