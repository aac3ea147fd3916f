/*
 * Chooses pages by writing the page fields of draw_state, which the driver's fills and copies then
 * use, and collects changed rectangles to copy between pages. dirty_switch lets just one of the
 * two ways work, which is why both can keep their rectangles in the same dirty_list. A flush
 * empties the list of its own way and does nothing under the other.
 */
#include "v32sim/world/pages.h"

#include "v32sim/engine/draw.h"
#include "v32sim/engine/video_driver.h"

int16_t dirty_switch = 0;
Rect dirty_list[DIRTY_RECTS];
int16_t dirty_count = 0;
int16_t dirty_count_second = 0;
int16_t dirty_hold_value = 0;

void page_src_front() { draw_state.drawing_page = draw_state.front_page; }
void page_src_work() { draw_state.drawing_page = draw_state.work_page; }
void page_src_back() { draw_state.drawing_page = draw_state.back_page; }
void page_dst_front() { draw_state.second_page = draw_state.front_page; }
void page_dst_work() { draw_state.second_page = draw_state.work_page; }
void page_dst_back() { draw_state.second_page = draw_state.back_page; }

void page_set_fill(uint8_t colour) {
    draw_state.fill_colour = colour;
    draw_state.line_colour = colour;
    draw_state.fill_enable = 1;
}

void page_clear() {
    page_set_fill(0);
    gr_fill_rect(DIRTY_SCREEN.x, DIRTY_SCREEN.y, DIRTY_SCREEN.width, DIRTY_SCREEN.height);
}

void page_copy_rect(const Rect* r) { gr_copy_to_screen(r->x, r->y, r->width, r->height); }

void page_copy_screen() { page_copy_rect(&DIRTY_SCREEN); }

int16_t dirty_clip_into(Rect* slot, const Rect* r) {
    const Rect* cut = rect_intersect(r, &DIRTY_SCREEN);
    // A rectangle wholly off the screen answers 0, which the callers add to their count, so it
    // takes no place in the list.
    if (!cut) return 0;
    *slot = *cut;
    return 1;
}

void dirty_add(const Rect* r) {
    if (dirty_switch != 0) return;
    // The 30th rectangle is replaced by the whole screen without being looked at. The count then
    // stands at 30, and further ones are ignored until dirty_flush, since the screen covers them.
    if (dirty_count == DIRTY_LAST) {
        dirty_list[DIRTY_LAST] = DIRTY_SCREEN;
        dirty_count = DIRTY_RECTS;
    } else if (dirty_count < DIRTY_LAST) {
        dirty_count = int16_t(dirty_count + dirty_clip_into(&dirty_list[dirty_count], r));
    }
}

void dirty_add_second(const Rect* r) {
    if (dirty_switch != 1) return;
    // At most 29; later ones are dropped.
    if (dirty_count_second < DIRTY_LAST)
        dirty_count_second = int16_t(dirty_count_second + dirty_clip_into(&dirty_list[dirty_count_second], r));
}

void dirty_add_both(const Rect* r) {
    // The switch is tested in each call, so at most one of them stores the rectangle.
    dirty_add_second(r);
    dirty_add(r);
}

void dirty_flush(int16_t copy) {
    if (dirty_switch != 0) return;
    if (copy)
        for (int16_t i = 0; i < dirty_count; ++i) {
            const Rect& d = dirty_list[i];
            gr_copy_from_screen(d.x, d.y, d.width, d.height);
        }
    dirty_count = 0;
}

void dirty_hold(int16_t n) {
    dirty_hold_value = n;
    dirty_flush_second();
}

void dirty_flush_second() {
    if (dirty_switch != 1) return;
    if (dirty_hold_value == 0) {
        // The copies read the second page, so it must be the back page while they run. Afterwards
        // it is set to the front page, whatever it was before; a held flush leaves it alone.
        page_dst_back();
        for (int16_t i = 0; i < dirty_count_second; ++i) page_copy_rect(&dirty_list[i]);
        page_dst_front();
    }
    dirty_count_second = 0;
}
